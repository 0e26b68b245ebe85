// Text builtins on prepared stacks, against string models and fnmatch, and
// compiled; results past the text area and damaged variadic counts.

#include "kernel/builtins/text_builtins.h"

#include <fnmatch.h>

#include <random>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/core/numfmt.h"
#include "kernel/runtime/level.h"

namespace {

// Six blanks are the message code of a call that went well.
const char* const OK = "      ";
// Numbers by which call() reaches the handlers; they must agree with the dispatch table.
constexpr int SUBSTRING = 251, WORD = 287, UPPERCASE = 268, TCASE = 257, TUNITS = 264, TCOMPARE = 258,
              TEXTIREF = 316, TEXTVAL = 308, TEXTVAL1 = 307, TEXTWID = 309;

class TextBuiltinsTest : public BuiltinFamilyTest {};

// The expected SUBstring: characters from start (1-based) on, padded to length.
std::string substring_model(const std::string& text, int start, int length, bool* ok)
{
    int n = static_cast<int>(text.size());
    if (start < 0)
        start += n + 1;
    if (length < 0)
        length += n + 1;
    *ok = start >= 1 && length >= 0;
    if (!*ok)
        return "";
    // The test on n is needed because substr throws when its position lies past the end.
    std::string rest = start <= n ? text.substr(static_cast<size_t>(start - 1)) : "";
    rest = rest.substr(0, static_cast<size_t>(length));
    // After the cut rest is no longer than length, so the unsigned difference cannot wrap.
    return rest + std::string(static_cast<size_t>(length) - rest.size(), ' ');
}

// Splits the text into all its words first and then picks one by index, where the handler scans
// only as far as it must.
std::string word_model(const std::string& text, int n)
{
    std::vector<std::string> words;
    std::string w;
    // The added blank closes a last word that runs to the end of the text.
    for (char c : text + " ") {
        if (c == ' ') {
            // Blanks in a row leave w empty and must not add empty words.
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    int count = static_cast<int>(words.size());
    if (n > 0 && n <= count)
        return words[static_cast<size_t>(n - 1)];
    // Counts from the back: with 3 words, -1 gives index 2 and -3 gives index 0.
    if (n < 0 && -n <= count)
        return words[static_cast<size_t>(count + n)];
    // Reached for 0 and for numbers past either end.
    return "";
}

TEST_F(TextBuiltinsTest, SubstringAndWord)
{
    struct row {
        int number;
        // Pushed in this order, so the last one is on top: start, then length.
        std::vector<float> in;
        const char* text;
        const char* code;
        const char* out;
    };
    // The rows include both sides of the limits. With 6 characters a start of -7 becomes 0 and is
    // refused, and a length of -8 becomes -1; word 4 of 3 is merely empty, while 40000 is an
    // error.
    const row rows[] = {
        {SUBSTRING, {2, 3}, "ABCDEF", OK, "BCD"},
        {SUBSTRING, {2, 5}, "ABC", OK, "BC   "},
        {SUBSTRING, {-2, 2}, "ABCDEF", OK, "EF"},
        {SUBSTRING, {1, -1}, "ABC", OK, "ABC"},
        {SUBSTRING, {9, 2}, "ABC", OK, "  "},
        {SUBSTRING, {0, 2}, "ABCDEF", "UIDARG", "ABCDEF"},
        {SUBSTRING, {-7, 2}, "ABCDEF", "UIDARG", "ABCDEF"},
        {SUBSTRING, {1, -8}, "ABCDEF", "UIDARG", "ABCDEF"},
        {WORD, {2}, "  A   BB  Z ", OK, "BB"},
        {WORD, {-1}, "  A   BB  Z ", OK, "Z"},
        {WORD, {-3}, "  A   BB  Z ", OK, "A"},
        {WORD, {4}, "  A   BB  Z ", OK, ""},
        {WORD, {-4}, "  A   BB  Z ", OK, ""},
        {WORD, {0}, "A", OK, ""},
        {WORD, {40000}, "A", "UIDVAL", "A"},
        {UPPERCASE, {}, "box12a", OK, "BOX12A"},
    };
    for (const row& r : rows) {
        stacks({}, {r.text});
        for (float v : r.in)
            valstack_push(v);
        EXPECT_EQ(call(r.number), r.code) << r.text;
        // Holds for the failing rows too: the reals are consumed and the text remains in place,
        // unchanged.
        EXPECT_EQ(zstate->value_top, 0) << r.text;
        EXPECT_EQ(zstate->text_top, 1) << r.text;
        EXPECT_EQ(top_text(), r.out) << r.text;
    }

    // Random texts against the string models.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 2000; ++trial) {
        std::string text;
        // Lengths 0 to 11 include the empty text. Two of the five letters drawn from are blanks,
        // so leading, trailing and repeated blanks are frequent.
        int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k)
            text += "AB  C"[rng() % 5];
        // From -15 to 15, wider than the longest text, so that positions past both ends occur.
        int a = static_cast<int>(rng() % 31) - 15;
        int b = static_cast<int>(rng() % 31) - 15;
        bool ok = false;
        std::string expected = substring_model(text, a, b, &ok);
        stacks({static_cast<float>(a), static_cast<float>(b)}, {text});
        EXPECT_EQ(call(SUBSTRING), ok ? OK : "UIDARG") << text << " " << a << " " << b;
        // A refused call has no result to compare with the model.
        if (ok) {
            EXPECT_EQ(top_text(), expected) << text << " " << a << " " << b;
        }
        // The first call changed the text and used up the reals, so the stacks are prepared again.
        stacks({static_cast<float>(a)}, {text});
        EXPECT_EQ(call(WORD), OK);
        EXPECT_EQ(top_text(), word_model(text, a)) << text << " " << a;
    }
}

TEST_F(TextBuiltinsTest, ChoicesAndComparisons)
{
    // TCASE: the first condition above 0 chooses, else the last text.
    stacks({0.0f, 0.0f, 5.0f}, {"one", "two", "three"});
    EXPECT_EQ(call(TCASE), OK);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(top_text(), "three");
    stacks({0.0f, 2.0f, 5.0f}, {"one", "two", "three"});
    EXPECT_EQ(call(TCASE), OK);
    EXPECT_EQ(top_text(), "two");
    // The extra text "x" lies below the operands and must survive the call.
    stacks({1.0f, 0.0f, 5.0f}, {"x", "one", "two", "three"});
    EXPECT_EQ(call(TCASE), OK);
    EXPECT_EQ(zstate->text_top, 2);
    EXPECT_EQ(text_at(1), "x");
    EXPECT_EQ(top_text(), "one");
    // A count above the stacked values pops nothing.
    stacks({1.0f, 5.0f}, {"one", "two", "three"});
    EXPECT_EQ(call(TCASE), "CICODE");
    EXPECT_EQ(zstate->value_top, 2);
    EXPECT_EQ(zstate->text_top, 3);

    // TUNITS: the inch text in an inch document.
    stacks({}, {"mm", "in"});
    EXPECT_EQ(call(TUNITS), OK);
    EXPECT_EQ(top_text(), "mm");
    // The factor 25.4 makes the document an inch document.
    with_document(25.4f);
    stacks({}, {"mm", "in"});
    EXPECT_EQ(call(TUNITS), OK);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "in");

