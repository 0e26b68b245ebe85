// The output layer filter: the host's layers narrowed and widened by the
// guillotine flag, the cut-stripping option, the rule-path and rubber
// sections and the stripping output kind.

#include "kernel/output/layer_filter.h"

#include <string>
#include <vector>

#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/output/output_test_fixture.h"

namespace {

// Runs output_layer_filter on a small document and reads the filter back. The fixture puts eight
// standard sections beside "L1", each with one line in it because some rules pass over empty
// sections, and makes the document's view current. The tests go through run, which sets the layer
// paths, starts from a reset filter and checks that no message code is left; has then asks whether
// a section is chosen. What a test puts into the view's filter lasts over its later runs.
class LayerFilterTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        view_ = doc_->GetZView();
        current_view_set(view_);
        filter_reset(&view_->filter);
        int line = 1000;
        // The lines go from 1000 to 1700 in steps of 100. They must differ, since the filter knows
        // a section only by its line.
        for (const char* name : {"STRIP", "GUILL", "DIE", "RULEPATH", "RUBBER", "RLAYOUT", "FSTRIP", "MSTRIP"}) {
            zitemtree* s = add_section(d_->root, name, line);
            add_line(d_, s, 100, 0, 0, 1, 0, 1);
            line += 100;
        }
        add_line(d_, l1_, 100, 0, 0, 1, 0, 1);
    }
    void TearDown() override
    {
        filter_reset(&filter_);
        filter_reset(&view_->filter);
        codegroups_free(&groups_);
        // The view goes with the document; no later test may find it current.
        current_view_set(nullptr);
        OutputTest::TearDown();
    }
    // The filter for the layer paths with the run's other fields.
    zoutfilterresult run(std::vector<const char*> layers, zoutfilterrun r = {})
    {
        // The run holds raw pointers into this vector; as a member it outlives the call.
        paths_.assign(layers.begin(), layers.end());
        r.layer_count = static_cast<int>(paths_.size());
        r.layer_paths = const_cast<char**>(paths_.data());
        r.scan_mode = 2;
        // output_layer_filter expects a reset filter, and without this the choices of an earlier
        // run in the same test could linger.
        filter_reset(&filter_);
        zitemref ref{};
        zoutfilterresult res{};
        output_layer_filter(&r, &ref, &filter_, &res);
        // Six blanks stand for no message code.
        EXPECT_EQ(code(), "      ");
        return res;
    }
    bool has(const char* name) { return filter_has_section(d_, &filter_, name); }

    zview_tag* view_ = nullptr;
    zseldata filter_{};
    std::vector<const char*> paths_;
    zcodegroups groups_{};
};

TEST_F(LayerFilterTest, KindsOfTheOutputScan)
{
    run({":L1"});
    EXPECT_EQ(filter_.kinds[FK_CONLINE], 0);
    EXPECT_EQ(filter_.kinds[FK_MASK], 0);
    for (int k : {FK_FILL, FK_STROKE, FK_IMAGE, FK_GRAPHICS})
        EXPECT_EQ(filter_.kinds[static_cast<size_t>(k)], 0) << k;
    EXPECT_EQ(filter_.kinds[FK_TEXT], 1);
    EXPECT_EQ(filter_.kinds[FK_BEZIER], 1);
    // run always sets scan mode 2, which is passed on unchanged; only mode 3 would be turned into
    // 1.
    EXPECT_EQ(filter_.graphics_mode, 2);
    EXPECT_TRUE(has("L1"));
    EXPECT_FALSE(has("DIE"));
}

TEST_F(LayerFilterTest, GuillotineAddsGuillAndLeavesTheStrippingAlone)
{
    // Without the guillotine flag, option 1 together with "L1" would bring in "STRIP", so these
    // values show that the whole cut-stripping rule is skipped.
    int32_t option = 1;
    zoutfilterrun r{};
    r.guillotine = 1;
    r.cut_stripping = &option;
    run({":L1"}, r);
    EXPECT_TRUE(has("GUILL"));
    EXPECT_FALSE(has("STRIP"));
    EXPECT_EQ(option, 1);
}

TEST_F(LayerFilterTest, CutStrippingOption)
{
    // before and after hold the option around the run. The "DIE" rows lack both "L1" and "STRIP"
    // and gain 2; in the last row "STRIP" is chosen already, so neither the option nor the filter
    // changes.
    struct row {
        std::vector<const char*> layers;
        int32_t before, after;
        bool strip;
    } rows[] = {
        {{":DIE"}, 0, 2, false},
        {{":DIE"}, 1, 3, false},
        {{":L1"}, 1, 1, true},    // "STRIP" joins the layout
        {{":L1"}, 0, 0, false},
        {{":STRIP"}, 0, 0, true},
    };
    for (const row& rw : rows) {
        int32_t option = rw.before;
        zoutfilterrun r{};
        r.cut_stripping = &option;
        run(rw.layers, r);
        EXPECT_EQ(option, rw.after) << rw.layers[0] << " " << rw.before;
        EXPECT_EQ(has("STRIP"), rw.strip) << rw.layers[0] << " " << rw.before;
    }
}

