// Tests of the side sections of a fold preparation: the arrows section (one
// sub-section an arrow, each group of its exploded lines in an "S" or "F"
// part whose header carries the arrow size, at least 0.2) and the tear
// tapes (one coloured strip a chain under "TAPES", after the parent's last
// line and never past the last line number).

#include "kernel/fold3d/prepare_sections.h"
#include <algorithm>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

class ArrowsSectionTest : public Fold3dTest {
protected:
    static zitem* arrow(float head)
    {
        zitem* it = nullptr;
        item_new(&it, TARROW);
        zarrowitem* a = item_as_arrow(it);
        a->type = 1;
        a->start = {0, 0};
        a->end = {10, 0};
        a->head_size = head;
        a->flags = 3;
        return it;
    }
};

TEST_F(ArrowsSectionTest, EmptyListGivesAnEmptySection)
{
    zitem* none = nullptr;
    zitemtree* node = fold_arrows_section(doc_, 5, &none);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(child(node, "A1"), nullptr);
    itemtree_free(&node);
}

TEST_F(ArrowsSectionTest, HeadersCarryTheArrowSizeAtLeastPointTwo)
{
    zitem* list = nullptr;
    itemlist_append(&list, arrow(0.1f));
    itemlist_append(&list, arrow(1.5f));
    zitemtree* node = fold_arrows_section(doc_, 5, &list);
    EXPECT_EQ(list, nullptr);
    const float sizes[] = {0.2f, 1.5f};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        zitemtree* a = child(node, k == 0 ? "A1" : "A2");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->first, 100 * (k + 1));
        int parts = 0;
        for (const char* name : {"S", "F"}) {
            zitemtree* part = child(a, name);
            if (!part)
                continue;
            parts++;
            EXPECT_EQ(part->header->sclass, 5);
            if (part->header->stroke < 10) {
                EXPECT_FLOAT_EQ(part->header->stroke_width, sizes[k]);
            }
        }
        EXPECT_GT(parts, 0);
    }
    itemtree_free(&node);
}

class TapesSectionTest : public Fold3dTest {
protected:
    // A parent section whose last line is `last`.
    zitemtree* parent(int last)
    {
        zitemtree* node = nullptr;
        section_build(doc_, line_item(0, -20, 50, -20), 0, &node);
        zitem* it = line_item(0, -10, 50, -10);
        it->line = static_cast<int16_t>(last);
        itemtree_insert_item(doc_, &it, node);
        msgcode_clear();
        return node;
    }
    // Three tapes: two pieces of rule 41 from (0, 0) to (20, 0), one of rule
    // 42 along y = 5, one of rule 41 along y = 10.
    static zitem* tapes()
    {
        zitem* list = nullptr;
        itemlist_append(&list, line_item(0, 0, 10, 0, 41));
        itemlist_append(&list, line_item(10, 0, 20, 0, 41));
        itemlist_append(&list, line_item(0, 5, 20, 5, 42));
        itemlist_append(&list, line_item(0, 10, 20, 10, 41));
        for (zitem* it = list; it; it = it->link)
            it->subtype = 3;
        return list;
    }
    void rule(int16_t code, int32_t rgb)
    {
        zruletype* r = ruletype_entry_new();
        r->code = code;
        r->kind = RTK_TEAR_TAPE;
        r->p2.whole = rgb;
        r->next = doc_->ruletypes;
        doc_->ruletypes = r;
    }
};

