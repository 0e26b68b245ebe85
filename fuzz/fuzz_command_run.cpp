// Fuzz target of whole command sequences on a real design. The kernel starts
// once; for each input a fixture design is opened (the tuck-end carton of
// fuzz/command_run/fixture.cmd, with cut, crease and perforation rules, arcs,
// a bezier, texts, a dimension, a group, a placed design and bridges; or an
// empty design), and the input is decoded into 1 to 8 statements built from
// the kernel's own tables: a command word of the dispatcher's table (or the
// line statement), option keywords that the command accepts, and values from
// small pools (interesting numbers, numbers of the input, references of the
// fixture's lines and of free line numbers, ranges, section names, WINdow
// boxes around the design, texts). The statements run as the console host
// runs a --cmd: each is one undo step (BEGINUNDO, LOGGEOM "text", ENDUNDO)
// through CCadDoc::ExeCommand. After every statement and every sequence the
// target checks, and stops with a report when one breaks:
//   - no item of the design holds a non-finite coordinate;
//   - a statement that failed left no undo step;
//   - a copy command (DUPlicate, COPy, COPYC, COPYD, DUPITEM without DELete,
//     MOVe or LASSO) leaves every line it copies as it was: each row of
//     LISt ALL COOrd before it is still listed after it, and a copy of a
//     range of the root that holds several entries keeps the groups (sections
//     of class 1000) among them as groups;
//   - the design saved as a workspace in the target's temporary folder and
//     opened again lists the same (LISt ALL COOrd, as text, numbers to the
//     file's single precision: two millionths of the largest number of
//     their row and one unit of the last printed place; the listings are made only
//     where a digest of the item trees differs);
//   - UNDO once per step the statements made brings back the fixture's
//     listing, unless a statement ran a command that records no step (the
//     list no_step_words below, empty so far), which ends the undo check of
//     the sequence.
// A sequence that leaves the fixture as it was (the same digest, no step) is
// not saved again: the start checks that the fixture saves and opens again.
// Sanitizer reports (ASan, UBSan, leaks) fail the run as in every target.
//
// Left out (never generated), so that nothing blocks, leaves the process,
// runs a shell command or writes outside the temporary folder: the commands
// of the undo journal (the target drives it), the commands that write or
// read files by name or open channels (SAVe, UNSave, REStore, REAd,
// EXEcute, OPEn, CLOse, DIRectory, JOUrnal, TRACe, DICtionary, INPut, GET,
// PUT, RECORD, READTABLE, OVERLAYRD, the SCAN and OUTCMD commands,
// TIFFREAD), those that leave or end the session (BYE, EXIt), the menu,
// pull-down, prompt, action and pointer commands (the M and PD commands,
// ACTion, ASSist, PREACTION, SETPREACT, LPVAR*, XPENDINIT, PAUSE, PROmpt,
// GETPROMPT, DRAGPROMPt, FASTKEY, FILEWIN, HELp, KEYPAD, PICKUP, DIGit,
// DRAG), the control flow of command files (IF, TRY, GOTo, GOSUB, LABel,
// routines, PARameter, DO, MACro, DEFine, DOC) and SET and its kin; and the
// keywords OUTput and APPend (they send a listing into a file named by the
// rest of the statement), EXEcute, GOSUB, GET, PICKUP, DEVICE and PAPer.
// Files are named only from a fixed list: the placed design in the
// temporary folder, or names that do not exist.
//
// The temporary folder (in /dev/shm, else /tmp) is removed at exit and
// before a check's report ends the process; after a sanitizer report it is
// left and removed by the next start of the target (folders of processes
// that are gone).
//
// Options of the libFuzzer program: -print FILE... prints the fixture and
// the statements of each input as kvdhost --cmd lines; -encode TEXT OUT
// writes the input that runs the statements of TEXT (one a line, a first
// line "fixture empty" or "fixture carton"), for the seed corpus. Without
// an -entropic= option the target runs with -entropic=0 (see
// LLVMFuzzerInitialize).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/option_groups.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

#ifndef KVD_SOURCE_DIR
#define KVD_SOURCE_DIR "."
#endif

using namespace KVDLib;

