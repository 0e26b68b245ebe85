// The interpreter state: the one record `zstate` that holds everything the
// interpreter works on (run control, structures, options, value and text
// stacks, I-code pages, block cache, levels, the current statement), the
// display-format record `zdispfmt`, the display colours, and the message-code
// routines through which every kernel routine reports failure.
//
// Numbering: an array that the design language numbers from 1 has one extra
// element, so that entry n is element n and element 0 is unused (cmdtext[1] is
// the first character of the command text). Arrays numbered from 0 have exactly
// their entries. Work areas that are named here only by their owner are laid
// out by that owner inside its own struct below; the groups keep their order.
//
// The kernel is single-threaded: the records are allocated once by the start-up,
// never freed, and reached without locks. Only the interrupt flag may be set
// from outside the kernel's thread (the console host sets it on Ctrl-C).

#pragma once

// Bytes of a message text (the text of a code with its inserts).
constexpr int MESSAGE_TEXT_MAX = 4096;

#include <array>
#include <bitset>
#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/core/block_records.h"
#include "kernel/core/icode_records.h"
#include "kernel/core/level_records.h"
#include "kernel/core/varname_records.h"

struct ztextstrblk_tag;
struct zitem;
struct zdoc_tag;
struct zvarstore;

// A macro of the MACro command: read by the macro expansion of the fetch.
struct zmacro {
    char name[10];            // upper case, blank-padded
    ztextstrblk_tag* text;    // the macro's text
    zmacro* next;
};
struct zplotstyle;   // a plotting style
struct ztextstrblk_tag;

// Sizes of the state's stacks and buffers.
constexpr int CMDTEXT_LEN = 4097;        // cmdtext, cmdtext_saved, source_line
constexpr int VALUE_STACK_MAX = 1620;    // values and texts numbered from 1
constexpr int TEXT_AREA_LEN = 4096;      // bytes of the text stack
constexpr int OPTARG_COUNT = 291;        // descriptors 0..290; 290 = positional
constexpr int OPTARG_POSITIONAL = 290;
constexpr int KEYWORD_SET_BITS = 291;    // keyword numbers 0..290
constexpr int COMMAND_SET_BITS = 376;    // command numbers 0..375
constexpr int STMT_NAMES_MAX = 176;      // statement variable names 1..176
constexpr int CHANNEL_COUNT = 8;         // output channels 1..8
constexpr int CONSOLE_LINE_LEN = 256;
constexpr int EXIT_TEXT_LEN = 82;
constexpr int FILE_NAME_LEN = 260;       // zero-terminated file names
constexpr int MSGCODE_LEN = 6;

// An I/O stream of the I/O library (a channel record); none = nullptr.
struct iostat;
using iohandle = iostat*;

// A six-character message code; a blank first character means no error.
using zmsgcode = std::array<char, MSGCODE_LEN>;

// The selection list of SELection: the reference texts of its entries and
// one entry per run of selected lines of a section (or per selected section,
// kept as its include line in the parent) with the items to highlight.
constexpr int SEL_TEXT_MAX = 9600;
constexpr int SEL_ENTRIES_MAX = 800;
struct zselentry {
    int16_t text_start;   // positions of the path text in the selection text
    int16_t text_end;
    int16_t first;        // the run's first and last line
    int16_t last;
    int16_t before;       // the section's line before the run (0 none)
    int16_t after;        // and after it (30001 none)
    zitem* items;         // items to highlight (owned)
};
struct zselection {
    std::array<char, SEL_TEXT_MAX + 1> text;           // numbered from 1
    int16_t text_len;
    std::array<zselentry, SEL_ENTRIES_MAX + 1> entries;  // numbered from 1
    int16_t count;
    uint8_t section_names;                               // SN given to the running command
    zplotstyle* style;                                   // STYle of the selection; null none
};

