// Tests of the changed-area box pool and of the interpreter reset, which
// empties it together with the undo record pools.

#include "kernel/runtime/area_boxes.h"

#include <gtest/gtest.h>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/undo_journal.h"

namespace {

TEST(AreaBoxes, RecordsAreRecycledThroughTheFreeList)
{
    areabox_pool_reset();
    zareabox* a = nullptr;
    zareabox* b = nullptr;
    areabox_new(&a);
    areabox_new(&b);
    EXPECT_GT(a->box.xmin, a->box.xmax);  // empty box
    a->box = zsize_tag{0, 1, 0, 1};
    a->next = b;
    areabox_list_free(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(areabox_pool_size(), 2);
    zareabox* c = nullptr;
    areabox_new(&c);
    EXPECT_EQ(areabox_pool_size(), 1);
    EXPECT_GT(c->box.xmin, c->box.xmax);  // a recycled record is cleared
    EXPECT_EQ(c->next, nullptr);
    areabox_free(&c);
    EXPECT_EQ(c, nullptr);
    areabox_pool_reset();
    EXPECT_EQ(areabox_pool_size(), 0);
}

TEST(AreaBoxes, InterpreterResetEmptiesTheRecordPools)
{
    kernel_start_once();
    zareabox* a = nullptr;
    areabox_new(&a);
    areabox_free(&a);
    undostep_free(nullptr, undostep_new());
    zundoline* line = undoline_new();
    undoline_list_free(nullptr, &line);
    zundorange* range = undorange_new();
    undorange_list_free(&range);
    EXPECT_EQ(areabox_pool_size(), 1);
    EXPECT_GE(undo_pools_count(), 3);
    interp_reset();
    EXPECT_EQ(areabox_pool_size(), 0);
    EXPECT_EQ(undo_pools_count(), 0);
}

}  // namespace
