// Base-face change: the back end of choosing the face a folded design keeps
// in place, for one design or for the whole set of designs the latest fold
// set-up made. Sets no message code.

#include "kernel/fold3d/base_face_change.h"

#include <cstdlib>

#include "kernel/core/geom_types.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"

zbasefacehooks base_face_hooks{};

namespace {

// The latest set-up's chain, trusted only while it is a chain of the
// model's designs (designs released since leave it unset).
zfolddesign* setup_chain(zdoc_tag* ws)
{
    zfolddesign* head = fold_globals.setup_designs;
    if (!head || !ws || !ws->fold)
        return nullptr;
    for (zfolddesign* d = ws->fold->designs; d; d = d->next)
        if (d == head)
            return head;
    return nullptr;
}

bool design_holds_face(const zfolddesign* design, const zface* face)
{
    for (const zface* f = design->faces; f; f = f->next)
        if (f == face)
            return true;
    return false;
}

void folds_without_face_unmeshed(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next)
        if (!f->face1 || !f->face2)
            f->no_bend_mesh = 1;
}

void folds_flat(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next)
        f->bend_angle = geom_pi;
}

uint8_t stop_clear(const zdoc_tag* ws)
{
    return ws && ws->fold && ws->fold->stop ? 0 : 1;
}

}  // namespace

void params_free(float** pointer)
{
    if (pointer && *pointer) {
        std::free(*pointer);
        *pointer = nullptr;
    }
}

void base_frames_restore(zdoc_tag* ws)
{
    for (zfolddesign* d = setup_chain(ws); d; d = d->next)
        if (d->base_face)
            d->base_face->frame = d->frame;
}

uint8_t base_face_change(zdoc_tag* ws, zfolddesign* design, zface* face, int keep, int keep_angles, int grain,
                         int record, int type)
{
    if (!ws || !design)
        return stop_clear(ws);
    zfoldmodel* model = ws->fold;
    zfolddesign* head = setup_chain(ws);
    const bool whole = type == 1 || type == 2;
    const bool at_head = head && design == head;

    int wholes = 0;
    bool has_pieces = false;
    for (zfolddesign* d = head; d; d = d->next) {
        if (d->piece_index < 1)
            wholes++;
        else
            has_pieces = true;
    }
    const bool many = wholes > 1;

    zfolddesign* target = design;
    if (at_head)
        for (zfolddesign* d = head; d; d = d->next)
            if (d->piece_index == 0 && face && design_holds_face(d, face)) {
                target = d;
                break;
            }

    const bool first = !target->base_face && !(whole && many);
    zface* base = nullptr;
    if (!face && !target->next) {
        base = first ? target->faces : target->base_face;
    } else {
        base = face;
        if (face && !target->base_face)
            target->base_face = face;
    }

    // The current base chosen again on the head of several designs: none.
    if (at_head && !whole && base && base == target->base_face && many) {
        target->base_face = nullptr;
        return stop_clear(ws);
    }
    if (first)
        folds_without_face_unmeshed(target);

    const bool all = at_head && whole && !record;
    bool changed = false;
    if (base) {
        changed = first || keep || at_head;
        if (fold_globals.frames_restore_pending)
            base_frames_restore(ws);
        else if (changed && !many)
            matrix3x4_identity(&base->frame);
        else if (first)
            base_frames_restore(ws);
        fold_globals.frames_restore_pending = 0;
        const int mode = first || whole ? 2 : 0;
        if (all) {
            for (zfolddesign* d = head; d; d = d->next) {
                if (grain > 0)
                    d->flags[3] = grain == 2 ? 1 : 0;
                if (!keep_angles)
                    folds_flat(d);
                // The target takes the new base; every other design keeps its own.
                // The target's own base face is still the old one when it had
                // one (only a design without a base face takes the chosen face
                // above), and re-rooting it there would leave the chosen face
                // unused while the change reports success.
                zface* root = d == target ? base : d->base_face ? d->base_face : d->faces;
                if (root)
                    folddesign_set_base_face(ws, d, root, mode);
                for (zfold* f = d->folds; f; f = f->next)
                    if (f->edge_kind != 2)
                        fold_orient(f);
            }
        } else if (whole) {
            folddesign_set_base_face(ws, target, base, mode);
        } else {
            target->base_face = base;
        }
    }

    const bool flagged = model && model->base_changed;
    if (model)
        model->base_changed = 0;

    if (!keep_angles && all)
        for (zfolddesign* d = head; d; d = d->next) {
            if (d->base_face)
                matrix3x4_identity(&d->base_face->frame);
            folds_flat(d);
            for (zface* f = d->faces; f; f = f->next)
                params_free(&f->bend_params);
            for (zgluearea* g = d->glue_areas; g; g = g->next)
                g->pending = 0;
        }

    if (flagged || changed || !first) {
        if (all) {
            for (zfolddesign* d = head; d; d = d->next)
                folddesign_build_bend_meshes(ws, d);
        } else {
            folds_without_face_unmeshed(target);
            folddesign_build_bend_meshes(ws, target);
        }
    }

    if (has_pieces && head && base_face_hooks.pieces_propagate)
        base_face_hooks.pieces_propagate(ws, target, base, head);

    if (base_face_hooks.release_buffers) {
        if (all)
            for (zfolddesign* d = head; d; d = d->next)
                base_face_hooks.release_buffers(ws, d);
        else
            base_face_hooks.release_buffers(ws, target);
    }

    if (record && model && model->kind != 1 && model->kind != 4) {
        model->recorded_design = target;
        model->recorded_mode = 2;
    }

    if (whole) {
        zfolddesign* chain = head ? head : model ? model->designs : nullptr;
        if (base_face_hooks.extra_items_init)
            base_face_hooks.extra_items_init(ws);
        if (chain && base_face_hooks.rebuild_chain)
            base_face_hooks.rebuild_chain(ws, chain, true);
        if (chain)
            glue_areas_attach_pending(ws, chain);
        if (chain && base_face_hooks.closures_read)
            base_face_hooks.closures_read(ws, chain);
        fold_globals.setup_designs = nullptr;
    }
    return stop_clear(ws);
}
