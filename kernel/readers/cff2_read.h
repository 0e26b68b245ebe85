// CFF2 die files: the parameter file, the block search, the records of one
// block as a chain of items, the import attribute table, and the resolution
// of block calls into the called blocks' items.

#pragma once

#include <cstdint>

#include "kernel/readers/cff2_scan.h"
#include "kernel/readers/ddes3_read.h"

struct zitem;

// Items one restore reads at most (calls multiply a block's items), and at
// most this many per byte of the file's text: a large layout places its
// one-ups a few hundred times, a self-calling block would place itself
// without end.
constexpr int64_t CFF2_ITEMS_MAX = 20000000;
constexpr int64_t CFF2_ITEMS_PER_BYTE = 64;
// Call levels resolved; deeper calls stay in the chain as includes.
constexpr int CFF2_CALL_PASSES = 10;

// Clears the message code and order, then reads the parameter file name: the
// seventh header token is order, the lines of the AUX table up to "END" are
// appended to reader->aux (code, type, aux). A null or empty name reads nothing.
void cff2_parfile_read(const char* name, zcff2reader* reader);
// Reads on to the header line of block name: a block of exactly that name,
// else the first whose name agrees with it over the shorter length (so an empty
// name finds the first block). Inch units of the main block carry over.
bool cff2_find_sub(zcff2reader* reader, const char* name);
// Reads on to the first line beginning "MAIN".
bool cff2_find_main(zcff2reader* reader);
// The records of the current block up to its "END", as a new chain of items in
// file order (owned by the caller); attributes go into table. A full table or
// too many items stop with "UILSPA".
zitem* cff2_read_items(zdoc_tag* doc, zcff2reader* reader, zimpattrtable* table);
// Replaces the calls of items by the called blocks' items (read from the
// document's file, each block once), placed by the calls, up to ten levels.
// parname is the parameter file ("CFF2PAR" when empty and parflag false).
// A call of a missing or unreadable block is dropped silently; "UILSPA"
// when the items of the restore pass the limit.
zitem* cff2_resolve_calls(zdoc_tag* doc, zitem* items, const iofnptrs* source, const char* parname,
                          bool parflag, zimpattrtable* table);
// The 1-based index of the triple in the table, appended when new; 0 and
// "UILSPA" when the table is full.
int impattr_index(zimpattrtable* table, int type, int aux, float pointage);

struct zitemtree;

// The import format code of a document read from a CFF2 file.
constexpr int32_t CFF2_IMPORT_KIND = 8;

// Reads block name ("" the first block) of the document's file into a new
// section tree that becomes the document's root: groups D1, D2, ... (under S
// and D with with_sd); resolve replaces calls first. "UIFEOF" when missing.
void cff2_read_sub(zdoc_tag* doc, const iofnptrs* source, const char* parname, const char* name, bool parflag,
                   zimpattrtable* table, bool with_sd, bool resolve);
// Reads the main block; sets "SSIZE." from both sheet corners. Without resolve
// *items receives the chain (the caller's); with resolve the calls are
// resolved, the chain goes into sections with S and D and *items points into
// the tree. No main block: a null chain and no message.
void cff2_read_main(zdoc_tag* doc, const iofnptrs* source, const char* parname, bool parflag,
                    zimpattrtable* table, bool resolve, zitem** items);
// Puts the chain into a new section tree and makes it the document's root:
// lines and arcs grouped by attribute index (class 900 + index), every other
// item in one group of class 1000.
zitemtree* cff2_sections_build(zdoc_tag* doc, zitem* items, bool with_sd);
// The layout of the main block's items: calls of the first count one-up
// entries of list become one-ups N1, N2, ... in "L1" (placing names[i]);
// other items go into overlays L1O1 ("TEXT") and one per line attribute
// ("POINTAGE %d TYPE %d") with the "OLAY." variables.
void cff2_layout_build(zdoc_tag* doc, zitem* items, int count, const zoneuplist* list, const char* const* names);
