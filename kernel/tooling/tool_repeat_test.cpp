// Repetition of stripping tools in a layout: a modifier tool moves to the
// female board's "MOD" section, a tool on the fixed board edge is copied to
// the matching stretches, a tool in a stripping hole to every waste region
// of the same shape; the small shape tests on their own.

#include "kernel/tooling/tool_repeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_edit.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class ToolRepeat : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        fstrip_ = add_section(d_->root, "FSTRIP", 20000);
        mstrip_ = add_section(d_->root, "MSTRIP", 20100);
        zitemtree* out = add_section(mstrip_, "STRIPOUT", 100);
        gul_ = add_section(out, "GUL", 100);
        msgcode_clear();
    }
    void poly(zitemtree* s, std::initializer_list<std::pair<float, float>> pts, int type)
    {
        outline_add(d_, s, line_, 10, type, pts);
        line_ += 10 * static_cast<int>(pts.size());
    }
    zitemtree* fixed_board(std::initializer_list<std::pair<float, float>> pts)
    {
        zitemtree* out = add_section(fstrip_, "STRIPOUT", 200);
        zitemtree* die = add_section(out, "DIE", 100);
        zitemtree* fixed = add_section(die, "FIXED", 100);
        poly(fixed, pts, 175);
        return fixed;
    }
    zitemtree* tool(zitemtree* parent, int line, float x0, float y0, float x1, float y1, int type)
    {
        zitemtree* t = add_section(parent, "GT1", line, 701);
        poly(t, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, type);
        return t;
    }
    // The sub-sections of the section: name and box centre.
    struct Entry {
        std::string name;
        float cx, cy;
    };
    static std::vector<Entry> entries(zitemtree* s)
    {
        std::vector<zitemtree*> e;
        section_entries(s, true, &e);
        std::vector<Entry> out;
        for (zitemtree* n : e) {
            if (!n->header)
                continue;
            std::string name(n->header->name, 10);
            name.erase(name.find_last_not_of(' ') + 1);
            out.push_back({name, (n->extent.xmin + n->extent.xmax) / 2, (n->extent.ymin + n->extent.ymax) / 2});
        }
        return out;
    }
    zitemtree* fstrip_ = nullptr;
    zitemtree* mstrip_ = nullptr;
    zitemtree* gul_ = nullptr;
    int line_ = 100;
};

TEST_F(ToolRepeat, ModifierToolMovesToTheModSectionEvenUncopied)
{
    zitemtree* t = add_section(gul_, "GT1", 100, 701);
    poly(t, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, 180);
    add_line(d_, t, 900, 10, 5, 20, 5, 203);
    EXPECT_EQ(tool_section_repeat(d_, t, 0), 0);
    EXPECT_EQ(code(), "      ");
    EXPECT_TRUE(entries(gul_).empty());
    zitemref mod{};
    ASSERT_TRUE(doc_path_resolve(d_, ":FSTRIP:MOD", &mod));
    auto e = entries(mod.section);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "M100");
    EXPECT_EQ(t->header->sclass, 1000);
}

