// Window clipping of processed scans: curves crossing the window come out cut
// at its edges, from the walk itself, through a pipeline and into a
// collected tree; without a window nothing is cut.

#include <cmath>
#include <string>
#include <vector>

#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"

namespace {

bool on_edge(const zcoord_tag& p, const zsize_tag& b)
{
    const float t = 0.005f;
    bool in = p.x > b.xmin - t && p.x < b.xmax + t && p.y > b.ymin - t && p.y < b.ymax + t;
    return in && (std::fabs(p.x - b.xmin) < t || std::fabs(p.x - b.xmax) < t || std::fabs(p.y - b.ymin) < t ||
                  std::fabs(p.y - b.ymax) < t);
}

}  // namespace

class ProcScanClipTest : public ScanTest {
protected:
    // Line 100 crosses the window, 200 lies inside it, 300 is a circle wider
    // than it, 400 a bezier bulging out through its top; a placed design
    // (shifted by 5 in x) holds a line across the window's right edge.
    void design()
    {
        add_line(doc_->root, 100, -5, 5, 15, 5);
        add_line(doc_->root, 200, 2, 2, 8, 2);
        add(doc_->root, arc_item(300, 5, 5, 6, 0, 6.2831855f));
        zitem* b = nullptr;
        item_new(&b, TBEZIER);
        b->line = 400;
        zbezier* z = item_as_bezier(b);
        z->start = {1, 6};
        z->control1 = {1, 14};
        z->control2 = {9, 14};
        z->end = {9, 6};
        add(doc_->root, b);
        part_ = new_doc("PART.KVD");
        add_line(part_->root, 100, 0, 8, 10, 8, part_);
        ztransform_tag t = kIdentity;
        t.tx = 5;
        add_placed(doc_->root, 500, "P", part_, t);
        filter_init(&filter_);
        filter_.windows = criterion_node_alloc();
        filter_.windows->key = CK_WINDOW;
        filter_.windows->v.box = window_;
    }
    void TearDown() override
    {
        filter_reset(&filter_);
        ScanTest::TearDown();
    }

    // Every item handed out by a processed scan of the root in the mode.
    std::vector<zitem*> walk(int mode, zchainnode* pipeline = nullptr, bool windowed = true)
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, windowed ? &filter_ : nullptr, nullptr, 1, kIdentity, pipeline, mode, &s);
        std::vector<zitem*> got;
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it))
            if (it) got.push_back(it);
        return got;
    }
    static void release(std::vector<zitem*>& items)
    {
        for (zitem*& it : items) item_free(&it);
    }
    std::vector<const zitem*> at_line(const std::vector<zitem*>& items, int kind, int line)
    {
        std::vector<const zitem*> out;
        for (const zitem* it : items)
            if (it->kind == kind && it->line == line) out.push_back(it);
        return out;
    }

    // Checks the cut items of design() as a walk in mode 1 hands them out.
    void expect_cut(const std::vector<zitem*>& got)
    {
        auto l100 = at_line(got, TLINE, 100);
        ASSERT_EQ(l100.size(), 2u);  // the root's line and the placed design's
        const zgeomline_tag& a = item_as_line(l100[0])->seg;
        EXPECT_EQ(a.start.x, 0.0f);
        EXPECT_EQ(a.end.x, 10.0f);
        EXPECT_FLOAT_EQ(a.length, 10.0f);
        const zgeomline_tag& p = item_as_line(l100[1])->seg;  // (5,8)-(15,8) in the root's frame
        EXPECT_EQ(p.start.x, 5.0f);
        EXPECT_EQ(p.end.x, 10.0f);
        auto l200 = at_line(got, TLINE, 200);
        ASSERT_EQ(l200.size(), 1u);
        EXPECT_EQ(item_as_line(l200[0])->seg.start.x, 2.0f);
        auto arcs = at_line(got, TLINE, 300);
        ASSERT_EQ(arcs.size(), 4u);
        for (const zitem* it : arcs) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            EXPECT_EQ(s.radius, 6.0f);
            EXPECT_TRUE(on_edge(s.start, window_));
            EXPECT_TRUE(on_edge(s.end, window_));
        }
        auto beziers = at_line(got, TBEZIER, 400);
        ASSERT_EQ(beziers.size(), 2u);
        EXPECT_NEAR(item_as_bezier(beziers[0])->end.y, 10.0f, 0.005f);
        EXPECT_NEAR(item_as_bezier(beziers[1])->start.y, 10.0f, 0.005f);
    }

    zdoc_tag* part_ = nullptr;
    zseldata filter_{};
    zsize_tag window_{0, 10, 0, 10};
};

TEST_F(ProcScanClipTest, CurvesCrossingTheWindowAreCutAtItsEdges)
{
    design();
    std::vector<zitem*> got = walk(1);
    EXPECT_TRUE(msgcode_ok()) << code();
    expect_cut(got);
    release(got);
}

TEST_F(ProcScanClipTest, WithoutAWindowNothingIsCut)
{
    design();
    std::vector<zitem*> got = walk(1, nullptr, false);
    EXPECT_TRUE(msgcode_ok()) << code();
    auto l100 = at_line(got, TLINE, 100);
    ASSERT_EQ(l100.size(), 2u);
    EXPECT_EQ(item_as_line(l100[0])->seg.start.x, -5.0f);
    EXPECT_EQ(at_line(got, TLINE, 300).size(), 1u);
    EXPECT_EQ(at_line(got, TBEZIER, 400).size(), 1u);
    release(got);
    // Mode 0 reports nothing outside the window, so nothing is cut either.
    got = walk(0);
    EXPECT_EQ(item_as_line(at_line(got, TLINE, 100)[0])->seg.start.x, -5.0f);
    release(got);
}

TEST_F(ProcScanClipTest, PipelineOutputIsCutToTheWindow)
{
    design();
    zchainnode* p = nullptr;
    scan_step_insert(STEP_BRIDGES, &p);
    std::vector<zitem*> got = walk(1, p);
    EXPECT_TRUE(msgcode_ok()) << code();
    expect_cut(got);
    release(got);
    pipeline_free(&p);
}

TEST_F(ProcScanClipTest, CollectedTreeHoldsThePiecesOnConsecutiveLines)
{
    // A walk in mode 2 hands the items out whole; the collector cuts them.
    design();
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &filter_, nullptr, 1, kIdentity, nullptr, 2, &s);
    zitemtree* tree = nullptr;
    scan_collect_tree(1, &s, &tree, nullptr);
    EXPECT_TRUE(msgcode_ok()) << code();
    ASSERT_NE(tree, nullptr);
    for (int line = 300; line < 304; ++line) {
        zitemtree* n = section_find_line(tree, line);
        EXPECT_TRUE(n && n->item && item_as_line(n->item)->seg.radius == 6.0f &&
                    on_edge(item_as_line(n->item)->seg.start, window_))
            << line;
    }
    EXPECT_EQ(section_find_line(tree, 304), nullptr);
    zitemtree* first = section_find_line(tree, 100);
    EXPECT_TRUE(first && first->item && item_as_line(first->item)->seg.start.x == 0.0f);
    EXPECT_LE(tree->extent.xmax, 10.0f);
    EXPECT_GE(tree->extent.xmin, 0.0f);
    itemtree_free(&tree);
}
