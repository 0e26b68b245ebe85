// Report cell text fitting: after a report page is evaluated every value
// is fitted into the table cell around its text. The cell is found from the
// page's lines and neighbouring texts by four rays from the text's anchor;
// the value is wrapped into lines joined by "{nl}", cut short with "*" when
// it still does not fit, and moved to stay inside the cell.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zplottext;

constexpr int REPORT_REF_NUMBER_MAX = 255;   // characters of a reference's number part

// Fits every text that a reference of the list names ("(path,line/100)",
// the path relative to the page). Returns the last text re-placed (an item
// of the page), or null. No message code is left set.
zitem* report_cells_fit(zdoc_tag* doc, zitemtree* page, const zitem* refs);

// 1 when the text starts with "(" and names an existing item below the base:
// *ref is its section and *item a copy (the caller's). 0 otherwise, with any
// message code cleared; a number part over 255 characters names nothing.
int report_ref_parse(const zitemref* base, const char* text, zitemref* ref, zitem** item);

// Wraps the displayed text into the cell (width, height): lines at most
// 0.997 width - 0.2 h wide joined by "{nl}", as many as the height allows
// (height + 0.66 h); a text cut short ends in "*". Returns 1 when the text
// was rewritten and should be re-placed, 0 when it is empty or not even one
// line fits (the text is then unchanged).
int report_text_wrap(zdoc_tag* doc, float width, float height, zplottext* text);

// For each of the four rays (from one point) that the line item crosses,
// dist[k] becomes the distance to the crossing along the ray when smaller.
void report_ray_hits(const zgeomline_tag rays[4], const zitem* line, float dist[4]);
