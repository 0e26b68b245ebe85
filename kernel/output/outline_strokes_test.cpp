// Single-stroke tool paths: a small dot becomes one inward loop, a bar of
// facing edges its centre line, edges too far apart nothing, and bridge
// lines never reach the output.

#include "kernel/output/outline_strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Googletest cases that feed small hand-made geometry to the stroke output code and compare the
// resulting items with coordinates worked out by hand. The base fixture owns an input and a result
// item list and frees both after a test; derived fixtures add a region tree, or a contour list
// with an outline tree, and release those before handing over to the base. Table-driven tests run
// several cases in one body, so they empty the shared lists at the top of a case. The later groups
// call single passes directly (merging pieces, joining, removing, extending and trimming strokes),
// while others run the whole path through outline_items or outline_text_items.
class OutlineStrokesTest : public ::testing::Test {
protected:
    // Runs once per suite, and derived fixtures inherit it. The plain TEST cases have no fixture
    // and therefore call kernel_start_once themselves.
    static void SetUpTestSuite() { kernel_start_once(); }
    void TearDown() override
    {
        // Several tests free a list and then fill it again through add(), which walks until it
        // meets null, so the pointer has to be null after the free.
        itemlist_free(&in_);
        itemlist_free(&out_);
    }
    // Takes the item over and appends it at the tail, so list order is call order; the join stage
    // test relies on that when it reads the second item through in_->link. Walking the address of
    // each link lets an empty list take the same path as a filled one.
    void add(zitem* it)
    {
        // Exactly one item is appended: anything still chained behind it would be cut off here, so
        // a chain has to be added item by item.
        it->link = nullptr;
        zitem** slot = &in_;
        while (*slot)
            slot = &(*slot)->link;
        *slot = it;
    }
    void rect(float x0, float y0, float x1, float y1, int16_t type = 1)
    {
        const zcoord_tag p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        // The index modulo 4 makes the last side end at the first corner, so the four separate
        // lines form a closed loop, counter-clockwise when x1 > x0 and y1 > y0.
        for (int i = 0; i < 4; ++i)
            add(item_new_line_typed(&p[i], &p[(i + 1) % 4], type, 2));
    }
    // Collects pointers, not copies, so the result is usable only until out_ is freed.
    std::vector<zitem*> out() const
    {
        std::vector<zitem*> v;
        for (zitem* it = out_; it; it = it->link)
            v.push_back(it);
        return v;
    }
    zitem* in_ = nullptr;
    zitem* out_ = nullptr;
};

TEST_F(OutlineStrokesTest, ADotBecomesOneLoopInsetByHalfAWidth)
{
    const float w = 0.5f;
    zitem* a = nullptr;
    item_new(&a, TLINE);
    seg_full_circle(&item_as_line(a)->seg, 10, 10, w);   // diameter 2 w
    a->type = 1;
    add(a);
    out_ = outline_items(w, in_);
    // Stops the test on an empty result, because front() and back() further down are undefined on
    // an empty vector.
    ASSERT_FALSE(out().empty());
    for (zitem* it : out()) {
        EXPECT_EQ(it->type, STROKE_TYPE);
        EXPECT_EQ(it->pointage, 0);
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        // The circle has radius w = 0.5, and moving the path inward by half a width leaves 0.5 -
        // 0.25 = 0.25, which is 0.5 * w.
        EXPECT_NEAR(std::hypot(s.x - 10, s.y - 10), 0.5 * w, 0.01);
    }
    zcoord_tag first{}, last{}, dummy{};
    item_end_points(out().front(), &first, &dummy);
    item_end_points(out().back(), &dummy, &last);
    EXPECT_NEAR(first.x, last.x, 0.005);   // closed
    EXPECT_NEAR(first.y, last.y, 0.005);
}

