// Refresh passes of folded designs after their fold angles changed. The
// curved creases are bent again and linked folds updated before the faces are
// re-placed; the placing of curved faces is called where marked below once it
// exists.

#include "kernel/fold3d/fold_refresh.h"

#include <algorithm>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/curved_place.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_seams.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_loop_solve.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"

void folddesign_faces_refresh(zdoc_tag* doc, zfolddesign* design)
{
    folddesign_curved_faces_place(doc, design);
    if (foldmodel_failed(doc))
        return;
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->rebuild)
            continue;
        // The face's vertex arrays are not rebuilt in place: they are a
        // variant of a mesh the copies of the source design share, so an
        // in-place rebuild would change the arrays other copies draw. The face
        // lets go of them (they stay on their mesh's chain, and a face that
        // comes back to that pose takes them again) and takes the variant
        // of its new pose, built when there is none.
        face_vertices_drop(f);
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
        // The crease vertices of q's main path take main_fold's nearest ones.
        zcurvedpath& path = q->mechanism->path[curvedfold_main_path];
        for (int32_t i = 0; i < path.count; ++i)
            curvedfold_nearest_vertex(design, main_fold, &path.vertices[i]);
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
    // Glued to a partner (state 1) or attached to a design nearby (state 2,
    // no partner): either way the design on the far side goes with this one.
    for (zgluearea* g = design->glue_areas; g; g = g->next) {
        if (g->state <= 0)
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

namespace {

bool listed(const std::vector<zfolddesign*>& v, const zfolddesign* d)
{
    return std::find(v.begin(), v.end(), d) != v.end();
}

}  // namespace

int32_t linked_designs_order(zdoc_tag* doc, zlinknode* c1, zlinknode* c2, zfolddesign* extra, bool include,
                             std::vector<zfolddesign*>* designs, std::vector<zgluearea*>* glues)
{
    (void)doc;
    std::vector<zfolddesign*> seen;
    auto seed = [&](zfolddesign* d) {
        if (!d || (d->use_base_transform && !include) || listed(seen, d))
            return;
        seen.push_back(d);
        folddesign_glued_collect(d, include, &seen, nullptr);
    };
    for (zlinknode* n = c1; n; n = n->next)
        seed(n->design);
    for (zlinknode* n = c2; n; n = n->next)
        seed(n->design);
    seed(extra);
    std::vector<zfolddesign*> covered;
    for (zfolddesign* d : seen) {
        if (listed(covered, d))
            continue;
        std::vector<zfolddesign*> cluster = {d};
        folddesign_glued_collect(d, include, &cluster, nullptr);
        zfolddesign* first = folddesigns_widest(cluster.data(), static_cast<int>(cluster.size()));
        if (!first)
            first = d;
        std::vector<zfolddesign*> members = {first};
        std::vector<zgluearea*> reach;
        folddesign_glued_collect(first, include, &members, &reach);
        if (!listed(*designs, first))
            designs->push_back(first);
        for (size_t k = 1; k < members.size(); ++k) {
            if (listed(*designs, members[k]))
                continue;
            designs->push_back(members[k]);
            if (glues)
                glues->push_back(reach[k - 1]);
        }
        covered.insert(covered.end(), members.begin(), members.end());
        covered.insert(covered.end(), cluster.begin(), cluster.end());
    }
    return static_cast<int32_t>(designs->size());
}

void glued_designs_place(zdoc_tag* doc, zlinknode* c1, zlinknode* c2)
{
    std::vector<zfolddesign*> designs;
    std::vector<zgluearea*> glues;
    linked_designs_order(doc, c1, c2, nullptr, true, &designs, &glues);
    for (zfolddesign* d : designs)
        folddesign_mechanisms_rebuild(doc, d);
    for (zgluearea* g : glues)
        glue_area_place(doc, g);
}

void foldmodel_glued_place(zdoc_tag* doc)
{
    if (doc && doc->fold)
        glued_designs_place(doc, doc->fold->links, doc->fold->link_designs);
}

void foldmodel_refresh(zdoc_tag* doc, bool meshes)
{
    if (!doc || !doc->fold)
        return;
    zfoldmodel* model = doc->fold;
    std::vector<zfolddesign*> designs;
    linked_designs_order(doc, model->links, nullptr, nullptr, false, &designs, nullptr);
    for (zfolddesign* d : designs) {
        for (zfold* f = d->fold_work; f; f = f->work_next) {
            if (!f->mechanism || !f->mechanism->changed)
                continue;
            curvedfold_bend(d, f);
            if (f->fold_kind == 1)
                fold_collinear_follow(d, f);
        }
        folddesign_update_linked_folds(d);
        if (meshes && d->bend_meshes_on)
            folddesign_faces_refresh(doc, d);
    }
    // The faces are placed by one walk from the base face outward rather
    // than fold by fold in chain order: a fold met before the fold that
    // places its first face would place its second face from a stale frame,
    // and the two faces would no longer meet at the fold. The walk skips the
    // folds that are not hinges (state 1) as the chain order would.
    if (meshes)
        for (zfolddesign* d : designs) {
            folds_place_outward(doc, d, d->folds, true);
            folddesign_seams_close(doc, d);
            folddesign_weld_apply(doc, d);
            // The shared hinge-mesh record is let go; the mesh buffer stays.
            if (glue_joint_hooks.mesh_release)
                glue_joint_hooks.mesh_release(doc, d, false);
        }
    glued_designs_place(doc, model->links, model->link_designs);
}

void folddesign_refresh(zdoc_tag* doc, zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next)
        if (f->edge_kind > 1)
            curvedfold_bend(design, f);
    folddesign_update_linked_folds(design);
    folddesign_curved_faces_place(doc, design);
    if (foldmodel_failed(doc))
        return;
    folddesign_curved_faces_prepare(design);
    // One walk from the base face outward, not fold by fold in chain order,
    // so that every face is placed from a face placed before it.
    folds_place_outward(doc, design, design->folds, false);
}
