// The anchor of a folded design's label above or below its 3D box.

#include "kernel/foldgeom/label_anchor.h"

#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/design_extent.h"

void design_label_anchor(zdoc_tag* doc, zfolddesign* design, int32_t mode, bool below, zlabelanchor* anchor)
{
    if (!anchor)
        return;
    *anchor = zlabelanchor{0, 0, 0, nullptr};
    if (!design)
        return;
    float box[6];
    zfolddesign* last = mode == 0 ? nullptr : design;
    faces_bbox3d(doc, design, last, design->tear_set <= 0, nullptr, box);
    anchor->design = design;
    // Nothing measured (no face and no solid): the box is still empty, and
    // its sentinels would put the label 1e11 away.
    if (box[0] > box[3])
        return;
    const float ymin = box[1];
    const float ymax = box[4];
    anchor->x = 0.5f * (box[0] + box[3]);
    anchor->y = below ? 1.05f * ymin - 0.05f * ymax : 1.05f * ymax - 0.05f * ymin;
    anchor->z = box[5];
}
