// Splitting face-mesh contours along the bend lines of a curved face: bend
// lines ended on band-contour vertices, inner polygons cut along the lines
// through them, vertices lined up across joint lines, polygons of joint lines
// cut into rungs, and one closed contour cut in two along a chord.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zcontour;
struct zfolddesign;

// Moves bend-line ends onto contour vertices; when that makes many lines
// share their ends, gives the lines back their first geometry and cuts the
// contours along them instead.
void bend_lines_attach_to_contours(zitem* lines, zcontour* contours);
// Cuts the contour in two along the chord's first item when both its ends lie
// within 0.15 of the contour; the other half becomes a new contour of the same
// kind right after it. The new edge is split at the bend lines when given,
// else into pieces of about x. True when the contour was cut.
bool contour_split_along_chord(const zitem* chord, const zitem* bends, float x, zcontour* contour);
// Splits the chord's items at crossings with the bend lines lying more than
// 0.5 from the item's ends.
void chord_split_at_bend_lines(const zitem* bends, zitem* chord);
// Splits the line into int(L / x) + 1 equal pieces (at most 11; whole when
// shorter than x).
void line_split_even(float x, zitem* line);
// Cuts the contours along the bend lines running through their middle.
void contours_split_along_bend_lines(const zfolddesign* design, const zitem* lines, const zitem* crossing, float x,
                                     zcontour* contours);
// Splits contour edges, and the outline, opposite the joints of joint lines.
void contours_align_joint_vertices(zitem* outline, float x, zcontour* contours);
// Splits the last outline item the ray crosses when the crossing lies more
// than the margin from its ends.
void outline_split_at_ray(const zgeomline_tag& ray, float margin, zitem* outline);
// Cuts polygons made only of joint lines into strips between two of their sides.
void joint_polygons_rung_split(const zfolddesign* design, float x, zcontour* contours);
// Rung lines between the vertices of the polygon lying on side a and on side
// b (at most 100 a side; none when a side has none).
zitem* polygon_rungs(const zitem* a, const zitem* b, const zitem* items);
// Cuts the bands along cut stretches (kind 5) where bend lines, carried 10
// beyond their ends, cross them once; the outline items under the new edges'
// ends are split there.
void bend_lines_split_cut_bands(const zitem* bends, zcontour** contours, zitem* outline);
