// Tests of the stroke outlines of stroked groups: band outline sections with
// their caps, the kept group of stroke codes from 10 up, thin strokes scaled
// for the offset, closed paths cut in two, and groups that stay unchanged.

#include "kernel/ruletypes/stroke_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"

namespace {

class StrokeOutline : public VarStateTest {
protected:
    static zitem* group(int16_t cls, int16_t stroke, float width, const char* name = "G")
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = 100;
        s->sclass = cls;
        s->stroke = stroke;
        s->stroke_width = width;
        std::memset(s->name, ' ', section_name_len);
        std::memcpy(s->name, name, std::strlen(name));
        s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
        return it;
    }
    static zitem* line(float x1, float y1, float x2, float y2)
    {
        zcoord_tag p{x1, y1}, q{x2, y2};
        zitem* it = item_new_line(&p, &q);
        it->type = 1;
        it->line = 100;
        return it;
    }
    static zitem* null_item()
    {
        zitem* n = nullptr;
        item_new(&n, TNULL);
        return n;
    }
    static zitem* stream(std::vector<zitem*> items)
    {
        zitem* head = nullptr;
        for (zitem* it : items) itemlist_append(&head, it);
        return head;
    }
    static std::string name(const zitem* it)
    {
        std::string n(item_as_section(it)->name, section_name_len);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        return n;
    }
    // The items of the band section opened by sec (up to its null item).
    static std::vector<const zitem*> band(const zitem* sec)
    {
        std::vector<const zitem*> v;
        for (const zitem* it = sec->link; it && it->kind != TNULL; it = it->link) v.push_back(it);
        return v;
    }
    static zsize_tag box(const std::vector<const zitem*>& items)
    {
        zsize_tag b;
        extent_init(&b);
        for (const zitem* it : items) {
            zsize_tag e;
            seg_extent(&item_as_line(it)->seg, &e);
            extent_union(&e, &b);
        }
        return b;
    }
    static bool closed(const std::vector<const zitem*>& items)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            const zitem* a = items[i];
            const zitem* b = items[(i + 1) % items.size()];
            if (!point_same(&item_as_line(a)->seg.end, &item_as_line(b)->seg.start)) return false;
        }
        return !items.empty();
    }
};

TEST_F(StrokeOutline, ButtRoundAndSquareCaps)
{
    struct Case {
        int16_t stroke;
        float xmin, xmax;
        int arcs;
    } cases[] = {{2, 0, 10, 0}, {5, -0.5f, 10.5f, 2}, {8, -0.5f, 10.5f, 0}};
    for (const Case& c : cases) {
        zitem* s = stream({group(1000, c.stroke, 1.0f), line(0, 0, 10, 0), null_item()});
        section_items_join_chains(&s);
        ASSERT_EQ(s->kind, TSECTION);
        EXPECT_EQ(item_as_section(s)->stroke, 10);
        EXPECT_EQ(item_as_section(s)->stroke_width, 0.0f);
        const zitem* p1 = s->link;
        ASSERT_EQ(p1->kind, TSECTION) << c.stroke;
        EXPECT_EQ(name(p1), "P1");
        EXPECT_EQ(item_as_section(p1)->sclass, 1000);
        EXPECT_EQ(item_as_section(p1)->stroke, 20);
        EXPECT_EQ(p1->line, 10);
        std::vector<const zitem*> items = band(p1);
        EXPECT_TRUE(closed(items)) << c.stroke;
        zsize_tag b = box(items);
        EXPECT_NEAR(b.ymin, -0.5, 1e-3);
        EXPECT_NEAR(b.ymax, 0.5, 1e-3);
        EXPECT_NEAR(b.xmin, c.xmin, 1e-3) << c.stroke;
        EXPECT_NEAR(b.xmax, c.xmax, 1e-3) << c.stroke;
        int arcs = 0;
        for (const zitem* it : items) {
            EXPECT_EQ(it->type, 14);
            if (item_as_line(it)->seg.radius >= 0) {
                ++arcs;
                EXPECT_NEAR(item_as_line(it)->seg.radius, 0.5, 1e-3);
            }
        }
        EXPECT_EQ(arcs, c.arcs) << c.stroke;
        EXPECT_EQ(items.front()->line, 100);
        itemlist_free(&s);
    }
}

TEST_F(StrokeOutline, CodeTwelveKeepsTheGroupAndOutlinesACopy)
{
    zitem* s = stream({group(1000, 12, 1.0f, "G"), line(0, 0, 10, 0), null_item()});
    section_items_join_chains(&s);
    EXPECT_EQ(item_as_section(s)->stroke, 10);
    EXPECT_EQ(item_as_section(s)->stroke_width, 0.0f);
    ASSERT_EQ(s->link->kind, TLINE);   // the group keeps its line
    const zitem* copy = s->link->link->link;
    ASSERT_EQ(copy->kind, TSECTION);
    EXPECT_EQ(name(copy), "GS");
    EXPECT_EQ(copy->line, 101);
    ASSERT_EQ(copy->link->kind, TSECTION);
    EXPECT_EQ(name(copy->link), "P1");
    itemlist_free(&s);
}

