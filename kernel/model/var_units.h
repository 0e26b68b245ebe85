// Unit-dependent variables: the fixed tables of standard variable names that
// say which of them are lengths, the rescaling of a document's variables when
// its unit changes between millimetres and inches, and the unit kind of a
// variable name.

#pragma once

#include <cstdint>

struct zdoc_tag;

// One standard variable name and whether its value is a length.
struct zstdvarname {
    const char* name;
    int32_t length;   // 1 when the value is a length in document units
};

// The table with that number (1 to 4); any other number gives the unit table
// (23 entries). Returns the entry count.
int stdvar_table_get(int table, const zstdvarname** entries);

// Rescales the document's unit-dependent variables after its unit changed by
// the factor (the new unit's millimetres per unit over the old one's: 25.4
// from millimetres to inches). Lengths of the unit table, the five weight and
// cost variables, and the type-0 (and negative type-3) entries of the
// standard-variable menus are divided; every code raised is cleared.
void var_units_rescale(zdoc_tag* doc, float factor);

// The unit kind of a variable name: 1 a length, 0 not a length, 3 (a
// menu entry of type 4), 4 not classified. A name held by a standard-variable
// menu is classified by its entry; any other by table 4. The command text is
// left as it was.
int var_unit_kind(zdoc_tag* doc, const char* name);