namespace {

// ---- The vocabulary the statements are built from ----

// The word of a table entry without its blanks.
std::string table_word(const char* w)
{
    std::string s;
    for (int i = 0; i < 10 && w[i] != ' ' && w[i] != '\0'; ++i)
        s += w[i];
    return s;
}

const std::set<std::string> left_out_commands = {
    // the undo journal: the target drives it
    "BEGINUNDO", "ENDUNDO", "FLUSHUNDO", "SETUNDO", "UNDO", "REDO", "LOG", "LOGP", "LOGGEOM", "LOGPREF",
    "OLDITEMS", "NEWITEMS", "OLDVAR", "JOUrnal", "RERUN",
    // files and channels by name
    "SAVe", "UNSave", "REStore", "REAd", "EXEcute", "OPEn", "CLOse", "DIRectory", "READTABLE", "OVERLAYRD",
    "SCANCFF2", "SCANDDES", "SCANCLOSE", "SCANGET", "SCANOPEN", "SCANPAGE", "SCANSET", "TIFFREAD", "OUTCMDEXE",
    "OUTCMDFIL", "OUTCMDTXT", "DICtionary", "TRACe", "INPut", "GET", "PUT", "RECORD", "SEArch",
    // leaving the session
    "BYE", "EXIt",
    // menus, prompts, actions and the pointer
    "ACTion", "ENDACTion", "ASSist", "ENDASSist", "PREACTION", "SETPREACT", "LPVAREXE", "LPVARITEM", "LPVARSET",
    "XPENDINIT", "PAUSE", "PROmpt", "GETPROMPT", "DRAGPROMPt", "FASTKEY", "FILEWIN", "HELp", "KEYPAD", "PICKUP",
    "DIGit", "DRAG", "MBUTton", "MCHEckbox", "MDATa", "MDOWNARRow", "MENu", "MEXIT", "MFOLLOW", "MINIt",
    "ENDINIt", "MPLOt", "MPREACT", "MPRInt", "MPROmpt", "MPULLDOWN", "MRADio", "MRECOVER", "MREPrint", "MSEEd",
    "MSETINIT", "MSTAtus", "MSTEp", "MSUBmenu", "MTEXT", "MTITle", "MTRY", "MUPARRow", "MUPDATE", "MVARiable",
    "MWORd", "ENDMENu", "PDBEGIN", "PDBUTTON", "PDCASCADE", "PDDIVIDER", "PDSUBMENU", "PDUPDATE", "PULldown",
    "ENDPULL", "ENDRADio", "SAMPLEACT",
    // control flow of command files, variables
    "IF", "ELSe", "ENDIf", "TRY", "RECover", "ENDTry", "GOTo", "GOSUB", "LABel", "DEFSUBrout", "ENDSUBrout",
    "RETurn", "PARameter", "DO", "MACro", "DEFine", "DOC", "SET", "SETI", "SETM", "ISET",
};

const std::set<std::string> left_out_keywords = {"OUTput", "APPend", "EXEcute", "GOSUB", "GET", "PICKUP", "DEVICE", "PAPer"};

// Commands that record no undo step of their own: once one has run, UNDO
// cannot be expected to bring the fixture back, and the sequence's undo
// check ends there. None so far: every command the target runs is expected
// to record what it changes (those of the undo journal itself, which the
// console host runs outside a step, are left out above; LISt runs outside a
// step as the host runs it).
const std::set<std::string> no_step_words = {};

// Argument kinds.
enum argkind : uint8_t {
    K_NUM_POOL,
    K_NUM_INPUT,
    K_POINT,
    K_REF,
    K_RANGE,
    K_NEWREF,
    K_SECTION,
    K_TEXT,
    K_WINDOW,
    K_AXIS,
    K_NAME,
    K_COUNT
};

const char* const number_pool[] = {"0",   "1",    "-1",   "2",    "3",     "0.5",   "10",    "12",
                                   "45",  "90",   "100",  "180",  "360",   "-90",   "1000",  "0.0001",
                                   "1E6", "1E30", "-1E30", "0.001", "25.4", "120",  "200",   "415",
                                   "-3",  "5",    "32767", "65536", "-0.5", "1E-30", "30000", "4"};
const char* const point_pool[] = {"0 0",     "15 0",   "135 0",   "215 0",  "335 0",  "415 0",   "415 200",
                                  "15 200",  "0 100",  "75 100",  "235 100", "275 100", "455 0",  "485 30",
                                  "17 -80",  "133 -80", "-1000 -1000", "1000 1000", "0.001 0", "100 100"};
const char* const newref_pool[] = {"(:,50)", "(:,60)", "(:,70)", "(:,100)", "(:,1)", "(:,29999)", "(:,1.5)",
                                   "(:,0)"};
const char* const section_pool[] = {":", ":S", ":G90", ":PARTKVD", "G90", "S", "NEWSEC", ":S:U", "U1", "L1"};
const char* const window_pool[] = {"-100 -200 600 400", "0 -20 200 100", "15 -100 135 0", "1000 1000 1100 1100",
                                   "200 150 420 300", "-1 -1 1 1", "400 -10 500 40", "0 0 0 0"};
const char* const axis_pool[] = {"X", "Y", "XY", "ON", "OFF"};
const char* const name_pool[] = {"V1", "V2$", "LEN", "A.B"};

// Texts; PART.KVD is the placed design, found through the search list.
std::vector<std::string> text_pool = {"'A'", "'TUCK END'", "''", "'NOSUCH.KVD'", "'X Y Z'", "'12.5'", "'PART.KVD'"};

// The hinted argument kind of a keyword (K_COUNT when none) and how many.
struct hint {
    const char* word;
    argkind kind;
    int count;
};
const hint hints[] = {
    {"FROm", K_POINT, 1},     {"TO", K_POINT, 1},      {"BY", K_POINT, 1},       {"AT", K_POINT, 1},
    {"POSition", K_POINT, 1}, {"CENter", K_POINT, 1},  {"CENtre", K_POINT, 1},   {"THRough", K_POINT, 1},
    {"CONTROL1", K_POINT, 1}, {"CONTROL2", K_POINT, 1}, {"ABOut", K_POINT, 1},   {"ORIgin", K_POINT, 1},
    {"RADius", K_NUM_POOL, 1}, {"WIDth", K_NUM_POOL, 1}, {"LENgth", K_NUM_POOL, 1}, {"OFFset", K_NUM_POOL, 1},
    {"OFFSET2", K_NUM_POOL, 1}, {"SIZe", K_NUM_POOL, 1}, {"TYPe", K_NUM_POOL, 1}, {"TIMes", K_NUM_POOL, 1},
    {"STEp", K_NUM_POOL, 1},  {"BRIdge", K_NUM_POOL, 1}, {"ROTate", K_NUM_POOL, 1}, {"SCAle", K_NUM_POOL, 1},
    {"DIAmeter", K_NUM_POOL, 1}, {"GAP", K_NUM_POOL, 1}, {"NICKWIDTH", K_NUM_POOL, 1}, {"POIntage", K_NUM_POOL, 1},
    {"LEVel", K_NUM_POOL, 1}, {"ORIent", K_NUM_POOL, 1}, {"SLAnt", K_NUM_POOL, 1}, {"CLAss", K_NUM_POOL, 1},
    {"ITEMREF", K_NEWREF, 1}, {"ITEm", K_REF, 1},      {"TOLine", K_REF, 1},     {"ABOUTLINE", K_REF, 1},
    {"SECtion", K_SECTION, 1}, {"SNAme", K_SECTION, 1}, {"WINdow", K_WINDOW, 1}, {"TEXt", K_TEXT, 1},
    {"NEGate", K_AXIS, 1},    {"FILe", K_TEXT, 1},     {"INClude", K_TEXT, 1},   {"VARiable", K_NAME, 1},
};

// The words of an environment variable, separated by blanks.
std::set<std::string> env_words(const char* name)
{
    std::set<std::string> words;
    const char* e = std::getenv(name);
    std::string w;
    for (const char* p = e != nullptr ? e : "";; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!w.empty())
                words.insert(w);
            w.clear();
            if (*p == '\0')
                break;
        } else {
            w += *p;
        }
    }
    return words;
}

struct vocab {
    std::vector<int> commands;              // command numbers; CMD_KEYWORD_STMT is the line statement
    std::vector<std::vector<int>> keywords; // per entry of commands
};

