// Tests of the console host as a person drives it: the host program runs in
// a child process in a scratch folder, with its standard input, output and
// error in files or a pipe, and is stopped with SIGINT as Ctrl-C stops it.

#include <gtest/gtest.h>

#ifdef KVD_GUIDE_PICTURE
#include <png.h>
#endif

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
    // The next start runs the host as a user without privileges when the
    // tests run as root, so that a file's permissions hold for it.
    bool unprivileged_ = false;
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
            // What the host prints depends on the locale's encoding: tests
            // run in the C locale unless they name another.
            setenv("LC_ALL", "C", 1);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            // A user whom permissions bind (root reads any file).
            if (unprivileged_ && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                                                    setuid(65534) != 0))
                _exit(123);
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

// A statement built by a substitution is compiled by its own command word:
// DIRectory and DO keep a bracket as written, and a text that builds itself
// again and again ends when the compiled code fills its pages. Each line
// stops with its message, and the next statement runs.
TEST_F(HostTest, StatementsBuiltBySubstitutionEndCleanly)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"--cmd", "DIRectory [NOWHERE]"}, 1, "kvdhost: UFAVOL Directory cannot be changed (DIRectory [NOWHERE])\n"},
        {{"--cmd", "DO [FILE1]", "--print", "QA"}, 1, "kvdhost: no variable QA\n"},
        {{"--cmd", "SET C$='[C$]'", "--cmd", "[C$]", "--cmd", "SET QA=2", "--print", "QA"},
         1,
         "kvdhost: EXPLNG Expression too long ([C$])\n"},
    };
    for (const Case& c : cases) {
        start(c.args);
        EXPECT_EQ(finish(), c.status) << c.args[1] << " " << read("err");
        EXPECT_EQ(read("err"), c.err) << c.args[1];
    }
    EXPECT_EQ(read("out"), "QA = 2\n");
}

// A DV pattern may be written in quotes like any text: it deletes the same
// variables as the bare pattern, and no other.
TEST_F(HostTest, DvPatternsMayBeQuoted)
{
    for (const char* dv : {"DV A=", "DV 'A='", "DV \"A=\"", "DV 'A?'"}) {
        start({"--cmd", "SET AB=1", "--cmd", "SET BA=2", "--cmd", dv, "--print", "AB", "--print", "BA"});
        EXPECT_EQ(finish(), 1) << dv;
        EXPECT_EQ(read("out"), "BA = 2\n") << dv;
        EXPECT_EQ(read("err"), "kvdhost: no variable AB\n") << dv;
    }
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

// The older formats store a bridge count equal to the standard count of their
// fixed table (limits 20, 80, 300) as "default bridges"; opening the file
// counts again by that table. A line of 81 with 2 bridges: the fixed table
// gives 2, the document's automatic-bridge table (limits 19.05, 82.55) 1.
TEST_F(HostTest, AnOldFormatLineWithTheStandardBridgeCountOpensWithThatCount)
{
    start({"--new", "--cmd", "OPTion BRIDGES OFF", "--cmd", "FROm 0 0 TO 50 0 BRIdge 3 WIDth 3", "--cmd",
           "FROm 0 10 TO 81 10 BRIdge 2 WIDth 3", "--cmd", "SAVe old.kvd REVerse 1"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "old.kvd", "--eval", "XORD(BRIPOS((:,3),1))", "--eval", "XORD(BRIPOS((:,3),2))"});
    EXPECT_EQ(finish(), 0) << read("err");
    // Two even bridges: (i - 0.5) x 81 / 2.
    EXPECT_NE(read("out").find("XORD(BRIPOS((:,3),1)) = 20.25\n"), std::string::npos) << read("out");
    EXPECT_NE(read("out").find("XORD(BRIPOS((:,3),2)) = 60.75\n"), std::string::npos) << read("out") << read("err");
}

// A save for an older release adds the old-style tack settings for the file
// only when the document has the record "TACK.", and leaves the document's
// own variables of those names as they were: without "TACK." a variable
// "DIE.TKDIS" of the document stays; with it, a "DIE.TKDIS" the document held
// gets its value back and the records the save made on the way go again.
TEST_F(HostTest, AnOlderReleaseSaveLeavesTheDocumentsOwnTackVariables)
{
    struct Case {
        const char* define;
        const char* mode;
    } cases[] = {{"DEFine DIE. DIE.TKDIS", "REVerse 1"},
                 {"DEFine TACK. DIE. DIE.TKDIS", "REVerse 2"},
                 {"DEFine TACK. DIE. DIE.TKDIS", "REVerse 3"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = "tk" + std::to_string(++n) + ".kvd";
        start({"--new", "--cmd", c.define, "--cmd", "SET DIE.TKDIS=5", "--cmd", "SAVe " + file + " " + c.mode,
               "--print", "DIE.TKDIS", "--eval", "VAREXIST(FSTR.WOOD.)", "--eval", "VAREXIST(DIE.TAK.)"});
        EXPECT_EQ(finish(), 0) << c.define << read("err");
        const std::string out = read("out");
        EXPECT_NE(out.find("DIE.TKDIS = 5\n"), std::string::npos) << c.define << " " << c.mode << out << read("err");
        EXPECT_NE(out.find("VAREXIST(FSTR.WOOD.) = 0\n"), std::string::npos) << c.define << out << read("err");
        EXPECT_NE(out.find("VAREXIST(DIE.TAK.) = 0\n"), std::string::npos) << c.define << out << read("err");
    }
}

// Tack types far beyond any type, in a save for an older release: the save
// writes its file and the document keeps its own values.
TEST_F(HostTest, AnOlderReleaseSaveTakesTackTypesFarOutOfRange)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd",
           "DEFine TACK. TACK.DIE. TACK.DIE.TYPE TACK.STRIP. TACK.STRIP.INTR. TACK.STRIP.INTR.TYPE", "--cmd",
           "SET TACK.DIE.TYPE=100000*100000*100000*100000", "--cmd", "SET TACK.STRIP.INTR.TYPE=-100000*100000", "--cmd",
           "SAVe tf.kvd REVerse 2", "--print", "TACK.DIE.TYPE", "--eval", "VAREXIST(DIE.TAK.)"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("Workspace saved in file tf.kvd"), std::string::npos) << out << read("err");
    EXPECT_NE(out.find("TACK.DIE.TYPE = 1e+20\n"), std::string::npos) << out << read("err");
    EXPECT_NE(out.find("VAREXIST(DIE.TAK.) = 0\n"), std::string::npos) << out << read("err");
    start({"--open", path("tf.kvd"), "--cmd", "LISt ALL"});
    EXPECT_EQ(finish(), 0) << read("err");
}

// A save given variable names writes the first one only, but TUNE still
// writes only the tuning record ("TYPES."), and a save for releases 1 to 3
// leaves out "BRIF." without its first limit, named or not.
TEST_F(HostTest, NamedVariablesSavedGiveWayToTuneAndOlderReleases)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "DEFine BRIF. BRIF.W REC. REC.X", "--cmd", "SET BRIF.W=2",
           "--cmd", "SET REC.X=3", "--cmd", "SAVe h1 REVerse 2 VARiable BRIF.", "--cmd", "SAVe h2 VARiable BRIF.",
           "--cmd", "SAVe h3 TUNE 'X' VARiable REC.", "--cmd", "SAVe h4 VARiable REC."});
    EXPECT_EQ(finish(), 0) << read("err");
    const struct {
        const char* file;
        int brif, rec, types;
    } cases[] = {{"h1", 0, 0, 0}, {"h2", 1, 0, 0}, {"h3", 0, 0, 1}, {"h4", 0, 1, 0}};
    for (const auto& c : cases) {
        start({"--open", path(c.file), "--eval", "VAREXIST(BRIF.W)", "--eval", "VAREXIST(REC.X)", "--eval",
               "VAREXIST(TYPES.CODEPG)"});
        EXPECT_EQ(finish(), 0) << c.file << read("err");
        const std::string out = read("out");
        const std::string want = "VAREXIST(BRIF.W) = " + std::to_string(c.brif) + "\nVAREXIST(REC.X) = " +
                                 std::to_string(c.rec) + "\nVAREXIST(TYPES.CODEPG) = " + std::to_string(c.types) + "\n";
        EXPECT_NE(out.find(want), std::string::npos) << c.file << "\n" << out << read("err");
    }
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

// A line whose count is the standard one is stored as "default bridges",
// which takes the bridge width last written: its own width goes out with it,
// so it reopens with the width it had, alone in the file and after a line of
// another width. The listing's bridge columns: count, then width.
TEST_F(HostTest, AnOldFormatLineWithTheStandardBridgeCountKeepsItsBridgeWidth)
{
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::string> lines;
        std::vector<std::string> bridges;  // "count width" of each line, as drawn
    } cases[] = {
        {"alone", "alone.kvd", {"FROm 0 0 TO 81 0 BRIdge 2 WIDth 3"}, {"2 3.00"}},
        {"after a wider one", "wider.kvd",
         {"FROm 0 0 TO 81 0 BRIdge 2 WIDth 4", "FROm 0 10 TO 81 10 BRIdge 2 WIDth 2"},
         {"2 4.00", "2 2.00"}},
        {"after one of another count", "count.kvd",
         {"FROm 0 0 TO 50 0 BRIdge 3 WIDth 4", "FROm 0 10 TO 81 10 BRIdge 2 WIDth 2"},
         {"3 4.00", "2 2.00"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new", "--cmd", "OPTion BRIDGES OFF"};
        for (const std::string& l : c.lines) {
            args.push_back("--cmd");
            args.push_back(l);
        }
        args.push_back("--cmd");
        args.push_back(std::string("SAVe ") + c.file + " REVerse 1");
        start(args);
        ASSERT_EQ(finish(), 0) << c.what << ": " << read("err");
        start({"--open", c.file, "--cmd", "LISt ALL"});
        ASSERT_EQ(finish(), 0) << c.what << ": " << read("err");
        const std::vector<std::string> rows = listed_lines(read("out"));
        ASSERT_EQ(rows.size(), c.bridges.size()) << c.what << "\n" << read("out");
        for (size_t k = 0; k < rows.size(); ++k) {
            std::istringstream row(rows[k]);
            std::string line, type, pointage, count, width;
            row >> line >> type >> pointage >> count >> width;
            EXPECT_EQ(count + " " + width, c.bridges[k]) << c.what << "\n" << read("out");
        }
    }
    // The bridges themselves: two even ones at (i - 0.5) x 81 / 2.
    start({"--open", "alone.kvd", "--eval", "XORD(BRIPOS((:,2),1))", "--eval", "XORD(BRIPOS((:,2),2))"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("XORD(BRIPOS((:,2),1)) = 20.25\n"), std::string::npos) << read("out") << read("err");
    EXPECT_NE(read("out").find("XORD(BRIPOS((:,2),2)) = 60.75\n"), std::string::npos) << read("out") << read("err");
}

// A bridge narrower than 0.005 is no bridge: a line kept for its nick with
// such a bridge is copied whole through the bridge stage, while one of 0.005
// is cut at its gap into two pieces.
TEST_F(HostTest, TheBridgeStageCutsNoLineAtABridgeBelowTheTolerance)
{
    struct Case {
        const char* width;
        size_t rows;  // the line itself and the pieces of its copy
    } cases[] = {{"0.004", 2}, {"0.005", 3}};
    for (const Case& c : cases) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "NICKADD (:,2) POSition 2 0 NICKWIDTH 1", "--cmd",
               std::string("BRIADD (:,2) POSition 5 0 WIDth ") + c.width, "--cmd",
               "COPy ALL PROcess BRIdges BY 0 100", "--cmd", "LISt ALL COOrd"});
        ASSERT_EQ(finish(), 0) << read("err");
        const std::vector<std::string> rows = listed_lines(read("out"));
        EXPECT_EQ(rows.size(), c.rows) << c.width << "\n" << read("out");
    }
}

