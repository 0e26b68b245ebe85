// Glue joints: a flap's partner is found by name and shape, the two sides are
// linked both ways, the side that moves is chosen, and the moving side's
// hinge is repeated as a glue fold on the partner's design. Closing a joint
// walks the folds out from the two glue faces to the loops it closes, makes
// their fold groups and folds the joint with the fold-all planner; a joint is
// repeated on the copies of its design and released again here too. The
// bounds of 3D solids are kept here as well, beside the joints that place them.

#include "kernel/fold3d/glue_joints.h"

#include <cmath>
#include <utility>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/design_copy.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_outlines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_attach.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "platform/win/codepage.h"

zgluejointhooks glue_joint_hooks{};

namespace {

constexpr float far_distance = 1e10f;
constexpr float degrees_per_radian_inverse = 0.01745329f;   // radians in a degree
constexpr float counterpart_reach = 2.0f;
// Distinct source designs a joint touches: both sides' designs and a copy's.
constexpr int joint_sources_max = 4;
constexpr float parallel_dot = 0.99f;
constexpr float empty_lo = 1e11f;
constexpr float empty_hi = -1e11f;
constexpr float flat_face_ratio = 0.005f;

zcoord3 reference_3d(zgluearea* a)
{
    zcoord3 p{}, n{};
    if (a->design && a->face) face_point_to_world(a->design, a->face, &a->interior_point, &p, &n);
    return p;
}

// The outline a joint is matched and measured by: the inset contour of an
// area made for a mechanism, the drawn lines of an area made from a glue
// section (its closed outline may start inside a line, so two congruent
// flaps need not split their outlines alike).
const zitem* joint_contour(const zgluearea* a) { return a->contour ? a->contour : a->items; }

bool names_match(const zgluearea* a, const zgluearea* b)
{
    return _mbsicmp(reinterpret_cast<const unsigned char*>(a->name), reinterpret_cast<const unsigned char*>(b->name)) ==
           0;
}

// The nearest candidate of one design, improving *best while its 3D distance
// is smaller.
void search_design(zfolddesign* d, zgluearea* area, const zcoord3& ref, zgluearea** best, float* best_d,
                   ztransform_tag* xf)
{
    for (zgluearea* c = d->glue_areas; c; c = c->next) {
        if (c == area || c->attached) continue;
        if ((area->kind == 3) == (c->kind == 3)) continue;
        if (!names_match(area, c)) continue;
        const bool same_side = (area->side == 2) == (c->side == 2);
        ztransform_tag t{};
        if (!chains_congruent_xform(joint_contour(area), joint_contour(c), same_side, &t)) continue;
        const zcoord3 q = reference_3d(c);
        const float dx = q.x - ref.x, dy = q.y - ref.y, dz = q.z - ref.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (dist < *best_d) {
            *best_d = dist;
            *best = c;
            *xf = t;
        }
    }
}

// Distance from the point of the hinge fold's line nearest to the side's
// reference point to the side's contour.
float hinge_to_contour(const zgluearea* a)
{
    zcoord_tag foot{};
    float along = 0;
    if (!chain_nearest_point(a->hinge->line_item, &a->interior_point, &foot, &along)) return far_distance;
    return itemlist_min_dist(&foot, joint_contour(a));
}


zfolddesign* source_of(zfolddesign* d) { return d->source_design ? d->source_design : d; }

// The distinct sources of the designs (null ones skipped) into out; their number.
int sources_collect(zfolddesign* const* designs, int n, zfolddesign** out)
{
    int count = 0;
    for (int i = 0; i < n; i++) {
        if (!designs[i]) continue;
        zfolddesign* s = source_of(designs[i]);
        bool listed = false;
        for (int k = 0; k < count && !listed; k++) listed = out[k] == s;
        if (!listed && count < joint_sources_max) out[count++] = s;
    }
    return count;
}

void sources_clear(zdoc_tag* doc, zfolddesign* const* sources, int n)
{
    for (int i = 0; i < n; i++) folddesign_clear_derived(doc, sources[i]);
}

// Rebuilds the sources; their copies are placed from them again only when
// asked. A copy's refresh makes its glue areas anew from its source's, so it
// is never asked while a copy's glue area is in hand or a copy's joint was
// just made.
void sources_rebuild(zdoc_tag* doc, zfolddesign** sources, int n, bool copies)
{
    if (n > 0 && doc && doc->fold && glue_joint_hooks.designs_rebuild)
        glue_joint_hooks.designs_rebuild(doc, sources, n, doc->fold->designs, copies);
}

bool all_sources(zfolddesign* const* designs, int n)
{
    for (int i = 0; i < n; i++)
        if (designs[i] && source_of(designs[i]) != designs[i]) return false;
    return true;
}

bool chain_holds(const zfold* chain, const zfold* fold)
{
    for (const zfold* f = chain; f; f = f->next)
        if (f == fold) return true;
    return false;
}

bool work_holds(const zfolddesign* design, const zfold* fold)
{
    for (const zfold* f = design->fold_work; f; f = f->work_next)
        if (f == fold) return true;
    return false;
}

// The walk of a joint takes folds out of the fold chain and gives them back
// from the work chain: a work chain that misses a fold of the chain is made
// from the chain first, so that nothing is lost on the way back.
void worklist_sync(zfolddesign* design)
{
    for (const zfold* f = design->folds; f; f = f->next)
        if (!work_holds(design, f)) {
            folddesign_worklist_reset(design);
            return;
        }
}

bool design_holds_face(const zfolddesign* design, const zface* face)
{
    for (const zface* f = design ? design->faces : nullptr; f; f = f->next)
        if (f == face) return true;
    return false;
}

zfolddesign* face_owner(zfolddesign* d, zfolddesign* o, const zface* face)
{
    if (design_holds_face(d, face)) return d;
    if (design_holds_face(o, face)) return o;
    return nullptr;
}

zfolddesign* fold_owner(zfolddesign* d, zfolddesign* o, const zfold* fold)
{
    if (fold->design == d || fold->design == o) return fold->design;
    if (work_holds(d, fold)) return d;
    if (o && work_holds(o, fold)) return o;
    return d;
}

// The face a fold reaches across a glued flap: the partner's face when an
// attached glue area on the face hangs on the fold (its hinge or its glue
// fold); within one design only a face of that design.
zface* far_face(zfolddesign* d, zfolddesign* o, const zfold* fold, zface* face)
{
    if (!face) return nullptr;
    for (zfolddesign* design : {d, o}) {
        for (zgluearea* g = design ? design->glue_areas : nullptr; g; g = g->next) {
            if (g->face != face || !g->attached || !g->partner || !g->partner->face) continue;
            if (g->hinge != fold && g->glue_fold != fold) continue;
            if (d == o && g->partner->design != d) continue;
            return g->partner->face;
        }
        if (d == o) break;
    }
    return face;
}

bool group_listed(zfoldgroup* const* groups, int n, const zfoldgroup* group)
{
    for (int i = 0; i < n; i++)
        if (groups[i] == group) return true;
    return false;
}

zfoldgroup* group_tail(const zfolddesign* design)
{
    zfoldgroup* tail = nullptr;
    for (zfoldgroup* g = design ? design->fold_groups : nullptr; g; g = g->next) tail = g;
    return tail;
}

// Unlinks the groups from the designs' group chains, clears the group count
// of every glue area of those designs that lists one, and frees them.
void groups_unlink_release(zfolddesign* const* designs, int count, zfoldgroup** groups, int n)
{
    zfoldgroup* unlinked[2 * glue_area_max_groups];
    int nunlinked = 0;
    for (int i = 0; i < n; i++) {
        zfoldgroup* group = groups[i];
        if (!group || group_listed(unlinked, nunlinked, group)) continue;
        bool found = false;
        for (int k = 0; k < count && !found; k++)
            for (zfoldgroup** at = designs[k] ? &designs[k]->fold_groups : nullptr; at && *at; at = &(*at)->next)
                if (*at == group) {
                    *at = group->next;
                    group->next = nullptr;
                    found = true;
                    break;
                }
        if (found && nunlinked < 2 * glue_area_max_groups) unlinked[nunlinked++] = group;
    }
    for (int k = 0; k < count; k++)
        for (zgluearea* g = designs[k] ? designs[k]->glue_areas : nullptr; g; g = g->next)
            for (int i = 0; i < g->ngroups && i < glue_area_max_groups; i++)
                if (group_listed(unlinked, nunlinked, g->groups[i])) {
                    g->ngroups = 0;
                    break;
                }
    for (int i = 0; i < nunlinked; i++) foldgroup_free(&unlinked[i]);
}

// Every group made after tail in the design's chain (all of them without a
// tail), up to max into out; returns their number, also beyond max.
int groups_after(zfolddesign* design, zfoldgroup* tail, zfoldgroup** out, int n, int max)
{
    for (zfoldgroup* g = tail ? tail->next : design->fold_groups; g; g = g->next) {
        if (n < max) out[n] = g;
        n++;
    }
    return n;
}

// Both sides of a joint detached from each other.
void joint_detach(zgluearea* g)
{
    if (!g) return;
    g->attached = 0;
    if (g->state == 1) g->state = 0;
    g->partner = nullptr;
    g->partner_design = nullptr;
    g->moves = 0;
}

void joint_link(zgluearea* area, zgluearea* partner, const ztransform_tag& xf)
{
    area->partner = partner;
    partner->partner = area;
    area->partner_design = partner->design;
    partner->partner_design = area->design;
    area->attached = 1;
    partner->attached = 1;
    area->state = 1;
    partner->state = 1;
    area->to_partner = xf;
    xform_invert(xf, &partner->to_partner);
}

zlinknode* links_append(zfoldmodel* model, zfolddesign* design, zfold* fold)
{
    zlinknode* node = linknode_new(design, fold);
    zlinknode** at = &model->links;
    while (*at) at = &(*at)->next;
    *at = node;
    return node;
}

void links_release(zdoc_tag* doc)
{
    if (glue_joint_hooks.links_release)
        glue_joint_hooks.links_release(doc, &doc->fold->links);
    else
        linknodelist_free(&doc->fold->links);
}

}  // namespace

