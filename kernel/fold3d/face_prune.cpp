// Face pruning after the face walk. A face taken clockwise is moved into the
// smallest face holding it; stray faces are counted by their two-sided folds.

#include "kernel/fold3d/face_prune.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

// The candidates are faces not taken clockwise that have a tree, and each is asked whether p lies
// in it. Of those that hold p the one with the least outline area wins, so a hole in nested faces
// goes to the innermost; on equal areas the first in the list stays. Null when no face holds p.
zface* faces_smallest_containing(zface* chain, zcoord_tag p)
{
    zface* best = nullptr;
    double ba = 1e300;
    for (zface* f = chain; f; f = f->next) {
        if (f->outer_taken || !f->tree)
            continue;
        if (itemtree_locate_point_tol(&p, f->tree, geom_tol) != 1)
            continue;
        double a = path_signed_area(f->outline);
        if (a < ba) {
            ba = a;
            best = f;
        }
    }
    return best;
}

// Swaps *item for the item of list with the same two ends, so that a pointer into one outline can
// be carried over to a copy of it. Start must meet start and end must meet end, so a reversed twin
// does not match; of several matches the last is taken. Without a match, an item or a list, *item
// becomes null. The result still belongs to list.
void item_matching_in(zitem** item, zitem* list)
{
    if (!*item || !list) {
        *item = nullptr;
        return;
    }
    zcoord_tag s = item_start_point_val(*item), e = item_end_point_val(*item);
    zitem* found = nullptr;
    for (zitem* it = list; it; it = it->link) {
        zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        if (point_same(&a, &s) && point_same(&b, &e))
            found = it;
    }
    *item = found;
}

// Tests only the middle of each chain item: the unfoldable item nearest to it is deleted when it
// passes within 0.02. One chain item therefore removes at most one unfoldable item. The head is
// passed by address because the deleted item may be the first.
void unfoldable_drop_along(const zitem* chain, zitem** unfoldable)
{
    for (const zitem* c = chain; c; c = c->link) {
        zcoord_tag m, foot;
        item_mid_point(c, &m);
        float along;
        zitem* near = chain_nearest_point(*unfoldable, &m, &foot, &along);
        if (near && point_dist(foot.x, foot.y, m.x, m.y) <= 0.02f)
            itemlist_delete(unfoldable, &near);
    }
}

void folddesign_drop_stray_faces(zfolddesign* design)
{
    if (!design->faces || !design->faces->next)
        return;
    // Without folds nothing can be counted, so just one face stays: the one with the largest
    // signed area. The sign counts, so a clockwise outline loses to a counterclockwise one of any
    // size.
    if (!design->folds) {
        zface* keep = nullptr;
        double ba = -1e300;
        for (zface* f = design->faces; f; f = f->next) {
            double a = path_signed_area(f->outline);
            if (a > ba) {
                ba = a;
                keep = f;
            }
        }
        for (zface* f = design->faces; f;) {
            zface* next = f->next;
            if (f != keep)
                folddesign_face_release(design, f);
            f = next;
        }
        return;
    }
    // The threshold below reads nfolds and nfaces, so the counts must be brought up to date first.
    folddesign_counts_update(design);
    // Each side of a two-sided fold adds one to its face's mark, starting at 11: a face with three
    // such folds ends at 13, one without any stays at 0. Marks 1 to 9 were set elsewhere to
    // protect a face and are not counted up.
    for (zfold* fd = design->folds; fd; fd = fd->next)
        if (fd->face1 && fd->face2)
            for (zface* f : {fd->face1, fd->face2}) {
                if (f->prune_mark == 0)
                    f->prune_mark = 11;
                else if (f->prune_mark >= 11)
                    f->prune_mark++;
            }
    // In a small design one two-sided fold is enough to stay. From 4 folds and 5 faces on, a face
    // needs two, or one that leads to a face with two or to a face marked 1.
    int threshold = 11;
    if (design->nfolds >= 4 && design->nfaces >= 5) {
        threshold = 12;
        // Lifts a face with a single fold when its neighbour is well connected: marks 11 and 13
        // become 12 and 13, and both stay. Two faces joined only to each other are both at 11,
        // neither lifts the other, and both go.
        for (zfold* fd = design->folds; fd; fd = fd->next) {
            if (!fd->face1 || !fd->face2)
                continue;
            int16_t &a = fd->face1->prune_mark, &b = fd->face2->prune_mark;
            if ((a > 11 || a == 1) && b == 11)
                b = 12;
            else if ((b > 11 || b == 1) && a == 11)
                a = 12;
        }
    }
    for (zface* f = design->faces; f;) {
        // The successor is read first because f may be released below.
        zface* next = f->next;
        int16_t mark = f->prune_mark;
        bool keep;
        if (mark >= 1 && mark <= 9) {
            keep = true;
        } else {
            // The count served only this pass. Clearing it lets the next call start again from 0,
            // while the protecting marks 1 to 9 last.
            f->prune_mark = 0;
            keep = mark >= threshold;
        }
        if (!keep) {
            // At most one fold goes with the face, the last in the list that names it.
            zfold* last = nullptr;
            for (zfold* fd = design->folds; fd; fd = fd->next)
                if (fd->face1 == f || fd->face2 == f)
                    last = fd;
            if (last)
                folddesign_fold_release(design, last);
            // Every other fold naming the face loses it with the face.
            folddesign_face_release(design, f);
        }
        f = next;
    }
}

