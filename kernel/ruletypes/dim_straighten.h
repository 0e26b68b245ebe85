// Straightening of distance dimensions that a turning copy left almost
// horizontal.
#pragma once

struct zdoc_tag;
struct zitemtree;
struct ztransform_tag;

// The distance dimensions of the section (entries at lines lo..hi, and
// everything inside its sub-sections; placed designs are left alone) were
// copied with the transform t. When t turns directions (it is not a plain
// translation or a positive scale along the axes) and a dimension's line now
// runs within a cosine of 0.99 of the x axis, the dimension is made exactly
// horizontal: its dimension line goes to the height of its middle, each end
// square above or below its extension point, the text keeps its place along
// the line and its offset from it and loses the small turn, and the value,
// text and layout are rebuilt. Returns the number of dimensions changed.
int dims_straighten(zdoc_tag* doc, const ztransform_tag& t, zitemtree* section, int lo, int hi);
