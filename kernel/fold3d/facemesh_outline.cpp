// The work outline of a face mesh, tidied around the contour build: every
// step changes the list it is given in place and frees the items it drops.

#include "kernel/fold3d/facemesh_outline.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

// Works in place on a face's closed, linked outline, whose items carry a line segment and a type
// code that later steps read and some rewrite. One group joins, drops or reorders items, a second
// looks up the fold nearest to a point to read its preset or retype items, and a third lends the
// finished list to other designs and releases it. Steps taking a pointer to the list pointer may
// change its head, so callers must go on with the new head. Sharing copies the head, so it belongs
// after those steps.
constexpr float preset_reach = 0.5f;
// Serves both as the length below which a connecting cut may go and as the tolerance when its two
// neighbours are intersected.
constexpr float short_cut = 0.07f;

bool fold_type(int16_t t)
{
    return ruletype_is_fold(t);
}

// The wider fold set, used just by the tidy step to decide whether an item may be joined across a
// spur; merging pieces and dropping short cuts use the narrower fold_type.
bool fold_like(int16_t t)
{
    return fold_type(t) || t == 101 || t == 103 || t == 108 || t == 109;
}

bool cut_kind(int16_t t)
{
    return t == 1 || t == 261;
}

// Gives a reference into the item, so edits change the outline directly. Callers check for TLINE
// before using it.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

// The fold of the design whose line passes nearest to p, with the distance.
zfold* fold_nearest(const zfolddesign* design, const zcoord_tag& p, float* best)
{
    // Without folds this returns null and leaves best at 1e10, which fails the callers' reach
    // tests. On equal distances the earlier fold wins.
    zfold* found = nullptr;
    *best = 1e10f;
    for (zfold* f = design->folds; f; f = f->next) {
        const float d = chain_point_dist(f->line_item, &p);
        if (d < *best) {
            *best = d;
            found = f;
        }
    }
    return found;
}

// The joint is a vertex of a fold of the face: an end of an item of the
// fold's second line list, or the start or the end of a side chain of the
// fold's first side list.
bool joint_is_fold_vertex(const zfolddesign* design, const zface* face, const zcoord_tag& j)
{
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        for (const zitem* it = f->items2; it; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            if (point_same(&e, &j))
                return true;
        }
        for (const zloop* l = f->side_list1; l; l = l->next) {
            if (!l->items)
                continue;
            zcoord_tag a{};
            zcoord_tag b{};
            chain_end_points(l->items, &a, &b);
            if (point_same(&a, &j) || point_same(&b, &j))
                return true;
        }
    }
    return false;
}

// Moves the end of q to the end of n and frees n (q's successor).
void absorb_next(zitem* q)
{
    zitem* n = q->link;
    const zcoord_tag e = item_end_point_val(n);
    seg_move_end(1, &e, &seg_of(q));
    seg_recompute(&seg_of(q));
    q->link = n->link;
    // Unhooked first so that the freed item no longer refers to the rest of the outline.
    n->link = nullptr;
    item_free(&n);
}

bool joint_on_extended(zitem* q, const zitem* n, const zcoord_tag& j)
{
    // The lengthening is tried on a copy, so q is unchanged when the answer is no.
    zgeomline_tag m = seg_of(q);
    const zcoord_tag e = item_end_point_val(n);
    seg_move_end(1, &e, &m);
    seg_recompute(&m);
    zcoord_tag foot{};
    float along = 0.0f;
    float off = 0.0f;
    seg_project_point(&m, &j, &foot, &along, &off);
    return std::fabs(off) < geom_tol;
}

bool contour_vertex_at(const zcontour* contours, const zcoord_tag& j)
{
    // Comparing item ends is enough on a closed contour, where each vertex is the end of one item.
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            if (point_same(&e, &j))
                return true;
        }
    return false;
}

}  // namespace

void facemesh_merge_fold_pieces(const zfolddesign* design, const zface* face, zitem* outline)
{
    zitem* q = outline;
    while (q && q->link) {
        zitem* n = q->link;
        if (q->kind != TLINE || n->kind != TLINE || !fold_type(q->type) || n->type != q->type) {
            q = n;
            continue;
        }
        const zcoord_tag s = item_start_point_val(q);
        const zcoord_tag j = item_end_point_val(q);
        const zcoord_tag e = item_end_point_val(n);
        zgeomline_tag l{};
        seg_set_line(&l, &s, &e);
        zcoord_tag foot{};
        float along = 0.0f;
        float off = 0.0f;
        seg_project_point(&l, &j, &foot, &along, &off);
        // The joint is measured against the straight line over both pieces: (0,0), (5,0.005),
        // (10,0) lies 0.005 off and joins, while a middle point at y 0.02 stays.
        if (!(std::fabs(off) < 0.01f) || joint_is_fold_vertex(design, face, j)) {
            q = n;
            continue;
        }
        // q does not advance after a join, so a run of several pieces collapses into it one by
        // one. The last and first items of the outline are not compared with each other.
        seg_of(q) = l;
        q->link = n->link;
        n->link = nullptr;
        item_free(&n);
    }
}

