// Gap-closing lines between the fold and outline lines of a design, for the
// fold model, and the copies of the top-level design lines they are found in.
#pragma once

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

// Copies of the line, arc and bezier items of the sub-sections of class 0 to
// 2 at lines below 10200 of the root: with cut_only those of rule types 1
// and 19, else those of types 1 to 9, 13, 15, 16, 223, 224 and 251 to 256.
// One tree numbered with an automatic step; null when nothing was copied.
zitemtree* doc_collect_top_items(zdoc_tag* doc, bool cut_only);

// The lines, arcs and beziers of the design (classes 0 to 2 and from 1000)
// that pass the standard filter, scanned from the root into one tree: with
// cut_only those of rule type 1, else types 1 to 9, 13, 15, 16, 223, 224 and
// 251 to 256. Null when there are none.
zitemtree* design_items_tree(zdoc_tag* doc, bool cut_only);

// The lines, arcs and beziers of the design under the filter the class and
// rule type texts make, scanned from the root into one tree. Null when
// there are none.
zitemtree* design_items_tree_filtered(zdoc_tag* doc, const char* class_text, const char* type_text);

// The straight lines that close the gaps up to the tolerance between the
// document's fold and outline lines (those under the filter, or all when it
// is null), double lines removed, as one chain in line order; null when
// there is no gap to close.
zitem* fold_gap_lines_collect(zdoc_tag* doc, const zseldata* filter, float gap);
