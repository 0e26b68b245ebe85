// Documents, views and the current context: the document record `zdoc_tag`
// (one design or manufacturing workspace in memory: section tree, named
// variables, settings, and the links other subsystems hang on it), the view
// record `zview_tag` (per-window state beside a document), their life cycle,
// the chain of documents that share one owner, and the pushing and popping of
// the current context with the document's fold model.

#pragma once

#include <array>
#include <cstdint>

#include "KVDLib/kvdlib_snap.h"
#include "kernel/core/current_context.h"
#include "kernel/core/geom_types.h"
#include "kernel/model/bridge_table.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/core/textchain.h"
#include "kernel/model/undo_records.h"
#include "kernel/model/var_store.h"

struct zitem;
struct zitemtree;
struct zfoldmodel;    // fold model of a 3D workspace (kernel/fold3d)
struct zlayout;       // layout record of a manufacturing document (kernel/layout)
struct zrubberdata;   // ejection-rubber data (kernel/tooling)
struct zruletype;     // in-memory rule-type table entry (kernel/ruletypes)
struct zfontentry;    // font table entry (kernel/ruletypes)
struct zstagerecord;  // processed-scan stage record of a view (kernel/output)
struct zplotstyle;    // plotting style of the interpreter state
struct zcongcopy;     // congruent copy of a section (kernel/contour)
struct zrefitem;      // item with the reference it was reached by (kernel/contour)
struct zsnapmark;     // snap mark of a view (kernel/draw/pick.h)
struct zviewhandle;   // a handle-list entry of a view (kernel/draw/snap_handles.h)
struct zextline;      // extension-line ring record of dimension explosion (kernel/draw)
struct zdimchain;     // dimension-chain record of dimension explosion (kernel/draw)
struct zarearec;      // changed areas collected for the host (kernel/runtime)

// A section reference that a view keeps by its path, re-resolved after edits.
struct zviewref {
    ztextstrblk_tag* path;
    zitemtree* node;
    zviewref* next;
};

constexpr int DOC_NAME_LEN = 260;
constexpr float DOC_TOLERANCE = 0.005f;       // point tolerance in millimetres
constexpr float DOC_UNIT_DEFAULT = 25.4f;     // unit factor without a document
constexpr int DOC_CLASS_FLAGS = 200;          // per-class flags, tested as flag[70 + n]
constexpr int DOC_LAYER_LOCKS = 122;          // overlays 0..100 of a design, layers 0..121 of a layout

// Document kinds.
enum zdockind : int32_t {
    DOC_DESIGN = 1,
    DOC_MANUFACTURING = 2,
    DOC_LAYOUT = 3,
    DOC_OUTPUT_ONEUP = 5              // a placed design flattened for one output build
};

// The one-up editing context of a layout.
struct zoneup_context {
    zdoc_tag* doc;                    // document being edited as a one-up
    std::array<int32_t, 8> state;     // one-up state
    void* active;                     // non-null while the context is on
    std::array<int32_t, 4> words;
    int16_t depth;                    // nesting depth
    ztextstrblk_tag* text1;
    ztextstrblk_tag* text2;
};

// Options of one run of the congruent engine (kernel/contour/congruent.h).
struct zcongopts {
    uint8_t rotate;                   // turned copies are allowed
    uint8_t negate;                   // mirrored copies are allowed
    int32_t match_level;              // 0 geometry, 1 also the rule type, 2 also the bridges
    uint8_t xneg;                     // a pure mirror in x is readmitted
    float tolerance;                  // millimetres
};

// Congruent-section tracking of a document; a copy count of zero means the
// tracking is off. Owned records are released by cong_state_free.
struct zcongruent_state {
    zitemref section;                 // the tracked section
    zseldata filter;                  // the command's item filter (private copy)
    zrefitem* masters;                // master items as registered (owned)
    zcongcopy* copies;                // congruent copies, the identity copy included (owned)
    int32_t count;                    // number of copies
    zcongopts opts;
};

