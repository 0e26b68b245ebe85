// Signed area of a closed path of items, the orientation test that loops,
// quads and contours use: positive for counter-clockwise paths.
#pragma once

struct zitem;

// Signed area of the closed path formed by the line, arc and bezier items
// of the list (other kinds are skipped); positive counter-clockwise.
double path_signed_area(const zitem* path);
