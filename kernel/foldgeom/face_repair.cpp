// Face outline repair: a face must have one closed counter-clockwise outline
// before it is meshed. Each outline is diagnosed (gaps, back-tracks, open or
// without area) and rebuilt by following its items or from its fold lines;
// beside it the small repairs around that pass: notches across fold lines
// bridged, spikes cut out and arcs of hole outlines made lines.

#include "kernel/foldgeom/face_repair.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/double_lines.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/tearaway_pieces.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float OUTLINE_GAP = 0.02f;        // an item end this far from the next start is a gap
constexpr float DOUBLED_SHARE = 0.7f;       // cleaned length below this share: the outline was doubled
constexpr float FOLD_ON_OUTLINE = 0.05f;    // a fold line whose ends lie this near is in the outline
constexpr float REFOLLOW_JOIN = 100.0f;     // join limit of the refollowed contours
constexpr float FOLDS_JOIN = 10.0f;         // join limit of the fold-line contours
constexpr float SHAPE_LIMIT = 1000.0f;      // the shape test of a refollowed outline
constexpr float SHAPE_FACTOR = 0.8f;
constexpr int JOIN_ROUNDS = 200;            // bound of the close-and-join rounds
constexpr float NOTCH_FOLD_MIN = 2.0f;      // shorter fold lines are not looked at
constexpr float NOTCH_END_MARGIN = 0.05f;   // crossings this near a fold's ends do not count
constexpr float NOTCH_INSET = 0.03f;        // the bridge lies this far inside each crossing
constexpr float NOTCH_SLACK = 0.002f;
constexpr int NOTCH_ROUNDS = 1000;
constexpr float SPIKE_DOT = -0.999f;        // directions this opposite turn back
constexpr float SPIKE_AREA_SHARE = 0.05f;   // a run cut out encloses less than this of its length
constexpr float SPIKE_AREA_MIN = 0.5f;      // ... or less than this area
constexpr float ARC_TOLERANCE = 0.0f;       // arcs to lines by the chord tolerance 0.5

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

bool contour_is_closed(const zcontour* c)
{
    if (!c->items) return false;
    const zcoord_tag s = item_start_point_val(c->items);
    const zcoord_tag e = item_end_point_val(last_of(c->items));
    return point_same(&s, &e);
}

// A copy of the list without its items of the code.
zitem* copy_without_type(const zitem* list, int16_t type)
{
    zitem* copy = nullptr;
    for (const zitem* it = list; it; it = it->link)
        if (it->type != type) itemlist_append(&copy, item_copy(it));
    return copy;
}

// True when p lies inside the closed chain (on it counts as not inside).
bool point_inside_chain(const zcoord_tag* p, const zitem* chain)
{
    zitemtree* tree = loop_work_tree(itemlist_copy(chain));
    float angle = 0.0f;
    uint8_t bridged = 0;
    const int16_t where = itemtree_locate_point(p, tree, &angle, &bridged);
    itemtree_free(&tree);
    return where == LOCATE_INSIDE;
}

