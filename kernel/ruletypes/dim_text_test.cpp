// Tests of dimension texts: the display text with its value, marks and
// dual units, the overflow refusals, the justification against the
// dimension line, arrowhead size factors and number-format codes.

#include "kernel/ruletypes/dim_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "kernel/core/geom_types.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"

namespace {

class DimTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter(true);
        msgcode_clear();
        item_new(&item_, TDISTANCE);
        dim_ = item_as_dim(item_);
        dim_->dim_kind = TDISTANCE;
        dim_->p1 = {0, 0};
        dim_->p2 = {10, 0};
        dim_->p3 = {0, -2};
        dim_->p4 = {10, -2};
        dim_->numfmt = numfmt_code(0, 3, 'D');
        dim_->numfmt2 = numfmt_code(0, 3, 'D');
    }
    void TearDown() override
    {
        item_free(&item_);
        state_.leave();
    }

    void set(int kind, float value, const char* text, int unit = 0, int suffix = 0, int rounding = 0)
    {
        dim_->dim_kind = kind;
        dim_->value = value;
        dim_->unit_type = static_cast<int16_t>(unit);
        dim_->suffix_mode = static_cast<int16_t>(suffix);
        dim_->rounding = static_cast<int16_t>(rounding);
        dim_->text_len = static_cast<int16_t>(std::strlen(text));
        std::memcpy(dim_->text, text, static_cast<size_t>(dim_->text_len));
    }
    std::string expand()
    {
        char out[DIM_DISPLAY_MAX];
        int16_t n = -1;
        dim_text_expand(dim_, out, &n);
        return std::string(out, static_cast<size_t>(n));
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

    TestState state_;
    zitem* item_ = nullptr;
    zdimitem* dim_ = nullptr;
};

TEST_F(DimTextTest, DisplayTextPutsTheValueWithTheMarksOfItsKindAndUnits)
{
    struct display_case {
        int kind;
        float value;
        const char* text;
        int unit, suffix, rounding;
        const char* display;
    };
    const display_case cases[] = {
        {TRADIUS, 12.5f, "R={V} max", 0, 0, 0, "R=12.5{R} max"},
        {TRADIUS, 12.5f, "", 0, 1, 0, "12.5R"},
        {TRADIUS, 12.5f, "X {V}", 0, 2, 0, "X R12.5"},      // a mark in front goes before the value only
        {TDISTANCE, 1.0f, "", 3, 0, 0, "1{NL}[25.4]"},
        {TDISTANCE, 10.0f, "", 4, 0, 0, "10{NL}[0.394]"},
        {TDISTANCE, 10.0f, "", 8, 0, 0, "10mm{NL}0.394\""},
        {TDISTANCE, 10.0f, "", 8, 0, 16, "10mm{NL}0.375\""},  // the inch value rounded to 1/16
        {TDISTANCE, 1.0f, "", 7, 0, 0, "1\"{NL}25.4mm"},
        {TDISTANCE, 1.03f, "", 1, 0, 4, "1"},               // inch rounded to quarters
        {TDISTANCE, 1.03f, "", 0, 0, 0, "1.03"},
        {TDISTANCE, 2.0f, "", 5, 0, 0, "2\""},
        {TDISTANCE, 2.0f, "", 6, 0, 0, "2mm"},
        {TDISTANCE, 5.0f, "ABC", 0, 0, 0, "ABC"},            // no placeholder: no value
        {TDIAMETER, 10.0f, "", 0, 1, 0, "{\xD8}10"},
        {TDIAMETER, 10.0f, "", 0, 0, 0, "10 DIA"},
        {TANGLE, 45.0f, "{V}", 0, 0, 0, "45{o}"},
    };
    for (const display_case& c : cases) {
        set(c.kind, c.value, c.text, c.unit, c.suffix, c.rounding);
        EXPECT_EQ(expand(), c.display) << c.text << " unit " << c.unit;
        EXPECT_EQ(code(), "      ");
    }
}

TEST_F(DimTextTest, AValueThatDoesNotFitIsLeftOut)
{
    std::string text(120, 'x');
    text += "{V}yy";
    set(TDISTANCE, 12345.678f, text.c_str());
    std::string shown = expand();
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(shown, std::string(120, 'x') + "yy");

    msgcode_clear();
    set(TDISTANCE, 1.0f, "");
    dim_->numfmt = numfmt_code(129, 0, 'D');
    EXPECT_EQ(expand(), "");
    EXPECT_EQ(code(), "UITBUF");
}

