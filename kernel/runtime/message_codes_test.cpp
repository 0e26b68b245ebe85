// Every message code the sources can set has a text in the message file: the
// test walks the kernel, API, plug-in and platform sources for six-character
// codes given to the message-code setters (msgcode_set, code_set, cmd_fail and
// the other helpers that end in one of them) and looks each one up in
// data/messages.txt. Comments are skipped; other six-letter texts (keywords,
// labels, record names) are never taken for codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef KVD_SOURCE_DIR
#error "the message-code test needs KVD_SOURCE_DIR"
#endif

namespace {

namespace fs = std::filesystem;

// A source text with its comments blanked out (string and character
// literals are kept, line ends too, so that offsets still give line numbers).
std::string strip_comments(const std::string& s)
{
    std::string out = s;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            // Raw strings do not hold codes here; plain literals end at an
            // unescaped quote of the same kind or at the line's end.
            for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i)
                if (s[i] == '\\')
                    ++i;
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            for (; i < s.size() && s[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            for (; i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/'); ++i)
                if (s[i] != '\n')
                    out[i] = ' ';
            if (i < s.size()) {
                out[i] = ' ';
                out[i + 1] = ' ';
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

// The end of the argument list whose "(" is at open (the position after the
// matching ")"), skipping literals.
size_t call_end(const std::string& s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i)
                if (s[i] == '\\')
                    ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i + 1;
        } else if (c == ';' || c == '{') {
            return i;
        }
    }
    return s.size();
}

struct code_use {
    std::string code;
    std::string where;   // file:line
};

bool ident_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A literal that is a six-character code: a capital letter, then five
// capitals or digits.
bool is_code(const std::string& s, size_t from, size_t len)
{
    if (len != 6 || !std::isupper(static_cast<unsigned char>(s[from])))
        return false;
    for (size_t i = from + 1; i < from + 6; ++i)
        if (!std::isupper(static_cast<unsigned char>(s[i])) && !std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Calls each literal (start of its text, length) of s[from, to).
template <typename F>
void each_literal(const std::string& s, size_t from, size_t to, F f)
{
    for (size_t i = from; i < to; ++i) {
        char c = s[i];
        if (c != '"' && c != '\'')
            continue;
        size_t j = i + 1;
        for (; j < s.size() && s[j] != c && s[j] != '\n'; ++j)
            if (s[j] == '\\')
                ++j;
        if (c == '"')
            f(i + 1, j - i - 1);
        i = j;
    }
}

// The codes of one source text. A code counts when it is a literal argument
// of a message-code setter, the literal copied into a code field
// (memcpy(code, "XXXXXX", ...)), assigned to a variable named for a code, or
// returned as a literal by a routine (the routines that choose a code).
void codes_of(const std::string& path, const std::string& text, std::vector<code_use>& out)
{
    static const char* const setters[] = {"msgcode_set", "code_set", "set_code", "code_put", "store_fault_set",
                                          "cmd_fail", "echo_fail", "path_fail", "echo_and_set", "syserrcode",
                                          "memcpy"};
    static const std::set<std::string> code_vars = {"c", "code", "code6", "status6"};

    const std::string s = strip_comments(text);
    auto line_of = [&](size_t pos) {
        return path + ":" + std::to_string(1 + std::count(s.begin(), s.begin() + static_cast<long>(pos), '\n'));
    };
    auto skip_space = [&](size_t i) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        return i;
    };
    std::set<size_t> taken;
    auto take = [&](size_t at) {
        if (taken.insert(at).second)
            out.push_back({s.substr(at, 6), line_of(at)});
    };
    for (const char* name : setters) {
        const size_t n = std::strlen(name);
        for (size_t pos = s.find(name); pos != std::string::npos; pos = s.find(name, pos + n)) {
            if ((pos > 0 && ident_char(s[pos - 1])) || ident_char(s[pos + n]))
                continue;
            size_t open = skip_space(pos + n);
            if (open >= s.size() || s[open] != '(')
                continue;
            size_t close = call_end(s, open);
            if (std::strcmp(name, "memcpy") == 0) {
                // Only a copy into a code field: the destination names a code.
                size_t comma = s.find(',', open);
                if (comma == std::string::npos || comma > close || s.substr(open, comma - open).find("code") == std::string::npos)
                    continue;
            }
            each_literal(s, open, close, [&](size_t at, size_t len) {
                if (is_code(s, at, len))
                    take(at);
            });
        }
    }
    // code = "XXXXXX"; and return "XXXXXX";
    each_literal(s, 0, s.size(), [&](size_t at, size_t len) {
        if (!is_code(s, at, len))
            return;
        size_t i = at - 1;   // the opening quote
        while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])))
            --i;
        size_t word_end = i;
        bool assigned = false;
        if (i > 0 && s[i - 1] == '=' && (i < 2 || std::strchr("=!<>+-*/", s[i - 2]) == nullptr)) {
            assigned = true;
            --i;
            while (i > 0 && std::isspace(static_cast<unsigned char>(s[i - 1])))
                --i;
            word_end = i;
        }
        while (i > 0 && ident_char(s[i - 1]))
            --i;
        const std::string word = s.substr(i, word_end - i);
        if (assigned ? code_vars.count(word) != 0 : word == "return" && s[skip_space(at + 7)] == ';')
            take(at);
    });
}

