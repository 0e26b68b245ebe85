// The filter of what a print item prints on: one line-number criterion per
// top-level section order the item's rule type prints on. Bleed lines made
// for a print item are found through it.
#pragma once

struct zdoc_tag;
struct zseldata;

// Resets the filter (its lists, which must be valid, are released); for a
// rule type of 1 or more, adds a line-number criterion (key 8) with one range
// v..v for each order value the rule type prints on.
void printitem_overlay_filter(zdoc_tag* doc, int rule_type, zseldata* filter);