const vocab& vocabulary()
{
    static vocab v;
    if (!v.commands.empty())
        return v;
    // CMDRUN_SKIP names further command words to leave out (blank-separated),
    // so that a campaign can go on past a known crash; inputs then decode
    // differently.
    const std::set<std::string> skip = env_words("CMDRUN_SKIP");
    for (int c = 0; c <= CMD_KEYWORD_STMT; ++c) {
        if (c < CMD_COUNT && (left_out_commands.count(table_word(command_table[c].word)) != 0 ||
                              skip.count(table_word(command_table[c].word)) != 0))
            continue;
        std::vector<int> kws;
        for (int k = 0; k < KW_COUNT; ++k)
            if (command_accepts_keyword(c, k) && left_out_keywords.count(table_word(keyword_table[k].word)) == 0)
                kws.push_back(k);
        v.commands.push_back(c);
        v.keywords.push_back(kws);
    }
    return v;
}

const hint* hint_of(int keyword)
{
    std::string w = table_word(keyword_table[keyword].word);
    for (const hint& h : hints)
        if (w == h.word)
            return &h;
    return nullptr;
}

// The references of the fixture's lines, read from its listing at the start:
// "(path,line)" with the section path and the line as the listing shows it.
std::vector<std::string> ref_pool = {"(:,2)", "(:,3)"};
std::vector<std::pair<std::string, std::string>> ref_parts = {{":", "2"}, {":", "3"}};

// ---- Decoding an input ----

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word()
    {
        uint16_t hi = byte();
        return static_cast<uint16_t>(hi << 8 | byte());
    }
    bool done() const { return at >= size; }
};

template <typename T, size_t N>
const T& pick(const T (&pool)[N], uint8_t b)
{
    return pool[b % N];
}

