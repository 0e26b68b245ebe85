// The calls that the workspace model and the runtime make into the subsystems
// above them, one table per subsystem called: the runtime's option access,
// undo recording, messages and command runs (processed scans, filters, the
// command log, the rebuild and the standard-variable menus), the rule types'
// fonts, text measures, colours and special-rule expansion, the drawing
// subsystem's item explosion, new texts, section line deletion and view extent, the
// layout's print items, overlays and layer classes, and the output's text
// strokes and window fills. Each table is filled at start-up by the install
// routine of the folder it calls (runtime_hooks_install, ruletypes_hooks_install,
// draw_hooks_install, layout_runtime_hooks_install, output_hooks_install), all
// from kernel_hooks_install, and kernel_hooks_verify stops the start-up when an
// entry is left unset.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_types.h"
#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zdimoverrides;
struct zfontdata;
struct zimageitem;
struct zitemtree;
struct zplotstyle;
struct zplottext;
struct zruletype;
struct zscandata;
struct zseldata;
struct zitem;
struct zitemref;
struct zrefset;
struct zundojournal;
struct zview_tag;
struct zwinfill;

// Expansion modes of special rules (special_rule_try_expand).
enum : int {
    SR_MODE_NONE = 0,      // user lines get their generation code; a pending chain is still expanded
    SR_MODE_EXPAND = 101,
    SR_MODE_BURN = 102,    // generation codes, except side bevels, which are expanded
    SR_MODE_KEEP = 103,    // user lines stay as they are
    SR_MODE_SAMPLE = 104,  // expanded, the pieces recoded by the sample-table settings
};

constexpr int TEXT_MEASURE_MAX = 4095;   // bytes of a text measured from an item

// The runtime: typed reading of the current command's options (option_access.h,
// option_objects.h), undo recording (undo_record.h; line_nav notes through it
// the labelled sections that an ITEMREF makes), message texts and
// expression evaluation (messages.h), options parsed from a stored command
// line (parse_only.h), a command line run (run_command.h) and a compiled
// statement run (executor.h). Filled by kernel/runtime (runtime_hooks_install).
struct zruntime_calls {
    bool (*opt_given)(int k);
    int (*opt_value_count)(int k);
    int (*opt_text_count)(int k);
    int (*opt_first_value)(int k);
    int (*opt_first_text)(int k);
    float (*optval)(int n);
    const char* (*optstr_ptr)(int n, int* len);
    float (*opt_get_length)(int k, float f);
    float (*opt_get_angle)(int k, float f);
    zrefset* (*opt_get_item_refs)(int k, int skip, const zitemref* base, int* next_text);
    int (*opt_item_filter_level)(zdoc_tag* doc, int default_depth);
    void (*undo_merge_reset)(zundojournal* journal);
    void (*change_note_new_range)(zdoc_tag* doc, const zitemref* ref, int a, int b);
    void (*undo_save_variable_text)(zdoc_tag* doc, const char* text);
    void (*message_text)(const char* code, char* text, int16_t* length);
    float (*expr_eval_text)(const char* expression, char* message);
    int32_t (*text_eval)(const char* expression, char* result, char* message);
    int32_t (*cmdtext_parse_options)(const char* text);
    void (*command_run_entry)(const char* text, char* code_out);
    void (*command_compile_run)(int32_t kind, uint8_t dispatch, uint8_t* done);
};
extern zruntime_calls runtime_calls;

// The layout: rule types of pasted items mapped onto the document's, the
// section path of an overlay, one-up copies added to a reference set, the
// current overlay checked after an undo, adjacent designs refreshed after undo
// commands, the print items' count and overlay orders, the overlay count and
// used-overlay table, the manufacturing layer classes, the side a placed
// design is saved with, and the "LAY.FIL%d." record of a layout's one-up. Filled by
// kernel/layout (layout_runtime_hooks_install).
constexpr int PRINTITEM_ORDERS_MAX = 100;   // order values of one print item list

struct zlayout_calls {
    void (*ruletypes_map_pasted)(const zitemref* source, zitem* items);
    void (*overlay_section_path)(int n, char* path);
    void (*set_add_copies)(zrefset** set);
    void (*overlay_current_check)(zdoc_tag* doc);
    int (*adjacent_designs_refresh)(zdoc_tag* design, zview_tag* view);
    int (*printitem_count_get)(zdoc_tag* doc, int16_t* count);
    void (*printitem_overlay_orders)(zdoc_tag* doc, int rule_type, int16_t* orders, int16_t* count);
    int (*overlay_count)(zdoc_tag* doc);
    void (*overlays_used_get)(zdoc_tag* doc, const zseldata* filter, zoverlaysused* table);
    int (*mfg_layer_class_count)();
    int (*section_layer_class)(zdoc_tag* doc, const zitemtree* node);
    bool (*placed_design_side)(zdoc_tag* layout, const zdoc_tag* design, float layout_side, float* side);
    void (*file_vars_write)(zdoc_tag* doc, int f, const char* name, const char* source);
};
extern zlayout_calls layout_calls;

