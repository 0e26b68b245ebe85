// Writes the generated parts of the language reference from the kernel's own
// tables: every command with its number, shortest abbreviation, option
// keywords and whether the kernel carries it out, and every message code
// with its text. The parts sit between marker lines in docs/language.md;
// README.md holds a sentence that counts the commands by what the dispatcher
// does with them.
//
//   kvd_reference_tables --write docs/language.md data/messages.txt [README.md]
//   kvd_reference_tables --check docs/language.md data/messages.txt [README.md]
//
// --check exits 1 (and names the first line that differs) when a file does
// not hold what the tables give.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/lang/command_tables.h"
#include "kernel/lang/option_groups.h"
#include "kernel/commands/command_table.h"

namespace {

const char* const COMMANDS_BEGIN = "<!-- command table: generated from the kernel's tables, do not edit -->";
const char* const COMMANDS_END = "<!-- end of command table -->";
const char* const CODES_BEGIN = "<!-- message codes: generated from data/messages.txt, do not edit -->";
const char* const CODES_END = "<!-- end of message codes -->";
const char* const COUNTS_BEGIN = "<!-- command counts: generated from the kernel's dispatcher table, do not edit -->";
const char* const COUNTS_END = "<!-- end of command counts -->";

std::string trimmed(const char* word, int len)
{
    std::string s(word, static_cast<size_t>(len));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The letters that must be typed: the upper-case letters and digits before
// the first lower-case one.
std::string shortest(const std::string& word)
{
    std::string s;
    for (char c : word) {
        if (c >= 'a' && c <= 'z')
            break;
        s += c;
    }
    return s;
}

const char* carried_out(zdispatch_kind kind)
{
    switch (kind) {
    case DISP_PENDING: return "not yet (UICSYS)";
    case DISP_UI_HOOK: return "host's part: nothing in the library";
    case DISP_NOTHING: return "accepted, does nothing";
    case DISP_UICCOD: return "only in compiled code (UICCOD)";
    case DISP_UICLNK: return "refused (UICLNK)";
    // The dispatcher would refuse these with "UICSYS", but the one command
    // of the kind, MATrix, is a structured word that the compiler takes only
    // from the fetch, which has no step for it: the compiler refuses it
    // first, typed or in a file, with "UITUSE". The table says what a user sees.
    case DISP_UICSYS: return "refused (UITUSE)";
    case DISP_ASSIGNED:
    case DISP_GOTO:
    case DISP_PLAIN:
    case DISP_DOC:
    case DISP_DOC_VIEW:
    case DISP_DOC_ONE: return "yes";
    }
    return "yes";
}

// The sentence of README.md: how many commands the dispatcher carries out,
// and how many it takes without doing anything or refuses.
std::string command_counts_text()
{
    int count[DISP_DOC_ONE + 1] = {};
    int yes = 0;
    for (int cmd = 0; cmd < CMD_COUNT; ++cmd) {
        const zdispatch_kind k = dispatch_table[cmd].kind;
        if (std::strcmp(carried_out(k), "yes") == 0)
            ++yes;
        else
            ++count[k];
    }
    // The kinds that hold no command are left out of the sentence.
    std::vector<std::string> kinds;
    auto add = [&](int n, const char* what) {
        if (n > 0)
            kinds.push_back(std::to_string(n) + what);
    };
    add(count[DISP_NOTHING], " are accepted and do nothing");
    add(count[DISP_UI_HOOK], " are the host's part (they concern a screen and do nothing in the library)");
    add(count[DISP_UICCOD], " run only in compiled code (\"UICCOD\" when typed)");
    add(count[DISP_PENDING], " are not carried out yet (\"UICSYS\")");
    add(count[DISP_UICLNK] + count[DISP_UICSYS], " are refused (\"UICLNK\", \"UITUSE\")");
    std::ostringstream out;
    out << COUNTS_BEGIN << "\n";
    out << "Of the " << CMD_COUNT << " command words of the design language the kernel carries out " << yes;
    for (size_t i = 0; i < kinds.size(); ++i)
        out << (i == 0 ? "; " : i + 1 == kinds.size() ? " and " : ", ") << kinds[i];
    out << ". The command table of `docs/language.md` says which.\n";
    out << COUNTS_END << "\n";
    return out.str();
}

std::string command_table_text()
{
    std::ostringstream out;
    out << COMMANDS_BEGIN << "\n\n";
    out << "| No. | Command | Shortest | Option keywords | Carried out |\n";
    out << "|---:|---|---|---|---|\n";
    for (int cmd = 0; cmd < CMD_COUNT; ++cmd) {
        std::string word = trimmed(command_table[cmd].word, 10);
        std::string options;
        for (int kw = 0; kw < KW_COUNT; ++kw) {
            if (!command_accepts_keyword(cmd, kw))
                continue;
            if (!options.empty())
                options += ' ';
            options += trimmed(keyword_table[kw].word, 10);
        }
        out << "| " << cmd << " | " << word << " | " << shortest(word) << " | " << options << " | "
            << carried_out(dispatch_table[cmd].kind) << " |\n";
    }
    out << "\n" << COMMANDS_END << "\n";
    return out.str();
}

// "|" would end a table cell; the texts never hold one, but a reference
// must not break if one did.
std::string cell(const std::string& text)
{
    std::string s;
    for (char c : text)
        s += c == '|' ? std::string("\\|") : std::string(1, c);
    return s;
}

bool codes_table_text(const char* messages, std::string* text)
{
    std::ifstream in(messages);
    if (!in)
        return false;
    std::ostringstream out;
    out << CODES_BEGIN << "\n\n| Code | Text |\n|---|---|\n";
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 6 || line[0] == '#')
            continue;
        std::string code = line.substr(0, 6);
        std::string rest = line.size() > 7 ? line.substr(7) : std::string();
        out << "| " << code << " | " << cell(rest) << " |\n";
    }
    out << "\n" << CODES_END << "\n";
    *text = out.str();
    return true;
}

