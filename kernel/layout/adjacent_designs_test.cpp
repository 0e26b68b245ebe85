// Tests of the adjacent designs overlay: the window of the one-up's box and
// margin, neighbours' cut lines copied as construction lines in the design's
// coordinates, one overlay replaced on every refresh, designs not edited
// from a layout left alone, and the refresh after ENDUNDO.

#include "kernel/layout/adjacent_designs.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/move_over.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"

namespace {

class AdjacentDesigns : public LayoutTest {
protected:
    // A 200 x 100 design edited as the one-up at line 300 (at the origin);
    // neighbours at 200 (5 into its left side), 400 (90 right of it) and
    // 500 (40 above it).
    zdoc_tag* layout_of_four()
    {
        zdoc_tag* a = embed("A.KVD", 200, 100);
        place("A.KVD", 200, -195, 0);
        place("A.KVD", 300, 0, 0);
        place("A.KVD", 400, 290, 0);
        place("A.KVD", 500, 0, 140);
        itemtree_refresh_embed_boxes(l1_);
        a->oneup_line = 300;
        a->oneup_owner = d_;
        return a;
    }
    static std::vector<zitem*> copies(zdoc_tag* a)
    {
        std::vector<zitem*> out;
        int n = -1;
        zitemtree* o = overlay_find_by_name(a, "Adjacent Designs", &n);
        // The lookup may leave a code when there is no such overlay; the result is then an empty
        // vector, so callers can check the size alone.
        msgcode_clear();
        zitemtree* u1 = o != nullptr ? section_find_line(o, 15000) : nullptr;
        zitem* list = nullptr;
        if (u1 != nullptr)
            section_item_list(u1, &list);
        for (zitem* it = list; it != nullptr;) {
            // The next item is read before the link is cleared, since each item is returned
            // detached from the list.
            zitem* next = it->link;
            it->link = nullptr;
            out.push_back(it);
            it = next;
        }
        return out;
    }
};

TEST_F(AdjacentDesigns, MarginWidensTheWindow)
{
    zdoc_tag* a = layout_of_four();
    // With margin 0 the window is 0..200 by 0..100. The left neighbour spans x -195..5, so its
    // top, bottom and right sides meet the window and its left side does not. With margin 50 the
    // window is -100..300 by -50..150: the right neighbour, from x 290, adds its left, top and
    // bottom sides, and the upper one, from y 140, its bottom, left and right sides, which makes
    // 9.
    const struct {
        float margin;
        size_t copies;
    } cases[] = {
        {0, 3},    // only the left neighbour reaches into the box
        {50, 9},   // 100 more left and right, 50 more below and above
    };
    for (const auto& c : cases) {
        a->oneup_margin = c.margin;
        ASSERT_EQ(adjacent_designs_refresh(a, nullptr), 1);
        std::vector<zitem*> got = copies(a);
        EXPECT_EQ(got.size(), c.copies) << c.margin;
        for (zitem* it : got) {
            EXPECT_EQ(it->type, 14);
            EXPECT_EQ(it->pointage, 0);
        }
    }
    EXPECT_EQ(overlay_count(a), 1);   // replaced, not added again
    int n = -1;
    zitemtree* o = overlay_find_by_name(a, "Adjacent Designs", &n);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->header->sclass, 5);
}

TEST_F(AdjacentDesigns, CopiesComeBackInTheDesignsCoordinates)
{
    zdoc_tag* a = embed("A.KVD", 200, 100);
    place("A.KVD", 200, 1000, 500);
    place("A.KVD", 300, 1195, 500);   // 5 into the edited one's right side
    itemtree_refresh_embed_boxes(l1_);
    a->oneup_line = 200;
    a->oneup_owner = d_;
    ASSERT_EQ(adjacent_designs_refresh(a, nullptr), 1);
    std::vector<zitem*> got = copies(a);
    // The neighbour spans x 1195..1395 and the edited one-up ends at 1200, so the left, top and
    // bottom sides are copied and the right side is out of reach.
    ASSERT_EQ(got.size(), 3u);
    zsize_tag box;
    extent_init(&box);
    for (zitem* it : got) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &box);
    }
    // The placement (1000, 500) is taken off again: 1195 becomes 195, and y 500..600 becomes
    // 0..100.
    EXPECT_NEAR(box.xmin, 195.0f, 1e-3);
    EXPECT_NEAR(box.ymin, 0.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 100.0f, 1e-3);
}

