// Tests of the command and keyword tables: the lookups by minimum abbreviation,
// the out-of-order keyword entries, and the per-letter start indexes.

#include "kernel/lang/command_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

std::string pad10(const std::string& w)
{
    std::string s = w;
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    s.resize(10, ' ');
    return s;
}

int cmd(const std::string& w) { return command_find(pad10(w).c_str()); }
int kw(const std::string& w) { return keyword_find(pad10(w).c_str()); }

// Minimum abbreviation (the leading upper-case letters and digits) and the
// full word of an entry.
std::string min_abbrev(const char* word)
{
    std::string s;
    for (int i = 0; i < 10 && word[i] != ' ' && !std::islower(static_cast<unsigned char>(word[i])); ++i)
        s += word[i];
    return s;
}
std::string full_word(const char* word)
{
    std::string s(word, 10);
    return s.substr(0, s.find(' '));
}

// The documented consequence of the search rule, written independently: the
// first entry, from the letter's start, that begins with the typed word
// (ignoring case) and whose character after it is not an upper-case letter.
template <typename Entry>
int expected_find(const Entry* table, const int32_t* starts, int end, const std::string& typed)
{
    int from = starts[typed[0] - 'A'];
    for (int i = from; i < end; ++i) {
        const char* e = table[i].word;
        bool same = true;
        for (size_t p = 0; p < typed.size() && same; ++p)
            same = std::toupper(static_cast<unsigned char>(e[p])) == typed[p];
        if (!same)
            continue;
        char after = typed.size() < 10 ? e[typed.size()] : ' ';
        if (after >= 'A' && after <= 'Z')
            continue;
        return i;
    }
    return end;
}

} // namespace

TEST(CommandTables, AcceptanceLookups)
{
    EXPECT_EQ(cmd("ALI"), 6);
    EXPECT_EQ(cmd("AD"), CMD_NONE);
    EXPECT_EQ(cmd("ADJ"), CMD_NONE);
    EXPECT_EQ(cmd("CHANGETEX"), 35);
    EXPECT_EQ(cmd("QUIT"), CMD_NONE);
    EXPECT_EQ(cmd("YES"), CMD_NONE);
    EXPECT_EQ(cmd("9AB"), CMD_NONE);
    EXPECT_EQ(cmd("ZOO"), 374);
    EXPECT_EQ(cmd("ADJUST"), 2);

    struct { const char* word; int number; } kws[] = {
        {"DDES", 63},     {"CONTROL", 47}, {"TEXT", 257},  {"TEX", 257},   {"BRIDGE", 14},
        {"BRI", 14},      {"CENT", 28},    {"CEN", 28},    {"COLOR", 42},  {"COLORS", 41},
        {"SIZE", 227},    {"SUBTYPE", 245}, {"INC", 135},  {"TO", 264},    {"CENTRE", 29},
        {"CENTERX", 30},  {"CENTERY", 31}, {"EXC", 98},    {"OVRASVG", KW_NONE},
        {"ABOUTX", KW_NONE}, {"Q1", KW_NONE}, {"XX", KW_NONE}, {"ZZ", KW_NONE},
        {"WSIDE", 289},   {"AB", KW_NONE},
    };
    for (const auto& c : kws)
        EXPECT_EQ(kw(c.word), c.number) << c.word;
}

TEST(CommandTables, EveryCommandFromAbbreviationAndFullWord)
{
    for (int i = 0; i < CMD_COUNT; ++i) {
        const char* e = command_table[i].word;
        std::string words[] = {min_abbrev(e), full_word(e)};
        for (const std::string& w : words) {
            if (w.size() > 9)
                continue; // a 10-character word is typed with at most 9
            std::string up = pad10(w).substr(0, w.size());
            int want = expected_find(command_table, command_letter_start, CMD_NONE, up);
            EXPECT_EQ(cmd(w), want) << w;
            EXPECT_EQ(want, i) << w; // the ascending table gives every command itself
        }
    }
}

