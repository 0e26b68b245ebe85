// The line of a fold from its faces' outlines: each face's outline is cut
// between the fold's ends into the way round that follows the fold, the two
// side paths are matched to each other, the band between them becomes the
// fold's band loops and one of them its line.

#include "kernel/fold3d/fold_line_rebuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/fold/band_loops.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_hinges.h"
#include "kernel/fold3d/fold_line_paths.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_outlines.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr int16_t type_crease = 2;
constexpr int16_t type_bridge = 99;
constexpr float face_margin = 0.2f;
constexpr float thin_ratio = 0.005f;
constexpr float sharp_turn = 1.8325955f;    // 105 degrees
constexpr float gentle_turn = 0.785398f;    // 45 degrees
constexpr float deviation_ratio = 0.4f;
constexpr float mid_reach = 0.02f;
constexpr float shared_reach = 0.05f;
constexpr float on_line = 0.01f;
constexpr float short_path = 1.0f;
constexpr float length_slack = 0.02f;
constexpr float longer_by = 0.2f;

float gap(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

zcoord_tag first_point(const zitem* list) { return item_start_point_val(list); }
zcoord_tag last_point(const zitem* list) { return item_end_point_val(last_of(const_cast<zitem*>(list))); }

zcoord_tag path_middle(const zitem* path)
{
    zcoord_tag m{};
    chain_point_at(path, 0.5f * itemlist_length(path), &m);
    return m;
}

// Of the two ways round the outline, from H to the fold's end (s) and from
// the end back to H (t), the one that follows the fold: the straighter by
// its end turns or its deviation, else the one lying nearer the other face.
// Takes both; t is turned to run from H when it wins.
zitem* way_choose(zitem* s, zitem* t, const zcoord_tag& h, const zface* other)
{
    if (!t || gap(last_point(t), h) > geom_tol) {
        itemlist_free(&t);
        return s;
    }
    chain_reverse(&t);
    if (!s) return t;
    int pick = 0;    // 1 s, 2 t
    const float as = path_end_angles(s), at = path_end_angles(t);
    if (std::max(as, at) > sharp_turn && std::min(as, at) < gentle_turn) {
        pick = as <= at ? 1 : 2;
    } else {
        // The way with the clearly smaller deviation wins (the other's is
        // more than 2.5 times as large); picking the way that deviates more
        // would lay the fold line round the face instead of along the fold.
        // Neither clearly smaller: the midpoints decide.
        const float ds = path_max_deviation(s), dt = path_max_deviation(t);
        if (dt < deviation_ratio * ds)
            pick = 2;
        else if (ds < deviation_ratio * dt)
            pick = 1;
    }
    if (pick == 0) {
        const zitem* ring = other ? other->outline : nullptr;
        const zcoord_tag ms = path_middle(s), mt = path_middle(t);
        const float es = ring ? itemlist_min_dist(&ms, ring) : 0.0f;
        const float et = ring ? itemlist_min_dist(&mt, ring) : 0.0f;
        // The first way is kept only when its middle lies on the other
        // face's outline (within 0.02) and not farther from it than the
        // second way's middle.
        pick = es >= mid_reach || es > et ? 2 : 1;
    }
    if (pick == 2) std::swap(s, t);
    itemlist_free(&t);
    return s;
}

// The side path of one face: its outline cut between the fold's ends, the
// way round along the fold, with the outline's rule types. Null when the
// face is too small to hold the fold or has no outline.
zitem* side_path(zdoc_tag* doc, zfolddesign* design, const zfold* fold, zface* face, const zface* other,
                 bool second, float span)
{
    if (!face || !face->outline) return nullptr;
    zsize_tag box{};
    itemlist_extent(face->outline, &box);
    if ((box.xmax - box.xmin) + (box.ymax - box.ymin) + face_margin <= span) return nullptr;

    zitem* copy = itemlist_copy(face->outline);
    path_outline_clean(&copy);
    if (!copy || std::fabs(path_signed_area(copy)) < thin_ratio * itemlist_length(copy))
        linked_design_add(doc, design, face, false);
    zcoord_tag h = fold->end1;
    float along = 0;
    chain_nearest_point(face->outline, &fold->end1, &h, &along);
    bool fresh = false;
    if (!copy || itemlist_min_dist(&h, copy) > geom_tol) {
        itemlist_free(&copy);
        copy = itemlist_copy(face->outline);
        itemlist_drop_type(type_bridge, &copy);
        fresh = true;
    }
    zitem* path = nullptr;
    if (copy) {
        if (second) chain_reverse(&copy);
        chain_restart_at_point(&h, &copy);
        float fraction = 0;
        zcoord_tag foot{};
        const zitem* at = itemlist_nearest_item(copy, &fold->end2, &fraction, &foot);
        zitem* s = nullptr;
        zitem* t = nullptr;
        if (at) chain_split_at_item_point(copy, &foot, at, fraction, &s, &t);
        itemlist_free(&copy);
        path = way_choose(s, t, h, other);
    }
    if (!path && gap(h, fold->end2) > geom_tol) itemlist_add_line(&path, type_crease, &h, &fold->end2);
    path_types_from_outline(&path, face->outline);
    path_merge_collinear(&path, geom_tol);
    if (fresh) path_drop_closing_piece(&path);
    return path;
}

// Sum of the distances of the path's ends from the fold's ends.
float ends_distance(const zitem* path, const zfold* fold)
{
    return gap(first_point(path), fold->end1) + gap(last_point(path), fold->end2);
}

void band_from_paths(zfolddesign* design, zfold* fold, zitem* p1, zitem* p2, float span)
{
    fold_side_paths_align(fold, &p1, &p2);
    path_split_near(p1, p2);
    path_split_near(p2, p1);
    path_trim_near(p1, p2);
    path_trim_near(p2, p1);
    int16_t inner = 0;
    zloop* loops = band_loops_build(&p1, p2, 0, &inner);
    if (p1 && itemlist_length(p1) < short_path && p2) {
        itemlist_free(&p1);
        p1 = itemlist_copy(p2);
        looplist_free(&loops);
    } else if (p2 && itemlist_length(p2) < short_path && p1) {
        itemlist_free(&p2);
        p2 = itemlist_copy(p1);
        looplist_free(&loops);
    }
    itemlist_flat_arcs_to_lines(p1);
    zloop* right = nullptr;
    band_loops_close(&loops, p1, &right);
    looplist_free(&fold->loops_left);
    looplist_free(&fold->loops_right);
    fold->loops_left = loops;
    fold->loops_right = right;
    fold->inner = inner && (loops || right) ? 1 : 0;

    const float l1 = itemlist_length(p1), l2 = itemlist_length(p2);
    zitem* line;
    if (span - length_slack > l1 && p2)
        line = ends_distance(p2, fold) < ends_distance(p1, fold) ? p2 : p1;
    else if (p2 && l1 > l2 + longer_by && std::fabs(l2 - span) <= length_slack)
        line = p2;
    else
        line = p1;
    itemlist_free(&fold->line_item);
    fold->line_item = line;
    if (line != p1) itemlist_free(&p1);
    if (line != p2) itemlist_free(&p2);
    fold_line_split_at_fold_ends(design, fold);
    fold->face1_orig = fold->face1;
    fold->face2_orig = fold->face2;
}

}  // namespace

