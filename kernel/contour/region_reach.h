// Region mode of the joined offset: the reach of the outline at a point of
// the chain (a probe sent to the left, limited by the slots and bands of the
// rules and by the obstacles), the variable offset of an item built from
// samples of that reach, and the bending of corner arcs.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zregionrec;
struct zregionsample;

// What the reach finder gives for one probe.
struct zreach {
    bool limited;          // some rule or obstacle limited the reach
    float probe_end_dist;  // from the nearest rule point to the offset point
    float reach;
    zcoord_tag offset_point;
    int32_t status;        // 0 free, 1 raised to the minimum reach, 2 short probe at a slot
};

// The reach at p along the unit direction u for the item of the run.
void region_reach_at(const zitem* run, const zitem* item, const zcoord_tag& p, const zcoord_tag& u, zreach* out);
// Where the probe from its start meets the slot of the record: the code (0
// free, 1 an end arc, 2 a side or a start inside, 3 through the slot or
// toward the rule), the point and the distance along the probe.
int regionrec_probe_cross(const zitem* run, const zitem* item, const zitem* probe, const zregionrec* rec,
                          zcoord_tag* point, float* distance);
// The length of the probe inside the band from its start (0 when it starts
// outside) and the point where that part ends.
float region_probe_clip(const zitem* probe, const zitem* band, zcoord_tag* point);
// The angle from the direction v->a to the direction v->b in [0, 2*pi).
float angle_between_at(const zcoord_tag& a, const zcoord_tag& v, const zcoord_tag& b);
// The points 2.5*M before and after p along the run (around its ends); true
// when the run turns back where it passes into a neighbour.
bool probe_window_points(const zitem* run, const zitem* item, const zcoord_tag& p, zcoord_tag* before,
                         zcoord_tag* after);
// A sample at a distance along the item, probing to the left of it.
void regionsample_make(const zitem* run, const zitem* item, float along, zregionsample* sample);
// Inserts samples after the first one until the spacing rule holds up to the
// next one (at most 30 halvings deep).
void regionsample_refine(zregionsample* first);
// The variable offset of the item (an arc whose reach passes its centre is
// made straight in place and sets *brk). *out gets the pieces (null when the
// item is too short); start and end are the offset points of its ends.
void region_item_offset(const zitem* run, zitem* item, bool* brk, zitem** out, zcoord_tag* start, zcoord_tag* end);
// Types and bends the corner arc about z made by the corner walk; it may
// become straight or two pieces (linked after it).
void region_corner_arc(const zitem* run, const zcoord_tag& z, zitem* arc);
