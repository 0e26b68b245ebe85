// Region mode of the joined offset: filtering and assembly of the outlines
// the union gives (which loops carry enough rule-following length, retraced
// stretches, short free stretches, loops inside others and loops that bite
// into a positive one), the rule outlines, the notch measures and the final
// arcs of pointage-2 runs.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zregionrun;

// True when the type-102 and type-103 items of the loop are longer in all
// than 2*M plus 5 times the length of its type-82 items.
bool region_loop_keep(const zitem* items);
// Rotates the closed chain to its first type-103 item (a chain without one is
// freed whole) and removes every stretch that leaves from an item of another
// type and returns to its start without more type-103 length than other length.
void chain_drop_type_backtracks(zitem** list);
// Rotates the closed chain (longest item, then its first type-103 item);
// type-103 stretches shorter than 0.9*G become type 102 with pointage 3, and
// a type-102 stretch with one pointage-3 item gets pointage 3 throughout. A
// chain then all of type 102, or empty, is freed.
void region_outline_short_stretches(zitem** list);
// After the short stretches: every stretch of pointage-3 items is replaced
// by a copy of the run record starting nearest it (its end matched to the
// stretch's end or to one of the next two such stretches), the neighbours
// made straight to points N from the copy's ends; type-103 items longer than
// 0.5*R, then 0.25*R, are split in two.
void region_outline_merge_runs(const zregionrun* runs, zitem** list);
// The bands of all rule records (those of straight rules within angle_limit
// of ref_angle, or its opposite, offset by -0.03) united; their items in order.
zitem* region_rule_outlines();
// Other loops shorter than, and inside, another other loop, and other loops
// when there is no positive loop, are dropped; one lying partly inside a
// positive loop is subtracted from the first such loop (marked 2 in its kind);
// when that splits the loop, each further piece becomes a loop of its own,
// linked after it and marked 2 as well.
void region_loops_resolve(zloop** others, zloop** positives);
// Every maximal run of pointage-2 items of more than one item becomes one
// arc through its first start, its middle item's end and its last end;
// these items get type 103 and pointage 4.
void chain_pointage2_to_arcs(zitem** list);
// The closed outline of half width W around the rule (its sides typed 14),
// each end closed through the point 0.65*min(W, R) beyond it and W to one
// side, the end itself and the point as far beyond on the other side (an
// inward notch); null when an offset of the rule vanishes.
zitem* lineitem_quad_outline(const zitem* rule);
// The depths of the notch of a notch item: the push-back of the outline
// (notch_base + s*notch_scale/255) and the depth of its shape (s*notch_scale/255).
void notch_depths(const zitem* notch_item, float* push, float* shape);
// The flank factor of a notch shape: cos/sin of the angle, 100 when the sine
// is below 0.01.
float notch_flank_factor(float angle);
// Bends the item around the circles (full-circle items, kept on the right of
// the path), taken in the order of their centres along the item: a straight
// item from its start to the first circle's tangent point, an arc around each
// circle, common tangents between neighbours and a straight item on to the
// item's end. Every circle the path meets is wrapped, not the first and last
// alone (a circle between them reaching past their common tangent would be
// cut through); a circle that lies on the right of the tangent between its
// neighbours is passed by. The item's record becomes the first piece; the
// rest follow it before its old successor. Returns the last piece.
zitem* outline_notch_insert(zitem* item, const zitem* circles);
// Trims items to the crossing of a and c (tolerance W). Mode 1: a crossing in
// the first half of c and not beyond a's end; c's start and b's end move to
// it. Other modes: a crossing in the second half of a; a's end and b's start
// move to it. False, nothing moved, when there is no such crossing.
bool items_trim_to_crossing(int mode, zitem* a, zitem* b, zitem* c);