// Builds three sides of a trapezoid on the left of the chord from a to b, as an open chain from b
// back to a; a crease running from a to b closes it counterclockwise. The caller relies on the
// order: the second item is the far side, which becomes the new fold line. Null when a and b
// coincide.
zitem* curved_strip_outer_lines(zcoord_tag a, zcoord_tag b, float band, float rise)
{
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l < 1e-9)
        return nullptr;
    double ux = dx / l, uy = dy / l;
    // The depth grows with the rise, so the far side clears the curve. With a chord of 100, band 5
    // and rise 10 it is 5 + 10 + 3 + 13 = 31, and the far side runs from 96.9 back to 3.1 along
    // the chord.
    double w = band + rise + 3.0 + 0.13 * l;
    auto at = [&](double x, double y) {
        return zcoord_tag{static_cast<float>(a.x + x * ux - y * uy), static_cast<float>(a.y + x * uy + y * ux)};
    };
    zcoord_tag g = at(l - 0.1 * w, w), i = at(0.1 * w, w);
    zitem* list = nullptr;
    itemlist_append(&list, item_new_line_typed(&b, &g, 102, 0));
    itemlist_append(&list, item_new_line_typed(&g, &i, 101, 0));
    itemlist_append(&list, item_new_line_typed(&i, &a, 102, 0));
    return list;
}

namespace {

// The item list of a closed chain restarted at a and cut at b: *first gets
// the way from a to b, the way from b back to a is returned.
zitem* closed_chain_cut(const zitem* chain, zcoord_tag a, zcoord_tag b, zitem** first)
{
    // Works on a copy, so the chain passed in stays whole. Both parts belong to the caller.
    zitem* copy = itemlist_copy(chain);
    chain_restart_at_point(&a, &copy);
    zitem* second = chain_split_at_point(&b, &copy);
    *first = copy;
    return second;
}

// Height of the chain above the chord from a to b (largest distance of an
// item end or middle from the chord's line).
float chain_rise(const zitem* chain, zcoord_tag a, zcoord_tag b)
{
    // Measures square to the chord on either side, without sign. Only ends and middles are
    // sampled: a single half circle of radius 10 gives 10 by its middle, although both its ends
    // lie on the chord.
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l < 1e-9)
        return 0;
    float h = 0;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        for (zcoord_tag p : {item_start_point_val(it), m, item_end_point_val(it)})
            h = std::max(h, static_cast<float>(std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l));
    }
    return h;
}

// The test chain: the strip's outer lines, their ends pulled in by the fold
// geometry. The crease's own items lie on the face outline and would always
// meet it: a crease drawn as a bezier, made several arcs, would never get
// its strip. So none of them is tested.
zitem* strip_test_chain(const zitem* outer)
{
    zitem* t = itemlist_copy(outer);
    if (t && fold_build_hooks.chain_ends_shorten)
        fold_build_hooks.chain_ends_shorten(t);
    return t;
}

}  // namespace