zgluearea* glue_partner_find(zdoc_tag* doc, zgluearea* area, ztransform_tag* xf)
{
    if (!area || !area->design) return nullptr;
    const zcoord3 ref = reference_3d(area);
    zgluearea* best = nullptr;
    float best_d = far_distance;
    search_design(area->design, area, ref, &best, &best_d, xf);
    if (best || !doc || !doc->fold) return best;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next)
        if (d != area->design && d->invisible == area->design->invisible)
            search_design(d, area, ref, &best, &best_d, xf);
    return best;
}

int32_t glue_area_attach(zdoc_tag* doc, zgluearea* area, int32_t close, int32_t mode)
{
    if (!area) return 0;
    ztransform_tag xf{};
    zgluearea* partner = glue_partner_find(doc, area, &xf);
    if (!partner) {
        const int status = glue_area_attach_nearest(doc, false, area);
        return status ? status : 3;
    }
    joint_link(area, partner, xf);
    glue_side_choose(doc, area, mode);
    if (mode == 2) return GLUE_JOINT_DONE;
    return glue_joint_fold(doc, area, close, mode);
}

int32_t glue_areas_attach_pending(zdoc_tag* doc, zfolddesign* first)
{
    // The chain is searched afresh for every area: closing a joint rebuilds
    // designs, and a rebuild may renew the glue areas of copies.
    constexpr int rounds_max = 10000;
    for (int round = 0; round < rounds_max; round++) {
        zgluearea* area = nullptr;
        for (zfolddesign* d = first; d && !area; d = d->next)
            for (zgluearea* g = d->glue_areas; g && !area; g = g->next)
                if (g->pending == 1 && !g->attached) area = g;
        if (!area) break;
        area->pending = 0;
        ztransform_tag xf{};
        zgluearea* partner = glue_partner_find(doc, area, &xf);
        if (!partner) {
            glue_area_attach_nearest(doc, false, area);
            continue;
        }
        // Only the area handled here leaves the waiting state; its partner
        // keeps its own mark.
        joint_link(area, partner, xf);
        glue_side_choose(doc, area, 0);
        glue_joint_fold(doc, area, 1, 0);
    }
    return 0;
}

