// kvdhost: a small console host of the design kernel. It links only the
// shared library and its public headers, as any host does: it makes a new
// design or opens a file, runs command lines (a command file, single lines or
// standard input) through CCadDoc::ExeCommand, prints variables and
// expressions, and saves. Actions run in the order they are given; what the
// commands write to the console goes to standard output, a failing command
// is reported with its code and message text, Ctrl-C stops the command that
// runs, and a closed standard output ends the host as it ends other programs.

#include <algorithm>
#include <csignal>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <iconv.h>
#include <langinfo.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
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
    "Makes a new design (the default) or opens a workspace or a foreign file,\n"
    "then runs the actions in the order given:\n"
    "  --run FILE     run a command file (its IF, GOTo and routines included);\n"
    "                 - is standard input\n"
    "  --cmd TEXT     run one command line: a statement, or several separated\n"
    "                 by ; that run in order until one fails\n"
    "  --stdin        run standard input one statement at a time: a line, a\n"
    "                 statement continued with & or an IF or TRY block through\n"
    "                 its end; input with labels, GOTo, routines or parameters\n"
    "                 runs as one command file\n"
    "  --print NAME   print a named variable (a name ending in $ is a text)\n"
    "  --eval EXPR    evaluate an expression and print its value\n"
    "  --save FILE    save the document as a workspace (.KVD, or a name without\n"
    "                 an extension; .MFG and .CTL are workspaces too); a name\n"
    "                 ending in .DXF is written as a DXF file (the command SAVe\n"
    "                 FILE DXF), one ending in .EPS as PostScript (SAVe FILE\n"
    "                 EPSF); a name with any other extension is refused. For\n"
    "                 every kind a file of that name that is already there is\n"
    "                 replaced, the file a symbolic link leads to included; a\n"
    "                 save that fails leaves it as it was and says why. (SAVe\n"
    "                 in a command refuses to replace a file: UFAEXT.)\n"
    "Each --cmd, each statement of --stdin (a line with its statements) and\n"
    "each --run file as a whole is one undo step: a later UNDO takes it back\n"
    "(with the values that its SET statements replaced) and REDO runs it again;\n"
    "with no step to take back or to run again they say so and go on.\n"
    "Options:\n"
    "  --tune FILE    the import tuning file of a --open that imports a foreign\n"
    "                 file: DXF, ELCEDE, HPGL, PostScript and EPS (Illustrator\n"
    "                 body), DDES, DDES3 or CFF2; without it such a file does not\n"
    "                 open. ASHL drawings open without one. docs/import.md\n"
    "                 describes the file. What the import passed over is named\n"
    "                 on standard error (\"passed over: 2 HATCH\"), as is a file\n"
    "                 cut short\n"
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
    "File names and texts are typed and printed in the encoding of the locale\n"
    "(LC_ALL, LC_CTYPE, LANG); the design holds them in its code page\n"
    "(Windows-1252 unless KVD_CODEPAGE names another), and a file name with a\n"
    "character that the code page lacks is refused. Command files keep their\n"
    "bytes (UTF-8 or the code page).\n"
    "\n"
    "Message texts come from the file named by ERRORFILE, else messages.txt in\n"
    "the folder named by KVD_DATA, else in the data folder installed beside the\n"
    "library (share/KVDLib/data next to its lib folder).\n"
    "\n"
    "More in the docs folder of the KVDLib sources: guide.md (your first\n"
    "design), language.md (the design language: statements, commands and\n"
    "message codes) and import.md (foreign files and their tuning files).\n";

struct Action {
    std::string kind;
    std::string value;   // a command text, expression or variable name in the design's code page; a file name as typed
};

// ---- The terminal's encoding and the design's code page ----
//
// The design holds its texts, file names among them, in its code page
// (Windows-1252 unless KVD_CODEPAGE names another); the terminal shows and
// types those of its locale (LC_ALL, LC_CTYPE, LANG). What the user types on
// the command line and standard input is converted to the code page on the
// way in, and what the host prints, the commands' console output included,
// back on the way out. Command files keep their bytes (the kernel reads them
// as UTF-8 or in the code page). In the C locale, whose encoding is ASCII,
// nothing printed is converted, and typed text that is wholly well-formed
// UTF-8 is taken as UTF-8, as the kernel takes command text.

struct Encoding {
    iconv_t in = reinterpret_cast<iconv_t>(-1);    // the terminal's encoding to the code page
    iconv_t out = reinterpret_cast<iconv_t>(-1);   // the code page to the terminal's encoding
    iconv_t files = reinterpret_cast<iconv_t>(-1); // the code page to UTF-8, the file system's names
    bool typed_utf8 = false;                       // typed text may be UTF-8 (a UTF-8 or the C locale)
};
Encoding encoding;

// The iconv name of a Windows code page.
std::string code_page_name(unsigned int page)
{
    if (page == 65001)
        return "UTF-8";
    if (page == 1252)
        return "WINDOWS-1252";
    return "CP" + std::to_string(page);
}

// Whether the bytes are wholly well-formed UTF-8 and hold a character past ASCII.
bool utf8_wide(const std::string& text)
{
    bool wide = false;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t extra = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : (b & 0xF0) == 0xE0 ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 9;
        if (extra == 9 || i + extra >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        unsigned int u = extra == 0 ? b : b & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            u = (u << 6) | (c & 0x3Fu);
        }
        if ((extra == 2 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (extra == 3 && (u < 0x10000 || u > 0x10FFFF)))
            return false;
        wide = wide || extra > 0;
        i += extra + 1;
    }
    return wide;
}

