// The automatic dimensioning stage of the DIMension command: it consumes the
// geometry of a processed scan, registers the coordinates, covered spans,
// arcs and oblique lines of the design, and when the outermost section
// closes emits dimension items: one radius dimension for each group of equal
// arcs and chains of horizontal and vertical distance dimensions (the
// coordinates a chain passes over tied to their best partners), each placed
// where its line and text meet nothing already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "kernel/core/geom_types.h"

struct zchainnode;
struct zdoc_tag;
struct zitem;

// A position along the other axis on one coordinate; covered tells that the
// stretch up to the next position is drawn.
struct zcoordpos {
    float at;
    uint8_t covered;
};

// One coordinate of a direction: vertical features for the x list,
// horizontal ones for the y list.
struct zcoordentry {
    float coord;
    float covered_length;
    int32_t count;
    std::vector<zcoordpos> positions;   // sorted, positions within 0.005 are one
};

struct zautodimarc {
    zgeomline_tag seg;
    zsize_tag box;
    int16_t cls;      // 0 fillet, 1 and 2 whole half degrees, 3 and 4 centre by direction, 5 hole or long arc
};

// An oblique line for the collision tests. Its angle in degrees is taken
// from the x axis when its box is not taller than wide, else from the y
// axis (0 to 90 either way); whole_angle tells that it lies on whole half
// degrees.
struct zautodimline {
    zcoord_tag a, b;
    zsize_tag box;
    float angle;
    uint8_t whole_angle;
};

// The boxes of one placed dimension.
struct zautodimplaced {
    zsize_tag line;
    zsize_tag text;
};

// Placed dimensions grouped by nearness; the box holds every member's boxes,
// so a box that misses it misses all of them.
struct zautodimbucket {
    zsize_tag box;
    std::vector<uint32_t> members;      // indices into zautodim::placed
};

// The stage record.
struct zautodim {
    std::vector<zcoordentry> xs;        // x coordinates with positions along y
    std::vector<zcoordentry> ys;        // y coordinates with positions along x
    std::vector<zautodimline> obliques;
    std::vector<zautodimarc> arcs;
    std::vector<zautodimplaced> placed;
    std::vector<zautodimbucket> buckets;
    zitem* out;                         // dimension items made, in placement order
    zitem* out_tail;
    // Running segments: previous, current and incoming, with the tangency of
    // the joints prev|cur and cur|incoming.
    int32_t segments;
    int16_t depth;
    zgeomline_tag prev, cur, incoming;
    uint8_t prev_start_tangent;         // joint before prev
    uint8_t prev_tangent_end;           // joint before cur
    uint8_t cur_tangent_end;            // joint after cur
    int32_t horizontal, vertical, arc_count;
    float text_size;                    // H
    float spacing;                      // S = 2.2 H
    int16_t font;
    float unit;
    uint8_t fixed;                      // EXTend gave a position
    zcoord_tag fixed_at;
    uint8_t window;                     // a kernel window was in force at the start:
    zsize_tag window_box;               // only what lies inside it is registered
    uint8_t arcs_dominate;
    uint8_t finished;
    zdoc_tag* doc;
};

// Makes the record when the scan begins (dimension settings from the
// document's defaults, the EXTend point of the command).
void autodim_init(zdoc_tag* doc, zchainnode* stage);
// One item through the stage; nothing is passed on until the outermost
// section closes, when the dimension items go out.
void autodim_stage_item(zdoc_tag* doc, zchainnode* stage, zitem* item);
void autodim_free(zchainnode* stage);

// How round a distance (mm) reads in the document's unit: metric 25 for a
// multiple of 10, 20 of 5, 15 whole, 8 half, 6 quarter, else 0; inch: 4 for
// each halving of a whole number of 64ths, else 1 for whole thousandths.
int dim_value_roundness(float value, float unit);

// Registration, open for tests: a position, a covered stretch.
void coordspan_insert(std::vector<zcoordentry>* list, float coord, float at);
void coordspan_add(std::vector<zcoordentry>* list, float coord, float a, float b);
// Files an oblique straight segment: its ends go into both coordinate lists
// (not an end whose joint is tangent) and its record into the oblique list.
void autodim_oblique(zautodim* rec, const zgeomline_tag& seg, bool start_tangent, bool end_tangent);
// Files a placed dimension into the first bucket that it enlarges by less
// than (40 S / (count + 2))^2 in area, else into a new bucket.
void autodim_place(zautodim* rec, const zautodimplaced& dim);
// True when one of the dimension's boxes overlaps a box of a placed one.
bool autodim_hits_placed(const zautodim* rec, const zautodimplaced& dim);
// Places the dimensions of what was registered; the items go to rec->out.
void autodim_finish(zautodim* rec);

// The dimensions made in one direction, for the chain rules: which pairs
// are dimensioned, and how many dimensions span each coordinate.
struct zautodimmade {
    std::set<std::pair<float, float>> pairs;   // (smaller, larger) coordinate
    std::vector<float> lows, highs;            // sorted ends of the dimensions
};

