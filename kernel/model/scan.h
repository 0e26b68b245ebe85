// Scan engine: walks the items of a section in line order, descends into
// sub-sections and into the designs that sections place, clips by a point, a
// segment, a box or an infinite line, applies a selection filter and hands out
// one item at a time, optionally as a copy mapped into the start section's
// coordinates. The scan record is recycled through a free list; every level
// of placed designs entered has a level record with its accumulated placement,
// filter and clip geometry. Processed scans (pscan.h) run on the same record.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zdoc_tag;
struct zitemtree;
struct zchainnode;
struct zrefset;
struct zwinfill;
struct zlinerange;

constexpr int SCAN_STACK_MAX = 1600;  // node stack: levels 0..1600 held in the record
// Deepest level a walk goes to: a run of equal line numbers makes a path as
// long as the run (every later twin goes below the earlier ones), so the
// levels beyond the record's own are held in a block that grows as needed.
constexpr int SCAN_STACK_LIMIT = 32000;
constexpr int SCAN_LINES_MAX = 800;   // line ranges of a scan
constexpr int SCAN_ORDER_MAX = 101;

// Clip modes.
enum zclipmode : int32_t {
    CLIP_POINT = 1,
    CLIP_LINE = 2,
    CLIP_ARC = 3,
    CLIP_BOX = 4,
    CLIP_INFINITE = 5,
    CLIP_NONE = 6
};

// One level of placed designs entered by a scan.
struct zscanlevel {
    ztransform_tag placement;   // this level's coordinates -> the start section's
    int32_t placement_class;    // 0 identity, 1 translation, 2 axis scale/mirror, 3 axis swap, 4 general
    float placement_scale;      // sqrt |det|
    uint8_t filter_mapped;      // filter is a private copy (released with the level)
    zseldata filter;
    float tolerance;            // clip tolerance in this level's units
    zsize_tag clip_box;         // in this level's coordinates (modes 1..4, 6)
    zgeomline_tag clip_seg;     // point, line or arc (modes 1, 2, 3, 5)
    zcoord_tag line_point;      // mode 5
    zcoord_tag line_dir;        // mode 5: unit direction
    zscanlevel* outer;          // null for the start level
    zdoc_tag* doc;              // document walked on this level
};

// The node stack of a walk: levels 0..SCAN_STACK_MAX in the record itself,
// deeper levels (up to SCAN_STACK_LIMIT) in a block that the record keeps
// for its next walks once it has grown. A record made with malloc starts
// with `far` null (scan_alloc).
struct zscannodes {
    std::array<zitemtree*, SCAN_STACK_MAX + 1> near;
    zitemtree** far;            // levels SCAN_STACK_MAX + 1 and up
    int32_t far_room;           // levels the block holds
    zitemtree*& operator[](std::size_t i) { return i <= SCAN_STACK_MAX ? near[i] : far[i - SCAN_STACK_MAX - 1]; }
    zitemtree* operator[](std::size_t i) const { return i <= SCAN_STACK_MAX ? near[i] : far[i - SCAN_STACK_MAX - 1]; }
    // Makes level i usable; false beyond SCAN_STACK_LIMIT or without memory.
    bool room(int i);
};

// The state of a scan (plain or processed).
struct zscandata {
    int16_t section_depth;      // named sections entered below the start section
    int32_t clip_mode;          // zclipmode
    uint8_t first_step;         // the next step stays on the start node
    zscanlevel* level;          // innermost level record
    int16_t li;                 // index of the current node in `node`; 0 ends the walk
    uint8_t descend_pending;    // the node just handed out is a section to enter next
    uint8_t skip_requested;     // ... to be closed without its content
    uint8_t copy_items;         // items are handed out as mapped copies
    uint8_t report_outside;
    uint8_t report_outside_copy;
    uint8_t item_outside;       // the last item leaves the clip box
    uint8_t scale_bridges;
    zseldata proc_filter;       // processed scan: its filter
    zitemref pos;               // current position
    int16_t sr_type;            // processed scan: special-rule type of the line
    int16_t sr_bridge_count;
    float sr_bridge_width;
    zscannodes node;
    int16_t line_count;         // 0 = no line restriction
    std::array<int16_t, SCAN_LINES_MAX> line_lo;
    std::array<int16_t, SCAN_LINES_MAX> line_hi;
    zsize_tag window;
    zsize_tag grown_window;     // window grown by 0.005
    uint8_t emit_sections;      // section and closing null items are handed out (modes 4, 6)
    int32_t filter_xform_kind;  // 1 length keys, +2 orientation key
    int16_t graphics_mode;
    uint8_t fill;
    uint8_t stroke;
    int16_t text_graphics_mode;
    uint8_t images;
    uint8_t has_stroke_widths;
    uint8_t has_print_numbers;
    uint8_t special_rules;      // processed scan: expand special rules
    int16_t bridge_output_mode;
    int16_t bridges_mode;       // 0 none, 1 per rule type, 2 always
    void* sr_holder;
    zrefset* cur_ref;           // processed scan: reference record being walked
    zlinerange* cur_range;      // ... its line range being walked
    zrefset* ref_set;           // ... set owned by the scan
    zitemref start;             // the reference the scan started from
    zitem* pending;             // processed scan: finished items waiting
    int32_t proc_mode;          // processed scan: mode 0..6
    int16_t dimtext_mode;
    uint8_t prepare_pictures;
    uint8_t outline_print_items;
    uint8_t report_outside_setting;
    zchainnode* pipeline;       // processed scan: first step
    zchainnode* cur_step;
    uint8_t plain_placement;
    ztransform_tag default_placement;  // placement of the whole scan
    int16_t group_depth;
    int16_t group_stroke;
    int16_t group_class;
    zitem* group_pending;
    int16_t print_depth;        // section depth of the open print item; 0 none
    int32_t pending_state;
    int16_t in_pipeline;
    uint8_t pending_from_explosion;
    uint8_t group_leaf;
    zitemtree* group_node;
    std::array<int16_t, SCAN_ORDER_MAX> order;
    int16_t order_count;        // 0 = no order test
    uint8_t pass_through;
    zdoc_tag* doc;              // document of the current level
    void* view;                 // processed scan: view of the context at the start
    int16_t last_type;          // last item noted by scan_note_item
    zcoord_tag last_end;        // 1e10 when none
    zcoord_tag last_start;
    zcoord_tag last_tangent;
    int16_t keep_record;        // the record stays allocated when the walk ends
    uint8_t walk_ended;
    int32_t copy_limit;         // processed scan: end after more copies than this
    int32_t copies_made;
    zitem* sr_chain;            // special rules: the pending chain of one rule type (owned)
    zdoc_tag* sr_doc;           // ... the document it came from
    float sr_phase;             // ... where the next period starts on the next line of the chain
    int16_t expand_level;       // special rules: 2 and above leave kinds 1..9 unexpanded
    int16_t cut_at_bridges;     // special rules: pieces are cut at their bridges (flags of lines_cut_at_bridges)
    zscandata* free_link;
    zwinfill* region;           // processed scan: the filled section being cut at the window (owned)
};

