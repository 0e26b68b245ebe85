// Clean-up of folds and faces after the face walk. Faces are compared by
// their extents first (kept in a sorted box index when many are compared),
// then by their outlines.

#include "kernel/fold3d/fold_cleanup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The straight distance between the fold's ends, not the length of its line. Callers compare it
// with itemlist_length to see how far the line bends away from straight.
float span_of(const zfold* f)
{
    return dist_pp(f->end1, f->end2);
}

// Nearest outline point and the outline's direction there.
bool outline_near(const zitem* outline, zcoord_tag p, float* d, zcoord_tag* dir)
{
    zcoord_tag foot;
    float along;
    zitem* it = chain_nearest_point(outline, &p, &foot, &along);
    // The outputs stay unset here, so callers test the result before they read the distance or
    // direction.
    if (!it)
        return false;
    *d = dist_pp(foot, p);
    if (dir)
        item_dir_near_point(it, &p, &foot, dir);
    return true;
}

// Null for a face without a section tree. faces_share_edge then skips its quick rejection, while
// faces_merge_duplicates leaves the pair out.
const zsize_tag* face_box(const zface* f)
{
    return f->tree ? &f->tree->extent : nullptr;
}

// Walks the address of each link, so removing the first face needs no special case. A face that is
// not in the list leaves the list as it was. Nothing is freed here.
void unlink_face(zfolddesign* design, zface* face)
{
    zface** pp = &design->faces;
    while (*pp && *pp != face)
        pp = &(*pp)->next;
    if (*pp)
        *pp = face->next;
    face->next = nullptr;
}

}  // namespace

// Gives the item's direction where it passes closest to p. A TLINE may also be an arc, so its
// direction is taken at the foot point; kinds other than TLINE and TBEZIER use the direction at
// their middle.
void item_dir_near_point(const zitem* item, const zcoord_tag* p, const zcoord_tag* foot, zcoord_tag* dir)
{
    if (item->kind == TLINE) {
        seg_dir_at(&item_as_line(const_cast<zitem*>(item))->seg, foot, dir);
    } else if (item->kind == TBEZIER) {
        // At the bezier's own nearest point, not at its middle.
        float t = 0.5f;
        zcoord_tag near;
        bezier_nearest_point(p, 0.001f, static_cast<const zbezier*>(item), &t, &near);
        item_dir_at_param(item, t, dir);
    } else {
        item_dir_at_param(item, 0.5f, dir);
    }
}

// Takes the fold out of both lists before freeing it, as a link left in either would point to
// freed memory. Loops over design->folds must read the next pointer before they call this.
void folddesign_fold_release(zfolddesign* design, zfold* fold)
{
    zfold** pp = &design->folds;
    while (*pp && *pp != fold)
        pp = &(*pp)->next;
    if (*pp)
        *pp = fold->next;
    zfold** wp = &design->fold_work;
    while (*wp && *wp != fold)
        wp = &(*wp)->work_next;
    if (*wp)
        *wp = fold->work_next;
    fold->next = nullptr;
    fold_free(&fold);
}

// Folds outlive the face: each one that pointed to it keeps its other side, and the lost side
// becomes null together with its side item. Callers that want a fold moved to another face, or
// removed, must do so before this call.
void folddesign_face_release(zfolddesign* design, zface* face)
{
    unlink_face(design, face);
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->face1 == face) {
            f->face1 = nullptr;
            f->side_item1 = nullptr;
        }
        if (f->face2 == face) {
            f->face2 = nullptr;
            f->side_item2 = nullptr;
        }
    }
    if (design->base_face == face)
        design->base_face = nullptr;
    face_items_free(face);
    face_free(&face);
}