void glue_side_choose(zdoc_tag* doc, zgluearea* area, int32_t mode)
{
    zgluearea* partner = area ? area->partner : nullptr;
    if (!partner) return;
    zfolddesign* designs[2] = {area->design, partner->design};
    zfolddesign* sources[joint_sources_max];
    const int nsources = sources_collect(designs, 2, sources);
    sources_clear(doc, sources, nsources);
    zgluearea* moving = area;
    zgluearea* still = partner;
    if (area->hinge && partner->hinge) {
        if (hinge_to_contour(partner) < hinge_to_contour(area)) std::swap(moving, still);
    } else if (!area->hinge && !partner->hinge) {
        const double a = area->face ? path_signed_area(area->face->outline) : 0.0;
        const double b = partner->face ? path_signed_area(partner->face->outline) : 0.0;
        if (b < a) std::swap(moving, still);
    } else if (!area->hinge) {
        std::swap(moving, still);
    }
    if (moving->hinge) {
        moving->glue_fold = glue_fold_make(moving);
        still->glue_fold = nullptr;
        // A drawn glue area takes its panel's longest fold as its hinge on
        // either side. Once the flap moves, the side it lands on hangs at no
        // fold of the joint: the loop search and the linkage would otherwise
        // take that panel's own fold for a second glued hinge, split the
        // glued pair into two faces and find no loop to close.
        still->hinge = nullptr;
    }
    moving->moves = 1;
    still->moves = 0;
    if (mode != 2) sources_rebuild(doc, sources, nsources, all_sources(designs, 2));
}

