// Tests of the glue mechanism queries: a fold's slot (glue folds, arm slots
// with partner slots ignored and the later match winning, corner slots),
// its role by mode and activity, shared faces, the active kind-1 look-up,
// the bend radius of a curved panel,
// and the update after a driving fold moved (solving through the hooks).

#include "kernel/fold3d/glue_mechanism.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_records.h"

TEST(GlueMechanism, FoldSlotInTheFirstMechanismHoldingIt)
{
    zfold a{}, b{}, c{}, stranger{};
    zgluearea area{};
    zfolddesign d{};
    EXPECT_EQ(mechanism_fold_slot_of(&d, &a), -1);   // no mechanisms
    zmechanism* arms = mechanism_new();
    zmechanism* tube = mechanism_new();
    arms->kind = 2;
    arms->next = tube;
    tube->kind = 4;
    d.mechanisms = arms;
    arms->arms[0].folds[3] = &a;
    arms->arms[0].folds[11] = &a;
    arms->arms[1].folds[9] = &a;       // arm 2 wins over arm 1's higher slot
    arms->arms[0].folds[17] = &b;      // a partner slot: not looked at
    tube->corners[0].folds[2] = &b;
    tube->corners[2].folds[4] = &c;
    area.glue_fold = &c;               // a glue fold of an area the mechanism does not hold
    struct {
        const zfold* fold;
        int slot;
        const zmechanism* in;
    } cases[] = {{&a, 9, arms}, {&b, 2, tube}, {&c, 4, tube}, {&stranger, -1, nullptr}, {nullptr, -1, nullptr}};
    for (const auto& k : cases) {
        zmechanism* m = reinterpret_cast<zmechanism*>(&d);   // must be overwritten
        EXPECT_EQ(mechanism_fold_slot(&d, k.fold, &m), k.slot) << k.slot;
        if (k.fold) { EXPECT_EQ(m, k.in) << k.slot; }
    }
    arms->glue_area2 = &area;
    arms->arms[1].folds[12] = &c;
    EXPECT_EQ(mechanism_fold_slot_of(&d, &c), 1) << "the glue fold of an area is slot 1 whatever else it holds";
    EXPECT_EQ(glue_mechanism_role(&d, 0, &c), 1) << "slot 1 plays role 1, not slot 12's role 3";
    // The mechanism's own glue folds (the flap hinges) are looked up in the
    // arms' slots like any other fold.
    zfold hinge{};
    arms->glue_fold2 = &hinge;
    arms->arms[1].folds[15] = &hinge;
    EXPECT_EQ(mechanism_fold_slot_of(&d, &hinge), 15);
    mechanismlist_free(&d.mechanisms);
}

TEST(GlueMechanism, RolesByModeAndActivity)
{
    zfold f[17]{};
    zfolddesign d{};
    zmechanism* arms = mechanism_new();
    arms->kind = 1;
    for (int k = 0; k <= 16; k++) arms->arms[0].folds[k] = &f[k];
    d.mechanisms = arms;
    //                        slot: 0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16
    const int active_mode2[17] = {1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 3, 1, 3, 4};
    for (int k = 0; k <= 16; k++) {
        EXPECT_EQ(glue_mechanism_role(&d, 0, &f[k]), k == 16 ? 0 : active_mode2[k]) << k;
        EXPECT_EQ(glue_mechanism_role(&d, 1, &f[k]), 0) << "inactive, slot " << k;
        EXPECT_EQ(glue_mechanism_role(&d, 2, &f[k]), 0) << "inactive, slot " << k;
    }
    arms->active = 1;
    for (int k = 0; k <= 16; k++) {
        EXPECT_EQ(glue_mechanism_role(&d, 2, &f[k]), active_mode2[k]) << k;
        EXPECT_EQ(glue_mechanism_role(&d, 1, &f[k]), k == 16 ? 0 : active_mode2[k]) << k;
    }
    // A tube answers in every mode, active or not: slots 1 and 4 role 3.
    arms->kind = 4;
    arms->active = 0;
    for (int k = 0; k < 5; k++) arms->corners[1].folds[k] = &f[k];
    for (int mode = 0; mode <= 2; mode++)
        for (int k = 0; k < 5; k++) EXPECT_EQ(glue_mechanism_role(&d, mode, &f[k]), k == 1 || k == 4 ? 3 : 1);
    mechanismlist_free(&d.mechanisms);
}

TEST(GlueMechanism, SharedFacesAndTheActiveKindOne)
{
    zface p{}, q{};
    zfold f1{}, f2{}, f3{};
    f1.face1 = &p;
    f1.face2 = &q;
    f2.face1 = &q;
    f2.face2 = &p;
    f3.face1 = &q;
    f1.next = &f2;
    f2.next = &f3;
    zfolddesign d{};
    d.folds = &f1;
    EXPECT_EQ(mechanism_find_active_kind1(&d), nullptr);
    zmechanism* a = mechanism_new();
    zmechanism* b = mechanism_new();
    zmechanism* c = mechanism_new();
    a->next = b;
    b->next = c;
    d.mechanisms = a;
    a->kind = 1;
    a->active = 1;
    b->kind = 1;
    c->kind = 2;
    c->active = 1;
    EXPECT_EQ(mechanism_find_active_kind1(&d), a) << "the last active one of kind 1";
    b->active = 1;
    EXPECT_EQ(mechanism_find_active_kind1(&d), b);

    a->arms[0].folds[5] = &f1;
    EXPECT_FALSE(mechanism_face_shared(&d, a, &p)) << "one fold on the face";
    a->arms[1].folds[7] = &f2;
    EXPECT_TRUE(mechanism_face_shared(&d, a, &p));
    EXPECT_FALSE(mechanism_face_shared(&d, b, &p)) << "the folds lie in another mechanism";
    a->active = 0;
    EXPECT_FALSE(mechanism_face_shared(&d, a, &p)) << "inactive";
    mechanismlist_free(&d.mechanisms);
}