TEST_F(OutlineStrokesTest, FacingEdgesGiveTheirCentreLineUnlessTooFarApart)
{
    const float w = 1.0f;
    const struct {
        float gap;
        bool centre;
    } cases[] = {{2.0f, true}, {3.5f, false}};
    for (const auto& c : cases) {
        itemlist_free(&in_);
        itemlist_free(&out_);
        // A bar 40 long whose long edges lie c.gap apart. With w = 1 a gap of 2 has its centre
        // line at y = 1, while 3.5 is already too wide to be covered by one stroke.
        rect(0, 0, 40, c.gap);
        const zcoord_tag b0{0, -1}, b1{40, -1};
        add(item_new_line_typed(&b0, &b1, 99, 0));   // a bridge line, never taken
        out_ = outline_items(w, in_);
        bool found = false;
        for (zitem* it : out()) {
            EXPECT_NE(it->type, 99);
            const zgeomline_tag& s = item_as_line(it)->seg;
            // Both ends must lie at half the gap, in either direction of travel. Asking for more
            // than 30 of the 40 units leaves room for shortened ends but keeps small leftovers
            // from passing as the centre line.
            if (std::fabs(s.start.y - c.gap / 2) < 0.01f && std::fabs(s.end.y - c.gap / 2) < 0.01f &&
                std::fabs(s.end.x - s.start.x) > 30)
                found = true;
        }
        EXPECT_EQ(found, c.centre) << c.gap;
        // For the wide bar a missing centre line is not enough: no other item may come out either.
        if (!c.centre) {
            EXPECT_TRUE(out().empty()) << c.gap;
        }
    }
}

}  // namespace

// ---- Crossings of a region and etch codes of tool sections

#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/output/tool_etch.h"

namespace {

class RegionCrossTest : public OutlineStrokesTest {
protected:
    void TearDown() override
    {
        // Tests of this fixture may leave the region unset, so it is freed only when present.
        if (region_)
            itemtree_free(&region_);
        // An override replaces the base version, so without this call in_ and out_ would leak.
        OutlineStrokesTest::TearDown();
    }
    zitemtree* region_ = nullptr;
};

TEST_F(RegionCrossTest, CrossingsAwayFromTheEndsCountShortLinesNever)
{
    // A square 0..10; the region tree takes the items over.
    rect(0, 0, 10, 10);
    region_ = section_node_new("R");
    for (zitem* it = in_; it;) {
        // The successor is saved first because the link is cleared next and the insert receives
        // the address of the loop variable. Clearing the link hands the items over one at a time.
        zitem* next = it->link;
        it->link = nullptr;
        itemtree_insert_item(nullptr, &it, region_);
        it = next;
    }
    // The tree owns the lines now; leaving in_ set would make TearDown free them a second time.
    in_ = nullptr;
    // at_x is compared only where a crossing is expected, so its 0 in the other rows means
    // nothing. The last row does pass through x = 10, but its length of 0.1 is below twice the
    // margin, 0.12, so it does not count.
    const struct {
        float x0, y0, x1, y1, margin;
        bool crosses;
        float at_x;
    } cases[] = {
        {5, 5, 15, 5, 0.1f, true, 10},    // leaves through the right side
        {-5, 5, 15, 5, 0.1f, true, 0},    // two crossings: the one nearer the start
        {2, 2, 8, 8, 0.1f, false, 0},     // inside
        {5, 5, 10, 5, 0.1f, false, 0},    // ends on the side
        {9.95f, 5, 10.05f, 5, 0.06f, false, 0},   // no longer than twice the margin
    };
    for (const auto& c : cases) {
        const zcoord_tag p{c.x0, c.y0}, q{c.x1, c.y1};
        zitem* l = item_new_line_typed(&p, &q, 1, 0);
        zcoord_tag at{};
        EXPECT_EQ(line_crosses_region(l, region_, c.margin, &at), c.crosses) << c.x0 << " " << c.x1;
        if (c.crosses) {
            EXPECT_NEAR(at.x, c.at_x, 1e-3);
        }
        item_free(&l);
    }
}

// The reference points at the inner section "IN", yet the expected code follows from the section
// directly below the root. "FSTRIPS" yields 18 and not the 178 of "FSTRIP", so a name must match
// as a whole, and "X" shows that class 9 gives 107 without a known name. A reference to the root
// itself gives ETCH_DIE.
TEST(ToolEtchCode, TheTopLevelSectionNamesTheTool)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    doc->root = section_node_new("");
    const struct {
        const char* name;
        int cls;
        int16_t code;
    } cases[] = {{"DIE", 0, 18},     {"FSTRIP", 0, 178}, {"MSTRIP", 0, 193}, {"GUILL", 0, 197},
                 {"BLANK", 0, 201},  {"COUNTER", 0, 107}, {"X", 9, 107},     {"FSTRIPS", 0, 18}};
    // The top sections pile up under the same root from case to case, so each is inserted with its
    // own number: 100, 200, 300 and so on.
    int line = 100;
    for (const auto& c : cases) {
        zitemtree* top = section_node_new(c.name);
        section_name_insert(top, c.name, line, doc->root);
        top->header->sclass = static_cast<int16_t>(c.cls);
        zitemtree* inner = section_node_new("IN");
        section_name_insert(inner, "IN", 100, top);
        zitemref ref{};
        itemref_init(doc, inner, &ref);
        EXPECT_EQ(tool_etch_code(&ref), c.code) << c.name;
        line += 100;
    }
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    EXPECT_EQ(tool_etch_code(&root), ETCH_DIE);
    doc_free(doc);
}

}  // namespace

