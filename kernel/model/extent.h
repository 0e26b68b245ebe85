// Extents that need the workspace model: a section node's extent grown by its
// stroke width, and an item's extent with its text measured in the
// document's font. Box operations, item extents and hit tests are geometry
// (kernel/geom/extent.h, included here for the callers of both).
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/extent.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;

// Extent of a section node grown by its stroke width when the outline is
// stroked and the section does not place another design.
void node_extent_stroked(const zitemtree* node, zsize_tag* out);
// Extent by kind. With a document, a text is first measured in its font
// (its width and height rewritten); null leaves texts as measured.
void item_extent_ex(zdoc_tag* doc, zitem* item, bool full, zsize_tag* out);
