// Text search, selection, date and control-sequence builtins: the searches
// against std::string find and rfind on random texts, COMpare and CASE with
// their count checks, CHR and CONCATINT, DATECONV against date(1) in several
// time locales, the control sequences byte by byte, and compiled calls.

#include "kernel/builtins/text_search_builtins.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"

namespace {

// Drives the builtins by loading the real and text stacks by hand, calling the dispatcher and
// comparing the message code and what is left on both stacks. Most tests walk a table of rows,
// where a refused row also states what stays stacked. The random searches take their expected
// values from std::string, and the DATECONV test takes them from the date command, with
// DateEnvironment holding the time zone and locale variables steady meanwhile. The last test
// reaches the same handlers through compiled expression texts. OK is the blank code of six spaces
// that a call without failure leaves.
const char* const OK = "      ";

class TextSearchTest : public BuiltinFamilyTest {
protected:
    static std::vector<int> bytes(const std::string& s)
    {
        std::vector<int> out;
        // Widened as unsigned, so that a lead byte such as 148 compares as 148 and not as a
        // negative number.
        for (char c : s)
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }
};

TEST_F(TextSearchTest, SearchesGiveFirstAndLastPositions)
{
    struct row {
        const char* name;
        const char* s;
        const char* t;
        float out;
    };
    // FSTRINGS goes by the order of the words, not by their place in the text: with "  BA   QQ AB
    // " the word BA wins at position 3, although AB occurs earlier, at 2. Runs of blanks make no
    // empty words, and a list of blanks alone gives 0.
    const row rows[] = {
        {"FSTring", "AB", "XABAB", 2}, {"BSTRing", "AB", "XABAB", 4},  {"FSTring", "", "XABAB", 0},
        {"BSTRing", "", "XABAB", 0},   {"BSTRing", "XABABX", "XABAB", 0}, {"FSTring", "ab", "XABAB", 0},
        {"FSTRINGS", "QQ AB", "XABAB", 2}, {"FSTRINGS", "QQ RR", "XABAB", 0},
        {"FSTRINGS", "  BA   QQ AB ", "XABAB", 3}, {"FSTRINGS", "   ", "XABAB", 0},
    };
    for (const row& r : rows) {
        stacks({}, {r.s, r.t});
        EXPECT_EQ(call(builtin_of(r.name)), OK) << r.name << " " << r.s;
        EXPECT_EQ(real_stack(), std::vector<float>{r.out}) << r.name << " " << r.s;
        // Both texts are taken off even when nothing was found.
        EXPECT_EQ(zstate->text_top, 0);
    }
}

// Small alphabets make many near matches; lengths cross the eight-position
// blocks of the search at both ends.
TEST_F(TextSearchTest, SearchesMatchFindAndRfindOnRandomTexts)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(55);
    for (int round = 0; round < 4000; ++round) {
        int alphabet = 1 + static_cast<int>(random() % 3);
        auto text = [&](int length) {
            std::string s;
            // Odd rounds use letters from 'A', even rounds bytes from 0xF0, so that bytes with the
            // high bit set go through the block comparison too.
            for (int i = 0; i < length; ++i)
                s += static_cast<char>(round % 2 ? 'A' + random() % alphabet : 0xF0 + random() % alphabet);
            return s;
        };
        // Lengths of 0 to 69 cover texts with fewer than 16 start positions, which only the
        // byte-by-byte loop sees, and texts that fill several blocks and leave a rest.
        std::string t = text(static_cast<int>(random() % 70));
        // At least one byte long: std::string finds an empty text everywhere, while text_find
        // gives 0 for it.
        std::string s = text(1 + static_cast<int>(random() % 6));
        // About a quarter of the rounds cut the searched text out of t itself, up to the whole of
        // it, so that long matches occur as well; random picks alone would seldom give one.
        if (random() % 4 == 0 && t.size() > 3) {
            size_t from = random() % t.size();
            s = t.substr(from, 1 + random() % (t.size() - from));
        }
        // The string positions count from 0 and text_find from 1, with 0 for no match, hence the
        // conversion in both checks.
        size_t f = t.find(s);
        size_t b = t.rfind(s);
        ASSERT_EQ(text_find(s.data(), static_cast<int>(s.size()), t.data(), static_cast<int>(t.size()), false),
                  f == std::string::npos ? 0 : static_cast<int>(f) + 1)
            << s << " in " << t;
        ASSERT_EQ(text_find(s.data(), static_cast<int>(s.size()), t.data(), static_cast<int>(t.size()), true),
                  b == std::string::npos ? 0 : static_cast<int>(b) + 1)
            << s << " in " << t;
    }
}

