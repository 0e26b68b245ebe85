// Lines of one rule type collected from a named child section of a
// document's root, with the placed designs below it mapped into place.
#pragma once

#include <cstdint>

struct zitem;
struct zdoc_tag;

// Copies of the line/arc and bezier items of the type found anywhere below
// the named child section of the root (beziers turned into arcs); null when
// the section does not exist or holds none.
zitem* section_lines_of_type(zdoc_tag* doc, const char* section_name, int16_t type);