// Registers a straight segment: a horizontal one as a stretch of its y and a
// vertical one as a stretch of its x (counted), each end that is not a
// tangent joint as a position of the other coordinate; an oblique one as an
// oblique line with its ends.
void autodim_straight(zautodim* r, const zgeomline_tag& g, bool start_tangent, bool end_tangent);
// Registers the arc `cur` with the tangency of its joints; a fillet extends
// the straights on its tangent sides to the apex of its end tangents.
void autodim_arc(zautodim* r, bool start_tangent, bool end_tangent);
// Takes the next segment of the stream: the current arc is registered once
// its neighbours are known, a straight one step later.
void autodim_line(zautodim* r, const zgeomline_tag& seg);
// Whether the box crosses a covered stretch of a coordinate of either list
// (a feature the dimensions must not run over).
bool autodim_hits_spans(const zautodim* r, const zsize_tag& box);
// Whether the box meets an arc of the design (its polygon of 64 steps),
// the arc `skip` (a radius dimension's own) left out.
bool autodim_hits_arcs(const zautodim* r, const zsize_tag& box, const zgeomline_tag* skip);
// Whether the box meets an oblique line of the design.
bool autodim_hits_lines(const zautodim* r, const zsize_tag& box);
// Whether a dimension's line or text box meets a placed dimension, a
// covered stretch, an oblique line or an arc (own_arc left out).
bool autodim_collides(const zautodim* r, const zautodimplaced& d, const zgeomline_tag* own_arc);
// A radius dimension on the arc: tried at the middle (at nine places along a
// long arc), with the text inside the arc and then outside it; placed at the
// first try that meets nothing but its own arc. False when none fits.
bool autodim_radius_place(zautodim* r, const zautodimarc& a);
// The angle of an arc's start direction against the nearer axis: the two
// legs meet at the arc's start, the dimension arc is tried at 3, 4, 5 and
// 6 spacings and placed at the first that meets nothing.
bool autodim_angle_place(zautodim* r, const zautodimarc& a);
// Radius dimensions: arcs of one radius and nearly one sweep are grouped and
// each group gets one dimension, placed on the first of its arcs that takes
// one without collision.
void autodim_radii(zautodim* r);
// The score of dimensioning from a to b in a chain: short distances, long
// covered stretches of b, overlapping stretches and round values score
// higher; a gap of more than two spacings between their positions lowers it.
float autodim_chain_score(const zautodim* r, const zcoordentry& a, const zcoordentry& b);
// The offset candidates of a dimension between two coordinates.
std::vector<std::pair<float, float>> autodim_offset_candidates(const zautodim* r, const zcoordentry& a,
                                                               const zcoordentry& b, bool x_dir);
// The part score of an offset against one coordinate: short extension
// lines score best, and an offset inside the stretch of positions the
// coordinate spans (across its own feature) loses two spacings.
float autodim_offset_score(const zautodim* r, const zcoordentry& e, float t);
// The line and text boxes of a linear dimension from ca to cb at offset t,
// the text tw wide and centred.
zautodimplaced autodim_boxes(const zautodim* r, float ca, float cb, float t, float tw, bool x_dir);
// Places a linear dimension between two coordinates at the best scoring
// offset candidate where it meets nothing; false when the coordinates
// coincide or every candidate collides.
bool autodim_linear_make(zautodim* r, const zcoordentry& a, const zcoordentry& b, bool x_dir);
// Moves entry i of one coordinate list to the end of another.
void autodim_coord_move(std::vector<zcoordentry>* from, size_t i, std::vector<zcoordentry>* to);
// Sorts a coordinate list by covered length, largest first; equal lengths
// keep their order.
void coordlist_sort_desc(std::vector<zcoordentry>* list);
// The entry of `list`, from index `first` on, that chains best from `cur`,
// pairs already dimensioned left out; with end_bonus the last entry earns
// one spacing more. list.size() when none is left.
size_t autodim_best_partner(const zautodim* r, const zcoordentry& cur, const std::vector<zcoordentry>& list,
                            size_t first, bool end_bonus, const zautodimmade& made, bool x_dir);
// Among the leading entries of the sorted remaining list that share the
// largest covered length, the one that the fewest made dimensions span
// (the earlier on a tie).
size_t autodim_least_crossed(const std::vector<zcoordentry>& remaining, const zautodimmade& made);
// A pair whose distance reads badly (roundness 1 or less) moves either end
// to an arc end or tangent of its coordinate when that makes the distance
// read better, the smallest move on a tie. Returns false when the pair is
// dropped: it moved onto a pair already dimensioned.
bool autodim_partner_adjust(const zautodim* r, zcoordentry* a, zcoordentry* b, const zautodimmade& made, bool x_dir);
// The distance chains of one direction. The first chain runs from the
// lowest coordinate to the highest, each time to the best partner beyond
// the current one; partners with long covered stretches are used up. The
// coordinates it passed over are then taken longest first: one that
// continues a short run of equal distances from the last one joins it,
// otherwise the one that the fewest dimensions span is tied to its best
// partner among the coordinates already dimensioned, used-up neighbours of
// the chain being the last choice on a tie.
void autodim_direction(zautodim* r, bool x_dir);
