// Fold all: the link list of the fold model filled and emptied, the linked
// folds handed to mechanisms or planned, their angles applied and the model
// refreshed.

#include "kernel/foldgeom/fold_all.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mechanism_linkage.h"
#include "kernel/foldgeom/mechanism_tube.h"
#include "kernel/foldgeom/tube_panels.h"
#include "kernel/foldgeom/tube_recognition.h"
#include "kernel/model/document.h"

namespace {

constexpr float degrees_to_radians = 0.01745329f;
// The thinnest board a design is made with.
constexpr float board_caliper_min = 0.1f;

zfoldmodel* model_of(zdoc_tag* doc) { return doc ? doc->fold : nullptr; }

// The signed target of a fold: negated when reversed, a reversed 0 -1e-7.
float fold_target(const zfold* f, float radians) { return fold_signed_angle(f, radians); }

// Whether a fold at angle stands away from the target: 1e-5, or 1e-7 near 0.
bool differs(float angle, float target)
{
    const double d = std::fabs(static_cast<double>(angle - target));
    return d > 1e-5 || (std::fabs(target) < 1e-5f && d > 1e-7);
}

void folds_unmark(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) f->changed = 0;
}

template <typename Fn> void linked_folds_each(zfoldmodel* model, Fn fn)
{
    for (zlinknode* d = model->links; d; d = d->next)
        for (zlinknode* n = d; n; n = n->next_fold) fn(n);
}

}  // namespace

void linked_designs_release(zdoc_tag* doc, zlinknode** list)
{
    if (!list) return;
    // Moved designs show their new pose only once their faces are meshed
    // again: each face lets go of its vertex arrays (a use when shared with a
    // copy). Designs shown as 3D solids keep theirs: they move rigidly. The
    // caliper test only guards a board record left unread (a read caliper is
    // never below 0.1). The design record carries no renumbered flag nor a
    // flag beside it, so there is no such flag to clear here or to let a
    // design of an unread board be released by.
    for (zlinknode* d = *list; d; d = d->next) {
        zfolddesign* design = d->design;
        if (!design || design->solids || design->caliper < board_caliper_min) continue;
        for (zface* f = design->faces; f; f = f->next) face_mesh_release(doc, design, f);
    }
    linknodelist_free(list);
}

void linked_designs_release_entry(zdoc_tag* doc, zlinknode** list) { linked_designs_release(doc, list); }

int fold_targets_pending(zdoc_tag* doc, float degrees)
{
    zfoldmodel* model = model_of(doc);
    if (!model) return 0;
    const float b = degrees * degrees_to_radians;
    int pending = 0;
    linked_folds_each(model, [&](zlinknode* n) {
        if (n->fold && differs(n->fold->bend_angle, fold_target(n->fold, b))) pending = 1;
    });
    return pending;
}

namespace {

// A start angle of the curl a little below pi: the face is rolled.
constexpr float curl_flat_min = 3.1415827f;

bool face_curled(const zface* face) { return face && face->bend_params && face->bend_params[2] < curl_flat_min; }

// Whether the design node's folds hold the fold.
bool node_holds(const zlinknode* node, const zfold* fold)
{
    for (const zlinknode* n = node; fold && n; n = n->next_fold)
        if (n->fold == fold) return true;
    return false;
}

}  // namespace

void flat_faces_reset(zdoc_tag* doc)
{
    zfoldmodel* model = model_of(doc);
    if (!model) return;
    for (zlinknode* d = model->links; d; d = d->next) {
        zfolddesign* design = d->design;
        if (!design) continue;
        ztubesearch found{};
        tube_panels_find(doc, design, 0, &found);
        if (found.count != 4) continue;
        bool moves = false;
        for (const ztubeentry& e : found.entries) moves = moves || node_holds(d, e.hinge);
        if (!moves) continue;
        for (ztubeentry& e : found.entries) {
            // A rolled panel is meshed again from its curl.
            for (zface* face : {e.face, e.face_b}) {
                if (!face_curled(face)) continue;
                folddesign_update_curved_faces(doc, design);
                face_mesh_release(doc, design, face);
                face_mesh_build(doc, design, face);
            }
            if (e.hinge) fold_mark_changed(e.hinge);
            if (e.glue) fold_mark_changed(e.glue);
            for (int k = 0; k < e.other_count && k < 4; k++) {
                zfold* f = e.other_folds[k];
                if (!f) continue;
                f->bend_angle = geom_pi;
                fold_mark_changed(f);
            }
        }
    }
}

int linklist_toggle(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    zfoldmodel* model = model_of(doc);
    if (!model || !design || !fold) return 0;
    zlinknode** at = &model->links;
    while (*at && (*at)->design != design) at = &(*at)->next;
    zlinknode* head = *at;
    if (head) {
        zlinknode** link = at;
        for (zlinknode* n = head; n; n = n->next_fold) {
            if (n->fold == fold) {
                if (n == head) {
                    // The next fold node takes the design node's place.
                    zlinknode* follow = head->next_fold;
                    if (follow) follow->next = head->next;
                    *at = follow ? follow : head->next;
                } else {
                    *link = n->next_fold;
                }
                linknode_free(&n);
                fold->changed = 1;
                return 2;
            }
            link = &n->next_fold;
        }
        zlinknode* tail = head;
        while (tail->next_fold) tail = tail->next_fold;
        tail->next_fold = linknode_new(design, fold);
    } else {
        *at = linknode_new(design, fold);
    }
    fold->changed = 1;
    return 1;
}

