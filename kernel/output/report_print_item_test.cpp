// Print items of a layout as report sources: the n-th print item that the
// layout's one-ups use, counted design by design in the layout's chain.

#include "kernel/output/report_page.h"

#include <gtest/gtest.h>

#include "kernel/layout/layout_test_fixture.h"

namespace {

class ReportPrintItems : public LayoutTest {};

TEST_F(ReportPrintItems, TheNthUsedPrintItemOfTheChainedDesigns)
{
    zdoc_tag* a = embed("A.KVD", 100, 50, 3);
    zdoc_tag* b = embed("B.KVD", 100, 50, 1);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 200, 0, 2);
    place("B.KVD", 300, 400, 0, 1);
    struct Case {
        int n;
        bool used_only;
        zdoc_tag* doc;
        int id;
    };
    for (const Case& c : {Case{1, true, a, 1}, Case{2, true, a, 2}, Case{3, true, b, 1}, Case{4, true, nullptr, 0},
                          Case{3, false, a, 3}, Case{4, false, b, 1}}) {
        zdoc_tag* doc = nullptr;
        int32_t id = -1;
        EXPECT_EQ(report_print_item_find(d_, true, c.n, c.used_only, &doc, &id), c.doc != nullptr) << c.n;
        EXPECT_EQ(doc, c.doc) << c.n << " " << c.used_only;
        EXPECT_EQ(id, c.id) << c.n << " " << c.used_only;
    }
    EXPECT_EQ(code(), "      ");
}

}  // namespace