std::string number_text(float v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string argument(reader& in, argkind kind)
{
    switch (kind) {
    case K_NUM_POOL: return pick(number_pool, in.byte());
    case K_NUM_INPUT: return number_text(static_cast<float>(static_cast<int16_t>(in.word())) / 8.0f);
    case K_POINT: return pick(point_pool, in.byte());
    case K_REF: return ref_pool[in.byte() % ref_pool.size()];
    case K_RANGE: {
        const auto& a = ref_parts[in.byte() % ref_parts.size()];
        const auto& b = ref_parts[in.byte() % ref_parts.size()];
        return "(" + a.first + "," + a.second + ")..(" + b.first + "," + b.second + ")";
    }
    case K_NEWREF: return pick(newref_pool, in.byte());
    case K_SECTION: return pick(section_pool, in.byte());
    case K_TEXT: return text_pool[in.byte() % text_pool.size()];
    case K_WINDOW: return pick(window_pool, in.byte());
    case K_AXIS: return pick(axis_pool, in.byte());
    case K_NAME: return pick(name_pool, in.byte());
    default: return "";
    }
}

// A decoded input: the fixture (0 the carton, 1 the empty design) and the
// statements, each with its command number.
struct sequence {
    int fixture = 0;
    std::vector<std::string> text;
    std::vector<int> command;
};

// Input layout: a fixture byte (the empty design when its low three bits are
// all set), a count byte (1 to 8 statements), then per statement a command
// word (16 bits, an index into the commands kept), an option count byte (0 to
// 5) and per option a 16-bit slot (a multiple of 8 is a value without a
// keyword, else the keyword index slot / 8 among those the command accepts),
// a value count byte (0 to 3 after a keyword, 1 to 2 without) and per value
// a kind byte (below 192: the keyword's hinted kind when it has one) and the
// value's bytes.
sequence decode(const uint8_t* data, size_t size)
{
    const vocab& v = vocabulary();
    reader in{data, size};
    sequence s;
    s.fixture = (in.byte() & 7) == 7 ? 1 : 0;
    int count = 1 + in.byte() % 8;
    for (int n = 0; n < count; ++n) {
        size_t ci = in.word() % v.commands.size();
        int cmd = v.commands[ci];
        const std::vector<int>& kws = v.keywords[ci];
        std::string text = cmd < CMD_COUNT ? table_word(command_table[cmd].word) : "";
        int options = in.byte() % 6;
        for (int o = 0; o < options; ++o) {
            uint16_t slot = in.word();
            const hint* h = nullptr;
            int values;
            if (slot % 8 == 0 || kws.empty()) {
                values = 1 + in.byte() % 2;
            } else {
                int k = kws[(slot / 8) % kws.size()];
                text += (text.empty() ? "" : " ") + table_word(keyword_table[k].word);
                h = hint_of(k);
                values = in.byte() % 4;
            }
            for (int a = 0; a < values; ++a) {
                uint8_t kb = in.byte();
                argkind kind = (h != nullptr && kb < 192) ? h->kind : static_cast<argkind>(kb % K_COUNT);
                std::string arg = argument(in, kind);
                if (!arg.empty())
                    text += (text.empty() ? "" : " ") + arg;
            }
        }
        if (text.empty())
            continue;
        s.text.push_back(text);
        s.command.push_back(cmd);
        if (in.done())
            break;
    }
    return s;
}

// ---- The kernel, the temporary folder and the fixture ----

std::string tmp_dir;
std::string part_path;     // the placed design
std::string fixture_path;  // the carton
std::string round_path;    // the save and open of each sequence
CCadApp* app = nullptr;
std::string fixture_listing[2];
std::string fixture_digest[2];

void tmp_remove()
{
    if (tmp_dir.empty())
        return;
    if (DIR* d = opendir(tmp_dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                unlink((tmp_dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(tmp_dir.c_str());
}

// Where the temporary folder goes: the shared-memory file system when there
// is one (a save syncs its file, which costs nothing there), else /tmp.
std::string scratch_root()
{
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

// Folders of earlier runs of this target whose process is gone (a crash
// ends a run before its own clean-up).
void stale_folders_remove()
{
    const std::string root = scratch_root();
    DIR* d = opendir(root.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> gone;
    while (dirent* e = readdir(d)) {
        int pid = 0;
        if (std::sscanf(e->d_name, "kvd_cmdrun_%d", &pid) == 1 && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            gone.push_back(root + "/" + e->d_name);
    }
    closedir(d);
    std::string keep = tmp_dir;
    for (const std::string& g : gone) {
        tmp_dir = g;
        tmp_remove();
    }
    tmp_dir = keep;
}

[[noreturn]] void fail_start(const std::string& why)
{
    std::fprintf(stderr, "fuzz_command_run: %s\n", why.c_str());
    tmp_remove();
    std::exit(1);
}

std::string file_text(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Runs a command file of fuzz/command_run/ one statement a line, with @DIR@
// standing for the temporary folder.
void run_setup_file(CCadDoc* doc, const char* name)
{
    std::string text = file_text(std::string(KVD_SOURCE_DIR) + "/fuzz/command_run/" + name);
    if (text.empty())
        fail_start(std::string("cannot read fuzz/command_run/") + name);
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        if (line.empty() || line[0] == '!')
            continue;
        for (size_t at; (at = line.find("@DIR@")) != std::string::npos;)
            line.replace(at, 5, tmp_dir);
        char code[7] = "      ";
        if (doc->ExeCommand(line.c_str(), code) == 0)
            fail_start(std::string(name) + ": " + code + " (" + line + ")");
    }
}

// What LISt writes to the console, caught in memory.
// The session's number format as the kernel starts: FORMAT is a setting of
// the session, not of the design, and no UNDO takes it back, so the checks
// list under this format whatever a sequence (or an earlier one) set.
zdispfmt_rec start_format{};
bool start_format_taken = false;

std::string console_of(CCadDoc* doc, const char* command)
{
    zdispfmt_rec format = *zdispfmt;
    if (start_format_taken)
        *zdispfmt = start_format;
    std::fflush(stdout);
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    FILE* saved = stdout;
    stdout = mem;
    CCadApp::SetConsoleOutput(true);
    char code[7] = "      ";
    doc->ExeCommand(command, code);
    CCadApp::SetConsoleOutput(false);
    std::fflush(stdout);
    stdout = saved;
    std::fclose(mem);
    std::string text(buf, len);
    std::free(buf);
    *zdispfmt = format;
    return text;
}

// The listing the checks compare: LISt ALL COOrd, with the name of the
// document's own file left out of the headers.
std::string listing(CCadDoc* doc)
{
    std::string text = console_of(doc, "LISt ALL COOrd");
    char name[KVD_NAME_MAX + 1] = "";
    doc->GetDocName(name);
    const std::string own = std::string(" in file ") + name + " :-";
    const std::string mark = " in file (this) :-";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(own, from)) != std::string::npos; from = at + own.size())
        out.append(text, from, at - from).append(mark);
    out.append(text, from, std::string::npos);
    return out;
}

// Hands each line of a listing to the visitor with the path of the section
// it was listed in ("Contents of" lines only set the path).
template <typename Visit>
void listing_walk(const std::string& text, const std::string& first_path, Visit visit)
{
    std::string path = first_path;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        if (line.rfind("Contents of ", 0) == 0) {
            size_t end = line.find(" in file ");
            path = line.substr(12, end == std::string::npos ? std::string::npos : end - 12);
            continue;
        }
        visit(path, line);
    }
}

// The references of the lines of a listing of LISt ALL COOrd.
void refs_from_listing(const std::string& text)
{
    ref_pool.clear();
    ref_parts.clear();
    listing_walk(text, ":", [](const std::string& path, const std::string& line) {
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first])))
            return;
        size_t stop = line.find(' ', first);
        std::string number = line.substr(first, stop - first);
        if (number.size() > 3 && number.compare(number.size() - 3, 3, ".00") == 0)
            number.resize(number.size() - 3);
        if (number[0] == '0' || std::atof(number.c_str()) < 1)
            return;   // construction lines and the like
        ref_parts.push_back({path, number});
        ref_pool.push_back("(" + path + "," + number + ")");
    });
    if (ref_pool.empty()) {
        ref_parts.push_back({":", "2"});
        ref_pool.push_back("(:,2)");
    }
}

std::string digest(CCadDoc* doc);

void start_once()
{
    if (app != nullptr)
        return;
    if (std::getenv("KVD_DATA") == nullptr)
        setenv("KVD_DATA", KVD_SOURCE_DIR "/data", 1);
    tmp_dir = scratch_root() + "/kvd_cmdrun_" + std::to_string(getpid());
    stale_folders_remove();
    tmp_remove();
    if (mkdir(tmp_dir.c_str(), 0700) != 0)
        fail_start("cannot make " + tmp_dir);
    std::atexit(tmp_remove);
    // The workspace writer's scratch files go to TMPDIR, else to the working
    // folder: here they go to the target's own folder.
    setenv("TMPDIR", tmp_dir.c_str(), 1);
    part_path = tmp_dir + "/PART.KVD";
    fixture_path = tmp_dir + "/FIXTURE.KVD";
    round_path = tmp_dir + "/ROUND.KVD";
    app = new CCadApp;
    std::unique_ptr<CCadDoc> part(app->CreateNewDocument(nullptr, CADDOC_DESIGN));
    if (zdispfmt == nullptr)
        fail_start("the kernel made no display format");
    start_format = *zdispfmt;
    start_format_taken = true;
    // Placed designs are found by their bare names in the search list.
    char code[7] = "      ";
    if (part->ExeCommand(("SEArch '" + tmp_dir + "/'").c_str(), code) == 0)
        fail_start(std::string("SEArch: ") + code);
    run_setup_file(part.get(), "part.cmd");
    if (part->SaveDocument(part_path.c_str(), 0) == 0)
        fail_start("cannot save " + part_path);
    part.reset();
    std::unique_ptr<CCadDoc> carton(app->CreateNewDocument(nullptr, CADDOC_DESIGN));
    run_setup_file(carton.get(), "fixture.cmd");
    if (carton->SaveDocument(fixture_path.c_str(), 0) == 0)
        fail_start("cannot save " + fixture_path);
    carton.reset(app->OpenDocument(nullptr, fixture_path.c_str(), nullptr));
    if (!carton)
        fail_start("cannot open " + fixture_path);
    fixture_listing[0] = listing(carton.get());
    fixture_digest[0] = digest(carton.get());
    // The fixture itself saves and opens again as it lists: a sequence that
    // leaves it as it was is not saved again.
    if (carton->SaveDocument(round_path.c_str(), 0) == 0)
        fail_start("cannot save " + round_path);
    {
        std::unique_ptr<CCadDoc> back(app->OpenDocument(nullptr, round_path.c_str(), nullptr));
        if (!back || listing(back.get()) != fixture_listing[0] || digest(back.get()) != fixture_digest[0])
            fail_start("the fixture does not open again as it was saved");
    }
    unlink(round_path.c_str());
    refs_from_listing(console_of(carton.get(), "LISt ALL COOrd"));
    std::unique_ptr<CCadDoc> empty(app->CreateNewDocument(nullptr, CADDOC_DESIGN));
    fixture_listing[1] = listing(empty.get());
    fixture_digest[1] = digest(empty.get());
}

CCadDoc* fixture_open(int which)
{
    if (which == 1)
        return app->CreateNewDocument(nullptr, CADDOC_DESIGN);
    return app->OpenDocument(nullptr, fixture_path.c_str(), nullptr);
}

// ---- Running and checking ----

const sequence* current = nullptr;

void print_sequence(FILE* out, const sequence& s)
{
    if (s.fixture == 0)
        std::fprintf(out, "# FIXTURE.KVD: in a folder with the files of fuzz/command_run/, kvdhost --new --run "
                          "part.cmd --save PART.KVD && kvdhost --new --run fixture.cmd --save FIXTURE.KVD\n");
    std::fprintf(out, "kvdhost %s", s.fixture == 1 ? "--new" : "--open FIXTURE.KVD");
    for (const std::string& t : s.text) {
        std::string q;
        for (char c : t)
            q += c == '"' ? std::string("\\\"") : std::string(1, c);
        std::fprintf(out, " --cmd \"%s\"", q.c_str());
    }
    std::fprintf(out, "\n");
}

[[noreturn]] void fault(const std::string& what, const std::string& detail = "")
{
    std::fprintf(stderr, "\n==== fuzz_command_run: %s\n", what.c_str());
    if (current != nullptr)
        print_sequence(stderr, *current);
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
    // The trap ends the process without its exit routines: the folder goes now.
    tmp_remove();
    __builtin_trap();
}

// A cheap digest of the design: every section's name and class and every
// item's kind, line, type, pointage and geometry, in tree order. Equal
// digests are taken as equal listings; where they differ, the listings
// decide.
void add_bytes(std::string* out, const void* p, size_t n)
{
    out->append(static_cast<const char*>(p), n);
}

void digest_tree(const zitemtree* node, int depth, std::string* out)
{
    if (node == nullptr || depth > 400)
        return;
    if (node->header != nullptr) {
        add_bytes(out, node->header->name, sizeof node->header->name);
        add_bytes(out, &node->header->sclass, sizeof node->header->sclass);
        if (node->header->placement != nullptr)
            add_bytes(out, &node->header->placement->xform, sizeof node->header->placement->xform);
        out->push_back('{');
    }
    if (node->kind == TREE_LEAF && node->item != nullptr) {
        const zitem* it = node->item;
        add_bytes(out, &it->kind, sizeof it->kind);
        add_bytes(out, &it->line, sizeof it->line);
        add_bytes(out, &it->type, sizeof it->type);
        add_bytes(out, &it->pointage, sizeof it->pointage);
        switch (it->kind) {
        case TLINE: {
            const zgeomline_tag& g = item_as_line(it)->seg;
            const float v[] = {g.start.x, g.start.y, g.end.x, g.end.y, g.centre.x, g.centre.y, g.radius, g.sweep};
            add_bytes(out, v, sizeof v);
            break;
        }
        case TBEZIER: {
            const zbezier* b = item_as_bezier(it);
            const float v[] = {b->start.x, b->start.y, b->control1.x, b->control1.y,
                               b->control2.x, b->control2.y, b->end.x, b->end.y};
            add_bytes(out, v, sizeof v);
            break;
        }
        case TPLOTTEXT: {
            const zplottext* t = item_as_text(it);
            const float v[] = {t->pos.x, t->pos.y, t->size, t->angle};
            add_bytes(out, v, sizeof v);
            break;
        }
        default:
            break;
        }
    }
    digest_tree(node->left, depth + 1, out);
    digest_tree(node->right, depth + 1, out);
    if (node->header != nullptr) {
        if (node->header->placement != nullptr && node->header->placement->doc != nullptr && depth < 40)
            digest_tree(node->header->placement->doc->root, depth + 1, out);
        out->push_back('}');
    }
}

std::string digest(CCadDoc* doc)
{
    std::string out;
    digest_tree(doc->GetZDoc()->root, 0, &out);
    return out;
}

bool tree_finite(const zitemtree* node, int depth)
{
    if (node == nullptr || depth > 200)
        return true;
    if (node->kind == TREE_LEAF)
        return node->item == nullptr || item_geometry_finite(node->item);
    return tree_finite(node->left, depth + 1) && tree_finite(node->right, depth + 1);
}

// Whether two listings of LISt ALL COOrd agree to the precision of a
// workspace file: the same lines and words, numbers that differ by at most
// two millionths of the largest number of their row and one unit of their
// last printed place. The file keeps single precision and an arc as its centre
// and sweep (its radius is found again from the centre and the start), so
// the end of an arc of a radius in the tens of thousands comes back only to
// a few hundredths, and a radius kept as r + d may come back a float step
// below a rounding half and print one hundredth less.
bool listings_agree_to_file_precision(const std::string& want, const std::string& got)
{
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t p = 0;
        while (p <= text.size()) {
            size_t e = text.find('\n', p);
            out.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
            if (e == std::string::npos)
                break;
            p = e + 1;
        }
        return out;
    };
    auto words = [](const std::string& line) {
        std::vector<std::string> out;
        size_t p = 0;
        while ((p = line.find_first_not_of(' ', p)) != std::string::npos) {
            size_t e = line.find(' ', p);
            out.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
            p = e == std::string::npos ? line.size() : e;
        }
        return out;
    };
    auto number = [](const std::string& w, double* v) {
        char* end = nullptr;
        *v = std::strtod(w.c_str(), &end);
        return !w.empty() && end == w.c_str() + w.size() && std::isfinite(*v);
    };
    const std::vector<std::string> a = lines(want), b = lines(got);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const std::vector<std::string> wa = words(a[i]), wb = words(b[i]);
        if (wa.size() != wb.size())
            return false;
        double largest = 0.0;
        for (const std::string& w : wa) {
            double v = 0.0;
            if (number(w, &v))
                largest = std::max(largest, std::fabs(v));
        }
        for (size_t k = 0; k < wa.size(); ++k) {
            double x = 0.0, y = 0.0;
            if (wa[k] == wb[k])
                continue;
            if (!number(wa[k], &x) || !number(wb[k], &y))
                return false;
            // One unit of the last printed place: a value that the file gives
            // back within single precision of a rounding half prints either way.
            const size_t dot = wa[k].find('.');
            const double last = dot == std::string::npos ? 1.0 : std::pow(10.0, -double(wa[k].size() - dot - 1));
            if (std::fabs(x - y) > 2e-6 * largest + last * 1.000001)
                return false;
        }
    }
    return true;
}

