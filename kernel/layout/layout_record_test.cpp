// Tests of the layout record: the design and item tables built from the
// embedded designs, grouping by pair flags and bleeds, overflow of the
// tables, apportioning a run with surplus leaders, the free lists, the
// quantity layouts' one-up sets and the sheet parameters.

#include "kernel/layout/layout_record.h"

#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/core/textchain.h"

namespace {

using LayoutRecord = LayoutTest;

TEST_F(LayoutRecord, TablesFromEmbeddedDesigns)
{
    embed("A.KVD", 100, 50, 2);
    embed("B.KVD", 40, 30);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->loaded, 1);
    EXPECT_EQ(l->design_count, 2);
    ASSERT_EQ(l->item_count, 3);
    EXPECT_STREQ(l->items[0]->name, "Item 1");
    EXPECT_EQ(l->items[1]->id, 2);
    // A design without print items gets one item named after its file.
    EXPECT_STREQ(l->items[2]->name, "B");
    EXPECT_EQ(l->items[2]->id, 0);
    EXPECT_EQ(l->items[2]->design, l->designs[1]);
    EXPECT_NEAR(l->designs[0]->rule_length, 300.0f, 0.01f);
    EXPECT_EQ(l->designs[0]->rotation_allowed, 1);
    // Items of one design with the same rules share a group.
    EXPECT_EQ(l->group_count, 2);
    EXPECT_EQ(l->items[0]->group, 0);
    EXPECT_EQ(l->items[1]->group, 0);
    EXPECT_EQ(l->items[2]->group, 1);
    EXPECT_STREQ(l->groups[1]->name, "item1");
    EXPECT_EQ(l->groups[1]->design_index, 1);
}

TEST_F(LayoutRecord, GroupingToleratesSmallBleedDifferences)
{
    embed("A.KVD", 100, 50, 3);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    l->items[1]->bleed_x[2] = 0.004f;   // within 0.005 of item 0's bleed
    l->items[2]->pair[0] = 0;           // may not share the sheet with item 0
    layout_items_group(d_);
    EXPECT_EQ(l->group_count, 2);
    EXPECT_EQ(l->items[1]->group, 0);
    EXPECT_EQ(l->items[2]->group, 1);
    l->items[1]->bleed_x[2] = 0.01f;
    layout_items_group(d_);
    EXPECT_EQ(l->group_count, 3);
}

TEST_F(LayoutRecord, OverflowingTablesStopThePreparation)
{
    for (int i = 0; i < 33; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "D%d.KVD", i);
        embed(name, 10, 10);
    }
    EXPECT_EQ(layout_prepare(d_), 3);
    EXPECT_EQ(d_->layout->design_count, 32);   // the slots filled so far stay
}

TEST_F(LayoutRecord, AHundredAndFirstItemOverflows)
{
    embed("A.KVD", 100, 50, 60);
    embed("B.KVD", 100, 50, 41);
    EXPECT_EQ(layout_tables_build(d_), 2);
    EXPECT_EQ(d_->layout->item_count, 100);
}

