// New line and arc items of the drawing commands: their attributes and bridges
// from the current command's options, their insertion as new lines after the
// view's current line, and the room check that runs before anything is made.

#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zview_tag;

// Option keywords read by the drawing statements.
constexpr int KW_ARC = 4;
constexpr int KW_AT = 6;
constexpr int KW_BLEND = 10;
constexpr int KW_BRIDGE = 15;
constexpr int KW_BY = 22;
constexpr int KW_BYX = 25;
constexpr int KW_BYY = 26;
constexpr int KW_CENTER = 28;
constexpr int KW_CENTERX = 30;
constexpr int KW_CENTERY = 31;
constexpr int KW_CIRCLE = 36;
constexpr int KW_CONSTRUCT = 45;
constexpr int KW_CONTROL1 = 47;
constexpr int KW_CONTROL2 = 48;
constexpr int KW_CORNERS = 51;
constexpr int KW_CP = 54;
constexpr int KW_CS = 55;
constexpr int KW_DIAMETER = 73;
constexpr int KW_FCC = 104;
constexpr int KW_FCN = 106;
constexpr int KW_FINISH = 111;
constexpr int KW_FROM = 119;
constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;
constexpr int KW_KEEP = 143;
constexpr int KW_LEFT = 148;
constexpr int KW_LENGTH = 150;
constexpr int KW_LONG = 158;
constexpr int KW_MOVE = 168;
constexpr int KW_NEAR = 169;
constexpr int KW_OFFSET = 179;
constexpr int KW_OFFSET2 = 180;
constexpr int KW_POINTAGE = 200;
constexpr int KW_RADIUS = 209;
constexpr int KW_RELAX = 214;
constexpr int KW_REVERSE = 216;
constexpr int KW_RIGHT = 218;
constexpr int KW_SC = 222;
constexpr int KW_SUBTYPE = 246;
constexpr int KW_TCC = 251;
constexpr int KW_TCN = 252;
constexpr int KW_THROARC = 259;
constexpr int KW_THROUGH = 260;
constexpr int KW_TIMES = 263;
constexpr int KW_TO = 264;
constexpr int KW_TO2 = 265;
constexpr int KW_TOLINE = 266;
constexpr int KW_TOX = 269;
constexpr int KW_TOY = 270;
constexpr int KW_TYPE = 275;
constexpr int KW_WIDTH = 285;
constexpr int KW_POSITIONAL = 290;

// The current document and view; "UWSCUR" and false when either is missing.
bool current_doc_view(zdoc_tag** doc, zview_tag** view);

// The point of keyword k in units of factor f; "UIDMIS" and false when k is
// not given, false when the point leaves a message code set.
bool opt_point_required(int k, float f, zcoord_tag* p);

// A copy of the item at the line of the first positional value, in the
// section of the first positional text; "UIDMIS" without a positional value.
// Null with the code set when there is none (writable as opt_get_line_node).
zitem* positional_line_node(bool writable, zitemref* ref);

// Text number of the first text of keyword k, 0 when it has none or is not given.
int opt_text_or_none(int k);
// Number of values / texts of keyword k, 0 when it is not given (the counts
// of a keyword not given are left from an earlier command).
int opt_values_given(int k);
int opt_texts_given(int k);

// Rule type and pointage from the document's defaults (1 and 2 without a
// document), subtype and flag byte 0, no bridge pattern; then TYPe, SUBTYPE
// (its low byte) and POIntage override them. Option codes are left set.
void item_attrs_from_options(const zdoc_tag* doc, zitem* item);

// Bridges of a new line or arc: without BRIdge and WIDth the automatic ones;
// otherwise an even pattern of the count of BRIdge (a negative value is a
// minimum on the count by length) and the width of WIDth ("UIDINV" below
// 0.005) or by length.
void line_bridges_from_options(zdoc_tag* doc, zitem* item);

// "UILSPA" unless count new lines fit after the view's current line
// (nothing to check with ITEMREF).
void lines_room_check(int count);

// "UILMOV" when BRIdge, WIDth or TYPe is given with MOVe.
void move_options_check();

// The segment as a new line or arc with the options' attributes and bridges,
// inserted as a new line and noted for undo.
void seg_item_add(const zgeomline_tag* seg);

// A straight line from start to end with the options' attributes, inserted as
// a new line with its bridges and noted for undo.
void line_item_add(const zcoord_tag* start, const zcoord_tag* end);

// An arc from start to end about the centre: equal ends give a full circle
// (sweep direction x 2 pi) with the full flag, else a sweep of 0; other ends
// the angle in [0, 2 pi), less 2 pi for a clockwise or an undecided direction
// past a half turn. Inserted as line_item_add does; bridges only when asked.
void arc_item_add(const zcoord_tag* start, const zcoord_tag* end, const zcoord_tag* centre,
                  float radius, float direction, bool full, bool bridges);

// The segment arc_item_add would make.
void arc_seg_make(const zcoord_tag* start, const zcoord_tag* end, const zcoord_tag* centre,
                  float radius, float direction, bool full, zgeomline_tag* seg);