namespace {

int solves = 0;
int tube_solves = 0;
void count_solve(zdoc_tag*, zfolddesign*, zmechanism* m)
{
    solves++;
    m->solved = 1;
}
void count_tube(zfolddesign*, zmechanism* m)
{
    tube_solves++;
    m->solved = 1;
}

}  // namespace

TEST(GlueMechanism, UpdateSolvesThroughTheDrivingFoldOnlyForRoleThreeInTheFoldedState)
{
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.solve = count_solve;
    mechanism_hooks.tube_solve = count_tube;
    solves = tube_solves = 0;
    zfold drive{}, other{};
    zfolddesign d{};
    EXPECT_EQ(folddesign_mechanisms_update(nullptr, &d, &drive), 0);
    zmechanism* a = mechanism_new();
    zmechanism* t = mechanism_new();
    a->kind = 1;
    a->active = 1;
    a->next = t;
    t->kind = 4;
    d.mechanisms = a;
    a->arms[0].folds[12] = &drive;
    a->arms[0].folds[3] = &other;
    EXPECT_EQ(folddesign_mechanisms_update(nullptr, &d, &drive), 3);
    EXPECT_EQ(solves + tube_solves, 0) << "not in the folded state";
    d.state_flag = 1;
    EXPECT_EQ(folddesign_mechanisms_update(nullptr, &d, &other), 2);
    EXPECT_EQ(solves + tube_solves, 0) << "role 2 solves nothing";
    EXPECT_EQ(folddesign_mechanisms_update(nullptr, &d, &drive), 3);
    EXPECT_EQ(solves, 1);
    EXPECT_EQ(tube_solves, 1);
    EXPECT_EQ(a->solve_cache, &drive);
    EXPECT_EQ(t->solve_cache, &drive);
    EXPECT_EQ(folddesign_mechanisms_update(nullptr, &d, &drive), 3);
    EXPECT_EQ(solves, 1) << "placed already, no attach: not solved again";

    // Solving for a pair: both folds in one mechanism.
    a->solved = 0;
    EXPECT_TRUE(mechanism_solve_for_folds(nullptr, &d, &drive, &other));
    EXPECT_EQ(solves, 2);
    EXPECT_TRUE(mechanism_solve_for_folds(nullptr, &d, &drive, &other));
    EXPECT_EQ(solves, 2) << "solved already";
    t->corners[0].folds[0] = &other;
    a->arms[0].folds[3] = nullptr;
    EXPECT_FALSE(mechanism_solve_for_folds(nullptr, &d, &drive, &other)) << "two mechanisms";
    mechanismlist_free(&d.mechanisms);
    mechanism_hooks = saved;
}

// The bend radius of a curved panel from the mechanism of its first fold
// (else of its second): a quarter of the first corner's length for a tube;
// half arm 1's length when the panel has exactly two folds and one of them
// sits in slot 14; else a fifth of it.
TEST(GlueMechanism, BendRadiusOfACurvedPanel)
{
    zfold f[3]{}, stranger{};
    zfolddesign d{};
    zmechanism* arms = mechanism_new();
    zmechanism* tube = mechanism_new();
    arms->kind = 1;
    arms->arms[0].arm_length = 10.0f;
    arms->next = tube;
    tube->kind = 4;
    tube->corners[0].length = 8.0f;
    d.mechanisms = arms;
    zface face{};
    face.curved = curvedface_new();
    zcurvedface* cf = face.curved;
    cf->nslots = 3;
    cf->slots = static_cast<zfold**>(std::calloc(4, sizeof(zfold*)));
    struct zcase {
        const char* what;
        zfold* slots[4];
        int tube_slot;     // the fold of f[2]: 0 in arm 2's slot 14, 1 in the tube
        float radius;
    };
    arms->arms[0].folds[5] = &f[0];
    arms->arms[1].folds[14] = &f[1];
    const zcase cases[] = {
        {"two folds, one in slot 14", {&f[0], nullptr, &f[1], nullptr}, 0, 5.0f},
        {"two folds, none in slot 14", {&f[0], &f[2], nullptr, nullptr}, 0, 2.0f},
        {"three folds with slot 14", {&f[0], &f[1], &f[2], nullptr}, 0, 2.0f},
        {"first fold in none: the second's mechanism", {&stranger, &f[0], nullptr, nullptr}, 0, 2.0f},
        {"a tube's panel", {&f[2], &f[0], nullptr, nullptr}, 1, 2.0f},
        {"no fold in a mechanism", {&stranger, nullptr, nullptr, nullptr}, 0, 0.0f},
    };
    for (const zcase& c : cases) {
        tube->corners[1].folds[3] = c.tube_slot == 1 ? &f[2] : nullptr;
        for (int k = 0; k < 4; k++) cf->slots[k] = c.slots[k];
        EXPECT_FLOAT_EQ(mechanism_bend_radius(&d, &face), c.radius) << c.what;
    }
    curvedface_free(&face.curved);
    mechanismlist_free(&d.mechanisms);
}