// Converts with cd; a character the target lacks becomes "?" (or, with
// exact, makes the conversion fail). False only when exact and one is lacking.
bool convert(iconv_t cd, const std::string& text, std::string* result, bool exact)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buf[4096];
    char* in = const_cast<char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        char* to = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &in, &left, &to, &room);
        out.append(buf, static_cast<size_t>(to - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            if (exact)
                return false;
            out += '?';
            ++in;
            --left;
        } else if (r != static_cast<size_t>(-1) && r > 0 && exact) {
            return false;  // iconv put a stand-in for a character the target lacks
        }
    }
    char* to = buf;
    size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &to, &room);
    out.append(buf, static_cast<size_t>(to - buf));
    *result = out;
    return true;
}

// Typed text (the command line, standard input) in the design's code page;
// false with exact when a character has no place in it (a file name then
// could not be found again), else such a character becomes "?".
bool typed_to_design(const std::string& typed, std::string* design, bool exact = false)
{
    *design = typed;
    if (encoding.in == reinterpret_cast<iconv_t>(-1))
        return true;
    bool ascii = std::all_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || (encoding.typed_utf8 && !utf8_wide(typed)))
        return true;
    return convert(encoding.in, typed, design, exact);
}

std::string typed_text(const std::string& typed)
{
    std::string design;
    typed_to_design(typed, &design);
    return design;
}

// A name as typed (the terminal's encoding) in the design's code page; names
// were checked to fit when the options were read.
std::string design_name(const std::string& typed)
{
    std::string design;
    typed_to_design(typed, &design, true);
    return design;
}

// A file name of the design as the file system holds it (UTF-8).
std::string disk_name(const std::string& design)
{
    if (encoding.files == reinterpret_cast<iconv_t>(-1) || utf8_wide(design))
        return design;
    std::string text;
    convert(encoding.files, design, &text, false);
    return text;
}

// A text of the design as the terminal shows it.
std::string shown(const std::string& design)
{
    if (encoding.out == reinterpret_cast<iconv_t>(-1))
        return design;
    std::string text;
    convert(encoding.out, design, &text, false);
    return text;
}