// Tests the middle of each item of a against b's outline: within 0.02 of it and running within
// about 2.6 degrees of the same direction. The dot product is signed, so an edge running the
// opposite way does not count.
bool faces_share_edge(const zface* a, const zface* b)
{
    const zsize_tag *ba = face_box(a), *bb = face_box(b);
    if (ba && bb && !extent_overlap(ba, bb))
        return false;
    for (const zitem* it = a->outline; it; it = it->link) {
        // Outline items up to 6 long are too short to prove a common edge, but fold items are
        // tested at any length.
        if (!ruletype_is_fold(it->type) && item_length(it) <= 6.0f)
            continue;
        zcoord_tag m, d, db;
        item_mid_point(it, &m);
        item_dir_at_param(it, 0.5f, &d);
        float dist;
        if (outline_near(b->outline, m, &dist, &db) && dist <= 0.02f && vec_dot(d, db) > 0.999f)
            return true;
    }
    return false;
}

// Weighs a's items by length according to where their mid points fall in b. Points located as
// neither 1 nor 2 count for neither side. The inside length must win by more than 1: 12 inside
// against 10.5 outside passes, 12 against 11 does not. An empty outline gives false.
bool face_mostly_inside(const zface* a, const zface* b)
{
    double in = 0, out = 0;
    for (const zitem* it = a->outline; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        int16_t where = itemtree_locate_point_tol(&m, b->tree, geom_tol);
        if (where == 1)
            in += item_length(it);
        else if (where == 2)
            out += item_length(it);
    }
    return in > out + 1.0;
}

// True for two faces with the same loop, or when the smaller lies mostly inside the larger and a
// third face does too, so that the larger one repeats faces already there. The third face must be
// unmarked, so the answer depends on which faces earlier pairs have marked.
bool faces_duplicate(zfolddesign* design, zface* a, zface* b)
{
    if (b->tree && face_same_loop(a, b->outline, &b->tree->extent))
        return true;
    if (!faces_share_edge(a, b))
        return false;
    zface* q = path_signed_area(a->outline) < path_signed_area(b->outline) ? a : b;
    zface* p = q == a ? b : a;
    if (!face_mostly_inside(q, p))
        return false;
    // The other face inside p must be one that stays: a face already marked
    // for removal (a second copy of q, say) is passed over, or p would go as
    // split in two when the walk found only one of its parts, twice.
    for (zface* o = design->faces; o; o = o->next)
        if (o != a && o != b && !o->remove_mark && faces_share_edge(o, p) && face_mostly_inside(o, p))
            return true;
    return false;
}

// Chooses the face a fold gets in place of a removed one. The kept face wins when its outline
// passes within 0.15 of the fold's mid point; otherwise the nearest unmarked face on the same side
// of the fold is taken, and the kept face again if there is none.
zface* fold_face_replacement(zfolddesign* design, zfold* fold, zface* removed, zface* kept)
{
    float d;
    if (outline_near(kept->outline, fold->mid, &d, nullptr) && d <= 0.15f)
        return kept;
    // The side is the sign of the cross product of the fold's direction and the vector from its
    // mid point to a point inside the face; zero counts as -1.
    auto side = [&](zface* f) {
        zcoord_tag ip;
        itemtree_interior_point(f->tree, &ip);
        zcoord_tag v{ip.x - fold->mid.x, ip.y - fold->mid.y};
        return vec_cross(&fold->dir, &v) > 0 ? 1 : -1;
    };
    int s = side(kept);
    zface* pick = nullptr;
    // The starting value is also the cut-off: a face 1.5 or more away is not taken, and the first
    // of equally near faces stays.
    float best = 1.5f;
    for (zface* f = design->faces; f; f = f->next) {
        if (f == removed || f->remove_mark || !f->tree)
            continue;
        if (outline_near(f->outline, fold->mid, &d, nullptr) && d < best && side(f) == s) {
            best = d;
            pick = f;
        }
    }
    return pick ? pick : kept;
}