    struct row {
        const char* text;
        const char* patterns;
        float out;
    };
    // The patterns form one text, separated by blanks, and one match is enough. "box12" shows that
    // lower case in the text matches; "LID" fails because ? stands for exactly one character.
    const row rows[] = {
        {"box12", "BOX* LID?", 1.0f},
        {"lid", "BOX*", 0.0f},
        {"LIDS", "BOX* LID?", 1.0f},
        {"LID", "BOX* LID?", 0.0f},
    };
    for (const row& r : rows) {
        stacks({}, {r.text, r.patterns});
        EXPECT_EQ(call(TCOMPARE), OK);
        EXPECT_EQ(zstate->text_top, 0);
        // Comparing the whole stack also shows that just one real was pushed.
        EXPECT_EQ(real_stack(), std::vector<float>{r.out}) << r.text;
    }
    // Random upper-case texts and single patterns against fnmatch.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text, pattern;
        // 0 to 5 letters, so patterns also meet the empty text.
        for (int k = static_cast<int>(rng() % 6); k > 0; --k)
            text += "ABC"[rng() % 3];
        // The character after a wildcard is looked for literally, so a
        // wildcard is followed by a letter or ends the pattern.
        for (int k = 1 + static_cast<int>(rng() % 5); k > 0; --k) {
            char c = "ABC?*"[rng() % 5];
            // Redraws as a letter, which keeps the pattern within the rule above.
            if (!pattern.empty() && pattern.back() == '*' && (c == '*' || c == '?'))
                c = "ABC"[rng() % 3];
            pattern += c;
        }
        stacks({}, {text, pattern});
        call(TCOMPARE);
        // fnmatch returns 0 for a match. It tells cases apart, which does not matter here as both
        // strings are upper case.
        float expected = fnmatch(pattern.c_str(), text.c_str(), 0) == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(real_stack(), std::vector<float>{expected}) << text << " " << pattern;
    }
}

