// The measuring commands, ARRow, BDEfault and CDEfault run as command lines:
// the dimensions they make, their refusals, the kept dimensions of TEMPDIMS
// and the listings of the defaults.

#include "kernel/draw/dim_cmds.h"

#include "kernel/draw/draw_console_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class DimCmdTest : public DrawCmdTest {
protected:
    const zdimitem* only_dim()
    {
        const zdimitem* found = nullptr;
        for (zitem* it : items())
            if (it->kind >= TDISTANCE && it->kind <= TDIAMETER)
                found = item_as_dim(it);
        return found;
    }
};

// The listings of the defaults, read back from the console.
using DimConsoleTest = DrawConsoleTest;

// With the try flag a reference line shorter than 0.1 becomes a point end at
// its start, marked; the mark of a dimension that is made gets rule type 2.
TEST_F(DimCmdTest, ShortLineEndUnderTheTryFlag)
{
    put_line(5000, 0, 0, 0.05f, 0);
    put_line(6000, 0, 10, 10, 10);
    EXPECT_EQ(run("DIStance 50 60"), "UILSHT");
    msgcode_clear();
    EXPECT_EQ(only_dim(), nullptr);
    doc_->flag2 = 1;
    ASSERT_EQ(run("DIStance 50 60"), "");
    doc_->flag2 = 0;
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_PT(d->p1, 0.0f, 0.0f);
    EXPECT_NEAR(d->value, 10.0f, 1e-4);   // along the second line's normal
    zitem* last = doc_->marks;
    ASSERT_NE(last, nullptr);
    while (last->link)
        last = last->link;
    EXPECT_EQ(last->type, 2);
    EXPECT_PT(item_as_line(last)->seg.start, 0.0f, 0.0f);
}

