// The calls the runtime makes into the layout and drawing subsystems above it:
// rule types of pasted items mapped onto the document's, the section path of
// an overlay, one-up copies added to a reference set, the current overlay
// checked after an undo, adjacent designs refreshed after undo commands, a
// line range of a section deleted, and the extent of the current view.
// Filled by kernel/layout (layout_hooks_install) and kernel/draw
// (draw_hooks_install), both from kernel_hooks_install.

#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zrefset;
struct zview_tag;

struct zruntime_layout_hooks {
    void (*ruletypes_map_pasted)(const zitemref* source, zitem* items);
    void (*overlay_section_path)(int n, char* path);
    void (*set_add_copies)(zrefset** set);
    void (*overlay_current_check)(zdoc_tag* doc);
    int (*adjacent_designs_refresh)(zdoc_tag* design, zview_tag* view);
};
extern zruntime_layout_hooks runtime_layout_hooks;

struct zruntime_draw_hooks {
    void (*section_range_delete)(const zitemref* ref, int first, int last);
    zsize_tag* (*view_extent_cache)(zsize_tag* box);
};
extern zruntime_draw_hooks runtime_draw_hooks;