// The first line where two listings part, with a few lines around it.
std::string difference(const std::string& want, const std::string& got)
{
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i])
        ++i;
    size_t from = want.rfind('\n', i);
    from = from == std::string::npos ? 0 : from + 1;
    auto around = [&](const std::string& s) {
        size_t to = from;
        for (int n = 0; n < 4 && to != std::string::npos; ++n)
            to = s.find('\n', to + 1);
        return s.substr(from, to == std::string::npos ? std::string::npos : to - from);
    };
    return "expected:\n" + around(want) + "\ngot:\n" + around(got);
}

// The item rows of a listing of LISt ALL COOrd, each with the header of its
// section in front. The headers of the kinds (LINE, TEXT, ...) are left out:
// a section put in among the root's items splits a run of one kind in two,
// and the run's header is then listed twice.
std::multiset<std::string> listing_rows(const std::string& text)
{
    std::multiset<std::string> rows;
    std::string header;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        const size_t first = line.find_first_not_of(' ');
        if (line.rfind("Contents of ", 0) == 0)
            header = line;
        else if (first != std::string::npos && line[first] >= '0' && line[first] <= '9')
            rows.insert(header + "|" + line);
    }
    return rows;
}

// What LISt ALL shows of the groups (sections of class 1000): how many the
// design holds, and of the entries of the root between lines a and b, how
// many there are and how many are groups.
struct group_census {
    int groups = 0;
    int entries = 0;
    int in_range = 0;
};

