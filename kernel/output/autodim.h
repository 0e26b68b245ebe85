// The automatic dimensioning stage of the DIMension command: it consumes the
// geometry of a processed scan, registers the coordinates, covered spans,
// arcs and oblique lines of the design, and when the outermost section
// closes emits dimension items: one radius dimension for each group of equal
// arcs and chains of horizontal and vertical distance dimensions (the
// coordinates a chain passes over tied to their best partners), each placed
// where its line and text meet nothing already there.
#pragma once

#include <cstdint>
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