void facemesh_drop_short_cuts(zitem** outline)
{
    // The pattern is looked for in one direction only: fold, short cut, cut. Reversing before each
    // pass covers the mirrored order too, and the second reversal restores the original direction.
    for (int pass = 0; pass < 2; ++pass) {
        chain_reverse(outline);
        std::vector<zitem*> v = itemlist_to_vector(*outline);
        // Indices wrap because the outline is closed, and three items are the least for which c, q
        // and r are different.
        for (size_t i = 0; v.size() >= 3 && i < v.size(); ++i) {
            zitem* c = v[i];
            const size_t qi = (i + 1) % v.size();
            zitem* q = v[qi];
            zitem* r = v[(i + 2) % v.size()];
            if (c->kind != TLINE || q->kind != TLINE || r->kind != TLINE || !fold_type(c->type) ||
                q->type != 1 || r->type != 1 || !(item_length(q) < short_cut))
                continue;
            int16_t count = 0;
            zcoord_tag p1{};
            zcoord_tag p2{};
            seg_intersect_tol(&seg_of(c), &seg_of(r), short_cut, &count, &p1, &p2);
            if (count < 1)
                continue;
            zcoord_tag foot{};
            float along = 0.0f;
            float off = 0.0f;
            seg_project_point(&seg_of(c), &p1, &foot, &along, &off);
            const float len = seg_of(c).length;
            // The meeting point must lie on the fold's line and near its end: on a fold of length
            // 10, a point at 9.98 passes and one at 9.9 does not. This keeps the fold from being
            // visibly shortened.
            if (!(std::fabs(off) < geom_tol && along > len - 0.025f && along < len + geom_tol))
                continue;
            // Both neighbours are moved to the same point before q goes, so the outline stays
            // closed.
            seg_move_end(1, &p1, &seg_of(c));
            seg_recompute(&seg_of(c));
            seg_move_end(0, &p1, &seg_of(r));
            seg_recompute(&seg_of(r));
            item_free(&v[qi]);
            v.erase(v.begin() + static_cast<long>(qi));
            // The walk goes on at r (now right after c, or first when q was).
            if (qi < i)
                --i;
        }
        *outline = itemlist_from_vector(v);
    }
}

// A result of 0 can mean that no fold is within reach or that the fold found has preset 0.
float fold_preset_at_item(const zfolddesign* design, const zitem* item)
{
    float best = 0.0f;
    const zfold* f = fold_nearest(design, item_half_point(item), &best);
    return f && best < preset_reach ? f->preset : 0.0f;
}

float fold_nearest_preset(const zfolddesign* design, const zitem* list, zfold** fold)
{
    float best = 0.0f;
    zfold* f = list ? fold_nearest(design, chain_half_point(list), &best) : nullptr;
    // The null test comes first because best is still 0 for an empty list and would pass as near.
    if (!f || !(best < preset_reach)) {
        if (fold)
            *fold = nullptr;
        return 0.0f;
    }
    if (fold)
        *fold = f;
    return f->preset;
}

zfold* fold_nearest_at_point(const zfolddesign* design, const zcoord_tag* p)
{
    float best = 0.0f;
    zfold* f = fold_nearest(design, *p, &best);
    // Being within 3 also proves that a fold was found, since best starts at 1e10.
    return best < 3.0f ? f : nullptr;
}

int32_t facemesh_count_edge_folds(const zfolddesign* design, const zitem* outline)
{
    int32_t n = 0;
    for (const zitem* it = outline; it; it = it->link) {
        if (it->type == 4 || it->type == 9)
            ++n;
        else if (design->has_edge_folds == 1 && std::fabs(fold_preset_at_item(design, it)) > 1e-5f)
            ++n;
    }
    return n;
}

void facemesh_mark_cut_items(const zloop* loops, zitem* outline)
{
    for (const zloop* l = loops; l; l = l->next)
        for (const zitem* q = l->items; q; q = q->link) {
            if (q->type != 1)
                continue;
            const zcoord_tag m = item_half_point(q);
            zcoord_tag foot{};
            float along = 0.0f;
            zitem* r = chain_nearest_point(outline, &m, &foot, &along);
            // The whole outline item changes type, so a cut much shorter than it must not decide:
            // a cut of length 2 marks an item of length 5, since 6 > 5, but not one of length 6.
            if (r && point_same(&m, &foot) && r->type != 1 && 3.0f * item_length(q) > item_length(r))
                r->type = 1;
        }
}

