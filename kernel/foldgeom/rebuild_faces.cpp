// Faces and folds made ready for a rebuild: cut edges forced and hinges
// given back, torn faces marked, crease profiles laid out again.

#include "kernel/foldgeom/rebuild_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_hinges.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/foldgeom/mechanism_tube.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// Four entry points work in place on one design's linked faces and folds, and each returns at once
// for a null design. The edge retyping and the profile rebuild both finish in the hinge building,
// the first with the items it changed, if any, the second with no items. The profile rebuild hands
// its result from step to step through the bend records on the folds, so its calls must keep their
// order. Marking torn faces stands apart: it reads the outlines and writes only side_mode.
constexpr int16_t type_cut = 1;
constexpr int16_t type_bridge = 99;
constexpr int16_t type_torn_crease = 4;
constexpr int16_t type_torn_other = 9;
constexpr int16_t type_inner_cut = 107;
constexpr float torn_reach = 0.05f;
constexpr float box_grow = 0.005f;

// With keeps_107 false a type-107 item fails here and becomes a cut; a type-4 item fails either
// way.
bool kept_type(int16_t type, bool keeps_107)
{
    return type == type_cut || type == type_bridge || type == 102 || type == 105 || type == 261 ||
           (keeps_107 && type == type_inner_cut);
}

bool holes_hold(const zface* face, int16_t type)
{
    for (const zloop* h = face->holes; h; h = h->next)
        for (const zitem* it = h->items; it; it = it->link)
            if (it->type == type) return true;
    return false;
}

void visited_clear(zfolddesign* design)
{
    for (zface* f = design->faces; f; f = f->next) f->visited = 0;
}

// This is a length only because the caller passes a unit dir: origin (1, 1), dir (1, 0) and p (4,
// 5) give 3.
float along_dir(const zcoord_tag& p, const zcoord_tag& origin, const zcoord_tag& dir)
{
    return (p.x - origin.x) * dir.x + (p.y - origin.y) * dir.y;
}

// The points of the main fold's first entry lying between the member's ends
// (ordered along the main fold) into the entry.
void entry_from_main(const zbendprofile& main, const zfold* member, const zcoord_tag& dir, zbendprofile* entry)
{
    const zcoord_tag o = main.points[0].point;
    float a = along_dir(member->end1, o, dir), b = along_dir(member->end2, o, dir);
    // A member may run against its main fold: ends at 7 and 2 become the range 2 to 7.
    if (a > b) std::swap(a, b);
    std::vector<zbendpoint> kept;
    for (int32_t k = 0; k < main.npoints; k++) {
        const float t = along_dir(main.points[k].point, o, dir);
        // The tolerance keeps points that sit on the member's ends despite rounding.
        if (t >= a - geom_tol && t <= b + geom_tol) kept.push_back(main.points[k]);
    }
    // Fewer than two points make no segment, so the entry then keeps its earlier points.
    if (kept.size() < 2) return;
    // The entry owns its array; kept holds copies, so the old one can go before the new one is
    // filled.
    std::free(entry->points);
    entry->points = static_cast<zbendpoint*>(std::malloc(kept.size() * sizeof(zbendpoint)));
    std::copy(kept.begin(), kept.end(), entry->points);
    entry->npoints = static_cast<int32_t>(kept.size());
    entry->segments = entry->npoints - 1;
    // Start and end follow the main fold's direction, even where the member's own ends run the
    // other way.
    entry->start = kept.front().point;
    entry->end = kept.back().point;
}

void members_follow_main(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->fold_kind == 0 || !f->bend) continue;
        const zfold* main = fold_nearest_main(design, f);
        if (!main || main == f || !main->bend || main->bend->nprofiles < 1) continue;
        const zbendprofile& m = main->bend->profiles[0];
        if (!m.points || m.npoints < 2) continue;
        const zcoord_tag s = m.points[0].point, e = m.points[m.npoints - 1].point;
        const float l = std::hypot(e.x - s.x, e.y - s.y);
        // Guards the division below when the main profile's first and last points coincide.
        if (l < geom_tol) continue;
        const zcoord_tag dir{(e.x - s.x) / l, (e.y - s.y) / l};
        // The minimum stops at the entries that exist: a kind-2 fold with one profile fills one,
        // not two.
        const int32_t n = std::min(f->bend->nprofiles, f->fold_kind == 1 || f->fold_kind == 3 ? 1 : 2);
        for (int32_t k = 0; k < n; k++) entry_from_main(m, f, dir, &f->bend->profiles[k]);
    }
}

