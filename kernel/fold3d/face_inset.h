// The inset outline of a face drawn with board thickness: the face outline
// pulled inwards along its fold edges (half the inset), along cut edges that
// touch a neighbour (0.15 of it) and kept along other cut edges, so that the
// thick faces do not reach into each other at their folds. Cut-outs stay
// holes; a result that is not a clean closed outline is retried smaller.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;
struct zitem;
struct zitemtree;
struct zloop;

// Replaces *outline by its inset by d. reference_tree (may be null) is a
// neighbour's outline: a cut item whose start or end lies inside it or on
// it (0.1) touches. With a fold item, the result is kept only when one of
// its fold-type items runs along the fold (direction cosine above 0.8),
// else *outline becomes empty. Below an inset of 0.005, or when 20 tries
// give no clean outline, the outline stays as given (its gaps closed).
void face_outline_inset(zdoc_tag* doc, zfolddesign* design, float inset, zitemtree* reference_tree,
                        const zitem* fold, zitem** outline);
// 1 when the list has bridge lines (rule type 99) or an item that does not
// start where the one before ends (0.005), the last against the first;
// turns rule type 100 into 3 on the way.
uint8_t outline_needs_split(zitem* items);
// Moves the start of each item onto the end of the one before (the first
// onto the last's) when they lie between 0.001 and 0.01 apart.
void outline_gaps_close(zitem* items);
// Insets one run (a chain of items of one rule type and one touching state)
// and joins it to the end of *result; the run is consumed. Fold-type runs
// move 0.5 d (a crease run of more than 3 items whose ends all lie within 2
// of the design's other cut lines 0.1 d), touching cut runs 0.15 d; other
// runs keep their place. sign is -1 for a counter-clockwise outline, +1
// for a clockwise one (the offset side that points inwards).
void outline_run_inset(zdoc_tag* doc, zfolddesign* design, float inset, int16_t type, bool touches, float sign,
                       zitem** run, zitem** result);
// A self-crossing (or broken) outline cut at its crossings and walked as
// loops, up to 4 times: from the middle of its longest item (a fold-type item
// before a longer other item unless that one is more than 5 times longer),
// keeping to the inner side of the outline's sense at every joint, with
// tolerances 0.01, 0.1, 0.25, then from the runner-up at 0.01. A loop counts
// when its area exceeds 0.005 times its length and, after the first, 0.1
// times the first loop's area; its items leave the outline. Several loops
// are joined by lines between their nearest fold-type ends and walked once
// more from the first. A single clean closed outline is returned as it is;
// one where no loop is found too. The list is consumed.
zitem* outline_largest_loop(zitem** outline);
// The loops' items appended to *outline one loop after another; the loop
// records are released.
void outline_from_loops(zloop** loops, zitem** outline);
// True for the rule types of fold lines: anything but cut rules (1, 105,
// 107, 261) and bridge lines (99).
bool outline_type_is_fold(int16_t type);
