// Fold groups on their free list, the coupling of the folds of kind-3 groups
// to one angle, the half rule by which gussets and narrow strips turn their
// folds together, and the release of a fold-all plan. The free list is
// process-wide, as the kernel is single-threaded.

#include "kernel/fold3d/fold_groups.h"

#include <cmath>
#include <cstdlib>

#include "kernel/fold3d/fold_records.h"

namespace {

// Head of the recycled groups, linked through their own next field. foldgroup_new pops from it
// before trying the heap, and foldgroup_free pushes onto it.
zfoldgroup* group_pool = nullptr;

}  // namespace

zfoldgroup* foldgroup_new(zfolddesign* design, zfolddesign* glued, int kind, zfold* const* folds,
                          zface* const* faces, int n, int start)
{
    zfoldgroup* g = group_pool;
    if (g)
        group_pool = g->next;
    else
        g = static_cast<zfoldgroup*>(std::malloc(sizeof(zfoldgroup)));
    *g = zfoldgroup{};
    // Clamped before the slots are computed, so the rotation below wraps at the clamped count.
    // With n at 0 the loop never runs and the modulo never divides by zero.
    if (n > foldgroup_max_folds) n = foldgroup_max_folds;
    if (n < 0) n = 0;
    g->kind = kind;
    g->nfolds = n;
    // Can exceed the five faces kept, so a reader of faces must also stop at foldgroup_max_faces.
    g->nfaces = n;
    g->glued_design = glued;
    for (int i = 0; i < n; i++) {
        // The second modulo keeps a negative start in range: with n = 4 and start = -1, item 0
        // lands in slot 3 and item 1 in slot 0.
        const int slot = ((start + i) % n + n) % n;
        g->folds[slot] = folds ? folds[i] : nullptr;
        if (slot < foldgroup_max_faces) g->faces[slot] = faces ? faces[i] : nullptr;
    }
    if (design) {
        // Walking to the tail keeps the chain in creation order; the zeroed next already ends it.
        zfoldgroup** tail = &design->fold_groups;
        while (*tail) tail = &(*tail)->next;
        *tail = g;
    }
    return g;
}

// The push overwrites next, so a group still linked in a design's chain must be unlinked first, or
// that chain would run on into the pool.
void foldgroup_free(zfoldgroup** group)
{
    if (!group || !*group) return;
    (*group)->next = group_pool;
    group_pool = *group;
}

void foldgrouplist_free(zfoldgroup** chain)
{
    if (!chain) return;
    zfoldgroup* g = *chain;
    while (g) {
        // Read before the release, which redirects next into the pool.
        zfoldgroup* next = g->next;
        foldgroup_free(&g);
        g = next;
    }
    *chain = nullptr;
}

int fold_group_sync_angle(zfolddesign* design, const zfold* fold)
{
    if (!design || !fold) return 0;
    int changed = 0;
    for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
        if (g->kind != 3) continue;
        bool holds = false;
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) holds = holds || g->folds[i] == fold;
        if (!holds) continue;
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) {
            zfold* f = g->folds[i];
            if (!f || f == fold) continue;
            f->bend_angle = fold->bend_angle;
            f->angle_f = fold->angle_f;
            f->angle_s = fold->angle_s;
            // Set even when the angles were already equal. The source fold's own flag is left
            // alone.
            f->changed = 1;
            changed = 1;
        }
    }
    return changed;
}

void fold_group_angle_store(zfolddesign* design, const zfold* fold)
{
    // Skipping flat folds lets the table keep the last angle from before flattening.
    if (!design || !fold || std::fabs(std::fabs(fold->bend_angle) - geom_pi) <= 1e-4f) return;
    for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
        if (g->kind < 6 || g->kind > 8) continue;
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
            if (g->folds[i] == fold) g->angles[i] = fold->bend_angle;
    }
}

// For example pi/2 gives 3pi/4 and -pi/2 gives -3pi/4. Zero takes the negative branch and gives
// -pi/2.
float fold_angle_half(float x)
{
    return x > 0 ? (x - geom_pi) * 0.5f + geom_pi : (x + geom_pi) * 0.5f - geom_pi;
}

// Undoes fold_angle_half only while x is larger than pi/2 in size: 3pi/4 gives pi/2, but pi/4
// gives -pi/2, as nothing is wrapped or clamped.
float fold_angle_double(float x)
{
    return x > 0 ? (x - geom_pi) * 2.0f + geom_pi : (x + geom_pi) * 2.0f - geom_pi;
}

float group_half_angle(const zfoldgroup* group, float x)
{
    return group && group->kind == 5 ? x : fold_angle_half(x);
}

namespace {

void fold_set_angle(zfold* fold, float angle)
{
    if (!fold) return;
    fold->bend_angle = angle;
    fold->changed = 1;
}

}  // namespace

void group_set_angle(zfoldgroup* group, float x)
{
    if (!group || group->nfolds < 2) return;
    const float half = fold_angle_half(x);
    // A kind-5 group with only two folds takes the other branch, where both get the half.
    if (group->kind == 5 && group->nfolds >= 3) {
        fold_set_angle(group->folds[0], x);
        fold_set_angle(group->folds[1], half);
        fold_set_angle(group->folds[2], half);
    } else {
        fold_set_angle(group->folds[0], half);
        fold_set_angle(group->folds[1], half);
    }
}

// Unlike group_set_angle, this leaves the changed flags untouched.
void group_angle_from_fold(zfoldgroup* group, const zfold* fold)
{
    if (!group || !fold || group->nfolds < 2) return;
    if (group->kind == 5 && group->nfolds >= 3) {
        // Assumes a side fold first; the test on slot 0 then swaps the roles. A fold outside the
        // group therefore counts as a side.
        float side = fold->bend_angle;
        float main = fold_angle_double(side);
        if (group->folds[0] == fold) {
            main = fold->bend_angle;
            side = fold_angle_half(main);
        }
        for (int i = 0; i < 3; i++)
            if (group->folds[i] && group->folds[i] != fold) group->folds[i]->bend_angle = i == 0 ? main : side;
    } else {
        for (int i = 0; i < 2; i++)
            if (zfold* other = group->folds[i]; other && other != fold) {
                other->bend_angle = fold->bend_angle;
                other->angle_f = fold->angle_f;
                other->angle_s = fold->angle_s;
            }
    }
}

// The plan itself stays with the caller. Cleared pointers make a repeated call harmless.
void foldall_plan_free(zfoldplan* plan)
{
    if (!plan) return;
    std::free(plan->groups);
    plan->groups = nullptr;
    std::free(plan->steps);
    plan->steps = nullptr;
}
