// Die splits of a ready-made die section: one "DIE" or one section per
// "SPLIT%d", board edges kept by the edge side mask, edge holes, tool rules
// turned to begin at their start hole, and the same through a build of the
// output section.

#include "kernel/output/die_splits.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "KVDLib/outputs_options.h"
#include "kernel/model/itemref.h"
#include "kernel/output/output_section.h"
#include "kernel/output/output_test_fixture.h"

namespace {

class DieSplitsTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        die_ = add_section(d_->root, "MYDIE", 5000);
        tools_.count = 1;
        tools_.tools[0] = {150, 6.0f};
    }
    void TearDown() override
    {
        codegroups_free(&groups_);
        OutputTest::TearDown();
    }
    zitemtree* out()
    {
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    zitemtree* child(zitemtree* parent, const char* name) { return section_find_child(d_, parent, name); }
    static void circle(zdoc_tag* doc, zitemtree* s, int line, float cx, float cy, float r, int type)
    {
        zitem* it = item_new_line_xy(cx + r, cy, cx + r, cy);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        zgeomline_tag& g = item_as_line(it)->seg;
        g.centre = {cx, cy};
        g.radius = r;
        g.sweep = static_cast<float>(2 * M_PI);
        g.length = static_cast<float>(2 * M_PI * r);
        itemtree_insert_item(doc, &it, s);
    }
    // The start x, y of the first item of the first path of the section.
    zcoord_tag first_start(zitemtree* split)
    {
        zitemtree* g1 = child(split, "G1");
        EXPECT_NE(g1, nullptr);
        if (g1 == nullptr)
            return {-1, -1};
        return item_start_point_val(items_of(g1).front());
    }
    zitemtree* die_ = nullptr;
    zdietools tools_{};
    zcodegroups groups_{};
};

TEST_F(DieSplitsTest, WithoutSplitsOneDieAndEdgesByTheMask)
{
    add_line(d_, die_, 100, 0, 0, 10, 0, 1);
    zitemtree* edge = add_section(die_, "EDGE1E2", 200);
    add_line(d_, edge, 100, 0, -5, 10, -5, 175);
    zitemtree* hole = add_section(die_, "HOLE1E0", 300);
    add_line(d_, hole, 100, 0, -8, 1, -8, 176);
    for (int mask : {0, 2}) {
        die_splits_from_section(":MYDIE", mask, &tools_, &groups_);
        EXPECT_EQ(code(), "      ");
        ASSERT_NE(out(), nullptr);
        EXPECT_EQ(listing(out()), "DIE@100");
        zitemtree* split = child(out(), "DIE");
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(listing(split), "EDGEHOLES@90 G1@100 DIEEDGE@110");
        zitemtree* edges = child(split, "DIEEDGE");
        EXPECT_EQ(listing(edges), mask == 2 ? "EDGE1E2@100" : "");
        if (mask == 2) {
            EXPECT_EQ(child(edges, "EDGE1E2")->header->sclass, 2);
        }
        // A hole of edge 0 always goes out.
        EXPECT_EQ(listing(child(split, "EDGEHOLES")), "HOLE1E0@100");
        output_section_clear(d_);
    }
}

// Edge numbers 1, 3, 4 and 5 ask for the mask bits 4, 8, 1 and 2; with mask
// 5 the first and the third edge go out, named by their place in the table,
// at the orders 100 and 200.
TEST_F(DieSplitsTest, EachEdgeNumberHasItsBitOfTheMask)
{
    const char* names[] = {"EDGE1E1", "EDGE2E3", "EDGE3E4", "EDGE4E5"};
    int line = 200;
    for (const char* n : names) {
        zitemtree* e = add_section(die_, n, line);
        add_line(d_, e, 100, 0, float(line), 10, float(line), 175);
        line += 100;
    }
    die_splits_from_section(":MYDIE", 5, &tools_, &groups_);
    EXPECT_EQ(code(), "      ");
    zitemtree* split = child(out(), "DIE");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(listing(split), "DIEEDGE@10");
    zitemtree* edges = child(split, "DIEEDGE");
    EXPECT_EQ(listing(edges), "EDGE1E1@100 EDGE3E4@200");
    EXPECT_EQ(child(edges, "EDGE3E4")->header->sclass, 4);
}

