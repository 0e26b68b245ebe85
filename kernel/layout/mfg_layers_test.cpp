// Tests of the manufacturing layer classes: the class table, user layer
// names and paths, and the class and section-line criteria of a filter.

#include <gtest/gtest.h>

#include <memory>

#include "KVDLib/kvdlib.h"
#include "kernel/exchange/doc_skeleton.h"
#include "kernel/model/item_tree.h"
#include "kernel/layout/mfg_layers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/zstate.h"

using namespace KVDLib;

namespace {

// A layout: a new design's record turned into a manufacturing document
// whose root holds "SHEET" (100), "L1" (200) and "DIE" (300).
class MfgLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::unique_ptr<CCadDoc> design(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        // The design wrapper gives up the record here, because the wrapper is destroyed at the end
        // of SetUp while the record lives on in mfg_.
        zdoc_tag* d = design->ReleaseZDoc();
        section_delete_line(d->root, 100);
        document_sections_init(d, d->root, 1);
        msgcode_clear();
        mfg_ = std::make_unique<CCadMfgDoc>(d);
        doc_ = d;
        filter_init(&filter_);
    }
    // Releases the criteria that a test has put into the filter.
    void TearDown() override { filter_reset(&filter_); }

    // Declared before mfg_ so that it is destroyed after it.
    CCadApp app_;
    std::unique_ptr<CCadMfgDoc> mfg_;
    // The same record that mfg_ wraps, kept for the kernel functions that take it directly.
    zdoc_tag* doc_ = nullptr;
    zseldata filter_{};
};

TEST_F(MfgLayers, ClassTableAndUserLayers)
{
    EXPECT_EQ(mfg_layer_class_count(), 22);
    EXPECT_STREQ(mfg_layer_section_name(0), "L1");
    EXPECT_STREQ(mfg_layer_section_name(21), "COUNTER");
    EXPECT_EQ(mfg_layer_section_name(22), nullptr);
    // Sized for mfg_user_layer_name, the largest need; the calls below use at most 32 bytes of it.
    char text[4097];
    mfg_layer_class_name(doc_, 5, text);
    EXPECT_STREQ(text, "Lower stripping board");
    EXPECT_EQ(mfg_user_layer_path(doc_, 0, text), 0) << "no user layers yet";
    // Three layers make indices 0 to 2 valid, so 2 is the last accepted and 3 the first refused.
    var_set_real(doc_, "ZNOL", 3.0f);
    EXPECT_EQ(mfg_user_layer_path(doc_, 2, text), 1);
    EXPECT_STREQ(text, ":L1O3");
    EXPECT_EQ(mfg_user_layer_path(doc_, 3, text), 0);
}

TEST_F(MfgLayers, ClassCriterionRunsOfFlaggedClasses)
{
    int flags[25] = {};
    filter_layer_classes_get(&filter_, flags, 25);
    EXPECT_EQ(flags[24], 1) << "no criterion: every class";
    int set[25] = {};
    // Index i stands for class i + 1, so set[7] is class 8, which brings class 12 with it.
    set[0] = set[1] = set[2] = set[7] = 1;  // classes 1, 2, 3 and 8
    filter_layer_classes_set(&filter_, set, 25);
    filter_layer_classes_get(&filter_, flags, 25);
    for (int c = 1; c <= 25; ++c)
        EXPECT_EQ(flags[c - 1], c <= 3 || c == 8 || c == 12 ? 1 : 0) << c;
    // 500 lies in the range from 100 upwards that is written whatever the flags say.
    EXPECT_TRUE(filter_has_int_range(&filter_, CK_CLASS, 500)) << "designs' own classes stay";
}

TEST_F(MfgLayers, SectionLinesSelectExactlyTheFlaggedSections)
{
    // The last path has no section. It is flagged further down as well, to show that it neither
    // plots nor disturbs the others.
    const char* paths[] = {":SHEET", ":DIE", ":L1", ":NOWHERE"};
    int plotted[4] = {};
    filter_sections_plotted(doc_, &filter_, paths, plotted, 4);
    EXPECT_EQ(plotted[0] + plotted[1] + plotted[2], 3);
    EXPECT_EQ(plotted[3], 0);
    int flags[4] = {1, 0, 1, 1};
    // Leaves the lines of "SHEET" and "L1", 100 and 200, in the criterion and keeps "DIE" at 300
    // out.
    filter_sections_select(doc_, &filter_, paths, flags, 4);
    filter_sections_plotted(doc_, &filter_, paths, plotted, 4);
    EXPECT_EQ(plotted[0], 1);
    EXPECT_EQ(plotted[1], 0);
    EXPECT_EQ(plotted[2], 1);
    EXPECT_EQ(plotted[3], 0);
}

TEST_F(MfgLayers, ANewLayoutPlotsTheFixedLayersZeroToTwo)
{
    // Layers 0 to 2 are "L1", "SHEET" and "DIE", the sections the fixture's layout holds.
    for (int layer = 0; layer < 22; ++layer)
        EXPECT_EQ(mfg_->IsMfgPlottingLayerSel(layer, 0), layer <= 2 ? 1 : 0) << layer;
    EXPECT_EQ(mfg_->GetNumMfgLayers(), 22);
    char name[4097];
    mfg_->GetMfgLayerName(2, 0, name);
    EXPECT_STREQ(name, "Dieboard");
    int layers[] = {-3, 1};
    mfg_->SetMfgPlottingLayerSel(layers, 2);
    EXPECT_EQ(mfg_->IsMfgPlottingLayerSel(1, 0), 1);
    EXPECT_EQ(mfg_->IsMfgPlottingLayerSel(0, 0), 0) << "a negative entry names no layer";

    CWkspLayerSel sel(mfg_.get());
    // Picks up what SetMfgPlottingLayerSel left above, which is layer 1 alone.
    sel.InitFromCurrentPlottingLayers();
    ASSERT_EQ(sel.GetNumLayers(), 1);
    EXPECT_STREQ(sel.GetLayerSections()[0], ":SHEET");
    // Layer 2 joins the sheet already selected and its repeat is ignored; 30 is past the last
    // class, 21.
    sel.AddMfgFixedLayers(2, 2, 30, -1);
    EXPECT_EQ(sel.GetNumLayers(), 2) << "twice once, an unknown layer not at all";
}

TEST_F(MfgLayers, DesignLayerSectionsOfASelection)
{
    std::unique_ptr<CCadDoc> design(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
    zdoc_tag* d = design->GetZDoc();
    for (int n = 1; n <= 2; ++n) {
        zitemtree* o = itemtree_node_new();
        std::string name = "O" + std::to_string(n);
        section_name_insert(o, name.c_str(), 100 + 100 * n, d->root);
        // The class that AddDesignLayersByClass(3) looks for below.
        o->header->sclass = 3;
    }
    var_set_real(d, "ZNOL", 2.0f);
    msgcode_clear();
    CWkspLayerSel sel(design.get());
    sel.AddDesignLayersByClass(0);
    sel.AddDesignLayersByClass(3);
    ASSERT_EQ(sel.GetNumLayers(), 3);
    char** sections = sel.GetLayerSections();
    EXPECT_STREQ(sections[0], ":S");
    EXPECT_STREQ(sections[1], ":O1");
    EXPECT_STREQ(sections[2], ":O2");
    // The selection itself is not changed; the names are worked out again on the next call, so the
    // lower count empties the third one.
    var_set_real(d, "ZNOL", 1.0f);
    sections = sel.GetLayerSections();
    EXPECT_STREQ(sections[2], "") << "a layer past the overlay count names nothing";
}

}  // namespace