void faces_merge_duplicates(zfolddesign* design)
{
    std::vector<zface*> faces;
    for (zface* f = design->faces; f; f = f->next) {
        // A face without an outline is marked at once, so it is passed over in the pairs and
        // released at the end.
        f->remove_mark = f->outline ? 0 : 1;
        faces.push_back(f);
    }
    // Pairs are only compared when their boxes overlap: sweep by min x.
    std::vector<size_t> order(faces.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // A face without a tree gets an inverted range: it sorts to the end and its box test drops it
    // from the pairs.
    auto xmin = [&](size_t i) { return faces[i]->tree ? faces[i]->tree->extent.xmin : 1e30f; };
    auto xmax = [&](size_t i) { return faces[i]->tree ? faces[i]->tree->extent.xmax : -1e30f; };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xmin(a) < xmin(b); });
    std::vector<std::pair<size_t, size_t>> pairs;
    // With the faces sorted by min x, the inner loop can stop at the first one starting beyond
    // this box plus 0.5. For a box ending at 10, one starting at 10.4 is still looked at and one
    // at 10.6 ends the loop.
    for (size_t u = 0; u < order.size(); u++)
        for (size_t v = u + 1; v < order.size() && xmin(order[v]) <= xmax(order[u]) + 0.5f; v++) {
            size_t i = std::min(order[u], order[v]), j = std::max(order[u], order[v]);
            const zsize_tag *bi = face_box(faces[i]), *bj = face_box(faces[j]);
            zsize_tag g;
            if (!bi || !bj)
                continue;
            extent_grow(bi, 0.5f, &g);
            if (extent_overlap(&g, bj))
                pairs.push_back({i, j});
        }
    // Brings the pairs from sweep order back to the order of the face list. Each decision depends
    // on marks set by earlier ones, so the order can change which faces go.
    std::sort(pairs.begin(), pairs.end());
    for (auto& pr : pairs) {
        zface* a = faces[pr.first];
        zface* b = faces[pr.second];
        if (a->remove_mark || b->remove_mark || !faces_duplicate(design, a, b))
            continue;
        // The face with the longer outline goes; at equal length it is b.
        zface* gone = itemlist_length(a->outline) > itemlist_length(b->outline) ? a : b;
        zface* kept = gone == a ? b : a;
        // Marked before the folds are moved, because fold_face_replacement passes over marked
        // faces.
        gone->remove_mark = 1;
        for (zfold* f = design->folds; f; f = f->next) {
            if (f->face1 == gone)
                f->face1 = fold_face_replacement(design, f, gone, kept);
            if (f->face2 == gone)
                f->face2 = fold_face_replacement(design, f, gone, kept);
        }
    }
    // Released only after all pairs are done, since later pairs and the replacement search still
    // read these faces. The folds have been moved by then, so the release does not clear their new
    // sides.
    for (zface* f : faces)
        if (f->remove_mark)
            folddesign_face_release(design, f);
}

// Sets and returns edge_kind: 2 for a curved fold, 5 for a line of type 206, 0 for a single item,
// 1 for the rest, including a fold without a line. Tiny end pieces are deleted first, so a nearly
// straight chain can become a single item. The curve test comes first and wins over type 206.
int16_t fold_classify(zfold* fold)
{
    zitem* line = fold->line_item;
    if (line && line->link) {
        float L = itemlist_length(line), S = span_of(fold);
        // Only a line slightly longer than its span is trimmed: for a span of 100, a length
        // between 100.03 and 101.5.
        if (L > S * 1.0001f + 0.02f && L < S + 1.5f) {
            zitem* longest = itemlist_longest(line);
            zitem* last = line;
            while (last->link)
                last = last->link;
            float h = 0, g = 0;
            std::vector<zitem*> cand;
            for (zitem* it = line; it; it = it->link) {
                if (it == longest)
                    continue;
                zcoord_tag m, foot;
                float along, off;
                item_mid_point(it, &m);
                item_project_point(&m, longest, &foot, &along, &off);
                bool end_item = it == line || it == last;
                if (end_item && std::fabs(off) <= 0.2f) {
                    cand.push_back(it);
                    h += item_length(it);
                } else {
                    g += item_length(it);
                }
            }
            // Everything but the longest item must be negligible: under 0.4 in end pieces lying
            // within 0.2 of its line, and under 0.1 in the rest. Two end pieces of 0.25 add up to
            // 0.5 and both stay.
            if (g < 0.1f && h < 0.4f && !cand.empty()) {
                for (zitem* c : cand) {
                    zitem* cc = c;
                    itemlist_delete(&fold->line_item, &cc);
                }
                // The ends are set again from what is left of the line: the
                // far ends of the deleted end pieces would lie off it.
                fold_set_ends(fold);
                // The deleted piece may have been the head of the chain, so the pointer is read
                // again.
                line = fold->line_item;
            }
        }
    }
    int16_t kind;
    if (fold_is_curved(fold))
        kind = 2;
    else if (line && line->type == 206)
        kind = 5;
    else if (line && !line->link)
        kind = 0;
    else
        kind = 1;
    fold->edge_kind = kind;
    return kind;
}

