// Tests of the option accessors: conversions, limits, message codes, texts
// with repetition and the echo of a rejected option.

#include "kernel/runtime/option_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kernel/core/roman8.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/level.h"

namespace {

// These numbers pick the option a test gives and reads back. FILE, ITEM, SECTION and WINDOW carry
// the same numbers here as in option_objects.cpp, and the two sets must stay equal.
constexpr int KW_AT = 6;
constexpr int KW_FILE = 107;
constexpr int KW_GAP = 121;
constexpr int KW_ITEM = 139;
constexpr int KW_LOWERCASE = 160;
constexpr int KW_POINTAGE = 200;
constexpr int KW_SECTION = 224;
constexpr int KW_SIZE = 228;
constexpr int KW_WINDOW = 286;

using OptionAccess = OptionFixture;

// The int and the long accessor must agree on value and message code for each case, so both run
// against the same table.
TEST_F(OptionAccess, IntegersAcceptTwoHundredthsAndRefuseTheRest)
{
    struct Case {
        float v;
        int16_t out;
        const char* code;
    };
    // 2.99 is within two hundredths of 3 and passes, while 2.97 is three hundredths off and gets
    // UIDINT. The range code wins over the integer code: 30000.5 and -0.03 are not whole either,
    // yet they give UIDVAL.
    const Case cases[] = {
        {2.97f, 0, "UIDINT"}, {2.99f, 3, nullptr},     {-0.02f, 0, nullptr},
        {-0.03f, 0, "UIDVAL"}, {30000.0f, 30000, nullptr}, {30000.5f, 0, "UIDVAL"},
        {7.0f, 7, nullptr},
    };
    for (const Case& c : cases) {
        reset();
        give(KW_SIZE, {c.v});
        int16_t out = opt_get_int(KW_SIZE);
        EXPECT_EQ(out, c.out) << c.v;
        expect_code(c.code);
        // The option is given afresh so that the code checked below comes from the long form and
        // not from the call before.
        reset();
        give(KW_SIZE, {c.v});
        EXPECT_EQ(opt_get_long(KW_SIZE), c.out) << c.v;
        expect_code(c.code);
    }
}

// The signed form takes the same small deviation below zero, so -12.01 gives -12. Past the lower
// limit, -30001 gives 0 together with UIDVAL.
TEST_F(OptionAccess, SignedIntegersKeepTheSign)
{
    give(KW_SIZE, {-12.01f});
    EXPECT_EQ(opt_get_signed_int(KW_SIZE, 1.0f), -12);
    expect_code(nullptr);
    reset();
    give(KW_SIZE, {-30001.0f});
    EXPECT_EQ(opt_get_signed_int(KW_SIZE, 1.0f), 0);
    expect_code("UIDVAL");
}

// 1.5 is the one fraction accepted and stands for 255, a number that cannot be given directly
// because 251 is already refused. Other fractions, such as 2.5, get UIDINT, and so does -0.05,
// where the integer accessor reports UIDVAL for a value just below zero.
TEST_F(OptionAccess, PointageMapsOneAndAHalfTo255)
{
    struct Case {
        float v;
        int16_t out;
        const char* code;
    };
    const Case cases[] = {{1.5f, 255, nullptr}, {250.0f, 250, nullptr}, {251.0f, 0, "UIDVAL"},
                          {-0.01f, 0, nullptr}, {-0.05f, 0, "UIDINT"}, {2.5f, 0, "UIDINT"}};
    for (const Case& c : cases) {
        reset();
        give(KW_POINTAGE, {c.v});
        EXPECT_EQ(opt_get_pointage(), c.out) << c.v;
        expect_code(c.code);
    }
}

TEST_F(OptionAccess, LineValuesAreHundredths)
{
    struct Case {
        float v;
        int16_t line;
        int16_t bound;
        const char* code;
    };
    const Case cases[] = {
        {1.5f, 150, 150, nullptr},   {0.005f, 0, 0, "UILINV"},    {1e10f, 30001, 30001, nullptr},
        {300.0f, 30000, 30000, nullptr}, {300.01f, 0, 0, "UILINV"}, {1.505f, 0, 0, "UILINV"},
    };
    for (const Case& c : cases) {
        reset();
        give(KW_ITEM, {c.v});
        EXPECT_EQ(optval_get_line(opt_first_value(KW_ITEM)), c.line) << c.v;
        expect_code(c.code);
        reset();
        give(KW_ITEM, {c.v});
        EXPECT_EQ(optval_get_line_bound(opt_first_value(KW_ITEM)), c.bound) << c.v;
        expect_code(c.code);
    }
    // The bound form accepts line 0.
    reset();
    give(KW_ITEM, {0.0f});
    EXPECT_EQ(optval_get_line_bound(opt_first_value(KW_ITEM)), 0);
    expect_code(nullptr);
    reset();
    // Below zero the bound form refuses too; just the message code is checked here, not the
    // result.
    give(KW_ITEM, {-0.5f});
    optval_get_line_bound(opt_first_value(KW_ITEM));
    expect_code("UILINV");
}

// A single value leaves the second bound at 0. When the second value fails, the first bound is
// still delivered: 1 gives 100 although 0.001 is refused.
TEST_F(OptionAccess, LineRangeGivesZeroForASingleValueAndEchoesAFailure)
{
    int16_t a = -1, b = -1;
    give(KW_ITEM, {3.0f});
    opt_get_line_range(KW_ITEM, 1.0f, &a, &b);
    EXPECT_EQ(a, 300);
    EXPECT_EQ(b, 0);
    expect_code(nullptr);

    reset();
    // A command text is set first because the failing accessor puts its echo in the place of that
    // text.
    command_text("LISt SIZe 5 ITEm 1,0.001");
    give(KW_SIZE, {5.0f});
    give(KW_ITEM, {1.0f, 0.001f});
    opt_get_line_range(KW_ITEM, 1.0f, &a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 0);
    expect_code("UILINV");
    expect_echo_of("ITEM");
}

// A value beyond the limit sets a message code but is still converted and returned, so callers
// must look at the code and not at the number.
TEST_F(OptionAccess, LengthsAnglesPointsAndBoxes)
{
    give(KW_SIZE, {40000.0f});
    EXPECT_FLOAT_EQ(opt_get_length(KW_SIZE, 25.4f), 1016000.0f);
    expect_code("UILSIZ");

    reset();
    // 720 degrees, two full turns, is the largest angle accepted here: 720 * pi / 180 = 12.566.
    give(KW_AT, {720.0f});
    EXPECT_NEAR(opt_get_angle(KW_AT, 1.0f), 12.566, 1e-3);
    expect_code(nullptr);
    reset();
    command_text("ROTate AT 721");
    give(KW_AT, {721.0f});
    EXPECT_NEAR(opt_get_angle(KW_AT, 1.0f), 721 * 0.01745329, 1e-3);
    expect_code("UIDVAL");
    expect_echo_of("AT");

    reset();
    // The corners are given upper end first. With ordering on, they come back sorted and scaled by
    // 2, as (0,0) and (20,20).
    give(KW_WINDOW, {10, 10, 0, 0});
    zcoord_tag p1{}, p2{};
    opt_get_box(KW_WINDOW, 2.0f, true, &p1, &p2);
    EXPECT_EQ(p1.x, 0);
    EXPECT_EQ(p1.y, 0);
    EXPECT_EQ(p2.x, 20);
    EXPECT_EQ(p2.y, 20);
    // With ordering off, the corners keep the order in which they were given. Reading an option
    // does not use it up, so no reset is needed between the calls.
    opt_get_box(KW_WINDOW, 2.0f, false, &p1, &p2);
    EXPECT_EQ(p1.x, 20);
    EXPECT_EQ(p2.x, 0);
    expect_code(nullptr);

    reset();
    // The second coordinate is too large once scaled, but the first one is still written, as 3 *
    // 2.54.
    give(KW_AT, {3.0f, 500000.0f});
    zcoord_tag p{};
    opt_get_point(KW_AT, 2.54f, &p);
    EXPECT_FLOAT_EQ(p.x, 3.0f * 2.54f);
    expect_code("UILSIZ");
}

// Without the option the default is a hundredth of the factor: 0.01 * 25.4 = 0.254. A given gap is
// scaled, 2 * 25.4 = 50.8, and one below the tolerance is raised to 0.005.
TEST_F(OptionAccess, GapIsAtLeastTheToleranceOrTheDefault)
{
    EXPECT_FLOAT_EQ(opt_get_gap(25.4f), 0.254f);
    give(KW_GAP, {0.0001f});
    EXPECT_FLOAT_EQ(opt_get_gap(1.0f), 0.005f);
    reset();
    give(KW_GAP, {2.0f});
    EXPECT_FLOAT_EQ(opt_get_gap(25.4f), 50.8f);
}

TEST_F(OptionAccess, LoneStarRepeatsTheNearestEarlierText)
{
    // The third text must reach back past the second, itself a star, to find "A". Two stars are an
    // ordinary text and come back unchanged.
    give_texts(KW_SECTION, {"A", "*", "*", "**"});
    int first = opt_first_text(KW_SECTION);
    for (int i = 0; i < 3; i++) {
        char buf[4096];
        int len = 0;
        optstr_get_repeat(first + i, buf, &len);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "A");
    }
    char buf[4096];
    int len = 0;
    optstr_get_repeat(first + 3, buf, &len);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "**");

    // A first text "*" has nothing to repeat.
    reset();
    give_texts(KW_SECTION, {"*"});
    optstr_get_repeat(opt_first_text(KW_SECTION), buf, &len);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "*");
}

