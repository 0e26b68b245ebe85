// Arcs as chains of straight lines, for whatever cannot draw arcs under
// unequal scaling: the pieces follow the elliptical step rule.
#pragma once

struct zitem;
struct ztransform_tag;

// Replaces the arc item by a chain of lines through points of the arc mapped
// by the transform; the count comes from the elliptical step rule with the
// two scales as axis ratios and the tolerance. Without the bridge flag the
// pieces carry no bridges. *item becomes null (the arc freed) when the arc
// yields no pieces; a straight line is only mapped.
void arc_to_lines_scaled(const ztransform_tag* xform, float sx, float sy, float tolerance,
                         bool bridges, zitem** item);
