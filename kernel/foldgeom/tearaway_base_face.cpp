// Propagating a new base face through the pieces of a tear-away set: each
// piece finds the face lying under the new base face (the widest one inside
// it, else the nearest, else by a farthest-point rule) and folds again from
// there, its folds turned like the matching folds of the changed design.

#include "kernel/foldgeom/tearaway_base_face.h"

#include <cmath>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float tol = 0.005f;

// A point inside the face: from its section when it has one, else from its outline.
zcoord_tag face_inner_point(const zface* face)
{
    zcoord_tag p{};
    if (face->tree)
        itemtree_interior_point(face->tree, &p);
    else if (face->outline)
        chain_interior_point(face->outline, &p);
    return p;
}

int16_t locate_in_face(const zface* face, zcoord_tag p)
{
    if (face->tree)
        return itemtree_locate_point_tol(&p, face->tree, tol);
    zitemtree* tree = nullptr;
    section_build(nullptr, itemlist_copy(face->outline), 0, &tree);
    const int16_t at = tree ? itemtree_locate_point_tol(&p, tree, tol) : LOCATE_NO_ITEMS;
    itemtree_free(&tree);
    return at;
}

// The face of the piece lying under the base face.
zface* piece_face_under(const zfolddesign* piece, const zface* base)
{
    zface* candidate = nullptr;
    float best_width = 0, best_dist = 1e10f;
    bool inside = false;
    for (zface* f = piece->faces; f; f = f->next) {
        const zcoord_tag p = face_inner_point(f);
        if (locate_in_face(base, p) == LOCATE_INSIDE) {
            zsize_tag b{};
            itemlist_extent(f->outline, &b);
            const float width = b.xmax - b.xmin;
            if (width > best_width) {
                candidate = f;
                best_width = width;
                best_dist = 0;
                inside = true;
            }
        } else if (base->outline) {
            zcoord_tag foot;
            float along = 0;
            if (chain_nearest_point(base->outline, &p, &foot, &along)) {
                const float d = std::hypot(p.x - foot.x, p.y - foot.y);
                if (d < best_dist) {
                    candidate = f;
                    best_dist = d;
                    inside = false;
                }
            }
        }
        matrix3x4_identity(&f->frame);
    }
    if (!inside) {
        // Across the piece from the base face: the point farthest from it,
        // then the face holding the point farthest from that one.
        const zcoord_tag p = face_inner_point(base);
        zcoord_tag a = p, b = p;
        if (face_farthest_point(piece, nullptr, &p, &a))
            if (zface* f = face_farthest_point(piece, nullptr, &a, &b))
                candidate = f;
    }
    return candidate;
}

}  // namespace

void folds_follow_direction(zfolddesign* design, const zfolddesign* other)
{
    if (!design || !other)
        return;
    for (zfold* f = design->folds; f; f = f->next) {
        if (std::fabs(f->angle_f) <= 0.01f)
            continue;
        const zfold* g = fold_match_by_midpoint(f, other);
        if (g && f->dir.x * g->dir.x + f->dir.y * g->dir.y < 0)
            f->angle_f = -f->angle_f;
    }
}

void tearaway_base_face_propagate(zdoc_tag* ws, zfolddesign* changed, zface* base, zfolddesign* first)
{
    if (!changed)
        return;
    for (zfolddesign* d = first; d; d = d->next) {
        if (d->piece_index <= 0 || d == changed || d->tear_set != changed->tear_set)
            continue;
        if (!base) {
            d->base_face = nullptr;
            continue;
        }
        zface* face = d->base_face ? d->base_face : piece_face_under(d, base);
        if (!face)
            continue;
        folddesign_set_base_face(ws, d, face, 2);
        d->base_face = face;
        d->base_face_number = folddesign_face_index(d, face);
        folds_follow_direction(d, changed);
    }
}