// Standard output carries the design's texts (the commands' console output,
// --print and --eval): a stream over file descriptor 1 that converts them.
ssize_t shown_write(void*, const char* buf, size_t size)
{
    std::string text = shown(std::string(buf, size));
    for (size_t off = 0; off < text.size();) {
        ssize_t w = ::write(1, text.data() + off, text.size() - off);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        off += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(size);
}

// Chooses the conversions from the locale and the library's code page; with
// one to make, standard output becomes the stream that converts. The
// library's own character handling stays in the C locale.
void encoding_setup()
{
    const char* set = std::setlocale(LC_CTYPE, "");
    std::string codeset = set != nullptr ? nl_langinfo(CODESET) : "ANSI_X3.4-1968";
    std::setlocale(LC_CTYPE, "C");
    std::string page = code_page_name(GetTextCodePage());
    if (page != "UTF-8")
        encoding.files = iconv_open("UTF-8", page.c_str());
    bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
    bool utf8 = strcasecmp(codeset.c_str(), "UTF-8") == 0;
    if (strcasecmp(codeset.c_str(), page.c_str()) == 0)
        return;
    encoding.typed_utf8 = utf8 || ascii;
    encoding.in = iconv_open(page.c_str(), ascii ? "UTF-8" : codeset.c_str());
    if (ascii)
        return;
    encoding.out = iconv_open(codeset.c_str(), page.c_str());
    if (encoding.out == reinterpret_cast<iconv_t>(-1))
        return;
    cookie_io_functions_t io{};
    io.write = shown_write;
    if (FILE* f = fopencookie(nullptr, "w", io)) {
        std::fflush(stdout);
        setvbuf(f, nullptr, isatty(1) ? _IOLBF : _IOFBF, BUFSIZ);
        stdout = f;
    }
}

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
void stdin_copies_remove();

[[noreturn]] void end_on_closed_output()
{
    stdin_copies_remove();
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
// columns 1 to 6, text from column 8). A code the file lacks that is "PV"
// and four characters names a missing process variable: "Process variable ",
// those four characters and " not present", as the kernel builds it. Empty
// for any other code the file lacks.
std::string message_text(const std::string& code)
{
    std::string text;
    if (code.size() == 6 && code.compare(0, 2, "PV") == 0)
        text = "Process variable " + code.substr(2, 4) + " not present";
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
        std::fprintf(stderr, "passed over: %s\n", shown(text.data()).c_str());
    if (import.MapsNothing())
        std::fprintf(stderr, "kvdhost: the tuning %s maps none of the attributes of %s: nothing was imported\n",
                     tune.c_str(), file.c_str());
}

// Runs one command text; reports a failure on standard error with the
// code, its text and where it came from (the command itself when shown).
// A save to a name ending in ".DXF" or ".EPS" (any case) writes that
// format: the option of SAVe it takes, or null for a workspace save.
// The kinds --save writes, by the extension of the name (any case): the
// option of SAVe that writes it, or null for a workspace. A name without an
// extension is a workspace too.
struct SaveKind {
    const char* extension;
    const char* option;
};
constexpr SaveKind save_kinds[] = {{".KVD", nullptr}, {".MFG", nullptr}, {".CTL", nullptr},
                                   {".DXF", "DXF"},   {".EPS", "EPSF"}};
const char* const save_kinds_text =
    "a workspace (a name ending in .kvd, .mfg or .ctl, or without an extension), DXF (.dxf) or PostScript (.eps)";

// The extension of the name's last part, upper-cased with its dot; empty when it has none.
std::string name_extension(const std::string& name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    std::string ext = dot + 1 < name.size() ? name.substr(dot) : "";
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

bool save_kind_known(const std::string& name)
{
    std::string ext = name_extension(name);
    return ext.empty() || std::any_of(std::begin(save_kinds), std::end(save_kinds),
                                      [&](const SaveKind& k) { return ext == k.extension; });
}

const char* save_format(const std::string& name)
{
    std::string ext = name_extension(name);
    for (const SaveKind& k : save_kinds)
        if (ext == k.extension)
            return k.option;
    return nullptr;
}

// Writes a failure report on standard error, after what standard output holds.
void report(const std::string& line)
{
    if (output_gone())
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The first word of a statement, upper-cased: letters and digits after
// leading blanks.
std::string first_word(const std::string& text)
{
    std::string word;
    size_t i = text.find_first_not_of(" \t");
    for (; i != std::string::npos && i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])); ++i)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return word;
}

// Whether an upper-cased word is the command written as in the language
// reference: its capital letters must be typed, its small letters may be.
bool word_is(const std::string& word, const char* command)
{
    size_t least = 0;
    while (command[least] != '\0' && !std::islower(static_cast<unsigned char>(command[least])))
        ++least;
    if (word.size() < least || word.size() > std::strlen(command))
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (word[i] != std::toupper(static_cast<unsigned char>(command[i])))
            return false;
    return true;
}

bool word_is_one_of(const std::string& word, std::initializer_list<const char*> commands)
{
    for (const char* c : commands)
        if (word_is(word, c))
            return true;
    return false;
}

// Commands that run as they stand, outside an undo step of their own: those
// of the undo journal (a step opened around UNDO would be the step it takes
// back, and BEGINUNDO drops the steps that REDO runs again), and those that
// only show or write out the design, so that a listing between UNDO and
// REDO leaves the step to run again, and UNDO after a listing or a save
// takes back the change before it.
bool runs_without_step(const std::string& text)
{
    return word_is_one_of(first_word(text), {"UNDO", "REDO", "BEGINUNDO", "ENDUNDO", "FLUSHUNDO", "SETUNDO", "LOG",
                                             "LOGP", "LOGGEOM", "LOGPREF", "OLDITEMS", "NEWITEMS", "OLDVAR", "LISt",
                                             "SAVe", "TRACe"});
}

// Statements that only a command file run as a whole can take: labels and
// jumps (a GOTo finds labels of its own file only), routines, a file's
// parameters and the definitions of actions, assists and menus.
bool whole_file_statement(const std::string& text)
{
    return word_is_one_of(first_word(text), {"LABel", "GOTo", "GOSUB", "DEFSUBrout", "ENDSUBrout", "RETurn",
                                             "PARameter", "ACTion", "ENDACTion", "ASSist", "ENDASSist",
                                             "PREACTION", "MINIt", "ENDINIt", "MTITle", "ENDMENu"});
}

// Blocks: the kernel takes IF and TRY, their branches and ends only from a
// command file, never typed one line at a time.
bool block_opens(const std::string& text)
{
    return word_is_one_of(first_word(text), {"IF", "TRY"});
}

bool block_closes(const std::string& text)
{
    return word_is_one_of(first_word(text), {"ENDIf", "ENDTry"});
}

bool block_statement(const std::string& text)
{
    return block_opens(text) || block_closes(text) || word_is_one_of(first_word(text), {"ELSe", "RECover"});
}

// A statement that a command line cannot hold: a block statement or one
// that only a command file run as a whole can take.
bool only_in_files(const std::string& text)
{
    return block_statement(text) || whole_file_statement(text);
}

// A line that goes on on the next one.
bool line_continues(const std::string& line)
{
    return !line.empty() && line.back() == '&';
}

// A line that holds no statement: blank, or a comment ("!").
bool line_is_empty(const std::string& line)
{
    size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '!';
}

// The statements of a command line, split where the language splits them:
// at each ";" outside quotes, up to a "!" outside quotes (one right after
// "[" excepted) that begins a comment; without the blanks around them.
// Blank statements are left out.
std::vector<std::string> line_statements(const std::string& line)
{
    std::vector<std::string> statements;
    std::string current;
    char quote = 0;
    auto keep = [&]() {
        size_t first = current.find_first_not_of(" \t");
        if (first != std::string::npos)
            statements.push_back(current.substr(first, current.find_last_not_of(" \t") + 1 - first));
        current.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            keep();
            continue;
        } else if (c == '!' && !(i > 0 && line[i - 1] == '[')) {
            break;
        }
        current += c;
    }
    keep();
    return statements;
}

// The lines of a command text, without a leading byte-order mark and
// without the carriage returns, blanks and tabs that end them.
std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t p = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The variable that a statement "SET NAME=value" sets; empty for any other.
std::string set_variable(const std::string& text)
{
    if (first_word(text) != "SET")
        return "";
    size_t at = text.find_first_not_of(" \t", text.find_first_not_of(" \t") + 3);
    size_t eq = text.find('=');
    if (at == std::string::npos || eq == std::string::npos || eq <= at)
        return "";
    std::string name = text.substr(at, eq - at);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '$')
            return "";
    return name;
}

