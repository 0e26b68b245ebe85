// Where items lie against the faces, loops and folds of a folded design: the
// filters that drop items on an outline, inside a loop or along a chain, the
// look-ups of the fold or face an item belongs to, the conversions of rule
// types by position, and the fold line stretched to its faces' edges.
// "On" a chain means its nearest point coincides with the point (0.005);
// "inside" a loop means the point location answers 1 at 0.005.
#pragma once

#include <cstdint>

struct zitem;
struct zcoord_tag;
struct zfolddesign;
struct zface;

// Among the faces of the design other than the one to skip, the outline item
// mid point or end point farthest from the point: it goes to out and its face
// is returned (the first found on a tie; null, out untouched, when no other
// face has an outline item).
zface* face_farthest_point(const zfolddesign* design, const zface* skip, const zcoord_tag* point,
                           zcoord_tag* out);

struct zloop;
struct zcontour;
struct zfold;

// ---- Filters: each deletes items from the list and keeps the order of the rest ----
// (items_along_chain_remove and items_in_loops_remove are in outline_repair.h.)

// Deletes the items whose mid point lies in a loop's box (0.005 around) and
// on the loop's chain; the loop item nearest to it becomes a cut (code 1).
// Returns whether it deleted any.
bool items_on_loops_remove(zloop* loops, zitem** list);
// Deletes the items whose mid point lies within 0.02 of the chain.
void items_near_chain_remove(const zitem* chain, zitem** list);
// Deletes the items whose start or end is on the chain and that are at most
// the limit long or have their mid point on the chain too.
void items_touching_chain_remove(const zitem* chain, float length_limit, zitem** list);
// Deletes the items shorter than the limit whose mid point, start and end
// are all on the chain.
void items_short_on_chain_remove(float length_limit, const zitem* chain, zitem** list);

// ---- Take-outs: the taken items keep their order ----

// Moves the items of the pointage out of the list into the result.
zitem* items_take_by_pointage(int16_t pointage, zitem** list);
// Moves the contours whose first item has the pointage into the result.
zcontour* contours_take_by_pointage(int16_t pointage, zcontour** list);

// ---- Look-ups ----

// Among the folds of the face, the one whose mid point lies farthest ahead
// of the point along the direction (projection above 0); null when none.
zfold* fold_farthest_along(const zfolddesign* design, const zface* face, const zcoord_tag* point,
                           const zcoord_tag* dir);

// ---- Conversions ----

// Perforations (code 3) of the list whose mid point lies more than 0.1 from
// every fold line of the design (or all, when it has no fold) become cuts
// (code 1, pointage 0).
void items_perf_to_cut_far(const zfolddesign* design, zitem* list);
// The same on every face's outline, open inner lines and hole loops.
void faces_perf_to_cut_far(zfolddesign* design);
// A fold whose line is one straight item is stretched to its faces' edges:
// for each face with an outline item through the line's mid point (on its
// line), the fold segment reaches that item's ends where they lie beyond the
// fold's own (more than 0.005, off the line by less than 0.005); the shorter
// of the two faces' results is kept. The fold's ends, direction and mid
// point follow its line.
void fold_line_extend(zfold* fold);

// The face the items belong to: among the faces whose box and outline hold
// an interior point of the list, the one with the largest share of its
// outline length in items whose mid point lies on the list; when no face
// holds the point, the largest share of items whose mid point lies within
// 0.15 of the list; the first face when nothing scores.
zface* face_best_match(const zfolddesign* design, const zitem* list);
// With u the unit vector from p to q: the extreme end points of the fold
// line's items along u turned by -30 and by +30 degrees; p becomes the
// middle of the two lowest, q of the two highest.
void crease_cross_points(const zitem* fold_line, zcoord_tag* p, zcoord_tag* q);

struct zdoc_tag;

// Deletes the items of the list one of whose ends coincides with an end of an
// item of `items` whose rule type is a notch (kind 14) and whose other end
// lies within that rule type's width + 0.005 of that item. The count, when
// given, is set to 0 when the list ends empty.
void items_covered_remove(zdoc_tag* doc, const zitem* items, zitem** list, int32_t* count);

// A fold of the tear-piece finder with the contours found along it.
struct zfoldlink {
    zfold* fold;
    zcontour* contours;           // owned by the finder
    uint8_t flags;                // foldlink_* bits
};
// The contours came from a construction contour (rule type 13).
constexpr uint8_t foldlink_construction = 1;
// The fold's faces were cut along its contours.
constexpr uint8_t foldlink_pending = 2;
// The kind of a contour of a record that begins with a folding rule of
// subtype 2: a fold line running on from the tear, which the hole prune
// below may take away.
constexpr int16_t foldlink_contour_fold = 1;
// The first record whose fold is not of edge kind 2 and whose fold line
// holds the item's mid point (0.005); -1 when none.
int32_t fold_index_of_item(const zfoldlink* links, int32_t count, const zitem* item);
// For each face with at least two records holding contours whose fold has
// it as its first face: their contours of kind 1 whose mid point (at half
// length) lies within 0.01 of one of the face's hole loops are freed when
// together they hold 100 items or more.
void tear_hole_contours_prune(const zfolddesign* design, zfoldlink* links, int32_t count);

struct zitemtree;

// The last cut item (rule-type code 1: line, arc or bezier; in line order) below the section
// whose middle lies within 0.005 of the fold item, with the section it lies in (placed designs
// are not entered); null when none.
zitem* line_under_fold(zitemtree* section, const zitem* fold_item, zitemtree** found_in);
// A copy of the outline loses every loop of the list that crosses it (the
// loop is cut out of it; of the pieces the largest stays the outline) and
// goes to result. The crossing loops are freed, and so are the loops whose
// interior point lies outside the outline; loops inside it stay.
void region_clip_loops(const zitem* outline, zitem** result, zloop** loops);