TEST_F(DieSplitsTest, SplitsAreNumberedUntilOneIsMissing)
{
    for (int n : {1, 2, 4}) {
        char name[16];
        std::snprintf(name, sizeof name, "SPLIT%d", n);
        zitemtree* s = add_section(die_, name, n * 100);
        add_line(d_, s, 100, 0, float(n), 10, float(n), 1);
    }
    die_splits_from_section(":MYDIE", 0, nullptr, &groups_);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(listing(out()), "SPLIT1@100 SPLIT2@200");
    die_splits_from_section(":NODIE", 0, nullptr, &groups_);  // missing: nothing, no code
    EXPECT_EQ(code(), "      ");
}

TEST_F(DieSplitsTest, ToolRulesBeginAtTheirStartHole)
{
    struct row {
        const char* what;
        float hole_x;        // hole centres on the rule from (0,0) to (20,0); <0 none
        float hole2_x;
        float start_x;       // where the path begins
    } rows[] = {
        {"hole at the start", 0, -1, 0},
        {"holes at both ends", 0, 20, 0},
        {"hole at the end", 20, -1, 20},
        {"hole in the middle", 8, -1, 8},
        {"no hole", -1, -1, 0},
    };
    for (const row& r : rows) {
        // The rule and the holes in sub-sections of their own: a section's
        // lines between section boundaries make one chain.
        zitemtree* s = add_section(d_->root, "TOOLDIE", 6000);
        zitemtree* rule = add_section(s, "R", 100);
        zitemtree* holes = add_section(s, "C", 200);
        zitem* it = line(0, 0, 20, 0, 150);
        it->line = 100;
        itemtree_insert_item(d_, &it, rule);
        if (r.hole_x >= 0)
            circle(d_, holes, 200, r.hole_x, 0, 3, 150);
        if (r.hole2_x >= 0)
            circle(d_, holes, 300, r.hole2_x, 0, 3, 150);
        die_splits_from_section(":TOOLDIE", 0, &tools_, &groups_);
        zitemtree* split = child(out(), "DIE");
        ASSERT_NE(split, nullptr) << r.what;
        // The rule's path is the one that does not start on a circle's rim.
        bool found = false;
        for (const zitemtree* g : children(split)) {
            std::vector<zitem*> items = items_of(const_cast<zitemtree*>(g));
            if (items.empty() || item_is_circle(items.front()))
                continue;
            found = true;
            // A rule holed at both ends may be cut either way.
            const float x = item_start_point_val(items.front()).x;
            if (r.hole2_x >= 0)
                EXPECT_TRUE(std::fabs(x - r.start_x) < 1e-4f || std::fabs(x - r.hole2_x) < 1e-4f) << r.what;
            else
                EXPECT_NEAR(x, r.start_x, 1e-4) << r.what;
            if (r.hole_x == 8) {
                ASSERT_EQ(items.size(), 2u) << r.what;
                EXPECT_NEAR(item_end_point_val(items[0]).x, 0, 1e-4);
                EXPECT_NEAR(item_start_point_val(items[1]).x, 8, 1e-4);
                EXPECT_NEAR(item_end_point_val(items[1]).x, 20, 1e-4);
            }
        }
        EXPECT_TRUE(found) << r.what;
        // A chain of tool code without a start hole (the circles' own, the
        // rule without one) is reported under 11.
        ASSERT_EQ(groups_.count, 1) << r.what;
        EXPECT_EQ(groups_.entries[0].code, 11);
        codegroups_free(&groups_);
        output_section_clear(d_);
        zitemtree* node = section_find_child(d_, d_->root, "TOOLDIE");
        itemtree_unlink(node);
        itemtree_free(&node);
    }
}

TEST_F(DieSplitsTest, StartHolesFitTheToolAndLieOnTheEnd)
{
    zitemtree* s = add_section(d_->root, "TOOLDIE", 6000);
    zitem* it = line(0, 0, 20, 0, 150);
    it->line = 100;
    itemtree_insert_item(d_, &it, s);
    circle(d_, s, 200, 0, 0, 3, 150);
    circle(d_, s, 300, 20, 0, 3, 150);
    EXPECT_TRUE(start_hole_at_point({0, 0}, 6.0f, nullptr) == false);
    zitem* circles = nullptr;
    zitem* tail = nullptr;
    for (zitem* c : items_of(s))
        if (item_is_circle(c))
            itemlist_append_tail(item_copy(c), &circles, &tail);
    EXPECT_TRUE(start_hole_at_point({0, 0}, 6.0f, circles));
    EXPECT_TRUE(start_hole_at_point({20, 0}, 6.0f, circles));
    EXPECT_FALSE(start_hole_at_point({20, 0}, 6.5f, circles));  // the hole is too small
    EXPECT_FALSE(start_hole_at_point({10, 0}, 6.0f, circles));
    itemlist_free(&circles);
}