TEST_F(TextSearchTest, CompareAndCaseChooseAndCheckTheirCounts)
{
    const int compare = builtin_of("COMpare");
    struct text_row {
        std::vector<std::string> texts;
        float n;
        const char* code;
        std::vector<float> out;
        int texts_left;
    };
    // The first text taking part is compared with those above it, by length and then by bytes, so
    // "AA" and "a" both differ from "A". A count of 1 leaves nothing to compare and gives 0. A
    // refused call leaves the count and all the texts where they were.
    const text_row texts[] = {
        {{"A", "B", "A"}, 3, OK, {1}, 0},
        {{"A", "B"}, 2, OK, {0}, 0},
        {{"A"}, 1, OK, {0}, 0},
        {{"A", "AA", "a"}, 3, OK, {0}, 0},
        {{"X", "A", "B", "A"}, 3, OK, {1}, 1},  // only the top three take part
        {{"A", "A"}, 3, "CICODE", {3}, 2},        // a count above the texts stacked
        {{"A", "A"}, -1, "CICODE", {-1}, 2},
    };
    for (const text_row& r : texts) {
        stacks({r.n});
        for (const std::string& t : r.texts)
            textstack_push(t.data(), static_cast<int>(t.size()));
        EXPECT_EQ(call(compare), r.code) << r.n;
        EXPECT_EQ(real_stack(), r.out) << r.n;
        EXPECT_EQ(zstate->text_top, r.texts_left) << r.n;
    }

    struct case_row {
        std::vector<float> values;
        const char* code;
        std::vector<float> out;
    };
    // With {10, 0, 20, 1, 30, 5} the count 5 covers the values before it: the first condition is
    // 0, the second is 1, so 20 is chosen. With an even count there is no default, and the last
    // value, 20 in the third row, stands in when no condition holds. A condition counts as met
    // when above 0, so 0.5 is enough and -1 is not.
    const case_row cases[] = {
        {{10, 0, 20, 1, 30, 5}, OK, {20}},
        {{10, 0, 20, 0, 30, 5}, OK, {30}},
        {{10, 0, 20, 0, 4}, OK, {20}},
        {{10, 1, 20, 1, 4}, OK, {10}},
        {{10, -1, 20, 0.5f, 4}, OK, {20}},
        {{7, 10, 0, 20, 0, 30, 5}, OK, {7, 30}},  // values below the arguments stay
        {{10, 0, 5}, "CICODE", {10, 0, 5}},       // a count above the values stacked
        {{10, 0}, "CICODE", {10, 0}},
    };
    for (const char* name : {"CASE", "BCASE"}) {
        for (const case_row& r : cases) {
            // Both stacks are emptied by hand, since a refused row leaves its arguments behind.
            zstate->value_top = 0;
            zstate->text_top = 0;
            for (float v : r.values)
                valstack_push(v);
            EXPECT_EQ(call(builtin_of(name)), r.code) << name;
            EXPECT_EQ(real_stack(), r.out) << name << " " << r.values.size();
        }
    }
}

