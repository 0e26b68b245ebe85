// The calls the runtime makes into the layout and drawing subsystems above it:
// rule types of pasted items mapped onto the document's, the section path of
// an overlay, one-up copies added to a reference set, the current overlay
// checked after an undo, adjacent designs refreshed after undo commands, a
// line range of a section deleted, the extent of the current view, and the
// rule-type services below. Filled by kernel/layout (layout_hooks_install),
// kernel/draw (draw_hooks_install) and kernel/ruletypes
// (ruletypes_hooks_install), all from kernel_hooks_install.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zimageitem;
struct zplotstyle;
struct zruletype;
struct zscandata;
struct zseldata;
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

// The rule-type subsystem's services the runtime uses: a rule-type entry by
// code, the document's tables dropped after an undo of them, a special rule
// expanded while items are collected (pieces before *item; *item keeps the
// rest), a dimension's text measured again, whether a plotting style's filter
// may be cached and a style record's release, and the use and release of a
// picture kept in undo. Filled by kernel/ruletypes (ruletypes_hooks_install).
struct zruntime_ruletype_hooks {
    zruletype* (*rule_type_find)(zdoc_tag* doc, int16_t code);
    void (*tables_free)(zdoc_tag* doc);
    zitem* (*special_expand)(zdoc_tag* doc, zscandata* scan, zitem** item, bool* expanded);
    void (*dimension_text_remeasure)(zdoc_tag* doc, zitem* item);
    bool (*style_filter_cacheable)(const zseldata* filter);
    void (*style_record_free)(zplotstyle* style);
    void (*picture_use)(zimageitem* item);
    void (*picture_release)(zimageitem* item);
};
extern zruntime_ruletype_hooks runtime_ruletype_hooks;