// The one-up design of LPVAR values and the workspace in force: while the
// one-up workspace is selected, the document holds the one-up design's
// top-level variables and section tree (and the one-up design the
// document's own), and saved_cur and saved_line keep the view's state of the
// workspace that is not in force.
struct zlpvar_doc {
    zdoc_tag* oneup;                  // a document of the chain; one use held
    int32_t item_number;
    int16_t item_kind;
    ztextstrblk_tag* item_text;
    ztextstrblk_tag* override_text;
    int16_t ws_kind;                  // 0 or 2
    zitemref saved_cur;
    int16_t saved_line;
};

// Dimension settings kept for a host that sets them (set flag first).
struct zdimhost {
    uint8_t set;
    float text_size;
    float text_angle;
    float ext_len;                    // default extension length
    float ext_gap;                    // default extension gap
    uint8_t exact_probe;              // extension lines find the rules within 0.01
    int16_t metric_decimals;
    char inch_letter;                 // F, Q or S
    int16_t inch_decimals;
    uint8_t zeros;                    // trailing zeros are shown
    std::array<char, 261> font_file;  // dimension font: file (or TrueType style) and face, zero-terminated
    std::array<char, 51> font_face;
    int16_t head_type;                // dimension style of new dimensions
    int16_t head_size;
    int16_t end_marks;
};

struct zdoc_tag {
    // Header
    uint8_t open;                     // the workspace holds a design
    uint8_t in_use;                   // set by the extent refresh of the whole document
    float tolerance;                  // point tolerance in document units (0.005 / unit)
    uint8_t flag1;                    // cleared by every insert into the tree
    uint8_t flag2;
    uint8_t con_candidate_flag;       // path following gives its construction candidates flag 32767
    float unit;                       // millimetres per document unit: 1.0 or 25.4
    zitem* items;                     // document-level item list

    zitemref pos;                     // current position
    zitemref pos2;                    // second position
    int16_t first_line;               // lowest line number of new items (100)

    zvarstore vars;                   // named-variable storage

    // Pick and snap settings
    std::array<uint8_t, 4> pick;      // 1, 0, 0, 0
    float pick_offset;                // 1.0

    zoneup_context oneup;
    // A design edited on its own from a layout: the line of its one-up in
    // the owner's "L1" (0 when not edited from a layout), the margin in
    // percent around that one-up within which neighbours are shown, and the
    // owning layout.
    int16_t oneup_line = 0;
    float oneup_margin = 0.0f;
    zdoc_tag* oneup_owner = nullptr;
    zundojournal journal;
    zundostep* compact_mark = nullptr;  // newest step the log compaction has looked at
    zfoldmodel* fold;                 // fold model of a 3D workspace
    zseldata filter;                  // default selection filter (accepts everything)
    zcongruent_state congruent;

    // Text and rule defaults
    float text_size;                  // 2.5 mm
    float text_angle;                 // radians
    float text_slant;                 // radians
    int16_t text_font;                // 1
    int16_t text_just;                // 6 bottom left
    uint8_t text_format;              // 'U'
    int16_t text_decimals;            // 99 = automatic
    float text_scale;                 // 1.0
    int16_t line_type;                // 1
    int16_t line_pointage;            // 2
    int16_t cdef_type;                // 34
    float cdef_width;                 // 5.08
    float cdef_length;                // 5.08
    int32_t text_setting1;
    int32_t text_setting2;
    int16_t bridge_type = 0;          // current bridge type (#BTYPe)
    float size40 = 0.0f;              // size-40 value, valid while size40_set (#SIZE40)
    uint8_t size40_set = 0;
    int32_t oneup_index = 0;          // current one-up and item indexes (#I1UP, #ITEM)
    int32_t item_index = 0;

    int32_t serial;                   // process-wide counter, first document 1

    int16_t word13;
    int32_t kind;                     // zdockind
    int16_t mode;                     // 0..2, set by GEOMtool and GROUP
    std::array<void*, 3> mfg_links;   // used by the layout and manufacturing commands
    int16_t unit_override;            // dimensions use unit2 while set
    float unit2;

