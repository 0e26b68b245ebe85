// Copies of a tool line across the one-ups of a layout: the orientation
// modes, lines of type 99, neighbourhoods that do not repeat, and random
// layouts checked against the plain sign test of the relative transforms.

#include "kernel/tooling/tool_copies.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class ToolCopiesTest : public ToolingLayoutTest {
protected:
    // A one-up placing "BOX.KVD" mirrored by the signs at (x, y).
    zitemtree* place_signed(int line, float x, float y, float sx, float sy)
    {
        ztransform_tag t = xform_identity;
        t.a = sx;
        t.d = sy;
        return place("BOX.KVD", line, x, y, 1, &t);
    }
    // The reference of the design's section "S" reached through the one-up.
    static zitemref ref_into(zdoc_tag* layout, zitemtree* oneup)
    {
        zitemref r;
        itemref_init(layout, oneup->parent, &r);
        r.placed[r.placed_count++] = oneup;
        zdoc_tag* design = oneup->header->placement->doc;
        r.doc = design;
        r.section = section_find_line(design->root, 100);
        itemref_transform_update(0, &r);
        return r;
    }
    static std::vector<const zitemtree*> oneups_of(const zrefitem* list)
    {
        std::vector<const zitemtree*> out;
        for (const zrefitem* r = list; r; r = r->next)
            out.push_back(r->ref.placed_count > 0 ? r->ref.placed[0] : nullptr);
        return out;
    }
    static void release(zrefitem** list)
    {
        while (*list) {
            zrefitem* next = (*list)->next;
            refitem_release(list);
            *list = next;
        }
    }
};

TEST_F(ToolCopiesTest, OrientationModesChooseTheOneups)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    place_signed(300, 600, 0, 1, 1);
    zitemtree* xneg = place_signed(400, 1000, 0, -1, 1);
    zitemtree* yneg = place_signed(500, 0, 400, 1, -1);
    zitemref r = ref_into(d_, n1);
    const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
    struct { int mode; size_t count; bool with_x; bool with_y; } cases[] = {
        {1, 3, false, false},
        {2, 4, true, false},
        {3, 5, true, true},
    };
    for (auto c : cases) {
        zrefitem* copies = tool_line_copies_find(&r, line, c.mode);
        const auto got = oneups_of(copies);
        EXPECT_EQ(got.size(), c.count) << c.mode;
        EXPECT_EQ(std::count(got.begin(), got.end(), xneg) == 1, c.with_x) << c.mode;
        EXPECT_EQ(std::count(got.begin(), got.end(), yneg) == 1, c.with_y) << c.mode;
        EXPECT_EQ(std::count(got.begin(), got.end(), n1), 1) << "the edited line is among its copies";
        for (const zrefitem* p = copies; p; p = p->next)
            EXPECT_EQ(item_as_line(p->item)->seg.start.x, 0.0f);
        release(&copies);
    }
    EXPECT_EQ(code(), "      ");
}

TEST_F(ToolCopiesTest, LineOfType99IsNeverACopy)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    zitemtree* s = section_find_line(box->root, 100);
    zitem* line = section_find_line(s, 100)->item;
    line->type = 99;
    // Knife lines of the layout over both one-ups' copies of the line.
    add_line(d_, l1_, 5000, 0, 0, 100, 0);
    add_line(d_, l1_, 5100, 300, 0, 400, 0);
    zitemref r = ref_into(d_, n1);
    zrefitem* copies = tool_line_copies_find(&r, line, 3);
    ASSERT_EQ(refitem_count(copies), 2);
    for (const zrefitem* c = copies; c; c = c->next) {
        EXPECT_EQ(c->ref.placed_count, 0);
        EXPECT_NE(c->item->type, 99);
    }
    release(&copies);
}

TEST_F(ToolCopiesTest, NeighbourThatDoesNotRepeatRejectsTheOneup)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    // A line of L1 touching the reference one-up's bottom line only.
    add_line(d_, l1_, 5000, 50, -10, 50, 0);
    zitemref r = ref_into(d_, n1);
    const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
    zrefitem* copies = tool_line_copies_find(&r, line, 3);
    EXPECT_EQ(oneups_of(copies), std::vector<const zitemtree*>{n1});
    release(&copies);
    // Repeated at the second one-up, the neighbourhood matches again.
    add_line(d_, l1_, 5100, 350, -10, 350, 0);
    copies = tool_line_copies_find(&r, line, 3);
    EXPECT_EQ(refitem_count(copies), 2);
    release(&copies);
}

TEST_F(ToolCopiesTest, RandomSeparateOneupsMatchTheSignTest)
{
    zdoc_tag* box = embed("BOX.KVD");
    const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
    std::mt19937 rng(104);
    std::uniform_int_distribution<int> sign(0, 1);
    struct placed { zitemtree* node; float sx, sy; };
    std::vector<placed> ups;
    for (int round = 0; round < 8; ++round) {
        for (size_t i = 0; i < ups.size(); ++i)
            section_delete_line(l1_, 100 * static_cast<int>(i + 1));
        ups.clear();
        const int count = 2 + round;
        for (int i = 0; i < count; ++i) {
            const float sx = sign(rng) ? 1.0f : -1.0f, sy = sign(rng) ? 1.0f : -1.0f;
            ups.push_back({place_signed(100 * (i + 1), 300.0f * (i % 4), 300.0f * (i / 4), sx, sy), sx, sy});
        }
        const size_t ref_at = static_cast<size_t>(round) % ups.size();
        zitemref r = ref_into(d_, ups[ref_at].node);
        for (int mode = 1; mode <= 3; ++mode) {
            std::vector<const zitemtree*> want;
            for (const placed& p : ups) {
                const float a = p.sx * ups[ref_at].sx, d = p.sy * ups[ref_at].sy;
                if ((mode == 1 && (a < 0 || d < 0)) || (mode == 2 && d < 0))
                    continue;
                want.push_back(p.node);
            }
            zrefitem* copies = tool_line_copies_find(&r, line, mode);
            auto got = oneups_of(copies);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << "round " << round << " mode " << mode;
            release(&copies);
        }
    }
}

}  // namespace