// The pick-up transform of PICKUP: from- and to-point, angle (radians) and
// the two stretch factors.
struct zpickup {
    zcoord_tag from;
    zcoord_tag to;
    float angle;
    float stretch_x;
    float stretch_y;
};

// Argument descriptor of one option keyword of the current command.
struct zoptarg_rec {
    int16_t first_value;  // number of its first value in value_stack
    int16_t value_count;
    int16_t first_text;   // number of its first text in the text stack
    int16_t text_count;
};

// Work fields of the statement and expression compiler and the option parser.
struct zfrontend_work {
    int16_t level_mark1;      // saved and restored by the run-command wrapper
    int16_t level_mark2;
    int16_t pending_params;   // PARameter declarations that still wait for a value
    int16_t lpvar_pending;    // pending loop-variable items
};

// Work flags of scans, pick and output code.
struct zinterp_flags {
    int16_t exported_scan;        // the scan was started through the exported API
    uint8_t code_mode1;           // code-mode flags read by the processed scans
    uint8_t code_mode2;
    uint8_t text_flag;
    uint8_t print_group_suppress;
    uint8_t skip_main;            // print items leave the main design out (OPTion SKIPMAIN)
    uint8_t debug;                // OPTion DEBug
    uint8_t bezier;               // OPTion BEZIER
    uint8_t quit;                 // BYE: work has ended, the host exits
    int16_t output_mode;          // 1, 4..6: dimensions exploded for output take format overrides
    uint8_t dim_overrides_on;     // dimensions take format overrides in any output mode
    std::array<uint8_t, 10> other;  // further work flags of their owners
};

// The six trace flags, in the order the TRACe command sets them.
struct ztraceflags {
    uint8_t var_trace;      // each variable set is echoed
    uint8_t step;           // traced statements of nested levels wait at " TRACE> "
    uint8_t command_trace;  // commands of trace_set are echoed; also the run-command trace
    uint8_t runcmd_trace;   // second run-command trace flag
    uint8_t error_trace;    // the message report echoes codes
    uint8_t log_copy;       // console lines are copied to the log channel
};

// Parameters of the contour offset code.
struct zoffset_work {
    std::array<float, 8> params;
    float extra;   // added to the radius of circles made from hole outlines
};

struct zitem;
struct zitemtree;
struct zloop;
struct zregionrec;

// Work area of the region mode of the joined offset (kernel/contour/
// region_work.h): its parameters (millimetres and radians) and the item lists
// its stages fill and empty. Set through regionwork_set.
struct zregionwork {
    float R;              // region distance, default reach
    float W;              // half width of rule slots
    float Q0;             // initial depth of pushed chords
    float P1;             // join distance of rule runs
    float G;              // small length
    float M;              // minimum width
    float K1;             // reach factors
    float K2;
    float P2;             // second part of the run support width
    float N;              // inset of merged runs
    float E1;             // side shift of finished runs, notch setback
    float Eb;             // end extension of runs
    float Ea;             // end width of runs
    float Ec;             // start width of runs
    uint8_t end_arcs;
    int16_t bay_mode;
    float Q1;             // nearest-item limit of bay closing
    uint8_t no_rule_outlines;
    float notch_angle;
    float notch_scale;
    float notch_base;
    zitem* notch_items;
    uint8_t notch_both;
    float notch_min;
    float ref_angle;
    float angle_limit;
    float len_limit;
    float step;           // default sample spacing of the variable offset
    float F;              // slot end factor
    float Lf;             // slot end length factor
    float K3;
    float min_reach;
    int16_t conn_type;    // rule type of band connectors
    zregionrec* rule_recs;
    zitem* rules_in;
    zitem* obstacles;
    zitemtree* obstacle_tree;
    float Q2;             // obstacle clearance
    zitem* extra_runs;
    zloop* bays;
    zitem* class_a;
    zitem* class_b;
};