    // Chain of documents
    zdoc_tag* next;
    zdoc_tag* head;                   // owner of the chain; null for the head itself

    char name[DOC_NAME_LEN];          // workspace file name, zero-terminated
    char name2[DOC_NAME_LEN];
    int32_t format_code;              // format the workspace was read or saved in (2: page store)
    int32_t import_kind;              // zwsfileformat of the foreign file it was imported from (0 none)
    int16_t store_size;               // pages of a page-store workspace

    int32_t placed;                   // 2 when loaded to be placed in another design
    uint8_t setting16;
    int16_t use_count;
    zitemtree* root;                  // root section
    int32_t setting16b;               // 1
    std::array<int16_t, 4> settings16;

    // Records of other subsystems
    std::array<int32_t, 64> settings;
    zfontentry* fonts;                // font list
    zruletype* ruletypes;             // in-memory rule-type table
    zfontentry* font_table;           // font table built from the TYPES.F variables
    zautobridge bridge_table;
    zlayout* layout;
    std::array<int32_t, 3> layout_words;
    int16_t layout_half;
    std::array<uint8_t, DOC_CLASS_FLAGS> class_flags;
    zrubberdata* rubber;
    std::array<int16_t, 4> tail16;
    std::array<uint8_t, 4> tail8;

    // The file the document was restored from and is saved to (kernel/files)
    int16_t file_format;              // format number of the workspace file's header
    int16_t file_version;             // writer version of the workspace file's header
    int16_t chain_loaded;             // for a referenced design: the designs loaded into the chain with it
    uint8_t embedded_oneups;          // the file held the placed designs of the document
    int16_t keep_commands;            // the stored commands are saved with the document
    int32_t order_key;                // used only while a chain is sorted
    uint8_t saved;                    // saved since it was last changed
    zlpvar_doc lpvar;                 // LPVAR one-up design and item (kernel/menus)
    uint8_t saving_paste;             // a save writes the paste buffer as the design
    uint8_t displayed;                // a host shows the document
    zextline* ext_ring;               // extension lines drawn while dimensions are exploded
    zdimchain* dim_chains;            // dimension chains built while dimensions are exploded
    zdimhost dim_host;                // dimension settings a host gives the document
    uint8_t dim_scale_set;            // text_scale is the default dimension scale

    // Annotation sizes set by ASIZE, DSIZE and TSIZE (kernel/model/sizes)
    uint8_t size_relative;            // sizes are also kept relative to the design's size
    float dsize_length;               // DSIZE x unit factor
    float dsize_relative;             // DSIZE length, or the design scale
    float ext_gap;                    // extension gap and its relative value
    float ext_gap_rel;
    float ext_len;                    // extension length and its relative value
    float ext_len_rel;
    float stroke_width;               // stroke width and its relative value
    float stroke_width_rel;

    // Overlays and layers (kernel/layout)
    int16_t current_overlay;          // "CUROL": 0 is the main design
    uint8_t reuse_overlay;            // OPTion NEWOLAY: a new overlay takes over a section of its name
    uint8_t rerun_mark;               // RERUN: the design is to be run again
    std::array<uint8_t, DOC_LAYER_LOCKS> layer_locks;  // 1 = locked; overlay or layer class number

    uint8_t rebuild;                  // 1 while a parametric rebuild replays the log
    uint8_t highlight;                // the host shows a highlight of selected items
    zitem* selected;                  // selected-items list (owned)
    zitem* marks;                     // point marks and mark lines shown over the design (owned)
    uint8_t marks_flag;               // a mark was added since the owner last cleared the list

    // Data a host hands over for the duplicating commands (scratch mode 2);
    // in any other mode they come from the scratch files. Set and owned by
    // the host: the document never frees them.
    int16_t scratch_mode;
    zitemtree* scratch_section;       // section of the design to duplicate or fit
    zdoc_tag* scratch_doc;            // the document holding it
    zitem* scratch_item;              // the item DUPITEM copies