int folds_move_by_face(zfolddesign* design, zface* face, zfold** folds, zfold** to, zfold** to_other)
{
    if (!design || !face || !folds || !to) return 0;
    int moved = 0;
    for (zfold* f = *folds; f;) {
        zfold* next = f->next;
        zfold** dest = nullptr;
        if (f->no_bend_mesh != 1) {
            if (f->face1 == face || f->face2 == face) {
                dest = to;
            } else {
                for (zfoldgroup* g = design->fold_groups; g && !dest; g = g->next)
                    if (g->kind == 4 && g->nfolds >= 2 && g->folds[1] == f && g->folds[0] &&
                        (g->folds[0]->face1 == face || g->folds[0]->face2 == face))
                        dest = to_other ? to_other : to;
                for (zgluearea* g = design->glue_areas; g && !dest; g = g->next)
                    if (g->face == face && g->attached && g->partner && g->partner->face &&
                        (g->partner->face == f->face1 || g->partner->face == f->face2))
                        dest = to;
            }
        }
        if (dest && fold_move_to_list(f, folds, dest)) moved++;
        f = next;
    }
    return moved;
}

void foldgroups_sort(zfoldgroup** groups, int n)
{
    auto share = [](const zfoldgroup* a, const zfoldgroup* b) {
        for (int i = 0; i < a->nfolds && i < foldgroup_max_folds; i++)
            for (int k = 0; a->folds[i] && k < b->nfolds && k < foldgroup_max_folds; k++)
                if (a->folds[i] == b->folds[k]) return true;
        return false;
    };
    for (int i = 1; i < n; i++) {
        if (share(groups[i - 1], groups[i])) continue;
        for (int j = i + 1; j < n; j++)
            if (share(groups[i - 1], groups[j])) {
                zfoldgroup* g = groups[j];
                for (int k = j; k > i; k--) groups[k] = groups[k - 1];
                groups[i] = g;
                break;
            }
    }
}

int glue_joint_groups(zdoc_tag* doc, zfolddesign* design, zfolddesign* other, zfold* folds, zfoldgroup** out,
                      int max)
{
    (void)doc;
    if (!design) return 0;
    if (!other) other = design;
    zfoldgroup* tail_d = group_tail(design);
    zfoldgroup* tail_o = other != design ? group_tail(other) : nullptr;
    zfold* walk = folds;
    zfold* prev = nullptr;
    for (zfold* cur = walk; cur; prev = cur, cur = cur->next) {
        zfolddesign* fd = fold_owner(design, other, cur);
        zface* a = far_face(design, other, cur, cur->face1);
        zface* b = far_face(design, other, cur, cur->face2);
        // A fold without a bend mesh, or without two distinct faces, ends
        // the walk (a meshless fold can be here as a pair's partner).
        if (cur->no_bend_mesh == 1 || !a || !b || a == b) break;
        if (b->visited && !a->visited) std::swap(a, b);
        zfold* pair = fold_group_partner(fd, fd == design ? other : design, cur);
        if (a->visited && b->visited) {
            // The folds walked before this one, cut off from the rest for
            // the loop search.
            if (prev) prev->next = nullptr;
            folddesign_loop_groups(fd, cur, prev ? walk : nullptr);
            if (prev) prev->next = cur;
            continue;
        }
        a->visited = 1;
        b->visited = 1;
        for (zface* x : {a, b})
            if (zfolddesign* xd = face_owner(design, other, x)) folds_move_by_face(xd, x, &xd->folds, &walk, nullptr);
        if (pair && pair != cur) {
            zfolddesign* pd = fold_owner(design, other, pair);
            fold_move_to_list(pair, &pd->folds, &walk);
        }
    }
    int n = groups_after(design, tail_d, out, 0, max);
    if (other != design) n = groups_after(other, tail_o, out, n, max);
    foldgroups_sort(out, n < max ? n : max);
    folddesign_folds_from_worklist(design);
    if (other != design) folddesign_folds_from_worklist(other);
    return n;
}

