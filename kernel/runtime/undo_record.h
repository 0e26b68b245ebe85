// Change recording for undo: command handlers call the hooks here before they
// change lines of a section (old lines: copies of the items are kept) and
// after they add lines (new lines); the ranges go into the newest entry of the
// document's open undo step, merged while a command walks a section in order.
// Also the opening of steps, marker entries and the view state kept with an
// entry.

#pragma once

#include <cstdint>
#include <vector>

#include "kernel/runtime/undo_journal.h"

struct zdoc_tag;
struct zitemref;
struct zitemtree;

// Congruent sections hear of every recorded change: lines about to change are
// replayed and registered as masters, new lines may be adopted by the copies.
// Filled by kernel/contour (congruent_hooks_install, from kernel_hooks_install).
struct zundo_congruent_hooks {
    // Around each command: the change hooks in between register masters, and
    // the replay into the copies runs at the end (the document of the
    // command's start; the tracking keeps the one its hooks named).
    void (*command_begin)(zdoc_tag* doc);
    void (*command_end)(zdoc_tag* doc);
    void (*note_range)(zdoc_tag* doc, zitemtree* section, int first, int last);
    void (*after_insert_range)(zdoc_tag* doc, const zitemref* ref, int first, int last);
    // Before UNDO or REDO applies an entry, which may free sections that the
    // tracking refers into.
    void (*hold_refs)(zdoc_tag* doc);
};
extern zundo_congruent_hooks undo_congruent_hooks;

struct zdoc_tag;
struct zitemref;
struct zitemtree;

// Opens a new step in front of the undo list: it takes over the journal's
// pending lines and records the current nesting level; open-step flag on,
// recording flag off.
void undo_step_open(zdoc_tag* doc);
// When there is an undo step: sets the open-step and recording flags, pushes
// a marker entry and returns 1; returns 0 without a step.
int undo_step_marker(zdoc_tag* doc);

// Records lines lo..hi of the reference's section in the newest entry of the
// newest step, as old lines (with copies of the entries, and with contents
// also the contents of sub-sections that place no design) or as new lines.
// Consecutive lines of one section and kind continue the last range. Does
// nothing without an undo list or an entry.
void record_changed_range(zdoc_tag* doc, const zitemref* ref, int lo, int hi, bool old,
                          bool contents);
// Appends to the range's saved items copies of the section's entries from the
// first at or after lo through the first at or after hi. A sub-section entry
// becomes a section item followed (with contents, unless it places a design)
// by copies of its entries and always by a null item. Copies hold one use of
// each shared picture and placed design they refer to.
void saved_items_copy_range(zundorange* range, zitemtree* section, int lo, int hi, bool contents);
// Appends a copy of one entry to a stream (head and tail), as above.
void saved_entry_copy(const zitemtree* node, bool contents, zitem** head, zitem** tail);

// Hooks of a reference and a line range, recorded while the journal of the
// reference's document (else the current document) records.
void change_note_old_range_ref(const zitemref* ref, int lo, int hi);
void change_note_new_range_ref(const zitemref* ref, int lo, int hi);

// The entry takes the view's section path and line state (current line 30001
// without a view), the marker command code and an empty box; it loses its
// saved-value flag and its ranges. A view position without a named section
// becomes the document's current position first.
void undo_set_section(zdoc_tag* doc, zundoline* entry);
// Forgets the range being continued: last kind old, no last section, next line 0.
void undo_merge_reset(zundojournal* journal);

// The entries (item leaves and sub-section nodes) of the section with a line
// in lo..hi, in line order.
void section_entries_collect(const zitemtree* section, int lo, int hi,
                             std::vector<zitemtree*>* out);

struct zitem;
struct zscandata;
struct zvarname;
union zvarcell;

