// Refresh passes of folded designs after their fold angles changed. The
// passes that bend curved creases, update linked folds and re-place curved
// faces belong to the curved-fold code and are called where marked below
// once it provides them; until then curved creases keep their last shape.

#include "kernel/fold3d/fold_refresh.h"

#include <algorithm>

#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_seams.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/xform.h"

void folddesign_faces_refresh(zdoc_tag* doc, zfolddesign* design)
{
    // Curved faces are re-placed here once the curved-face placing exists
    // (it stops the refresh when it records a failure).
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->rebuild)
            continue;
        if (f->vertices)
            face_vertices_build(doc, design, f, f->vertices);
        else
            face_mesh_build_thick(doc, design, f);
    }
}

void folddesign_seams_close(zdoc_tag* doc, zfolddesign* design)
{
    for (zfold* f = design->fold_work; f; f = f->work_next) {
        if (!f->face1 || !f->face2 || f->hinge_state == 1)
            continue;
        zface* a = f->face1;
        zface* b = f->face2;
        if (a->rebuild + b->rebuild != 1)
            continue;
        (a->rebuild ? b : a)->rebuild = 2;
        fold_seam_close(doc, design, f);
    }
}

void fold_collinear_follow(zfolddesign* design, zfold* main_fold)
{
    zfold* p = fold_nearest_main(design, main_fold);
    if (!p)
        return;
    for (zfold* q = design->folds; q; q = q->next) {
        if (q->fold_kind == 0 || !q->mechanism || fold_nearest_main(design, q) != p)
            continue;
        q->bend_angle = p->bend_angle;
        q->angle_f = p->angle_f;
        q->angle_s = p->angle_s;
        // The crease vertices of q's second path take main_fold's nearest
        // ones here once the curved-fold update provides them.
    }
}

void glue_area_place(zdoc_tag* doc, zgluearea* g)
{
    (void)doc;
    zfolddesign* P = g->design;
    if (!P || !g->face)
        return;
    ztransform3d W;
    face_tangent_frame(P, g->face, &g->interior_point, &W);
    zgluearea* h = g->partner;
    if (!h) {
        zfolddesign* Q = g->partner_design;
        if (!Q || Q == P)
            return;
        ztransform3d M;
        matrix3x4_multiply(&g->placement, &W, &M);
        matrix3x4_orthonormalize(&M);
        if (Q->faces)
            Q->faces->frame = M;
        else
            Q->frame = M;
        return;
    }
    zfolddesign* Q = h->design;
    if (!Q || Q == P || !h->face)
        return;
    ztransform3d V, Vinv;
    face_tangent_frame(Q, h->face, &h->interior_point, &V);
    matrix3x4_invert_rigid(&V, &Vinv);
    const ztransform_tag& t = h->to_partner;
    float z = 0.5f * (Q->caliper + P->caliper);
    if (g->side == 2)
        z = -z;
    ztransform3d L{};
    L.X = {t.a, t.c, 0.0f};
    L.Y = {t.b, t.d, 0.0f};
    L.Z = {0.0f, 0.0f, xform_is_mirrored(&t) ? -1.0f : 1.0f};
    L.T = {t.tx, t.ty, z};
    ztransform3d tmp, M;
    matrix3x4_multiply(&Vinv, &L, &tmp);
    matrix3x4_multiply(&tmp, &W, &M);
    matrix3x4_orthonormalize(&M);
    folddesign_move_rigid(&M, Q);
}

namespace {

zfolddesign* glued_design_of(const zgluearea* g)
{
    return g->partner ? g->partner->design : g->partner_design;
}

}  // namespace

void folddesign_glued_collect(zfolddesign* design, bool include, std::vector<zfolddesign*>* designs,
                              std::vector<zgluearea*>* glues)
{
    for (zgluearea* g = design->glue_areas; g; g = g->next) {
        if (g->attached <= 0)
            continue;
        zfolddesign* q = glued_design_of(g);
        if (!q || q == design || (q->use_base_transform && !include))
            continue;
        if (std::find(designs->begin(), designs->end(), q) != designs->end())
            continue;
        designs->push_back(q);
        if (glues)
            glues->push_back(g);
        folddesign_glued_collect(q, include, designs, glues);
    }
}