// Treats each curved crease (edge_kind 2) on a face in one of two ways: a strip face is set
// between crease and face, joined to the face by a new fold along its far side, or, where a strip
// does not fit, the crease becomes a straight line in both faces. New faces and folds gather in
// lists of their own and join the design only after the walk, so the loops here never meet them.
void folddesign_split_curved_crease_faces(zfolddesign* design, zitem** unfoldable)
{
    bool any = false;
    for (zfold* f = design->folds; f; f = f->next)
        any = any || f->edge_kind == 2;
    if (!any)
        return;
    zface* new_faces = nullptr;
    zfold* new_folds = nullptr;
    for (zface* F = design->faces; F; F = F->next) {
        // A face that received a hole works on its outline without the hole
        // loops (the outline built with the caliper) and on the holes apart;
        // the holes are added back at the end. (Working on a copy of the whole
        // outline and then adding the holes as well would give the face every
        // hole twice.)
        std::vector<zitem*> holes;
        // While work is null the face has no holes to keep apart; a copy of the whole outline
        // takes its place once a crease is found.
        zitem* work = nullptr;
        if (F->prune_mark == 1 && F->outline) {
            zitem* copy = itemlist_copy(F->outline);
            zloop* inner = face_outline_build(design->caliper, &copy);
            for (zloop* l = inner; l; l = l->next) {
                // The items change owner here; the loop must let go of them before looplist_free,
                // or the hole would be freed with it.
                holes.push_back(l->items);
                l->items = nullptr;
            }
            looplist_free(&inner);
            if (holes.empty())
                itemlist_free(&copy);
            else
                work = copy;
        }
        zfold* listed_folds[face_curved_creases_max];
        const int nlisted = face_curved_creases_collect(design, F, listed_folds);
        const std::vector<zfold*> listed(listed_folds, listed_folds + nlisted);
        if (listed.empty()) {
            itemlist_free(&work);
            for (zitem*& hole : holes)
                itemlist_free(&hole);
            continue;
        }
        if (!work)
            work = itemlist_copy(F->outline);
        bool treated = false;
        // Walks all folds of the design, not just the listed ones, because a crease starting on a
        // hole of this face is treated too. The first hole within geom_tol of end1 is taken.
        for (zfold* f = design->folds; f; f = f->next) {
            const bool is_listed = std::find(listed.begin(), listed.end(), f) != listed.end();
            // The hole the fold starts on, else the outline.
            zitem** h = nullptr;
            for (zitem*& hole : holes)
                if (!h && hole && itemlist_min_dist(&f->end1, hole) <= geom_tol)
                    h = &hole;
            if (!h && is_listed)
                h = &work;
            if (!h || !*h || f->edge_kind != 2)
                continue;
            // The straightening can settle the fold by itself, so its kind is read again before
            // any cutting.
            fold_line_straighten(f);
            if (f->edge_kind != 2)
                continue;
            zitem* p1 = nullptr;
            // The two ends cut the loop in two. The shorter way is taken to be the crease and
            // dropped, the longer one stays as rest; on equal lengths the way from end2 to end1
            // stays.
            zitem* p2 = closed_chain_cut(*h, f->end1, f->end2, &p1);
            const bool first_longer = itemlist_length(p1) > itemlist_length(p2);
            zitem* rest = first_longer ? p1 : p2;
            itemlist_free(first_longer ? &p2 : &p1);
            // A and B are chosen so that rest runs from B to A. Whatever replaces the crease must
            // then run from A to B to close the loop, which is also why v is reversed when it does
            // not start at A.
            const zcoord_tag A = first_longer ? f->end2 : f->end1, B = first_longer ? f->end1 : f->end2;
            zitem* v = itemlist_copy(f->line_item);
            if (!point_same(&f->end1, &A))
                chain_reverse(&v);
            zcreaseprofile prof{};
            crease_profile_offsets(design, f->line_item->type, f, &prof);
            zitem* outer = curved_strip_outer_lines(A, B, prof.w, chain_rise(v, A, B));
            // Counts how many straight pieces the crease amounts to; one that flattens to a single
            // line needs no strip.
            zitem* lines = itemlist_copy(v);
            itemlist_arcs_to_lines_ex(&lines, 0.0f, 0.5f);
            const bool single_line = lines && !lines->link;
            itemlist_free(&lines);
            // The strip is tested against the face's tree, which is rebuilt only after its last
            // crease, so it still shows the face as it was before this loop.
            zitem* test = outer ? strip_test_chain(outer) : nullptr;
            zitemtree* test_tree = nullptr;
            section_build(nullptr, test, 0, &test_tree);
            const bool crosses = test_tree && F->tree && itemtree_intersects(test_tree, F->tree);
            itemtree_free(&test_tree);
            zface* other = f->face1 == F ? f->face2 : f->face1;
            // The unfoldable items must be dropped while line_item still holds the curve, since
            // its item middles are what they are compared with.
            if (!outer || crosses || single_line) {
                // The crease is straightened in both faces.
                unfoldable_drop_along(f->line_item, unfoldable);
                const int16_t type = f->line_item->type;
                itemlist_free(&f->line_item);
                f->line_item = item_new_line_typed(&f->end1, &f->end2, type, 2);
                // With kind 0 the fold is passed over when its other face is reached.
                if (crosses)
                    f->edge_kind = 0;
                itemlist_append(&rest, item_new_line_typed(&A, &B, type, 2));
                if (other && other->outline) {
                    // The neighbour runs along the shared crease the other way. Its part from A to
                    // B is kept and the straight line from B to A closes it.
                    zitem* keep = nullptr;
                    zitem* drop = closed_chain_cut(other->outline, A, B, &keep);
                    itemlist_free(&drop);
                    itemlist_append(&keep, item_new_line_typed(&B, &A, type, 2));
                    if (other->tree)
                        itemtree_free_nodes(&other->tree);
                    itemlist_free(&other->outline);
                    other->outline = keep;
                    face_tree_rebuild(nullptr, other);
                }
                itemlist_free(&outer);
                itemlist_free(&v);
            } else {
                // The strip's outline is the crease from A to B followed by the outer lines from B
                // back to A. It takes over v, so v must not be freed here.
                zface* S = face_new();
                S->outline = v;
                itemlist_concat(itemlist_copy(outer), &S->outline);
                S->prune_mark = 2;
                S->state = 1;
                matrix3x4_identity(&S->frame);
                face_tree_rebuild(nullptr, S);
                S->next = new_faces;
                new_faces = S;
                // The face goes round the strip: the same outer lines reversed, from A to B, close
                // rest.
                zitem* back = itemlist_copy(outer);
                chain_reverse(&back);
                itemlist_concat(back, &rest);
                // The old fold now joins the strip to the neighbour, and the new fold n joins the
                // strip to this face.
                if (f->face1 == F)
                    f->face1 = S;
                else
                    f->face2 = S;
                zfold* n = fold_new();
                n->line_item = item_copy(outer->link);
                n->line_item->link = nullptr;
                n->end1 = item_start_point_val(n->line_item);
                n->end2 = item_end_point_val(n->line_item);
                const float len = std::hypot(n->end2.x - n->end1.x, n->end2.y - n->end1.y);
                n->dir = len > 0 ? zcoord_tag{(n->end2.x - n->end1.x) / len, (n->end2.y - n->end1.y) / len}
                                 : zcoord_tag{1, 0};
                n->mid = zcoord_tag{0.5f * (n->end1.x + n->end2.x), 0.5f * (n->end1.y + n->end2.y)};
                n->face1 = S;
                n->face2 = F;
                n->bend_angle = geom_pi;
                n->design = design;
                fold_append(n, &new_folds);
                itemlist_free(&outer);
            }
            // The changed loop goes back into its slot, so the next crease on the same hole or
            // outline cuts what this one left.
            itemlist_free(h);
            *h = rest;
            treated = true;
        }
        if (treated) {
            if (F->tree)
                itemtree_free_nodes(&F->tree);
            itemlist_free(&F->outline);
            for (zitem*& hole : holes) {
                itemlist_concat(hole, &work);
                hole = nullptr;
            }
            F->outline = work;
            face_tree_rebuild(nullptr, F);
        } else {
            itemlist_free(&work);
            for (zitem*& hole : holes)
                itemlist_free(&hole);
        }
    }
    while (new_folds) {
        zfold* n = new_folds;
        // The successor is taken and the link cleared before the append, so that each fold moves
        // over alone.
        new_folds = n->next;
        n->next = nullptr;
        fold_append(n, &design->folds);
    }
    if (new_faces) {
        zface* tail = new_faces;
        while (tail->next)
            tail = tail->next;
        tail->next = design->faces;
        design->faces = new_faces;
    }
}