void group_angles_restore(zdoc_tag* doc, const float* angles, zfoldgroup* group)
{
    (void)doc;
    if (!group || !angles) return;
    for (int i = 0; i < group->nfolds && i < foldgroup_max_folds; i++) {
        zfold* f = group->folds[i];
        if (!f) continue;
        f->bend_angle = angles[i];
        // A fold of a pair or triple takes its group along from the saved
        // angle. The saved angle is the fold's own (already the half of a
        // shared bend for a pair, or for a side fold of a triple), so the
        // group is set from that fold (group_angle_from_fold) rather than by
        // sharing the saved angle out as a whole bend (group_set_angle):
        // that would halve it again and leave the fold at another angle than
        // it had before the joint was tried.
        if (zfoldgroup* pair = fold_group_find(f->design, f)) group_angle_from_fold(pair, f);
    }
}

int32_t glue_joint_fold(zdoc_tag* doc, zgluearea* area, int32_t close, int32_t mode)
{
    if (!doc || !doc->fold || !area || !area->attached || !area->partner) return GLUE_JOINT_DONE;
    zgluearea* moving = area->partner->moves ? area->partner : area;
    zgluearea* still = moving->partner;
    zfolddesign* d = moving->design;
    zfolddesign* o = still->design;
    zfold* hinge = moving->hinge ? moving->hinge : still->hinge;
    if (!d || !o || !moving->face || !still->face) return GLUE_JOINT_DONE;

    for (zfolddesign* design : {d, o}) {
        worklist_sync(design);
        for (zface* f = design->faces; f; f = f->next) f->visited = 0;
    }
    moving->face->visited = 1;
    still->face->visited = 1;

    // Groups either side listed before the walk; the walk's own are new.
    zfoldgroup* before[2][glue_area_max_groups] = {};
    int before_count[2] = {};
    for (int k = 0; k < 2; k++) {
        zgluearea* g = k == 0 ? moving : still;
        for (int i = 0; i < g->ngroups && i < glue_area_max_groups; i++) before[k][before_count[k]++] = g->groups[i];
    }
    zfold* walk = nullptr;
    folds_move_by_face(d, moving->face, &d->folds, &walk, nullptr);
    folds_move_by_face(o, still->face, &o->folds, &walk, nullptr);
    constexpr int made_max = 64;
    zfoldgroup* made[made_max];
    const int nmade = glue_joint_groups(doc, d, o, walk, made, made_max);
    bool full = nmade > made_max;
    for (int k = 0; k < 2 && !full; k++) {
        int recorded = before_count[k];
        for (int i = 0; i < nmade; i++)
            if (!group_listed(before[k], before_count[k], made[i])) recorded++;
        full = recorded > glue_area_max_groups;
    }
    if (full) {
        // A side records six groups: a joint that needs more is undone as
        // one the planner could not close (no angle has moved yet). The
        // walk's groups go first; the sides then list what they listed before.
        zfolddesign* designs[2] = {d, o};
        groups_unlink_release(designs, d == o ? 1 : 2, made, nmade < made_max ? nmade : made_max);
        for (int k = 0; k < 2; k++) {
            zgluearea* g = k == 0 ? moving : still;
            g->ngroups = before_count[k];
            for (int i = 0; i < before_count[k]; i++) g->groups[i] = before[k][i];
        }
        glue_joint_release(doc, moving, nullptr);
        return GLUE_JOINT_FAILED;
    }
    // Both sides list the new groups, so that the joint can be released
    // from either of them and each side's count says whether it is closed.
    zfoldgroup* joint = nullptr;
    for (int i = 0; i < nmade; i++) {
        groups_add_unique(made[i], moving);
        groups_add_unique(made[i], still);
        if (made[i]->kind == 2 || made[i]->kind == 7) joint = made[i];
    }
    zfold* fold = nullptr;
    for (int i = 0; joint && i < joint->nfolds && i < foldgroup_max_folds; i++)
        if (hinge && joint->folds[i] == hinge) fold = joint->folds[(i + 2) % 4];
    folddesign_folds_from_worklist(d);
    if (o != d) folddesign_folds_from_worklist(o);
    if (!close) return GLUE_JOINT_DONE;

    links_append(doc->fold, d, fold);
    int32_t status = GLUE_JOINT_DONE;
    if (fold) {
        const float signed_angle = fold_signed_angle(fold, fold->bend_angle);
        float degrees = signed_angle / degrees_per_radian_inverse;
        if (mode == 1 && joint->kind == 2) degrees = signed_angle >= 0 ? 90.0f : -90.0f;
        float saved[foldgroup_max_folds] = {};
        for (int i = 0; i < joint->nfolds && i < foldgroup_max_folds; i++)
            saved[i] = joint->folds[i] ? joint->folds[i]->bend_angle : 0.0f;
        zfoldplan plan{};
        const int planned = foldall_plan(doc, mode == 1 ? 1 : 0, degrees, &plan);
        if (planned == 2) {
            group_angles_restore(doc, saved, joint);
            glue_joint_release(doc, moving, fold);
            status = GLUE_JOINT_FAILED;
        } else if (planned == 1) {
            foldplan_apply_free_folds(doc, &plan);
        }
        foldall_plan_free(&plan);
        foldmodel_refresh(doc, true);
        // A joint the planner could not close has just been released (and
        // its groups freed): it is not repeated on the copies, which would
        // attach their areas to a joint that no longer exists.
        if (status == GLUE_JOINT_DONE) glue_joint_copies(doc, d, moving, joint);
    } else if (d == o) {
        glue_joint_release(doc, moving, nullptr);
        status = GLUE_JOINT_OPEN;
    } else {
        foldmodel_refresh(doc, false);
    }
    links_release(doc);
    return status;
}

