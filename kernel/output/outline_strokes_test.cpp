// Single-stroke tool paths: a small dot becomes one inward loop, a bar of
// facing edges its centre line, edges too far apart nothing, and bridge
// lines never reach the output.

#include "kernel/output/outline_strokes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/model/item.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

class OutlineStrokesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void TearDown() override
    {
        itemlist_free(&in_);
        itemlist_free(&out_);
    }
    void add(zitem* it)
    {
        it->link = nullptr;
        zitem** slot = &in_;
        while (*slot)
            slot = &(*slot)->link;
        *slot = it;
    }
    void rect(float x0, float y0, float x1, float y1, int16_t type = 1)
    {
        const zcoord_tag p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 4; ++i)
            add(item_new_line_typed(&p[i], &p[(i + 1) % 4], type, 2));
    }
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
    ASSERT_FALSE(out().empty());
    for (zitem* it : out()) {
        EXPECT_EQ(it->type, STROKE_TYPE);
        EXPECT_EQ(it->pointage, 0);
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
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
        rect(0, 0, 40, c.gap);
        const zcoord_tag b0{0, -1}, b1{40, -1};
        add(item_new_line_typed(&b0, &b1, 99, 0));   // a bridge line, never taken
        out_ = outline_items(w, in_);
        bool found = false;
        for (zitem* it : out()) {
            EXPECT_NE(it->type, 99);
            const zgeomline_tag& s = item_as_line(it)->seg;
            if (std::fabs(s.start.y - c.gap / 2) < 0.01f && std::fabs(s.end.y - c.gap / 2) < 0.01f &&
                std::fabs(s.end.x - s.start.x) > 30)
                found = true;
        }
        EXPECT_EQ(found, c.centre) << c.gap;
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
        if (region_)
            itemtree_free(&region_);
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
        zitem* next = it->link;
        it->link = nullptr;
        itemtree_insert_item(nullptr, &it, region_);
        it = next;
    }
    in_ = nullptr;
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
        const zcoord_tag a{0, 0}, b{5, 0}, d{5 + c.gap, 0}, f{10, 0};
        add(item_new_line_typed(&a, &b, 18, 0));
        add(item_new_line_typed(&d, &f, 18, 0));
        outline_pieces_merge(x, nullptr, false, &in_);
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

}  // namespace
