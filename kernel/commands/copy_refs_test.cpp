// Tests of the copies by reference: COPy with item references moves the items
// into a labelled section "C", one sub-section per reference, DUPlicate copies
// them; COPYC fills paste section "P<n>" of the paste area, filtered,
// renumbered and, in a layout, without construction lines; the picture use
// counts around the release of a loaded design; placeholder names.

#include "kernel/commands/copy_refs.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/commands/paste_copy.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/picture.h"

namespace {

using CopyRefsTest = CopyCmdTest;

TEST_F(CopyRefsTest, CopyMovesReferencedItemsAndDuplicateCopiesThem)
{
    zitemtree* a = source();
    view_.cur_line = 500;
    EXPECT_EQ(cmd("COPy (:A,1) (:A,2)..(:A,3) ITEMREF (:,5)"), "");
    zitemtree* c = section_find_line(doc_->root, 500);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->header, nullptr);
    std::vector<Entry> got = entries(c);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "I1");
    EXPECT_EQ(got[1].name, "I2");
    EXPECT_EQ(entries(got[0].node).size(), 1u);
    EXPECT_EQ(entries(got[1].node).size(), 2u);
    EXPECT_TRUE(entries(section_find_line(doc_->root, 100)).empty());
    (void)a;

    TearDown();
    SetUp();
    a = source();
    view_.cur_line = 500;
    EXPECT_EQ(cmd("DUPlicate (:A,1) (:A,2)..(:A,3) ITEMREF (:,5)"), "");
    EXPECT_EQ(entries(a).size(), 3u);
    c = section_find_line(doc_->root, 500);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(entries(c).size(), 2u);
}

TEST_F(CopyRefsTest, CopycFillsThePasteSection)
{
    zitemtree* a = source();
    EXPECT_EQ(cmd("COPYC (:A,1)..(:A,3) ITEm 3"), "");
    zitemtree* paste = section_find_line(doc_->root, 29100);
    ASSERT_NE(paste, nullptr);
    ASSERT_NE(paste->header, nullptr);
    EXPECT_EQ(std::string(paste->header->name, 5), "PASTE");
    EXPECT_EQ(paste->header->sclass, 99);
    std::vector<Entry> got = entries(paste);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 3);
    EXPECT_EQ(got[0].name, "P3");
    EXPECT_EQ(entries(got[0].node).size(), 3u);
    // The referenced lines stay, and so does the view's place.
    EXPECT_EQ(entries(a).size(), 3u);
    EXPECT_EQ(view_.cur.section, doc_->root);
    EXPECT_EQ(view_.cur_line, 100);
}

TEST_F(CopyRefsTest, EntriesInALayoutLoseConstructionLinesAndNameTheirSections)
{
    zitem* list = nullptr;
    zitem* tail = nullptr;
    auto add = [&](zitem* it) { itemlist_append_tail(it, &list, &tail); };
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    add(con);
    for (int k = 0; k < 2; ++k) {
        zitem* s = item_new_section();
        item_as_section(s)->sclass = 5;
        add(s);
        add(line(100, 1, 0, 0, 1, 0));
        zitem* end = nullptr;
        item_new(&end, TNULL);
        add(end);
    }
    add(line(700, 1, 0, 0, 2, 0));
    zitemtree* target = sub(doc_->root, "T", 100);
    zcopyentry e{0, list, 1, 1};
    section_add_entries(target, &e, 1, 2);
    std::vector<Entry> got = entries(target);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "S1");
    EXPECT_EQ(got[1].name, "S2");
    EXPECT_EQ(got[0].node->header->sclass, 0);
    EXPECT_FALSE(got[2].section);
    EXPECT_EQ(got[2].item->kind, TLINE);
}

