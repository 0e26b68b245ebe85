// Contour and item-list utilities of the fold model: contour lists turned
// into loops, the test whether a chain passes an
// item's ends, a fold taken out of its chain, the quad contour of a band, and
// the class a section of the flat design takes when the fold preparation
// enters it.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zfold;
struct zface;
struct zfolddesign;
struct zcoord_tag;
struct zdoc_tag;
struct zretypescan;
struct zitemtree;
struct zroll;
struct zrollentry;

// Each contour's items become a loop of kind 2, turned clockwise first (a
// positive signed area is reversed); the contour records are released and
// the list cleared. Returns the loops in list order.
zloop* contours_to_loops(zcontour** list);
// 1 when some chain passes within 0.1 of the item's start or end point.
uint8_t chain_near_item_ends(const zitem* item, const zcontour* chains);
// Takes the fold out of the chain (linked by next) and clears its next.
void fold_unlink(zfold* fold, zfold** chain);
// Lines A1-A2 and B1-B2; kind 1 or 2 splits the second at its middle, kind 2
// or 3 the first. The outline A1, A2, B1, B2 drops its tiny items and, when
// its signed area is at least 0.001 x its length, is appended to the list as
// a new contour of class 0; otherwise it is freed.
void band_quad_contour(const zcoord_tag* a1, const zcoord_tag* a2, const zcoord_tag* b1, const zcoord_tag* b2,
                       int kind, zcontour** list);

// Turns a roll end for end when the face asks for it: when more than one fold
// of the design has the face as its first face, the last of them turns the
// roll when the cross product of its direction and the roll's direction is
// positive; otherwise the roll turns when the face is its first entry's face.
// Turning reverses the n entries, hands each entry the fold of the entry
// after it (the last gets none), negates the direction and exchanges the
// start and target points.
void face_strip_turn(const zface* face, zroll* strip, zrollentry* entries, int32_t n);

// Results of fold_item_retype.
constexpr int32_t RETYPE_NO_FOLD = 8;      // a print section: nothing in it folds
constexpr int32_t RETYPE_ARROWS = 0;       // an arrow section begins below the item
constexpr int32_t RETYPE_LABEL = 1;        // an "L" section coloured like its arrow section
constexpr int32_t RETYPE_KEPT = 1000;      // a section of a class below 1000, left as it is
constexpr int32_t RETYPE_ELSEWHERE = -1;   // not a child of an arrow section: left as it is

// One step of the fold preparation's walk, for the section item it enters
// (its class in `type`, the section name in a section item's name).
// Classes 24 and 25 become 8 (RETYPE_NO_FOLD); 908 and 909 become 0 and
// *recorded_level becomes the scan's level + 1 (RETYPE_ARROWS). Only at the
// recorded level, the children of an arrow section, does more happen: a
// section named with "L" takes the print colour (print_colour_index in doc)
// of the rule type of the scan's first item drawn in the colour source's
// rule types (green without a colour source or first item), and a placed
// design there is drawn at scale 0.712 (RETYPE_LABEL); a class below 1000 is
// left (RETYPE_KEPT); class 1000 takes the print colour of rule type 20 (the
// packed value 0xFF0000 without a colour source); a colour class, given or
// taken, becomes *reported_type, the colour the arrows are drawn in, and is
// returned. Elsewhere RETYPE_ELSEWHERE. A full colour table leaves "UILSPA".
int32_t fold_item_retype(zdoc_tag* doc, zdoc_tag* colours, zitem* item, const zretypescan* scan,
                         int32_t* recorded_level, int32_t* reported_type);
// The chain (beziers made arcs, every item code 14) is replaced by the
// closed outline of the band of the width around it: its offset by +w/2,
// a line across, its offset by -w/2 turned round and a line back. Without
// both offsets the chain is left empty.
void chain_band_outline(float width, zitem** chain);
// The listed faces outweigh their neighbours: half the sum of their signed
// outline areas exceeds the summed areas of the other faces a fold joins to
// them, and those faces number at most half the list (count / 2, whole).
bool faces_outweigh_neighbours(const zfolddesign* design, zface* const* faces, int32_t count);
// For every source design of the workspace's fold model: every face is
// prepared for meshing (outline cleaned, holes and inner lines found, many
// inner chains kept), then a face without further items (outline2) gets a
// copy of its outline as those, unless two consecutive outline items lie
// more than 0.01 apart; a face without an outline keeps none.
void face_extra_items_init(zdoc_tag* doc);
// A new section of the section's lines and beziers (fold-line filter): the
// fold lines longer than 0.015 with gaps cut at their bridges, beziers made
// arcs and circles halved. Every other line longer than 1 (straight or of
// radius above 4) that starts or ends within 0.015 of a fold line's end is
// trimmed to that end, and tiny items are dropped. Null for an empty section.
zitemtree* fold_lines_section(zdoc_tag* doc, zitemtree* section);
// Arcs of the items with radius below 50 become their chords (in place);
// copies of the notch-rule items whose pointage is not 2 (type 8 for a
// negative-angle rule, else 2) are followed into chains at the angle and
// tolerance. A chain passing within 0.01 of an end of a listed contour, more
// than a margin (0.02, after nine passes 0.5) from its own ends, is split
// there, at most 29 passes. The chains are appended to the contour list,
// which is returned.
zcontour* fold_chains_split_at_ends(zdoc_tag* doc, zitem* items, float angle, float tolerance,
                                    zcontour** contours);
// The crossings of the two sections (at most 10, within 0.01) ordered along
// the chain: 1 with none, 0 with one. Otherwise the other chain's part from
// the first crossing to the last, or with use_gap the part that leaves out
// the largest gap between consecutive crossings, is tested: 1 when a start
// of its items lies outside the section (use_gap) or more than 0.01 from
// the chain (without).
uint8_t contour_crossings_inside(const zitem* chain, zitemtree* section, bool use_gap, const zitem* other,
                                 zitemtree* other_section);