TEST_F(TextSearchTest, ChrAndConcatint)
{
    // 321.9 is cut to 321, not rounded, and 321 - 256 = 65 remains in the low 8 bits. In the same
    // way -1 gives 255 below.
    stacks({321.9f});
    EXPECT_EQ(call(builtin_of("CHR")), OK);
    EXPECT_EQ(bytes(top_text()), std::vector<int>{65});
    EXPECT_TRUE(real_stack().empty());
    stacks({-1.0f});
    EXPECT_EQ(call(builtin_of("CHR")), OK);
    EXPECT_EQ(bytes(top_text()), std::vector<int>{255});

    struct row {
        float n;
        const char* code;
        const char* out;
    };
    // The distance to the nearest whole number decides: 7.005 is within 0.01 of 7, 7.02 is not,
    // and 150.05 is within the wider 0.1 allowed from 100 on. 99.995 rounds up to 100 and gains a
    // digit. -0.004 passes the range check because its whole part is zero, while -1 does not.
    const row rows[] = {
        {7, OK, "N7"},         {7.005f, OK, "N7"},        {7.02f, "UIDINT", "N"}, {150.05f, OK, "N150"},
        {150.2f, "UIDINT", "N"}, {99.995f, OK, "N100"},   {100000, "UIDVAL", "N"}, {99999, OK, "N99999"},
        {0, OK, "N0"},         {-1, "UIDVAL", "N"},       {-0.004f, OK, "N0"},
    };
    for (const row& r : rows) {
        stacks({r.n}, {"N"});
        EXPECT_EQ(call(317), r.code) << r.n;
        EXPECT_EQ(top_text(), r.out) << r.n;
        // The number is popped before it is checked, so it is gone after a refusal too; only the
        // text stays.
        EXPECT_TRUE(real_stack().empty()) << r.n;
        EXPECT_EQ(zstate->text_top, 1);
    }
    // Digits that would pass the text area are refused and write nothing.
    std::string full(TEXT_STACK_USABLE - 3, 'x');
    // Three bytes are left free: the five digits of 12345 do not fit, while 123 below fills the
    // area exactly.
    stacks({12345}, {full});
    EXPECT_EQ(call(317), "UITBUF");
    EXPECT_EQ(top_text(), full);
    stacks({123}, {full});
    EXPECT_EQ(call(317), OK);
    EXPECT_EQ(top_text(), full + "123");
}

TEST_F(TextSearchTest, ControlSequences)
{
    struct row {
        const char* name;
        std::vector<float> args;
        const char* code;
        std::vector<int> out;
    };
    // Arguments are rounded first: 1.4 becomes reference 1, byte 64 + 1 = 65, while 0.4 becomes 0
    // and is refused. DCA turns column 5 and row 2 into 13 and 10, and column 80.4 still counts as
    // 80. In COLORBLOCK no ink is 100 percent of each light, raised to 108, and full yellow takes
    // blue down to 0, sent as 8.
    const row rows[] = {
        {"ANGLEREF", {1.4f}, OK, {6, 65, 128}},
        {"ANGLEREF", {8}, OK, {6, 72, 128}},
        {"ANGLEREF", {9}, "UIDARG", {}},
        {"ANGLEREF", {0.4f}, "UIDARG", {}},
        {"ARCREF", {1}, OK, {6, 77, 128}},
        {"ARCREF", {2}, OK, {6, 78, 128}},
        {"ARCREF", {0}, "UIDARG", {}},
        {"ARCREF", {3}, "UIDARG", {}},
        {"DCA", {5, 2}, OK, {148, 13, 10}},
        {"DCA", {0, 61}, "UIDARG", {}},
        {"DCA", {0, -1}, "UIDARG", {}},
        {"DCA", {80, 60}, OK, {148, 88, 68}},
        {"DCA", {80.4f, 0}, OK, {148, 88, 8}},
        {"DCA", {81, 0}, "UIDARG", {}},   // past the screen width
        {"DCA", {-3, 0}, "UIDARG", {}},   // no cursor left of the screen
        {"COLORBLOCK", {0, 0, 0, 0}, OK, {149, 108, 108, 108}},
        {"COLORBLOCK", {0, 0, 0, 100}, OK, {149, 8, 8, 8}},
        {"COLORBLOCK", {0, 0, 100, 0}, OK, {149, 108, 108, 8}},
        {"COLORBLOCK", {0, 0, 0, 250}, OK, {149, 8, 8, 8}},  // beyond full black stays black
    };
    overprint_colours_init();  // the ink table and the menu state of the kernel start-up
    menustate_create();
    ASSERT_NE(menustate, nullptr);
    // The menu state is shared with other tests, so its width is kept here and put back at the
    // end; the DCA rows rely on 80.
    const int32_t width = menustate->screen_width;
    menustate->screen_width = 80;
    for (const row& r : rows) {
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (float v : r.args)
            valstack_push(v);
        EXPECT_EQ(call(builtin_of(r.name)), r.code) << r.name << " " << r.args[0];
        // These handlers pop their arguments before checking them, so the real stack is empty
        // after a refusal as well.
        EXPECT_TRUE(real_stack().empty()) << r.name;
        if (r.out.empty()) {
            EXPECT_EQ(zstate->text_top, 0) << r.name << " " << r.args[0];
        } else {
            EXPECT_EQ(bytes(top_text()), r.out) << r.name << " " << r.args[0];
        }
    }
    // The limit is read at each call: on a screen 132 wide column 100 is accepted and sent as 108.
    menustate->screen_width = 132;
    stacks({100, 0});
    EXPECT_EQ(call(builtin_of("DCA")), OK);
    EXPECT_EQ(bytes(top_text()), (std::vector<int>{148, 108, 8}));
    menustate->screen_width = width;
}