// A line whose bridges are narrower than 0.005 (kept for its nick) has no
// bridges: a bridge of another width added with SPLIT needs no split, so
// the command answers "UICCON" and the line stays whole, as a line without
// bridges does.
TEST_F(HostTest, SplitOnALineWithBridgesBelowTheToleranceCutsNothing)
{
    start({"--new", "--cmd", "OPTion BRIDGES OFF", "--cmd", "FROm 0 0 TO 100 0", "--cmd",
           "NICKADD (:,2) POSition 10 0 NICKWIDTH 1", "--cmd", "BRIADD (:,2) POSition 50 0 WIDth 0.004", "--cmd",
           "BRIADD (:,2) POSition 30 0 WIDth 4 SPLIT", "--cmd", "LISt ALL COOrd"});
    finish();
    EXPECT_NE(read("err").find("UICCON"), std::string::npos) << read("err");
    EXPECT_EQ(listed_lines(read("out")).size(), 1u) << read("out");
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

// In a command file REVerse keeps its counts off the console but still shows
// the current line it moved, as a typed REVerse does.
TEST_F(HostTest, ReverseInACommandFileShowsTheMovedCurrentLine)
{
    std::ofstream(path("rev.cmd")) << "FROm 0 0 TO 100 0\nTO 100 50\nTO 0 50\nITEm 2.5\nREVerse 2 4\n";
    start({"--new", "--run", "rev.cmd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "  Current line number:   3.50\n");
    start({"--new", "--run", "rev.cmd", "--cmd", "REVerse 2 4"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "  Current line number:   3.50\n  3 items reversed.\n  Current line number:   2.50\n");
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
// A rule type defined over an existing table saves the whole table for UNDO;
// that saved copy is released with the document, also when it is never
// undone (the sanitizer build fails the host on a leak).
TEST_F(HostTest, ARuleTableSavedForUndoIsReleasedWithTheDocument)
{
    const std::vector<std::string> two = {"--new", "--cmd", "NEWLTYPE 'SR H RSRULE 10 0 2 0' TYP 41",
                                          "--cmd", "NEWLTYPE 'ST H RSTAGGER 10 0 2 0' TYP 42"};
    std::vector<std::string> args = two;
    args.insert(args.end(), {"--eval", "TYPES.NTYPE"});
    start(args);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("TYPES.NTYPE = 2"), std::string::npos) << read("out");
    args = two;
    args.insert(args.end(), {"--cmd", "UNDO", "--eval", "TYPES.NTYPE"});
    start(args);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("TYPES.NTYPE = 1"), std::string::npos) << read("out");
}

// A user type without a rule height has no width of its own (a plain user
// type) but keeps its burn type: burned with a slot of 1.2, its line meets
// SLOTWIDTH 1.2 and not the 0.7112 of its pointage 2, which only the line of
// type 1 has.
TEST_F(HostTest, APlainUserTypeKeepsItsBurnedSlotWidth)
{
    for (const char* width : {"1.2", "0.7112"}) {
        start({"--new", "--cmd", "NEWLTYPE 'Pl Hlp RCUT \"\" \"1 1.2\"' TYP -1", "--cmd", "FROm 0 0 TO 100 0 TYPe 41",
               "--cmd", "FROm 0 10 TO 100 10", "--cmd", std::string("LISt ALL SLOTWIDTH ") + width});
        ASSERT_EQ(finish(), 0) << read("err");
        const std::string out = read("out");
        const bool burned = std::string(width) == "1.2";
        EXPECT_EQ(out.find("\n  2.00 41 ") != std::string::npos, burned) << width << "\n" << out;
        EXPECT_EQ(out.find("\n  3.00  1 ") != std::string::npos, !burned) << width << "\n" << out;
    }
}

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
// MATE UPDate of the one group of a design gathers it into the new section
// MATE6 at the ITEMREF line; the emptied group was once freed twice.
TEST_F(HostTest, MateUpdateOfTheOnlyGroupGathersItIntoItsNewSection)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 100", "--cmd", "TO 0 100", "--cmd", "TO 0 0",
           "--cmd", "MATE POSition 50 50", "--cmd", "MATE UPDate ITEMREF (:,6)", "--cmd", "LISt ALL"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err").find("AddressSanitizer"), std::string::npos) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("  6.00 MATE6      907"), std::string::npos) << out;
    EXPECT_NE(out.find("Contents of :MATE6:L50 in file"), std::string::npos) << out;
}

// A design placed by another one that is read again from a file that is gone
// fails with UFANEX and stays in the chain for the design placing it: the
// listing still walks B's placement of C (it was freed under it once).
TEST_F(HostTest, AReferencedDesignThatFailsToLoadAgainIsKept)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "C.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "INClude C.kvd", "--save", "B.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    ASSERT_EQ(std::remove(path("C.kvd").c_str()), 0);
    start({"--new", "--cmd", "INClude B.kvd", "--cmd", "INClude C.kvd", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_NE(read("err").find("UFANEX"), std::string::npos) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("Contents of : in file B.KVD"), std::string::npos) << out;
    EXPECT_NE(out.find("CKVD            0.00   0.00  C.KVD"), std::string::npos) << out;
}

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

// A damaged ASHL drawing is refused in words of reading: the reader's alert
// says what it found, the host's message says the drawing cannot be read
// (never that the file cannot be opened for writing), and nothing is saved.
TEST_F(HostTest, ADamagedAshlDrawingIsRefusedAsUnreadable)
{
    const std::string writer = std::string(KVD_HOST_TESTDATA) + "/../../kernel/readers/testdata/ashl_writer.py";
    ASSERT_EQ(std::system(("python3 '" + writer + "' '" + dir_ + "'").c_str()), 0);
    struct {
        const char* drawing;
        const char* alert;
    } cases[] = {
        {"truncated.ashl", "truncated"},
        {"len_past_end.ashl", "Bad data in file"},
    };
    for (const auto& c : cases) {
        start({"--open", c.drawing, "--save", "OUT.DXF"});
        EXPECT_EQ(finish(), 3) << c.drawing;
        const std::string err = read("err");
        EXPECT_NE(err.find(c.alert), std::string::npos) << err;
        EXPECT_NE(err.find("ASHBAD The ASHL drawing cannot be read"), std::string::npos) << err;
        EXPECT_EQ(err.find("FFAOPN"), std::string::npos) << err;
        EXPECT_FALSE(std::ifstream(path("OUT.DXF")).good()) << c.drawing;
    }
}

// An ELCEDE file that leaves no drawing (only its header records, or records
// of no known letter) is refused in words of reading, never with the
// write-side FFAOPN, and nothing is saved; a good one beside it opens.
TEST_F(HostTest, AnElcedeFileWithNoDrawingIsRefusedAsUnreadable)
{
    std::ofstream(path("E.TUN")) << "0 0 0 2\n* * * *\n0 1 *\n";
    std::ofstream(path("HEAD.ELC")) << "D]201217]HEAD]\nU]M]\nF]0]0]10]10]\n";
    std::ofstream(path("GARBLED.ELC")) << "D]201217]G]\nU]M]\nQ]1]2]\n\x01\x02]]]\nZ]]]\n";
    std::ofstream(path("GOOD.ELC")) << "D]201217]GOOD]\nU]M]\nL]1]0]0]10]0]1]2]0]0]\n";
    for (const char* file : {"HEAD.ELC", "GARBLED.ELC"}) {
        start({"--open", file, "--tune", "E.TUN", "--save", "OUT.DXF"});
        EXPECT_EQ(finish(), 3) << file;
        const std::string err = read("err");
        EXPECT_NE(err.find("ELCBAD The ELCEDE file cannot be read"), std::string::npos) << err;
        EXPECT_EQ(err.find("FFAOPN"), std::string::npos) << err;
        EXPECT_FALSE(std::ifstream(path("OUT.DXF")).good()) << file;
    }
    start({"--open", "GOOD.ELC", "--tune", "E.TUN", "--save", "OUT.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_TRUE(std::ifstream(path("OUT.DXF")).good());
}

// SAVe ... ELCEDE writes the main design as its processed scan gives it: a
// line of type 99 is a cut there (ELCEDE type 1); a placed design is written
// once as its own "S" record with one "I" placement, and the main design as
// "D1" placed once without a transform.
TEST_F(HostTest, AnElcedeSaveWritesTheProcessedDesignAndItsPlacements)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "PART.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 100 0 TYPe 99", "--cmd", "INClude 'PART.KVD' POSition 50 50", "--cmd",
           "SAVe 'OUT.ELC' ELCEDE"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string elc = read("OUT.ELC");
    EXPECT_NE(elc.find("S]1]]1]PART]1]1]"), std::string::npos) << elc;
    EXPECT_NE(elc.find("I]1]50.0000]50.0000]"), std::string::npos) << elc;
    EXPECT_NE(elc.find("L]1]0.0000]0.0000]10.0000]0.0000]1]"), std::string::npos) << elc;
    EXPECT_NE(elc.find("S]2]]1]D1]1]1]"), std::string::npos) << elc;
    EXPECT_NE(elc.find("I]1]]]]1]1]\nL]1]0.0000]0.0000]100.0000]0.0000]1]2]"), std::string::npos) << elc;
}

// A PostScript text set before any colour operator reaches the design: the
// drawing of that one text is not taken for an empty one.
TEST_F(HostTest, APostScriptTextWithoutAColourIsImported)
{
    std::ofstream(path("P.TUN")) << "0 0 0 2\n* *\n0 1 *\n";
    std::ofstream(path("T.EPS")) << "%!PS-Adobe-3.0\n%%EndSetup\n"
                                    "0 To 1 0 0 1 100 100 0 Tp /ArialMT 12 Tf (Hello) Tx (\\r) TX TO\n%%Trailer\n";
    start({"--open", "T.EPS", "--tune", "P.TUN", "--cmd", "LISt ALL"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("Hello"), std::string::npos) << read("out");
}

// An ELCEDE drawing keeps the unit its "U" record names: a millimetre file
// lists its 10 mm line as 10.00 under "UNI$" M, an inch file its 2-inch line
// (50.8 mm) in inches under "UNI$" I.
TEST_F(HostTest, AnElcedeFileKeepsItsOwnUnit)
{
    std::ofstream(path("E.TUN")) << "0 0 0 2\n* * *\n0 1 *\n";
    std::ofstream(path("MM.ELC")) << "D]201217]MM]\nU]M]\nL]1]0]0]10]0]1]2]0]0]\n";
    std::ofstream(path("IN.ELC")) << "D]201217]IN]\nU]I]\nL]1]0]0]2]0]1]2]0]0]\n";
    struct {
        const char* file;
        const char* uni;
        const char* length;
    } cases[] = {{"MM.ELC", "UNI$ = 'M'", " 10.00 "}, {"IN.ELC", "UNI$ = 'I'", " 2 "}};
    for (const auto& c : cases) {
        start({"--open", c.file, "--tune", "E.TUN", "--cmd", "LISt ALL", "--print", "UNI$"});
        EXPECT_EQ(finish(), 0) << read("err");
        const std::string out = read("out");
        EXPECT_NE(out.find(c.uni), std::string::npos) << out;
        const size_t row = out.find("LINE   TP");
        ASSERT_NE(row, std::string::npos) << out;
        const std::string line = out.substr(out.find('\n', row) + 1, 60);
        EXPECT_NE(line.find(c.length), std::string::npos) << c.file << ": " << line;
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
    EXPECT_EQ(read("err").substr(0, 33), "outer.cmd:2: seven.cmd:7: UICNAM ") << read("err");

    std::ofstream(path("in")) << "SET Q=5\nSET R=Q*2\nBAR\n";
    start({"--stdin", "--print", "R"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "R = 10\n");
    EXPECT_EQ(read("err").substr(0, 18), "<stdin>:3: UICNAM ") << read("err");
}

// A command file that ends inside a statement continued with "&" reports
// the cut statement at its line, also from a file that another one reads
// and from standard input, instead of ending as if the file were complete.
TEST_F(HostTest, AFileEndingInAContinuedStatementReportsIt)
{
    std::ofstream(path("cut.cmd")) << "SET A=1\nSET B=2 &\n";
    start({"--new", "--run", "cut.cmd", "--print", "A"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "A = 1\n");
    EXPECT_EQ(read("err").substr(0, 18), "cut.cmd:2: UIFEOF ") << read("err");

    std::ofstream(path("outer.cmd")) << "REAd 'cut.cmd'\nSET Z=9\n";
    start({"--new", "--run", "outer.cmd", "--print", "Z"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("err").substr(0, 31), "outer.cmd:1: cut.cmd:2: UIFEOF ") << read("err");
    EXPECT_EQ(read("out"), "");

    std::ofstream(path("in")) << "SET A=1\nSET B=2 &\n";
    start({"--new", "--stdin", "--print", "A"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("err").substr(0, 18), "<stdin>:2: UIFEOF ") << read("err");

    // A continuation that is followed by a line is joined as before.
    std::ofstream(path("whole.cmd")) << "SET B=2+&\n3\n";
    start({"--new", "--run", "whole.cmd", "--print", "B"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "B = 5\n");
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
                      (words[0] == "kvdhost" || ((words[0] == "python3" || words[0] == "/usr/bin/python3") &&
                                                 words.size() == 2 && bare_name(words[1])));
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
            // The interpreter that Debian's python3-ezdxf serves.
            if (runs[r].first[0] != "kvdhost") {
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

    // What the page says the blocks and texts of parts.dxf became: the
    // block's lines as the two INSERTs place it, the texts with their
    // justification where the page says.
    start({"--open", "parts.kvd", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::vector<std::string> rows;
    std::istringstream listing(read("out"));
    for (std::string l; std::getline(listing, l);) {
        std::istringstream row(l);
        std::string number, rest;
        row >> number;
        std::getline(row, rest);
        if (!number.empty() && std::isdigit(static_cast<unsigned char>(number[0])))
            rows.push_back(rest);
    }
    for (const char* want : {"   100.00     0.00   100.00    20.00    20.00 ^", "   100.00    20.00    90.00    20.00    10.00 <",
                             "     0.00    50.00    40.00    50.00    40.00 >", "    40.00    50.00    40.00    60.00    10.00 ^",
                             "  10.00  10.00  C  TUCK", "  61.38  11.93 TR  SIDE"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want << "\n" << read("out");
    EXPECT_NE(read("out").find(" TL  GLUE{nl}FLAP\n"), std::string::npos) << read("out");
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

// The numbers after an image's matrix are integers: bits written "8.0" and
// components "4.5" still describe an 8-bit CMYK picture, which opens placed
// by the matrix's translation (72 and 144 points).
TEST_F(HostTest, AnEpsPictureWithFractionalOperandsOpens)
{
    std::ofstream(path("P.EPS")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n[1 0 0 1 72 144] 0 0 2 1 0 0 8.0 4.5 XI\n"
                                    "%00000000FFFFFFFF\n%%EndData\n%%Trailer\n";
    std::ofstream(path("P.TUN")) << "0 0 0 0 0\n* *\n0 * *\n";
    start({"--tune", "P.TUN", "--open", "P.EPS", "--cmd", "LISt ALL"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("IMAG1"), std::string::npos) << out;
    EXPECT_NE(out.find("14 25.40  50.80  1.000    24    72     1     2"), std::string::npos) << out;
}

// A clipping path given as a compound path ("W" inside "*u" ... "*U") clips
// the content of its clip group as the same path given plainly does: the
// 1 pt line across the 100 pt square keeps its part from 0 to 35.28 mm. (It
// was routed to the content, and the group's content was dropped unclipped.)
TEST_F(HostTest, AnEpsCompoundClippingPathClipsAsAPlainOne)
{
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w\nq\n";
    const std::string square = "0 0 m\n100 0 l\n100 100 l\n0 100 l\nh\nW\nn\n";
    const std::string line = "-50 50 m\n150 50 l\nS\nQ\n%%Trailer\n";
    std::ofstream(path("C.EPS")) << head << square << line;
    std::ofstream(path("P.TUN")) << "0 0 0 0 0\n* *\n0 * *\n";
    start({"--tune", "P.TUN", "--open", "C.EPS", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string plain = read("out");
    EXPECT_NE(plain.find("35.28"), std::string::npos) << plain;
    std::ofstream(path("C.EPS")) << head << "*u\n" << square << "*U\n" << line;
    start({"--tune", "P.TUN", "--open", "C.EPS", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), plain);
}

// A body that runs into the end of the file before "%%Trailer" ends in
// OFFCHR, whether the file's last token is a word, a comment, a name, an open
// procedure or an open skip, and whether or not a line feed ends it.
TEST_F(HostTest, AnEpsBodyWithoutItsTrailerEndsInOffchr)
{
    std::ofstream(path("P.TUN")) << "0 0 0 0 0\n* *\n0 * *\n";
    const char* const ends[] = {"S", "S\n", "% a comment", "/Foo", "{ 1 2 ", "`"};
    for (const char* end : ends) {
        std::ofstream(path("B.EPS"), std::ios::binary)
            << "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 G\n0 0 m\n100 0 L\n" << end;
        start({"--tune", "P.TUN", "--open", "B.EPS"});
        EXPECT_NE(finish(), 0) << end;
        EXPECT_NE(read("err").find("OFFCHR"), std::string::npos) << end << ": " << read("err");
    }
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

// A DXF drawing imported as a layout whose tuning puts a sheet outline and a
// usable box into ":SHEET" gives the sheet's size and margins, and the whole
// drawing moves so that the sheet starts at the origin.
TEST_F(HostTest, ADxfLayoutTakesItsSheetFromTheSheetSection)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "S.DXF",
                            "def rect(x0, y0, x1, y1, layer):\n"
                            "    p = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]\n"
                            "    for a, b in zip(p, p[1:]):\n"
                            "        m.add_line(a, b, dxfattribs={'layer': layer})\n"
                            "rect(-10, -10, 190, 190, 'SHEET')\n"
                            "rect(0, 0, 170, 180, 'USABLE')\n"
                            "m.add_line((20, 20), (120, 20), dxfattribs={'layer': 'CUT'})\n"));
    // Millimetres, a layout; the outline as sheet edge (98), the box as usable (97).
    std::ofstream(path("S.TUN")) << "0 0 0 2 0 0 0 1\nSHEET * *\n:SHEET 98 0\nUSABLE * *\n:SHEET 97 0\n"
                                    "CUT * *\n:DIE 1 2\n";
    start({"--tune", "S.TUN", "--open", "S.DXF", "--print", "LAY.SHT1.SIZEX", "--print", "LAY.SHT1.SIZEY", "--print",
           "LAY.SHT1.LEFT", "--print", "LAY.SHT1.RIGHT", "--print", "LAY.SHT1.TOP", "--print", "LAY.SHT1.BOTTOM",
           "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    const std::string sheet = "LAY.SHT1.SIZEX = 200\nLAY.SHT1.SIZEY = 200\nLAY.SHT1.LEFT = 10\n"
                              "LAY.SHT1.RIGHT = 20\nLAY.SHT1.TOP = 10\nLAY.SHT1.BOTTOM = 10\n";
    EXPECT_EQ(out.compare(0, sheet.size(), sheet), 0) << out;
    // The cut line from (20, 20) to (120, 20), moved by the sheet's (10, 10).
    EXPECT_NE(out.find("30.00    30.00   130.00    30.00   100.00"), std::string::npos) << out;
}

// A DXF layout with a sheet, saved as a workspace, opens again: its empty
// sections were stored with the import's own empty box (1e20), which the
// restore refuses as damage, so the saved layout could not be opened. It
// keeps its sheet, and a design included into it sits at the margins.
TEST_F(HostTest, AnImportedLayoutWithASheetSavesAndOpensAgain)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "S.DXF",
                            "def rect(x0, y0, x1, y1, layer):\n"
                            "    p = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]\n"
                            "    for a, b in zip(p, p[1:]):\n"
                            "        m.add_line(a, b, dxfattribs={'layer': layer})\n"
                            "rect(-10, -10, 190, 190, 'SHEET')\n"
                            "rect(0, 0, 170, 180, 'USABLE')\n"));
    std::ofstream(path("S.TUN")) << "0 0 0 2 0 0 0 1\nSHEET * *\n:SHEET 98 0\nUSABLE * *\n:SHEET 97 0\n";
    start({"--tune", "S.TUN", "--open", "S.DXF", "--save", "LAY.MFG"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 40 0", "--cmd", "TO 40 30", "--cmd", "TO 0 0", "--cmd", "SET SIDE = 1",
           "--cmd", "SET GRAIN = 2", "--save", "C.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "LAY.MFG", "--print", "LAY.SHT1.LEFT", "--print", "LAY.SHT1.BOTTOM", "--cmd", "LINCLUDE 'C.KVD'",
           "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_EQ(out.compare(0, 40, "LAY.SHT1.LEFT = 10\nLAY.SHT1.BOTTOM = 10\n"), 0) << out;
    // Same side and grain: the triangle's box corner goes to the margins.
    EXPECT_NE(out.find("1.00 N1             10.00  10.00  C.KVD"), std::string::npos) << out;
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

// ---- DXF texts placed as their justification says

// A drawing with a TEXT of every justification and an MTEXT of every
// attachment (testdata/dxf_text_baselines.py, text height 5), opened and
// saved as DXF: ezdxf finds each text's baseline within a quarter of the
// height of where the justification puts it, and the second line of a
// two-line top-left MTEXT stays clear of the text written below it.
TEST_F(HostTest, DxfTextsOfEveryJustificationKeepTheirBaselines)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string script = "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_text_baselines.py ";
    int rc = 0;
    command_output(dir_, script + "write J.DXF want.txt", &rc);
    ASSERT_EQ(rc, 0);
    start({"--tune", KVD_HOST_TESTDATA "/dxf/all.tun", "--open", "J.DXF", "--save", "OUT.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string got = command_output(dir_, script + "check OUT.DXF want.txt", &rc);
    ASSERT_EQ(rc, 0) << got;
    std::istringstream in(got);
    int texts = 0;
    for (std::string name, off; in >> name >> off;) {
        if (name == "SECOND" || name == "lines")
            break;
        ++texts;
        ASSERT_NE(off, "missing") << name;
        EXPECT_LE(std::fabs(std::stod(off)), 0.25 * 5) << name << "\n" << got;
    }
    EXPECT_EQ(texts, 22) << got;
    EXPECT_NE(got.find("SECOND clear of NEXT"), std::string::npos) << got;

    // The EPS export prints the two lines in order and the second one a line
    // below the first, above NEXT: Ghostscript's text extraction gives each
    // line's baseline (y grows down the page).
    if (access("/usr/bin/gs", X_OK) != 0)
        return;
    start({"--tune", KVD_HOST_TESTDATA "/dxf/all.tun", "--open", "J.DXF", "--save", "OUT.EPS"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string spans = command_output(
        dir_, "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- OUT.EPS", &rc);
    ASSERT_EQ(rc, 0) << spans;
    auto baseline = [&](const std::string& word) {
        size_t at = spans.find("c=\"" + word.substr(0, 1) + "\"");
        for (; at != std::string::npos; at = spans.find("c=\"" + word.substr(0, 1) + "\"", at + 1)) {
            size_t span = spans.rfind("<span bbox=\"", at);
            size_t end = spans.find("</span>", span);
            std::string body = spans.substr(span, end - span);
            std::string letters;
            for (size_t c = body.find("c=\""); c != std::string::npos; c = body.find("c=\"", c + 1))
                letters += body[c + 3];
            if (letters.rfind(word, 0) == 0) {
                std::istringstream box(spans.substr(span + 12));
                double x0 = 0, y0 = 0;
                box >> x0 >> y0;
                return y0;
            }
        }
        return -1.0;
    };
    const double first = baseline("FIRST"), second = baseline("SECOND"), next = baseline("NEXT");
    ASSERT_GT(first, 0.0) << spans;
    ASSERT_GT(second, 0.0) << spans;
    ASSERT_GT(next, 0.0) << spans;
    EXPECT_GT(second - first, 0.0) << spans;
    EXPECT_GT(next - second, 0.0) << spans;
}

// An HPGL label starts at the pen position, as the plotter draws it: drawn
// with pen 3 at (100, 100) and saved as DXF, ezdxf finds the text beginning
// there (within half its size), not ending there and hanging below it.
TEST_F(HostTest, AnHpglLabelStartsAtThePenPosition)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::ofstream(path("L.PLT")) << "IN;SP3;PU4000,4000;LBHELLO\003;PU0,0;PD4000,0;";
    std::ofstream(path("L.TUN")) << "0 0 0 1\n* *\n0 1 2\n";
    start({"--tune", "L.TUN", "--open", "L.PLT", "--save", "L.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("t.py")) << "import ezdxf\n"
                                   "for e in ezdxf.readfile('L.DXF').modelspace():\n"
                                   "    if e.dxftype() == 'TEXT':\n"
                                   "        x, y = e.dxf.insert.x, e.dxf.insert.y\n"
                                   "        print(e.dxf.text, 'at the pen' if abs(x - 100) < 2 and abs(y - 100) < 2\n"
                                   "              else 'at %.2f %.2f' % (x, y))\n";
    int rc = 0;
    const std::string got = command_output(dir_, "/usr/bin/python3 t.py", &rc);
    ASSERT_EQ(rc, 0) << got;
    EXPECT_EQ(got, "HELLO at the pen\n");
}

// ---- Copies, joins and outlines driven as a person types them

// Runs the statements as --cmd lines of a new design; the host's standard
// output, or the failure text with its exit status.
std::string run_statements(HostTest* t, const std::vector<std::string>& statements, int* rc)
{
    std::vector<std::string> args{"--new"};
    for (const std::string& s : statements) {
        args.push_back("--cmd");
        args.push_back(s);
    }
    t->start(args);
    *rc = t->finish();
    return t->read("out") + t->read("err");
}

// The parts of a listing that show the contents of the named section, in
// order (a listing comes back to a section after each of its sub-sections).
std::string section_contents(const std::string& out, const std::string& name)
{
    const std::string head = "Contents of " + name + " in file";
    std::string text;
    for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + head.size())) {
        size_t next = out.find("Contents of ", at + head.size());
        text += out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    }
    return text;
}

// The line rows of a listing, indented or not, of the named section only
// when a name is given. The listing shows a kind's heading only when the kind
// changes, also across the sections it lists.
std::vector<std::string> item_rows(const std::string& out, const std::string& name = "")
{
    std::vector<std::string> rows;
    std::istringstream in(out);
    bool in_lines = false;
    std::string section;
    for (std::string l; std::getline(in, l);) {
        size_t b = l.find_first_not_of(' ');
        if (b == std::string::npos)
            continue;
        if (l.compare(b, 12, "Contents of ") == 0)
            section = l.substr(b + 12, l.find(" in file") - b - 12);
        else if (l.compare(b, 5, "LINE ") == 0)
            in_lines = true;
        else if (!std::isdigit(static_cast<unsigned char>(l[b])))
            in_lines = false;
        else if (in_lines && (name.empty() || section == name))
            rows.push_back(l.substr(b));
    }
    return rows;
}

// A bleed drawn round a closed square beside a stray line takes the square's
// outline; the loop builder's list is freed once (it used to free the kept
// loop's items twice and abort the process).
TEST_F(HostTest, ABleedBesideAStrayLineOutlinesTheSquare)
{
    int rc = 0;
    std::string out = run_statements(this,
                                     {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0",
                                      "FROm 200 0 TO 210 0", "BLEED OFFset 3", "LISt ALL COOrd"},
                                     &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
    std::vector<std::string> rows = item_rows(out, ":BL7");
    ASSERT_EQ(rows.size(), 5u) << out;
    // Every corner of the bleed lies 3 outside the square.
    for (const std::string& r : rows) {
        std::istringstream row(r);
        double line = 0, x0 = 0, y0 = 0;
        row >> line >> x0 >> y0;
        EXPECT_TRUE(x0 == -3.0 || x0 == 103.0 || y0 == -3.0 || y0 == 103.0) << r;
    }
}

// An inward offset of a thin four-sided outline: at half the width that the
// outline can hold it is one closed loop of four lines; wider than that the
// offset sides no longer meet and nothing is made (it used to hand back the
// four sides apart, as if they were a loop).
TEST_F(HostTest, AnInwardOffsetWiderThanTheOutlineMakesNothing)
{
    const std::vector<std::string> outline{"FROm 51.630 76.133 TO 50.841 88.025", "TO 41.290 64.425",
                                           "TO 35.160 37.628", "TO 51.630 76.133"};
    struct {
        const char* offset;
        size_t rows;
    } cases[] = {{"-1.432", 4u}, {"-2.864", 0u}};
    for (const auto& c : cases) {
        std::vector<std::string> statements = outline;
        statements.push_back(std::string("OFFLINES (:,2)..(:,5) OFFset ") + c.offset + " CP");
        statements.push_back("LISt ALL COOrd");
        int rc = 0;
        const std::string out = run_statements(this, statements, &rc);
        ASSERT_EQ(rc, 0) << out;
        EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
        const std::vector<std::string> rows = item_rows(out, ":OFF6");
        ASSERT_EQ(rows.size(), c.rows) << c.offset << "\n" << out;
        // The loop's items follow each other end to start, and it closes.
        std::vector<double> ends;
        for (const std::string& r : rows) {
            std::istringstream row(r);
            double line = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            row >> line >> x0 >> y0 >> x1 >> y1;
            if (!ends.empty()) {
                EXPECT_NEAR(ends[ends.size() - 2], x0, 0.011) << r;
                EXPECT_NEAR(ends[ends.size() - 1], y0, 0.011) << r;
            }
            ends.insert(ends.end(), {x0, y0, x1, y1});
        }
        if (!ends.empty()) {
            EXPECT_NEAR(ends[ends.size() - 2], ends[0], 0.011) << out;
            EXPECT_NEAR(ends[ends.size() - 1], ends[1], 0.011) << out;
        }
    }
}

// A regrouping duplicate keeps a group of two or more lines as a group and
// dissolves a group that holds a single line.
TEST_F(HostTest, ARegroupingDuplicateKeepsGroupsOfTwoLines)
{
    int rc = 0;
    std::string out = run_statements(this,
                                     {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0",
                                      "GROUP (:,3)..(:,4) ITEMREF (:,50)",
                                      "DUPlicate (:,2)..(:,50) REGROUP ITEMREF (:,60)", "LISt ALL"},
                                     &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(item_rows(out, ":C60").size(), 2u) << out;
    EXPECT_NE(section_contents(out, ":C60").find("G50"), std::string::npos) << out;
    EXPECT_EQ(item_rows(out, ":C60:G50").size(), 2u) << out;

    out = run_statements(this,
                         {"FROm 0 0 TO 100 0", "TO 100 100", "GROUP (:,3) ITEMREF (:,50)",
                          "DUPlicate (:,2)..(:,50) REGROUP ITEMREF (:,60)", "LISt ALL"},
                         &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(item_rows(out, ":C60").size(), 2u) << out;
    EXPECT_EQ(section_contents(out, ":C60:G50"), "") << out;
}

// JOIN with a mirror in x extends an item that leaves the axis square to it
// instead of copying it: a quarter arc becomes the half arc of its circle and
// a line doubles; a line lying on the axis is not copied. A duplicate without
// JOIN leaves the originals as they were.
TEST_F(HostTest, AMirroredDuplicateWithJoinExtendsArcsAsArcs)
{
    int rc = 0;
    std::string out = run_statements(this,
                                     {"FROm 0 10 RADius 10 TO -10 0", "FROm 0 0 TO -10 0", "FROm 0 20 TO 0 30",
                                      "DUPlicate (:,2)..(:,4) ITEMREF (:,60) JOIN NEGate X", "LISt ALL COOrd"},
                                     &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> rows = item_rows(out, ":");
    ASSERT_EQ(rows.size(), 3u) << out;
    std::istringstream arc(rows[0]);
    double line = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, length = 0, cx = 0, cy = 0, r = 0;
    arc >> line >> x0 >> y0 >> x1 >> y1 >> length >> cx >> cy >> r;
    EXPECT_EQ(x0, 10.0) << rows[0];
    EXPECT_EQ(y0, 0.0) << rows[0];
    EXPECT_EQ(x1, -10.0) << rows[0];
    EXPECT_EQ(length, 31.42) << rows[0];
    EXPECT_EQ(r, 10.0) << rows[0];
    EXPECT_NE(rows[1].find("10.00     0.00   -10.00     0.00    20.00"), std::string::npos) << rows[1];
    EXPECT_EQ(item_rows(out, ":C60").size(), 0u) << out;

    // The extended line is the one the copy came from, whatever number the
    // copy takes: the line after it stays as it was.
    out = run_statements(this,
                         {"FROm 30 30 TO 40 30", "FROm 50 50 TO 60 50", "FROm 0 0 TO -10 0 ITEMREF (:,2.5)",
                          "DUPlicate (:,2)..(:,3) ITEMREF (:,60) JOIN NEGate X", "LISt ALL COOrd"},
                         &rc);
    ASSERT_EQ(rc, 0) << out;
    rows = item_rows(out, ":");
    ASSERT_EQ(rows.size(), 3u) << out;
    EXPECT_NE(rows[1].find("2.50    10.00     0.00   -10.00     0.00    20.00"), std::string::npos) << out;
    EXPECT_NE(rows[2].find("3.00    50.00    50.00    60.00    50.00    10.00"), std::string::npos) << out;
    EXPECT_EQ(item_rows(out, ":C60").size(), 2u) << out;

    std::vector<std::string> statements{"FROm 0 10 RADius 10 TO -10 0", "FROm 5 20 TO 20 20 TYPe 2",
                                        "GROUP (:,3) ITEMREF (:,40)", "LISt ALL"};
    const std::string before = run_statements(this, statements, &rc);
    ASSERT_EQ(rc, 0) << before;
    statements.insert(statements.end() - 1, "DUPlicate (:,2)..(:,40) ITEMREF (:,60) NEGate X STROKE");
    out = run_statements(this, statements, &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string root = section_contents(before, ":");
    EXPECT_EQ(section_contents(out, ":").substr(0, root.size()), root) << out;
    EXPECT_EQ(section_contents(out, ":G40"), section_contents(before, ":G40")) << out;
    EXPECT_EQ(item_rows(out, ":C60").size(), 1u) << out;
}


// A stretching copy turns an arc into a section of lines that run from the
// stretched start of the arc to its stretched end, whether the items are
// named by reference or come through the item filter.
TEST_F(HostTest, AStretchingCopySplitsAnArcOnceStretched)
{
    const std::vector<std::string> drawn{"FROm 100 0 RADius 100 TO 0 100"};
    for (const std::string& copy : {std::string("DUPlicate REGROUP STRetch 2 1"),
                                    std::string("DUPlicate (:,2) ITEMREF (:,60) STRetch 2 1")}) {
        std::vector<std::string> statements = drawn;
        statements.push_back(copy);
        statements.push_back("LISt ALL COOrd");
        int rc = 0;
        std::string out = run_statements(this, statements, &rc);
        ASSERT_EQ(rc, 0) << out;
        // The drawn arc comes first, then the pieces (in a section of their
        // own, or loose where a lone section is dissolved).
        std::vector<std::string> rows = item_rows(out);
        ASSERT_GE(rows.size(), 3u) << copy << "\n" << out;
        rows.erase(rows.begin());
        double line = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::istringstream(rows.front()) >> line >> x0 >> y0;
        std::istringstream(rows.back()) >> line >> x1 >> y1 >> x1 >> y1;
        EXPECT_EQ(x0, 200.0) << copy << "\n" << out;
        EXPECT_EQ(y0, 0.0) << copy << "\n" << out;
        EXPECT_EQ(x1, 0.0) << copy << "\n" << out;
        EXPECT_EQ(y1, 100.0) << copy << "\n" << out;
    }
}


// A reversal in place replaces the section's own lines by reversed ones and
// leaves its sub-sections (the standard section, a group) as they were; UNDO
// gives the design back.
TEST_F(HostTest, AReversalInPlaceKeepsTheSubSections)
{
    const std::vector<std::string> drawn{"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100",
                                         "GROUP (:,3)..(:,4) ITEMREF (:,50)", "TO 0 0", "LISt ALL COOrd"};
    int rc = 0;
    const std::string before = run_statements(this, drawn, &rc);
    ASSERT_EQ(rc, 0) << before;
    std::vector<std::string> statements = drawn;
    statements.insert(statements.end() - 1, "TRAnsform REVerse");
    std::string out = run_statements(this, statements, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(section_contents(out, ":S:U"), section_contents(before, ":S:U")) << out;
    EXPECT_EQ(section_contents(out, ":G50"), section_contents(before, ":G50")) << out;
    std::vector<std::string> rows = item_rows(out, ":");
    ASSERT_EQ(rows.size(), 2u) << out;
    EXPECT_NE(rows[0].find("   0.00     0.00     0.00   100.00"), std::string::npos) << out;
    EXPECT_NE(rows[1].find(" 100.00     0.00     0.00     0.00"), std::string::npos) << out;

    statements.insert(statements.end() - 1, "UNDO");
    out = run_statements(this, statements, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out.substr(out.find("Contents of")), before.substr(before.find("Contents of"))) << out;
}

// Statements that fail change nothing and leave no undo step, so UNDO after
// one takes back the statement before it. OFFLINES took its lines out (with
// a step) before it found its ITEm line bad or taken, and noted its lines
// before the cut refused its references. DIMension with an ITEMREF line
// beyond every line is refused before it makes anything.
TEST_F(HostTest, AFailedDuplicateOfflinesOrMateChangesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> design;   // the last statement is the one UNDO takes back
        const char* failing;
        const char* code;
    };
    // 71 by 71 lines crossing 5041 times, just over the limit of the loop
    // builder's crossing split (each pair of lines counts both ways).
    std::vector<std::string> grid;
    for (int i = 0; i <= 70; ++i)
        grid.push_back("FROm -1 " + std::to_string(i) + " TO 71 " + std::to_string(i));
    for (int i = 0; i <= 70; ++i)
        grid.push_back("FROm " + std::to_string(i) + " -1 TO " + std::to_string(i) + " 71");
    const Case cases[] = {
        {"DIMension to ITEMREF line 29999", {"FROm 0 0 TO 10 0", "TO 10 10"},
         "DIMension (:,1) 0 ITEMREF (:,29999)", "UILINV"},
        {"OFFLINES to line 0", {"FROm 0 0 TO 10 0", "TO 10 10"}, "OFFLINES (:,2)..(:,3) ITEm 0 0", "UILINV"},
        {"OFFLINES to a taken line", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10"}, "OFFLINES (:,2)..(:,3) ITEm 4",
         "UILEXT"},
        {"OFFLINES CP to a referenced line", {"FROm 0 0 TO 10 0", "TO 10 10"}, "OFFLINES (:,2)..(:,3) ITEm 2 CP",
         "UILEXT"},
        // With ITEMREF only the line's value was read: a taken line was found
        // by the insertion once the referenced lines were out, and lost them.
        {"OFFLINES to a taken ITEMREF line", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10"},
         "OFFLINES (:,2)..(:,3) ITEMREF (:,4)", "UILEXT"},
        // The references were noted one by one before the cut refused one
        // lying inside another's range.
        {"OFFLINES of a reference inside another's range", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0",
                                                            "TO 0 -10"},
         "OFFLINES (:S,1)..(:,1) 1 3", "USNNOT"},
        // MATE noted its picked lines before its group's ITEMREF line failed.
        {"MATE to ITEMREF line 0", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0"},
         "MATE (:,2)..(:,5) ITEMREF 0", "UILINV"},
        // MATE noted its lines and made its group before the cut refused a
        // reference inside another's range; the group stayed.
        {"MATE of a reference inside another's range", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0",
                                                       "TO 0 -10"},
         "MATE (:S,1)..(:,1) 1 3", "USNNOT"},
        // The merge commands noted the references' lines before the cut
        // refused one, and the failed statement left a step.
        {"MERGELINE of a reference inside another's range", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0",
                                                            "TO 0 -10"},
         "MERGELINE (:S,1)..(:,1) 1 3 ITEMREF (:,2) FROm 0 0 TO 5 5", "USNNOT"},
        {"MERGEARC of a reference inside another's range", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0",
                                                           "TO 0 -10"},
         "MERGEARC (:S,1)..(:,1) 1 3 ITEMREF (:,2) FROm 0 0 TO 5 5 THRough 1 3", "USNNOT"},
        // MERGELINE wrote line fields into the section item ITEMREF named and
        // then read freed memory (heap use after free).
        {"MERGELINE whose ITEMREF names a section", {"FROm 0 0 TO 10 0", "FROm 10 0 TO 40 0"},
         "MERGELINE 2 3 ITEMREF 1 FROm 0 0 TO 60 0", "UILDAT"},
        // GROUP took the group out with the first reference and read the
        // second from the freed group (heap use after free).
        {"GROUP of a group and of lines in it", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10",
                                                 "GROUP (:,2)..(:,3) ITEMREF (:,50)"},
         "GROUP (:,50) (:G50,1)..(:,2)", "USNNOT"},
        // With ITEMREF and TIMes the labelled section was made before the
        // options and the source were read, and stayed.
        {"DUPlicate TIMes 0 into a labelled section", {"FROm 0 0 TO 10 0", "TO 10 10"},
         "DUPlicate TIMes 0 ITEMREF (:,60)", "UIDVAL"},
        {"DUPlicate of no section into a labelled section", {"FROm 0 0 TO 10 0", "TO 10 10"},
         "DUPlicate TIMes 2 SECtion NOSUCH ITEMREF (:,60)", "USNNOT"},
        // LOOPSUB noted the whole section before the subtraction found no
        // line free after the last one for its frame.
        {"LOOPSUB with the last line taken", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "ITEm 300", "TO 0 0"},
         "LOOPSUB", "UILSPA"},
        // HOLEs NOGROUP cut the lines at their crossings while it counted
        // them, and left them cut when the count reached the limit.
        {"HOLEs NOGROUP of too many crossings", grid, "HOLEs NOGROUP", "UILSPA"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (size_t i = 0; i + 1 < c.design.size(); ++i)
            args.insert(args.end(), {"--cmd", c.design[i]});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'prior.txt'", "--cmd", c.design.back(), "--cmd",
                                 "LISt ALL COOrd OUTput 'before.txt'", "--cmd", c.failing, "--cmd",
                                 "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd",
                                 "LISt ALL COOrd OUTput 'undone.txt'"});
        start(args);
        EXPECT_EQ(finish(), 1) << c.name;
        EXPECT_NE(read("err").find(c.code), std::string::npos) << c.name << ": " << read("err");
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << c.name;
        EXPECT_EQ(read("UNDONE.TXT"), read("PRIOR.TXT")) << c.name;
    }
    // The offset may take the line of a referenced line that it replaces.
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "OFFLINES (:,2)..(:,3) ITEm 2", "--cmd",
           "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("Contents of :OFF2 "), std::string::npos) << read("out");
}

// ADJUST with EXTend and no COOrd turns the line into its plain bezier form
// (control points at 0.35 and 0.65 of it); COOrd only picks the control
// point that EXTend moves. It was refused with UIDMIS.
TEST_F(HostTest, AdjustExtendWithoutCoordMakesThePlainBezier)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "ADJUST (:,2) EXTend 5 5", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("  2.00  1  2    0.00   0.00    3.50   0.00    6.50   0.00   10.00   0.00"),
              std::string::npos)
        << read("out");
}

// MERGESECT while the view stands in section A and the document's position
// is the top section: the names of the two items' sections were taken from
// the view's section and looked up from the document's, so the line of A:B
// went into the top section. Each line now goes back into its own section.
TEST_F(HostTest, MergeSectFromASubSectionKeepsEachLineInItsSection)
{
    start({"--new", "--cmd", "ITEm 5", "--cmd", "SECtion A", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "ITEm 6", "--cmd",
           "SECtion B", "--cmd", "FROm 10 0 TO 10 10", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
           "MERGESECT (:A,1) (:A:B,1) FROm 0,0", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("BEFORE.TXT").find("Contents of :A:B "), std::string::npos) << read("BEFORE.TXT");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// Item references that hold nothing make no labelled section for DUPlicate,
// COPy or GROUP, nor with TIMes; an empty "C60", "CT60" or "G60" was all they
// left (with TIMes, not even noted for UNDO). A line beyond every line number
// (999.00) is refused with UILINV, likewise making nothing.
TEST_F(HostTest, ACopyOrGroupOfReferencesToNothingMakesNoSection)
{
    for (const char* cmd : {"DUPlicate (:,999) ITEMREF (:,60)", "COPy (:,999) ITEMREF (:,60)",
                            "GROUP (:,999) ITEMREF (:,60)"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", cmd,
               "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 1) << cmd;
        EXPECT_NE(read("err").find("UILINV"), std::string::npos) << cmd << ": " << read("err");
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << cmd;
    }
    for (const char* cmd : {"DUPlicate (:,250) ITEMREF (:,60)", "COPy (:,250) ITEMREF (:,60)",
                            "GROUP (:,250) ITEMREF (:,60)", "DUPlicate (:,70) TIMes 2 ITEMREF (:,60)"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", cmd,
               "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 0) << cmd << ": " << read("err");
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << cmd;
    }
}

// TRANSPT moves the named end of a line and refuses an item that is not a
// line, arc or bezier, leaving it as it was.
TEST_F(HostTest, MovingALineEndByNameTakesOnlyLinesArcsAndBeziers)
{
    int rc = 0;
    std::string out = run_statements(this,
                                     {"FROm 0 0 TO 50 0", "ARRow FROm 0 20 TO 50 20", "TRANSPT 'END(2)' BY 0 10",
                                      "TRANSPT 'END(3)' BY 0 10", "LISt ALL COOrd"},
                                     &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("kvdhost: UILDAT"), std::string::npos) << out;
    EXPECT_NE(out.find("  2.00     0.00     0.00    50.00    10.00"), std::string::npos) << out;
    EXPECT_NE(out.find("  3.00   0.00  20.00  50.00  20.00"), std::string::npos) << out;
}

// A parametric tool placed many times puts its lines at the same line
// numbers each time, so that the design holds long runs of equal line
// numbers; listing it walks every one of them (the walk's path through such
// a run is as long as the run, and it used to stop at 1600 with "UILSPA").
TEST_F(HostTest, AToolPlacedThousandsOfTimesListsEveryPlacement)
{
    {
        std::ofstream tool(path("in"));
        tool << "SETUNDO OFF\nDEFine STDV.\nDEFine STDV.NMEN\nDEFine STDV.M1.\nDEFine STDV.M1.NVAR\n"
                "DEFine STDV.M1.V1.\nDEFine STDV.M1.V1.VAR$\nDEFine STDV.M1.V1.FORM$\nSET STDV.NMEN=1\n"
                "SET STDV.M1.NVAR=1\nSET STDV.M1.V1.VAR$='L'\nSET STDV.M1.V1.FORM$='10'\nSET L=10\n"
                "SETUNDO ON\nFROm 0 0 TO L 0\n";
    }
    start({"--new", "--stdin", "--save", "tool.kvd"});
    ASSERT_EQ(finish(), 0) << read("out") << read("err");
    const int placements = 1700;
    {
        std::ofstream place(path("place.cmd"));
        for (int i = 1; i <= placements; ++i)
            place << "GEOMtool tool.kvd WITh L=" << (i % 7 + 1) << "\n";
    }
    start({"--new", "--run", "place.cmd", "--cmd", "LISt COOrd"});
    const int rc = finish(300.0);
    const std::string out = read("out"), err = read("err");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");
    // Each placement brings the tool's own line and the one its stored
    // command draws with the value given.
    EXPECT_EQ(item_rows(out).size(), static_cast<size_t>(2 * placements)) << err;
}

// The first line of what the host wrote on standard error.
std::string first_line_of(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// A command line of --cmd or of --stdin takes several statements separated
// by ";", as a command file does: they run in order until one fails, and
// they are one undo step, which REDO runs again. The failing statement is
// the one named; what ran before it stays, what follows does not run.
TEST_F(HostTest, ACommandLineOfSeveralStatementsRunsThemAsOneStep)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string in;
        int status;
        std::string err;  // the first line of standard error
        std::string out;
    };
    const std::vector<std::string> abc = {"--print", "A", "--print", "B", "--print", "C"};
    auto with_abc = [&](std::vector<std::string> args) {
        args.insert(args.end(), abc.begin(), abc.end());
        return args;
    };
    const Case cases[] = {
        {"two", with_abc({"--new", "--cmd", "SET A=1; SET B=2", "--cmd", "SET C=3"}), "", 0, "",
         "A = 1\nB = 2\nC = 3\n"},
        {"three, a quoted ; and a comment",
         with_abc({"--cmd", "SET A=1;SET T$='x;y' ; SET B=2 ! SET C=9", "--cmd", "SET C=C+3", "--print", "T$"}),
         "", 1, "kvdhost: UIVUND Variable not defined (SET C=C+3)", "T$ = 'x;y'\nA = 1\nB = 2\n"},
        {"three, the second failing", with_abc({"--cmd", "SET A=1; FOO 2; SET B=2"}), "", 1,
         "kvdhost: UICNAM Unknown command (FOO 2)", "A = 1\n"},
        {"three, the last failing", with_abc({"--cmd", "SET A=1; SET B=2; SET C=1/0"}), "", 1,
         "kvdhost: UIDIVZ Division by zero (SET C=1/0)", "A = 1\nB = 2\n"},
        {"a structured statement", with_abc({"--cmd", "SET A=1; IF A=1; SET B=2"}), "", 1,
         "kvdhost: UMCINP Structured command not allowed in a command line (IF A=1)", ""},
        {"a structured statement alone", with_abc({"--cmd", "SET A=1", "--cmd", "ENDIf"}), "", 1,
         "kvdhost: UMCINP Structured command not allowed in a command line (ENDIf)", "A = 1\n"},
        {"a form alone", with_abc({"--cmd", "SET A=1", "--cmd", "MTITle 'Main'", "--cmd", "SET B=2"}), "", 1,
         "kvdhost: UMCINP Structured command not allowed in a command line (MTITle 'Main')", "A = 1\nB = 2\n"},
        {"stdin lines", with_abc({"--stdin"}), "SET A=1; SET B=2\nSET C=A+B; FOO\nSET A=7\n", 1,
         "<stdin>:2: UICNAM Unknown command", "A = 1\nB = 2\nC = 3\n"},
        {"listings alone", {"--cmd", "FROm 0 0 TO 10 0", "--cmd", "LISt ALL; LISt ALL"}, "", 0, "", "LINE"},
    };
    for (const Case& c : cases) {
        std::ofstream(path("in")) << c.in;
        start(c.args);
        EXPECT_EQ(finish(), c.status) << c.what << ": " << read("err");
        if (c.out == "LINE") {
            EXPECT_EQ(listed_lines(read("out")).size(), 2u) << c.what << ":\n" << read("out");
        } else {
            EXPECT_EQ(read("out"), c.out) << c.what;
        }
        EXPECT_EQ(first_line_of(read("err")), c.err) << c.what;
    }

    // One step: UNDO takes back all the statements of the line, the values
    // its SETs replaced included, and REDO runs them all again.
    for (const char* way : {"--cmd", "--stdin"}) {
        std::vector<std::string> args = {"--new", "--cmd", "SET A=1", "--cmd", "FROm 0 0 TO 0 50"};
        const std::string line = "SET A=5; TO 40 50; TO 40 0";
        if (std::string(way) == "--cmd")
            args.insert(args.end(), {"--cmd", line});
        else
            args.push_back("--stdin");
        std::ofstream(path("in")) << line << "\n";
        args.insert(args.end(), state_probe.begin(), state_probe.end());
        for (const char* undo : {"UNDO", "REDO", "UNDO"}) {
            args.insert(args.end(), {"--cmd", undo});
            args.insert(args.end(), state_probe.begin(), state_probe.end());
        }
        start(args);
        EXPECT_EQ(finish(), 0) << way << ": " << read("err");
        std::vector<std::string> s = probed_states(read("out"));
        ASSERT_EQ(s.size(), 4u) << way << ":\n" << read("out");
        EXPECT_EQ(listed_lines(s[0]).size(), 3u) << way << s[0];
        EXPECT_NE(s[0].find("A = 5\n"), std::string::npos) << way << s[0];
        EXPECT_EQ(listed_lines(s[1]).size(), 1u) << way << s[1];
        EXPECT_NE(s[1].find("A = 1\n"), std::string::npos) << way << s[1];
        EXPECT_EQ(s[2], s[0]) << way;
        EXPECT_EQ(s[3], s[1]) << way;
    }
}

// Every error of a command file names the file and the line: an IF left
// open at the line of the IF, a GOTo to a label the file lacks at the line
// of the GOTo, also in a file that another file reads. What ran before the
// end of the file stays.
TEST_F(HostTest, EveryCommandFileErrorNamesItsFileAndLine)
{
    std::ofstream(path("openif.cmd")) << "SET A=1\n\nIF A=1\n  SET A=2\n";
    std::ofstream(path("opentry.cmd")) << "SET A=1\nTRY UICNAM\n  SET A=2\n";
    std::ofstream(path("goto.cmd")) << "SET A=1\nSET A=2\nGOTo 20\nSET A=3\nLABel 10\n";
    std::ofstream(path("outer.cmd")) << "SET B=1\nREAd 'goto.cmd'\nSET B=2\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string out;
    };
    const Case cases[] = {
        {{"--run", "openif.cmd", "--print", "A"}, "openif.cmd:3: AMENDI IF or ELSE not closed at the end of the file",
         "A = 2\n"},
        {{"--run", "opentry.cmd", "--print", "A"},
         "opentry.cmd:2: AMENDT TRY or RECOVER not closed at the end of the file", "A = 2\n"},
        {{"--run", "goto.cmd", "--print", "A"}, "goto.cmd:3: ULBMIS Label not found", "A = 2\n"},
        {{"--run", "outer.cmd", "--print", "A", "--print", "B"}, "outer.cmd:2: goto.cmd:3: ULBMIS Label not found",
         "A = 2\nB = 1\n"},
        {{"--cmd", "REAd 'goto.cmd'", "--print", "A"}, "goto.cmd:3: ULBMIS Label not found", "A = 2\n"},
    };
    for (const Case& c : cases) {
        start(c.args);
        EXPECT_EQ(finish(), 1) << c.args[1] << ": " << read("err");
        EXPECT_EQ(first_line_of(read("err")), c.err) << c.args[1];
        EXPECT_EQ(read("out"), c.out) << c.args[1];
    }
    std::ofstream(path("in")) << "SET A=1\nIF A=1\n  SET A=2\n";
    start({"--stdin", "--print", "A"});
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_EQ(first_line_of(read("err")), "<stdin>:2: AMENDI IF or ELSE not closed at the end of the file");
}

// EXIt in a command file that the host reads is a menu exit: nothing traps
// it, and the read file it stands in is no menu level, so reading goes on
// after it with the file's open TRY and IF blocks as they were; their
// RECover, ENDTry and ENDIf close them as usual.
TEST_F(HostTest, ExitInAReadFileKeepsItsOpenBlocks)
{
    std::ofstream(path("try.cmd")) << "SET A=1\nTRY\n  SET A=2\n  EXIt\n  SET A=3\nRECover\n  SET A=4\nENDTry\n"
                                      "SET B=1\n";
    std::ofstream(path("if.cmd")) << "SET A=1\nIF A=1\n  EXIt\n  SET A=3\nENDIf\nSET B=1\n";
    for (const char* file : {"try.cmd", "if.cmd"}) {
        start({"--run", file, "--print", "A", "--print", "B"});
        EXPECT_EQ(finish(), 0) << file << ": " << read("err");
        EXPECT_EQ(read("err"), "") << file;
        EXPECT_EQ(read("out"), "A = 3\nB = 1\n") << file;
    }
}

// An error in a file that another file read names every file on the way,
// outermost first, each as its command gave it (in any letters, quoted or
// not) and with the line that read the next; the last with the failing
// line. A file alone is named with its failing line. What ran stays.
TEST_F(HostTest, AnErrorInAReadFileNamesEachFileAndTheLineThatReadIt)
{
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    const std::string e_cmd = "\xC3\xA9.cmd";
    std::ofstream(path("outer.cmd")) << "SET A=1\nREAd inner.cmd\nSET A=2\n";
    std::ofstream(path("inner.cmd")) << "SET B=1\nSET B=2\nSET B=1/0\n";
    std::ofstream(path("top.cmd")) << "SET A=1\n\nSET C=0\nREAd 'Mid.Cmd'\n";
    std::ofstream(path("Mid.Cmd")) << "SET C=1\nREAd '" << e_cmd << "'\n";
    std::ofstream(path(e_cmd)) << "SET D=1\nSET D=2\nSET D=1/0\n";
    std::ofstream(path("a.cmd")) << "SET A=1\nSET A=2\nSET A=1/0\n";
    const std::string divz = ": UIDIVZ Division by zero";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::string out;
    };
    const Case cases[] = {
        {{"--new", "--run", "outer.cmd", "--print", "A"}, "outer.cmd:2: inner.cmd:3" + divz, "A = 1\n"},
        {{"--new", "--cmd", "REAd 'outer.cmd'", "--print", "A"}, "outer.cmd:2: inner.cmd:3" + divz, "A = 1\n"},
        {{"--new", "--cmd", "SET A=5; REAd outer.cmd", "--print", "A"}, "outer.cmd:2: inner.cmd:3" + divz,
         "A = 1\n"},
        {{"--new", "--run", "top.cmd", "--print", "C"}, "top.cmd:4: Mid.Cmd:2: " + e_cmd + ":3" + divz, "C = 1\n"},
        {{"--new", "--run", e_cmd, "--print", "D"}, e_cmd + ":3" + divz, "D = 2\n"},
        {{"--new", "--run", "a.cmd", "--print", "A"}, "a.cmd:3" + divz, "A = 2\n"},
    };
    for (const Case& c : cases) {
        start(c.args, false, utf8);
        EXPECT_EQ(finish(), 1) << c.args[2] << ": " << read("err");
        EXPECT_EQ(read("err"), c.err + "\n") << c.args[2];
        EXPECT_EQ(read("out"), c.out) << c.args[2];
    }
}

// The library shows no forms: a command file's MTITle fails with "GUIMTL"
// (its block step opens the form level that the command then closes) and a
// field command after it finds no form ("ABFORM"). Typed as a command line,
// MTITle is a structured command that only a command file takes.
TEST_F(HostTest, FormsFailInTheLibraryRunMode)
{
    std::ofstream(path("form.cmd")) << "SET A=1\nMTITle 'Main' WIDth 40\nSET A=2\n";
    std::ofstream(path("button.cmd")) << "MBUTton 'Go'\n";
    start({"--new", "--run", "form.cmd", "--run", "button.cmd", "--print", "A"});
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_EQ(read("err"), "form.cmd:2: GUIMTL Forms are not shown in this run mode\n"
                           "button.cmd:1: ABFORM No form is being defined\n");
    EXPECT_NE(read("out").find("A = 1\n"), std::string::npos) << read("out");
    start({"--new", "--cmd", "MTITle 'Main'", "--run", "button.cmd"});
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_EQ(read("err"), "kvdhost: UMCINP Structured command not allowed in a command line (MTITle 'Main')\n"
                           "button.cmd:1: ABFORM No form is being defined\n");
}

// A wrong option is named in one line that tells where the options are
// listed, without the whole help; the help ends with where the guides are.
// UNDO and REDO with nothing to take back or run again say so and fail
// nothing.
TEST_F(HostTest, AWrongOptionIsOneLineAndUndoWithNothingSaysSo)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--bogus"}, "kvdhost: unknown argument --bogus; kvdhost --help lists the options\n"},
        {{"--new", "--cmd"}, "kvdhost: --cmd needs a value; kvdhost --help lists the options\n"},
        {{"--new", "stray"}, "kvdhost: unknown argument stray; kvdhost --help lists the options\n"},
    };
    for (const Case& c : cases) {
        start(c.args);
        EXPECT_EQ(finish(), 2) << c.args.back();
        EXPECT_EQ(read("err"), c.err);
        EXPECT_EQ(read("out"), "");
    }
    start({"--help"});
    EXPECT_EQ(finish(), 0);
    const std::string help = read("out");
    const std::string tail = help.substr(help.rfind("\n\n") + 2);
    for (const char* doc : {"guide.md", "language.md", "import.md"})
        EXPECT_NE(tail.find(doc), std::string::npos) << tail;

    start({"--new", "--cmd", "UNDO", "--cmd", "REDO", "--cmd", "SET A=2", "--cmd", "UNDO", "--cmd", "UNDO",
           "--cmd", "REDO", "--cmd", "REDO", "--print", "A"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "kvdhost: nothing to undo\nkvdhost: nothing to redo\nkvdhost: nothing to undo\n"
                           "kvdhost: nothing to redo\n");
    EXPECT_EQ(read("out"), "A = 2\n");
}

// --save follows one rule for every kind: a symbolic link is followed and
// the file it leads to replaced (the link stays), and a save the system
// refuses is reported in one form that names the path and the reason,
// leaving every file as it was.
TEST_F(HostTest, SaveFollowsLinksAndSaysWhyItCannotWriteForEveryKind)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0700), 0);
    std::ofstream(path("afile")) << "a file\n";
    const char* const kinds[] = {"kvd", "dxf", "eps"};
    for (const char* kind : kinds) {
        const std::string k = kind;
        std::ofstream(path("real/a." + k)) << "the old file\n";
        ASSERT_EQ(symlink(("real/a." + k).c_str(), path("l." + k).c_str()), 0);
        ASSERT_EQ(symlink(("nowhere/a." + k).c_str(), path("dangling." + k).c_str()), 0);
        ASSERT_EQ(symlink(("loop." + k).c_str(), path("loop." + k).c_str()), 0);
    }
    // What is in the folder, with the size of each file and where each link leads.
    auto folder_state = [&]() {
        std::string listing = "cd '" + dir_ + "' && find . -path ./out -prune -o -path ./err -prune -o -path ./in "
                              "-prune -o -path ./state -prune -o -printf '%p %s %l\\n' | sort > state";
        EXPECT_EQ(std::system(listing.c_str()), 0);
        return read("state");
    };
    for (const char* kind : kinds) {
        const std::string k = kind;
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--save", "l." + k});
        EXPECT_EQ(finish(), 0) << k << ": " << read("err");
        EXPECT_EQ(read("err"), "Saved l." + k + "\n");
        struct stat st;
        ASSERT_EQ(lstat(path("l." + k).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << k;
        EXPECT_GT(read("real/a." + k).size(), 100u) << k;
        EXPECT_NE(read("real/a." + k), "the old file\n") << k;

        const std::string before = folder_state();
        struct Case {
            std::string name;
            std::string err;
        };
        const std::string unwritable = "UIFWRT File cannot be written (";
        const Case cases[] = {
            {"nofolder/x." + k, unwritable + "no such folder nofolder)"},
            {"real/deeper/x." + k, unwritable + "no such folder real/deeper)"},
            {"afile/x." + k, unwritable + "afile is not a folder)"},
            {"dangling." + k, unwritable + "no such folder nowhere)"},
            {"loop." + k, unwritable + "Too many levels of symbolic links)"},
            {"real", "UFADIR The name is a folder, not a file"},
        };
        for (const Case& c : cases) {
            start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--save", c.name});
            EXPECT_EQ(finish(), 3) << c.name;
            EXPECT_EQ(read("err"), "kvdhost: cannot save " + c.name + ": " + c.err + "\n");
            EXPECT_EQ(folder_state(), before) << c.name;
        }
        if (geteuid() != 0) {
            ASSERT_EQ(mkdir(path("locked").c_str(), 0500), 0);
            start({"--new", "--save", "locked/x." + k});
            EXPECT_EQ(finish(), 3);
            EXPECT_EQ(read("err"), "kvdhost: cannot save locked/x." + k + ": " + unwritable +
                                       "locked: Permission denied)\n");
            rmdir(path("locked").c_str());
        }
    }
}

// A workspace cut short, wherever it was cut, says that it ends early
// (not that it is a file of another version), opens nothing and is left as
// it was; a file that is no workspace still says so.
TEST_F(HostTest, AWorkspaceCutShortSaysItEndsEarly)
{
    std::ofstream(path("big.cmd")) << "FROm 0 0 TO 1 0\nSET I=0\nLABel 1\nSET I=I+1\nTO I*3 50*(I-2*INT(I/2))\n"
                                      "IF I<300\n  GOTo 1\nENDIf\nSET A=5\n";
    start({"--new", "--run", "big.cmd", "--save", "big.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string whole = read("big.kvd");
    ASSERT_GE(whole.size(), 3u * 1024u);
    for (size_t cut : {size_t(16), size_t(100), size_t(1023), size_t(1024), size_t(1500), size_t(2048),
                       whole.size() - 1024, whole.size() - 1}) {
        std::ofstream(path("cut.kvd"), std::ios::binary) << whole.substr(0, cut);
        start({"--open", "cut.kvd", "--print", "A", "--save", "again.kvd"});
        EXPECT_EQ(finish(), 3) << cut;
        EXPECT_EQ(read("err"), "kvdhost: cannot open cut.kvd: UIFEOF End of file reached\n") << cut;
        EXPECT_EQ(read("out"), "") << cut;
        EXPECT_EQ(read("cut.kvd"), whole.substr(0, cut)) << cut;
        EXPECT_FALSE(exists("again.kvd")) << cut;
    }
    std::ofstream(path("words.kvd")) << "just some words\n";
    start({"--open", "words.kvd"});
    EXPECT_EQ(finish(), 3);
    EXPECT_EQ(read("err"), "kvdhost: cannot open words.kvd: UIFWSP File is not a workspace of this version\n");
}

// A tuning file with a fault names the file, the line and why, before
// anything else (no "passed over" of the import it stopped); a first line
// that is no options line is one such fault.
TEST_F(HostTest, ATuningFileWithAFaultNamesItsLineAndWhy)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S\n"
                            "newpath 0 0 moveto 10 0 lineto stroke\n%%Trailer\n";
    std::ofstream(path("A.EPS")) << eps;
    struct Case {
        const char* name;
        std::string text;
        std::string err;
    };
    const std::string open = "kvdhost: cannot open A.EPS: the tuning file ";
    const Case cases[] = {
        {"words.tun", "some plain words\n* *\n0 1 2\n",
         open + "words.tun, line 1: the first line holds the options of the import, numbers only: 'some' is no "
                "number"},
        {"entry.tun", "* *\n0 1 2\n",
         open + "entry.tun, line 1: the first line holds the options of the import, numbers only: '*' is no "
                "number"},
        {"garbage.tun", "0 0 0 2\n* *\n0 1 2\n%%$ garbage\n",
         open + "garbage.tun, line 4: the entry has no second line (target, rule type and pointage)"},
        {"empty-line.tun", "0 0 0 2\n* *\n0 1 2\n\n",
         open + "empty-line.tun, line 4: an empty line where the attribute words of an entry belong"},
        {"pointage.tun", "0 0 0 2\n* *\n0 1 two\n",
         open + "pointage.tun, line 3: the pointage 'two' is neither * nor a number of at most 4 digits"},
    };
    for (const Case& c : cases) {
        std::ofstream(path(c.name)) << c.text;
        start({"--tune", c.name, "--open", "A.EPS", "--save", "B.DXF"});
        EXPECT_EQ(finish(), 3) << c.name;
        EXPECT_EQ(read("err"), c.err + "\n") << c.name;
        EXPECT_EQ(read(c.name), c.text) << c.name;
        EXPECT_EQ(read("A.EPS"), eps) << c.name;
        EXPECT_FALSE(exists("B.DXF")) << c.name;
    }
    // The good tuning opens the file and says what the import passed over.
    std::ofstream(path("good.tun")) << "0 0 0 2\n* *\n0 1 2\n";
    start({"--tune", "good.tun", "--open", "A.EPS"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(first_line_of(read("err")), "passed over: 1 newpath, 1 moveto, 1 lineto, 1 stroke");
}

// ---- Drawings of other CAD programs (testdata/dxf: one small file for each
// way such a drawing was imported wrongly).

// Opens a drawing of testdata/dxf with a tuning of that folder, runs the
// commands and gives the exit status.
int open_dxf_find(HostTest* t, const std::string& file, const std::string& tune,
                  const std::vector<std::string>& commands = {"LISt ALL COOrd"})
{
    const std::string dir = KVD_HOST_TESTDATA "/dxf/";
    std::vector<std::string> args = {"--tune", dir + tune, "--open", dir + file};
    for (const std::string& c : commands) {
        args.push_back("--cmd");
        args.push_back(c);
    }
    t->start(args);
    return t->finish();
}

// The listed lines of a listing, each "x1 y1 x2 y2" as the listing shows
// them, grouped by the section they were listed in.
std::vector<std::vector<std::string>> listed_segments(const std::string& out)
{
    std::vector<std::vector<std::string>> sections;
    std::istringstream in(out);
    bool in_lines = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("LINE ") != std::string::npos && l.find("Start") != std::string::npos) {
            in_lines = true;
            sections.emplace_back();
            continue;
        }
        std::istringstream row(l);
        std::string num, x1, y1, x2, y2;
        if (in_lines && (row >> num >> x1 >> y1 >> x2 >> y2) && std::isdigit(static_cast<unsigned char>(num[0])))
            sections.back().push_back(x1 + " " + y1 + " " + x2 + " " + y2);
        else
            in_lines = false;
    }
    return sections;
}

// A block that only an unused block places (U places Y, Y places X, the
// model places X) is flattened with the rest: the import reads no freed
// design and gives the model's one line of X at its insertion point.
TEST_F(HostTest, ADxfWhoseUnusedBlockPlacesAPlacedBlockImportsItsModelOnly)
{
    ASSERT_EQ(open_dxf_find(this, "uaf_unused_block_chain.dxf", "all.tun"), 0) << read("err");
    const auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 1u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"10.00 10.00 15.00 10.00"})) << read("out");
}

// A block that inserts itself, placed by the model: the import flattens the
// one level it can and reads no freed design.
TEST_F(HostTest, ADxfBlockThatInsertsItselfImportsWithoutReadingAFreedDesign)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "SELF.DXF",
                            "x = d.blocks.new('X')\n"
                            "x.add_line((0, 0), (5, 0))\n"
                            "x.add_blockref('X', (1, 1))\n"
                            "m.add_blockref('X', (10, 10))\n"));
    start({"--tune", KVD_HOST_TESTDATA "/dxf/all.tun", "--open", "SELF.DXF", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 2u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"10.00 10.00 15.00 10.00"})) << read("out");
    EXPECT_EQ(got[1], (std::vector<std::string>{"11.00 11.00 16.00 11.00"})) << read("out");
}

// An INSERT of a block that the file does not hold leaves a text with the
// block's name at the insertion point, filed with the INSERT's layer like the
// drawing's line: both stay in the design under a tuning that maps every
// attribute.
TEST_F(HostTest, ADxfInsertOfAMissingBlockKeepsItsNameAsATextAtTheInsertionPoint)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "MISS.DXF",
                            "m.add_line((0, 0), (10, 0))\n"
                            "m.add_blockref('NOSUCH', (20, 30))\n"));
    start({"--tune", KVD_HOST_TESTDATA "/dxf/all.tun", "--open", "MISS.DXF", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    std::vector<std::string> texts;
    std::istringstream in(out);
    bool in_texts = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("TEXT ") != std::string::npos && l.find("Position") != std::string::npos) {
            in_texts = true;
            continue;
        }
        std::istringstream row(l);
        std::string num, x, y, js, text;
        if (in_texts && (row >> num >> x >> y >> js >> text) && std::isdigit(static_cast<unsigned char>(num[0])))
            texts.push_back(x + " " + y + " " + text);
        else
            in_texts = false;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"20.00 30.00 NOSUCH"})) << out;
    const auto lines = listed_segments(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(lines[0], (std::vector<std::string>{"0.00 0.00 10.00 0.00"})) << out;
}

// SOLID and TRACE keep their corners in the order 1, 2, 4, 3 around the
// outline: a square of each imports as its four sides, not as a bow-tie;
// a 3DFACE keeps its corners in outline order.
TEST_F(HostTest, DxfSolidsAndTracesImportAsTheirOutline)
{
    ASSERT_EQ(open_dxf_find(this, "solid_square.dxf", "all.tun"), 0) << read("err");
    const auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 3u) << read("out");
    for (int k = 0; k < 3; ++k) {
        auto f = [&](int x) { return std::to_string(x + 20 * k) + ".00"; };
        const std::vector<std::string> want = {f(0) + " 0.00 " + f(10) + " 0.00", f(10) + " 0.00 " + f(10) + " 10.00",
                                               f(10) + " 10.00 " + f(0) + " 10.00", f(0) + " 10.00 " + f(0) + " 0.00"};
        EXPECT_EQ(got[k], want) << "entity " << k << "\n" << read("out");
    }
}

// The rule types (TP) of the lines of a listing without COOrd, in order.
std::vector<std::string> listed_rule_types(const std::string& out)
{
    std::vector<std::string> types;
    std::istringstream in(out);
    bool in_lines = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("LINE ") != std::string::npos && l.find(" TP ") != std::string::npos) {
            in_lines = true;
            continue;
        }
        std::istringstream row(l);
        std::string num, tp;
        if (in_lines && (row >> num >> tp) && std::isdigit(static_cast<unsigned char>(num[0])))
            types.push_back(tp);
        else
            in_lines = false;
    }
    return types;
}

// A block drawn on layer 0 with colour BYBLOCK, inserted on the crease layer
// with colour 5: its line takes the layer and colour of the INSERT (as DXF
// defines) and becomes a crease, like the block's line drawn on the crease
// layer itself; the attribute of the inherited line names CREASE and 5.
TEST_F(HostTest, DxfBlockEntitiesOnLayerZeroTakeTheLayerOfTheirInsert)
{
    ASSERT_EQ(open_dxf_find(this, "blk_layer0.dxf", "blk_layer0.tun", {"LISt ALL"}), 0) << read("err");
    EXPECT_EQ(listed_rule_types(read("out")), (std::vector<std::string>{"2", "2"})) << read("out");
    std::vector<std::string> prints;
    for (int k = 1; k <= 5; ++k) {
        prints.push_back("--print");
        prints.push_back("DXF.L" + std::to_string(k) + "$");
    }
    std::vector<std::string> args = {"--tune", KVD_HOST_TESTDATA "/dxf/blk_layer0.tun", "--open",
                                     KVD_HOST_TESTDATA "/dxf/blk_layer0.dxf"};
    args.insert(args.end(), prints.begin(), prints.end());
    start(args);
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("'CREASE                           Continuous                          5'"), std::string::npos)
        << out;
}

// The texts of a listing without COOrd, in order: what follows the size,
// orientation and slant of each row under a TEXT heading.
std::vector<std::string> listed_texts(const std::string& out)
{
    std::vector<std::string> texts;
    std::istringstream in(out);
    bool in_texts = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("TEXT ") != std::string::npos && l.find(" Size ") != std::string::npos) {
            in_texts = true;
            continue;
        }
        std::istringstream row(l);
        std::string num, tp, size, ori, slt;
        if (in_texts && (row >> num >> tp >> size >> ori >> slt) && std::isdigit(static_cast<unsigned char>(num[0]))) {
            std::string rest;
            std::getline(row, rest);
            texts.push_back(rest.substr(std::min(rest.find_first_not_of(' '), rest.size())));
        } else {
            in_texts = false;
        }
    }
    return texts;
}

// A text without the bytes 0x80 to 0x9F, which a listing may leave out.
std::string without_c1(std::string s)
{
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0; }),
            s.end());
    return s;
}

