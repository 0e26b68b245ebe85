// Tests of the design overlays and print items, in the kernel and through the
// design document's layer and print-item queries: the layer table with a
// missing overlay section, the plotting order, the view filter written from
// a table, and the layers of a print item.

#include "kernel/layout/overlays.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "kernel/core/zstate.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

using namespace KVDLib;

// A new design with the main design S at line 100, overlay 2 at 200 and
// overlay 1 at 300, and one print item that prints the positions 1 and 3.
class Overlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        d_ = doc_->GetZDoc();
        zitemtree* o2 = itemtree_node_new();
        section_name_insert(o2, "O2", 200, d_->root);
        o2->header->sclass = 7;
        zitemtree* o1 = itemtree_node_new();
        section_name_insert(o1, "O1", 300, d_->root);
        o1->header->sclass = 5;
        var_set_real(d_, "ZNOL", 2.0f);
        var_set_string(d_, "O1N$", "Cut");
        var_set_string(d_, "O2N$", "Print");
        var_set_real(d_, "TYPES.NITEMS", 2.0f);
        var_define(d_, "TYPES.I1.");
        var_define(d_, "TYPES.I2.");
        var_set_string(d_, "TYPES.I1.NAME$", "Front");
        var_set_string(d_, "TYPES.I1.OV$", "1 3");
        var_set_string(d_, "TYPES.I2.NAME$", "Back");
        var_set_string(d_, "TYPES.I2.OV$", "2 1234 9");
        msgcode_clear();
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
    zdoc_tag* d_ = nullptr;
};

TEST_F(Overlays, LayerTableNamesClassesAndPlotOrder)
{
    auto table = std::make_unique<zoverlaysused>();
    overlays_used_get(d_, nullptr, table.get());
    EXPECT_EQ(table->count, 2);
    EXPECT_STREQ(table->names[0], "S");
    EXPECT_STREQ(table->names[1], "Cut");
    EXPECT_STREQ(table->names[2], "Print");
    EXPECT_EQ(table->classes[1], 5);
    EXPECT_EQ(table->classes[2], 7);
    EXPECT_EQ(table->plotted[1], 0);

    int16_t order[KVD_OVERLAYS_MAX + 1] = {};
    ASSERT_EQ(overlays_in_plot_order(d_, order), 2);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 1);

    // An overlay whose section is gone ends the table and lowers "ZNOL".
    var_set_real(d_, "ZNOL", 3.0f);
    overlays_used_get(d_, nullptr, table.get());
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(overlay_count(d_), 2);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(Overlays, PlottingLayersGoThroughTheViewFilter)
{
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    auto table = std::make_unique<zoverlaysused>();
    des->GetPlottingLayers(table.get());
    ASSERT_EQ(table->count, 2);
    table->plotted[0] = 0;
    table->plotted[1] = 1;
    table->plotted[2] = 0;
    des->SetPlottingLayers(table.get());

    // The view's line criterion holds 10..20 and the line of overlay 1.
    const zcriterion* c = filter_find_key(&doc_->GetZView()->filter, CK_LINES);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->v.i.lo, 10);
    EXPECT_EQ(c->v.i.hi, 20);
    ASSERT_NE(c->next_range, nullptr);
    EXPECT_EQ(c->next_range->v.i.lo, 300);
    EXPECT_EQ(c->next_range->next_range, nullptr);

    auto back = std::make_unique<zoverlaysused>();
    des->GetPlottingLayers(back.get());
    EXPECT_EQ(back->plotted[0], 0);
    EXPECT_EQ(back->plotted[1], 1);
    EXPECT_EQ(back->plotted[2], 0);
}

