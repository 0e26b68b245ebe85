// Change recording for undo: command handlers call the hooks here before they
// change lines of a section (old lines: copies of the items are kept) and
// after they add lines (new lines); the ranges go into the newest entry of the
// document's open undo step, merged while a command walks a section in order.
// Also the opening of steps, marker entries and the view state kept with an
// entry.

#pragma once

#include <cstdint>

#include "kernel/runtime/undo_journal.h"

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
