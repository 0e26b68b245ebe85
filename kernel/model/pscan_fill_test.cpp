// Filled sections in a processed scan with a window: each comes out as "P"
// sections of stroke code 20 inside its own section, cut at the window and
// closed along its border; one wholly inside keeps its outline, one outside
// is dropped, a hole stays a loop of its own, and a window lying inside the
// region becomes the region.

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "kernel/geom/path_area.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/output/window_fill.h"

namespace {

struct square {
    float x0, y0, x1, y1;
    bool hole;   // clockwise
};

// One "P" section handed out inside a filled section.
struct loop {
    std::string region;   // name of the filled section holding it
    std::string name;
    int sclass = 0;
    int stroke = 0;
    std::vector<const zitem*> items;
    double area() const
    {
        zitem* copy = nullptr;
        for (const zitem* it : items) itemlist_concat(item_copy(it), &copy);
        const double a = path_signed_area(copy);
        itemlist_free(&copy);
        return a;
    }
    size_t border() const
    {
        size_t n = 0;
        for (const zitem* it : items) n += it->line == WINFILL_BORDER_LINE ? 1 : 0;
        return n;
    }
};

std::string name_of(const zitem* it)
{
    std::string n(item_as_section(it)->name, SECTION_NAME_LEN);
    return n.substr(0, n.find_last_not_of(' ') + 1);
}

}  // namespace

class ProcScanFillTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        filter_init(&filter_);
        filter_.graphics_mode = 1;   // FILL: print-item sections are groups
        filter_.windows = criterion_node_alloc();
        filter_.windows->key = CK_WINDOW;
        filter_.windows->v.box = window_;
    }
    void TearDown() override
    {
        for (zitem*& it : got_) item_free(&it);
        filter_reset(&filter_);
        ScanTest::TearDown();
    }

    // A filled section (class 1000, stroke code 10) of squares below parent.
    zitemtree* filled(zitemtree* parent, int line, const char* name, std::vector<square> squares,
                      zdoc_tag* d = nullptr)
    {
        zitemtree* n = add_section(parent, line, name, 1000, d);
        n->header->stroke = 10;
        int number = 1;
        for (const square& q : squares) {
            zcoord_tag p[4] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
            if (q.hole) std::swap(p[1], p[3]);
            for (int i = 0; i < 4; ++i)
                add(n, line_item(number++, p[i].x, p[i].y, p[(i + 1) % 4].x, p[(i + 1) % 4].y), d);
        }
        return n;
    }

    void walk(int mode)
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, &filter_, nullptr, 1, kIdentity, nullptr, mode, &s);
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it))
            if (it) {
                got_.push_back(it);
                depth_.push_back(s->section_depth);
            }
    }

    // The "P" sections of the walk with the filled section around each; the
    // brackets must balance and the scan's section depth follow them.
    std::vector<loop> loops()
    {
        std::vector<loop> out;
        std::vector<std::string> open;
        for (size_t i = 0; i < got_.size(); ++i) {
            const zitem* it = got_[i];
            if (it->kind == TNULL && !open.empty()) open.pop_back();
            EXPECT_EQ(depth_[i], static_cast<int>(open.size())) << i;
            if (it->kind == TSECTION) {
                const std::string n = name_of(it);
                if (n[0] == 'P' && !open.empty()) {
                    out.push_back({open.back(), n, it->sclass, item_as_section(it)->stroke, {}});
                }
                open.push_back(n);
            } else if (it->kind == TLINE && !open.empty() && open.back()[0] == 'P') {
                out.back().items.push_back(it);
            }
        }
        EXPECT_TRUE(open.empty()) << open.size() << " sections left open";
        return out;
    }
    std::vector<loop> of(const std::vector<loop>& all, const std::string& region)
    {
        std::vector<loop> out;
        for (const loop& l : all)
            if (l.region == region) out.push_back(l);
        return out;
    }
    bool handed_out(const std::string& section) const
    {
        for (const zitem* it : got_)
            if (it->kind == TSECTION && name_of(it) == section) return true;
        return false;
    }
    static bool in_window(const zitem* it, const zsize_tag& w)
    {
        const zgeomline_tag& s = item_as_line(it)->seg;
        const float t = 0.006f;
        for (const zcoord_tag& p : {s.start, s.end})
            if (p.x < w.xmin - t || p.x > w.xmax + t || p.y < w.ymin - t || p.y > w.ymax + t) return false;
        return true;
    }

    zseldata filter_{};
    zsize_tag window_{0, 10, 0, 10};
    std::vector<zitem*> got_;
    std::vector<int> depth_;   // the scan's section depth as each item was handed out
};

