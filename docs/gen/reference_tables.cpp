// Writes the generated parts of the language reference from the kernel's own
// tables: every command with its number, shortest abbreviation, option
// keywords and whether the kernel carries it out, and every message code
// with its text. The parts sit between marker lines in docs/language.md.
//
//   kvd_reference_tables --write docs/language.md data/messages.txt
//   kvd_reference_tables --check docs/language.md data/messages.txt
//
// --check exits 1 (and names the first line that differs) when the file does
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
    case DISP_UICSYS: return "refused (UICSYS)";
    case DISP_ASSIGNED:
    case DISP_GOTO:
    case DISP_PLAIN:
    case DISP_DOC:
    case DISP_DOC_VIEW:
    case DISP_DOC_ONE: return "yes";
    }
    return "yes";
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
        std::fprintf(stderr, "usage: %s --write|--check LANGUAGE.md MESSAGES.txt\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 2;
    }
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string codes;
    if (!codes_table_text(argv[3], &codes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
        return 2;
    }
    std::string made = doc;
    if (!replace_part(&made, COMMANDS_BEGIN, COMMANDS_END, command_table_text()) ||
        !replace_part(&made, CODES_BEGIN, CODES_END, codes)) {
        std::fprintf(stderr, "%s: %s lacks the marker lines of the generated parts\n", argv[0], argv[2]);
        return 2;
    }
    if (std::strcmp(argv[1], "--check") == 0) {
        if (made == doc)
            return 0;
        std::fprintf(stderr, "%s: %s differs from the kernel's tables at line %d; run make docs\n", argv[0],
                     argv[2], first_differing_line(doc, made));
        return 1;
    }
    if (made != doc) {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << made;
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 2;
        }
    }
    return 0;
}
