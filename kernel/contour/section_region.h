// Section regions: the closed outlines drawn in a section taken as one region,
// added to or subtracted from another section's region, filled with parallel
// hatch lines, and a chain clipped by a list of loops.
#pragma once

#include <cstdint>

struct zitem;
struct zitemtree;
struct zloop;

// The arguments of section_region_add and section_region_subtract.
struct zsectregionargs {
    float tolerance;      // gap tolerance of the loop building
    zitemtree* source;    // a detached section tree; always consumed
    zitemtree* target;    // the section that receives the result
};
// Unites the source's region into the target, both written as classified
// loop sections. Into a target without items (or whose items form no loop)
// the source's loop sections move unchanged.
void section_region_add(zsectregionargs args);
// Removes the source's region from the target's. A target or source without
// items leaves the target as it was. A frame "TEMPRECT  " drawn 10 units
// around both boxes carries the subtraction and is gone afterwards.
void section_region_subtract(zsectregionargs args);

// The arguments of section_hatch.
struct zhatchargs {
    float spacing;         // below 0.015 in size nothing is made; negative: one line only
    float angle;           // direction of the hatch lines, radians
    float tolerance;       // gap tolerance of the loop building
    zitemtree* source;     // the outlines, a detached tree; always consumed
    zitemtree* target;     // receives the lines after its last line
    bool long_numbering;   // line numbers up to 30000, else up to 15000
    bool take_attributes;  // type, pointage and subtype of the source's first item
    int16_t type;
    int16_t pointage;
    int16_t subtype;
};
// Fills the source's region with lines parallel to the angle, spacing apart,
// consecutive lines in opposite directions, and appends them to the target.
// "UILSPA" (the target unchanged) when the lines cannot be numbered below the
// limit.
void section_hatch(zhatchargs args);
// section_hatch with subtype 0.
void section_hatch_plain(float spacing, float angle, float tolerance, zitemtree* source, zitemtree* target,
                         bool long_numbering, bool take_attributes, int16_t type, int16_t pointage);

// The arguments of chain_clip_by_loops.
struct zcliploopsargs {
    zloop* loops;   // consumed: every loop's items and record go
    zitem* chain;   // consumed; null only frees the loops
};
// The parts of the chain inside each loop in turn (a part inside two loops
// comes twice), in loop order.
zitem* chain_clip_by_loops(zcliploopsargs args);
// The part of the chain inside the region (a loop's items, freed here). The
// last region clips the chain itself and clears it; others clip a copy.
zitem* chain_part_in_region(zitem* region, zitem** chain, bool last);