TEST_F(ProcScanFillTest, FilledSectionsAreCutAndClosedAtTheWindow)
{
    filled(doc_->root, 100, "CROSS", {{-5, 2, 5, 8, false}});
    filled(doc_->root, 200, "INSIDE", {{2, 2, 4, 4, false}});
    filled(doc_->root, 300, "OUTSIDE", {{20, 20, 30, 30, false}});
    filled(doc_->root, 400, "RING", {{5, -5, 15, 5, false}, {6, 1, 8, 3, true}});
    filled(doc_->root, 500, "COVER", {{-20, -20, 30, 30, false}});
    filled(doc_->root, 600, "COVERHOLE", {{-20, -20, 30, 30, false}, {3, 6, 5, 8, true}});
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        for (zitem*& it : got_) item_free(&it);
        got_.clear();
        depth_.clear();
        walk(mode);
        ASSERT_TRUE(msgcode_ok()) << code();
        const std::vector<loop> all = loops();
        for (const loop& l : all) {
            EXPECT_EQ(l.sclass, 1000) << l.region;
            EXPECT_EQ(l.stroke, WINFILL_LOOP_STROKE) << l.region;
            for (const zitem* it : l.items) EXPECT_TRUE(in_window(it, window_)) << l.region;
        }
        const struct {
            const char* region;
            std::vector<std::pair<double, size_t>> loops;   // area and border lines, by area
        } cases[] = {
            {"CROSS", {{30, 1}}},
            {"INSIDE", {{4, 0}}},
            {"RING", {{-4, 0}, {25, 2}}},
            {"COVER", {{100, 4}}},
            {"COVERHOLE", {{96, 4}}},
        };
        for (const auto& c : cases) {
            const std::vector<loop> l = of(all, c.region);
            ASSERT_EQ(l.size(), c.loops.size()) << c.region;
            std::vector<std::pair<double, size_t>> made;
            for (size_t i = 0; i < l.size(); ++i) {
                EXPECT_EQ(l[i].name, "P" + std::to_string(i + 1)) << c.region;
                made.emplace_back(l[i].area(), l[i].border());
            }
            std::sort(made.begin(), made.end());
            for (size_t i = 0; i < made.size(); ++i) {
                EXPECT_NEAR(made[i].first, c.loops[i].first, 1e-3) << c.region;
                EXPECT_EQ(made[i].second, c.loops[i].second) << c.region;
            }
        }
        // Wholly inside: the very outline, line for line.
        const std::vector<loop> inside = of(all, "INSIDE");
        ASSERT_EQ(inside[0].items.size(), 4u);
        EXPECT_EQ(item_as_line(inside[0].items[0])->seg.start.x, 2.0f);
        EXPECT_EQ(item_as_line(inside[0].items[0])->seg.end.x, 4.0f);
        EXPECT_FALSE(handed_out("OUTSIDE"));
    }
}

TEST_F(ProcScanFillTest, FilledSectionsOfAMirroredPlacedDesign)
{
    // The design is placed mirrored in x about x = 25: its first square
    // (35..45) lands on 5..15 across the window's right side, its second
    // (30..60) round the whole window.
    zdoc_tag* part = new_doc("PART.KVD");
    filled(part->root, 1, "CROSS", {{35, 2, 45, 8, false}}, part);
    filled(part->root, 2, "COVER", {{30, -20, 60, 30, false}}, part);
    const ztransform_tag mirror{50, 0, -1, 0, 0, 1};
    add_placed(doc_->root, 100, "PLACED", part, mirror);
    walk(1);
    ASSERT_TRUE(msgcode_ok()) << code();
    const std::vector<loop> all = loops();
    const std::vector<loop> cross = of(all, "CROSS");
    ASSERT_EQ(cross.size(), 1u);
    EXPECT_NEAR(cross[0].area(), 30, 1e-3);
    EXPECT_EQ(cross[0].border(), 1u);
    const std::vector<loop> cover = of(all, "COVER");
    ASSERT_EQ(cover.size(), 1u);
    EXPECT_NEAR(cover[0].area(), 100, 1e-3);
}

TEST_F(ProcScanFillTest, CollectedTreeHoldsTheLoopsInsideTheirSections)
{
    filled(doc_->root, 100, "CROSS", {{-5, 2, 5, 8, false}});
    filled(doc_->root, 200, "INSIDE", {{2, 2, 4, 4, false}});
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &filter_, nullptr, 1, kIdentity, nullptr, 1, &s);
    zitemtree* tree = nullptr;
    scan_collect_tree(1, &s, &tree, nullptr);
    ASSERT_TRUE(msgcode_ok()) << code();
    ASSERT_NE(tree, nullptr);
    zitemtree* region = section_find_child(nullptr, tree, "CROSS");
    ASSERT_NE(region, nullptr);
    zitemtree* p1 = section_find_child(nullptr, region, "P1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->header->stroke, WINFILL_LOOP_STROKE);
    EXPECT_NEAR(p1->extent.xmin, 0.0f, 0.006f);
    EXPECT_NEAR(p1->extent.xmax, 5.0f, 0.006f);
    // The next filled section is back at the top.
    EXPECT_EQ(section_find_child(nullptr, region, "INSIDE"), nullptr);
    zitemtree* next = section_find_child(nullptr, tree, "INSIDE");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(section_find_child(nullptr, next, "P1"), nullptr);
    itemtree_free(&tree);
}
