// The stripping grid of a die layout: the run's parameters from the options
// and the "STRIP.GRID." variables, the sheet frame the grid snaps to, the
// die lines it avoids, the removal of the previous run's grid from "STRIP",
// the build itself and the writing of the grid lines as ":STRIP:CHOP"; and
// CHOP, which runs it.
#pragma once

#include <array>
#include <cstdint>

struct zcontour;
struct zdoc_tag;
struct zitem;
struct zwasteregion;

// Rule type of every line of the grid.
constexpr int16_t CHOP_GRID_TYPE = 96;
// Rule type of the die lines the grid avoids.
constexpr int16_t CHOP_DIE_TYPE = 174;

// The parameters of one grid run, millimetres and radians.
struct zchopparams {
    float step_x;
    float step_y;
    float stagger;
    float corner_offset;
    float corner_radius;
    float slant;
    float thin_length;
    float thin_width;
    float bend;
    std::array<uint8_t, 4> use;    // standard lengths in use for edge hooks
    std::array<float, 4> slen;     // standard lengths
    float hook_length;
    float hook_radius;
    zitem* die_lines;              // copies; owned by the run
    zwasteregion* thin;            // thin regions; owned by the run
};

// The sheet frame the grid ends snap to.
struct zchopframe {
    float xmin;
    float xmax;
    float ymin;
    float ymax;
};

// The defaults of every field (76.2 steps, 6.35 offset and slant, 12.7 corner
// radius, 101.6 by 19.05 thin regions, 30 degrees, standard lengths 25.4, 38.1,
// 50.8 and 76.2 unused, hook 6.35 with radius 3.175), no lists.
void chop_params_default(zchopparams* params);
// The options STEp (one value: x only), AT (its third value), OFFset,
// RADiuss and SLAnt, times the document's unit factor; a given option
// without a value keeps the default. Codes of the option accessors.
void chop_params_options(zdoc_tag* doc, zchopparams* params);
// The "STRIP.GRID." variables THINL, THINW, HKLEN, HKRAD, SLEN1..SLEN4
// (defined: times the unit factor; undefined: the default), BEND (degrees)
// and USE1..USE4 (truncated, 0 when undefined or not finite). Sets no code.
void chop_params_variables(zdoc_tag* doc, zchopparams* params);
// Frees the die lines and thin regions of the record.
void chop_params_release(zchopparams* params);

// The box of ":L1:TEMP:SHEET", else of "SHEET", from the current position;
// all zero (code cleared) without either.
void chop_sheet_frame(zdoc_tag* doc, zchopframe* frame);
// Copies of the line/arc and bezier items of rule type 174 anywhere below
// ":DIE", the beziers as arcs; null without it.
zitem* chop_die_lines(zdoc_tag* doc);

// The checks a grid run makes before it changes anything: "UWSCUR" without
// a document in use, "USNNOT" without ":STRIP", ":L1" or the root section
// "SHEET".
bool chop_grid_check(zdoc_tag* doc);
// Removes the previous grid from "STRIP" in one walk: every line/arc item of
// rule type 96 below it goes, and with its last one every section it leaves
// empty, except sections named "GEOM" or "STRIP"; then the empty named
// sections directly in "STRIP" (but "GEOM"). Each removal is noted for undo.
void chop_grid_clear(zdoc_tag* doc);
// Writes the grid lines (the contours' chains, taken over; the list is
// freed) as ":STRIP:CHOP" at 100 after the last line of ":STRIP", one
// section "S<n>" of class 1000 per line at 100, 110, ... "UILSPA" (nothing
// written, the list freed) when a line number would pass 30000.
void chop_grid_write(zdoc_tag* doc, zcontour** lines);

// The grid build on the filled record: the old grid cleared, the waste
// regions chopped into pieces, slivers rejoined, necks chopped and the pieces
// ordered, the regular lines laid in the pieces, vertices at crossings, cuts
// at die lines, bridges, pointage and edge hooks, then the grid written.
// Expects chop_grid_check to have passed. "UILSPA" after writing when a
// piece went without regular lines because it needed more room.
void chop_grid_build(zdoc_tag* doc, zchopparams* params, const zchopframe* frame);
// CHOP: checks the document ("UWSCUR", "USNNOT") before anything changes,
// reads the options and variables and builds the grid.
void chop_command();