TEST_F(OptionAccess, FileNamesAndNamesAreUpperCasedAndBounded)
{
    give_texts(KW_FILE, {"abc"});
    char field[OPT_PATH_LEN];
    // Filling the field with a visible letter first proves that the zeros behind the name are
    // written by the accessor, up to the end of the field.
    std::memset(field, 'x', sizeof field);
    opt_get_filename(KW_FILE, field);
    EXPECT_EQ(std::string(field, 3), "ABC");
    for (int i = 3; i < OPT_PATH_LEN; i++)
        ASSERT_EQ(field[i], '\0') << i;
    expect_code(nullptr);

    reset();
    give_texts(KW_FILE, {"abc"});
    // The bare LOWERCASE option switches the upper-casing off, for both the file name and the
    // plain name.
    give(KW_LOWERCASE, {});
    opt_get_filename(KW_FILE, field);
    EXPECT_STREQ(field, "abc");
    char name[OPT_PATH_LEN];
    opt_get_name(KW_FILE, name);
    EXPECT_STREQ(name, "abc");

    reset();
    give_texts(KW_FILE, {std::string(260, 'a')});
    opt_get_filename(KW_FILE, field);
    expect_code("UITBUF");
    EXPECT_EQ(field[0], '\0');
    reset();
    give_texts(KW_FILE, {std::string(260, 'a')});
    opt_get_name(KW_FILE, name);
    expect_code("UITBUF");
    reset();
    // 259 characters is the longest path accepted; with the closing zero it takes 260 places,
    // which is why 260 characters are refused.
    give_texts(KW_FILE, {std::string(259, 'a')});
    opt_get_path(KW_FILE, name);
    expect_code(nullptr);
    EXPECT_EQ(std::strlen(name), 259u);
    reset();
    give_texts(KW_FILE, {std::string(260, 'a')});
    opt_get_path(KW_FILE, name);
    expect_code("UITBUF");
}