// What ezdxf reads of the texts of a drawing of testdata/dxf, in the design's
// character set (testdata/dxf_texts.py), with the kernel's notation for the
// degree, plus-minus and diameter signs and a blank for MTEXT's "\~" (which
// this ezdxf keeps as it stands).
std::vector<std::string> ezdxf_texts(const std::string& dir, const std::string& file)
{
    int rc = 0;
    std::string out = command_output(dir, "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_texts.py '" KVD_HOST_TESTDATA
                                          "/dxf/" + file + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    std::vector<std::string> texts;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        const std::pair<const char*, const char*> signs[] = {{"\xB0", "{o}"}, {"\xB1", "+/-"}, {"\xD8", "DIA"}, {"\\~", " "}};
        for (const auto& sign : signs)
            for (size_t at = l.find(sign.first); at != std::string::npos; at = l.find(sign.first, at))
                l.replace(at, std::strlen(sign.first), sign.second), at += std::strlen(sign.second);
        texts.push_back(without_c1(l));
    }
    return texts;
}

// MTEXT keeps its words and loses only its inline codes (a new line, a
// paragraph, a font or colour anywhere in the text, braces), as ezdxf reads
// them; an MTEXT with an "Embedded Object" keeps its own height and place;
// texts of a code-page drawing (R12) and of a UTF-8 one (R2010) arrive in the
// design's Windows-1252, a character it lacks as the escape \U+hhhh.
TEST_F(HostTest, DxfTextsKeepTheirWordsInTheDesignsCharacters)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    for (const char* file : {"mtext_codes.dxf", "mtext_embedded.dxf", "enc_R12.dxf", "enc_R2010.dxf"}) {
        ASSERT_EQ(open_dxf_find(this, file, "all.tun", {"LISt ALL"}), 0) << file << read("err");
        std::vector<std::string> got = listed_texts(read("out"));
        for (std::string& t : got)
            t = without_c1(t);
        EXPECT_EQ(got, ezdxf_texts(dir_, file)) << file;
    }
    ASSERT_EQ(open_dxf_find(this, "enc_R2010.dxf", "all.tun", {"LISt ALL"}), 0) << read("err");
    EXPECT_NE(read("out").find("caf\xE9 "), std::string::npos) << read("out");
    ASSERT_EQ(open_dxf_find(this, "mtext_embedded.dxf", "all.tun", {"LISt ALL COOrd"}), 0) << read("err");
    const std::string coord = read("out");
    ASSERT_EQ(open_dxf_find(this, "mtext_embedded.dxf", "all.tun", {"LISt ALL"}), 0) << read("err");
    // The text's own height 5 times the 1.1 of its style's font "txt".
    EXPECT_NE(read("out").find(" 5.50 "), std::string::npos) << read("out");
    // Its top left corner stays by its insertion point (10, 10).
    EXPECT_NE(coord.find("   8."), std::string::npos) << coord;
}

// A drawing the import cannot read is refused with the file named and why,
// and a status that says so: a binary DXF, a drawing of an unknown version
// and one cut short inside its entities.
TEST_F(HostTest, ADxfTheImportCannotReadIsRefused)
{
    const std::string dir = KVD_HOST_TESTDATA "/dxf/";
    std::ifstream in(dir + "enc_R2010.dxf", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    std::string version = whole;
    version.replace(version.find("AC1024"), 6, "AC9999");
    std::ofstream(path("VERSION.DXF"), std::ios::binary) << version;
    std::ofstream(path("CUT.DXF"), std::ios::binary) << whole.substr(0, whole.find("\nLINE\n", whole.find("ENTITIES")) + 20);
    struct row {
        std::string file;
        const char* code;
    };
    const row rows[] = {{dir + "lines_binary.dxf", "DXFBIN"}, {"VERSION.DXF", "DXFVER"}, {"CUT.DXF", "ERROR!"}};
    for (const row& r : rows) {
        start({"--tune", dir + "all.tun", "--open", r.file, "--save", "OUT.KVD"});
        EXPECT_EQ(finish(), 3) << r.file;
        const std::string err = read("err");
        EXPECT_NE(err.find("kvdhost: cannot open " + r.file + ": " + r.code), std::string::npos) << err;
        EXPECT_FALSE(exists("OUT.KVD")) << r.file;
    }
}

// "passed over" counts what the model space holds and the blocks it places:
// the points of a dimension's block and what an unused block holds are not
// counted.
TEST_F(HostTest, ADxfImportCountsOnlyWhatTheModelPlacesAsPassedOver)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "A.DXF",
                            "u = d.blocks.new('UNUSED')\n"
                            "u.add_point((1, 1))\n"
                            "u.add_line((0, 0), (1, 0))\n"
                            "b = d.blocks.new('USED')\n"
                            "b.add_point((2, 2))\n"
                            "b.add_line((0, 0), (2, 0))\n"
                            "m.add_blockref('USED', (50, 50))\n"
                            "m.add_line((0, 0), (100, 0))\n"
                            "m.add_linear_dim(base=(0, 20), p1=(0, 0), p2=(100, 0)).render()\n"));
    std::ofstream(path("A.TUN")) << "0 0 0 2\n* * *\n0 1 2\n";
    start({"--tune", "A.TUN", "--open", "A.DXF"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "passed over: 1 POINT\n");
}

// The layer of a DXF longer than 33 characters forms one attribute group, and
// a tuning entry naming the layer in full maps all its lines (a crease here).
TEST_F(HostTest, ALongDxfLayerNameIsOneGroupThatItsFullNameMaps)
{
    ASSERT_EQ(open_dxf_find(this, "longlayer.dxf", "longlayer_full.tun", {"LISt ALL"}), 0) << read("err");
    EXPECT_EQ(listed_rule_types(read("out")), std::vector<std::string>(5, "2")) << read("out");
    std::vector<std::string> args = {"--tune", KVD_HOST_TESTDATA "/dxf/longlayer_full.tun", "--open",
                                     KVD_HOST_TESTDATA "/dxf/longlayer.dxf", "--print", "DXF.NATTR"};
    start(args);
    ASSERT_EQ(finish(), 0) << read("err");
    // One group for the block headers' layer 0 and one for the long layer.
    EXPECT_EQ(read("out"), "DXF.NATTR = 2\n");
}

// Coordinates are single precision: a line 0.7 long at x = 10,000,000 reads
// as 1 long (the drawing's line 0.7 long near the origin stays 0.7), as
// docs/import.md says; moved near the origin by the ezdxf recipe of that
// page it keeps its 0.7.
TEST_F(HostTest, AFarDxfLineKeepsItsLengthOnlyWhenMovedNearTheOrigin)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_EQ(open_dxf_find(this, "far_line.dxf", "all.tun"), 0) << read("err");
    auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 1u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"10000000 0.00 10000001 0.00", "0.30 0.00 1.00 0.00"}))
        << read("out");
    std::ofstream(path("near.py")) << "import ezdxf\n"
                                      "from ezdxf import bbox\n"
                                      "from ezdxf.math import Matrix44\n"
                                      "doc = ezdxf.readfile('" KVD_HOST_TESTDATA "/dxf/far_line.dxf')\n"
                                      "msp = doc.modelspace()\n"
                                      "for e in [e for e in msp if e.dxf.start.x < 1000]:\n"
                                      "    msp.delete_entity(e)\n"
                                      "corner = bbox.extents(msp).extmin\n"
                                      "move = Matrix44.translate(-corner.x, -corner.y, 0)\n"
                                      "for e in msp:\n"
                                      "    e.transform(move)\n"
                                      "doc.saveas('near.dxf')\n";
    int rc = 0;
    EXPECT_EQ(command_output(dir_, "/usr/bin/python3 near.py", &rc), "");
    ASSERT_EQ(rc, 0);
    start({"--tune", KVD_HOST_TESTDATA "/dxf/all.tun", "--open", "near.dxf", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 1u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"0.00 0.00 0.70 0.00"})) << read("out");
}

// A listing with the file names of its headings left out: the same design
// lists alike whether it came from a drawing or from its saved workspace.
std::string listing_without_file(const std::string& listing)
{
    std::string out;
    std::istringstream in(listing);
    for (std::string row; std::getline(in, row);) {
        const size_t at = row.find(" in file ");
        const size_t end = row.rfind(" :-");
        if (row.rfind("Contents of ", 0) == 0 && at != std::string::npos && end != std::string::npos && end > at)
            row = row.substr(0, at) + row.substr(end);
        out += row + "\n";
    }
    return out;
}

// The DXF drawings of the tests: those the reader's oracle script writes
// into the folder, then every .dxf file of the readers' and the host's
// testdata, sorted by name.
std::vector<std::string> dxf_test_drawings(const std::string& dir)
{
    const std::string host_data = KVD_HOST_TESTDATA;
    const std::string readers_data = host_data + "/../../kernel/readers/testdata";
    std::vector<std::string> files;
    int rc = 0;
    std::istringstream oracle(
        command_output(dir, "/usr/bin/python3 '" + readers_data + "/dxf_read_oracle.py' '" + dir + "'", &rc));
    EXPECT_EQ(rc, 0);
    for (std::string row; std::getline(oracle, row);)
        if (row.rfind("FILE ", 0) == 0)
            files.push_back(row.substr(5));
    std::vector<std::string> data;
    for (const std::string& folder : {readers_data, host_data}) {
        std::istringstream names(command_output(dir, "ls '" + folder + "'", &rc));
        for (std::string name; std::getline(names, name);)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dxf") == 0)
                data.push_back(folder + "/" + name);
    }
    std::sort(data.begin(), data.end());
    files.insert(files.end(), data.begin(), data.end());
    return files;
}

// Every DXF drawing of the tests, imported and saved as a workspace, reopens
// as the design the import made: LISt ALL COOrd lists the same items. The
// drawings whose points and texts the stream holds exactly (the lines 0.004
// apart of gap.dxf, the right-aligned text in a block of ta_blk_w1.dxf) also
// export the same DXF file before and after, to the last digit.
TEST_F(HostTest, EveryDxfTestDrawingReopensAsItWasImported)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string tuning = std::string(KVD_HOST_TESTDATA) + "/all.tun";
    int compared = 0;
    for (const std::string& file : dxf_test_drawings(dir_)) {
        const std::string name = file.substr(file.rfind('/') + 1);
        start({"--tune", tuning, "--open", file, "--cmd", "LISt ALL COOrd", "--save", "RT.KVD", "--save",
               "A.DXF"});
        if (finish() != 0)
            continue;   // a drawing that does not import (a test of the reader's refusals)
        const std::string imported = listing_without_file(read("out"));
        start({"--open", "RT.KVD", "--cmd", "LISt ALL COOrd", "--save", "B.DXF"});
        ASSERT_EQ(finish(), 0) << name << ": " << read("err");
        EXPECT_EQ(listing_without_file(read("out")), imported) << name;
        if (name == "gap.dxf" || name == "ta_blk_w1.dxf") {
            EXPECT_EQ(read("B.DXF"), read("A.DXF")) << name;
        }
        ++compared;
    }
    EXPECT_GE(compared, 8);
    // The gap is there in the export of the reopened design: ezdxf finds the
    // second line 0.004 and 0.003 off the end of the first.
    start({"--tune", tuning, "--open", std::string(KVD_HOST_TESTDATA) + "/gap.dxf", "--save", "RT.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "RT.KVD", "--save", "B.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("ends.py")) << "import ezdxf\n"
                                      "d = ezdxf.readfile('B.DXF')\n"
                                      "for e in d.modelspace().query('LINE'):\n"
                                      "    print('%.4f %.4f %.4f %.4f' % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, "
                                      "e.dxf.end.y))\n";
    int rc = 0;
    const std::string ends = command_output(dir_, "/usr/bin/python3 ends.py", &rc);
    EXPECT_EQ(rc, 0) << ends;
    EXPECT_NE(ends.find("0.0000 0.0000 10.0000 0.0000\n10.0040 0.0030 "), std::string::npos) << ends;
}