// Trims each fold line to the part running along the fold and grades the result: level 1 for a
// line that cannot be used as a fold, level 2 for one that lost length. Folds with a level from 1
// up to mode are released, so mode 1 keeps the shortened ones and mode 0 removes none but still
// trims.
void folds_straighten(zfolddesign* design, int mode)
{
    for (zfold* f = design->folds; f;) {
        zfold* next = f->next;
        int level = 0;
        if (f->line_item) {
            float L = itemlist_length(f->line_item), S = span_of(f);
            // A line much longer than its span winds too much: length 10 over span 6 gives 6.5 > 6
            // and level 1, while span 7 goes on to the item checks.
            if (0.65f * L > S) {
                level = 1;
            } else {
                bool bad = false;
                zitem* first_along = nullptr;
                zitem* last_along = nullptr;
                for (zitem* it = f->line_item, *prev = nullptr; it; prev = it, it = it->link) {
                    zcoord_tag d0, d1;
                    item_dir_at_param(it, 0.0f, &d0);
                    item_dir_at_param(it, 1.0f, &d1);
                    if (prev) {
                        zcoord_tag pe;
                        item_dir_at_param(prev, 1.0f, &pe);
                        // A turn of more than about 53 degrees between neighbouring items.
                        if (vec_dot(pe, d0) < 0.6f)
                            bad = true;
                    }
                    if (it->kind == TLINE && it->type == 3) {
                        const zgeomline_tag& s = item_as_line(it)->seg;
                        if (s.radius > 0 && s.radius < 20.0f && std::fabs(s.sweep) > 0.785398f)
                            bad = true;
                    }
                    // Both ends of the item must run within about 55 degrees of the fold's
                    // direction; the absolute value accepts items drawn backwards.
                    if (std::fabs(vec_dot(d0, f->dir)) > 0.573f && std::fabs(vec_dot(d1, f->dir)) > 0.573f) {
                        if (!first_along)
                            first_along = it;
                        last_along = it;
                    }
                }
                if (first_along && !bad) {
                    // Keep the items from the first to the last along the fold.
                    zitem* keep = first_along;
                    zitem* head = f->line_item;
                    while (head != first_along) {
                        zitem* n = head->link;
                        head->link = nullptr;
                        item_free(&head);
                        head = n;
                    }
                    zitem* tail = last_along->link;
                    last_along->link = nullptr;
                    itemlist_free(&tail);
                    f->line_item = keep;
                    // The ends come first, because fold_classify and span_of below both read them.
                    fold_set_ends(f);
                    // Kind 4 is left alone, as fold_classify would overwrite it with one of its
                    // own four values.
                    if (f->edge_kind != 4)
                        fold_classify(f);
                    // S was measured before trimming, so this compares the old span with the new
                    // one.
                    if (span_of(f) < S - 0.005f)
                        level = 2;
                } else {
                    level = 1;
                }
            }
        }
        if (level >= 1 && level <= mode)
            folddesign_fold_release(design, f);
        f = next;
    }
}