// The console line and the channel it is written to.
struct zconsole_line {
    iohandle channel;   // current output stream; none = nothing is written
    uint8_t active;     // output goes to `channel`
    int16_t len;        // bytes in `line`
    std::array<uint8_t, CONSOLE_LINE_LEN> line;
    uint8_t bell;       // when 0, bell bytes (7) are dropped
};

// Work fields of the drawing and design commands.
struct zcommand_work {
    zsize_tag redraw_box;   // widened by the undo and the section-range delete
    uint8_t dimension_layout_flag;
    std::array<int32_t, 8> words;
};

// Display lists and the pending refresh box (kernel/draw/displist.h): the
// kernel keeps what a drawing layer would highlight and which part of the
// view changed; the host draws.
constexpr int DISPLIST_MAX = 16;
struct zdisplay_work {
    int16_t count;                               // entries in use
    std::array<zitem*, DISPLIST_MAX> lists;      // item lists, owned by their entry
    zsize_tag refresh_box;                       // empty when |xmin| >= 1e10
    uint8_t refresh_pending;
};

// Work fields of document writing and the default-filter state.
struct zdocument_work {
    std::array<int32_t, 4> words;
    std::array<int16_t, 4> halves;
};

// A numbered output channel.
struct zchannel {
    iohandle handle;   // none when closed
    int16_t state;     // 0 closed, 2 open for writing
};

// Loop variables of LPVAR runs: the nesting of evaluations (depths 1..10),
// the results of each depth (a real and a text per value index), the result
// parameters of the procedures that run, and the list of known values.
struct zlpvaritem;
constexpr int LPVAR_DEPTH_MAX = 10;
constexpr int LPVAR_VALUES_MAX = 10;     // value indexes 1..10 of one statement
constexpr int LPVAR_SLOTS = (LPVAR_DEPTH_MAX + 2) * (LPVAR_VALUES_MAX + 1);
constexpr int LPVAR_PARAMS_MAX = 40;

struct zlpvar_nest {
    std::array<char, 10> name;   // the name asked for, blank-padded
    uint8_t text;                // the name ends in "$"
    int16_t index;               // value index 1..10
    int16_t kind;                // workspace kind 0..3
    uint8_t running;             // a procedure runs for this depth
    int16_t text_params;         // text parameters among its parameters
    int16_t first_param;         // first parameter number
    int16_t param_count;
    int16_t level;               // execution level of the procedure
    uint16_t amp_counter;        // the document's & counter before the procedure's arguments
};

struct zlpvar_area {
    int32_t free_list;
    int16_t depth;
    zlpvaritem* items;                                      // known values
    std::array<zlpvar_nest, LPVAR_DEPTH_MAX + 1> nest;      // 1..10
    std::array<float, LPVAR_SLOTS> reals;
    std::array<ztextstrblk_tag*, LPVAR_SLOTS> texts;
    std::array<std::array<char, 10>, LPVAR_PARAMS_MAX + 1> param_names;  // 1..40
    std::array<uint8_t, LPVAR_PARAMS_MAX + 1> param_text;
    std::array<int16_t, LPVAR_PARAMS_MAX + 1> param_args;   // argument position of the parameter
    int16_t param_count;
};

// One command file on the way to an error: its name as typed and the line
// being run in it (0 when the file is compiled code).
struct zerror_file {
    std::array<char, FILE_NAME_LEN> name;    // zero-terminated
    int16_t line;
};

// Place of the last reported error.
struct zerror_place {
    int32_t routine;    // 0 for text sources
    int32_t position;   // code position in the routine
    int16_t line;
    int16_t word;
    std::array<char, FILE_NAME_LEN> source;  // zero-terminated
    // The command files that were being read when the error was found,
    // outermost first: each read the next at its line, the last is the one
    // the error is in. One file a level, so the level stack bounds them.
    int16_t file_count;
    std::array<zerror_file, LEVEL_COUNT> files;
};

