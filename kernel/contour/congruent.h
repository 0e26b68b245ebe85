// Congruent-section tracking: a set of master items of a section and every
// other set of items of that section that the masters map onto by one rigid
// transform (a shift, optionally a turn and a mirror). While a document
// tracks, the change hooks replay each change of a master into every copy,
// and items drawn in step in every copy become masters. Also the grouping
// of a section's direct sub-sections into congruent groups, and the item
// matching the tooling code uses. Every record kind here is recycled through
// a free list of its own and never returned to the heap.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zitemtree;
struct zseldata;
struct zrefset;

// An item with the reference through which it was reached. The code is the
// caller's (this file leaves it 0).
struct zrefitem {
    zitemref ref;
    zitem* item;
    int32_t code;
    zrefitem* next;
};

// One congruent copy: the transform from the masters onto it and its
// counterparts in master order. While copies are searched the record is the
// cell of a list of candidate transforms (no counterparts).
struct zcongcopy {
    ztransform_tag xform;
    zrefitem* items;
    uint8_t identity;   // the transform is the identity: the copy is the master set itself
    zcongcopy* next;
};

// A member section of a congruent group with the transform from the group's
// first section onto it; the tag is the caller's (0 here).
struct zcongmember {
    zitemtree* section;
    ztransform_tag xform;
    int32_t tag;
    zcongmember* next;
};

// A group of congruent sub-sections: copies of the lines and beziers of its
// first section, and its members (the first with the identity).
struct zconggroup {
    zitem* items;
    int32_t count;
    zcongmember* members;
    zconggroup* next;
};

// ---- Records

// A cleared record (item, code, link) from the free list or the heap.
zrefitem* refitem_new();
// Returns one record to the free list (its item is left alone); *rec is cleared.
void refitem_release(zrefitem** rec);
// Frees every record's item, returns the records, clears the head.
void refitem_list_free(zrefitem** head);
// Appends a record with a copy of ref holding the item itself or, with
// copy set, a fresh copy of it. Returns the record.
zrefitem* refitem_append(zrefitem** head, const zitemref* ref, zitem* item, bool copy);
// Links a record holding the item and a copy of ref after `after`, or at the
// head when after is null. Returns the record.
zrefitem* refitem_insert_after(zrefitem** head, zrefitem* after, zitem* item, const zitemref* ref);
// Orders the list by chord (start to end distance), longest first; stable.
void refitem_sort_chord(zrefitem** head);
int refitem_count(const zrefitem* head);

zcongcopy* congcopy_new();
// Returns a copy with its counterpart records (their items freed).
void congcopy_release(zcongcopy** copy);
void congcopy_list_free(zcongcopy** head);
// Drops every cell whose transform equals an earlier one's; order kept.
void congcopy_dedupe(zcongcopy** head);

zcongmember* congmember_new();
void congmember_release(zcongmember** member);
void congmember_list_free(zcongmember** head);
// Frees each group's item list, its members (with free_sections also each
// member's section tree) and the group; *head is cleared.
void conggroup_list_free(zconggroup** head, bool free_sections);

// ---- Matching

// Looks in the section of ref for an item congruent to `item` (already in the
// section's frame). On success *found is a copy owned by the caller and
// *found_ref its section's reference; else *found is null.
void cong_find_match(const zitem* item, const zitemref* ref, const zseldata* filter, int match_level,
                     float tolerance, zitem** found, zitemref* found_ref);
// Appends to *out the candidate transforms mapping item a onto item b, in
// the order turn, half turn, mirror, mirror with half turn.
void cong_item_xforms(const zcongopts* opts, const zitem* a, const zitem* b, zcongcopy** out);
// Candidates for two item lists: the pairs' candidates interleaved (the
// first of each pair, then the second, ...) and duplicates dropped.
void cong_candidate_xforms(const zcongopts* opts, const zitem* list_a, const zitem* list_b, zcongcopy** out);

// ---- Tracking

// Starts tracking the section of `section` (BEGINCONG): the masters are the
// lines, arcs and beziers that the filter and the item references pick;
// replaces any earlier state of the document.
void cong_begin(zdoc_tag* doc, const zcongopts* opts, const zitemref* section, const zseldata* filter,
                zrefset* refs);
// Ends tracking: releases masters and copies and sets the count to zero.
void cong_state_free(zdoc_tag* doc);
// Replays the masters into the copies, then registers the items of the set
// (when one is given) as new masters.
void cong_propagate(zdoc_tag* doc, zrefset* set);
// Before-change hook: propagates and registers the lines first..last (either
// order) of the section node.
void cong_note_range(zdoc_tag* doc, zitemtree* section, int first, int last);
// After-insert hooks: a new line becomes a master when every copy holds its
// transformed counterpart.
void cong_after_insert(zdoc_tag* doc, const zitemref* ref, int line);
void cong_after_insert_range(zdoc_tag* doc, const zitemref* ref, int first, int last);
// Before UNDO puts lines back: the state's references are held by their
// paths and found again at the next call into the engine, since UNDO may
// free the sections they name.
void cong_hold_refs(zdoc_tag* doc);
// Around a command (the dispatcher calls them through undo_congruent_hooks):
// the before-change hook only registers masters between the two, and the end
// replays into the copies (the replay deletes and inserts lines the command
// may be walking or about to change). Nested pairs replay at the outermost
// end.
void cong_defer_begin(zdoc_tag* doc);
void cong_defer_end(zdoc_tag* doc);
// Propagates without new masters when tracking is on (end of the delete
// commands, TRAnsform, REBLEND and INTersect).
void cong_sync(zdoc_tag* doc);

// The relative path from section `from` to section `to`: "^" for each level
// climbed, then the names down joined by ":" (":" first when the climb reaches
// the root). Writes at most cap bytes (no terminator) and its length into
// *len; returns the distance (steps down + 100 x steps up) or -1 when `to`
// is not below any ancestor of `from`.
int section_rel_path(const zitemtree* from, const zitemtree* to, char* out, int* len, int cap);

// ---- Congruent sub-sections (CONGSEC)

// Groups the direct sub-sections of the section of ref; *out gets the groups
// in the order of their first sections (none without sub-sections).
void congsec_find_groups(const zitemref* ref, const zcongopts* opts, zconggroup** out);
// The longest lines, arcs and beziers of a section (copies, within the
// tolerance of the longest), the longest length and the count of all lines,
// arcs and beziers.
void section_longest_items(const zitemref* ref, float tolerance, zitem** out, float* longest, int* count);

// Fills the undo recorder's hook to the congruent engine (undo_congruent_hooks
// of kernel/runtime/undo_record.h); called by kernel_hooks_install.
void congruent_hooks_install();
