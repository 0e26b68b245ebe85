// Tests of the crease boxes and the CC5 stage: lines split at the stadiums
// of random creases against GEOS's difference with the buffers of their
// chords, and the stage on small designs (channels cut out of tool-3 paths,
// short pieces, the boundary follow, the margin, the cases with nothing to do).

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "kernel/contour/geos_oracle.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/output/channel_stage_fixture.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc5.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"

using contour_test::flatten_seg;
using contour_test::geos_scope;

namespace {

GEOSGeometry* geos_line(GEOSContextHandle_t h, const zgeomline_tag& g)
{
    std::vector<double> xy{g.start.x, g.start.y};
    flatten_seg(g, &xy);
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, xy[2 * i], xy[2 * i + 1]);
    return GEOSGeom_createLineString_r(h, seq);
}

// The quadrilateral of drawing points from frame points of a box.
GEOSGeometry* frame_quad(GEOSContextHandle_t h, const zcreasebox* b, float x0, float y0, float x1, float y1)
{
    const float fx[5] = {x0, x1, x1, x0, x0}, fy[5] = {y0, y0, y1, y1, y0};
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
    for (unsigned i = 0; i < 5; ++i) {
        zcoord_tag p;
        xform_unapply_point(fx[i], fy[i], &b->frame, &p);
        GEOSCoordSeq_setXY_r(h, seq, i, p.x, p.y);
    }
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

zitem* plain_line(float x1, float y1, float x2, float y2)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    const zcoord_tag p{x1, y1}, q{x2, y2};
    seg_set_line(&item_as_line(it)->seg, &p, &q);
    return it;
}

double pieces_length(const zitem* list)
{
    double l = 0;
    for (const zitem* it = list; it; it = it->link) l += item_as_line(it)->seg.length;
    return l;
}

}  // namespace

TEST(CreaseBoxes, PiecesOutsideTheStadiumsAgainstGeos)
{
    geos_scope g;
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<float> pos(0.0f, 100.0f), len(5.0f, 30.0f), ang(0.0f, 6.2831853f),
        width(1.0f, 4.0f), rad(3.0f, 40.0f), sweep(-3.0f, 3.0f);
    int compared = 0, skipped = 0;
    for (int round = 0; round < 30; ++round) {
        const float w = width(rng);
        zcreasebox* boxes = nullptr;
        GEOSGeometry* channels = nullptr;
        std::vector<GEOSGeometry*> fuzzy;
        for (int c = 0; c < 5; ++c) {
            const zcoord_tag s{pos(rng), pos(rng)};
            const float a = ang(rng), l = len(rng);
            const zcoord_tag e{s.x + l * std::cos(a), s.y + l * std::sin(a)};
            zgeomline_tag crease;
            seg_set_line(&crease, &s, &e);
            channel_box_add(&crease, w, &boxes);
            // The chord's buffer with round caps, 64 segments a quadrant.
            GEOSGeometry* chord = geos_line(g.h, crease);
            GEOSGeometry* buf = GEOSBuffer_r(g.h, chord, w, 64);
            GEOSGeom_destroy_r(g.h, chord);
            if (channels == nullptr) {
                channels = buf;
            } else {
                GEOSGeometry* u = GEOSUnion_r(g.h, channels, buf);
                GEOSGeom_destroy_r(g.h, channels);
                GEOSGeom_destroy_r(g.h, buf);
                channels = u;
            }
            // The 1 mm past each end, where the along-position is truncated.
            fuzzy.push_back(frame_quad(g.h, boxes, -w, -1.0f, w, 0.0f));
            fuzzy.push_back(frame_quad(g.h, boxes, -w, boxes->length, w, boxes->length + 1.0f));
        }
        for (int i = 0; i < 25; ++i) {
            zitem* it = nullptr;
            item_new(&it, TLINE);
            zgeomline_tag& s = item_as_line(it)->seg;
            const zcoord_tag p{pos(rng), pos(rng)};
            if (i % 2 == 0) {
                const zcoord_tag q{pos(rng), pos(rng)};
                seg_set_line(&s, &p, &q);
            } else {
                const float r = rad(rng), a0 = ang(rng), sw = sweep(rng);
                s.radius = r;
                s.centre = p;
                s.start = zcoord_tag{p.x + r * std::cos(a0), p.y + r * std::sin(a0)};
                s.end = zcoord_tag{p.x + r * std::cos(a0 + sw), p.y + r * std::sin(a0 + sw)};
                s.sweep = sw;
                s.length = std::fabs(sw) * r;
            }
            GEOSGeometry* gl = geos_line(g.h, s);
            bool near_end = false;
            for (GEOSGeometry* f : fuzzy) near_end = near_end || GEOSIntersects_r(g.h, gl, f) == 1;
            GEOSGeometry* diff = GEOSDifference_r(g.h, gl, channels);
            double want = 0;
            GEOSLength_r(g.h, diff, &want);
            GEOSGeom_destroy_r(g.h, diff);
            GEOSGeom_destroy_r(g.h, gl);
            items_split_by_boxes(boxes, w, false, &it);
            const double ours = pieces_length(it);
            // Every kept piece lies on the item and outside every stadium.
            if (near_end) {
                ++skipped;
            } else {
                EXPECT_NEAR(ours, want, 0.03) << round << " item " << i;
                ++compared;
            }
            itemlist_free(&it);
        }
        for (GEOSGeometry* f : fuzzy) GEOSGeom_destroy_r(g.h, f);
        GEOSGeom_destroy_r(g.h, channels);
        channel_box_list_free(&boxes);
    }
    EXPECT_GT(compared, 300);
    EXPECT_LT(skipped, compared);
}

