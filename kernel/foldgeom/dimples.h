// Dimples of curved mechanism panels: the spots scattered once per mechanism
// over the panel between its two bounding folds, the smooth depth field they
// give at a flat point (kept to zero at the panel's edges), and the move of a
// mapped 3D point and normal by that depth. The face mappings draw with them.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zfolddesign;
struct zface;
struct zfold;
struct zmechanism;

// 1 when the face carries the dimples of its design's active kind-1
// mechanism: already placed there, or placed now into the mechanism's dimple
// block (1 to 20 spots at repeatable places). 0 when the face does not
// qualify; the block is then left as it was.
int dimples_scatter(zfolddesign* design, zface* face);
// 1 when the mechanism's first glue area hangs on the fold or the fold sits
// in slot 1 or 2 of either arm.
int mechanism_fold_in_hinge_slots(const zmechanism* mechanism, const zfold* fold);
// The dimple depth of the mechanism's spots at a flat point: the spots'
// offsets blended by a smooth kernel of radius twice the spot size, capped
// in proportion to the design's dimple percentage and the distance to the
// panel's edges (0 on an edge, beyond every spot's reach, or at 0 %).
float dimple_depth(const zfolddesign* design, const zmechanism* mechanism, const zcoord_tag* point);
// Moves a mapped point of the face along its normal by the dimple depth at
// the flat point and gives it the normal of the dented surface (finite
// differences one unit along flat x and y, through the face's curved
// mapping), turned to the side of the old normal. Nothing when the face does
// not carry the dimples of its design's mechanism.
void dimples_apply(zfolddesign* design, zface* face, const zcoord_tag* flat, zcoord3* point, zcoord3* normal);