// Texts with characters past ASCII: LISt shows each byte the design holds
// (the euro sign 0x80 and the quotes 0x93 and 0x94 too, which LISt dropped),
// and the DXF export writes them in the code page its HEADER names, so that
// ezdxf reads the texts as they were typed, from the design and from its
// saved workspace alike. A drawing's own code-page texts come back the same.
TEST_F(HostTest, TextsPastAsciiAreListedAndExportedWhole)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    start({"--new", "--cmd",
           "TEXt 'caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x92 \xC3\xBF' POSition 10 20 SIZe 5",
           "--cmd", "LISt ALL COOrd", "--save", "T.DXF", "--save", "T.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("BL  caf\xE9 \x80" "5 \x93q\x94 \x8C \xFF\n"), std::string::npos) << read("out");
    start({"--open", "T.KVD", "--save", "T2.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("texts.py")) << "import sys, ezdxf\n"
                                       "d = ezdxf.readfile(sys.argv[1])\n"
                                       "out = [d.header.get('$DWGCODEPAGE', '-')]\n"
                                       "out += sorted(e.dxf.text for e in d.modelspace().query('TEXT'))\n"
                                       "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n";
    const std::string want = "ANSI_1252\ncaf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x92 \xC3\xBF\n";
    int rc = 0;
    EXPECT_EQ(command_output(dir_, "/usr/bin/python3 texts.py T.DXF", &rc), want);
    EXPECT_EQ(command_output(dir_, "/usr/bin/python3 texts.py T2.DXF", &rc), want);
    // A drawing in the code page: its texts, "café €uro" among them, export
    // as ezdxf reads them in the drawing itself.
    const std::string drawing = std::string(KVD_HOST_TESTDATA) + "/enc_R12.dxf";
    start({"--tune", std::string(KVD_HOST_TESTDATA) + "/all.tun", "--open", drawing, "--cmd", "LISt ALL COOrd",
           "--save", "E.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("caf\xE9 \x80uro\n"), std::string::npos) << read("out");
    const std::string source = command_output(dir_, "/usr/bin/python3 texts.py '" + drawing + "'", &rc);
    EXPECT_NE(source.find("caf\xC3\xA9 \xE2\x82\xAC" "uro\n"), std::string::npos) << source;
    // A character the code page lacks stays as its escape, written with
    // capital hex digits whatever the drawing used.
    std::string escaped = "ANSI_1252" + source.substr(source.find('\n'));
    for (size_t at = escaped.find("\\U+"); at != std::string::npos; at = escaped.find("\\U+", at + 3))
        for (size_t i = at + 3; i < at + 7 && i < escaped.size(); i++)
            escaped[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(escaped[i])));
    EXPECT_EQ(command_output(dir_, "/usr/bin/python3 texts.py E.DXF", &rc), escaped);
}


// Builtins called in expressions answer through the host: a choice by
// condition, and a wrong argument shape names its message code and changes
// nothing.
TEST_F(HostTest, BuiltinsInExpressionsAnswerThroughTheHost)
{
    struct Case {
        std::string cmd;
        std::string name;
        int status;
        std::string out;  // the whole output
        std::string err;  // the start of the error output
    };
    const Case cases[] = {
        {"SET A$=TCASE(1=0,'a',1=1,'b','c')", "A$", 0, "A$ = 'b'\n", ""},
        {"SET A$=TCASE(1=0,'a',0=1,'b','c')", "A$", 0, "A$ = 'c'\n", ""},
        {"SET A$=TCASE('a',1=1,'b')", "A$", 1, "A$ = 'old'\n", "kvdhost: UIDLOG "},
    };
    for (const Case& c : cases) {
        start({"--new", "--cmd", "SET A$='old'", "--cmd", c.cmd, "--print", c.name});
        EXPECT_EQ(finish(), c.status) << c.cmd << " " << read("err");
        EXPECT_EQ(read("out"), c.out) << c.cmd;
        EXPECT_EQ(read("err").substr(0, c.err.size()), c.err) << c.cmd << " " << read("err");
    }
}

// DIVNEAR(x, y, ref) takes the item its reference names, not one made of the
// point's ordinates: a line is found (and then needs a drawn document), a
// text is no line, a line that is not there is missing.
TEST_F(HostTest, DivnearWithAReferenceTakesTheItemItNames)
{
    struct Case {
        std::string expr, code;
    };
    const Case cases[] = {
        {"DIVNEAR(50,40.2,2)", "UIPNOC"},
        {"DIVPLOT((50,40.2),3)", "UILDAT"},
        {"DIVNEAR(50,40.2,7)", "UILNEX"},
    };
    for (const Case& c : cases) {
        start({"--new", "--cmd", "FROm 0 40 TO 100 40", "--cmd", "TEXt 'A' POSition 0 0 SIZe 5", "--eval", c.expr});
        finish();
        const std::string err = read("err");
        EXPECT_NE(err.find(c.expr + ": " + c.code), std::string::npos) << err;
    }
}

}  // namespace

namespace {

// CONANGle of two lines taken as parallel gives the line between them along
// their common direction, whichever sense the second is drawn in: opposite
// sides of a rectangle, and a pair closing clockwise by 0.1 in 100.
TEST_F(HostTest, ConangleOfParallelLinesRunsBetweenThem)
{
    struct Case {
        std::string second, want;
    };
    const Case cases[] = {
        {"FROm 0 20 TO 100 20", "  4.00 34   0.00  10.00   0.00 >"},
        {"FROm 100 20 TO 0 20", "  4.00 34  50.00  10.00   0.00 >"},
        {"FROm 0 20 TO 100 19.9", "  4.00 34   0.00  10.00  -0.03 >"},
    };
    for (const Case& c : cases) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", c.second, "--cmd", "CONANGle 2 3 TIMes 2", "--cmd",
               "LISt ALL"});
        finish();
        const std::string out = read("out");
        EXPECT_NE(out.find(c.want), std::string::npos) << c.second << "\n" << out;
    }
}

// SCATPT of an arc leaving the origin along +x: through (6, 4) dragged at
// (3, 1) the circle touching the line at (3, 0) has radius 3.125 above the
// line (negative); a target straight ahead is reached by no circle, radius 0.
// An arc with FINish, a radius and an end of which only x is known, from a
// clockwise circle given by values: the arc's centre lies 15 from the
// circle's (13, sqrt 56), the arc starts where it touches the circle, and the
// circle is drawn through that point.
TEST_F(HostTest, ArcWithAFinishAndOneEndCoordinateStartsOnACircle)
{
    start({"--new", "--cmd", "FCC (0,0) -10 TOX 18 FINish 90 RADius 5", "--cmd", "LISt COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("     8.67     4.99     8.67     4.99    62.83     0.00     0.00   -10.00"), std::string::npos)
        << out;
    EXPECT_NE(out.find("     8.67     4.99    18.00     7.48    13.10    13.00     7.48     5.00"), std::string::npos)
        << out;
}

TEST_F(HostTest, ScatptGivesTheArcRadiusOrZeroStraightAhead)
{
    start({"--new", "--eval", "SCATPT((0,0),(6,4),0,(3,1))", "--eval", "SCATPT((0,0),(10,0),0,(5,3))"});
    finish();
    const std::string out = read("out");
    EXPECT_NE(out.find("SCATPT((0,0),(6,4),0,(3,1)) = -3.125"), std::string::npos) << out;
    EXPECT_NE(out.find("SCATPT((0,0),(10,0),0,(5,3)) = 0\n"), std::string::npos) << out;
}

// A processed copy whose stage misses the variable it is set up from stops
// with the code that names the variable and a text that says which stage
// needs it; nothing is copied.
TEST_F(HostTest, AStageWithoutItsVariableSaysWhichVariableAndCopiesNothing)
{
    struct Case {
        std::string stage, err;
    };
    const Case cases[] = {
        {"TACK", "kvdhost: PV&STE Process variable &STEP not present"},
        {"CC4", "kvdhost: PVTW4  Process variable TW4 not present"},
        {"CC1", "kvdhost: PVTW1  Process variable TW1 not present"},
        {"CC4", "kvdhost: PVTW2  Process variable TW2 not present"},
        {"CC4", "kvdhost: PVCGAP Process variable CGAP not present"},
    };
    const std::vector<std::string> sets[] = {{}, {}, {}, {"SET TW4 = 3", "SET TW1 = 1"},
                                             {"SET TW4 = 3", "SET TW1 = 1", "SET TW2 = 0"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> args{"--new"};
        for (const std::string& s : sets[i]) {
            args.push_back("--cmd");
            args.push_back(s);
        }
        for (const std::string& s : {std::string("FROm 0 0 TO 50 0"), "COPy ALL PROcess " + c.stage + " BY 0 100",
                                     std::string("LISt ALL COOrd")}) {
            args.push_back("--cmd");
            args.push_back(s);
        }
        start(args);
        finish();
        EXPECT_EQ(read("err").substr(0, c.err.size()), c.err) << c.stage << ": " << read("err");
        EXPECT_EQ(read("out").find("100.00    50.00   100.00"), std::string::npos) << c.stage << ": " << read("out");
    }
}

// A gap, tack or cutback width below zero is out of range: the command says
// "UIDVAL" and the design lists as before it. A negative BRIADD width used to
// empty the line's bridges, BRIADD SPLIT cut the line into pieces, BRIdge
// spread the old width again and SHORTCRE LENgth lengthened the crease; the
// tack commands did nothing and said nothing.
TEST_F(HostTest, NegativeGapAndCutbackWidthsAreRefused)
{
    struct Case {
        std::vector<std::string> design;
        std::string statement;
    };
    const std::vector<std::string> bridged = {"FROm 0 0 TO 100 0", "BRIADD (:,2) POSition 30 0 WIDth 2",
                                              "BRIADD (:,2) POSition 70 0 WIDth 2",
                                              "NICKADD (:,2) POSition 10 0 NICKWIDTH 1"};
    const std::vector<std::string> crease = {"FROm 0 0 TO 10 0 TYPe 2"};
    const std::vector<std::string> tack = {"FROm 0 0 TO 100 0 TYPe 103"};
    const Case cases[] = {
        {bridged, "BRIADD (:,2) POSition 50 0 WIDth -5"},
        {bridged, "BRIADD (:,2) SPLIT POSition 50 0 WIDth -1"},
        {bridged, "BRIMOVE (:,2) FROm 30 0 POSition 50 0 WIDth -2"},
        {bridged, "NICKADD (:,2) POSition 50 0 NICKWIDTH -1"},
        {bridged, "BRIdge (:,2) BRIdge 3 WIDth -1"},
        {crease, "SHORTCRE LENgth -3"},
        {crease, "SHORTCRE BRIWIDTH -2"},
        {tack, "TACKADD (:,2) POSition 50 0 WIDth -4"},
        {tack, "TACKDEL 50 0 GAP -1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--new"};
        for (const std::string& s : c.design) {
            args.push_back("--cmd");
            args.push_back(s);
        }
        std::vector<std::string> before = args;
        before.insert(before.end(), {"--cmd", "LISt ALL"});
        start(before);
        ASSERT_EQ(finish(), 0) << c.statement << ": " << read("err");
        const std::string listed = read("out");
        args.insert(args.end(), {"--cmd", c.statement, "--cmd", "LISt ALL"});
        start(args);
        finish();
        EXPECT_EQ(read("err").substr(0, 15), "kvdhost: UIDVAL") << c.statement << ": " << read("err");
        EXPECT_EQ(read("out"), listed) << c.statement;
    }
}

}  // namespace

namespace {

// A stage variable the message file has no line for is still named: the
// grain rule of CC1 (WGAL given) needs BAS1, and its code comes with the
// process-variable text the kernel gives every "PV" code.
TEST_F(HostTest, AMissingStageVariableWithoutAFileLineIsNamedByItsCode)
{
    start({"--new", "--cmd", "SET WGAL = 20", "--cmd", "SET TW1 = 1", "--cmd", "FROm 0 0 TO 50 0", "--cmd",
           "COPy ALL PROcess CC1 BY 0 100"});
    EXPECT_NE(finish(), 0);
    const std::string want = "kvdhost: PVBAS1 Process variable BAS1 not present";
    EXPECT_EQ(read("err").substr(0, want.size()), want) << read("err");
}

}  // namespace

namespace {

// The crease-channel stage cuts a channel along a crease that crosses a box:
// tool 4 leaves each crease end, runs straight along the crease at the
// channel depth (3 beside the crease's 3 wide end pieces) and comes back,
// on both sides; the closing tangent join keeps those straight sides and
// does not fold them with their fillets into one shallow arc.
TEST_F(HostTest, ACreaseChannelRunsStraightAlongTheCreaseAtItsDepth)
{
    start({"--new", "--cmd", "SET TW4 = 3", "--cmd", "SET TW1 = 1", "--cmd", "SET TW2 = 0", "--cmd", "SET CGAP = 6",
           "--cmd", "FROm 0 0 TO 120 0", "--cmd", "TO 120 80", "--cmd", "TO 0 80", "--cmd", "TO 0 0", "--cmd",
           "FROm 60 0 TO 60 80 TYPe 2", "--cmd", "COPy ALL PROcess CC4 BY 0 200", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("    54.00   274.24    54.00   205.76    68.47 V"), std::string::npos) << out;
    EXPECT_NE(out.find("    66.00   205.76    66.00   274.24    68.47 ^"), std::string::npos) << out;
}

}  // namespace

namespace {

// A type-1 cut 3.5 beside the crease end's connection (depth 3, relief
// angles -55 degrees on a 100 by 60 die) is nearer than depth / 0.85, so the
// depth becomes 0.85 * 3.5 = 2.975: the straight middle runs at x = 47 - 2.975
// and its corners get the least fillet radius 3.175 (half the depth is less).
// Two creases 8 apart on the same edges get a curved notch between their end
// pieces: relief angles 0.52219 (free angle 90 degrees cut back by the
// closeness of the ends), offsets 2.60025 along and 1.49622 across, the notch
// corner (54, 0.66166) filleted with radius 0.38289.
TEST_F(HostTest, ToolFourConnectionsKeepClearOfCutsAndNotchCloseEnds)
{
    const std::vector<std::string> die = {"--new", "--cmd", "SET TW4 = 3", "--cmd", "SET TW1 = 1", "--cmd",
                                          "SET TW2 = 0", "--cmd", "SET CGAP = 6", "--cmd", "FROm 0 0 TO 100 0 TYPe 1",
                                          "--cmd", "TO 100 60", "--cmd", "TO 0 60", "--cmd", "TO 0 0", "--cmd",
                                          "FROm 50 0 TO 50 60 TYPe 2"};
    std::vector<std::string> args = die;
    for (const char* c : {"FROm 43.5 20 TO 43.5 40 TYPe 1", "COPy ALL PROcess CC4 BY 0 200", "LISt ALL COOrd"}) {
        args.push_back("--cmd");
        args.push_back(c);
    }
    start(args);
    EXPECT_EQ(finish(), 0) << read("err");
    std::string out = read("out");
    EXPECT_NE(out.find("    44.03   256.26    44.03   203.74    52.53 V"), std::string::npos) << out;
    EXPECT_NE(out.find("    45.38   258.86    44.03   256.26     3.05    47.20   256.26     3.17"), std::string::npos)
        << out;

    args = die;
    for (const char* c : {"FROm 58 0 TO 58 60 TYPe 2", "COPy ALL PROcess CC4 BY 0 200", "LISt ALL COOrd"}) {
        args.push_back("--cmd");
        args.push_back(c);
    }
    start(args);
    EXPECT_EQ(finish(), 0) << read("err");
    out = read("out");
    EXPECT_NE(out.find("    53.00   200.00    53.79   200.52     0.95 /"), std::string::npos) << out;
    EXPECT_NE(out.find("    53.79   200.52    54.21   200.52     0.45    54.00   200.20    -0.38"), std::string::npos)
        << out;
    EXPECT_NE(out.find("    54.21   200.52    55.00   200.00     0.95 \\"), std::string::npos) << out;
}

}  // namespace

namespace {

// A type-3 crease (43.5, 30)-(4, 30) beside the connection down the left of
// a 100 by 60 die sends it around the crease: the hull over the crease's ends
// is trimmed by 0.79375 while it stays clear of the corridor along the
// outline. The fourth trim would cross it, so the hull of three trims is kept
// (radius 2.38 about the crease end (4, 30)) and its corners with it: the
// line under the crease runs at y = 30 - 3 * 0.79375 = 27.62 all the way, not
// pulled down towards the dropped trim's corner.
TEST_F(HostTest, AToolFourPathAroundACreaseKeepsTheCornersOfTheHullItKeeps)
{
    start({"--new", "--cmd", "SET TW4 = 3", "--cmd", "SET TW1 = 1", "--cmd", "SET TW2 = 0", "--cmd", "SET CGAP = 6",
           "--cmd", "FROm 0 0 TO 100 0 TYPe 1", "--cmd", "TO 100 60", "--cmd", "TO 0 60", "--cmd", "TO 0 0", "--cmd",
           "FROm 50 0 TO 50 60 TYPe 2", "--cmd", "FROm 43.5 30 TO 4 30 TYPe 3", "--cmd",
           "COPy ALL PROcess CC4 BY 0 200", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("     3.19   232.24     4.00   227.62     6.66     4.00   230.00     2.38"), std::string::npos)
        << out;
    // The row that starts at (4.00, 227.62): line number, start, end.
    std::istringstream lines(out);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        float number = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!(row >> number >> x1 >> y1 >> x2 >> y2)) continue;
        if (std::fabs(x1 - 4.0f) > 0.001f || std::fabs(y1 - 227.62f) > 0.001f) continue;
        found = true;
        EXPECT_GT(x2, 30.0f) << line;
        EXPECT_NEAR(y2, 227.62f, 0.011f) << line;
    }
    EXPECT_TRUE(found) << out;
}

}  // namespace

namespace {

// The tool-path outline stage round a tool-3 arc as wide as the tool (radius
// 2, TW3 = 4): the right side is the arc of radius 4, the left side has no
// piece (radius 0), and both caps of radius 2 are there, the one at the end
// from (0, 104) to the centre (0, 100) and the one at the start from the
// centre to (4, 100), so that the outline closes.
TEST_F(HostTest, AToolPathArcAsWideAsItsToolGetsAClosedOutline)
{
    start({"--new", "--cmd", "SET TW3 = 4", "--cmd", "FROm 2 0 RADius 2 TO 0 2 TYPe 40 POIntage 3", "--cmd",
           "COPy ALL PROcess TOOl BY 0 100", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("     4.00   100.00     0.00   104.00     6.28     0.00   100.00     4.00"), std::string::npos)
        << out;
    EXPECT_NE(out.find("     0.00   104.00     0.00   100.00     6.28     0.00   102.00     2.00"), std::string::npos)
        << out;
    EXPECT_NE(out.find("     0.00   100.00     4.00   100.00     6.28     2.00   100.00     2.00"), std::string::npos)
        << out;
}

}  // namespace

namespace {

// A tool width is read as "&TW3" before "TW3": with "&TW3" = 4 beside
// TW3 = 8 the straight path of tool 3 gets the outline of radius 2, its sides
// at y 98 and 102 and its caps of radius 2 about its ends.
TEST_F(HostTest, AToolPathOutlineTakesTheAmpersandToolWidthFirst)
{
    start({"--new", "--cmd", "DEFine &TW3", "--cmd", "SET &TW3 = 4", "--cmd", "SET TW3 = 8", "--cmd",
           "FROm 0 0 TO 10 0 TYPe 40 POIntage 3", "--cmd", "COPy ALL PROcess TOOl BY 0 100", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    for (const char* row : {"     0.00    98.00    10.00    98.00    10.00 >",
                            "    10.00    98.00    10.00   102.00     6.28    10.00   100.00     2.00",
                            "    10.00   102.00     0.00   102.00    10.00 <",
                            "     0.00   102.00     0.00    98.00     6.28     0.00   100.00     2.00"})
        EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
}

}  // namespace

namespace {

// The fill stage on a 100 square with passes 10 wide without overlap and a
// fill width of 20: the plan gives three passes (centre lines 5, 15 and 25
// inside) with the second bounding the hatch; the hatch lines are 20 apart
// from the top of that pass (y 285 lies on its edge and is clipped away), so
// 265, 245 and 225 remain, each from 15 to 85.
TEST_F(HostTest, AFillMakesItsPassesAndHatchesInsideTheBoundaryPass)
{
    start({"--new", "--cmd", "SET PKW = 10", "--cmd", "SET PKOL = 0", "--cmd", "SET PFW = 20", "--cmd", "SET PFOL = 0",
           "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 100", "--cmd", "TO 0 100", "--cmd", "TO 0 0", "--cmd",
           "COPy ALL PROcess FILl BY 0 200", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    for (const char* row : {"     5.00   205.00    95.00   205.00    90.00 >", "    15.00   215.00    85.00   215.00    70.00 >",
                            "    25.00   225.00    75.00   225.00    50.00 >", "    15.00   265.00    85.00   265.00    70.00 >",
                            "    15.00   245.00    85.00   245.00    70.00 >", "    15.00   225.00    85.00   225.00    70.00 >"})
        EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    EXPECT_EQ(out.find("   285.00    85.00   285.00    70.00 >"), std::string::npos) << out;
    EXPECT_EQ(out.find("    35.00   235.00"), std::string::npos) << out;
}

}  // namespace

namespace {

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
    const std::vector<std::string> square = {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0"};
    const std::vector<std::string> group_then_line = {"FROm 0 0 TO 10 0", "TO 10 10",
                                                      "GROUP (:,2)..(:,3) ITEMREF (:,50)", "FROm 20 0 TO 30 0"};
    const std::vector<std::string> dimension_group_line = {"FROm 0 0 TO 10 0", "FROm 0 10 TO 10 10",
                                                           "DIStance (:,2) (:,3)",
                                                           "GROUP (:,2)..(:,3) ITEMREF (:,50)", "FROm 20 0 TO 30 0"};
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
        // DELete of a range that reaches an include is refused; it noted the
        // lines it had queued before the include and failed with a step.
        {"DELete of a range reaching an include", {"FROm 0 0 TO 10 0", "INClude 'box.kvd' BY 50 50"},
         {"TO 10 10", "DELete (:,2)..(:,4)"}, 1, 1},
        // HOLEs GRAPHics without a group rebuilds the design's root into
        // loop sections; the root has no line of its own to note, and the
        // rebuild went unrecorded.
        {"HOLEs GRAPHics of the root", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0"}, {"HOLEs GRAPHics"}, 1, 0},
        // DELete of a range that holds a placed design fails with UISWRT; it
        // noted the lines before the include and failed with a step.
        {"DELete across a placed design",
         {"FROm 0 0 TO 10 0", "TO 10 10", "INClude 'PART.KVD' POSition 50 0", "FROm 20 0 TO 30 0"},
         {"TO 30 10", "DELete (:,2)..(:,5)"}, 1, 1},
        // A changing scan refused a reference into a placed design only when
        // it came to it, after noting the lines of the references before:
        // TRAnsform failed with a step that changed nothing.
        {"TRAnsform reaching a placed design", {"FROm 0 0 TO 10 0", "INClude 'PART.KVD' POSition 50 0"},
         {"TO 10 10", "TRAnsform (:,2) (:PARTKVD,2) BYX 5"}, 1, 1},
        // DELete of one line named twice (or a range and a line in it) set
        // the line aside twice: the second noted and freed it again.
        {"DELete of a line named twice", {"FROm 0 0 TO 10 0", "TO 10 10"}, {"DELete (:,2) (:,2)"}, 1, 0},
        {"DELete of a range and a line in it", {"FROm 0 0 TO 10 0", "TO 10 10"}, {"DELete (:,2)..(:,3) (:,3)"}, 1, 0},
        // GROUP took its lines out before ITEMREF's line or path failed.
        {"GROUP to ITEMREF line 0", {"FROm 0 0 TO 10 0"}, {"TO 10 10", "GROUP (:,2) ITEMREF (:,0)"}, 1, 1},
        {"GROUP to an ITEMREF of no section", {"FROm 0 0 TO 10 0"},
         {"TO 10 10", "GROUP (:,2) ITEMREF (:NOSUCH,70)"}, 1, 1},
        // TRAnsform FONt of a single line renumbered it to line 1, which
        // UNDO left; of a single group it dissolved the group.
        {"TRAnsform FONt of one line", {"FROm 0 0 TO 10 0", "TO 10 10"}, {"TRAnsform (:,3) FONt 1"}, 1, 0},
        // HOLEs at the top takes the root as its group, which was noted by
        // a line of no section: UNDO left its loops built.
        {"HOLEs COOrd at the top", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0"}, {"HOLEs COOrd"}, 1, 0},
        {"STROKE at the top", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0"}, {"STROKE"}, 1, 0},
        // SPLINEARC put its lines and arcs in without recording them.
        {"SPLINEARC", {"FROm 0 0 TO 10 0"}, {"SPLINEARC 0 0 10 20 30 20 40 0"}, 1, 0},
        {"TRAnsform FONt of one group", {"FROm 0 0 TO 10 0", "TO 10 10", "GROUP (:,2)..(:,3) ITEMREF (:,50)"},
         {"TRAnsform (:,50) FONt 1"}, 1, 0},
        // HOLEs on the root section (no references, no SECtion) noted the
        // root's entry in its parent, which it has none of: nothing was
        // recorded, whatever the mode.
        {"HOLEs of the root", square, {"HOLEs"}, 1, 0},
        {"HOLEs KEEp of the root", square, {"HOLEs KEEp"}, 1, 0},
        {"HOLEs NOGROUP of the root", square, {"HOLEs NOGROUP"}, 1, 0},
        {"HOLEs BOTtom of the root", group_and_texts, {"HOLEs BOTtom"}, 1, 0},
        // CHECK writes its outlines into the view's section, which went
        // unrecorded.
        {"HOLEs CHECK of an open chain", {"FROm 0 0 TO 100 0", "TO 100 100"}, {"HOLEs CHECK"}, 1, 0},
        {"HOLEs CHECK of a group", group_and_texts, {"HOLEs (:G50,1) CHECK"}, 1, 0},
        // SELection freed the loop builder's work tree a second time.
        {"HOLEs SELection", square, {"HOLEs SELection"}, 1, 0},
        // DS of one name that finds a placed design deleted its placement
        // without a note: UNDO did not give the placed design back.
        {"DS of a placed design", {"FROm 0 0 TO 10 0", "INClude 'PART.KVD' POSition 50 0"}, {"DS PARTKVD"}, 1, 0},
        // A regrouping copy at a line just below the next takes the view's
        // step past it, among the section's lines; it noted only the line it
        // started at, and UNDO left the other copies.
        {"DUPlicate REGROUP among the section's lines", {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0", "ITEm 2.99"},
         {"DUPlicate (:,2)..(:,5) REGROUP"}, 1, 0},
        // The third DUPlicate puts its copies on both sides of the section
        // it copies; it noted the lines from its first copy to its last, and
        // UNDO deleted that section with them.
        {"DUPlicate around a line it copies", {"DL NICKWIDTH 45 360"}, {"DUPlicate", "DUPlicate", "DUPlicate"}, 3, 0},
        // A bezier copied with CONVLP5 becomes several arcs: the current
        // line was left on one of them, where the next copy and the next
        // line were put beside lines already there.
        {"DUPlicate CONVLP5 of a bezier twice",
         {"BEZier FROm 0 0 CONTROL1 10 20 CONTROL2 20 -20 TO 30 0", "FROm 0 0 TO 10 0"},
         {"DUPlicate (:,2)..(:,3) CONVLP5", "DUPlicate (:,2)..(:,3) CONVLP5", "FROm 0 0 TO 5 5"}, 3, 0},
        // GROUP of the lines of a section below the view's put the group at
        // the line that section's emptying left the view at, in the view's
        // own section, where the line was taken: UNDO took both away.
        {"GROUP SECtion of a section below the view", {"FROm 0 0 TO 10 0"}, {"GROUP SECtion :S", "GROUP ORIent 3"},
         2, 0},
        // OKNIFE cut the placed design's line where a line of the design
        // crosses it, and UNDO wrote the pieces into the design's root.
        {"OKNIFE across a placed design", {"FROm 0 0 TO 10 0", "INClude 'PART.KVD' POSition 50 0"},
         {"FROm 55 -5 TO 55 5", "OKNIFE"}, 2, 0},
        // GROUP took a group that congruent tracking held lines of out of
        // its section and freed it; the next GROUP's change hook replayed
        // the tracked lines from the freed group. Regrouped under its own
        // name, UNDO freed the group that tracking had found again.
        {"GROUP of a tracked group, then GROUP", group_then_line, {"BEGINCONG", "GROUP (:,50)", "GROUP (:,51)"}, 3,
         0},
        {"GROUP of a tracked group by its name, UNDO, DELete", group_then_line,
         {"BEGINCONG", "GROUP (:,50) SNAme G50", "UNDO", "DELete (:,51)"}, 2, 0},
        // A regrouping copy scaled to nothing lays its dimension out with no
        // room for the text; that code ended the scan and was taken for a
        // lack of line numbers: the copy was wrapped in a section on line
        // 100, where the design's :S stands, and refused or left there.
        {"DUPlicate REGROUP SCAle 0 of a dimension", dimension_group_line, {"DUPlicate REGROUP SCAle 0"}, 1, 0},
        // With too few free lines around the current line the copy goes into
        // a section of its own, which was put on line 100 as well; it now
        // takes the next free line, and the next line drawn the one after.
        {"DUPlicate REGROUP among too few free lines",
         {"FROm 0 0 TO 10 0", "TO 10 10", "ITEm 2.01", "COPy (:,2) BY 1 0 TIMes 97", "ITEm 3.01",
          "COPy (:,3) BY 1 0 TIMes 10", "ITEm 2.98"},
         {"DUPlicate REGROUP", "FROm 0 0 TO 1 1"}, 2, 0},
    };
    // The designs that the DELete cases place.
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "box.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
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

// A regrouping copy scaled to nothing copies every entry: the dimension,
// whose text then has no room, and the group and the line after it, which
// the copy used to lose, each on the next free line after the design.
TEST_F(HostTest, ARegroupedCopyScaledToNothingKeepsTheEntriesAfterADimension)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "FROm 0 10 TO 10 10", "--cmd", "DIStance (:,2) (:,3)",
           "--cmd", "GROUP (:,2)..(:,3) ITEMREF (:,50)", "--cmd", "FROm 20 0 TO 30 0", "--cmd",
           "DUPlicate REGROUP SCAle 0", "--cmd", "LISt ALL"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_EQ(item_rows(out, ":G50").size(), 2u) << out;
    EXPECT_EQ(item_rows(out, ":G51").size(), 2u) << out;
    EXPECT_NE(out.find(" 52.00  1  0.00   90    0   0.00   0 Dist"), std::string::npos) << out;
    EXPECT_NE(out.find(" 54.00  1  2   0           0.00"), std::string::npos) << out;
}

// DUPlicate with CONVLP5 copies through the item collector. A placed design
// in the range is copied as a placement of the same file, which brings its
// own lines: its content was copied as well, numbered on from the range's
// last copy (up to the last line, where every further line took the same
// number) and put into the placed copy. Copies that do not fit between the
// current line and the next line are refused with UILSPA: they were numbered
// into other free lines, which UNDO did not take back.
TEST_F(HostTest, ACollectedCopyPlacesTheSameDesignAndRefusesLinesThatDoNotFit)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> design = {"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10",
                                             "--cmd", "INClude 'PART.KVD' POSition 50 0"};
    // At the top and next to the last line, where the numbers ran out.
    for (const char* at : {"ITEm 50", "ITEm 299"}) {
        std::vector<std::string> args = design;
        args.insert(args.end(), {"--cmd", at, "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
                                 "DUPlicate (:,2)..(:,4) CONVLP5", "--cmd", "LISt ALL COOrd OUTput 'made.txt'",
                                 "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        start(args);
        EXPECT_EQ(finish(), 0) << at << ": " << read("err");
        const std::string made = read("MADE.TXT");
        const std::vector<std::string> placed = item_rows(made, ":PARTKVD");
        ASSERT_EQ(placed.size(), 2u) << made;
        EXPECT_EQ(item_rows(made, ":PARTKVD2"), placed) << at << ": " << made;
        EXPECT_NE(made.find("Contents of :PARTKVD2 in file PART.KVD"), std::string::npos) << made;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << at;
    }
    // Room for one line of the two: refused, the design as it was.
    std::vector<std::string> args = design;
    args.insert(args.end(), {"--cmd", "ITEm 300", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
                             "DUPlicate (:,2)..(:,3) CONVLP5", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    start(args);
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("UILSPA"), std::string::npos) << read("err");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// Changes the undo journal must find its way back to: inside sections
// without a name (GROUP without SNAme makes them; a path cannot name them),
// sections that an ITEMREF or a MOVEOVER makes in passing, and the root
// section's own class and stroke, which HOLEs sets when it builds the root.
// UNDO once per statement gives back the listing from before them, and the
// statements run again after it list as they did the first time (what UNDO
// left behind, such as a root still marked as built, changes what they do).
TEST_F(HostTest, UndoFindsSectionsWithoutANameLabelledSectionsAndTheRootsHeader)
{
    struct Case {
        const char* what;
        std::vector<std::string> design;
        std::vector<std::string> run;
    };
    const std::vector<std::string> lines = {"FROm 0 0 TO 10 0", "TO 10 10", "TO 0 10", "TO 0 0", "FROm 20 0 TO 30 0"};
    const std::vector<std::string> square = {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0"};
    const Case cases[] = {
        // The group's lines were recorded under the path of the root: UNDO
        // put them back into the root, over its own lines.
        {"ORIgin inside a group without a name", lines, {"GROUP (:,2)..(:,3)", "ORIgin BYX 5"}},
        {"two groups without a name", lines, {"GROUP (:,2)..(:,3)", "GROUP (:,4)..(:,5)", "ORIgin BYX 5"}},
        // The labelled section U1 that the ITEMREF made was not recorded.
        {"ITEMREF to a labelled section not made yet", {"FROm 0 0 TO 10 0"},
         {"ARRow FROm 0 0 TO 10 10 ITEMREF (:U1,70)"}},
        {"ITEMREF to a lower labelled section", {"FROm 0 0 TO 10 0"}, {"FROm 5 5 TO 6 6 ITEMREF (:C3,2)"}},
        // MOVEOVER made the section of its POSition path without noting it.
        {"MOVEOVER to a new section", {"FROm 0 0 TO 10 0", "TO 10 10"}, {"MOVEOVER (:,3) POSition 'AB'"}},
        {"MOVEOVER to a POSition without a text", {"FROm 0 0 TO 10 0", "TO 10 10"},
         {"MOVEOVER (:,3) POSition 75 100"}},
        // HOLEs gives the root the class and stroke of a built group, which
        // no record held: after UNDO a second HOLEs found it built.
        {"HOLEs of the root", square, {"HOLEs"}},
    };
    // Coordinates, and the classes and strokes of the sections.
    const auto listings = [](std::vector<std::string>* args, const std::string& name) {
        args->insert(args->end(), {"--cmd", "LISt ALL COOrd OUTput '" + name + "c.txt'", "--cmd",
                                   "LISt ALL OUTput '" + name + "s.txt'"});
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& d : c.design)
            args.insert(args.end(), {"--cmd", d});
        listings(&args, "before");
        for (const std::string& r : c.run)
            args.insert(args.end(), {"--cmd", r});
        listings(&args, "done");
        for (size_t i = 0; i < c.run.size(); ++i)
            args.insert(args.end(), {"--cmd", "UNDO"});
        listings(&args, "undone");
        for (const std::string& r : c.run)
            args.insert(args.end(), {"--cmd", r});
        listings(&args, "again");
        start(args);
        EXPECT_EQ(finish(), 0) << c.what << ": " << read("err");
        EXPECT_NE(read("DONEC.TXT"), read("BEFOREC.TXT")) << c.what;
        for (const char* kind : {"C.TXT", "S.TXT"}) {
            EXPECT_EQ(read(std::string("UNDONE") + kind), read(std::string("BEFORE") + kind)) << c.what;
            EXPECT_EQ(read(std::string("AGAIN") + kind), read(std::string("DONE") + kind)) << c.what;
        }
    }
}

// HOLEs KEEp and LONG name each loop by its part in the drawing: a square
// outline with a hole drawn clockwise, a stick from the outline inward (taken
// into the outline), a line loose inside and an open line outside. KEEp
// sorts them into INSIDE (the hole), NONLOOPS (the loose line and the open
// one) and OUTSIDEN (the outline, open lines being left); the hole came out
// as a second outline in OUTSIDEN, as the walk traces every loop the same
// way round. LONG walks the lines there and back and writes the loops as
// they are: the hole H, the lines N, the outline F.
TEST_F(HostTest, HolesKeepAndLongNameTheHoleTheLinesAndTheOutline)
{
    const std::vector<std::string> drawing = {"FROm 0 0 TO 100 0",   "TO 100 100",         "TO 0 100",
                                              "TO 0 0",              "FROm 40 40 TO 40 60", "TO 60 60",
                                              "TO 60 40",            "TO 40 40",           "FROm 0 50 TO 30 50",
                                              "FROm 70 20 TO 90 20", "FROm 120 0 TO 150 0"};
    const struct {
        const char* mode;
        std::vector<std::string> sections;
    } cases[] = {
        {"KEEp", {":INSIDE", ":INSIDE:H1", ":NONLOOPS", ":NONLOOPS:N1", ":NONLOOPS:N2", ":OUTSIDEN", ":OUTSIDEN:F1"}},
        {"LONG", {":H1", ":N2", ":N3", ":F4"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& d : drawing)
            args.insert(args.end(), {"--cmd", d});
        args.insert(args.end(), {"--cmd", std::string("HOLEs ") + c.mode, "--cmd", "LISt ALL"});
        start(args);
        ASSERT_EQ(finish(), 0) << c.mode << ": " << read("err");
        std::vector<std::string> got;
        const std::string out = read("out");
        const std::string head = "Contents of ";
        for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
            const std::string name = out.substr(at + head.size(), out.find(' ', at + head.size()) - at - head.size());
            if (name != ":" && std::find(got.begin(), got.end(), name) == got.end())
                got.push_back(name);
        }
        EXPECT_EQ(got, c.sections) << c.mode << "\n" << out;
    }
}

// TRAnsform FONt of one line or of one group changes neither the line's
// number nor the group; a failed DELete or GROUP leaves every line.
TEST_F(HostTest, TransformFontKeepsAGroupAndAFailedDeleteOrGroupKeepsItsLines)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "GROUP (:,2)..(:,3) ITEMREF (:,50)",
           "--cmd", "FROm 0 20 TO 10 20", "--cmd", "INClude 'PART.KVD' POSition 50 0", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "TRAnsform (:,50) FONt 1", "--cmd", "TRAnsform (:,51) FONt 1",
           "--cmd", "DELete (:,50)..(:,52)", "--cmd", "GROUP (:,51) ITEMREF (:,0)", "--cmd",
           "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 1) << read("err");
    EXPECT_NE(read("err").find("UISWRT"), std::string::npos) << read("err");
    EXPECT_NE(read("err").find("UILINV"), std::string::npos) << read("err");
    EXPECT_NE(read("BEFORE.TXT").find("Contents of :G50 "), std::string::npos) << read("BEFORE.TXT");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// An ELLipse of more arcs than its section has lines (a flat one, or a STEp
// above 300) is refused with UILFUL and makes nothing: a flat one made the
// step rule's 100000 arcs, whose wrapped line numbers piled up so deep that
// the saved design overflowed the stack when it was opened.
TEST_F(HostTest, AnEllipseOfMoreArcsThanLinesIsRefused)
{
    for (const char* cmd : {"ELLipse BY 0 50", "ELLipse BY 20 10 STEp 301"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", cmd,
               "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 1) << cmd;
        EXPECT_NE(read("err").find("UILFUL"), std::string::npos) << cmd << ": " << read("err");
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << cmd;
    }
    start({"--new", "--cmd", "ELLipse BY 20 10 STEp 300", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("300.00 "), std::string::npos);
}

// A negative rule type (TYPe takes a signed value) is saved and opened again
// as it was, on a line, a text and a construction line; it came back as 256
// plus the type.
TEST_F(HostTest, NegativeRuleTypesOpenAgainAsTheyWereSaved)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0 TYPe -1", "--cmd", "TEXt 'A' POSition 0 10 TYPe -2", "--cmd",
           "CONDIVide (:,2) TYPe -1", "--cmd", "FROm 0 0 TO 10 0 TYPe 255", "--cmd",
           "LISt ALL OUTput 'before.txt'", "--save", "neg.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "neg.kvd", "--cmd", "LISt ALL OUTput 'after.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    // Only the file name of the listing's section lines differs.
    auto without_names = [](std::string text) {
        for (size_t at = text.find(" in file "); at != std::string::npos; at = text.find(" in file ", at + 1))
            text.erase(at, text.find('\n', at) - at);
        return text;
    };
    const std::string before = read("BEFORE.TXT");
    EXPECT_NE(before.find(" -1 "), std::string::npos) << before;
    EXPECT_NE(before.find(" -2 "), std::string::npos) << before;
    EXPECT_EQ(without_names(read("AFTER.TXT")), without_names(before));
}

// GROUP of lines of a placed design is refused ("WILNON", a warning that
// kvdhost does not print) before anything moves: it took them out of the
// placed design, which the undo step of the host design does not hold.
TEST_F(HostTest, GroupOfAPlacedDesignsLinesIsRefused)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const char* runs[] = {"GROUP (:PARTKVD:S,2)", "GROUP (:PARTKVD,2)", "GROUP (:,2) (:PARTKVD:S,1)..(:PARTKVD:S,2)"};
    for (const char* run : runs) {
        start({"--new", "--cmd", "FROm 0 0 TO 50 50", "--cmd", "INClude 'PART.KVD' POSition 600 0", "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", run, "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 0) << run << ": " << read("err");
        EXPECT_NE(read("BEFORE.TXT").find("Contents of :PARTKVD:S:U"), std::string::npos) << run;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << run;
    }
}

// OKNIFE compares a placed design with the lines around it and reports the
// crossing, but cuts only the lines of the design that places it: the
// placed design keeps its line whole (it was cut in two, and UNDO wrote the
// pieces into the host design's root).
TEST_F(HostTest, OknifeCutsTheHostsLinesAtAPlacedDesignAndLeavesItWhole)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "INClude 'PART.KVD' POSition 50 0", "--cmd",
           "FROm 55 -5 TO 55 5", "--cmd", "OKNIFE", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("Crossed"), std::string::npos) << out;
    const size_t placed = out.rfind("Contents of :PARTKVD ");
    ASSERT_NE(placed, std::string::npos) << out;
    const size_t host = out.find("Contents of : ", placed);
    ASSERT_NE(host, std::string::npos) << out;
    const std::string in_placed = out.substr(placed, host - placed);
    EXPECT_NE(in_placed.find("    2.00    50.00     0.00    60.00     0.00    10.00 >"), std::string::npos) << out;
    EXPECT_EQ(in_placed.find("    2.01 "), std::string::npos) << out;
    EXPECT_NE(out.find("  4.00    55.00    -5.00    55.00     0.00     5.00 ^", host), std::string::npos) << out;
    EXPECT_NE(out.find("  4.01    55.00     0.00    55.00     5.00     5.00 ^", host), std::string::npos) << out;
}

// PARAGraph beside a group of lines (GROUP gives it class 1000, as a colour
// panel would have): the group is no panel of the paragraph and keeps its
// lines; the texts go into a new section of their own, and UNDO gives back
// the design as it was.
TEST_F(HostTest, ParagraphBesideAGroupKeepsTheGroupsLines)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "GROUP (:,2)..(:,3) ITEMREF (:,50)",
           "--cmd", "TEXt 'A' POSition 0 20 SIZe 5", "--cmd", "TEXt 'B' POSition 0 10 SIZe 5", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "PARAGraph SIZe 4", "--cmd",
           "LISt ALL COOrd OUTput 'mid.txt'", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string mid = read("MID.TXT");
    const size_t group = mid.find("Contents of :G50 ");
    ASSERT_NE(group, std::string::npos) << mid;
    const std::string in_group = mid.substr(group, mid.find("Contents of", group + 1) - group);
    EXPECT_NE(in_group.find("10.00     0.00    10.00    10.00"), std::string::npos) << mid;
    EXPECT_EQ(in_group.find("TEXT"), std::string::npos) << mid;
    EXPECT_NE(mid.find("Contents of :T"), std::string::npos) << mid;
    EXPECT_FALSE(read("BEFORE.TXT").empty());
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// Commands that put their lines into a new labelled section (BLEED, VARNISH,
// OFFLINES, a coloured text) and INClude's placed section: UNDO deletes that
// section's line and nothing else, at the top and inside a section, also
// where ITEMREF puts it. ORIgin moves a placed design by its placement: UNDO
// puts the placement back. HIDELAYER and SHOWLAYER empty a layer and set its
// class: UNDO gives back both, whatever the class was.
TEST_F(HostTest, SectionsThatCommandsMakeOrMoveAreTakenBackByUndo)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "part.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> square = {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0"};
    const std::vector<std::string> placed = {"FROm 0 0 TO 50 50", "INClude 'PART.KVD' POSition 600 0"};
    const std::vector<std::string> layer = {"GOLAYER 'A'", "FROm 0 0 TO 5 5", "SECtion B", "FROm 1 1 TO 2 2"};
    std::vector<std::string> in_section = {"SECtion A"};
    in_section.insert(in_section.end(), square.begin(), square.end());
    struct Case {
        const std::vector<std::string>* design;
        const char* run;
    };
    const Case cases[] = {
        {&square, "BLEED OFFset 3"},
        {&in_section, "BLEED OFFset 3"},
        {&square, "VARNISH 50 50"},
        {&in_section, "VARNISH 50 50"},
        {&square, "VARNISH 50 50 ITEMREF (:,90)"},
        {&square, "OFFLINES (:,2)..(:,5) OFFset 2"},
        {&square, "OFFLINES (:,2)..(:,5) OFFset 2 ITEMREF (:,90)"},
        {&in_section, "OFFLINES (:A,1)..(:A,4) OFFset 2"},
        {&square, "TEXt 'A' POSition 5 5 CMYK 10 20 30 40"},
        {&square, "INClude 'PART.KVD' POSition 600 0"},
        {&in_section, "INClude 'PART.KVD' POSition 600 0 TIMes 2 1 STEp 200"},
        {&square, "CONstruct CENter 0 0 RADius 10 ITEMREF (:,90)"},
        {&square, "ADDHOLE DIAMETER 10 DIAMETERY 30 POSITION 50 50"},
        {&placed, "ORIgin BYY -90"},
        {&layer, "HIDELAYER ITEm 1"},
        {&layer, "SHOWLAYER ITEm 1 CLAss 5"},
        {&square, "SHOWLAYER ITEm 0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& d : *c.design)
            args.insert(args.end(), {"--cmd", d});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", c.run, "--cmd",
                                 "LISt ALL COOrd OUTput 'made.txt'", "--cmd", "UNDO", "--cmd",
                                 "LISt ALL COOrd OUTput 'after.txt'"});
        start(args);
        EXPECT_EQ(finish(), 0) << c.run << ": " << read("err");
        EXPECT_NE(read("MADE.TXT"), read("BEFORE.TXT")) << c.run;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << c.run;
    }
}

// A copy or group whose ITEMREF names a line that is taken is refused with
// UILEXT before anything moves: the group's lines stayed out of the design,
// and a copy went into the section standing there, which UNDO then deleted.
TEST_F(HostTest, ACopyOrGroupOntoATakenLineIsRefusedAndChangesNothing)
{
    const char* runs[] = {"GROUP (:,2)..(:,3) ITEMREF (:,4)", "GROUP (:,2)..(:,3) ITEMREF (:S,1)",
                          "DUPlicate (:,2)..(:,4) ITEMREF (:,1) LINLEN 500 0", "VARNISH 50 50 ITEMREF (:,2)"};
    for (const char* run : runs) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 100", "--cmd", "TO 0 100", "--cmd",
               "TO 0 0", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", run, "--cmd",
               "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        EXPECT_EQ(finish(), 1) << run;
        EXPECT_NE(read("err").find("UILEXT"), std::string::npos) << run << ": " << read("err");
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << run;
        // UNDO takes back the last square line, nothing more.
        EXPECT_NE(read("UNDONE.TXT").find("Contents of :S"), std::string::npos) << run;
    }
}

// A traced path that runs along the middle of a line of a rubber section
// deletes that stretch: the cut renumbers the whole section while the
// double-line pass walks it, and the pass starts its walk again rather than
// reading the nodes the renumbering freed.
TEST_F(HostTest, ATracedPathCutsTheMiddleOutOfARubberLine)
{
    start({"--new", "--cmd", "SECtion RUBBER", "--cmd", "SECtion RT1", "--cmd", "FROm 0 0 TO 30 0", "--cmd",
           "FROm 0 5 TO 30 5", "--cmd", "FROm 0 9 TO 30 9", "--cmd", "FROm 0 12 TO 30 12", "--cmd",
           "FROm 40 0 TO 70 0", "--cmd", "OLD :", "--cmd", "MFOLLOW (10,0) LINETO (20,0) DELete", "--cmd",
           "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    const size_t rt = out.find("Contents of :RUBBER:RT1");
    ASSERT_NE(rt, std::string::npos) << out;
    const std::string section = out.substr(rt, out.find("Contents of", rt + 1) - rt);
    EXPECT_NE(section.find("    1.00     0.00     0.00    10.00     0.00    10.00 >"), std::string::npos) << section;
    EXPECT_NE(section.find("    2.00    20.00     0.00    30.00     0.00    10.00 >"), std::string::npos) << section;
    EXPECT_EQ(section.find("30.00     0.00    30.00"), std::string::npos) << section;
}

// The cut numbers the rubber section anew. It was noted as the cut lines
// and the section's entry as new, so UNDO deleted the whole section; the
// whole section is noted now, and UNDO and REDO give back each state.
TEST_F(HostTest, UndoOfACutInARubberSectionGivesTheSectionBack)
{
    start({"--new", "--cmd", "SECtion RUBBER", "--cmd", "SECtion RT1", "--cmd", "FROm 0 0 TO 30 0", "--cmd",
           "FROm 0 5 TO 30 5", "--cmd", "FROm 40 0 TO 70 0", "--cmd", "OLD :", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "MFOLLOW (10,0) LINETO (20,0) DELete", "--cmd",
           "LISt ALL COOrd OUTput 'cut.txt'", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'", "--cmd",
           "REDO", "--cmd", "LISt ALL COOrd OUTput 'redone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(item_rows(read("CUT.TXT"), ":RUBBER:RT1").size(), 4u) << read("CUT.TXT");
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("REDONE.TXT"), read("CUT.TXT"));
}

// SPLIT with ITEMREF puts the piece after the cut on the labelled line. The
// piece was freed while the line held it (a double free when the design
// went), and neither the cut nor the new line was noted, so UNDO took back
// the statement before. A taken ITEMREF line fails before the cut.
TEST_F(HostTest, ASplitIntoAnItemrefLineIsTakenBackByUndo)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "LISt ALL COOrd OUTput 'before.txt'",
           "--cmd", "SPLIT (:,2) POSition 5 0 ITEMREF (:,60)", "--cmd", "LISt ALL COOrd OUTput 'split.txt'", "--cmd",
           "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> split = item_rows(read("SPLIT.TXT"));
    ASSERT_EQ(split.size(), 3u) << read("SPLIT.TXT");
    EXPECT_EQ(split[0], "2.00     0.00     0.00     5.00     0.00     5.00 >");
    EXPECT_EQ(split[2], "60.00     5.00     0.00    10.00     0.00     5.00 >");
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));

    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "LISt ALL COOrd OUTput 'before.txt'",
           "--cmd", "SPLIT (:,2) POSition 5 0 ITEMREF (:,3)", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("UILEXT"), std::string::npos) << read("err");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// FOLlow along an open bezier walks its pieces to its end. The walk tested
// each next piece for running back over the first piece (not the one just
// walked), so at the bezier's end it walked back over it; without KEEp the
// path's there-and-back pieces cancelled and only the first piece was left.
TEST_F(HostTest, FollowingAnOpenBezierWalksItToItsEnd)
{
    for (const char* keep : {"", " KEEP"}) {
        start({"--new", "--cmd", "SECtion T", "--cmd", "BEZier FROm 0 0 CONTROL1 30 0 CONTROL2 30 30 TO 60 30", "--cmd",
               std::string("FOLlow FROm 0 0 AT 0 GAP 0.01") + keep, "--cmd", "LISt ALL COOrd"});
        ASSERT_EQ(finish(), 0) << read("err");
        const std::vector<std::string> rows = item_rows(read("out"), ":T");
        ASSERT_EQ(rows.size(), 4u) << keep << read("out");
        EXPECT_EQ(rows.front().substr(0, 40), "2.00     0.00     0.00    17.81     4.69") << keep;
        EXPECT_EQ(rows.back().substr(0, 40), "5.00    42.19    25.31    60.00    30.00") << keep;
    }
}

// A followed piece that turns at its target hands on the direction of the
// item it turns onto: the next piece of MFOLLOW starts from the T-joint up
// the stem. It started along the bar, walked on to the bar's end and back
// round to the stem.
TEST_F(HostTest, MfollowGoesOnInTheDirectionItTurnedToAtATarget)
{
    struct row {
        const char* statement;
        std::vector<std::string> rows;
    };
    const row rows[] = {
        {"MFOLLOW (0,0) LEFTTO (10,0) LEFTTO (10,10)",
         {"1.00     0.00     0.00    10.00     0.00    10.00 >", "2.00    10.00     0.00    10.00    10.00    10.00 ^"}},
        {"MFOLLOW (20,0) RIGHTTO (10,0) RIGHTTO (10,10)",
         {"1.00    20.00     0.00    10.00     0.00    10.00 <", "2.00    10.00     0.00    10.00    10.00    10.00 ^"}},
    };
    for (const row& r : rows) {
        start({"--new", "--cmd", "SECtion T", "--cmd", "FROm 0 0 TO 20 0", "--cmd", "FROm 10 0 TO 10 10", "--cmd",
               r.statement, "--cmd", "LISt ALL COOrd"});
        ASSERT_EQ(finish(), 0) << r.statement << read("err");
        EXPECT_EQ(item_rows(read("out"), ":T:F3"), r.rows) << r.statement << read("out");
    }
}

// The joined offset of COPy OFFset SN. An open chain's first item was joined
// to its last by an arc about the first item's start, from the far end's
// offset: an arc of radius 1 from (0,1) to (99,100), its end far off its
// circle; the outline now closes with a straight item there. The corner
// items of lines of rule type 0 kept the working type 299.
TEST_F(HostTest, OffsetCopiesCloseOpenChainsStraightAndKeepTypeZero)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 100", "--cmd", "COPy (:,2)..(:,3) BY 0 0 OFFset -1 SN",
           "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> rows = item_rows(read("out"));
    const std::vector<std::string> expected = {
        "2.00     0.00     0.00   100.00     0.00   100.00 >", "3.00   100.00     0.00   100.00   100.00   100.00 ^",
        "4.00    99.00     1.00     0.00     1.00    99.00 <", "5.00     0.00     1.00    99.00   100.00   140.01 /",
        "6.00    99.00   100.00    99.00     1.00    99.00 V"};
    EXPECT_EQ(rows, expected) << read("out");

    start({"--new", "--cmd", "FROm 0 0 TO 100 0 TYPe 0", "--cmd", "TO 100 100 TYPe 0", "--cmd", "TO 0 100 TYPe 0",
           "--cmd", "TO 0 0 TYPe 0", "--cmd", "COPy (:,2)..(:,5) BY 0 0 OFFset 1 SN", "--cmd", "LISt ALL"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> typed = item_rows(read("out"));
    ASSERT_EQ(typed.size(), 12u) << read("out");
    for (const std::string& row : typed) {
        std::istringstream in(row);
        std::string line, type;
        in >> line >> type;
        EXPECT_EQ(type, "0") << row;
    }
}

// AREa walks the section's items with a scan that hands each sub-section
// (a group here) as an item made for the caller, which it kept (a leak).
TEST_F(HostTest, TheAreaOfASectionWithAGroupLeaksNothing)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "TO 0 0", "--cmd", "GROUP (:,2)..(:,3)",
           "--cmd", "AREa DN"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err").find("LeakSanitizer"), std::string::npos) << read("err");
}

// & names declared at level 0 (typed, or left there by a REAd file, whose
// level hands its names to its parent) keep their values in the document's
// slots; level 0 never ends, so nothing released them, and a record's member
// index (or a text) was lost with the document's pages. EXEcute's level
// releases its own names at its end. The names read stay defined while the
// document lives; CLEar frees only the plain variables, so a record made
// before it takes D. after a REStore.
TEST_F(HostTest, LevelZeroAmpersandRecordsLeakNothing)
{
    std::ofstream(path("rec.cmd")) << "DEFine &R.\nDEFine &R.M\nSET &R.M=2\nDEFine &R.T$\nSET &R.T$='ab'\n";
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "a.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--new", "--cmd", "DEFine &A.", "--cmd", "DEFine &A.C."}, 0, ""},
        {{"--open", "a.kvd", "--cmd", "DEFine &A.", "--cmd", "DEFine &A.C.", "--cmd", "DEFine &A.D."}, 0, ""},
        {{"--new", "--cmd", "DEFine &A.", "--cmd", "DEFine &A.C.", "--cmd", "CLEar", "--cmd", "REStore 'a.kvd'",
          "--cmd", "DEFine &A.D.", "--cmd", "DEFine &A.D"},
         0, "  Workspace clear.\n Workspace restored.\n"},
        {{"--new", "--cmd", "REAd 'rec.cmd'", "--eval", "&R.M", "--print", "&R.T$"}, 0, "&R.M = 2\n&R.T$ = 'ab'\n"},
        {{"--new", "--cmd", "EXEcute 'rec.cmd'", "--cmd", "DEFine &R."}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        start(c.args);
        EXPECT_EQ(finish(), c.status) << shown << "\n" << read("err");
        EXPECT_EQ(read("out"), c.out) << shown;
        EXPECT_EQ(read("err").find("LeakSanitizer"), std::string::npos) << shown << "\n" << read("err");
    }
}

// The kind options of SAVe filter the items it writes and its transform
// options map them: with ARC only the arc of a line followed by an arc is
// saved, with BY 10 20 both are saved moved by (10, 20); the host's own
// --save after a command with a kind option still writes every item.
TEST_F(HostTest, SaveWritesTheItemsItsOptionsAcceptMappedByItsTransform)
{
    start({"--new", "--cmd", "FROm 0 0 TO 50 0", "--cmd", "RADius 25 TO 100 0", "--cmd", "SAVe 'arcs.kvd' ARC",
           "--cmd", "SAVe 'moved.kvd' BY 10 20", "--cmd", "LISt ARC", "--save", "all.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    // The rows of LISt ALL COOrd for the line (0,0)-(50,0) and the arc (50,0)-(100,0).
    const std::string line = "  2.00     0.00     0.00    50.00     0.00";
    const std::string arc = "  3.00    50.00     0.00   100.00     0.00";
    start({"--open", "arcs.kvd", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    std::string out = read("out");
    EXPECT_EQ(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find(arc), std::string::npos) << out;
    start({"--open", "all.kvd", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    out = read("out");
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find(arc), std::string::npos) << out;
    start({"--open", "moved.kvd", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    out = read("out");
    EXPECT_NE(out.find("  2.00    10.00    20.00    60.00    20.00"), std::string::npos) << out;
    EXPECT_NE(out.find("  3.00    60.00    20.00   110.00    20.00"), std::string::npos) << out;
}

// A 3D model file, known by its extension, is not read: REStore gives the
// document the empty section tree of a 3D workspace (FOLDED, UNFOLDED and the
// first design section D1 under it) whatever the file holds, here the bytes
// of a saved workspace with two lines.
TEST_F(HostTest, RestoringA3dModelFileGivesAnEmpty3dWorkspace)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--save", "two.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ifstream in(path("two.kvd"), std::ios::binary);
    std::ofstream(path("model.sat"), std::ios::binary) << in.rdbuf();
    start({"--new", "--cmd", "CLEar", "--cmd", "REStore 'model.sat'", "--cmd", "LISt ALL"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("FOLDED"), std::string::npos) << out;
    EXPECT_NE(out.find("UNFOLDED"), std::string::npos) << out;
    EXPECT_NE(out.find(" D1"), std::string::npos) << out;
    EXPECT_EQ(out.find("LINE"), std::string::npos) << out;
    EXPECT_EQ(out.find("restored"), std::string::npos) << out;
}

// REStore of a foreign file says which kind of file it read: the document
// takes the format code of its kind, not that of a workspace.
TEST_F(HostTest, RestoringAForeignFileNamesItsKind)
{
    std::ofstream(path("p.plt")) << "IN;SP1;PU0,0;PD4000,0,4000,4000;PU;\n";
    std::ofstream(path("l.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n50\n21\n0\n0\nENDSEC\n0\nEOF\n";
    std::ofstream(path("e.eps")) << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                                    "newpath 0 0 moveto 100 0 lineto stroke\nshowpage\n";
    const std::pair<const char*, const char*> cases[] = {
        {"p.plt", "  HPGL file restored.\n"}, {"l.dxf", "  DXF file restored.\n"}, {"e.eps", "  EPSF file restored.\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        start({"--new", "--cmd", "CLEar", "--cmd", std::string("REStore '") + c.first + "'"});
        finish();
        const std::string out = read("out");
        EXPECT_NE(out.find(c.second), std::string::npos) << out << read("err");
        EXPECT_EQ(out.find("Workspace restored"), std::string::npos) << out;
    }
}

// Five lines crossing in a triangle of area 125 (GEOS's faces of the same
// lines agree), their ends loose. AREa FILL walks the loops: after coming
// back from a loose end the walk went on into the next face and measured
// 83.97.
TEST_F(HostTest, TheAreaOfCrossingLinesWithLooseEndsIsTheirFaces)
{
    start({"--new", "--cmd", "FROm 20 20 TO 10 20", "--cmd", "FROm 30 20 TO 0 0", "--cmd", "FROm 20 0 TO 20 30",
           "--cmd", "FROm 20 0 TO 0 30", "--cmd", "FROm 10 40 TO 10 10", "--cmd", "AREa FILL"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("Area =  125 "), std::string::npos) << read("out");
}

// A design scaled past any drawing's size (a line of 900,000 scaled 30,000
// times) saved into a file that did not open again: the reader refuses such
// reals as damaged. The save is refused now, and the file saved before
// opens as it was.
TEST_F(HostTest, ADesignTooLargeForItsFileIsNotSavedOverIt)
{
    start({"--new", "--cmd", "FROm 0 0 TO 900000 0", "--save", "big.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "big.kvd", "--cmd", "TRAnsform (:,2) SCAle 30000", "--save", "big.kvd"});
    EXPECT_NE(finish(), 0);
    EXPECT_NE(read("err").find("UILSIZ"), std::string::npos) << read("err");
    start({"--open", "big.kvd", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> rows = item_rows(read("out"));
    ASSERT_EQ(rows.size(), 1u) << read("out");
    EXPECT_NE(rows[0].find("900000.0"), std::string::npos) << rows[0];
}

// SENDBACK moves a line of section G (line 2.00 of the design) to the head
// of the artwork section X1 (150.00). Only the design's lines from 150.00 on
// were noted, so UNDO gave X1 back as it was and left G without its line.
TEST_F(HostTest, UndoOfASendbackGivesTheLineBackToItsSection)
{
    start({"--new", "--cmd", "SECtion G", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "OLD :", "--cmd",
           "ITEm 150", "--cmd", "SECtion X1", "--cmd", "FROm 0 20 TO 10 20", "--cmd", "OLD :", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "SENDBACK (:G,2)", "--cmd", "LISt ALL COOrd OUTput 'sent.txt'",
           "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'", "--cmd", "REDO", "--cmd",
           "LISt ALL COOrd OUTput 'redone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("SENT.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("REDONE.TXT"), read("SENT.TXT"));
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

namespace {

// REPLACE takes its copies from a section apart from the lines it replaces:
// a source that is the current section or encloses it (the default source,
// ALL, or an enclosing path) used to put a copy of the whole design in place
// of every line, so memory grew with the square of the design. It is refused
// with nothing changed and no undo step; a proper source still replaces the
// line, and UNDO gives the design back as it was.
TEST_F(HostTest, ReplaceRefusesASourceThatHoldsTheLinesItReplaces)
{
    const std::vector<std::string> design = {"FROm 0 0 TO 10 0", "FROm 10 0 TO 10 10", "SECtion X",
                                             "FROm 0 0 TO 1 1", "OLD :"};
    const char* refused[] = {"REPLACE", "REPLACE ALL", "REPLACE (:,3) 0", "REPLACE SECtion :"};
    for (const char* r : refused) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& d : design)
            args.insert(args.end(), {"--cmd", d});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", r, "--cmd",
                                 "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd",
                                 "LISt ALL COOrd OUTput 'undone.txt'"});
        start(args);
        EXPECT_EQ(finish(), 1) << r;
        std::string err = read("err");
        EXPECT_NE(err.find("UISABV"), std::string::npos) << r << ": " << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << r << ": " << err;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << r;
        // The UNDO takes back the last drawing, not a step of the refused REPLACE.
        EXPECT_EQ(read("UNDONE.TXT").find("1.41"), std::string::npos) << r;
    }
    std::vector<std::string> args = {"--new"};
    for (const std::string& d : design)
        args.insert(args.end(), {"--cmd", d});
    args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "REPLACE (:,3) 0 SECtion :X",
                             "--cmd", "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd",
                             "LISt ALL COOrd OUTput 'undone.txt'"});
    start(args);
    ASSERT_EQ(finish(), 0) << read("err");
    std::vector<std::string> h1 = item_rows(read("AFTER.TXT"), ":H1");
    ASSERT_EQ(h1.size(), 1u) << read("AFTER.TXT");
    EXPECT_NE(h1[0].find("10.00     0.00    11.00     1.00"), std::string::npos) << h1[0];
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

}  // namespace

namespace {

// Design commands given a bad operand answer with their code, change
// nothing and leave no undo step: the UNDO after them takes back the drawing
// before. GEOMtool with ITEMREF used to make its "GT" section and move the
// view into it before it found that the tool file could not be read.
TEST_F(HostTest, DesignCommandsWithABadOperandChangeNothing)
{
    const struct {
        const char* command;
        const char* code;
    } cases[] = {
        {"GEOMtool 'nosuch.kvd' ITEMREF (:,50)", "UFANEX"},
        {"GEOMtool 'nosuch.kvd' ITEMREF (:,50) GROUP", "UFANEX"},
        {"GEOMtool 'nosuch.kvd'", "UFANEX"},
        {"BLEED 500 500 OFFset 3", "UINPTH"},
        {"VARNISH 500 500 OFFset 2", "UINPTH"},
        {"PLACEHOLD PICKUP 50 25 OFFset 100", "UIKNON"},
        {"PANEL SELection (:,5) 0", "UIDINV"},
        {"OUTLNTEXT (:,5) 0", "UIDMIS"},
        {"CLIPIMAGE (:,2) 0 ITEMREF (:,99)", "UILNEX"},
        {"DETAIL WINdow 0 0 10 10 POSition 50 50 SCAle 2 ITEMREF (:,50) SIZe 0", "UICZER"},
        {"TACK STEp 5", "UIDMIS"},
        {"INClude 'box.kvd' TIMes 2 2 STEp 10", "UIISTP"},
        {"MOVELAYER (:,2) 0 ITEMREF (:,50) OUTput 'NOPE'", "UIDVAL"},
        {"NEW ABCDEFGHIJKL", "USNLNG"},
        {"OLD :NOPE", "USNNOT"},
        {"GROUP (:,999) ITEMREF (:,50)", "UILINV"},
        {"COPy (:,2)..(:,400) ITEMREF (:,50)", "UILINV"},
        {"DUPlicate (:,-5) ITEMREF (:,50)", "UILINV"},
        {"COPYC (:,999) ITEm 1", "UILINV"},
        {"GROUP (:,2) ITEMREF (:,29999)", "UILINV"},
        {"COPy (:,2) ITEMREF (:,29999)", "UILINV"},
        {"INTersect (:,2) (:,3) KEEp 40000*100000", "UIDINV"},
        {"INTersect (:,2) (:,3) KEEp -40000*100000", "UIDINV"},
    };
    for (const auto& c : cases) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "FROm 100 0 TO 100 50", "--cmd", "FROm 100 50 TO 0 50",
               "--cmd", "TEXt 'AB' POSition 10 10 SIZe 5", "--cmd", "LISt ALL COOrd OUTput 'prior.txt'", "--cmd",
               "FROm 0 50 TO 0 0", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", c.command, "--cmd",
               "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        EXPECT_EQ(finish(), 1) << c.command;
        const std::string err = read("err");
        EXPECT_NE(err.find(c.code), std::string::npos) << c.command << ": " << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << c.command << ": " << err;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << c.command;
        EXPECT_EQ(read("UNDONE.TXT"), read("PRIOR.TXT")) << c.command;
    }
}

}  // namespace

namespace {

// A line number far below 0 in a reference (about -1e10 in hundredths) is
// refused with UILINV by every command that reads references: the bound is
// tested before it is rounded, which overflowed an int in the sanitizer build
// and stopped the host without a message code.
TEST_F(HostTest, AReferenceFarOutOfRangeIsRefusedAndChangesNothing)
{
    // BLEnd's ITEMREF made the value a line number in hundredths by a cast
    // that overflowed.
    for (const char* command : {"SELection -99999999", "SELection (:,1)..(:,-99999999)", "DELete -99999999",
                                "LISt (:,-99999999)", "BLEnd 2 ITEMREF (:,29999)", "REBLEND 2 ITEMREF (:,29999)"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", command, "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 1) << command;
        const std::string err = read("err");
        EXPECT_NE(err.find("kvdhost: UILINV "), std::string::npos) << command << ": " << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << command << ": " << err;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << command;
    }
}

// A tear tape whose COLOR lies beyond a 32-bit integer: drawing a line of
// its type builds the rule-type table, which converted the colour as it
// stood (undefined; the sanitizer build stopped without a message code).
TEST_F(HostTest, ATearTapeColourBeyondAnIntIsHeldAtTheEnd)
{
    for (const char* color : {"40000*100000", "0-40000*100000"}) {
        start({"--new", "--cmd", "DEFine TYPES.TP1. TYPES.TP1.TCODE TYPES.TP1.TEARTP TYPES.TP1.WIDTH TYPES.TP1.COLOR",
               "--cmd", "SET TYPES.NTYPE=1; SET TYPES.TP1.TCODE=41; SET TYPES.TP1.TEARTP=1; SET TYPES.TP1.WIDTH=3",
               "--cmd", std::string("SET TYPES.TP1.COLOR=") + color, "--cmd", "FROm 0 0 TO 100 0 TYPe 41", "--cmd",
               "LISt ALL TYPes 41..41 OUTput 'types.txt'"});
        EXPECT_EQ(finish(), 0) << color << ": " << read("err");
        EXPECT_EQ(read("err").find("runtime error"), std::string::npos) << color << ": " << read("err");
        EXPECT_NE(read("TYPES.TXT").find("  2.00 41 "), std::string::npos) << color << ": " << read("TYPES.TXT");
    }
}

// NEWLTYPE looks for the definition to replace by its TCODE, and adds one
// after TYPES.NTYPE: a TCODE set far beyond an int was converted as it stood
// (undefined; the sanitizer build stopped without a message code), and a
// count far below 0 wrote a record TP-32767. Now the first adds a second
// definition and the second is refused with UIDVAL, writing nothing.
TEST_F(HostTest, NewRuleTypeWithCodesFarOutOfRange)
{
    const struct {
        const char* set;
        int status;
        const char* code;
        const char* ntype;
    } cases[] = {
        {"SET TYPES.TP1.TCODE = 40000*100000", 0, "", "TYPES.NTYPE = 2\n"},
        {"SET TYPES.TP1.TCODE = 0-40000*100000", 0, "", "TYPES.NTYPE = 2\n"},
        {"SET TYPES.NTYPE = 0-40000*100000", 1, "kvdhost: UIDVAL ", "TYPES.NTYPE = -4e+09\n"},
    };
    for (const auto& c : cases) {
        start({"--new", "--cmd", "NEWLTYPE 'R1 H RCUT 3 1 0.5' TYP 5", "--cmd", c.set, "--cmd",
               "NEWLTYPE 'R2 H RCUT 3 1 0.5' TYP 41", "--print", "TYPES.NTYPE"});
        EXPECT_EQ(finish(), c.status) << c.set << ": " << read("err");
        const std::string err = read("err");
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << c.set << ": " << err;
        if (c.code[0] != '\0') {
            EXPECT_NE(err.find(c.code), std::string::npos) << c.set << ": " << err;
        }
        EXPECT_NE(read("out").find(c.ntype), std::string::npos) << c.set << ": " << read("out");
    }
}

// Builtins given a number far beyond an int: INCH of a hundred million
// inches, a MODIFY operation code, a LENUNIT unit code, the unit mode of
// CONVUNITS, a MINIT field and an MTEXT row of 1e10 (through a variable, as the front end takes
// constants that large only as products). They are rounded in floating
// point, so the value comes out as for any other number instead of
// overflowing a conversion to int, which stopped the sanitizer build without
// a message code.
TEST_F(HostTest, NumericBuiltinsTakeNumbersFarBeyondAnInt)
{
    const struct {
        const char* cmd;
        const char* name;
        const char* out;
    } cases[] = {
        {"SET A=INCH(99999999)", "A", "A = 2.54e+09\n"},
        {"SET Q=99999999*100; SET A=MODIFY(100,1,Q,5,1,2,5)", "A", "A = 105\n"},  // the first code does nothing
        {"SET Q=99999999*100; SET A=LENUNIT(304.8,Q)", "A", "A = 1\n"},           // any other code is feet
        {"SET N=0-99999999*100; SET A$=CONVUNITS(0,N,0,'FROm 0 0 TO 1 0')", "A$",  // not 0: from inches
         "A$ = 'FROm 0 0 TO 1.000000*#I 0'\n"},
        {"SET Q=99999999*100; SET A=MINIT(Q)", "A", "A = 0\n"},  // no such field
    };
    for (const auto& c : cases) {
        start({"--new", "--cmd", c.cmd, "--print", c.name});
        EXPECT_EQ(finish(), 0) << c.cmd << " " << read("err");
        EXPECT_EQ(read("out"), c.out) << c.cmd;
        EXPECT_EQ(read("err").find("runtime error"), std::string::npos) << c.cmd << " " << read("err");
    }
    // A row of the text screen that far out is a bad row.
    start({"--new", "--cmd", "SET A$='old'", "--cmd", "SET Q=99999999*100; SET A$=MTEXT(Q)", "--print", "A$"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(read("out"), "A$ = 'old'\n");
    EXPECT_NE(read("err").find("kvdhost: UIDROW "), std::string::npos) << read("err");
    EXPECT_EQ(read("err").find("runtime error"), std::string::npos) << read("err");
}

// CHAnge whose LEVel is refused (1e10 levels) stops with UIDVAL before it
// reads its other options; its working record is cleared from the start, so
// the section reference it releases at the end is empty instead of
// uninitialised memory (which crashed).
TEST_F(HostTest, AChangeWithABadLevelAnswersItsCodeAndChangesNothing)
{
    for (const char* command : {"CHAnge LEVel Q TO TYPe 2", "CHAnge LEVel Q", "CHAnge LEVel N TO BRIdge 3"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--cmd", "SET Q=99999999*100; SET N=0-Q",
               "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", command, "--cmd",
               "LISt ALL COOrd OUTput 'after.txt'"});
        EXPECT_EQ(finish(), 1) << command;
        const std::string err = read("err");
        EXPECT_NE(err.find("kvdhost: UIDVAL "), std::string::npos) << command << ": " << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << command << ": " << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << command << ": " << err;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << command;
    }
}

// Menu commands given numbers far beyond an int (the seed field of MSEEd,
// the one-up item of LPVARITEM) hold them to the range of int before they
// test them, instead of overflowing the rounding.
TEST_F(HostTest, MenuCommandsTakeNumbersFarBeyondAnInt)
{
    for (const char* command : {"MSEEd Q", "MSEEd N", "LPVARITEM Q"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "SET Q=99999999*100; SET N=0-Q", "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", command, "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
        finish();
        const std::string err = read("err");
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << command << ": " << err;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << command << ": " << err;
        EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT")) << command;
    }
}

}  // namespace

namespace {

// INClude places a design as include sections, in a grid with TIMes; UNDO
// takes the placements back (they used to stay, and UNDO took back the
// drawing before them instead).
TEST_F(HostTest, IncludesInAGridAreNamedByColumnAndRowAndUndoTakesThemBack)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--save", "box.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 50 50 TO 60 60", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
           "INClude 'box.kvd' TIMes 3 2 STEp 20 30", "--cmd", "LISt OUTput 'grid.txt'", "--cmd", "UNDO", "--cmd",
           "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string grid = read("GRID.TXT");
    for (const char* name : {"BOXKVD11", "BOXKVD21", "BOXKVD31", "BOXKVD12", "BOXKVD22", "BOXKVD32"})
        EXPECT_NE(grid.find(name), std::string::npos) << name << "\n" << grid;
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

}  // namespace

namespace {

// Commands that put their result into a new labelled section at the view's
// line, at ITEMREF or at ITEm, and MTEXT's screen sections: UNDO takes each
// back to the design before (BLEED and MTEXT noted nothing, VARNISH noted
// the section that holds its result instead of the result).
TEST_F(HostTest, UndoTakesBackBleedVarnishAndTheTextScreen)
{
    const char* commands[] = {"BLEED OFFset 3",
                              "BLEED 25 25 OFFset 3 5 1",
                              "BLEED OFFset 3 ITEMREF (:,70)",
                              "BLEED OFFset 3 ITEm 7",
                              "VARNISH 25 25 OFFset 2",
                              "VARNISH 25 25 OFFset 2 ITEMREF (:S,70)",
                              "MTEXT"};
    for (const char* c : commands) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--cmd", "TO 0 50", "--cmd", "TO 0 0",
               "--cmd", "FROm 50 0 TO 50 50", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", c, "--cmd",
               "LISt ALL COOrd OUTput 'made.txt'", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        ASSERT_EQ(finish(), 0) << c << ": " << read("err");
        EXPECT_NE(read("MADE.TXT"), read("BEFORE.TXT")) << c;
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << c;
    }
}

}  // namespace

namespace {

// PLACEHOLD LONG names the outline section of a panel's artwork: the box is
// fitted into that panel (LONG used to be read as a list of references and
// refused every reference with "UIDINV"); UNDO takes the place-holder back.
TEST_F(HostTest, APlaceHolderFitsIntoThePanelArtworkOutlineLongNames)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--cmd", "TO 0 50", "--cmd", "TO 0 0",
           "--cmd", "PANEL SELection (:,2)..(:,5) SIZe 5", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
           "PLACEHOLD LONG (:PA6:P1,1) LENgth 20 WIDth 10", "--cmd", "LISt ALL COOrd OUTput 'made.txt'", "--cmd",
           "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'", "--cmd", "PLACEHOLD LONG (:PA6:P1,9)"});
    EXPECT_EQ(finish(), 1);
    const std::string err = read("err");
    EXPECT_EQ(err.find("UIDINV"), std::string::npos) << err;
    EXPECT_NE(err.find("UILNEX"), std::string::npos) << err;
    // The box: two sides of 20 and two of 10, inside the 100 by 50 panel.
    const std::vector<std::string> box = item_rows(read("MADE.TXT"), ":DA7:L1");
    ASSERT_EQ(box.size(), 4u) << read("MADE.TXT");
    int long_sides = 0;
    for (const std::string& r : box) {
        std::istringstream row(r);
        double line = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, length = 0;
        row >> line >> x0 >> y0 >> x1 >> y1 >> length;
        EXPECT_TRUE(x0 >= 0 && x0 <= 100 && y0 >= 0 && y0 <= 50) << r;
        long_sides += std::fabs(length - 20.0) < 0.01 ? 1 : 0;
        EXPECT_TRUE(std::fabs(length - 20.0) < 0.01 || std::fabs(length - 10.0) < 0.01) << r;
    }
    EXPECT_EQ(long_sides, 2);
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

}  // namespace

namespace {

// The carton design of the command-run fuzzer (fuzz/command_run): its placed
// part saved as PART.KVD, found through the working folder, and the carton
// itself saved as FIXTURE.KVD in the scratch folder.
void carton_fixture_make(HostTest* t)
{
    const std::string cmds = std::string(KVD_HOST_TESTDATA) + "/../../fuzz/command_run/";
    t->start({"--new", "--run", cmds + "part.cmd", "--save", "PART.KVD"});
    ASSERT_EQ(t->finish(), 0) << t->read("err");
    t->start({"--new", "--run", cmds + "fixture.cmd", "--save", "FIXTURE.KVD"});
    ASSERT_EQ(t->finish(), 0) << t->read("err");
}

// Runs the statements on the carton, saves it as a workspace and opens that
// again; gives the listings (LISt ALL COOrd) before the save and after the
// open (compare them without the file names: listing_without_file), and
// the host's messages of the first run.
struct reopened {
    std::string before, after, messages;
};
reopened carton_reopened(HostTest* t, const std::vector<std::string>& statements)
{
    std::vector<std::string> args{"--open", "FIXTURE.KVD"};
    for (const std::string& s : statements) {
        args.push_back("--cmd");
        args.push_back(s);
    }
    for (const char* a : {"--cmd", "LISt ALL COOrd", "--save", "REOPEN.KVD"})
        args.push_back(a);
    reopened r;
    t->start(args);
    t->finish();
    r.before = t->read("out");
    r.messages = t->read("err");
    t->start({"--open", "REOPEN.KVD", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(t->finish(), 0) << t->read("err");
    r.after = t->read("out");
    return r;
}

// The listed rows of the lines numbered from first up to (not including)
// last in the root section of the carton; each row as its numbers.
std::vector<std::vector<double>> root_line_rows(const std::string& listing, double first, double last)
{
    std::vector<std::vector<double>> rows;
    for (const std::string& r : item_rows(listing, ":")) {
        std::istringstream in(r);
        std::vector<double> v;
        for (std::string w; in >> w;) {
            char* end = nullptr;
            const double d = std::strtod(w.c_str(), &end);
            if (end != w.c_str() && *end == '\0')
                v.push_back(d);
        }
        if (!v.empty() && v[0] >= first && v[0] < last)
            rows.push_back(v);
    }
    return rows;
}

// REVLINEIN puts the crease lines it splits into sections on their lines.
// With congruent copies of line 10 tracked, the replay at the end of the
// command took such a section for a copy's line and deleted it, with a new
// master inside (a heap use after free as the master was copied). The replay
// now leaves an entry that is no longer a line alone, and UNDO gives back
// the carton.
TEST_F(HostTest, CongruentTrackingKeepsTheSectionsThatReplacedACopysLine)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG 10", "--cmd",
           "REVLINEIN", "--cmd", "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "ENDCONG", "--cmd", "UNDO", "--cmd",
           "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("AFTER.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

// DUPlicate CONVLP5 of a range that holds a placed design: the collector
// hands an end of section before the copies, and the check of the lines the
// copies take counted everything after it as nested. Copies numbered onto
// taken lines (100 100: from 1.00 on, step 1.00) went in beside the lines
// already there and were not noted, so UNDO left them. They are refused now;
// a copy onto free lines is taken back by UNDO.
TEST_F(HostTest, AConvertingDuplicateOfAPlacedDesignOntoTakenLinesChangesNothing)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
           "DUPlicate 100 100 (:,18)..(:,19) CONVLP5", "--cmd", "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("UILSPA"), std::string::npos) << read("err");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
           "DUPlicate (:,18)..(:,19) CONVLP5", "--cmd", "LISt ALL COOrd OUTput 'copied.txt'", "--cmd", "UNDO", "--cmd",
           "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("COPIED.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

// Congruent tracking of a line of the placed design: its copies there are
// another file's lines. The first replay rewrote them (line 4 of PARTKVD
// turned end for end), and its undo note named their section by a path from
// the carton's root, so UNDO put the placed design's lines into the root.
// The copies inside a placed design are left as they are.
TEST_F(HostTest, CongruentTrackingWritesNothingIntoAPlacedDesign)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:PARTKVD,6)",
           "--cmd", "DL (:,90)", "--cmd", "ENDCONG", "--cmd", "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO",
           "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(section_contents(read("AFTER.TXT"), ":PARTKVD"), section_contents(read("BEFORE.TXT"), ":PARTKVD"));
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

// A DUPlicate that runs out of lines part way (UILFUL after 60 items and 6
// sections of the carton were in) left those copies in the design without
// an undo note; it takes them away again, and the failed statement changes
// nothing.
TEST_F(HostTest, ADuplicateThatRunsOutOfLinesLeavesNoCopies)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "MASk 0 45 POSition 0 0", "--cmd", "DUPlicate", "--cmd", "PARAGraph",
           "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "DUPlicate TIMes 1", "--cmd",
           "LISt ALL COOrd OUTput 'after.txt'"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("UILFUL"), std::string::npos) << read("err");
    EXPECT_FALSE(read("BEFORE.TXT").empty());
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
}

// BRIdge spreading bridges wider than the line lays its pieces end to end
// within the line: a run of 3 bridges of 45 on the quarter circle of radius 6
// (line 7) and of 3 bridges of 2 on the line of 2 (line 3). The pieces used to
// run backwards (an arc piece of length -0.36, which the workspace file holds
// as 0.36) and past the line's end (pieces of 2.12 on a line of 2). The design
// saved and opened again lists the same.
TEST_F(HostTest, BridgesWiderThanTheirLineKeepThePiecesWithinIt)
{
    carton_fixture_make(this);
    const reopened r = carton_reopened(this, {"BRIdge (:,7) BRIdge 3 WIDth 45", "BRIdge (:,3) BRIdge 3 WIDth 2"});
    EXPECT_EQ(r.messages, "Saved REOPEN.KVD\n");
    EXPECT_EQ(listing_without_file(r.after), listing_without_file(r.before));
    struct {
        double line;
        double x0, y0, x1, y1, length;
    } runs[] = {{7, 127, -100, 133, -94, 9.42}, {3, 15, -80, 17, -80, 2}};
    for (const auto& run : runs) {
        const auto rows = root_line_rows(r.before, run.line, run.line + 1);
        ASSERT_FALSE(rows.empty()) << r.before;
        double sum = 0;
        for (const auto& v : rows) {
            ASSERT_GE(v.size(), 6u);
            EXPECT_GT(v[5], 0.0) << run.line;
            sum += v[5];
        }
        EXPECT_NEAR(rows.front()[1], run.x0, 0.01);
        EXPECT_NEAR(rows.front()[2], run.y0, 0.01);
        EXPECT_NEAR(rows.back()[3], run.x1, 0.01) << run.line;
        EXPECT_NEAR(rows.back()[4], run.y1, 0.01) << run.line;
        EXPECT_NEAR(sum, run.length, 0.03) << run.line;
    }
}

// BRIdge with a bridge flush with the run's end (99 on a 0..100 line, width 3,
// EXTend: centre 98.5) gives a last piece 91.875..100 with the bridge hanging
// over its end. That piece used to keep the count 253 on its line (listed
// "253?"), which the next BRIdge on the run read as 253 even bridges and
// refused with UILSPA. The piece now holds its one bridge at 6.625, the run
// still ends at 100, and a second BRIdge (a bridge of 3 at 40) rewrites the
// run: 0..17.5, 17.5..32.5 (the bridge at 25), 32.5..47.5 (the new one),
// 47.5..63.25, 63.25..86.75 (at 75), 86.75..91.875, 91.875..100.
TEST_F(HostTest, ABridgeHangingOverTheRunsEndKeepsTheEndAndTheRunEditable)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "BRIdge (:,2) POSition 99 0 WIDth 3 EXTend", "--cmd",
           "LISt ALL COOrd OUTput 'one.txt'", "--cmd", "BRIdge (:,2) POSition 40 0 WIDth 3", "--cmd",
           "LISt ALL COOrd OUTput 'two.txt'", "--cmd", "LISt ALL OUTput 'kinds.txt'"});
    finish();
    EXPECT_EQ(read("err").find("UILSPA"), std::string::npos) << read("err");
    const auto one = root_line_rows(read("ONE.TXT"), 2, 3);
    ASSERT_EQ(one.size(), 5u) << read("ONE.TXT");
    EXPECT_NEAR(one.back()[1], 91.875, 0.01);
    EXPECT_NEAR(one.back()[3], 100, 0.001);
    const double ends[] = {17.5, 32.5, 47.5, 63.25, 86.75, 91.875, 100};
    const auto two = root_line_rows(read("TWO.TXT"), 2, 3);
    ASSERT_EQ(two.size(), 7u) << read("TWO.TXT");
    for (size_t i = 0; i < two.size(); ++i)
        EXPECT_NEAR(two[i][3], ends[i], 0.01) << i;
    EXPECT_EQ(read("KINDS.TXT").find("253"), std::string::npos) << read("KINDS.TXT");
}

// A BRIdge whose VARiable cannot be set (a member of a record that does not
// exist) fails before it rewrites the lines: the design is as it was and the
// failed statement leaves no undo step, so UNDO takes back the BRIdge before
// it. A variable that can be set takes the number of one-ups changed.
TEST_F(HostTest, ABridgeWithAVariableThatCannotBeSetChangesNothing)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL OUTput 'fixture.txt'", "--cmd",
           "BRIdge (:,2) BRIdge 5 WIDth 1", "--cmd", "LISt ALL OUTput 'made.txt'", "--cmd",
           "BRIdge (:,6) BRIdge 3 VARiable A.B", "--cmd", "LISt ALL OUTput 'failed.txt'", "--cmd", "UNDO", "--cmd",
           "LISt ALL OUTput 'undone.txt'", "--cmd", "BRIdge (:,6) BRIdge 3 VARiable V1", "--print", "V1"});
    finish();
    EXPECT_NE(read("err").find("UIVUND"), std::string::npos) << read("err");
    EXPECT_NE(read("MADE.TXT"), read("FIXTURE.TXT"));
    EXPECT_EQ(read("FAILED.TXT"), read("MADE.TXT"));
    EXPECT_EQ(read("UNDONE.TXT"), read("FIXTURE.TXT"));
    EXPECT_NE(read("out").find("V1 = 1"), std::string::npos) << read("out");
}

// CONDIVide with ITEMREF puts its construction lines into a new labelled
// section; they were left numbered 0, listed as 0 and opened again as 100.
TEST_F(HostTest, ConstructionLinesOfALabelledSectionAreNumberedAndReopenAsListed)
{
    carton_fixture_make(this);
    const reopened r = carton_reopened(this, {"CONDIVide (:,14) TYPe -90 ITEMREF (:,100)"});
    EXPECT_EQ(r.messages, "Saved REOPEN.KVD\n");
    EXPECT_EQ(listing_without_file(r.after), listing_without_file(r.before));
    const size_t at = r.before.find("Contents of :COND100 ");
    ASSERT_NE(at, std::string::npos) << r.before;
    const std::string section = r.before.substr(at, r.before.find("Contents of", at + 1) - at);
    EXPECT_NE(section.find("\n  1.00 -90 "), std::string::npos) << section;
}

// NICK of a range that runs into a placed design: the insertion of a mark
// that fails frees it, and the marks after it were freed a second time
// together with it (a use after free). The marks put in go with one UNDO.
TEST_F(HostTest, ANickMarkThatCannotBePutInIsFreedOnce)
{
    carton_fixture_make(this);
    start({"--open", "FIXTURE.KVD", "--cmd", "LISt ALL COOrd OUTput 'fixture.txt'", "--cmd",
           "NICK (:,30)..(:PARTKVD,6)", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err").find("AddressSanitizer"), std::string::npos) << read("err");
    EXPECT_EQ(read("UNDONE.TXT"), read("FIXTURE.TXT"));
}

// BLEED gives its lines the bleed type with the flags cleared; the bridges
// of the cut lines it follows go with the flags. The bleed lines used to keep
// the patterns without showing them, and the saved design opened again with
// bridges on every bleed line (listed on the short ones of a bridged run).
TEST_F(HostTest, ABleedAlongBridgedCutsReopensWithoutBridges)
{
    carton_fixture_make(this);
    for (const std::vector<std::string>& statements :
         {std::vector<std::string>{"BLEED"}, std::vector<std::string>{"BRIdge (:,3) BRIdge 3 WIDth 2", "BLEED"}}) {
        const reopened r = carton_reopened(this, statements);
        EXPECT_EQ(r.messages, "Saved REOPEN.KVD\n");
        EXPECT_EQ(listing_without_file(r.after), listing_without_file(r.before)) << statements.back();
    }
    // No line of the bleed lists a bridge.
    start({"--open", "REOPEN.KVD", "--cmd", "LISt ALL"});
    ASSERT_EQ(finish(), 0);
    const std::string bleed = section_contents(read("out"), ":BL3");
    ASSERT_NE(bleed, "") << read("out");
    int rows = 0;
    for (const std::string& row : item_rows(bleed, ":BL3")) {
        std::istringstream in(row);
        double line = 0;
        int type = 0, pointage = 0, bridges = -1;
        in >> line >> type >> pointage >> bridges;
        EXPECT_EQ(bridges, 0) << row;
        ++rows;
    }
    EXPECT_GT(rows, 10);
}

// The outline of the hatch and offset tests: a closed five-sided outline
// with two slanted sides, so that offset corners have starts off the axes.
const std::vector<std::string> slanted_outline{"FROm 215 200 TO 335 200", "TO 335 280", "TO 215 280", "TO 200 230",
                                               "TO 215 200"};

// Plain hatch lines (LOOPHATCH without ITEMREF) go into the view's section
// and UNDO takes them away again; they used to stay, with a negative WIDth
// (one line) as with any other spacing, with cross lines and with GROUP.
TEST_F(HostTest, UndoTakesBackPlainHatchLines)
{
    for (const char* hatch : {"LOOPHATCH CMYK 0 135 0 0 0 WIDth -1", "LOOPHATCH WIDth 10", "LOOPHATCH WIDth 10 FINish 45",
                              "LOOPHATCH GROUP WIDth 7 AT 30"}) {
        std::vector<std::string> args{"--new"};
        for (const std::string& s : slanted_outline)
            args.insert(args.end(), {"--cmd", s});
        args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd", hatch, "--cmd",
                                 "LISt ALL COOrd OUTput 'made.txt'", "--cmd", "UNDO", "--cmd",
                                 "LISt ALL COOrd OUTput 'undone.txt'"});
        start(args);
        ASSERT_EQ(finish(), 0) << hatch << ": " << read("err");
        EXPECT_GT(item_rows(read("MADE.TXT")).size(), item_rows(read("BEFORE.TXT")).size()) << hatch;
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << hatch;
    }
}

// A hatch of the region around a point of a 100 x 100 square (KEEp FROm),
// at 90 degrees every 25: lines at x 75 up, 50 down, 25 up. A hatch group
// with TYPe 5 POIntage 3 and a hidden outline, then UPDate WIDth 25 without
// OFF: the hidden outline takes the hatch lines' type and pointage again and
// the lines run at y 25, 50 and 75. A point outside every outline: UINPTH.
TEST_F(HostTest, HatchAroundAPointAndUpdateOfAHiddenOutline)
{
    const std::vector<std::string> square{"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0"};
    std::vector<std::string> args{"--new"};
    for (const std::string& s : square)
        args.insert(args.end(), {"--cmd", s});
    args.insert(args.end(), {"--cmd", "LOOPHATCH WIDth 25 AT 90 KEEp FROm 50 50", "--cmd",
                             "LISt ALL COOrd OUTput 'around.txt'"});
    start(args);
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string around = read("AROUND.TXT");
    for (const char* row : {"  6.00    75.00     0.00    75.00   100.00   100.00 ^",
                            "  7.00    50.00   100.00    50.00     0.00   100.00 V",
                            "  8.00    25.00     0.00    25.00   100.00   100.00 ^"})
        EXPECT_NE(around.find(row), std::string::npos) << row << "\n" << around;

    args = {"--new"};
    for (const std::string& s : square)
        args.insert(args.end(), {"--cmd", s});
    args.insert(args.end(), {"--cmd", "LISt ALL OUTput 'before.txt'", "--cmd", "LOOPHATCH WIDth 25 KEEp FROm 500 500",
                             "--cmd", "LISt ALL OUTput 'after.txt'", "--cmd",
                             "LOOPHATCH WIDth 10 AT 90 ITEMREF (:,7) KEEp TYPe 5 POIntage 3 OFF ALL", "--cmd",
                             "LISt ALL OUTput 'hidden.txt'", "--cmd", "LOOPHATCH UPDate WIDth 25", "--cmd",
                             "LISt ALL COOrd OUTput 'updated.txt'", "--cmd", "LISt ALL OUTput 'types.txt'"});
    start(args);
    finish();
    EXPECT_NE(read("err").find("UINPTH"), std::string::npos) << read("err");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
    const std::string hidden = read("HIDDEN.TXT");
    EXPECT_NE(hidden.find("    0.01 99  3 "), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("    1.00  5  3 "), std::string::npos) << hidden;
    const std::string updated = read("UPDATED.TXT");
    for (const char* row : {"    1.00     0.00    25.00   100.00    25.00   100.00 >",
                            "    2.00   100.00    50.00     0.00    50.00   100.00 <",
                            "    3.00     0.00    75.00   100.00    75.00   100.00 >"})
        EXPECT_NE(updated.find(row), std::string::npos) << row << "\n" << updated;
    EXPECT_EQ(updated.find("    4.00 "), std::string::npos) << updated;
    const std::string types = read("TYPES.TXT");
    EXPECT_NE(types.find("    0.01  5  3 "), std::string::npos) << types;
    EXPECT_EQ(types.find(" 99  3 "), std::string::npos) << types;
}

// LOOPKERF leaves offset corner arcs whose radius is the distance from the
// centre to the start, as the workspace file gives it back (it keeps start,
// centre and sweep): the design lists the same before the save and after it
// is opened again. The radius used to stay r + d and list 11.13 where the
// reopened design lists 11.12.
TEST_F(HostTest, OffsetArcsListTheSameAfterSaveAndOpen)
{
    for (const char* kerf : {"LOOPKERF 11.125", "LOOPKERF 5.125", "LOOPKERF 134.125", "LOOPKERF 2.875"}) {
        std::vector<std::string> args{"--new"};
        for (const std::string& s : slanted_outline)
            args.insert(args.end(), {"--cmd", s});
        args.insert(args.end(), {"--cmd", kerf, "--cmd", "LISt ALL COOrd OUTput 'made.txt'", "--save", "K.KVD"});
        start(args);
        ASSERT_EQ(finish(), 0) << kerf << ": " << read("err");
        start({"--open", "K.KVD", "--cmd", "LISt ALL COOrd OUTput 'opened.txt'"});
        ASSERT_EQ(finish(), 0) << kerf << ": " << read("err");
        const std::vector<std::string> made = item_rows(read("MADE.TXT"));
        EXPECT_GE(made.size(), 5u) << kerf << "\n" << read("MADE.TXT");
        EXPECT_EQ(made, item_rows(read("OPENED.TXT"))) << kerf;
    }
}


// A loop command rewrites its section and takes its sub-sections away; when
// congruent tracking (BEGINCONG) holds lines of such a sub-section, it ends
// with the rewrite. The next command's change hooks used to replay the
// tracked lines from the freed sub-section (a use after free under the
// sanitizer). UNDO brings the design back.
TEST_F(HostTest, ALoopCommandEndsCongruentTrackingOfTheSectionsItTakesAway)
{
    for (const char* loop : {"LOOPWIN", "LOOPKERF 1", "LOOPADD", "LOOPSUB"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "TO 0 10", "--cmd", "TO 0 0",
               "--cmd", "GROUP (:,2)..(:,3) ITEMREF (:,50)", "--cmd", "LISt ALL COOrd OUTput 'before.txt'", "--cmd",
               "BEGINCONG", "--cmd", loop, "--cmd", loop, "--cmd", "FROm 20 0 TO 30 0", "--cmd", "UNDO", "--cmd",
               "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        ASSERT_EQ(finish(), 0) << loop << ": " << read("err");
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << loop;
    }
    // Tracked lines of the rewritten section itself: their line numbers name
    // other lines once the section is numbered anew, and the replay at the
    // command's end wrote them over each other (a heap use after free where a
    // copy's line was a master's). Tracking ends; REBRIdge copies nothing.
    for (const char* loop : {"LOOPWIN", "LOOPKERF 1", "LOOPADD", "LOOPSUB"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "TO 0 10", "--cmd", "TO 0 0",
               "--cmd", "FROm 20 0 TO 30 0", "--cmd", "TO 30 10", "--cmd", "TO 20 10", "--cmd", "TO 20 0", "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:,2)..(:,2) ROTate", "--cmd", loop, "--cmd",
               "LISt ALL COOrd OUTput 'looped.txt'", "--cmd", "REBRIdge", "--cmd", "LISt ALL COOrd OUTput 'after.txt'",
               "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        ASSERT_EQ(finish(), 0) << loop << ": " << read("err");
        EXPECT_EQ(item_rows(read("AFTER.TXT")).size(), item_rows(read("LOOPED.TXT")).size()) << loop;
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << loop;
    }
}

// GROUP takes the entries of its range out and puts copies back. Congruent
// tracking holds the lines of such a group by its path and follows them into
// the group made again there: a master deleted in the regrouped G50 takes its
// counterpart in G60 with it. UNDO brings the design back.
TEST_F(HostTest, CongruentTrackingFollowsItsLinesIntoAGroupMadeAgain)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "GROUP (:,2)..(:,3) ITEMREF (:,50)",
           "--cmd", "FROm 50 0 TO 60 0", "--cmd", "TO 60 10", "--cmd", "GROUP (:,51)..(:,52) ITEMREF (:,60)", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:G50,1)..(:G50,2)", "--cmd",
           "GROUP (:,50) SNAme G50", "--cmd", "DELete (:G50,2)", "--cmd", "LISt ALL COOrd OUTput 'after.txt'",
           "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string after = read("AFTER.TXT");
    const size_t g60 = after.find("Contents of :G60");
    ASSERT_NE(g60, std::string::npos) << after;
    EXPECT_NE(after.find("  1.00    50.00     0.00    60.00     0.00    10.00 >", g60), std::string::npos) << after;
    EXPECT_EQ(after.find("  2.00    60.00     0.00    60.00    10.00    10.00 ^", g60), std::string::npos) << after;
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

// While congruent copies are tracked, noting a group before a command opens
// it makes the group's lines masters and copies them into every copy; those
// copies were made outside the undo step (and the group was noted with them
// in it), so UNDO left them behind. UNDO now gives back the design before.
TEST_F(HostTest, UndoTakesBackWhatCongruentTrackingCopiedIntoAGroup)
{
    for (const char* cmd : {"UNGROUPM", "UNGROUP (:,90)"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "FROm 0 20 TO 10 20", "--cmd", "FROm 0 40 TO 4 40",
               "--cmd", "TO 4 44", "--cmd", "GROUP (:,4)..(:,5) ITEMREF (:,90)", "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:,2)..(:,2) (:,2)..(:,2)", "--cmd", cmd,
               "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
        ASSERT_EQ(finish(), 0) << cmd << ": " << read("err");
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << cmd;
    }
}

// A statement that draws at the last line number (300.00) puts its item in
// and warns that the line numbering ran out ("WILNUM"): the item stands and
// one UNDO takes it back. The warning kept the item from being noted, so
// UNDO left it and the next UNDO took back the statement before.
TEST_F(HostTest, AnItemDrawnAtTheLastLineIsTakenBackByUndo)
{
    for (const char* draw : {"TO 0 0", "FROm 0 0 TO 5 5", "RADius 5 TO 20 10", "TEXt 'A' POSition 5 5 SIZe 5"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "LISt ALL OUTput 'before.txt'",
               "--cmd", "ITEm 300", "--cmd", draw, "--cmd", "LISt ALL OUTput 'drawn.txt'", "--cmd", "UNDO", "--cmd",
               "LISt ALL OUTput 'undone.txt'"});
        ASSERT_EQ(finish(), 0) << draw << ": " << read("err");
        EXPECT_NE(read("DRAWN.TXT").find("\n300.00 "), std::string::npos) << draw << ": " << read("DRAWN.TXT");
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << draw;
    }
}

// A line of a congruent copy follows its master: editing it (REBRIdge
// rebridges every line) does not make it a master of its own. It was, and
// was copied into the copies through their transforms, twice moved (the
// copy of line 3 landed at y = 40), and each later edit copied those again.
// A line that is neither master nor copy is copied once into each copy.
TEST_F(HostTest, CongruentCopiesFollowTheirMastersAndAreNotCopiedAgain)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "FROm 0 20 TO 10 20", "--cmd", "FROm 0 40 TO 4 40", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:,2)..(:,2)", "--cmd", "REBRIdge", "--cmd",
           "REBRIdge", "--cmd", "ENDCONG", "--cmd", "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd",
           "UNDO", "--cmd", "UNDO", "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::vector<std::string> segments;
    for (const std::string& row : item_rows(read("AFTER.TXT"))) {
        std::istringstream in(row);
        std::string line, x1, y1, x2, y2;
        in >> line >> x1 >> y1 >> x2 >> y2;
        segments.push_back(x1 + " " + y1 + " " + x2 + " " + y2);
    }
    const std::vector<std::string> expected = {"0.00 0.00 10.00 0.00", "0.00 20.00 10.00 20.00",
                                               "0.00 40.00 4.00 40.00", "0.00 60.00 4.00 60.00"};
    EXPECT_EQ(segments, expected) << read("AFTER.TXT");
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

// A command that changes lines one by one while congruent copies are
// tracked: its change hook for a copy's line replayed the master already cut
// into that line, deleting it under the command (a heap use after free of
// the leaf that CUT then noted). The copies now follow when the command
// ends, and UNDO takes back the cut and the replay together.
TEST_F(HostTest, ACommandThatCutsAMasterAndItsCopyLeavesThemCongruent)
{
    start({"--new", "--cmd", "FROm 0 0 TO 0 10", "--cmd", "FROm 20 0 TO 20 10", "--cmd", "FROm -5 5 TO 25 5", "--cmd",
           "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "BEGINCONG (:,2)..(:,2)", "--cmd", "CUT 4", "--cmd",
           "LISt ALL COOrd OUTput 'cut.txt'", "--cmd", "UNDO", "--cmd", "UNDO", "--cmd",
           "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> cut = item_rows(read("CUT.TXT"));
    ASSERT_EQ(cut.size(), 3u) << read("CUT.TXT");
    EXPECT_EQ(cut[0], "2.00     0.00     0.00     0.00     5.00     5.00 ^");
    EXPECT_EQ(cut[1], "3.00    20.00     0.00    20.00     5.00     5.00 ^");
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

}  // namespace

namespace {

// DUPlicate names each copied sub-section by raising trailing characters
// 1..9, A..Z until the name is free where the copy goes: a group without a
// name (GROUP of no line, or of lines without SNAme) is copied as "1", then
// "2" (it was refused with USNDEF), and a group "G90" beside itself becomes
// "G901". UNDO takes the copies back.
TEST_F(HostTest, ADuplicateNamesCopiedGroupsWithOrWithoutAName)
{
    struct Case {
        const char* group;
        const char* copied;   // the name the first copy of the group takes
    };
    const Case cases[] = {{"GROUP 0 0 0", "1"}, {"GROUP (:,3)", "1"}, {"GROUP (:,3) ITEMREF (:,90)", "G901"}};
    for (const Case& c : cases) {
        start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", c.group, "--cmd",
               "LISt ALL COOrd OUTput 'before.txt'", "--cmd", "DUPlicate", "--cmd", "LISt ALL COOrd OUTput 'once.txt'",
               "--cmd", "UNDO", "--cmd", "LISt ALL COOrd OUTput 'undone.txt'", "--cmd", "DUPlicate TIMes 2"});
        ASSERT_EQ(finish(), 0) << c.group << ": " << read("err");
        EXPECT_EQ(read("err"), "") << c.group;
        // The section rows: a line number and the name, blank-padded.
        std::string row = std::string(" ") + c.copied;
        row.resize(11, ' ');
        EXPECT_NE(read("ONCE.TXT").find(row + "\n"), std::string::npos) << c.group << "\n" << read("ONCE.TXT");
        EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT")) << c.group;
    }
}

// A line number of 0 among DUPlicate's positional values made the
// scan close a level it never opened; the copy engine then walked its list
// to a depth of -1 and stored the group it copied at index -1. The copies
// are now made, the group with its lines, and UNDO takes them back.
TEST_F(HostTest, ADuplicateWithLineZeroAmongItsLinesCopiesTheGroup)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd", "FROm 20 0 TO 30 0", "--cmd",
           "TO 30 10", "--cmd", "GROUP (:,4)..(:,5) ITEMREF (:,90)", "--cmd", "LISt ALL COOrd OUTput 'before.txt'",
           "--cmd", "DUPlicate 2 0 0 100 90 3", "--cmd", "LISt ALL COOrd OUTput 'made.txt'", "--cmd", "UNDO",
           "--cmd", "LISt ALL COOrd OUTput 'undone.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(item_rows(read("MADE.TXT"), ":G901").size(), 2u) << read("MADE.TXT");
    EXPECT_EQ(item_rows(read("MADE.TXT"), ":").size(), item_rows(read("BEFORE.TXT"), ":").size() + 2);
    EXPECT_EQ(read("UNDONE.TXT"), read("BEFORE.TXT"));
}

}  // namespace

namespace {

// HOLEs, UNGROUP and REGROUP refuse a section of a placed design with
// UISWRT and change nothing: HOLEs rebuilt the placed design's lines in the
// placed document, and UNDO, which had noted them as the design's own root,
// put the placed design's lines into the design's root. TRAnsform and
// UNGROUPM of an entry of the design and one of a placed design changed the
// first before they refused the second, and left a step.
TEST_F(HostTest, GroupAndTransformCommandsRefuseTheSectionsOfAPlacedDesign)
{
    start({"--new", "--cmd", "FROm 0 0 TO 30 0", "--cmd", "TO 30 30", "--cmd", "TO 0 30", "--cmd", "TO 0 0", "--save",
           "PART.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::string> refused = {"HOLEs (:PARTKVD,2)..(:PARTKVD,5)", "HOLEs SECtion :PARTKVD",
                                              "HOLEs (:,91)", "UNGROUP (:PARTKVD,2)", "REGROUP (:PARTKVD,2)",
                                              "TRAnsform (:,2) (:PARTKVD,2) BY 5 0",
                                              "UNGROUPM (:,90) (:PARTKVD,2)"};
    std::vector<std::string> args = {"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "TO 10 10", "--cmd",
                                     "GROUP (:,3) ITEMREF (:,90)", "--cmd", "LISt ALL COOrd OUTput 'prior.txt'",
                                     "--cmd", "INClude 'PART.KVD' POSition 50 0", "--cmd",
                                     "LISt ALL COOrd OUTput 'before.txt'"};
    for (const std::string& c : refused)
        args.insert(args.end(), {"--cmd", c});
    args.insert(args.end(), {"--cmd", "LISt ALL COOrd OUTput 'after.txt'", "--cmd", "UNDO", "--cmd",
                             "LISt ALL COOrd OUTput 'undone.txt'"});
    start(args);
    EXPECT_EQ(finish(), 1);
    const std::string err = read("err");
    for (const std::string& c : refused)
        EXPECT_NE(err.find("UISWRT Item reference cannot be written (" + c + ")"), std::string::npos) << c << "\n"
                                                                                                     << err;
    EXPECT_NE(read("BEFORE.TXT").find("Contents of :PARTKVD "), std::string::npos) << read("BEFORE.TXT");
    EXPECT_EQ(read("AFTER.TXT"), read("BEFORE.TXT"));
    EXPECT_EQ(read("UNDONE.TXT"), read("PRIOR.TXT"));
}

// ---- File names and texts past ASCII, the cause of a failed open, the kinds --save writes ----

// In a UTF-8 locale a file name reaches the file system as the bytes typed,
// through every way a name takes: the host's --save, --open and --run, a
// REAd inside the design, a folder of the name; and a text typed in the
// terminal's encoding comes back in it, while the design holds it in its code page.
TEST_F(HostTest, NamesAndTextsPastAsciiAreTheBytesTheUserTyped)
{
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    const std::string cafe = "caf\xC3\xA9.kvd", e_cmd = "\xC3\xA9.cmd", folder = "\xC3\xBCn\xC3\xAF";
    start({"--new", "--cmd", "FROm 0 0 TO 20 0", "--save", cafe}, false, utf8);
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_TRUE(exists(cafe)) << read("err");
    EXPECT_FALSE(exists("caf\xC3\x83\xC2\xA9.kvd"));
    EXPECT_NE(read("err").find("Saved " + cafe), std::string::npos) << read("err");
    start({"--open", cafe, "--eval", "#NITEMS"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");

    std::ofstream(path(e_cmd)) << "SET A=7\n";
    start({"--new", "--run", e_cmd, "--print", "A"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "A = 7\n");
    start({"--new", "--cmd", "REAd '" + e_cmd + "'", "--print", "A"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "A = 7\n");

    ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0);
    start({"--new", "--save", folder + "/a.kvd", "--save", folder + "/b.dxf"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_TRUE(exists(folder + "/a.kvd"));
    EXPECT_TRUE(exists(folder + "/b.dxf"));

    // Typed and printed in UTF-8; held in Windows-1252 ("caf\xE9 \x80"), as
    // the same text in the C locale shows.
    start({"--new", "--cmd", "SET T$='caf\xC3\xA9 \xE2\x82\xAC'", "--print", "T$", "--eval", "T$"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "T$ = 'caf\xC3\xA9 \xE2\x82\xAC'\nT$ = 'caf\xC3\xA9 \xE2\x82\xAC'\n");
    std::ofstream(path("in")) << "SET U$='\xC3\xBCn\xC3\xAF'\n";
    start({"--new", "--stdin", "--print", "U$"}, false, utf8);
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "U$ = '\xC3\xBCn\xC3\xAF'\n");
    // In the C locale the design's own bytes are printed, as before.
    start({"--new", "--cmd", "SET T$='caf\xC3\xA9 \xE2\x82\xAC'", "--print", "T$"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "T$ = 'caf\xE9 \x80'\n");
    // A name that the code page cannot hold is refused before anything runs.
    start({"--new", "--save", "\xE6\x97\xA5.kvd"}, false, utf8);
    EXPECT_EQ(finish(), 2);
    EXPECT_NE(read("err").find("code page"), std::string::npos) << read("err");
    EXPECT_FALSE(exists("\xE6\x97\xA5.kvd"));
}

// An open that fails says why: a file that cannot be read with the system's
// reason, whatever its name says it is; a file of another kind what it is not.
TEST_F(HostTest, AFailedOpenNamesItsTrueCause)
{
    start({"--new", "--save", "good.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    ASSERT_EQ(rename(path("good.kvd").c_str(), path("locked.kvd").c_str()), 0);
    std::ofstream(path("locked.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    ASSERT_EQ(chmod(path("locked.kvd").c_str(), 0), 0);
    ASSERT_EQ(chmod(path("locked.dxf").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    const std::string tune = std::string(KVD_HOST_TESTDATA) + "/all.tun";
    for (const char* name : {"locked.kvd", "locked.dxf"}) {
        unprivileged_ = true;
        start({"--tune", tune, "--open", name});
        unprivileged_ = false;
        EXPECT_EQ(finish(), 3) << name;
        EXPECT_NE(read("err").find(std::string("cannot open ") + name + ": UIFACC File cannot be accessed"),
                  std::string::npos) << read("err");
        EXPECT_NE(read("err").find(std::strerror(EACCES)), std::string::npos) << read("err");
    }

    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0";
    std::ofstream(path("picture.png"), std::ios::binary) << std::string(png, sizeof png - 1);
    std::ofstream(path("empty.dxf"));
    std::ofstream(path("notes.txt")) << "Shopping list\nmilk, bread\n";
    std::ofstream(path("notes.kvd")) << "Shopping list\nmilk, bread\n";
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"picture.png", "UIFKND File is neither a workspace nor a drawing of a kind that the import reads"},
        {"empty.dxf", "UIFNDX File is not a DXF drawing"},
        {"notes.txt", "UIFKND File is neither a workspace"},
        {"notes.kvd", "UIFWSP File is not a workspace"}};
    for (const auto& [name, said] : kinds) {
        start({"--tune", tune, "--open", name});
        EXPECT_EQ(finish(), 3) << name;
        EXPECT_NE(read("err").find("cannot open " + name + ": " + said), std::string::npos) << read("err");
    }
}

// --save writes the kinds it knows by their extension; a name with any other
// is refused with a word that lists them before anything runs, and a name
// without one is a workspace.
TEST_F(HostTest, SaveRefusesANameOfAKindItDoesNotWrite)
{
    for (const char* name : {"out.pdf", "out.txt", "dir.x/out.Pdf"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 20 0", "--save", name});
        EXPECT_EQ(finish(), 2) << name;
        EXPECT_NE(read("err").find("the host saves a workspace"), std::string::npos) << read("err");
        EXPECT_NE(read("err").find(".dxf"), std::string::npos) << read("err");
        EXPECT_FALSE(exists(name));
    }
    start({"--new", "--cmd", "FROm 0 0 TO 20 0", "--save", "plain"});
    EXPECT_EQ(finish(), 0) << read("err");
    start({"--open", "plain", "--eval", "#NITEMS"});
    EXPECT_EQ(finish(), 0) << read("err");
}

// #PATHNAME$ is the full path name the design was opened under and
// #PATHNOEXT$ the same without its extension; #WORKSPACE$ stays the name.
TEST_F(HostTest, PathNameIsTheFullPathOfTheOpenedDesign)
{
    ASSERT_EQ(mkdir(path("sub.d").c_str(), 0700), 0);
    start({"--new", "--cmd", "FROm 0 0 TO 20 0", "--save", path("sub.d/box.kvd")});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", path("sub.d/box.kvd"), "--eval", "#PATHNAME$", "--eval", "#PATHNOEXT$", "--eval",
           "#WORKSPACE$"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("#PATHNAME$ = '" + path("sub.d/box.kvd") + "'"), std::string::npos) << out;
    EXPECT_NE(out.find("#PATHNOEXT$ = '" + path("sub.d/box") + "'"), std::string::npos) << out;
    EXPECT_NE(out.find("#WORKSPACE$ = 'box.kvd'"), std::string::npos) << out;
}

// An expression that does not evaluate is reported with its code and text,
// as a failing command is.
TEST_F(HostTest, AFailedEvaluationSaysWhy)
{
    start({"--new", "--eval", "1/0"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("cannot evaluate 1/0: UIDIVZ Division by zero"), std::string::npos) << read("err");
    start({"--new", "--cmd", "SET A=2^3"});
    EXPECT_EQ(finish(), 1);
    const std::string err = read("err");
    const std::string said = err.substr(err.find("kvdhost: ") + 9, 6);
    start({"--new", "--eval", "2^3"});
    EXPECT_EQ(finish(), 1);
    EXPECT_NE(read("err").find("cannot evaluate 2^3: " + said), std::string::npos) << read("err") << err;
}

// ---- A failed layout include, foreign save kinds, the area of curved edges

// A second LINCLUDE of a design already placed, under a name whose folder
// does not exist, fails with the open's code. It freed the design the first
// one-up places: the listing read freed memory and a save after LCOPY failed.
// The design stays in the layout's chain now, and the layout saves and opens.
// An include under the layout's own name released the layout itself (a
// crash); it is refused as LREPLACE refuses it.
TEST_F(HostTest, AFailedLincludeOfAPlacedDesignKeepsItForItsOneUps)
{
    start({"--new", "--cmd", "FROm 0 0 TO 40 0", "--cmd", "TO 40 30", "--cmd", "TO 0 0", "--save", "C.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "SECtion L1", "--cmd", "OLD :", "--cmd", "LINCLUDE 'C.KVD'", "--cmd",
           "LINCLUDE 'nodir/C.KVD'", "--cmd", "LINCLUDE 'Document1.KVD'", "--cmd", "LISt ALL", "--cmd",
           "LCOPY 1 BY 100 0", "--cmd", "SAVe 'L.KVD' LAYOUT"});
    EXPECT_EQ(finish(), 1) << read("err");
    const std::string err = read("err");
    EXPECT_NE(err.find("UFANEX File does not exist (LINCLUDE 'nodir/C.KVD')"), std::string::npos) << err;
    EXPECT_NE(err.find("UIDVAL Value out of range (LINCLUDE 'Document1.KVD')"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("(LINCLUDE 'C.KVD')"), std::string::npos) << err;
    EXPECT_EQ(err.find("(LCOPY"), std::string::npos) << err;
    EXPECT_EQ(err.find("(SAVe"), std::string::npos) << err;
    const std::string out = read("out");
    EXPECT_NE(out.find("Contents of :L1 in file C.KVD :-\n  1.00 N1 "), std::string::npos) << out;
    EXPECT_NE(out.find("Workspace saved in file L.KVD"), std::string::npos) << out;
    start({"--open", "L.KVD", "--cmd", "LISt ALL OUTput 'l.txt'"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string listed = read("L.TXT");
    EXPECT_NE(listed.find("  1.00 N1 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("  2.00 N2 "), std::string::npos) << listed;
}

// A REStore that fails after CLEar (a missing file, a file cut short) leaves
// the design without a tree: the commands after it neither read the freed
// tree through the view's place nor lose the next restore.
TEST_F(HostTest, AFailedRestoreAfterClearLeavesNoPlaceInTheFreedTree)
{
    start({"--new", "--cmd", "FROm 0 0 TO 40 0", "--save", "C.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ifstream in(path("C.KVD"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 430u);   // cut inside the item records
    std::ofstream(path("CUT.KVD"), std::ios::binary) << bytes.substr(0, 430);
    start({"--new", "--cmd", "CLEar", "--cmd", "REStore 'NOPE.KVD'", "--cmd", "CLEar", "--cmd", "REStore 'CUT.KVD'",
           "--cmd", "CLEar", "--cmd", "REStore 'C.KVD'", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 1) << read("err");
    const std::string err = read("err");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_NE(err.find("UFANEX File does not exist (REStore 'NOPE.KVD')"), std::string::npos) << err;
    EXPECT_NE(err.find("(REStore 'CUT.KVD')"), std::string::npos) << err;
    EXPECT_EQ(err.find("(CLEar)"), std::string::npos) << err;
    EXPECT_EQ(err.find("(REStore 'C.KVD')"), std::string::npos) << err;
    EXPECT_NE(read("out").find("    0.00     0.00    40.00     0.00"), std::string::npos) << read("out");
}

// Lines picked inside a one-up and moved to a layout section land where the
// one-up shows them: the placement is applied once (it was applied twice, so
// a one-up at (10, 15) gave a line at (20, 30)). The design the picked line
// came from is noted as changed; closing the layout freed it while the
// kernel's list of changed designs still held it, and the host's exit read
// the freed design.
TEST_F(HostTest, LinesMovedOutOfAOneUpKeepTheirPlaceAndTheLayoutClosesCleanly)
{
    start({"--new", "--cmd", "FROm 0 0 TO 40 0", "--cmd", "TO 40 30", "--cmd", "TO 0 0", "--save", "C.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    for (const char* where : {"'USERX'", "'single knife'"}) {
        start({"--new", "--cmd", "SECtion L1", "--cmd", "OLD :", "--cmd", "LINCLUDE 'C.KVD'", "--cmd",
               "LMOVE 1 BY 10 15", "--cmd", std::string("MOVEOVER (:L1:N1,2) POSition ") + where, "--cmd",
               "LISt ALL COOrd"});
        EXPECT_EQ(finish(), 0) << where << read("err");
        const std::string err = read("err");
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << where << err;
        const std::string out = read("out");
        const std::string section = std::string(where) == "'USERX'" ? "Contents of :USERX in file"
                                                                     : "Contents of :L1:KNIFE1 in file";
        const size_t at = out.find(section);
        ASSERT_NE(at, std::string::npos) << where << out;
        EXPECT_NE(out.find("1.00    10.00    15.00    50.00    15.00", at), std::string::npos) << where << out;
    }
}

// The second OVERLAYRD call measures a chosen layer of a placed design where
// the one-up shows it: its box was moved by the one-up's placement twice.
TEST_F(HostTest, AChosenLayerOfAOneUpIsMeasuredWhereItLies)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--cmd", "OLD :", "--cmd", "SECtion O1",
           "--cmd", "FROm 0 0 TO 10 10", "--cmd", "SET ZNOL = 1", "--cmd", "SET O1N$ = 'Varnish'", "--save",
           "OVL.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("pick.cmd")) << "SECtion L1\nOLD :\nLINCLUDE 'OVL.KVD'\nLMOVE 1 BY 10 15\n"
                                       "DEFine LAY.\nDEFine LAY.N1UPS LAY.FIL1.\nDEFine LAY.FIL1.NAME$\nSET LAY.N1UPS = 1\n"
                                       "SET LAY.FIL1.NAME$ = 'OVL.KVD'\nOVERLAYRD LR.\nSET LR.O1.ON = 0\n"
                                       "DEFine LR.UPDATE\nSET LR.UPDATE = 1\nOVERLAYRD LR.\n";
    start({"--new", "--run", "pick.cmd", "--print", "LR.O2.NAME$", "--print", "LR.IREFS$", "--print", "LR.MINX",
           "--print", "LR.MINY", "--print", "LR.MAXX", "--print", "LR.MAXY"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("LR.O2.NAME$ = 'OVL.KVD: Varnish'"), std::string::npos) << out;
    EXPECT_NE(out.find("LR.IREFS$ = '(:L1:N1:O1,0..)'"), std::string::npos) << out;
    for (const char* v : {"LR.MINX = 10\n", "LR.MINY = 15\n", "LR.MAXX = 20\n", "LR.MAXY = 25\n"})
        EXPECT_NE(out.find(v), std::string::npos) << v << out;
}

// A design file of the layout that is missing or cut short: OVERLAYRD
// still lists every layer (the file with its main design only) and ends
// with the file's code; it answered as if every file had been read.
TEST_F(HostTest, OverlayrdReportsADesignFileItCannotRead)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "OLD :", "--cmd", "SECtion O1", "--cmd",
           "FROm 0 0 TO 10 10", "--cmd", "SET ZNOL = 1", "--cmd", "SET O1N$ = 'Varnish'", "--save", "OVL.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string whole = read("OVL.KVD");
    std::ofstream(path("CUT.KVD"), std::ios::binary) << whole.substr(0, whole.size() - 8);
    const struct {
        const char* file;
        const char* said;
    } cases[] = {{"GONE.KVD", "list.cmd:7: UFANEX File does not exist"},
                 {"CUT.KVD", "list.cmd:7: UIFEOF End of file reached"}};
    for (const auto& c : cases) {
        std::ofstream(path("list.cmd")) << "DEFine LAY.\nDEFine LAY.N1UPS LAY.FIL1. LAY.FIL2.\n"
                                           "DEFine LAY.FIL1.NAME$ LAY.FIL2.NAME$\nSET LAY.N1UPS = 2\n"
                                           "SET LAY.FIL1.NAME$ = '"
                                        << c.file << "'\nSET LAY.FIL2.NAME$ = 'OVL.KVD'\nOVERLAYRD LR.\n";
        start({"--new", "--cmd", "SECtion L1", "--cmd", "OLD :", "--run", "list.cmd", "--print", "LR.NOVER",
               "--print", "LR.O1.NAME$", "--print", "LR.O3.NAME$"});
        EXPECT_EQ(finish(), 1) << c.file << read("err");
        EXPECT_NE(read("err").find(c.said), std::string::npos) << c.file << read("err");
        // 1 + 2 design entries, 8 die layers and the single knife.
        const std::string out = read("out");
        EXPECT_NE(out.find("LR.NOVER = 12\n"), std::string::npos) << c.file << out;
        EXPECT_NE(out.find(std::string("LR.O1.NAME$ = '") + c.file + ": Main design'"), std::string::npos)
            << c.file << out;
        EXPECT_NE(out.find("LR.O3.NAME$ = 'OVL.KVD: Varnish'"), std::string::npos) << c.file << out;
    }
}

// The foreign output kinds this library has no writer for are refused with
// their own code, and no file appears; before, such a save wrote nothing and
// reported success.
TEST_F(HostTest, ASaveAsAKindWithNoWriterIsRefusedAndWritesNothing)
{
    const std::vector<std::string> kinds = {"CFF2", "DDES2", "DDES3", "GNC", "VDS1", "SVG"};
    std::vector<std::string> args = {"--new", "--cmd", "FROm 0 0 TO 10 0"};
    for (const std::string& k : kinds)
        args.insert(args.end(), {"--cmd", "SAVe 'out" + k + "' " + k});
    args.insert(args.end(), {"--cmd", "SET QA=1", "--print", "QA"});
    start(args);
    EXPECT_EQ(finish(), 1) << read("err");
    const std::string err = read("err");
    for (const std::string& k : kinds) {
        EXPECT_NE(err.find("UIFNWR This output kind is not written by this library: no file was saved (SAVe 'out" +
                           k + "' " + k + ")"),
                  std::string::npos)
            << k << "\n"
            << err;
        EXPECT_FALSE(exists("out" + k)) << k;
    }
    EXPECT_EQ(read("out"), "QA = 1\n");
}

// The area of a square of 100 with one edge bulged out by a cubic: the
// bezier (100,0) (130,30) (130,70) (100,100) lies at x = 100 + 90 t (1 - t),
// so its bulge is the integral of 90 t (1 - t) dy over the curve, 1530, and
// the shape's area 11530 (GEOS gives 11530.00 for the curve cut in 2000
// pieces). With the curve on the right edge the outline started on the left
// edge and ran clockwise: -11530.16. Every placement of the curve, in either
// sense, and the shape mirrored, measure the same.
TEST_F(HostTest, TheAreaOfAShapeWithACurvedEdgeDoesNotDependOnItsSide)
{
    struct Case {
        const char* name;
        std::vector<std::string> cmds;
    };
    const Case cases[] = {
        {"right edge, drawn up",
         {"FROm 0 0 TO 100 0", "BEZier FROm 100 0 CONTROL1 130 30 CONTROL2 130 70 TO 100 100",
          "FROm 100 100 TO 0 100", "TO 0 0"}},
        {"right edge, drawn down",
         {"FROm 0 0 TO 100 0", "BEZier FROm 100 100 CONTROL1 130 70 CONTROL2 130 30 TO 100 0",
          "FROm 100 100 TO 0 100", "TO 0 0"}},
        {"left edge",
         {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "BEZier FROm 0 100 CONTROL1 -30 70 CONTROL2 -30 30 TO 0 0"}},
        {"top edge",
         {"FROm 0 0 TO 100 0", "TO 100 100", "BEZier FROm 100 100 CONTROL1 70 130 CONTROL2 30 130 TO 0 100",
          "FROm 0 100 TO 0 0"}},
        {"mirrored in y",
         {"FROm 0 0 TO 100 0", "BEZier FROm 100 0 CONTROL1 130 -30 CONTROL2 130 -70 TO 100 -100",
          "FROm 100 -100 TO 0 -100", "TO 0 0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--new"};
        for (const std::string& cmd : c.cmds)
            args.insert(args.end(), {"--cmd", cmd});
        args.insert(args.end(), {"--cmd", "AREa VARiable A", "--print", "A"});
        start(args);
        ASSERT_EQ(finish(), 0) << c.name << "\n" << read("err");
        const std::string out = read("out");
        ASSERT_EQ(out.rfind("A = ", 0), 0u) << c.name << "\n" << out;
        EXPECT_NEAR(std::strtod(out.c_str() + 4, nullptr), 11530.0, 1.0) << c.name;
    }
}

}  // namespace

namespace {

// The value of "NAME = value" that --eval printed for the expression, or an
// empty text when it printed none.
std::string evaluated(const std::string& out, const std::string& expr)
{
    const std::string head = expr + " = ";
    size_t at = out.find(head);
    if (at == std::string::npos)
        return "";
    at += head.size();
    return out.substr(at, out.find('\n', at) - at);
}

// EXPAND and WSCALE of a text give back what the TEXt options of the same
// names set (they used to give each other's value), and a plain text has
// EXPAND 0 and WSCALE 1. The values survive a save and a reopen, and the
// PostScript export takes WSCALE as its horizontal scale and EXPAND as its
// tracking (720 x 0.2 x 1.5 = 216).
TEST_F(HostTest, TextExpandAndWscaleReadBackAsTheirOptionsSetThem)
{
    const std::vector<std::string> evals = {"--eval", "EXPAND(2)", "--eval", "WSCALE(2)",
                                            "--eval", "EXPAND(3)", "--eval", "WSCALE(3)"};
    std::vector<std::string> args = {"--new", "--cmd", "TEXt 'ABC' POSition 10 10 SIZe 5 EXPAND 0.2 WSCALE 1.5",
                                     "--cmd", "TEXt 'X' POSition 0 0", "--cmd", "LISt ALL"};
    args.insert(args.end(), evals.begin(), evals.end());
    args.insert(args.end(), {"--save", "t.kvd", "--save", "t.eps"});
    start(args);
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string made = read("out");
    std::vector<std::string> reopen = {"--open", "t.kvd", "--cmd", "LISt ALL"};
    reopen.insert(reopen.end(), evals.begin(), evals.end());
    start(reopen);
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string reopened = read("out");
    for (const std::string* out : {&made, &reopened}) {
        EXPECT_EQ(evaluated(*out, "EXPAND(2)"), "0.2") << *out;
        EXPECT_EQ(evaluated(*out, "WSCALE(2)"), "1.5") << *out;
        EXPECT_EQ(evaluated(*out, "EXPAND(3)"), "0") << *out;
        EXPECT_EQ(evaluated(*out, "WSCALE(3)"), "1") << *out;
        EXPECT_NE(out->find("2.00  1  5.00    0    0  ABC"), std::string::npos) << *out;
        EXPECT_NE(out->find("3.00  1  2.50    0    0  X"), std::string::npos) << *out;
    }
    const std::string eps = read("t.eps");
    const size_t abc = eps.find("(ABC) Tx");
    ASSERT_NE(abc, std::string::npos) << eps;
    const size_t from = eps.rfind("Tx", abc - 1);
    const std::string state = eps.substr(from == std::string::npos ? 0 : from, abc - from);
    EXPECT_NE(state.find("150.000 Tz"), std::string::npos) << state;
    EXPECT_NE(state.find("216.000 Tt"), std::string::npos) << state;
}

// LENgth of a mask gives the length MASk set along its direction and WIDth
// the width across it, from a box (corners 0,0 and 10,4: length 10, width 4)
// and from the options (they used to give each other's value).
TEST_F(HostTest, MaskLengthAndWidthReadBackAsMaskSetThem)
{
    start({"--new", "--cmd", "MASk 0 0 10 4", "--cmd", "MASk POSition 50 50 LENgth 7 WIDth 3 AT 90",
           "--cmd", "SET M=0.01", "--cmd", "SET N=0.02", "--eval", "LENgth(M)", "--eval", "WIDth(M)",
           "--eval", "LENgth(N)", "--eval", "WIDth(N)"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_EQ(evaluated(out, "LENgth(M)"), "10") << out;
    EXPECT_EQ(evaluated(out, "WIDth(M)"), "4") << out;
    EXPECT_EQ(evaluated(out, "LENgth(N)"), "7") << out;
    EXPECT_EQ(evaluated(out, "WIDth(N)"), "3") << out;
}

// LISt shows a mask's width under "Width" and its length under "Length":
// corners 0,0 and 10,4 give length 10 along the direction and width 4 (the
// row used to show them the other way round).
TEST_F(HostTest, MaskListsWidthThenLength)
{
    start({"--new", "--cmd", "MASk 0 0 10 4", "--cmd", "MASk POSition 50 50 LENgth 7 WIDth 3 AT 90", "--cmd",
           "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("MASK   TP    Position    Width  Length   AT"), std::string::npos) << out;
    EXPECT_NE(out.find("  0.01 34   5.00   2.00   4.00  10.00  0.00"), std::string::npos) << out;
    EXPECT_NE(out.find("  0.02 34  50.00  50.00   3.00   7.00 90.00"), std::string::npos) << out;
}

// STArt and END of an arrow are the two points ARRow gave it (they read as
// (0,0) before).
TEST_F(HostTest, ArrowStartAndEndAreItsPoints)
{
    start({"--new", "--cmd", "ARRow FROm 5 20 TO 50 30", "--eval", "XORD(STArt(2))", "--eval", "YORD(STArt(2))",
           "--eval", "XORD(END(2))", "--eval", "YORD(END(2))"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_EQ(evaluated(out, "XORD(STArt(2))"), "5") << out;
    EXPECT_EQ(evaluated(out, "YORD(STArt(2))"), "20") << out;
    EXPECT_EQ(evaluated(out, "XORD(END(2))"), "50") << out;
    EXPECT_EQ(evaluated(out, "YORD(END(2))"), "30") << out;
}

// NUMTEXT takes the second letter of its format (fixed decimals) for any
// variant above 0, 0.5 included; the style and the decimals are truncated
// after adding 0.1.
TEST_F(HostTest, NumtextVariantAboveZeroTakesTheSecondLetter)
{
    start({"--new", "--cmd", "SET V=0.5", "--cmd", "SET W=0", "--cmd", "SET S=0.95", "--cmd", "SET D=1.95", "--eval",
           "NUMTEXT(1.5,1,2,V)", "--eval", "NUMTEXT(1.5,1,2,W)", "--eval", "NUMTEXT(1.5,S,D,V)"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_EQ(evaluated(out, "NUMTEXT(1.5,1,2,V)"), "'1.50'") << out;
    EXPECT_EQ(evaluated(out, "NUMTEXT(1.5,1,2,W)"), "'1.5'") << out;
    EXPECT_EQ(evaluated(out, "NUMTEXT(1.5,S,D,V)"), "'1.50'") << out;
}

// The first n words of a listing row (for a line row of a coordinate
// listing: its line number, start point and end point).
std::vector<std::string> row_words(const std::string& row, size_t n)
{
    std::istringstream in(row);
    std::vector<std::string> words;
    for (std::string w; words.size() < n && in >> w;)
        words.push_back(w);
    return words;
}

// TICK on a circle drawn as a cut half and a crease half: the two arcs share
// both ends and the run goes on straight at each, so a tick of 1.5875 goes
// across each joint, centred on (0, 0) and on (20, 0) (only the first joint
// used to get one).
TEST_F(HostTest, TickMarksBothJointsOfATwoArcCircle)
{
    start({"--new", "--cmd", "FROm 0 0 TO 20 0 RADius 10 TYPe 1", "--cmd", "TO 0 0 RADius 10 TYPe 2", "--cmd",
           "TICK", "--cmd", "LISt ALL COOrd OUTput 'ticks.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("TICKS.TXT");
    std::vector<double> middles;
    for (const std::string& r : item_rows(out)) {
        const std::vector<std::string> w = row_words(r, 6);
        if (w.size() == 6 && w[5] == "1.59") {
            EXPECT_EQ(w[2], "0.00") << r;   // across the joint: the ends on the x axis
            EXPECT_EQ(w[4], "0.00") << r;
            middles.push_back((std::stod(w[1]) + std::stod(w[3])) / 2);
        }
    }
    std::sort(middles.begin(), middles.end());
    ASSERT_EQ(middles.size(), 2u) << out;
    EXPECT_NEAR(middles[0], 0.0, 0.01) << out;
    EXPECT_NEAR(middles[1], 20.0, 0.01) << out;
}

// TACKADD cuts a 0.79375 gap into a type-103 line and puts the two pieces
// into the overlay's labelled section U1 (line 150.00 of :S:U) at its lines
// 1.00 and 2.00; a second tack on the first piece replaces it by two pieces
// at 3.00 and 4.00 behind the last line of U1. The whole listing holds
// nothing else: the cut line is gone from the top and no other labelled
// section is made (the pieces used to go into a new section "U-148" at
// line 1.00 of :S:U, every one at line 1.00).
TEST_F(HostTest, TackaddPutsItsPiecesIntoTheOverlaysLabelledSection)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0 TYPe 103", "--cmd", "TACKADD 2 POSition 50 1", "--cmd",
           "LISt ALL COOrd OUTput 'one.txt'", "--cmd", "TACKADD (:S:U:U1,1) POSition 25 1", "--cmd",
           "LISt ALL COOrd OUTput 'two.txt'"});
    ASSERT_EQ(finish(), 0) << read("err");
    struct Case {
        const char* file;
        std::vector<std::vector<std::string>> rows;   // line, start x, y, end x, y
    };
    const Case cases[] = {
        {"ONE.TXT", {{"1.00", "0.00", "0.00", "49.60", "0.00"}, {"2.00", "50.40", "0.00", "100.00", "0.00"}}},
        {"TWO.TXT",
         {{"2.00", "50.40", "0.00", "100.00", "0.00"},
          {"3.00", "0.00", "0.00", "24.60", "0.00"},
          {"4.00", "25.40", "0.00", "49.60", "0.00"}}},
    };
    for (const Case& c : cases) {
        const std::string out = read(c.file);
        std::vector<std::vector<std::string>> rows;
        for (const std::string& r : item_rows(out))
            rows.push_back(row_words(r, 5));
        EXPECT_EQ(rows, c.rows) << out;
        EXPECT_EQ(item_rows(out, ":S:U:U1").size(), c.rows.size()) << out;
        const std::string overlay = section_contents(out, ":S:U");
        EXPECT_NE(overlay.find("150.00 U1"), std::string::npos) << out;
        EXPECT_EQ(overlay.find("U-"), std::string::npos) << out;
        std::istringstream in(overlay);
        int entries = 0;
        for (std::string l; std::getline(in, l);)
            if (l.find_first_not_of(' ') != std::string::npos &&
                std::isdigit(static_cast<unsigned char>(l[l.find_first_not_of(' ')])))
                ++entries;
        EXPECT_EQ(entries, 1) << overlay;
    }
}

// ---- DXF imports and exports that keep texts, lines and what they leave out

// Turned texts: a TEXT at 90 degrees, an MTEXT turned by its rotation (50) and
// one turned by its text direction (11, 21 = 0, 1) all come in at 90 degrees,
// and the DXF and EPS exports write them turned so.
TEST_F(HostTest, DxfTurnedMtextsKeepTheirAngleThroughTheExports)
{
    const std::string dir = KVD_HOST_TESTDATA "/dxf/";
    start({"--tune", dir + "all.tun", "--open", dir + "mtext_rot.dxf", "--save", "R.DXF", "--save", "R.EPS"});
    ASSERT_EQ(finish(), 0) << read("err");
    if (have_ezdxf()) {
        std::ofstream(path("turn.py")) << "import ezdxf\n"
                                          "for e in ezdxf.readfile('R.DXF').modelspace().query('TEXT MTEXT'):\n"
                                          "    print('%s %.3f' % (e.dxf.text, e.dxf.rotation))\n";
        int rc = 0;
        const std::string got = command_output(dir_, "/usr/bin/python3 turn.py", &rc);
        EXPECT_EQ(rc, 0) << got;
        std::istringstream in(got);
        int texts = 0;
        for (std::string text, angle; in >> text >> angle; ++texts)
            EXPECT_EQ(angle, "90.000") << got;
        EXPECT_EQ(texts, 3) << got;
    }
    // The EPS text matrix of a text turned by 90 degrees: (0 1 -1 0).
    const std::string eps = read("R.EPS");
    int turned = 0;
    std::istringstream rows(eps);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream w(row);
        double a = 1, b = 0, c = 0, d = 1;
        if (row.size() > 5 && row.compare(row.size() - 5, 5, " 0 Tp") == 0 && (w >> a >> b >> c >> d) &&
            std::fabs(a) < 0.001 && std::fabs(b - 1) < 0.001 && std::fabs(c + 1) < 0.001 && std::fabs(d) < 0.001)
            ++turned;
    }
    EXPECT_EQ(turned, 3) << eps;
}

// Polyface and polygon meshes give nothing, and the import says so, by the
// entity and its kind, beside the line that it takes.
TEST_F(HostTest, DxfMeshesAreNamedAsPassedOver)
{
    const std::string dir = KVD_HOST_TESTDATA "/dxf/";
    start({"--tune", dir + "all.tun", "--open", dir + "mesh_polylines.dxf", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "passed over: 1 POLYLINE polyface mesh, 1 POLYLINE polygon mesh\n");
    const auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 1u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"0.00 0.00 10.00 0.00"})) << read("out");
}

// A chain of seven lines 0.004 to 0.01 long and a line 20 long: all eight
// reach the DXF export (as LINEs whose ends meet) and the EPS export (one
// path of seven pieces and one of one).
TEST_F(HostTest, DxfAndEpsExportsWriteEveryShortLine)
{
    const std::string dir = KVD_HOST_TESTDATA "/dxf/";
    start({"--tune", dir + "all.tun", "--open", dir + "short_lines.dxf", "--save", "S.DXF", "--save", "S.EPS"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string eps = read("S.EPS");
    const size_t body = eps.find("%%EndSetup");
    ASSERT_NE(body, std::string::npos);
    int moves = 0, lines = 0;
    std::istringstream in(eps.substr(body));
    for (std::string row; std::getline(in, row);) {
        if (row.size() > 2 && row.compare(row.size() - 2, 2, " m") == 0)
            ++moves;
        if (row.size() > 2 && row.compare(row.size() - 2, 2, " L") == 0)
            ++lines;
    }
    EXPECT_EQ(lines, 8) << eps.substr(body);
    EXPECT_EQ(moves, 2) << eps.substr(body);
    if (!have_ezdxf())
        return;
    const std::string items = dxf_items(dir_, "S.DXF");
    int exported = 0;
    for (size_t at = items.find("LINE "); at != std::string::npos; at = items.find("LINE ", at + 1))
        ++exported;
    EXPECT_EQ(exported, 8) << items;
    int rc = 0;
    const std::string loose = command_output(
        dir_, "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_loose_ends.py '" + dir + "short_lines.dxf' S.DXF", &rc);
    EXPECT_EQ(rc, 0) << loose;
    EXPECT_EQ(loose, "ends 16\n");
}

// The DXF export of every DXF drawing of the tests opens no line end that
// the drawing does not have: ezdxf finds no loose end in the export without
// a loose end of the drawing at its place (testdata/dxf_loose_ends.py).
TEST_F(HostTest, DxfExportsOfTheTestDrawingsOpenNoLineEnd)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::vector<std::string> files = dxf_test_drawings(dir_);
    int rc = 0;
    std::istringstream finds(command_output(dir_, "ls '" KVD_HOST_TESTDATA "/dxf'", &rc));
    for (std::string name; std::getline(finds, name);)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dxf") == 0)
            files.push_back(KVD_HOST_TESTDATA "/dxf/" + name);
    int checked = 0;
    for (const std::string& file : files) {
        start({"--tune", KVD_HOST_TESTDATA "/all.tun", "--open", file, "--save", "E.DXF"});
        if (finish() != 0)
            continue;   // a drawing that does not import (a test of the reader's refusals)
        const std::string loose = command_output(
            dir_, "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_loose_ends.py '" + file + "' E.DXF", &rc);
        EXPECT_EQ(rc, 0) << file << "\n" << loose;
        EXPECT_EQ(loose.find("loose"), std::string::npos) << file << "\n" << loose;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

// A TEXT of each justification, imported and exported three times: ezdxf
// reads every export alike (place, height and angle within 0.001), the
// height stays 5, and a text on the baseline keeps its baseline (a left one,
// turned or not, its insertion point too).
TEST_F(HostTest, DxfTextsComeBackAtTheirPlaceAfterThreeTrips)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    const std::string script = "/usr/bin/python3 " KVD_HOST_TESTDATA "/dxf_text_trip.py ";
    int rc = 0;
    command_output(dir_, script + "write T0.DXF", &rc);
    ASSERT_EQ(rc, 0);
    struct placed {
        double x, y, height, angle;
    };
    auto texts = [&](const std::string& file) {
        std::map<std::string, placed> got;
        std::istringstream in(command_output(dir_, script + "read " + file, &rc));
        EXPECT_EQ(rc, 0) << file;
        placed p{};
        for (std::string name; in >> name >> p.x >> p.y >> p.height >> p.angle;)
            got[name] = p;
        return got;
    };
    std::vector<std::map<std::string, placed>> trips = {texts("T0.DXF")};
    ASSERT_EQ(trips[0].size(), 16u);
    for (int k = 1; k <= 3; ++k) {
        start({"--tune", KVD_HOST_TESTDATA "/all.tun", "--open", "T" + std::to_string(k - 1) + ".DXF", "--save",
               "T" + std::to_string(k) + ".DXF"});
        ASSERT_EQ(finish(), 0) << read("err");
        trips.push_back(texts("T" + std::to_string(k) + ".DXF"));
        ASSERT_EQ(trips[k].size(), 16u) << k;
    }
    for (const auto& [name, first] : trips[1]) {
        for (int k = 2; k <= 3; ++k) {
            const placed& p = trips[static_cast<size_t>(k)][name];
            EXPECT_NEAR(p.x, first.x, 0.001) << name << " trip " << k;
            EXPECT_NEAR(p.y, first.y, 0.001) << name << " trip " << k;
            EXPECT_NEAR(p.height, first.height, 0.001) << name << " trip " << k;
            EXPECT_NEAR(p.angle, first.angle, 0.001) << name << " trip " << k;
        }
        const placed& source = trips[0][name];
        EXPECT_NEAR(first.height, 5.0, 0.001) << name;
        EXPECT_NEAR(first.angle, source.angle, 0.001) << name;
        if (name == "LEFT" || name == "CENTER" || name == "RIGHT" || name == "ALIGNED" || name == "FIT") {
            EXPECT_NEAR(first.y, source.y, 0.001) << name;
        }
        if (name == "LEFT" || name == "ALIGNED" || name == "FIT" || name == "TURNED") {
            EXPECT_NEAR(first.x, source.x, 0.001) << name;
            EXPECT_NEAR(first.y, source.y, 0.001) << name;
        }
    }
}

// A LINE to 1e30 and a CIRCLE of radius 1e25 are beyond what a workspace
// holds: the import passes them over and says so, takes the line beside
// them, and the design saves and reopens.
TEST_F(HostTest, DxfValuesBeyondTheWorkspaceArePassedOverAndTheDesignSaves)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    ASSERT_TRUE(ezdxf_write(dir_, "FAR.DXF",
                            "m.add_line((0, 0), (1e30, 0))\n"
                            "m.add_circle((0, 0), 1e25)\n"
                            "m.add_line((0, 0), (10, 0))\n"));
    start({"--tune", KVD_HOST_TESTDATA "/all.tun", "--open", "FAR.DXF", "--save", "FAR.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err"), "passed over: 2 value out of range\nSaved FAR.KVD\n");
    start({"--open", "FAR.KVD", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const auto got = listed_segments(read("out"));
    ASSERT_EQ(got.size(), 1u) << read("out");
    EXPECT_EQ(got[0], (std::vector<std::string>{"0.00 0.00 10.00 0.00"})) << read("out");
}

// A text that CHAnge cannot give a size of -1 is named at level 0 and the
// command goes on to its counts; a channel closed by CLOse OUTput keeps the
// line written before it and takes no more.
TEST_F(HostTest, AnUnchangeableItemIsNamedAndAClosedChannelTakesNoMoreLines)
{
    start({"--new", "--cmd", "TEXt 'Abc' POSition 5 5 SIZe 2", "--cmd", "CHAnge ITEms 2 TO SIZe -1", "--cmd",
           "OPEn OUTput 'o.txt'", "--cmd", "PUT 'line1'", "--cmd", "CLOse OUTput", "--cmd", "PUT 'line2'"});
    EXPECT_EQ(finish(), 1) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("  Warning: item 2.00 could not be changed\n  1 items examined.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("items updated"), std::string::npos) << out;
    EXPECT_EQ(read("O.TXT"), "line1\n");
    EXPECT_NE(read("err").find("UFWOPN"), std::string::npos) << read("err");
}

}  // namespace

namespace {

// A text under a loop stage: with no font loaded for its code it goes on as
// it is (the square it lies in is the reference region, whose own boundary
// lines are no part of the inside or the outside and are dropped).
TEST_F(HostTest, ALoopStageHandsOnATextWithoutAFontAsItIs)
{
    for (const char* stage : {"INSIDE", "OUTSIDE"}) {
        start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 100", "--cmd", "TO 0 100", "--cmd", "TO 0 0",
               "--cmd", "TEXt 'O' POSition 20 20 SIZe 10", "--cmd",
               std::string("COPy ALL PROcess ") + stage + " BY 200 0", "--cmd", "LISt ALL COOrd"});
        ASSERT_EQ(finish(), 0) << stage << read("err");
        const std::string out = read("out");
        EXPECT_NE(out.find("  7.00 220.00  20.00 BL  O\n"), std::string::npos) << stage << out;
        EXPECT_EQ(item_rows(out).size(), 4u) << stage << out;
    }
}

}  // namespace

// A line of 100 with bridges at 10, 25 and 75 trimmed to 80 at its end
// (TRIMP TO) keeps all three: they lie on the piece, and explicit bridges
// do not take a proportional share of the count (which would keep 2 and
// lose the bridge at 75).
TEST_F(HostTest, TrimAtTheEndKeepsExplicitBridgesOnThePiece)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "BRIADD (:,2) POSition 10 0 WIDth 4.7625", "--cmd",
           "TRIMP (:,2) TO 80 0", "--cmd", "LISt ALL"});
    ASSERT_EQ(finish(), 0) << read("err");
    EXPECT_NE(read("out").find("  2.00  1  2 P 3   4.76   80.00 >"), std::string::npos) << read("out");
}

// TRIM RIGht of a line that crosses a closed square keeps its two outer
// parts in a section named "TA" and the line's own number: the line at 2.00
// (line 200) gives "TA200" (it used to be named by the hundreds, "TA2").
TEST_F(HostTest, TrimRightNamesThePiecesSectionByTheLineNumber)
{
    start({"--new", "--cmd", "FROm 0 50 TO 100 50", "--cmd", "FROm 20 20 TO 80 20", "--cmd", "TO 80 80", "--cmd",
           "TO 20 80", "--cmd", "TO 20 20", "--cmd", "TRIM 3 4 5 6 ITEMREF 2 RIGht", "--cmd", "LISt ALL COOrd"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string out = read("out");
    EXPECT_NE(out.find("Contents of :TA200 in file"), std::string::npos) << out;
    EXPECT_EQ(out.find(":TA2 in file"), std::string::npos) << out;
}

// The heights of the TEXT entities of a DXF file, in file order.
static std::vector<double> dxf_text_heights(const std::string& dxf)
{
    std::vector<double> ys;
    std::istringstream in(dxf);
    std::string code, value;
    bool in_text = false;
    while (std::getline(in, code) && std::getline(in, value)) {
        const int c = std::atoi(code.c_str());
        if (c == 0)
            in_text = value.find("TEXT") == 0;
        else if (in_text && c == 20)
            ys.push_back(std::atof(value.c_str()));
    }
    return ys;
}

// A placed text (POSTYPE 1) parallel to its dimension line stays centred on
// the line when it holds two values, whether the second one is in brackets
// (UNITTYPE 3) or labelled (UNITTYPE 7): both dimensions' texts lie at the
// same heights from their lines. The labelled form used to sit above the
// line as a single value does.
TEST_F(HostTest, LabelledDualUnitsAreCentredLikeBracketedOnes)
{
    start({"--new", "--cmd", "DIStance (0,0) (100,0) UNITTYPE 7 POSTYPE 1", "--cmd",
           "DIStance (0,20) (100,20) UNITTYPE 3 POSTYPE 1", "--save", "DUAL.DXF"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<double> ys = dxf_text_heights(read("DUAL.DXF"));
    ASSERT_EQ(ys.size(), 4u) << read("DUAL.DXF");
    EXPECT_NEAR(ys[0], ys[2] - 20.0, 1e-3);
    EXPECT_NEAR(ys[1], ys[3] - 20.0, 1e-3);
}

namespace {

// SIDE NEGate and GRAIN ROTate turn every top-level entry of a design, the
// lines drawn at the root as well as its sections: x' = -x for the side,
// a quarter turn (x' = -y, y' = x) for grain 1; GRAIN without a value is
// refused and turns nothing.
TEST_F(HostTest, SideAndGrainTurnTheLinesAtTheRootWithTheSections)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "GROUP (:,2) SNAme A", "--cmd", "FROm 1 1 TO 20 1",
           "--cmd", "SIDE -1 NEGate", "--cmd", "GRAIN", "--cmd", "GRAIN 1 ROTate", "--cmd", "LISt ALL COOrd"});
    finish();
    const std::string out = read("out");
    // The group A takes the view's next line (3): taking line 2 away from
    // the view's own section leaves that line where it was; the next line
    // drawn follows at 4.
    EXPECT_NE(out.find("  3.00 A "), std::string::npos) << out;
    EXPECT_NE(out.find("  1.00     0.00     0.00     0.00   -10.00    10.00 V"), std::string::npos) << out;
    EXPECT_NE(out.find("  4.00    -1.00    -1.00    -1.00   -20.00    19.00 V"), std::string::npos) << out;
    EXPECT_NE(read("err").find("UIDMIS"), std::string::npos) << read("err");
}

// A text of 300 bytes is stored as two records of one name, and the count of
// the record that holds it counts both, also in a nested record: the members
// after the text come back in their own record, not in its parent.
TEST_F(HostTest, ALongTextInANestedRecordKeepsTheMembersAfterItInTheirRecord)
{
    const std::string text(300, 'x');
    start({"--new", "--cmd", "DEFine R.;DEFine R.S.;DEFine R.S.B$;DEFine R.S.C;DEFine R.D", "--cmd",
           "SET R.S.B$='" + text + "'", "--cmd", "SET R.S.C=5", "--cmd", "SET R.D=7", "--save", "v.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "v.kvd", "--eval", "R.S.C", "--eval", "R.D", "--print", "R.S.B$"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "R.S.C = 5\nR.D = 7\nR.S.B$ = '" + text + "'\n") << read("err");
}

// A page store too small at its largest size (1200 pages) falls back to the
// block-file save of save mode 1: the file is written and opens with every
// text, and the save answers FDPPHF.
TEST_F(HostTest, AnOldFormatSaveTooLargeForThePageStoreFallsBackToAWorkspace)
{
    std::ofstream(path("big.cmd")) << "SET A$='" << std::string(100, 'x') << "'\n"
                                   << "SET A$=A$,A$\nSET A$=A$,A$\nSET A$=A$,A$\nSET A$=A$,A$\n"
                                   << "SET I=0\nLABel 10\nSET I=I+1\nTEXt A$ POSition 0 I SIZe 1\n"
                                   << "IF I<200\n  GOTo 10\nENDIf\n";
    start({"--new", "--run", "big.cmd", "--cmd", "SAVe 'big' OLD 800"});
    finish();
    const std::string out = read("out");
    EXPECT_NE(out.find("Workspace full at size 1200"), std::string::npos) << out;
    EXPECT_NE(out.find("  Workspace saved in file big."), std::string::npos) << out;
    EXPECT_NE(read("err").find("FDPPHF"), std::string::npos) << read("err");
    start({"--open", "big", "--cmd", "LISt ALL"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::string list = read("out");
    size_t texts = 0;
    for (size_t at = list.find(" 1  1.00 "); at != std::string::npos; at = list.find(" 1  1.00 ", at + 1))
        ++texts;
    EXPECT_EQ(texts, 200u) << list.substr(0, 2000);
}

}  // namespace

// ANGLEOFF with a side code beyond any integer used to convert it to an int
// (undefined behaviour); the code, the distance and a length are now read
// with their range checks, and nothing is drawn.
TEST_F(HostTest, AngleoffRefusesValuesOutOfRange)
{
    start({"--new", "--cmd", "FROm -5 0 TO 0 0", "--cmd", "ANGLEOFF 40000*100000 45 10", "--cmd",
           "ANGLEOFF 1 45 40000*100000", "--cmd", "ANGLEOFFC 40000*100000 45 10 AT 0 RADius 5", "--cmd",
           "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 1) << read("err");
    const std::string err = read("err");
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_NE(err.find("UIDVAL"), std::string::npos) << err;
    EXPECT_NE(err.find("UILSIZ"), std::string::npos) << err;
    EXPECT_EQ(read("out").find("  3.00"), std::string::npos) << read("out");
}

// A KEEp value far out of range is no 1 or 2: the usual ends join. It was
// made an int first, which stopped the sanitizer build of the host.
TEST_F(HostTest, BlendKeepFarOutOfRangeJoinsTheUsualEnds)
{
    start({"--new", "--cmd", "FROm -20 0 TO 0 0", "--cmd", "TO 0 20", "--cmd",
           "BLEnd 5 (:,2) (:,3) KEEp 40000*100000 40000*100000", "--cmd", "LISt ALL COOrd"});
    EXPECT_EQ(finish(), 0) << read("err");
    const std::string err = read("err");
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    // The arc of radius 5 about (-5, 5) between the shortened lines.
    EXPECT_NE(read("out").find("-5.00     5.00"), std::string::npos) << read("out");
}

// A variable's value below 1e-10 in magnitude is stored as 0, as every real
// of a workspace file is; a value above it (3e-10) is kept.
TEST_F(HostTest, TinyVariableValuesAreSavedAsZero)
{
    start({"--new", "--cmd", "SET QA=0.000001", "--cmd", "SET QA=QA*0.000001", "--cmd", "SET QC=0.00003",
           "--cmd", "SET QC=QC*0.00001", "--save", "tiny.kvd"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "tiny.kvd", "--cmd", "SET QB=QA*1000000", "--cmd", "SET QB=QB*1000000", "--cmd",
           "SET QD=QC*100000", "--cmd", "SET QD=QD*100000", "--print", "QB", "--print", "QD"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("out"), "QB = 0\nQD = 3\n");
}

namespace {

// A layout whose placed design cannot be read opens without it: the open of
// the rest goes on, and the user is told which design was not read, by
// --open and by REStore, before a save could lose it. Damaged directory
// entries (a table position past the file, one inside the header, another
// name) and a file cut after its second placed design.
TEST_F(HostTest, APlacedDesignThatCannotBeReadIsNamedAndTheLayoutStillOpens)
{
    start({"--new", "--cmd", "FROm 0 0 TO 50 0", "--save", "C.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 0 60", "--save", "D.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "FROm 0 0 TO 70 70", "--save", "E.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "SECtion L1", "--cmd", "OLD :", "--cmd", "LINCLUDE 'C.KVD'", "--cmd",
           "SAVe 'lay1.KVD' LAYOUT"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--new", "--cmd", "SECtion L1", "--cmd", "OLD :", "--cmd", "LINCLUDE 'C.KVD'", "--cmd",
           "LINCLUDE 'D.KVD'", "--cmd", "LINCLUDE 'E.KVD'", "--cmd", "SAVe 'lay3.KVD' LAYOUT"});
    ASSERT_EQ(finish(), 0) << read("err");
    auto bytes_of = [&](const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string lay1 = bytes_of("lay1.KVD");
    // The directory entry of the placed design: its name, a zero byte and the
    // u32 position of its part table (the first "C.KVD" of the file).
    const size_t entry = lay1.find(std::string("C.KVD\0", 6));
    ASSERT_NE(entry, std::string::npos);
    auto with_table = [&](uint32_t pos) {
        std::string b = lay1;
        for (int i = 0; i < 4; ++i)
            b[entry + 6 + static_cast<size_t>(i)] = static_cast<char>(pos >> (24 - 8 * i));
        return b;
    };
    std::string renamed = lay1;
    renamed[entry] = 'Q';
    const std::string lay3 = bytes_of("lay3.KVD");
    ASSERT_EQ(lay3.size(), 3072u);
    struct variant {
        const char* file;
        std::string bytes;
        const char* unread;
    } cases[] = {
        {"far.KVD", with_table(999999), "C.KVD"},
        {"low.KVD", with_table(5), "C.KVD"},
        {"name.KVD", renamed, "C.KVD"},
        {"cut.KVD", lay3.substr(0, 2048), "E.KVD"},
    };
    for (const variant& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(path(c.file), std::ios::binary) << c.bytes;
        start({"--open", c.file, "--cmd", "LISt ALL"});
        EXPECT_EQ(finish(), 0) << read("err");
        std::string err = read("err");
        EXPECT_NE(err.find(std::string("UFAINC")), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("placed designs not read: ") + c.unread), std::string::npos) << err;
        EXPECT_NE(read("out").find("  1.00 N1 "), std::string::npos) << read("out");
        start({"--new", "--cmd", "CLEar", "--cmd", std::string("REStore '") + c.file + "'", "--cmd", "LISt ALL"});
        EXPECT_EQ(finish(), 1) << read("err");
        err = read("err");
        EXPECT_NE(err.find(std::string("UFAINC Section not found for the reference (REStore '") + c.file + "')"),
                  std::string::npos)
            << err;
        EXPECT_NE(read("out").find("  1.00 N1 "), std::string::npos) << read("out");
    }
    // The sound layout says nothing of the kind.
    start({"--open", "lay3.KVD", "--cmd", "CLEar", "--cmd", "REStore 'lay3.KVD'"});
    EXPECT_EQ(finish(), 0) << read("err");
    EXPECT_EQ(read("err").find("UFAINC"), std::string::npos) << read("err");
}

// The one-ups of an imported layout exist only in the layout: a SAVe without
// LAYOUT keeps them in the layout's file as LAYOUT does, and the file opens
// with all three, also when saved again from there. Only LPLAYOUT leaves
// them out, and the open then names them. Before, the plain save wrote
// references to files A, B and C that do not exist and reported success.
TEST_F(HostTest, APlainSaveOfAnImportedLayoutKeepsItsOneUps)
{
    std::ofstream(path("KEEP.TUN")) << "M\n";
    std::ofstream(path("LAY.DES")) << "DDES2 die\nM\n"
                                      "*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nEND\n"
                                      "*\nB\nLINE 0 0 20 0 101 0.7112 0 0\nEND\n"
                                      "*\nC\nLINE 0 0 30 0 102 0.7112 0 0\nEND\n"
                                      "%\nSHEET\nA\n0 0 1 1 0 0 0 0 0\nB\n200 0 1 1 0 0 90 0 0\n"
                                      "C\n400 0 1 1 0 0 0 0 0\nEND\nEOF\n";
    const std::vector<std::string> import = {"--new", "--cmd", "CLEar", "--cmd",
                                             "REStore LAY.DES LPLAYOUT TUNE 'KEEP.TUN'"};
    struct Case {
        const char* file;
        std::vector<std::string> save;
        bool kept;
    } cases[] = {
        {"plain.KVD", {"--cmd", "SAVe 'plain.KVD'"}, true},
        {"layout.KVD", {"--cmd", "SAVe 'layout.KVD' LAYOUT"}, true},
        {"again.KVD", {"--cmd", "SAVe 'first.KVD'", "--cmd", "CLEar", "--cmd", "REStore 'first.KVD'", "--cmd",
                       "SAVe 'again.KVD'"},
         true},
        {"only.KVD", {"--cmd", "SAVe 'only.KVD' LPLAYOUT"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = import;
        args.insert(args.end(), c.save.begin(), c.save.end());
        start(args);
        ASSERT_EQ(finish(), 0) << read("err");
        EXPECT_NE(read("out").find(std::string("  Workspace saved in file ") + c.file + "."), std::string::npos)
            << read("out");
        // The designs have no files of their own.
        for (const char* f : {"A", "B", "C", "A.KVD"})
            EXPECT_FALSE(exists(f)) << f;
        start({"--open", c.file, "--cmd", "LISt ALL"});
        EXPECT_EQ(finish(), 0) << read("err");
        const std::string out = read("out");
        const std::string err = read("err");
        EXPECT_EQ(err.find("placed designs not read: A B C") == std::string::npos, c.kept) << err;
        // Each one-up's line: its code, 2 points (0.7112 mm) and its length.
        for (const char* l : {"1.00101  2   0          10.00", "1.00101  2   0          20.00",
                              "1.00102  2   0          30.00"})
            EXPECT_EQ(out.find(l) != std::string::npos, c.kept) << l << "\n" << out;
        EXPECT_NE(out.find("  3.00 N3           1"), std::string::npos) << out;
    }
}

// A workspace opened and saved again keeps the commands it was made with
// (its stored commands): they were not read back by the open, so a save
// wrote only the commands run after it, or none.
TEST_F(HostTest, AnOpenedWorkspaceSavedAgainKeepsItsStoredCommands)
{
    start({"--new", "--cmd", "FROm 0 0 TO 100 0", "--cmd", "TO 100 50", "--save", "k2.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    auto bytes_of = [&](const std::string& name) {
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_NE(bytes_of("k2.KVD").find("TO 100 50"), std::string::npos);
    start({"--open", "k2.KVD", "--cmd", "TO 0 50", "--cmd", "SAVe 'k3.KVD' KEEp"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "k3.KVD", "--save", "k4.KVD"});
    ASSERT_EQ(finish(), 0) << read("err");
    for (const char* name : {"k3.KVD", "k4.KVD"}) {
        SCOPED_TRACE(name);
        const std::string b = bytes_of(name);
        const size_t first = b.find("FROm 0 0 TO 100 0"), second = b.find("TO 100 50"), third = b.find("TO 0 50");
        EXPECT_NE(first, std::string::npos);
        EXPECT_NE(second, std::string::npos);
        EXPECT_NE(third, std::string::npos);
        EXPECT_LT(first, second);
        EXPECT_LT(second, third);
    }
}

// Stored lines as a workspace file holds them: for part 17 a kind byte, a
// big-endian u16 length and the text per line, for part 20 the length and the
// text, running on across blocks (block 1 is the file's first 1024 bytes; the
// main part table's position is at bytes 20-23, entries of a u16 kind and two
// u32 positions).
std::vector<std::pair<int, std::string>> stored_lines(const std::string& file, int part)
{
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | (at + i < file.size() ? static_cast<uint8_t>(file[at + i]) : 0u);
        return v;
    };
    std::vector<std::pair<int, std::string>> lines;
    if (file.size() < 1024)
        return lines;
    size_t entry = u(20, 4);
    for (int n = 0; n < 40; ++n, entry += 10) {
        if (entry % 1024 + 10 > 1024)
            entry = (entry / 1024 + 1) * 1024;
        int kind = static_cast<int16_t>(u(entry - 1024, 2));
        if (kind < 1 || kind > 40)
            break;
        if (kind != part)
            continue;
        size_t at = u(entry - 1024 + 2, 4) - 1024, end = u(entry - 1024 + 6, 4) - 1024;
        while (at < end && end <= file.size()) {
            int k = part == 17 ? static_cast<uint8_t>(file[at++]) : 0;
            size_t len = u(at, 2);
            lines.emplace_back(k, file.substr(at + 2, len));
            at += 2 + len;
        }
    }
    return lines;
}

// A save in an older mode rewrites what the older release cannot run in the
// stored commands (mode 3: #MSIZE and the EXTLEN value, HORIZ of DUP) and
// keeps the use lines that the design's ".$" file gave; a save in the current
// mode of that file stores the same lines again.
TEST_F(HostTest, StoredCommandsAndUseLinesAreSavedLineByLine)
{
    start({"--new", "--cmd", "FROm 0 0 TO 10 0", "--cmd", "DUP HORIZ", "--cmd", "SET Z$='A #MSIZE B EXTLEN 1 23'",
           "--cmd", "SAVe 'P' KEEp"});
    ASSERT_EQ(finish(), 0) << read("err");
    std::ofstream(path("P.$")) << "SET QA=1\nSET QB=2\n";
    start({"--open", "P", "--cmd", "SAVe 'Q' KEEp REVerse 3"});
    ASSERT_EQ(finish(), 0) << read("err");
    start({"--open", "Q", "--cmd", "SAVe 'R' KEEp"});
    ASSERT_EQ(finish(), 0) << read("err");
    const std::vector<std::pair<int, std::string>> commands = {
        {3, "FROm 0 0 TO 10 0"}, {3, "DUP"}, {3, "SET Z$='A LIBRARY(TEXTSIZE)*78 B  23'"}};
    const std::vector<std::pair<int, std::string>> uses = {{0, "SET QA=1"}, {0, "SET QB=2"}};
    for (const char* name : {"Q", "R"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stored_lines(read(name), 17), commands);
        EXPECT_EQ(stored_lines(read(name), 20), uses);
    }
}

}  // namespace