int32_t glue_joint_copies(zdoc_tag* doc, zfolddesign* design, zgluearea* area, zfoldgroup* group)
{
    if (!doc || !doc->fold || !design || !area || !group) return 0;
    for (int i = 0; i < group->nfolds && i < foldgroup_max_folds; i++) {
        const zfold* f = group->folds[i];
        if (!f || !(work_holds(design, f) || chain_holds(design->glue_folds, f))) return 0;
    }
    zfolddesign* source = source_of(design);
    bool made = false;
    for (zfolddesign* e = doc->fold->designs; e; e = e->next) {
        if (e == design || source_of(e) != source) continue;
        zgluearea* g = glue_area_nearest(e, area);
        if (!g || !names_match(g, area)) continue;
        if (!g->attached) {
            // Attached without closing; the copy's own rebuild waits for the
            // one of the source below.
            ztransform_tag xf{};
            zgluearea* partner = glue_partner_find(doc, g, &xf);
            if (!partner) continue;
            joint_link(g, partner, xf);
            glue_side_choose(doc, g, 2);
            glue_joint_fold(doc, g, 0, 0);
        }
        zface* faces[foldgroup_max_faces] = {};
        const int nfaces = group->nfaces < foldgroup_max_faces ? group->nfaces : foldgroup_max_faces;
        bool matched = true;
        for (int k = 0; k < nfaces && matched; k++) matched = (faces[k] = face_counterpart(group->faces[k], e->faces));
        zfoldgroup* copy = matched ? fold_group_find_by_faces(e, faces, nfaces) : nullptr;
        if (!copy) continue;
        zfolddesign* hinge_design = g->partner && g->partner->design ? g->partner->design : e;
        for (int i = 0; i < group->nfolds && i < copy->nfolds && i < foldgroup_max_folds; i++) {
            const zfold* f = group->folds[i];
            const bool glue = chain_holds(design->glue_folds, f);
            zfold* c = fold_match_in(e, !glue, glue, f);
            if (!c) continue;
            copy->folds[i] = c;
            c->bend_angle = f->bend_angle;
            c->angle_f = f->angle_f;
            c->angle_s = f->angle_s;
            if (f->linked_fold)
                if (zfold* s = fold_match_in(hinge_design, true, false, f->linked_fold)) c->linked_fold = s;
        }
        if (glue_joint_hooks.mesh_release) glue_joint_hooks.mesh_release(doc, e, false);
        made = true;
    }
    if (made) {
        zfolddesign* sources[joint_sources_max];
        const int n = sources_collect(&design, 1, sources);
        sources_clear(doc, sources, n);
        sources_rebuild(doc, sources, n, false);
    }
    return 0;
}

