// Line navigation and labelled lines: the view's line mode that places new
// items at its current line, the insertion of new items and labelled sections
// there, and the labels C1..C149 and U1..U149 that name the hundreds of the
// lower and upper halves of a section's lines. The queries on a section's line
// numbers are the model's (line_queries.h).
//
// Line numbers run from 1 to 30000; 30001 means no line at or after, 0 no line
// at or before (LINE_NONE_AFTER and LINE_NONE_BEFORE of item_tree.h).

#ifndef KVD_KERNEL_RUNTIME_LINE_NAV_H
#define KVD_KERNEL_RUNTIME_LINE_NAV_H

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/line_queries.h"

struct zitem;
struct zitemref;
struct zdoc_tag;
struct zview_tag;

constexpr int16_t LABEL_UPPER_BASE = 14900;   // Un is line 14900 + n * 100
constexpr int16_t LABEL_UPPER_FIRST = 15000;
constexpr int LABEL_NUMBER_MAX = 149;

// The next line after n in the reference's section; at the end of a section
// the walk goes on in the enclosing section after the line the section sits
// at (leaving a placed design through its include). "UILNXT" and 30001 when
// no line follows up to the end of the root section; the reference then
// names the root.
void line_next_across_sections(int n, int16_t* line_out, zitemref* ref);
// Moves the reference on to the next entry that places a design, across
// sections; "UILNXT" when there is none up to the end of the root section.
void placed_next_across_sections(int n, int16_t* line_out, zitemref* ref);
// ---- The current view's line mode
// Moves the current line on by the step; "WILNUM" and the line mode off when
// no line is left before the next existing one.
void view_line_advance();
void view_line_to_end(const zitemtree* node);
void view_line_after_ref(const zitemref* ref);
// Saves the line state and applies the ITEm option ("UILEXT", "UILCUR").
void view_line_item_begin(int16_t* line, int16_t* step, zcoord_tag* point, float* direction);
void view_line_state_set(int16_t line, int16_t step, float x, float y, float direction);
void view_point_set(float x, float y);
// "UWSCUR" or "UILCUR" when new items have no place.
void current_line_check();
// True when the reference's section may be changed; "UWSCUR" or "UISWRT" otherwise.
bool section_check_writable(const zitemref* ref);

// ---- Insertion and labels
// Inserts the item (or, with a prefix, a new labelled section made from the
// item list) at the command's position; returns the section that received it,
// or null after freeing the item. The caller notes the new line for undo
// (line_insert_noted does it for a new labelled section).
zitemtree* line_insert(const char* prefix, bool ignore_item, zitem* item, int cls, bool copy);
// As line_insert; a new labelled section's position and line go to `at` and
// `line` (left as they are otherwise).
zitemtree* line_insert_at(const char* prefix, bool ignore_item, zitem* item, int cls, bool copy, zitemref* at,
                          int16_t* line);
zitemtree* line_insert_item_copy(const char* prefix, bool ignore_item, zitem* item);
void line_insert_segment(zgeomline_tag* seg);
// Makes a line or arc item from the head (type code, pointage, subtype, flag
// byte and bridge pattern, one more use of it taken) and the segment and
// inserts it as a new line by the rules of line_insert_item_copy; the head's
// line takes the new line number. The view's current position moves to the
// segment's end, its direction to the end tangent and its length to the
// segment's length. Returns the section that received the item, or null with
// the insertion's message code.
zitemtree* seg_item_insert(zitem* head, const zgeomline_tag* seg);
// How far view_new_labelled_line moves the view's current line past the
// section it makes, whatever the view's step: the section lies at the
// current line less this.
constexpr int16_t LABELLED_LINE_ADVANCE = 100;
// New empty labelled section: ITEMREF is resolved into the view's position
// and gives line r (without ITEMREF the view's current line, "UILCUR" when
// the line mode is off); a section named prefix + r / 100 is inserted at line
// r of the view's (new) section, and the current line becomes r + 100.
void view_new_labelled_line(const char* prefix, bool taken_ok = false);
// The same with a given view, into node (the view's section when null).
// A line that is taken gives "UILEXT" unless taken_ok is set (MATE, whose
// picked lines there go once its group is made).
void labelled_line_new(zdoc_tag* doc, zview_tag* view, const char* prefix, zitemtree* node,
                       bool taken_ok = false);
// Makes a new labelled section at the ITEMREF position (as
// view_new_labelled_line) and fills it with a copy of the content of node,
// mapped by the transform: sub-sections are copied as sub-sections, those of
// class 99 are left out with their content. Placed designs are copied as
// placements, or with include_placed as plain sections holding their items.
void labelled_section_copy(const char* prefix, zitemtree* node, bool include_placed,
                           const ztransform_tag& transform);
// Resolves ITEMREF: 1 for a "U" label, 2 for a "C" label, 3 without a label.
int itemref_option_resolve(zdoc_tag* doc, zitemref* ref, int16_t* line);
// Checks the line the ITEMREF option names without making anything: false
// with "UILINV" for a value that is no line number and "UILEXT" for a line
// already taken (its section and line given back when asked); true (and the
// code left as it was) otherwise.
bool itemref_option_line_check(zdoc_tag* doc, zitemtree** taken_section = nullptr, int16_t* taken_line = nullptr);
// Splits an ITEMREF text (text number n); returns the kind 1, 2 or 3.
int label_parse(int n, char* path, int* path_len, char* label10, int* label_len, int16_t* line);
void label_make(int number, char letter, char* label10);
void label_set_p_suffix(int number, char* label10);
bool section_label_of_line(const zitemref* ref, bool lower_half, char* letter, int16_t* label_line,
                           int16_t* inner_line, char* code6);
bool section_label_of_line_cur(const zitemref* ref, bool lower_half, char* letter,
                               int16_t* label_line, int16_t* inner_line);
// The position text "(path:C5,3)" of the next new labelled position in the
// view's section (overlay -1) or in the section of an overlay (0 the main
// design); false without a document or view, or when the path does not resolve.
bool position_text(int overlay, bool lower_half, char* text);
// The section path that position_text uses (path holds TEXT_AREA_LEN bytes).
bool position_path(zdoc_tag* doc, zview_tag* view, int overlay, char* path);

#endif