namespace {

// Adds nothing to the base; the separate class gives these tests their own suite name while
// reusing the lists and add().
class PiecesMergeTest : public OutlineStrokesTest {};

TEST_F(PiecesMergeTest, CollinearPiecesMergeAsTheMarginGrows)
{
    const float x = 1.0f;
    const struct {
        float gap;
        size_t pieces;
    } cases[] = {{0.02f, 1}, {0.5f, 1}, {0.8f, 2}};
    for (const auto& c : cases) {
        itemlist_free(&in_);
        // The second piece begins at 5 + gap on the same axis. Gaps of 0.02 and 0.5 are bridged
        // into one line from 0 to 10, while 0.8 leaves both pieces.
        const zcoord_tag a{0, 0}, b{5, 0}, d{5 + c.gap, 0}, f{10, 0};
        add(item_new_line_typed(&a, &b, 18, 0));
        add(item_new_line_typed(&d, &f, 18, 0));
        // The two flags are, in order, the join stage and the end check; both are off here. The
        // list goes in by address because it is changed in place.
        outline_pieces_merge(x, nullptr, false, false, &in_);
        size_t n = 0;
        for (zitem* it = in_; it; it = it->link)
            ++n;
        EXPECT_EQ(n, c.pieces) << c.gap;
        if (n == 1) {
            const zgeomline_tag& s = item_as_line(in_)->seg;
            EXPECT_NEAR(s.start.x, 0, 1e-4) << c.gap;
            EXPECT_NEAR(s.end.x, 10, 1e-4) << c.gap;
        }
    }
}


TEST_F(PiecesMergeTest, TheListsOwnEndsMustLieOnTheCarrierUnderTheEndCheck)
{
    // The second piece sits 0.12 x off the first one's carrier: within the
    // grown search tolerance, beyond the lateral tolerance.
    for (bool check : {false, true}) {
        // The same two pieces are rebuilt for both runs, so only the end check can account for the
        // different count.
        itemlist_free(&in_);
        const zcoord_tag a{0, 0}, b{10, 0}, d{10.2f, 0.12f}, f{12, 0.12f};
        add(item_new_line_typed(&a, &b, 18, 0));
        add(item_new_line_typed(&d, &f, 18, 0));
        outline_pieces_merge(1.0f, nullptr, false, check, &in_);
        EXPECT_EQ(itemlist_count(in_), check ? 2 : 1) << check;
    }
}

TEST_F(PiecesMergeTest, AShortPieceFitsThePiecesOnlyWithinTheLateralTolerance)
{
    // x = 1: a longer piece of length 1 (not over 2 x) takes the three-point
    // fit. Its points lie in line, and the other piece must lie within h of
    // that line: h grows from 0.015 to at most 0.085, so 0.01 off merges at
    // once and 0.1 off (within the grown search tolerance 2.4 h) never does.
    const struct {
        float off;
        size_t pieces;
    } cases[] = {{0.01f, 1}, {0.1f, 2}};
    for (const auto& c : cases) {
        itemlist_free(&in_);
        // The gap along the line is only 0.01, so the sideways offset decides. At 0.1 the second
        // piece is inside the widest search tolerance, 2.4 * 0.085 = 0.204, but outside the
        // lateral limit of 0.085.
        const zcoord_tag a{0, 0}, b{1, 0}, d{1.01f, c.off}, f{1.5f, c.off};
        add(item_new_line_typed(&a, &b, 18, 0));
        add(item_new_line_typed(&d, &f, 18, 0));
        outline_pieces_merge(1.0f, nullptr, false, false, &in_);
        ASSERT_EQ(itemlist_count(in_), c.pieces) << c.off;
        if (c.pieces == 1) {
            const zgeomline_tag& s = item_as_line(in_)->seg;
            EXPECT_NEAR(s.start.x, 0, 1e-4);
            EXPECT_NEAR(s.end.x, 1.5f, 1e-4);
        }
    }
}

TEST_F(PiecesMergeTest, TheJoinStageClosesGapsAndDropsPiecesInsideALongerOne)
{
    const zcoord_tag a{0, 0}, b{10, 0};
    const zcoord_tag bend0{10.3f, 0}, bend1{13, 1.5f};   // leaves the carrier after a small gap
    const zcoord_tag in0{3, 0.03f}, in1{5, 0.03f};       // lies along the first piece
    for (bool join : {false, true}) {
        itemlist_free(&in_);
        add(item_new_line_typed(&a, &b, 18, 0));
        add(item_new_line_typed(&bend0, &bend1, 18, 0));
        add(item_new_line_typed(&in0, &in1, 18, 0));
        outline_pieces_merge(1.0f, nullptr, join, false, &in_);
        // Has to be an ASSERT: the lines below dereference the first and the second item. With the
        // join stage on, the piece from 3 to 5 has gone, which leaves two.
        ASSERT_EQ(itemlist_count(in_), join ? 2 : 3) << join;
        const zgeomline_tag& l = item_as_line(in_)->seg;
        const zgeomline_tag& bend = item_as_line(in_->link)->seg;
        // The gap from 10 to 10.3 closes at its middle, (10 + 10.3) / 2 = 10.15, so both pieces
        // move. Without the join stage both ends keep their places.
        EXPECT_NEAR(l.end.x, join ? 10.15f : 10, 1e-4);
        EXPECT_NEAR(bend.start.x, join ? 10.15f : 10.3f, 1e-4);
    }
}

}  // namespace

