// The kernel call frame of the document objects: every call from a document
// object into the kernel makes its document, view and fold model current,
// runs one kernel routine and clears the three again. These wrappers are the
// only way the exported classes reach the kernel; none of them is exported.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_types.h"
#include "kernel/core/geom_types.h"

#include <string>
#include <vector>

struct zdoc_tag;
struct zview_tag;
struct zblockio;
struct zseldata;
struct zscandata;
struct zitem;
struct zfoldmodel;
struct gdi_global;

// The kernel keeps process-wide state (the interpreter state, work areas,
// free lists, the current document), so calls into it are serialized: every
// entry of the exported classes that reaches the kernel holds this lock while
// it runs. The thread that holds it may take it again (an entry calling
// another); other threads wait. Taking it on a thread that already holds it
// costs no atomic operation.
struct zprocoptparams;
struct zsampleoptparams;

class facade_lock {
public:
    facade_lock();
    ~facade_lock();
    facade_lock(const facade_lock&) = delete;
    facade_lock& operator=(const facade_lock&) = delete;
};

// Takes the kernel lock and makes the document, its fold model and the view
// current for one kernel call; when it ends, the document, fold model and
// view that were current before are current again. Between host calls none
// is current, so each call still leaves all three null; a frame opened
// inside another (a member that calls another member) gives the outer one
// back its document instead of clearing it under the outer call.
class facade_frame {
public:
    facade_frame(zdoc_tag* doc, zview_tag* view);
    ~facade_frame();
    facade_frame(const facade_frame&) = delete;
    facade_frame& operator=(const facade_frame&) = delete;

private:
    facade_lock lock_;
    zdoc_tag* doc_;
    zview_tag* view_;
    zfoldmodel* fold_;
};

// A new document record with use count 1 and no sections.
zdoc_tag* facade_doc_new();
// A new 3D workspace: a document with use count 1, the folded and unfolded
// section tree and a new fold model.
zdoc_tag* facade_doc3d_new();
// Frees a 3D workspace with its fold model (the set-up's note of its latest
// designs is dropped with them) and returns the fold records waiting on
// their free lists to the heap.
void facade_doc3d_free(zdoc_tag* doc);
// Releases the view's state and the document's contents (either may be null).
void facade_doc_free(zdoc_tag* doc, zview_tag* view);
// Initialises the view and puts its cursor after the document's last line.
void facade_view_attach(zdoc_tag* doc, zview_tag* view);
// Points the view at the document and places it by the document's kind.
void facade_view_setup(zdoc_tag* doc, zview_tag* view, int flag);
// Stores the kind code of the document class type (1 design, 2 layout, 3 3D).
void facade_doc_set_kind(zdoc_tag* doc, int type);
// Copies the path into the file path and the display name, and strips the
// folder from the display name; nothing for a null path.
void facade_doc_set_name(zdoc_tag* doc, const char* path);
// Restores the file into the document through a view of its own. 0 on
// success (the document named after the file); nonzero on failure, with the
// code left in the interpreter state for the caller. Warnings and a stop
// request count as success. extra names a tuning file (may be null).
int facade_doc_restore(zdoc_tag* doc, const char* path, const char* extra);
// Runs a command text; code (six characters) receives the message code.
void facade_command_run(zdoc_tag* doc, zview_tag* view, const char* command, char* code);
// Where the last command run failed inside a command file: with outward 0
// the file's name as typed (cut to size - 1 bytes) and its line, with 1 the
// file that read that file and the line that read it, and so on outward; 0
// past the outermost file, or when it failed on its own line or did not fail.
int facade_error_place(int outward, char* source, int size, int* line);
// Saves the document under path (its own file path for a null or empty
// one); flag 1 chooses the newer format. 1 on success (the document takes
// the path as its name), 0 on failure (its names stay). No code is left.
int facade_doc_save(zdoc_tag* doc, const char* path, int flag);
// The message code of the last open or save that failed (six characters and a
// terminator; blanks while none failed), and the note of a new one.
void facade_failure_note(const char* code);
void facade_failure_get(char* code);
// The names (separated by tabs) of the placed designs that the last restore
// through facade_doc_restore could not read; empty when it read them all.
void facade_unread_note(const char* names);
const char* facade_unread_get();

