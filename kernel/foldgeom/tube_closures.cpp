// Closure builders of recognised tube ends: per family the faces that curl
// and their curl parameters, the angle limits of the panel folds, and in
// mode 2 the new faces cut off the panels along new fold lines. The fold
// kinematics fold the closure from what is recorded here.

#include "kernel/foldgeom/tube_closures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/contour_utils.h"
#include "kernel/foldgeom/face_split.h"
#include "kernel/foldgeom/tube_recognition.h"
#include "kernel/geom/extent.h"

namespace {

constexpr float deg_to_rad = 0.01745329f;
constexpr int curl_words = 5;

float pdist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool fold_touches(const zfold* f, const zface* face) { return f->face1 == face || f->face2 == face; }

// The face across the last rule-type-101 fold touching the panel's face.
zface* across_face(zfolddesign* design, const zface* face)
{
    zface* found = nullptr;
    for (zfold* f = design->folds; f; f = f->next)
        if (f->line_item && f->line_item->type == 101 && fold_touches(f, face))
            found = f->face1 == face ? f->face2 : f->face1;
    return found;
}

// The last fold touching the panel's face whose line is not the panel fold's
// nor the excluded fold's; laid flat unless it is a closing fold.
zfold* other_fold(zfolddesign* design, const ztubepanel& panel, const zfold* excluded)
{
    zfold* found = nullptr;
    for (zfold* f = design->folds; f; f = f->next)
        if (fold_touches(f, panel.face) && f->line_item != panel.fold->line_item && f != excluded)
            found = f;
    if (found && found->edge_kind != 5) found->bend_angle = 0;
    return found;
}

void fold_limits(zfold* f, float lower, float upper)
{
    if (!f) return;
    f->angle_f = lower;
    f->angle_s = upper;
}

// The face that curls for a panel: its new face in mode 2, else the face
// across its rule-type-101 fold.
zface* curl_face(zfolddesign* design, const ztubepanel& panel, zface* split, int mode)
{
    return mode == 2 ? split : across_face(design, panel.face);
}

void curl_symmetric(zposeface** save, zfolddesign* design, zface* face, float width, float angle)
{
    const float v[curl_words] = {width / 2, width, angle, -angle, geom_pi};
    face_curl_set(save, design, face, v);
}

float outline_top(zitem* outline)
{
    zsize_tag box{};
    itemlist_extent(outline, &box);
    return box.ymax;
}

// Cuts a new face off panel i's face along the line a-b of its frame, on a
// copy of its outline there; the new fold goes to *fold when asked for.
zface* panel_split(zdoc_tag* doc, zfolddesign* design, const ztubepanel& panel, const ztubework* work, int i,
                   zcoord_tag a, zcoord_tag b, float inset, bool mirror, zfold** fold = nullptr)
{
    zfold* made = nullptr;
    zface* face = face_split_for_mechanism(doc, design, panel.face, &a, &b, inset, mirror, &work->frames[i],
                                           itemlist_copy(work->outlines[i]), &made);
    if (fold) *fold = made;
    return face;
}

void fold_append(zfolddesign* design, zfold* f)
{
    f->next = nullptr;
    zfold** at = &design->folds;
    while (*at) at = &(*at)->next;
    *at = f;
}

}  // namespace

void face_curl_set(zposeface** save, zfolddesign* design, zface* face, const float values[5])
{
    if (!face) return;
    if (save) {
        zposeface* s = poseface_new();
        s->face = face;
        s->design = design;
        if (face->bend_params)
            std::copy(face->bend_params, face->bend_params + curl_words, s->values);
        else
            s->values[4] = geom_pi;
        s->next = *save;
        *save = s;
    }
    if (!face->bend_params) {
        face->bend_params = static_cast<float*>(std::malloc(curl_words * sizeof(float)));
        const float flat[curl_words] = {0, 0, geom_pi, geom_pi, geom_pi};
        std::copy(flat, flat + curl_words, face->bend_params);
    }
    std::copy(values, values + curl_words, face->bend_params);
}

