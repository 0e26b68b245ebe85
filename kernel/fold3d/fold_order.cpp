// The fold order of a folded design. The walk runs breadth-first from the
// base face over the hinge folds; each hinge is turned so that its first face
// is the face the walk came from, which lets the face placing walk the fold
// chain in order and always find a hinge's first face already placed.

#include "kernel/fold3d/fold_order.h"

#include <cmath>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/collinear_sets.h"
#include "kernel/fold3d/fold_bundles.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_group_completion.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// Straight distance between the two ends, whatever line_item holds; every length limit in the fold
// walk is measured this way.
float fold_span(const zfold* f)
{
    return static_cast<float>(std::hypot(static_cast<double>(f->end2.x - f->end1.x),
                                         static_cast<double>(f->end2.y - f->end1.y)));
}

// The last fold of the chain (null for an empty chain).
zfold* chain_last(zfold* chain)
{
    while (chain && chain->next) chain = chain->next;
    return chain;
}

// Hangs on the whole chain, not just its first fold, so a single fold must have its next cleared
// first. A null chain changes nothing.
void chain_append(zfold** to, zfold* chain)
{
    if (!chain) return;
    zfold* last = chain_last(*to);
    if (last)
        last->next = chain;
    else
        *to = chain;
}

void faces_clear_visited(zfolddesign* design)
{
    for (zface* f = design->faces; f; f = f->next) f->visited = 0;
}

// The work chain in the order of the fold chain, nfolds its length.
void worklist_from_folds(zfolddesign* design)
{
    folddesign_worklist_reset(design);
}

// A fold that is not in the work chain drops out of the fold chain here, so nfolds is counted
// afresh.
void folds_from_worklist(zfolddesign* design)
{
    folddesign_folds_from_worklist(design);
    int16_t n = 0;
    for (zfold* f = design->folds; f; f = f->next) n++;
    design->nfolds = n;
}

}  // namespace

// Turns only the direction: ends (0,0), (10,0) with dir (1,0) become (10,0), (0,0) with dir
// (-1,0). The faces keep their slots, unlike in fold_swap_sides, so a caller that wants them
// exchanged must do it itself.
void fold_reverse(zfold* fold)
{
    std::swap(fold->end1, fold->end2);
    fold->dir.x = -fold->dir.x;
    fold->dir.y = -fold->dir.y;
    fold->angle_f = -fold->angle_f;
    chain_reverse(&fold->line_item);
    chain_reverse(&fold->items2);
}

// Returns false and leaves both chains alone when the fold is not in the source chain. The order
// of the folds left behind is kept.
bool fold_move_to_list(zfold* fold, zfold** from, zfold** to)
{
    for (zfold** at = from; *at; at = &(*at)->next)
        if (*at == fold) {
            *at = fold->next;
            // Without this the rest of the source chain would be carried over with the fold.
            fold->next = nullptr;
            chain_append(to, fold);
            return true;
        }
    return false;
}

// Stable split by length: with caliper 0.5 the limit is 4, so spans 10, 3, 4, 2 become 10, 4, 3,
// 2. If no fold is long enough, keep_tail still points at keep and the list is simply the short
// ones.
void foldlist_short_last(const zfolddesign* design, zfold** list)
{
    const float limit = 2.0f * design->caliper + 3.0f;
    zfold* keep = nullptr;
    zfold* shorts = nullptr;
    zfold** keep_tail = &keep;
    zfold** short_tail = &shorts;
    for (zfold* f = *list; f;) {
        zfold* next = f->next;
        f->next = nullptr;
        if (fold_span(f) < limit) {
            *short_tail = f;
            short_tail = &f->next;
        } else {
            *keep_tail = f;
            keep_tail = &f->next;
        }
        f = next;
    }
    *keep_tail = shorts;
    *list = keep;
}

// The highest rank among the groups holding the fold, -1 when it is in none. The table is indexed
// by group kind, so a fold in a kind-1 and a kind-3 group gets 8, the larger of 4 and 8.
int fold_group_priority(const zfolddesign* design, const zfold* fold)
{
    static const int priority[6] = {9, 4, 5, 8, 7, 6};
    int best = -1;
    for (const zfoldgroup* g = design->fold_groups; g; g = g->next) {
        if (g->kind < 0 || g->kind > 5) continue;
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) {
            if (g->folds[i] != fold) continue;
            int p = priority[g->kind];
            // Only slot 0 of a kind-5 group ranks 6; the other slots rank level with kind 4.
            if (g->kind == 5 && i != 0) p = 7;
            if (p > best) best = p;
        }
    }
    return best;
}

