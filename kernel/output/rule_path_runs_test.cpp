// Tool paths cut from the output stream: where a run ends, what the finish
// does to bridges, nicks and pointages, and the run grouping and list
// operations of the output stages.

#include "kernel/output/rule_path_runs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Filled by position in the tables below: the two end points, then rule code, pointage and
// subtype. So {0, 0, 10, 0, 1, 2, 0} runs from 0,0 to 10,0 with code 1, pointage 2 and subtype 0.
struct seg_spec {
    float x0, y0, x1, y1;
    int type;
    int pointage;
    int subtype;
};

// Holds the records under test in paths_, so that they are still freed when a failed ASSERT leaves
// a test early. A test that hands its records on must set paths_ to null itself, or TearDown would
// free them a second time.
class RulePathRunsTest : public OutputTest {
protected:
    void TearDown() override
    {
        outpathlist_free(&paths_);
        OutputTest::TearDown();
    }
    static zitem* lines(const std::vector<seg_spec>& specs)
    {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (const seg_spec& s : specs) {
            zitem* it = line(s.x0, s.y0, s.x1, s.y1, s.type, s.pointage);
            it->subtype = static_cast<uint8_t>(s.subtype);
            // Head and tail are carried along so that the list keeps the order of the specs, on
            // which the expected shapes depend.
            itemlist_append_tail(it, &head, &tail);
        }
        return head;
    }
    static zbridgework pattern(std::vector<float> bridges, float width, std::vector<float> nicks = {})
    {
        zbridgework w;
        // Zeroed first because count and value_count serve as write positions below: bridges fill
        // pos and nicks fill values, both from index 0.
        std::memset(&w, 0, sizeof w);
        w.kind = 3;
        w.width = width;
        w.width2 = 1.0f;
        for (float p : bridges)
            w.pos[w.count++] = p;
        for (float p : nicks)
            w.values[w.value_count++] = p;
        return w;
    }
    // "type:items" of every record, e.g. "1:2 2:1".
    std::string shape() const
    {
        // The code shown is that of the record's first item, so a path of cut, size-only and cut
        // reads "1:3", and a rubber edge followed by a slit reads "220:2".
        std::string s;
        for (const zoutpath* p = paths_; p != nullptr; p = p->next)
            s += (s.empty() ? "" : " ") + std::to_string(p->chain->type) + ":" +
                 std::to_string(itemlist_count(p->chain));
        return s;
    }
    zoutpath* paths_ = nullptr;
};

