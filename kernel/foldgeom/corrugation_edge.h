// Corrugation edge profile: the cross-section of a corrugated board drawn at
// its cut edges, flat liners with fluted mediums between them, built as a
// small section tree, one section per layer, over one repeat length of the
// flutes. The board build-up is completed first when it is missing.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zitem;
struct zitemtree;

// Section class of every section of the profile tree.
constexpr int corrugation_section_class = 1001;

// Completes the design's board build-up in place when the board names a
// flute but has no liners or no repeat length yet, or when a medium has a
// flute height or pitch below 0.005 (or more layers than the board holds):
// one medium as high as the caliper, or two at 0.4 and 0.6 of it for a
// two-letter flute name or two or more mediums; one liner more than
// mediums; paper thicknesses from the caliper, the inside colour, pitches
// 2.5 times the flute heights, and the first repeat length the first
// pitch (three times it with two mediums).
void board_layers_default(zfolddesign* design);

// The profile tree of the design's board (the caller frees it): for medium
// k the sections "MR<k>" (its band) and "MW<k>" (its wave, when any is left
// inside the band), liner k below it as "L<k>", "LA" for the extra liner
// under the second medium, and the top liner under the caliper line; all
// of class 1001 and stroke 10, numbered in steps of 100 in that order.
// Layers of 0.005 or thinner are drawn 0.2 thick. Both repeat lengths of
// the board become the profile's length.
zitemtree* corrugation_edge_profile(zdoc_tag* doc, zfolddesign* design);

// The centre line of a medium's wave (type-14 items): n flutes of length a
// from x = 0, troughs at y = h - b, crests at h + b half way. Each quarter
// wave is an arc when b is at most 0.8 of the quarter length, else a bezier.
zitem* corrugation_wave(float h, float b, float a, int n);
