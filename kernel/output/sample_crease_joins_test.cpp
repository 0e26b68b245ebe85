// Crease joins of the sample table: overlapping and continuing creases
// merged, runs gathered along their carriers, gaps creased over by what the
// cut tree holds in them, crease ends cut back, perforation pieces joined at
// their joints, and the channels of arc creases.

#include "kernel/output/sample_crease_joins.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/section_build.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/output/sample_output.h"
#include "kernel/output/sample_tools.h"

namespace {

class SampleCreaseJoinsTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        d_->kind = DOC_DESIGN;
        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
        zprocoptparams* process = nullptr;
        options_->GetOuptutStrucuters(&process, &o_);
    }
    struct seg {
        float x0, y0, x1, y1;
    };
    static std::vector<seg> segs_of(const zitem* list)
    {
        std::vector<seg> v;
        for (const zitem* it = list; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            v.push_back({s.start.x, s.start.y, s.end.x, s.end.y});
        }
        return v;
    }
    static void expect_segs(const zitem* list, const std::vector<seg>& want)
    {
        const std::vector<seg> v = segs_of(list);
        ASSERT_EQ(v.size(), want.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(v[i].x0, want[i].x0, 1e-3) << i;
            EXPECT_NEAR(v[i].y0, want[i].y0, 1e-3) << i;
            EXPECT_NEAR(v[i].x1, want[i].x1, 1e-3) << i;
            EXPECT_NEAR(v[i].y1, want[i].y1, 1e-3) << i;
        }
    }
    static zitem* creases(std::initializer_list<seg> v, int code = 122)
    {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (const seg& s : v)
            itemlist_append_tail(line(s.x0, s.y0, s.x1, s.y1, code, 2), &head, &tail);
        return head;
    }
    // A cut tree holding one part: the outer loop 0..100 x -50..50.
    zitemtree* part_tree(std::initializer_list<seg> extra = {})
    {
        zitemtree* tree = section_node_new("CUTS");
        zitemtree* outside = add_section(tree, "OUTSIDE", 100);
        zitemtree* loop = section_build_from_1(d_, polyline({{0, -50}, {100, -50}, {100, 50}, {0, 50}, {0, -50}}));
        section_name_insert(loop, "F1", 100, outside);
        if (extra.size() > 0) {
            zitemtree* more = add_section(tree, "MORE", 200);
            int ln = 100;
            for (const seg& s : extra) {
                add_line(d_, more, ln, s.x0, s.y0, s.x1, s.y1, 1);
                ln += 100;
            }
        }
        return tree;
    }

    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zsampleoptparams* o_ = nullptr;
};

TEST_F(SampleCreaseJoinsTest, OverlapsAndJointsOnOneCarrierMerge)
{
    // Ends shared either way round, the shorter running on: one crease.
    zitem* l = creases({{0, 0, 50, 0}, {50, 0, 60, 0}, {70, 0, 60, 0}, {0, 10, 50, 10}, {50, 10, 50, 20}});
    crease_overlap_merge(0.0254f, &l);
    expect_segs(l, {{0, 0, 70, 0}, {0, 10, 50, 10}, {50, 10, 50, 20}});
    itemlist_free(&l);
    // Different pointage stays apart; the joint merge needs end to start.
    l = creases({{0, 0, 50, 0}, {50, 0, 60, 0}});
    l->link->pointage = 3;
    crease_overlap_merge(0.0254f, &l);
    EXPECT_EQ(itemlist_count(l), 2);
    itemlist_free(&l);
    l = creases({{0, 0, 50, 0}, {50, 0, 60, 0}, {60, 0, 80, 0}, {80, 0, 80, 5}});
    crease_joints_merge(0, 0.0254f, nullptr, &l);
    expect_segs(l, {{0, 0, 80, 0}, {80, 0, 80, 5}});
    itemlist_free(&l);
}

TEST_F(SampleCreaseJoinsTest, RunsAreGatheredAndSortedAlongTheirCarrier)
{
    zitem* l = creases({{30, 0, 40, 0}, {0, 5, 10, 5}, {0, 0, 10, 0}, {15, 0.05f, 20, 0.05f}});
    crease_runs_sort(&l);
    expect_segs(l, {{0, 0, 10, 0}, {15, 0.05f, 20, 0.05f}, {30, 0, 40, 0}, {0, 5, 10, 5}});
    itemlist_free(&l);
}