// Named variables; texts are read into buffers of FACADE_TEXT_LEN bytes.
constexpr int FACADE_TEXT_LEN = 4097;
int facade_var_get_real(zdoc_tag* doc, const char* name, float* value);
int facade_var_get_text(zdoc_tag* doc, const char* name, char* text);
// A real variable truncated to an integer, or the default when it is missing.
int facade_var_get_int(zdoc_tag* doc, const char* name, int missing);
bool facade_var_exists(zdoc_tag* doc, const char* name);
// Sets a variable (defining it when missing); 1 on success. No code is left.
int facade_var_set_real(zdoc_tag* doc, const char* name, float value);
int facade_var_set_text(zdoc_tag* doc, const char* name, const char* text);
// Expressions: 1 with the value, 0 when the expression fails. The text
// result buffer holds FACADE_TEXT_LEN bytes.
int facade_expr_eval_real(zdoc_tag* doc, zview_tag* view, const char* text, float* value);
int facade_expr_eval_text(zdoc_tag* doc, zview_tag* view, const char* text, char* result);
// The layer table of the design as the view's filter plots it (without a
// view: no plotted flags), and the view's filter set from a table.
void facade_overlays_get(zdoc_tag* doc, zview_tag* view, zoverlaysused* table);
void facade_overlays_apply(zdoc_tag* doc, zview_tag* view, const zoverlaysused* table);
// The number of overlays ("ZNOL").
int facade_overlay_count(zdoc_tag* doc);
// The overlay numbers in plotting order; their count ("ZNOL"), 0 when unknown.
int facade_overlay_order(zdoc_tag* doc, int16_t* numbers);
// Print items: their count, the name of item n (PRINTITEM_NAME_LEN bytes),
// the overlay list of item n (PRINTITEM_OVERLAYS_LEN bytes; 0 when the
// design has none), the number of the item of a name (0 when none).
int facade_printitem_count(zdoc_tag* doc);
void facade_printitem_name(zdoc_tag* doc, int n, char* name);
int facade_printitem_overlays(zdoc_tag* doc, int n, char* text);
int facade_printitem_index(zdoc_tag* doc, const char* name);

// The extent of the view's section under its filter, widened by the
// temporary dimensions when the view shows them; (-1, 1, -1, 1) when empty.
zsize_tag facade_plot_size(zdoc_tag* doc, zview_tag* view);

// The output section: cleared (with the temporary documents and the output
// variables), and built in a frame from the layer sections and the option
// records, then carried through the side transform when that is not the
// identity. The build's failure code is noted for the host.
void facade_output_clear(zdoc_tag* doc, zview_tag* view);
void facade_output_build(zdoc_tag* doc, zview_tag* view, int layer_count, char** layer_paths,
                         zprocoptparams* process, zsampleoptparams* sample, const ztransform_tag& side);

// ---- Scans of the exported scan class ----

// A filter of the caller's that accepts everything; freed with its lists.
zseldata* facade_filter_new();
void facade_filter_delete(zseldata* filter);
// The kernel's note that an exported scan runs; set also releases the
// document's explosion caches (so does clear).
void facade_scanning_set(zdoc_tag* doc, bool on);
// The filter of a scan of the start kind: 0 a copy of the view's filter
// (accept-all without a view), 1 and 2 accept-all.
void facade_scan_filter_init(zdoc_tag* doc, zview_tag* view, int start, zseldata* filter);
// Starts a processed scan: kind 0 from the view's position (the document's
// without a view), 1 from the document's position, 2 from ":TEMPOUTPUT"
// (made when missing). With special, special rules get their step. Null
// when the start cannot be resolved; no code is left.
zscandata* facade_scan_start(zdoc_tag* doc, zview_tag* view, int start, const zseldata* filter,
                             bool special);
