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

// The working record of one connection: the two score ends, their ends p0
// and p1 with the direction u along and n across, the relief angles, the
// depth, the offsets and corners of the two ends, and the corridor found.
struct ztool4conn {
    zdoc_tag* doc;
    zchannelstage* st;
    zscoreend* p;
    zscoreend* q;
    zcoord_tag p0, p1;
    float dist;
    zcoord_tag u, n;                 // along and across (n to the right of u)
    float a0, a1, sin0, cos0, sin1, cos1;
    float h;
    float along0, cross0, along1, cross1;
    zcoord_tag c0, c1;
    float type1_least, type1_greatest, other_least, other_greatest;
    float near10, far10;
    bool same_side, type10, notch, paired, clearance_found;
    zitem* corridor;
    float radius;
    ztransform_tag frame;            // drawing -> (cross, along)
    float box_cross_lo, box_cross_hi, box_along_lo, box_along_hi;
};

// The along and across offsets of the two corners from the relief angles and
// the depth; with k on the first pass, ends on one side that lie too far
// apart are taken back to half the free distance. The depth becomes the
// larger across offset.
void tool4_offsets(ztool4conn* c, int pass, bool k);
// The two corners from the offsets, and whether (with k) the connection is
// drawn as a curved notch: the ends lie close for the tool width or the depth.
void tool4_corners(ztool4conn* c, bool k);
// Measures the cuts of the cut section inside the box the connection may
// take (concave: within the depth beside the line between the ends): the
// least and greatest across offsets of type-1 cuts and of other cuts, the
// reach of type-10 cuts, and whether a cut other than type 10 was met.
void tool4_clearance(ztool4conn* c, bool concave);
// The outline items from p's base item to q's, without those at either end
// within 3.175 of the creases (p's first, q's second).
std::vector<zitem*> tool4_corridor_range(ztool4conn* c);
// Trims the corridor at its ends (items within 6.25 of P0 or P1 go), offsets
// it by g and moves the corners C0 and C1 onto its ends; false when nothing
// is left (a code set by the offset is cleared).
bool tool4_corridor_trim(float g, zitem** corridor, ztool4conn* c);
// The corridor at the radius: copies of the outline items of the range,
// trimmed by the negated radius; none when the trim leaves nothing.
void tool4_corridor(float radius, ztool4conn* c);
// Whether a type-10 cut of the cut section crosses the line from a to b.
bool tool4_probe_line(ztool4conn* c, const zcoord_tag& a, const zcoord_tag& b);
// Lines across the corridor, step by step inwards from C0 and C1 along the
// outline's directions at both ends: true at the first that a type-10 cut
// crosses; false at once unless the outline turns left between the ends.
bool tool4_probe(float step, ztool4conn* c);
// Whether the straight middle from C0 to C1, grown sideways by the margin,
// crosses more than 12.7 of outline while the ends lie 19.05 or more apart.
bool tool4_crossing(float margin, ztool4conn* c);
// Whether an item of one list crosses an item of the other.
bool tool4_lists_cross(const zitem* a, const zitem* b);
// The corridor around the cuts of input type 3 in the frame box: their hull,
// trimmed up to four times while it does not cross the corridor at the
// radius 1.5875, replaces the corridor; otherwise the corners stay.
void tool4_around(ztool4conn* c);
// Appends the connection's path to *out: the notch, or the corners joined by
// the corridor (a straight middle without one) with filleted corners, typed
// 40 with pointage 4.
void tool4_shape(ztool4conn* c, zitem** out);
