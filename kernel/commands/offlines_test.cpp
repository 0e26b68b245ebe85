// Tests of OFFLINES: exactly one chain of referenced items is offset and put
// in as a labelled line "OFF"; CP keeps the referenced lines, otherwise they
// are taken out; no chain or several chains change nothing; beziers are
// offset through their lines and arcs; the change is undone in one step.

#include "kernel/commands/offlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/geom/item_measure.h"

namespace {

class OfflinesTest : public CopyCmdTest {
protected:
    // Section A at line 100 of the root with an open L: (0,0)-(10,0) and
    // (10,10)-(10,0) (given end first), numbered 100 and 200.
    zitemtree* l_shape()
    {
        zitemtree* a = sub(doc_->root, "A", 100);
        put_line(a, 100, 0, 0, 10, 0);
        put_line(a, 200, 10, 10, 10, 0);
        view_.cur_line = 200;
        return a;
    }
    // The new "OFF" section of the root, or null.
    zitemtree* off_section()
    {
        for (const Entry& e : entries(doc_->root))
            if (e.section && e.name.rfind("OFF", 0) == 0)
                return e.node;
        return nullptr;
    }
    static zitem* items_of(zitemtree* section)
    {
        return section_curve_list(section);
    }
};

TEST_F(OfflinesTest, OneChainIsOffsetAndReplacesTheReferencedLines)
{
    zitemtree* a = l_shape();
    zitem* original = items_of(a);
    ASSERT_EQ(cmd("OFFLINES (:A,1)..(:A,2) OFFset 2"), "");
    EXPECT_TRUE(entries(a).empty());   // the referenced lines went
    zitemtree* off = off_section();
    ASSERT_NE(off, nullptr);
    zitem* result = items_of(off);
    ASSERT_NE(result, nullptr);
    // Every offset item keeps the distance 2 from the L at its middle.
    for (zitem* it = result; it != nullptr; it = it->link) {
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        EXPECT_NEAR(itemlist_min_dist(&mid, original), 2.0f, 0.01f);
    }
    itemlist_free(&result);
    itemlist_free(&original);
}

TEST_F(OfflinesTest, CpKeepsTheReferencedLines)
{
    zitemtree* a = l_shape();
    ASSERT_EQ(cmd("OFFLINES (:A,1)..(:A,2) OFFset 2 CP"), "");
    EXPECT_EQ(lines(a), (std::vector<int>{100, 200}));
    EXPECT_NE(off_section(), nullptr);
}

TEST_F(OfflinesTest, NoSingleChainChangesNothing)
{
    zitemtree* a = l_shape();
    put_line(a, 300, 50, 50, 60, 50);   // a second, separate chain
    const struct {
        const char* line;
    } cases[] = {
        {"OFFLINES (:A,1)..(:A,3) OFFset 2"},   // two chains
        {"OFFLINES (:A,5)..(:A,6) OFFset 2"},   // no items
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmd(c.line), "") << c.line;
        EXPECT_EQ(lines(a), (std::vector<int>{100, 200, 300})) << c.line;
        EXPECT_EQ(off_section(), nullptr) << c.line;
    }
    EXPECT_EQ(cmd("OFFLINES (:NOSUCH,1) OFFset 2"), "USNNOT");
    EXPECT_EQ(lines(a), (std::vector<int>{100, 200, 300}));
}