void closure_build_first(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                         ztubework* work, int mode)
{
    const float c = design->caliper;
    const float d = 10.5f * c;
    zface* split[4] = {};
    if (mode == 2) {
        // The last two folds on panel 1's face besides its hinge leave the
        // chain while the panels are cut and come back on panel 1's new face.
        zfold* moved[2] = {};
        for (zfold* f = design->folds; f; f = f->next)
            if (fold_touches(f, panels[1].face) && f != panels[1].fold) {
                moved[0] = moved[1];
                moved[1] = f;
            }
        for (zfold* f : moved)
            if (f) fold_unlink(f, &design->folds);
        for (int i = 1; i < 4; i++) {
            const zedgematch& m = work->matches[i];
            split[i] = panel_split(doc, design, panels[i], work, i, m.points[2], m.points[1], i == 1 ? 0 : 0.4f * d,
                                   false);
        }
        for (zfold* f : moved)
            if (f) {
                if (split[1]) f->face1 = split[1];
                fold_append(design, f);
            }
    }
    zface* f1 = mode == 2 ? split[1] : panels[1].face;
    const float v1[curl_words] = {d / 2, d, -3.083415f, 2.9088821f, geom_pi};
    face_curl_set(save, design, f1, v1);
    panels[1].fold->bend_angle = geom_pi / 2;
    for (int i = 2; i < 4; i++) {
        const float v[curl_words] = {d / 2, d, 2.8507047f, -2.8507047f, geom_pi};
        face_curl_set(save, design, curl_face(design, panels[i], split[i], mode), v);
    }
    fold_limits(panels[0].fold, -0.4f, 0.4f);
    fold_limits(panels[1].fold, 0.5f, -0.5f);
    fold_limits(panels[2].fold, -0.1f, 0.1f);
    fold_limits(panels[3].fold, -0.1f, 0.1f);
}

void closure_build_second(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                          ztubework* work, bool mirror, int mode)
{
    const float c = design->caliper;
    const zedgematch& m0 = work->matches[0];
    float t = 1.8f * pdist(m0.points[2], m0.points[3]);
    t = std::min(t, outline_top(work->outlines[0]) - m0.points[2].y);
    zface* split[4] = {};
    zfold* split_folds[4] = {};
    if (mode == 2)
        for (int i = 0; i < 4; i++) {
            const zedgematch& m = work->matches[i];
            split[i] = panel_split(doc, design, panels[i], work, i, m.points[2], m.points[0], i < 2 ? 6 * c : 3.2f * c,
                                   mirror, &split_folds[i]);
        }
    for (int i = 0; i < 2; i++) {
        other_fold(design, panels[i], split_folds[i]);
        fold_limits(panels[i].fold, -0.2f, 0.2f);
        fold_limits(panels[i + 2].fold, 0.2f, -0.2f);
    }
    for (int i = 0; i < 4; i++) {
        const float v = i < 2 ? t : 7 * c;
        const float w = i < 2 ? 0.8f * 7 * c / t : 1.0f;
        const float a = geom_pi - (w / 1.8f) * 43 * deg_to_rad;
        curl_symmetric(save, design, curl_face(design, panels[i], split[i], mode), v, a);
    }
}

void closure_build_third(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                         ztubework* work, bool full, bool mirror, int mode)
{
    const float c = design->caliper;
    fold_limits(panels[0].fold, -0.3f, 0.3f);
    fold_limits(panels[1].fold, -0.3f, 0.3f);
    for (int i = 2; i < 4; i++) {
        other_fold(design, panels[i], nullptr);
        fold_limits(panels[i].fold, 0.6f, -0.6f);
    }
    const float m = std::min(outline_top(work->outlines[1]) / 4, 8 * c);
    zface* split[2] = {};
    if (mode == 2)
        for (int i = 0; i < 2; i++) {
            zsize_tag box{};
            itemlist_extent(work->outlines[i], &box);
            if (mirror) box = {-box.xmax, -box.xmin, box.ymin, box.ymax};
            const zcoord_tag from{box.xmin, 0};
            const bool cross = i == 0 && full;
            const zcoord_tag to = cross ? zcoord_tag{box.xmax, box.ymax - m / 2} : zcoord_tag{box.xmin + box.ymax, box.ymax};
            split[i] = panel_split(doc, design, panels[i], work, i, from, to, (cross ? 0.16f : 0.35f) * m, mirror);
        }
    const float a = geom_pi - (8 * c * 0.6f / m) * 54 * deg_to_rad;
    for (int i = 0; i < 2; i++) curl_symmetric(save, design, curl_face(design, panels[i], split[i], mode), m, a);
}
