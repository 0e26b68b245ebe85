// Tidying of a design's dimensions for output drawings: number formats made
// fit for chains and overrides, and the rounding unit of displayed values.
#pragma once

#include <cstdint>

struct zdimitem;
struct zdoc_tag;

// Clears the rounding, raises the primary format's decimals to at least 2
// (3 for inch values) and turns fraction letters into "F".
void dim_format_fix_decimals(const zdoc_tag* doc, zdimitem* dim);
