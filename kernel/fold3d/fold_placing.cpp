// Placing the faces of a folded design across its folds. Every placement is
// a rigid frame: the second face's frame is the hinge rotation about the fold
// line applied after the first face's frame, then re-orthonormalised so that
// rounding does not build up along long chains of hinges.

#include "kernel/fold3d/fold_placing.h"

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_seams.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"

namespace {

zface* resolve_kind4(zfolddesign* design, zface* face)
{
    if (face && face->kind == 4) {
        zface* partner = face_kind4_partner(design, face);
        if (partner) return partner;
    }
    return face;
}

// The rotation by the fold's angle about the line from p1 to p2.
void hinge_about(const zcoord3* p1, const zcoord3* p2, float angle, ztransform3d* rot)
{
    zcoord3 u;
    vec3_unit_between(p1, p2, &u);
    matrix3x4_hinge_rotation_at(&u, angle, p1, rot);
}

// Face c placed from face b across the fold h between two flat faces: the
// rotation about R_b (dir, 0) applied after R_b, and h's end1 kept in place.
void place_flat(zface* b, zface* c, zfold* h)
{
    const ztransform3d& f1 = b->frame;
    h->hinge_frame = f1;
    const zcoord3 d{h->dir.x, h->dir.y, 0.0f};
    zcoord3 u;
    matrix3x4_apply_vector(&d, &f1, &u);
    ztransform3d rot;
    matrix3x4_hinge_rotation(&u, h->bend_angle, &rot);
    ztransform3d f2;
    matrix3x4_multiply(&f1, &rot, &f2);
    zcoord3 e1w, r2e1;
    matrix3x4_apply_flat_point(&h->end1, &f1, &e1w);
    const zcoord3 e1{h->end1.x, h->end1.y, 0.0f};
    matrix3x4_apply_vector(&e1, &f2, &r2e1);
    f2.T = {e1w.x - r2e1.x, e1w.y - r2e1.y, e1w.z - r2e1.z};
    c->frame = f2;
}

}  // namespace

void fold_place_flat_face2(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    (void)design;
    if (!doc || !doc->fold || !fold->face1 || !fold->face2) return;
    place_flat(fold->face1, fold->face2, fold);
}