TEST_F(AdjacentDesigns, NotEditedFromALayoutNothingChanges)
{
    zdoc_tag* a = layout_of_four();
    // Each row breaks one condition: no one-up line, no owner, and a line at which the layout
    // holds no one-up. The refresh has to give up before it makes an overlay.
    const struct {
        int16_t line;
        bool owner;
    } cases[] = {{0, true}, {300, false}, {600, true}};
    for (const auto& c : cases) {
        a->oneup_line = c.line;
        a->oneup_owner = c.owner ? d_ : nullptr;
        EXPECT_EQ(adjacent_designs_refresh(a, nullptr), 0) << c.line;
        EXPECT_EQ(overlay_count(a), 0) << c.line;
    }
}

TEST_F(AdjacentDesigns, EndOfAnUndoStepRefreshes)
{
    zdoc_tag* a = layout_of_four();
    // Nothing here calls the refresh directly, so the three sides of the left neighbour can only
    // come from the end of the undo step.
    cmd_endundo(a);
    EXPECT_EQ(copies(a).size(), 3u);
}

// The new layer goes first; what the view plotted stays plotted under the
// sections' new lines and nothing else joins.
TEST_F(AdjacentDesigns, ViewKeepsPlottingWhatItPlotted)
{
    zdoc_tag* a = layout_of_four();
    // The variables and the section O1 together form an overlay that is there before the refresh
    // and is not plotted by the view.
    var_set_string(a, "O1N$", "Hidden");
    var_set_real(a, "ZNOL", 1);
    add_section(a->root, "O1", 300, 1);
    zview_tag v{};
    view_init(&v);
    filter_set_value(CK_LINES, 100, &v.filter);   // the main design only
    ASSERT_EQ(adjacent_designs_refresh(a, &v), 1);
    int n = -1;
    zitemtree* adj = overlay_find_by_name(a, "Adjacent Designs", &n);
    zitemtree* main = top_section_named(a->root, "S");
    zitemtree* hidden = top_section_named(a->root, "O1");
    ASSERT_NE(adj, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(adj->first, 100);
    EXPECT_TRUE(filter_has_line(&v.filter, adj->first));
    EXPECT_TRUE(filter_has_line(&v.filter, main->first));
    EXPECT_FALSE(filter_has_line(&v.filter, hidden->first));
    view_reset(&v);
}

// Whether the segment meets the box (double precision, Liang-Barsky).
bool segment_meets_box(double x0, double y0, double x1, double y1, double xmin, double xmax, double ymin,
                       double ymax)
{
    // The stretch t0..t1 of the segment is what still lies inside the sides handled so far; each
    // side can only shorten it. For (0,0)-(100,50) and a box of 40..60 by 0..100, the left side
    // raises t0 to 0.4, the right side lowers t1 to 0.6 and the other two change nothing, so the
    // segment meets the box although neither end is inside.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so there is no crossing to compute and the
        // division must be skipped; it misses the box only if it lies beyond the side.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        // An empty stretch means a miss. Equal values pass, so a segment that just touches the box
        // counts as meeting it.
        if (t0 > t1)
            return false;
    }
    return true;
}

