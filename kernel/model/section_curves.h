// Beziers of section trees converted into lines and arcs, section by
// section, keeping every other entry of a section where it stands.
#pragma once

struct zdoc_tag;
struct zitemtree;

// Rebuilds every section of the tree under the section node that holds
// beziers, from its lines, arcs and beziers converted to lines and arcs.
void section_tree_beziers_to_arcs(zdoc_tag* doc, zitemtree* section);
