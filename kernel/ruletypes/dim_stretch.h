// Moving the ends of items whose dimensions follow: the first point of any
// item (a distance dimension's measured point with its value, text and
// layout renewed) and the second measured point of a distance dimension.
#pragma once

struct zcoord_tag;
struct zdoc_tag;
struct zitem;

// Moves the first point of the item to p: a distance dimension's first
// measured point goes to the foot of p on its measuring line, with its
// extension point and text, and its value, text and layout are renewed; other
// kinds as item_move_start_curve (kernel/geom/item_trim.h).
void item_move_start(zdoc_tag* doc, const zcoord_tag* p, zitem* item);
// Moves the second measured point of a distance dimension by v projected
// onto its measuring line, with its extension point and (by half or whole)
// its text, and renews its value, text and layout.
void distdim_stretch_end(zdoc_tag* doc, const zcoord_tag* v, zitem* item);