// Random layouts: the copies are exactly the neighbours' cut lines that meet
// the window, in the edited one-up's coordinates.
TEST_F(AdjacentDesigns, RandomLayoutsMatchAPlainClip)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    zitemtree* s = top_section_named(a->root, "S");
    add_line(a, s, 500, 0, 0, 100, 50);   // a diagonal crosses windows without an end inside
    struct seg {
        double x0, y0, x1, y1;
    };
    // This must mirror the embedded design, the four sides of 100 x 50 and the diagonal added
    // above, because the expected copies are built from it.
    const seg design[5] = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}, {0, 0, 100, 50}};
    unsigned seed = 12345;
    auto rnd = [&seed](double lo, double hi) {
        // A small generator with a fixed seed repeats the same layouts in each run, so a failing
        // round can be reproduced. Sixteen middle bits are scaled to lo..hi, both ends included.
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int round = 0; round < 12; ++round) {
        const int n = 3 + round % 5;
        std::vector<std::pair<double, double>> at;
        for (int k = 1; k <= n; ++k) {
            at.push_back({std::floor(rnd(-300, 300)) + 0.37, std::floor(rnd(-150, 150)) + 0.61});
            place("A.KVD", 100 * k, static_cast<float>(at.back().first), static_cast<float>(at.back().second));
        }
        itemtree_refresh_embed_boxes(l1_);
        // The edited one-up changes with the round, so it has neighbours on lower lines, on higher
        // lines or on both.
        const int edited = 1 + round % n;
        a->oneup_line = static_cast<int16_t>(100 * edited);
        a->oneup_owner = d_;
        a->oneup_margin = static_cast<float>(std::floor(rnd(0, 80)));
        ASSERT_EQ(adjacent_designs_refresh(a, nullptr), 1);

        const double ex = at[static_cast<size_t>(edited - 1)].first;
        const double ey = at[static_cast<size_t>(edited - 1)].second;
        // The same window as in the refresh, worked out separately in double precision. With
        // margin 50 it runs from ex - 50 to ex + 150 and from ey - 25 to ey + 75.
        const double c = 1.0 + a->oneup_margin / 100.0;
        const double w = 100.0 * c;
        const double h = 50.0 * c;
        const double xmin = ex + 100.0 - w, xmax = ex + w, ymin = ey + 50.0 - h, ymax = ey + h;
        // A multiset keeps equal segments apart, so a copy that is missing or made twice still
        // shows when two lines coincide.
        std::multiset<std::tuple<long, long, long, long>> want;
        auto key = [](double x0, double y0, double x1, double y1) {
            // Rounding to hundredths absorbs the difference between the float items and the double
            // reference.
            return std::make_tuple(std::lround(x0 * 100), std::lround(y0 * 100), std::lround(x1 * 100),
                                   std::lround(y1 * 100));
        };
        for (int k = 1; k <= n; ++k) {
            if (k == edited)
                continue;
            const double ox = at[static_cast<size_t>(k - 1)].first;
            const double oy = at[static_cast<size_t>(k - 1)].second;
            // Whether a line meets the window is decided in layout coordinates; the expected copy
            // is the whole line, shifted into the edited one-up's coordinates.
            for (const seg& g : design)
                if (segment_meets_box(g.x0 + ox, g.y0 + oy, g.x1 + ox, g.y1 + oy, xmin, xmax, ymin, ymax))
                    want.insert(key(g.x0 + ox - ex, g.y0 + oy - ey, g.x1 + ox - ex, g.y1 + oy - ey));
        }
        std::multiset<std::tuple<long, long, long, long>> got;
        for (zitem* it : copies(a)) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            got.insert(key(g.start.x, g.start.y, g.end.x, g.end.y));
        }
        EXPECT_EQ(got, want) << "round " << round;
        // The next round may place fewer one-ups, and any left behind would count as neighbours.
        for (int k = 1; k <= n; ++k)
            section_delete_line(l1_, 100 * k);
    }
}

// With no one-up overlapping the box, the one whose centre is nearest wins.
TEST_F(AdjacentDesigns, NearestOneupByCentre)
{
    embed("A.KVD", 100, 50);
    unsigned seed = 777;
    auto rnd = [&seed](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int round = 0; round < 20; ++round) {
        const int n = 2 + round % 6;
        std::vector<std::pair<double, double>> centres;
        for (int k = 1; k <= n; ++k) {
            const double x = k * 400.0;   // apart, so nothing overlaps the probe below them
            const double y = std::floor(rnd(0, 1000));
            place("A.KVD", 100 * k, static_cast<float>(x), static_cast<float>(y));
            // The centre of a 100 x 50 one-up lies 50 right of and 25 above its placement.
            centres.push_back({x + 50, y + 25});
        }
        itemtree_refresh_embed_boxes(l1_);
        zsize_tag box{};
        // The probe is a 5 x 5 box at y -400..-395, below all one-ups, whose y starts at 0. Its
        // centre is therefore 2.5 from its lower left corner in both directions.
        box.xmin = static_cast<float>(std::floor(rnd(0, 3000)));
        box.xmax = box.xmin + 5;
        box.ymin = -400;
        box.ymax = -395;
        int best = 0;
        double d = 1e300;
        for (int k = 0; k < n; ++k) {
            const double dd = std::hypot(centres[static_cast<size_t>(k)].first - (box.xmin + 2.5),
                                         centres[static_cast<size_t>(k)].second - (box.ymin + 2.5));
            // The strict comparison keeps the first of two equally near one-ups.
            if (dd < d) {
                d = dd;
                best = k + 1;
            }
        }
        int line = 0;
        int group = 0;
        // The group is the one-up's position counted from 1, and the line is 100 times that
        // because of how the one-ups were placed.
        nearest_oneup(box, &line, &group);
        EXPECT_EQ(group, best) << round;
        EXPECT_EQ(line, 100 * best) << round;
        for (int k = 1; k <= n; ++k)
            section_delete_line(l1_, 100 * k);
    }
}

}  // namespace