TEST_F(ToolRepeat, ToolOnTheFixedEdgeIsCopiedToTheMatchingStretch)
{
    // Bottom and top of the board are alike (a half turn maps one onto the
    // other); every mirrored place overlaps one of them and goes.
    for (int count : {0, 1, 2, 3}) {
        if (count) {
            TearDown();
            SetUp();
        }
        fixed_board({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        zitemtree* t = tool(gul_, 100, 45, 1, 55, 5, 185);
        const int made = tool_section_repeat(d_, t, count);
        EXPECT_EQ(made, count ? 1 : 0) << count;
        auto e = entries(gul_);
        ASSERT_EQ(e.size(), count ? 2u : 1u);
        if (count) {
            EXPECT_EQ(e[1].name, "GT101");
            EXPECT_NEAR(e[1].cx, 150.0f, 0.01f);
            EXPECT_NEAR(e[1].cy, 97.0f, 0.01f);
        }
    }
}

TEST_F(ToolRepeat, OfTwoOverlappingPlacesOnTheEdgeTheLaterGoes)
{
    // A regular octagon of side 40 with the tool on the middle of its bottom
    // side. The places on the two sides next to the bottom overlap the
    // reference stretch and go; each of the others keeps its unmirrored
    // place, and of two neighbouring sides (whose pieces share a corner) the
    // later goes: the tool is copied onto the right, top and left sides.
    const float a = 40.0f / std::sqrt(2.0f), w = 2 * a + 40;
    fixed_board({{a, 0}, {a + 40, 0}, {w, a}, {w, a + 40}, {a + 40, w}, {a, w}, {0, a + 40}, {0, a}});
    const float mid = a + 20;
    zitemtree* t = tool(gul_, 100, mid - 5, 0.5f, mid + 5, 4.5f, 185);
    EXPECT_EQ(tool_section_repeat(d_, t, 3), 3);
    auto e = entries(gul_);
    ASSERT_EQ(e.size(), 4u);
    const std::pair<float, float> want[] = {{w - 2.5f, mid}, {mid, w - 2.5f}, {2.5f, mid}};
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(e[i].cx, want[i - 1].first, 0.01f) << e[i].name;
        EXPECT_NEAR(e[i].cy, want[i - 1].second, 0.01f) << e[i].name;
    }
}

TEST(ToolShapes, ChainBoxesDifferBeyondTheTolerance)
{
    const zcoord_tag p0{0, 0}, p1{10, 5}, q0{0.005f, 0}, q1{10, 5.01f};
    zitem* a = item_new_line_typed(&p0, &p1, 1, 0);
    zitem* same = item_new_line_typed(&q0, &p1, 1, 0);   // 0.005 off: not different
    zitem* other = item_new_line_typed(&p0, &q1, 1, 0);
    EXPECT_FALSE(chain_boxes_differ(a, same));
    EXPECT_TRUE(chain_boxes_differ(a, other));
    EXPECT_FALSE(chain_boxes_differ(a, nullptr));
    item_free(&a);
    item_free(&same);
    item_free(&other);
}

TEST_F(ToolRepeat, ModifierToolCopiesAreNamedLikeIt)
{
    fixed_board({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    zitemtree* t = tool(gul_, 100, 45, 1, 55, 5, 180);
    EXPECT_EQ(tool_section_repeat(d_, t, 1), 1);
    zitemref mod{};
    ASSERT_TRUE(doc_path_resolve(d_, ":FSTRIP:MOD", &mod));
    auto e = entries(mod.section);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "M100");
    EXPECT_EQ(e[1].name, "M101");
    EXPECT_NEAR(e[1].cx, 150.0f, 0.01f);
    EXPECT_TRUE(entries(gul_).empty());
}

TEST_F(ToolRepeat, NoMatchingPlaceOrNoBoardMakesNoCopy)
{
    // Every side of the board has its own length.
    fixed_board({{0, 0}, {200, 0}, {200, 100}, {0, 60}});
    zitemtree* at_edge = tool(gul_, 100, 45, 1, 55, 5, 185);
    EXPECT_EQ(tool_section_repeat(d_, at_edge, 3), 0);
    // Far from the edge, inside the board: nothing to repeat along.
    zitemtree* inside = tool(gul_, 200, 95, 45, 105, 55, 185);
    EXPECT_EQ(tool_repeat_positions(d_, inside, 3), nullptr);
    EXPECT_EQ(tool_section_repeat(d_, inside, 3), 0);
    EXPECT_EQ(entries(gul_).size(), 2u);
}

TEST_F(ToolRepeat, LongPathsAndFullSectionsAreRefused)
{
    fixed_board({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    // A tool whose path passes 131 characters makes no copies.
    zitemtree* deep = gul_;
    for (int i = 0; i < 12; ++i)
        deep = add_section(deep, "ABCDEFGHIJ", 100);
    zitemtree* far = tool(deep, 100, 45, 1, 55, 5, 185);
    EXPECT_EQ(tool_section_repeat(d_, far, 3), 0);
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
    // No line number left after the target's last: the copy is refused.
    zitemtree* t = tool(gul_, 32000, 45, 1, 55, 5, 185);
    add_line(d_, gul_, 32767, 0, 0, 1, 0, 1);
    EXPECT_EQ(tool_section_repeat(d_, t, 1), 0);
    EXPECT_EQ(code(), "UILSPA");
}

TEST_F(ToolRepeat, ToolInAStrippingHoleGoesToEveryWindowOfTheSameShape)
{
    // Three one-ups with a 10 by 10 window each; the first window has its
    // lower stripping hole and the tool.
    zitemtree* sheet = add_section(d_->root, "SHEET", 20200);
    poly(sheet, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}, 14);
    add_section(d_->root, "STRIP", 20300);
    window_design();
    place("WIN.KVD", 100, 10, 10);
    place("WIN.KVD", 200, 70, 10);
    place("WIN.KVD", 300, 130, 50);
    zitemtree* stripin = add_section(fstrip_, "STRIPIN", 100);
    zitemtree* h1 = add_section(stripin, "H1", 100, 1000);
    poly(h1, {{25, 25}, {35, 25}, {35, 35}, {25, 35}}, 176);
    zcoord_tag p{30, 30};
    EXPECT_EQ(stripin_hole_at_point(d_, &p), h1);
    zitemtree* mstripin = add_section(mstrip_, "STRIPIN", 200);
    zitemtree* t = tool(mstripin, 100, 27, 27, 33, 33, 185);
    EXPECT_EQ(tool_section_repeat(d_, t, 1), 2);
    auto e = entries(mstripin);
    ASSERT_EQ(e.size(), 3u);
    std::vector<std::pair<float, float>> want{{90, 30}, {150, 70}};
    for (size_t i = 1; i < 3; ++i) {
        bool hit = false;
        for (auto w : want)
            hit = hit || (std::fabs(e[i].cx - w.first) < 0.01f && std::fabs(e[i].cy - w.second) < 0.01f);
        EXPECT_TRUE(hit) << e[i].name << " " << e[i].cx << " " << e[i].cy;
    }
}

// Windows shaped as two overlapping circles of radius 5 (centres (17,20) and
// (23,20)): two arcs of 226.87 degrees meeting at the top, joined at the
// bottom by three lines; in the second design one of the lines has a kink
// 0.02 off it. The five items of the first window allow no unmatched item;
// with the wide arcs split in two they are seven, which allow one, so the
// kinked window counts as the same shape and the tool in the first window
// is copied into the second, 60 to the right.
TEST_F(ToolRepeat, AWindowWithWideArcsMatchesOneThatDiffersInOneLine)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 20200);
    poly(sheet, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}, 14);
    add_section(d_->root, "STRIP", 20300);
    const float deg = static_cast<float>(M_PI) / 180.0f;
    auto on = [deg](float cx, float a) { return std::make_pair(cx + 5 * std::cos(a * deg), 20 + 5 * std::sin(a * deg)); };
    const auto top = std::make_pair(20.0f, 24.0f);
    const auto left_end = on(17, 280), right_start = on(23, 260);
    for (int k = 0; k < 2; ++k) {
        zdoc_tag* win = embed(k == 0 ? "WINA.KVD" : "WINB.KVD", 40, 40);
        zitemtree* s = section_find_line(win->root, 100);
        ASSERT_NE(s, nullptr);
        auto arc = [&](int line, std::pair<float, float> a, std::pair<float, float> b, float cx) {
            zitem* it = line_item(line, a.first, a.second, b.first, b.second, 1);
            zgeomline_tag& g = item_as_line(it)->seg;
            g.centre = zcoord_tag{cx, 20};
            g.radius = 5;
            g.sweep = 226.87f * deg;
            seg_recompute(&g);
            itemtree_insert_item(win, &it, s);
        };
        arc(1000, top, left_end, 17);
        std::vector<std::pair<float, float>> zig{left_end, {19.29f, 14.6f}, {20.71f, 15.55f}, right_start};
        if (k == 1) {
            // The middle line bent 0.02 off at its middle.
            const float dx = 20.71f - 19.29f, dy = 15.55f - 14.6f, len = std::hypot(dx, dy);
            zig.insert(zig.begin() + 2, {20.0f - 0.02f * dy / len, 15.075f + 0.02f * dx / len});
        }
        for (size_t i = 0; i + 1 < zig.size(); ++i)
            add_line(win, s, 1100 + 10 * static_cast<int>(i), zig[i].first, zig[i].second, zig[i + 1].first,
                     zig[i + 1].second, 1);
        arc(1200, right_start, top, 23);
    }
    place("WINA.KVD", 100, 10, 10);
    place("WINB.KVD", 200, 70, 10);
    zitemtree* stripin = add_section(fstrip_, "STRIPIN", 100);
    zitemtree* h1 = add_section(stripin, "H1", 100, 1000);
    poly(h1, {{21, 24}, {39, 24}, {39, 36}, {21, 36}}, 176);
    zitemtree* mstripin = add_section(mstrip_, "STRIPIN", 200);
    zitemtree* t = tool(mstripin, 100, 28, 28, 32, 32, 185);
    EXPECT_EQ(tool_section_repeat(d_, t, 1), 1);
    auto e = entries(mstripin);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[1].cx, 90.0f, 0.01f);
    EXPECT_NEAR(e[1].cy, 30.0f, 0.01f);
}

