// Glue areas of glue mechanisms. The faces a mechanism glues are found as
// the faces two of its slot folds share; the flap area is the flap face's
// outline pulled in by a fifth of its width, and the partner area the same
// outline moved onto the partner face.

#include "kernel/foldgeom/glue_mechanisms.h"

#include <cmath>
#include <cstdio>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/dimple_jitter.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"

namespace {

// The face two folds share: f's first face when g has it, else f's second.
zface* common_face(const zfold* f, const zfold* g)
{
    // A null fold gives a null face, which callers treat as not found. Otherwise the two folds
    // must really meet, since face2 comes back untested when face1 does not match.
    if (!f || !g)
        return nullptr;
    return f->face1 == g->face1 || f->face1 == g->face2 ? f->face1 : f->face2;
}

zsize_tag outline_box(const zitem* items)
{
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(items), &box);
    return box;
}

zgluearea* area_new(zfolddesign* design, zface* face, int16_t kind, int16_t side)
{
    zgluearea* a = glue_area_new();
    a->face = face;
    a->design = design;
    a->kind = kind;
    a->side = side;
    a->to_partner = ztransform_tag{0, 0, 1, 0, 0, 1};
    matrix3x4_identity(&a->placement);
    return a;
}

// The flap and partner areas of one glue fold, put at the head of the
// design's chain (flap first); the flap area is returned.
zgluearea* glue_pair_make(zfolddesign* design, const zmechanism* m, int i, zfold* glue_fold, zface* flap,
                          zface* partner)
{
    const zsize_tag fb = outline_box(flap->outline);
    // The inset is a fifth of the flap's extent in x, so a flap 50 wide is offset by -10. Without
    // a contour the pair is given up before any area is made.
    zitem* inset = chain_offset(-0.2f * (fb.xmax - fb.xmin), OFFSET_CORNER_EXTEND, true, flap->outline);
    if (!inset)
        return nullptr;
    zgluearea* a = area_new(design, flap, 1, 2);
    a->hinge = glue_fold;
    a->contour = inset;
    const zsize_tag ib = outline_box(inset);
    a->interior_point = {0.5f * (ib.xmin + ib.xmax), 0.5f * (ib.ymin + ib.ymax)};
    std::snprintf(a->name, sizeof a->name, "Glue%d", i);
    const zsize_tag pb = outline_box(partner->outline);
    // Lines up the left edges of the two outline boxes, or the right edges when mirrored; y is
    // kept. With the flap's xmin at 10 and the partner's at 40, t is -30, so a point at x 15 lands
    // at 45.
    const float t = m->mirrored ? fb.xmax - pb.xmax : fb.xmin - pb.xmin;
    zgluearea* b = area_new(design, partner, 3, 1);
    b->contour = itemlist_copy(inset);
    const ztransform_tag shift{-t, 0, 1, 0, 0, 1};
    itemlist_transform(&shift, b->contour);
    b->interior_point = {a->interior_point.x - t, a->interior_point.y};
    std::snprintf(b->name, sizeof b->name, "%s", a->name);
    b->next = design->glue_areas;
    a->next = b;
    design->glue_areas = a;
    return a;
}

// Needs a contour of at least six items; otherwise only the half span is zeroed and the arm's
// other glue fields keep their old values.
void arm_glue_fields(zmechanismarm* arm, zgluearea* area)
{
    arm->glue_half_span = 0;
    if (!area || itemlist_count(area->contour) < 6)
        return;
    const zitem* e = area->contour->link->link->link->link;
    const zsize_tag box = outline_box(area->contour);
    const float d = std::fabs(area->interior_point.x - item_start_point_val(e).x);
    arm->glue_area = area;
    // For a contour 40 wide whose fifth item starts 8 from the centre in x, the half span is 20 -
    // 8 = 12, and glue_mid becomes 6 + 8 = 14, halfway between 8 and 20.
    arm->glue_half_span = 0.5f * (box.xmax - box.xmin) - d;
    arm->glue_x = area->interior_point.x;
    arm->glue_edge = 10.0f * item_length(e);
    arm->glue_mid = 0.5f * arm->glue_half_span + d;
    arm->glue_y = box.ymin;
}

}  // namespace