// Bubble sort on the links, highest priority first. Priorities 5, 9, -1, 9 become 9, 5, 9, -1
// after one pass and 9, 9, 5, -1 after the next; a last pass without swaps ends it.
void foldlist_sort_by_group(const zfolddesign* design, zfold** list)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (zfold** at = list; *at && (*at)->next; at = &(*at)->next) {
            zfold* a = *at;
            zfold* b = a->next;
            // The strict comparison keeps folds of equal priority in their order and lets the loop
            // end.
            if (fold_group_priority(design, b) > fold_group_priority(design, a)) {
                a->next = b->next;
                b->next = a;
                *at = b;
                swapped = true;
            }
        }
    }
}

// Moves the undecided folds (hinge_state 0) at the face from the chain to the queue, swapping
// sides where needed so that face1 is this face. Folds with another state stay in the chain.
void folds_take_at_face(zfolddesign* design, int decide, zface* face, zfold** chain, zfold** queue)
{
    zfold* taken = nullptr;
    for (zfold* f = *chain; f;) {
        // Read before the move, which clears the fold's next.
        zfold* next = f->next;
        if (f->hinge_state == 0) {
            if (f->face1 == face) {
                fold_move_to_list(f, chain, &taken);
            } else if (f->face2 == face) {
                fold_swap_sides(f);
                fold_move_to_list(f, chain, &taken);
            }
        }
        f = next;
    }
    if (decide == 2 && taken && taken->next && design->fold_groups) foldlist_sort_by_group(design, &taken);
    chain_append(queue, taken);
    // Works on the whole queue, so a short fold waiting from an earlier face also falls behind the
    // long ones just taken.
    foldlist_short_last(design, queue);
}

// Takes out the folds that have a preset angle but lack a face, so that the first walk does not
// meet them. The caller has to append the returned chain again, or the design loses these folds.
zfold* folddesign_take_edge_folds(zfolddesign* design)
{
    zfold* edge = nullptr;
    for (zfold* f = design->folds; f;) {
        zfold* next = f->next;
        if (std::fabs(f->preset) > 1e-5f && (!f->face1 || !f->face2)) {
            if (!f->face1) {
                // Turning the direction while the face moves to face1 keeps face1 on the left of
                // dir, the side fold_needs_turning checks for.
                fold_reverse(f);
                f->face1 = f->face2;
                f->face2 = nullptr;
            }
            fold_move_to_list(f, &design->folds, &edge);
            design->has_edge_folds = 1;
        }
        f = next;
    }
    return edge;
}

// Takes folds from the head of the queue until it is empty. State 0 means the fold is a hinge that
// places its face2, whose own folds then join the queue. A fold leaves design->folds when queued,
// so it is queued once at most. With decide 0 the states stay as found; folds never reached stay
// in design->folds.
void folddesign_walk_folds(zdoc_tag* doc, zfolddesign* design, int mode, int decide, zfold** queue)
{
    zfold* out = nullptr;
    int group_folds = 0;
    while (*queue) {
        zfold* f = *queue;
        design->order_built = 1;
        if (decide != 0) {
            if (!f->face1 || !f->face2 || f->no_hinge == 1 || f->face1 == f->face2) {
                f->hinge_state = 1;
            } else if (f->face2->visited) {
                // The face was already reached another way, so this fold closes a loop and may not
                // place it again. It gets state 2 for a glue mechanism, else 1 plus the result of
                // the loop group search; locked states are left as they are.
                if (!design->states_locked) {
                    if (glue_mechanism_role(design, 2, f) != 0) {
                        f->hinge_state = 2;
                    } else {
                        // The out chain holds the folds walked so far, without this one, which is
                        // moved there only after its state is set.
                        const int r = folddesign_loop_groups(design, f, out);
                        f->hinge_state = static_cast<int16_t>(1 + r);
                        if (r) group_folds++;
                    }
                }
            } else if (fold_span(f) < 1.5f) {
                // Too short to carry a face; face2 stays unvisited and can still be reached over
                // another fold.
                f->hinge_state = 1;
            }
        }
        fold_move_to_list(f, queue, &out);
        if (f->hinge_state == 0) {
            f->face2->visited = 1;
            folds_take_at_face(design, decide, f->face2, &design->folds, queue);
        }
    }
    if (mode == 2) {
        folddesign_strip_groups(design);
        if (group_folds > 0) {
            foldgroups_arrange(design->fold_groups);
            folddesign_settle_tubes(doc, design);
            foldgroups_sync_angles(design);
        }
        folddesign_parallel_groups(design);
        foldgroups_copy_triangles(design);
    }
    chain_append(&design->walk_output, out);
}

