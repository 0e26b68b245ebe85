// Bend bands of a fold: the closed loops between the two side paths that the
// outlines of a fold's two faces give along it, and their sorting to the two
// sides of the path the fold's line is taken from.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;

// The loop of the band between two side paths running the same way (path_a
// from its start to its end, then back along path_b): path_a loses its bridge
// lines (rule type 99) and its cut end items (type 1) become creases (type 2)
// first. No loop when the band encloses less than 0.005 of its length (the
// paths run together). *inner is set to 1 when the band lies on the left of
// path_a (the first face's side), else 0.
zloop* band_loops_build(zitem** path_a, const zitem* path_b, int32_t ignored, int16_t* inner);
// Closes each loop against the path: a loop whose ends do not meet is joined
// to the path's points nearest to them. Loops lying on the right of the path
// move to *other_loops (appended); those on its left stay.
void band_loops_close(zloop** loops, const zitem* path, zloop** other_loops);