TEST_F(TextBuiltinsTest, ReferenceTextsBackToItemOperands)
{
    struct row {
        const char* text;
        const char* code;
        const char* path;
        float line;
    };
    // The rows cover nested parentheses, a path with a comma, a line without a path, a missing and
    // a surplus closing parenthesis, and a line number that does not parse.
    const row rows[] = {
        {"((:L1,1.05))", OK, ":L1", 1.05f},
        {"(:L1,12.05)", OK, ":L1", 12.05f},
        {"(A,B,3)", OK, "A,B", 3.0f},
        {"(7.5)", OK, "", 7.5f},
        {"(:L1,1.05", "UIDCLO", nullptr, 0.0f},
        {"(:L1,1.05))", "UIDOPN", nullptr, 0.0f},
        {"(:L1,1x)", "UIDINV", nullptr, 0.0f},
    };
    for (const row& r : rows) {
        stacks({}, {r.text});
        EXPECT_EQ(call(TEXTIREF), r.code) << r.text;
        // A null path marks a row that must fail, with no operands to look at.
        if (!r.path)
            continue;
        EXPECT_EQ(top_text(), r.path) << r.text;
        // Stops the test here, since the next check reads the slot that the call should have
        // filled.
        ASSERT_EQ(zstate->value_top, 1) << r.text;
        EXPECT_NEAR(zstate->value_stack[1], r.line, 1e-6f) << r.text;
    }
}

