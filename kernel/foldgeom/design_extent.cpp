// The box a run of folded designs fills in 3D, and positional look-ups along
// the chains of folded designs and of the folds in fold order.

#include "kernel/foldgeom/design_extent.h"

#include <algorithm>

#include "kernel/fold3d/design_sections.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"

namespace {

// Grows a min/max box point by point, each point first carried through a frame into the space the
// box is measured in. faces_bbox3d starts the box, settles whether hidden designs count and
// relinks faces to sections before it measures anything; design_box_add then picks solids or faces
// for each design. Measuring is not read-only: it can build face meshes and set the model's
// show-all flag. The two look-ups at the end only walk links, and differ in what they give past
// the chain's end.
void box_add(float box[6], const ztransform3d* m, const float* p)
{
    const zcoord3 q{p[0], p[1], p[2]};
    zcoord3 w;
    matrix3x4_apply_point(&q, m, &w);
    const float c[3] = {w.x, w.y, w.z};
    for (int k = 0; k < 3; k++) {
        box[k] = std::min(box[k], c[k]);
        box[k + 3] = std::max(box[k + 3], c[k]);
    }
}

// The frame m seen from the view: the inverse view frame times m.
ztransform3d seen(const ztransform3d* m, const ztransform3d* inv_view)
{
    if (!inv_view)
        return *m;
    ztransform3d out;
    matrix3x4_multiply(m, inv_view, &out);
    return out;
}

void design_box_add(zdoc_tag* doc, zfolddesign* d, const ztransform3d* inv_view, float box[6])
{
    if (d->solids) {
        const ztransform3d m = seen(&d->frame, inv_view);
        for (const zsolidmesh* s = d->solids->meshes; s; s = s->next)
            for (int i = 0; s->vertices && i < s->nvertices; i++)
                box_add(box, &m, s->vertices + 3 * i);
        return;
    }
    bool built = false;
    for (zface* f = d->faces; f; f = f->next) {
        // Built only when absent, so a second measurement reuses the vertices.
        if (!f->vertices) {
            face_mesh_build_thick(doc, d, f);
            built = true;
        }
        const zfacevertices* v = f->vertices;
        const zfacemesh* mesh = f->mesh;
        if (!v || !v->positions || !mesh)
            continue;
        // The count falls back to nflat, and a positive capacity caps it to keep the reads inside
        // positions: nvertices 0, nflat 8 and capacity 6 give 6 points.
        int n = mesh->nvertices > 0 ? mesh->nvertices : mesh->nflat;
        if (v->capacity > 0)
            n = std::min(n, v->capacity);
        // Face vertices go through the face's own frame alone, while solid meshes go through the
        // design's.
        const ztransform3d m = seen(&f->frame, inv_view);
        for (int i = 0; i < n; i++)
            box_add(box, &m, v->positions + 3 * i);
    }
    if (built && d->state_flag)
        folddesign_build_meshes(doc, d);
}

}  // namespace

bool faces_bbox3d(zdoc_tag* doc, zfolddesign* first, zfolddesign* last, bool include_hidden,
                  const ztransform3d* view, float box[6])
{
    if (!first) {
        std::fill(box, box + 6, 0.0f);
        return false;
    }
    // Starts inside out so that the first point sets both ends. If no point is added, these values
    // stay and each minimum exceeds its maximum, even when the result is true.
    for (int k = 0; k < 3; k++) {
        box[k] = 1e11f;
        box[k + 3] = -1e11f;
    }
    ztransform3d inv;
    if (view)
        matrix3x4_invert_rigid(view, &inv);
    zfoldmodel* model = doc ? doc->fold : nullptr;
    if (!include_hidden) {
        bool all_hidden = true;
        // Stops at the first shown design; the step to null after last keeps designs beyond the
        // run out of the decision.
        for (zfolddesign* d = first; d && all_hidden; d = d == last ? nullptr : d->next)
            all_hidden = d->invisible > 0;
        if (all_hidden) {
            if (model)
                model->show_all = 1;
            include_hidden = true;
        }
    }
    // Every design's faces are linked to their sections again, also those of
    // a design measured by its solids: the faces stay in use beside them.
    for (zfolddesign* d = first; d; d = d == last ? nullptr : d->next)
        folddesign_face_sections_find(doc, d);
    bool reached = false;
    for (zfolddesign* d = first; d; d = d->next) {
        if (include_hidden || d->invisible <= 0)
            design_box_add(doc, d, view ? &inv : nullptr, box);
        // Tested outside the hidden check, so a skipped last design still counts as reached.
        if (d == last) {
            reached = true;
            break;
        }
    }
    return reached;
}

zfolddesign* folddesign_nth(zfolddesign* design, int n)
{
    // Counting starts at 1, so n = 3 takes two steps; on a chain of three, n = 7 stays on the
    // third.
    for (int k = 1; design && k < n && design->next; k++)
        design = design->next;
    return design;
}

zfold* fold_nth_in_order(zfold* fold, int n)
{
    if (n == 0)
        return nullptr;
    // Tests the fold rather than its successor, so n = 3 on a chain of two gives null. A negative
    // n takes no step and returns the given fold.
    for (int k = 1; fold && k < n; k++)
        fold = fold->work_next;
    return fold;
}
