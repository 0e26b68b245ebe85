// Congruent copies of a tool line across the one-ups of a die layout: the
// one-ups of ":L1" whose neighbourhood matches the one-up a group of items
// lies in, the group moved into each of them, and the lines of the layout
// that coincide with a moved line.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zrefitem;
struct zsize_tag;

constexpr float oneup_copy_tol = 0.0254f;   // touch and placement tolerance of the search
constexpr int oneup_found_max = 100;        // entries that may touch one group

// The group's neighbourhood: the entries whose lines touch it, or span it
// (the lines across the middle of its box meet the entry on both sides).
// Orientation modes: 1 keeps one-ups that are neither mirrored in x nor in y
// relative to the reference one-up, 2 refuses only those mirrored in y, 3
// (and above) accepts every orientation.
//
// The group items (in document coordinates) moved into every accepted one-up
// of the reference section, copy after copy in one chain (each copy has the
// group's item count, in the group's order); null when nothing matched. An
// entry count past 100 leaves "UFCFUL" internally and gives no copies. With
// rule the stripping lines of ":STRIP" within 1.5875 of the group must repeat
// (within 0.254) at an accepted one-up. A box (null for none) is one more
// neighbour that stays in place: a one-up is accepted only when the moved
// group touches the box's outline exactly when the group itself does. Never
// leaves a message code behind.
zitem* oneup_copy_search(zdoc_tag* doc, zitemtree* reference, int mode, bool include_same, float tolerance,
                         const zitem* group, bool rule = false, const zsize_tag* box = nullptr);
// The search over the document's ":L1" with the tolerance 0.0254 and the
// box (or null).
zitem* oneup_copies_find(zdoc_tag* doc, const zsize_tag* box, int mode, bool include_same, const zitem* group);
// The lines of the layout that are copies of the line reached through the
// reference (the line itself among them), with references through which they
// are reached; null without ":L1". Lines of rule type 99 are never copies.
// mode is the "ONEUP" orientation mode.
zrefitem* tool_line_copies_find(const zitemref* ref, const zitem* line, int mode);

// The "CONG" stage of a processed scan: the items of a section including a
// placed design form a group (deeper sections and their ends go with it); at its end the group is searched over the reference ("RULE" checks the
// stripping lines, "LOOp" gives the orientation mode, 3 without a value and 0
// without it, "GAP" the tolerance times the unit, at least 0.005) and the
// moved copies are given out as an include of a blank name, the copies and
// an end item; "WILNON" when there are none. The stage record is made on the
// first item in *stage.
struct zonestage {
    int16_t depth;      // sections open in the stream
    int16_t group_at;   // depth of the include that opened the group, 0 without one
    zitem* items;       // the group collected
    zitem* tail;
};
zitem* oneup_stage_item(void** stage, const zitem* item, zdoc_tag* doc, zitemtree* reference, float unit);
// Frees the stage record: its item list, then the record.
void oneup_stage_free(void** stage);
