// Region outlines: the closed region around a picked point (with the loose
// lines inside it as holes), and the offset of a closed outline by two
// distances, one along its cut runs and one along its fold runs, the runs
// joined again into one clean loop. Mating groups and hatching use both.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// One offset run of region_offset_two: its chain, whether it was a thin
// closed run that was clipped, and the next run.
struct zoffsetrun {
    zitem* items;
    bool thin;
    zoffsetrun* next;
};

// The section of the closed region around the point, built from the global
// item filter of the command's options (the hatch outline filter with hatch,
// else classes 0..2 and 1000 up with the types of class 0); null when no
// closed path surrounds the point. Without hatch the path's items become
// plain lines (type 14, pointage 0, no bridges); lines inside the path
// become holes of the region.
zitemtree* region_around_point(zdoc_tag* doc, const zcoord_tag* point, bool hatch);
// The closed outline moved inward by cut along its cut runs and by fold
// along its fold runs, the runs joined again; null when a run cannot be
// offset or the loop becomes too thin. With nearest the loop kept after
// removing self-crossings is the one nearest to the point, else the longest.
// Leaves no message code.
zitem* region_offset_two(zdoc_tag* doc, const zcoord_tag* point, bool nearest, const zitem* outline, float cut,
                         float fold);
// Joins every run to the next (the last to the first) at their best crossing
// or by a connecting line; true when a run became empty.
bool offset_runs_join(zoffsetrun* runs, float tolerance, float gap);
// Frees the runs that hold no items.
void offsetruns_drop_empty(zoffsetrun** runs);
// Replaces the closed chain by the one loop it keeps after being cut at its
// self-crossings (nearest to the point with nearest, else the longest); the
// chain becomes null when that loop is too thin.
void loop_split_self_crossings(const zcoord_tag* point, bool nearest, zitem** chain);