bool variable_exists(CCadDoc* doc, const std::string& name)
{
    if (name.back() == '$') {
        std::vector<char> buf(KVD_TEXT_MAX + 1);
        return doc->GetTextVar(name.c_str(), buf.data());
    }
    float value = 0.0f;
    return doc->GetRealVar(name.c_str(), &value);
}

bool regular_file_text(const std::string& path, std::string* text);
std::string file_on_disk(const std::string& path);

// The file that a statement "REAd FILE" or "EXEcute FILE ..." names: a name
// in quotes (a quote doubled inside) or a word; empty for other statements.
std::string read_file_name(const std::string& text)
{
    if (!word_is_one_of(first_word(text), {"REAd", "EXEcute"}))
        return "";
    size_t at = text.find_first_not_of(" \t", text.find_first_not_of(" \t"));
    at = text.find_first_of(" \t", at);
    at = at == std::string::npos ? at : text.find_first_not_of(" \t", at);
    if (at == std::string::npos)
        return "";
    std::string name;
    char quote = text[at];
    if (quote != '\'' && quote != '"') {
        size_t end = text.find_first_of(" \t", at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 >= text.size() || text[i + 1] != quote)
                return name;
            ++i;
        }
        name += text[i];
    }
    return "";
}

// Adds the variables that the SET statements of command lines set, each
// once, in the order met, and those of the command files that the lines
// REAd or EXEcute by name, as far as they are found on disk (a file that
// reads itself is followed a few levels only). Lines that go on a
// statement ("&") are passed over.
void collect_set_variables(const std::vector<std::string>& lines, int depth, std::vector<std::string>* names)
{
    constexpr int deepest = 8;
    bool continued = false;
    for (const std::string& line : lines) {
        for (const std::string& statement : continued ? std::vector<std::string>() : line_statements(line)) {
            std::string name = set_variable(statement);
            if (!name.empty() && std::find(names->begin(), names->end(), name) == names->end())
                names->push_back(name);
            std::string file = depth < deepest ? read_file_name(statement) : "";
            std::string on_disk = file.empty() ? "" : file_on_disk(disk_name(file));
            std::string text;
            if (!on_disk.empty() && regular_file_text(on_disk, &text))
                collect_set_variables(text_lines(text), depth + 1, names);
        }
        continued = line_continues(line);
    }
}

std::vector<std::string> set_variables(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    collect_set_variables(lines, 0, &names);
    return names;
}

// Where a failing command file stopped: the files the kernel names, as the
// commands that read them gave them, outermost first, each with the line
// that read the next one and the last with the line that failed; none when
// the command failed on its own line.
struct FailurePlace {
    struct File {
        std::string source;
        int line = 0;   // 0 in a compiled program
    };
    std::vector<File> files;
    bool empty() const { return files.empty(); }
};

// "outer.cmd:2: inner.cmd:3" for the files of a place from the first on;
// own_name and own_line, when given, stand for the first file's.
std::string place_text(const FailurePlace& place, size_t first = 0, const std::string* own_name = nullptr,
                       int own_line = 0)
{
    std::string text;
    for (size_t i = first; i < place.files.size(); ++i) {
        const FailurePlace::File& f = place.files[i];
        bool own = own_name != nullptr && i == first;
        int line = own ? own_line : f.line;
        if (!text.empty())
            text += ": ";
        text += own ? *own_name : shown(f.source);
        if (line > 0)
            text += ":" + std::to_string(line);
    }
    return text;
}

