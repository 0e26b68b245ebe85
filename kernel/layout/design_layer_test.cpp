// Tests of the design layer ":L1": renumbering the one-ups after deletions
// and the orientation of the placements of one design.

#include "kernel/layout/design_layer.h"

#include <string>

#include "kernel/layout/layout_test_fixture.h"

namespace {

class DesignLayer : public LayoutTest {};

// One-ups 1, 4 and 5 left of five, with their knife sections: renumbering
// gives N1..N3 at 100, 200, 300, each followed by its knives.
TEST_F(DesignLayer, RenumberingAfterDeletions)
{
    embed("A.KVD");
    place("A.KVD", 100, 0, 0);
    add_section(l1_, "KNIFE1", 101);
    place("A.KVD", 400, 200, 0);
    add_section(l1_, "KNIFE4", 401);
    add_section(l1_, "KNIFE4B", 402);
    place("A.KVD", 500, 400, 0);
    l1_renumber_oneups();
    std::string got;
    section_entries_each(l1_, [&](zitemtree* n) {
        char nm[11]; std::memcpy(nm, n->header->name, 10); nm[10] = 0;
        got += std::string(nm) + "@" + std::to_string(n->first) + ";";
        return true;
    });
    EXPECT_EQ(got, "N1        @100;KNIFE1    @101;N2        @200;KNIFE4    @201;KNIFE4B   @202;N3        @300;");
}

// A placement turned by 270 degrees reports 90 (folded into [0, 180)); a
// second, mirrored placement sets both differ flags.
TEST_F(DesignLayer, OrientationOfPlacedDesigns)
{
    embed("A.KVD");
    ztransform_tag rot{};  // 270 degrees: x axis -> (0,-1)
    rot.a = 0; rot.b = 1; rot.c = -1; rot.d = 0;
    place("A.KVD", 100, 0, 0, 1, &rot);
    bool ad, md, m; float ang;
    EXPECT_EQ(l1_design_orientation(nullptr, "a.kvd", &ad, &ang, &md, &m), 1);
    EXPECT_NEAR(ang, 90.0f, 1e-3);
    EXPECT_FALSE(m);
    ztransform_tag mir{}; mir.a = -1; mir.d = 1;
    place("A.KVD", 200, 300, 0, 1, &mir);
    EXPECT_EQ(l1_design_orientation(nullptr, "A.KVD", &ad, &ang, &md, &m), 2);
    EXPECT_TRUE(md);
    EXPECT_TRUE(ad);
}
}  // namespace
