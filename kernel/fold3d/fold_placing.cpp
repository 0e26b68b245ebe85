// Placing the faces of a folded design across its folds. Every placement is
// a rigid frame: the second face's frame is the hinge rotation about the fold
// line applied after the first face's frame, then re-orthonormalised so that
// rounding does not build up along long chains of hinges. The faces are
// placed from the base face outward, each after the face it hangs on.

#include "kernel/fold3d/fold_placing.h"

#include <algorithm>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_seams.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_joints.h"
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

namespace {

bool face_listed(const std::vector<const zface*>& faces, const zface* face)
{
    return std::find(faces.begin(), faces.end(), face) != faces.end();
}

// A fold whose two faces the walk placed already closes a loop: it moves
// neither face (a loop that does not close keeps its fold tree whole), but
// a mechanism still takes its fold and the seam is still closed.
void loop_fold_settle(zdoc_tag* doc, zfolddesign* design, zfold* fold, bool seam)
{
    const int role = glue_mechanism_role(design, 2, fold);
    if (role >= 1 && role <= 3) {
        fold_place_face2(doc, design, fold, seam);
        return;
    }
    if (fold->face1 && !fold->face1->curved && fold->face2 && !fold->face2->curved)
        fold->hinge_frame = fold->face1->frame;
    if (design->bend_meshes_on && seam)
        fold_seam_close(doc, design, fold);
}

}  // namespace

int folds_place_outward(zdoc_tag* doc, zfolddesign* design, zfold* first, bool seam)
{
    std::vector<zfold*> folds;
    for (zfold* f = first; f; f = f->next)
        if (f->hinge_state != 1) folds.push_back(f);
    std::vector<char> done(folds.size(), 0);
    // The placed faces in the order they were placed: the walk's queue.
    std::vector<const zface*> placed;
    if (design->base_face) placed.push_back(design->base_face);
    int result = 0;
    size_t head = 0;
    // Takes the fold from the placed face at to the other face: places that
    // face, or settles a fold whose faces are both placed.
    auto take = [&](size_t i, const zface* at) {
        zfold* f = folds[i];
        done[i] = 1;
        const zface* other = f->face1 == at ? f->face2 : f->face1;
        if (other && face_listed(placed, other)) {
            loop_fold_settle(doc, design, f, seam);
            return;
        }
        if (f->face2 == at && f->face1) fold_swap_sides(f);
        result = fold_place_face2(doc, design, f, seam);
        if (other) placed.push_back(other);
    };
    for (;;) {
        // The hinges first: a fold that closes a loop (state 2) carries a
        // face only when no hinge reaches it.
        for (; head < placed.size(); head++)
            for (size_t i = 0; i < folds.size(); i++)
                if (!done[i] && folds[i]->hinge_state == 0 &&
                    (folds[i]->face1 == placed[head] || folds[i]->face2 == placed[head]))
                    take(i, placed[head]);
        size_t i = 0;
        while (i < folds.size() && (done[i] || (!face_listed(placed, folds[i]->face1) &&
                                                 !face_listed(placed, folds[i]->face2))))
            i++;
        if (i < folds.size()) {
            take(i, face_listed(placed, folds[i]->face1) ? folds[i]->face1 : folds[i]->face2);
            continue;
        }
        // A part the walk cannot reach starts over from the first face of
        // its first fold left, which stays where it is.
        i = 0;
        while (i < folds.size() && done[i]) i++;
        if (i == folds.size()) break;
        if (!folds[i]->face1) {
            done[i] = 1;
            result = fold_place_face2(doc, design, folds[i], seam);
            continue;
        }
        placed.push_back(folds[i]->face1);
    }
    return result;
}

// The hinges of the chain (those not marked "not a hinge") are placed in the
// walk from the base face outward rather than in the bare order of the
// chain: a chain that lists a fold before the fold its first face hangs on
// would otherwise place a face from one not placed yet, and a fold naming
// the outer face first would turn the inner face.
int folds_build_bend_meshes(zdoc_tag* doc, zfolddesign* design, zfold* first)
{
    return folds_place_outward(doc, design, first, true);
}

int folddesign_build_bend_meshes(zdoc_tag* doc, zfolddesign* design)
{
    // A seam that has to move its face far builds both faces' vertex arrays
    // anew, which undoes their corner welds and leaves the others welded.
    // With corners collected, every face starts again from its unwelded
    // arrays and the corners are welded after the hinges, as after a full
    // build, so placing the hinges again gives the same board each time.
    const bool reweld = design->weld_mode == 2 && design->weld_ngroups > 0 && design->bend_meshes_on;
    if (reweld)
        for (zface* f = design->faces; f; f = f->next)
            if (f->vertices && f->mesh)
                face_vertices_build(doc, design, f, f->vertices);
    const int result = folds_build_bend_meshes(doc, design, design->folds);
    if (reweld)
        folddesign_weld_apply(doc, design);
    return result;
}

int folddesign_build_meshes(zdoc_tag* doc, zfolddesign* design)
{
    for (zface* f = design->faces; f; f = f->next)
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
        // The corner groups are collected again from the meshes just made.
        folddesign_special_free(d);
        if (d->bend_meshes_on == 1)
            d->weld_mode = 1;
        result = folddesign_build_meshes(doc, d);
        // The design's side-wall record was made from the old meshes.
        if (glue_joint_hooks.mesh_release)
            glue_joint_hooks.mesh_release(doc, d, false);
    }
    return result;
}
