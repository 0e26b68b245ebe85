// Tests of print items: the order values a rule type prints on (with and
// without the main design, lists that end early, lists too long), the list
// read from the variables, print names from the items or the file name,
// the renumbering of position lists, and which sections print for a type.

#include "kernel/layout/print_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

using namespace KVDLib;

// A new design (main design "S" at line 100) with overlays O1 at 200 and O2
// at 300 and a section above the overlays at 15000; print item 1 prints
// rule type 3, item 2 rule type 7 on the positions 3 and 5.
class PrintItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        d_ = doc_->GetZDoc();
        section("O1", 200, 5);
        section("O2", 300, 7);
        section("FAR", 15000, 0);
        var_set_real(d_, "ZNOL", 2.0f);
        var_set_real(d_, "TYPES.NITEMS", 2.0f);
        var_define(d_, "TYPES.I1.");
        var_define(d_, "TYPES.I2.");
        var_set_string(d_, "TYPES.I1.NAME$", "Varnish");
        var_set_real(d_, "TYPES.I1.ID", 3.0f);
        var_set_string(d_, "TYPES.I1.OV$", "1");
        var_set_string(d_, "TYPES.I2.NAME$", "Black");
        var_set_real(d_, "TYPES.I2.ID", 7.0f);
        set_list("3 5");
        msgcode_clear();
    }
    void TearDown() override { zstate->flags.skip_main = 0; }

    zitemtree* section(const char* name, int line, int cls)
    {
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, name, line, d_->root);
        s->header->sclass = static_cast<int16_t>(cls);
        return s;
    }
    void set_list(const char* text) { var_set_string(d_, "TYPES.I2.OV$", text); }
    std::vector<int> orders(int type)
    {
        int16_t v[PRINTITEM_ORDERS_MAX];
        int16_t n = -1;
        printitem_overlay_orders(d_, type, v, &n);
        return std::vector<int>(v, v + (n < 0 ? 0 : n));
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
    zdoc_tag* d_ = nullptr;
};

using V = std::vector<int>;