    // A flattened one-up of an output build (kind 5): the rule-type code of
    // the placements it serves and the placed design it was made from (not
    // owned; the design stays in the chain while the output lives).
    uint16_t print_type = 0;
    zdoc_tag* source = nullptr;
};

// The display record of a view: what a drawing layer shows of it.
struct zviewdisplay {
    uint8_t active;
    uint8_t locked;                   // activation is refused ("ADVERS")
    zitemref pos;                     // current position of the display
    zseldata filter;                  // its selection filter
    int16_t depth_limit;              // section levels shown; 0 or below: no limit
    uint8_t draw_mode;                // the display draws in its highlight mode
    uint8_t has_window;               // a host window shows the display
    float visible_xmin;               // the x range the window shows
    float visible_xmax;
    zsize_tag window_box;             // the view's window box as SCRoll last copied it
};

// The OPTion switches a view keeps (0 off, 1 on); the current-position and
// origin following switches keep a second copy that the plot code resets.
struct zviewswitches {
    uint8_t plot_follow;
    uint8_t cp_follow;
    uint8_t cp_follow_copy;
    uint8_t origin_follow;
    uint8_t origin_follow_copy;
    uint8_t quick;
    uint8_t plot_complement;
    uint8_t fill_graphics;
    uint8_t graphics_in_image;
    uint8_t full_section_update;
};

struct zview_tag {
    uint8_t state;
    uint8_t line_mode;                // new items are numbered from cur_line
    uint8_t state2;
    uint8_t setting1;                 // 1
    int16_t setting2;                 // 256
    uint8_t setting3;
    uint8_t setting4;                 // 1

    zstagerecord* stages;             // processed-scan stage record
    int32_t word2;
    zitem* list_a;                    // owned item lists
    zitem* list_b;
    int16_t half2;
    uint8_t byte2;

    zitemref window;                  // the section the view shows
    ztransform_tag window_xform1;
    ztransform_tag window_xform2;
    int32_t window_flag;

    zseldata filter;                  // the view's own selection filter
    std::array<int32_t, 4> words4;
    zplotstyle* print_style;          // the two styles of the current plot
    zplotstyle* print_style2;
    std::array<char, 260> default_style;  // name of the default plotting style, zero-terminated

    zcoord_tag cur_point;
    float cur_dir;                    // 1e11 = none
    int32_t word5;
    int16_t cur_line;                 // line number of the next new item
    int16_t line_step;                // 100
    zitemref cur;                     // current position; its section is the view's section

    uint8_t fixup_texts;
    uint8_t size_check;               // size-check flag of the text stage of processed scans
    uint8_t keep_user_types;          // lines of user rule types keep their type code
    uint8_t byte6;

    int16_t default_step;             // 100
    uint8_t setting7;                 // 1
    float real7;                      // 1.0
    std::array<int32_t, 4> words7;
    uint8_t frame_follow;             // the current point follows the frames of new levels
    float cur_size;                   // size of the item at the current line (a line's length, a text's size)

