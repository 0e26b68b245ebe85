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

struct zdoc_tag;

// Files the lines of the list (consumed) as stripping groups: rule type 1
// becomes 93; each connected chain becomes a section "AS<b/10>" at line b
// (10 after the last line of "STRIP:U1", made when missing) under
// ":STRIP:U1", of class 1000 when it holds more than one item.
void strip_chains_to_sections(zdoc_tag* doc, zitem* list);
