// The fold-all plan: the linked folds take their signed targets, then the
// fold groups are visited by priority, each solver deriving its free folds
// from the known ones. Entries have a slot for every fold of their group, so
// groups of many collinear folds are planned like the others.

#include "kernel/fold3d/fold_plan.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_gusset.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_loop_solve.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"

namespace {

constexpr float degree = 0.01745329f;
constexpr float changed_tolerance = 5e-5f;

int entry_nslots(const zfoldgroupentry* entry)
{
    const int n = entry && entry->group ? entry->group->nfolds : 0;
    return n < 0 ? 0 : (n > foldgroup_max_folds ? foldgroup_max_folds : n);
}

// Base of the visiting priority by group kind.
int kind_priority(int kind)
{
    static const int base[6] = {9, 4, 5, 8, 7, 6};
    return kind >= 0 && kind < 6 ? base[kind] : 0;
}

zfoldgroupentry* entry_of_group(zfoldplan* plan, const zfoldgroup* group)
{
    for (int i = 0; i < plan->ngroups; i++)
        if (plan->groups[i].group == group) return &plan->groups[i];
    return nullptr;
}

bool group_holds(const zfoldgroup* group, const zfold* fold)
{
    for (int i = 0; i < group->nfolds && i < foldgroup_max_folds; i++)
        if (group->folds[i] == fold) return true;
    return false;
}

// A fold marked changed by the plan: both of its faces are marked for
// rebuilding (the flag the refresh reads to place curved faces again and
// rebuild vertex arrays), its curved-fold record changed.
void mark_fold_changed(zfold* fold)
{
    fold->changed = 1;
    for (zface* f : {fold->face1, fold->face2})
        if (f) f->rebuild = 1;
    fold_mark_changed(fold);
}

// A step appended at the end; null when the steps are full.
zfoldstep* step_append(zfoldplan* plan, const zfoldstep& step)
{
    if (plan->nsteps >= plan->step_capacity) return nullptr;
    zfoldstep* s = &plan->steps[plan->nsteps++];
    *s = step;
    return s;
}

// The step of a fold with its glue area; the design becomes the glue area's
// own design, not the design the area is glued to. For the design's own flap
// hinged at the fold that is the design holding the fold: the forced
// write-back, the linkage builder and the drivers applying the plan look the
// fold's groups up in the step's design (fold_group_find,
// fold_group_sync_angle, fold_in_strip_group), and the partner's design holds
// none of them, so a glued fold would be cut off from its kind-3, kind-4 and
// kind-5 partners there.
zfoldstep step_for(zfold* fold, zfolddesign* design, int16_t state, float target)
{
    zfoldstep s{fold, design, glue_area_by_fold(design, fold), state, target};
    if (s.glue && s.glue->design) s.design = s.glue->design;
    return s;
}

int work_chain_count(const zfolddesign* d)
{
    int n = 0;
    for (const zfold* f = d->fold_work; f; f = f->work_next) n++;
    return n > d->nfolds ? n : d->nfolds;
}

int run_solver(zdoc_tag* doc, zfolddesign* last_design, int mode, zfoldgroupentry* entry, float* out)
{
    switch (entry->group->kind) {
    case 0: return foldgroup_solve_collinear(entry, out);
    case 1:
    case 2: return foldgroup_solve_tube(doc, entry->group->kind, mode, entry, out);
    case 3:
    case 4: return foldgroup_solve_pairs(entry, out);
    case 5: return foldgroup_solve_gusset(doc, last_design, entry, out);
    default: return 1;
    }
}

}  // namespace

float fold_signed_angle(const zfold* fold, float angle)
{
    if (!fold || !fold->reversed) return angle;
    return angle == 0.0f ? -1e-7f : -angle;
}

bool foldplan_fold_is_set(const zfoldplan* plan, const zfold* fold)
{
    if (!plan || !plan->steps) return false;
    for (int i = 0; i < plan->nsteps; i++)
        if (plan->steps[i].fold == fold && plan->steps[i].state >= 1) return true;
    return false;
}

void foldplan_step_register(zfolddesign* const* designs, int ndesigns, zfoldstep* step, zfoldplan* plan)
{
    if (!step || !plan->groups) return;
    for (int k = 0; k < ndesigns; k++)
        for (zfoldgroup* g = designs[k] ? designs[k]->fold_groups : nullptr; g; g = g->next) {
            int slot = -1;
            for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
                if (g->folds[i] == step->fold) slot = i;
            if (slot < 0) continue;
            zfoldgroupentry* e = entry_of_group(plan, g);
            if (!e) {
                if (plan->ngroups >= plan->group_capacity) continue;
                e = &plan->groups[plan->ngroups++];
                *e = zfoldgroupentry{};
                e->group = g;
            }
            e->slots[slot] = step;
        }
}