// Runs a command text as one user action, as an interactive host does: one
// undo step opened with BEGINUNDO, the text run through LOGGEOM so that the
// step records its changes with the text (which REDO runs again), and the
// step closed with ENDUNDO whether the text worked or not, so that a failure
// leaves no step open. Before the text runs, the step keeps the values of
// the variables named in saved (those that its SET statements set) that are
// there already, so that UNDO gives them back; a variable the step makes
// stays. The undo commands themselves run as they stand, and so does a text
// too long to be wrapped. True when the text worked; else code holds its
// message code and place where a command file failed.
bool run_action(CCadDoc* doc, const std::string& text, const std::vector<std::string>& saved, char* code,
                FailurePlace* place)
{
    auto note_place = [&]() {
        if (place == nullptr)
            return;
        place->files.clear();
        char source[4096] = "";
        int line = 0;
        // The kernel keeps one file a level; the bound only guards the loop.
        for (int outward = 0; outward < 64 && GetLastErrorPlaceAt(outward, source, sizeof source, &line) != 0;
             ++outward)
            place->files.insert(place->files.begin(), FailurePlace::File{source, line});
    };
    code[0] = ' ';
    // UNDO with no step to take back and REDO with none to run again do
    // nothing; the user is told so, and it is no failure.
    for (const char* undo : {"UNDO", "REDO"}) {
        float steps = 1.0f;
        if (word_is(first_word(text), undo) &&
            doc->EvalRealExp(undo[0] == 'U' ? "#NUNDO" : "#NREDO", &steps) != 0 && steps < 1.0f) {
            report(std::string("kvdhost: nothing to ") + (undo[0] == 'U' ? "undo" : "redo"));
            return true;
        }
    }
    if (runs_without_step(text)) {
        if (doc->ExeCommand(text.c_str(), code) != 0)
            return true;
        note_place();
        return false;
    }
    std::string logged = "LOGGEOM \"";
    for (char c : text) {
        logged += c;
        if (c == '"')
            logged += '"';
    }
    logged += '"';
    doc->ExeCommand("BEGINUNDO", nullptr);
    for (const std::string& name : saved)
        if (variable_exists(doc, name))
            doc->ExeCommand(("OLDVAR " + name).c_str(), nullptr);
    bool ok = doc->ExeCommand(logged.c_str(), code) != 0;
    if (!ok)
        note_place();
    doc->ExeCommand("ENDUNDO", nullptr);
    if (!ok && std::string_view(code, 6) == "UITBUF") {
        ok = doc->ExeCommand(text.c_str(), code) != 0;
        if (!ok)
            note_place();
    }
    return ok;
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

// The text of a regular file; false for anything else (a pipe is not read
// here: its writer would be waited for) or when it cannot be read.
bool regular_file_text(const std::string& path, std::string* text)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    text->clear();
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        text->append(buf, n);
    bool ok = std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

// A command file runs as one command that reads it, so that its structured
// commands, labels and routines work across its lines; the step keeps the
// values of the variables that its SET statements set. A failing statement
// is reported as "FILE:LINE: CODE text": FILE the name shown for the file
// itself, its lines counted from first_line; in a file that it read in turn,
// "FILE:LINE: INNER:LINE: CODE text", LINE the line that read INNER.
bool run_file_as(CCadDoc* doc, const std::string& path, const std::string& name_shown, int first_line)
{
    char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    FailurePlace place;
    const std::string design = design_name(path);
    std::string text = "REAd " + quoted_name(design);
    if (run_action(doc, text, set_variables({text}), code, &place))
        return true;
    std::string where = "kvdhost: " + name_shown;
    if (!place.empty()) {
        // The outermost file the kernel names is this one, as the REAd gave it.
        const FailurePlace::File& outer = place.files[0];
        bool own = strcasecmp(outer.source.c_str(), design.c_str()) == 0;
        where = own ? place_text(place, 0, &name_shown, outer.line + first_line - 1) : place_text(place);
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
    return run_file_as(doc, path, path, 1);
}

// Temporary copies of standard input, kept while the host runs (a REDO of
// a part of the input reads it again) and removed at its end.
std::vector<std::string> stdin_copies;

void stdin_copies_remove()
{
    for (const std::string& name : stdin_copies)
        unlink(name.c_str());
    stdin_copies.clear();
}

// Keeps a text (of standard input, or of the statements of a command line)
// in a new temporary file; its name, or empty (reported) when it cannot be
// written.
std::string stdin_copy(const std::string& text, const char* what = "standard input")
{
    char name[] = "/tmp/kvdhost-stdin-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        report(std::string("kvdhost: cannot keep ") + what + " in a temporary file: " + std::strerror(errno));
        return "";
    }
    stdin_copies.push_back(name);
    bool written = true;
    for (size_t off = 0; off < text.size();) {
        ssize_t w = write(fd, text.data() + off, text.size() - off);
        if (w <= 0) {
            written = false;
            break;
        }
        off += static_cast<size_t>(w);
    }
    if (close(fd) != 0)
        written = false;
    if (!written) {
        report(std::string("kvdhost: cannot keep ") + what + " in a temporary file: " + std::strerror(errno));
        return "";
    }
    return name;
}

// Runs the statements of one command line as one user action, as a command
// file runs them: in order, until one fails. A line of one statement runs as
// run_action runs it. Several statements are one undo step, kept in a
// temporary file (one statement a line) that a REDO reads again; lines of
// the undo journal, listings and saves alone run one by one without a step,
// as they do one at a time. A statement that only a command file takes (IF,
// GOTo, a routine, MTITle ...) is refused with "UMCINP" before anything
// runs, as the kernel refuses it in a command line, also when it stands
// alone: run_action would hand it to LOGGEOM, which compiles it without the
// fetch's block step (MTITle would then find no form: "ABFORM"; IF "UITUSE").
// True when all worked; else code
// holds the message code, failed the failing statement (the line when it is
// not known), and place the file and line when a file that the line read
// failed.
bool run_line(CCadDoc* doc, const std::string& text, char* code, std::string* failed, FailurePlace* place)
{
    *failed = text;
    std::vector<std::string> statements = line_statements(text);
    if (statements.size() < 2 && (statements.empty() || !only_in_files(statements[0])))
        return run_action(doc, text, set_variables({text}), code, place);
    for (const std::string& st : statements) {
        if (only_in_files(st)) {
            std::memcpy(code, "UMCINP", 6);
            *failed = st;
            return false;
        }
    }
    if (std::all_of(statements.begin(), statements.end(), runs_without_step)) {
        for (const std::string& st : statements) {
            if (!run_action(doc, st, {}, code, place)) {
                *failed = st;
                return false;
            }
        }
        return true;
    }
    std::string body;
    for (const std::string& st : statements)
        body += st + "\n";
    std::string name = stdin_copy(body, "the command line");
    if (name.empty()) {
        std::memcpy(code, "UIFWRT", 6);
        return false;
    }
    std::string read = "REAd " + quoted_name(name);
    FailurePlace at;
    if (run_action(doc, read, set_variables({read}), code, &at))
        return true;
    if (!at.empty() && strcasecmp(at.files[0].source.c_str(), name.c_str()) == 0) {
        // The statements' own file: the failing statement, or the files that
        // it read.
        int line = at.files[0].line;
        if (line >= 1 && static_cast<size_t>(line) <= statements.size())
            *failed = statements[static_cast<size_t>(line) - 1];
        at.files.erase(at.files.begin());
    }
    if (place != nullptr)
        *place = at;
    return false;
}

// A command line of --cmd: run_line, a failure reported with the failing
// statement, or with the file and line of a file that it read.
bool run_typed(CCadDoc* doc, const std::string& text)
{
    char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    std::string failed;
    FailurePlace place;
    if (run_line(doc, text, code, &failed, &place))
        return true;
    if (!place.empty())
        report(place_text(place) + ": " + code_with_text(std::string(code, 6)));
    else
        report("kvdhost: " + code_with_text(std::string(code, 6)) + " (" + shown(failed) + ")");
    return false;
}

// A top-level statement of standard input: its lines, the number of its
// first line, and whether it runs as a command file of its own.
struct InputStatement {
    int line = 0;
    std::vector<std::string> lines;
    bool as_file = false;
};

// Parts the lines of standard input into its top-level statements: a line,
// a statement continued over lines ("&"), or an IF or TRY block through its
// matching end. All but a single plain line run as a command file, as does
// a line with a character no command line holds; an end or a branch with
// no open block stands alone, for the kernel to refuse. Blank lines and
// comments between statements are left out. False when the input holds a
// statement that only the input run as one command file takes.
bool input_statements(const std::vector<std::string>& lines, std::vector<InputStatement>* out)
{
    out->clear();
    for (size_t i = 0; i < lines.size();) {
        if (line_is_empty(lines[i])) {
            ++i;
            continue;
        }
        InputStatement st;
        st.line = static_cast<int>(i) + 1;
        int depth = 0;
        bool continued = false;
        do {
            const std::string& line = lines[i++];
            if (!continued && !line_is_empty(line)) {
                if (whole_file_statement(line))
                    return false;
                st.as_file = st.as_file || block_statement(line);
                if (block_opens(line))
                    ++depth;
                else if (block_closes(line) && depth > 0)
                    --depth;
            }
            st.as_file = st.as_file || line.find('\0') != std::string::npos;
            st.lines.push_back(line);
            continued = line_continues(line);
        } while (i < lines.size() && (continued || depth > 0));
        st.as_file = st.as_file || st.lines.size() > 1 || continued;
        out->push_back(st);
    }
    return true;
}

// Standard input, one top-level statement at a time: each is one undo step,
// as a typed line is; a block or a continued statement is one statement.
// The first failing statement ends the input, reported as "<stdin>:LINE".
// Input with labels, routines or parameters needs all its lines together:
// it runs as one command file, which is one undo step.
bool run_stdin(CCadDoc* doc)
{
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;)
        text.append(buf, n);
    text = typed_text(text);
    std::vector<std::string> lines = text_lines(text);
    std::vector<InputStatement> statements;
    if (!input_statements(lines, &statements)) {
        std::string name = stdin_copy(text);
        return !name.empty() && run_file_as(doc, name, "<stdin>", 1);
    }
    for (const InputStatement& st : statements) {
        if (st.as_file) {
            std::string body;
            for (const std::string& line : st.lines)
                body += line + "\n";
            std::string name = stdin_copy(body);
            if (name.empty() || !run_file_as(doc, name, "<stdin>", st.line))
                return false;
            continue;
        }
        char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
        FailurePlace place;
        std::string failed;
        if (run_line(doc, st.lines[0], code, &failed, &place))
            continue;
        std::string where = place.empty() ? "<stdin>:" + std::to_string(st.line) : place_text(place);
        report(where + ": " + code_with_text(std::string(code, 6)));
        return false;
    }
    return true;
}

