// How far a rule must be cut back from its end: a probe (the channel profile
// of the counter plate, or a half circle) slid along the rule from its start
// until it clears the outlines of the obstacles near that end.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// The signed distance the probe segment can still move along dir before it
// touches the obstacle segment (negative when it lies behind it): over sample
// heights across dir (the segments' end points and middles), the smallest x
// on the probe minus x on the obstacle where a line at that height meets both;
// a segment lying along the line counts with its end farther along. 2e10 when
// no height meets both. Line and arc items (arcs sampled where they run
// parallel to dir too).
float contact_distance_along(const zitem* obstacle, const zitem* probe, const zcoord_tag& dir);

// The half circle of radius r from (0, r) through (-r, 0) to (0, -r).
zitem* half_circle_probe(float r);

// A copy of the probe (given in the frame whose x axis is the rule's
// direction, origin at the rule's start) placed at distance d along the rule.
zitem* probe_along_rule(const zitem* probe, const zitem* rule, float d);

// The closed outlines of the obstacle items of real width: half the rule
// width of each item's pointage to both sides, ends closed. Arcs go by short
// chords first. A new list.
zitem* rule_outlines(const zitem* list);

// Copies of the items of the list clipped to the square of half-width g
// around c (arcs by short chords); a new list.
zitem* obstacles_square_clip(const zitem* list, const zcoord_tag& c, float g);

// The distance from the rule's start at which the probe placed along the
// rule clears the obstacles of the tree near its start: at most 10 passes of
// the contact step, the result never beyond the limit (half the rule's
// length, 0.6 of it + 4 on a combined cut-and-crease rule in mode 1; for an
// arc at most 0.7 of its length and 0.3 of its radius). Outlines: obstacles
// count with their real width.
// Mode 1 slides the probe (the channel profile as given, a half circle of
// radius start_offset without one) from the rule's start. Mode 0 first finds
// the channel outline around the rule's end (a section of the tree whose
// lines form one, holding test points on the rule) and slides a half circle
// of radius 0.25 from where the rule enters it, past its lines other than
// type 99, until it keeps start_offset from them; without such an outline
// (or when the rule inside it is shorter than the search radius) the result
// is the rule's length when the search radius exceeds it, else 0. No
// obstacle tree gives 0.
float rule_end_clearance(zdoc_tag* doc, zitemtree* obstacles, const zitem* rule, int mode, bool outlines,
                         float start_offset, float margin, const zitem* probe);
