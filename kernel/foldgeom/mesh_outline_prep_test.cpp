// Tests of the chain edits of the face preparation for meshing.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class MeshOutlinePrepTest : public Fold3dTest {};

TEST_F(MeshOutlinePrepTest, ChainEndsArePulledInToTheirInnerParts)
{
    // Lines of 10 and 5 with a 3 long line between: the first keeps its
    // part after 2, the last its part before 4, the middle is untouched. A
    // single 10 long line keeps the part from 2 to 8.
    zitem* three = nullptr;
    itemlist_append(&three, line_item(0, 0, 10, 0));
    itemlist_append(&three, line_item(10, 0, 10, 3));
    itemlist_append(&three, line_item(10, 3, 5, 3));
    chain_ends_shorten(three);
    EXPECT_FLOAT_EQ(item_start_point_val(three).x, 2.0f);
    EXPECT_NEAR(item_length(three), 8.0f, 1e-5);
    EXPECT_NEAR(item_length(three->link), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(item_end_point_val(three->link->link).x, 6.0f);
    EXPECT_NEAR(item_length(three->link->link), 4.0f, 1e-5);
    itemlist_free(&three);

    zitem* one = line_item(0, 0, 10, 0);
    chain_ends_shorten(one);
    EXPECT_FLOAT_EQ(item_start_point_val(one).x, 2.0f);
    EXPECT_FLOAT_EQ(item_end_point_val(one).x, 8.0f);
    itemlist_free(&one);
    chain_ends_shorten(nullptr);
}

}  // namespace