TEST_F(PrintItems, OrdersOfARuleType)
{
    EXPECT_EQ(orders(7), (V{100, 300, 500}));
    zstate->flags.skip_main = 1;
    EXPECT_EQ(orders(7), (V{300, 500}));
    zstate->flags.skip_main = 0;

    struct Case {
        const char* list;
        V want;
    };
    const Case cases[] = {
        {"1 4", {100, 400}},                      // the main design is not repeated
        {"2,3", {100, 200, 100, 200, 300}},       // the comma hands over to every section
        {"  ", {100}},                            // blanks only: just the main design
        {"", {100, 200, 300}},                    // an empty list prints everywhere
        {"x", {100, 100, 200, 300}},              // main first, then every section
    };
    for (const Case& c : cases) {
        set_list(c.list);
        EXPECT_EQ(orders(7), c.want) << '"' << c.list << '"';
    }
    // No print item, or a type outside 1..799: every section from 50 to 10100.
    for (int type : {0, 12, 800})
        EXPECT_EQ(orders(type), (V{100, 200, 300})) << type;
    // With SKIPMAIN the full list leaves out sections of class 0.
    zstate->flags.skip_main = 1;
    EXPECT_EQ(orders(12), (V{200, 300}));
    zstate->flags.skip_main = 0;

    // More than 100 values give an empty list.
    std::string many;
    for (int p = 2; p <= 102; ++p)
        many += std::to_string(p) + " ";
    set_list(many.c_str());
    EXPECT_TRUE(orders(7).empty());
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(PrintItems, ListNumbersAndTypes)
{
    zprintitem* list = nullptr;
    ASSERT_EQ(print_items_read(d_, &list), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "Varnish");
    EXPECT_STREQ(list->next->overlays, "3 5");
    EXPECT_EQ(printitem_list_type_at(list, 2), 7);
    EXPECT_EQ(printitem_list_type_at(list, 3), -1);
    print_items_free(list);

    EXPECT_EQ(printitem_type_at(d_, 1), 3);
    EXPECT_EQ(printitem_type_at(d_, 5), -1);
    EXPECT_EQ(printitem_index_by_type(d_, 7), 2);
    EXPECT_EQ(printitem_index_by_type(d_, 9), -1);
    EXPECT_EQ(printitem_index(d_, 7), 2);
    EXPECT_EQ(printitem_index(d_, 9), 0);
    EXPECT_EQ(printitem_index_by_name(d_, "Black"), 2);

    // The count as a short member of the record: half added, truncated
    // toward zero.
    for (auto [stored, want] : {std::pair{2.5f, 3}, {2.4f, 2}, {-0.7f, 0}, {-1.5f, -1}}) {
        var_set_real(d_, "TYPES.NITEMS", stored);
        int16_t count = 99;
        EXPECT_EQ(printitem_count_get(d_, &count), 1) << stored;
        EXPECT_EQ(count, want) << stored;
    }
    var_set_real(d_, "TYPES.NITEMS", 2.0f);

    // Without print items: counts 0, no error.
    var_delete(d_, "TYPES.NITEMS");
    msgcode_clear();
    EXPECT_EQ(print_items_read(d_, &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(printitem_type_at(d_, 1), 0);
    EXPECT_EQ(printitem_index_by_type(d_, 7), 0);
    int16_t none = 99;
    EXPECT_EQ(printitem_count_get(d_, &none), 0);
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(PrintItems, PrintNames)
{
    std::snprintf(d_->name, sizeof d_->name, "BOX.KVD");
    char text[PRINTITEM_TEXT_LEN];
    bool has = true;
    int len = -1;
    printitem_name_of_type(d_, 12, &has, text, &len);
    EXPECT_STREQ(text, "BOX:12");
    EXPECT_FALSE(has);
    EXPECT_EQ(len, 6);
    printitem_name_of_type(d_, 0, &has, text, &len);
    EXPECT_STREQ(text, "BOX");

    printitem_name_of_type(d_, 7, &has, text, &len);
    EXPECT_STREQ(text, "Black");
    EXPECT_TRUE(has);
    std::string long_name(70, 'N');
    var_set_string(d_, "TYPES.I2.NAME$", long_name.c_str());
    printitem_name_of_type(d_, 7, &has, text, &len);
    EXPECT_EQ(std::string(text), long_name);
    EXPECT_EQ(len, 61);

    // A long file name is cut so that the name and the type fill 61.
    std::string file(80, 'F');
    std::snprintf(d_->name, sizeof d_->name, "%s.mfg", file.c_str());
    printitem_name_of_type(d_, 12, &has, text, &len);
    EXPECT_EQ(std::string(text), std::string(58, 'F') + ":12");
    EXPECT_EQ(len, 61);
}

TEST_F(PrintItems, RemapPositionLists)
{
    int16_t map[PRINTITEM_MAP_LEN];
    for (int16_t& m : map)
        m = PRINTITEM_MAP_DROP;
    map[2] = 3;
    map[7] = 7;
    map[1] = 9;
    set_list("2 7 200");
    var_set_string(d_, "TYPES.I1.OV$", std::string("1 " + std::string(50, '1') + " 2x 7 abc").c_str());
    printitems_remap_overlays(d_, map);
    char text[PRINTITEM_OVERLAYS_LEN];
    printitem_overlay_text(d_, 2, text);
    EXPECT_STREQ(text, "3 7");
    // A token of 50 characters and one that is no number are dropped; "2x"
    // reads as 2.
    printitem_overlay_text(d_, 1, text);
    EXPECT_STREQ(text, "9 3 7");
}

TEST_F(PrintItems, SectionsPrintedForAType)
{
    // Section nodes are taken afresh: an insert may hand a node's place to a copy.
    zitemtree* o1 = top_section_named(d_->root, "O1");
    zitemref ref;
    itemref_init(d_, o1, &ref);
    EXPECT_EQ(item_prints_for_type(d_, &ref, 7), 0);   // O1 at 200 is not in "3 5"
    EXPECT_EQ(item_prints_for_type(d_, &ref, 0), 1);
    itemref_init(d_, top_section_named(d_->root, "O2"), &ref);
    EXPECT_EQ(item_prints_for_type(d_, &ref, 7), 1);   // O2 at 300
    // A section inside O1 prints as O1 does; the root prints always.
    zitemtree* inner = itemtree_node_new();
    section_name_insert(inner, "IN", 100, o1);
    itemref_init(d_, inner, &ref);
    EXPECT_EQ(item_prints_for_type(d_, &ref, 7), 0);
    itemref_init(d_, d_->root, &ref);
    EXPECT_EQ(item_prints_for_type(d_, &ref, 7), 1);
}

TEST_F(PrintItems, PlotOrdersUnderALayerFilter)
{
    zseldata filter;
    filter_init(&filter);
    int16_t v[PRINTITEM_ORDERS_MAX];
    int16_t n = 0;
    // Without a class criterion every top-level section is taken.
    filter_class_section_orders(d_, &filter, v, &n);
    EXPECT_EQ(V(v, v + n), (V{100, 200, 300, 15000}));
    // Classes 6..9: class 7 (O2) and class 0 (S, FAR).
    filter.criteria = range_list_parse("6..9", CK_CLASS);
    filter_class_section_orders(d_, &filter, v, &n);
    EXPECT_EQ(V(v, v + n), (V{100, 300, 15000}));
    // Rule type 7 prints on 100, 300, 500: kept in the filter's order.
    printitem_plot_orders(d_, &filter, 7, v, &n);
    EXPECT_EQ(V(v, v + n), (V{100, 300}));
    // Rule type 3 prints on 100 only.
    printitem_plot_orders(d_, &filter, 3, v, &n);
    EXPECT_EQ(V(v, v + n), (V{100}));
    filter_reset(&filter);
}

} // namespace