// Decides by the number of faces. With two, only short folds can go; with one, the middle of the
// fold's line must lie within 0.1 of the extra chain; with no face, or one face and no extra
// chain, the fold is dropped.
void folds_drop_unsupported(const zitem* extra, zfolddesign* design)
{
    for (zfold* f = design->folds; f;) {
        zfold* next = f->next;
        bool drop;
        if (f->face1 && f->face2) {
            float S = span_of(f);
            drop = false;
            if (S < 2.0f) {
                drop = S < 0.5f;
                for (zface* face : {f->face1, f->face2})
                    for (const zitem* it = face->outline; it && !drop; it = it->link) {
                        // The other fold item must be clearly longer: beside a fold of span 1 it
                        // needs more than 1.5. It must also share an end with the fold and pass
                        // within 0.02 of its mid point, so the short fold merely repeats part of
                        // it.
                        if (!ruletype_is_fold(it->type) || item_length(it) <= 1.5f * S)
                            continue;
                        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
                        bool shares = point_same(&s, &f->end1) || point_same(&s, &f->end2) ||
                                      point_same(&e, &f->end1) || point_same(&e, &f->end2);
                        if (!shares)
                            continue;
                        zcoord_tag foot;
                        float along, off;
                        item_project_point(&f->mid, it, &foot, &along, &off);
                        if (std::fabs(off) <= 0.02f)
                            drop = true;
                    }
            }
        } else if ((f->face1 || f->face2) && extra) {
            zcoord_tag h;
            chain_point_at(f->line_item, 0.5f * itemlist_length(f->line_item), &h);
            drop = !f->line_item || itemlist_min_dist(&h, extra) > 0.1f;
        } else {
            drop = true;
        }
        if (drop)
            folddesign_fold_release(design, f);
        f = next;
    }
}

// Looks for two type 99 items where the second ends at the start of the first, and cuts out both
// with all between them. A chain A r B C s D becomes A D, and B C is returned for the caller to
// free. When r and s are neighbours they are removed too, but the result is null, as it is when no
// pair exists.
zitem* chain_cut_marked_loop(zitem** chain)
{
    zitem* before_r = nullptr;
    for (zitem* r = *chain; r; before_r = r, r = r->link) {
        if (r->type != 99)
            continue;
        const zcoord_tag rs = item_start_point_val(r);
        zitem* before_s = r;
        for (zitem* s = r->link; s; before_s = s, s = s->link) {
            if (s->type != 99)
                continue;
            zcoord_tag se = item_end_point_val(s);
            if (!point_same(&se, &rs))
                continue;
            zitem* inner = r->link == s ? nullptr : r->link;
            // Ends the inner chain before s. With nothing between the two, before_s is r itself,
            // whose link is cleared below.
            if (inner)
                before_s->link = nullptr;
            zitem* after = s->link;
            if (before_r)
                before_r->link = after;
            else
                *chain = after;
            r->link = nullptr;
            s->link = nullptr;
            item_free(&r);
            item_free(&s);
            return inner;
        }
    }
    return nullptr;
}

void faces_remove_slivers(zfolddesign* design)
{
    constexpr int SLIVERS_MAX = 20;
    // Half the outline's length against its area: a strip of 100 by 1 gives 101 > 100 and is
    // narrow, one of 100 by 2 gives 102 against 200 and is not.
    auto narrow = [](const zitem* outline) {
        return 0.5 * itemlist_length(outline) > path_signed_area(outline);
    };
    int marked = 0;
    for (zface* f = design->faces; f; f = f->next) {
        f->remove_mark = 0;
        // After 20 marks the loop still runs on, so that the remaining faces get their old marks
        // cleared.
        if (marked >= SLIVERS_MAX || !f->outline || !narrow(f->outline))
            continue;
        // A face bridged to its holes is narrow only when it stays so with
        // the holes cut out.
        zitem* rest = itemlist_copy(f->outline);
        bool still = true;
        while (still) {
            zitem* hole = chain_cut_marked_loop(&rest);
            if (!hole)
                break;
            itemlist_free(&hole);
            // Measured again after each hole, so cutting stops as soon as the rest is wide enough.
            // Only the copy is cut; the face's own outline stays whole.
            still = narrow(rest);
        }
        itemlist_free(&rest);
        if (still) {
            f->remove_mark = 1;
            marked++;
        }
    }
    if (!marked)
        return;
    folddesign_worklist_reset(design);
    // Runs between marking and removal. The marks are read again below, so a face whose mark is
    // cleared here stays.
    if (fold_build_hooks.sliver_keep_check)
        for (zface* f = design->faces; f; f = f->next)
            if (f->remove_mark)
                fold_build_hooks.sliver_keep_check(design, f);
    for (zface* f = design->faces; f;) {
        zface* next = f->next;
        if (f->remove_mark) {
            // The folds go first: folddesign_face_release would only clear their pointer to this
            // face and leave them in the design.
            for (zfold* fd = design->folds; fd;) {
                zfold* fn = fd->next;
                if (fd->face1 == f || fd->face2 == f)
                    folddesign_fold_release(design, fd);
                fd = fn;
            }
            folddesign_face_release(design, f);
        }
        f = next;
    }
    folddesign_worklist_reset(design);
}

