// HPGL import: a plot read into named group sections (H1, H2, ...) of the
// document's import tree, its pens and line types recorded as the attribute
// records of "HPGL.", and, when asked, arranged as the overlays of a layout.

#pragma once

struct zdoc_tag;
struct zitemtree;
struct zhpglgroup;
struct iofnptrs;

// Imports the plot of the document's file (or of the reading functions).
// The status is the message code; a failed read adds nothing.
void hpgl_import(zdoc_tag* doc, const iofnptrs* fns, bool flat, bool arrange);
void hpgl_attrs_write(zdoc_tag* doc, const zhpglgroup* groups);
// Builds the layout of overlays from the group sections below root into
// *layout (a new root); the group sections it places are taken out of root.
void hpgl_layout_build(zdoc_tag* doc, zitemtree* root, int count, zitemtree** layout, const char* prefix);
// Drops leading blanks and collapses runs of blanks to one (at most 34
// characters are kept).
void text_collapse_blanks(char* text);
