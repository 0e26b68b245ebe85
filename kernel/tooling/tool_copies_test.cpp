// Copies of a tool line across the one-ups of a layout: the orientation
// modes, lines of type 99, neighbourhoods that do not repeat, and random
// layouts checked against the plain sign test of the relative transforms.

#include "kernel/tooling/tool_copies.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/core/zstate.h"
#include "kernel/model/filter.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/geom/xform.h"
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
        {0, 5, true, true},   // like 3: no orientation is refused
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

TEST_F(ToolCopiesTest, OneupSpanningTheGroupAnchorsIt)
{
    // A knife line inside each one-up, touching none of its lines.
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    place_signed(300, 0, 300, 1, -1);   // y negated: placed from (0, 300) downwards
    zitem* group = line_item(5000, 40, 20, 60, 20);
    zitem* moved = oneup_copy_search(d_, l1_, 1, true, oneup_copy_tol, group);
    std::vector<std::pair<float, float>> at;
    for (const zitem* it = moved; it; it = it->link)
        at.push_back({item_as_line(it)->seg.start.x, item_as_line(it)->seg.start.y});
    std::sort(at.begin(), at.end());
    EXPECT_EQ(at, (std::vector<std::pair<float, float>>{{40, 20}, {340, 20}}));
    itemlist_free(&moved);
    moved = oneup_copy_search(d_, l1_, 3, true, oneup_copy_tol, group);
    EXPECT_EQ(itemlist_count(moved), 3);
    itemlist_free(&moved);
    item_free(&group);
}

TEST_F(ToolCopiesTest, WithTheRuleFlagTheStrippingLinesMustRepeat)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    place_signed(300, 600, 0, 1, 1);
    // A stripping line beside the bottom of the first two one-ups only.
    zitemtree* strip = add_section(d_->root, "STRIP", 400);
    add_line(d_, strip, 100, 20, -1, 80, -1, 93);
    add_line(d_, strip, 200, 320, -1, 380, -1, 93);
    zitem* group = line_item(5000, 0, 0, 100, 0);
    for (bool rule : {false, true}) {
        zitem* moved = oneup_copy_search(d_, l1_, 3, true, oneup_copy_tol, group, rule);
        EXPECT_EQ(itemlist_count(moved), rule ? 2 : 3) << rule;
        itemlist_free(&moved);
    }
    item_free(&group);
}

TEST_F(ToolCopiesTest, ABoxIsANeighbourThatStaysInPlace)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    place_signed(300, 600, 0, 1, 1);
    // A line standing on each one-up's top, up to y = 70.
    zitem* group = line_item(5000, 50, 50, 50, 70);
    struct { const char* what; zsize_tag box; std::vector<float> xs; } cases[] = {
        // The group ends on the box's top side: only the copies that do too.
        {"touching", {-100, 500, -100, 70}, {50, 350}},
        // Far off: no one-up is refused.
        {"apart", {2000, 2100, 0, 100}, {50, 350, 650}},
        // Touching only the third copy: that one-up is refused.
        {"at a copy", {620, 700, 60, 80}, {50, 350}},
    };
    for (auto& c : cases) {
        zitem* moved = oneup_copy_search(d_, l1_, 3, true, oneup_copy_tol, group, false, &c.box);
        std::vector<float> xs;
        for (const zitem* it = moved; it; it = it->link)
            xs.push_back(item_as_line(it)->seg.start.x);
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, c.xs) << c.what;
        itemlist_free(&moved);
        zitem* line = line_item(5000, 50, 50, 50, 70);
        moved = oneup_copies_find(d_, &c.box, 3, true, line);
        EXPECT_EQ(itemlist_count(moved), static_cast<int>(c.xs.size())) << c.what;
        itemlist_free(&moved);
        item_free(&line);
    }
    EXPECT_EQ(code(), "      ");
    item_free(&group);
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


