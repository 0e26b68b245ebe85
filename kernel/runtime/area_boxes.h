// Changed areas and paste buffers: while commands run, the recording hooks of
// the undo journal and the undo itself collect in a record hung on the current
// view the boxes of everything added, deleted or changed, widened so that rule
// widths, bridge patterns, dimension texts and section strokes are covered;
// the host redraws them. Changes inside a placed design are mapped into the
// documents that place it. Also the paste buffers of a document: numbered
// sections under the section named PASTE.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zrefset;

// One changed box and the next link.
struct zareabox {
    zsize_tag box;
    zareabox* next;
};

// The changed areas of a view.
struct zarearec {
    uint8_t whole_view;     // the whole view must be redrawn; no further boxes are collected
    uint8_t mark;
    zareabox* boxes;        // newest first
    zrefset* pending;       // section lines queued for a later box
    int16_t work1;
    int32_t work2;
    int16_t work3;
    uint8_t changed;
    int32_t kind;           // 2 in a record mapped into placing documents
};

// A record from the free list (else the heap): empty box, no link.
zareabox* areabox_new(zareabox** out);
// Gives one record back; the pointer is cleared.
void areabox_free(zareabox** box);
// Gives a whole list back; the head is cleared.
void areabox_list_free(zareabox** list);
// Frees every record waiting on the free list.
void areabox_pool_reset();
// The number of records waiting on the free list.
int areabox_pool_size();

// A cleared area record (for the host to hang on a view) and its release
// with its boxes and pending lines.
zarearec* area_record_new();
void area_record_free(zarearec** record);
// Empties the record: boxes and pending lines freed, flags cleared.
void area_record_clear(zarearec* record);

// A box that is not empty goes in front of the boxes, unless the whole view
// is to be redrawn.
void area_add_box(zarearec* record, const zsize_tag* box);
// Merges all boxes into the first one.
void area_boxes_merge(zarearec* record);
// The current view's record when boxes are collected (a view with a record,
// tracking on, not the whole view); else null.
zarearec* area_record_active();
void area_mark();

// Notes of changed items and lines in the current view's record.
void area_note_item(const zitem* item);
void area_note_item_close(const zitem* item);
void area_note_item_if_recording(zdoc_tag* doc, const zitem* item);
void area_note_item_at(zdoc_tag* doc, zitemtree* node, const zitem* item);
void area_note_line_item(zdoc_tag* doc, const zitemref* ref, int line);
void area_note_range(zdoc_tag* doc, zitemtree* section, int lo, int hi);
void area_note_lines(zdoc_tag* doc, zitemtree* section, int line);
void area_note_lines_margin(zdoc_tag* doc, zitemtree* section, int lo, int hi, float margin);
// Queue a section line for a later box (the second at the view's position).
void area_note_section_line(const zitemref* ref, int line);
void area_note_view_line(int line);
// Turns the queued lines into one box.
void area_from_refs(zdoc_tag* doc, zarearec* record);
// Replaces the current view's record by the areas mapped into the documents
// that place the reference's document.
void area_from_placements(const zitemref* ref);
void area_in_placing(zdoc_tag* doc, zarearec* record, zarearec* out);

// Box computations. area_of_line_item widens a line or bezier's box by its
// user rule type's width plus 3.0 (true then) or by its bridge pattern.
bool area_of_line_item(zdoc_tag* doc, const zitem* item, const zsize_tag* in, zsize_tag* out);
void area_of_node(zdoc_tag* doc, zitemtree* node, const zsize_tag* in, zsize_tag* out);
void area_of_lines(zdoc_tag* doc, zitemtree* section, int lo, int hi, zsize_tag* out);
// Union of the items' extents; true when a straight construction line makes
// the area unbounded.
bool items_area(const zitem* items, zsize_tag* out);
void dimension_text_area(const zitem* item, zsize_tag* out);
// Re-resolves the section paths of the current view's saved references.
void view_refs_refresh();

// Paste buffers: buffer n (1..30000) is the section "P<n>" at line n of the
// section "PASTE" (class 99) at line 29100 of the document's current section.
// paste_buffer_new makes it empty (replacing one there); null for n outside
// 1..30000 or without a document.
zitemtree* paste_buffer_new(zdoc_tag* doc, int n);
int paste_last_line(zdoc_tag* doc);
// The node at line n of PASTE (n = 0: its last line); null when there is none.
zitemtree* paste_line_node(zdoc_tag* doc, int n);