TEST_F(OptionAccess, FixedLengthTexts)
{
    char buf[4096];
    int len = -1;
    give_texts(KW_SECTION, {std::string(132, 'q')});
    opt_get_text132(KW_SECTION, buf, &len);
    EXPECT_EQ(len, 132);
    expect_code(nullptr);
    reset();
    give_texts(KW_SECTION, {std::string(133, 'q')});
    opt_get_text132(KW_SECTION, buf, &len);
    EXPECT_EQ(len, 0);
    expect_code("UITBUF");

    reset();
    char n10[10];
    // The repeat search crosses keywords: the star of SIZE passes over the star of SECTION and
    // ends at "DIE".
    give_texts(KW_SECTION, {"DIE", "*"});
    give_texts(KW_SIZE, {"*"});
    opt_get_name10(KW_SIZE, n10, &len);
    // The name is filled with blanks to ten characters and has no closing zero, so the length, 3,
    // comes back separately.
    EXPECT_EQ(std::string(n10, 10), "DIE       ");
    EXPECT_EQ(len, 3);
    reset();
    give_texts(KW_SECTION, {"ABCDEFGHIJK"});
    opt_get_name10(KW_SECTION, n10, &len);
    expect_code("UITBUF");
    EXPECT_EQ(std::string(n10, 10), "          ");

    reset();
    // Upper-casing covers accented letters too: byte E9 becomes C9.
    give_texts(KW_SECTION, {"ab\xe9"});
    char up[OPT_PATH_LEN];
    optstr_get_upper260(opt_first_text(KW_SECTION), up);
    EXPECT_EQ(std::string(up), "AB\xc9");
}

