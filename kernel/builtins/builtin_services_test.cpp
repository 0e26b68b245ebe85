// Shared builtin services: angle equality, tallies, epoch texts, the word walk,
// the window keyword operand, text pops and appends, argument ends.

#include "kernel/builtins/builtin_services.h"

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/menus/menu_state.h"

namespace {

// Six blanks is what `code()` gives when no message code is set. The rows compare it as a string,
// so the width matters.
const char* const OK = "      ";

class BuiltinServicesTest : public BuiltinFamilyTest {};

TEST_F(BuiltinServicesTest, Tallies)
{
    float values[VALUE_TALLY_MAX];
    int32_t counts[VALUE_TALLY_MAX];
    int n = 0;
    value_tally_insert(1.0f, 1, values, counts, &n);
    // 1.0005 lies 0.0005 from the stored 1.0, inside the 0.001 tolerance, so it adds to that count
    // instead of making a second entry.
    value_tally_insert(1.0005f, 1, values, counts, &n);
    // 0.5 goes in front of 1.0, so the count 2 already gathered has to move to slot 1 together
    // with its value.
    value_tally_insert(0.5f, 3, values, counts, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 2);
    // A full tally ignores new and existing values.
    n = 0;
    // Whole numbers are far wider apart than the tolerance, so each one makes its own entry and
    // the loop fills the tally exactly.
    for (int k = 0; k < VALUE_TALLY_MAX; ++k)
        value_tally_insert(static_cast<float>(k), 1, values, counts, &n);
    value_tally_insert(500.0f, 1, values, counts, &n);
    // 3.0 matches an entry, yet its count must stay 1: the full check comes before the search for
    // a match.
    value_tally_insert(3.0f, 1, values, counts, &n);
    EXPECT_EQ(n, VALUE_TALLY_MAX);
    EXPECT_EQ(counts[3], 1);
    EXPECT_EQ(values[VALUE_TALLY_MAX - 1], 99.0f);

    // Against a sorted map of values on a 0.01 grid.
    std::mt19937 rng(3);
    n = 0;
    std::map<int, int> model;
    for (int k = 0; k < 500; ++k) {
        // At most 60 different values occur, so the tally cannot fill here. Their 0.01 spacing is
        // ten times the tolerance, so each integer key of the model stands for one entry.
        int v = static_cast<int>(rng() % 60);
        value_tally_insert(static_cast<float>(v) * 0.01f, 2, values, counts, &n);
        model[v] += 2;
    }
    ASSERT_EQ(n, static_cast<int>(model.size()));
    int i = 0;
    for (const auto& [v, c] : model) {
        EXPECT_NEAR(values[i], v * 0.01f, 1e-6f);
        EXPECT_EQ(counts[i], c);
        ++i;
    }

    // Against the plain walk over the tally, with values closer than the
    // tolerance so that one value can lie near two entries (the last wins).
    auto walk = [](float x, int32_t inc, std::vector<float>& vs, std::vector<int32_t>& cs) {
        if (vs.size() >= static_cast<size_t>(VALUE_TALLY_MAX))
            return;
        int same = -1;
        // The loop has no early exit, so the last entry within the tolerance wins.
        for (size_t j = 0; j < vs.size(); ++j)
            if (std::fabs(vs[j] - x) < 0.001f)
                same = static_cast<int>(j);
        if (same >= 0) {
            cs[static_cast<size_t>(same)] += inc;
            return;
        }
        size_t at = 0;
        while (at < vs.size() && !(vs[at] > x))
            ++at;
        vs.insert(vs.begin() + static_cast<long>(at), x);
        cs.insert(cs.begin() + static_cast<long>(at), inc);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<float> vs;
        std::vector<int32_t> cs;
        n = 0;
        for (int k = 0; k < 300; ++k) {
            // Steps of 0.0007 put direct neighbours inside the tolerance and values two steps
            // (0.0014) apart outside it. A value can therefore lie between two entries and match
            // both. Up to 200 entries could fit on this grid, so a round can also reach the limit
            // of 100.
            float x = static_cast<float>(rng() % 400) * 0.0007f - 0.1f;
            int32_t inc = static_cast<int32_t>(rng() % 3 + 1);
            value_tally_insert(x, inc, values, counts, &n);
            walk(x, inc, vs, cs);
        }
        ASSERT_EQ(n, static_cast<int>(vs.size()));
        // Exact comparison is right here, since both sides store the same x without computing on
        // it.
        EXPECT_EQ(std::vector<float>(values, values + n), vs);
        EXPECT_EQ(std::vector<int32_t>(counts, counts + n), cs);
    }
    // A value that is no number is not counted.
    n = 0;
    value_tally_insert(1.0f, 1, values, counts, &n);
    // Every ordered comparison with a NaN is false, so a stored one would spoil the search. The
    // 2.0 added afterwards shows that the order still holds.
    value_tally_insert(std::nanf(""), 1, values, counts, &n);
    value_tally_insert(2.0f, 1, values, counts, &n);
    EXPECT_EQ(std::vector<float>(values, values + n), (std::vector<float>{1.0f, 2.0f}));

    float list[4];
    int m = 0;
    // With room for four: 3 and 1 go in, 1.004 is dropped as within 0.005 of 1, 2 and 0 fill the
    // list, and 5 finds it full.
    for (float x : {3.0f, 1.0f, 1.004f, 2.0f, 0.0f, 5.0f})
        sorted_insert_tol(x, list, &m, 4);
    ASSERT_EQ(m, 4);
    EXPECT_EQ(std::vector<float>(list, list + 4), (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
}

TEST_F(BuiltinServicesTest, EpochTexts)
{
    EXPECT_EQ(epoch_ms_text_seconds("", 0), 0);
    EXPECT_EQ(epoch_ms_text_seconds("1700000000999", 13), 1700000000);
    // -1.999 seconds is cut towards zero, to -1 and not down to -2.
    EXPECT_EQ(epoch_ms_text_seconds("-1999", 5), -1);
    EXPECT_EQ(epoch_ms_text_seconds("4102444800000", 13), 4102444800);  // 2100, past 32-bit seconds
    EXPECT_EQ(epoch_ms_text_seconds("x", 1), 0);
}

TEST_F(BuiltinServicesTest, WordWalkAndWindowKeyword)
{
    struct row {
        const char* word;
        const char* list;
        const char* code;
        float out;
    };
    // Capitals in a list word are the part that must be given: BL is enough for BLue but not for
    // BLUE, and R is too short for REd. Leading blanks do not count as a word, so REd is still
    // number 2.
    const row rows[] = {
        {"BL", "RED BLue", OK, 2.0f},
        {"BL", "RED BLUE", OK, 0.0f},
        {"RED", "  BLUe REd GREEN", OK, 2.0f},
        {"R", "BLUe REd GREEN", OK, 0.0f},
        {"ABCDEFGHIJK", "ABCDEFGHIJK", "UIWLNG", 0.0f},
    };
    for (const row& r : rows) {
        // The 7 is only a slot to overwrite: the walk replaces the top real and pushes nothing, so
        // the stack must end with exactly one value.
        stacks({7.0f});
        set_cmdtext(r.word);
        msgcode_clear();
        word_list_walk(r.list, static_cast<int>(std::strlen(r.list)));
        EXPECT_EQ(code(), r.code) << r.word << " / " << r.list;
        EXPECT_EQ(real_stack(), std::vector<float>{r.out}) << r.word << " / " << r.list;
    }

    struct window_row {
        const char* text;
        float real;
        const char* code;
        int mode;
    };
    // 1.6 rounds to mode 2, and lower case is accepted. SC lacks the required R, and SCROLLINGXX
    // has 11 characters, one too many.
    const window_row windows[] = {
        {"SCR", 1.6f, OK, 2},
        {"scroll", 0.0f, OK, 0},
        {"SC", 1.0f, "UICCOD", 1},
        {"SCROLLINGXX", 1.0f, "UITLNG", 1},
    };
    for (const window_row& w : windows) {
        stacks({w.real}, {w.text});
        msgcode_clear();
        // No row expects -1, so the check also proves that the mode is written when a code is set.
        int mode = -1;
        window_mode_operand(&mode);
        EXPECT_EQ(code(), w.code) << w.text;
        EXPECT_EQ(mode, w.mode) << w.text;
        // Both operands are gone even in the failing rows.
        EXPECT_EQ(zstate->value_top, 0) << w.text;
        EXPECT_EQ(zstate->text_top, 0) << w.text;
    }
}

// The window edges of the view: the plain corner, the menu margin, and the
// corner mapped back through the display transform of a drawn document.
TEST_F(BuiltinServicesTest, WindowEdges)
{
    with_document(25.4f);
    zview_tag& view = *with_view();
    // The last two numbers are the lower and upper y. Divided by the unit 25.4 they give the 10
    // and 30 of the mode 0 rows.
    view.window_box = {0.0f, 508.0f, 254.0f, 762.0f};
    // Display = design scaled by 2 and moved up by 127.
    view.window_xform1 = {0.0f, 127.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    menustate_create();
    // The margin comes back as 3.5, not divided by the unit factor.
    menustate->lower_margin = 3.5f;

    struct row {
        int mode;
        bool top;
        bool drawn;
        const char* code;
        float value;
    } rows[] = {
        {0, false, false, OK, 10.0f},
        {0, true, false, OK, 30.0f},
        {1, false, false, OK, 3.5f},
        {1, true, false, OK, 0.0f},
        {2, false, true, OK, 2.5f},   // (254 - 127) / 2 / 25.4
        {2, true, true, OK, 12.5f},   // (762 - 127) / 2 / 25.4
        {2, true, false, "UIPNOC", 0.0f},
    };
    for (const row& r : rows) {
        stacks({});
        // Only mode 2 depends on this flag; the mode 0 and 1 rows succeed with it off.
        doc_->displayed = r.drawn;
        msgcode_clear();
        window_edge_get(r.mode, r.top);
        EXPECT_EQ(code(), r.code) << r.mode << r.top;
        if (std::string(r.code) == OK) {
            ASSERT_EQ(zstate->value_top, 1) << r.mode << r.top;
            // The real stack counts from 1, so slot 1 is the single pushed value.
            EXPECT_NEAR(zstate->value_stack[1], r.value, 1e-4f) << r.mode << r.top;
        } else {
            EXPECT_EQ(zstate->value_top, 0);
        }
    }
    menustate->lower_margin = 0.0f;
    // The view stays current, so the missing document alone must give the code, even for mode 0.
    current_doc_set(nullptr);
    stacks({});
    msgcode_clear();
    window_edge_get(0, false);
    EXPECT_EQ(code(), "UWSCUR");
}

TEST_F(BuiltinServicesTest, TextServices)
{
    stacks({1.0f, 2.0f, 3.0f, 4.0f}, {"keep", "abc"});
    char buffer[8];
    int length = 0;
    vstack_pop_text(buffer, sizeof buffer, true, &length);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(zstate->text_top, 1);
    // A text that does not fit the buffer stays.
    msgcode_clear();
    // "keep" has 4 characters and needs a fifth byte for the closing zero, so a size of 4 is one
    // short.
    vstack_pop_text(buffer, 4, false, &length);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(zstate->text_top, 1);

    zsize_tag box{};
    // The reals left from the start are popped as x1, y1, x2, y2, so 3 becomes xmax and not ymin.
    vstack_pop_box(&box);
    EXPECT_EQ(box.xmin, 1.0f);
    EXPECT_EQ(box.ymin, 2.0f);
    EXPECT_EQ(box.xmax, 3.0f);
    EXPECT_EQ(box.ymax, 4.0f);

    stacks({}, {"A:"});
    msgcode_clear();
    // Inner blanks of the field are dropped too, and one blank closes the name.
    text_append_name("RED  BLUE ");
    EXPECT_EQ(top_text(), "A:REDBLUE ");
    // NAME and its blank would bring the text to 4096 characters, which is refused as a whole: no
    // part of the name may be appended.
    stacks({}, {std::string(4091, 'x')});
    text_append_name("NAME      ");
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(top_text(), std::string(4091, 'x'));

    stacks({}, {"   ab"});
    int p = 0;
    text_skip_blanks(&p, 5);
    EXPECT_EQ(p, 3);

    set_cmdtext("A(1, 2) B,C");
    // The comma and blank at positions 4 and 5 are inside the bracket, so the walk passes them and
    // stops at the blank after it, position 8.
    EXPECT_EQ(cmdtext_arg_end(1), 8);
    EXPECT_EQ(cmdtext_arg_end(9), 10);
    EXPECT_EQ(cmdtext_arg_end(11), 12);
    set_cmdtext("F(((");
    // The brackets never close, so only the end of the text stops the walk, one past its 4
    // characters.
    EXPECT_EQ(cmdtext_arg_end(1), 5);
}

// A range bound written as an expression: its value, or false with the
// failure's code cleared; the value is left alone on failure.
TEST_F(BuiltinServicesTest, TextValueTry)
{
    with_document(1.0f);
    float v = -1.0f;
    EXPECT_EQ(text_value_try("2*(3+4)", &v), 1);
    EXPECT_FLOAT_EQ(v, 14.0f);
    EXPECT_EQ(code(), "      ");
    for (const char* bad : {"2+(", "1/0", ""}) {
        // Set again for each text, so that a value written by a failed evaluation would show.
        v = -1.0f;
        EXPECT_EQ(text_value_try(bad, &v), 0) << bad;
        EXPECT_FLOAT_EQ(v, -1.0f) << bad;
        EXPECT_EQ(code(), "      ") << bad;
    }
}

}  // namespace