TEST(CreaseBoxes, InsideAndOutsidePiecesMakeTheWholeLine)
{
    zcreasebox* boxes = nullptr;
    const zcoord_tag s{0, 0}, e{0, 20};
    zgeomline_tag crease;
    seg_set_line(&crease, &s, &e);
    channel_box_add(&crease, 3, &boxes);
    struct Case {
        float x1, y1, x2, y2;
        std::vector<float> inside, outside;   // piece lengths
    };
    const std::vector<Case> cases = {
        {-10, 10, 10, 10, {6}, {7, 7}},          // straight across the channel
        {-10, 20, 10, 20, {6}, {7, 7}},          // across the far cap's widest point
        {-10, 25, 10, 25, {}, {20}},             // past the cap
        {-3.005f, -5, -3.005f, 30, {}, {35}},    // grazing a side: no piece below 0.0127
    };
    for (const Case& c : cases) {
        for (bool inside : {true, false}) {
            zitem* it = plain_line(c.x1, c.y1, c.x2, c.y2);
            items_split_by_boxes(boxes, 3, inside, &it);
            std::vector<float> got;
            for (zitem* p = it; p; p = p->link) got.push_back(std::round(item_as_line(p)->seg.length * 1000) / 1000);
            EXPECT_EQ(got, inside ? c.inside : c.outside) << c.y1 << " " << inside;
            itemlist_free(&it);
        }
    }
    channel_box_list_free(&boxes);
}