extern zscandata* scan_free_list;

// Hook: the order list of an include level. For the placed design doc and the
// class cls of the section that places it, the line numbers of the top-level
// sections a scan hands out (at most SCAN_ORDER_MAX); *count 0 makes no order
// test. Filled by the layout subsystem (layout_hooks_install), which knows the
// print items and their overlays; a scan without it makes no order test.
extern void (*scan_include_orders)(zdoc_tag* doc, int cls, int16_t* orders, int16_t* count);

// ---- Start and end

// Starts a scan over the section of ref. clip may be null, a TLINE, a TCONLINE
// or a TMASK; filter null accepts everything; lines_wanted 1 copies the
// filter's line ranges; copy_items hands out mapped copies. *scan is set
// before anything else; on a message code it is null.
void scan_start(const zitemref* ref, const zitem* clip, double tolerance, const zseldata* filter,
                int lines_wanted, const ztransform_tag& placement, int copy_items, zscandata** scan);
void scan_start_section(zdoc_tag* doc, zitemtree* section, const zitem* clip, double tolerance,
                        const ztransform_tag& placement, zscandata** scan);
zscandata* scan_new_doc(zdoc_tag* doc, const ztransform_tag& placement);
zscandata* scan_alloc();
// The next item (null item, section item, plain item); returns the record
// while the walk goes on, null at its end or on a message code (the record
// is then released and *scan is null).
zscandata* scan_next(zscandata** scan, zitem** item);
void scan_end(zscandata** scan);
void scan_release(zscandata** scan);
void scan_free_levels(zscandata* scan);

// ---- Steering

zitemtree* scan_skip_section(zscandata* scan);
int scan_leave_section(zscandata* scan);
void scan_clip_box(const zsize_tag& box, zscandata* scan);
// Narrows an unclipped or box-clipped scan to the box, given in the
// coordinates the levels' placements map into: from the next step on, on
// every level entered or still open, nodes and items outside it are passed
// over. A box-clipped scan keeps only what lies in both boxes. Other clip
// modes are left as they are.
void scan_narrow_box(zscandata* scan, const zsize_tag& box);
void scan_clip_point(const zcoord_tag& point, float half_width, zscandata* scan);
void scan_clip_point_ref(const zitemref* ref, zscandata* scan, const zcoord_tag& point,
                         float half_width);
void scan_lines_default(zscandata* scan);
zitem* item_new_mask_box(const zsize_tag& box);
void scan_level_set_placement(zscandata* scan, const ztransform_tag& placement);

// ---- Queries

zitemtree* scan_section(const zscandata* scan, zitemtree** out);
int scan_line_number(const zscandata* scan);
bool scan_is_mirrored(const zscandata* scan);
float scan_scale(const zscandata* scan);
void scan_recount_depth(zscandata* scan);
void scan_note_item(zscandata* scan, const zitem* item);
void scan_section_width_set(zscandata* scan, const zitem* section_item);

// Placement class (0 identity .. 4 general) and scale of a transform.
void xform_classify(const ztransform_tag& t, int32_t* cls, float* scale);
bool scan_needs_item_xform(int32_t filter_kind, int32_t cls, float scale);

// ---- Line lists (800 ranges; "UILSPA" past the end)

// Appends one range; false (and "UILSPA") when the list is full.
bool scan_lines_append(zscandata* scan, int16_t lo, int16_t hi);

// ---- Consumers of plain scans

void print_items_collect(const zitemref* ref, zitem** list);
// lows/highs hold SCAN_LINES_MAX entries.
void section_lines_collect(const zitemref* ref, const zseldata* filter, int16_t* lows,
                           int16_t* highs, int16_t* count);