// Recovery point of MTRY / MRECOVER.
struct zmenu_try {
    int16_t mark;                      // act_depth at MTRY; 0 = none
    ztextstrblk_tag* names;            // section-name pattern of SNAmes
    ztextstrblk_tag* position_path;    // path of the view's position
    int16_t line;
    int16_t step;
    std::array<int32_t, 3> position;   // the view's current point and direction (float bits)
    uint8_t flag;                      // SELection
};

// Settings of the report tables of the manufacturing output.
// The context fields are what the builtins read while a report page's
// expression is evaluated (the print item's index and layout document are
// the layout context's printitem_index and layout_context_doc).
struct zreport_settings {
    int32_t item_id;                // print item id of the context (0 none)
    std::array<int32_t, 3> words;   // 0
    int16_t h1;                     // 0
    int16_t page;                   // page number, 1
    int16_t source;                 // source number of the text, 0
    float xscale;                   // 1.0
    float yscale;                   // 1.0
    std::array<int16_t, 3> h4;      // 0
    int32_t w5;                     // 0
    int16_t h6;                     // 184
};

// Work fields of the output-section builder.
struct zoutput_section_work {
    int32_t limit;                  // 15,000,000
    std::array<int32_t, 7> words;
};

// Settings of the output tables.
struct zoutput_table_settings {
    std::array<float, 4> reals;     // 100.0, 140.0, 2.0, 3.0
    int16_t word;                   // 1
};

// The message's error column when it names no column of the command text.
constexpr int16_t ERRCOL_NONE = 4095;

// The interpreter state record.
struct zstate_rec {
    // ---- Run control
    volatile uint8_t interrupt;  // stop request: set by the host, cleared by the kernel
    zmacro* macro_list;
    int32_t command;             // 0..374 commands, 375 keyword statement, 376 none
    uint8_t exit_text_flag;
    std::array<char, EXIT_TEXT_LEN + 1> exit_text;  // numbered from 1
    int16_t exit_text_len;
    zselection selection;

    // ---- Structured commands
    std::array<act_record, ACT_COUNT> act_stack;    // 0..50, entry 0 a sentinel
    int16_t act_depth;
    int16_t saved_line_len;

    // ---- Front-end work area
    zfrontend_work frontend;

    // ---- Flags and trace
    zinterp_flags flags;
    uint8_t cutting_table_flag;
    ztraceflags trace;
    std::bitset<COMMAND_SET_BITS> trace_set;
    iohandle log_channel;
    iohandle saved_channel;      // channel before console_select_log
    uint8_t saved_active;
    std::array<char, 256> trace_patterns;  // blank-separated variable-name patterns
    int16_t trace_patterns_len;

    // ---- Contour work area
    zoffset_work offset;
    zregionwork regionwork;

    // ---- Block files
    zblockfiles blockfiles;

    // ---- Statement reading
    int16_t fetch_kind;
    uint8_t reader_flag;
    uint8_t replay_mode;         // commands that come from a file being opened: none may touch files
    int16_t statement_start;
    int16_t line_column;         // 4095 parks it past any line
    std::array<uint8_t, 3> wsfile_flags;

    // ---- I-code stream
    zicodewriter writer;
    zicodereader reader;

    // ---- Console
    zconsole_line console;

    // ---- Messages
    zmsgcode deferred_code;
    std::array<char, FILE_NAME_LEN> file_error_name;  // zero-terminated

    // ---- Command work areas
    zcommand_work cmdwork;
    zdisplay_work display;

    // ---- Values and texts
    std::array<float, VALUE_STACK_MAX + 1> value_stack;    // numbered from 1
    int16_t value_top;
    std::array<int16_t, VALUE_STACK_MAX + 2> text_bounds;  // numbered from 1
    std::array<char, TEXT_AREA_LEN> text_area;
    int16_t text_top;
    int16_t value_mark;
    int16_t text_mark;

