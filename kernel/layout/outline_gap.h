// The vertical distance between two outlines: how far the lower one could
// move up before it touches the upper one, optionally keeping the clearances
// that a layout asks for between rule types.

#ifndef KVD_KERNEL_GEOM_OUTLINE_GAP_H
#define KVD_KERNEL_GEOM_OUTLINE_GAP_H

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemtree;
struct zscandata;
struct zitem;

// One line or arc of an outline as the gap walk sees it: its segment (running
// left to right), its rule type and its x range.
struct zgapseg {
    zgeomline_tag seg;
    int16_t type;
    float xmin;
    float xmax;
};

// The next line or arc item of the scan whose end lies to the right of its
// start; null when the scan has ended (the scan is then released). Items
// passed over that the caller would own are freed; the item handed out is
// the caller's when the scan copies items.
zitem* scan_next_rising_seg(zscandata** scan);

// The vertical gap at x from the lower segment up to the upper one: the upper
// segment's lowest y at x less the lower segment's highest y there.
double vertical_gap_at_x(const zgapseg& lower, const zgapseg& upper, double x);

// The x at which the vertical gap between two arcs is extremal: the point
// dividing their centres in the ratio of their signed radii (positive on the
// upper half of the circle), the centres' midpoint when the signed radii
// differ by 0.005 or less.
double vertical_gap_arcs(const zgapseg& lower, const zgapseg& upper, double x_probe);

// The smallest vertical distance from the lower operand up to the upper one.
// Each operand is a section node (its rising line and arc items, scanned at
// tolerance 0.005 without a transform) or an item node (its one item). With
// the clearance flag the clearance that the document's layout keeps between
// the two items' rule types is taken off each gap, and 25.4 off the estimate
// from the operands' extents that is the result when their x ranges do not
// overlap or nothing could be compared.
double outlines_vertical_gap(zdoc_tag* doc, zitemtree* lower, zitemtree* upper, bool clearance);

#endif