// Each case changes one thing between items that otherwise meet, so a wrong shape points to one
// rule. A gap of 0.01 is enough to end a path. A size-only item splits two cuts into three records
// with stripping kind 0 and joins them into one with kind 1, but stays behind a board edge even
// with kind 0.
TEST_F(RulePathRunsTest, APathEndsWhereCodePointageSubtypeOrContinuityChange)
{
    struct Case {
        const char* name;
        std::vector<seg_spec> items;
        int builder_kind;
        int stripping_kind;
        const char* want;
    } cases[] = {
        {"cut, crease, cut meeting", {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 2, 1, 0}, {20, 0, 30, 0, 1, 1, 0}}, 0, 0,
         "1:1 2:1 1:1"},
        {"two cuts meeting", {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 1, 1, 0}}, 0, 0, "1:2"},
        {"two cuts 0.01 apart", {{0, 0, 10, 0, 1, 1, 0}, {10.01f, 0, 20, 0, 1, 1, 0}}, 0, 0, "1:1 1:1"},
        {"pointage changes", {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 1, 2, 0}}, 0, 0, "1:1 1:1"},
        {"size-only in a cut path, stripping kind 1",
         {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 215, 1, 0}, {20, 0, 30, 0, 1, 1, 0}}, 0, 1, "1:3"},
        {"size-only in a cut path, stripping kind 0",
         {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 215, 1, 0}, {20, 0, 30, 0, 1, 1, 0}}, 0, 0, "1:1 215:1 1:1"},
        {"size-only after a board edge", {{0, 0, 10, 0, 175, 1, 0}, {10, 0, 20, 0, 215, 1, 0}}, 0, 0, "175:2"},
        {"a line of code 99 goes", {{0, 0, 10, 0, 1, 1, 0}, {10, 0, 20, 0, 99, 1, 0}}, 0, 0, "1:1"},
        {"rubber edge and slit are one code", {{0, 0, 10, 0, 220, 1, 0}, {10, 0, 20, 0, 221, 1, 0}}, 0, 0, "220:2"},
        {"subtype changes, kind 0", {{0, 0, 10, 0, 1, 1, 1}, {10, 0, 20, 0, 1, 1, 2}}, 0, 0, "1:2"},
        {"subtype changes, kind 3", {{0, 0, 10, 0, 1, 1, 1}, {10, 0, 20, 0, 1, 1, 2}}, 3, 0, "1:1 1:1"},
        // The regrouping puts the continuation behind its start; kind 2 keeps the order.
        {"scattered chain, kind 0", {{10, 0, 20, 0, 1, 1, 0}, {0, 5, 0, 9, 2, 1, 0}, {0, 0, 10, 0, 1, 1, 0}}, 0, 0,
         "1:2 2:1"},
        {"scattered chain, kind 2", {{10, 0, 20, 0, 1, 1, 0}, {0, 5, 0, 9, 2, 1, 0}, {0, 0, 10, 0, 1, 1, 0}}, 2, 0,
         "1:1 2:1 1:1"},
    };
    for (const Case& c : cases) {
        zrulepathopts opts{0, 0, 0, c.builder_kind, 0, c.stripping_kind};
        // The build consumes its list, so the items are made anew for each case.
        paths_ = rule_paths_build(d_, &opts, lines(c.items), nullptr);
        EXPECT_EQ(shape(), c.want) << c.name;
        // Freed inside the loop, as the next case overwrites paths_.
        outpathlist_free(&paths_);
    }
    EXPECT_EQ(code(), "      ");
}

// The two lines lie 10 apart, so they give two records even though one has pointage 0 and the
// other 3; each record can then be checked for its own values.
TEST_F(RulePathRunsTest, RecordsCarryThePlotOptimisationAndTheFirstPointage)
{
    for (int plot : {0, 1}) {
        zrulepathopts opts{0, 0, 0, 0, plot, 0};
        zitem* list = lines({{0, 0, 10, 0, 1, 0, 0}, {20, 0, 30, 0, 1, 3, 0}});
        paths_ = rule_paths_build(d_, &opts, list, nullptr);
        // An ASSERT, because the checks below follow paths_->next and need both records to exist.
        ASSERT_EQ(shape(), "1:1 1:1");
        for (const zoutpath* p = paths_; p != nullptr; p = p->next) {
            EXPECT_EQ(p->tool, 0);
            EXPECT_EQ(p->tool_value1, plot);
            EXPECT_EQ(p->tool_value2, 0);
        }
        // A zero pointage is the path's pointage as the run found it.
        EXPECT_EQ(paths_->chain->pointage, 0);
        EXPECT_EQ(paths_->next->chain->pointage, 3);
        outpathlist_free(&paths_);
    }
}

