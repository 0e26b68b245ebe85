// Tests of a fold's slot in the glue mechanisms of its design: glue folds,
// arm slots (partner slots ignored, the later match winning), corner slots,
// the first mechanism holding the fold deciding.

#include "kernel/fold3d/glue_mechanism.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold_records.h"

TEST(GlueMechanism, FoldSlotInTheFirstMechanismHoldingIt)
{
    zfold a{}, b{}, c{}, stranger{};
    zgluearea area{};
    zfolddesign d{};
    EXPECT_EQ(glue_mechanism_slot(&d, &a), -1);   // no mechanisms
    zmechanism* arms = mechanism_new();
    zmechanism* tube = mechanism_new();
    arms->kind = 2;
    arms->next = tube;
    tube->kind = 4;
    d.mechanisms = arms;
    arms->arms[0].folds[3] = &a;
    arms->arms[1].folds[9] = &a;       // arm 2 wins
    arms->arms[0].folds[17] = &b;      // a partner slot: not looked at
    tube->corners[0].folds[2] = &b;
    tube->corners[2].folds[4] = &c;
    arms->glue_fold2 = &c;             // a glue fold without its area is no glue fold
    struct {
        const zfold* fold;
        int slot;
    } cases[] = {{&a, 9}, {&b, 2}, {&c, 4}, {&stranger, -1}, {nullptr, -1}};
    for (const auto& k : cases) EXPECT_EQ(glue_mechanism_slot(&d, k.fold), k.slot) << k.slot;
    arms->glue_area2 = &area;
    EXPECT_EQ(glue_mechanism_slot(&d, &c), 1);
    mechanismlist_free(&d.mechanisms);
}