void glue_areas_build(zdoc_tag* doc, zfolddesign* design, zmechanism* m)
{
    (void)doc;
    if (!design || !m || m->kind > 3)
        return;
    zmechanismarm& a1 = m->arms[0];
    zmechanismarm& a2 = m->arms[1];
    zface* h = common_face(a1.folds[10], a1.folds[2]);
    zface* f1 = common_face(m->glue_fold1, a2.folds[14]);
    // Fold 15 stands in when the second arm has no fold 14; f1 has no such fallback and is null
    // then.
    zface* f2 = a2.folds[14] ? common_face(m->glue_fold2, a2.folds[14]) : common_face(m->glue_fold2, a2.folds[15]);
    zface* p1 = m->mirrored ? common_face(a2.folds[10], a2.folds[2]) : common_face(a1.folds[9], a1.folds[1]);
    zface* p2 = m->mirrored ? common_face(a2.folds[13], a2.folds[8]) : common_face(a1.folds[11], a1.folds[7]);
    m->face1 = h;
    m->face2 = p1;

    zgluearea* g1 = nullptr;
    zgluearea* g2 = nullptr;
    zgluearea* k1 = nullptr;
    zgluearea* k2 = nullptr;
    zgluearea* gh = nullptr;
    for (zgluearea* a = design->glue_areas; a; a = a->next) {
        if (!a->face)
            continue;
        // Areas without a face had to be skipped first, because a wanted face may be null and
        // would match them.
        if (a->face == f1) {
            g1 = a;
        } else if (a->face == f2) {
            g2 = a;
        } else if (a->face == p1) {
            // Of two areas on this face, k2 ends as the left one, or the right one when mirrored,
            // whatever their order in the chain: at x 20 and 50 it is the one at 20, mirrored the
            // one at 50. A single area serves as both.
            if (!k1)
                k1 = k2 = a;
            else if ((k1->interior_point.x > a->interior_point.x) != (m->mirrored != 0))
                k2 = a;
            else
                k1 = a;
        } else if (a->face == p2) {
            continue;
        } else if (a->face == h) {
            gh = a;
        }
    }
    struct zside {
        zfold* fold;
        zface* flap;
        zface* partner;
        zgluearea* existing;
        zgluearea** out;
    };
    const zside sides[2] = {{m->glue_fold1, f1, p1, g1, &m->glue_area1}, {m->glue_fold2, f2, p2, g2, &m->glue_area2}};
    for (int i = 0; i < 2; i++) {
        const zside& s = sides[i];
        // Reusing the area already on the flap face keeps a repeated call from adding a second
        // pair.
        if (s.existing)
            *s.out = s.existing;
        else if (s.fold && s.flap && s.partner && s.flap->outline && s.partner->outline)
            *s.out = glue_pair_make(design, m, i + 1, s.fold, s.flap, s.partner);
        else
            *s.out = nullptr;
    }
    // Both areas were picked before the loop above, so pairs made in this call do not count here.
    arm_glue_fields(&a1, gh);
    arm_glue_fields(&a2, k2);
}

void glue_areas_build_all(zdoc_tag* doc)
{
    if (!doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next)
        for (zmechanism* m = d->mechanisms; m; m = m->next)
            glue_areas_build(doc, d, m);
}

void mechanisms_reset_state(zfolddesign* design)
{
    // The pointers are cleared without freeing anything. A null design skips the loop, yet the
    // dimple random state is still reset.
    for (zmechanism* m = design ? design->mechanisms : nullptr; m; m = m->next) {
        m->solve_cache = nullptr;
        m->dimple_face = nullptr;
        m->solved = 0;
    }
    dimple_random_reset();
}
