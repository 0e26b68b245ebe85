// Tidying of a design's dimensions for output drawings: number formats made
// fit for chains and overrides, and the rounding unit of displayed values.
#pragma once

#include <cstdint>

struct zdimitem;
struct zdoc_tag;

// Clears the rounding, raises the primary format's decimals to at least 2
// (3 for inch values) and turns fraction letters into "F".
void dim_format_fix_decimals(const zdoc_tag* doc, zdimitem* dim);
// The unit a dimension's value is rounded to when shown: for inch values
// its rounding, else 20 or 16 for the sixteenths formats; otherwise 10 to the
// power of its decimals (0, no rounding, above 4 decimals).
int16_t dim_value_unit_divisor(const zdoc_tag* doc, const zdimitem* dim);
// The value as the dimension shows it, rounded to that unit.
float dim_value_rounded(const zdoc_tag* doc, const zdimitem* dim);
