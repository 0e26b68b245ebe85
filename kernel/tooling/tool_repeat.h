// Automatic repetition of stripping tools: a tool placed in a layout is
// copied to every other place of the sheet where the same situation recurs,
// at every lower stripping hole of the same waste shape, or along every
// matching stretch of the female board's fixed edge. A tool made only of
// hole modifiers moves to the female board's "MOD" section first.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// One place found for a tool: the section of the hole found there (or
// null; owned), the transform from the tool's place to it, the number of
// the matching edge item (or 1).
struct ztoolpos {
    zitemtree* section;
    ztransform_tag xform;
    int16_t count;
    int16_t variant;   // the mirror variant that found it (0 to 3)
    zsize_tag box;     // the tool's box at the place
    ztoolpos* next;
};
ztoolpos* toolpos_new();
// Frees the records with their sections; the head is cleared.
void toolpos_list_free(ztoolpos** list);

// Repeats the tool section at the places found for it (count 0: none; 1 the
// identity only, 2 also the x mirror, 3 and more all four variants); a
// modifier tool moves to "FSTRIP:MOD" first, copied or not. The copies are
// named "M%d" (modifier tools) or "GT%d" after the target's last line number
// plus 1. Returns the number of copies. "UITBUF" for a tool whose path is
// longer than 131 characters (no copies); "UILSPA" when the line numbers run
// out (the copies made stay).
int tool_section_repeat(zdoc_tag* doc, zitemtree* tool, int count);
// The transforms of the tool's places, null when the tool lies on no board.
ztoolpos* tool_repeat_positions(zdoc_tag* doc, zitemtree* tool, int count);
// Places along the fixed edge chain matching the stretch Q1..Q2 about the
// reference item; the identity alone when none matches.
ztoolpos* repeat_positions_edge(zdoc_tag* doc, const zitem* edge, const zitem* item, const zcoord_tag* q1,
                                const zcoord_tag* q2, int count);
// Places at every waste region shaped like the one under the hole section:
// the regions' outlines offset by "FSTR.IOFF" as hole sections, the ones
// under holes of "FSTRIP:STRIPIN" first.
ztoolpos* repeat_positions_holes(zdoc_tag* doc, zitemtree* hole, const zsize_tag* tool_box, int count);

// True when the items hold a hole modifier (180 or 181) and otherwise only
// alignment lines (203).
bool tool_is_modifier(const zitem* items);
// "FSTRIP:MOD", made at FSTRIP's last line number plus 100 when missing;
// null without "FSTRIP".
zitemtree* fstrip_mod_section(zdoc_tag* doc);
// The tool's origin and axis angle from its alignment lines (the middle of
// the run lying furthest right of the others' directions), else the middle
// of the items' box and the x axis.
void tool_frame_from_alignment(const zitem* alignment, const zitem* items, zcoord_tag* origin, float* angle);
// The reflection through the pusher clearance's symmetry axis; false when
// the clearance has none.
bool tool_mirror_axis(const zitem* items, ztransform_tag* axis);
// The reflection about the line through M and Q; true when the shape is a
// circle or maps onto itself under it.
bool shape_mirror_test(const zcoord_tag* m, const zcoord_tag* q, const zitem* shape, ztransform_tag* reflection);
// The board under the point: a lower stripping hole section of
// "FSTRIP:STRIPIN" (point in it, or its holes within the distance), else the
// fixed board when its edge comes within the distance or the point lies
// outside it. Its hole (176) or edge (175) items as one counter-clockwise
// chain; *hole is the hole's section (null for the fixed board).
zitem* board_hole_near_point(zdoc_tag* doc, const zcoord_tag* point, float distance, zitemtree** hole);
// The chain item nearest the point (the second nearest when the nearest is
// the longer one and the second only a little farther), its foot and the
// distance along the chain to it.
const zitem* chain_item_nearest(const zitem* chain, const zcoord_tag* point, zcoord_tag* foot, float* along);
// The part of the edge chain inside the circle through the stretch, with the
// carrier chains ending within 8 of it (their nearest item).
zitem* edge_reference_piece(const zitem* carriers, const zitem* chain, const zcoord_tag* q1, const zcoord_tag* q2);
// True when a cut (rule type 1) item of a runs along one of b by more than 0.02.
bool pieces_overlap(const zitem* a, const zitem* b);
// An interior point of the chain after shrinking it by 1 up to five times.
void chain_interior_ref_point(const zitem* chain, zcoord_tag* point);
// True when fewer of the smaller chain's item starts lie farther than the
// distance from the other chain than not.
bool chains_mostly_close(const zitem* a, const zitem* b, float distance);
// False when either is empty, else whether their boxes differ by more than 0.005.
bool chain_boxes_differ(const zitem* a, const zitem* b);
