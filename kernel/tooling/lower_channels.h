// Lower stripping board channels: measuring the gap between two contours (a
// stripping block and the board edge or a stripping hole) from a histogram of
// the distances of points along one to the other, so that a tool of that
// width can cut a channel along their shared run.
#pragma once

#include <cstdint>

struct zitem;
struct zcontour;
struct zdoc_tag;
struct zoutoptions;

// Distinct distances a histogram holds.
constexpr int DIST_HISTOGRAM_MAX = 50;
// Gaps wider than this are no channel.
constexpr float CHANNEL_GAP_MAX = 8.0f;

// Counts the distance in the histogram (values ascending, values within
// 0.005 one value). With far, a distance above 8 is ignored. When all 50
// slots are taken, a new value counts to the nearest one.
void dist_histogram_add(float distance, bool far, float* values, int16_t* counts, int* count);
// The most frequent distance from points along chain a (the first start, every
// item's middle and end, its quarter points when it is longer than 15) to the
// nearest line or arc of chain b. True when the gap is usable: some distance
// was counted, the largest is at most 8 and the spread at most 8.
bool chain_gap_width(const zitem* a, const zitem* b, bool far, float* width);

// Gives the code (as rule type) to the pieces of chain b that run along chain
// a: an item of b whose carrier holds both ends of an item of a within the
// tolerance takes the code whole when both are straight; otherwise b's item
// is split at the ends of the stretch that a's item covers on it and the
// middle piece takes the code. Tangent neighbours of b are merged afterwards.
void chain_mark_along(const zitem* a, zitem* b, float tolerance, int16_t code);
// The runs of chain b (connected items of one code, only when b has at least
// five items) that lie along a run of chain a take the code: the run of a
// nearest to both ends of b's run must pass within twice the tolerance of its
// middle, and still so when a long run of a, not marked 216, is shortened by
// a quarter (at most three tolerances) at each end. Chain b is rebuilt from
// its runs with tangent neighbours merged.
void chain_mark_near_runs(const zitem* a, zitem** b, float tolerance, int16_t code);
// The subtype of the first tool class of the options that cuts type 179
// alone and whose width is within 0.01 of the width (0 when the class names
// no subtype); -1 when there is none.
int tool_class_for_width(zdoc_tag* doc, const zoutoptions* options, float width);
// The channels of the lower stripping board. Where the longest stripping
// block (184) runs along the board edge (175) at a gap that a tool class cuts,
// the edge's run along the blocks becomes channel contours of type 179 (the
// tool's subtype) lying half the width inside the edge and lengthened by 0.35
// of the width at both ends; blocks and edge get leads at the channel's ends
// and keep the contact pieces as 215. A stripping hole (176) within 8 of
// blocks that share a run with it becomes a channel shrunk by half the
// width; a block whose shared run with a hole is very short is dropped.
// Contour types are taken from their chains' first items.
void lower_board_channels(zdoc_tag* doc, const zoutoptions* options, zcontour** list);
// Unlinks the contour of the type whose chain is longest (null when none).
zcontour* contourlist_take_longest(int16_t type, zcontour** list);
// Re-links a closed chain to start at its longest item of the type among
// those that follow an item of another type; an open chain stays as it is.
void chain_rotate_to_longest_run(int16_t type, zitem** chain);
// Every contour whose chain starts with items of the mark type is re-linked
// to start at its first item of another type.
void contours_rotate_past_mark(int16_t mark, zcontour* list);
// Inserts a straight lead of the length wherever an item of the code and one
// of another code follow each other (the last item followed by the first):
// before the uncoded item, along its start direction, with the coded item cut
// back to the lead's start; or after the uncoded item, along its end
// direction, with the coded item cut at the lead's end. A lead takes the
// uncoded item's attributes.
void chain_mark_transitions_lead(float lead, zitem** chain, int16_t code);
// On the board edge (a closed chain whose items along the blocks carry 216),
// the run of other items (215 counting as 175) that reaches lowest is kept;
// every item from that run's end round to its start is marked 216. A chain
// with no 216 item is left as it is.
void board_edge_mark_rest(zitem* edge);