// ---- The stroke passes: joining, short strokes, extending and trimming ends

#include "kernel/contour/contour.h"
#include "kernel/contour/loop_classify.h"

namespace {

// Builds one contour from start and end pairs, in the given order. Nothing checks that successive
// lines meet. The callers pass the contour straight to contourlist_append, and the fixture frees
// it with list_.
zcontour* contour_of(std::vector<std::pair<zcoord_tag, zcoord_tag>> lines)
{
    zcontour* c = contour_new();
    for (auto& l : lines)
        itemlist_concat(item_new_line_typed(&l.first, &l.second, STROKE_TYPE, 0), &c->items);
    return c;
}

// Whether each item of the chain starts where the previous one ends.
bool connected(const zitem* chain)
{
    // An empty chain or a single item counts as connected. The test is directional: two items that
    // touch but run against each other fail.
    for (const zitem* it = chain; it && it->link; it = it->link) {
        zcoord_tag s{}, e{}, s2{}, e2{};
        item_end_points(it, &s, &e);
        item_end_points(it->link, &s2, &e2);
        if (std::hypot(e.x - s2.x, e.y - s2.y) > 0.01f)
            return false;
    }
    return true;
}

class StrokePassTest : public OutlineStrokesTest {
protected:
    void TearDown() override
    {
        contourlist_free(&list_);
        if (outline_)
            itemtree_free(&outline_);
        OutlineStrokesTest::TearDown();
    }
    // The outline tree of the rectangles given so far.
    void build_outline() { outline_ = loop_tree_build(itemlist_copy(in_)); }
    zcontour* list_ = nullptr;
    zitemtree* outline_ = nullptr;
};

TEST_F(StrokePassTest, EndsThatContinueEachOtherJoinIntoOneStroke)
{
    const float w = 1.0f;
    // Two collinear strokes with a gap, and two at a right angle.
    const struct {
        zcoord_tag a0, a1, b0, b1;
    } cases[] = {
        {{0, 0}, {10, 0}, {12, 0}, {20, 0}},
        {{0, 0}, {10, 0}, {11, 1}, {11, 10}},
        {{10, 0}, {0, 0}, {12, 0}, {20, 0}},   // the first runs the other way
    };
    for (const auto& c : cases) {
        contourlist_free(&list_);
        contourlist_append(contour_of({{c.a0, c.a1}}), &list_);
        contourlist_append(contour_of({{c.b0, c.b1}}), &list_);
        // In the third case the near end of the first stroke is its start, so one stroke has to be
        // turned round before the chain can run head to tail, which connected() then verifies.
        stroke_ends_join(w, nullptr, &list_);
        ASSERT_EQ(contourlist_count(list_), 1) << c.b0.x << " " << c.b0.y;
        EXPECT_TRUE(connected(list_->items));
        for (zitem* it = list_->items; it; it = it->link)
            EXPECT_EQ(it->type, STROKE_TYPE);
    }
}

TEST_F(StrokePassTest, StraightEndsAtASharpTurnJoinAtTheCornerOfTheirExtensions)
{
    // A stroke ending at (8,10) heading +x and one starting at (10,12)
    // heading +y, inside a 20 x 20 outline: their extensions (2 w each, within
    // 10 w) meet at (10,10), inside with more than half a width to spare, so
    // the join is the sharp corner (8,10)-(10,10)-(10,12), not a blend.
    const float w = 1.0f;
    for (bool with_outline : {false, true}) {
        SCOPED_TRACE(with_outline);
        contourlist_free(&list_);
        if (outline_)
            itemtree_free(&outline_);
        itemlist_free(&in_);
        if (with_outline) {
            rect(0, 0, 20, 20);
            build_outline();
        }
        contourlist_append(contour_of({{{2, 10}, {8, 10}}}), &list_);
        contourlist_append(contour_of({{{10, 12}, {10, 18}}}), &list_);
        stroke_ends_join(w, outline_, &list_);
        ASSERT_EQ(contourlist_count(list_), 1);
        EXPECT_TRUE(connected(list_->items));
        // Collects the end point of each item in chain order. The four expected items are the
        // first stroke, (8,10) to (10,10), (10,10) to (10,12) and the second stroke, so index 1 is
        // the corner and index 3 the far end at (10,18).
        std::vector<std::pair<float, float>> ends;
        for (zitem* it = list_->items; it; it = it->link) {
            zcoord_tag s{}, e{};
            item_end_points(it, &s, &e);
            ends.push_back({e.x, e.y});
        }
        ASSERT_EQ(ends.size(), 4u);
        EXPECT_NEAR(ends[1].first, 10.0f, 1e-3);
        EXPECT_NEAR(ends[1].second, 10.0f, 1e-3);
        EXPECT_NEAR(ends[3].first, 10.0f, 1e-3);
        EXPECT_NEAR(ends[3].second, 18.0f, 1e-3);
    }
}

TEST_F(StrokePassTest, AJoinAcrossAStrokeOrTheOutlineIsBlocked)
{
    const float w = 1.0f;
    rect(-1, -5, 21, 5);
    build_outline();
    contourlist_append(contour_of({{{5, -3}, {5, 3}}}), &list_);
    const zcoord_tag inside0{0, 0}, inside1{10, 0}, out1{30, 0}, touch{5, 3};
    zitem* across = item_new_line_typed(&inside0, &inside1, STROKE_TYPE, 0);
    zitem* leaves = item_new_line_typed(&inside1, &out1, STROKE_TYPE, 0);
    zitem* to_end = item_new_line_typed(&inside0, &touch, STROKE_TYPE, 0);
    EXPECT_TRUE(join_blocked(across, outline_, list_, w, false)) << "crosses the stroke inside its item";
    // The stroke list is left out here, so only the outline, whose right side is at x = 21, can
    // block the line running to x = 30.
    EXPECT_TRUE(join_blocked(leaves, outline_, nullptr, w, false)) << "leaves the outline";
    EXPECT_FALSE(join_blocked(to_end, outline_, list_, w, false)) << "meets the stroke at its end only";
    item_free(&across);
    item_free(&leaves);
    item_free(&to_end);
}

TEST_F(StrokePassTest, AShortStrokeAlongALongerOneGoesAFarOneStays)
{
    const float w = 1.0f;
    contourlist_append(contour_of({{{0, 0}, {20, 0}}}), &list_);
    contourlist_append(contour_of({{{5, 0.5f}, {8, 0.5f}}}), &list_);   // within 0.8 w
    contourlist_append(contour_of({{{5, 3}, {8, 3}}}), &list_);         // 3 w away
    stroke_short_remove(w, &list_);
    ASSERT_EQ(contourlist_count(list_), 2);
    // The long stroke keeps its place at the head, so the next contour must be the one at y = 3;
    // the one at y = 0.5 is gone.
    EXPECT_NEAR(item_as_line(list_->next->items)->seg.start.y, 3, 1e-5);
}

TEST_F(StrokePassTest, AnEndShortOfAStrokeIsExtendedOntoIt)
{
    const float w = 1.0f;
    contourlist_append(contour_of({{{0, 0}, {0, 20}}}), &list_);
    contourlist_append(contour_of({{{10, 10}, {2, 10}}}), &list_);   // ends 2 w short of the first
    stroke_ends_extend(w, nullptr, &list_);
    // Extending moves an end but does not merge: the two strokes stay separate contours, and the
    // second now reaches (0,10), the middle of the first.
    ASSERT_EQ(contourlist_count(list_), 2);
    zcoord_tag s{}, e{};
    chain_end_points(list_->next->items, &s, &e);
    EXPECT_NEAR(e.x, 0, 0.01);
    EXPECT_NEAR(e.y, 10, 0.01);
}

TEST_F(StrokePassTest, EndsOnTheOutlineArePulledHalfAWidthInside)
{
    const float w = 1.0f;
    rect(0, -1, 20, 1);
    build_outline();
    // Both ends lie exactly on the short sides of the 20 by 2 bar, so trimming by half a width
    // should leave 0.5 to 19.5.
    contourlist_append(contour_of({{{0, 0}, {20, 0}}}), &list_);
    contourlist_append(contour_of({{{5, 0.5f}, {5.3f, 0.5f}}}), &list_);   // shorter than 0.7 w: goes
    stroke_ends_trim(w, outline_, &list_);
    ASSERT_EQ(contourlist_count(list_), 1);
    zcoord_tag s{}, e{};
    chain_end_points(list_->items, &s, &e);
    EXPECT_NEAR(s.x, 0.5f * w, 0.01);
    EXPECT_NEAR(e.x, 20 - 0.5f * w, 0.01);
}

TEST_F(StrokePassTest, AnLShapedBarBecomesOneConnectedStrokeInsideTheOutline)
{
    const float w = 1.0f;
    // Both arms are 2 wide, so their centre lines are y = 1 and x = 1, and the stroke's free ends
    // belong at (19.5, 1) and (1, 19.5).
    const zcoord_tag p[6] = {{0, 0}, {20, 0}, {20, 2}, {2, 2}, {2, 20}, {0, 20}};
    for (int i = 0; i < 6; ++i)
        add(item_new_line_typed(&p[i], &p[(i + 1) % 6], 1, 0));
    out_ = outline_items(w, in_);
    ASSERT_FALSE(out().empty());
    EXPECT_TRUE(connected(out_));
    zcoord_tag s{}, e{};
    chain_end_points(out_, &s, &e);
    // One stroke from one arm's end to the other's, half a width inside.
    const float ends[2][2] = {{s.x, s.y}, {e.x, e.y}};
    // The direction of the stroke is left open, so either end may match either arm.
    for (const auto& q : ends) {
        const bool right = std::fabs(q[1] - 1) < 0.05f && std::fabs(q[0] - (20 - 0.5f * w)) < 0.05f;
        const bool top = std::fabs(q[0] - 1) < 0.05f && std::fabs(q[1] - (20 - 0.5f * w)) < 0.05f;
        EXPECT_TRUE(right || top) << q[0] << " " << q[1];
    }
}

}  // namespace