// Board pieces: an L-shaped hole repeated as is, and turned a half turn.
class BoardCopiesTest : public ToolCopiesTest {
protected:
    // The L shape of the rule type with its corner at (x, y), turned a half
    // turn when turned is set.
    void l_shape(zitemtree* s, float x, float y, bool turned, int type)
    {
        const float k = turned ? -1.0f : 1.0f;
        auto p = [&](float u, float v) { return std::make_pair(x + k * u, y + k * v); };
        outline_add(d_, s, 100, 10, type, {p(0, 0), p(40, 0), p(40, 20), p(20, 20), p(20, 40), p(0, 40)});
    }
    static zitemref ref_of(zdoc_tag* d, zitemtree* s)
    {
        zitemref r;
        itemref_init(d, s, &r);
        return r;
    }
    static std::vector<const zitemtree*> sections_of(const zrefitem* list)
    {
        std::vector<const zitemtree*> out;
        for (const zrefitem* r = list; r; r = r->next)
            out.push_back(r->ref.section);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<const zitemtree*> sorted(std::vector<const zitemtree*> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(BoardCopiesTest, FemalePieceFindsTheTurnedPieceOnlyWithAllOrientations)
{
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* in = add_section(f, "STRIPIN", 200);
    zitemtree* h1 = add_section(in, "H1", 100);
    zitemtree* h2 = add_section(in, "H2", 110);
    zitemtree* h3 = add_section(in, "H3", 120);
    l_shape(h1, 0, 0, false, 176);
    l_shape(h2, 100, 0, false, 176);
    l_shape(h3, 240, 40, true, 176);   // the same shape a half turn round
    zitemref r = ref_of(d_, h1);
    const zitem* line = section_find_line(h1, 110)->item;   // (40,0)-(40,20)
    struct { int mode; std::vector<const zitemtree*> want; } cases[] = {
        {1, {h1, h2}},
        {3, {h1, h2, h3}},
        {0, {}},   // no orientation is tried: the edit stays on its own line
    };
    for (auto& c : cases) {
        zrefitem* copies = tool_line_copies_find(&r, line, c.mode);
        EXPECT_EQ(sections_of(copies), sorted(c.want)) << c.mode;
        for (const zrefitem* p = copies; p; p = p->next)
            EXPECT_EQ(item_as_line(p->item)->seg.length, 20.0f) << "the corresponding side of each piece";
        release(&copies);
    }
    EXPECT_EQ(code(), "      ");
}

TEST_F(BoardCopiesTest, MaleBlockAndToolLinesFollowTheirPieces)
{
    // Female holes under the male tools.
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* fin = add_section(f, "STRIPIN", 200);
    l_shape(add_section(fin, "H1", 100), 0, 0, false, 176);
    l_shape(add_section(fin, "H2", 110), 100, 0, false, 176);
    zitemtree* m = add_section(d_->root, "MSTRIP", 21000);
    zitemtree* min = add_section(m, "STRIPIN", 200);
    // Blocks: a class 950 section in each block section.
    zitemtree* b1 = add_section(add_section(min, "BLK1", 100, 1000), "BLK", 100, 950);
    zitemtree* b2 = add_section(add_section(min, "BLK2", 110, 1000), "BLK", 100, 950);
    l_shape(b1, 0, 100, false, 184);
    l_shape(b2, 100, 100, false, 184);
    zitemref rb = ref_of(d_, b1);
    zrefitem* copies = tool_line_copies_find(&rb, section_find_line(b1, 100)->item, 3);
    EXPECT_EQ(sections_of(copies), sorted({b1, b2}));
    release(&copies);
    // Plain tools in the holes: found through the female pieces under them.
    zitemtree* g1 = add_section(min, "GT1", 120, 700);
    zitemtree* g2 = add_section(min, "GT2", 130, 700);
    outline_add(d_, g1, 100, 10, 180, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    outline_add(d_, g2, 100, 10, 180, {{105, 5}, {115, 5}, {115, 15}, {105, 15}});
    zitemref rg = ref_of(d_, g1);
    copies = tool_line_copies_find(&rg, section_find_line(g1, 100)->item, 3);
    EXPECT_EQ(sections_of(copies), sorted({g1, g2}));
    release(&copies);
    EXPECT_EQ(code(), "      ");
}

TEST_F(BoardCopiesTest, AirHoleLinesRepeatOverTheOneups)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    zitemtree* airh = add_section(add_section(d_->root, "MSTRIP", 21000), "AIRH", 400);
    zitemtree* a1 = add_section(airh, "H1", 100, 953);
    zitemtree* a2 = add_section(airh, "H2", 110, 953);
    add_line(d_, a1, 100, 10, 0, 10, 10, 191);
    add_line(d_, a2, 100, 310, 0, 310, 10, 191);
    zitemref r = ref_of(d_, a1);
    zrefitem* copies = tool_line_copies_find(&r, section_find_line(a1, 100)->item, 3);
    EXPECT_EQ(sections_of(copies), sorted({a1, a2}));
    release(&copies);
}

TEST_F(ToolCopiesTest, CongStageGivesTheGroupMovedIntoEveryMatchingOneup)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    place_signed(300, 600, 0, 1, 1);
    void* stage = nullptr;
    auto feed = [&](zitem* it) {
        zitem* out = oneup_stage_item(&stage, it, d_, l1_, 1.0f);
        item_free(&it);
        return out;
    };
    auto include = [] {
        zitem* s = item_new_section();
        item_as_section(s)->include = 1;
        return s;
    };
    EXPECT_EQ(feed(include()), nullptr);
    EXPECT_EQ(feed(line_item(100, 0, 0, 100, 0)), nullptr);
    zitem* out = feed(item_new_end());
    ASSERT_NE(out, nullptr);
    std::vector<float> xs;
    EXPECT_EQ(out->kind, TSECTION);
    EXPECT_EQ(std::string(item_as_section(out)->name, 10), std::string(10, ' '));
    const zitem* last = out;
    for (const zitem* it = out->link; it; it = it->link) {
        if (it->kind == TLINE)
            xs.push_back(item_as_line(it)->seg.start.x);
        last = it;
    }
    EXPECT_EQ(last->kind, TNULL);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 300, 600}));
    itemlist_free(&out);
    // A group without items gives no copies.
    EXPECT_EQ(feed(include()), nullptr);
    EXPECT_EQ(feed(item_new_end()), nullptr);
    EXPECT_EQ(code(), "WILNON");
    msgcode_clear();
    oneup_stage_free(&stage);
    EXPECT_EQ(stage, nullptr);
}