TEST_F(SampleCreaseJoinsTest, GapsAreCreasedOverByWhatLiesInThem)
{
    struct row {
        const char* what;
        float gap;
        bool part;                 // the gap lies inside a part
        std::vector<seg> cuts;     // more cuts in the tree
        float a, b;
        bool joined;
    };
    const std::vector<row> rows = {
        {"0.05 apart: always", 0.05f, true, {}, 12.7f, 0, true},
        {"2.0 inside a part, nothing in the gap", 2.0f, true, {}, 0, 3.0f, false},
        {"2.0 filled by a cut", 2.0f, true, {{49, 0, 53, 0}}, 12.7f, 0, true},
        {"2.0 crossed by a cut", 2.0f, true, {{51, -5, 51, 5}}, 0, 3.0f, true},
        {"2.0 in waste", 2.0f, false, {}, 0, 3.0f, true},
        {"2.0 beyond the plain gap limit", 2.0f, false, {}, 0, 1.5f, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        zitemtree* tree = nullptr;
        if (r.part) {
            tree = section_node_new("CUTS");
            zitemtree* outside = add_section(tree, "OUTSIDE", 100);
            zitemtree* loop =
                section_build_from_1(d_, polyline({{0, -50}, {120, -50}, {120, 50}, {0, 50}, {0, -50}}));
            section_name_insert(loop, "F1", 100, outside);
        } else {
            tree = section_node_new("CUTS");
        }
        int ln = 100;
        for (const seg& s : r.cuts) {
            add_line(d_, tree, ln, s.x0, s.y0, s.x1, s.y1, 1);
            ln += 100;
        }
        zitem* l = creases({{10, 0, 50, 0}, {50 + r.gap, 0, 100, 0}});
        overcrease_join(true, r.a, r.b, 2.0f, tree, &l);
        if (r.joined)
            expect_segs(l, {{10, 0, 100, 0}});
        else
            EXPECT_EQ(itemlist_count(l), 2);
        itemlist_free(&l);
        itemtree_free(&tree);
    }
}

TEST_F(SampleCreaseJoinsTest, FreeCreaseEndsAreCutBack)
{
    zitemtree* s = add_section(d_->root, "S", 100);
    // A straight continuation keeps its joint; the corner of the L does not.
    add_line(d_, s, 100, 0, 0, 50, 0, 2);
    add_line(d_, s, 200, 50, 0, 100, 0, 2);
    add_line(d_, s, 300, 0, 50, 50, 50, 2);
    add_line(d_, s, 400, 50, 50, 50, 100, 2);
    zitem *plain = nullptr, *second = nullptr, *reverse = nullptr;
    sample_creases_build(d_, o_, s, nullptr, nullptr, nullptr, &plain, &second, &reverse);
    float total = 0.0f;
    for (zitem* it = plain; it != nullptr; it = it->link)
        total += item_length(it);
    // The straight pair's 2 free ends and the L's 4 ends, each 2 back.
    EXPECT_NEAR(total, 200.0f - 6 * 2.0f, 1e-3);
    EXPECT_EQ(itemlist_count(plain), 3);
    itemlist_free(&plain);
    itemlist_free(&second);
    itemlist_free(&reverse);
    // A cut on a joint, or a cut crossing a crease (which splits it there):
    // both crease ends at the cut are cut back, the 4 mm gap is not creased
    // over (no plain gap limit), and the pieces stay plain creases (a piece
    // the split marked is no other kind of crease).
    struct {
        const char* what;
        std::vector<seg> lines;
    } at_cut[] = {
        {"two creases meeting on a cut", {{0, 0, 50, 0}, {50, 0, 100, 0}}},
        {"one crease crossing a cut", {{0, 0, 100, 0}}},
    };
    int sl = 300;
    for (const auto& c : at_cut) {
        zitemtree* u = add_section(d_->root, "U", sl);
        sl += 100;
        int ln = 100;
        for (const seg& g : c.lines) {
            add_line(d_, u, ln, g.x0, g.y0, g.x1, g.y1, 2);
            ln += 100;
        }
        zitemtree* cuts = part_tree({{50, -5, 50, 5}});
        sample_creases_build(d_, o_, u, cuts, nullptr, nullptr, &plain, &second, &reverse);
        total = 0.0f;
        for (zitem* it = plain; it != nullptr; it = it->link) {
            total += item_length(it);
            EXPECT_EQ(it->type, 122) << c.what;
        }
        EXPECT_NEAR(total, 100.0f - 4 * 2.0f, 1e-3) << c.what;
        EXPECT_EQ(itemlist_count(plain), 2) << c.what;
        EXPECT_EQ(reverse, nullptr) << c.what;
        itemlist_free(&plain);
        itemlist_free(&second);
        itemlist_free(&reverse);
        itemtree_free(&cuts);
    }
    // A cutback below 0.01 with an end clearance becomes 0.06.
    o_->crease_cutback = 0.0f;
    zitemtree* t = add_section(d_->root, "T", 200);
    add_line(d_, t, 100, 0, 0, 50, 0, 2);
    sample_creases_build(d_, o_, t, nullptr, nullptr, nullptr, &plain, &second, &reverse);
    EXPECT_NEAR(o_->crease_cutback, 0.06f, 1e-6);
    ASSERT_EQ(itemlist_count(plain), 1);
    EXPECT_NEAR(item_length(plain), 50.0f - 0.12f, 1e-3);
    itemlist_free(&plain);
    itemlist_free(&second);
    itemlist_free(&reverse);
}

// The tests at a crease joint: a cut on the joint (points at most 0.1
// apart), another crease crossing near it at more than 15 degrees (points
// at most 2 cutbacks + 0.005 apart), and a line crossing P or Q within the
// distance of the joint.
TEST_F(SampleCreaseJoinsTest, JointTestsFindCutsAndCrossingCreasesAtTheJoint)
{
    const zcoord_tag j{50, 0};
    zitemtree* cuts = add_section(d_->root, "C", 100);
    add_line(d_, cuts, 100, 50, -5, 50, 5, 1);
    EXPECT_TRUE(crease_joint_cut_test(cuts, j, j));
    EXPECT_FALSE(crease_joint_cut_test(cuts, zcoord_tag{20, 0}, zcoord_tag{20, 0}));      // no cut there
    EXPECT_FALSE(crease_joint_cut_test(cuts, zcoord_tag{50, 0}, zcoord_tag{50.2f, 0}));  // 0.2 apart
    EXPECT_FALSE(crease_joint_cut_test(nullptr, j, j));

    zitem* f = line(0, 0, 50, 0, 122, 2);
    const float s10 = std::sin(10 * 0.0174533f), c10 = std::cos(10 * 0.0174533f);
    struct {
        const char* what;
        float x0, y0, x1, y1;
        float cutback;
        zcoord_tag q;
        bool crossing;
    } cases[] = {
        {"square crease", 50, -10, 50, 10, 2.0f, j, true},
        {"crease at 10 degrees", 50 - 10 * c10, -10 * s10, 50 + 10 * c10, 10 * s10, 2.0f, j, false},
        {"no cutback", 50, -10, 50, 10, 0.004f, j, false},
        {"points 4.1 apart", 50, -10, 50, 10, 2.0f, zcoord_tag{54.1f, 0}, false},
    };
    int at = 200;
    for (const auto& c : cases) {
        zitemtree* creases = add_section(d_->root, "K", at);
        at += 100;
        add_line(d_, creases, 100, 0, 0, 50, 0, 122);
        add_line(d_, creases, 200, c.x0, c.y0, c.x1, c.y1, 122);
        EXPECT_EQ(crease_joint_angle_test(creases, c.cutback, f, j, c.q), c.crossing) << c.what;
    }

    // P and Q meet at (50, 0); the reference holds them and one more line.
    zitem* q = line(50, 0, 100, 0, 122, 2);
    struct {
        const char* what;
        float x0, y0, x1, y1;
        bool blocked;
    } lines[] = {
        {"crossing P 1 before the joint", 49, -5, 49, 5, true},
        {"crossing Q 1.5 after the joint", 51.5f, -5, 51.5f, 5, true},
        {"ending 1 beside P's end", 50, 1, 50, 8, true},
        {"crossing P 3 before the joint", 47, -5, 47, 5, false},
        // The same crease drawn once more over the joint lies on the carrier:
        // it is the crease itself, no obstacle.
        {"on the carrier", 40, 0, 60, 0, false},
    };
    for (const auto& l : lines) {
        zitemtree* ref_section = add_section(d_->root, "R", at);
        at += 100;
        add_line(d_, ref_section, 100, 0, 0, 50, 0, 122);
        add_line(d_, ref_section, 200, 50, 0, 100, 0, 122);
        add_line(d_, ref_section, 300, l.x0, l.y0, l.x1, l.y1, 1);
        zitemref ref{};
        itemref_init(d_, ref_section, &ref);
        EXPECT_EQ(joint_blocked(&ref, f, q, 2.0f), l.blocked) << l.what;
    }
    item_free(&f);
    item_free(&q);
}

TEST_F(SampleCreaseJoinsTest, ArcCreasesGetChannelsAboutTheirCentre)
{
    o_->crease_cutback = 0.0f;
    zsamplecreasetool& t = o_->crease_tools[0];
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        t.channel_kind = static_cast<int16_t>(kind);
        t.width_add1 = kind == 2 ? 4.0f : 0.0f;
        zitem* arc = item_new_arc_radius(50, 0, 0, 50, 50);
        arc->type = 122;
        arc->pointage = 2;
        const zgeomline_tag crease = item_as_line(arc)->seg;
        zitem* out = crease_counter_build(d_, o_, 0, &arc, nullptr);
        int about = 0;
        for (zitem* it = out; it != nullptr; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const zgeomline_tag& g = item_as_line(it)->seg;
            if (g.radius >= 0.0f && point_same(&g.centre, &crease.centre)) {
                ++about;
                EXPECT_NEAR(std::hypot(g.start.x - crease.centre.x, g.start.y - crease.centre.y), g.radius, 1e-3);
            }
        }
        EXPECT_GE(about, 2);
        itemlist_free(&out);
        itemlist_free(&arc);
    }
}

TEST_F(SampleCreaseJoinsTest, PerforationPiecesMeetingEndToStartBecomeOne)
{
    zitemtree* s = add_section(d_->root, "S", 100);
    add_line(d_, s, 100, 0, 0, 50, 0, 3);
    add_line(d_, s, 200, 50, 0, 100, 0, 3);
    sample_perfs_build(d_, o_, s);
    zitemtree* perfs = nullptr;
    for (const zitemtree* c : children(s))
        if (name_of(c) == "PERFS")
            perfs = const_cast<zitemtree*>(c);
    ASSERT_NE(perfs, nullptr);
    const std::vector<zitem*> v = items_of(perfs);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(item_length(v[0]), 100.0f, 1e-3);
}

}  // namespace