int fold_place_face2(zdoc_tag* doc, zfolddesign* design, zfold* fold, bool seam)
{
    if (!fold->face2) {
        fold->hinge_state = 1;
        return 1;
    }
    zface* b = resolve_kind4(design, fold->face1);
    zface* c = resolve_kind4(design, fold->face2);
    zfold* h = fold;
    if (fold->fold_kind == 4) {
        h = fold_nearest_main(design, fold);
        if (h->face1 != b && fold_worklist_index(design, h) < fold_worklist_index(design, fold)) {
            b = h->face1;
            c = h->face2;
        }
    }
    if (!b || !c) {
        fold->hinge_state = 1;
        return 1;
    }
    const int eb = b->curved ? curvedface_fold_slot(b->curved, h) : -1;
    const int ec = c->curved ? curvedface_fold_slot(c->curved, h) : -1;
    bool curved_crease = h->edge_kind == 2;
    if (h->fold_kind == 1 || h->fold_kind == 2 || h->fold_kind == 4) curved_crease = curved_crease && h != fold;
    const int role = folddesign_mechanisms_update(doc, design, h);
    if (role < 1 || role > 3) {
        const zcoord3 e1{h->end1.x, h->end1.y, 0.0f};
        const zcoord3 e2{h->end2.x, h->end2.y, 0.0f};
        zcoord3 p1, p2;
        ztransform3d rot, hf, tmp, inv;
        if (!b->curved && !c->curved) {
            if (doc && doc->fold) place_flat(b, c, h);
        } else if (b->curved && c->curved && curved_crease && eb >= 0 && ec >= 0) {
            matrix3x4_multiply(&b->curved->slot_frames[eb], &b->frame, &hf);
            h->hinge_frame = hf;
            matrix3x4_invert_rigid(&c->curved->slot_frames[ec], &inv);
            matrix3x4_multiply(&inv, &hf, &c->frame);
        } else if (b->curved && c->curved) {
            fold_frame_on_face(design, b, h, &tmp);
            matrix3x4_multiply(&tmp, &b->frame, &hf);
            h->hinge_frame = hf;
            matrix3x4_apply_point(&e1, &hf, &p1);
            matrix3x4_apply_point(&e2, &hf, &p2);
            hinge_about(&p1, &p2, h->bend_angle, &rot);
            ztransform3d rh;
            matrix3x4_multiply(&hf, &rot, &rh);
            fold_frame_on_face(design, c, h, &tmp);
            matrix3x4_invert_rigid(&tmp, &inv);
            matrix3x4_multiply(&inv, &rh, &c->frame);
        } else if (b->curved) {
            fold_frame_on_face(design, b, h, &tmp);
            matrix3x4_multiply(&tmp, &b->frame, &hf);
            matrix3x4_apply_point(&e1, &hf, &p1);
            matrix3x4_apply_point(&e2, &hf, &p2);
            if (role != 4) h->hinge_frame = hf;
            hinge_about(&p1, &p2, h->bend_angle, &rot);
            matrix3x4_multiply(&hf, &rot, &c->frame);
        } else {
            h->hinge_frame = b->frame;
            matrix3x4_apply_point(&e1, &b->frame, &p1);
            matrix3x4_apply_point(&e2, &b->frame, &p2);
            hinge_about(&p1, &p2, h->bend_angle, &rot);
            ztransform3d rb;
            matrix3x4_multiply(&b->frame, &rot, &rb);
            fold_frame_on_face(design, c, h, &tmp);
            matrix3x4_invert_rigid(&tmp, &inv);
            matrix3x4_multiply(&inv, &rb, &c->frame);
        }
    }
    matrix3x4_orthonormalize(&c->frame);
    if (design->bend_meshes_on && seam)
        fold_seam_close(doc, design, h);
    if (c->kind == 3)
        for (zface* f = design->faces; f; f = f->next)
            if (f->kind == 4 && face_kind4_partner(design, f) == c) f->frame = c->frame;
    return 0;
}

void folddesign_move_rigid(const ztransform3d* m, zfolddesign* design)
{
    ztransform3d t;
    if (design->use_base_transform) {
        matrix3x4_multiply(&design->frame, m, &t);
        matrix3x4_orthonormalize(&t);
        design->frame = t;
        return;
    }
    auto move = [&](ztransform3d* frame) {
        matrix3x4_multiply(frame, m, &t);
        matrix3x4_orthonormalize(&t);
        *frame = t;
    };
    for (zface* f = design->faces; f; f = f->next) move(&f->frame);
    for (zfold* f = design->folds; f; f = f->next) move(&f->hinge_frame);
    for (zfold* f = design->glue_folds; f; f = f->next) move(&f->hinge_frame);
}

int folds_build_bend_meshes(zdoc_tag* doc, zfolddesign* design, zfold* first)
{
    int result = 0;
    for (zfold* f = first; f; f = f->next)
        if (f->hinge_state != 1) result = fold_place_face2(doc, design, f, true);
    return result;
}

int folddesign_build_bend_meshes(zdoc_tag* doc, zfolddesign* design)
{
    return folds_build_bend_meshes(doc, design, design->folds);
}

int folddesign_build_meshes(zdoc_tag* doc, zfolddesign* design)
{
    // Faces of designs without bend meshes are meshed only once something
    // has meshed them.
    for (zface* f = design->faces; f; f = f->next)
        if (design->bend_meshes_on || f->mesh)
            face_mesh_build_thick(doc, design, f);
    int result = folds_build_bend_meshes(doc, design, design->folds);
    if (design->weld_mode == 1)
        result = folddesign_weld_collect(design);
    if (design->weld_mode == 2)
        result = folddesign_weld_apply(doc, design);
    return result;
}

int foldmodel_build_all_meshes(zdoc_tag* doc)
{
    int result = 0;
    if (!doc || !doc->fold) return result;
    foldmodel_rebuild_meshes(doc, 1);
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        for (zfold* f = d->folds; f; f = f->next) fold_mark_changed(f);
        folddesign_special_free(d);
        result = folddesign_build_meshes(doc, d);
    }
    return result;
}
