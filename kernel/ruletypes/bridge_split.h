// Gap splits and the cells form of bridged rules. A bridge or nick of a new
// width added with the SPLIT option needs a line of its own: these routines
// find where to cut the rule so that the new gap's line leaves room around
// its neighbours. The workspace writer of older formats stores rules with
// freely placed bridges as plain pieces and evenly bridged cells.
#pragma once

struct zitem;
struct zgeomline_tag;
struct zcoord_tag;

// The bridge (1-based) whose centre point is nearest to p and that point;
// 0 for none.
int bridge_nearest(const zitem* line, const zcoord_tag* p, zcoord_tag* centre);
// The same over the nick positions.
int nick_nearest(const zitem* line, const zcoord_tag* p, zcoord_tag* nick);
// With a, b, c the distances along the segment of the feet of p, q and r:
// |b - c| > |b - a|.
bool seg_farther_along(const zgeomline_tag* seg, const zcoord_tag* p, const zcoord_tag* q,
                       const zcoord_tag* r);
// The stretch of rule around p between the nearest bridge and its neighbour
// on p's side: 1 (only a start found: the nearest bridge's end), 2 (only an
// end: the nearest bridge's start), 3 (both), 0 without bridges. A side not
// found leaves its output untouched.
int bridge_piece_around(const zitem* line, const zcoord_tag* p, zcoord_tag* start, zcoord_tag* end);
int nick_piece_around(const zitem* line, const zcoord_tag* p, zcoord_tag* start, zcoord_tag* end);
// Cut points for a new bridge (nick) of the width at p: 0 no split needed,
// -1 no room, 1/2/3 a (before the new gap), b (after it) or both placed.
int bridge_split_points(const zitem* line, const zcoord_tag* p, float width, zcoord_tag* a,
                        zcoord_tag* b);
int nick_split_points(const zitem* line, const zcoord_tag* p, float width, zcoord_tag* a,
                      zcoord_tag* b);
// The cut points around the new gap within the stretch start..end of the
// given code; which is 1 for a bridge, 2 for a nick.
int gap_split_points(const zitem* line, const zcoord_tag* p, float width, const zcoord_tag* start,
                     const zcoord_tag* end, int code, int which, zcoord_tag* a, zcoord_tag* b);
// Keeps a cut point between low and high off the gaps of the other kind;
// the code becomes -1 when no place is left.
void gap_cut_point_clear(const zitem* line, const zcoord_tag* low, const zcoord_tag* high, int which,
                         zcoord_tag* cut, int* code);
// The cells form: plain pieces (type code type) and copies of the line with
// evenly spaced bridges, each cell centred on its bridges; with join, cells
// of equal width that meet are merged; with end_check a line of at most two
// bridges sitting at its ends stays whole.
zitem* bridge_cells_split(const zitem* line, int type, bool join, bool end_check);
