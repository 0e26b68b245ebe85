// The tool-4 path of the CC4 stage between score ends: along the outline
// from one score end to the next, leaving each crease end at a relief angle
// chosen from the free angle around it, and across every score end; facing
// score ends on inner cuts are paired and joined the same way.
#pragma once

#include "kernel/core/geom_types.h"

struct zchannelstage;
struct zdoc_tag;
struct zscoreend;

// The loop over the outline score ends: a connection from each to the next
// (the first after the last) and the span across the next.
void outline_tool4(zdoc_tag* doc, zchannelstage* stage);
// Pairs every cut score end with the one its cut leads to.
void score_ends_pair(zdoc_tag* doc, zchannelstage* stage);
// Moves single pairs of cut score ends into the outline list beside the
// outline score end of their crease.
void score_ends_reorder(zchannelstage* stage);
// Joins each pair of cut score ends on both sides.
void score_ends_bridge(zdoc_tag* doc, zchannelstage* stage);
// The relief angle at point x of the score end (side 0: its end and second
// crease; side 1: its start and first crease) for a connection of length d
// in direction theta, and the free offset. phi (the free angle next to the
// crease up to the nearest cut within reach, pi with none) is returned too.
void relief_angle(zdoc_tag* doc, zchannelstage* stage, const zscoreend* p, const zcoord_tag& x, float d, float theta,
                  int side, float* relief, float* free_offset, float* phi = nullptr);
// The relief angle of a free angle phi (continuous, rising).
float relief_of_free_angle(float phi);
// The depth a connection between p and q takes (steps 2 and 3 of the loop)
// and its relief angles.
void tool4_depth(zdoc_tag* doc, zchannelstage* stage, const zscoreend* p, const zscoreend* q, float g, float* e0,
                 float* e1, float* depth);
void tool4_between(zdoc_tag* doc, zchannelstage* stage, zscoreend* p, zscoreend* q, float g, bool clearance);
// The piece across a score end from its start to its end: a half circle of
// the tool-4 width about its creases' near points, or a line when short.
void tool4_span_add(zchannelstage* stage, const zscoreend* q);