// One straight crease contour for every fold of the face, from its start to
// its end.
zcontour* face_fold_contours(const zfolddesign* design, const zface* face)
{
    zcontour* list = nullptr;
    for (const zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        if (f->face1 != face && f->face2 != face) continue;
        if (point_same(&f->end1, &f->end2)) continue;
        zcontour* c = contour_new();
        c->items = item_new_line_typed(&f->end1, &f->end2, 2, 0);
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

// What the close-and-join rounds can change: the number of contours, of
// items and the summed distance between each contour's ends.
struct zjoinstate {
    int contours = 0;
    int items = 0;
    double gaps = 0.0;
    bool operator==(const zjoinstate& o) const
    {
        return contours == o.contours && items == o.items && std::fabs(gaps - o.gaps) < 1e-6;
    }
};

zjoinstate join_state(const zcontour* list)
{
    zjoinstate s;
    for (const zcontour* c = list; c; c = c->next) {
        s.contours++;
        s.items += itemlist_count(c->items);
        if (c->items) {
            const zcoord_tag a = item_start_point_val(c->items);
            const zcoord_tag b = item_end_point_val(last_of(c->items));
            s.gaps += point_dist(a.x, a.y, b.x, b.y);
        }
    }
    return s;
}

// Gap closing at 0.02 and joining at the limit until neither changes the
// list; true when anything changed. The records come from the pool with the
// state of their last use; none of them is set aside here, so their state is
// cleared and the second round of the gap closing takes them all.
bool contours_close_and_join(float join_limit, zcontour** list)
{
    for (zcontour* c = *list; c; c = c->next)
        c->state = 0;
    bool changed = false;
    for (int round = 0; round < JOIN_ROUNDS; round++) {
        const zjoinstate before = join_state(*list);
        contours_close_gaps(OUTLINE_GAP, nullptr, list);
        const bool joined = contours_join_nearest(join_limit, list);
        contourlist_drop_empty(list);
        if (!joined && join_state(*list) == before) break;
        changed = true;
    }
    return changed;
}

// The face's outline becomes the join of the contours (consumed).
void face_outline_from_contours(zdoc_tag* doc, zface* face, zcontour** list)
{
    zitem* chain = contourlist_join_chains(list);
    face_outline_replace(doc, face, chain);
}

// What the scan of an outline found.
struct zoutlinescan {
    int gaps = 0;
    int backtracks = 0;
    const zitem* closing = nullptr;
};

zoutlinescan outline_scan(const zitem* outline)
{
    zoutlinescan r;
    const zcoord_tag first = item_start_point_val(outline);
    for (const zitem* it = outline; it; it = it->link) {
        const zitem* next = it->link ? it->link : outline;
        const zcoord_tag e = item_end_point_val(it);
        const zcoord_tag s = item_start_point_val(next);
        if (point_dist(e.x, e.y, s.x, s.y) > OUTLINE_GAP) {
            if (point_same(&e, &first)) {
                r.closing = it;
                break;
            }
            r.gaps++;
            continue;
        }
        const zcoord_tag ne = item_end_point_val(next);
        const zcoord_tag is = item_start_point_val(it);
        if (next != it && point_same(&is, &ne)) r.backtracks++;
    }
    return r;
}

enum zrepair { REPAIR_NONE, REPAIR_REFOLLOW, REPAIR_FOLDS, REPAIR_LOOPS };

// Gaps: the closed contours of the followed outline decide. None closed:
// follow again; disjoint pairs and no nested pair: rebuild from the folds.
zrepair gaps_verdict(zdoc_tag* doc, const zitem* outline)
{
    zitem* copy = copy_without_type(outline, 99);
    itemlist_fill_type_pointage(copy, 0, 1);
    zcontour* contours = copy ? chain_follow(doc, copy, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    std::vector<const zcontour*> closed;
    for (const zcontour* c = contours; c; c = c->next)
        if (contour_is_closed(c)) closed.push_back(c);
    int nested = 0, disjoint = 0;
    for (size_t i = 0; i < closed.size(); i++)
        for (size_t j = i + 1; j < closed.size(); j++) {
            const zcoord_tag a = item_start_point_val(closed[i]->items);
            const zcoord_tag b = item_start_point_val(closed[j]->items);
            if (point_inside_chain(&a, closed[j]->items) || point_inside_chain(&b, closed[i]->items))
                nested++;
            else
                disjoint++;
        }
    const bool none = closed.empty();
    contourlist_free(&contours);
    if (none) return REPAIR_REFOLLOW;
    if (disjoint > 0 && nested == 0) return REPAIR_FOLDS;
    return REPAIR_NONE;
}

// An open outline with a closing item: its counter-clockwise loop followed by
// the others, or the largest when every other lies inside it. Null with
// *folds set when a loop lies outside the largest.
zitem* outline_from_loops(const zitem* outline, bool* folds)
{
    zloop* loops = loops_of_tree(loop_work_tree(itemlist_copy(outline)), 7, geom_tol, nullptr, nullptr);
    std::vector<zloop*> ccw, aside;
    for (zloop* l = loops; l; l = l->next) {
        if (!l->items) continue;
        if (l->kind == LOOP_CCW && path_signed_area(l->items) > 0)
            ccw.push_back(l);
        else
            aside.push_back(l);
    }
    zitem* result = nullptr;
    if (ccw.size() == 1) {
        result = itemlist_copy(ccw[0]->items);
        for (zloop* l : aside) itemlist_concat(itemlist_copy(l->items), &result);
    } else if (ccw.size() > 1) {
        zloop* big = ccw[0];
        for (zloop* l : ccw)
            if (path_signed_area(l->items) > path_signed_area(big->items)) big = l;
        bool inside = true;
        for (zloop* l : ccw) {
            if (l == big) continue;
            const zcoord_tag p = item_start_point_val(l->items);
            if (!point_inside_chain(&p, big->items)) inside = false;
        }
        if (inside)
            result = itemlist_copy(big->items);
        else
            *folds = true;
    }
    looplist_free(&loops);
    return result;
}

void face_outline_repair_one(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    const zitem* outline = face->outline;
    if (!outline) return;
    const zoutlinescan scan = outline_scan(outline);
    bool refollow = false, folds = false;
    zitem* rebuilt = nullptr;

    if (scan.gaps == 0 && scan.backtracks > 0) {
        zitem* copy = itemlist_copy(outline);
        const float before = itemlist_length(copy);
        chain_dedupe_all(geom_tol, &copy);
        if (itemlist_length(copy) < DOUBLED_SHARE * before) refollow = true;
        itemlist_free(&copy);
    }
    if (scan.gaps > 0) {
        const zrepair v = gaps_verdict(doc, outline);
        refollow = refollow || v == REPAIR_REFOLLOW;
        folds = folds || v == REPAIR_FOLDS;
    } else {
        const float length = itemlist_length(outline);
        const double area = path_signed_area(outline);
        const zcoord_tag s = item_start_point_val(outline);
        const zcoord_tag e = item_end_point_val(last_of(const_cast<zitem*>(outline)));
        const float gap = point_dist(s.x, s.y, e.x, e.y);
        if (gap > OUTLINE_GAP && gap > 0.01f * length) {
            if (scan.closing)
                rebuilt = outline_from_loops(outline, &folds);
            else
                folds = true;
        }
        if (length < 0.2f || std::fabs(area) < 0.005 * length) folds = true;
    }

    if (refollow) {
        itemlist_free(&rebuilt);
        face_outline_refollow(doc, design, face);
    } else if (folds) {
        itemlist_free(&rebuilt);
        face_outline_from_folds(doc, design, face);
    } else if (rebuilt) {
        face_outline_replace(doc, face, rebuilt);
    }
}

// Lines, arcs and beziers: the items a notch and its fold line are drawn with.
bool is_curve(const zitem* it)
{
    return it->kind == TLINE || it->kind == TBEZIER;
}

// The crossing of the fold line with the item, more than the margin inside
// the fold's ends, whose distance along the item lies in [lo, item length -
// hi]: true with the point and that distance.
bool fold_crossing(const zitem* fold, const zitem* item, float lo, float hi, zcoord_tag* at, float* along)
{
    int16_t count = 0;
    zisectresult res[isect_result_max];
    item_intersect(fold, item, &count, res);
    const float flen = item_length(fold), ilen = item_length(item);
    for (int k = 0; k < count; k++) {
        const zcoord_tag p{res[k].x, res[k].y};
        zcoord_tag foot;
        float fa = 0, d = 0, ia = 0;
        item_nearest_point(&p, fold, &foot, &fa, &d);
        if (fa <= NOTCH_END_MARGIN || fa >= flen - NOTCH_END_MARGIN) continue;
        item_nearest_point(&p, item, &foot, &ia, &d);
        if (ia < lo || ia > ilen - hi) continue;
        *at = p;
        *along = ia;
        return true;
    }
    return false;
}

// The point of the item at the distance along it.
zcoord_tag item_point_at(zitem* item, float along)
{
    if (item->kind == TBEZIER) {
        zpcurvepoint at{};
        item_eval_at_length(nullptr, item, along, &at);
        return at.point;
    }
    zitem* keep = item->link;
    item->link = nullptr;
    zcoord_tag p{};
    chain_point_at(item, along, &p);
    item->link = keep;
    return p;
}

// One notch across the fold: true when it was bridged.
bool notch_cut_once(zitem* fold, zitem** list)
{
    // K: the first cut item after the fold (cyclic) the fold crosses.
    std::vector<zitem*> ring;
    for (zitem* it = fold->link; it; it = it->link) ring.push_back(it);
    for (zitem* it = *list; it && it != fold; it = it->link) ring.push_back(it);
    for (size_t k = 0; k < ring.size(); k++) {
        zitem* K = ring[k];
        if (K->type != 1 || !is_curve(K)) continue;
        zcoord_tag xk{};
        float ak = 0;
        if (!fold_crossing(fold, K, NOTCH_END_MARGIN, -NOTCH_SLACK, &xk, &ak)) continue;
        for (size_t m = k + 1; m < ring.size(); m++) {
            zitem* M = ring[m];
            if (M->type != 1 || !is_curve(M)) continue;
            zcoord_tag xm{};
            float am = 0;
            if (!fold_crossing(fold, M, -NOTCH_SLACK, NOTCH_END_MARGIN, &xm, &am)) continue;
            // Both sides of the notch found: the run between them goes only
            // when it lies wholly in the list after K (no wrap past the end).
            // The list starts at its longest fold line, so a run over the end
            // would free that fold line (and any other fold line this pass
            // still holds) along with the notch: such a notch is left. The
            // walk from K stops at the list's end: M lies before it then.
            bool linear = true;
            for (zitem* it = K; it != M; it = it->link)
                if (!it->link) {
                    linear = false;
                    break;
                }
            if (!linear) return false;
            const zcoord_tag mk = item_point_at(K, std::max(0.0f, ak - NOTCH_INSET));
            const zcoord_tag mm = item_point_at(M, std::min(item_length(M), am + NOTCH_INSET));
            while (K->link != M) {
                zitem* gone = K->link;
                K->link = gone->link;
                gone->link = nullptr;
                item_free(&gone);
            }
            item_trim_at_point(1, &mk, K);
            item_trim_at_point(2, &mm, M);
            // The bridge is K turned into the straight line between the
            // marks: a copy of a line item, a new line of K's code and
            // pointage for a bezier.
            zitem* bridge = nullptr;
            if (K->kind == TLINE) {
                bridge = item_copy(K);
                bridge->link = nullptr;
                seg_set_line(&item_as_line(bridge)->seg, &mk, &mm);
            } else {
                bridge = item_new_line_typed(&mk, &mm, K->type, K->pointage);
            }
            bridge->link = M;
            K->link = bridge;
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

void face_outlines_repair(zdoc_tag* doc, zfolddesign* design)
{
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) face_outline_repair_one(doc, design, f);
}

void face_outline_refollow(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    zitem* copy = copy_without_type(face->outline, 99);
    chain_dedupe_all(geom_tol, &copy);
    zcontour* contours = copy ? chain_follow(doc, copy, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    zcontour* longest = nullptr;
    float best = -1.0f;
    for (zcontour* c = contours; c; c = c->next) {
        const float len = itemlist_length(c->items);
        if (len > best) {
            best = len;
            longest = c;
        }
    }
    if (!longest) return;
    // A closed longest contour (or one the others bridge closed) is the
    // outline as followed: the fold lines are not needed. It replaces the
    // outline when it differs from it (doubles removed, a bridge added),
    // not only when it is open: the diagnosis sends a doubled outline here,
    // and keeping the outline as it was whenever the followed contour closes
    // would leave that outline with its doubles.
    contourlist_unlink(longest, &contours);
    zitem* bridge = nullptr;
    if (!contour_is_closed(longest)) {
        const zcoord_tag a = item_end_point_val(last_of(longest->items));
        const zcoord_tag b = item_start_point_val(longest->items);
        bridge = contour_bridge(contours, a, b);
        if (!bridge) {
            longest->next = contours;   // back in front of the others
            contours = longest;
            longest = nullptr;
        }
    }
    if (longest) {
        contourlist_free(&contours);
        zitem* chain = longest->items;
        longest->items = nullptr;
        contour_release(&longest);
        itemlist_concat(bridge, &chain);
        if (itemlist_count(chain) != itemlist_count(face->outline) || bridge)
            face_outline_replace(doc, face, chain);
        else
            itemlist_free(&chain);
        return;
    }

    zcontour* folds = face_fold_contours(design, face);
    for (zcontour* fc = folds; fc;) {
        zcontour* next = fc->next;
        const zcoord_tag s = item_start_point_val(fc->items);
        const zcoord_tag e = item_end_point_val(fc->items);
        zcoord_tag m;
        item_mid_point(fc->items, &m);
        const float half = 0.5f * item_length(fc->items);
        for (const zcontour* c = contours; c; c = c->next) {
            if (itemlist_min_dist(&s, c->items) <= FOLD_ON_OUTLINE &&
                itemlist_min_dist(&e, c->items) <= FOLD_ON_OUTLINE && half > itemlist_min_dist(&m, c->items)) {
                contourlist_unlink(fc, &folds);
                itemlist_free(&fc->items);
                contour_release(&fc);
                break;
            }
        }
        fc = next;
    }
    // The shape test on the longest contour: a gap left above 0.5 that its
    // closing within 1000 and 0.8 of its length would have to bridge.
    zitem* shape = itemlist_copy(contours->items);
    const bool misshapen = chain_close_small_gap(SHAPE_LIMIT, SHAPE_FACTOR, &shape);
    itemlist_free(&shape);
    contourlist_append(folds, &contours);
    const bool changed = contours_close_and_join(REFOLLOW_JOIN, &contours);
    // A face pieced together from its folds puts its design in the model's
    // linked-design list.
    if (misshapen || changed) linked_design_add(doc, design, face, false);
    face_outline_from_contours(doc, face, &contours);
}

bool face_outline_from_folds(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    zcontour* folds = face_fold_contours(design, face);
    if (!folds) return false;
    contours_close_and_join(FOLDS_JOIN, &folds);
    face_outline_from_contours(doc, face, &folds);
    return true;
}

bool outline_cut_fold_notches(zitem** list)
{
    zitem* longest = nullptr;
    for (zitem* it = list ? *list : nullptr; it; it = it->link)
        if (item_is_fold_line(it) && (!longest || item_length(it) > item_length(longest))) longest = it;
    if (!longest) return false;
    chain_rotate_to_item(longest, list);
    std::vector<zitem*> folds;
    for (zitem* it = *list; it; it = it->link)
        if (item_is_fold_line(it) && is_curve(it) && item_length(it) > NOTCH_FOLD_MIN)
            folds.push_back(it);
    bool cut = false;
    for (zitem* f : folds)
        for (int round = 0; round < NOTCH_ROUNDS && notch_cut_once(f, list); round++) cut = true;
    return cut;
}

void face_outlines_despike(zdoc_tag* doc, zfolddesign* design)
{
    for (zface* face = design ? design->faces : nullptr; face; face = face->next) {
        if (!face->outline) continue;
        std::vector<zitem*> v = itemlist_unlink_to_vector(itemlist_copy(face->outline));
        bool changed = false;
        for (size_t i = 1; i + 1 < v.size(); i++) {
            zcoord_tag d1, d2;
            item_dir_at_param(v[i], 1.0f, &d1);
            item_dir_at_param(v[i + 1], 0.0f, &d2);
            if (vec_dot(d1, d2) >= SPIKE_DOT) continue;
            const float r1 = v[i]->kind == TLINE ? item_as_line(v[i])->seg.radius : -1.0f;
            const float r2 = v[i + 1]->kind == TLINE ? item_as_line(v[i + 1])->seg.radius : -1.0f;
            if (std::fabs(r1 - r2) > geom_tol) continue;
            // The first item, from the one before the tip on, whose end a
            // later item comes back to.
            bool done = false;
            for (size_t j = i - 1; j <= i && !done; j++) {
                const zcoord_tag pj = item_end_point_val(v[j]);
                for (size_t k = i + 1; k < v.size(); k++) {
                    const zcoord_tag pk = item_end_point_val(v[k]);
                    if (!point_same(&pj, &pk)) continue;
                    zitem* run = nullptr;
                    for (size_t r = j + 1; r <= k; r++) itemlist_append(&run, item_copy(v[r]));
                    const double area = std::fabs(path_signed_area(run));
                    const float len = itemlist_length(run);
                    itemlist_free(&run);
                    if (area < SPIKE_AREA_SHARE * len || area < SPIKE_AREA_MIN) {
                        for (size_t r = j + 1; r <= k; r++) item_free(&v[r]);
                        v.erase(v.begin() + static_cast<long>(j + 1), v.begin() + static_cast<long>(k + 1));
                        changed = true;
                        i = j;   // look again from the item before the cut
                    }
                    done = true;
                    break;
                }
            }
        }
        zitem* chain = itemlist_from_vector(v);
        if (!changed) {
            itemlist_free(&chain);
            continue;
        }
        chain_drop_backtracks(&chain);
        face_outline_replace(doc, face, chain);
    }
}

void face_holes_arcs_to_lines(zdoc_tag* doc, zfolddesign* design)
{
    for (zface* face = design ? design->faces : nullptr; face; face = face->next) {
        bool arc = false;
        for (const zloop* l = face->holes; l && !arc; l = l->next)
            for (const zitem* it = l->items; it && !arc; it = it->link)
                arc = it->kind == TLINE && item_as_line(it)->seg.radius > 0;
        if (!arc) continue;
        zitem* all = nullptr;
        for (zloop* l = face->holes; l; l = l->next) {
            zitem* lines = itemlist_copy(l->items);
            itemlist_arcs_to_lines(&lines, ARC_TOLERANCE);
            if (l->tree)
                itemtree_free(&l->tree);   // the tree held the old items
            else
                itemlist_free(&l->items);
            l->items = lines;
            itemlist_concat(itemlist_copy(lines), &all);
        }
        if (face->inner_tree) {
            itemtree_clear(face->inner_tree);
            face->inner_items = nullptr;
            section_append_items(doc, all, face->inner_tree, 29900);
            section_item_list(face->inner_tree, &face->inner_items);
        } else {
            itemlist_free(&all);
        }
    }
}