TEST_F(LayerFilterTest, LayoutWithRulePathsIsReportedUnder22)
{
    zoutfilterrun r{};
    r.groups = &groups_;
    // The same groups serve both runs, so the first must leave them empty for the count of 1 below
    // to belong to the second.
    run({":L1", ":DIE"}, r);
    EXPECT_EQ(groups_.count, 0);
    run({":L1", ":RULEPATH"}, r);
    ASSERT_EQ(groups_.count, 1);
    EXPECT_EQ(groups_.entries[0].code, 22);
    EXPECT_EQ(groups_.entries[0].chain, nullptr);
}

TEST_F(LayerFilterTest, RulePathsOfTheViewReplaceTheDie)
{
    run({":DIE"});
    EXPECT_TRUE(has("DIE"));
    // The host's layer is ":DIE" both times; only the view's choice of "RULEPATH" changes the
    // outcome.
    filter_set_value(CK_LINES, section_find_child(d_, d_->root, "RULEPATH")->first, &view_->filter);
    run({":DIE"});
    EXPECT_FALSE(has("DIE"));
    EXPECT_TRUE(has("RULEPATH"));
}

TEST_F(LayerFilterTest, StrippingOutputKinds)
{
    zoutfilterrun r{};
    r.strip_output_kind = 1;
    run({":L1"}, r);
    EXPECT_TRUE(has("MSTRIP"));
    // Kind 0 takes the branch in which "FSTRIP" decides, while kind 1 above added "MSTRIP" without
    // it.
    r.strip_output_kind = 0;
    run({":FSTRIP"}, r);  // the female board brings the male one
    EXPECT_TRUE(has("MSTRIP"));
    run({":FSTRIP", ":MSTRIP"}, r);
    EXPECT_TRUE(has("MSTRIP"));
}

TEST_F(LayerFilterTest, RubberIsRemovedUnlessItIsTheOnlySection)
{
    zoutfilterrun r{};
    r.rubber_removal = true;
    r.rubber_output = true;
    const int16_t rubber = section_find_child(d_, d_->root, "RUBBER")->first;
    // The runs here pass no layers, so the lines set in the view are the ones the rubber rule
    // sees.
    filter_set_value(CK_LINES, rubber, &view_->filter);
    zoutfilterresult res = run({}, r);
    EXPECT_TRUE(has("RUBBER"));
    EXPECT_EQ(res.rubber, OUTFILTER_RUBBER);
    EXPECT_TRUE(res.rubber_output);
    EXPECT_FALSE(res.rubber_layout);
    // A second value ends the single-section exception: "RUBBER" now leaves the filter, yet the
    // result still carries its bit because the choice was read before the removal.
    filter_add_value(CK_LINES, section_find_child(d_, d_->root, "RLAYOUT")->first, &view_->filter);
    res = run({}, r);
    EXPECT_FALSE(has("RUBBER"));
    EXPECT_EQ(res.rubber, OUTFILTER_RUBBER | OUTFILTER_RLAYOUT);
    EXPECT_TRUE(res.rubber_layout);
}

// With the plain flag a design drops the chosen sections of classes 19, 20,
// 21 and 23; another kind of document keeps them.
TEST_F(LayerFilterTest, PlainFlagDropsTheSectionsOfTheToolClasses)
{
    zitemtree* strip = section_find_child(d_, d_->root, "STRIP");
    zitemtree* die = section_find_child(d_, d_->root, "DIE");
    zitemtree* guill = section_find_child(d_, d_->root, "GUILL");
    // Classes 19 and 23 are among those dropped, 22 is not, so "DIE" must survive between its
    // neighbours.
    strip->header->sclass = 19;
    guill->header->sclass = 23;
    die->header->sclass = 22;
    zoutfilterrun r{};
    r.plain = true;
    r.guillotine = 1;   // no second pass of the layers
    d_->kind = DOC_DESIGN;
    run({":STRIP", ":DIE", ":L1"}, r);
    EXPECT_FALSE(has("STRIP"));
    EXPECT_TRUE(has("DIE"));
    EXPECT_TRUE(has("L1"));
    EXPECT_TRUE(has("GUILL")) << "added after the correction";
    // The sections keep their classes; only the document's kind changes, which ends the class rule
    // before it looks at any section.
    d_->kind = DOC_LAYOUT;
    run({":STRIP", ":DIE"}, r);
    EXPECT_TRUE(has("STRIP"));
}

}  // namespace