// ---- Texts as etch paths

#include <cstring>

#include "kernel/core/textchain.h"
#include "kernel/output/text_strokes.h"
#include "kernel/ruletypes/text_measure.h"
#include <algorithm>

namespace {

// Stand-in built-in glyph: one upright stroke of one glyph unit.
bool bar_glyph(int code, zitem** glyph, float* left, float* right)
{
    // Codes up to 32, the space included, give no glyph and a false result, but left and right are
    // set for them as well.
    const zcoord_tag a{0, 0}, b{0, 1};
    *glyph = code > 32 ? item_new_line_typed(&a, &b, 1, 0) : nullptr;
    *left = 0;
    *right = 1;
    return *glyph != nullptr;
}

zitem* plain_text(const char* s, float x, float y, float size, int16_t line)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    it->line = line;
    it->font = 57;   // no such font: the built-in strokes
    t->size = size;
    t->pos = {x, y};
    t->expansion = 1;
    textblk_new(s, static_cast<int>(std::strlen(s)), &t->text);
    return it;
}

TEST(OutlineTextItems, TextsGiveTheirStrokesCodedAndMirroredAboutTheirMiddle)
{
    kernel_start_once();
    zdoc_tag* doc = doc_new();
    doc->root = section_node_new("");
    // The glyph source is set globally, so it is put back to null at the end of the test to keep
    // the bar glyph out of other tests.
    text_strokes_set_builtin_glyphs(bar_glyph);
    const struct {
        int16_t line;
        bool from_line, mirror;
        int16_t type;
    } cases[] = {{100, false, false, 42}, {30005, true, false, 5}, {100, true, false, 42}, {100, false, true, 42}};
    zsize_tag plain_box{};
    for (const auto& c : cases) {
        zitem* bridge = nullptr;
        const zcoord_tag a{0, -5}, b{50, -5};
        bridge = item_new_line_typed(&a, &b, 99, 0);
        zitem* in = plain_text("LT", 10, 10, 9.144f, c.line);
        in->link = bridge;
        zitem* out = outline_text_items(doc, in, 3, 42, c.mirror, c.from_line);
        EXPECT_NE(out, nullptr);
        // Starts inside out so that the first line sets the limits. Only the x extent is
        // collected, as the mirroring is checked in x alone.
        zsize_tag box{1e9f, -1e9f, 1e9f, -1e9f};
        for (zitem* it = out; it; it = it->link) {
            EXPECT_EQ(it->type, c.type);
            EXPECT_EQ(it->pointage, 0);
            // The bridge line lies at y = -5 and the text at y = 10, so a start above -1 tells
            // them apart; items other than lines pass through the substituted 0.
            EXPECT_GT(it->kind == TLINE ? item_as_line(it)->seg.start.y : 0.0f, -1.0f) << "no bridge line";
            if (it->kind == TLINE) {
                const zgeomline_tag& s = item_as_line(it)->seg;
                box.xmin = std::min({box.xmin, s.start.x, s.end.x});
                box.xmax = std::max({box.xmax, s.start.x, s.end.x});
            }
        }
        if (!c.mirror) {
            plain_box = box;
        } else {
            // Mirrored about the box middle across the baseline: the extent
            // moves to the other side of the text's middle.
            zitem* probe = plain_text("LT", 10, 10, 9.144f, 100);
            plottext_measure(doc, item_as_text(probe));
            const float mid = 10 + item_as_text(probe)->width / 2;
            item_free(&probe);
            // Mirroring sends x to 2 * mid - x, which swaps the sides: the new minimum comes from
            // the old maximum and the other way round.
            EXPECT_NEAR(box.xmin, 2 * mid - plain_box.xmax, 1e-3);
            EXPECT_NEAR(box.xmax, 2 * mid - plain_box.xmin, 1e-3);
        }
        itemlist_free(&out);
    }
    text_strokes_set_builtin_glyphs(nullptr);
    doc_free(doc);
}

}  // namespace