bool folddesign_prune_faces(zfolddesign* design, zitem** unfoldable)
{
    bool changed = false;
    if (design->faces && design->faces->next)
        for (zface* f = design->faces; f; f = f->next) {
            // Containers are looked up for all clockwise faces before any outline is changed, so a
            // hole added to one face cannot affect the search for the next.
            if (!f->outer_taken || !f->outline)
                continue;
            // The face itself is taken clockwise, so the search passes it over.
            f->container = faces_smallest_containing(design->faces, item_start_point_val(f->outline));
        }
    double total = 0;
    for (zface* f = design->faces; f; f = f->next)
        if (f->outline)
            total += std::fabs(path_signed_area(f->outline));
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->outer_taken || !f->outline)
            continue;
        double a = path_signed_area(f->outline);
        // A clockwise face with more than three times the area of all others together is no hole
        // but the main face. With areas 900, 150 and 100, 900 exceeds 3 * 250, so it stays and is
        // turned counterclockwise. A face that is alone passes with any area but zero.
        if (std::fabs(a) > 3.0 * (total - std::fabs(a))) {
            f->outer_taken = 0;
            if (a < 0) {
                chain_reverse(&f->outline);
                face_tree_rebuild(nullptr, f);
            }
        }
    }
    for (zface* f = design->faces; f;) {
        zface* next = f->next;
        if (!f->outer_taken) {
            f = next;
            continue;
        }
        zface* c = f->container;
        zitem* copy = nullptr;
        if (c) {
            copy = itemlist_copy(f->outline);
            if (c->tree)
                itemtree_free_nodes(&c->tree);
            // The container gets its own copy of the items, because the outline of f goes when f
            // is released.
            zitem* tail_copy = itemlist_copy(copy);
            itemlist_concat(tail_copy, &c->outline);
            face_tree_rebuild(nullptr, c);
            // The copy's items in the container are the last ones added.
            itemlist_free(&copy);
            copy = c->outline;
            // With 4 items in the container and 3 in f the joined outline has 7, so skipping 4
            // leads to the first added item. The folds below then point at items the container
            // owns.
            int skip = itemlist_count(c->outline) - itemlist_count(f->outline);
            for (int k = 0; k < skip && copy; k++)
                copy = copy->link;
            c->state = 2;
            // Mark 1 keeps the container from being dropped as stray and later has its holes
            // worked on apart from its outline.
            c->prune_mark = 1;
        }
        // Folds must be moved to the container before f is released. Without a container that side
        // of the fold becomes empty, and the fold no longer counts as two-sided.
        for (zfold* fd = design->folds; fd; fd = fd->next) {
            if (fd->face1 == f) {
                fd->face1 = c;
                if (c)
                    item_matching_in(&fd->side_item1, copy);
                else
                    fd->side_item1 = nullptr;
            }
            if (fd->face2 == f) {
                fd->face2 = c;
                if (c)
                    item_matching_in(&fd->side_item2, copy);
                else
                    fd->side_item2 = nullptr;
            }
        }
        for (zface* g = design->faces; g; g = g->next)
            if (g->container == f)
                g->container = nullptr;
        folddesign_face_release(design, f);
        changed = true;
        f = next;
    }
    // Stray faces are counted only now, when the folds name the containers, and the strips come
    // last, so none is built on a face about to go. The result tells only whether a clockwise face
    // was removed, not whether these two steps changed the design.
    folddesign_drop_stray_faces(design);
    folddesign_split_curved_crease_faces(design, unfoldable);
    return changed;
}
