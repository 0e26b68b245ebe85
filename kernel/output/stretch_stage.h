// The stretch step of processed scans: the scan has scaled the items by x
// and y factors; the step replaces each arc, now an arc of an ellipse, by
// circular arcs through points of that ellipse, shares its bridges out over
// them, and drops the kinds that a stretch cannot keep.
#pragma once

#include <cstdint>

struct zchainnode;
struct zitem;
struct zruletool;
struct zscandata;

// The tool table of the rule types 140..169 (index type - 140) while an
// output section is built (null outside a build): an arc of a type whose
// kind is 2, 3 or 4 is a circular tool hole and stays a circle under a
// stretch.
constexpr int16_t STRETCH_TOOL_TYPE_FIRST = 140;
constexpr int16_t STRETCH_TOOL_TYPE_LAST = 169;
extern const zruletool* stretch_tool_table;

// One item of the stream (the caller's) of the scan, the factors and
// tolerance taken from the step.
void stretch_stage_item(zscandata* scan, zchainnode* stage, zitem* item);