TEST_F(CopyRefsTest, PicturesOutliveTheReleaseOnlyWhileCounted)
{
    // Both pictures are used once by a loaded design; the copies use the
    // kept one once more.
    zpicture* kept = picture_new();
    zpicture* gone = picture_new();
    kept->use_count = 2;
    gone->use_count = 1;
    images_adjust_use(1);
    EXPECT_EQ(kept->use_count, 3);
    EXPECT_EQ(gone->use_count, 2);
    // The loaded design is released: it lets go of its uses, and neither
    // picture is freed under the copy that is still being made.
    kept->use_count--;
    gone->use_count--;
    auto listed = [](const zpicture* p) {
        for (zpicture* q = picture_list_first(); q; q = q->next)
            if (q == p)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(kept));
    EXPECT_TRUE(listed(gone));
    images_adjust_use(-1);
    ASSERT_TRUE(listed(kept));
    EXPECT_EQ(kept->use_count, 1);
    EXPECT_FALSE(listed(gone));
    // A locked picture stays even when unused.
    kept->use_count = 0;
    kept->locked = 1;
    images_adjust_use(0);
    ASSERT_TRUE(listed(kept));
    kept->locked = 0;
    images_adjust_use(0);
    EXPECT_FALSE(listed(kept));
}

}  // namespace

