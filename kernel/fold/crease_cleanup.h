// Crease clean-up before folding: pieces of one crease interrupted by small
// gaps are joined, every crease is made to end exactly on the cut lines (or
// the crease) it should meet, and cut lines that repeat a long crease many
// times are removed. The passes work on the crease list and on the list of
// the other lines of the work section (its cut lines).
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zcontour;
struct zitem;

// Pointage of a crease that reaches no cut line at either end.
constexpr int16_t CREASE_LOOSE_POINTAGE = 257;

// 0.014 times the larger side of the lines' extent: the radius of problem
// markers drawn for them.
float section_size_tolerance(const zitem* lines);

// True when the straight piece from a to b (at least 0.005 long) crosses a
// line of the list (intersection at 0.005) at a point more than -0.02 along
// from a and less than its length - 0.02: a line through a counts, one
// through b does not.
bool segment_crosses_section(const zcoord_tag& a, const zcoord_tag& b, const zitem* lines);

// True when the crease's start (end 0) or end (end 1) coincides with an end
// of the other crease and the two run on within 0.98 of one direction there.
bool crease_end_joins(const zitem* crease, const zitem* other, int end);

// Joins creases of one line type that continue each other on one carrier
// (a line, or the circle of an arc) over a gap at most 10 long that is
// crossed by no cut line and no other crease. A line lying in the gap becomes
// line type 14; without one, a gap shorter than the fixed gap leaves a marker
// circle (line type 4) in the problem list, also when the two line types
// differ and the pieces stay apart.
void creases_join_collinear(zitem* cuts, zitem** creases, float fix_gap, float marker_size, zitem** problems);

// Fits the ends of every line or arc crease to the cut lines crossing it
// within the crease extension (+0.005; at most half an arc's radius, 0.005
// for a full circle): short ends are lengthened onto the cut,
// ends running past it are trimmed, ends within 0.02 of a cut line's end
// move onto that end. A crease meeting no cut line at either end gets
// pointage 257 (it folds nothing); when a contour list is given and neither
// end lies within 0.1 of one of its contours, a copy of the crease with
// pointage 6 joins the list as a contour of its own and the crease gets line
// type 0 (line type 206 keeps its place either way).
void crease_ends_adjust(zitem* cuts, float ext_crease, zitem** creases, zcontour** contours = nullptr);

// True when an end of the crease lies within 0.1 of a contour of the list.
bool crease_near_contours(const zitem* crease, const zcontour* contours);

// For every line or arc crease longer than 25 with more than 20 lines lying
// on it, those lines are removed from the cut list; the cut list then keeps
// only its lines of line types 1 and 261.
void dense_cuts_on_creases_remove(const zitem* creases, zitem** cuts);

// Removes the cut lines lying along a crease (both ends and the middle
// within 0.2 of it, running more along it than across), unless the cut
// line's end farther from the crease lies within 0.1 of another cut line.
void cuts_on_folds_remove(const zitem* creases, zitem** cuts);
