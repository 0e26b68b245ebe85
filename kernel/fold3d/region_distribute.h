// Distributing the lines and the print graphics of a flat section over the
// faces (or fold regions) they fall on: lines become inner lines of the faces,
// graphics sections are clipped to each face and kept as its "F<m>" print or
// back-print sections.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zloop;
struct zface;

// Modes 0 and 2 hand out the lines outside graphics sections, 1 and 3 the
// graphics (class 1001 to 1999 with a stroke); modes 2 and 3 use only closed
// loops. A background section ("BG", stroke 10) in modes 0 and 1 gives its
// class as the outside colour, or inside within a class-17 section. In mode
// 0 the flag says whether the lines lie mostly outside the faces.
void region_items_distribute(zdoc_tag* doc, zitemtree* section, zface* faces, int mode, int16_t* outside_colour,
                             int16_t* inside_colour, uint8_t* outside_flag);
// The loops of the items' region that lie in the face (the items are consumed).
zloop* face_region_intersect(zface* face, zitem* items, bool closed_only);
// Deletes from the list the arcs under one radian whose ends and middle lie
// within 0.1 of the outline.
void outline_arcs_remove(const zitem* outline, zitem** list);
