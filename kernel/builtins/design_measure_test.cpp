// Tests of the design measures: the area inside a design's closed outlines,
// with and without its holes.

#include "kernel/builtins/design_measure.h"

#include <gtest/gtest.h>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

class DesignMeasureTest : public BuiltinFamilyTest {
protected:
    void square(int first_line, float x, float y, float side)
    {
        const zcoord_tag p[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
        for (int i = 0; i < 4; ++i) {
            zitem* it = item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 2);
            it->line = static_cast<int16_t>(first_line + i);
            itemtree_insert_item(doc_, &it, doc_->root);
        }
    }
};

// An outline of 10 x 10 with a hole of 2 x 2 and a separate 3 x 3 outline;
// a filter that passes nothing measures nothing; no document measures 0.
TEST_F(DesignMeasureTest, AreaWithAndWithoutHoles)
{
    with_document(1.0f);
    doc_->root = section_node_new("");
    square(100, 0, 0, 10);
    square(200, 4, 4, 2);
    square(300, 20, 0, 3);
    zseldata all;
    filter_init(&all);
    float area = -1, less = -1;
    design_area_measure(doc_, &all, 0, &area, &less);
    EXPECT_NEAR(area, 109, 0.01);
    EXPECT_NEAR(less, 105, 0.01);

    zseldata none;
    filter_init(&none);
    none.kinds.fill(0);
    design_area_measure(doc_, &none, 0, &area, &less);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(less, 0);

    design_area_measure(nullptr, &all, 0, &area, &less);
    EXPECT_EQ(area, 0);
}

}  // namespace