TEST_F(LayoutRecord, OneupCountsAndApportioning)
{
    embed("A.KVD", 100, 50, 2);
    embed("B.KVD", 40, 30);
    place("A.KVD", 100, 0, 0, 1);
    place("a.kvd", 200, 110, 0, 1);
    place("A.KVD", 300, 220, 0, 2);
    place("b.KVD", 400, 0, 60, 1);
    EXPECT_EQ(l1_count_oneups(d_), 4);
    EXPECT_EQ(l1_count_design_refs(d_, "a.KVD", 0), 3);
    EXPECT_EQ(l1_count_design_refs(d_, "A.KVD", 2), 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    EXPECT_EQ(layout_item_oneups(d_, 0), 2);
    EXPECT_EQ(layout_item_oneups(d_, 1), 1);
    EXPECT_EQ(layout_item_oneups(d_, 2), 1);
    l->items[0]->order = 250;
    l->items[1]->order = 50;
    layout_items_apportion(d_, 100);
    EXPECT_FLOAT_EQ(l->items[0]->produced, 200.0f);
    EXPECT_FLOAT_EQ(l->items[1]->produced, 100.0f);
    EXPECT_FLOAT_EQ(l->items[1]->produced_before_waste, 100.0f);
    // Surpluses -50 and 50: the second item leads its design.
    EXPECT_EQ(l->items[0]->surplus_leader, 0);
    EXPECT_EQ(l->items[1]->surplus_leader, 1);
    EXPECT_EQ(l->items[2]->surplus_leader, 1);
    EXPECT_FLOAT_EQ(l->designs[0]->produced, 300.0f);
}

TEST_F(LayoutRecord, ReleaseRecyclesClearedRecords)
{
    embed("A.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    l->centres = zcostcentre_new();
    l->centres->sub = zcostcentre_new();
    ratetext_scan("10*#run", &l->centres->rates[RATE_RUNW]);
    EXPECT_EQ(l->centres->rates[RATE_RUNW].run_dependent, 1);
    l->quantities = zlayquantity_new(d_, 6, 1000, 700, 500);
    l->current_quantity = l->quantities;
    l->items[0]->order = 77;
    zlayout_release(d_);
    EXPECT_EQ(d_->layout, nullptr);
    zlayout_release(d_);   // a second release finds nothing to do

    zlayout* again = layout_get(d_);
    EXPECT_EQ(again->computed_quantity, -1);
    EXPECT_EQ(again->quantity_count, 1);
    EXPECT_EQ(again->loaded, 0);
    EXPECT_EQ(again->centres, nullptr);
    EXPECT_EQ(again->items[0], nullptr);
    zlayitem* it = zlayitem_new();
    EXPECT_EQ(it->order, 0);
    EXPECT_EQ(it->on, 1);
    EXPECT_EQ(it->pair[99], 1);
    zcostcentre* c = zcostcentre_new();
    EXPECT_EQ(c->type, 1);
    EXPECT_EQ(c->used, 1);
    EXPECT_EQ(c->sub, nullptr);
    EXPECT_EQ(c->rates[RATE_RUNW].text, nullptr);
    again->items[0] = it;
    again->item_count = 1;
    again->centres = c;
}

// Releasing the record frees the description and rate texts of every centre
// and of each of its sub-records and clears their run-dependent flags (other
// fields are left to the creating operations); the design slots' item lists
// are freed and their list cells come back through the list-cell free list.
TEST_F(LayoutRecord, ReleaseFreesTheTextsOfEveryCentreAndSubRecord)
{
    embed("A.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* c1 = zcostcentre_new();
    zcostcentre* s1 = zcostcentre_new();
    zcostcentre* s2 = zcostcentre_new();
    c1->sub = s1;
    s1->sub = s2;
    for (zcostcentre* c : {c1, s1, s2}) {
        textblk_set(&c->description, "desc", 4);
        ratetext_scan("#RUN*2", &c->rates[RATE_SPD]);
        c->value = 7.0f;
    }
    c1->next = zcostcentre_new();
    l->centres = c1;
    l->templates = zcostcentre_new();
    ratetext_scan("5", &l->templates->rates[RATE_COSTS]);
    zlaydesign* d0 = l->designs[0];
    d0->item_lists[11] = line_item(100, 0, 0, 1, 1);
    zlistcell* cell = zlistcell_new(nullptr);
    d0->cells[1] = cell;
    zlayout_release(d_);
    for (zcostcentre* c : {c1, s1, s2}) {
        EXPECT_EQ(c->description, nullptr);
        EXPECT_EQ(c->rates[RATE_SPD].text, nullptr);
        EXPECT_EQ(c->rates[RATE_SPD].run_dependent, 0);
        EXPECT_FLOAT_EQ(c->value, 7.0f);
    }
    EXPECT_EQ(d0->item_lists[11], nullptr);
    EXPECT_EQ(d0->cells[1], nullptr);
    zlistcell* again = zlistcell_new(nullptr);
    EXPECT_EQ(again, cell);
    listcell_release(&again);
}

TEST_F(LayoutRecord, QuantityLayoutHoldsTheFirstGroupsOneups)
{
    embed("A.KVD", 100, 50, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayquantity* q = zlayquantity_new(d_, 4, 500, 700, 500);
    EXPECT_EQ(q->number_up, 4);
    EXPECT_EQ(q->run, 500);
    EXPECT_EQ(q->in_use, 1);
    EXPECT_EQ(q->run_fixed, 0);
    EXPECT_TRUE(layquantity_has_oneup(q, 1));
    EXPECT_TRUE(layquantity_has_oneup(q, 4));
    EXPECT_FALSE(layquantity_has_oneup(q, 5));
    d_->layout->quantities = q;
    EXPECT_EQ(layout_quantity_at(d_->layout, 1), q);
    EXPECT_EQ(layout_quantity_at(d_->layout, 2), nullptr);
}

TEST_F(LayoutRecord, SheetParameters)
{
    // Without the largest height the run is cleared and nothing else is read.
    var_set_real(d_, "LAYP.SHT.MAXW", 1000);
    var_set_real(d_, "LAY.RUN", 500);
    var_set_real(d_, "LAYP.ALIGN", 3);
    EXPECT_EQ(layout_sheet_params_load(d_), 0);
    zlayout* l = d_->layout;
    EXPECT_EQ(l->run, 0);
    EXPECT_EQ(l->alignment, 0);

    var_set_real(d_, "LAYP.SHT.MAXH", 700);
    var_set_real(d_, "LAYP.DIE.CMM", 2);
    EXPECT_EQ(layout_sheet_params_load(d_), 0);   // no square-metre die cost
    EXPECT_EQ(l->run, 500);
    var_set_real(d_, "LAYP.DIE.CSQM", 3);
    var_set_real(d_, "LAYP.BRDC", 400);
    d_->unit = 1.0f;
    var_set_real(d_, "LAY.SHT1.LEFT", 10);
    var_set_real(d_, "LAY.SHT1.TOP", 20);
    var_set_real(d_, "LAYP.SHT.ORUNW", 50);
    var_set_real(d_, "LAYP.SHT.IUSEW", 1);
    EXPECT_EQ(layout_sheet_params_load(d_), 1);
    // Alignment 3 turns the sheet: the width across is the height.
    EXPECT_EQ(l->grain_across, 1);
    EXPECT_EQ(l->orientation, 3);
    EXPECT_FLOAT_EQ(l->sheet_width, 700.0f);
    EXPECT_FLOAT_EQ(l->sheet_length, 1050.0f);
    EXPECT_FLOAT_EQ(l->usable_width, 680.0f);
    EXPECT_FLOAT_EQ(l->usable_length, 1040.0f);
    EXPECT_FLOAT_EQ(l->sheet_area, 700.0f * 1050.0f);
    EXPECT_EQ(l->die_expression.run_dependent, 1);
    EXPECT_EQ(code(), "      ");
}

// Releasing the planning results moves the quantity layouts, the working
// lists and the nests back onto their free lists in one step each (a chain
// keeps its order in front of the list) and clears the planning state;
// list cells go back singly or as a chain and come back cleared.
TEST_F(LayoutRecord, PlanningResultsAndListCellsReturnToTheirLists)
{
    zlayout* l = layout_get(d_);
    zlayquantity* q1 = zlayquantity_new(d_, 4, 500, 700, 500);
    zlayquantity* q2 = zlayquantity_new(d_, 6, 800, 700, 500);
    q1->free_next = q2;
    l->quantities = q1;
    l->current_quantity = q2;
    l->shown_index = 2;
    l->planning_count = 3;
    zlayposition* p1 = zlayposition_new();
    zlayposition* p2 = zlayposition_new();
    p1->next = p2;
    p1->x = 12.0f;
    l->worklists[899] = p1;
    zlaynest* nest = zlaynest_new();
    nest->xoff = 4.0f;
    l->nests = nest;
    layout_plan_release(d_);
    EXPECT_EQ(l->quantities, nullptr);
    EXPECT_EQ(l->current_quantity, nullptr);
    EXPECT_EQ(l->shown_index, 0);
    EXPECT_EQ(l->planning_count, 0);
    EXPECT_EQ(l->worklists[899], nullptr);
    EXPECT_EQ(l->nests, nullptr);
    EXPECT_EQ(zlayquantity_new(d_, 2, 100, 10, 10), q1);
    EXPECT_EQ(zlayquantity_new(d_, 2, 100, 10, 10), q2);
    EXPECT_EQ(q2->number_up, 2);
    EXPECT_EQ(q2->free_next, nullptr);
    q1->free_next = q2;
    l->quantities = q1;
    EXPECT_EQ(zlayposition_new(), p1);
    EXPECT_FLOAT_EQ(p1->x, 0.0f);
    EXPECT_EQ(zlayposition_new(), p2);
    EXPECT_EQ(zlaynest_new(), nest);
    EXPECT_FLOAT_EQ(nest->xoff, 0.0f);
    for (zlayposition* p : {p1, p2}) {
        zlayposition* one = p;
        layposition_chain_release(&one);
    }
    zlaynest* n = nest;
    laynest_chain_release(&n);

    int a = 1;
    int b = 2;
    zlistcell* c1 = zlistcell_new(&a);
    zlistcell* c2 = zlistcell_new(&b);
    c1->second = &b;
    c1->next = c2;
    zlistcell* head = c1;
    listcell_chain_release(&head);
    EXPECT_EQ(head, nullptr);
    zlistcell* single = zlistcell_new(&b);
    EXPECT_EQ(single, c1);
    EXPECT_EQ(single->value, &b);
    EXPECT_EQ(single->second, nullptr);
    EXPECT_EQ(single->next, nullptr);
    listcell_release(&single);
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(zlistcell_new(&a), c1);
    EXPECT_EQ(zlistcell_new(&a), c2);
    listcell_release(&c1);
    listcell_release(&c2);
    layout_plan_release(nullptr);
}

// The design slots take side and grain against the layout's and skip
// embedded documents of kind 5; a group sums the produced quantities of its
// items that are on, never below 0, and takes its design's rotation flag.
TEST_F(LayoutRecord, SlotsSideGrainAndGroupTotals)
{
    var_set_real(d_, "SIDE", 1);
    var_set_real(d_, "GRAIN", 2);
    zdoc_tag* a = embed("A.KVD", 100, 50, 2);
    var_set_real(a, "SIDE", -1);
    var_set_real(a, "GRAIN", 2);
    zdoc_tag* skip = embed("S.KVD", 10, 10);
    skip->kind = 5;
    zdoc_tag* b = embed("dir/B.KVD", 40, 30);
    var_set_real(b, "SIDE", 1);
    var_set_real(b, "GRAIN", 1);
    msgcode_clear();
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    ASSERT_EQ(l->design_count, 2);
    ASSERT_EQ(l->item_count, 3);
    EXPECT_EQ(l->designs[0]->side_reversed, 1);
    EXPECT_EQ(l->designs[0]->grain_differs, 0);
    EXPECT_EQ(l->designs[1]->doc, b);
    EXPECT_EQ(l->designs[1]->side_reversed, 0);
    EXPECT_EQ(l->designs[1]->grain_differs, 1);
    EXPECT_STREQ(l->items[2]->name, "B");
    EXPECT_NEAR(l->designs[1]->outline_area, 1200.0f, 1.0f);
    l->items[0]->produced_before_waste = 30.0f;
    l->items[1]->produced_before_waste = -50.0f;
    l->items[2]->produced_before_waste = 70.0f;
    l->items[2]->on = 0;
    l->designs[1]->rotation_allowed = 0;
    layout_items_group(d_);
    ASSERT_EQ(l->group_count, 2);
    EXPECT_FLOAT_EQ(l->groups[0]->produced, 0.0f);
    EXPECT_FLOAT_EQ(l->groups[1]->produced, 0.0f);
    EXPECT_EQ(l->groups[0]->rotation_allowed, 1);
    EXPECT_EQ(l->groups[1]->rotation_allowed, 0);
    l->items[1]->produced_before_waste = 20.0f;
    layout_items_group(d_);
    EXPECT_FLOAT_EQ(l->groups[0]->produced, 50.0f);
}

// The square-metre die cost is read only when the metre cost exists: without
// "LAYP.DIE.CMM" a "LAYP.DIE.CSQM" of 3 stays out of the die cost of a
// 1000 x 500 sheet (it would add 3 x 0.5).
TEST_F(LayoutRecord, SquareMetreDieCostOnlyWithTheMetreCost)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    var_set_real(d_, "LAYP.SHT.MAXW", 1000);
    var_set_real(d_, "LAYP.SHT.MAXH", 500);
    var_set_real(d_, "LAYP.DIE.CSQM", 3);
    var_set_real(d_, "LAYP.BRDC", 400);
    msgcode_clear();
    EXPECT_EQ(layout_sheet_params_load(d_), 0);
    EXPECT_FLOAT_EQ(d_->layout->die_cost_sqm, 0.0f);
    EXPECT_FLOAT_EQ(layout_die_cost(d_), 0.0f);
    var_set_real(d_, "LAYP.DIE.CMM", 2);
    EXPECT_EQ(layout_sheet_params_load(d_), 1);
    EXPECT_FLOAT_EQ(layout_die_cost(d_), 1.5f);   // no rule lines: 3 x 0.5 square metres
    EXPECT_EQ(code(), "      ");
}

}  // namespace