TEST_F(TapesSectionTest, EachChainIsAStripInOrderUnderTapes)
{
    rule(41, 0x0000FF);
    rule(42, 0xFF0000);
    zitemtree* p = parent(120);
    zitem* items = tapes();
    tapes_section_build(doc_, doc_, &items, p);
    EXPECT_EQ(items, nullptr);
    EXPECT_TRUE(msgcode_ok());
    zitemtree* t = child(p, "TAPES");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->first, 130);
    EXPECT_EQ(t->header->sclass, 17);
    const int pieces[] = {2, 1, 1};
    int classes[3] = {};
    for (int n = 1; n <= 3; n++) {
        SCOPED_TRACE(n);
        const std::string name = "S" + std::to_string(n);
        zitemtree* s = child(t, name.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->first, n);
        EXPECT_EQ(s->header->stroke, 1);
        classes[n - 1] = s->header->sclass;
        EXPECT_GT(classes[n - 1], 1000);
        zitem* got = nullptr;
        section_item_list(s, &got);
        EXPECT_EQ(itemlist_count(got), pieces[n - 1]);
        for (const zitem* it = got; it; it = it->link) {
            EXPECT_EQ(it->type, 14);
            EXPECT_EQ(it->pointage, 0);
            EXPECT_EQ(it->subtype, 0);
        }
    }
    EXPECT_EQ(child(t, "S4"), nullptr);
    // The two strips of rule 41 share a colour; rule 42 has its own.
    EXPECT_EQ(classes[0], classes[2]);
    EXPECT_NE(classes[0], classes[1]);
    itemtree_free(&p);
}

TEST_F(TapesSectionTest, NoTapesPastTheLastLine)
{
    // The parent's last line 29990 leaves room at 30000; 29991 leaves none,
    // and the parent keeps its lines.
    for (int last : {29990, 29991}) {
        SCOPED_TRACE(last);
        zitemtree* p = parent(last);
        zitem* items = tapes();
        tapes_section_build(doc_, doc_, &items, p);
        EXPECT_EQ(items, nullptr);
        EXPECT_TRUE(msgcode_ok());
        zitemtree* t = child(p, "TAPES");
        if (last == 29990) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->first, 30000);
        } else {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(itemtree_last_line(p), last);
        }
        itemtree_free(&p);
    }
}

}  // namespace

namespace {

// An arc rule below radius 50 becomes the straight line of its chord
// (radius -1, length the chord); at 50 and for a straight line nothing moves.
TEST(ArcStraightenSmall, ArcsBelowFiftyBecomeTheirChord)
{
    for (float radius : {49.9f, 50.0f}) {
        SCOPED_TRACE(radius);
        zitem* arc = item_new_arc_radius(0, 0, 30, 0, radius);
        const float before = item_as_line(arc)->seg.length;
        arc_straighten_small(arc);
        const zgeomline_tag& s = item_as_line(arc)->seg;
        if (radius < 50) {
            EXPECT_EQ(s.radius, -1.0f);
            EXPECT_NEAR(s.length, 30.0f, 1e-5f);
        } else {
            EXPECT_NEAR(s.radius, 50.0f, 1e-4f);
            EXPECT_EQ(s.length, before);
            EXPECT_GT(s.length, 30.0f);
        }
        EXPECT_NEAR(s.start.x, 0.0f, 1e-6f);
        EXPECT_NEAR(s.end.x, 30.0f, 1e-5f);
        item_free(&arc);
    }
}

}  // namespace
TEST_F(ArrowsSectionTest, GroupsOfAnArrowWithAPenWidthKeepTheirStrokeAndSize)
{
    // With a pen width the explosion wraps the arrow's thin lines into a
    // section item of stroke 1: its "S" part takes that stroke, the caller's
    // class 5 and the arrow size, 0.1 raised to 0.2 and 1.5 kept.
    for (float size : {0.1f, 1.5f}) {
        zitem* list = arrow(size);
        item_as_arrow(list)->size2 = 0.3f;
        zitemtree* node = fold_arrows_section(doc_, 5, &list);
        EXPECT_EQ(list, nullptr);
        zitemtree* part = child(child(node, "A1"), "S");
        ASSERT_NE(part, nullptr) << size;
        EXPECT_EQ(part->header->stroke, 1);
        EXPECT_EQ(part->header->sclass, 5);
        EXPECT_FLOAT_EQ(part->header->stroke_width, std::max(size, 0.2f));
        itemtree_free(&node);
    }
}
