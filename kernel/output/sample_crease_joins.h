// Crease joins of the sample table: creases that overlap or continue each
// other on one carrier become one crease, short gaps between collinear creases
// are creased over (overcreasing) where a cut fills the gap, a cut crosses it
// or it lies in waste, and crease ends that stop at a cut are cut back.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;
struct zitemtree;

// Two creases of equal code and pointage sharing an end, the shorter running
// on beyond the longer along its carrier (within x): the longer is extended
// to the shorter's far end and the shorter freed. Pairs are found through
// their end points.
void crease_overlap_merge(float x, zitem** list);
// Each crease and its successor meeting end to start and continuing on one
// carrier (within x) become one, unless the joint is blocked in the
// reference section (none: never blocked).
void crease_joints_merge(int mode, float x, const zitemref* ref, zitem** list);
// A line or arc of the reference section other than p and q (and not lying on
// their carriers) crosses p or q, or ends, within d of their joint.
bool joint_blocked(const zitemref* ref, const zitem* p, const zitem* q, float d);
// Creases on one carrier (both ends within 0.1 of the first's) are gathered
// into runs in list order, each sorted along its carrier.
void crease_runs_sort(zitem** list);
// Joins collinear creases over gaps: at most a when a cut in the cut tree
// fills the gap, at most b when a cut crosses it (and 2c + 0.005 covers it)
// or its middle lies in waste; gaps of 0.0762 and less always. check asks
// for equal pointage. The joined creases are freed.
void overcrease_join(bool check, float a, float b, float c, zitemtree* cuts, zitem** list);
// A line or arc of the tree lies at the joint of p and q (at most 0.1 apart).
bool crease_joint_cut_test(zitemtree* tree, const zcoord_tag& p, const zcoord_tag& q);
// Another crease of the tree crosses near the joint at more than 15 degrees
// to the item's direction at its end.
bool crease_joint_angle_test(zitemtree* tree, float cutback, const zitem* item, const zcoord_tag& p,
                             const zcoord_tag& q);
// The point lies outside every outer loop of the cut tree's OUTSIDE, or
// inside one of its INSIDE loops. False without a tree.
bool point_in_waste(const zcoord_tag& p, zitemtree* cuts);
// Appends an arc from start to end about the centre with the code.
void arc_item_add(int16_t code, const zcoord_tag& start, const zcoord_tag& end, const zcoord_tag& centre,
                  zitem** list);
// Moves each end of the crease back along it by d (a negative d lengthens it).
void crease_end_move(zitem* crease, bool at_start, float d);
