// Arc smoothing of the Illustrator export: every arc is written as cubic
// beziers, and consecutive arcs that join smoothly are merged into one cubic
// while a single cubic stays within a tolerance of all of them. The pending
// run lives in the export state (epsfout); lengths are in drawing units.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

struct zitem;

// Arcs a run holds at most: each new arc re-checks the whole run, so an
// unbounded run of many tiny arcs would cost the square of its length. A
// run at the bound is written and a new one begun.
constexpr int EPSF_RUN_MAX = 64;

// Empties the run and the pending list (their items are freed).
void epsf_smooth_reset();
// Takes ownership of an arc (positive radius, length at least 0.005) and
// adds it to the run, writing what can no longer grow.
void epsf_out_arc_enter(zitem* arc);
// Writes the pending run as one bezier (type 14, pointage 0) and empties it.
void epsf_out_run_flush();
// Splits the arc into n pieces of equal sweep: with write_now each piece is
// written as its own bezier, else bezier items carrying the arc's line,
// type and pointage are appended to *pending.
void epsf_out_arc_split(const zitem* arc, int n, bool write_now, zitem** pending);
// The piece count of an arc: up to about 94.5 degrees one piece.
int epsf_arc_pieces(float sweep);
// The squared tolerance of a run whose smallest radius (before the new arc) is r.
float epsf_fit_tolerance(float r);
// Fits one cubic to the n arcs of the list (in path order): true with its
// two control points when every check point of every arc lies within the
// tolerance of the curve. min_radius is the smallest radius before the last arc.
bool epsf_out_fit_run(const zitem* run, int n, float min_radius, zcoord_tag* c1, zcoord_tag* c2);
// Converts a list of exploded items in place: arcs to beziers (or straight
// lines when flat), flat beziers to lines, everything else kept.
void epsf_out_explode_convert(zitem** list);