bool is_source(const fs::path& p)
{
    const std::string name = p.filename().string();
    auto ends = [&](const char* tail) {
        std::string t(tail);
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    if (!(ends(".cpp") || ends(".h")))
        return false;
    // Tests and their fixtures set codes on purpose, also codes that do not exist.
    return !ends("_test.cpp") && name.find("fixture") == std::string::npos;
}

std::vector<code_use> source_codes()
{
    std::vector<code_use> uses;
    const fs::path root(KVD_SOURCE_DIR);
    for (const char* dir : {"kernel", "api", "modules", "platform", "host"}) {
        if (!fs::is_directory(root / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            if (!entry.is_regular_file() || !is_source(entry.path()))
                continue;
            if (entry.path().parent_path().filename() == "test")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream buf;
            buf << in.rdbuf();
            codes_of(fs::relative(entry.path(), root).string(), buf.str(), uses);
        }
    }
    return uses;
}

std::set<std::string> message_file_codes()
{
    std::set<std::string> codes;
    std::ifstream in(fs::path(KVD_SOURCE_DIR) / "data" / "messages.txt");
    std::string line;
    while (std::getline(in, line))
        if (line.size() >= 6)
            codes.insert(line.substr(0, 6));
    return codes;
}

TEST(MessageCodes, EveryCodeTheSourcesSetHasAText)
{
    const std::set<std::string> texts = message_file_codes();
    ASSERT_FALSE(texts.empty()) << "data/messages.txt not found under " << KVD_SOURCE_DIR;
    const std::vector<code_use> uses = source_codes();
    // The walk must see the setters at all (a wrong source directory would pass).
    ASSERT_GT(uses.size(), 100u);
    std::map<std::string, std::string> missing;
    for (const auto& u : uses)
        if (texts.count(u.code) == 0)
            missing.emplace(u.code, u.where);
    std::string list;
    for (const auto& [code, where] : missing)
        list += "  " + code + " (" + where + ")\n";
    EXPECT_TRUE(missing.empty()) << "message codes without a text in data/messages.txt:\n" << list;
}

// The matcher itself: setter arguments, code fields, code variables and
// returned codes count; keywords, labels, comments and test-only texts do not.
TEST(MessageCodes, MatcherTakesOnlyCodeUses)
{
    const std::string text =
        "void f() {\n"
        "    msgcode_set(a ? \"AAAAA1\" : \"AAAAA2\");\n"
        "    code_set(zstate->msgcode, \"AAAAA3\");\n"
        "    std::memcpy(code6, \"AAAAA4\", MSGCODE_LEN);\n"
        "    cmd_fail(\"AAAAA5\", column);\n"
        "    c = \"AAAAA6\";\n"
        "    // msgcode_set(\"NOTME1\") in a comment\n"
        "    /* \"NOTME2\" */ int k = keyword_find_cstr(\"NOTME3\");\n"
        "    const char* labels[] = {\"NOTME4\", \"Up\"};\n"
        "    std::memcpy(e->help.data(), \"NOTME5\", 6);\n"
        "    if (msgcode_is(\"NOTME6\")) return;\n"
        "}\n"
        "const char* g() { return \"AAAAA7\"; }\n";
    std::vector<code_use> uses;
    codes_of("x.cpp", text, uses);
    std::set<std::string> got;
    for (const auto& u : uses)
        got.insert(u.code);
    EXPECT_EQ(got, (std::set<std::string>{"AAAAA1", "AAAAA2", "AAAAA3", "AAAAA4", "AAAAA5", "AAAAA6", "AAAAA7"}));
    for (const auto& u : uses) {
        if (u.code == "AAAAA5") {
            EXPECT_EQ(u.where, "x.cpp:5");
        }
    }
}

}  // namespace
