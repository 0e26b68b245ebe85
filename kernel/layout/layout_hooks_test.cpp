// Tests of the layout subsystem's hooks: a scan through a placed design hands
// out the top-level sections that the placing section's print item overlays,
// and all of them while a workspace is saved without EPSF.

#include "kernel/layout/layout_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/model/scan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/types_group.h"

namespace {

constexpr int CMD_SAVE = 306;

// MAIN places design D by a section of class 5. D holds the main design "S"
// at 100 and overlays at 200 and 300, each with one line; print item 1 of D
// prints rule type 5 on overlay position 2 only.
class IncludeOrders : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        saved_hook_ = scan_include_orders;
        layout_hooks_install();
        zdoc_tag* d = d_ = new_doc("D.KVD");
        add_line(add_section(d->root, 100, "S", 0, d), 110, 0, 0, 1, 0, d);
        add_line(add_section(d->root, 200, "O1", 0, d), 210, 0, 1, 1, 1, d);
        add_line(add_section(d->root, 300, "O2", 0, d), 310, 0, 2, 1, 2, d);
        d->in_use = 1;
        types_group_define(d);
        var_set_real(d, "TYPES.NITEMS", 1.0f);
        var_define(d, "TYPES.I1.");
        var_set_real(d, "TYPES.I1.ID", 5.0f);
        var_set_string(d, "TYPES.I1.OV$", "2");
        zitemtree* placing = add_placed(doc_->root, 100, "P", d, kIdentity);
        placing->header->sclass = 5;
        msgcode_clear();
    }
    void TearDown() override
    {
        scan_include_orders = saved_hook_;
        ScanTest::TearDown();
    }
    std::vector<std::string> lines()
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        zscandata* s = nullptr;
        scan_start(&ref, nullptr, 0.005, nullptr, 1, kIdentity, 0, &s);
        std::vector<std::string> all = walk(s, false), out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [](const std::string& t) { return t[0] == 'L'; });
        return out;
    }
    void (*saved_hook_)(zdoc_tag*, int, int16_t*, int16_t*) = nullptr;
    zdoc_tag* d_ = nullptr;
};

using V = std::vector<std::string>;

TEST_F(IncludeOrders, ScanShowsTheMainDesignAndThePrintItemsOverlays)
{
    EXPECT_EQ(lines(), (V{"L110", "L210"}));
    EXPECT_EQ(code(), "      ");
}

TEST_F(IncludeOrders, SavingWithoutEpsfWalksEverySection)
{
    zstate->command = CMD_SAVE;
    EXPECT_EQ(lines(), (V{"L110", "L210", "L310"}));
}

TEST_F(IncludeOrders, WithoutTheHookNoOrderTestIsMade)
{
    scan_include_orders = nullptr;
    EXPECT_EQ(lines(), (V{"L110", "L210", "L310"}));
}

} // namespace