bool box_holds(const zsize_tag& box, const zcoord_tag& p)
{
    return p.x >= box.xmin - box_grow && p.x <= box.xmax + box_grow && p.y >= box.ymin - box_grow &&
           p.y <= box.ymax + box_grow;
}

bool torn_only(const zface* face, bool* has_4)
{
    *has_4 = false;
    // An empty outline would pass the loop untouched and count as torn.
    if (!face->outline) return false;
    for (const zitem* it = face->outline; it; it = it->link) {
        // has_4 may already be set when this returns false, as for types 4 then 1, so it means
        // something only with a true result.
        if (it->type != type_torn_crease && it->type != type_torn_other) return false;
        if (it->type == type_torn_crease) *has_4 = true;
    }
    return true;
}

// Whether an outline item of another face, not torn and lying in the box,
// comes within reach of the start point of one of the face's items.
bool other_face_meets(const zfolddesign* design, const zface* face, const zsize_tag& box)
{
    for (const zface* g = design->faces; g; g = g->next) {
        if (g == face) continue;
        for (const zitem* it = g->outline; it; it = it->link) {
            if (it->type == type_torn_crease || it->type == type_torn_other) continue;
            zcoord_tag m{};
            item_mid_point(it, &m);
            if (!box_holds(box, item_start_point_val(it)) && !box_holds(box, item_end_point_val(it)) &&
                !box_holds(box, m))
                continue;
            for (const zitem* own = face->outline; own; own = own->link) {
                const zcoord_tag p = item_start_point_val(own);
                zcoord_tag foot{};
                // The large starting distance lies far outside torn_reach, so only a distance
                // actually found can count as a meeting.
                float along = 0, d = 1e10f;
                item_nearest_point(&p, it, &foot, &along, &d);
                if (d <= torn_reach) return true;
            }
        }
    }
    return false;
}

}  // namespace

void faces_force_cut_edges(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    std::vector<zitem*> retyped;
    for (zface* f = design->faces; f; f = f->next) {
        const bool keeps_107 = holes_hold(f, type_inner_cut);
        for (zitem* it = f->outline; it; it = it->link)
            if (!kept_type(it->type, keeps_107)) {
                it->type = type_cut;
                retyped.push_back(it);
            }
    }
    // One call after all faces are done, so a fold between two faces finds both outlines already
    // retyped.
    if (!retyped.empty()) folds_rebuild_hinges(doc, design, retyped.data(), static_cast<int>(retyped.size()));
}

void folds_rebuild_hinges(zdoc_tag* doc, zfolddesign* design, zitem* const* items, int count)
{
    if (!design) return;
    // Pass 0 takes folds whose inner is 1, pass 1 those with any other value.
    for (int pass = 0; pass < 2; pass++)
        for (zfold* f = design->folds; f; f = f->next)
            if ((f->inner == 1) == (pass == 0)) fold_hinge_build(doc, design, items, count, f);
}

void design_crease_profiles_rebuild(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    crease_profiles_resample(design, 1);
    folddesign_bend_relax(design, 2);
    crease_profiles_resample(design, 2);
    // Must follow both resamplings, because it copies the main folds' points as they stand at that
    // moment.
    members_follow_main(design);
    for (zmechanism* m = design->mechanisms; m; m = m->next)
        if (m->kind >= 4) tube_mechanism_solve(design, m);
    visited_clear(design);
    folds_rebuild_hinges(doc, design, nullptr, 0);
    visited_clear(design);
}

int16_t faces_mark_torn(zfolddesign* design)
{
    if (!design) return 0;
    int16_t mark = 0;
    for (zface* f = design->faces; f; f = f->next) {
        bool has_4 = false;
        if (!torn_only(f, &has_4)) continue;
        zsize_tag box{};
        itemlist_extent(f->outline, &box);
        if (other_face_meets(design, f, box)) continue;
        // Faces skipped above keep the side_mode they had.
        f->side_mode = has_4 ? 1 : 2;
        // Later faces overwrite this: marks 1 then 2 return 2.
        mark = f->side_mode;
    }
    return mark;
}
