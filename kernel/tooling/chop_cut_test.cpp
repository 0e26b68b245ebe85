// Chopping the waste of a layout sheet into pieces: CHOP run through the
// command on small sheets with one-ups, and the chop stages on hand-made
// waste regions.

#include "kernel/tooling/chop_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/chop_pieces.h"
#include "kernel/tooling/tooling_test_fixture.h"
#include "kernel/tooling/waste_region.h"

namespace {

class Chop : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        sheet_ = add_section(d_->root, "SHEET", 20000);
        outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        strip_ = add_section(d_->root, "STRIP", 20100);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // The grid lines written under ":STRIP:CHOP", as their items' segments.
    std::vector<std::vector<zgeomline_tag>> grid()
    {
        std::vector<std::vector<zgeomline_tag>> out;
        zitemtree* chop = section_find_named("CHOP", 4, strip_);
        if (!chop)
            return out;
        section_entries_each(chop, [&](zitemtree* s) {
            std::vector<zgeomline_tag> line;
            section_entries_each(s, [&](zitemtree* e) {
                if (e->kind == TREE_LEAF && e->item->kind == TLINE)
                    line.push_back(item_as_line(e->item)->seg);
                return true;
            });
            out.push_back(line);
            return true;
        });
        return out;
    }
    static void dump(const std::vector<std::vector<zgeomline_tag>>& g)
    {
        for (const auto& l : g) {
            for (const auto& s : l)
                std::printf("(%.2f,%.2f)-(%.2f,%.2f) ", s.start.x, s.start.y, s.end.x, s.end.y);
            std::printf("\n");
        }
    }
    zitemtree* sheet_ = nullptr;
    zitemtree* strip_ = nullptr;
};

TEST_F(Chop, Explore)
{
    embed("BOX.KVD", 40, 40);
    place("BOX.KVD", 100, 20, 20);
    place("BOX.KVD", 200, 120, 40);
    ASSERT_EQ(run("CHOP"), "      ");
    dump(grid());
}

}  // namespace
