// Fold groups on their free list, the coupling of the folds of kind-3 groups
// to one angle, and the release of a fold-all plan. The free list is
// process-wide, as the kernel is single-threaded.

#include "kernel/fold3d/fold_groups.h"

#include <cstdlib>

#include "kernel/fold3d/fold_records.h"

namespace {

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
    if (n > foldgroup_max_folds) n = foldgroup_max_folds;
    if (n < 0) n = 0;
    g->kind = kind;
    g->nfolds = n;
    g->nfaces = n;
    g->glued_design = glued;
    for (int i = 0; i < n; i++) {
        const int slot = ((start + i) % n + n) % n;
        g->folds[slot] = folds ? folds[i] : nullptr;
        if (slot < foldgroup_max_faces) g->faces[slot] = faces ? faces[i] : nullptr;
    }
    if (design) {
        zfoldgroup** tail = &design->fold_groups;
        while (*tail) tail = &(*tail)->next;
        *tail = g;
    }
    return g;
}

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
        zfoldgroup* next = g->next;
        foldgroup_free(&g);
        g = next;
    }
    *chain = nullptr;
}

void fold_group_sync_angle(zfolddesign* design, const zfold* fold)
{
    if (!design || !fold) return;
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
            f->changed = 1;
        }
    }
}

void foldall_plan_free(zfoldplan* plan)
{
    if (!plan) return;
    std::free(plan->groups);
    plan->groups = nullptr;
    std::free(plan->steps);
    plan->steps = nullptr;
}