// Kinds below 2 stand for themselves. Others get the kind 1 or 3 fold whose merged_line is nearest
// to their midpoint, the first one on a tie, or themselves if there is none. Candidates come from
// the work chain, so that must be built beforehand.
zfold* fold_nearest_main(const zfolddesign* design, zfold* fold)
{
    if (fold->fold_kind < 2) return fold;
    zfold* best = fold;
    float dist = 1e10f;
    for (zfold* f = design->fold_work; f; f = f->work_next) {
        if (f->fold_kind != 1 && f->fold_kind != 3) continue;
        const float d = itemlist_min_dist(&fold->mid, f->merged_line);
        if (d < dist) {
            dist = d;
            best = f;
        }
    }
    return best;
}

// Folds sharing a nearest main fold act together: if one of them has a state other than 1, those
// with state 1 become hinges. States 1, 0, 1 turn into 0, 0, 0, while 1, 1, 1 stays.
void folddesign_spread_hinges(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->fold_kind <= 0 || f->hinge_state != 1) continue;
        zfold* m = f->fold_kind == 1 ? f : fold_nearest_main(design, f);
        bool any_hinge = false;
        for (zfold* g = design->folds; g && !any_hinge; g = g->next)
            if (fold_nearest_main(design, g) == m && g->hinge_state != 1) any_hinge = true;
        if (!any_hinge) continue;
        for (zfold* g = design->folds; g; g = g->next)
            if (fold_nearest_main(design, g) == m && g->hinge_state == 1) g->hinge_state = 0;
    }
}

// Looks for kind-1 faces with exactly two kind-1 folds a and b, then for kind-2 faces whose kind-2
// folds lie nearest to a (x) or b (y). Returns 1 only when some x was found; a y alone changes
// kinds but not the result.
int folddesign_mark_bridged_faces(zfolddesign* design)
{
    int result = 0;
    for (zface* p = design->faces; p; p = p->next) {
        if (p->kind != 1) continue;
        zfold* a = nullptr;
        zfold* b = nullptr;
        int n = 0;
        for (zfold* f = design->folds; f; f = f->next)
            if (f->fold_kind == 1 && (f->face1 == p || f->face2 == p)) {
                if (n == 0) a = f;
                if (n == 1) b = f;
                n++;
            }
        if (n != 2) continue;
        p->kind = 3;
        for (zface* q = design->faces; q; q = q->next) {
            if (q->kind != 2) continue;
            zfold* x = nullptr;
            zfold* y = nullptr;
            for (zfold* f = design->folds; f; f = f->next) {
                if (f->fold_kind != 2 || (f->face1 != q && f->face2 != q)) continue;
                zfold* m = fold_nearest_main(design, f);
                if (m == a)
                    x = f;
                else if (m == b)
                    y = f;
            }
            if (x) {
                // Kind 3 still counts as a main fold in fold_nearest_main, but a later kind-1 face
                // no longer counts this fold among its two.
                a->fold_kind = 3;
                if (y) q->kind = 4;
                x->hinge_state = 1;
                x->no_hinge = 1;
                x->fold_kind = 4;
                result = 1;
            }
            if (y) {
                b->fold_kind = 3;
                y->fold_kind = 4;
            }
        }
    }
    return result;
}

// Lets the second walk decide these folds anew. It must run before the states are reset from
// no_hinge, or the folds blocked by folddesign_mark_bridged_faces would start as state 1.
void folds_unlock_kind34(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next)
        if (f->fold_kind == 3 || f->fold_kind == 4) {
            f->hinge_state = 0;
            f->no_hinge = 0;
        }
}

// Only direct neighbours with positive types are compared: types 2, 3 set the flag, 2, 0, 3 do
// not. The flag is never cleared here.
void folds_mark_mixed_rules(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next)
        for (const zitem* it = f->line_item; it && it->link; it = it->link)
            if (it->type > 0 && it->link->type > 0 && it->type != it->link->type) f->mixed_types = 1;
}