TEST_F(Overlays, LayerNamesAndPrintItems)
{
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    EXPECT_EQ(des->GetNumLayers(), 2);
    char name[KVD_OVERLAY_NAME_LEN];
    int cls = -1;
    des->GetLayerName(1, name, &cls);
    EXPECT_STREQ(name, "Cut");
    EXPECT_EQ(cls, 5);
    for (int n : {0, 3, -1}) {
        des->GetLayerName(n, name, &cls);
        EXPECT_STREQ(name, "") << n;
        EXPECT_EQ(cls, 0) << n;
    }

    EXPECT_EQ(des->GetNumPrintItems(), 2);
    char item[PRINTITEM_NAME_LEN];
    des->GetPrintItemName(2, item);
    EXPECT_STREQ(item, "Back");
    des->GetPrintItemName(3, item);
    EXPECT_STREQ(item, "");

    // Positions 1 and 3 in the order S, O2, O1 are the layers 0 and 1.
    int layers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(des->GetPrintItemLayers(1, layers), 2);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(layers[1], 1);
    char front[] = "Front";
    EXPECT_EQ(des->GetPrintItemLayers(front, layers), 2);
    // A word of more than three characters and a position past the last
    // overlay give no layer.
    ASSERT_EQ(des->GetPrintItemLayers(2, layers), 1);
    EXPECT_EQ(layers[0], 2);
    char none[] = "Side";
    EXPECT_EQ(des->GetPrintItemLayers(none, layers), 0);
    EXPECT_EQ(des->GetPrintItemLayers(5, layers), 0);
    EXPECT_EQ(printitem_index_by_name(d_, ""), 0);
}

} // namespace

namespace {

using namespace KVDLib;

// A layout document object: its view accepts the one-up classes 0, 1, 2 and
// 100 upwards, and its side and grain have the layout's defaults.
TEST(MfgDocument, ClassesSideAndGrain)
{
    CCadApp app;
    std::unique_ptr<CCadDoc> design(app.CreateNewDocument(nullptr, CADDOC_DESIGN));
    CCadMfgDoc mfg(design->ReleaseZDoc());
    const zseldata* f = &mfg.GetZView()->filter;
    for (int16_t cls : {0, 1, 2, 100, 32767})
        EXPECT_TRUE(filter_has_int_range(f, CK_CLASS, cls)) << cls;
    for (int16_t cls : {3, 99})
        EXPECT_FALSE(filter_has_int_range(f, CK_CLASS, cls)) << cls;
    EXPECT_EQ(mfg.GetZDoc()->kind, 3);

    int side = 0, dside = 0, grain = 0;
    mfg.GetSideGrain(&side, &dside, &grain);
    EXPECT_EQ(side, -1);
    EXPECT_EQ(dside, 1);
    EXPECT_EQ(grain, 2);
    mfg.SetSide(1, 7, false);
    mfg.SetGrain(1);
    mfg.GetSideGrain(&side, &dside, &grain);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(dside, -1);
    EXPECT_EQ(grain, 1);
}

} // namespace

namespace {

using namespace KVDLib;

// A new design with the main design "S" at line 100 and overlay 1 at 200
// (class 3, named "Print"), one line of rule type 12 in overlay 1.
class OverlayEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        d_ = doc_->GetZDoc();
        v_ = doc_->GetZView();
        zitemtree* o1 = section("O1", 200, 3);
        var_set_real(d_, "ZNOL", 1.0f);
        var_set_string(d_, "O1N$", "Print");
        zitem* line = nullptr;
        item_new(&line, TLINE);
        line->line = 100;
        line->type = 12;
        itemtree_insert_item(d_, &line, o1);
        msgcode_clear();
    }

    zitemtree* section(const char* name, int line, int cls)
    {
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, name, line, d_->root);
        s->header->sclass = static_cast<int16_t>(cls);
        return s;
    }
    int line_of(int n)
    {
        zitemtree* s = overlay_section_find(d_, n);
        return s != nullptr ? s->first : -1;
    }
    int class_of(int n)
    {
        zitemtree* s = overlay_section_find(d_, n);
        return s != nullptr ? s->header->sclass : -1;
    }
    float real(const char* name)
    {
        float v = -1.0f;
        var_get_real(d_, name, &v);
        msgcode_clear();
        return v;
    }
    std::string text(const char* name)
    {
        char t[4097] = "";
        var_get_string(d_, name, t);
        msgcode_clear();
        return t;
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
    zdoc_tag* d_ = nullptr;
    zview_tag* v_ = nullptr;
};