    // ---- Options
    std::array<zoptarg_rec, OPTARG_COUNT> zoptarg;
    std::bitset<KEYWORD_SET_BITS> zoptset;
    std::array<zvarname, STMT_NAMES_MAX + 1> stmt_names;   // numbered from 1

    // ---- I-code pages
    int16_t stmt_name_count;
    std::array<char, FILE_NAME_LEN> named_document;  // empty = the current document
    int32_t undefined_var;
    std::array<zicodepage, ICODE_PAGE_COUNT + 1> icode_pages;  // numbered 1..64

    // ---- Source line
    std::array<uint8_t, 3> source_flags;   // 1, 0, 0
    std::array<char, CMDTEXT_LEN + 1> source_line;  // numbered from 1
    int16_t source_len;
    zdocument_work docwork;
    zplotstyle* style_list;
    std::array<zchannel, CHANNEL_COUNT + 1> channels;  // numbered 1..8
    zlpvar_area lpvar;

    // ---- Error traps
    std::array<zmsgcode, AER_CODES_MAX + 1> aer_codes;  // numbered 1..50
    int16_t aer_depth;
    int32_t skip_state;
    int16_t goto_label;
    std::array<int16_t, LABEL_MAX + 1> label_values;   // 0..200
    std::array<int16_t, LABEL_MAX + 1> label_lines;    // 0..200
    int16_t label_count;
    uint8_t error_unit;
    zerror_place error_place;

    // ---- Levels
    std::array<zlevel, LEVEL_COUNT> levels;  // 0..40
    int16_t depth;
    int16_t depth_mark;
    int16_t kind3_depth;       // innermost level of kind 3
    // The variable store whose & slots the & names of level 0 use (null while
    // level 0 has none): level 0 never ends, so those names are released with
    // that store (varstore_release) instead of at a level's end.
    zvarstore* level0_amp_store;
    std::array<ztransform_tag, LEVEL_COUNT> level_xforms;  // placement transform per level
    int16_t menu_count;
    int16_t pulldown_defs;     // pull-down definitions in use (1 after start-up)
    zmenu_try menu_try;

    // ---- Current statement
    zmsgcode msgcode;
    int16_t msgcol;            // error column of the message; ERRCOL_NONE for none
    std::array<char, CMDTEXT_LEN + 1> cmdtext;   // numbered from 1
    int16_t length_word;
    int16_t cmdlen;
    int16_t tok_start;
    int16_t tok_end;
    int16_t tok_len;
    int16_t args_start;
    int16_t arg_cursor;
    zmsgcode saved_code;
    uint8_t saved_code_flag;
    std::array<char, CMDTEXT_LEN + 1> cmdtext_saved;  // numbered from 1
    int16_t cmdlen_saved;
    uint8_t source_flag;
    int16_t line_number;

    // ---- Output and report settings
    std::array<uint8_t, 3> ws_flags;
    int32_t default_filter_word;
    std::array<char, 260> string_work;
    std::array<uint8_t, 2> output_flags;   // 1, 1
    zreport_settings report;
    zoutput_section_work outsec;
    zpickup pickup;                        // PICKUP's points, angle and stretch
    zoutput_table_settings outtable;
    std::array<int32_t, 5> mfg_words;
    uint8_t back_side;                     // 1: the design is seen from its back side (grain view)
    uint8_t dim_extend;                    // dimensioning through the copy engine: EXTend was given
    zcoord_tag dim_extend_point;           // ... and its point (document units times the unit factor)
    int16_t coarse_arcs;                   // arcs of slanted or expanded text strokes within 0.2 (else 0.0508)
    uint8_t dim_no_options;                // dimension layout reads no options of the current command

    // ---- Option parser
    // Value-separator marks, one per position of the command text (1 to its
    // length + 1): set at commas and at the last blank before each value.
    std::array<uint8_t, CMDTEXT_LEN + 2> sepmarks;
    // Loop-variable names written after "#" in the statement: entries 1..10,
    // upper case, blank-padded to 10.
    int16_t loopvar_count;
    std::array<std::array<char, 10>, 11> loopvar_names;
    // Inverses of the level transforms (entry n beside level_xforms[n]).
    std::array<ztransform_tag, LEVEL_COUNT> level_xforms_inverse;

