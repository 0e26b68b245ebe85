// The outline of a flat design before it is folded: its cut-like lines
// assembled into closed loops, the test whether given items lie on them, and
// the classing of a line as one that bounds faces of the folded design.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zcontour;
struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zrefset;
struct zruletype;
struct zseldata;

// 1 for rule type 1 and for a user type 41..79 whose entry has base type 1
// or is a side bevel or edge band (a user type without an entry is not).
uint8_t ruletype_is_cut(zdoc_tag* doc, int16_t type);

// Copies of the section's lines and beziers of cut-like types (with a set,
// only the referenced items). Null items and section includes are passed
// over; any other kind sets *foreign, and with a set ends the scan.
zitem* cut_lines_collect(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform, const zseldata* filter,
                         zrefset* set, uint8_t* foreign);

// 1 when the section's cut lines close into loops (and, with a set, every
// referenced item lies on them); the loops go to *loops when asked and the
// result is 1, else they are freed. A layout document has no outline.
uint8_t design_outline_build(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform,
                             const zseldata* filter, zrefset* set, zcontour** loops);

// 1 when the item's middle point lies on an item of one of the loops.
uint8_t item_on_loops(const zcontour* loops, const zitem* item);

constexpr int16_t OUTLINE_CLASS_INSIDE = 0;
constexpr int16_t OUTLINE_CLASS_OUTSIDE = 1;
constexpr int16_t OUTLINE_CLASS_ON = 2;
constexpr int16_t OUTLINE_CLASS_PARTLY = 4;

// The outline loops made ready for classing many items against them: their
// edges as straight pieces (arcs by short chords) sorted into horizontal
// bands, so that a point meets only the pieces of its band.
struct zoutlineregions {
    struct zpiece {
        float x0, y0, x1, y1;
    };
    const zcontour* loops = nullptr;
    float ymin = 0, band_h = 1;
    std::vector<std::vector<zpiece>> bands;
};
void outline_regions_prepare(zdoc_tag* doc, const zcontour* loops, zoutlineregions* out);

// The place of an item against the outline loops: on a loop (its middle
// point on a loop item), inside a loop (its middle point), partly inside
// (an end point inside, the middle outside) or outside. Without loops
// everything counts as inside.
int16_t item_outline_class(const zoutlineregions& outline, const zitem* item);

// 1 when the line or bezier bounds faces of the folded design: a fold type,
// a user type of class 1..9, or a cut line on the outline. *type is the
// effective type (a user type's base type, 13 without an entry), *entry the
// rule-type entry (null for a fixed type). An item of another kind gives 0,
// type 0 and a null entry: *entry is typed as a rule-type entry, so the item
// itself is not handed out through it (no caller reads it for such items).
uint8_t line_bounds_faces(zdoc_tag* doc, const zcontour* loops, const zitem* item, int16_t* type,
                          const zruletype** entry);
