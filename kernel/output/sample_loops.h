// Cut loops of the sample table: how the knife runs each classified loop and
// open chain of "CUTS" (sharp corners and narrow slots cut into, corners
// rounded or split, chains merged into the loops they touch), the order of
// the paths, the joining of collinear cut pieces over short gaps, and the
// stripping-rule output of a manufacturing layout.
#pragma once

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zsampleoptparams;

// Loop kinds of loop_corners_process.
constexpr int LOOP_KIND_OUTER = 0;
constexpr int LOOP_KIND_INNER = 1;
constexpr int LOOP_KIND_OPEN = 2;

// The loop stage on the classes under CUTS: the corners of every inner and
// outer loop, the open chains joined at junctions, closed, processed and
// reopened, merged into the loops they touch, and all paths put in cutting
// order as "H%d" sections of INSIDE and OUTSIDE.
void loop_classes_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* cuts);
// The corner records of one loop section (kind 0 outer, 1 inner, 2 a closed
// open chain) found by two offset passes and applied to its cutting order,
// then the loop's start, its rounded or split corners; the section is
// refilled with the result. Nothing happens when the tear distance or angle
// leave no corner zone.
void loop_corners_process(zdoc_tag* doc, const zsampleoptparams* options, int kind, zitemtree* loop);
// Fillets of the auto round corners radius between long neighbours of the
// loop (a list of lines and arcs, changed in place).
void corners_round(const zsampleoptparams* options, zitem** loop);
// Items ending at a sharp right turn are turned round (a cut starting there
// too is halved and only its second half turned), so the knife cuts away
// from such corners.
void corners_split(zitem** loop);
// At every point where more than two open chains of NONLOOPS meet, the two
// longest are joined through it; the chains are written back as "N%d".
void nonloop_junctions_join(zdoc_tag* doc, zitemtree* cuts);
// Every open chain of NONLOOPS is closed round its box for the corner pass
// and opened again; a chain that stays whole keeps its first form.
void nonloops_close_process(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* cuts);
// Open chains touching a loop of OUTSIDE or INSIDE are cut as part of it.
void t_junctions_merge(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* cuts);
// The open chains and inner loops in cutting order as the "H%d" sections of
// INSIDE; the outer loops renamed the same way in their own order.
void loop_paths_order(zdoc_tag* doc, zitemtree* cuts);
// With a border: inner loops whose end lies on the border are reversed so
// the knife runs off the sheet edge (both ends on it only with the corner
// split option, then from the middle outwards).
void inside_loops_reverse(zdoc_tag* doc, const zsampleoptparams* options, const zitemref* border, zitemtree* cuts);
// Joins collinear cut pieces over gaps of at most distance into one stroke
// unless a nick lies in the gap or the gap crosses the inside of a part;
// the cuts section is rewritten as "G%d" paths in cutting order.
void cuts_sequence(zdoc_tag* doc, float distance, zitemtree* nicks, zitemtree* cuts);
// The stripping-rule output of a layout: every knife line of the output
// (stripping rules from STRIP first) in "SCUTS", knives shorter than a
// nick's allowance merged into the longer one beside them; the per-one-up
// cut, perforation and nick sections are deleted. *nick_section takes the
// nicks (the stripping nicks in *strip_nicks are consumed).
void strip_output_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* output, zitem** strip_nicks,
                        zitemtree** nick_section);
