// TACKADD, TACKDEL and TICK run as command text: the tack gap cut into a
// cutting line and closed again, a line ending inside the tack, a point too
// far from the gap, and ticks at straight joints but not at corners.

#include "kernel/tooling/tack_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class TackTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static void collect(const zitemtree* n, int type, std::vector<const zitem*>* out)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->kind == TLINE && n->item->type == type)
                out->push_back(n->item);
            return;
        }
        collect(n->left, type, out);
        collect(n->right, type, out);
    }
    // The lines of the type anywhere in the document, as x ranges, sorted.
    std::vector<std::pair<float, float>> spans(int type)
    {
        std::vector<const zitem*> items;
        collect(d_->root, type, &items);
        std::vector<std::pair<float, float>> out;
        for (const zitem* it : items) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            out.push_back({std::min(s.start.x, s.end.x), std::max(s.start.x, s.end.x)});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<const zitem*> items(int type)
    {
        std::vector<const zitem*> out;
        collect(d_->root, type, &out);
        return out;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(TackTest, TackCutsAGapAndTackdelClosesIt)
{
    add_line(d_, sec_, 100, 0, 0, 100, 0, 103);
    {
        // Bridges at 25 and 75: each piece keeps its own.
        static zbridgework w;
        std::memset(static_cast<void*>(&w), 0, sizeof w);
        w.kind = 3;
        w.count = 2;
        w.width = 1.0f;
        w.pos[0] = 25.0f;
        w.pos[1] = 75.0f;
        item_bridge_pattern_set(&w, section_find_line(sec_, 100)->item);
    }
    ASSERT_EQ(run("TACKADD (:D,1) POSITION 50 0.2"), "      ");
    EXPECT_EQ(tool_result, 0.0f);
    auto s = spans(103);
    ASSERT_EQ(s.size(), 2u);
    const float h = tack_width_default / 2;
    EXPECT_NEAR(s[0].first, 0.0f, 1e-4f);
    EXPECT_NEAR(s[0].second, 50.0f - h, 1e-4f);
    EXPECT_NEAR(s[1].first, 50.0f + h, 1e-4f);
    EXPECT_NEAR(s[1].second, 100.0f, 1e-4f);
    // The pieces went to a labelled section of the main design's overlay.
    zitemref overlay{};
    ASSERT_TRUE(doc_path_resolve(d_, ":S:U", &overlay));
    std::vector<const zitem*> in_overlay;
    collect(overlay.section, 103, &in_overlay);
    ASSERT_EQ(in_overlay.size(), 2u);
    // That section is "U1" at line 150.00 of the overlay, holding the
    // pieces at its lines 1.00 and 2.00; nothing else went into the overlay.
    zitemtree* u1 = section_find_line(overlay.section, 15000);
    ASSERT_TRUE(u1 != nullptr && u1->header != nullptr);
    EXPECT_EQ(std::string(u1->header->name, 10), "U1        ");
    for (int line : {100, 200}) {
        const zitemtree* piece = section_find_line(u1, line);
        ASSERT_TRUE(piece != nullptr && piece->item != nullptr) << line;
        EXPECT_EQ(piece->item->type, 103) << line;
    }
    EXPECT_EQ(section_find_line(overlay.section, 100), nullptr);
    for (const zitem* it : in_overlay) {
        static zbridgework w;
        bridge_pattern_of_item(it, &w);
        EXPECT_EQ(w.count, 1);
    }

    // A point farther than 0.58 from the gap's middle closes nothing.
    ASSERT_EQ(run("TACKDEL 50.7 0"), "      ");
    EXPECT_EQ(tool_result, -1.0f);
    EXPECT_EQ(spans(103).size(), 2u);

    ASSERT_EQ(run("TACKDEL 50.3 0"), "      ");
    EXPECT_EQ(tool_result, 0.0f);
    s = spans(103);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].first, 50.0f - h, 1e-4f);
    EXPECT_NEAR(s[1].second, 50.0f + h, 1e-4f);
    int closing = 0;
    for (const zitem* it : items(103))
        if (it->pointage == tack_close_pointage)
            ++closing;
    EXPECT_EQ(closing, 1);
}

TEST_F(TackTest, LineEndingInsideTheTackIsShortened)
{
    add_line(d_, sec_, 100, 0, 0, 50.2f, 0, 103);
    add_line(d_, sec_, 200, 0, 5, 100, 5, 1);   // another rule type stays
    ASSERT_EQ(run("TACKADD (:D,1) POSITION 50 0"), "      ");
    const auto s = spans(103);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].second, 50.0f - tack_width_default / 2, 1e-4f);
    EXPECT_EQ(spans(1).size(), 1u);
    // Without a position nothing happens.
    ASSERT_EQ(run("TACKADD (:D,1)"), "      ");
    EXPECT_EQ(tool_result, -1.0f);
}