TEST_F(OfflinesTest, ClosedChainsAcrossSectionsAndBeziers)
{
    // A square split over two sections is one closed chain: offset by 1 it
    // becomes a square 2 larger or smaller (by the side the offset takes).
    zitemtree* a = sub(doc_->root, "A", 100);
    zitemtree* b = sub(doc_->root, "B", 200);
    put_line(a, 100, 0, 0, 10, 0);
    put_line(a, 200, 10, 0, 10, 10);
    put_line(b, 100, 10, 10, 0, 10);
    put_line(b, 200, 0, 10, 0, 0);
    view_.cur_line = 300;
    ASSERT_EQ(cmd("OFFLINES (:A,1)..(:A,2) (:B,1)..(:B,2) OFFset 1"), "");
    EXPECT_TRUE(entries(a).empty());
    EXPECT_TRUE(entries(b).empty());
    zitemtree* off = off_section();
    ASSERT_NE(off, nullptr);
    const float side = off->extent.xmax - off->extent.xmin;
    EXPECT_TRUE(std::fabs(side - 12.0f) < 0.01f || std::fabs(side - 8.0f) < 0.01f) << side;
    EXPECT_NEAR(off->extent.ymax - off->extent.ymin, side, 0.01f);

    // A line followed by a bezier: the offset holds only lines and arcs.
    zitemtree* c = sub(doc_->root, "C", 400);
    put_line(c, 100, -20, 0, 0, 0);
    zitem* bz = nullptr;
    item_new(&bz, TBEZIER);
    zbezier* z = item_as_bezier(bz);
    z->start = {0, 0};
    z->control1 = {5, 5};
    z->control2 = {10, 5};
    z->end = {15, 0};
    bz->line = 200;
    bz->type = 1;
    bz->pointage = 2;
    put(c, bz);
    view_.cur_line = 500;
    ASSERT_EQ(cmd("OFFLINES (:C,1)..(:C,2) OFFset 1 CP"), "");
    zitemtree* off2 = section_find_line(doc_->root, 500);
    ASSERT_NE(off2, nullptr);
    ASSERT_NE(off2->header, nullptr);
    zitem* result = items_of(off2);
    ASSERT_NE(result, nullptr);
    for (zitem* it = result; it != nullptr; it = it->link)
        EXPECT_EQ(it->kind, TLINE);
    itemlist_free(&result);
}

TEST_F(OfflinesTest, TheViewStaysOnItsSectionOrGoesToTheRootWhenItWasTaken)
{
    // The view works in A:B (B at line 200 of A). Taking A's line 100 leaves
    // B: the offset lands there, after B's last line. Taking lines 100..300
    // takes B with them: the view goes to the root and the offset lands
    // after the root's last line.
    struct Case {
        const char* text;
        bool on_b;
    };
    const Case cases[] = {
        {"OFFLINES (:A,1) OFFset 1", true},
        {"OFFLINES (:A,1)..(:A,3) OFFset 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        while (zitemtree* old = section_take_line(doc_->root, 100))
            itemtree_free(&old);
        zitemtree* a = sub(doc_->root, "A", 100);
        put_line(a, 100, 0, 0, 10, 0);
        zitemtree* b = sub(a, "B", 200);
        put_line(b, 100, 10, 0, 10, 10);
        put_line(a, 300, 10, 10, 0, 10);
        zitemref root{};
        itemref_init(doc_, doc_->root, &root);
        section_path_find(":A:B", 4, &root, &view_.cur);
        ASSERT_EQ(view_.cur.section, b);
        view_.cur_line = 100;   // taken in B: the new line must go elsewhere
        ASSERT_EQ(cmd(c.text), "");
        zitemtree* home = c.on_b ? view_.cur.section : doc_->root;
        ASSERT_EQ(view_.cur.section, home);
        std::vector<Entry> e = entries(home);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back().name.rfind("OFF", 0), 0u);
        if (c.on_b) {
            EXPECT_EQ(std::string(home->header->name, 1), "B");
        }
        for (Entry& x : entries(doc_->root))
            if (x.name.rfind("OFF", 0) == 0)
                section_delete_line(doc_->root, x.line);
        itemref_init(doc_, doc_->root, &view_.cur);
    }
}

TEST_F(OfflinesTest, UndoPutsTheReferencedLinesBack)
{
    zitemtree* a = l_shape();
    const char* text = "OFFLINES (:A,1)..(:A,2) OFFset 2";
    undo_step_open(doc_);
    std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", text);
    zstate->cmdlen = static_cast<int16_t>(std::strlen(text));
    zstate->command = 237;
    undoline_new_command(doc_, zstate->cmdlen);
    doc_->journal.recording = 1;
    ASSERT_EQ(cmd(text), "");
    undo_step_end(doc_, false);
    ASSERT_NE(off_section(), nullptr);
    ASSERT_TRUE(entries(a).empty());
    ASSERT_EQ(cmd("UNDO"), "");
    EXPECT_EQ(off_section(), nullptr);
    a = section_find_line(doc_->root, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lines(a), (std::vector<int>{100, 200}));
}

}  // namespace