// A float with as many digits as it takes to read back the same float
// (12345.678 prints as 12345.678).
std::string float_text(float value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The file of the name on disk: the name itself, else (as the kernel finds
// files without regard to case) another spelling of it in the same folder;
// empty when there is none.
std::string file_on_disk(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        return path;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, base.c_str()) == 0) {
                found = (slash == std::string::npos ? "" : folder) + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The file that a save to the name writes: the name itself or, for a
// symbolic link, the file it leads to (through further links), which need
// not be there yet; the link itself stays. Empty (errno ELOOP) when the
// links go round.
std::string save_target(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        std::vector<char> buf(4097);
        ssize_t n = readlink(at.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0)
            return at;
        std::string link(buf.data(), static_cast<size_t>(n));
        size_t slash = at.rfind('/');
        if (link[0] != '/' && slash != std::string::npos)
            link = at.substr(0, slash + 1) + link;
        at = link;
    }
    errno = ELOOP;
    return "";
}

// Why the system would refuse a new file at the path, in words: its folder
// is not there or is no folder, or cannot be written (permission, a
// read-only file system); empty when none of that is so.
std::string folder_obstacle(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such folder " + folder
                                                   : folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (access(folder.c_str(), W_OK) != 0)
        return folder + ": " + std::strerror(errno);
    return "";
}

// Why the system would refuse a file at the path: its code and text, and in
// words why its folder is not there or is no folder, or cannot be written
// (permission, a read-only file system); or the code of a name that is a
// folder. Empty when none of that is so.
std::string save_obstacle(const std::string& target)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return code_with_text("UFADIR");
    std::string reason = folder_obstacle(target);
    return reason.empty() ? reason : code_with_text("UIFWRT") + " (" + reason + ")";
}