TEST_F(TackTest, TicksAtStraightJointsOnly)
{
    struct {
        float x1, y1;   // end of the crease that starts at (50, 0)
        size_t ticks;
    } cases[] = {{100, 0, 1}, {50, 50, 0}};
    for (auto c : cases) {
        TearDown();
        SetUp();
        add_line(d_, sec_, 100, 0, 0, 50, 0, 1);
        add_line(d_, sec_, 200, 50, 0, c.x1, c.y1, 2);
        ASSERT_EQ(run("TICK SECTION D"), "      ");
        const auto t = items(tick_type);
        ASSERT_EQ(t.size(), c.ticks) << c.x1;
        if (c.ticks == 1) {
            const zgeomline_tag& s = item_as_line(t[0])->seg;
            EXPECT_NEAR(s.length, tick_length_default, 1e-4f);
            EXPECT_NEAR(s.start.x, 50.0f, 1e-4f);
            EXPECT_NEAR(s.end.x, 50.0f, 1e-4f);
            EXPECT_NEAR(s.start.y + s.end.y, 0.0f, 1e-4f);
            EXPECT_EQ(t[0]->pointage, tick_pointage);
        }
    }
    // A crease drawn as a bezier that leaves the cut's end straight on.
    TearDown();
    SetUp();
    add_line(d_, sec_, 100, 0, 0, 50, 0, 1);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 200;
    it->type = 2;
    zbezier& b = *item_as_bezier(it);
    b.start = {50, 0};
    b.control1 = {60, 0};
    b.control2 = {80, 10};
    b.end = {100, 10};
    itemtree_insert_item(d_, &it, sec_);
    ASSERT_EQ(run("TICK SECTION D"), "      ");
    ASSERT_EQ(items(tick_type).size(), 1u);
    EXPECT_NEAR(item_as_line(items(tick_type)[0])->seg.start.x, 50.0f, 1e-4f);
}

}   // namespace

namespace {

// A bezier of the tack's type that ends inside the tack crosses its circle
// once: like a line it stays at its own line of its section, cut back to the
// circle (its end now 0.396875 from the tack point, its start unchanged), and
// nothing goes into the overlay.
TEST_F(TackTest, BezierEndingInsideTheTackIsShortenedInPlace)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 200;
    it->type = 103;
    zbezier& b = *item_as_bezier(it);
    b.start = {0, 10};
    b.control1 = {20, 10};
    b.control2 = {40, 0};
    b.end = {50, 0};
    itemtree_insert_item(d_, &it, sec_);
    add_line(d_, sec_, 100, 50, 0, 100, 0, 103);
    ASSERT_EQ(run("TACKADD (:D,1) POSITION 50 0"), "      ");
    const zitemtree* leaf = section_find_line(sec_, 200);
    ASSERT_TRUE(leaf != nullptr && leaf->item != nullptr);
    ASSERT_EQ(leaf->item->kind, TBEZIER);
    const zbezier& q = *item_as_bezier(leaf->item);
    EXPECT_NEAR(q.start.x, 0, 1e-4);
    EXPECT_NEAR(q.start.y, 10, 1e-4);
    EXPECT_NEAR(std::hypot(q.end.x - 50, q.end.y), tack_width_default / 2, 1e-3);
    EXPECT_LE(leaf->extent.xmax, 50 - tack_width_default / 2 + 1e-3) << "the box follows the cut";
    zitemref overlay{};
    ASSERT_TRUE(doc_path_resolve(d_, ":S:U", &overlay));
    int beziers = 0;
    std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
        if (n == nullptr)
            return;
        if (n->kind == TREE_LEAF) {
            beziers += n->item != nullptr && n->item->kind == TBEZIER;
            return;
        }
        walk(n->left);
        walk(n->right);
    };
    walk(overlay.section);
    EXPECT_EQ(beziers, 0);
}

TEST_F(TackTest, PiecesInsideTheTackGoEvenPastTwoCrossings)
{
    // A bezier with a loop crossing itself at (5, 3.75): a tack there is
    // crossed four times, and the two stretches inside it go.
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 103;
    zbezier& b = *item_as_bezier(it);
    b.start = {0, 0};
    b.control1 = {14, 8};
    b.control2 = {-4, 8};
    b.end = {10, 0};
    itemtree_insert_item(d_, &it, sec_);
    const zcoord_tag centre{5.0f, 3.75f};
    const float r = 1.0f;
    ASSERT_TRUE(tack_cut(d_, centre, 2 * r, 103, nullptr));
    std::vector<const zitem*> pieces;
    std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->kind == TBEZIER)
                pieces.push_back(n->item);
            return;
        }
        walk(n->left);
        walk(n->right);
    };
    walk(d_->root);
    ASSERT_EQ(pieces.size(), 3u);
    for (const zitem* p : pieces) {
        const zbezier& q = *item_as_bezier(p);
        for (int k = 0; k <= 20; ++k) {
            const float t = k / 20.0f, u = 1 - t;
            const float x = u * u * u * q.start.x + 3 * u * u * t * q.control1.x + 3 * u * t * t * q.control2.x +
                            t * t * t * q.end.x;
            const float y = u * u * u * q.start.y + 3 * u * u * t * q.control1.y + 3 * u * t * t * q.control2.y +
                            t * t * t * q.end.y;
            EXPECT_GE(std::hypot(x - centre.x, y - centre.y), r - 1e-3f) << k;
        }
    }
}

}   // namespace