// Values and texts are numbered separately, each from 1. SIZE takes values 1 and 2, and GAP
// follows with value 3 although the two texts of SECTION were given in between.
TEST_F(OptionAccess, RecordingKeywordsFillTheDescriptors)
{
    give(KW_SIZE, {1, 2});
    give_texts(KW_SECTION, {"X", "Y"});
    give(KW_GAP, {3});
    EXPECT_TRUE(opt_given(KW_SIZE));
    EXPECT_FALSE(opt_given(KW_AT));
    EXPECT_EQ(opt_first_value(KW_SIZE), 1);
    EXPECT_EQ(opt_value_count(KW_SIZE), 2);
    EXPECT_EQ(opt_value_count(KW_SECTION), 0);
    EXPECT_EQ(opt_first_text(KW_SECTION), 1);
    EXPECT_EQ(opt_text_count(KW_SECTION), 2);
    EXPECT_EQ(opt_first_value(KW_GAP), 3);
    EXPECT_FLOAT_EQ(optval(opt_first_value(KW_GAP)), 3.0f);
}

}  // namespace

namespace {

class WithArguments : public OptionFixture {
protected:
    // Puts the text into the command text and parses it there, from position 1 to its last
    // character. A name that fails to parse fails the test with its message code shown.
    zvarname parse(const char* text)
    {
        command_text(text);
        zvarname n{};
        varname_parse(1, static_cast<int>(std::strlen(text)), &n);
        EXPECT_TRUE(msgcode_ok()) << text << " " << std::string(zstate->msgcode.data(), 6);
        return n;
    }
};

// Numbers go to the numeric names and texts to the names ending in $, each in order. C is the
// third name but gets the second number, 2.5, because B$ takes a text.
TEST_F(WithArguments, NamedArgumentsMatchTheirValuesByKind)
{
    const char* names[] = {"A", "B$", "C"};
    for (const char* n : names) {
        // The count is raised before the name is stored, so names start at index 1.
        zstate->stmt_name_count++;
        zstate->stmt_names[static_cast<size_t>(zstate->stmt_name_count)] = parse(n);
    }
    textstack_push("xyz", 3);
    optval_push_real(1.5f);
    optval_push_real(2.5f);
    optarg_record(287);  // WITh

    uint32_t bits = 0;
    float v = 0;
    // The number is handed over as the raw bits of a float, hence the copy back into one before
    // comparing.
    EXPECT_TRUE(optarg_with_number("C", &bits));
    std::memcpy(&v, &bits, sizeof v);
    EXPECT_EQ(v, 2.5f);
    EXPECT_TRUE(optarg_with_number("A", &bits));
    std::memcpy(&v, &bits, sizeof v);
    EXPECT_EQ(v, 1.5f);
    char text[4096];
    EXPECT_TRUE(optarg_with_text("B$", text));
    EXPECT_STREQ(text, "xyz");
    // Asking for a name by the wrong kind, or for an unknown name, returns false with an empty
    // result and sets no message code.
    EXPECT_FALSE(optarg_with_text("A", text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(optarg_with_number("D", &bits));
    EXPECT_EQ(bits, 0u);
    EXPECT_TRUE(msgcode_ok());
    // Twenty characters are too long for the name asked for, and this does set a code.
    EXPECT_FALSE(optarg_with_number("ABCDEFGHIJKLMNOPQRST", &bits));
    EXPECT_TRUE(msgcode_is("UITBUF"));
}

// The first name comes to twenty characters when written out. Passing over it would let C be found
// with 2.5; the lookup must stop with UITBUF instead, even though C itself is short.
TEST_F(WithArguments, AGivenNameTooLongToFormatIsRefusedNotSkipped)
{
    const char* names[] = {"ABCDE.ABCDE.ABCDE.AB", "C"};
    for (const char* n : names) {
        zstate->stmt_name_count++;
        zstate->stmt_names[static_cast<size_t>(zstate->stmt_name_count)] = parse(n);
    }
    optval_push_real(1.5f);
    optval_push_real(2.5f);
    optarg_record(287);  // WITh

    uint32_t bits = 0;
    EXPECT_FALSE(optarg_with_number("C", &bits));
    EXPECT_TRUE(msgcode_is("UITBUF"));
}

}  // namespace

namespace {

TEST(AccentStripping, AccentedLettersLoseTheirAccents)
{
    struct Case {
        int c;
        int plain;
    };
    const Case cases[] = {{233, 'e'}, {196, 'A'}, {223, 'B'}, {241, 'n'}, {191, '?'}, {161, '!'},
                          {216, 'O'}, {253, 'y'}, {'x', 'x'}, {240, 'd'}};
    // The cast keeps codes above 127 positive where plain char is signed.
    for (const Case& c : cases)
        EXPECT_EQ(char_strip_accent(static_cast<unsigned char>(c.c)), c.plain) << c.c;
}

}  // namespace

namespace {

// A rejected option of an echoing accessor replaces the whole command text
// by itself and its values: nothing of the command or of the other options
// stays.
TEST_F(OptionAccess, ARejectedOptionIsEchoedAlone)
{
    enum Accessor { ANGLE, LINE_RANGE, POINT, BOX, SIGNED_INT };
    struct Case {
        Accessor accessor;
        const char* text;
        int keyword;
        std::initializer_list<float> values;
        const char* code;
        const char* echo;
    };
    // Each command also carries GAP 2, which must not turn up in the echo. The echo is written
    // from the stored values and not copied from the command, so 0.001 appears as 0 and a window
    // appears as two bracketed pairs.
    const Case cases[] = {
        {ANGLE, "ROTate GAP 2 AT 721", KW_AT, {721.0f}, "UIDVAL", "AT 721"},
        {LINE_RANGE, "LISt GAP 2 ITEm 1,0.001", KW_ITEM, {1.0f, 0.001f}, "UILINV", "ITEM 1 0"},
        {POINT, "MOVe GAP 2 AT 3,5000000", KW_AT, {3.0f, 5000000.0f}, "UILSIZ", "AT 3 5000000"},
        {BOX, "ZOOm GAP 2 WINdow 0,0,1,2000000", KW_WINDOW, {0.0f, 0.0f, 1.0f, 2000000.0f}, "UILSIZ",
         "WIN (0,0) (1,2000000)"},
        {SIGNED_INT, "SHIft GAP 2 SIZe -30001", KW_SIZE, {-30001.0f}, "UIDVAL", "SIZE -30001"},
    };
    for (const Case& c : cases) {
        reset();
        command_text(c.text);
        // GAP is recorded as a real option as well, so its absence from the echo does not merely
        // follow from its being unknown.
        give(KW_GAP, {2.0f});
        give(c.keyword, c.values);
        int16_t a = 0, b = 0;
        zcoord_tag p1{}, p2{};
        switch (c.accessor) {
        case ANGLE: opt_get_angle(c.keyword, 1.0f); break;
        case LINE_RANGE: opt_get_line_range(c.keyword, 1.0f, &a, &b); break;
        case POINT: opt_get_point(c.keyword, 1.0f, &p1); break;
        case BOX: opt_get_box(c.keyword, 1.0f, true, &p1, &p2); break;
        case SIGNED_INT: opt_get_signed_int(c.keyword, 1.0f); break;
        }
        expect_code(c.code);
        EXPECT_EQ(command_text_get(), c.echo) << c.text;
    }
}

}  // namespace