int linklist_add_fold_family(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    if (!design || !fold || fold->changed) return 0;
    int result = 0;
    if (fold->fold_kind >= 2) {
        // A member of a collinear set moves with every fold of its main fold.
        const zfold* main_fold = fold_nearest_main(design, fold);
        for (zfold* f = design->fold_work; f; f = f->work_next)
            if (f->fold_kind != 0 && fold_nearest_main(design, f) == main_fold)
                if (int r = linklist_toggle(doc, design, f)) result = r;
        return result;
    }
    zfoldgroup* g = fold_group_find(design, fold);
    if (!g) return linklist_toggle(doc, design, fold);
    for (int i = 0; i < g->nfolds; i++)
        if (g->folds[i])
            if (int r = linklist_toggle(doc, design, g->folds[i])) result = r;
    return result;
}

int foldall_select(zdoc_tag* doc, zfolddesign* design, zfold* fold, int select_all)
{
    if (!design) return 0;
    folds_unmark(design);
    int result = 0;
    if (select_all) {
        const int16_t reference = fold ? fold_line_type(fold) : 2;
        for (zfold* f = design->folds; f; f = f->next) {
            if (fold && (fold_line_type(f) == 206) != (reference == 206)) continue;
            if (f->line_item && f->line_item->type == 101) continue;
            if (f->bend_kind == 1 || f->held_flat) continue;
            if (int r = linklist_toggle(doc, design, f)) result = r;
        }
    } else {
        result = linklist_add_fold_family(doc, design, fold);
    }
    folds_unmark(design);
    return result;
}

int foldall_mechanisms(zdoc_tag* doc, float degrees)
{
    zfoldmodel* model = model_of(doc);
    if (!model) return 0;
    const float radians = degrees * degrees_to_radians;
    int result = 0;
    for (zlinknode* d = model->links; d; d = d->next) {
        zfolddesign* design = d->design;
        if (!design || !design->mechanisms) continue;
        mechanisms_reset_state(design);
        for (zmechanism* m = design->mechanisms; m; m = m->next) {
            const int r = m->kind > 3 ? tube_fold_set(d, m, radians) : mechanism_fold_set(doc, d, m, radians);
            if (r) result = r;
        }
    }
    return result;
}

void foldall_apply_angles(zdoc_tag* doc, const zfoldplan* plan, float degrees)
{
    zfoldmodel* model = model_of(doc);
    if (!model) return;
    const float radians = degrees * degrees_to_radians;
    linked_folds_each(model, [&](zlinknode* n) {
        zfold* f = n->fold;
        if (!f || foldplan_fold_is_set(plan, f)) return;
        if (f->edge_kind == 2 && fold_group_find(n->design, f)) return;
        const float a = fold_target(f, radians);
        const bool changed = differs(f->bend_angle, a) || std::fabs(f->angle_s) > 0.01f;
        f->bend_angle = a;
        f->angle_f = 0;
        f->angle_s = 0;
        if (!changed) return;
        fold_mark_changed(f);
        foldmodel_records_drop_design(model, n->design);
    });
    for (int i = 0; plan && plan->steps && i < plan->nsteps; i++) {
        const zfoldstep& s = plan->steps[i];
        if (s.state <= 0 || !s.fold) continue;
        const bool changed = differs(s.fold->bend_angle, s.target);
        s.fold->bend_angle = s.target;
        if (!changed) continue;
        fold_mark_changed(s.fold);
        fold_group_angle_store(s.design, s.fold);
    }
}

namespace {

// Steps 3 to 8 of a fold step on the link list as it stands.
void step_run(zdoc_tag* doc, float degrees, bool check_pending)
{
    zfoldmodel* model = doc->fold;
    for (zlinknode* d = model->links; d; d = d->next) fold_marks_reset(d->design);
    if (check_pending && !fold_targets_pending(doc, degrees)) return;
    flat_faces_reset(doc);
    zfoldplan plan{};
    if (!foldall_mechanisms(doc, degrees) && foldall_plan(doc, 0, degrees, &plan) == 2) {
        foldall_plan_free(&plan);
        return;
    }
    foldall_apply_angles(doc, &plan, degrees);
    foldmodel_refresh(doc, true);
    foldall_plan_free(&plan);
}

}  // namespace

void foldall_to_angle(zdoc_tag* doc, zfolddesign* design, zfold* fold, int select_all, float degrees)
{
    zfoldmodel* model = model_of(doc);
    // An angle that is no number moves nothing: it would be stored in
    // every linked fold and place no face anywhere.
    if (!model || !std::isfinite(degrees)) return;
    // The step's own list is emptied without touching meshes: the refresh
    // has just built them for the new pose.
    linknodelist_free(&model->links);
    foldall_select(doc, design, fold, select_all);
    step_run(doc, degrees, false);
    linknodelist_free(&model->links);
}

void foldstep_to_angle(zdoc_tag* doc, int mode, float degrees)
{
    if (!model_of(doc) || !std::isfinite(degrees)) return;
    step_run(doc, degrees, mode != 2);
}
