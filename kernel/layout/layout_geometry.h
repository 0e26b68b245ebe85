// Small geometric and record operations of the layout code: arcs cut into
// chords within a deviation, and the copy of a cost centre.

#pragma once

struct zitem;
struct zcostcentre;

// Replaces every arc of the list by straight chords that stay within e of
// it: n = |sweep| / (2 arccos(1 - e / r)) rounded up (one chord when r is
// not above e).
void arcs_to_chords(float e, zitem** list);
// Copies type, used flag, names, description, value (with a short name) and
// the ten rate texts; the sub-index becomes 0.
void costcentre_copy(const zcostcentre* source, zcostcentre* target);
