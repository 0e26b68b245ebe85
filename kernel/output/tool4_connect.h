// Tool-4 connections: the cutting-table path that joins the end of one score
// end to the start of the next, leaving each at its relief angle and keeping
// clear of the cuts: a curved notch when the ends are close, else a straight
// middle or a corridor along the outline or around the cuts in the way, with
// filleted corners. Every piece has type 40 and pointage 4.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zchannelstage;
struct zdoc_tag;
struct zitem;
struct zscoreend;

// The most cuts whose ends a path around the cuts takes; further cuts in the
// search box are ignored.
constexpr int TOOL4_AROUND_MAX = 60;

// Builds one connection from p's end to q's start with relief angles a0 and
// a1 and depth h, and appends it to the stage's tool-4 list; with the
// clearance flag the cuts nearby are measured and avoided.
void tool4_connect(zdoc_tag* doc, zchannelstage* stage, zscoreend* p, zscoreend* q, float a0, float a1, float h,
                   bool clearance);

// The end points (in the frame) of the cuts of input type 3 whose mapped
// segments touch the frame box, at most TOOL4_AROUND_MAX cuts; returns the
// number of cuts taken.
int tool4_around_points(zdoc_tag* doc, zchannelstage* stage, const ztransform_tag& frame, const zsize_tag& box,
                        std::vector<zcoord_tag>* points);
// The fillet of radius r in the corner p-m-q: the tangent points on the legs
// towards p and q and the centre; all three m when the legs turn less than a
// degree or one is shorter than 0.005. The tangent distance is limited to
// the shorter leg.
void tool4_fillet_points(const zcoord_tag& p, const zcoord_tag& m, const zcoord_tag& q, float r, zcoord_tag* t1,
                         zcoord_tag* t2, zcoord_tag* centre);
// Appends a straight line a-b (type 40, pointage 4) when longer than 0.005.
void tool4_line_add(zitem** list, const zcoord_tag& a, const zcoord_tag& b);
// Appends the arc from a to b about the centre, its sweep the angle between
// them reduced into (-pi, pi], when a lies more than 0.005 from the centre.
void tool4_arc_add(zitem** list, const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& centre);
// Fillets the corners between straight lines of the chain with radius x
// (half the second line when shorter and it has a successor); drops items
// whose ends coincide.
void tool4_round_corners(zitem** chain, float x);
// The hull path over the end points of the cuts (frame coordinates): true
// when a path was made.
bool tool4_hull(const zcoord_tag* points, int count, float width, zitem** path);