// A CONG group of a text alone: the group box is the text's box (items of
// every kind but null, section, construction and mask count in it), so the
// one-up around it spans the box's middle lines and the text is repeated in
// every one-up: at x 50 and 350. Before, a group without lines gave WILNON.
TEST_F(ToolCopiesTest, CongGroupOfATextRepeatsInEveryOneup)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    void* stage = nullptr;
    auto feed = [&](zitem* it) {
        zitem* out = oneup_stage_item(&stage, it, d_, l1_, 1.0f);
        item_free(&it);
        return out;
    };
    zitem* open = item_new_section();
    item_as_section(open)->include = 1;
    EXPECT_EQ(feed(open), nullptr);
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    zplottext* t = item_as_text(text);
    t->pos = {50, 20};
    t->size = 5;
    t->width = 10;
    t->height = 5;
    EXPECT_EQ(feed(text), nullptr);
    zitem* out = feed(item_new_end());
    ASSERT_NE(out, nullptr) << code();
    std::vector<float> xs;
    for (const zitem* it = out->link; it; it = it->link)
        if (it->kind == TPLOTTEXT)
            xs.push_back(item_as_text(it)->pos.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{50, 350}));
    itemlist_free(&out);
    EXPECT_EQ(code(), "      ");
    oneup_stage_free(&stage);
}

TEST_F(ToolCopiesTest, CongStageOfAProcessedScanRepeatsEachOneup)
{
    embed("BOX.KVD");
    place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    zchainnode* pipeline = nullptr;
    scan_step_insert(STAGE_CONG, &pipeline);
    zitemref ref{};
    itemref_init(d_, l1_, &ref);
    zseldata all{};
    filter_init(&all);
    zscandata* scan = nullptr;
    proc_scan_setup(&ref, &all, nullptr, 0, ztransform_tag{0, 0, 1, 0, 0, 1}, pipeline, 2, &scan);
    int lines = 0, groups = 0;
    zitem* it = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &it)) {
        if (it != nullptr && it->kind == TLINE)
            ++lines;
        if (it != nullptr && it->kind == TSECTION && std::string(item_as_section(it)->name, 10) == std::string(10, ' '))
            ++groups;
        item_free(&it);
    }
    EXPECT_EQ(code(), "      ");
    // Each one-up opens a group whose four lines repeat at both one-ups.
    EXPECT_EQ(groups, 2);
    EXPECT_EQ(lines, 2 * 2 * 4);
    filter_reset(&all);
    pipeline_free(&pipeline);
}

}  // namespace

