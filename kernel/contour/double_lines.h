// Double-line deletion for whole documents and item lists: consecutive
// tangent pieces of a rule become one item, then the double-line pass removes
// rules drawn twice and overlapping pieces. Only cutting and creasing rule
// types are touched.
#pragma once

#include <vector>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

// Joins the tangent runs of every section of the document, then removes the
// double lines of the root section against itself at the tolerance.
void double_lines_delete(zdoc_tag* doc, float tolerance);
// Removes double and overlapping items of the list; the survivors stay in
// line order. An empty list is left alone.
void chain_dedupe_all(float tolerance, zitem** list);
// The selection of the deletion: section classes 0..2 and 1000 on, the
// cutting and creasing rule types (the caller resets the filter).
void double_lines_filter_make(zdoc_tag* doc, zseldata* filter);
// Joins runs of consecutive tangent line and arc items in every section
// below the root whose first item the filter accepts.
void tangent_runs_join(zdoc_tag* doc, zitemtree* root, const zseldata* filter);
// Joins one run of leaves (consecutive entries of a section) when tangent
// pieces merge; true when the run got shorter and was written back.
bool tangent_run_record(zdoc_tag* doc, zitemtree* section, const std::vector<zitemtree*>& run);
