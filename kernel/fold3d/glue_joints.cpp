// Glue joints: a flap's partner is found by name and shape, the two sides are
// linked both ways, the side that moves is chosen, and the moving side's
// hinge is repeated as a glue fold on the partner's design. The bounds of 3D
// solids are kept here as well, beside the joints that place them.

#include "kernel/fold3d/glue_joints.h"

#include <cmath>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_outlines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_attach.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "platform/win/codepage.h"

namespace {

constexpr float far_distance = 1e10f;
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
        if (!chains_congruent_xform(area->contour, c->contour, same_side, &t)) continue;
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
    return itemlist_min_dist(&foot, a->contour);
}

void side_choose(zdoc_tag* doc, zgluearea* area)
{
    zgluearea* partner = area->partner;
    if (area->design) folddesign_clear_derived(doc, area->design->source_design ? area->design->source_design : area->design);
    zgluearea* moving = area;
    zgluearea* still = partner;
    if (area->hinge && partner->hinge) {
        if (hinge_to_contour(partner) < hinge_to_contour(area)) {
            moving = partner;
            still = area;
        }
    } else if (area->hinge || partner->hinge) {
        if (!area->hinge) {
            moving = partner;
            still = area;
        }
        moving->glue_fold = glue_fold_make(moving);
        still->glue_fold = nullptr;
    } else {
        const double a = area->face ? path_signed_area(area->face->outline) : 0.0;
        const double b = partner->face ? path_signed_area(partner->face->outline) : 0.0;
        if (b < a) {
            moving = partner;
            still = area;
        }
    }
    moving->moves = 1;
    still->moves = 0;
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
    (void)close;
    if (!area || mode != 2) return 0;
    ztransform_tag xf{};
    zgluearea* partner = glue_partner_find(doc, area, &xf);
    if (!partner) {
        const int status = glue_area_attach_nearest(doc, false, area);
        return status ? status : 3;
    }
    area->partner = partner;
    partner->partner = area;
    area->partner_design = partner->design;
    partner->partner_design = area->design;
    area->attached = 1;
    partner->attached = 1;
    area->to_partner = xf;
    xform_invert(xf, &partner->to_partner);
    side_choose(doc, area);
    return 1;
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