// ---- Hooks of the command handlers. New-lines hooks are called after lines
// were added (their undo deletes them); old-lines hooks before lines change
// or go (copies are kept and put back). Each records while the document's
// recording flag is set and passes the changed area to the host as noted.
// Line of a section node in its parent; area always.
void change_note_new_node(zdoc_tag* doc, zitemtree* node);
// A line of the current view's section; area while recording.
void change_note_new_view_line(zdoc_tag* doc, int line);
void change_note_new_line(zdoc_tag* doc, int line);
// The last line of the current view's section.
void change_note_new_last(zdoc_tag* doc);
// The item's line in the reference's section; no area.
void change_note_new_item(zdoc_tag* doc, const zitemref* ref, const zitem* item);
// The item's line in the section; the item's area.
void change_note_new_item_host(zdoc_tag* doc, zitemtree* section, const zitem* item);
// As change_note_new_node for the reference's section node.
void change_note_new_ref_node(zdoc_tag* doc, const zitemref* ref);
// The leaf's line, its section found by walking up; the item's area.
void change_note_new_leaf(zdoc_tag* doc, zitemtree* leaf);
// The line the ITEMREF option gives, in the section its text names.
void change_note_new_itemref(zdoc_tag* doc);
// As change_note_new_node, and the area list is merged.
void change_note_new_node_host(zdoc_tag* doc, zitemtree* node);
// Lines a..b (either order) of the reference's section; the range's area.
void change_note_new_range(zdoc_tag* doc, const zitemref* ref, int a, int b);
// Lines lo..hi of the node's section; the range's area.
void change_note_new_node_range(zdoc_tag* doc, zitemtree* node, int lo, int hi);
// While recording, widens the newest entry's box by the extent of the node at
// the item's line; the item's area.
void change_note_entry_box(zdoc_tag* doc, const zitemref* ref, const zitem* item);
// Old lines (with sub-section contents unless said otherwise).
void change_note_old_node(zdoc_tag* doc, zitemtree* node);
// A section node's own entry in its section (its class, stroke or placement),
// without its contents.
void change_note_old_entry(zdoc_tag* doc, zitemtree* node);
void change_note_old_line(zdoc_tag* doc, const zitemref* ref, int line);
void change_note_old_section_line(zdoc_tag* doc, zitemtree* section, int line);
void change_note_old_item(zdoc_tag* doc, const zitemref* ref, const zitem* item);
// The item's line at the scan's current position (nothing for a null item).
void change_note_old_record(zdoc_tag* doc, zscandata* scan, const zitem* item);
void change_note_old_leaf(zdoc_tag* doc, zitemtree* leaf);
// Every line range of the current command's positional references.
void change_note_old_refs(zdoc_tag* doc);
// Lines lo..hi without sub-section contents; no area.
void change_note_old_quiet(zdoc_tag* doc, const zitemref* ref, int lo, int hi);
void change_note_old_range_plain(zdoc_tag* doc, const zitemref* ref, int lo, int hi);
// Lines lo..hi; the range's area always.
void change_note_old_range(zdoc_tag* doc, const zitemref* ref, int lo, int hi);
void change_note_old_range_ref_host(const zitemref* ref, int lo, int hi);
void change_note_old_node_range(zdoc_tag* doc, zitemtree* node, int lo, int hi);
// With a current view: sets the changed flag of its area record and, while
// recording, that of the newest step.
void change_flag_set(zdoc_tag* doc);

// Saves the variable's old value in the open step (once per variable and
// step); "UIVUND" when it is not defined.
void undo_save_variable(zdoc_tag* doc, const zvarname* name);
// The same from a name text; the message code is cleared afterwards.
void undo_save_variable_text(zdoc_tag* doc, const char* text);
// Whether the variable of a saved-value entry still holds the saved value (a
// real or a text; a record is taken as changed). Leaves the message code and
// the command text as they were.
bool undo_saved_value_unchanged(zdoc_tag* doc, const zundoline* entry);
// Gives a saved-value entry a copy of the cell's value (of the kind its
// name gives), in place of the value it held.
void undo_saved_value_copy(zdoc_tag* doc, zundoline* entry, const zvarcell* cell);

struct zitem;
// Puts the item list in as a new labelled section (line_insert with a prefix,
// the ITEm option honoured) and notes the section's line for undo.
zitemtree* line_insert_noted(const char* prefix, zitem* item, int cls, bool copy);
