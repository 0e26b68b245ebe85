// The drag tool's snap engine on small scenes: the choice between ends,
// crossings and centres with its tie rules, the pick between lines and
// construction lines, expressions over snap marks, the marks made at rested
// points and level with item ends, the acquired arcs, and a brute-force model
// of the choice on random scenes of lines and arcs.

#include "kernel/draw/snap_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/snap_handles.h"
#include "kernel/draw/snap_marks.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/messages.h"
#include "kernel/draw/reflist.h"

namespace {

constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};
constexpr uint32_t OPTS = 0xF600;
constexpr uint32_t OPTS2 = 14;

class SnapEngine : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        snap_tracking_reset();
        snap_view_extent_set(zsize_tag{-50, 150, -50, 150});
        snapresult_init(&res_);
    }
    void TearDown() override
    {
        snapresult_clear(&res_);
        snap_view_extent_set(zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi});
        DrawCmdTest::TearDown();
    }
    void snap(float x, float y, float tol = 0.5f, uint32_t opts = OPTS, uint32_t opts2 = OPTS2)
    {
        zitemref root{};
        itemref_init(doc_, doc_->root, &root);
        zseldata f{};
        filter_init(&f);
        snap_run(&res_, &root, &f, 0, kIdentity, {x, y}, tol, opts, opts2, false, false);
        filter_reset(&f);
    }
    void put_conline(int line, float px, float py, float vx, float vy)
    {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        it->line = static_cast<int16_t>(line);
        it->mode = 0;
        item_as_conline(it)->point = {px, py};
        item_as_conline(it)->vector = {vx, vy};
        itemtree_insert_item(doc_, &it, doc_->root);
    }
    static zgeomline_tag line_geom(float x0, float y0, float x1, float y1)
    {
        zgeomline_tag g{};
        zcoord_tag a{x0, y0}, b{x1, y1};
        seg_set_line(&g, &a, &b);
        return g;
    }
    std::vector<std::string> mark_texts()
    {
        std::vector<std::string> out;
        for (zsnapmark* m = view_.snapmarks; m; m = m->next) {
            char t[SNAP_TEXT_MAX];
            int16_t len = 0;
            textblk_get_max(m->text, t, SNAP_TEXT_MAX - 1, &len);
            out.emplace_back(t, size_t(len));
        }
        return out;
    }
    int arc_count() { return refitem_count(view_.snap_arcs); }

    zsnapresult res_{};
};

TEST_F(SnapEngine, NothingNearGivesTheCoordinatesOnlyWhenAsked)
{
    struct {
        float unit;
        uint32_t opts, opts2;
        const char* expr;
        bool snapped;
    } cases[] = {
        {1.0f, OPTS | 0x100, OPTS2 | 1, "COORD(3.2500*#M,-1.5000*#M)", true},
        {25.4f, OPTS | 0x100, OPTS2 | 1, "COORD(0.12795*#I,-0.05906*#I)", true},
        {1.0f, OPTS, OPTS2 | 1, "COORD(3.2500*#M,-1.5000*#M)", false},
        {1.0f, OPTS | 0x100, OPTS2, "COORD(3.2500*#M,-1.5000*#M)", false},
    };
    for (const auto& c : cases) {
        doc_->unit = c.unit;
        snap(3.25f, -1.5f, 0.5f, c.opts, c.opts2);
        EXPECT_STREQ(res_.expr, c.expr);
        EXPECT_EQ(res_.snapped != 0, c.snapped) << c.expr;
        EXPECT_EQ(res_.hit, 0);
    }
}

TEST_F(SnapEngine, AnEndBeatsACrossingLessThanTheToleranceNearer)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 9.99f, -5, 9.99f, 3);
    // The crossing (9.99, 0) is 0.003 nearer than the end (10, 0).
    snap(9.9935f, 0.0f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "END(:,1)");
    EXPECT_PT(res_.point, 10.0f, 0.0f);
    // 0.008 nearer, the crossing wins.
    snap(9.9885f, 0.0f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "INTER((:,1),(:,2))");
}

TEST_F(SnapEngine, ALineWinsOverAConstructionLineAtNearlyOneDistance)
{
    put_conline(100, 0, 1.0f, 1, 0);
    put_line(200, -10, 1.02f, 10, 1.02f);
    snap(0.0f, 1.2f, 0.5f, 0xF000, 0);   // picking only
    ASSERT_TRUE(res_.hit);
    EXPECT_STREQ(res_.hit_ref, "(:,2)");
    ASSERT_NE(res_.hit_item, nullptr);
    EXPECT_EQ(res_.hit_item->kind, TLINE);
}

// Nothing picked: the result still carries the last candidate without a
// mark when every such candidate is construction-like, even with a mark
// farther out at the end of the list.
TEST_F(SnapEngine, AnUnpickedResultCarriesTheLastCandidateWithoutAMark)
{
    put_conline(100, 0, 1.0f, 1, 0);
    snapmark_add(nullptr, line_geom(-5, 1.45f, 95, 1.45f), {-5, 1.45f}, false, "CONY(END(:,3))");
    snap(0.0f, 1.2f, 0.5f, 0xC000, 0);   // straight lines and arcs only
    EXPECT_EQ(res_.hit, 0);
    ASSERT_NE(res_.hit_item, nullptr);
    EXPECT_EQ(res_.hit_item->kind, TCONLINE);
}

