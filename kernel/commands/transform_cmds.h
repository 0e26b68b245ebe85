// Transform commands: TRAnsform moves, turns, scales or mirrors items where
// they stand without changing their line numbers (with a window, a lasso or a
// pick point only what lies inside, stretching lines that cross the border);
// TRANSPT moves single ends of named lines; ORIgin maps the current section
// so that a given place becomes the origin.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/model/itemref.h"

struct zitemtree;

// The work of the in-place transform.
struct zinplace {
    ztransform_tag transform;
    zitemref source;            // the section worked on
    bool window;                // only what lies inside the box or lasso moves
    bool lasso;                 // the inside test uses the lasso section
    zsize_tag box;              // xmin, xmax, ymin, ymax
    zitemtree* lasso_section;
    bool all_levels;            // whole sections and includes may be transformed regardless of the filter
    int changed;                // results: items changed
    int sections;               // sections (and placements) transformed
};

// Transforms what the global item filter selects below the source, writing
// each changed item back at its own line once the scan has left its section.
// "UISWRT" for a source inside placed designs that cannot be changed as a
// whole; "UWSLEV" past 50 levels.
void items_transform_in_place(zinplace* work);

// The section named by LASSO (a relative path is retried from the parent);
// "WILNON" when it holds nothing.
zitemtree* lasso_section_get();

void transform_cmd();
void transpt_cmd();
void origin_cmd();
// Maps the current section of the document (all levels) by the transform.
void origin_apply(zdoc_tag* doc, const ztransform_tag& transform);