TEST_F(DimCmdTest, DistanceOfTwoPoints)
{
    ASSERT_EQ(run("DIStance (0,0) (30,40)"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dim_kind, TDISTANCE);
    EXPECT_NEAR(d->value, 50.0f, 1e-4);
    EXPECT_PT(d->p2, 30.0f, 40.0f);
    EXPECT_GT(d->place.width, 0.0f);
    EXPECT_GT(d->length1, 0.0f);   // the text fits between the points
    // The view moves on to the second measured point.
    EXPECT_PT(view_.cur_point, 30.0f, 40.0f);
}

TEST_F(DimCmdTest, DistanceRefusals)
{
    put_line(5000, 0, 0, 50, 0);
    put_line(6000, 0, 10, 50, 20);
    const struct {
        const char* line;
        const char* code;
    } cases[] = {
        {"DIStance (0,0) (30,0) AT 90", "UIDZER"},    // nothing measured across the AT direction
        {"DIStance 50 60", "UINPLL"},              // two lines that are not parallel
        {"DIStance (10,10)", "UIDMIS"},            // from the last segment before any was drawn
        {"BDEfault FORmat 7", "UIDINV"},           // seven decimals
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        msgcode_clear();
    }
    EXPECT_EQ(only_dim(), nullptr);
    EXPECT_EQ(doc_->text_decimals, 99);
}

TEST_F(DimCmdTest, PlacedTextAllowsAZeroDistance)
{
    ASSERT_EQ(run("DIStance (0,0) (30,0) AT 90 POSTYPE 2"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->value, 0.0f, 1e-5);
    EXPECT_EQ(d->postype, 2);
}

TEST_F(DimCmdTest, DistanceBetweenParallelLinesAndUnits)
{
    put_line(5000, 0, 0, 50, 0);
    put_line(6000, 50, 10, 0, 10);
    ASSERT_EQ(run("DIStance 50 60"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->value, 10.0f, 1e-4);
    EXPECT_NEAR(std::fabs(d->p2.y - d->p1.y), 10.0f, 1e-4);

    // UNITTYPE 1 shows the measure in inches.
    ASSERT_EQ(run("DIStance (0,0) (50.8,0) UNITTYPE 1 CP"), "");
    const zdimitem* inch = only_dim();
    ASSERT_NE(inch, nullptr);
    EXPECT_NEAR(inch->value, 2.0f, 1e-4);
    EXPECT_EQ(inch->unit_type, 1);
}

TEST_F(DimCmdTest, RadiusAndDiameter)
{
    put_arc(5000, 0, 0, 10, 0, geom_pi);
    ASSERT_EQ(run("DIAmeter 50 CENter"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dim_kind, TDIAMETER);
    EXPECT_NEAR(d->value, 20.0f, 1e-4);
    // Measured at the middle of the half circle, to the opposite point.
    EXPECT_PT(d->p2, 0.0f, 10.0f);
    EXPECT_PT(d->p1, 0.0f, -10.0f);

    // AT pointing away from the arc is turned into it.
    ASSERT_EQ(run("RADius 50 AT 270 CP"), "");
    const zdimitem* r = only_dim();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->value, 10.0f, 1e-4);
    EXPECT_PT(r->p2, 0.0f, 10.0f);

    EXPECT_EQ(run("RADius 50 EXTend 0,0"), "UIRCEN");   // anchor on the centre
    msgcode_clear();
    put_line(6000, 0, 0, 20, 0);
    EXPECT_EQ(run("RADius 60"), "UILARC");

    // A full circle shorter than 0.1 has nothing to measure either; one of
    // 0.1257 has.
    put_arc(7000, 100, 100, 0.01f, 0.0f, 6.2831853f);
    EXPECT_EQ(run("RADius 70"), "UIDZER");
    msgcode_clear();
    put_arc(7100, 100, 100, 0.02f, 0.0f, 6.2831853f);
    EXPECT_EQ(run("RADius 71"), "");
}

// The leader of a radius outside the arc: extension point a = 2.5 x 2.2
// beyond the measured point, then a along the text direction (0 degrees),
// backwards only when that direction points against the radius. Square to
// it, as at the middle of a half circle below its chord, it goes forwards.
TEST_F(DimCmdTest, RadiusLeaderSquareToTheTextGoesForwards)
{
    // (0,0) to (20,0) through (10,-10), drawn as a user draws it.
    view_.cur_line = 5000;
    ASSERT_EQ(run("FROm 0 0 TO 20 0 RADius 10"), "");
    ASSERT_EQ(items().size(), 1u);
    ASSERT_EQ(items()[0]->line, 5000);
    for (const char* cmd : {"RADius 50", "RADius 50 AT -90"}) {
        ASSERT_EQ(run(cmd), "") << cmd;
        const zdimitem* d = only_dim();
        ASSERT_NE(d, nullptr);
        EXPECT_PT(d->p2, 10.0f, -10.0f);
        EXPECT_PT(d->p3, 10.0f, -15.5f);
        EXPECT_PT(d->p1, 15.5f, -15.5f);
    }
    // Leaning against the text direction it goes backwards.
    ASSERT_EQ(run("RADius 50 AT 225"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->p1.x, d->p3.x);
}

TEST_F(DimCmdTest, AngleBetweenTwoLines)
{
    put_line(5000, 0, 0, 50, 0);
    put_line(6000, 0, 0, 0, 50);
    ASSERT_EQ(run("ANGle 50 60 SIZe 2"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dim_kind, TANGLE);
    EXPECT_NEAR(d->value, 90.0f, 1e-3);

    // An EXTend anchor 1 from the vertex leaves no room for arrows of 8.
    EXPECT_EQ(run("ANGle 50 60 SIZe 5 EXTend 1,0 CP"), "UIRCEN");
    msgcode_clear();
    // Inside a TRY the anchor is marked instead.
    doc_->flag2 = 1;
    zitem* before = doc_->marks;
    EXPECT_EQ(run("ANGle 50 60 SIZe 5 EXTend 1,0 CP"), "");
    EXPECT_NE(doc_->marks, before);
    doc_->flag2 = 0;

    EXPECT_EQ(run("ANGle"), "UIDMIS");
    msgcode_clear();
    EXPECT_EQ(run("ANGle 50 HOR 0,0 VER 0,0"), "UIDSUR");
    msgcode_clear();
    // The HORizontal point is read before the positional values are counted.
    EXPECT_EQ(run("ANGle 50 60 HOR 40000*100000,0"), "UILSIZ");
    msgcode_clear();
    EXPECT_EQ(run("ANGle 50 60 HOR 0,0"), "UIDSUR");
    msgcode_clear();
    EXPECT_EQ(run("ANGle 50 60 VER 40000*100000,0"), "UILSIZ");
}

// The legs of an angle are laid out with the default text size (2.5): the
// measured points 1 from the corner give the least radius 4.4 x 2.5 = 11,
// so the legs' points lie 11 from the corner, whatever SIZe the text has.
TEST_F(DimCmdTest, AngleLegsTakeTheDefaultTextSize)
{
    put_line(5000, 0, 0, 2, 0);
    put_line(6000, 0, 0, 0, 2);
    ASSERT_EQ(run("ANGle 50 60 SIZe 5"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->place.size, 5.0f);   // the text keeps its own size
    EXPECT_PT(d->p1, 11.0f, 0.0f);
    EXPECT_PT(d->p2, 0.0f, 11.0f);
}

TEST_F(DimCmdTest, OffsetDimensionFromALineEnd)
{
    // A negative variable asks for a distance from the line's far end to the
    // VERtical point, measured across the vertical axis.
    put_line(5000, 0, 0, 20, 0);
    var_define(doc_, "X");
    var_set_real(doc_, "X", -1.0f);
    msgcode_clear();
    ASSERT_EQ(run("ANGLEOFFD 50 VARiable X VERtical (50,5)"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dim_kind, TDISTANCE);
    EXPECT_NEAR(d->value, 50.0f, 1e-4);
    EXPECT_NEAR(d->p3.x, 0.0f, 1e-4);   // from the far end of the line

    EXPECT_EQ(run("ANGLEOFFD 50 VARiable X"), "UIDMIS");   // neither HORizontal nor VERtical
}

// A variable that is not negative makes an angle dimension of the last
// segment and the line; its text takes the annotation default type, as the
// one that ANGle makes does.
TEST_F(DimCmdTest, OffsetAngleDimensionTakesTheAnnotationType)
{
    put_line(5000, 0, 0, 20, 0);
    doc_->text_font = 7;
    var_define(doc_, "X");
    var_set_real(doc_, "X", 1.0f);
    msgcode_clear();
    view_.cur_point = {0.0f, 20.0f};
    view_.cur_dir = geom_half_pi;
    view_.cur_size = 20.0f;
    ASSERT_EQ(run("ANGLEOFFD 50 VARiable X"), "");
    const zdimitem* d = only_dim();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, TANGLE);
    EXPECT_NEAR(d->value, 90.0f, 1e-3);
    EXPECT_EQ(d->type, 7);
}

TEST_F(DimCmdTest, KeptDimensionsGoToTempdims)
{
    ASSERT_EQ(run("DIStance (0,0) (30,0) KEEp"), "");
    ASSERT_EQ(run("DIStance (0,0) (40,0) KEEp"), "");
    zitemtree* node = section_find_child(doc_, doc_->root, "TEMPDIMS");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->header->sclass, 99);
    auto kept = items_of(node);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->line, 100);
    EXPECT_EQ(kept[1]->line, 110);
    EXPECT_EQ(view_.temp_dims, 1);
    // The current point stays.
    EXPECT_PT(view_.cur_point, 0.0f, 0.0f);
}

TEST_F(DimCmdTest, ArrowSweeps)
{
    const struct {
        const char* line;
        float sweep;
    } cases[] = {
        {"ARRow TO 10,0 RADius 5", geom_pi},
        {"ARRow FROm 0,0 TO 10,0 RADius -5", -geom_pi},
        {"ARRow FROm 0,0 TO 10,0", 0.0f},
        {"ARRow FROm 0,0 TO 10,0 THRough 5,5", -geom_pi},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.line), "") << c.line;
        const zarrowitem* a = item_as_arrow(items().back());
        EXPECT_NEAR(a->sweep, c.sweep, 1e-4) << c.line;
        EXPECT_PT(a->end, 10.0f, 0.0f);
        EXPECT_PT(view_.cur_point, 10.0f, 0.0f);
        view_.cur_point = {0, 0};
    }
    EXPECT_EQ(run("ARRow BY 1,1 TO 2,2"), "UIKCON");
    msgcode_clear();
    EXPECT_EQ(run("ARRow AT 90 BYX 3"), "UILCON");
    msgcode_clear();
    EXPECT_EQ(run("ARRow AT 45"), "UIDMIS");
}

TEST_F(DimConsoleTest, DefaultsSetAndListed)
{
    ASSERT_EQ(run("BDEfault SIZe 3.5 BOTtom CENter"), "");
    EXPECT_FLOAT_EQ(doc_->text_size, 3.5f);
    EXPECT_EQ(doc_->text_just, 7);
    ASSERT_EQ(run("BDEfault"), "");
    std::string out = console();
    EXPECT_NE(out.find("  Current defaults:"), std::string::npos) << out;
    EXPECT_NE(out.find("    Size     = 3.50\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Rotate   = 0"), std::string::npos) << out;
    EXPECT_NE(out.find("    Justify  = Bottom Center"), std::string::npos) << out;
    EXPECT_NE(out.find("    Format   = (None)"), std::string::npos) << out;

    ASSERT_EQ(run("CDEfault TYPe 35 WIDth 2"), "");
    EXPECT_EQ(doc_->cdef_type, 35);
    EXPECT_FLOAT_EQ(doc_->cdef_width, 2.0f);
    ASSERT_EQ(run("CDEfault"), "");
    out = console();
    EXPECT_NE(out.find("    Type     = 35"), std::string::npos) << out;
    EXPECT_NE(out.find("    Length   = 5.08"), std::string::npos) << out;
}

// FONt looks the font up in the workspace's table: a document that is not
// in use (a workspace that failed to load) is refused and keeps its type.
TEST_F(DimCmdTest, DefaultFontNeedsAWorkspaceInUse)
{
    const int16_t type = doc_->text_font;
    doc_->in_use = 0;
    EXPECT_EQ(run("BDEfault FONt 'simplex'"), "UWSCUR");
    doc_->in_use = 1;
    EXPECT_EQ(doc_->text_font, type);
    EXPECT_EQ(run("BDEfault FONt 'simplex'"), "");
}

TEST_F(DimCmdTest, NumberFormatDescriptions)
{
    const struct {
        char letter;
        int precision;
        const char* text;
    } cases[] = {
        {'F', 3, "3/  (big fractions)"},
        {'q', 4, "4.//  (fractions with trailing zeros)"},
        {'`', 0, "`  (sixteenths)"},
        {'D', 2, "2  (decimal places)"},
        {'.', 2, "2  (decimal places with trailing zeros)"},
        {'U', 99, "(None)"},
    };
    for (const auto& c : cases) {
        char out[64];
        number_format_describe(c.letter, c.precision, out);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace

// PARALLEL turns the text along the dimension line so that it reads from
// left to right or upwards, whichever way the points were given.
TEST_F(DimCmdTest, ParallelTextReadsLeftToRightOrUpwards)
{
    const struct {
        const char* points;
        float degrees;
    } cases[] = {
        {"(0,0) (30,40)", 53.130102f},
        {"(30,40) (0,0)", 53.130102f},   // reversed: x below -sin 5 degrees
        {"(0,0) (0,-50)", 90.0f},         // x within sin 5 degrees, y negative
        {"(50,0) (0,0)", 0.0f},
    };
    for (const auto& c : cases) {
        std::vector<int> dims;
        for (zitem* it : items())
            if (it->kind >= TDISTANCE && it->kind <= TDIAMETER)
                dims.push_back(it->line);
        for (int line : dims)
            section_delete_line(doc_->root, line);
        ASSERT_EQ(run((std::string("DIStance ") + c.points + " PARALLEL").c_str()), "") << c.points;
        const zdimitem* d = only_dim();
        ASSERT_NE(d, nullptr);
        EXPECT_NEAR(d->place.angle * 180.0 / geom_pi, c.degrees, 1e-3) << c.points;
    }
}