void facade_scan_dimtext(zscandata* scan, int mode);
// The next item; null at the end, when *scan is cleared.
zitem* facade_scan_next(zdoc_tag* doc, zview_tag* view, zscandata** scan);
void facade_scan_skip(zdoc_tag* doc, zview_tag* view, zscandata* scan);
// Ends a running scan and clears *scan (nothing for none).
void facade_scan_end(zdoc_tag* doc, zview_tag* view, zscandata** scan);
// The absolute path of the scan's position into text (FACADE_TEXT_LEN bytes).
void facade_scan_path(zdoc_tag* doc, zview_tag* view, const zscandata* scan, char* text);
// The extent of the document's current section (kind 1) or of ":TEMPOUTPUT"
// (kind 2) into box; box is left alone when there is nothing.
void facade_scan_extent(zdoc_tag* doc, int kind, zsize_tag* box);
// The layer named by the first section of a path: the main design "S" or an
// overlay of a design, a fixed or user layer of a layout. True with its
// name (KVD_NAME_MAX + 1 bytes), whether it is an overlay, and its class.
bool facade_layer_of_section(zdoc_tag* doc, const char* section, char* name, bool* overlay,
                             int* layer_class);

// ---- The design writer and reader ----

// A new overlay of the name and class, plotted in the view; its number, or
// -1 when the design has 99 overlays.
int facade_overlay_new(zdoc_tag* doc, zview_tag* view, const char* name, int layer_class);
// The generation code of a rule type; 0 when the type is not defined.
int facade_rule_generic_type(zdoc_tag* doc, int16_t type);
// The four inks of colour n (0 for a missing colour).
void facade_colour_cmyk(zdoc_tag* doc, int n, float* cyan, float* magenta, float* yellow, float* black);
// The document's log, items and variables into the file: 1, or 0 when the
// file cannot be written. No code is left.
int facade_log_dump(zdoc_tag* doc, const char* path);

// Turns the document over: its top-level entries mirrored (a layout's one-ups
// with the sheet kept at the origin), then the widths of the one-sided rule
// types negated. No code is left.
void facade_side_flip(zdoc_tag* doc, zview_tag* view);

// ---- The clipboard copy ----

// The last line of the document's "PASTE" section (0 when there is none).
int facade_paste_last_line(zdoc_tag* doc, zview_tag* view);
// The layers the view shows: the numbers (line / 100) of the named sections
// under the document's root at lines 100 to 10100 that the view's filter
// plots, joined by ",", in line order; empty when none.
std::string facade_layers_selected(zdoc_tag* doc, zview_tag* view);
// Writes the last paste buffer as a design through the stream (mode 1, no
// fold data, embedded files, flag 1 the newer format); true on success. No
// code is left.
bool facade_doc_write_paste(zdoc_tag* doc, zview_tag* view, const zblockio* stream, int flag);
// The document's serial number.
int32_t facade_doc_serial(zdoc_tag* doc);
// The clipboard payload of the paste buffer: the design written into a new
// movable global block (65,536 bytes, grown in whole steps of that size)
// whose first seven bytes hold the writing process's identifier (32 bits,
// little-endian) and bits 16..23, 8..15 and 0..7 of the document's serial
// number. Null when the write fails. The caller owns the block.
gdi_global* facade_clipboard_payload(zdoc_tag* doc, zview_tag* view, int flag);

// ---- Manufacturing layers and layer selections ----

// The number of fixed manufacturing layers (22).
int facade_mfg_layer_count();
// The name of a user layer (its name variable) or of a fixed layer (its
// class name) into name (FACADE_TEXT_LEN bytes).
void facade_mfg_layer_name(zdoc_tag* doc, int layer, bool user, char* name);
// ":" + the fixed layer's section name, or the user layer's ":L1O%d"; empty
// when there is no such layer.
std::string facade_mfg_layer_section(zdoc_tag* doc, int layer, bool user);
// The 25 one-up layer class flags of the filter read, or written (set).
void facade_filter_layer_classes(zseldata* filter, int* flags, bool set);
// Whether the filter plots the section.
bool facade_filter_sections_plotted(zdoc_tag* doc, const zseldata* filter, const std::string& section);
// The filter's line criterion made to plot exactly the sections given
// (removed when none resolves). With exact, a non-empty list none of which
// the document has selects no section (a criterion of line 0) instead.
void facade_filter_sections_select(zdoc_tag* doc, zseldata* filter, const std::vector<std::string>& sections,
                                   bool exact = false);
// "ZNOL" and the filter's line criterion follow the plotted entries of the table.
void facade_overlays_apply_filter(zdoc_tag* doc, const zoverlaysused* table, zseldata* filter);
