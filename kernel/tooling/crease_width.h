// The width of the crease rule that dominates a design with or across the
// board grain (the counter channels follow it), and the grain test of a rule
// item.
#pragma once

struct zdoc_tag;
struct zitem;

// The grain angle tolerance used when the interpreter has none set: 15 degrees.
constexpr float crease_grain_angle_default = 0.2617994f;

// 1 when the item runs across the document's grain axis ((1, 0), or (0, 1)
// when its "GRAIN" is 1): the tangent at its start or at its end makes an
// absolute dot product with the axis below cos(angle); else 0.
int item_across_grain(zdoc_tag* doc, const zitem* item, float angle);

// The winners of the crease length totals per pointage (0 when none).
struct zcreasewinners {
    int with_grain;
    int across_grain;
    int third;   // the greatest total of any other pointage, both directions compared
};

// The width, in the current document's units, of the crease pointage that
// covers the greatest rule length with the grain (across 0) or across it
// (across 1), falling back on the other direction when that has none; 0
// without a current document, its root section or any crease. The message
// code is cleared first. The winners go out when asked for.
float crease_width_dominant(int across, zcreasewinners* winners = nullptr);