uint8_t fold_ends_from_common_edges(zfold* fold)
{
    if (!fold || !fold->face1 || !fold->face2) return 0;
    const float span = gap(fold->end1, fold->end2);
    if (span < geom_tol) return 0;
    const zcoord_tag u{(fold->end2.x - fold->end1.x) / span, (fold->end2.y - fold->end1.y) / span};
    auto along = [&](const zcoord_tag& p) { return (p.x - fold->end1.x) * u.x + (p.y - fold->end1.y) * u.y; };
    auto near_second = [&](const zcoord_tag& p) {
        for (const zitem* it = fold->face2->outline; it; it = it->link)
            if (item_is_fold_line(it) && item_abs_dist(&p, it) <= shared_reach) return true;
        return false;
    };
    std::vector<zitem*> shared;
    for (const zitem* it = fold->face1->outline; it; it = it->link) {
        if (!item_is_fold_line(it)) continue;
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (!near_second(item_start_point_val(it)) || !near_second(item_end_point_val(it)) || !near_second(m))
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        if (along(item_end_point_val(c)) < along(item_start_point_val(c))) item_reverse(c);
        shared.push_back(c);
    }
    auto release = [&]() {
        for (zitem* c : shared) item_free(&c);
    };
    if (shared.size() < 2) {
        release();
        return 0;
    }
    std::stable_sort(shared.begin(), shared.end(), [&](const zitem* a, const zitem* b) {
        return along(item_start_point_val(a)) < along(item_start_point_val(b));
    });
    if (gap(item_start_point_val(shared.front()), fold->end1) <= shared_reach &&
        gap(item_end_point_val(shared.back()), fold->end2) <= shared_reach) {
        release();
        return 0;
    }
    // Runs of shared items joined end to start; the one nearest end1.
    size_t best_first = 0, best_last = 0, first = 0;
    float best = 1e10f;
    for (size_t k = 0; k < shared.size(); k++) {
        const bool run_ends = k + 1 == shared.size() ||
                              gap(item_end_point_val(shared[k]), item_start_point_val(shared[k + 1])) > geom_tol;
        if (!run_ends) continue;
        for (size_t i = first; i <= k; i++) {
            const float d = item_abs_dist(&fold->end1, shared[i]);
            if (d < best) {
                best = d;
                best_first = first;
                best_last = k;
            }
        }
        first = k + 1;
    }
    float lo = 1e10f, hi = -1e10f;
    zcoord_tag near_point{}, far_point{};
    auto consider = [&](const zcoord_tag& p) {
        const float off = std::fabs((p.x - fold->end1.x) * u.y - (p.y - fold->end1.y) * u.x);
        if (off > on_line) return;
        const float a = along(p);
        if (a < lo) {
            lo = a;
            near_point = p;
        }
        if (a > hi) {
            hi = a;
            far_point = p;
        }
    };
    for (size_t i = best_first; i <= best_last; i++) {
        consider(item_start_point_val(shared[i]));
        consider(item_end_point_val(shared[i]));
    }
    release();
    if (!(hi > lo)) return 0;
    fold->end1 = near_point;
    fold->end2 = far_point;
    return 1;
}