TEST(CommandTables, EveryKeywordFromAbbreviationAndFullWord)
{
    for (int i = 0; i < KW_COUNT; ++i) {
        const char* e = keyword_table[i].word;
        std::string words[] = {min_abbrev(e), full_word(e)};
        for (const std::string& w : words) {
            if (w.size() > 9)
                continue; // the keyword search examines at most 9 characters
            std::string up = pad10(w).substr(0, w.size());
            int got = kw(w);
            if (i == 97) {
                EXPECT_EQ(got, KW_NONE) << w; // stands out of order: never reached
                continue;
            }
            EXPECT_EQ(got, expected_find(keyword_table, keyword_letter_start, KW_NONE, up)) << w;
            // A full word gives its own entry, except the second of two equal
            // words and a singular that also fits the plural before it.
            if (w == words[1] && got != i) {
                bool equal_pair = i == 136 || i == 265;
                bool plural_first = got == i - 1 && full_word(keyword_table[got].word).size() ==
                                                        full_word(e).size() + 1;
                EXPECT_TRUE(equal_pair || plural_first) << w << " gave " << got;
            }
        }
    }
    // Every prefix from the minimum abbreviation to the full word agrees too.
    for (int i = 0; i < KW_COUNT; ++i) {
        std::string full = full_word(keyword_table[i].word);
        for (size_t len = min_abbrev(keyword_table[i].word).size(); len <= full.size() && len <= 9; ++len) {
            std::string up = pad10(full.substr(0, len)).substr(0, len);
            EXPECT_EQ(kw(up), expected_find(keyword_table, keyword_letter_start, KW_NONE, up)) << up;
        }
    }
}

TEST(CommandTables, FindCstrBoundsLength)
{
    EXPECT_EQ(keyword_find_cstr("ddes"), 63);
    EXPECT_EQ(keyword_find_cstr("Width"), 284); // the plural stands first
    EXPECT_EQ(keyword_find_cstr("A"), KW_NONE);
    EXPECT_EQ(keyword_find_cstr(""), KW_NONE);
    EXPECT_EQ(keyword_find_cstr("ABOUTLINEX"), KW_NONE);
    EXPECT_EQ(keyword_find_cstr("\xC9\xC9"), KW_NONE);
    std::string long_text(5000, 'A');
    EXPECT_EQ(keyword_find_cstr(long_text.c_str()), KW_NONE);
}

TEST(CommandTables, LetterStartsMatchTables)
{
    for (int l = 0; l < 26; ++l) {
        char letter = static_cast<char>('A' + l);
        int want_cmd = CMD_NONE;
        for (int i = 0; i < CMD_COUNT; ++i)
            if (command_table[i].word[0] == letter) {
                want_cmd = i;
                break;
            }
        EXPECT_EQ(command_letter_start[l], want_cmd) << letter;
        int want_kw = KW_NONE;
        for (int i = 0; i < KW_COUNT; ++i)
            if (keyword_table[i].word[0] == letter && i != 97) {
                want_kw = i;
                break;
            }
        EXPECT_EQ(keyword_letter_start[l], want_kw) << letter;
    }
}

TEST(CommandTables, EntriesAreWellFormed)
{
    EXPECT_EQ(std::string(command_table[CMD_KEYWORD_STMT].word), "~~~IL~~~~~");
    EXPECT_EQ(std::string(command_table[CMD_NONE].word), "~~null~~~~");
    EXPECT_EQ(std::string(keyword_table[KW_NONE].word), "~~~~~~~~~~");
    EXPECT_EQ(std::string(keyword_table[97].word), "OVRASVG   ");
    for (int i = 0; i + 1 < CMD_COUNT; ++i)
        EXPECT_LT(pad10(command_table[i].word), pad10(command_table[i + 1].word)) << i;
    for (int i = 0; i < CMD_COUNT; ++i) {
        size_t n = min_abbrev(command_table[i].word).size();
        EXPECT_TRUE(n >= 2 && n <= 9) << i;
        EXPECT_EQ(command_table[i].word[10], '\0');
    }
}