TEST_F(SnapEngine, CrossingsWithMarksNameTheirCarriers)
{
    put_line(100, 0, 0, 0, 15);   // vertical design line
    snapmark_add(nullptr, line_geom(-5, 10, 95, 10), {-5, 10}, false, "CONY(END(:,3))");
    snap(0.1f, 10.1f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_PT(res_.point, 0.0f, 10.0f);
    std::string e = res_.expr;
    EXPECT_EQ(e.rfind("CINTER(", 0), 0u) << e;
    EXPECT_NE(e.find("CON(:,1)"), std::string::npos) << e;
    EXPECT_NE(e.find("CONY(END(:,3))"), std::string::npos) << e;
}

TEST_F(SnapEngine, BoxedItemsMeasureToTheirBoxAndArrowsToTheirShaft)
{
    zitem* mask = nullptr;
    item_new(&mask, TMASK);
    item_as_mask(mask)->origin = {10, 10};   // 4 along x, 2 across, about its origin
    item_as_mask(mask)->direction = {1, 0};
    item_as_mask(mask)->length1 = 4;
    item_as_mask(mask)->length2 = 2;
    zitem* image = nullptr;
    item_new(&image, TIMAGE);
    zimageitem* im = item_as_image(image);
    im->corners[0] = {0, 0}, im->corners[1] = {6, 0}, im->corners[2] = {0, 3}, im->corners[3] = {6, 3};
    im->corners_set = 1;
    zitem* placed = nullptr;   // 254 pixels at 254 dpi: 25.4 x 12.7, placed at (100, 50)
    item_new(&placed, TIMAGE);
    zimageitem* pl = item_as_image(placed);
    pl->pixels = {254, 127};
    pl->dpi = {254, 254};
    pl->placement = kIdentity;
    pl->placement.tx = 100;
    pl->placement.ty = 50;
    zitem* win = nullptr;
    item_new(&win, TFILEWIN);
    item_as_filewin(win)->window = {2, 1, 8, 5};
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    item_as_arrow(arrow)->start = {0, 0};
    item_as_arrow(arrow)->end = {10, 0};
    zitem* bent = item_copy(arrow);
    item_as_arrow(bent)->sweep = float(M_PI);   // a half circle of radius 5 about (5, 0)
    struct {
        const char* what;
        const zitem* item;
        zcoord_tag at;
        float want;
    } cases[] = {
        {"mask inside", mask, {11.5f, 10.5f}, 0},
        {"mask beside its long edge", mask, {10, 12.5f}, 1.5f},
        {"mask off a corner", mask, {15, 15}, 5},
        {"picture inside", image, {3, 1}, 0},
        {"picture to the right", image, {8, 1}, 2},
        {"placed picture inside", placed, {110, 45}, 0},
        {"placed picture above", placed, {110, 53}, 3},
        {"file window inside", win, {5, 3}, 0},
        {"file window below", win, {5, -1}, 2},
        {"straight arrow", arrow, {4, 2}, 2},
        {"straight arrow past its tip", arrow, {13, 4}, 5},
        {"bent arrow about its centre", bent, {5, 0}, 5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(snap_item_distance(c.item, c.at), c.want, 1e-4) << c.what;
    for (zitem* it : {mask, image, placed, win, arrow, bent}) item_free(&it);
}

// A bezier is measured to its nearest point: a straight one from (0, 0) to
// (30, 0) lies 2 below (15, 2) and 5 left of (35, 0) past its end.
TEST_F(SnapEngine, ABezierIsMeasuredToItsNearestPoint)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {10, 0};
    b->control2 = {20, 0};
    b->end = {30, 0};
    EXPECT_NEAR(snap_item_distance(it, {15, 2}), 2.0f, 0.01f);
    EXPECT_NEAR(snap_item_distance(it, {35, 0}), 5.0f, 0.01f);
    item_free(&it);
}

TEST_F(SnapEngine, OptionBitsDecideWhichKindsArePicked)
{
    zitem* win = nullptr;
    item_new(&win, TFILEWIN);
    win->line = 100;
    item_as_filewin(win)->window = {0, 0, 10, 6};
    itemtree_insert_item(doc_, &win, doc_->root);
    zitem* mask = nullptr;
    item_new(&mask, TMASK);
    mask->line = 200;
    item_as_mask(mask)->origin = {30, 3};
    item_as_mask(mask)->direction = {1, 0};
    item_as_mask(mask)->length1 = 4;
    item_as_mask(mask)->length2 = 2;
    itemtree_insert_item(doc_, &mask, doc_->root);
    struct {
        zcoord_tag at;
        uint32_t opts;
        const char* hit;   // null: nothing picked
    } cases[] = {
        {{5, 3}, 0x20000, "(:,1)"},
        {{5, 3}, 0xF000, nullptr},
        {{30, 3}, 0xFFFFF & ~0x2u, nullptr},   // masks are never picked
    };
    for (const auto& c : cases) {
        snap(c.at.x, c.at.y, 0.5f, c.opts, 0);
        if (c.hit) {
            EXPECT_EQ(res_.hit, 1) << c.opts;
            EXPECT_STREQ(res_.hit_ref, c.hit);
            ASSERT_NE(res_.hit_item, nullptr);
            EXPECT_EQ(res_.hit_item->kind, TFILEWIN);
        } else {
            EXPECT_EQ(res_.hit, 0) << c.opts;
        }
    }
}

// Places `placed` in `parent` as line `line`, shifted by (tx, ty); `name` is the
// ten-character section name.
void place_doc(zitemtree* parent, int line, const char* name, float tx, float ty, zdoc_tag* placed)
{
    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(line);
    std::memcpy(item_as_section(sec)->name, name, 10);
    item_as_section(sec)->placement = kIdentity;
    item_as_section(sec)->placement.tx = tx;
    item_as_section(sec)->placement.ty = ty;
    section_place_doc(sec, parent, placed);
    item_free(&sec);
    placed->use_count++;
}

TEST_F(SnapEngine, APickInsideAnEntrySectionNamesTheOutermostEntry)
{
    // OUT (class 950) at line 3 holds IN (class 750) at line 1 with a line.
    zitemtree* out = add_section(doc_->root, "OUT", 300, 950);
    zitemtree* in = add_section(out, "IN", 100, 750);
    put_line_in(in, 100, 0, 0, 10, 0);
    snap(5, 0.1f, 0.5f, 0x2, 0);
    EXPECT_EQ(res_.hit, 1);
    EXPECT_STREQ(res_.hit_ref, "(:,3)");
    ASSERT_NE(res_.hit_item, nullptr);
    EXPECT_EQ(res_.hit_item->kind, TSECTION);
    // With its own bit as well the pick still names the entry; without the
    // option the line is picked by its own bit only.
    snap(5, 0.1f, 0.5f, 0x8002, 0);
    EXPECT_STREQ(res_.hit_ref, "(:,3)");
    snap(5, 0.1f, 0.5f, 0x8000, 0);
    EXPECT_STREQ(res_.hit_ref, "(:OUT:IN,1)");
    snap(5, 0.1f, 0.5f, 0x4000, 0);
    EXPECT_EQ(res_.hit, 0);
}

TEST_F(SnapEngine, ALineOfAPictureFrameStandsForItsPicture)
{
    // A frame (class 992) holds a picture at line 1 and its outline (class 991) at line 2.
    zitemtree* frame = add_section(doc_->root, "PIC", 500, 992);
    zitem* image = nullptr;
    item_new(&image, TIMAGE);
    image->line = 100;
    zimageitem* im = item_as_image(image);
    im->corners[0] = {0, 0}, im->corners[1] = {6, 0}, im->corners[2] = {0, 3}, im->corners[3] = {6, 3};
    im->corners_set = 1;
    itemtree_insert_item(doc_, &image, frame);
    zitemtree* outline = add_section(frame, "OUTL", 200, 991);
    put_line_in(outline, 100, -1, -1, 7, -1);
    snap(3, -1.1f, 0.5f, 0x10, 0);
    EXPECT_EQ(res_.hit, 1);
    EXPECT_STREQ(res_.hit_ref, "(:,5)");
    ASSERT_NE(res_.hit_item, nullptr);
    EXPECT_EQ(res_.hit_item->kind, TIMAGE);
    // The picture itself is named by the line before its frame's outline.
    zsnapcand c{};
    itemref_init(doc_, frame, &c.ref);
    snap_ref_path(&c.ref, &c.path);
    c.item = item_copy(items_of(frame)[0]);
    c.line = c.item->line;
    char text[SNAP_TEXT_MAX];
    ASSERT_TRUE(snap_candidate_text(c, text));
    EXPECT_STREQ(text, "(:PIC,0)");
    item_free(&c.item);
}

// A mark a construction left on the frame's outline entry stands for that
// entry, a section item of class 991; like the picture, it is named by the
// line before the outline's, in the handle points it offers as in its text.
TEST_F(SnapEngine, AFrameOutlineEntryIsNamedByTheLineBeforeIt)
{
    zitemtree* frame = add_section(doc_->root, "PIC", 500, 992);
    zitemtree* outline = add_section(frame, "OUTL", 200, 991);
    put_line_in(outline, 100, -1, -1, 7, -1);
    zsnapmark* m = snapmark_new();
    ASSERT_NE(m, nullptr);
    item_new(&m->marker, TCONLINE);
    m->marker->mode = 0;
    item_as_conline(m->marker)->point = {-1, -1};
    item_as_conline(m->marker)->vector = {1, 0};
    m->line = 200;
    textblk_new(":PIC", 4, &m->path);
    // Ends only (no mid points): the middle of the outline is a handle point.
    snap(3.05f, -0.95f, 0.5f, OPTS, SNAPOPT2_ENDS | SNAPOPT2_CROSSINGS);
    EXPECT_TRUE(res_.snapped);
    EXPECT_EQ(std::string(res_.expr).rfind("HANDLEPT((:PIC,1),", 0), 0u) << res_.expr;

    zsnapcand c{};
    itemref_init(doc_, frame, &c.ref);
    snap_ref_path(&c.ref, &c.path);
    c.item = section_item_from_node(outline);
    c.line = 200;
    char text[SNAP_TEXT_MAX];
    ASSERT_TRUE(snap_candidate_text(c, text));
    EXPECT_STREQ(text, "(:PIC,1)");
    item_free(&c.item);
}

TEST_F(SnapEngine, LayoutLinesArePickedThroughTheirPlacementInL1)
{
    zdoc_tag* placed = doc_open_named(doc_, "oneup.kvd");
    placed->placed = 2;
    placed->root = section_node_new("");
    zitem* line = nullptr;
    item_new(&line, TLINE);
    line->line = 100;
    zcoord_tag a{0, 0}, b{10, 0};
    seg_set_line(&item_as_line(line)->seg, &a, &b);
    itemtree_insert_item(placed, &line, placed->root);
    place_doc(add_section(doc_->root, "L1", 100, 0), 700, "ONEUP     ", 20, 0, placed);
    // The same line placed in another section is not taken.
    place_doc(add_section(doc_->root, "L2", 200, 0), 100, "ONEUP2    ", 0, 20, placed);

    snap(25, 0.1f, 0.5f, 0x10000, 0);
    EXPECT_EQ(res_.hit, 1);
    EXPECT_STREQ(res_.hit_ref, "(:L1,7)");
    ASSERT_NE(res_.hit_item, nullptr);
    EXPECT_EQ(res_.hit_item->kind, TSECTION);
    snap(5, 20.1f, 0.5f, 0x10000, 0);
    EXPECT_EQ(res_.hit, 0);
    snap(5, 20.1f, 0.5f, 0x8000, 0);
    EXPECT_EQ(res_.hit, 1);
}

// A mark as a construction command leaves it: a construction line or circle
// labelled with the path and line of the item it was made from.
void labelled_mark(int line, int mode, zcoord_tag point, zcoord_tag vector)
{
    zsnapmark* m = snapmark_new();
    ASSERT_NE(m, nullptr);
    item_new(&m->marker, TCONLINE);
    m->marker->mode = int16_t(mode);
    item_as_conline(m->marker)->point = point;
    item_as_conline(m->marker)->vector = vector;
    m->line = int16_t(line);
    textblk_new(":", 1, &m->path);
}

// A labelled mark (construction-like) is taken first; the line behind it
// farther by 0.1 x tolerance or more is no construction-line tie, but still
// an overlap tie when it is less than 0.005 farther: the shorter line wins.
// With a tolerance of 0.04 the two ties leave a gap from 0.004 to 0.005.
TEST_F(SnapEngine, ALineJustBehindALabelledMarkIsStillAnOverlapTie)
{
    put_line(100, 0, 50, 100, 50);   // the marks' item, 100 long, far away
    put_line(200, -1, 0, 1, 0);      // 2 long
    put_line(300, -1, 10, 1, 10);    // 2 long
    labelled_mark(100, 0, {-1, 0.0045f}, {1, 0});
    labelled_mark(100, 0, {-1, 10.0055f}, {1, 0});
    struct {
        float y;           // the pointer, 0.02 above a short line
        const char* ref;   // the pick
    } cases[] = {
        {0.02f, "(:,2)"},    // the line is 0.0045 farther than the mark: the shorter line
        {10.02f, "(:,1)"},   // 0.0055 farther: the mark stays
    };
    for (const auto& c : cases) {
        snap(0.0f, c.y, 0.04f, 0xF000, 0);   // picking only
        ASSERT_TRUE(res_.hit) << c.y;
        EXPECT_STREQ(res_.hit_ref, c.ref) << c.y;
    }
}

// A snap mark and an arc's centre count when they lie within the tolerance,
// the tolerance itself included (the design's items must be nearer than it).
TEST_F(SnapEngine, MarksAndArcCentresAtTheToleranceStillCount)
{
    put_line(100, 0, 0, 0, 15);   // vertical design line
    snapmark_add(nullptr, line_geom(-5, 10, 95, 10), {-5, 10}, false, "CONY(END(:,3))");
    snap(0.0f, 10.5f);            // the mark 0.5 away, the tolerance
    ASSERT_TRUE(res_.snapped);
    EXPECT_PT(res_.point, 0.0f, 10.0f);
    EXPECT_EQ(std::string(res_.expr).rfind("CINTER(", 0), 0u) << res_.expr;
    snapmark_list_free(&view_.snapmarks);

    put_arc(200, 40, 40, 5, 0.2f, 1.0f);
    snap(40.5f, 40.0f);           // the centre 0.5 away, the arc 4.5
    ASSERT_TRUE(res_.snapped);
    EXPECT_PT(res_.point, 40.0f, 40.0f);
    EXPECT_EQ(std::string(res_.expr).rfind("CENTER", 0), 0u) << res_.expr;
}

TEST_F(SnapEngine, LabelledMarksOfferTheHandlePointsOfTheirItems)
{
    zitem* win = nullptr;
    item_new(&win, TFILEWIN);
    win->line = 100;
    item_as_filewin(win)->window = {0, 0, 10, 6};
    itemtree_insert_item(doc_, &win, doc_->root);
    put_arc(200, 40, 0, 5, 0.2f, 1.0f);
    labelled_mark(100, 0, {0, 0}, {1, 0});    // along the window's bottom edge
    labelled_mark(200, 1, {40, 0}, {5, 0});   // the arc's circle
    struct {
        zcoord_tag at;
        const char* expr;
    } cases[] = {
        {{5.05f, 0.05f}, "HANDLEPT((:,1),8)"},   // the middle of the bottom edge
        {{9.95f, 0.05f}, "HANDLEPT((:,1),9)"},   // the bottom right corner
        {{40.05f, 5.1f}, "RADIAL((:,2),TOP)"},   // on the circle, off the arc
    };
    for (const auto& c : cases) {
        snap(c.at.x, c.at.y);
        EXPECT_TRUE(res_.snapped) << c.expr;
        EXPECT_STREQ(res_.expr, c.expr);
    }
    // A mark whose item is gone offers nothing and leaves no code behind.
    labelled_mark(900, 0, {0, 20}, {1, 0});
    snap(5, 20.05f);
    EXPECT_FALSE(res_.snapped);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(SnapEngine, TheArcCentreFlagFindsCentresOfArcsFarAway)
{
    put_arc(100, 0, 0, 10, 0.2f, 1.0f);
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    zseldata f{};
    filter_init(&f);
    for (bool flag : {false, true}) {
        zsnapcands cands;
        snap_candidates_collect(&root, &f, kIdentity, {0.1f, 0.1f}, 0.5f, OPTS, flag, false, &cands);
        EXPECT_EQ(cands.size(), flag ? 1u : 0u);
        if (flag) {
            zsnapresult r{};
            snapresult_init(&r);
            snap_choose_point(cands, {0.1f, 0.1f}, 0.5f, OPTS, OPTS2, &r);
            EXPECT_STREQ(r.expr, "CENTER(:,1)");
        }
        snap_candidates_free(&cands);
    }
    filter_reset(&f);
}

TEST_F(SnapEngine, LockedOverlaysAreLeftOutUnlessTheSearchIsUnlimited)
{
    doc_->kind = DOC_DESIGN;
    zitemtree* main = add_section(doc_->root, "S", 100, 0);
    zitemtree* overlay = add_section(doc_->root, "O1", 200, 0);
    put_line_in(main, 100, 0, 0, 10, 0);
    put_line_in(overlay, 100, 0, 5, 10, 5);
    var_set_real(doc_, "ZNOL", 1.0f);
    doc_->layer_locks[1] = 1;
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    zseldata f{};
    filter_init(&f);
    for (bool unlimited : {false, true}) {
        snapresult_clear(&res_);
        snap_run(&res_, &root, &f, 0, kIdentity, {5, 5.1f}, 0.5f, 0x8000, 0, false, unlimited);
        EXPECT_EQ(res_.hit, unlimited ? 1 : 0);
        if (unlimited) { EXPECT_STREQ(res_.hit_ref, "(:O1,1)"); }
        snap_run(&res_, &root, &f, 0, kIdentity, {5, 0.1f}, 0.5f, 0x8000, 0, false, unlimited);
        EXPECT_STREQ(res_.hit_ref, "(:S,1)");
    }
    filter_reset(&f);
}

TEST_F(SnapEngine, AVerticalAndAHorizontalMarkGiveOrdinates)
{
    snapmark_add(nullptr, line_geom(4, 0, 4, 100), {4, 0}, false, "CONX(START(:,1))");
    snapmark_add(nullptr, line_geom(0, 7, 100, 7), {0, 7}, false, "CONY(END(:,2))");
    snap(4.1f, 7.1f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "(XORD(START(:,1)),YORD(END(:,2)))");
    EXPECT_PT(res_.point, 4.0f, 7.0f);
}

TEST_F(SnapEngine, ARestedPointGetsItsAxisMarksOnce)
{
    put_line(100, 0, 0, 10, 5);
    view_.snap.level = 1;
    view_.snap.bits = SNAP_AXIS_LINES;
    for (int i = 0; i < 10; ++i) snap(10.05f, 5.05f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_EQ(mark_texts(), (std::vector<std::string>{"CONY(END(:,1))", "CONX(END(:,1))"}));
    EXPECT_EQ(view_.snap.changed, SNAP_MARK_ADDED);
    for (int i = 0; i < 10; ++i) snap(10.05f, 5.05f);
    EXPECT_EQ(mark_texts().size(), 2u);
    // Level 0 or mode 1: no marks at all.
    for (int16_t level_mode : {0, 1}) {
        snapmark_list_free(&view_.snapmarks);
        snap_tracking_reset();
        view_.snap.level = level_mode == 0 ? 0 : 1;
        view_.snap.mode = level_mode == 1 ? SNAP_MODE_NO_MARKS : SNAP_MODE_NORMAL;
        for (int i = 0; i < 12; ++i) snap(10.05f, 5.05f);
        EXPECT_TRUE(mark_texts().empty()) << level_mode;
    }
}

// Whether the pointer rests, over its last ten samples (tolerance 1): too
// few samples, a pointer that hardly moved, a long step or a long span, a
// pointer that turned back, one that came back to rest within the point
// tolerance of where it now is, and one still moving on.
TEST_F(SnapEngine, ThePointerLingersWhenItRestsOrTurnsBack)
{
    struct Case {
        const char* what;
        std::vector<float> x;      // samples along x (y 0)
        std::vector<uint32_t> ms;  // gaps before samples 1 to n-1 (the rest 40)
        bool lingers;
    };
    const std::vector<float> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {"nine samples", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, false},
        {"still", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {}, true},
        {"one move", {0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, {}, true},
        {"moving on", ten, {}, false},
        {"a step of 250 ms", ten, {30, 30, 30, 30, 250, 30, 30, 30, 30}, false},
        {"a step of 251 ms", ten, {30, 30, 30, 30, 251, 30, 30, 30, 30}, true},
        {"500 ms in all", ten, {55, 55, 55, 55, 55, 55, 55, 55, 60}, false},
        {"501 ms in all", ten, {55, 55, 55, 55, 55, 55, 55, 55, 61}, true},
        {"turned back", {0, 1, 2, 3, 4, 5, 6, 7, 8, 7.5f}, {}, true},
        {"back where it began", {0, 0.5f, 1, 1.5f, 2, 1.5f, 1, 0.5f, 0.2f, 0}, {}, true},
        {"back to rest", {0, 1, 2, 3, 10.003f, 10.004f, 10.005f, 10.006f, 10.007f, 10.0f}, {}, true},
    };
    for (const Case& c : cases) {
        snap_tracking_reset();
        uint32_t t = 1000;
        for (size_t i = 0; i < c.x.size(); ++i) {
            if (i > 0)
                t += i - 1 < c.ms.size() ? c.ms[i - 1] : 40;
            pointer_history_add_at({c.x[i], 0.0f}, t);
        }
        EXPECT_EQ(pointer_lingers(1.0f), c.lingers) << c.what;
    }
}

// A normal at the end of a line along an axis runs along the other axis.
// Only alignment tracking makes the end an end point whose axis-parallel
// directions are left out (its alignment lines show them); without it the
// normal is a mark of its own. Away from the end it is made either way.
TEST_F(SnapEngine, AxisParallelNormalsAtAnEndAreLeftOutOnlyWhileTracking)
{
    put_line(100, 0, 0, 10, 0);
    struct Case {
        int32_t bits;
        float x;
        bool made;
    };
    const Case cases[] = {
        {SNAP_NORMALS, 10.05f, true},
        {SNAP_NORMALS | SNAP_ALIGN, 10.05f, false},
        {SNAP_NORMALS, 5.0f, true},
        {SNAP_NORMALS | SNAP_ALIGN, 5.0f, true},
    };
    for (const Case& c : cases) {
        snapmark_list_free(&view_.snapmarks);
        snap_tracking_reset();
        view_.snap.level = 1;
        view_.snap.bits = c.bits;
        for (int i = 0; i < 10; ++i) snap(c.x, 0.05f);
        ASSERT_TRUE(res_.snapped) << c.bits << " " << c.x;
        std::vector<std::string> normals;
        for (const std::string& t : mark_texts())
            if (t.compare(0, 8, "CONNORM(") == 0) normals.push_back(t);
        ASSERT_EQ(normals.size(), c.made ? 1u : 0u) << c.bits << " " << c.x;
        if (c.made && c.x > 10.0f) {
            const std::string tail = ",END(:,1))";
            ASSERT_GT(normals[0].size(), tail.size());
            EXPECT_EQ(normals[0].substr(normals[0].size() - tail.size()), tail);
        }
    }
}

// In anchor mode each snap point becomes the anchor and the counter grows:
// marks made since the anchor before (id at least the counter less 1) within
// 5 x tolerance of the new anchor go; marks made far from it, or before an
// earlier anchor, stay.
TEST_F(SnapEngine, AnAnchorDropsTheMarksMadeAtIt)
{
    put_line(100, 0, 0, 10, 5);
    view_.snap.level = 1;
    view_.snap.bits = SNAP_AXIS_LINES;
    for (bool far_first : {false, true}) {
        snapmark_list_free(&view_.snapmarks);
        snap_tracking_reset();
        view_.snap.mode = SNAP_MODE_NORMAL;
        for (int i = 0; i < 10; ++i) snap(10.05f, 5.05f);   // marks of id 1 at (10, 5)
        ASSERT_EQ(mark_texts().size(), 2u);
        view_.snap.mode = SNAP_MODE_ANCHOR;
        view_.snap.changed = 0;
        if (far_first) {
            snap(0.05f, 0.05f);   // anchor at the start, counter 2: too far
            ASSERT_TRUE(res_.snapped);
            EXPECT_EQ(mark_texts().size(), 2u);
            EXPECT_EQ(view_.snap.changed, 0);
        }
        snap(10.05f, 5.05f);      // anchor at the end: counter 2 (drops id 1) or 3 (keeps it)
        ASSERT_TRUE(res_.snapped);
        EXPECT_EQ(mark_texts().size(), far_first ? 2u : 0u) << far_first;
        EXPECT_EQ(view_.snap.changed, far_first ? 0 : SNAP_MARKS_DROPPED) << far_first;
    }
}

TEST_F(SnapEngine, AlignmentMarkFollowsThePointerLevelWithAnEnd)
{
    put_line(100, 40, 20, 60, 30);   // far line, start (40, 20)
    view_.snap.level = 1;
    view_.snap.bits = SNAP_ALIGN;
    snap(5.0f, 20.2f);
    EXPECT_EQ(mark_texts(), (std::vector<std::string>{"CONY(START(:,1))"}));
    EXPECT_EQ(view_.snap.changed, SNAP_ALIGN_MARK_ADDED);
    snap(5.0f, 25.0f);
    EXPECT_TRUE(mark_texts().empty());
    // Without the level the bits do nothing.
    view_.snap.level = 0;
    snap(5.0f, 20.2f);
    EXPECT_TRUE(mark_texts().empty());
}

// A line or a mark along the direction that passes within the tolerance of
// the pointer, the tolerance itself included, leaves the pass without an
// alignment mark: both lie 0.5 above the pointer here (20.7 - 20.2 is 0.5
// exactly in floats).
TEST_F(SnapEngine, ALineOrMarkLevelWithThePointerAtTheToleranceStopsTheAlignment)
{
    put_line(100, 40, 20, 60, 30);   // far line, start (40, 20)
    view_.snap.level = 1;
    view_.snap.bits = SNAP_ALIGN;
    snap(5.0f, 20.2f);
    ASSERT_EQ(mark_texts(), (std::vector<std::string>{"CONY(START(:,1))"}));
    snap(5.0f, 25.0f);
    ASSERT_TRUE(mark_texts().empty());

    snapmark_add(nullptr, line_geom(-5, 20.7f, 95, 20.7f), {-5, 20.7f}, false, "CONY(END(:,9))");
    snap(5.0f, 20.2f);
    EXPECT_EQ(mark_texts(), (std::vector<std::string>{"CONY(END(:,9))"})) << "a mark at the tolerance";
    snapmark_list_free(&view_.snapmarks);

    put_line(200, 0, 20.7f, 20, 20.7f);
    snap(5.0f, 20.2f);
    EXPECT_TRUE(mark_texts().empty()) << "a line at the tolerance";
}

TEST_F(SnapEngine, AcquiredArcsKeepNineNewestFirst)
{
    view_.snap.arc_acquire = 1;
    const float a0 = float(M_PI / 2 - 0.5);
    for (int i = 0; i < 10; ++i) {
        put_arc(100 * (i + 1), 0.1f * i, 0, 1.0f + 0.5f * i, a0, 1.0f);
        snap(0.1f * i, 1.0f + 0.5f * i, 2.5f);
        ASSERT_TRUE(res_.hit) << i;
    }
    ASSERT_EQ(arc_count(), 9);
    EXPECT_NEAR(item_as_line(view_.snap_arcs->item)->seg.centre.x, 0.9f, 1e-5);
    for (zrefitem* a = view_.snap_arcs; a; a = a->next)
        EXPECT_GT(item_as_line(a->item)->seg.centre.x, 0.05f) << "the oldest went";
    zcoord_tag pts[22];
    EXPECT_EQ(snap_acquired_points(&view_, true, 2.5f, nullptr, pts, 22), 18);   // centre and apex each
    snap(100, 100, 2.5f);
    EXPECT_EQ(arc_count(), 0);
}

// An acquired arc offers its apex (where the tangents at its ends meet) while
// its sweep is below 0.9 pi: an arc of 162 degrees, whose sweep as a float
// lies just below 0.9 pi, still does; the next float above does not.
TEST_F(SnapEngine, AnArcJustBelowNineTenthsOfAHalfTurnOffersItsApex)
{
    const float at = float(0.9 * M_PI);
    ASSERT_LT(double(at), 0.9 * M_PI);
    struct Case {
        float sweep;
        int points;
    };
    const Case cases[] = {{at, 2}, {std::nextafter(at, 4.0f), 1}};
    float cx = 0;
    for (const Case& c : cases) {
        cx += 50;
        zcoord_tag pts[4];
        snap_acquired_points(&view_, false, 0.5f, nullptr, pts, 4);
        view_.snap.arc_acquire = 1;
        put_arc(int(cx) * 10, cx, 0, 10, 0, c.sweep);
        snap(cx + float(10 * std::cos(c.sweep / 2)), float(10 * std::sin(c.sweep / 2)), 0.5f, OPTS | 0x200);
        ASSERT_EQ(arc_count(), 1) << c.sweep;
        ASSERT_EQ(snap_acquired_points(&view_, true, 0.5f, nullptr, pts, 4), c.points) << c.sweep;
        EXPECT_NEAR(pts[0].x, cx, 1e-4);
        EXPECT_NEAR(pts[0].y, 0, 1e-4);
        if (c.points == 2) {
            // r / cos(81 deg) from the centre at 81 degrees: (cx + 10, 10 tan 81 deg)
            EXPECT_NEAR(pts[1].x, cx + 10, 1e-3);
            EXPECT_NEAR(pts[1].y, 63.1375, 1e-3);
        }
    }
}

// The snap engine offers the apex of an acquired arc on the same terms as the
// acquired points do: an arc of 162 degrees, whose float sweep lies just
// below 0.9 pi, snaps to its apex ("CORNER").
TEST_F(SnapEngine, AnAcquiredArcOf162DegreesSnapsToItsApex)
{
    const float at = float(0.9 * M_PI);
    view_.snap.arc_acquire = 1;
    put_arc(500, 50, 0, 10, 0, at);
    snap(50 + float(10 * std::cos(at / 2)), float(10 * std::sin(at / 2)), 0.5f, OPTS | 0x200);
    ASSERT_EQ(arc_count(), 1);
    // The apex: r / cos(81 deg) from the centre at 81 degrees.
    snap(60.0f, 63.1375f, 0.5f, OPTS | 0x200);
    EXPECT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "CORNER(:,5)");
    EXPECT_NEAR(res_.point.x, 60.0f, 1e-3);
    EXPECT_NEAR(res_.point.y, 63.1375f, 1e-3);
}

TEST_F(SnapEngine, AnAcquiredArcKeepsItsCentreUntilThePointerMovesAway)
{
    view_.snap.arc_acquire = 1;
    put_arc(100, 0, 0, 2, float(M_PI / 2 - 0.5), 1.0f);
    snap(0, 2, 0.2f);
    ASSERT_EQ(arc_count(), 1);
    snap(0.05f, 0.05f, 0.2f);
    EXPECT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "CENTER(:,1)");
    EXPECT_EQ(arc_count(), 1);
    snap(0, -0.8f, 0.2f);   // 4 x tolerance below the centre: within it, kept
    EXPECT_EQ(arc_count(), 1);
    snap(0, -1.5f, 0.2f);   // across the centre, beyond the arc's ends
    EXPECT_EQ(arc_count(), 0);
    zcoord_tag pts[22];
    EXPECT_EQ(snap_acquired_points(&view_, false, 0.2f, nullptr, pts, 22), 0);
    EXPECT_EQ(view_.snap.arc_acquire, 0);
}

// ---- Brute-force model

struct zmodelitem {
    bool arc;
    double x0, y0, x1, y1;       // line
    double cx, cy, r, a0, sw;    // arc, sw > 0
};

double mdist(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

double model_item_dist(const zmodelitem& m, double px, double py)
{
    if (!m.arc) {
        double dx = m.x1 - m.x0, dy = m.y1 - m.y0, l2 = dx * dx + dy * dy;
        double t = ((px - m.x0) * dx + (py - m.y0) * dy) / l2;
        t = std::fmin(1, std::fmax(0, t));
        return mdist(px, py, m.x0 + t * dx, m.y0 + t * dy);
    }
    double a = std::atan2(py - m.cy, px - m.cx) - m.a0;
    while (a < 0) a += 2 * M_PI;
    while (a >= 2 * M_PI) a -= 2 * M_PI;
    if (a <= m.sw) return std::fabs(mdist(px, py, m.cx, m.cy) - m.r);
    return std::fmin(mdist(px, py, m.cx + m.r * std::cos(m.a0), m.cy + m.r * std::sin(m.a0)),
                     mdist(px, py, m.cx + m.r * std::cos(m.a0 + m.sw), m.cy + m.r * std::sin(m.a0 + m.sw)));
}

// Position along an item of a point on its carrier, with the item's length
// (negative or beyond the length: off the item).
double model_param(const zmodelitem& m, double x, double y, double* len)
{
    if (!m.arc) {
        *len = mdist(m.x0, m.y0, m.x1, m.y1);
        return ((x - m.x0) * (m.x1 - m.x0) + (y - m.y0) * (m.y1 - m.y0)) / *len;
    }
    *len = m.sw * m.r;
    double a = std::atan2(y - m.cy, x - m.cx) - m.a0;
    while (a < -M_PI) a += 2 * M_PI;
    while (a >= 2 * M_PI - M_PI) a -= 2 * M_PI;
    if (a < 0 && a > -(2 * M_PI - m.sw) / 2) return a * m.r;
    if (a < 0) a += 2 * M_PI;
    return a * m.r;
}

// Closed-form crossings of the carriers.
int model_carriers(const zmodelitem& a, const zmodelitem& b, double* xs, double* ys)
{
    if (!a.arc && !b.arc) {
        double d1x = a.x1 - a.x0, d1y = a.y1 - a.y0, d2x = b.x1 - b.x0, d2y = b.y1 - b.y0;
        double den = d1x * d2y - d1y * d2x;
        if (std::fabs(den) < 1e-9) return 0;
        double t = ((b.x0 - a.x0) * d2y - (b.y0 - a.y0) * d2x) / den;
        xs[0] = a.x0 + t * d1x;
        ys[0] = a.y0 + t * d1y;
        return 1;
    }
    if (a.arc && b.arc) {
        double d = mdist(a.cx, a.cy, b.cx, b.cy);
        if (d < 1e-9 || d > a.r + b.r || d < std::fabs(a.r - b.r)) return 0;
        double l = (a.r * a.r - b.r * b.r + d * d) / (2 * d), h = std::sqrt(std::fmax(0, a.r * a.r - l * l));
        double ux = (b.cx - a.cx) / d, uy = (b.cy - a.cy) / d;
        xs[0] = a.cx + l * ux - h * uy, ys[0] = a.cy + l * uy + h * ux;
        xs[1] = a.cx + l * ux + h * uy, ys[1] = a.cy + l * uy - h * ux;
        return 2;
    }
    const zmodelitem& ln = a.arc ? b : a;
    const zmodelitem& ar = a.arc ? a : b;
    double dx = ln.x1 - ln.x0, dy = ln.y1 - ln.y0, len = std::hypot(dx, dy);
    dx /= len, dy /= len;
    double t0 = (ar.cx - ln.x0) * dx + (ar.cy - ln.y0) * dy;
    double fx = ln.x0 + t0 * dx, fy = ln.y0 + t0 * dy, off = mdist(fx, fy, ar.cx, ar.cy);
    if (off > ar.r) return 0;
    double h = std::sqrt(ar.r * ar.r - off * off);
    xs[0] = fx - h * dx, ys[0] = fy - h * dy;
    xs[1] = fx + h * dx, ys[1] = fy + h * dy;
    return 2;
}

TEST_F(SnapEngine, ChoiceAgreesWithABruteForceModelOffTies)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> u(0, 10);
    const double tol = 0.6;
    int compared = 0;
    for (int scene = 0; scene < 400; ++scene) {
        TearDown();
        SetUp();
        std::vector<zmodelitem> items;
        int n = 3 + int(u(rng) / 2);
        for (int i = 0; i < n; ++i) {
            zmodelitem m{};
            m.arc = u(rng) < 3.5;
            if (m.arc) {
                m.cx = u(rng), m.cy = u(rng), m.r = 0.5 + u(rng) / 2.5, m.a0 = u(rng) * 0.6, m.sw = 0.5 + u(rng) * 0.45;
                put_arc(100 * (i + 1), float(m.cx), float(m.cy), float(m.r), float(m.a0), float(m.sw));
            } else {
                m.x0 = u(rng), m.y0 = u(rng), m.x1 = u(rng), m.y1 = u(rng);
                if (mdist(m.x0, m.y0, m.x1, m.y1) < 1) continue;
                put_line(100 * (i + 1), float(m.x0), float(m.y0), float(m.x1), float(m.y1));
            }
            items.push_back(m);
        }
        // Read the items back as stored (single precision).
        std::vector<zitem*> stored = items_of(doc_->root);
        ASSERT_EQ(stored.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const zgeomline_tag& s = item_as_line(stored[i])->seg;
            if (items[i].arc) {
                items[i].cx = s.centre.x, items[i].cy = s.centre.y, items[i].r = s.radius;
                items[i].a0 = std::atan2(double(s.start.y) - s.centre.y, double(s.start.x) - s.centre.x);
                items[i].sw = s.sweep;
            } else {
                items[i].x0 = s.start.x, items[i].y0 = s.start.y, items[i].x1 = s.end.x, items[i].y1 = s.end.y;
            }
        }
        const float px = float(u(rng)), py = float(u(rng));
        // The model.
        bool ambiguous = false;
        std::vector<size_t> near;
        for (size_t i = 0; i < items.size(); ++i) {
            double d = model_item_dist(items[i], px, py);
            if (std::fabs(d - tol) < 1e-3) ambiguous = true;
            if (d < tol) near.push_back(i);
        }
        struct zpt {
            double d = 1e20, x = 0, y = 0;
            int cls = 0;   // 1 end, 2 crossing, 3 centre
        };
        std::vector<zpt> all;
        zpt h, c, f;
        auto offer = [&](zpt* best, double x, double y, int cls) {
            zpt p{mdist(px, py, x, y), x, y, cls};
            all.push_back(p);
            if (p.d < best->d) *best = p;
        };
        for (size_t i : near) {
            const zmodelitem& m = items[i];
            if (m.arc) {
                offer(&h, m.cx + m.r * std::cos(m.a0), m.cy + m.r * std::sin(m.a0), 1);
                offer(&h, m.cx + m.r * std::cos(m.a0 + m.sw), m.cy + m.r * std::sin(m.a0 + m.sw), 1);
                offer(&h, m.cx + m.r * std::cos(m.a0 + m.sw / 2), m.cy + m.r * std::sin(m.a0 + m.sw / 2), 1);
                offer(&f, m.cx, m.cy, 3);
            } else {
                offer(&h, m.x0, m.y0, 1);
                offer(&h, m.x1, m.y1, 1);
                offer(&h, (m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2, 1);
            }
        }
        // Centres also count for arcs out of reach, however far the arc.
        for (const zmodelitem& m : items) {
            if (!m.arc) continue;
            if (std::fabs(mdist(px, py, m.cx, m.cy) - tol) < 1e-3) {
                ambiguous = true;
            } else if (mdist(px, py, m.cx, m.cy) < tol) {
                bool listed = false;
                for (size_t i : near) listed = listed || &items[i] == &m;
                if (!listed) offer(&f, m.cx, m.cy, 3);
            }
        }
        for (size_t a = 0; a < near.size(); ++a)
            for (size_t b = a + 1; b < near.size(); ++b) {
                double xs[2], ys[2];
                int k = model_carriers(items[near[a]], items[near[b]], xs, ys);
                for (int j = 0; j < k; ++j) {
                    bool on = true;
                    for (size_t w : {near[a], near[b]}) {
                        double len = 0, t = model_param(items[w], xs[j], ys[j], &len);
                        if (std::fabs(t) < 0.02 || std::fabs(t - len) < 0.02) ambiguous = true;
                        on = on && t > 0 && t < len;
                    }
                    if (on) offer(&c, xs[j], ys[j], 2);
                }
            }
        // Ties: two points of one kind almost equally near, or an end and
        // another point within the tie band.
        for (const zpt& p : all)
            for (const zpt& q : all)
                if (&p != &q && std::fabs(p.d - q.d) < 0.01 && mdist(p.x, p.y, q.x, q.y) > 1e-4 && p.d < tol + 0.01)
                    ambiguous = true;
        if (ambiguous) continue;
        const zpt* want = nullptr;
        if (h.d <= tol && h.d <= c.d) want = &h;
        else if (c.d <= tol) want = &c;
        else if (f.d <= tol) want = &f;
        snap(px, py, float(tol));
        ++compared;
        if (!want) {
            EXPECT_FALSE(res_.snapped) << "scene " << scene << " " << res_.expr;
            continue;
        }
        ASSERT_TRUE(res_.snapped) << "scene " << scene;
        EXPECT_NEAR(res_.point.x, want->x, 2e-3) << "scene " << scene << " " << res_.expr;
        EXPECT_NEAR(res_.point.y, want->y, 2e-3) << "scene " << scene << " " << res_.expr;
        int cls = res_.kind <= SNAPK_MID ? 1 : res_.kind <= SNAPK_INTER_RIGHT ? 2 : res_.kind == SNAPK_CENTRE ? 3 : 0;
        EXPECT_EQ(cls, want->cls) << "scene " << scene << " " << res_.expr;
    }
    EXPECT_GT(compared, 100);
}

// The point a handle expression evaluates to.
zcoord_tag evaluated(const std::string& expr)
{
    char message[256] = "";
    const float x = expr_eval_text(("XORD(" + expr + ")").c_str(), message);
    EXPECT_STREQ(message, "") << expr;
    const float y = expr_eval_text(("YORD(" + expr + ")").c_str(), message);
    EXPECT_STREQ(message, "") << expr;
    return {x, y};
}

std::vector<std::string> handle_texts(const zview_tag& view)
{
    std::vector<std::string> out;
    for (const zviewhandle* h = view.handles; h; h = h->next) out.push_back(h->refs);
    return out;
}

TEST_F(SnapEngine, ListedSectionsOfferTheirBoxHandles)
{
    // Two sections of one diagonal line each: BOX (line 3) is listed, OTHER (line 4) not.
    put_line_in(add_section(doc_->root, "BOX", 300), 100, 0, 0, 10, 6);
    put_line_in(add_section(doc_->root, "OTHER", 400), 100, 20, 0, 30, 6);
    ASSERT_EQ(view_handles_add_text(&view_, 0, "(:,3)"), 1);
    EXPECT_EQ(handle_texts(view_), std::vector<std::string>{"(:,3)"});
    struct {
        zcoord_tag at;
        const char* expr;
        zcoord_tag point;
    } cases[] = {
        {{0.1f, 5.9f}, "HANDLE(`(:,3)`,1)", {0, 6}},    // top left
        {{5.05f, 5.95f}, "HANDLE(`(:,3)`,2)", {5, 6}},  // middle of the top edge
        {{9.9f, 3.1f}, "HANDLE(`(:,3)`,6)", {10, 3}},   // middle of the right edge
        {{9.9f, 0.1f}, "HANDLE(`(:,3)`,9)", {10, 0}},   // bottom right
    };
    for (const auto& c : cases) {
        snap(c.at.x, c.at.y);
        ASSERT_TRUE(res_.snapped) << c.expr;
        EXPECT_STREQ(res_.expr, c.expr);
        EXPECT_EQ(res_.kind, SNAPK_HANDLE1 + (c.expr[std::strlen(c.expr) - 2] - '1'));
        EXPECT_PT(res_.point, c.point.x, c.point.y);
        const zcoord_tag e = evaluated(res_.expr);
        EXPECT_PT(e, c.point.x, c.point.y);
    }
    // The same corner of the unlisted section is no snap point; an end point
    // of the listed one still wins over its handle.
    snap(20.1f, 5.9f);
    EXPECT_FALSE(res_.snapped);
    snap(10.1f, 5.9f);
    EXPECT_STREQ(res_.expr, "END(:BOX,1)");
    // Handles come with the arc points only.
    snap(0.1f, 5.9f, 0.5f, OPTS & ~SNAPOPT_ARC_POINTS);
    EXPECT_FALSE(res_.snapped);
    // Once the section is gone its entry offers nothing and leaves no code.
    zrefset* gone = nullptr;
    ASSERT_EQ(reference_list_parse(doc_, "(:,3)", &gone, false), 0);
    itemref_set_delete_lines(doc_, gone);
    itemref_set_free(&gone);
    snap(0.1f, 5.9f);
    EXPECT_FALSE(res_.snapped);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(SnapEngine, OneUpsOfL1OfferTheHandlesOfTheirPlainItems)
{
    zdoc_tag* placed = doc_open_named(doc_, "oneup.kvd");
    placed->placed = 2;
    placed->root = section_node_new("");
    zitem* line = nullptr;
    item_new(&line, TLINE);
    line->line = 100;
    line->type = 1;
    zcoord_tag a{0, 0}, b{10, 6};
    seg_set_line(&item_as_line(line)->seg, &a, &b);
    itemtree_insert_item(placed, &line, placed->root);
    place_doc(add_section(doc_->root, "L1", 100, 0), 700, "ONEUP     ", 20, 0, placed);

    ASSERT_EQ(view_handles_add_text(&view_, REFKIND_LAYER, "(:L1,7)"), 1);
    snap(20.1f, 5.9f);
    ASSERT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "HANDLE1(`(:L1,7)`,1)");
    EXPECT_PT(res_.point, 20.0f, 6.0f);
    const zcoord_tag e = evaluated(res_.expr);
    EXPECT_PT(e, 20.0f, 6.0f);
}

TEST_F(SnapEngine, AHandleListEntryIsRefusedWhenItsTextCannotStand)
{
    put_line_in(add_section(doc_->root, "BOX", 300), 100, 0, 0, 10, 6);
    // Lines 0.01, 0.03 ... 9.99 of one section write more than 1,600 characters.
    std::string many = "(:BOX";
    for (int n = 1; n < 1000; n += 2) many += "," + std::to_string(n / 100) + "." + (n % 100 < 10 ? "0" : "") + std::to_string(n % 100);
    many += ")";
    struct {
        int kind;
        std::string refs;
        const char* code;
    } cases[] = {
        {0, many, "UITBUF"},
        {0, "(:NOSUCH,1)", "USNNOT"},
        {REFKIND_LAYER, "(:BOX,1)", "USNNOT"},   // no ":L1" to base it on
        {51, "(:BOX,1)", "UIDINV"},
        {0, "", "UIDINV"},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        EXPECT_EQ(view_handles_add_text(&view_, c.kind, c.refs.c_str()), 0) << c.refs.substr(0, 20);
        EXPECT_TRUE(msgcode_is(c.code)) << c.refs.substr(0, 20);
        EXPECT_EQ(view_.handles, nullptr);
    }
    msgcode_clear();
    // Entries are kept in the order listed, written sorted with absolute paths.
    ASSERT_EQ(view_handles_add_text(&view_, 0, "(:BOX,1)"), 1);
    ASSERT_EQ(view_handles_add_text(&view_, 0, "BOX,1..3"), 1);
    EXPECT_EQ(handle_texts(view_), (std::vector<std::string>{"(:BOX,1)", "(:BOX,1..3)"}));
    view_handles_free(&view_.handles);
    EXPECT_EQ(view_.handles, nullptr);
}

}  // namespace

TEST(BoxHandle, NineHandles)
{
    const zsize_tag box{0.0f, 10.0f, 0.0f, 4.0f};
    EXPECT_EQ(box_handle_point(box, 1).x, 0.0f);
    EXPECT_EQ(box_handle_point(box, 1).y, 4.0f);
    EXPECT_EQ(box_handle_point(box, 5).x, 5.0f);
    EXPECT_EQ(box_handle_point(box, 5).y, 2.0f);
    EXPECT_EQ(box_handle_point(box, 9).x, 10.0f);
    EXPECT_EQ(box_handle_point(box, 9).y, 0.0f);
}

namespace {

// With option 0x100000 no line item is construction-like, whatever subtype
// byte it carries: the crossing of two design lines, one of them stored with
// subtype 1, is an INTER of the two references, as the crossing search itself
// treats both as bounded lines.
TEST_F(SnapEngine, NoLineIsConstructionLikeInTheExpressionUnderTheOption)
{
    put_line(100, 0, 0, 40, 40);
    zitem* marked = put_line(200, 0, 20, 40, 0);
    ASSERT_NE(marked, nullptr);
    marked->subtype = 1;
    snap(13.5f, 13.4f, 0.5f, OPTS | 0x100000, OPTS2);
    ASSERT_TRUE(res_.snapped);
    EXPECT_STREQ(res_.expr, "INTER((:,1),(:,2))");
    EXPECT_NEAR(res_.point.x, 40.0 / 3, 1e-4);
}

}  // namespace
