// The in-memory rule-type and font tables of a document: caches of the
// "TYPES." variables, built on first use and dropped whenever the variables
// change or the document is released. Entries are recycled through one free
// list per kind; the loaded fonts and their outlines belong to no document.
// The entries themselves are the workspace model's (ruletype_records.h).

#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/ruletype_records.h"

struct zdoc_tag;
struct zitem;
struct zfontdata;

// Returns the document's rule-type entries (with their pattern units) to
// the free list, clears the list, and frees the document's font table.
void ruletypes_table_free(zdoc_tag* doc);
// Builds the document's rule-type table again from TYPES.NTYPE and the
// records TYPES.TP%d.; returns the last definition index handled (0 without
// definitions). Missing members read as absent; sets no message code.
// Rewrites TYPES.TP%d.GENTP 15 to 7 for a partial cut with a cut length
// and sets the document's unit factor from UNI$ when it builds a notch.
int rule_type_table_build(zdoc_tag* doc);

// The integer part of a rule-type variable's whole number, held within an
// int (0 for a value that is not a number).
int32_t ruletype_whole_int(float value);
// Drops and rebuilds the rule-type and font tables after the TYPES.
// variables changed, and renames repeated rule-type names.
void ruletypes_reload(zdoc_tag* doc);
// The land check of old workspaces: true when a line of a plain bridged
// rule type (no land end, land above 0) would end with a land just within
// 0.005 above its end gap; the entry's name goes to name (81 bytes).
bool ruletypes_land_check(zdoc_tag* doc, char* name);
// Returns a list of font entries to the font free list, keeping their order
// in front of the entries already there; returns null.
zfontentry* font_list_free(zfontentry* list);
// A real as a whole number: the integer part of value + 0.5, kept to 16 bits.
int16_t ruletype_whole(float value);
// Entries from the free lists (or the heap), zeroed (code and generation
// code as for a fresh definition: 0).
zruletype* ruletype_entry_new();
zfontentry* font_entry_new();
// Frees the pooled entries to the heap.
void ruletype_pools_release();

// Frees the process-wide loaded fonts with their cached outlines (a
// document was freed, released or cleared; the next lookup loads them again).
void glyph_cache_free();
