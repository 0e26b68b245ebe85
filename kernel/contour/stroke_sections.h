// Colour sections of imported drawings made plain before their attributes
// are described: a section that both strokes its outline and holds a fill
// (stroke codes 11 to 19) counts as a stroked section (1 to 9).
#pragma once

struct zdoc_tag;
struct zitemtree;

// Walks the given section (the document's root when null): every named
// section of class above cls and below 2000 with a stroke code 11 to 19
// gets the code less 10. With nested set, the walk also enters the colour
// sections it changed; otherwise their content is left as it is.
void stroke_sections_normalise(zdoc_tag* doc, zitemtree* section, int cls, bool nested);