TEST_F(ChannelStageTest, CC5ClearsChannelsAroundCreases)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> vars;
        std::vector<std::array<float, 5>> lines;   // x1 y1 x2 y2 pointage (type 40)
        std::string code;
        std::vector<std::string> out;
        const char* console;
    };
    const std::vector<Case> cases = {
        {"a tool-3 line across a channel loses its inside; TW2 missing",
         {{"TW1", 2}, {"TW5", 2}, {"SB5", 1}},
         {{0, 0, 0, 20, 1}, {-10, 10, 10, 10, 3}, {30, 10, 40, 10, 6}},
         "      ",
         {"S:", "L 40/5 -10.00,10.00>-3.00,10.00", "L 40/5 3.00,10.00>10.00,10.00", "N"},
         ""},
        {"TW2 0 counts as missing",
         {{"TW1", 2}, {"TW2", 0}, {"TW5", 2}, {"SB5", 1}},
         {{0, 0, 0, 20, 2}, {-10, 10, 10, 10, 4}},
         "      ",
         {"S:", "L 40/5 -10.00,10.00>-3.00,10.00", "L 40/5 3.00,10.00>10.00,10.00", "N"},
         ""},
        {"TW2 takes the mean",
         {{"TW1", 2}, {"TW2", 4}, {"TW5", 2}, {"SB5", 1}},
         {{0, 0, 0, 20, 2}, {-10, 10, 10, 10, 4}},
         "      ",
         {"S:", "L 40/5 -10.00,10.00>-3.50,10.00", "L 40/5 3.50,10.00>10.00,10.00", "N"},
         ""},
        {"a 0.8 piece stays only when joined",
         {{"TW1", 2}, {"TW5", 2}, {"SB5", 1}},
         {{0, 0, 0, 20, 1}, {50, 50, 50.8f, 50, 3}, {60, 50, 60.8f, 50, 3}, {60.8f, 50, 70, 50, 3}},
         "      ",
         {"S:", "L 40/5 60.00,50.00>60.80,50.00", "L 40/5 60.80,50.00>70.00,50.00", "N"},
         ""},
        {"no crease path",
         {{"TW1", 2}, {"TW5", 2}, {"SB5", 1}},
         {{-10, 10, 10, 10, 3}},
         "WILNON",
         {},
         "Warning: no crease channels found."},
        {"no tool-3 or tool-4 path", {{"TW1", 2}, {"TW5", 2}, {"SB5", 1}}, {{0, 0, 0, 20, 1}}, "WILNON", {}, ""},
        {"every piece inside a channel",
         {{"TW1", 2}, {"TW5", 2}, {"SB5", 1}},
         {{0, 0, 0, 20, 1}, {-1, 10, 1, 10, 3}},
         "WILNON",
         {},
         ""},
        {"no TW5", {{"TW1", 2}, {"SB5", 1}}, {{0, 0, 0, 20, 1}}, "PVTW5 ", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (const auto& v : c.vars) vars({v});
        zitemtree* s = design();
        for (const auto& l : c.lines) line(s, l[0], l[1], l[2], l[3], 40, static_cast<int16_t>(l[4]));
        console_device_set(true);
        testing::internal::CaptureStdout();
        const std::string code = run(STAGE_CC5, s);
        const std::string console = testing::internal::GetCapturedStdout();
        console_device_set(false);
        EXPECT_EQ(code, c.code);
        if (c.code == "      ") {
            EXPECT_EQ(texts(), c.out);
        }
        if (*c.console) {
            EXPECT_NE(console.find(c.console), std::string::npos) << console;
        }
        msgcode_clear();
    }
}

TEST_F(ChannelStageTest, CC5FollowsTheOuterBoundaryAroundAChannel)
{
    // A 40 by 40 tool-4 square with a crease through its left side: the
    // boundary runs around the square and out around the channel's end.
    vars({{"TW1", 2}, {"TW5", 2}, {"SB5", 1}});
    zitemtree* s = design();
    line(s, -5, 20, 10, 20, 40, 1);
    line(s, 0, 0, 40, 0, 40, 4);
    line(s, 40, 0, 40, 40, 40, 4);
    line(s, 40, 40, 0, 40, 40, 4);
    line(s, 0, 40, 0, 0, 40, 4);
    EXPECT_EQ(run(STAGE_CC5, s), "      ");
    std::vector<const zitem*> l = lines();
    ASSERT_FALSE(l.empty());
    for (const zitem* it : l) {
        EXPECT_EQ(it->type, 40);
        EXPECT_EQ(it->pointage, 5);
    }
    // Every piece lies on the boundary, so only the followed path goes out:
    // one closed chain enclosing the square and the channel's end outside it.
    zitem* chain = nullptr;
    for (const zitem* it : l) itemlist_append(&chain, item_copy(it));
    const zcoord_tag a = item_start_point_val(chain);
    zitem* last = chain;
    while (last->link) last = last->link;
    const zcoord_tag b = item_end_point_val(last);
    EXPECT_TRUE(point_same(&a, &b));
    const float want = 1600 + 5 * 6 + 3.14159265f * 9 / 2;
    EXPECT_NEAR(std::fabs(path_signed_area(chain)), want, 0.5);
    itemlist_free(&chain);
}