// A step of a fold that carries a glue area stands under the design the glue
// area is glued to, not under the fold's own design; it is found under
// either, so a glued fold never gets a second step when a later group asks
// for it again.
zfoldstep* foldplan_step_get(zfolddesign* const* designs, int ndesigns, zfold* fold, zfoldplan* plan)
{
    zfolddesign* design = nullptr;
    for (int k = 0; k < ndesigns; k++)
        if (folddesign_work_holds(designs[k], fold)) design = designs[k];
    const zfoldstep fresh = step_for(fold, design, 0, fold->bend_angle);
    zfoldstep* found = nullptr;
    for (int i = 0; i < plan->nsteps; i++) {
        zfoldstep& s = plan->steps[i];
        if (s.fold == fold && (s.design == design || s.design == fresh.design)) found = &s;
    }
    if (found) return found;
    zfoldstep* s = step_append(plan, fresh);
    foldplan_step_register(designs, ndesigns, s, plan);
    return s;
}

int foldplan_group_priority(const zfoldgroupentry* entry)
{
    int known = 0;
    for (int i = 0; i < entry_nslots(entry); i++)
        if (entry->slots[i] && entry->slots[i]->state != 0) known++;
    return kind_priority(entry->group ? entry->group->kind : -1) * 10 + (known > 9 ? 9 : known);
}

int foldgroup_solve_collinear(const zfoldgroupentry* entry, float* out)
{
    const int n = entry_nslots(entry);
    int source = -1, best = 0, free_slots = 0;
    for (int i = 0; i < n; i++) {
        const zfoldstep* s = entry->slots[i];
        out[i] = s ? s->target : 0.0f;
        const int state = s ? s->state : 0;
        if (state == 0) free_slots++;
        const int rank = state == 1 ? 1 : (state == 2 || state == 3 ? 2 : 0);
        if (rank > best) {
            best = rank;
            source = i;
        }
    }
    if (free_slots == 0 || source < 0) return 1;
    for (int i = 0; i < n; i++) {
        const zfoldstep* s = entry->slots[i];
        if (i != source && (!s || s->state <= 2)) out[i] = out[source];
    }
    return 1;
}

int foldgroup_solve_pairs(const zfoldgroupentry* entry, float* out)
{
    const int n = entry_nslots(entry);
    for (int i = 0; i < n; i++) out[i] = entry->slots[i] ? entry->slots[i]->target : 0.0f;
    for (int i = 0; i < n; i++) {
        if (!entry->slots[i] || entry->slots[i]->state == 0) continue;
        const int p = i == 0 ? 1 : (i == 1 ? 0 : 5 - i);
        if (p >= 0 && p < n) out[p] = out[i];
    }
    return 1;
}

