// The one body of the edits that act on the items a command names, or on
// every one-up of a layout at once: DELete and DL with GROUP, GRAIN, GROUP,
// SIDE and TRAnsform. The items are taken out, transformed or regrouped and
// put back; SIDE also turns a layout's tool variables and rubber pieces over.
#pragma once

struct zdoc_tag;
struct zview_tag;
struct zitem;

constexpr int LAYOUT_EDIT_DELETE = 70;
constexpr int LAYOUT_EDIT_DL = 79;
constexpr int LAYOUT_EDIT_GRAIN = 131;
constexpr int LAYOUT_EDIT_GROUP = 132;
constexpr int LAYOUT_EDIT_SIDE = 330;
constexpr int LAYOUT_EDIT_TRANSFORM = 349;

// Applies the command (one of the numbers above) to the document. SIDE
// mirrors, and GRAIN turns by a quarter turn (+90 degrees with ROTate of 0
// or more, or without ROTate a first value of at most 1.5; else -90), every
// top-level entry at lines 100 to 10100 whose class is neither 11 nor 13;
// a layout's mirrored sheet is moved back to the origin, its one-ups' flip
// variables toggled and its rubber pieces turned end for end. The other
// commands work on the positional item references in the section the
// options name: DELete and DL take them out, TRAnsform puts transformed
// copies back, GROUP gathers them into one section at the view's next line
// (CLAss, SNAme). Codes of the option readers and the look-ups stop the
// edit; the view's position is restored.
void layout_apply_edit(zdoc_tag* doc, zview_tag* view, int command);

// The rubber pieces of a layout ("R..." sections of class 1000 two levels
// below "RUBBER" and "RCOVER") turned end for end, appended from line 29900.
void rubber_pieces_reverse(zdoc_tag* doc);
