// Curve conversions: cubic beziers into tangent-continuous chains of arcs
// and lines, and nearly straight arcs into lines. Conversions replace items
// in place in an item list; the replaced item is freed.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;

// The bridge rules of a document that curve conversion spreads over the
// pieces of a bezier: the automatic bridge width and count for a length, the
// automatic bridges of one item, and the generic type code that the outer
// pieces of a tack-bridge user type take (false when the type is no tack bridge).
// Filled by kernel/ruletypes (ruletypes_hooks_install, from kernel_hooks_install).
struct zcurve_bridge_hooks {
    float (*size_by_length)(const zdoc_tag* doc, float length);
    int (*count_by_length)(const zdoc_tag* doc, float length, bool arc);
    void (*item_auto)(zdoc_tag* doc, zitem* item);
    bool (*tack_bridge_generic)(zdoc_tag* doc, int16_t type, int16_t* generic);
};
extern zcurve_bridge_hooks curve_bridge_hooks;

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
// A bezier becomes a straight line item from its start to its end with its
// line, type, pointage and subtype (the bezier freed); other items stay.
void item_bezier_to_chord(zitem** item);
void itemlist_flat_arcs_to_lines(zitem* list);

struct zlineitem;
struct zbezier;

// Nearly straight arcs (within the tolerance) become lines, then the list is
// joined tangentially (type 1) with the same tolerance.
void itemlist_flatten_join(float tolerance, zitem* list);
// Splits arcs so that no piece turns more than pi - 0.005 and every piece
// stays on one side of the horizontal and of the vertical through its centre.
void itemlist_split_wide_arcs(zitem* list);
// itemlist_split_wide_arcs, then every arc of k > 1 whole quarter turns cut
// into k equal pieces.
void itemlist_split_arcs_quarter(zitem* list);
// Splits arcs (type code not 102) turning more than the limit and longer than
// the floor at their middles, pass after pass until none qualifies. At most
// 32 passes, and no more splitting once 100,000 pieces were added.
void itemlist_split_arcs_by_sweep_ex(float limit, float floor, zitem* list);
// The same with the floor 0.2 times the working offset distance of the
// interpreter state (its first offset parameter).
void itemlist_split_arcs_by_sweep(float limit, zitem* list);
// The bezier standing for a line/arc: header fields and ends copied, inner
// controls by arc_bezier_handles, or at 0.35 and 0.65 of a line.
void item_seg_to_bezier(const zlineitem* body, zbezier* out);
// One cubic standing for the whole chain, written into the bezier item (its
// header kept): the ends of the chain, the end handles of its first and last
// items stretched to the chain's length.
void chain_to_one_bezier(const zitem* chain, zitem* bezier);