// Groups of one entry are not counted in the range: a regrouping copy
// (REGROUP, FONt) dissolves them, as it should.
group_census groups_of(const std::string& text, double a, double b)
{
    group_census c;
    std::string table;
    std::vector<std::string> range_groups;
    std::map<std::string, int> entries_of;
    listing_walk(text, "", [&](const std::string& path, const std::string& line) {
        char number[32] = "", name[32] = "";
        int cls = -1;
        int got = std::sscanf(line.c_str(), " %31[0-9.] %31s %d", number, name, &cls);
        if (got < 1 || number[0] == '\0') {
            table = line.substr(0, line.find(' '));
            return;
        }
        ++entries_of[path];
        double n = std::atof(number);
        bool group = table == "SECTION" && got == 3 && cls == 1000;
        c.groups += group ? 1 : 0;
        if (path == ":" && n >= a && n <= b) {
            ++c.entries;
            if (group)
                range_groups.push_back(std::string(":") + name);
        }
    });
    for (const std::string& g : range_groups)
        c.in_range += entries_of[g] >= 2 ? 1 : 0;
    return c;
}

// The root lines a and b of a statement's first value "(:,a)..(:,b)"; false
// for any other.
bool root_range(const std::string& text, double* a, double* b)
{
    size_t at = text.find(' ');
    return at != std::string::npos && std::sscanf(text.c_str() + at, " (:,%lf)..(:,%lf)", a, b) == 2;
}

// COPy through the copy engine (TIMes, or none of the options that send it
// to the collector) puts the items of the sections it copies into the target
// without their sections: it keeps no groups.
bool copy_flattens(const sequence& s, size_t i)
{
    if (s.command[i] >= CMD_COUNT || table_word(command_table[s.command[i]].word) != "COPy")
        return false;
    const std::string& t = s.text[i];
    if (t.find(" TIMes") != std::string::npos)
        return true;
    for (const char* collects : {" GROUP", " REGROUP", " FONt", " STROKE", " CONVLP5", " ITEMREF"})
        if (t.find(collects) != std::string::npos)
            return false;
    return true;
}

// Copy commands, which leave the lines they copy as they were (unless they
// are told to delete or move them).
const std::set<std::string> copy_words = {"DUPlicate", "COPy", "COPYC", "COPYD", "DUPITEM"};

bool copies_only(const sequence& s, size_t i)
{
    if (s.command[i] >= CMD_COUNT || copy_words.count(table_word(command_table[s.command[i]].word)) == 0)
        return false;
    // JOIN extends the line a mirrored copy came from, so the copied lines
    // change on purpose (host tests check that an arc stays an arc).
    for (const char* moves : {" DELete", " MOVe", " LASSO", " JOIN"})
        if (s.text[i].find(moves) != std::string::npos)
            return false;
    // COPy with ITEMREF moves the referenced items into its new section
    // (DUPlicate copies them).
    if (table_word(command_table[s.command[i]].word) == "COPy" && s.text[i].find(" ITEMREF") != std::string::npos)
        return false;
    return true;
}

int32_t undo_count(CCadDoc* doc)
{
    return doc->GetZDoc()->journal.undo_count;
}

// Runs a statement as the console host runs a --cmd: one undo step, with the
// text logged so that REDO can run it again. True when it worked.
bool run_statement(CCadDoc* doc, const std::string& text, int command)
{
    char code[7] = "      ";
    // The host lists without a step of its own.
    if (command < CMD_COUNT && table_word(command_table[command].word) == "LISt")
        return doc->ExeCommand(text.c_str(), code) != 0;
    std::string logged = "LOGGEOM \"";
    for (char c : text) {
        logged += c;
        if (c == '"')
            logged += '"';
    }
    logged += '"';
    doc->ExeCommand("BEGINUNDO", nullptr);
    bool ok = doc->ExeCommand(logged.c_str(), code) != 0;
    doc->ExeCommand("ENDUNDO", nullptr);
    if (!ok && std::strncmp(code, "UITBUF", 6) == 0)
        ok = doc->ExeCommand(text.c_str(), code) != 0;
    return ok;
}

