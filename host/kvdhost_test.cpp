// Tests of the console host as a person drives it: the host program runs in
// a child process in a scratch folder, with its standard input, output and
// error in files or a pipe, and is stopped with SIGINT as Ctrl-C stops it.

#include <gtest/gtest.h>

#ifdef KVD_GUIDE_PICTURE
#include <png.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KVDHOST_PATH
#define KVDHOST_PATH "./kvdhost"
#endif

namespace {

using clock_type = std::chrono::steady_clock;

class HostTest : public ::testing::Test {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvd_hostXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const
    {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0;
    }

    // Starts the host in the scratch folder with the arguments; its output
    // goes to the files "out" and "err", or both to "out" when merged, in the
    // order a terminal shows them. With a pipe its standard input is the
    // returned write end, else the file "in".
    int start(const std::vector<std::string>& args, bool pipe_in = false,
              const std::vector<std::string>& env = {}, bool merged = false)
    {
        int fds[2] = {-1, -1};
        if (pipe_in && pipe(fds) != 0)
            return -1;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(120);
            int in = pipe_in ? fds[0] : open("in", O_RDONLY | O_CREAT, 0600);
            int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0)
                _exit(121);
            dup2(in, 0);
            dup2(out, 1);
            dup2(merged ? out : err, 2);
            if (pipe_in)
                close(fds[1]);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(KVDHOST_PATH));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KVDHOST_PATH, argv.data());
            _exit(122);
        }
        if (pipe_in)
            close(fds[0]);
        return fds[1];
    }
    // The exit status of the host, waiting at most the seconds given; -1 when
    // it is still running then.
    int finish(double seconds = 60.0)
    {
        auto end = clock_type::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (clock_type::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Polls the condition every few milliseconds for at most the seconds given.
    template <class F>
    static bool poll(F done, double seconds)
    {
        auto end = clock_type::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (clock_type::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The host has its Ctrl-C handler in place and sleeps (on standard input).
    bool catches_interrupt_and_sleeps() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        bool caught = false;
        bool sleeping = false;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0)
                caught = (std::strtoull(line.c_str() + 7, nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
            if (line.rfind("State:", 0) == 0)
                sleeping = line.find('S') != std::string::npos;
        }
        return caught && sleeping;
    }

    std::string dir_;
    pid_t pid_ = -1;
};

// Ctrl-C ends a command file that loops through labels, jumps and value
// statements, and only that command: the save and the command after it run.
TEST_F(HostTest, InterruptEndsALoopingCommandFileAndTheHostGoesOn)
{
    std::ofstream(path("loop.cmd")) << "SAVe 'started.kvd'\nSET QN=0\nLABEL 1\nSET QN=QN+1\nGOTO 1\n";
    start({"--run", "loop.cmd", "--save", "out.kvd", "--cmd", "SET QB=2", "--print", "QB"});
    ASSERT_TRUE(poll([&] { return exists("started.kvd"); }, 60.0)) << read("err");
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    EXPECT_TRUE(poll([&] { return read("err").find("ZZSTOP") != std::string::npos; }, 2.0));
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_NE(read("err").find("Saved out.kvd"), std::string::npos) << read("err");
    EXPECT_EQ(read("out"), "  Workspace saved in file started.kvd.\nQB = 2\n");
    EXPECT_TRUE(exists("out.kvd"));
}

// Ctrl-C while the host waits on standard input neither ends the input nor
// stops the save that follows.
TEST_F(HostTest, InterruptWhileWaitingOnInputStopsNothing)
{
    int in = start({"--stdin", "--save", "in.kvd", "--print", "QA"}, true);
    ASSERT_GE(in, 0);
    ASSERT_TRUE(poll([&] { return catches_interrupt_and_sleeps(); }, 60.0));
    ASSERT_EQ(kill(pid_, SIGINT), 0);
    const char line[] = "SET QA=5\n";
    EXPECT_EQ(write(in, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    close(in);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("err").find("Saved in.kvd"), std::string::npos) << read("err");
    EXPECT_EQ(read("out"), "QA = 5\n");
}

// What cannot be run, opened or saved is reported with the kernel's code and
// its text; a word of the environment is no file name for the host.
TEST_F(HostTest, FailuresSayWhyAndBareNamesAreFiles)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    std::string long_name(300, 'n');
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string err;  // the start of the first error line
        std::string out;  // a line of the output
    };
    const Case cases[] = {
        {{"--run", "folder"}, {}, 1, "kvdhost: folder: UFADIR ", ""},
        {{"--run", "pipe"}, {}, 1, "kvdhost: pipe: UFANOR ", ""},
        {{"--open", "none.kvd"}, {}, 3, "kvdhost: cannot open none.kvd: UFANEX File does not exist", ""},
        {{"--save", long_name}, {}, 3, "kvdhost: cannot save " + long_name + ": UITBUF Text too long", ""},
        {{"--save", "DESIGN"}, {"DESIGN=elsewhere/x.kvd"}, 0, "Saved DESIGN", ""},
        {{"--run", "nul.cmd"}, {}, 1, "nul.cmd:1: INVCHR Invalid character in the line", ""},
        {{"--stdin"}, {}, 1, "<stdin>:1: INVCHR Invalid character in the line", ""},
        {{"--bogus"}, {}, 2, "kvdhost: unknown argument --bogus", ""},
        {{"--run"}, {}, 2, "kvdhost: --run needs a value", ""},
        {{"stray"}, {}, 2, "kvdhost: unknown argument stray", ""},
    };
    const std::string nul_line("SET QA=1\0 SET QA=2\n", 20);
    std::ofstream(path("nul.cmd"), std::ios::binary) << nul_line;
    std::ofstream(path("in"), std::ios::binary) << nul_line;
    for (const Case& c : cases) {
        start(c.args, false, c.env);
        EXPECT_EQ(finish(), c.status) << c.args[0] << " " << read("err");
        EXPECT_EQ(read("err").substr(0, c.err.size()), c.err) << read("err");
        EXPECT_NE(read("out").find(c.out), std::string::npos) << read("out");
    }
    EXPECT_FALSE(exists(long_name));
    EXPECT_TRUE(exists("DESIGN"));
    EXPECT_FALSE(exists("elsewhere/x.kvd"));
}

TEST_F(HostTest, ABoxDrawnByACommandFileIsSavedAndOpensAgain)
{
    std::ofstream(path("box.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\n";
    start({"--new", "--run", "box.cmd", "--save", "box.kvd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved box.kvd\n");
    EXPECT_EQ(read("out"), "");
    EXPECT_TRUE(exists("box.kvd"));
    // Drawing on in the reopened design starts at the saved position.
    start({"--open", "box.kvd", "--cmd", "TO 50 25", "--cmd", "RADius 5 TO 60 25", "--save", "box2.kvd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved box2.kvd\n");
}

// The rows of a listing that list lines: line number first, then figures.
std::vector<std::string> listed_lines(const std::string& out)
{
    std::vector<std::string> rows;
    std::istringstream in(out);
    bool in_lines = false;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("LINE ", 0) == 0) {
            in_lines = true;
            continue;
        }
        if (in_lines && l.size() > 2 && l[0] == ' ' && std::isdigit(static_cast<unsigned char>(l[2])))
            rows.push_back(l);
        else
            in_lines = false;
    }
    return rows;
}

// What the commands write to the console reaches standard output, in order
// with --print and --eval; --quiet drops it; failures and "Saved" stay on
// standard error; a listing sent to a file goes there only, and the console
// comes back after it.
TEST_F(HostTest, CommandsShowTheirConsoleOutputOnStandardOutput)
{
    std::ofstream(path("box.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\nLISt ALL\n";
    start({"--new", "--cmd", "SET A=1", "--print", "A", "--run", "box.cmd", "--eval", "A+1", "--save", "box.kvd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved box.kvd\n");
    std::string out = read("out");
    EXPECT_EQ(out.rfind("A = 1\n", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 8), "A+1 = 2\n") << out;
    std::vector<std::string> rows = listed_lines(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    EXPECT_NE(rows[0].find("100.00 >"), std::string::npos) << rows[0];
    EXPECT_NE(rows[3].find("50.00 V"), std::string::npos) << rows[3];

    start({"--quiet", "--new", "--run", "box.cmd", "--print", "A"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "");
    EXPECT_EQ(read("err"), "kvdhost: no variable A\n");

    // With COOrd a row gives the line's start and end.
    start({"--open", "box.kvd", "--cmd", "LISt ALL COOrd OUTput 'L.TXT'", "--cmd", "LISt ALL COOrd", "--cmd", "FOO"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("err"), "kvdhost: UICNAM Unknown command (FOO)\n");
    out = read("out");
    EXPECT_EQ(read("L.TXT"), out);
    rows = listed_lines(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    std::istringstream row(rows[1]);
    double line = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    row >> line >> x0 >> y0 >> x1 >> y1;
    EXPECT_EQ(line, 3.0);
    EXPECT_EQ(x0, 100.0);
    EXPECT_EQ(y0, 0.0);
    EXPECT_EQ(x1, 100.0);
    EXPECT_EQ(y1, 50.0);

    // Trace lines without a log file are console output too.
    start({"--cmd", "TRACe ON", "--cmd", "SET B=2", "--cmd", "TRACe OFF", "--print", "B"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("SET B=2"), std::string::npos) << read("out");
    EXPECT_EQ(read("out").substr(read("out").size() - 6), "B = 2\n");
}

// Each statement of --cmd, each line of --stdin and each --run file is one
// undo step: UNDO takes the last one back and REDO runs it again, a listing
// between them leaves the step to run again, a failing statement makes no
// step (UNDO after it takes back the statement before), and the value a SET
// replaced comes back. UNDO inside a file takes back what the file did so
// far. A block of standard input is one step.
TEST_F(HostTest, EachStatementLineAndFileIsOneUndoStep)
{
    std::ofstream(path("two.cmd")) << "FROm 0 0 TO 120 0\nTO 120 80\n";
    std::ofstream(path("undo.cmd")) << "FROm 0 0 TO 120 0\nTO 120 80\nUNDO\n";
    const std::vector<std::string> draw = {"--new", "--cmd", "FROm 0 0 TO 120 0", "--cmd", "TO 120 80"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = draw;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        int status;
        size_t rows;  // the lines of the listings, all together
    };
    const std::string fails = "FROm 0 0 TO 20 0 CENter 10 0";
    const Case cases[] = {
        {"cmd undo", with({"--cmd", "UNDO", "--cmd", "LISt ALL"}), "", 0, 1},
        {"cmd undo, list, redo", with({"--cmd", "UNDO", "--cmd", "LISt ALL", "--cmd", "REDO", "--cmd", "LISt ALL"}),
         "", 0, 3},
        {"cmd undo twice, redo", with({"--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "REDO", "--cmd", "LISt ALL"}), "",
         0, 1},
        {"stdin", {"--new", "--stdin"}, "FROm 0 0 TO 120 0\nTO 120 80\nUNDO\nLISt ALL\nREDO\nLISt ALL\n", 0, 3},
        {"failing statement", with({"--cmd", fails, "--cmd", "UNDO", "--cmd", "LISt ALL"}), "", 1, 1},
        {"failing stdin line", {"--new", "--stdin", "--cmd", "UNDO", "--cmd", "LISt ALL"},
         "FROm 0 0 TO 120 0\nTO 120 80\n" + fails + "\nTO 0 0\n", 1, 1},
        {"run file", {"--new", "--cmd", "FROm 0 0 TO 0 50", "--run", "two.cmd", "--cmd", "UNDO", "--cmd", "LISt ALL",
                      "--cmd", "REDO", "--cmd", "LISt ALL"}, "", 0, 4},
        {"undo inside a file", {"--new", "--cmd", "FROm 0 0 TO 0 50", "--run", "undo.cmd", "--cmd", "LISt ALL"}, "", 0,
         1},
        {"stdin with a block", {"--new", "--stdin", "--cmd", "UNDO", "--cmd", "LISt ALL"},
         "FROm 0 0 TO 120 0\nIF 1>0\nTO 120 80\nENDIf\n", 0, 1},
    };
    for (const Case& c : cases) {
        std::ofstream(path("in")) << c.in;
        start(c.args);
        EXPECT_EQ(finish(), c.status) << c.what << ": " << read("err");
        EXPECT_EQ(listed_lines(read("out")).size(), c.rows) << c.what << ":\n" << read("out");
    }

    start({"--new", "--cmd", "SET A=1", "--cmd", "SET A=2", "--cmd", "UNDO", "--print", "A"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "A = 1\n");
}

// What the host shows of a design after each action of a run: the listing
// with coordinates and the value of A, one part for each time it is asked.
const std::vector<std::string> state_probe = {"--cmd", "LISt ALL COOrd", "--print", "A"};

std::vector<std::string> probed_states(const std::string& out)
{
    std::vector<std::string> parts(1);
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        parts.back() += l + "\n";
        if (l.rfind("A = ", 0) == 0)
            parts.emplace_back();
    }
    parts.pop_back();
    return parts;
}

// Every kind of step, given with --cmd, --run or --stdin: the design after
// UNDO is the design before the step (and no earlier step is taken), and
// after REDO the design after it, twice over. A variable the step makes
// stays after UNDO; a failing statement is no step, so UNDO after it takes
// back the step before.
TEST_F(HostTest, UndoAndRedoOfEachKindOfStepGiveBackTheDesignBeforeAndAfterIt)
{
    std::ofstream(path("step.cmd")) << "SET A=A+1\nIF A=2\n  TO 30 50\nENDIf\nSET N=7\nTO 30 0\n";
    const std::string fails = "FROm 0 0 TO 20 0 CENter 10 0";
    struct Case {
        const char* what;
        std::vector<std::string> step;
        std::string in;     // standard input of a --stdin step
        bool changes;       // whether the probe sees the step
        int status;
    };
    const Case cases[] = {
        {"SET of an existing variable", {"--cmd", "SET A=2"}, "", true, 0},
        {"SET of a new variable", {"--cmd", "SET N=5"}, "", false, 0},
        {"drawing", {"--cmd", "TO 40 50"}, "", true, 0},
        {"run file of SETs, a block and drawing", {"--run", "step.cmd"}, "", true, 0},
        {"stdin line", {"--stdin"}, "SET A=2\n", true, 0},
        {"stdin block", {"--stdin"}, "! a block\nIF A=1\n  TO 30 50\n  SET A=A+1\nENDIf\n", true, 0},
        {"stdin continued statement", {"--stdin"}, "TO 30 &\n  50 TYPe 2\n", true, 0},
        {"failing statement", {"--cmd", fails}, "", false, 1},
        {"failing stdin block", {"--stdin"}, "IF A=1\n  " + fails + "\nENDIf\n", false, 1},
    };
    // The design before the drawing step, which UNDO after a failing
    // statement gives.
    std::vector<std::string> args = {"--new", "--cmd", "SET A=1"};
    args.insert(args.end(), state_probe.begin(), state_probe.end());
    start(args);
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string first = read("out");
    for (const Case& c : cases) {
        args = {"--new", "--cmd", "SET A=1", "--cmd", "FROm 0 0 TO 0 50"};
        args.insert(args.end(), state_probe.begin(), state_probe.end());
        args.insert(args.end(), c.step.begin(), c.step.end());
        args.insert(args.end(), state_probe.begin(), state_probe.end());
        for (int round = 0; round < 2; ++round) {
            for (const char* undo : {"UNDO", "REDO"}) {
                args.insert(args.end(), {"--cmd", undo});
                args.insert(args.end(), state_probe.begin(), state_probe.end());
            }
        }
        std::ofstream(path("in")) << c.in;
        start(args);
        EXPECT_EQ(finish(), c.status) << c.what << ": " << read("err");
        std::vector<std::string> s = probed_states(read("out"));
        ASSERT_EQ(s.size(), 6u) << c.what << ":\n" << read("out");
        EXPECT_EQ(listed_lines(s[0]).size(), 1u) << c.what;
        EXPECT_EQ(s[1] != s[0], c.changes) << c.what << ":\n" << s[0] << s[1];
        // A failing statement leaves the drawing step as the last one.
        const std::string& undone = c.status == 0 ? s[0] : first;
        EXPECT_EQ(s[2], undone) << c.what;
        EXPECT_EQ(s[3], s[1]) << c.what;
        EXPECT_EQ(s[4], undone) << c.what;
        EXPECT_EQ(s[5], s[1]) << c.what;
    }

    start({"--new", "--cmd", "SET N=5", "--cmd", "UNDO", "--print", "N"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "N = 5\n");
}

// Steps are taken back newest first and run again oldest first, through
// --cmd and through --stdin alike, also a file step that reads a variable
// an earlier step set.
TEST_F(HostTest, UndoUndoRedoRedoWalksTheStepsInOrder)
{
    std::ofstream(path("step.cmd")) << "IF A=2\n  TO 30 50\nENDIf\nSET A=3\n";
    std::ofstream(path("in")) << "SET A=2\nREAd 'step.cmd'\nTO 30 0\n";
    const std::vector<std::vector<std::string>> ways = {
        {"--cmd", "SET A=2", "PROBE", "--run", "step.cmd", "PROBE", "--cmd", "TO 30 0", "PROBE"},
        {"--stdin", "PROBE"},
    };
    for (const std::vector<std::string>& way : ways) {
        std::vector<std::string> args = {"--new", "--cmd", "SET A=1", "--cmd", "FROm 0 0 TO 0 50"};
        args.insert(args.end(), state_probe.begin(), state_probe.end());
        for (const std::string& a : way) {
            if (a == "PROBE")
                args.insert(args.end(), state_probe.begin(), state_probe.end());
            else
                args.push_back(a);
        }
        for (const char* undo : {"UNDO", "UNDO", "UNDO", "REDO", "REDO", "REDO"}) {
            args.insert(args.end(), {"--cmd", undo});
            args.insert(args.end(), state_probe.begin(), state_probe.end());
        }
        start(args);
        EXPECT_EQ(finish(), 0) << way[0] << ": " << read("err");
        std::vector<std::string> s = probed_states(read("out"));
        // Through --stdin only the state after all three steps is shown.
        size_t shown = way[0] == "--stdin" ? 2 : 4;
        ASSERT_EQ(s.size(), shown + 6) << way[0] << ":\n" << read("out");
        const std::string& last = s[shown - 1];
        EXPECT_EQ(listed_lines(last).size(), 3u) << last;
        EXPECT_NE(last.find("A = 3\n"), std::string::npos) << last;
        const std::vector<std::string> walk(s.begin() + static_cast<long>(shown), s.end());
        if (shown == 4) {
            EXPECT_EQ(walk, (std::vector<std::string>{s[2], s[1], s[0], s[1], s[2], s[3]})) << way[0];
        } else {
            EXPECT_EQ(walk[2], s[0]);
            EXPECT_EQ(walk[5], last);
            EXPECT_EQ(walk[1], walk[3]);
            EXPECT_EQ(walk[0], walk[4]);
        }
    }
}

// Standard input runs one top-level statement at a time, each one step: a
// line, a statement continued with "&" and an IF block through its ENDIf.
// A failing statement inside a block is reported at its own line of the
// input, an end without a block as the kernel refuses it. Input with labels
// and jumps runs as one command file, one step.
TEST_F(HostTest, StandardInputRunsOneStatementAtATime)
{
    const std::string input = "FROm 0 0 TO 120 0\nIF 1>0\n  TO 120 80\nENDIf\n\nTO 0 80 &\n  TYPe 2\nTO 0 0\n";
    for (int undos = 0; undos <= 4; ++undos) {
        std::ofstream(path("in")) << input;
        std::vector<std::string> args = {"--new", "--stdin"};
        for (int i = 0; i < undos; ++i)
            args.insert(args.end(), {"--cmd", "UNDO"});
        args.insert(args.end(), {"--cmd", "LISt ALL"});
        start(args);
        EXPECT_EQ(finish(), 0) << read("err");
        EXPECT_EQ(listed_lines(read("out")).size(), static_cast<size_t>(4 - undos)) << undos << " UNDO";
    }

    struct Case {
        std::string in;
        std::string err;  // the start of the report
        size_t rows;      // lines left after one UNDO
    };
    const Case cases[] = {
        {"FROm 0 0 TO 10 0\nIF 1>0\n  TO 10 10\n  FOO\nENDIf\nTO 0 0\n", "<stdin>:4: UICNAM ", 1},
        {"FROm 0 0 TO 10 0\nENDIf\n", "<stdin>:2: AENDIF ", 0},
        {"FROm 0 0 TO 10 0\nSET I=0\nLABel 1\nSET I=I+1\nTO 10 I*10\nIF I<3\n  GOTo 1\nENDIf\n", "", 0},
    };
    for (const Case& c : cases) {
        std::ofstream(path("in")) << c.in;
        start({"--new", "--stdin", "--cmd", "UNDO", "--cmd", "LISt ALL"});
        EXPECT_EQ(finish(), c.err.empty() ? 0 : 1) << c.in << read("err");
        EXPECT_EQ(read("err").substr(0, c.err.size()), c.err) << c.in;
        EXPECT_EQ(listed_lines(read("out")).size(), c.rows) << c.in << read("out");
    }
}

// A reader that closes the pipe early ("kvdhost ... | head -1") ends the
// host as it ends other programs, by SIGPIPE, without a report, and before
// the later actions: the command file's own save and the --save are not made,
// and no half-written file is left.
TEST_F(HostTest, AClosedPipeEndsTheHostQuietlyWithoutASave)
{
    // Ten listings of 250 lines fill more than a pipe holds.
    std::ofstream(path("long.cmd")) << "SET I=0\nLABel 1\nSET I=I+1\nTO I MOD(I,2)*10\nIF I<250\nGOTo 1\nENDIf\n"
                                       "SET K=0\nLABel 2\nLISt ALL COOrd\nSET K=K+1\nIF K<10\nGOTo 2\nENDIf\n"
                                       "SAVe 'inner.kvd'\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir_.c_str()) != 0)
            _exit(120);
        int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fds[1], 1);
        dup2(err, 2);
        close(fds[0]);
        close(fds[1]);
        execl(KVDHOST_PATH, KVDHOST_PATH, "--run", "long.cmd", "--save", "outer.kvd", static_cast<char*>(nullptr));
        _exit(122);
    }
    close(fds[1]);
    char first[64];
    ASSERT_GT(::read(fds[0], first, sizeof first), 0);
    close(fds[0]);
    EXPECT_EQ(finish(), 128 + SIGPIPE) << read("err");
    EXPECT_EQ(read("err"), "");
    EXPECT_FALSE(exists("inner.kvd"));
    EXPECT_FALSE(exists("outer.kvd"));
    std::string left = "ls -A '" + dir_ + "' > '" + path("files") + "'";
    ASSERT_EQ(std::system(left.c_str()), 0);
    EXPECT_EQ(read("files"), "err\nfiles\nlong.cmd\n");
}

// The layer and colour of every LINE of a DXF text, in file order.
std::vector<std::string> dxf_lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos)
            e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    std::vector<std::string> found;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i] != "  0" || lines[i + 1] != "LINE")
            continue;
        std::string layer, colour;
        for (size_t k = i + 2; k + 1 < lines.size() && lines[k] != "  0"; k += 2) {
            if (lines[k] == "  8")
                layer = lines[k + 1];
            if (lines[k] == " 62")
                colour = lines[k + 1];
        }
        found.push_back(layer + " " + colour);
    }
    return found;
}

TEST_F(HostTest, ABoxIsSavedAsDxf)
{
    std::ofstream(path("box.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\n";
    start({"--new", "--run", "box.cmd", "--save", "box.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "box.kvd", "--save", "BOX.DXF", "--cmd", "SAVe BOX2.DXF DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved BOX.DXF\n");
    const std::vector<std::string> want = {"0 1", "0 2", "0 1", "0 2"};
    EXPECT_EQ(dxf_lines_of(read("BOX.DXF")), want);
    EXPECT_EQ(dxf_lines_of(read("BOX2.DXF")), want);
}

// A DXF file written by ezdxf opens as a design with a tuning file and is
// saved again as DXF; without the tuning file it does not open.
TEST_F(HostTest, ADxfFileOpensWithItsTuning)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::ofstream(path("box.py")) << "import ezdxf\n"
                                     "d = ezdxf.new()\n"
                                     "m = d.modelspace()\n"
                                     "for a, b in [((0, 0), (100, 0)), ((100, 0), (100, 50)), ((100, 50), (0, 50)), "
                                     "((0, 50), (0, 0))]:\n"
                                     "    m.add_line(a, b, dxfattribs={'layer': '0'})\n"
                                     "d.saveas('BOX.DXF')\n"
                                     "import sys\n";
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && /usr/bin/python3 box.py").c_str()), 0);
    std::ofstream(path("BOX.TUN")) << "0 0 0 2\n0 CONTINUOUS 7\n0 1 2\n";
    start({"--tune", "BOX.TUN", "--open", "BOX.DXF", "--save", "OUT.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(dxf_lines_of(read("OUT.DXF")).size(), 4u);
    std::ofstream(path("read.py")) << "import ezdxf\n"
                                      "d = ezdxf.readfile('OUT.DXF')\n"
                                      "for e in d.modelspace().query('LINE'):\n"
                                      "    print('%g %g %g %g' % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))\n";
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && /usr/bin/python3 read.py > lines.txt").c_str()), 0);
    EXPECT_EQ(read("lines.txt"), "0 0 100 0\n100 0 100 50\n100 50 0 50\n0 50 0 0\n");
    start({"--open", "BOX.DXF", "--save", "OUT2.DXF"});
    EXPECT_EQ(finish(), 3);
    EXPECT_NE(read("err").find("NOTUNE"), std::string::npos) << read("err");
}

// An ASHL drawing opens as a design with the built-in score tuning and saves
// as DXF: ezdxf finds the design's three lines on their layer at the
// writer's coordinates times the millimetres per unit, and the arrows of the
// drawing in the overlay's layer.
TEST_F(HostTest, AnAshlDrawingOpensAndSavesAsDxf)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string writer = std::string(KVD_HOST_TESTDATA) + "/../../kernel/readers/testdata/ashl_writer.py";
    ASSERT_EQ(std::system(("python3 '" + writer + "' '" + dir_ + "'").c_str()), 0);
    std::ofstream(path("layers.py")) << "import ezdxf, sys\n"
                                        "d = ezdxf.readfile(sys.argv[1])\n"
                                        "layers = {}\n"
                                        "for e in d.modelspace():\n"
                                        "    l = layers.setdefault(e.dxf.layer, {'n': 0, 'x': []})\n"
                                        "    l['n'] += 1\n"
                                        "    if e.dxftype() == 'LINE':\n"
                                        "        l['x'] += [(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)]\n"
                                        "for name in sorted(layers):\n"
                                        "    p = layers[name]['x']\n"
                                        "    print('%s %d %.3f %.3f %.3f %.3f' % (name, layers[name]['n'], min(x for x, y in p),\n"
                                        "          min(y for x, y in p), max(x for x, y in p), max(y for x, y in p)))\n";
    struct {
        const char* drawing;
        const char* out;
        const char* want;
    } cases[] = {
        {"import_inch.ashl", "INCH.DXF", "U 3 0.000 0.000 254.000 254.000\nU1 8 0.000 35.438 127.000 91.562\n"},
        {"import_mm.ashl", "MM.DXF", "U 3 0.000 0.000 10.000 10.000\nU1 8 0.000 1.395 5.000 3.605\n"},
    };
    for (const auto& c : cases) {
        start({"--open", c.drawing, "--save", c.out});
        EXPECT_EQ(finish(), 0) << read("err");
        ASSERT_EQ(std::system(("cd '" + dir_ + "' && /usr/bin/python3 layers.py " + c.out + " > layers.txt").c_str()),
                  0);
        EXPECT_EQ(read("layers.txt"), c.want) << c.drawing;
    }
}

// Standard input is a command file: its block statements work across lines,
// as in a file ("-" names it for --run); a failing statement of either is
// reported as FILE:LINE, also from a file the first one reads.
TEST_F(HostTest, CommandFilesAndStandardInputReportTheFailingLine)
{
    std::ofstream(path("in")) << "SET A=0\nIF 1<0\nSET A=1\nENDIf\n";
    start({"--new", "--stdin", "--print", "A"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "A = 0\n");
    EXPECT_EQ(read("err"), "");

    start({"--run", "-", "--print", "A"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "A = 0\n");

    std::ofstream(path("seven.cmd")) << "SET A=1\nSET B=2\n\nIF A=1\nSET C=3\nENDIf\nFOO\nSET D=4\n";
    start({"--run", "seven.cmd", "--print", "C", "--print", "D"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "C = 3\n");
    EXPECT_EQ(read("err").substr(0, 30), "seven.cmd:7: UICNAM Unknown co") << read("err");

    std::ofstream(path("outer.cmd")) << "SET A=1\nREAd 'seven.cmd'\n";
    start({"--run", "outer.cmd"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("err").substr(0, 20), "SEVEN.CMD:7: UICNAM ") << read("err");

    std::ofstream(path("in")) << "SET Q=5\nSET R=Q*2\nBAR\n";
    start({"--stdin", "--print", "R"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "R = 10\n");
    EXPECT_EQ(read("err").substr(0, 18), "<stdin>:3: UICNAM ") << read("err");
}

// A command file in UTF-8, with or without a byte-order mark, sets the same
// text as the line typed through --cmd: both arrive in the code page.
TEST_F(HostTest, Utf8CommandFilesReadAsTypedCommands)
{
    start({"--cmd", "SET T$='caf\xC3\xA9'", "--print", "T$"});
    EXPECT_EQ(finish(), 0) << read("err");
    std::string typed = read("out");
    EXPECT_EQ(typed, "T$ = 'caf\xE9'\n");
    for (const char* mark : {"", "\xEF\xBB\xBF"}) {
        std::ofstream(path("utf8.cmd")) << mark << "SET A=1\nSET T$='caf\xC3\xA9'\n";
        start({"--run", "utf8.cmd", "--print", "T$"});
        EXPECT_EQ(finish(), 0) << read("err");
        EXPECT_EQ(read("out"), typed) << (mark[0] != '\0' ? "with a mark" : "without");
    }
}

// The words of a shell command line: blanks part them, and single or double
// quotes hold a word's blanks (no escapes, variables or patterns). False
// when a quote is not closed.
bool shell_words(const std::string& line, std::vector<std::string>* words)
{
    words->clear();
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ') {
            if (in_word)
                words->push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'' || c == '"') {
            size_t close = line.find(c, i + 1);
            if (close == std::string::npos)
                return false;
            word += line.substr(i + 1, close - i - 1);
            in_word = true;
            i = close;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words->push_back(word);
    return true;
}

// A file name of an example: a bare name, so the file lies in the scratch folder.
bool bare_name(const std::string& name)
{
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// Command text of an example names files only as bare names: no quoted text
// holds a folder separator or "..", and no ".." or "\" stands anywhere.
bool names_stay_inside(const std::string& text)
{
    if (text.find("..") != std::string::npos || text.find('\\') != std::string::npos)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char q = text[i];
        if (q != '\'' && q != '"')
            continue;
        size_t close = text.find(q, i + 1);
        if (close == std::string::npos)
            return true;
        if (text.substr(i + 1, close - i - 1).find('/') != std::string::npos)
            return false;
        i = close;
    }
    return true;
}

// Runs every example of a page of the documentation in the scratch folder,
// exactly as it stands:
// - a block fenced with "file=NAME" ("kvd file=NAME", "python file=NAME",
//   "text file=NAME") is written to NAME, for the examples that read or run
//   it;
// - any other "kvd" block runs as a command file on standard input of a new
//   design and must leave the variables its "<!-- expect: NAME = value -->"
//   notes name;
// - a "console" block holds "$ kvdhost ..." lines, each followed by what the
//   host writes to standard output and standard error as a terminal shows
//   them; each must end with status 0, or the last one with the status of an
//   "<!-- expect: exit N -->" note after the block. A line "$ python3 NAME"
//   runs a Python file written by the page.
// The file names the examples give must be bare names, so that nothing is
// written outside the scratch folder. Returns the number of examples run.
int run_doc_examples(HostTest* t, const std::string& doc)
{
    std::ifstream in(doc);
    EXPECT_TRUE(in.good()) << doc;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    int examples = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool console = lines[i] == "```console";
        size_t file_at = lines[i].rfind("```", 0) == 0 ? lines[i].find(" file=") : std::string::npos;
        if (lines[i].rfind("```kvd", 0) != 0 && !console && file_at == std::string::npos)
            continue;
        std::string where = doc + ":" + std::to_string(i + 1);
        std::string info = console ? "" : file_at != std::string::npos ? lines[i].substr(file_at) : lines[i].substr(6);
        std::vector<std::string> body;
        size_t j = i + 1;
        for (; j < lines.size() && lines[j] != "```"; ++j)
            body.push_back(lines[j]);
        if (j == lines.size()) {
            ADD_FAILURE() << where << ": the example is not closed";
            return examples;
        }
        std::string text;
        for (const std::string& l : body)
            text += l + "\n";
        size_t k = j + 1;
        std::vector<std::string> expects;
        for (; k < lines.size() && lines[k].rfind("<!-- expect: ", 0) == 0; ++k)
            expects.push_back(lines[k].substr(13, lines[k].size() - 13 - 4));
        i = k - 1;
        if (info.rfind(" file=", 0) == 0) {
            std::string name = info.substr(6);
            EXPECT_TRUE(bare_name(name) && names_stay_inside(text)) << where << ": " << name;
            std::ofstream(t->path(name)) << text;
            continue;
        }
        if (!console) {
            EXPECT_TRUE(names_stay_inside(text)) << where;
            std::vector<std::string> args = {"--new", "--stdin"};
            std::string expected;
            for (const std::string& what : expects) {
                args.push_back("--print");
                args.push_back(what.substr(0, what.find(' ')));
                expected += what + "\n";
            }
            EXPECT_FALSE(expected.empty()) << where << ": the example expects nothing";
            std::ofstream(t->path("in")) << text;
            t->start(args);
            EXPECT_EQ(t->finish(), 0) << where << ": " << t->read("err");
            EXPECT_EQ(t->read("out"), expected) << where;
            ++examples;
            continue;
        }
        // The commands of a console block with what each shows.
        std::vector<std::pair<std::vector<std::string>, std::string>> runs;
        for (const std::string& l : body) {
            if (l.rfind("$ ", 0) != 0) {
                if (runs.empty()) {
                    ADD_FAILURE() << where << ": output before a command";
                    break;
                }
                runs.back().second += l + "\n";
                continue;
            }
            std::vector<std::string> words;
            bool ok = shell_words(l.substr(2), &words) && !words.empty() &&
                      (words[0] == "kvdhost" || (words[0] == "python3" && words.size() == 2 && bare_name(words[1])));
            for (size_t w = 1; ok && w + 1 < words.size(); ++w) {
                const std::string& a = words[w];
                if (a == "--run" || a == "--open" || a == "--save")
                    ok = bare_name(words[w + 1]);
                else if (a == "--cmd")
                    ok = names_stay_inside(words[w + 1]);
            }
            EXPECT_TRUE(ok) << where << ": " << l;
            if (!ok)
                break;
            runs.push_back({words, ""});
        }
        int last_status = 0;
        for (const std::string& what : expects) {
            if (what.rfind("exit ", 0) == 0)
                last_status = std::atoi(what.c_str() + 5);
            else
                ADD_FAILURE() << where << ": a console example expects only its exit status";
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const int want = r + 1 == runs.size() ? last_status : 0;
            if (runs[r].first[0] == "python3") {
                std::string cmd = "cd '" + t->dir_ + "' && /usr/bin/python3 " + runs[r].first[1] + " > out 2>&1";
                int rc = std::system(cmd.c_str());
                EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, want) << where << ": " << t->read("out");
            } else {
                t->start(std::vector<std::string>(runs[r].first.begin() + 1, runs[r].first.end()), false, {}, true);
                EXPECT_EQ(t->finish(), want) << where << ": " << t->read("out");
            }
            EXPECT_EQ(t->read("out"), runs[r].second) << where;
            ++examples;
        }
    }
    return examples;
}

#ifdef KVD_LANGUAGE_DOC
TEST_F(HostTest, TheLanguageReferenceExamplesRunAsDocumented)
{
    EXPECT_GT(run_doc_examples(this, KVD_LANGUAGE_DOC), 0);
}
#endif

#ifdef KVD_GUIDE_DOC
// A newcomer's path: the guide's examples, from an empty design to a saved
// blank, run with the host just built; the DXF the guide exports reads back
// with ezdxf as the blank's cut lines, creases and rounded tuck corners,
// over the whole extent the command file draws.
TEST_F(HostTest, TheGuideRunsAsShownAndItsDxfReadsBack)
{
    EXPECT_GT(run_doc_examples(this, KVD_GUIDE_DOC), 0);
    ASSERT_TRUE(exists("tuck.dxf"));
    std::string cmd = "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_summary.py '" + path("tuck.dxf") + "' 2>&1";
    std::string summary;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        summary += buf;
    ASSERT_EQ(pclose(p), 0) << summary;
    EXPECT_EQ(summary,
              "ARC colour 1: 4\n"
              "LINE colour 1: 32\n"
              "LINE colour 2: 12\n"
              "extent 0.00 -100.00 415.00 300.00\n");
}
#endif

#ifdef KVD_IMPORT_DOC
// The import page's examples run as shown, and its worked example keeps its
// rule lengths: ezdxf measures the DXF that the page writes, the import
// tunes it and the design's own DXF export holds as much cut (colour 1) as
// the drawing has off the layer FOLDS and as much crease (colour 2) as on it.
TEST_F(HostTest, TheImportPageRunsAndKeepsItsRuleLengths)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    EXPECT_GT(run_doc_examples(this, KVD_IMPORT_DOC), 0);
    start({"--open", "box.kvd", "--save", "box2.dxf"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("lengths.py"))
        << "import ezdxf, math, sys\n"
           "def length(e):\n"
           "    t = e.dxftype()\n"
           "    if t == 'LINE':\n"
           "        return math.hypot(e.dxf.end.x - e.dxf.start.x, e.dxf.end.y - e.dxf.start.y)\n"
           "    if t == 'CIRCLE':\n"
           "        return 2 * math.pi * e.dxf.radius\n"
           "    if t == 'ARC':\n"
           "        return math.radians((e.dxf.end_angle - e.dxf.start_angle) % 360 or 360) * e.dxf.radius\n"
           "    if t == 'LWPOLYLINE':\n"
           "        return sum(length(v) for v in e.virtual_entities())\n"
           "    raise SystemExit('no length for ' + t)\n"
           "total = {'cut': 0.0, 'crease': 0.0}\n"
           "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
           "    if sys.argv[2] == 'layer':\n"
           "        kind = 'crease' if e.dxf.layer == 'FOLDS' else 'cut'\n"
           "    else:\n"
           "        kind = {1: 'cut', 2: 'crease'}[e.dxf.color]\n"
           "    total[kind] += length(e)\n"
           "print('cut %.2f crease %.2f' % (total['cut'], total['crease']))\n";
    auto lengths = [&](const char* file, const char* by) {
        std::string cmd = "cd '" + dir_ + "' && /usr/bin/python3 lengths.py " + file + " " + by + " > lengths.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read("lengths.txt");
        return read("lengths.txt");
    };
    std::string drawn = lengths("box.dxf", "layer");
    EXPECT_EQ(drawn, "cut 382.83 crease 120.00\n");
    EXPECT_EQ(lengths("box2.dxf", "colour"), drawn);
}
#endif

#if defined(KVD_GUIDE_DOC) && defined(KVD_GUIDE_PICTURE)
// An RGB picture decoded from a PNG file; empty when it cannot be read.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;
};

Picture read_png(const std::string& file)
{
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return pic;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return pic;
    }
    pic.width = image.width;
    pic.height = image.height;
    pic.rgb = std::move(rgb);
    return pic;
}

// The share of pixels with drawing on them (darker than light grey).
double drawn_share(const Picture& pic)
{
    size_t dark = 0;
    for (size_t i = 0; i + 2 < pic.rgb.size(); i += 3)
        dark += pic.rgb[i] < 192 || pic.rgb[i + 1] < 192 || pic.rgb[i + 2] < 192;
    return pic.rgb.empty() ? 0.0 : 3.0 * static_cast<double>(dark) / static_cast<double>(pic.rgb.size());
}

// The columns and rows of a picture that hold drawing: first and last of each.
struct DrawnBox {
    long x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

DrawnBox drawn_box(const Picture& pic)
{
    DrawnBox b;
    for (unsigned y = 0; y < pic.height; ++y)
        for (unsigned x = 0; x < pic.width; ++x) {
            const unsigned char* p = &pic.rgb[3 * (static_cast<size_t>(y) * pic.width + x)];
            if (p[0] >= 192 && p[1] >= 192 && p[2] >= 192)
                continue;
            if (b.x0 < 0 || x < b.x0) b.x0 = x;
            if (b.y0 < 0 || y < b.y0) b.y0 = y;
            if (static_cast<long>(x) > b.x1) b.x1 = x;
            if (static_cast<long>(y) > b.y1) b.y1 = y;
        }
    return b;
}

// The guide's picture is rendered from the EPS export of its command file
// with the Ghostscript command the guide shows: -dEPSCrop gives a page of the
// export's bounding box, so the rendering is the blank's size (415 by 400 mm,
// the flaps below zero included, at 72 dots an inch) and its drawing reaches
// every edge, nothing cut off; the checked-in picture is that rendering; a
// taller blank gives a taller picture.
TEST_F(HostTest, TheGuidePictureIsRenderedWholeWithTheGuidesCommand)
{
    if (access("/usr/bin/gs", X_OK) != 0)
        GTEST_SKIP() << "ghostscript (gs) is not installed";
    auto render = [&](const std::string& guide, const std::string& png) {
        std::string cmd = "sh " KVD_GUIDE_PICTURE " " KVDHOST_PATH " '" + guide + "' tuck.cmd '" + path(png) +
                          "' > '" + path("render.err") + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read("render.err");
        return read_png(path(png));
    };
    Picture pic = render(KVD_GUIDE_DOC, "tuck.png");
    auto pixels = [](double mm) { return mm / 25.4 * 72.0; };
    EXPECT_NEAR(pic.width, pixels(415.0), 4.0);
    EXPECT_NEAR(pic.height, pixels(400.0), 4.0);
    double share = drawn_share(pic);
    EXPECT_GT(share, 0.005);
    EXPECT_LT(share, 0.2);
    DrawnBox box = drawn_box(pic);
    EXPECT_LE(box.x0, 3);
    EXPECT_LE(box.y0, 3);
    EXPECT_GE(box.x1, static_cast<long>(pic.width) - 4);
    EXPECT_GE(box.y1, static_cast<long>(pic.height) - 4);
    EXPECT_NEAR(box.x1 - box.x0, pixels(415.0), 4.0);
    EXPECT_NEAR(box.y1 - box.y0, pixels(400.0), 4.0);

    // Another build may place an edge a hair apart, which shades a pixel a
    // step of the anti-aliasing differently; a line moved shades it far more.
    Picture kept = read_png(KVD_GUIDE_IMAGE);
    bool same = kept.width == pic.width && kept.height == pic.height && kept.rgb.size() == pic.rgb.size();
    for (size_t i = 0; same && i < pic.rgb.size(); ++i)
        same = std::abs(static_cast<int>(kept.rgb[i]) - static_cast<int>(pic.rgb[i])) <= 40;
    EXPECT_TRUE(same) << KVD_GUIDE_IMAGE << " is not the rendering of the guide's blank as it stands: run make docs";

    std::string guide;
    {
        std::ifstream in(KVD_GUIDE_DOC);
        guide.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t at = guide.find("SET D=200\n");
    ASSERT_NE(at, std::string::npos);
    guide.replace(at, 10, "SET D=240\n");
    std::ofstream(path("taller.md")) << guide;
    Picture taller = render(path("taller.md"), "taller.png");
    EXPECT_NEAR(taller.width, pic.width, 1.0);
    EXPECT_NEAR(taller.height, pic.height + pixels(40.0), 2.0);
}
#endif

// Values print with the digits a float needs to read back the same; the
// version is the library's.
TEST_F(HostTest, ValuesKeepTheirDigitsAndTheVersionShows)
{
    start({"--cmd", "SET X=12345.678", "--print", "X", "--eval", "X/4", "--eval", "1/3"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "X = 12345.678\nX/4 = 3086.4194\n1/3 = 0.33333334\n");
    start({"--version"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(read("out").substr(0, 11), "kvdhost 10.");
}

// Ghostscript's exit status and output for a file of the scratch folder
// (device bbox); -2 when gs is not installed.
int gs_bbox(const std::string& file, std::string* out)
{
    if (access("/usr/bin/gs", X_OK) != 0)
        return -2;
    std::string cmd = "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox -sOutputFile=/dev/null '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        *out += buf;
    return pclose(p);
}

TEST_F(HostTest, ABoxIsSavedAsEps)
{
    std::ofstream(path("box.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\n";
    start({"--new", "--run", "box.cmd", "--save", "box.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "box.kvd", "--save", "BOX.EPS", "--cmd", "SAVe BOX2.EPS EPSF 8"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved BOX.EPS\n");
    EXPECT_EQ(read("out"), "");
    EXPECT_EQ(read("BOX.EPS").rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
    EXPECT_NE(read("BOX.EPS").find("%%Creator: Adobe Illustrator 3.2\n"), std::string::npos);
    EXPECT_NE(read("BOX2.EPS").find("%%Creator: Adobe Illustrator 8.0\n"), std::string::npos);
    for (const char* f : {"BOX.EPS", "BOX2.EPS"}) {
        std::string out;
        int rc = gs_bbox(path(f), &out);
        if (rc == -2)
            GTEST_SKIP() << "ghostscript (gs) is not installed";
        EXPECT_EQ(rc, 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        size_t at = out.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << out;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::istringstream(out.substr(at + 19)) >> x0 >> y0 >> x1 >> y1;
        // The box drawn, (0, 0) to (100, 50) mm, in points with half a line width.
        EXPECT_NEAR(x0, 0.0, 1.0) << f;
        EXPECT_NEAR(y0, 0.0, 1.0) << f;
        EXPECT_NEAR(x1, 283.46457, 1.0) << f;
        EXPECT_NEAR(y1, 141.73228, 1.0) << f;
    }
}

// --save replaces a file of its name for every kind it writes (also one
// spelled in other case, as the kernel finds names) and leaves nothing else
// behind; SAVe in a command refuses to replace one and leaves it as it was.
TEST_F(HostTest, SaveReplacesAFileOfEveryKind)
{
    struct Kind {
        const char* name;
        const char* other_case;
        std::string starts;
    } kinds[] = {
        {"box.kvd", "BOX.KVD", ""},
        {"box.dxf", "BOX.DXF", "  0\nSECTION\n"},
        {"box.eps", "BOX.EPS", "%!PS-Adobe-3.0 EPSF-3.0\n"},
    };
    for (const Kind& k : kinds) {
        for (const char* there : {"", k.name, k.other_case}) {
            std::system(("rm -f '" + dir_ + "'/box.* '" + dir_ + "'/BOX.*").c_str());
            if (there[0] != '\0')
                std::ofstream(path(there)) << "the old file\n";
            start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--save", k.name});
            EXPECT_EQ(finish(), 0) << k.name << " over " << there << ": " << read("err");
            EXPECT_EQ(read("err"), std::string("Saved ") + k.name + "\n");
            // The file that was there is replaced under its own name.
            const std::string file = there[0] != '\0' ? there : k.name;
            std::string made = read(file);
            EXPECT_GT(made.size(), 100u) << k.name << " over " << there;
            EXPECT_EQ(made.rfind(k.starts, 0), 0u) << k.name << " over " << there;
            // (The listing's own file may or may not be there when ls reads the folder.)
            std::string left =
                "ls -A '" + dir_ + "' | grep -v '^in$\\|^out$\\|^err$\\|^files$' > '" + path("files") + "'";
            ASSERT_EQ(std::system(left.c_str()), 0);
            EXPECT_EQ(read("files"), file + "\n") << k.name << " over " << there;
        }
    }
    // The command keeps its own rule.
    std::ofstream(path("box.dxf")) << "the old file\n";
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "SAVe 'box.dxf' DXF"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("UFAEXT"), std::string::npos) << read("err");
    EXPECT_EQ(read("box.dxf"), "the old file\n");
}

// A tuning file that cannot serve is named as such, and --help names every
// kind that imports.
TEST_F(HostTest, ATuningFileThatCannotServeIsNamed)
{
    std::ofstream(path("A.EPS")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S\n%%Trailer\n";
    std::ofstream(path("empty.tun")) << "";
    ASSERT_EQ(mkdir(path("folder.tun").c_str(), 0700), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"none.tun", "kvdhost: cannot open A.EPS: the tuning file none.tun does not exist\n"},
        {"empty.tun", "kvdhost: cannot open A.EPS: the tuning file empty.tun is empty; its first line holds the "
                      "options of the import (docs/import.md describes it)\n"},
        {"folder.tun", "kvdhost: cannot open A.EPS: the tuning file folder.tun is not a file\n"},
    };
    for (const auto& c : cases) {
        start({"--tune", c.first, "--open", "A.EPS"});
        EXPECT_EQ(finish(), 3) << c.first;
        EXPECT_EQ(read("err"), c.second);
    }
    start({"--help"});
    EXPECT_EQ(finish(), 0);
    std::string help = read("out");
    for (const char* kind : {"DXF", "ELCEDE", "HPGL", "PostScript", "EPS", "DDES,", "DDES3", "CFF2", "ASHL"})
        EXPECT_NE(help.find(kind), std::string::npos) << kind;
}

// An EPS file opens with an import tuning file, and only with one.
TEST_F(HostTest, AnEpsOpensWithItsTuning)
{
    std::ofstream(path("A.EPS")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l 100 50 l S\n"
                                    "%%Trailer\n";
    std::ofstream(path("A.TUN")) << "0 0 0 2\n* *\n0 1 2\n";
    start({"--tune", "A.TUN", "--open", "A.EPS", "--print", "EPSF.NATTR", "--save", "A.KVD"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "EPSF.NATTR = 1\n");
    start({"--open", "A.EPS"});
    EXPECT_EQ(finish(), 3);
    EXPECT_NE(read("err").find("NOTUNE"), std::string::npos) << read("err");
}

// The output of a shell command run in the scratch folder; its status in *rc.
std::string command_output(const std::string& dir, const std::string& command, int* rc)
{
    std::string out;
    FILE* p = popen(("cd '" + dir + "' && " + command + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        *rc = -1;
        return out;
    }
    char buf[1024];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    *rc = pclose(p);
    return out;
}

bool have_ezdxf()
{
    return std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0;
}

// Writes a DXF file (R2010) into the scratch folder with ezdxf: body draws
// into the modelspace m of the drawing d. True when it was written.
bool ezdxf_write(const std::string& dir, const std::string& file, const std::string& body)
{
    std::ofstream(dir + "/w.py") << "import ezdxf\nd = ezdxf.new('R2010')\nm = d.modelspace()\n" << body
                                 << "d.saveas('" << file << "')\n";
    return std::system(("cd '" + dir + "' && /usr/bin/python3 w.py").c_str()) == 0;
}

// What ezdxf reads of a DXF file of the scratch folder, one entity a line
// with its geometry, and the extent (testdata/dxf_items.py).
std::string dxf_items(const std::string& dir, const std::string& file)
{
    int rc = 0;
    std::string out = command_output(dir, "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_items.py '" + file + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// A drawing written by ezdxf with a multi-line text, a spline given by fit
// points only and a hatch imports with the text in the design, and the host
// names the spline and the hatch as passed over; the import still succeeds.
TEST_F(HostTest, ADxfImportSaysWhatItPassedOver)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "A.DXF",
                            "m.add_line((0, 0), (100, 0))\n"
                            "m.add_mtext('HELLO', dxfattribs={'insert': (10, 20), 'char_height': 5})\n"
                            "m.add_spline(fit_points=[(0, 0), (10, 10), (20, 0), (30, 5)])\n"
                            "h = m.add_hatch(color=2)\n"
                            "h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10)], is_closed=True)\n"));
    int rc = 0;
    std::ofstream(path("A.TUN")) << "0 0 0 2\n* * *\n0 1 2\n";
    start({"--tune", "A.TUN", "--open", "A.DXF", "--save", "OUT.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "passed over: 1 SPLINE without control points, 1 HATCH\nSaved OUT.DXF\n");
    std::ofstream(path("texts.py")) << "import ezdxf\n"
                                       "d = ezdxf.readfile('OUT.DXF')\n"
                                       "for e in d.modelspace().query('TEXT MTEXT'):\n"
                                       "    print(e.dxf.text)\n";
    EXPECT_EQ(command_output(dir_, "/usr/bin/python3 texts.py", &rc), "HELLO\n");
    EXPECT_EQ(rc, 0);
    // A drawing with nothing passed over says nothing.
    ASSERT_TRUE(ezdxf_write(dir_, "B.DXF", "m.add_line((0, 0), (100, 0))\n"));
    start({"--tune", "A.TUN", "--open", "B.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "");
}

// A DXF file cut short is read as far as it goes and the host says so: cut
// after its entities (no end mark) it opens, cut inside a table or an entity
// it does not; a tuning that maps none of the file's attributes says that
// nothing of the file was imported.
TEST_F(HostTest, ADxfCutShortOrMappedByNothingIsReported)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "A.DXF", "m.add_line((0, 0), (100, 0))\nm.add_line((100, 0), (100, 50))\n"));
    const std::string whole = read("A.DXF");
    const size_t tables = whole.find("\nLAYER\n");
    const size_t entity = whole.find("\nLINE\n", whole.find("ENTITIES"));
    const size_t objects = whole.find("OBJECTS");
    ASSERT_TRUE(tables != std::string::npos && entity != std::string::npos && objects != std::string::npos);
    std::ofstream(path("A.TUN")) << "0 0 0 2\n* * *\n0 1 2\n";
    struct row {
        size_t keep;
        int status;
        const char* code;
    };
    const row rows[] = {{objects, 0, ""}, {tables + 10, 3, "UIMISF"}, {entity + 12, 3, "ERROR!"}};
    for (const row& w : rows) {
        std::ofstream(path("CUT.DXF"), std::ios::binary) << whole.substr(0, w.keep);
        start({"--tune", "A.TUN", "--open", "CUT.DXF", "--print", "DXF.NATTR"});
        EXPECT_EQ(finish(), w.status) << read("err");
        const std::string err = read("err");
        EXPECT_NE(err.find("kvdhost: CUT.DXF was cut short: it ends before its end mark\n"), std::string::npos)
            << err;
        EXPECT_NE(err.find(w.code), std::string::npos) << err;
    }
    std::ofstream(path("NONE.TUN")) << "0 0 0 2\nNOSUCH * *\n0 1 2\n";
    start({"--tune", "NONE.TUN", "--open", "A.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "kvdhost: the tuning NONE.TUN maps none of the attributes of A.DXF: nothing was imported\n");
}

// The host's own DXF export, imported again with a tuning that maps each
// export colour back to its rule type, gives the same lines, arcs and
// circles with the same lengths, rule types and extent, as ezdxf reads them.
TEST_F(HostTest, ItsOwnDxfExportImportsAsTheSameItems)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::ofstream(path("d.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\n"
                                    "FROm 0 60 TO 20 60 RADius 10\nFROm 40 60 TO 60 60 RADius -10\n"
                                    "CENter 50 25 RADius 10\nFROm 80 60 TO 90 60 THRough 85 65\n";
    start({"--new", "--run", "d.cmd", "--save", "A.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("C.TUN")) << "0 0 0 2\n0 CONTINUOUS 1\n0 1 2\n0 CONTINUOUS 2\n0 2 2\n";
    start({"--tune", "C.TUN", "--open", "A.DXF", "--save", "B.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved B.DXF\n");
    const std::string before = dxf_items(dir_, "A.DXF");
    EXPECT_NE(before.find("LINE 2 "), std::string::npos) << before;
    EXPECT_NE(before.find("ARC 1 "), std::string::npos) << before;
    EXPECT_EQ(dxf_items(dir_, "B.DXF"), before);
}

// The lines of a dxf_items listing without their colours, with its extent.
std::string lines_and_extent(const std::string& items)
{
    std::istringstream in(items);
    std::vector<std::string> lines;
    std::string extent;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("LINE ", 0) == 0)
            lines.push_back("LINE" + row.substr(row.find(' ', 5)) + "\n");
        else if (row.rfind("extent ", 0) == 0)
            extent = row + "\n";
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l;
    return out + extent;
}

// The host's own EPS export, imported again with a tuning that maps its
// colour back, gives the same straight lines and the same extent (its arcs
// come back as the beziers the export fitted to them), as ezdxf reads the
// DXF exports of both.
TEST_F(HostTest, ItsOwnEpsExportImportsAsTheSameGeometry)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::ofstream(path("d.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50 TYPe 2\nTO 0 50\nTO 0 0 TYPe 2\n"
                                    "FROm 0 60 TO 20 60 RADius 10\nCENter 50 25 RADius 10\n";
    start({"--new", "--run", "d.cmd", "--save", "A.DXF", "--save", "A.EPS"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("E.TUN")) << "0 0 0 2\n* *\n0 1 2\n";
    start({"--tune", "E.TUN", "--open", "A.EPS", "--save", "B.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "Saved B.DXF\n");
    const std::string before = lines_and_extent(dxf_items(dir_, "A.DXF"));
    EXPECT_NE(before.find("extent 0.00 0.00 100.00 60.00"), std::string::npos) << before;
    EXPECT_EQ(lines_and_extent(dxf_items(dir_, "B.DXF")), before);
}

// Full PostScript operators are passed over and named by the host, while
// the Illustrator body of the same file is read.
TEST_F(HostTest, AnEpsWithFullPostScriptOperatorsSaysWhatItPassedOver)
{
    std::ofstream(path("A.EPS")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S\n"
                                    "newpath 0 0 moveto 10 0 lineto 10 10 20 10 20 0 curveto stroke\n"
                                    "0 0 moveto 5 5 lineto stroke\n%%Trailer\n";
    std::ofstream(path("A.TUN")) << "0 0 0 2\n* *\n0 1 2\n";
    start({"--tune", "A.TUN", "--open", "A.EPS", "--print", "EPSF.NATTR"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "EPSF.NATTR = 1\n");
    EXPECT_EQ(read("err"), "passed over: 1 newpath, 2 moveto, 2 lineto, 1 curveto, 2 stroke\n");
}

// Statements in which the command-run fuzz target found a fault, each
// mended: after the design is drawn, the statements run and UNDO once for
// each step they made (a failing statement makes none), the design lists
// as it did before them.
TEST_F(HostTest, StatementsTheCommandRunFuzzerFoundUndoToTheDesignBefore)
{
    struct Case {
        const char* what;
        std::vector<std::string> design;
        std::vector<std::string> run;
        int undos;
        int status;
    };
    const std::vector<std::string> group_and_texts = {"FROm 0 0 TO 10 0", "TO 10 10",
                                                      "GROUP (:,2)..(:,3) ITEMREF (:,50)",
                                                      "TEXt 'A' POSition 0 20 SIZe 5", "TEXt 'B' POSition 0 10 SIZe 5"};
    const Case cases[] = {
        // PARAGraph put the texts into the group and dropped its lines
        // without an undo record.
        {"PARAGraph beside a group", group_and_texts, {"PARAGraph"}, 1, 0},
        {"PARAGraph of loose texts", {"TEXt 'A' POSition 0 0 SIZe 5", "TEXt 'B' POSition 0 -10 SIZe 5"},
         {"PARAGraph"}, 1, 0},
        // LOOPONEUP without a layout noted the section's lines and failed,
        // which left a step: UNDO took back the drawing instead.
        {"LOOPONEUP without a layout", {"FROm 0 0 TO 10 0"}, {"TO 10 10", "LOOPONEUP VALues 0 0 0"}, 1, 1},
        // MATE noted the picked lines before it found that they gave no
        // outline, and failed with a step.
        {"MATE of no lines", {"FROm 0 0 TO 10 0"}, {"TO 10 10", "MATE 0"}, 1, 1},
        // GOLAYER made the overlay's section (and EMPTY cleared it) without
        // recording it.
        {"GOLAYER of a new overlay", {"FROm 0 0 TO 10 0"}, {"GOLAYER 'A'"}, 1, 0},
        {"GOLAYER EMPTY", {"GOLAYER 'A'", "FROm 0 0 TO 5 5"}, {"GOLAYER 'A' EMPTY"}, 1, 0},
        // NICK put its mark in as a new line without recording it.
        {"NICK", {"FROm 0 0 TO 100 0"}, {"NICK (:,2) 50 0"}, 1, 0},
        // REVLINEIN, REVLNOUT and SHORTCRE sort the section into sub-sections
        // of cuts (or creases) and others, which went unrecorded.
        {"REVLINEIN", {"FROm 0 0 TO 10 0", "TO 10 10", "FROm 0 0 TO 0 10 TYPe 2"}, {"REVLINEIN"}, 1, 0},
        {"REVLNOUT", {"FROm 0 0 TO 10 0", "TO 10 10", "FROm 5 0 TO 5 10"}, {"REVLNOUT"}, 1, 0},
        {"SHORTCRE", {"FROm 0 0 TO 10 0 TYPe 2", "TO 10 10"}, {"SHORTCRE LENgth 2"}, 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& d : c.design)
            args.insert(args.end(), {"--cmd", d});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'before.txt'"});
        for (const std::string& r : c.run)
            args.insert(args.end(), {"--cmd", r});
        for (int i = 0; i < c.undos; ++i)
            args.insert(args.end(), {"--cmd", "UNDO"});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        start(args);
        EXPECT_EQ(finish(), c.status) << c.what << ": " << read("err");
        EXPECT_FALSE(read("BEFORE.TXT").empty()) << c.what;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << c.what;
    }
}

// REVerse of a range from line 0 numbered an entry 0, which a saved design
// cannot hold: the design read back lists as it did before the save.
TEST_F(HostTest, AReverseFromLineZeroSavesAndOpensAsItLists)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "REVerse 0 (:,3)", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--save", "rv.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "rv.kvd", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::string before = read("BEFORE.TXT");
    for (size_t at; (at = before.find("Document1.KVD")) != std::string::npos;)
        before.replace(at, 13, "rv.kvd");
    EXPECT_NE(before.find("LINE"), std::string::npos) << before;
    EXPECT_EQ(read("AFTER.TXT"), before);
}

}  // namespace