// --save of a DXF or EPS name: the command SAVe of that kind, which writes
// no file over another, to the file that the name leads to. A file of that
// name that is already there (in any case, as a workspace save finds it) is
// first moved into a new temporary folder beside it and comes back when the
// save fails; the save writes under its name, and it is removed after a
// save. True when saved; else failure holds why.
bool save_export(CCadDoc* doc, const std::string& path, const std::string& target, std::string* failure)
{
    std::string old = file_on_disk(target);
    struct stat st;
    std::string moved;
    std::string folder;
    if (!old.empty() && lstat(old.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        size_t slash = old.rfind('/');
        std::string tmpl = (slash == std::string::npos ? std::string() : old.substr(0, slash + 1)) +
                           ".kvdhost-save-XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr || rename(old.c_str(), (std::string(name.data()) + "/old").c_str()) != 0) {
            *failure = code_with_text("UIFWRT") + " (cannot move the file that is there aside: " +
                       std::strerror(errno) + ")";
            if (name[0] != '\0')
                rmdir(name.data());
            return false;
        }
        folder = name.data();
        moved = folder + "/old";
    }
    const std::string& file = old.empty() ? target : old;
    char code[7] = {' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    bool ok = run_action(doc, "SAVe " + quoted_name(design_name(file)) + " " + save_format(path), {}, code, nullptr);
    if (!ok)
        *failure = code_with_text(std::string(code, 6));
    if (!moved.empty()) {
        if (ok)
            unlink(moved.c_str());
        else if (rename(moved.c_str(), old.c_str()) != 0)
            report("kvdhost: the file that was there is kept as " + moved);
        rmdir(folder.c_str());
    }
    return ok;
}

// --save of every kind, by one rule: a symbolic link is followed and the
// file it leads to replaced, and a save the system would refuse (no such
// folder, permission, a read-only file system) is not tried. A failure is
// reported as "cannot save NAME: CODE text (the system's reason)"; nothing
// that was there changes then. True when saved.
bool save_document(CCadDoc* doc, const std::string& path)
{
    std::string target = save_target(path);
    std::string obstacle = target.empty() ? code_with_text("UIFWRT") + " (" + std::strerror(ELOOP) + ")"
                                          : save_obstacle(target);
    std::string failure;
    bool ok = false;
    if (obstacle.empty()) {
        if (save_format(path) != nullptr) {
            ok = save_export(doc, path, target, &failure);
        } else {
            ok = doc->SaveDocument(design_name(path).c_str(), 0) != 0;
            if (!ok)
                failure = last_failure();
        }
    } else {
        failure = obstacle;
    }
    if (!ok)
        report("kvdhost: cannot save " + path + ": " + failure);
    return ok;
}

bool print_variable(CCadDoc* doc, const std::string& name)
{
    if (!name.empty() && name.back() == '$') {
        std::vector<char> buf(KVD_TEXT_MAX + 1);
        if (!doc->GetTextVar(name.c_str(), buf.data())) {
            report("kvdhost: no variable " + shown(name));
            return false;
        }
        std::printf("%s = '%s'\n", name.c_str(), buf.data());
        return true;
    }
    float value = 0.0f;
    if (!doc->GetRealVar(name.c_str(), &value)) {
        report("kvdhost: no variable " + shown(name));
        return false;
    }
    std::printf("%s = %s\n", name.c_str(), float_text(value).c_str());
    return true;
}

// Evaluates a number expression, else a text expression. One that is
// neither says why with the code and text of the number's evaluation ("UIDIVZ
// Division by zero"), unless that only found a text where a number belongs:
// then the text's evaluation says why.
// The code of a number expression that met a text.
constexpr std::string_view TEXT_FOR_NUMBER = "UIDNUM";

bool print_expression(CCadDoc* doc, const std::string& expr)
{
    float value = 0.0f;
    if (doc->EvalRealExp(expr.c_str(), &value)) {
        std::printf("%s = %s\n", expr.c_str(), float_text(value).c_str());
        return true;
    }
    char real_code[7] = "      ";
    CCadApp::GetLastFailure(real_code);
    std::vector<char> buf(KVD_TEXT_MAX + 1);
    if (doc->EvalTextExp(expr.c_str(), buf.data())) {
        std::printf("%s = '%s'\n", expr.c_str(), buf.data());
        return true;
    }
    char text_code[7] = "      ";
    CCadApp::GetLastFailure(text_code);
    std::string code = std::string_view(real_code) == TEXT_FOR_NUMBER ? text_code : real_code;
    report("kvdhost: cannot evaluate " + shown(expr) + ": " + code_with_text(code));
    return false;
}

// The system's reason why a file cannot be read, as " (it cannot be read:
// Permission denied)"; empty when it opens for reading (or is no file: the
// kernel's code says so).
std::string unreadable_reason(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        char byte;
        ssize_t n = read(fd, &byte, 1);
        int e = errno;
        close(fd);
        return n >= 0 ? "" : std::string(" (it cannot be read: ") + std::strerror(e) + ")";
    }
    return std::string(" (it cannot be read: ") + std::strerror(errno) + ")";
}

