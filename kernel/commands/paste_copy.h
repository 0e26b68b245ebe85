// Copies into the paste area: COPYD copies the items named by its item
// references into the paste buffer of its ITEm number, one section per
// one-up ("LYR%dC%d"), from where a paste or the clipboard takes them.
#pragma once

#include <cstdint>

struct zitem;
struct zitemtree;
struct zrefset;
struct zdoc_tag;
struct zitemref;
struct ztransform_tag;

// One copied entry: its items and the line range they came from.
struct zcopyentry {
    int32_t word;
    zitem* items;
    int16_t first;
    int16_t last;
};

// Item references sorted by one-up: those of one-up copy sections (":S:U:C",
// ":O%d:C") apart, the others in groups by one-up number (0 outside any
// one-up) in the order each number first appears; with split unset, or a
// reference of the key's number, into `rest`. At most 101 groups: a 102nd
// one-up number gives "UILSPA", a path over 255 characters "UITBUF"; either
// way nothing is left in the result and 0 is returned.
constexpr int ONEUP_GROUPS_MAX = 101;
struct zoneupgroups {
    int32_t word;
    zrefset* rest;
    zrefset* copies;
    zrefset* groups[ONEUP_GROUPS_MAX];
    int16_t numbers[ONEUP_GROUPS_MAX];
    int16_t count;
};
int itemrefs_group_by_oneup(zdoc_tag* doc, int key, bool split, const zrefset* refs, zoneupgroups* out);
void oneup_groups_free(zoneupgroups* groups);

// Adds the entries' items to the section, which becomes the view's current
// section: one entry directly, several each in a sub-section "I%d" numbered
// by a step chosen for their count (preferring the view's step). Filter mode
// 0 adds the items unchanged, 1 filters and renumbers each entry
// (entry_filter_renumber), 2 also drops construction lines. The item lists
// are consumed.
void section_add_entries(zitemtree* section, zcopyentry* entries, int count, int filter_mode);

// Copies of the lines first..last of the reference's section, mapped by the
// transform, as the copy commands collect them; null when there are none.
zitem* paste_range_collect(const zitemref* ref, int16_t first, int16_t last, const ztransform_tag& xform);

// COPYD: ITEm n, positional item references. Message codes of the option
// readers and the collector; the view's position and line are kept.
void copyd_cmd();