    uint8_t displayed;                // a host shows the view
    uint8_t rezoom = 0;               // a host asks the view to be zoomed again (#REZOOM)
    zviewdisplay display;             // the view's display record
    zsnapmark* snapmarks;             // construction lines left as snap targets (owned)
    zviewsnap snap;                   // the host's snap settings and the marks-changed state
    zrefitem* snap_arcs;              // arcs the pointer passed over, newest first (owned)
    zviewhandle* handles;             // sections whose handle points are snap targets (owned)
    zcoord_tag mark_point;            // the cursor as its mark was last drawn
    float mark_dir;                   // its direction then (1e10 or more: none)
    uint8_t mark_enabled;             // the cursor mark is shown
    uint8_t mark_hidden;              // the view hides the cursor mark for the time being
    zitem* labels;                    // text items naming points (owned)
    zsize_tag window_box;             // the window box the view shows, in display coordinates
    // Changed areas for the host's redraw: the record (null when the host
    // tracks none; made and freed by the host), no tracking (a change asks
    // for a whole-view redraw), wide margins (boxes grow by 8.7), measuring
    // dimensions with enlarged text, and the section references kept by path.
    zarearec* area;
    uint8_t no_tracking;
    uint8_t wide_margin;
    uint8_t dim_text;
    uint8_t temp_dims;                // dimensions were kept in the section TEMPDIMS
    zviewref* saved_refs;
    uint8_t lines_10_20;              // the plotted-sections criterion also holds lines 10..20
    // The plot state FIXplot fixed for later output: the plot transform
    // (window_xform1) and the plot settings (words4) as they were then.
    ztransform_tag fixed_plot_xform;
    std::array<int32_t, 4> fixed_plot_settings;
    zviewswitches switches;           // OPTion
    // The composite-plot overlay COMPPLOT keeps for the host (owned) and its
    // two offsets.
    zitem* plot_overlay;
    int16_t plot_overlay_dx;
    int16_t plot_overlay_dy;
};

// ---- Current context (the pointers and their stack live in kernel/core)

// Saves the current document and view and makes the given ones current
// (with the new document's fold model).
void context_push(zdoc_tag* doc, zview_tag* view);
// Restores the saved document and view when the stack is not empty; in any
// case takes the fold model from the current document.
void context_pop();

// ---- Documents

zdoc_tag* doc_new();
void doc_init(zdoc_tag* doc);
// Whole-record copy; the copy shares no owned record with the source.
void doc_copy(const zdoc_tag* source, zdoc_tag* out);
// Frees everything the document owns (for a chain head also the documents
// chained behind it); the record stays.
void doc_release_contents(zdoc_tag* doc);
void doc_reset(zdoc_tag* doc);
// Frees the document's tree and the documents chained behind it, every tree
// before any record, so that a placement in a tree never drops its use
// through a freed document; the record and its other contents stay.
void doc_tree_and_chain_free(zdoc_tag* doc);
// Unlinks the document from its chain, releases it and frees the record.
void doc_free(zdoc_tag* doc);
zdoc_tag* doc_find_by_name(zdoc_tag* doc, const char* name);
zdoc_tag* doc_open_named(zdoc_tag* doc, const char* name);
float doc_unit_factor();
float doc_grain_view(zdoc_tag* doc);
// False for a null document or one that is not open; otherwise the name.
// out holds DOC_NAME_LEN bytes.
bool doc_name_get(const zdoc_tag* doc, char* out);
// When the reference holds a document loaded for it (its second flag), frees
// that document's chain head unless it is current, and clears the document.
void itemref_release_doc(zitemref* ref);
// The document that holds a chain's documents: the head, or doc itself.
zdoc_tag* doc_chain_head(zdoc_tag* doc);
// True while the document's chain head is being released: the release frees
// the chained documents itself, so a placement dropping its last use of one
// must not free it.
bool doc_free_deferred(const zdoc_tag* doc);

// ---- Views

void view_init(zview_tag* view);
void view_reset(zview_tag* view);

// ---- Records of higher folders

// A document's and a view's release frees the records that higher folders
// hang on them through these hooks. kernel/commands fills them
// (doc_hooks_install, doc_release.h) and the start-up checks that they are set.
struct zdoc_hooks {
    // Frees the document's rule types and fonts, explode cache, layout, fold
    // model, undo history, rubber data, congruent tracking and builtin lists.
    void (*records_free)(zdoc_tag* doc);
    // Frees the view's stage record, snap marks, snap arcs and handle list.
    void (*view_records_free)(zview_tag* view);
    // Drops the glyph cache, which may hold glyphs of released fonts.
    void (*caches_free)();
    // Drops the builtins' cached lists of the document (every cached list for
    // null), when its contents are dropped or a report page starts.
    void (*lists_release)(const zdoc_tag* doc);
};
extern zdoc_hooks doc_hooks;