// Replaces the part from the begin marker's line to the end marker's line.
bool replace_part(std::string* doc, const char* begin, const char* end, const std::string& part)
{
    size_t b = doc->find(begin);
    size_t e = doc->find(end);
    if (b == std::string::npos || e == std::string::npos || e < b)
        return false;
    e = doc->find('\n', e);
    e = e == std::string::npos ? doc->size() : e + 1;
    doc->replace(b, e - b, part);
    return true;
}

int first_differing_line(const std::string& a, const std::string& b)
{
    int line = 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            return line;
        if (a[i] == '\n')
            ++line;
    }
    return line;
}

struct Part {
    const char* begin;
    const char* end;
    std::string text;
};

// Puts the parts into the file (or, checking, compares); 0 when it holds
// them, 1 when a check found a difference, 2 when the file cannot be read,
// lacks a marker or cannot be written.
int update_file(const char* prog, const char* path, bool check, const std::vector<Part>& parts)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", prog, path);
        return 2;
    }
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string made = doc;
    for (const Part& p : parts) {
        if (!replace_part(&made, p.begin, p.end, p.text)) {
            std::fprintf(stderr, "%s: %s lacks the marker lines of the generated parts\n", prog, path);
            return 2;
        }
    }
    if (check) {
        if (made == doc)
            return 0;
        std::fprintf(stderr, "%s: %s differs from the kernel's tables at line %d; run make docs\n", prog, path,
                     first_differing_line(doc, made));
        return 1;
    }
    if (made != doc) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << made;
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", prog, path);
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if ((argc != 4 && argc != 5) || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
        std::fprintf(stderr, "usage: %s --write|--check LANGUAGE.md MESSAGES.txt [README.md]\n", argv[0]);
        return 2;
    }
    const bool check = std::strcmp(argv[1], "--check") == 0;
    std::string codes;
    if (!codes_table_text(argv[3], &codes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
        return 2;
    }
    int result = update_file(argv[0], argv[2], check,
                             {{COMMANDS_BEGIN, COMMANDS_END, command_table_text()}, {CODES_BEGIN, CODES_END, codes}});
    if (argc == 5) {
        int r = update_file(argv[0], argv[4], check, {{COUNTS_BEGIN, COUNTS_END, command_counts_text()}});
        result = r > result ? r : result;
    }
    return result;
}