// The environment and time locale of one test, put back afterwards.
class DateEnvironment {
public:
    // All four variables are saved before the first is changed. LC_ALL has to go because it would
    // override the LC_TIME that the tests set, and UTC makes the expected times independent of the
    // machine.
    DateEnvironment()
    {
        save("LC_ALL");
        save("LC_TIME");
        save("LANG");
        save("TZ");
        ::unsetenv("LC_ALL");
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~DateEnvironment()
    {
        // A variable that was not set before is removed again, not left as an empty one.
        for (auto& [name, value] : saved_) {
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ::tzset();
        // DATECONV sets the locale of the whole process from the environment, so restoring the
        // variables alone would not undo it.
        std::setlocale(LC_TIME, "C");
    }

private:
    void save(const char* name)
    {
        const char* v = std::getenv(name);
        // The value is copied, because the pointer from getenv may not survive a later setenv; the
        // flag tells an unset variable from an empty one.
        saved_.push_back({name, {v != nullptr, v ? v : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

std::string dateconv(const std::string& date, float in, float out, std::string* code)
{
    zstate->value_top = 0;
    zstate->text_top = 0;
    textstack_push(date.data(), static_cast<int>(date.size()));
    // The input form goes below the output form, as the handler pops the output form first.
    valstack_push(in);
    valstack_push(out);
    // Cleared so that a refusal from an earlier row is not read as the result of this one.
    msgcode_clear();
    builtin_dispatch(77);
    *code = std::string(zstate->msgcode.data(), 6);
    // After a refusal this is still the date passed in, since the handler replaces the text only
    // once the new one is formatted.
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    return std::string(t, static_cast<size_t>(length));
}

TEST_F(TextSearchTest, DateconvRefusesWhatItCannotRead)
{
    DateEnvironment env;
    ::setenv("LC_TIME", "C", 1);
    struct row {
        const char* date;
        float in;
        float out;
        const char* code;
        const char* text;
    };
    // "2023-12-31" fails as form 1 because a '-' follows the first number where '/' is needed, and
    // a negative part is refused outright. The empty date returns before the forms are looked at,
    // so even 7 and 9 pass. Forms are rounded: 0.6 and 1.4 both mean 1, while 0.4 means 0 and is
    // refused. Blanks before a number are skipped.
    const row rows[] = {
        {"2023-12-31", 1, 1, "UIDARG", "2023-12-31"},
        {"12/31/2023", 2, 1, "UIDARG", "12/31/2023"},
        {"12/31", 1, 1, "UIDARG", "12/31"},
        {"12/-31/2023", 1, 1, "UIDARG", "12/-31/2023"},
        {"12/31/2023", 4, 1, "UIDARG", "12/31/2023"},
        {"12/31/2023", 1, 5, "UIDARG", "12/31/2023"},
        {"12/31/2023", 1, 0.4f, "UIDARG", "12/31/2023"},
        {"", 7, 9, OK, ""},  // an empty date stays empty
        {"12/31/2023", 1, 1, OK, "12/31/23"},
        {"12/31/2023", 0.6f, 1.4f, OK, "12/31/23"},
        {" 2023- 12-31", 2, 1, OK, "12/31/23"},
        {"13/1/2023", 1, 1, OK, "01/01/24"},  // the C library carries the month over
        // Milliseconds since 1970 UTC, past 32-bit seconds and past any year.
        {"1700000000999", 3, 3, OK, "Tue Nov 14 22:13:20 2023"},
        {"4102444800000", 3, 1, OK, "01/01/00"},
        {"-86400000", 3, 1, OK, "12/31/69"},
    };
    for (const row& r : rows) {
        std::string code;
        std::string text = dateconv(r.date, r.in, r.out, &code);
        EXPECT_EQ(code, r.code) << r.date << " " << r.in << " " << r.out;
        EXPECT_EQ(text, r.text) << r.date << " " << r.in << " " << r.out;
        EXPECT_TRUE(real_stack().empty());
    }
}

// date(1) of the same days, one line each, with the four output forms
// separated by "|".
std::vector<std::string> date_oracle(const std::string& locale, const std::vector<std::string>& days)
{
    // A writable array, as mkstemp puts the chosen name in place of the X's.
    char name[] = "/tmp/dateconv_days_XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0)
        return {};
    ::close(fd);
    {
        // The stream lives in its own block, so the days are written out and the file closed
        // before date reads it.
        std::ofstream f(name);
        for (const std::string& d : days)
            f << d << "\n";
    }
    // The empty LC_ALL counts as unset and lets LC_TIME decide. The long forms are the handler's
    // own format constants, so both sides format alike.
    std::string command = "LC_ALL= LC_TIME=" + locale + " TZ=UTC date -f " + name + " '+%x|" +
                          DATE_LONG_FORMAT + "|%c|" + DATE_TIME_LONG_FORMAT + "'";
    std::vector<std::string> lines;
    // If the command cannot be started the list stays empty, and the caller's size checks fail.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p) != nullptr) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n')
                s.pop_back();
            lines.push_back(s);
        }
        ::pclose(p);
    }
    std::remove(name);
    return lines;
}

TEST_F(TextSearchTest, DateconvMatchesDateInTheTimeLocale)
{
    DateEnvironment env;
    std::mt19937 random(2023);
    struct day {
        int year, month, date;
    };
    // The fixed days include a leap day, the first day of 1970 and 1 March 2100, a year without a
    // leap day.
    std::vector<day> days = {{2023, 12, 31}, {2024, 2, 29}, {1970, 1, 1}, {1999, 7, 4}, {2100, 3, 1}};
    // Years run from 1902 to 2131, and days stop at 28 so that each one exists in every month.
    for (int i = 0; i < 40; ++i)
        days.push_back({1902 + static_cast<int>(random() % 230), 1 + static_cast<int>(random() % 12),
                        1 + static_cast<int>(random() % 28)});
    std::vector<std::string> iso;
    std::vector<std::string> epoch;
    for (const day& d : days) {
        char b[32];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.date);
        iso.push_back(b);
    }
    for (int i = 0; i < 10; ++i) {
        // The range runs from -500000000 to 3499999999, which takes in times before 1970 and
        // seconds too large for 32 signed bits.
        long long seconds = static_cast<long long>(random() % 4000000000u) - 500000000;
        epoch.push_back(std::to_string(seconds));
    }
    bool ran = false;
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", "en_GB.UTF-8"}) {
        // A locale that is not installed is passed over. This call only probes; the handler takes
        // its locale from the LC_TIME variable set below.
        if (std::setlocale(LC_TIME, locale) == nullptr)
            continue;
        ran = ran || std::string(locale) != "C";
        ::setenv("LC_TIME", locale, 1);
        std::vector<std::string> want = date_oracle(locale, iso);
        std::vector<std::string> at;
        // The leading @ makes date read the number as seconds since 1970.
        for (const std::string& s : epoch)
            at.push_back("@" + s);
        std::vector<std::string> want_epoch = date_oracle(locale, at);
        // Asserted, not merely expected, because the loops below index the expected lines by day.
        ASSERT_EQ(want.size(), days.size()) << locale;
        ASSERT_EQ(want_epoch.size(), epoch.size()) << locale;
        for (size_t i = 0; i < days.size(); ++i) {
            char slash[32];
            // Written without leading zeros, so that parts of one digit are read too, while the
            // other input form is padded.
            std::snprintf(slash, sizeof slash, "%d/%d/%d", days[i].month, days[i].date, days[i].year);
            std::string joined;
            // The four outputs are joined with "|" in the order of the format given to date, so
            // one comparison covers them all.
            for (int out = 1; out <= 4; ++out) {
                std::string code;
                std::string a = dateconv(slash, 1, static_cast<float>(out), &code);
                EXPECT_EQ(code, OK) << slash;
                std::string b = dateconv(iso[i], 2, static_cast<float>(out), &code);
                EXPECT_EQ(code, OK) << iso[i];
                EXPECT_EQ(a, b) << locale << " " << iso[i] << " " << out;
                joined += (out > 1 ? "|" : "") + a;
            }
            EXPECT_EQ(joined, want[i]) << locale << " " << iso[i];
        }
        for (size_t i = 0; i < epoch.size(); ++i) {
            std::string joined;
            for (int out = 1; out <= 4; ++out) {
                std::string code;
                // Appending "123" turns seconds into milliseconds with a fraction to be dropped.
                // For times before 1970 the cut has to go towards zero: -5 becomes -5123 and must
                // still match second -5.
                joined += (out > 1 ? "|" : "") + dateconv(epoch[i] + "123", 3, static_cast<float>(out), &code);
                EXPECT_EQ(code, OK) << epoch[i];
            }
            EXPECT_EQ(joined, want_epoch[i]) << locale << " " << epoch[i];
        }
    }
    // The C locale has been checked by then; the skip reports that localized names were not.
    if (!ran)
        GTEST_SKIP() << "no time locale but C is installed (scripts/setup installs locales-all)";
}

TEST_F(TextSearchTest, CompiledCalls)
{
    struct row {
        const char* text;
        int type;
        std::vector<float> reals;
        const char* out;
    };
    // The count the handlers expect on top is not written in these texts. That is why
    // CASE(10,0,20,0,4) gives 4 here, while the same five numbers stacked by hand above give 20,
    // with 4 taken as the count.
    const row rows[] = {
        {"FSTRING('AB','XABAB')", T_N, {2}, nullptr},
        {"BSTRING('AB','XABAB')", T_N, {4}, nullptr},
        {"FSTRINGS('QQ AB','XABAB')", T_N, {2}, nullptr},
        {"CASE(10,0,20,0,4)", T_N, {4}, nullptr},  // five arguments: 4 is the default
        {"CASE(10,1=0,20,1=1,30)", T_N, {20}, nullptr},
        {"COMPARE('A','B','A')", T_L, {1}, nullptr},
        {"CHR(65)", T_T, {}, "A"},
        {"DATECONV('',1,1)", T_T, {}, ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.text, r.type), OK) << r.text;
        EXPECT_EQ(real_stack(), r.reals) << r.text;
        if (r.out != nullptr) {
            EXPECT_EQ(top_text(), r.out) << r.text;
        }
    }
    // A refusal inside the handler also has to come out as the code of the whole compiled run.
    EXPECT_EQ(run("DATECONV('2023-12-31',1,1)", T_T), "UIDARG");
    EXPECT_EQ(run("DCA(0,61)", T_T), "UIDARG");
}

}  // namespace
