// The sections of folded designs and faces found by name and their pointers
// refreshed, after a workspace was restored or designs renumbered, and by the
// face-section build after every design build.

#include "kernel/fold3d/design_sections.h"

#include <cstdio>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"

namespace {

// Looks up sections by built names such as "D3" or "FACE2" and stores what it finds in the design
// and face records. The refresh functions renew the document's UNFOLDED pointer first, whereas
// folddesign_section_find relies on the one already stored. For faces,
// folddesign_face_sections_find settles the design's section and the face nodes, and
// folddesign_face_sections_load then reads the trees and items below them. A null parent gives a
// null child, so a missing section carries through as null pointers.
zitemtree* numbered_child(zdoc_tag* doc, zitemtree* parent, const char* prefix, int n)
{
    if (!parent) return nullptr;
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    return section_find_child(doc, parent, name);
}

// The stored pointer is overwritten even when nothing is found, so no stale one survives. Callers
// must have checked doc->fold.
zitemtree* unfolded_find(zdoc_tag* doc)
{
    zitemtree* u = doc->root ? section_find_child(doc, doc->root, "UNFOLDED") : nullptr;
    doc->fold->unfolded_section = u;
    return u;
}

}  // namespace

zitemtree* folddesign_section_find(zdoc_tag* doc, zfolddesign* design)
{
    if (!doc || !doc->fold) return nullptr;
    const int n = folddesign_index(doc, design);
    design->section = numbered_child(doc, doc->fold->unfolded_section, "D", n);
    return design->section;
}

void folddesign_section_refresh(zdoc_tag* doc, zfolddesign* design)
{
    if (!doc || !doc->fold) return;
    const int n = folddesign_index(doc, design);
    zitemtree* unfolded = unfolded_find(doc);
    design->section = numbered_child(doc, unfolded, "D", n);
    const int m = design->position;
    // folddesign_section_get reads the section through the design at this position, so that
    // design's pointer must be fresh too. A third design at position 2 gets "D3" itself and makes
    // the second take "D2".
    if (m < n) {
        zfolddesign* at = foldmodel_design_at(doc, m);
        if (at) at->section = numbered_child(doc, unfolded, "D", m);
    }
}

void folddesign_sections_refresh_all(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    zitemtree* unfolded = unfolded_find(doc);
    int k = 1;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next, k++) d->section = numbered_child(doc, unfolded, "D", k);
}

zitemtree* folddesign_section_get(zdoc_tag* doc, zfolddesign* design)
{
    int m = design->position;
    if (m < 1) return design->section;
    zfolddesign* at = foldmodel_design_at(doc, m);
    zitemtree* s = at ? at->section : nullptr;
    // The lowered position is kept in the design: at position 3 with D3 empty and D2 filled, it
    // becomes 2 and D2 is returned. The search stops at 1, so the result can still be empty or
    // null.
    while (itemtree_is_empty(s) && m >= 2) {
        design->position = --m;
        at = foldmodel_design_at(doc, m);
        s = at ? at->section : nullptr;
    }
    return s;
}

void folddesign_face_sections_find(zdoc_tag* doc, zfolddesign* design)
{
    if (!design->faces) return;
    if (!design->section) {
        // All designs are refreshed because the lookup that follows may step down through any
        // earlier one.
        folddesign_sections_refresh_all(doc);
        design->section = folddesign_section_get(doc, design);
    } else if (itemtree_is_empty(design->section)) {
        folddesign_section_refresh(doc, design);
        design->section = folddesign_section_get(doc, design);
    }
    int k = 1;
    for (zface* f = design->faces; f; f = f->next, k++) f->node = numbered_child(doc, design->section, "FACE", k);
}

void folddesign_face_sections_load(zdoc_tag* doc, zfolddesign* design)
{
    if (design->use_base_transform) return;
    // No pointers are refreshed here, so after a restore folddesign_face_sections_find has to run
    // first.
    if (itemtree_is_empty(design->section)) design->section = folddesign_section_get(doc, design);
    int k = 1;
    for (zface* f = design->faces; f; f = f->next, k++) {
        f->node = numbered_child(doc, design->section, "FACE", k);
        f->tree = f->node ? section_find_child(doc, f->node, "OUTSIDE") : nullptr;
        f->outline = nullptr;
        if (f->tree) section_item_list(f->tree, &f->outline);
        // Must follow the filling of the outline, which it reads; a face without "OUTSIDE" has an
        // empty outline and gets state 1.
        face_outline_state_set(f);
        f->inner_tree = f->node ? section_find_child(doc, f->node, "INSIDE") : nullptr;
        f->inner_items = nullptr;
        if (f->inner_tree) section_item_list(f->inner_tree, &f->inner_items);
        f->print = f->node ? section_find_child(doc, f->node, "PRINT") : nullptr;
        f->backprint = f->node ? section_find_child(doc, f->node, "BACKPRINT") : nullptr;
    }
}

int face_outline_state_set(zface* face)
{
    int16_t state = 1;
    const zitem* prev = face->outline;
    if (prev)
        for (const zitem* it = prev->link; it; prev = it, it = it->link) {
            zcoord_tag end = item_end_point_val(prev), start = item_start_point_val(it);
            // Only neighbours are compared, so a first item of type 99 has no effect, and neither
            // does a gap between the last item and the first.
            if (it->type == 99 || !point_same(&start, &end)) {
                state = 2;
                break;
            }
        }
    face->state = state;
    return state;
}
