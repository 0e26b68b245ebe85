// The gap record of the fold set-up: the tolerances with which the faces of
// a region are walked, the crossing margin of its creases and the chord
// tolerance with which face outlines lose their arcs.
#pragma once

struct zgaprec {
    float fixed_gap;     // the walk's gap tolerance ("FOLDA.FIXGAP", 1.5625 by default)
    float slot_gap;
    float crease_ext;    // crease extension ("FOLDA.EXTCR", 8 by default); half is the crossing margin
    float offset_step;   // chord tolerance of arcs turned into lines (0.5)
};
