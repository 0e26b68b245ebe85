// Stroke outlines of stroked groups: the lines of a group section that carry
// a stroke code and width become the closed outlines of their bands, each a
// section of its own, so that consumers of plain geometry see the drawn area.
// Works on item streams (a section item opens a section, a null item closes it).
#pragma once

#include <cstdint>

struct zitem;

constexpr int16_t STROKE_MARKER_TYPE = 98;   // split marker while a path is prepared
constexpr int16_t STROKE_OUTLINE_TYPE = 14;  // rule type of outline items

// Replaces the lines of every outermost stroked group of the stream (class
// 1000..1999, stroke code mod 10 in 1..9) by band outlines. A stroke code of
// 10 or more keeps the group and outlines a copy named with an S.
void section_items_join_chains(zitem** stream);
// Outlines one connected chain (consumed) at width w; the outlines are
// returned. The counters run on across the chains of one group.
zitem* stroke_chain_outline(float w, int code, int16_t cls, int* piece_counter, int* line_counter,
                            zitem* chain);
// Outlines one piece (consumed unless failed): a band-outline section
// stream, a dot, or nothing. *failed tells that the piece must be cut
// further (the piece is then left in *piece).
zitem* stroke_piece_outline(float w, int code, int16_t cls, int line, int piece_number, zitem** piece,
                            bool* failed);
// Joins the two offset sides with two caps of the style into one closed
// chain; null (everything freed) when the outline would be degenerate.
zitem* stroke_outline_close(int cap_style, zitem* left, zitem* right);
// The cap of a style on the straight line from p to q (consumed): 1 a half
// circle, 2 a square end of three lines, else the line itself.
zitem* stroke_cap_make(int cap_style, zitem* line);
// Whether two items of a chain (a earlier, seq_gap their distance in the
// chain) come within the tolerance of each other.
bool segs_come_close(const zitem* a, const zitem* b, int seq_gap, float tolerance);
// Removes single inner sections of the section opened by the item (with
// their closing null items); an inner class 1001..1999 passes to the outer.
void section_unwrap_single(zitem* section_item);