TEST_F(DimTextTest, AppendAndPrependRefuseWhatWouldOverflow)
{
    char buf[6] = {'a', 'b', 'c'};
    int16_t n = 3;
    text_prepend("R", buf, &n, 6);
    text_append("{", buf, &n, 6);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Rabc{");
    text_append("{o", buf, &n, 6);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(n, 5);
    msgcode_clear();
    text_prepend("RR", buf, &n, 6);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Rabc{");
}

TEST_F(DimTextTest, JustificationFollowsTheTextAngleAgainstTheLine)
{
    dim_->postype = 1;
    const float half_pi = 1.5707964f;
    const struct {
        float angle;
        int just;
    } cases[] = {{0.0f, 7}, {half_pi, 5}, {-half_pi, 5}, {3.1415927f, 7}};
    for (const auto& c : cases) {
        dim_->place.angle = c.angle;
        EXPECT_EQ(dim_text_justify(dim_), c.just) << c.angle;
    }
    // Two lines of values (dual units, labelled or in brackets) stay
    // centred on a text parallel to the line; single units sit below it.
    dim_->place.angle = 0.0f;
    for (const auto& u : {std::pair<int, int>{3, 4}, {4, 4}, {7, 4}, {8, 4}, {5, 7}, {6, 7}}) {
        dim_->unit_type = static_cast<int16_t>(u.first);
        EXPECT_EQ(dim_text_justify(dim_), u.second) << "unit type " << u.first;
    }
    dim_->unit_type = 0;
    dim_->postype = 0;
    EXPECT_EQ(dim_text_justify(dim_), 4);
}

TEST_F(DimTextTest, ScalesCodesAndRounding)
{
    EXPECT_NEAR(dimension_text_scale(5.0f, 3), 3.55f, 1e-5);
    EXPECT_NEAR(dimension_text_scale(5.0f, 9), 6.5f, 1e-5);
    EXPECT_NEAR(dimension_text_scale(5.0f, 5), 5.0f, 1e-5);
    EXPECT_EQ(numfmt_code(0, 2, 'D'), 2);
    EXPECT_EQ(numfmt_code(8, 3, 'F'), 4096 + 131);
    EXPECT_EQ(numfmt_code(0, 0, 'X'), 7 * 4096);
    double v = 0.3937;
    EXPECT_EQ(value_round_to(16, &v), 6);
    EXPECT_DOUBLE_EQ(v, 0.375);
    v = 1e300;
    value_round_to(16, &v);   // far out of range: no overflow
}

TEST_F(DimTextTest, NumberFormatFromTheDocumentDefaults)
{
    zdoc_tag doc{};
    struct format_case {
        float unit;
        char doc_letter;
        int doc_decimals;
        int kind;
        char letter;
        int decimals;
        char want_letter;
        int want_decimals;
    };
    const format_case cases[] = {
        {1.0f, 'U', 99, TDISTANCE, 'U', 99, 'D', 2},    // millimetres: two decimals
        {25.4f, 'U', 99, TDISTANCE, 'U', 99, 'Q', 3},   // inches: fractions to three places
        {25.4f, 'U', 99, TANGLE, 'U', 99, 'D', 2},      // angles always decimal
        {25.4f, 'F', 4, TDISTANCE, 'U', 99, 'F', 4},    // the document's default
        {25.4f, 'F', 99, TDISTANCE, 'U', 1, 'F', 3},
        {1.0f, 'F', 4, TDISTANCE, '.', 1, '.', 1},      // given: kept
    };
    for (const format_case& c : cases) {
        doc.unit = c.unit;
        doc.text_format = static_cast<uint8_t>(c.doc_letter);
        doc.text_decimals = static_cast<int16_t>(c.doc_decimals);
        dim_->dim_kind = c.kind;
        char letter = c.letter;
        int decimals = c.decimals;
        dim_number_format(&doc, &letter, &decimals, dim_);
        EXPECT_EQ(letter, c.want_letter) << c.unit << c.doc_letter;
        EXPECT_EQ(decimals, c.want_decimals) << c.unit << c.doc_letter;
        EXPECT_EQ(dim_->numfmt, numfmt_code(0, c.want_decimals, c.want_letter));
    }
}

}  // namespace

TEST_F(DimTextTest, SecondValueTakesItsOwnFormatAndTheLimitCountsTheWholeText)
{
    // Inch primary with three decimals, millimetres with one on the second line.
    set(TDISTANCE, 2.0f, "", 3);
    dim_->numfmt = numfmt_code(0, 3, 'D');
    dim_->numfmt2 = numfmt_code(0, 1, 'D');
    EXPECT_EQ(expand(), "2{NL}[50.8]");
    EXPECT_EQ(code(), "      ");

    // The value "25" and the user's text "{V}" plus 127 characters make 132:
    // it fits; one character more and the value is left out.
    for (int extra : {127, 128}) {
        msgcode_clear();
        std::string text = "{V}" + std::string(static_cast<size_t>(extra), 'x');
        set(TDISTANCE, 25.0f, text.c_str());
        std::string shown = expand();
        if (extra == 127) {
            EXPECT_EQ(code(), "      ");
            EXPECT_EQ(shown, "25" + std::string(127, 'x'));
        } else {
            EXPECT_EQ(code(), "UITBUF");
            EXPECT_EQ(shown, std::string(128, 'x'));
        }
    }
}

// A placed text (position type 2) turns to the side away from the second
// extension line: the code flips to 8 - code when the second measured point
// lies on the side the text's reference points to.
TEST_F(DimTextTest, PlacedTextFlipsAwayFromTheSecondExtension)
{
    dim_->postype = 2;
    const float half_pi = 1.5707964f;
    const struct {
        float angle;
        zcoord_tag ext2;
        int just;
    } cases[] = {
        {0.0f, {10, -2}, 7},       // V = -N = (0,-1), W = (0,2): stays
        {0.0f, {10, 2}, 1},        // W = (0,-2): 8 - 7
        {half_pi, {10, -2}, 3},    // code 5, V = T = (0,1), W = (0,2): 8 - 5
        {half_pi, {10, 2}, 5},
    };
    for (const auto& c : cases) {
        dim_->place.angle = c.angle;
        dim_->p4 = c.ext2;
        EXPECT_EQ(dim_text_justify(dim_), c.just) << c.angle << " ext " << c.ext2.y;
    }
}
