// Quantity planning and the cost estimate of a layout: the run chosen for
// each order quantity, the rule lengths, board, die and ink costs, and the
// totals and report lines that the builtins hand to programs.

#pragma once

struct zdoc_tag;
struct zitemref;

// Total length of the rule lines, arcs and beziers below the reference.
float section_rule_length(const zitemref* ref);
// Number of one-ups of item slot i (from 0): with several quantities the
// number up of the shown quantity layout, otherwise the one-ups under "L1"
// that place the item's design with the item's id (all of them for a design
// without print items); 0 for an item id of 0.
int layout_item_oneups(zdoc_tag* doc, int item);
