// Sheet and tool sections of a layout: ":SHEET" with its sub-sections "EDGE"
// and "USABLE", the tool sections ":DIE", ":FSTRIP", ":MSTRIP", ":GUILL" and
// ":VARNISH"; their sizes, the trim margins, the building of the sheet from
// the sheet variables, and the sheet transform that puts a workspace's sheet
// edge at x = 0 (mirrored for a back-side layout).

#pragma once

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;

// Rebuilds ":SHEET" from "LAY.SHT1.SIZEX", "SIZEY", "LEFT", "RIGHT", "TOP"
// and "BOTTOM" (times the unit factor): the edge rectangle of line type 98 in
// "EDGE" at 100, the usable rectangle of line type 97 in "USABLE" at 200.
// Nothing (and a clear message code) without ":SHEET".
void sheet_build(zdoc_tag* doc);
// Width and height of the ":SHEET" extent; 1 when the section exists, else 0
// with zeros.
int sheet_size_get(zdoc_tag* doc, float* width, float* length);
// The shown quantity layout's sheet with several quantities, else as
// sheet_size_get.
int sheet_size_for_layout(zdoc_tag* doc, float* width, float* length);
// -1 for a document that is not a layout; else as sheet_size_get, 1 when the
// width is not 0.
int sheet_size_query(zdoc_tag* doc, float* width, float* length);
// Distances of the ":SHEET:USABLE" box inside the ":SHEET" box (left and
// right exchanged for "SIDE" 1 or more); -1 for a document that is not a
// layout, 0 without ":SHEET", else 1.
int sheet_trim_margins(zdoc_tag* doc, float* left, float* right, float* bottom, float* top);
// The transform from the workspace to its sheet corner; 1 when the document
// has ":SHEET".
int sheet_transform(zdoc_tag* doc, ztransform_tag* out);
// Size of tool section 1..5 across ('X') or along, less twice the laser
// expansion when the tool is cut by laser.
float tool_section_size(int tool, char axis);
// Extent of the items of a section of the current document whose type codes
// lie in the range text; all zeros when empty or missing.
void section_extent_by_types(const char* path, const char* types, zsize_tag* box);
