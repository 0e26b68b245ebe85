// kvdhost: a small console host of the design kernel. It links only the
// shared library and its public headers, as any host does: it makes a new
// design or opens a file, runs command lines (a command file, single lines or
// standard input) through CCadDoc::ExeCommand, prints variables and
// expressions, and saves. Actions run in the order they are given; what the
// commands write to the console goes to standard output, a failing command
// is reported with its code and message text, Ctrl-C stops the command that
// runs, and a closed standard output ends the host as it ends other programs.

#include <csignal>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <getopt.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "KVDLib/import_mgr.h"
#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_COMMAND_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DOCUMENT = 3;

const char* const usage_text =
    "Usage: kvdhost [--inch] [--quiet] [--new | --open FILE [--tune FILE]] [ACTION ...]\n"
    "\n"
    "Makes a new design (the default) or opens a workspace, then runs the\n"
    "actions in the order given:\n"
    "  --run FILE     run a command file (its IF, GOTo and routines included);\n"
    "                 - is standard input\n"
    "  --cmd TEXT     run one command line\n"
    "  --stdin        run standard input as a command file\n"
    "  --print NAME   print a named variable (a name ending in $ is a text)\n"
    "  --eval EXPR    evaluate an expression and print its value\n"
    "  --save FILE    save the document as a workspace (.KVD); a name ending in\n"
    "                 .DXF is written as a DXF file (the command SAVe FILE DXF),\n"
    "                 one ending in .EPS as PostScript (SAVe FILE EPSF)\n"
    "Options:\n"
    "  --tune FILE    the import tuning file of a --open that imports a foreign\n"
    "                 file (DXF, ELCEDE, HPGL); without it such a file does not open.\n"
    "                 What the import passed over is named on standard error\n"
    "                 (\"passed over: 2 HATCH\"), as is a file cut short\n"
    "  --inch         new designs use inches as their user unit\n"
    "  --quiet        drop what the commands write to the console\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Standard output holds only what was asked for: --print, --eval and what\n"
    "the commands of --run, --cmd and --stdin write to the console (LISt\n"
    "without OUTput, TRACe without a log file), in the order it happens;\n"
    "reports and \"Saved\" lines go to standard error.\n"
    "Each failing command is reported with its message code and text, a\n"
    "statement of a command file as FILE:LINE: CODE text. Ctrl-C\n"
    "stops the command that runs. The exit status is 0 when everything worked,\n"
    "1 when a command failed (the later actions still run on the document, so\n"
    "a save asked for is still made), 2 for a usage error, 3 when the document\n"
    "could not be made, opened or saved.\n"
    "\n"
    "Message texts come from the file named by ERRORFILE, else messages.txt in\n"
    "the folder named by KVD_DATA, else in the data folder installed beside the\n"
    "library (share/KVDLib/data next to its lib folder).\n";

struct Action {
    std::string kind;
    std::string value;
};

void on_interrupt(int)
{
    CCadApp::RequestStop();
}

// Set when standard output is a pipe that its reader has closed
// ("kvdhost ... | head -1"): the command that writes is stopped as Ctrl-C
// stops it, nothing more is reported, and the host ends after the action.
volatile sig_atomic_t output_closed = 0;

void on_broken_pipe(int)
{
    output_closed = 1;
    CCadApp::RequestStop();
}

// Ends the host as a closed pipe ends other programs: by SIGPIPE, so that a
// shell sees the usual status (141) and a pipeline goes on quietly. Called
// between actions, so no save is left half made.
[[noreturn]] void end_on_closed_output()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

// Writes out standard output; true when its reader has gone.
bool output_gone()
{
    if (std::fflush(stdout) != 0 && errno == EPIPE)
        output_closed = 1;
    return output_closed != 0;
}

// The data folder the library reads (KVD_DATA, else the one installed beside
// it), and whether it holds the message file.
std::string data_folder(bool* has_messages = nullptr)
{
    char folder[4096] = "";
    int ok = GetDataFolder(folder, sizeof folder);
    if (has_messages != nullptr)
        *has_messages = ok != 0;
    return folder;
}

// The message file: ERRORFILE, else messages.txt of the data folder.
std::string message_file()
{
    if (const char* e = std::getenv("ERRORFILE"); e != nullptr && *e != '\0')
        return e;
    return data_folder() + "/messages.txt";
}

