// The double-line pass: the line and arc items of one tree are compared with
// those of another (or of the same) tree, descending into sub-sections and
// placed designs in a common coordinate system, and every stretch that
// doubles another item within the tolerance is removed: an item lying wholly
// along another is marked and deleted, an item overlapping at one end is
// shortened, an item containing another loses the middle stretch. With
// reporting on, the pass tells whether two placed designs overlap or cross.
// Also the small tests and recorders the pass uses.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;
struct zview_tag;

constexpr int doubles_levels = ITEMREF_MAX_PLACED + 1;   // transform levels and include depths 0..15
constexpr int doubles_orders_max = 101;                  // overlay order values of one side
constexpr int doubles_ranges_max = 800;                  // line ranges of the first level
constexpr int doubles_marks_max = 50;                    // collected marks after which untransformed pairs stop

// One pass (a heap block for the time of the pass).
struct zdoublespass {
    zitemref ref_a;             // the tree whose items are cut
    uint8_t cut_second;         // two trees: cut the second tree's items instead
    uint8_t show_pairs;         // hand both items of each double pair to the host
    uint8_t mark_doc;           // add a line for each double stretch to the document's marks
    uint8_t same_position;      // result: two includes of one design at one position
    uint8_t same_tree_copy;
    uint8_t include_same;       // result of the last same-position test
    uint8_t same_tree;          // both trees are the same tree
    uint8_t end_crossings;      // crossing mode: crossings just beyond a segment's ends count
    uint8_t collect_marks;      // collect a mark line for each double stretch in marks
    uint8_t skip_classes;       // sections of class 11, 99 and 991 are not compared
    zitem* marks;               // collected mark lines (owned)
    int16_t depth_b;
    int16_t depth_a;
    ztransform_tag work;
    std::array<ztransform_tag, doubles_levels> transforms;   // tree B's levels into tree A's coordinates
    std::array<zitemtree*, doubles_levels> names_b;          // placements entered, by include depth
    std::array<zitemtree*, doubles_levels> names_a;
    zitemtree* current_placement;
    zview_tag* view;            // view of show_pairs
    std::array<int16_t, doubles_orders_max> orders_b;
    std::array<int16_t, doubles_orders_max> orders_a;
    int16_t order_count_b;
    int16_t order_count_a;
    std::array<int16_t, doubles_ranges_max> range_lo;
    std::array<int16_t, doubles_ranges_max> range_hi;
    int16_t range_count;
    uint8_t ranges_given;       // the caller filled the line ranges: the pass keeps them
    int16_t mark_count;         // double stretches noted
    uint8_t report;             // write the result messages
    uint8_t keep_items;         // do not delete the marked items at the end
    uint8_t set_variable;       // store the result code in the result variable
    zitemref ref_b;
    zitemref ref_ctx;           // reference used for change recording while cutting
    zseldata filter;            // only items it accepts are compared
    uint8_t filter_all;         // the filter accepts every item
    zdoc_tag* doc;
    // The filter's answer for each item met so far, with the generation it
    // was found in (generation << 1 | answer). An item cut where it stands
    // loses its entry; a cut that makes, moves or rebuilds items starts a new
    // generation, which drops every entry at once.
    std::unordered_map<const zitem*, uint32_t> accepted;
    uint32_t accept_generation;
};

// Pass globals.
extern uint8_t doubles_overlapped;
extern uint8_t doubles_crossed;
extern uint8_t doubles_delete_on;
extern uint8_t doubles_crossing_mode;
// Raised by every double-line pass and left so (the tooling passes test it).
extern uint8_t tooling_pass_flag;

// ---- The pass

// The pass between A and B (A with itself when both are the same tree) at
// the tolerance, with an empty filter and sections of classes 11, 99 and 991
// left out; change recording of the current document is off meanwhile.
void itemtree_remove_doubles(zitemtree* a, zitemtree* b, float tolerance);
// Fills a pass record and runs it: context reference (or null for one to A),
// document, the trees, a filter (null: everything) and the tolerance.
void doubles_pass_run(const zitemref* context, zdoc_tag* doc, zitemtree* a, zitemtree* b, const zseldata* filter,
                      float tolerance, bool skip_classes);
// The shared driver of a filled record: the mapping between the references,
// the walk, the deletion of marked items and the result messages.
void check_includes_overlap(bool use_line_ranges, zdoublespass* r);
void doubles_walk(const zitemref* context, zdoc_tag* doc, zitemtree* b, zitemtree* a, int depth_b, int depth_a,
                  int level, zdoublespass* r);
// The decision for one pair: X the other segment, Y the one that would be
// cut. Code 0 none, 1 Y lies wholly along X, 2 keep Y from P1 to P2, 3 drop
// Y's stretch from P1 to P2.
void doubles_pair(const zgeomline_tag* x, const zgeomline_tag* y, int16_t* code, zcoord_tag* p1, zcoord_tag* p2);
// doubles_pair, and else crossings inside both segments (code 3 at the crossing).
void doubles_pair_or_cross(const zgeomline_tag* x, const zgeomline_tag* y, bool end_flag, int16_t* code,
                           zcoord_tag* p1, zcoord_tag* p2);
// Whether the pass at its current tolerance would cut either line item of
// the pair, whichever of the two it takes for the one to cut.
bool doubles_pair_either(const zitem* a, const zitem* b);
// Leaves the pass settings as a same-tree pass at the tolerance leaves them
// when it finds no double: for callers that have shown there is none.
void doubles_pass_settings_nothing_found(float tolerance);
// Whether the placed design (root D, mapped by M) lies at the same position as the other node.
void doubles_same_position(zitemtree* root, zitemtree* other, const ztransform_tag* m, bool* same,
                           zdoublespass* r);
// Deletes every line and arc item of the tree carrying the marker type, in
// one walk; a tree of one marked item becomes an empty node.
void doubles_delete_marked(zitemtree* tree);
float doubles_tolerance();

// ---- Tests and recorders

void doubles_set_tolerance(float x);
// The inner tolerance and the outer one (the near distance) apart, as the
// knife searches set them.
void doubles_set_tolerances(float tolerance, float near);
float doubles_near();
// True when the boxes come within the outer tolerance of each other.
bool extent_overlap_doubles(const zsize_tag* a, const zsize_tag* b);
// Crossings (at most 2) inside both segments; with the extend flag A's
// admissible stretch runs from -t to its length + t.
void seg_crossings_inside(const zgeomline_tag* a, const zgeomline_tag* b, bool extend, int16_t* count,
                          zcoord_tag* p1, zcoord_tag* p2);
// Whether A and B lie on one another within the inner (exact) or outer
// tolerance; near is A's larger end offset when only the outer test holds.
bool segs_overlap(const zgeomline_tag* a, const zgeomline_tag* b, bool* exact, float* near);
// The record of lines_overlap: the two segments, out the larger end offset
// of A and A's projected length on B.
struct zlineoverlap {
    zgeomline_tag a;
    zgeomline_tag b;
    float max_offset;
    float projected;
};
bool lines_overlap(float tolerance, zlineoverlap* rec);
bool value_in_ranges(int value, const int16_t* lows, const int16_t* highs, int count);
// Records one found overlap as a mark line (document or collected list), or
// shows both items.
void doubles_record_overlap(const zitem* a, const zitem* b, const zcoord_tag* p1, const zcoord_tag* p2, int mode,
                            zdoublespass* r);
void doubles_show_item(const zitem* item, zview_tag* view);
