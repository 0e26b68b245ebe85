// Blanking tool tables of a manufacturing layout: the cell classes counted
// in the tool sections (:BLKLTOOL, :BLKFRAME, :BLKUTOOL, :BLKPUSHER) and the
// grid of :BLKFRAME:GRID, whose equal cell outlines share one cell with the
// positions of every occurrence. Both are cached for the current document
// and rebuilt when it changes; the blanking builtins read them.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zitemtree;

constexpr int BLK_CELLS_MAX = 199;        // entries of the tool table and cells of the grid
constexpr int BLK_POSITIONS_MAX = 199;    // occurrences kept per cell
constexpr int BLK_CLASS_FIRST = 20101;    // cell classes 20101 .. 20298
constexpr int BLK_CLASS_LAST = 20298;
constexpr int BLK_NAMES_MAX = 199;        // "BLKC.C%d.W$" numbers 1 .. 199

struct zblktools {
    const zdoc_tag* owner;
    int32_t count;
    std::array<int16_t, BLK_CELLS_MAX> classes;
    std::array<int32_t, BLK_CELLS_MAX> counts;
};

// One straight of a cell outline with the bend at its end.
struct zblkedge {
    float length;           // straight plus half of the corner arcs at both ends
    float straight;         // the straight's own length
    float turn;             // bend at its end in [0, 2 pi); -1 for the last straight
    float radius;           // corner radius at its end less half the stroke width (0 below 0.005)
    float dx, dy;           // offset of the next straight's start from this one's end
};

// One occurrence of a cell: its first straight and the N number in force.
struct zblkposition {
    float x1, y1, x2, y2;
    int16_t number;
};

struct zblkcell {
    std::vector<zblkedge> edges;
    std::vector<zblkposition> positions;   // at most BLK_POSITIONS_MAX
    float stroke_width;
    float width, height;
    float angle;            // start direction of the first straight
    float dx, dy;           // centre of the extent less the first straight's start
};

struct zblkgrid {
    const zdoc_tag* owner;
    std::vector<zblkcell> cells;           // at most BLK_CELLS_MAX
};

// The section of the document at the path (from its root, e.g.
// ":BLKFRAME:GRID"); null without the document, its root or the section.
// The lookup leaves the message code as it was.
zitemtree* blk_section_at(zdoc_tag* doc, const char* path);

// The tables of the current document; null when it is no layout. A table of
// another document is freed first. A missing section adds nothing.
const zblktools* blk_tools_get();
const zblkgrid* blk_grid_get();
// Frees the cached tables of the document (all of them for null).
void blk_tables_release(const zdoc_tag* doc);

// The code 20100 + n of the first "BLKC.C<n>.W$" (n = 1..199, up to the
// first missing one) equal to the name ignoring case; false when none is,
// the code then that of the number after the last read.
bool blk_cell_code_by_name(zdoc_tag* doc, const char* name, int* code);
// The name of a cell code into text (4097 bytes): false, with the text
// empty, for 20100 (no cell code) and when the variable is missing.
bool blk_cell_name_by_code(zdoc_tag* doc, int code, char* text);

// Sums over the edges of cell (from 1): all of them; the first n, true when
// the n-th edge ends in a bend; the straight length of edge n.
bool blk_grid_len_total(const zblkgrid* grid, int cell, float* length);
bool blk_grid_len_to(const zblkgrid* grid, int cell, int n, float* length);
bool blk_grid_edge_straight(const zblkgrid* grid, int cell, int n, float* length);
// One edge record of an outline: the edge length (the straight with half of
// the corner arcs at its ends), the straight's own length, the turn at its
// end (-1 for the closing record), the reduced corner radius and the offset
// to the next straight.
zblkedge blk_grid_edge_new(float length, float straight, float turn, float radius, float dx, float dy);
// Equal outlines: the same number of edges, each length, turn and radius
// within 0.005.
bool blk_grid_edges_equal(const std::vector<zblkedge>& a, const std::vector<zblkedge>& b);
// The outline of a cell drawn with the stroke width: its straights and
// corner arcs in order.
std::vector<zblkedge> blk_cell_edges(struct zitem* items, float stroke_width, zblkposition* first,
                                     float* angle);
