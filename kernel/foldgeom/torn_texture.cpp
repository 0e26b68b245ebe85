// The torn-board texture of a folded design: faces marked torn, folds with
// a preset angle, tear lines of types 108 and 109 on the fold lines, and the
// texture picture, scaled to its width and moved to the origin.

#include "kernel/foldgeom/torn_texture.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/files/fs_services.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/ruletypes/picture_file.h"

namespace {

// The texture picture, scaled to its width with its lower-left corner at
// the origin; null when not found or not readable. The name is looked up
// in the document's directory, in that of the design's source document,
// in the search directories and in the current directory.
zitem* torn_texture_load(const zdoc_tag* doc, const zfolddesign* design)
{
    char path[FS_PATH_MAX];
    if (!file_find_in_search_dirs(doc, TORN_TEXTURE_FILE, design->source_doc, path))
        return nullptr;
    zitem* picture = picture_file_load(path);
    if (!picture)
        return nullptr;
    zsize_tag box{};
    itemlist_extent(picture, &box);
    const float width = box.xmax - box.xmin;
    if (!(width > 0.0f) || !std::isfinite(width)) {
        itemlist_free(&picture);
        return nullptr;
    }
    const float k = TORN_TEXTURE_WIDTH / width;
    const ztransform_tag t{-box.xmin * k, -box.ymin * k, k, 0.0f, 0.0f, k};
    xform_apply_item(&t, picture);
    return picture;
}

}  // namespace

void folddesign_torn_texture_setup(zdoc_tag* doc, zfolddesign* design)
{
    if (!design || design->torn_state != 0)
        return;
    design->torn_state = 2;
    for (const zface* f = design->faces; f; f = f->next)
        if (f->side_mode > 0)
            design->torn_state = 1;

    bool lined = false;
    int16_t t108 = 2, t109 = 2;
    design->hinge_offsets = 2;
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->line_item) {
            lined = true;
            if (f->line_item->type == 108) t108 = 1;
            if (f->line_item->type == 109) t109 = 1;
        }
        if (std::fabs(f->preset) > 1e-5f)
            design->hinge_offsets = 1;
    }
    if (design->folds && !lined)
        return;

    if (t108 == 1 || t109 == 1) {
        zitem* picture = torn_texture_load(doc, design);
        if (picture) {
            itemlist_free(&design->texture);
            design->texture = picture;
        } else {
            t108 = t109 = 2;
        }
    }
    design->torn_first = design->has_flute ? t109 : t108;
    design->torn_second = design->has_flute ? t108 : t109;
}
