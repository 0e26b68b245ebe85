// The extra fold lines of a flat design: lines of notch rule types collected
// from the design, those that belong to one side of a panel moved onto that
// side, trimmed at their corners and joined to the cut lines by short cut
// lines of a section "JOIN". The fold-model build reaches it through its hook.
#pragma once

#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// Copies of the lines of notch rule types (codes 41 to 79 of kind 14) that
// the flat design `doc` holds inside the region's extent (mirrored by a
// negative "SIDE"), in sections of the fold classes and of the current print
// item's overlay and mate sections. Lines of a rule type with the side flag
// that have a face on one side only, the side its negative-angle flag and
// "SIDE" ask for, are moved into that face by the rule's width (their
// region item with them, the copy's pointage set to 1); a side line lying
// along another is dropped, one that would move across a cut line too.
// Crossing side lines overhanging by more than 0.1 are trimmed at the
// crossing; join lines (to the nearest plain extra line end, and from free
// ends to a cut line within 2) go into a section "JOIN" after the region's
// last line, a circle marking each in *markers. Returns the plain lines
// followed by the side lines (the caller's); null without any. Sets no
// message code.
zitem* fold_lines_collect(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitem** markers);
