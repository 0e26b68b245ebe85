// kvdhost: a small console host of the design kernel. It links only the
// shared library and its public headers, as any host does: it makes a new
// design or opens a file, runs command lines (a command file, single lines or
// standard input) through CCadDoc::ExeCommand, prints variables and
// expressions, and saves. Actions run in the order they are given; a failing
// command is reported with its code and message text, Ctrl-C stops the
// command that runs.

#include <csignal>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_COMMAND_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DOCUMENT = 3;

const char* const usage_text =
    "Usage: kvdhost [--inch] [--new | --open FILE] [ACTION ...]\n"
    "\n"
    "Makes a new design (the default) or opens a workspace, then runs the\n"
    "actions in the order given:\n"
    "  --run FILE     run a command file (its IF, GOTo and routines included)\n"
    "  --cmd TEXT     run one command line\n"
    "  --stdin        run the command lines read from standard input, one by one\n"
    "  --print NAME   print a named variable (a name ending in $ is a text)\n"
    "  --eval EXPR    evaluate an expression and print its value\n"
    "  --save FILE    save the document as a workspace (.KVD); a name ending in\n"
    "                 .DXF is written as a DXF file (the command SAVe FILE DXF),\n"
    "                 one ending in .EPS as PostScript (SAVe FILE EPSF)\n"
    "Options:\n"
    "  --inch         new designs use inches as their user unit\n"
    "  --help         show this text\n"
    "\n"
    "Each failing command is reported with its message code and text. Ctrl-C\n"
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
    std::ifstream in(message_file());
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() >= 6 && line.compare(0, 6, code) == 0)
            return line.size() > 7 ? line.substr(7) : std::string();
    }
    return std::string();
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
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    return false;
}

// A command file runs as one command that reads it, so that its structured
// commands, labels and routines work across its lines.
bool run_file(CCadDoc* doc, const std::string& path)
{
    // Only whether the name exists: opening a pipe here would wait for a
    // writer; the kernel refuses what is no file with its code.
    if (access(path.c_str(), F_OK) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "kvdhost: cannot read command file %s\n", path.c_str());
        return false;
    }
    std::string quoted;
    for (char c : path) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return run_command(doc, "REAd '" + quoted + "'", path, false);
}

bool run_stdin(CCadDoc* doc)
{
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line.find('\0') != std::string::npos) {
            // A command text ends at a NUL: the line is refused whole, with
            // the code a command file gives for it, never run cut short.
            std::fflush(stdout);
            std::fprintf(stderr, "kvdhost: line %d: %s\n", number, code_with_text("INVCHR").c_str());
            ok = false;
            continue;
        }
        if (!run_command(doc, line, "line " + std::to_string(number), true))
            ok = false;
    }
    return ok;
}

bool print_variable(CCadDoc* doc, const std::string& name)
{
    if (!name.empty() && name.back() == '$') {
        std::vector<char> buf(KVD_TEXT_MAX + 1);
        if (!doc->GetTextVar(name.c_str(), buf.data())) {
            std::fflush(stdout);
            std::fprintf(stderr, "kvdhost: no variable %s\n", name.c_str());
            return false;
        }
        std::printf("%s = '%s'\n", name.c_str(), buf.data());
        return true;
    }
    float value = 0.0f;
    if (!doc->GetRealVar(name.c_str(), &value)) {
        std::fflush(stdout);
        std::fprintf(stderr, "kvdhost: no variable %s\n", name.c_str());
        return false;
    }
    std::printf("%s = %g\n", name.c_str(), static_cast<double>(value));
    return true;
}

bool print_expression(CCadDoc* doc, const std::string& expr)
{
    float value = 0.0f;
    if (doc->EvalRealExp(expr.c_str(), &value)) {
        std::printf("%s = %g\n", expr.c_str(), static_cast<double>(value));
        return true;
    }
    std::vector<char> buf(KVD_TEXT_MAX + 1);
    if (doc->EvalTextExp(expr.c_str(), buf.data())) {
        std::printf("%s = '%s'\n", expr.c_str(), buf.data());
        return true;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "kvdhost: cannot evaluate %s\n", expr.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string open_path;
    bool inch = false;
    std::vector<Action> actions;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kvdhost: %s needs a value\n%s", a.c_str(), usage_text);
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return EXIT_OK;
        } else if (a == "--new") {
            open_path.clear();
        } else if (a == "--inch") {
            inch = true;
        } else if (a == "--open") {
            if (!value(&open_path))
                return EXIT_USAGE;
        } else if (a == "--stdin") {
            actions.push_back({a, ""});
        } else if (a == "--run" || a == "--cmd" || a == "--print" || a == "--eval" || a == "--save") {
            Action act{a, ""};
            if (!value(&act.value))
                return EXIT_USAGE;
            actions.push_back(act);
        } else {
            std::fprintf(stderr, "kvdhost: unknown argument %s\n%s", a.c_str(), usage_text);
            return EXIT_USAGE;
        }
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
            std::fprintf(stderr, "kvdhost: cannot make a new design\n");
            return EXIT_DOCUMENT;
        }
    } else {
        doc.reset(app.OpenDocument(nullptr, open_path.c_str(), nullptr));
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

    int status = EXIT_OK;
    for (const Action& act : actions) {
        bool ok = true;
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
            std::printf("Saved %s\n", act.value.c_str());
        } else if (act.kind == "--save") {
            if (doc->SaveDocument(act.value.c_str(), 0) == 0) {
                std::fflush(stdout);
                std::fprintf(stderr, "kvdhost: cannot save %s: %s\n", act.value.c_str(), last_failure().c_str());
                status = EXIT_DOCUMENT;
                continue;
            }
            char name[KVD_NAME_MAX + 1];
            doc->GetDocName(name);
            std::printf("Saved %s\n", name);
        }
        if (!ok && status == EXIT_OK)
            status = EXIT_COMMAND_FAILED;
    }
    std::fflush(stdout);
    return status;
}
