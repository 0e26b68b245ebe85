// Small geometric and record operations of the layout code: arcs cut into
// chords within a deviation, and the copy of a cost centre.

#pragma once

#include "KVDLib/kvdlib_geom.h"

struct zitem;
struct zcostcentre;

// Replaces every arc of the list by straight chords that stay within e of
// it: n = |sweep| / (2 arccos(1 - e / r)) rounded up (one chord when r is
// not above e).
void arcs_to_chords(float e, zitem** list);
// Copies type, used flag, names, description, value (with a short name) and
// the ten rate texts; the sub-index becomes 0.
void costcentre_copy(const zcostcentre* source, zcostcentre* target);

struct zdoc_tag;
struct zitemref;
struct zitemtree;
struct zseldata;

// Most lines a one-up's line tree takes; further lines are left out.
constexpr int ONEUP_LINES_MAX = 30000;

// The lines, arcs and beziers (turned into arcs) of the one-up the reference
// names, in the reference's placement, tangent neighbours joined within
// 0.006, built into a section tree of the document (the caller's; an empty
// section when nothing was found). The filter may be null.
zitemtree* oneup_lines_collect(zdoc_tag* doc, const zitemref* ref, const zseldata* filter);

struct zscandata;

// Takes the lines and beziers a scan gives, in scan order (up to
// ONEUP_LINES_MAX; other items and the lines beyond are freed), then ends
// the scan and clears the message code. The scan may be null.
zitem* scan_take_lines(zscandata** scan);

// Files the lines of the list (consumed) as stripping groups: rule type 1
// becomes 93; each connected chain becomes a section "AS<b/10>" at line b
// (10 after the last line of "STRIP:U1", made when missing) under
// ":STRIP:U1", of class 1000 when it holds more than one item.
void strip_chains_to_sections(zdoc_tag* doc, zitem* list);

// The smallest vertical distance from the list placed by t1 up to the list
// placed by t2 (with mirror each placement is followed by a mirror in x);
// each copy runs left to right; 1e11 when their x ranges share no more
// than 0.005.
double placements_vertical_distance(const zitem* list, const ztransform_tag* t1, const ztransform_tag* t2,
                                    bool mirror);

// The gap between the outlines of two one-ups of one design, the outline
// placed once by first and once by second: direction 0 how far the first
// could move up before it touches the second, direction 1 how far it could
// move to the right. 1e11 when the two do not face each other that way.
double oneup_outline_gap(const zitem* outline, const ztransform_tag* first, const ztransform_tag* second,
                         int direction);
