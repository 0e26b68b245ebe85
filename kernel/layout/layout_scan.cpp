// Small scans of the layout code.

#include "kernel/layout/layout_scan.h"

#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

// The box is merged into, not reset, so the caller must hand in an initialised one; it stays as it
// was when nothing counts.
void section_scan_extent(zdoc_tag* doc, zitemtree* section, const zseldata* filter, bool lines_only,
                         zsize_tag* box)
{
    if (!section) return;
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, filter, 0, xform_identity, 1, &scan);
    zitem* item = nullptr;
    // The scan pointer is passed by address, so it is tested before each step and again before the
    // scan is ended.
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        bool counts = lines_only ? (item->kind == TLINE || item->kind == TBEZIER)
                                 : (item->kind != TNULL && item->kind != TSECTION);
        if (counts) {
            zsize_tag e;
            item_extent(item, &e);
            extent_union(&e, box);
        }
        // Each item handed out is released here, counted or not, before the next step.
        item_free(&item);
    }
    if (scan) scan_end(&scan);
    msgcode_clear();
}

zitemtree* doc_section(zdoc_tag* doc, const char* path)
{
    // Without a root there is no tree to resolve a path in.
    if (!doc || !doc->root) return nullptr;
    zitemref ref;
    if (!doc_path_resolve(doc, path, &ref)) return nullptr;
    return ref.section;
}