namespace {

// HORizontal: a distance dimension that the copy's turn leaves within a few
// degrees of the x axis comes out exactly horizontal, its ends square to
// their extension points and its value the horizontal distance; one turned
// further, one copied without HORizontal and one only translated keep the
// direction the copy gave them.
TEST_F(CopyRefsTest, HorizontalStraightensDimensionsTheTurnLeftNearlyLevel)
{
    struct Case {
        const char* options;
        float slope;   // y of the second measured point before the copy
        bool straight;
    };
    const Case cases[] = {
        {"ROTATE 3 HOR", 0.0f, true},
        {"ROTATE -177 HOR", 0.0f, true},
        {"ROTATE 20 HOR", 0.0f, false},
        {"ROTATE 3", 0.0f, false},
        {"BY 5 0 HOR", 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TearDown();
        SetUp();
        zitemtree* a = sub(doc_->root, "A", 100);
        zitem* it = dimension(100, TDISTANCE, "{V}");
        zdimitem* d = item_as_dim(it);
        d->unit_type = 0;
        d->p2.y = c.slope;
        d->p4.y = c.slope - 2.0f;
        d->place.pos = {5.0f, c.slope / 2.0f};
        put(a, it);
        view_.cur_line = 500;
        ASSERT_EQ(cmd(std::string("DUPlicate (:A,1) ITEMREF (:,5) ") + c.options), "");
        zitemtree* made = section_find_line(doc_->root, 500);
        ASSERT_NE(made, nullptr);
        std::vector<Entry> got = entries(made);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_NE(got[0].item, nullptr);
        ASSERT_EQ(got[0].item->kind, TDISTANCE);
        const zdimitem* r = item_as_dim(got[0].item);
        if (c.straight) {
            EXPECT_EQ(r->p1.y, r->p2.y);
            EXPECT_FLOAT_EQ(r->p1.x, r->p3.x);
            EXPECT_FLOAT_EQ(r->p2.x, r->p4.x);
            EXPECT_NEAR(r->value, 10.0f * std::cos(3.0f * 3.14159265f / 180.0f), 1e-3);
            EXPECT_NEAR(r->place.pos.y, r->p1.y, 1e-3);
            EXPECT_NEAR(std::fmod(std::fabs(r->place.angle), 3.14159265f), 0.0f, 1e-4);
        } else {
            EXPECT_GT(std::fabs(r->p1.y - r->p2.y), 0.4f);
        }
    }
}

}  // namespace

namespace {

// A reference whose collection fails leaves every range where it was, those
// of the references before it included: the second range here reaches a
// design that places itself (a stop request fails a collection the same way).
TEST_F(CopyRefsTest, AFailingReferenceCutsNoRange)
{
    zitemtree* a = source();
    zitemtree* b = sub(doc_->root, "B", 200);
    put_line(b, 100, 0, 5, 1, 5);
    add_placed(doc_, b, "P", 200, "SELF.KVD", {0, 0, 1, 0, 0, 1});
    zdoc_tag* self = doc_find_by_name(doc_, "SELF.KVD");
    ASSERT_NE(self, nullptr);
    self->root = section_node_new("");
    self->open = self->in_use = 1;
    insert(self, self->root, line(50, 1, 0, 0, 1, 1));
    add_placed(self, self->root, "Q", 100, "SELF.KVD", {0, 0, 1, 0, 0, 1});
    view_.cur_line = 500;
    EXPECT_EQ(cmd("COPy (:A,1)..(:A,3) (:B,1)..(:B,2) STROKE 1 ITEMREF (:,5)"), "RECINC");
    EXPECT_EQ(entries(a).size(), 3u);
    EXPECT_EQ(entries(b).size(), 2u);
    EXPECT_EQ(section_find_line(doc_->root, 500), nullptr);
}

}  // namespace

namespace {

// CONVLP5 with WIDths: the pieces of a bezier that carry bridges take the
// WIDths width as their common bridge width.
TEST_F(CopyRefsTest, Convlp5GivesBridgedBezierPiecesTheWidthsWidth)
{
    ASSERT_EQ(cmd("BEZier FROm 0 0 CONTROL1 30 60 CONTROL2 90 60 TO 120 0"), "");
    std::vector<Entry> made = entries(doc_->root);
    ASSERT_EQ(made.size(), 1u);
    char text[96];
    std::snprintf(text, sizeof text, "DUPlicate (:,%g) CONVLP5 WIDths 3 ITEMREF (:,5)", made[0].line / 100.0);
    ASSERT_EQ(cmd(text), "");
    zitemtree* copy = section_find_line(doc_->root, 500);
    ASSERT_NE(copy, nullptr);
    int bridged = 0;
    for (const Entry& e : entries(copy)) {
        if (e.item == nullptr || e.item->kind != TLINE)
            continue;
        zbridgework w{};
        bridge_pattern_of_item(e.item, &w);
        if (w.count > 0) {
            ++bridged;
            EXPECT_NEAR(w.width, 3.0f, 1e-4) << "piece at " << e.line;
        }
    }
    EXPECT_GT(bridged, 0);
}

}  // namespace

namespace {

// References whose ranges share lines: a move takes each line once, into the
// first reference that names it (the unit lines of A lie at y 0, 1 and 2);
// a copy copies every range whole. A reference to the section that holds an
// earlier reference fails before anything is taken.
TEST_F(CopyRefsTest, OverlappingRangesMoveEachLineOnce)
{
    struct Case {
        const char* line;
        std::string code;
        std::vector<std::vector<float>> made;   // y of the lines of I1, I2, ...
        size_t left;                            // lines still in A
    };
    const Case cases[] = {
        {"COPy (:A,1)..(:A,2) (:A,2)..(:A,3)", "", {{0, 1}, {2}}, 0},
        {"COPy (:A,2) (:A,1)..(:A,3)", "", {{1}, {0, 2}}, 0},
        {"COPy (:A,1)..(:A,3) (:A,2)", "", {{0, 1, 2}, {}}, 0},
        {"COPy (:A,1)..(:A,2) (:A,1)..(:A,2)", "", {{0, 1}, {}}, 1},
        {"DUPlicate (:A,1)..(:A,2) (:A,2)..(:A,3)", "", {{0, 1}, {1, 2}}, 3},
        {"COPy (:A,1) (:,1)", "USNNOT", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        zitemtree* a = source();
        view_.cur_line = 500;
        EXPECT_EQ(cmd(std::string(c.line) + " ITEMREF (:,5)"), c.code);
        EXPECT_EQ(entries(a).size(), c.left);
        zitemtree* made = section_find_line(doc_->root, 500);
        if (c.made.empty()) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        std::vector<std::vector<float>> got;
        for (const Entry& e : entries(made)) {
            std::vector<float> ys;
            for (const Entry& l : entries(e.node))
                ys.push_back(l.item && l.item->kind == TLINE ? item_as_line(l.item)->seg.start.y : -1.0f);
            got.push_back(ys);
        }
        // A reference left with no line of its own may give no sub-section.
        while (got.size() < c.made.size())
            got.emplace_back();
        EXPECT_EQ(got, c.made);
    }
}

}  // namespace