// A group whose only entry is an inner section of class 1005 takes that
// class when it is unwrapped; the copy of code 12 keeps the class the group
// had before (1000), and so do its band outlines.
TEST_F(StrokeOutline, TheCopyKeepsTheClassFromBeforeTheUnwrap)
{
    zitem* s = stream({group(1000, 12, 1.0f, "G"), group(1005, 0, 0.0f, "IN"), line(0, 0, 10, 0), null_item(),
                       null_item()});
    section_items_join_chains(&s);
    EXPECT_EQ(item_as_section(s)->sclass, 1005);
    ASSERT_EQ(s->link->kind, TLINE);   // the inner section is gone
    ASSERT_EQ(s->link->link->kind, TNULL);
    const zitem* copy = s->link->link->link;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->kind, TSECTION);
    EXPECT_EQ(item_as_section(copy)->sclass, 1000);
    ASSERT_EQ(copy->link->kind, TSECTION);
    EXPECT_EQ(item_as_section(copy->link)->sclass, 1000);
    EXPECT_EQ(band(copy->link).size(), 4u);   // two sides and two butt caps
    itemlist_free(&s);
}

TEST_F(StrokeOutline, ThinStrokeIsOutlinedScaled)
{
    zitem* s = stream({group(1000, 2, 0.02f), line(0, 0, 10, 0), null_item()});
    section_items_join_chains(&s);
    ASSERT_EQ(s->link->kind, TSECTION);
    zsize_tag b = box(band(s->link));
    EXPECT_NEAR(b.ymax - b.ymin, 0.02, 1e-4);
    EXPECT_NEAR(b.xmax, 10, 1e-3);
    itemlist_free(&s);
}

TEST_F(StrokeOutline, ClosedRectangleIsCutInTwo)
{
    zitem* s = stream({group(1000, 2, 1.0f), line(0, 0, 20, 0), line(20, 0, 20, 10), line(20, 10, 0, 10),
                       line(0, 10, 0, 0), null_item()});
    section_items_join_chains(&s);
    int sections = 0;
    for (const zitem* it = s->link; it; it = it->link) {
        if (it->kind != TSECTION) continue;
        ++sections;
        EXPECT_TRUE(closed(band(it)));
        // Pieces are numbered on across the chain: P1 at line 10, P2 at 20.
        EXPECT_EQ(name(it), "P" + std::to_string(sections));
        EXPECT_EQ(it->line, 10 * sections);
        int n = 0;
        for (const zitem* b : band(it))
            EXPECT_EQ(b->line, 100 * ++n);
    }
    EXPECT_EQ(sections, 2);
    itemlist_free(&s);
}

TEST_F(StrokeOutline, TextsAndNestedSectionsGo)
{
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    zitem* s = stream({group(1000, 2, 1.0f), line(0, 0, 10, 0), text, group(0, 0, 0, "IN"), null_item(),
                       null_item()});
    section_items_join_chains(&s);
    int count = 0;
    for (const zitem* it = s->link; it; it = it->link) {
        EXPECT_NE(it->kind, TPLOTTEXT);
        if (it->kind == TSECTION) { EXPECT_EQ(name(it).substr(0, 1), "P"); }
        ++count;
    }
    EXPECT_GT(count, 2);
    itemlist_free(&s);
}

TEST_F(StrokeOutline, UnstrokedGroupsStay)
{
    struct Case {
        int16_t cls, stroke;
    } cases[] = {{2000, 2}, {1500, 10}, {1500, 20}};
    for (const Case& c : cases) {
        zitem* s = stream({group(c.cls, c.stroke, 1.0f), line(0, 0, 10, 0), null_item()});
        section_items_join_chains(&s);
        EXPECT_EQ(item_as_section(s)->stroke, c.stroke);
        ASSERT_EQ(s->link->kind, TLINE);
        EXPECT_EQ(itemlist_count(s), 3);
        itemlist_free(&s);
    }
}

}  // namespace

// The pieces of a closed chain larger than the band hold at most half its
// lines and arcs; the markers between them do not count.
TEST_F(StrokeOutline, PiecesOfAClosedChainCountItsLinesNotItsMarkers)
{
    // A polygon of 23 sides around a circle of radius 50, with a narrow
    // notch 0.8 wide and 10 deep in its fifth side: 26 lines.
    std::vector<zitem*> items{group(1000, 2, 1.0f)};
    float x0 = 0, y0 = 0;
    auto to = [&](float x1, float y1) {
        items.push_back(line(x0, y0, x1, y1));
        x0 = x1;
        y0 = y1;
    };
    for (int k = 1; k <= 23; ++k) {
        double a = (-90.0 + 360.0 / 23 * k) * 3.14159265358979 / 180.0;
        if (k == 5) {
            double u = std::atan2(-y0 + 50, -x0);   // towards the centre
            float ix = static_cast<float>(std::cos(u)), iy = static_cast<float>(std::sin(u));
            float qx = x0 + 10 * ix, qy = y0 + 10 * iy;
            float bx = x0 - 0.8f * iy, by = y0 + 0.8f * ix;
            to(qx, qy);
            to(qx - 0.8f * iy, qy + 0.8f * ix);
            to(bx, by);
        }
        to(k == 23 ? 0.0f : static_cast<float>(50 * std::cos(a)), k == 23 ? 0.0f : static_cast<float>(50 + 50 * std::sin(a)));
    }
    items.push_back(null_item());
    zitem* s = stream(items);
    section_items_join_chains(&s);
    // The notch is cut off first (it pinches the chain), which keeps the
    // chain from being cut at its middle; the 28 lines of the rest (two
    // cut at the notch) run in pieces of at most 14, so the band behind the
    // notch stops before the polygon's leftmost corner and the last one holds it.
    std::vector<zsize_tag> boxes;
    for (const zitem* it = s->link; it; it = it->link) {
        if (it->kind != TSECTION) continue;
        EXPECT_TRUE(closed(band(it))) << name(it);
        boxes.push_back(box(band(it)));
    }
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_GT(boxes[2].xmin, -49.0f);
    EXPECT_LT(boxes[3].xmin, -50.0f);
    itemlist_free(&s);
}