// A cut that sticks out of the square to the right is a spur: the follow
// from its middle runs out along it and straight back, which is no boundary.
// The path is dropped and only the pieces go out; with the option keyword
// WINdow the console says why and the view's cursor stands where the follow
// turned back, without it neither happens.
TEST_F(ChannelStageTest, CC5DropsAFollowThatTurnsBackAndShowsWhereWithWindow)
{
    zview_tag view{};
    view.displayed = 1;
    view.cur_point = {-99, -99};
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "WINdow" : "no WINdow");
        fresh();
        doc_->displayed = 1;
        current_view_set(&view);
        view.cur_point = {-99, -99};
        vars({{"TW1", 2}, {"TW5", 2}, {"SB5", 1}});
        zitemtree* s = design();
        line(s, -5, 20, 10, 20, 40, 1);
        line(s, 0, 0, 40, 0, 40, 4);
        line(s, 40, 0, 40, 40, 40, 4);
        line(s, 40, 40, 0, 40, 40, 4);
        line(s, 0, 40, 0, 0, 40, 4);
        line(s, 0, 30, -20, 30, 40, 3);
        const int k = keyword_find_cstr("WINDOW");
        ASSERT_GE(k, 0);
        zstate->zoptset.reset();
        if (window) zstate->zoptset.set(static_cast<size_t>(k));
        console_device_set(true);
        testing::internal::CaptureStdout();
        const std::string code = run(STAGE_CC5, s);
        const std::string console = testing::internal::GetCapturedStdout();
        console_device_set(false);
        zstate->zoptset.reset();
        current_view_set(nullptr);
        EXPECT_EQ(code, "      ");
        EXPECT_EQ(texts(), (std::vector<std::string>{"S:", "L 40/5 0.00,0.00>40.00,0.00", "L 40/5 40.00,0.00>40.00,40.00",
                                                     "L 40/5 40.00,40.00>0.00,40.00", "L 40/5 0.00,40.00>0.00,23.00",
                                                     "L 40/5 0.00,17.00>0.00,0.00", "L 40/5 0.00,30.00>-20.00,30.00",
                                                     "N"}));
        const bool warned = console.find("Warning: follow problem prevents no pick-up in tool 5.") != std::string::npos;
        EXPECT_EQ(warned, window) << console;
        const bool at_spur_end = view.cur_point.x == -20.0f && view.cur_point.y == 30.0f;
        EXPECT_EQ(at_spur_end, window);
    }
}

// An arc of radius 5 about the crease's start (0, 0), from (0, -5) through
// (5, 0) to (0, 5), meets the stadium of half-width 3 only at its side
// x = 3, at (3, 4): the arc piece beyond it (sweep 0.6435, length 3.2175) is
// inside, the piece before it (sweep 2.4981, length 12.4905) outside; both
// keep the arc's centre and sense.
TEST(CreaseBoxes, AnArcIsSplitIntoArcPieces)
{
    zcreasebox* boxes = nullptr;
    const zcoord_tag s{0, 0}, e{0, 10};
    zgeomline_tag crease;
    seg_set_line(&crease, &s, &e);
    channel_box_add(&crease, 3, &boxes);
    for (bool inside : {true, false}) {
        zitem* it = plain_line(0, -5, 0, 5);
        item_as_line(it)->seg = zgeomline_tag{5 * 3.1415927f, 5, zcoord_tag{0, -5}, zcoord_tag{0, 5}, zcoord_tag{0, 0},
                                              3.1415927f};
        items_split_by_boxes(boxes, 3, inside, &it);
        ASSERT_NE(it, nullptr);
        ASSERT_EQ(it->link, nullptr);
        const zgeomline_tag& g = item_as_line(it)->seg;
        EXPECT_NEAR(g.radius, 5.0f, 1e-4);
        EXPECT_NEAR(g.centre.x, 0.0f, 1e-4);
        EXPECT_NEAR(g.sweep, inside ? 0.6435f : 2.4981f, 1e-3);
        EXPECT_NEAR(g.length, inside ? 3.2175f : 12.4905f, 1e-3);
        EXPECT_NEAR(g.start.x, inside ? 3.0f : 0.0f, 1e-3);
        EXPECT_NEAR(g.start.y, inside ? 4.0f : -5.0f, 1e-3);
        EXPECT_NEAR(g.end.x, inside ? 0.0f : 3.0f, 1e-3);
        EXPECT_NEAR(g.end.y, inside ? 5.0f : 4.0f, 1e-3);
        itemlist_free(&it);
    }
    channel_box_list_free(&boxes);
}
