// Geometry of dimension items: the direction of the dimension line and the
// justification the text takes against it. Extents and the dimension layout
// (kernel/ruletypes) both read them.
#pragma once

struct zdimitem;
struct zcoord_tag;

// Unit direction of the dimension line.
void dim_line_dir(const zdimitem* dim, zcoord_tag* out);
// Justification code 3..8 of the dimension's text; 4 for a centred text.
int dim_text_justify(const zdimitem* dim);