void glue_joint_release_folds(zfolddesign** designs, int count, zgluearea* area)
{
    if (!designs || !area) return;
    zgluearea* partner = area->partner;
    const zfold* hinges[2] = {area->hinge, partner ? partner->hinge : nullptr};
    for (int k = 0; k < count; k++) {
        if (!designs[k]) continue;
        for (zfold** at = &designs[k]->glue_folds; *at;) {
            zfold* f = *at;
            if (!f->linked_fold || (f->linked_fold != hinges[0] && f->linked_fold != hinges[1])) {
                at = &f->next;
                continue;
            }
            *at = f->next;
            f->next = nullptr;
            for (int j = 0; j < count; j++)
                for (zgluearea* g = designs[j] ? designs[j]->glue_areas : nullptr; g; g = g->next)
                    if (g->glue_fold == f) g->glue_fold = nullptr;
            for (zgluearea* g : {area, partner})
                if (g && g->glue_fold == f) g->glue_fold = nullptr;
            fold_free(&f);
        }
    }
    zfoldgroup* groups[2 * glue_area_max_groups];
    int n = 0;
    for (zgluearea* g : {area, partner})
        for (int i = 0; g && i < g->ngroups && i < glue_area_max_groups; i++)
            if (!group_listed(groups, n, g->groups[i])) groups[n++] = g->groups[i];
    area->ngroups = 0;
    if (partner) partner->ngroups = 0;
    groups_unlink_release(designs, count, groups, n);
}

// Both sides of the joint are detached (attached, partner and moves
// cleared), not only the area's attached mark: a partner left attached could
// never be found again by a partner search, so a released joint could not be
// made anew.
void glue_joint_release(zdoc_tag* doc, zgluearea* area, zfold* fold)
{
    (void)fold;
    if (!area || !area->attached) return;
    zgluearea* partner = area->partner;
    zfolddesign* designs[2] = {area->design, partner && partner->design != area->design ? partner->design : nullptr};
    const int ndesigns = designs[1] ? 2 : 1;
    zfolddesign* sources[joint_sources_max];
    const int nsources = sources_collect(designs, ndesigns, sources);
    sources_clear(doc, sources, nsources);
    const bool had_groups = area->ngroups > 0 || (partner && partner->ngroups > 0);
    glue_joint_release_folds(designs, ndesigns, area);
    joint_detach(area);
    joint_detach(partner);
    if (doc && doc->fold && area->design)
        for (zfolddesign* e = doc->fold->designs; e; e = e->next) {
            if (e == area->design || source_of(e) != source_of(area->design)) continue;
            zgluearea* g = glue_area_nearest(e, area);
            if (!g || !g->attached) continue;
            zgluearea* p = g->partner;
            zfolddesign* copy_designs[2] = {e, p && p->design && p->design != e ? p->design : nullptr};
            glue_joint_release_folds(copy_designs, copy_designs[1] ? 2 : 1, g);
            joint_detach(g);
            joint_detach(p);
        }
    sources_rebuild(doc, sources, nsources, false);
    if (had_groups && doc && doc->fold) foldmodel_build_all_meshes(doc);
}

zface* face_counterpart(const zface* face, zface* faces)
{
    if (!face || !face->outline) return nullptr;
    zsize_tag b{};
    itemlist_extent(face->outline, &b);
    const float cx = 0.5f * (b.xmin + b.xmax), cy = 0.5f * (b.ymin + b.ymax);
    zface* best = nullptr;
    float best_d = counterpart_reach;
    for (zface* f = faces; f; f = f->next) {
        if (!f->outline) continue;
        zsize_tag o{};
        itemlist_extent(f->outline, &o);
        const float d = std::hypot(0.5f * (o.xmin + o.xmax) - cx, 0.5f * (o.ymin + o.ymax) - cy);
        if (d < best_d) {
            best_d = d;
            best = f;
        }
    }
    return best;
}