// Leaves the fold chain as walked folds, then unreached ones, then edge folds, and the work chain
// in the same order. Mode 2 also merges and straightens folds first and may walk a second time. A
// null face gives number -1 and no walk.
void folddesign_set_base_face(zdoc_tag* doc, zfolddesign* design, zface* face, int mode)
{
    if (!design) return;
    faces_clear_visited(design);
    if (face) face->visited = 1;
    design->base_face = face;
    design->base_face_number = face ? folddesign_face_index(design, face) : -1;
    if (mode == 2) {
        folddesign_merge_parallel_folds(doc, design);
        folds_from_worklist(design);
        folds_straighten(design, 1);
        worklist_from_folds(design);
        folddesign_collinear_sets(design);
        folds_mark_mixed_rules(design);
    }
    zfold* edge = folddesign_take_edge_folds(design);
    zfold* queue = nullptr;
    if (face) folds_take_at_face(design, 0, face, &design->folds, &queue);
    if (!queue) {
        chain_append(&design->folds, edge);
        worklist_from_folds(design);
        return;
    }
    const int decide = mode == 2 ? 1 : 0;
    folddesign_walk_folds(doc, design, mode, decide, &queue);
    zfold* rest = design->folds;
    design->folds = design->walk_output;
    // The walk appends to walk_output, so a chain left here would be joined to the second walk's
    // result.
    design->walk_output = nullptr;
    chain_append(&design->folds, rest);
    chain_append(&design->folds, edge);
    if (mode == 2) {
        design->order_rebuilt = 1;
        folddesign_spread_hinges(design);
        int r = folddesign_mark_bridged_faces(design);
        if (design->fold_groups) r = 1;
        // Bridged faces or any fold group call for a second walk, in which decide 2 queues the
        // folds of each face by group priority.
        if (r == 1) {
            faces_clear_visited(design);
            face->visited = 1;
            folds_unlock_kind34(design);
            // Only folds with state 0 can be queued, so the first walk's decisions are wiped. The
            // edge folds are back in the chain by now; those the walk meets get state 1 for their
            // missing face.
            for (zfold* f = design->folds; f; f = f->next) f->hinge_state = f->no_hinge;
            queue = nullptr;
            folds_take_at_face(design, 2, face, &design->folds, &queue);
            folddesign_walk_folds(doc, design, 2, 2, &queue);
            rest = design->folds;
            design->folds = design->walk_output;
            design->walk_output = nullptr;
            chain_append(&design->folds, rest);
        }
    }
    worklist_from_folds(design);
}

// ---- Turning test

int fold_needs_turning(zfold* fold)
{
    const float len = fold_span(fold);
    // dir is refreshed even when a face is missing and the answer is 0; a fold of no length keeps
    // its old one.
    if (len > 0.0f) fold->dir = {(fold->end2.x - fold->end1.x) / len, (fold->end2.y - fold->end1.y) / len};
    if (!fold->face1 || !fold->face2) return 0;
    // Points to the left of the direction: dir (1,0) gives (0,1).
    const zcoord_tag normal{-fold->dir.y, fold->dir.x};
    zcoord_tag p = fold->mid;
    for (const zitem* it = fold->line_item; it; it = it->link) {
        // The middle of a curved item lying on both outlines replaces the fold's midpoint, which
        // may be off the curve; the last such item counts.
        if (!item_is_curve(it)) continue;
        zcoord_tag m;
        item_mid_point(it, &m);
        // Within 0.05 of both outlines, the tolerance itself included.
        if (itemlist_min_dist(&m, fold->face1->outline) <= 0.05f &&
            itemlist_min_dist(&m, fold->face2->outline) <= 0.05f)
            p = m;
    }
    zitemtree* t1 = nullptr;
    zitemtree* t2 = nullptr;
    section_build_cur(itemlist_copy(fold->face1->outline), 0, &t1);
    section_build_cur(itemlist_copy(fold->face2->outline), 0, &t2);
    int result = 0;
    // The nearer probe serves narrow faces: beside a strip 0.5 wide, the point 1 away is outside
    // both faces and only the one 0.1 away decides. If neither decides, the answer is 0.
    for (float d : {1.0f, 0.1f}) {
        const zcoord_tag q{p.x + d * normal.x, p.y + d * normal.y};
        const int16_t in1 = itemtree_locate_point_tol(&q, t1, 0.005f);
        const int16_t in2 = itemtree_locate_point_tol(&q, t2, 0.005f);
        if (in1 == LOCATE_INSIDE && in2 == LOCATE_OUTSIDE) break;
        if (in1 == LOCATE_OUTSIDE && in2 == LOCATE_INSIDE) {
            result = 1;
            break;
        }
    }
    itemtree_free(&t1);
    itemtree_free(&t2);
    return result;
}

// Turns the direction so that face1 lies on its left, without exchanging the faces. An undecided
// fold is not turned.
void fold_orient(zfold* fold)
{
    if (fold_needs_turning(fold) == 1) fold_reverse(fold);
}