TEST_F(DieSplitsTest, EdgeNumbersFromSectionNames)
{
    EXPECT_EQ(section_name_number("EDGE1E2   ", "EDGE", 'E'), 2);
    EXPECT_EQ(section_name_number("HOLE12E30 ", "HOLE", 'E'), 30);
    EXPECT_EQ(section_name_number("HOLE1E2   ", "EDGE", 'E'), -1);
    EXPECT_EQ(section_name_number("EDGE12    ", "EDGE", 'E'), -1);
}

TEST_F(DieSplitsTest, TheHundredAndFirstEdgeIsRefused)
{
    for (int i = 0; i < 101; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "EDGE%dE0", i);
        zitemtree* e = add_section(die_, name, 100 + i * 10);
        add_line(d_, e, 100, float(i), 0, float(i), 1, 175);
    }
    die_splits_from_section(":MYDIE", 0, nullptr, &groups_);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
}

TEST_F(DieSplitsTest, TheBuildMakesSplitsOnlyWithASplitCountAndADiePath)
{
    add_line(d_, die_, 100, 0, 0, 10, 0, 1);
    KVDLib::COutputsOptions options(doc_.get(), KVDLib::CADOUTPUT_PLOT);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    options.GetOuptutStrucuters(&process, &sample);
    std::snprintf(process->die_section_path, sizeof process->die_section_path, ":MYDIE");
    const ztransform_tag identity = xform_identity;
    for (int count : {0, 1}) {
        process->die_split_count = count;
        process->flatten_layout = 1;
        output_section_build(0, nullptr, process, nullptr, &identity, &groups_, nullptr);
        EXPECT_EQ(code(), "      ");
        ASSERT_NE(out(), nullptr);
        EXPECT_EQ(out()->header->sclass, OUTPUT_SECTION_CLASS);
        EXPECT_EQ(out()->first, OUTPUT_SECTION_LINE);
        // Without splits the layers are copied by tool class: the die line is a cut.
        EXPECT_EQ(listing(out()), count == 1 ? "DIE@100" : "STRIP@300");
        EXPECT_EQ(process->flatten_layout, count == 1 ? 0 : 1);
        output_section_clear(d_);
    }
    // A path without a terminator within its 16 bytes names no section.
    process->die_split_count = 1;
    std::memset(process->die_section_path, 'A', sizeof process->die_section_path);
    output_section_build(0, nullptr, process, nullptr, &identity, &groups_, nullptr);
    EXPECT_EQ(listing(out()), "STRIP@300");
}

// A die path naming an empty section falls back to the copy by tool class
// (the split count still clears the flatten flag); sample options hand their
// text option to the process options.
TEST_F(DieSplitsTest, AnEmptyDieSectionFallsBackToTheCopyAndSamplesSetTheTextOption)
{
    add_line(d_, die_, 100, 0, 0, 10, 0, 1);
    add_section(d_->root, "EMPTYDIE", 5100);
    KVDLib::COutputsOptions options(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    options.GetOuptutStrucuters(&process, &sample);
    ASSERT_NE(sample, nullptr);
    std::snprintf(process->die_section_path, sizeof process->die_section_path, ":EMPTYDIE");
    process->die_split_count = 1;
    process->flatten_layout = 1;
    process->plot_text = 3;
    sample->sample_text = 1;
    const ztransform_tag identity = xform_identity;
    output_section_build(0, nullptr, process, nullptr, &identity, &groups_, nullptr);
    ASSERT_NE(out(), nullptr);
    EXPECT_EQ(child(out(), "DIE"), nullptr);
    EXPECT_EQ(process->flatten_layout, 0);
    EXPECT_EQ(process->plot_text, 3) << "no sample options given";
    output_section_clear(d_);
    msgcode_clear();
    output_section_build(0, nullptr, process, sample, &identity, &groups_, nullptr);
    EXPECT_EQ(process->plot_text, 1);
    EXPECT_EQ(child(out(), "DIE"), nullptr);
    output_section_clear(d_);
    msgcode_clear();
}

}  // namespace