int foldall_plan(zdoc_tag* doc, int mode, float angle_degrees, zfoldplan* plan)
{
    const float x = angle_degrees * degree;
    *plan = zfoldplan{};
    zfoldmodel* model = doc ? doc->fold : nullptr;
    zlinknode* links = model ? model->links : nullptr;

    for (zlinknode* n = links; n; n = n->next)
        for (zfold* f = n->design ? n->design->folds : nullptr; f; f = f->next) f->changed = 0;
    zfolddesign* designs[foldplan_max_designs];
    int ndesigns = 0;
    zfolddesign* last_design = nullptr;
    int nlinked = 0;
    for (zlinknode* n = links; n; n = n->next) {
        for (zlinknode* m = n; m; m = m->next_fold) {
            if (m->fold) m->fold->changed = 1;
            nlinked++;
        }
        last_design = n->design;
        bool listed = !n->design;
        for (int k = 0; k < ndesigns && !listed; k++) listed = designs[k] == n->design;
        if (!listed && ndesigns < foldplan_max_designs) designs[ndesigns++] = n->design;
    }
    ndesigns = folddesigns_glued(designs, ndesigns, false, foldplan_max_designs);
    if (ndesigns == 0) return 0;
    // Room for the linked folds on top of the work chains' folds: a fold
    // linked twice, or linked in a design whose work chain does not hold it,
    // takes a step of its own before the groups are visited.
    int ngroups = 0, nfolds = nlinked;
    for (int k = 0; k < ndesigns; k++) {
        for (const zfoldgroup* g = designs[k]->fold_groups; g; g = g->next) ngroups++;
        nfolds += work_chain_count(designs[k]);
    }
    if (ngroups == 0) return 0;
    plan->group_capacity = ngroups + 2;
    plan->step_capacity = nfolds;
    plan->groups = static_cast<zfoldgroupentry*>(std::calloc(plan->group_capacity, sizeof(zfoldgroupentry)));
    plan->steps = static_cast<zfoldstep*>(std::calloc(plan->step_capacity > 0 ? plan->step_capacity : 1,
                                                      sizeof(zfoldstep)));
    if (!plan->groups || !plan->steps) {
        foldall_plan_free(plan);
        plan->group_capacity = plan->step_capacity = 0;
        return 2;
    }

    // The linked folds drive with their signed targets.
    int counted = 0;
    for (zlinknode* n = links; n; n = n->next)
        for (zlinknode* m = n; m; m = m->next_fold) {
            if (!m->fold) continue;
            mark_fold_changed(m->fold);
            counted++;
            step_append(plan, step_for(m->fold, n->design, 1, fold_signed_angle(m->fold, x)));
        }
    // A linked fold whose fold is already in a group of another kind than 3
    // with an earlier driving fold is left to that group.
    int kept = 0;
    for (int i = 0; i < plan->nsteps; i++) {
        bool held = false;
        for (int e = 0; e < plan->ngroups && !held; e++)
            held = plan->groups[e].group->kind != 3 && group_holds(plan->groups[e].group, plan->steps[i].fold);
        if (held) continue;
        plan->steps[kept] = plan->steps[i];
        foldplan_step_register(designs, ndesigns, &plan->steps[kept], plan);
        kept++;
    }
    plan->nsteps = kept;
    if (counted == 1) {
        for (int e = 0; e < plan->ngroups; e++) plan->groups[e].done = 0;
        for (int i = 1; i < plan->nsteps; i++) plan->steps[i].state = 0;
    }

    float out[foldgroup_max_folds];
    for (;;) {
        zfoldgroupentry* next = nullptr;
        int best = -1;
        for (int e = 0; e < plan->ngroups; e++) {
            zfoldgroupentry& entry = plan->groups[e];
            if (entry.done) continue;
            bool known = false;
            for (int i = 0; i < entry_nslots(&entry); i++)
                if (entry.slots[i] && (entry.slots[i]->state == 1 || entry.slots[i]->state == 3)) known = true;
            if (entry_nslots(&entry) == 0 || !known) {
                entry.done = 1;
                continue;
            }
            const int p = foldplan_group_priority(&entry);
            if (p > best) {
                best = p;
                next = &entry;
            }
        }
        if (!next) break;
        next->done = 1;
        const int n = entry_nslots(next);
        bool complete = true;
        for (int i = 0; i < n; i++) {
            if (next->slots[i]) continue;
            zfold* f = next->group->folds[i];
            if (!f) {
                complete = false;
                continue;
            }
            mark_fold_changed(f);
            next->slots[i] = foldplan_step_get(designs, ndesigns, f, plan);
            if (!next->slots[i]) complete = false;
        }
        if (!complete) continue;   // a slot without a fold or a step: left as it is
        if (next->group->kind == 5 && n >= 3 && next->slots[0]->state == 1 && next->slots[1]->state == 1 &&
            next->slots[2]->state == 1) {
            next->slots[1]->state = 0;
            next->slots[2]->state = 0;
        }
        int free_slots = 0;
        for (int i = 0; i < n; i++)
            if (next->slots[i]->state == 0) free_slots++;
        if (free_slots == 0) continue;
        for (int i = 0; i < n; i++) out[i] = next->slots[i]->target;
        // Mode 1 forces the write-back of the tube solver's results only; the
        // other kinds' results are written back as in mode 0.
        const bool forced = mode == 1 && (next->group->kind == 1 || next->group->kind == 2);
        if (run_solver(doc, last_design, mode, next, out) != 1) return 2;
        for (int i = 0; i < n; i++) {
            zfoldstep* s = next->slots[i];
            if (s->state == 3 && !forced) continue;
            const bool changed = forced || std::fabs(out[i] - s->fold->bend_angle) > changed_tolerance;
            s->target = out[i];
            if (forced)
                if (zfoldgroup* g = fold_group_find(s->design, s->fold)) {
                    s->fold->bend_angle = out[i];
                    group_angle_from_fold(g, s->fold);
                }
            s->state = changed ? 3 : 2;
        }
    }
    return 1;
}
