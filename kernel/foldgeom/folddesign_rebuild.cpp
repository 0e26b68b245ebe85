// Rebuild of folded designs: the driver that makes the derived 3D data of a
// list of designs again after their faces or folds changed, and places the
// copies of the model's chain from their rebuilt sources.

#include "kernel/foldgeom/folddesign_rebuild.h"

#include <cstdlib>
#include <vector>

#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/design_copy.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/model/document.h"

namespace {

// The list's distinct sources when one of its designs is another's copy
// (a new array the caller frees), else null.
zfolddesign** sources_of_copies(zfolddesign** designs, int count, int* n)
{
    bool copy = false;
    for (int i = 0; i < count && designs[i]->source_design; i++)
        if (designs[i]->source_design != designs[i]) copy = true;
    if (!copy) return nullptr;
    return folddesigns_distinct_sources(designs, count, n);
}

void design_prepare(zdoc_tag* doc, zfolddesign* d)
{
    for (zfold* f = d->folds; f; f = f->next)
        if (f->fold_kind == 3 || f->fold_kind == 4) {
            f->no_bend_mesh = 0;
            f->bend_kind = 0;
        }
    for (zface* f = d->faces; f; f = f->next) face_mesh_release(doc, d, f);
    folddesign_mesh_release(doc, d, false);
    int32_t corrugated = 0;
    board_is_corrugated(d, &corrugated);
    if (corrugated) faces_hold_flat(d);
    face_outlines_share_to_copies(doc, d);
}

}  // namespace

void folddesigns_rebuild(zdoc_tag* doc, zfolddesign** designs, int count, zfolddesign* chain, bool copies)
{
    int n = count;
    zfolddesign** sources = designs && count > 0 ? sources_of_copies(designs, count, &n) : nullptr;
    zfolddesign** list = sources ? sources : designs;
    for (int i = 0; i < n; i++) design_prepare(doc, list[i]);
    for (int i = 0; i < n; i++) face_outlines_share_to_copies(doc, list[i]);
    for (int i = 0; i < n; i++) folddesign_update_linked_folds(list[i]);
    for (int i = 0; i < n; i++) folddesign_build_meshes(doc, list[i]);
    std::free(sources);
    if (!copies) return;
    for (zfolddesign* d = chain; d; d = d->next)
        if (d->source_design && d->source_design != d) folddesign_copy_refresh(doc, d->source_design, d);
}

void folddesign_rebuild_one(zdoc_tag* doc, zfolddesign* design, bool sources_only)
{
    if (!doc || !doc->fold || !design) return;
    if (sources_only && design->source_design && design->source_design != design) return;
    zfolddesign* list[1] = {design};
    folddesigns_rebuild(doc, list, 1, doc->fold->designs, true);
}

int32_t folddesign_rebuild_chain(zdoc_tag* doc, zfolddesign* design, bool sources_only)
{
    std::vector<zfolddesign*> list;
    for (zfolddesign* d = design; d; d = d->next)
        if (!sources_only || !d->source_design || d->source_design == d)
            list.push_back(d);
    if (!list.empty())
        folddesigns_rebuild(doc, list.data(), static_cast<int>(list.size()), design, sources_only);
    return static_cast<int32_t>(list.size());
}
