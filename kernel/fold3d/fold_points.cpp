// The fold facade's 3D fold points: the placed ends of a fold, or the bent
// crease vertices of a curved fold read path by path.

#include "kernel/fold3d/fold_points.h"

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

// Membership is decided by comparing pointers. A null face, a flat face and a curved face without
// the fold all give false, so fold_points_3d has to check for a curved surface itself before
// reading false as "curved but not listing the fold".
bool face_curved_lists_fold(const zface* face, const zfold* fold)
{
    const zcurvedface* c = face ? face->curved : nullptr;
    for (int i = 0; c && c->slots && i <= c->nslots; i++)
        if (c->slots[i] == fold)
            return true;
    return false;
}

int fold_points_3d(zfolddesign* design, const zfold* fold, zcoord3* points, int* codes)
{
    if (!fold)
        return 0;
    const zcurvedfold* record = fold->mechanism;
    auto unlisted = [fold](const zface* f) { return f && f->curved && !face_curved_lists_fold(f, fold); };
    const zface* tested = fold->face1;
    if (record && unlisted(tested) && fold->face2 && !unlisted(fold->face2))
        tested = fold->face2;
    if (!record || unlisted(tested)) {
        // The count-only call ends here, before any partner lookup, so design and codes may be
        // null too.
        if (!points)
            return 2;
        auto resolved = [design](zface* f) {
            zface* partner = f && design ? face_kind4_partner(design, f) : nullptr;
            return partner ? partner : f;
        };
        zface* second = resolved(fold->face2);
        zface* first = resolved(fold->face1);
        ztransform3d frame;
        matrix3x4_identity(&frame);
        // With neither face present the frame stays the identity set above, and the ends are
        // placed without any move.
        if (second && !second->curved)
            frame = second->frame;
        else if (first && !first->curved)
            frame = first->frame;
        else if (first)
            matrix3x4_multiply(&fold->hinge_frame, &first->frame, &frame);
        const int16_t code = fold->line_item ? fold->line_item->type : 0;
        matrix3x4_apply_flat_point(&fold->end1, &frame, &points[0]);
        matrix3x4_apply_flat_point(&fold->end2, &frame, &points[1]);
        codes[0] = code;
        codes[1] = code;
        return 2;
    }
    int n = 0;
    const int rows = record->path_count < 0 ? 0 : record->path_count > 3 ? 3 : record->path_count;
    for (int k = 0; k < rows; k++) {
        const zcurvedpath& row = record->path[fold->fold_kind == 2 ? curvedfold_main_path : k];
        if (!row.vertices)
            continue;
        // Starting at k leaves out vertex 0 of path 1, the junction path 0 already gave: two paths
        // of three vertices yield 3 + 2 = 5 points. A path with k or fewer vertices adds none.
        for (int32_t i = k; i < row.count; i++) {
            if (points) {
                matrix3x4_apply_point(&row.vertices[i].position, &fold->hinge_frame, &points[n]);
                codes[n] = row.vertices[i].line_type;
            }
            // Counted even when points is null, so a first call returns the size both arrays need
            // for the second.
            n++;
        }
    }
    return n;
}