void facemesh_torn_edges(const zfolddesign* design, zitem* outline)
{
    for (zitem* it = outline; it; it = it->link) {
        if (it->type != 4 && it->type != 9)
            continue;
        const zcoord_tag m = item_half_point(it);
        const zfold* f = fold_nearest_at_point(design, &m);
        if (f && f->held_flat)
            it->type = 1;
    }
}

void facemesh_outline_tidy(const zcontour* contours, zitem* outline)
{
    zitem* q = outline;
    while (q && q->link) {
        zitem* n = q->link;
        const zcoord_tag j = item_end_point_val(q);
        const zcoord_tag ns = item_start_point_val(n);
        // A joint is open to merging just when the two items really touch there and no mesh
        // contour has a vertex at it.
        if (q->type == 99 || q->kind != TLINE || n->kind != TLINE || !point_same(&ns, &j) ||
            contour_vertex_at(contours, j)) {
            q = n;
            continue;
        }
        if (n->type != 99) {
            if (joint_on_extended(q, n, j))
                absorb_next(q);
            else
                q = n;
            continue;
        }
        if (!fold_like(q->type)) {
            q = n;
            continue;
        }
        // A spur of seam pieces leaves J and comes back: the fold item after
        // it moves in front of it so that q and that item can join.
        zitem* s = n;
        // Finds the type 99 item that returns to the joint, which closes the spur begun by n.
        while (s) {
            if (s->type == 99) {
                const zcoord_tag se = item_end_point_val(s);
                if (point_same(&se, &j))
                    break;
            }
            s = s->link;
        }
        if (!s) {
            q = n;
            continue;
        }
        zitem* f = s->link;
        // The spur ends the list, and the walk does not wrap round to the head.
        if (!f)
            break;
        if (f->type != q->type || f->kind != TLINE) {
            q = f;
            continue;
        }
        const zcoord_tag fe = item_end_point_val(f);
        // The order q, spur, f becomes q, f, spur. With q (0,0)-(5,0), a spur from (5,0) to (5,3)
        // and back, and f (5,0)-(9,0), the spur's ends at (5,0) move to (9,0), and q then absorbs
        // f to become (0,0)-(9,0).
        q->link = f;
        s->link = f->link;
        f->link = n;
        for (zitem* it = n;; it = it->link) {
            // The spur now hangs at f's end.
            const zcoord_tag a = item_start_point_val(it);
            const zcoord_tag b = item_end_point_val(it);
            if (point_same(&a, &j))
                seg_move_end(0, &fe, &seg_of(it));
            if (point_same(&b, &j))
                seg_move_end(1, &fe, &seg_of(it));
            seg_recompute(&seg_of(it));
            if (it == s)
                break;
        }
        if (joint_on_extended(q, f, j))
            absorb_next(q);
        else
            q = f;
    }
}

void facemesh_outline_start_at_corner(zitem** outline)
{
    zitem* best = nullptr;
    float best_len = 0.0f;
    // The item before the head is the last one, so the head is tested for a corner like the
    // others.
    zitem* prev = chain_last(*outline);
    for (zitem* it = *outline; it; prev = it, it = it->link) {
        if (!cut_kind(it->type))
            continue;
        // A cut after a non-cut item counts as a corner whatever the angle; between two cuts the
        // direction must change enough, and a right-angle turn gives 0 and qualifies.
        const bool corner = !cut_kind(prev->type) ||
                            vec_dot(item_end_dir(prev, true), item_end_dir(it, false)) <= 0.7f;
        const float len = item_length(it);
        if (corner && (!best || len > best_len)) {
            best = it;
            best_len = len;
        }
    }
    // With no such corner the start stays where it was.
    if (best)
        chain_rotate_to_item(best, outline);
}

void facemesh_share_outline(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!doc || !doc->fold)
        return;
    int k = folddesign_face_index(design, face);
    if (k < 1)
        k = 1;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d == design || d->source_design != design->source_design)
            continue;
        zface* other = folddesign_face_at(d, k);
        if (!other || other == face)
            continue;
        // The other face borrows these pointers, while the given face remains the owner. They are
        // good only as long as its list and tree live.
        other->outline = face->outline;
        other->tree = face->tree;
        other->outline_shared = 1;
    }
}

void face_outline_free(zface* face)
{
    // A borrowed outline is just forgotten. Clearing the flag lets a list the face later owns be
    // freed normally.
    if (face->outline_shared) {
        face->outline = nullptr;
        face->tree = nullptr;
        face->outline_shared = 0;
        return;
    }
    itemlist_free(&face->outline);
}