// Removes loops in rounds until at most n are left. Each round drops every loop whose area is
// within 1.3 times the smallest, so similar loops go together and fewer than n may remain: areas
// 10, 12, 14 and 50 with n = 3 lose 10 and 12 at once. The result is n, not the number left.
int looplist_reduce(int n, zloop** list)
{
    for (int guard = 0; guard < 100000 && looplist_count(*list) > n; guard++) {
        double smallest = 1e300;
        for (zloop* l = *list; l; l = l->next)
            smallest = std::min(smallest, std::fabs(path_signed_area(l->items)));
        for (zloop* l = *list; l;) {
            zloop* next = l->next;
            if (std::fabs(path_signed_area(l->items)) <= 1.3 * smallest) {
                looplist_unlink(l, list);
                zloop* ll = l;
                loop_free(&ll);
            }
            l = next;
        }
    }
    return n;
}

// Returns 1 only for a crease that stays curved. A crease whose line is less than 1 percent longer
// than its span is made one straight item and gives 0, as do other folds. The fold is classified
// first, so edge_kind and the ends are up to date.
int32_t fold_line_straighten(zfold* fold)
{
    fold_classify(fold);
    if (fold->edge_kind != 2 || !fold->line_item)
        return 0;
    zitem* first = fold->line_item;
    const int16_t type = first->type;
    const bool crease = type == 2 || type == 8 || type == 223 || type == 224;
    if (!crease)
        return 0;
    if (span_of(fold) * 1.01f > itemlist_length(first)) {
        // One item is to span the whole fold, so the rest of the chain is freed and the first is
        // either replaced, keeping its type and pointage, or reshaped in place.
        itemlist_free(&first->link);
        if (first->kind != TLINE) {
            fold->line_item = item_new_line_typed(&fold->end1, &fold->end2, type, first->pointage);
            itemlist_free(&first);
        } else {
            zgeomline_tag& s = item_as_line(first)->seg;
            s.start = fold->end1;
            s.end = fold->end2;
            // Clears the arc data along with the new ends; a radius above 0 is what marks an arc
            // in folds_straighten.
            s.radius = -1.0f;
            s.sweep = 0.0f;
            s.centre = {0.0f, 0.0f};
            s.length = span_of(fold);
        }
        // The second chain gets its own copy, so each of the two can be freed separately.
        itemlist_free(&fold->items2);
        fold->items2 = itemlist_copy(fold->line_item);
        fold->edge_kind = 0;
        return 0;
    }
    return 1;
}

// The array must have room for face_curved_creases_max entries; further folds are left out without
// notice. It reads edge_kind as stored, so the folds must be classified beforehand. A fold with
// this face on both sides is listed once.
int face_curved_creases_collect(const zfolddesign* design, const zface* face, zfold** out)
{
    int n = 0;
    for (zfold* f = design->folds; f && n < face_curved_creases_max; f = f->next)
        if (f->edge_kind == 2 && (f->face1 == face || f->face2 == face))
            out[n++] = f;
    return n;
}