zfold* glue_fold_make(zgluearea* area)
{
    zgluearea* partner = area ? area->partner : nullptr;
    if (!partner || !area->hinge || !partner->design || !partner->face) return nullptr;
    zfolddesign* pd = partner->design;
    zfold* hinge = area->hinge;
    for (zfold* g = pd->glue_folds; g; g = g->next)
        if (g->linked_fold == hinge) {
            g->derived = 1;
            return g;
        }
    const ztransform_tag& t = area->to_partner;
    zcoord_tag mid{};
    xform_apply_point(hinge->mid.x, hinge->mid.y, &t, &mid);
    const zcoord_tag dir{t.a * hinge->dir.x + t.b * hinge->dir.y, t.c * hinge->dir.x + t.d * hinge->dir.y};
    const float reach = 2.0f * pd->caliper + 5.0f;
    for (const zfold* f = pd->folds; f; f = f->next) {
        if (f->face1 != partner->face && f->face2 != partner->face) continue;
        if (itemlist_min_dist(&mid, f->line_item) < reach && std::fabs(f->dir.x * dir.x + f->dir.y * dir.y) > parallel_dot)
            return nullptr;
    }
    if (itemlist_min_dist(&mid, partner->face->outline) >= reach && partner->face->tree &&
        itemtree_locate_point_tol(&mid, partner->face->tree, geom_tol) != LOCATE_OUTSIDE)
        return nullptr;

    zfold* g = fold_new();
    g->line_item = itemlist_copy(hinge->line_item);
    itemlist_transform(&t, g->line_item);
    zitem* last = g->line_item;
    while (last && last->link) last = last->link;
    if (g->line_item) {
        g->end1 = item_start_point_val(g->line_item);
        g->end2 = item_end_point_val(last);
    }
    const float dx = g->end2.x - g->end1.x, dy = g->end2.y - g->end1.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    g->dir = len > 0 ? zcoord_tag{dx / len, dy / len} : zcoord_tag{0, 0};
    g->mid = mid;
    g->other_design = area->design;
    g->design = pd;
    g->face1 = partner->face;
    g->linked_fold = hinge;
    g->bend_angle = hinge->bend_angle;
    g->angle_f = hinge->angle_f;
    g->angle_s = hinge->angle_s;
    g->edge_kind = hinge->edge_kind;
    g->reversed = hinge->reversed;
    g->glue_kind = hinge->glue_kind;
    g->derived = 1;
    matrix3x4_identity(&g->hinge_frame);
    fold_append(g, &pd->glue_folds);
    return g;
}

void solid_bounds(zsolid* solid)
{
    if (!solid) return;
    float lo[3] = {empty_lo, empty_lo, empty_lo}, hi[3] = {empty_hi, empty_hi, empty_hi};
    auto add = [](const float* p, float* l, float* h) {
        for (int k = 0; k < 3; k++) {
            if (p[k] < l[k]) l[k] = p[k];
            if (p[k] > h[k]) h[k] = p[k];
        }
    };
    auto finish = [](const float* l, const float* h, float* centre, float* radius) {
        double s = 0;
        for (int k = 0; k < 3; k++) {
            centre[k] = 0.5f * (l[k] + h[k]);
            const double e = static_cast<double>(h[k]) - l[k];
            s += e * e;
        }
        *radius = static_cast<float>(0.5 * std::sqrt(s));
    };
    if (solid->points && solid->npoints > 0) {
        for (int i = 0; i < solid->npoints; i++) add(&solid->points[i].x, lo, hi);
    } else {
        for (zsolidmesh* m = solid->meshes; m; m = m->next) {
            float ml[3] = {empty_lo, empty_lo, empty_lo}, mh[3] = {empty_hi, empty_hi, empty_hi};
            for (int i = 0; m->vertices && i < m->nvertices; i++) add(m->vertices + 3 * i, ml, mh);
            finish(ml, mh, m->centre, &m->radius);
            if (ml[0] <= mh[0]) {
                add(ml, lo, hi);
                add(mh, lo, hi);
            }
        }
    }
    finish(lo, hi, solid->centre, &solid->radius);
}

int32_t linked_design_add(zdoc_tag* doc, zfolddesign* design, zface* face, bool refresh)
{
    if (!doc || !doc->fold || !design) return 0;
    zfoldmodel* model = doc->fold;
    int32_t place = 0;
    for (int i = 0; i < model->nlinked_designs; i++)
        if (model->linked_designs[i] == design) return 0;
    if (model->nlinked_designs >= 4) return 0;
    design->main_face = face;
    model->linked_designs[model->nlinked_designs++] = design;
    place = model->nlinked_designs;
    if (!refresh) return place;
    for (zfold* f = design->folds; f && face; f = f->next)
        if (f->face1 == face || f->face2 == face) fold_faces_outline_rebuild(doc, design, f);
    return face && face->outline ? 1 : 0;
}

int32_t linked_designs_add_flat_faces(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return 0;
    int32_t n = 0;
    for (zface* f = design->faces; f; f = f->next) {
        const bool flat = !f->outline || std::fabs(path_signed_area(f->outline)) <
                                             flat_face_ratio * itemlist_length(f->outline);
        if (!flat) continue;
        linked_design_add(doc, design, f, true);
        n++;
    }
    return n;
}
