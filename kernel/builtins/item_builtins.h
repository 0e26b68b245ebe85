// Item property builtins: one property of one item of the current document
// (end points, directions, radius, length, text placement, dimension value,
// kind name, handle and nick points, the extreme point in a direction), and
// the nick tally of the whole design read by NTHNICKN and NTHNICKW.

#pragma once

#include <cstdint>

#include "kernel/builtins/builtin_services.h"

struct zdoc_tag;

// The properties that take one item operand and push one result: AT, FINish,
// STArt, END, CENter, CENtre, RADius, LENgth, WIDth, BRIdges, CONTROL1,
// CONTROL2, POIntage, SUBTYPE, TYPe, IMAGETYPE, ORIent, SLAnt, SIZe,
// POSition, VALue, EXPAND, WSCALE and MIDPT, by builtin number. A wrong
// kind sets "UILDAT" (geometry) or "UILTXT" (texts and dimensions), a
// straight segment asked for an arc property "UILARC"; nothing is pushed then.
void builtin_item_property(int number);
// ITEMEXISTs: 1 for an item at the operand, else 0 with the code cleared.
void builtin_itemexists(int number);
// ITEMTYPE: the kind's name ("ARC", "LINE", "SECTION", ...), an empty text
// when the operand names no item (code cleared).
void builtin_itemtype(int number);
// JUStify: the words of a text's justification ("TOP LEFT" .. "BOTTOM RIGHT").
void builtin_justify(int number);
// HANDLEPT (item operand, n): handle point n (1..9) of a section, text,
// dimension, picture or file window; "UIDINV" otherwise. Every failure
// pushes (0,0).
void builtin_handlept(int number);
// NICKPOS (item operand, n): the point of the n-th nick of a line.
void builtin_nickpos(int number);
// RADIAL (item operand, q): the point of a bezier, arc or circle farthest in
// the direction q x 90 degrees.
void builtin_radial(int number);
// NTHNICKN (n) and NTHNICKW (n): the count or the width of the n-th entry of
// the nick tally; "UIDVAL" and 0 for n out of range.
void builtin_nthnick(int number);

// The nick tally of a document: the distinct nick widths of its cutting
// rules (ascending, at most VALUE_TALLY_MAX) with the number of nicks of
// each, scanned from the document's current position. The two halves of a
// nick across a joint count once.
void nick_width_tally(zdoc_tag* doc, float* widths, int32_t* counts, int* count);
