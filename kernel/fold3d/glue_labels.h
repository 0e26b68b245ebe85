// Labels and glue areas of a folded design. A label addresses one item of
// the flat design as text, "(path,line/100)", the path of its section below
// the design's root without a leading ":". Glue areas made from the
// design's glue sections are attached to the faces that hold them.
#pragma once

#include <cstddef>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zfolddesign;
struct zfold;
struct zgluearea;

// Writes the label of line `line` of `section` (below `root`) into out.
// False, with out empty, when the path is 256 characters or longer or the
// label does not fit cap.
bool fold_label_format(const zitemtree* root, const zitemtree* section, int line, char* out, size_t cap);
// The same for a section of a placed design (`root` its root): the path of
// the placing section below the flat design's root, `outer` (without a
// leading ":"), comes first.
bool fold_label_format_in(const char* outer, const zitemtree* root, const zitemtree* section, int line, char* out,
                          size_t cap);
// A plot-text item holding the label text.
zitem* label_item(const char* text);
// Among the folds touching the glue area's face, the longest (by span) when
// no other fold of the face is longer than 0.8 times it; else null.
zfold* glue_area_hinge_fold(zfolddesign* design, zgluearea* area);
// Gives each glue area of the chain the last face holding its interior
// point (and its hinge fold); areas no face holds are freed. The kept chain
// becomes the design's glue areas, the model notes the attachment and the
// glue mechanisms of every design of the workspace get their glue areas.
void glue_areas_attach(zdoc_tag* ws, zgluearea* chain, zfolddesign* design);
// Runs of short straight lines of one line type and equal length, joined end
// to start (a circle or arc drawn as a polygon), each become the one arc
// through the run's start, middle joint and end when every joint and line
// middle lies within tol of it. Lines longer than max_length, and runs that
// turn sharply (a dot product of 0.8 or less between neighbours, 0.97 or
// less for lines other than cuts), are left as they are.
void chain_lines_to_arcs(zitem** list, float tol, float max_length);
// Labels of the design lines under the five longest cut lines of the first
// face, arcs drawn as polygons taken whole (mapped back into the design by the inverse of xform), one label a
// design line, appended to the design's labels as text items.
void folddesign_labels_write(zdoc_tag* ws, zdoc_tag* doc, int32_t ignored, const ztransform_tag* xform,
                             zfolddesign* design);