TEST_F(TextBuiltinsTest, FormattedNumbers)
{
    // Format code: width in bits 4 to 11, decimals in bits 0 to 3, letter D.
    stacks({2.5f, 8 * 16 + 2});
    EXPECT_EQ(call(TEXTVAL), OK);
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(top_text(), "    2.50");
    // TEXTVAL1: the display format of the document's units, width 1.
    zdispfmt->metric_format = 'D';
    // The two formats differ in their decimals, which shows in the result which of them was used.
    zdispfmt->metric_decimals = 1;
    zdispfmt->inch_format = 'D';
    zdispfmt->inch_decimals = 3;
    // Formats directly with real_format, so the checks test the choice of format and do not depend
    // on how 2.375 is rounded.
    auto formatted = [](float x, int decimals) {
        char buffer[NUMFMT_BUFFER_MAX + 1];
        int16_t length = 0;
        real_format(x, 'D', 1, decimals, buffer, 0, &length);
        return std::string(buffer, static_cast<size_t>(length));
    };
    stacks({2.375f});
    EXPECT_EQ(call(TEXTVAL1), OK);
    EXPECT_EQ(top_text(), formatted(2.375f, 1));
    // Makes sure the two formats really give different texts; otherwise the check above would
    // prove nothing.
    EXPECT_NE(top_text(), formatted(2.375f, 3));
    // 25.4 is above the limit of 10 that builtin_textval1 sets for the inch format.
    with_document(25.4f);
    stacks({2.375f});
    EXPECT_EQ(call(TEXTVAL1), OK);
    EXPECT_EQ(top_text(), formatted(2.375f, 3));
    // Width 5 with no decimals; three blanks go in front.
    stacks({5 * 16}, {"AB"});
    EXPECT_EQ(call(TEXTWID), OK);
    EXPECT_EQ(top_text(), "   AB");
    // A width below the text length leaves the text alone.
    stacks({1 * 16}, {"AB"});
    EXPECT_EQ(call(TEXTWID), OK);
    EXPECT_EQ(top_text(), "AB");
}

TEST_F(TextBuiltinsTest, ResultsPastTheTextAreaWriteNothing)
{
    std::string big(4000, 'x');
    // The text itself fits, but the blanks that pad it to 4100 would not.
    stacks({1.0f, 4100.0f}, {big});
    EXPECT_EQ(call(SUBSTRING), "UITBUF");
    EXPECT_EQ(top_text(), big);
    // The widened text begins after the 4000 characters of the one below, so 255 more pass the
    // area.
    stacks({255 * 16}, {big, "x"});
    EXPECT_EQ(call(TEXTWID), "UITBUF");
    EXPECT_EQ(top_text(), "x");
    stacks({1.0f, 255 * 16}, {std::string(4000, 'y')});
    EXPECT_EQ(call(TEXTVAL), "UITBUF");
    // Still only the prepared text: the formatted one was not pushed.
    EXPECT_EQ(zstate->text_top, 1);
    // The number is large enough that its digits do not fit in the little room left.
    stacks({1e30f}, {std::string(4094, 'y')});
    EXPECT_EQ(call(TEXTVAL1), "UITBUF");
    EXPECT_EQ(zstate->text_top, 1);
    // Missing operands are damaged code.
    stacks({});
    EXPECT_EQ(call(SUBSTRING), "CICODE");
    // Needs no new stacks, as the call before found nothing to consume.
    EXPECT_EQ(call(TCOMPARE), "CICODE");
}

// Goes through the compiler instead of prepared stacks, so operand order and the counts it puts on
// the stack are tested together with the handlers.
TEST_F(TextBuiltinsTest, CompiledCallsRunTheHandlers)
{
    struct row {
        const char* text;
        const char* out;
    };
    // The colon forms stand for calls too: two colons give the result of TEXTVAL with width and
    // decimals, and a text with one colon that of TEXTWID. TUNITS gives "mm" because this test
    // sets no document.
    const row rows[] = {
        {"SUBSTRING('ABCDEF',-2,2)", "EF"},
        {"WORD('A BB Z',2)", "BB"},
        {"UPPERCASE('abc')", "ABC"},
        {"TCASE(1=0,'a',1=1,'b','c')", "b"},
        {"TCASE(1=0,'a',0=1,'b','c')", "c"},
        {"TUNITS('mm','in')", "mm"},
        {"2.5:8:2", "    2.50"},
        {"'AB':5", "   AB"},
    };

    for (const row& r : rows) {
        EXPECT_EQ(run(r.text, T_T), OK) << r.text;
        EXPECT_EQ(top_text(), r.out) << r.text;
    }
    // Kept out of the table because its result is a real, not a text.
    EXPECT_EQ(run("TCOMPARE('box12','BOX* LID?')", T_N), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{1.0f});
}

}  // namespace
