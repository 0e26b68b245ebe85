// Stripping looks: a ray from a point on (or near) a cutting rule towards the
// next rule, keeping a distance from the rules it passes and stopping at the
// stripping base box; LOOKSRULE places stripping rules with it.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;

// LOOKSRULE.
void looksrule_cmd();

// The box the looks stop at: the lines of ":SHEET" (base 1), of ":L1" (base
// 2) or of ":DIE" (else) by the document's STRIP.BASE, grown by the STRIP
// margins (shrunk for base 3). Empty when there are no such lines.
void strip_base_box(zdoc_tag* doc, zsize_tag* box);
// The ray from start along the direction (radians): the first rule passed at
// the offset (or the first side of the box) gives the stop point, and the
// point of that rule nearest to it the rule point. False when nothing is hit
// (both are then the start).
bool strip_look_ray(zdoc_tag* doc, const zsize_tag* box, int mode, const zcoord_tag& start, float direction,
                    float offset, zcoord_tag* stop, zcoord_tag* rule_point);
// The look from P: from the rule P lies on, moved out by the offset when the
// look is oblique to it, checked against the plain look from P.
void strip_look(zdoc_tag* doc, int mode, const zsize_tag* box, const zcoord_tag& p, float angle, float offset,
                zcoord_tag* start, zcoord_tag* stop, zcoord_tag* rule_point);
