// The regions of a prepared design that fold separately: the cut lines of
// the work section assembled into closed outlines (small gaps joined, larger
// ones closed and reported), and the lines of the work section handed to the
// outline they lie in.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// One region: its section (owned until the region is built), its outline
// (owned), the design number its labels gave it (0 none) and, when the
// design fell into several regions, the print and back-print sections of
// the graphics lying in it (owned until the set-up hangs them under the
// region's section).
struct zfoldregion {
    zitemtree* section;
    zitem* outline;
    int16_t design_no;
    zfoldregion* next;
    zitemtree* print;
    zitemtree* backprint;
};

// Statuses of the region build.
constexpr int32_t FOLD_REGIONS_GAPS = 10;       // an outline had to be closed
constexpr int32_t FOLD_REGIONS_LEFTOVER = 11;   // cut lines left outside the outlines
constexpr int32_t FOLD_REGIONS_COMPLEX = 14;    // more than 1400 contours in mode 1

// Builds the regions of the work section (which the first region takes
// over, or which is freed when the lines are handed out to several
// regions; *work is cleared either way). Gaps of at most the fixed gap are
// joined by lines of type 2 ("JOINLINES" of the region) with a marker of type
// 2; a larger gap closes with a cut line, a type-3 marker and status 10.
// Cut lines outside every outline longer than 2% of the outlines give status
// 11 with them in the problem list. Returns null when there is no cut line.
zfoldregion* fold_regions_build(zdoc_tag* ws, zdoc_tag* flat, zitemtree** work, const ztransform_tag& transform,
                                int32_t mode, const zgaprec* gap, int32_t* status, zitem** problems);

// The lines that would close the gaps (up to gap) between the cut lines of
// the section that the layer filter takes (line types 1 and 99 and the
// document's layer rules), as markers: a full circle of radius 0.014 x the
// larger side of the section's extent around the middle of every join line
// at least min_length long. With joins given, the join lines (line type 2,
// pointage 1, doubles removed) and the section's items are cut where they
// cross, copies of the join lines go to *joins and the join lines become the
// section "JOINLINES" under it; the markers are then of line type 2, else 3.
zitem* join_lines_find(zdoc_tag* flat, zitemtree* section, float min_length, float gap, zitem** joins);

// Drops from the region's lines the chains (followed at 0.005) that only
// trace its outline: none of their items has its middle farther than 0.2
// from it. When one was dropped, the lines become the rest of the chains,
// joined. True when something was dropped.
bool region_outline_runs_drop(zitem** lines, const zitem* outline);

// Gives the regions the design numbers of the fold labels falling in them:
// fold entry labels weigh 3, long labels 1; the heaviest design of all goes
// first to its region, and so on.
void regions_assign_design_numbers(zdoc_tag* flat, zfoldregion* regions, const ztransform_tag& transform);

// Frees the regions with their sections and outlines; the head is cleared.
void fold_regions_free(zfoldregion** regions);