namespace {

// Only rule of types 1 to 79 and 99 in sections of class 0 to 2 or 100 and up
// makes a neighbour: an annotation line (type 107) or a line in a section of
// class 50 touching the reference one-up's bottom line does not keep the
// second one-up from being a copy; a cutting line (type 1) does.
TEST_F(ToolCopiesTest, OnlyRuleOfTheFilterIsANeighbour)
{
    struct {
        int type, cls;   // of the touching line and of its section (0: L1 itself)
        size_t copies;
    } cases[] = {{107, 0, 2}, {80, 0, 2}, {79, 0, 1}, {99, 0, 1}, {1, 50, 2}, {1, 2, 1}, {1, 100, 1}};
    for (auto c : cases) {
        TearDown();
        SetUp();
        zdoc_tag* box = embed("BOX.KVD");
        zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
        place_signed(200, 300, 0, 1, 1);
        zitemtree* at = l1_;
        if (c.cls != 0)
            at = add_section(l1_, "NOTE", 6000, c.cls);
        add_line(d_, at, 5000, 50, -10, 50, 0, c.type);
        zitemref r = ref_into(d_, n1);
        const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
        zrefitem* copies = tool_line_copies_find(&r, line, 3);
        EXPECT_EQ(refitem_count(copies), static_cast<int>(c.copies)) << c.type << " in class " << c.cls;
        release(&copies);
    }
}

}   // namespace

namespace {

// A bezier knife line of L1 touching the reference one-up's bottom line is a
// neighbour like a straight one: the second one-up, without it, is no copy.
TEST_F(ToolCopiesTest, BezierNeighbourThatDoesNotRepeatRejectsTheOneup)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
    place_signed(200, 300, 0, 1, 1);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 5000;
    it->type = 1;
    zbezier& b = *item_as_bezier(it);
    b.start = {40, -10};
    b.control1 = {45, -5};
    b.control2 = {55, -5};
    b.end = {50, 0};
    itemtree_insert_item(d_, &it, l1_);
    zitemref r = ref_into(d_, n1);
    const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
    zrefitem* copies = tool_line_copies_find(&r, line, 3);
    EXPECT_EQ(oneups_of(copies), std::vector<const zitemtree*>{n1});
    release(&copies);
    // Repeated at the second one-up, the neighbourhood matches again.
    zitem* twin = nullptr;
    item_new(&twin, TBEZIER);
    twin->line = 5100;
    twin->type = 1;
    zbezier& t = *item_as_bezier(twin);
    t.start = {340, -10};
    t.control1 = {345, -5};
    t.control2 = {355, -5};
    t.end = {350, 0};
    itemtree_insert_item(d_, &twin, l1_);
    copies = tool_line_copies_find(&r, line, 3);
    EXPECT_EQ(refitem_count(copies), 2);
    release(&copies);
}

}   // namespace

namespace {

// The design holds, besides its rectangle in "S", a line (20, 0)-(80, 0) on
// the bottom in a second overlay (line 200). One-ups of class 1 print every
// overlay; class 2 prints "S" and the overlay at position 3 only. For the
// bottom line of the class-1 one-up, a class-2 one-up shows 60 less rule
// inside the line's box and is no copy; one of class 1 is; so is one of
// class 2 when the design has no such line.
TEST_F(ToolCopiesTest, OneupOfAnotherClassMustShowTheSameRule)
{
    struct {
        int second_class;
        bool overlay_line;
        size_t copies;
    } cases[] = {{2, true, 1}, {1, true, 2}, {2, false, 2}};
    for (auto c : cases) {
        TearDown();
        SetUp();
        zdoc_tag* box = embed("BOX.KVD", 100, 50, 2);
        var_set_string(box, "TYPES.I2.OV$", "3");
        zitemtree* ov = add_section(box->root, "O1", 200);
        add_section(box->root, "O2", 300);
        if (c.overlay_line)
            add_line(box, ov, 100, 20, 0, 80, 0);
        msgcode_clear();
        zitemtree* n1 = place_signed(100, 0, 0, 1, 1);
        place("BOX.KVD", 200, 300, 0, c.second_class);
        zitemref r = ref_into(d_, n1);
        const zitem* line = section_find_line(section_find_line(box->root, 100), 100)->item;
        zrefitem* copies = tool_line_copies_find(&r, line, 3);
        EXPECT_EQ(refitem_count(copies), static_cast<int>(c.copies)) << c.second_class << " " << c.overlay_line;
        release(&copies);
    }
}

}   // namespace
