// Output paths and code groups of a manufacturing output build: the pooled
// output path record (a chain with its tool number and sequencing fields),
// lists of them sorted by tool, and the caller's table of findings by code,
// where open or small chains get a thin closed marker around them. Also the
// name of a die-split section.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;

struct zoutpath {
    zitem* chain;           // the items in cutting order; owned while in a list
    int32_t tool;           // tool (group) number, the kind value of the rule paths
    int32_t tool_value1;
    int32_t tool_value2;
    uint8_t reversible;     // may be cut in either direction (the flag of the rule paths)
    uint8_t own_reversible;
    uint8_t zero_pointage;  // the first item is not a line or has pointage 0
    uint16_t sequence;
    zoutpath* next;
    zoutpath* joined;
    zcoord_tag start;
    zcoord_tag end;
    float sequence_end_x;
    float sequence_end_y;
};

// The tool table of a cutting layout: per tool (numbered from 1 by the tool
// number a line carries in its subtype byte) a first word and two values.
struct zouttool {
    int32_t word;
    int32_t value1;
    int32_t value2;
};
struct zouttooltable {
    const zouttool* tools;
    int32_t count;
};

// A record from the pool (else a new one) with chain, zero pointage, next and
// joined cleared; the other fields keep what they held.
zoutpath* outpath_new();
// A new record holding the chain, with tool, both tool values, reversible
// and zero pointage 0 and both links null.
zoutpath* outpath_from_chain(zitem* chain);
// A new record holding the chain, reversible 0: a first line gives the tool
// number (its subtype byte) and zero pointage (its pointage is 0), any other
// first item tool 0 and zero pointage 1. The tool values come from the
// table's entry of that number, 0 without one (a null table is empty).
zoutpath* outpath_from_items(const zouttooltable* tools, zitem* chain);
// outpath_from_items appended at the tail of the list; the chain is cleared.
void outpath_append_items(const zouttooltable* tools, zitem** chain, zoutpath** list);
// Appends the record at the tail of the list (its own next link is kept).
zoutpath* outpathlist_append(zoutpath* path, zoutpath** list);
// Pushes the record on the pool (its chain is not freed) and clears the pointer.
void outpath_release(zoutpath** path);
// Frees every record's chain and pushes the records; the head is cleared.
void outpathlist_free(zoutpath** list);
// Sorts by ascending tool number; equal tools keep their order.
void outpathlist_sort_by_tool(zoutpath** list);

constexpr int codegroups_max = 23;

struct zcodegroups {
    zdoc_tag* doc;
    zsize_tag extent;          // reference extent of the build
    int32_t count;
    struct entry {
        int32_t code;
        zitem* chain;
    };
    std::array<entry, codegroups_max> entries;
};

// Adds the chain under the code (the chain is taken over). Unless the code
// is 38, 39 or 40, an open chain or one small against the reference extent
// gets its 0.1-wide marker appended. A full table takes no new code; a null
// table does nothing.
void codegroups_add_chain(int32_t code, zitem* chain, zcodegroups* table);
// codegroups_add_chain for a chain found in a design placed in the layout:
// when the documents differ, the chain is first carried into the layout by
// the first placement of that design in the layout's "L1".
void codegroups_add_placed(zdoc_tag* layout, zdoc_tag* doc, int32_t code, zitem* chain, zcodegroups* table);
// The closed marker outlines of width w around the runs of the chain.
zitem* codegroup_marker(const zitem* chain, float width);
// Frees every stored chain and empties the table.
void codegroups_free(zcodegroups* table);

// "SPLIT%d" for the number, blank-padded to a section name (10 characters
// and a terminator in out).
void split_section_name(int number, char out[11]);
