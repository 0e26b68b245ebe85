// Curve conversions: cubic beziers into tangent-continuous chains of arcs
// and lines, and nearly straight arcs into lines. Conversions replace items
// in place in an item list; the replaced item is freed.
#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"

struct zitem;
struct zdoc_tag;

// Every bezier of the list replaced by its arc pieces at tolerance 0.0635
// (with the flag, 0.0635 * chord / 6 for a chord below 6, at least 0.01).
void itemlist_beziers_to_arcs_ex(zdoc_tag* doc, bool flag, zitem** head);
void itemlist_beziers_to_arcs(zdoc_tag* doc, zitem** head);
// A new list of arc and line items standing for one cubic within the
// tolerance. A non-zero bridge mode (with a document) spreads bridges evenly
// over the pieces: the mode's count when positive, the document's automatic
// count for the length when bit 15 is set.
zitem* bezier_to_arcs(zdoc_tag* doc, float tolerance, int16_t bridge_mode, int16_t pointage, int16_t type,
                      uint8_t subtype, const zcoord_tag* p0, const zcoord_tag* p1,
                      const zcoord_tag* p2, const zcoord_tag* p3);
// A nearly straight arc becomes a line.
void item_flat_arc_to_line(zitem* item);
void itemlist_flat_arcs_to_lines(zitem* list);
