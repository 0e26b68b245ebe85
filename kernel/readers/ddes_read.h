// DDES die files read as documents: the tuning table that maps DDES codes,
// the block search, the records of a design block (segments, texts, pictures
// and order data), the D sections of a design, and the copies of a one-up
// layout placed by its step-and-repeat lines.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"
#include "kernel/readers/ddes_scan.h"

struct zitem;
struct zitemtree;
struct zoneuplist;

constexpr int DDES_ATTR_MAX = 346;
constexpr int DDES_LAYOUT_MAX = 10000;
constexpr int DDES_NAME_LEN = 260;

// One line of a tuning table: codes in_lo..in_hi map onto out_lo..out_hi.
struct zcodemap {
    int16_t out_lo, out_hi, in_lo, in_hi;
    zcodemap* link;
};

// The (code, pointage) pairs of a DDES file; the code of a pair is 900 + its
// 1-based index.
struct zddesattrs {
    int32_t count;
    int32_t pairs[DDES_ATTR_MAX][2];
};

// One copy of a one-up layout.
struct zddeslayoutentry {
    char name[DDES_NAME_LEN];
    int32_t number;
    zddeslayoutentry* link;
    ztransform_tag placement;
};

struct zddeslayoutlist {
    int32_t count;
    zddeslayoutentry* first;
};

// Back to the start, then lines up to the line number.
void ddes_rewind_to_line(zddesreader* reader, int32_t line);
// Positions the reader at the start of the named block: 1 for a layout
// block, 0 for a design; -1 with "DDOUNF" or "DDSCER" when not found.
int ddes_find_block(zddesreader* reader, const char* name);

// The tuning table of the name (empty: none); units flag 1 after an "I"
// line, 0 after an "M" line.
void ddes_tune_table_read(const char* name, zcodemap** out, int* units);
int ddes_code_map(const zcodemap* table, int code);
void code_map_list_free(zcodemap** list);

// 900 + the index of the pair (added when new); "UILSPA" and 0 when full.
int ddes_attr_code(zddesattrs* attrs, int code, int pointage);

// The items of the block from the reader's position up to "END".
zitem* ddes_read_items(zdoc_tag* doc, zddesreader* reader, const zcodemap* tune);
zitemtree* ddes_build_tree(zdoc_tag* doc, zitem* items, bool wrap, zddesattrs* attrs, bool recode);

// The design into doc (whose name holds the file name). tune names the
// tuning table; empty takes the flavour's default unless recode is set.
void ddes_restore(zdoc_tag* doc, const iofnptrs* fns, const char* tune, const char* design, bool recode,
                  zddesattrs* attrs, bool no_vars, bool wrap);
zitem* ddes_design_items(zdoc_tag* doc, const iofnptrs* fns, const char* design, const char* tune,
                         bool no_vars);
// Every copy of the layout list under "S:D" of doc, 200 items a section.
void ddes_layout_build(zdoc_tag* doc, const iofnptrs* fns, const zddeslayoutlist* list, const char* tune,
                       bool no_vars);
// The designs of the file and the copies of its first layout block (lists
// of process-wide storage, emptied at each call).
zoneuplist* ddes_designs_list(zdoc_tag* doc, const char* file, const iofnptrs* fns);
zddeslayoutlist* ddes_layout_list(const char* file, const iofnptrs* fns);
void ddes_layout_list_clear(zddeslayoutlist* list);
