// Flute pitches of a folded design's corrugated board: every medium's pitch
// is stretched a little so that a whole number of its flutes fits one
// common repeat length, and the corrugated edge repeats over that length.
#pragma once

struct zfolddesign;

// The largest flute pitch over the design's mediums; 0 without a medium.
// A pitch of 0 or less counts as no medium.
float flute_pitch_max_get(const zfolddesign* design);
// The common repeat length of all mediums: the multiple i * p (i = 1..10) of
// the largest pitch p whose worst fitting error plus 0.002 i is smallest.
// 0 without a medium of positive pitch.
float flute_common_length(const zfolddesign* design);
// Fills flute_pitch_max, flute_pitch_first and flute_pitch_last from the
// board's mediums; without a medium of positive pitch but with a flute name,
// only flute_pitch_max, from the caliper (2.5 times it, 0.6 of that for a
// two-letter flute); without either, nothing changes.
void board_flute_geometry(zfolddesign* design);