    // ---- Layout context, set while a layout computation runs; the cost
    // builtins read their layout through it (null documents and 0 indexes
    // when none is set).
    zdoc_tag* layout_context_doc;
    zdoc_tag* printitem_doc;
    int32_t printitem_index;     // from 1
    int32_t costcentre_index;    // from 1

    // ---- Values a host or a drawing layer keeps for the system variables
    // (0 and empty until one sets them).
    int16_t delim_code;                       // delimiter code of the last input (#DELIM)
    float follow_angle;                       // follow angle, radians (#FOLLOWANG)
    std::array<float, 2> fold_window_scales;  // fold-window scales (#FWSCALE, #FWYSCALE)
    std::array<char, 260> arg_file_name;      // argument file name, zero-terminated (#ARGFNM$)
    // Transform under which the design measures take a print item's width
    // and height; null: the current view's.
    const ztransform_tag* measure_xform;
};

// The display-format record.
struct zdispfmt_rec {
    float gap;                   // default gap in millimetres, 0.254
    int16_t word;                // 80
    char inch_format;            // 'F'
    int16_t inch_decimals;       // 3
    char metric_format;          // 'D'
    int16_t metric_decimals;     // 2
    int16_t fraction_mode;       // 0 sixteenths, otherwise twentieths
    int16_t format_flag;
    uint8_t flag;
    std::array<char, 51> default_font;       // zero-terminated
    std::array<char, 22> default_font_file;  // zero-terminated
    float label_real;            // 5.08
    std::array<uint8_t, 2> label_flags;  // 1, 1
    uint8_t label_flag;          // 0
    float real2;                 // 12.7
    uint8_t flag2;               // 0
};

// Seven work words of the output-section builder.
struct zoutwords_rec {
    std::array<int32_t, 7> words;
};

// The records, made by the start-up and never freed; null before it.
extern zstate_rec* zstate;
extern zdispfmt_rec* zdispfmt;
extern zoutwords_rec* zoutwords;

// Display colours: 27 colour codes (25 r + 5 g + b, levels 0, 128 and 255
// only) and the 42 colour-role slots filled from them.
constexpr int COLOUR_TABLE_COUNT = 27;
constexpr int COLOUR_ROLE_COUNT = 42;
extern std::array<int32_t, COLOUR_TABLE_COUNT> colour_table;
extern std::array<int32_t, COLOUR_ROLE_COUNT> colour_roles;

// ---- Message codes

// Copies the first six characters of code6 into zstate->msgcode; a shorter
// code is padded with blanks.
void msgcode_set(const char* code6);
// True when no code is set: the first character is blank (or zero, as in a
// record that was only zero-filled). Inline: the executor asks after every
// operation.
inline bool msgcode_ok()
{
    char c = zstate->msgcode[0];
    return c == ' ' || c == '\0';
}
// True when no code is set or the code is a warning ("W..."): what the
// operation made stands (a line inserted at the last free line number is in,
// with "WILNUM" for the line numbering that ran out) and is noted for undo.
inline bool msgcode_ok_or_warning()
{
    return msgcode_ok() || zstate->msgcode[0] == 'W';
}
// True when zstate->msgcode equals the six characters of code6.
bool msgcode_is(const char* code6);
// Blanks the message code.
void msgcode_clear();

// Compares or copies six-character codes outside msgcode.
bool code_equal(const zmsgcode& code, const char* code6);
void code_set(zmsgcode& code, const char* code6);
inline bool code_blank(const zmsgcode& code) { return code[0] == ' ' || code[0] == '\0'; }
inline void code_clear(zmsgcode& code) { code.fill(' '); }