TEST(ToolShapes, MirrorAxisOfAClearanceAndTheModifierTest)
{
    // An isosceles triangle mirrors about its vertical axis only.
    auto line = [](float x0, float y0, float x1, float y1, int16_t type) {
        const zcoord_tag a{x0, y0}, b{x1, y1};
        return item_new_line_typed(&a, &b, type, 0);
    };
    zitem* clearance = nullptr;
    itemlist_append(&clearance, line(0, 0, 10, 0, 190));
    itemlist_append(&clearance, line(10, 0, 5, 8, 190));
    itemlist_append(&clearance, line(5, 8, 0, 0, 190));
    ztransform_tag axis{};
    ASSERT_TRUE(tool_mirror_axis(clearance, &axis));
    EXPECT_NEAR(axis.a, -1.0f, 1e-4f);
    EXPECT_NEAR(axis.d, 1.0f, 1e-4f);
    EXPECT_NEAR(axis.tx, 10.0f, 1e-3f);
    EXPECT_FALSE(tool_is_modifier(clearance));
    zitem* mod = nullptr;
    itemlist_append(&mod, line(0, 0, 10, 0, 180));
    itemlist_append(&mod, line(0, 5, 10, 5, 203));
    EXPECT_TRUE(tool_is_modifier(mod));
    itemlist_append(&mod, line(0, 9, 10, 9, 1));
    EXPECT_FALSE(tool_is_modifier(mod));
    itemlist_free(&mod);
    itemlist_free(&clearance);
}

}  // namespace
