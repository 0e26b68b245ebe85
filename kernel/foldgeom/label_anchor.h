// Where the label of a folded design is drawn in 3D: just above (or below)
// the box its faces fill.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;

// A label's anchor point in 3D and the design it belongs to.
struct zlabelanchor {
    float x;
    float y;
    float z;
    zfolddesign* design;
};

// The anchor of the design's label, from the 3D box of its faces (or its
// first solid): x the middle of the box, y 5 % of the box's height above its
// top (below its bottom when below is set), z the front of the box (its
// largest z). With mode 0 the design and every design after it in the chain
// are measured, else the design alone; hidden designs count unless the
// design belongs to a tear-away set. A null design gives the point (0, 0, 0)
// and no design; a design with nothing to measure gives (0, 0, 0) and itself.
void design_label_anchor(zdoc_tag* doc, zfolddesign* design, int32_t mode, bool below, zlabelanchor* anchor);