// The text of a code: the rest of its line in the message file (code in
// columns 1 to 6, text from column 8), or empty when there is none.
std::string message_text(const std::string& code)
{
    std::string text;
    FILE* in = std::fopen(message_file().c_str(), "r");
    if (in == nullptr)
        return text;
    char* line = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = ::getline(&line, &room, in)) >= 0) {
        if (n > 0 && line[n - 1] == '\n')
            --n;
        if (n >= 6 && std::string_view(line, 6) == code) {
            if (n > 7)
                text.assign(line + 7, size_t(n) - 7);
            break;
        }
    }
    std::free(line);
    std::fclose(in);
    return text;
}

// A code followed by its text when the message file has one.
std::string code_with_text(const std::string& code)
{
    std::string msg = message_text(code);
    return msg.empty() ? code : code + " " + msg;
}

// Why the last open or save failed: the kernel's code and its text.
std::string last_failure()
{
    char code[7] = "      ";
    CCadApp::GetLastFailure(code);
    return code_with_text(std::string(code, 6));
}

// Says on standard error what an import of the file left out: a file cut
// short, a read that failed, the kinds of what the readers passed over and
// a tuning that mapped nothing. An import that left nothing out says nothing.
void import_report(CImportMgr& import, const std::string& file, const std::string& tune)
{
    if (import.IsCutShort())
        std::fprintf(stderr, "kvdhost: %s was cut short: it ends before its end mark\n", file.c_str());
    char code[7] = "";
    if (import.GetReadError(code))
        std::fprintf(stderr, "kvdhost: %s could not be read to its end: %s\n", file.c_str(),
                     code_with_text(code).c_str());
    std::vector<char> text(4096);
    if (import.GetPassedOverText(text.data(), static_cast<int>(text.size())) > 0)
        std::fprintf(stderr, "passed over: %s\n", text.data());
    if (import.MapsNothing())
        std::fprintf(stderr, "kvdhost: the tuning %s maps none of the attributes of %s: nothing was imported\n",
                     tune.c_str(), file.c_str());
}

// Runs one command text; reports a failure on standard error with the
// code, its text and where it came from (the command itself when shown).
// A save to a name ending in ".DXF" or ".EPS" (any case) writes that
// format: the option of SAVe it takes, or null for a workspace save.
const char* save_format(const std::string& name)
{
    if (name.size() < 4)
        return nullptr;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".DXF")
        return "DXF";
    if (ext == ".EPS")
        return "EPSF";
    return nullptr;
}

// Writes a failure report on standard error, after what standard output holds.
void report(const std::string& line)
{
    if (output_gone())
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool run_command(CCadDoc* doc, const std::string& text, const std::string& where, bool show_text)
{
    char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    if (doc->ExeCommand(text.c_str(), code) != 0)
        return true;
    std::string line = "kvdhost: ";
    if (!where.empty())
        line += where + ": ";
    line += code_with_text(std::string(code, 6));
    if (show_text)
        line += " (" + text + ")";
    report(line);
    return false;
}

std::string quoted_name(const std::string& path)
{
    std::string quoted = "'";
    for (char c : path) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// A command file runs as one command that reads it, so that its structured
// commands, labels and routines work across its lines. A failing statement
// is reported as "FILE:LINE: CODE text", FILE the name the user gave (shown)
// for the file itself, or the name of a file it read in turn.
bool run_file_as(CCadDoc* doc, const std::string& path, const std::string& shown)
{
    char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    if (doc->ExeCommand(("REAd " + quoted_name(path)).c_str(), code) != 0)
        return true;
    char source[4096] = "";
    int line = 0;
    std::string where = "kvdhost: " + shown;
    if (GetLastErrorPlace(source, sizeof source, &line) != 0) {
        std::string src = source;
        // The kernel names the file as it was asked to read it, in upper case.
        where = (strcasecmp(src.c_str(), path.c_str()) == 0 ? shown : src) + ":" + std::to_string(line);
    }
    report(where + ": " + code_with_text(std::string(code, 6)));
    return false;
}

bool run_file(CCadDoc* doc, const std::string& path)
{
    // Only whether the name exists: opening a pipe here would wait for a
    // writer; the kernel refuses what is no file with its code.
    if (access(path.c_str(), F_OK) != 0) {
        report("kvdhost: cannot read command file " + path);
        return false;
    }
    return run_file_as(doc, path, path);
}

// Standard input is a command file too: it is copied to a temporary file
// (removed afterwards), so that block statements, labels and GOTo work
// across its lines; failures name "<stdin>" and the line.
bool run_stdin(CCadDoc* doc)
{
    char name[] = "/tmp/kvdhost-stdin-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        report("kvdhost: cannot keep standard input in a temporary file");
        return false;
    }
    bool written = true;
    char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, stdin);
        if (n == 0)
            break;
        for (size_t off = 0; off < n;) {
            ssize_t w = write(fd, buf + off, n - off);
            if (w <= 0) {
                written = false;
                break;
            }
            off += static_cast<size_t>(w);
        }
        if (!written)
            break;
    }
    close(fd);
    bool ok = false;
    if (!written)
        report("kvdhost: cannot keep standard input in a temporary file");
    else
        ok = run_file_as(doc, name, "<stdin>");
    unlink(name);
    return ok;
}