namespace {

TEST_F(OutlineStrokesTest, ABentBarGivesACentreArcBetweenItsEdges)
{
    const float w = 1.0f;
    // A quarter ring between radii 10 and 12 about the origin.
    const zcoord_tag o0{12, 0}, o1{0, 12}, i0{0, 10}, i1{10, 0};
    zitem* outer = item_new_line_typed(&o0, &o1, 1, 0);
    // The items start out as straight lines and are bent here. The outer edge sweeps +90 degrees
    // and the inner one -90, so with the two straight ends the four items run round the ring as
    // one loop.
    arc_from_chord(&item_as_line(outer)->seg, &o0, &o1, static_cast<float>(M_PI / 2));
    zitem* inner = item_new_line_typed(&i0, &i1, 1, 0);
    arc_from_chord(&item_as_line(inner)->seg, &i0, &i1, static_cast<float>(-M_PI / 2));
    add(outer);
    add(item_new_line_typed(&o1, &i0, 1, 0));
    add(inner);
    add(item_new_line_typed(&i1, &o0, 1, 0));
    out_ = outline_items(w, in_);
    ASSERT_FALSE(out().empty());
    bool arc = false;
    for (zitem* it : out()) {
        zcoord_tag s{}, e{}, m{};
        item_end_points(it, &s, &e);
        // The middle is checked too because end points alone would let a chord pass: a straight
        // line across the whole quarter has its middle at 11 * cos 45° = 7.78 from the origin, not
        // 11.
        item_mid_point(it, &m);
        for (const zcoord_tag& p : {s, e, m})
            EXPECT_NEAR(std::hypot(p.x, p.y), 11, 0.02) << p.x << " " << p.y;
        // At least one true arc is required, since a run of short chords could stay within 0.02 of
        // radius 11 and satisfy the distance checks.
        arc = arc || item_as_line(it)->seg.radius > 0;
    }
    EXPECT_TRUE(arc);
}

}  // namespace