void run_sequence(const sequence& s)
{
    current = &s;
    static const bool trace = std::getenv("CMDRUN_TRACE") != nullptr;
    if (trace)
        print_sequence(stderr, s);
    // Each sequence starts from the session as the kernel started it.
    *zdispfmt = start_format;
    std::unique_ptr<CCadDoc> doc(fixture_open(s.fixture));
    if (!doc)
        fault("the fixture does not open");
    const int32_t start = undo_count(doc.get());
    bool undo_check = true;
    // CMDRUN_KNOWN names command words with a known fault of undo or of a
    // failed statement's step: a sequence holding one is checked only by the
    // sanitizers, so that a campaign can look past it.
    static const std::set<std::string> known = env_words("CMDRUN_KNOWN");
    bool checked = true;
    for (int c : s.command)
        if (c < CMD_COUNT && known.count(table_word(command_table[c].word)) != 0)
            checked = false;
    for (size_t i = 0; i < s.text.size(); ++i) {
        const int32_t before = undo_count(doc.get());
        const bool copy = copies_only(s, i);
        const std::string listed = copy ? console_of(doc.get(), "LISt ALL COOrd") : std::string();
        double a = 0, b = 0;
        const bool range = copy && root_range(s.text[i], &a, &b) && !copy_flattens(s, i);
        const group_census census = range ? groups_of(console_of(doc.get(), "LISt ALL"), a, b) : group_census{};
        bool ok = run_statement(doc.get(), s.text[i], s.command[i]);
        const int32_t after = undo_count(doc.get());
        if (copy && ok) {
            // Every row listed before the copy is still there.
            std::multiset<std::string> now = listing_rows(console_of(doc.get(), "LISt ALL COOrd"));
            for (const std::string& row : listing_rows(listed)) {
                auto at = now.find(row);
                if (at == now.end())
                    fault("statement " + std::to_string(i + 1) + " copies and changes what it copies",
                          "row gone: " + row);
                now.erase(at);
            }
            // A copy of several entries keeps the groups among them (a copy
            // whose filter found nothing, with the warning "WILNON", made none).
            if (range && census.entries >= 2 && census.in_range > 0 && !now.empty()) {
                group_census later = groups_of(console_of(doc.get(), "LISt ALL"), a, b);
                if (later.groups < census.groups + census.in_range)
                    fault("statement " + std::to_string(i + 1) + " copies " + std::to_string(census.in_range) +
                          " groups and makes " + std::to_string(later.groups - census.groups));
            }
        }
        if (checked && !ok && after > before)
            fault("statement " + std::to_string(i + 1) + " failed and left an undo step", s.text[i]);
        if (after < before)
            undo_check = false;
        if (s.command[i] < CMD_COUNT && no_step_words.count(table_word(command_table[s.command[i]].word)) != 0)
            undo_check = false;
        if (!tree_finite(doc->GetZDoc()->root, 0))
            fault("statement " + std::to_string(i + 1) + " left an item with a non-finite coordinate", s.text[i]);
    }
    const std::string after_run = digest(doc.get());
    // A sequence that left the fixture as it was has nothing more to show:
    // the fixture itself saves and opens again at the start.
    if (after_run == fixture_digest[s.fixture] && undo_count(doc.get()) == start) {
        current = nullptr;
        return;
    }

    // Saved and opened again, the design lists the same.
    unlink(round_path.c_str());
    if (doc->SaveDocument(round_path.c_str(), 0) != 0) {
        std::unique_ptr<CCadDoc> back(app->OpenDocument(nullptr, round_path.c_str(), nullptr));
        if (!back)
            fault("the saved design does not open");
        if (digest(back.get()) != after_run) {
            // Both from the root: a design opens with its view there, and WORk
            // may have left the view inside a placed design, which the
            // workspace cannot reopen into.
            console_of(doc.get(), "WORk :");
            const std::string listed = listing(doc.get());
            const std::string reopened = listing(back.get());
            if (!listings_agree_to_file_precision(listed, reopened))
                fault("the saved design lists differently when opened", difference(listed, reopened));
        }
    }
    unlink(round_path.c_str());

    // UNDO once per step brings back the fixture.
    const int32_t steps = undo_count(doc.get()) - start;
    if (checked && undo_check && steps >= 0) {
        for (int32_t i = 0; i < steps; ++i) {
            char code[7] = "      ";
            doc->ExeCommand("UNDO", code);
        }
        const std::string undone = digest(doc.get()) == fixture_digest[s.fixture] ? fixture_listing[s.fixture]
                                                                                  : listing(doc.get());
        if (undone != fixture_listing[s.fixture])
            fault("UNDO of " + std::to_string(steps) + " steps does not bring back the fixture",
                  difference(fixture_listing[s.fixture], undone));
    }
    doc.reset();
    current = nullptr;
}

// ---- -print and -encode ----

