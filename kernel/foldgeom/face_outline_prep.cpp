// Face outline and fold preset services of the fold-model build. The face's item trees are
// rebuilt from its lists whenever a list is replaced, so that the trees and
// lists the build keeps in the face never disagree.

#include "kernel/foldgeom/face_outline_prep.h"

#include <cmath>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float RETURN_TOL = 0.035f;
constexpr float DETOUR_MIN = 0.2f;
constexpr float STRAIGHT_DOT = 0.92f;
constexpr int32_t INNER_CHAINS_MAX = 500;

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

bool outline_cut_short_loops(zitem** outline)
{
    bool cut = false;
    for (zitem* it = *outline; it && it->link; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zcoord_tag e = item_end_point_val(it);
        zcoord_tag din;
        item_dir_at_param(it, 1.0f, &din);
        float run = 0;
        // The detour is it->link .. j; the outline goes on with j->link.
        for (zitem* j = it->link; j && j->link; j = j->link) {
            run += item_length(j);
            if (run <= DETOUR_MIN || dist_pp(item_end_point_val(j), e) > RETURN_TOL)
                continue;
            zitem* on = j->link;
            if (on->kind != TLINE)
                break;
            zcoord_tag dout;
            item_dir_at_param(on, 0.0f, &dout);
            if (din.x * dout.x + din.y * dout.y <= STRAIGHT_DOT)
                continue;
            zitem* detour = it->link;
            j->link = nullptr;
            it->link = on;
            itemlist_free(&detour);
            item_trim_at_point(2, &e, on);
            cut = true;
            break;
        }
    }
    return cut;
}

void faces_cut_short_loops(zfolddesign* design)
{
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->outline)
            continue;
        if (f->tree) {
            // The tree owns the items: cut on the threaded list, then give
            // the tree the list again.
            itemtree_free_nodes(&f->tree);
        }
        outline_cut_short_loops(&f->outline);
        face_tree_rebuild(nullptr, f);
    }
}

int32_t face_outline_and_holes_build(zdoc_tag* ws, zfolddesign* design, zface* face, int32_t mode)
{
    (void)ws;
    looplist_free(&face->holes);
    if (face->tree)
        itemtree_free_nodes(&face->tree);
    face->holes = face_outline_build(design->caliper, &face->outline);
    face_tree_rebuild(nullptr, face);
    zitem* inner = nullptr;
    if (face->inner_tree) {
        section_item_list(face->inner_tree, &inner);
        itemtree_free_nodes(&face->inner_tree);
    } else {
        inner = face->inner_items;
    }
    face->inner_items = nullptr;
    if (!inner)
        return 0;
    zcontour* chains = chain_follow(nullptr, inner, CHAIN_ANY, 0.0f, 0.2f * design->caliper + 0.1f);
    int32_t n = contourlist_count(chains);
    if (mode == 0 && n > INNER_CHAINS_MAX) {
        contourlist_free(&chains);
        return 0;
    }
    face->inner_items = contourlist_join_chains(&chains);
    section_build(nullptr, face->inner_items, 0, &face->inner_tree);
    face->inner_items = nullptr;
    if (face->inner_tree)
        section_item_list(face->inner_tree, &face->inner_items);
    return n;
}

namespace {

bool items_coincide(const zitem* a, const zitem* b)
{
    const zcoord_tag as = item_start_point_val(a), ae = item_end_point_val(a);
    const zcoord_tag bs = item_start_point_val(b), be = item_end_point_val(b);
    return (point_same(&as, &bs) && point_same(&ae, &be)) || (point_same(&as, &be) && point_same(&ae, &bs));
}

}  // namespace

void folds_apply_rule_presets(zdoc_tag* doc, const zitem* items, zfolddesign* design)
{
    if (!doc || !items || !design)
        return;
    for (zfold* f = design->folds; f; f = f->next) {
        const zitem* hit = nullptr;
        for (const zitem* li = f->line_item; li && !hit; li = li->link)
            for (const zitem* it = items; it && !hit; it = it->link)
                if (items_coincide(li, it))
                    hit = it;
        if (!hit)
            continue;
        const zruletype* rt = rule_type_find(doc, hit->type);
        if (!rt)
            continue;
        if (rt->kind == RTK_RECOMP) {
            f->radius_ratio = rt->p1.real;
            continue;
        }
        if (rt->kind != RTK_NOTCH)
            continue;
        float degrees = rt->p1.real;
        const int16_t side = rt->p3.half[0];
        if (side != 0 && side != hit->pointage)
            degrees = -degrees;
        if (std::fabs(degrees) <= geom_angle_tol)
            continue;
        f->preset = static_cast<float>(degrees * geom_pi_d / 180.0);
        f->reversed = degrees < 0 ? 1 : 0;
        for (zitem* li = f->line_item; li; li = li->link)
            li->type = degrees < 0 ? 8 : 2;
    }
}