void fold_side_paths_align(zfold* fold, zitem** path1, zitem** path2)
{
    if (!fold || !path1 || !path2 || !*path1 || !*path2) return;
    const float dx = fold->end2.x - fold->end1.x, dy = fold->end2.y - fold->end1.y;
    auto along = [&](const zcoord_tag& p) { return (p.x - fold->end1.x) * dx + (p.y - fold->end1.y) * dy; };
    const zcoord_tag s1 = first_point(*path1), s2 = first_point(*path2);
    const zcoord_tag e1 = last_point(*path1), e2 = last_point(*path2);
    const zcoord_tag s = along(s1) >= along(s2) ? s1 : s2;
    const zcoord_tag e = along(e1) <= along(e2) ? e1 : e2;
    for (zitem** path : {path1, path2}) {
        zitem* cut = fold_line_between(*path, &s, &e);
        if (!cut) continue;
        itemlist_free(path);
        *path = cut;
    }
}

void fold_line_rebuild(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    if (!fold) return;
    fold_ends_from_common_edges(fold);
    fold_ends_snap(fold);
    const float span = gap(fold->end1, fold->end2);
    if (span < geom_tol) {
        fold->no_bend_mesh = 1;
        return;
    }
    const int16_t old_type = fold->line_item ? fold->line_item->type : fold_line_type(fold);

    zitem* p1 = side_path(doc, design, fold, fold->face1, fold->face2, false, span);
    zitem* p2 = side_path(doc, design, fold, fold->face2, fold->face1, true, span);
    if (p1 && p2) {
        band_from_paths(design, fold, p1, p2, span);
    } else {
        itemlist_free(&p1);
        itemlist_free(&p2);
        looplist_free(&fold->loops_left);
        looplist_free(&fold->loops_right);
        fold->inner = 0;
        itemlist_free(&fold->line_item);
        itemlist_add_line(&fold->line_item, old_type, &fold->end1, &fold->end2);
    }
    if (!fold->line_item) {
        fold->no_bend_mesh = 1;
        return;
    }
    const int16_t old_state = fold->no_bend_mesh;
    fold->bend_kind = old_state;
    fold->no_bend_mesh = 0;
    fold_set_ends(fold);
    fold_set_mid(fold);
    fold_hinge_refresh(fold);
    if (old_state == 1) {
        fold_face_clear(fold, fold->face1);
        fold_face_clear(fold, fold->face2);
    }
}