// Finds the encoding of one value token; appends its kind and bytes.
bool encode_value(const std::string& tok, std::vector<uint8_t>* out)
{
    auto emit = [&](argkind kind, std::initializer_list<int> bytes) {
        out->push_back(static_cast<uint8_t>(192 + (kind - 192 % K_COUNT + K_COUNT) % K_COUNT));
        for (int b : bytes)
            out->push_back(static_cast<uint8_t>(b));
        return true;
    };
    for (size_t i = 0; i < ref_pool.size(); ++i)
        if (ref_pool[i] == tok && i < 256)
            return emit(K_REF, {static_cast<int>(i)});
    for (size_t i = 0; i < sizeof newref_pool / sizeof *newref_pool; ++i)
        if (tok == newref_pool[i])
            return emit(K_NEWREF, {static_cast<int>(i)});
    size_t dots = tok.find("..");
    if (dots != std::string::npos) {
        int a = -1, b = -1;
        for (size_t i = 0; i < ref_pool.size() && i < 256; ++i) {
            if (ref_pool[i] == tok.substr(0, dots))
                a = static_cast<int>(i);
            if (ref_pool[i] == tok.substr(dots + 2))
                b = static_cast<int>(i);
        }
        if (a >= 0 && b >= 0)
            return emit(K_RANGE, {a, b});
        return false;
    }
    for (size_t i = 0; i < text_pool.size(); ++i)
        if (tok == text_pool[i])
            return emit(K_TEXT, {static_cast<int>(i)});
    for (size_t i = 0; i < sizeof section_pool / sizeof *section_pool; ++i)
        if (tok == section_pool[i])
            return emit(K_SECTION, {static_cast<int>(i)});
    for (size_t i = 0; i < sizeof axis_pool / sizeof *axis_pool; ++i)
        if (tok == axis_pool[i])
            return emit(K_AXIS, {static_cast<int>(i)});
    for (size_t i = 0; i < sizeof name_pool / sizeof *name_pool; ++i)
        if (tok == name_pool[i])
            return emit(K_NAME, {static_cast<int>(i)});
    for (size_t i = 0; i < sizeof number_pool / sizeof *number_pool; ++i)
        if (tok == number_pool[i])
            return emit(K_NUM_POOL, {static_cast<int>(i)});
    char* end = nullptr;
    double v = std::strtod(tok.c_str(), &end);
    if (end != tok.c_str() && *end == '\0' && std::fabs(v * 8) < 32767 && v * 8 == std::floor(v * 8)) {
        int16_t w = static_cast<int16_t>(v * 8);
        uint16_t u = static_cast<uint16_t>(w);
        return emit(K_NUM_INPUT, {u >> 8, u & 255});
    }
    return false;
}

// Splits a statement into tokens at blanks outside quotes.
std::vector<std::string> tokens_of(const std::string& line)
{
    std::vector<std::string> toks;
    std::string cur;
    char quote = 0;
    for (char c : line) {
        if (quote != 0) {
            cur += c;
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ' ') {
            if (!cur.empty())
                toks.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        toks.push_back(cur);
    return toks;
}

int encode_file(const char* text_path, const char* out_path)
{
    const vocab& v = vocabulary();
    std::string text = file_text(text_path);
    std::vector<uint8_t> out = {0, 0};
    int count = 0;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
        p = e == std::string::npos ? text.size() : e + 1;
        if (line.empty() || line[0] == '!')
            continue;
        if (line == "fixture empty") {
            out[0] = 7;
            continue;
        }
        if (line == "fixture carton")
            continue;
        std::vector<std::string> toks = tokens_of(line);
        size_t t = 0;
        size_t ci = 0;
        for (; ci < v.commands.size(); ++ci)
            if (v.commands[ci] < CMD_COUNT && table_word(command_table[v.commands[ci]].word) == toks[0])
                break;
        if (ci == v.commands.size()) {
            for (ci = 0; ci < v.commands.size() && v.commands[ci] != CMD_KEYWORD_STMT; ++ci) {
            }
        } else {
            t = 1;
        }
        out.push_back(static_cast<uint8_t>(ci >> 8));
        out.push_back(static_cast<uint8_t>(ci & 255));
        size_t options_at = out.size();
        out.push_back(0);
        const std::vector<int>& kws = v.keywords[ci];
        int options = 0;
        while (t < toks.size()) {
            size_t ki = 0;
            for (; ki < kws.size(); ++ki)
                if (table_word(keyword_table[kws[ki]].word) == toks[t])
                    break;
            std::vector<uint8_t> vals;
            int nvals = 0;
            if (ki < kws.size()) {
                uint16_t slot = static_cast<uint16_t>(ki * 8 + 1);
                out.push_back(static_cast<uint8_t>(slot >> 8));
                out.push_back(static_cast<uint8_t>(slot & 255));
                ++t;
                while (t < toks.size() && nvals < 3 && encode_value(toks[t], &vals)) {
                    ++nvals;
                    ++t;
                }
                out.push_back(static_cast<uint8_t>(nvals));
            } else {
                out.push_back(0);
                out.push_back(0);
                while (t < toks.size() && nvals < 2 && encode_value(toks[t], &vals)) {
                    ++nvals;
                    ++t;
                }
                if (nvals == 0) {
                    std::fprintf(stderr, "cannot encode \"%s\" in: %s\n", toks[t].c_str(), line.c_str());
                    return 1;
                }
                out.push_back(static_cast<uint8_t>(nvals - 1));
            }
            out.insert(out.end(), vals.begin(), vals.end());
            ++options;
        }
        if (options > 5) {
            std::fprintf(stderr, "more than 5 options in: %s\n", line.c_str());
            return 1;
        }
        out[options_at] = static_cast<uint8_t>(options);
        ++count;
    }
    if (count < 1 || count > 8) {
        std::fprintf(stderr, "1 to 8 statements, not %d\n", count);
        return 1;
    }
    out[1] = static_cast<uint8_t>(count - 1);
    FILE* f = std::fopen(out_path, "wb");
    if (f == nullptr)
        return 1;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    // The input must decode to the same statements.
    sequence s = decode(out.data(), out.size());
    print_sequence(stdout, s);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp((*argv)[i], "-print") == 0) {
            start_once();
            for (int j = i + 1; j < *argc; ++j) {
                std::string bytes = file_text((*argv)[j]);
                sequence s = decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                print_sequence(stdout, s);
            }
            std::exit(0);
        }
        if (std::strcmp((*argv)[i], "-encode") == 0 && i + 2 < *argc) {
            start_once();
            std::exit(encode_file((*argv)[i + 1], (*argv)[i + 2]));
        }
    }
    // The kernel gives libFuzzer tens of thousands of features a run, and the
    // entropic scheduler's per-feature bookkeeping then costs more than the
    // sequence itself (it halves the executions a second). Unless the command
    // line chooses, the plain scheduler runs.
    bool chosen = false;
    for (int i = 1; i < *argc; ++i)
        chosen = chosen || std::strncmp((*argv)[i], "-entropic=", 10) == 0;
    if (!chosen) {
        static std::vector<char*> args;
        static char plain[] = "-entropic=0";
        args.assign(*argv, *argv + *argc);
        args.insert(args.begin() + 1, plain);
        args.push_back(nullptr);
        *argc = static_cast<int>(args.size()) - 1;
        *argv = args.data();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    start_once();
    sequence s = decode(data, size);
    if (s.text.empty())
        return 0;
    run_sequence(s);
    return 0;
}