// The drawing subsystem: a section's line range deleted, the current view's
// extent, texts, arrows and dimensions exploded into plain items, and a text
// item made from a string in a font. Filled by
// kernel/draw (draw_hooks_install).
struct zdraw_calls {
    void (*section_delete_lines)(const zitemref* ref, int first, int last);
    zsize_tag* (*view_extent_cache)(zsize_tag* box);
    int (*item_explode)(zdoc_tag* doc, bool keep_arrows, zitem* item, zitem** out);
    void (*item_explode_grouped)(zdoc_tag* doc, const zdimoverrides* ov, zitem* item, int group_mode, int cls,
                                 zitem** out);
    void (*item_new_text)(zfontdata* font, float spacing, float expansion, const char* text, int length,
                          const zcoord_tag* pos, const float size3[3], int16_t font_code, zitem** out);
};
extern zdraw_calls draw_calls;

// The rule types: the document's tables dropped after an undo of them, a
// special rule expanded while items are collected (pieces before *item; *item
// keeps the rest), a dimension's text measured again, whether a plotting
// style's filter may be cached and a style record's release; texts measured in
// their fonts, fonts by code and their names, the font table reloaded, colours
// of the colour table, the special-rule expansion of scans, lines cut at their
// bridges and the "TYPES." group defined. Filled by kernel/ruletypes
// (ruletypes_hooks_install).
struct zruletype_calls {
    void (*tables_free)(zdoc_tag* doc);
    zitem* (*special_expand)(zdoc_tag* doc, zscandata* scan, zitem** item, bool* expanded);
    void (*dimension_text_remeasure)(zdoc_tag* doc, zitem* item);
    bool (*style_filter_cacheable)(const zseldata* filter);
    void (*style_record_free)(zplotstyle* style);
    void (*plottext_measure)(zdoc_tag* doc, zplottext* text);
    void (*text_measure)(zfontdata* font, float spacing, const char* text, int length, const float* size,
                         float* width, float* height);
    zfontdata* (*font_get_by_code)(zdoc_tag* doc, int16_t code);
    void (*font_names_get)(const zfontdata* font, char* face_name, char* style_name);
    void (*font_table_reload)(zdoc_tag* doc);
    void (*colour_get_cmyk)(zdoc_tag* doc, int n, int16_t out[4]);
    zitem* (*special_rule_try_expand)(zdoc_tag* doc, zscandata* scan, int mode, bool tack_only, zitem** item,
                                      bool* expanded, int label_mode, zitem** labels);
    void (*special_rule_cache_reset)(zscandata* scan);
    bool (*lines_cut_at_bridges)(zdoc_tag* doc, const zruletype* entry, float scale, int flags, zitem** list);
    void (*types_group_define)(zdoc_tag* doc);
};
extern zruletype_calls ruletype_calls;

// The output: texts turned into stroke items, and filled sections cut at a
// scan window (begun, fed item by item, results taken, released), and item
// lists clipped to a window. Filled by
// kernel/output (output_hooks_install).
struct zoutput_calls {
    void (*text_to_strokes)(zdoc_tag* doc, zscandata* scan, zfontdata* font, int mode, zitem* text, bool clip,
                            zitem** result);
    void (*winfill_begin)(zscandata* scan, int16_t sclass, int16_t stroke);
    bool (*winfill_item)(zdoc_tag* doc, zscandata* scan, zitem* item);
    zitem* (*winfill_next_result)(zscandata* scan);
    void (*winfill_free)(zwinfill** r);
    void (*itemlist_clip_window)(const zsize_tag* box, zitem** list);
};
extern zoutput_calls output_calls;

// Workspace files: the stored command lines and standard-design use lines of
// a workspace file (cmd_store.h: parts begun, written, ended, sought and read
// line by line), and a file's variables restored into a scratch document.
// Filled by kernel/files (files_hooks_install).
struct zwsfile;
constexpr int CMDLINE_MAX = 4095;   // bytes of one stored command line

struct zfiles_calls {
    void (*cmdpart_begin)(zwsfile* ws);
    void (*cmdline_write)(zwsfile* ws, int kind, const char* text);
    void (*cmdpart_end)(zwsfile* ws);
    int (*cmdline_kind_adjust)(int kind, bool* group_open);
    int (*cmdpart_seek)(zwsfile* ws);
    int (*cmdline_read)(zwsfile* ws, char* text);
    void (*usepart_begin)(zwsfile* ws);
    void (*useline_write)(zwsfile* ws, const char* text);
    void (*usepart_end)(zwsfile* ws);
    int (*usepart_seek)(zwsfile* ws);
    int (*useline_read)(zwsfile* ws, char* text);
    bool (*variables_read)(zdoc_tag* doc, const char* file, bool search);
};
extern zfiles_calls files_calls;