TEST_F(OverlayEdits, AddMakesTheNextOverlay)
{
    section("FAR", 15000, 0);   // lines above 10200 do not count
    d_->layer_locks[2] = 1;
    ASSERT_EQ(overlay_add(d_, v_, "Cut", 5, true), 2);
    EXPECT_EQ(line_of(2), 300);
    EXPECT_EQ(class_of(2), 5);
    EXPECT_EQ(real("ZNOL"), 2.0f);
    EXPECT_EQ(real("CUROL"), 2.0f);
    EXPECT_EQ(d_->current_overlay, 2);
    EXPECT_EQ(text("O2N$"), "Cut");
    EXPECT_EQ(d_->layer_locks[2], 0);
    // The new overlay is plotted by the view.
    const zcriterion* c = filter_find_key(&v_->filter, CK_LINES);
    ASSERT_NE(c, nullptr);
    bool has_300 = false;
    for (; c != nullptr; c = c->next_range)
        has_300 = has_300 || (c->v.i.lo == 300 && c->v.i.hi == 300);
    EXPECT_TRUE(has_300);

    // Without make-current the current overlay stays.
    ASSERT_EQ(overlay_add(d_, v_, "Crease", 6, false), 3);
    EXPECT_EQ(line_of(3), 400);
    EXPECT_EQ(d_->current_overlay, 2);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(OverlayEdits, AddRefusesTheHundredthAndReusesWithTheSwitch)
{
    // Reuse on: an existing "O3" becomes overlay 3 with the new class; ZNOL
    // was 2, so the "O3" left over is taken as it stands.
    section("O2", 300, 4);
    section("O3", 700, 9);
    var_set_real(d_, "ZNOL", 2.0f);
    d_->reuse_overlay = 1;
    ASSERT_EQ(overlay_add(d_, v_, "Again", 8, false), 3);
    EXPECT_EQ(line_of(3), 700);
    EXPECT_EQ(class_of(3), 8);
    EXPECT_EQ(real("ZNOL"), 3.0f);
    d_->reuse_overlay = 0;

    for (int n = 4; n <= 99; ++n)
        section(("O" + std::to_string(n)).c_str(), 700 + n * 10, 1);
    var_set_real(d_, "ZNOL", 99.0f);
    EXPECT_EQ(overlay_add(d_, v_, "Full", 1, true), -1);
    EXPECT_EQ(real("ZNOL"), 99.0f);
    EXPECT_EQ(text("O100N$"), "");
    EXPECT_EQ(d_->current_overlay, 0);
}

TEST_F(OverlayEdits, MoveFirstRenumbersSectionsAndPrintItems)
{
    section("O2", 300, 4);
    section("O3", 400, 6);
    var_set_real(d_, "ZNOL", 3.0f);
    var_set_real(d_, "TYPES.NITEMS", 1.0f);
    var_define(d_, "TYPES.I1.");
    var_set_string(d_, "TYPES.I1.OV$", "1 2 3 4 5 0");
    msgcode_clear();

    overlay_move_first(d_, 3);
    EXPECT_EQ(line_of(3), 100);
    EXPECT_EQ(line_of(0), 200);
    EXPECT_EQ(line_of(1), 300);
    EXPECT_EQ(line_of(2), 400);
    EXPECT_EQ(class_of(3), 6);
    // Positions 1, 2, 3 move up, 4 becomes 1; 5 is past "ZNOL" + 1 and 0 is
    // no position: both dropped.
    EXPECT_EQ(text("TYPES.I1.OV$"), "2 3 4 1");
    // The item of overlay 1 went with its section.
    EXPECT_EQ(overlay_has_rule_type(d_, 1, 12), 1);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(OverlayEdits, CurrentOverlayOfAHiddenClassIsReset)
{
    d_->current_overlay = 1;
    var_set_real(d_, "CUROL", 1.0f);
    overlay_current_check(d_);
    EXPECT_EQ(d_->current_overlay, 1);
    overlay_section_find(d_, 1)->header->sclass = 99;
    overlay_current_check(d_);
    EXPECT_EQ(d_->current_overlay, 0);
    EXPECT_EQ(real("CUROL"), 0.0f);
    // A current overlay known only from "CUROL" (a document just opened).
    var_set_real(d_, "CUROL", 1.0f);
    overlay_current_check(d_);
    EXPECT_EQ(real("CUROL"), 0.0f);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(OverlayEdits, QueriesOfOverlaySections)
{
    EXPECT_EQ(overlay_has_rule_type(d_, 1, 12), 1);
    EXPECT_EQ(overlay_has_rule_type(d_, 1, 13), 0);
    EXPECT_EQ(overlay_has_item_kind(d_, 1, TLINE, TLINE), 1);
    EXPECT_EQ(overlay_has_item_kind(d_, 1, TPLOTTEXT, TBEZIER), 0);
    EXPECT_EQ(overlay_has_item_kind(d_, 7, 0, 20), 0);   // no such overlay

    section("O2", 300, 4);
    var_set_real(d_, "ZNOL", 2.0f);
    var_set_string(d_, "O2N$", "Print");
    int n = 0;
    zitemtree* s = overlay_find_by_name(d_, "Print", &n);
    EXPECT_EQ(n, 2);   // the highest of the same name
    EXPECT_EQ(s, overlay_section_find(d_, 2));
    EXPECT_EQ(overlay_find_by_name(d_, "None", &n), nullptr);
    EXPECT_EQ(n, -1);

    zitemtree* inner = itemtree_node_new();
    section_name_insert(inner, "IN", 500, overlay_section_find(d_, 2));
    zitemref ref;
    itemref_init(d_, inner, &ref);
    EXPECT_EQ(section_top_class(&ref), 4);
    zitemref top;
    itemref_top_section(&ref, &top);
    EXPECT_EQ(top.section, overlay_section_find(d_, 2));
    itemref_init(d_, d_->root, &ref);
    EXPECT_EQ(section_top_class(&ref), 0);

    char path[16];
    overlay_section_path_top(0, path);
    EXPECT_STREQ(path, ":S");
    overlay_section_path_top(4, path);
    EXPECT_STREQ(path, ":O4");
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(OverlayEdits, ScanLinesOfPlottedOverlays)
{
    section("O2", 300, 11);
    var_set_real(d_, "ZNOL", 2.0f);
    auto table = std::make_unique<zoverlaysused>();
    overlays_used_get(d_, nullptr, table.get());
    table->plotted[0] = 1;
    table->plotted[1] = 0;
    table->plotted[2] = 1;
    zscandata scan{};
    scan_lines_of_plotted(d_, table.get(), false, &scan);
    ASSERT_EQ(scan.line_count, 1);   // class 11 left out
    EXPECT_EQ(scan.line_lo[0], 100);
    scan_lines_of_plotted(d_, table.get(), true, &scan);
    ASSERT_EQ(scan.line_count, 2);
    EXPECT_EQ(scan.line_lo[1], 300);
    EXPECT_EQ(scan.line_hi[1], 300);
}

// A section exactly at line 10200 still counts for the next overlay's line;
// a missing overlay 2 cuts the table at overlay 1; moving overlay 1 first
// swaps it with "S" and drops print positions past "ZNOL" + 1.
TEST_F(OverlayEdits, BoundariesOfTheLayerTable)
{
    EXPECT_EQ(overlay_section_find(d_, 7), nullptr);
    EXPECT_TRUE(msgcode_ok());

    section("EDGE", 10200, 0);
    ASSERT_EQ(overlay_add(d_, v_, "Print", 4, false), 2);
    EXPECT_EQ(line_of(2), 10300);
    int n = 0;
    EXPECT_EQ(overlay_find_by_name(d_, "Print", &n), overlay_section_find(d_, 2));
    EXPECT_EQ(n, 2);

    section("O3", 10400, 6);
    var_set_real(d_, "ZNOL", 3.0f);
    section_delete_line(d_->root, 10300);
    auto table = std::make_unique<zoverlaysused>();
    overlays_used_get(d_, nullptr, table.get());
    EXPECT_EQ(table->count, 1);
    EXPECT_EQ(real("ZNOL"), 1.0f);
    EXPECT_STREQ(table->names[0], "S");
    EXPECT_STREQ(table->names[1], "Print");
    EXPECT_EQ(table->classes[1], 3);
    EXPECT_EQ(table->plotted[0], 0);   // no filter

    var_set_real(d_, "TYPES.NITEMS", 1.0f);
    var_define(d_, "TYPES.I1.");
    var_set_string(d_, "TYPES.I1.OV$", "1 2 3");
    msgcode_clear();
    overlay_move_first(d_, 1);
    EXPECT_EQ(line_of(1), 100);
    EXPECT_EQ(line_of(0), 200);
    EXPECT_EQ(text("TYPES.I1.OV$"), "2 1");
    int16_t order[KVD_OVERLAYS_MAX + 1] = {};
    ASSERT_EQ(overlays_in_plot_order(d_, order), 1);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_TRUE(msgcode_ok());
}

} // namespace