// What keeps a --tune file from serving an import, in words; empty when it
// can be read and holds a line, or when there is none or nothing to import.
std::string tuning_file_fault(const std::string& open_path, const std::string& tune_path)
{
    if (tune_path.empty() || access(open_path.c_str(), F_OK) != 0)
        return "";
    struct stat st;
    if (stat(tune_path.c_str(), &st) != 0)
        return "the tuning file " + tune_path + " does not exist";
    if (!S_ISREG(st.st_mode))
        return "the tuning file " + tune_path + " is not a file";
    FILE* in = std::fopen(tune_path.c_str(), "rb");
    if (in == nullptr)
        return "the tuning file " + tune_path + " cannot be read: " + std::strerror(errno);
    int c = std::fgetc(in);
    std::fclose(in);
    if (c == EOF)
        return "the tuning file " + tune_path + " is empty; its first line holds the options of the import "
               "(docs/import.md describes it)";
    return "";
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
            std::fprintf(stderr, "kvdhost: %s needs a value; kvdhost --help lists the options\n", argv[optind - 1]);
            return EXIT_USAGE;
        default:
            std::fprintf(stderr, "kvdhost: unknown argument %s; kvdhost --help lists the options\n",
                         argv[optind - 1]);
            return EXIT_USAGE;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "kvdhost: unknown argument %s; kvdhost --help lists the options\n", argv[optind]);
        return EXIT_USAGE;
    }

    // Typed texts go into the design's code page; a file name with a
    // character the code page lacks could not be found again, and a save to
    // a name of a kind the host does not save would write a workspace under
    // it: both are refused before anything runs.
    encoding_setup();
    auto name_fits = [](const std::string& name) {
        std::string design;
        if (typed_to_design(name, &design, true))
            return true;
        std::fprintf(stderr, "kvdhost: the file name %s holds a character that the design's code page (%u) "
                             "lacks\n", name.c_str(), GetTextCodePage());
        return false;
    };
    if (!name_fits(open_path) || !name_fits(tune_path))
        return EXIT_USAGE;
    for (Action& act : actions) {
        if (act.kind == "--cmd" || act.kind == "--eval" || act.kind == "--print") {
            act.value = typed_text(act.value);
        } else if ((act.kind == "--run" || act.kind == "--save") && !name_fits(act.value)) {
            return EXIT_USAGE;
        } else if (act.kind == "--save" && !save_kind_known(act.value)) {
            std::fprintf(stderr, "kvdhost: --save %s: the host saves %s\n", act.value.c_str(), save_kinds_text);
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
            std::fprintf(stderr, "kvdhost: cannot make a new design: %s\n", last_failure().c_str());
            return EXIT_DOCUMENT;
        }
    } else {
        // A tuning file that cannot serve is named as such: the import would
        // report it as a failure to open the file it imports.
        std::string tune_fault = tuning_file_fault(open_path, tune_path);
        if (!tune_fault.empty()) {
            std::fprintf(stderr, "kvdhost: cannot open %s: %s\n", open_path.c_str(), tune_fault.c_str());
            return EXIT_DOCUMENT;
        }
        CImportMgr import;
        doc.reset(app.OpenDocument(nullptr, design_name(open_path).c_str(), design_name(tune_path).c_str(), &import));
        // A tuning file with a fault is named with its line and why, and
        // nothing else is said of an import that it stopped.
        char why[256] = "";
        const int fault_line = import.GetTuningFault(why, sizeof why);
        if (!doc && fault_line > 0) {
            std::fprintf(stderr, "kvdhost: cannot open %s: the tuning file %s, line %d: %s\n", open_path.c_str(),
                         tune_path.c_str(), fault_line, why);
            return EXIT_DOCUMENT;
        }
        import_report(import, open_path, tune_path);
        if (!doc) {
            std::fprintf(stderr, "kvdhost: cannot open %s: %s%s\n", open_path.c_str(), last_failure().c_str(),
                         unreadable_reason(open_path).c_str());
            return EXIT_DOCUMENT;
        }
        // A layout opens without the placed designs it could not read; the
        // user is told which, before a save would lose them.
        char unread[256] = "";
        if (CCadApp::GetUnreadDesigns(unread, sizeof unread)) {
            std::string names(unread);
            std::replace(names.begin(), names.end(), '\t', ' ');
            std::fprintf(stderr, "kvdhost: %s: %s: placed designs not read: %s\n", open_path.c_str(),
                         code_with_text("UFAINC").c_str(), names.c_str());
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
            ok = run_typed(doc.get(), act.value);
        } else if (act.kind == "--stdin") {
            ok = run_stdin(doc.get());
        } else if (act.kind == "--print") {
            ok = print_variable(doc.get(), act.value);
        } else if (act.kind == "--eval") {
            ok = print_expression(doc.get(), act.value);
        } else if (act.kind == "--save") {
            if (!save_document(doc.get(), act.value)) {
                status = EXIT_DOCUMENT;
                continue;
            }
            if (save_format(act.value) != nullptr) {
                std::fprintf(stderr, "Saved %s\n", act.value.c_str());
            } else {
                char name[KVD_NAME_MAX + 1];
                doc->GetDocName(name);
                std::fprintf(stderr, "Saved %s\n", shown(name).c_str());
            }
        }
        if (!ok && status == EXIT_OK)
            status = EXIT_COMMAND_FAILED;
    }
    CCadApp::SetConsoleOutput(false);
    stdin_copies_remove();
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
