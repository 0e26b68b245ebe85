// Tests of the special-rule expansion inside processed scans: the bridge
// stage's burn expansion and the "NK" sections of the collecting modes.

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/model/item_tree.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

// Runs scans over a document holding two user rule types, code 41 (a side bevel) and code 42 (a
// perforation), and checks what the special rules turn their lines into. Setup writes both types
// as document variables, which the scans then rely on. One test steps through a scan with the
// bridge stage item by item; the other collects a scan without a pipeline into a section tree.
class SpecialScan : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        doc_->in_use = 1;
        define(1, 41, {{"GENTP", "1"}, {"NAME$", "BEVEL"}, {"RULHT", "23.8"}, {"SIDBEV", "1"}, {"WIDTH", "1.5"},
                       {"BURNTP", "2"}});
        define(2, 42, {{"GENTP", "3"}, {"NAME$", "PERF"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"},
                       {"LAND", "3"}});
    }
    void TearDown() override
    {
        // Needs doc_, so it comes before the base class teardown.
        ruletypes_table_free(doc_);
        ScanTest::TearDown();
    }
    // Call with i rising from 1, because each call leaves NTYPE at its own i: define(2, 42, ...)
    // sets TYPES.TP2.TCODE to 42 and NTYPE to 2.
    void define(int i, int code, const std::vector<std::pair<std::string, std::string>>& members)
    {
        char name[64];
        var_define(doc_, "TYPES.");
        std::snprintf(name, sizeof name, "TYPES.TP%d.", i);
        var_define(doc_, name);
        auto all = members;
        all.insert(all.begin(), {"TCODE", std::to_string(code)});
        for (const auto& m : all) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", i, m.first.c_str());
            var_define(doc_, name);
            // A trailing $ marks a string member; any other value must be numeric text, or
            // std::stof throws.
            if (m.first.back() == '$') var_set_string(doc_, name, m.second.c_str());
            else var_set_real(doc_, name, std::stof(m.second));
        }
        var_define(doc_, "TYPES.NTYPE");
        var_set_real(doc_, "TYPES.NTYPE", static_cast<float>(i));
        // Drops any code left by the definitions, so that the msgcode_ok checks report on the scan
        // alone.
        msgcode_clear();
    }
};

TEST_F(SpecialScan, BridgeStageBurnsSideBevelsOnly)
{
    add(doc_->root, line_item(100, 0, 0, 40, 0, 41));
    add(doc_->root, line_item(200, 0, 10, 40, 10, 42));
    zchainnode* p = nullptr;
    scan_step_insert(STEP_BRIDGES, &p);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> got;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        // A successful step may still deliver no item.
        if (!it) continue;
        if (it->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            char buf[64];
            // Type, start y and end x: the y tells the bevel at 0 and its offset at 1.5 from the
            // perforation at 10.
            std::snprintf(buf, sizeof buf, "%d:%g,%g", it->type, g.start.y, g.end.x);
            got.push_back(buf);
        }
        item_free(&it);
    }
    EXPECT_TRUE(msgcode_ok()) << code();
    // The bevel becomes its offset line and a cut; the perforation passes as it is.
    EXPECT_EQ(got, (std::vector<std::string>{"19:1.5,40", "1:0,40", "42:10,40"}));
    // The scan was set up with this chain, so it is freed only after the loop.
    pipeline_free(&p);
}

TEST_F(SpecialScan, CollectedLinesBecomeNKSections)
{
    add(doc_->root, line_item(300, 0, 0, 50, 0, 42));
    add(doc_->root, line_item(400, 0, 10, 50, 10, 1));
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    ASSERT_NE(s, nullptr);
    zitemtree* tree = nullptr;
    scan_collect_tree(10, &s, &tree, doc_);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(msgcode_ok()) << code();
    zitemtree* nk = section_find_line(tree, 300);
    ASSERT_NE(nk, nullptr);
    ASSERT_NE(nk->header, nullptr);
    EXPECT_EQ(std::string(nk->header->name, 3), "NK3");
    zitemtree* line = section_find_line(nk, 100);
    ASSERT_TRUE(line && line->item);
    EXPECT_EQ(line->item->type, 3);   // the generic type in mode 10
    // Five cuts of 6 and four gaps of 2 take 38 of the 50, leaving 6 at each end; a sixth cut
    // would leave 2, less than the LAND of 3.
    for (int l = 101; l <= 105; ++l) {
        zitemtree* piece = section_find_line(nk, l);
        ASSERT_TRUE(piece && piece->item) << l;
        EXPECT_EQ(piece->item->type, 1);
    }
    // Fixes the count at exactly five pieces.
    EXPECT_EQ(section_find_line(nk, 106), nullptr);
    EXPECT_NE(section_find_line(tree, 400), nullptr);
    itemtree_free(&tree);
}

}  // namespace