// A float with as many digits as it takes to read back the same float
// (12345.678 prints as 12345.678).
std::string float_text(float value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool print_variable(CCadDoc* doc, const std::string& name)
{
    if (!name.empty() && name.back() == '$') {
        std::vector<char> buf(KVD_TEXT_MAX + 1);
        if (!doc->GetTextVar(name.c_str(), buf.data())) {
            report("kvdhost: no variable " + name);
            return false;
        }
        std::printf("%s = '%s'\n", name.c_str(), buf.data());
        return true;
    }
    float value = 0.0f;
    if (!doc->GetRealVar(name.c_str(), &value)) {
        report("kvdhost: no variable " + name);
        return false;
    }
    std::printf("%s = %s\n", name.c_str(), float_text(value).c_str());
    return true;
}

bool print_expression(CCadDoc* doc, const std::string& expr)
{
    float value = 0.0f;
    if (doc->EvalRealExp(expr.c_str(), &value)) {
        std::printf("%s = %s\n", expr.c_str(), float_text(value).c_str());
        return true;
    }
    std::vector<char> buf(KVD_TEXT_MAX + 1);
    if (doc->EvalTextExp(expr.c_str(), buf.data())) {
        std::printf("%s = '%s'\n", expr.c_str(), buf.data());
        return true;
    }
    report("kvdhost: cannot evaluate " + expr);
    return false;
}

// The host itself: options, the document, the actions; the exit status.
int host_run(int argc, char** argv)
{
    std::string open_path;
    std::string tune_path;
    bool inch = false;
    bool quiet = false;
    std::vector<Action> actions;
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},     {"version", no_argument, nullptr, 'V'},
        {"new", no_argument, nullptr, 'n'},      {"inch", no_argument, nullptr, 'i'},
        {"open", required_argument, nullptr, 'o'}, {"stdin", no_argument, nullptr, 's'},
        {"run", required_argument, nullptr, 'r'}, {"cmd", required_argument, nullptr, 'c'},
        {"print", required_argument, nullptr, 'p'}, {"eval", required_argument, nullptr, 'e'},
        {"save", required_argument, nullptr, 'w'}, {"quiet", no_argument, nullptr, 'q'},
        {"tune", required_argument, nullptr, 't'},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;
    // "+": options are taken in the order given and nothing is reordered.
    for (int c; (c = getopt_long(argc, argv, "+:hV", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            std::fputs(usage_text, stdout);
            return EXIT_OK;
        case 'V':
            std::printf("kvdhost %s\n", KVDHOST_VERSION);
            return EXIT_OK;
        case 'n':
            open_path.clear();
            break;
        case 'i':
            inch = true;
            break;
        case 'q':
            quiet = true;
            break;
        case 'o':
            open_path = optarg;
            break;
        case 't':
            tune_path = optarg;
            break;
        case 's':
            actions.push_back({"--stdin", ""});
            break;
        case 'r':
            // "-" runs standard input.
            actions.push_back({std::strcmp(optarg, "-") == 0 ? "--stdin" : "--run", optarg});
            break;
        case 'c':
            actions.push_back({"--cmd", optarg});
            break;
        case 'p':
            actions.push_back({"--print", optarg});
            break;
        case 'e':
            actions.push_back({"--eval", optarg});
            break;
        case 'w':
            actions.push_back({"--save", optarg});
            break;
        case ':':
            std::fprintf(stderr, "kvdhost: %s needs a value\n%s", argv[optind - 1], usage_text);
            return EXIT_USAGE;
        default:
            std::fprintf(stderr, "kvdhost: unknown argument %s\n%s", argv[optind - 1], usage_text);
            return EXIT_USAGE;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "kvdhost: unknown argument %s\n%s", argv[optind], usage_text);
        return EXIT_USAGE;
    }

    // Without its runtime files the kernel cannot work: say where they were looked for.
    bool has_messages = false;
    std::string folder = data_folder(&has_messages);
    if (!has_messages && std::getenv("ERRORFILE") == nullptr)
        std::fprintf(stderr, "kvdhost: the data folder %s has no messages.txt; set KVD_DATA to the folder of "
                             "the runtime files\n", folder.c_str());

    CCadApp app;
    if (inch)
        CCadApp::SetDefaultUserUnits(25.4f);
    std::unique_ptr<CCadDoc> doc;
    if (open_path.empty()) {
        doc.reset(app.CreateNewDocument(nullptr, CADDOC_DESIGN));
        if (!doc) {
            std::fprintf(stderr, "kvdhost: cannot make a new design: %s\n", last_failure().c_str());
            return EXIT_DOCUMENT;
        }
    } else {
        CImportMgr import;
        doc.reset(app.OpenDocument(nullptr, open_path.c_str(), tune_path.c_str(), &import));
        import_report(import, open_path, tune_path);
        if (!doc) {
            std::fprintf(stderr, "kvdhost: cannot open %s: %s\n", open_path.c_str(), last_failure().c_str());
            return EXIT_DOCUMENT;
        }
    }

    // Reads of standard input go on after Ctrl-C: it stops a command, not the host.
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = on_broken_pipe;
    sigaction(SIGPIPE, &sa, nullptr);

    int status = EXIT_OK;
    for (const Action& act : actions) {
        if (output_gone())
            end_on_closed_output();
        bool ok = true;
        // The console shows what the host's own saves would say only on
        // standard error ("Saved"); the commands a user gives show theirs.
        bool commands = act.kind == "--run" || act.kind == "--cmd" || act.kind == "--stdin";
        CCadApp::SetConsoleOutput(commands && !quiet);
        if (act.kind == "--run") {
            ok = run_file(doc.get(), act.value);
        } else if (act.kind == "--cmd") {
            ok = run_command(doc.get(), act.value, "", true);
        } else if (act.kind == "--stdin") {
            ok = run_stdin(doc.get());
        } else if (act.kind == "--print") {
            ok = print_variable(doc.get(), act.value);
        } else if (act.kind == "--eval") {
            ok = print_expression(doc.get(), act.value);
        } else if (act.kind == "--save" && save_format(act.value) != nullptr) {
            std::string quoted;
            for (char c : act.value) {
                quoted += c;
                if (c == '\'')
                    quoted += '\'';
            }
            std::string command = "SAVe '" + quoted + "' " + save_format(act.value);
            if (!run_command(doc.get(), command, act.value, false)) {
                status = EXIT_DOCUMENT;
                continue;
            }
            std::fprintf(stderr, "Saved %s\n", act.value.c_str());
        } else if (act.kind == "--save") {
            if (doc->SaveDocument(act.value.c_str(), 0) == 0) {
                report("kvdhost: cannot save " + act.value + ": " + last_failure());
                status = EXIT_DOCUMENT;
                continue;
            }
            char name[KVD_NAME_MAX + 1];
            doc->GetDocName(name);
            std::fprintf(stderr, "Saved %s\n", name);
        }
        if (!ok && status == EXIT_OK)
            status = EXIT_COMMAND_FAILED;
    }
    CCadApp::SetConsoleOutput(false);
    if (output_gone())
        end_on_closed_output();
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "kvdhost: cannot write standard output\n");
        if (status == EXIT_OK)
            status = EXIT_COMMAND_FAILED;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = host_run(argc, argv);
    // The document and the application are gone, their files written and
    // closed. What the library would still do at exit is give back memory the
    // process gives back anyway, and a script runs the host once per file:
    // standard output and error are flushed and the process ends here.
    // Sanitizer builds go the whole way, so that their leak check runs.
#if defined(__SANITIZE_ADDRESS__)
    return status;
#else
    std::fflush(nullptr);
    std::_Exit(status);
#endif
}
