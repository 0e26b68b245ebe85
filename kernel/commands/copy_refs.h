// Copies that name their items by item references, or that copy one given
// section: COPy and DUPlicate with ITEMREF or the grouping options (without
// TIMes), GROUP and GEOMtool; COPYC into the paste area; and the routines they
// share: entry filtering and renumbering, construction-line removal, fresh
// placeholder names, and the use counts of pictures around the release of a
// design loaded for FILe.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;
struct zcopyentry;

// Copies by references (itemref set) or by section. source, target: a given
// section or null. Message codes of the option readers and the collector;
// "WILNON" for a reference inside a placed design where none is accepted.
void copy_refs_to_section(bool itemref, zitemtree* source, zitemtree* target, const ztransform_tag& xform);

// Filters an entry's item stream with the view's selection filter (protected
// graphic levels are kept whole) and renumbers its top level from 100: the
// top-level sub-sections become "S1", "S2", ... (class 0 below 100).
void entry_filter_renumber(zitem** list);
// Unlinks and frees every construction line of the stream.
void itemlist_drop_conlines(zitem** list);
// Gives the "B" sub-sections of copied placeholder sections (class 909)
// numbers after the highest the document's placeholders use.
void placeholder_bnames_renumber(zdoc_tag* doc, zcopyentry* entries, int count);
// Notes the lines copies were put on in section as new lines of the undo
// step, each run of them that no older line of the section interrupts as one
// range: a range from the first copy to the last would take the lines
// standing between them with it when undone.
void copies_note_new(zdoc_tag* doc, zitemtree* section, std::vector<int16_t> lines);
// Adds change to the use count of every shared picture and frees those whose
// count falls below 1 (not locked or kept).
void images_adjust_use(int change);

// COPYC: ITEm n, positional item references, LAYOUT. The referenced lines are
// copied (not moved) into paste section "P<n>" of the paste area "PASTE".
void copyc_cmd();