// The line runs from 0 to 20 with bridges of width 1 at 5 and 15, so half a width goes on either
// side: 4.5 to 5.5 and 14.5 to 15.5 are cut out. The nick at 3 falls on the first piece and
// survives the cut only with path building set. Bridging 0 and 1 leave this plain rule whole.
TEST_F(RulePathRunsTest, TheFinishCutsPlainRulesAtTheirBridgesOnlyWhenAsked)
{
    struct Case {
        int bridging;
        int path_building;
        const char* want;   // pieces as start-end, nicks in brackets
    } cases[] = {
        {0, 0, "0-20[3]"},
        {1, 0, "0-20[3]"},
        {2, 0, "0-4.5 5.5-14.5 15.5-20"},
        {3, 1, "0-4.5[3] 5.5-14.5 15.5-20"},
    };
    for (const Case& c : cases) {
        zitem* l = line(0, 0, 20, 0, 1, 1);
        zbridgework w = pattern({5, 15}, 1.0f, {3});
        bridge_pattern_intern(&w, l);
        // Builder kind 2 keeps the list's order, so the regrouping plays no part in this result.
        zrulepathopts opts{c.bridging, c.path_building, 0, 2, 0, 0};
        paths_ = rule_paths_build(d_, &opts, l, nullptr);
        ASSERT_NE(paths_, nullptr);
        std::string got;
        for (const zitem* it = paths_->chain; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g-%g", s.start.x, s.end.x);
            got += (got.empty() ? "" : " ") + std::string(buf);
            zbridgework pw;
            bridge_pattern_of_item(it, &pw);
            // The first piece starts at 0, so its nick reads 3 whether counted from the piece or
            // from the uncut line.
            for (int i = 0; i < pw.value_count; ++i) {
                std::snprintf(buf, sizeof buf, "[%g]", pw.values[i]);
                got += buf;
            }
        }
        EXPECT_EQ(got, c.want) << "bridging " << c.bridging;
        outpathlist_free(&paths_);
    }
}

TEST_F(RulePathRunsTest, TheBuildSetsTheReferenceExtentOfTheCodeGroups)
{
    zcodegroups groups{};
    // The preset holds neither 10 nor 5, so the maxima checked below can only come from the build.
    groups.extent = {1, 0, 1, 0};
    zrulepathopts opts{0, 0, 0, 0, 0, 0};
    paths_ = rule_paths_build(d_, &opts, lines({{0, 0, 10, 0, 1, 1, 0}, {10, 0, 10, 5, 1, 1, 0}}), &groups);
    EXPECT_FLOAT_EQ(groups.extent.xmin, 0.0f);
    EXPECT_FLOAT_EQ(groups.extent.xmax, 10.0f);
    EXPECT_FLOAT_EQ(groups.extent.ymax, 5.0f);
    codegroups_free(&groups);
}

TEST_F(RulePathRunsTest, RunGroupingAndListOperations)
{
    // Runs of equal code, subtype and pointage, whether or not they meet.
    paths_ = paths_by_runs(
        lines({{0, 0, 1, 0, 1, 1, 0}, {5, 0, 6, 0, 1, 1, 0}, {6, 0, 7, 0, 1, 1, 4}, {7, 0, 8, 0, 2, 1, 4}}));
    // The first two lines share a record although one ends at 1 and the next starts at 5; the
    // third leaves it by its subtype 4, the fourth by its code 2.
    EXPECT_EQ(shape(), "1:2 1:1 2:1");
    zitem* all = outpaths_to_items(paths_);
    // The records went back to their pool in the call above, so TearDown must not find them here.
    paths_ = nullptr;
    EXPECT_EQ(itemlist_count(all), 4);
    EXPECT_FLOAT_EQ(item_as_line(all)->seg.start.x, 0.0f);

    // Texts leave the list in order; nicks leave the lines, bridges stay.
    zbridgework w = pattern({5}, 1.0f, {2, 8});
    bridge_pattern_intern(&w, all->link);
    zitem* t1 = nullptr;
    zitem* t2 = nullptr;
    item_new(&t1, TPLOTTEXT);
    item_new(&t2, TPLOTTEXT);
    // One text goes in front and one between the first two lines, so the taking has to handle both
    // a changing head and an item inside the list.
    t2->link = all->link;
    all->link = t2;
    t1->link = all;
    all = t1;
    zitem* texts = items_take_texts(&all);
    EXPECT_EQ(texts, t1);
    EXPECT_EQ(texts->link, t2);
    EXPECT_EQ(t2->link, nullptr);
    EXPECT_EQ(itemlist_count(all), 4);
    items_drop_nicks(all);
    zbridgework after;
    // With both texts gone, all->link is again the line that was given the pattern.
    bridge_pattern_of_item(all->link, &after);
    EXPECT_EQ(after.value_count, 0);
    EXPECT_EQ(after.count, 1);
    itemlist_free(&texts);
    itemlist_free(&all);
}

}  // namespace
