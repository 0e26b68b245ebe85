// Mating groups: a section of class 907 holding a region's outline (offset
// inward or outward, drawn as glue lines), an optional description and side
// label, and an optional width line; every parameter lives in the names of
// its five sub-sections and in its items, so that a group reads back and is
// rebuilt with changed parameters. The MATE command.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

constexpr int MATE_GROUP_CLASS = 907;
constexpr int MATE_DESC_MAX = 131;

// The parameters of one mating group.
struct zmateparams {
    char desc[MATE_DESC_MAX + 1];
    int16_t font;
    float size;          // millimetres
    int line_option;     // 2: a width line and glue rule type 211
    int side;            // 1 inside, else outside
    bool show_name;
    bool show_side;
    float width;         // millimetres
    int transparency;
    int colour;
};

// MATE.
void mate_cmd();

// The sub-section at the line of a group (one with a header), else null;
// its name without the blank padding (empty for null). Label and glue
// section readers find their parts through these.
zitemtree* mate_sub_section(zitemtree* group, int line);
std::string mate_sub_name(const zitemtree* s);

// Reads a group's parameters; false unless the group has the five-section
// shape (the "W" section may be missing). Defaults: line option 1, all else 0.
bool mate_group_read(zdoc_tag* doc, zitemtree* group, zmateparams* out);
// The texts, anchor and width line of a group for the outline; the outline
// items get the glue rule type, pointage 0 and no subtype. Returns the
// outline joined into chains (a new list); the other outs are new items or null.
zitem* mate_group_content(zdoc_tag* doc, zitem* outline, const zmateparams& p, zitem** name_text,
                          zitem** side_text, zitem** anchor, zitem** width_line);
// Joins items end to end (reversing where needed) within the tolerance into
// one list of chains; the items are consumed.
zitem* chains_join_ends(zitem* items, float tolerance);
// Rebuilds a group of the right shape with the parameters; false otherwise.
bool mate_group_rebuild(zdoc_tag* doc, zitemtree* group, const zmateparams& p);
// Gathers the groups at the view's position: one into a new "MATE" section,
// several under a new "MG" section as MATE1, MATE2, ...
void mate_groups_regroup(zdoc_tag* doc, zitemtree** groups, int count);
