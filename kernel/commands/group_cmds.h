// Graphic groups: group sections (class 1000 to 1999, 900 to 999 of an older
// kind, 2000 to 2999 once opened) and the commands that open and close them.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitemtree;

// UNGROUPALl and UNGROUPM (by the current command number): every section
// entry of class above 899 in the current section (or the positional item
// references) loses its class; a stroked group that places no design loses
// its stroke and width, and so do the sub-sections inside it, whose lines of
// rule type 99 go. UNGROUPM opens only the outermost groups (and enters the
// content of class 992 only).
void ungroupall_cmd();
// Through the content of a group: sub-sections that place no design get
// stroke 0, width 0 and, when their class is not 0, class new_class; lines
// of rule type 99 are deleted. Placed designs are not entered.
void group_strip_strokes(zdoc_tag* doc, zitemtree* group, int new_class);

// REGROUP GROUP: the content of the section splits into groups (each section
// entry of class 1000 with its content, and each run of other entries between
// them); the section is emptied and every group becomes a section "G<n>" of
// class 1000. More than 10000 groups: "UILFUL", with the section untouched.
void regroup_by_class(zdoc_tag* doc, zitemtree* section);

// The group UNGROUP, REGROUP or HOLEs works on: the section of the
// section options, or the groups of the entries the positional references
// name. "WILNON" when there is none, "UIRERR" when they name two.
zitemtree* group_target_find(zdoc_tag* doc, int purpose);
// Undo notes of the group a command rebuilds: its entry in the section that
// holds it, with its contents, before (old) and after (new) the change. The
// document's root section, which no section holds, is noted by all its lines.
void group_note_old(zdoc_tag* doc, zitemtree* group);
void group_note_new(zdoc_tag* doc, zitemtree* group);
constexpr int GROUP_TARGET_UNGROUP = 0;   // outermost group or print-item section
constexpr int GROUP_TARGET_REGROUP = 1;   // nearest opened group
constexpr int GROUP_TARGET_HOLES = 2;     // the section itself
// UNGROUP: a group of class 1000 to 1999 becomes opened (class + 1000); an
// older group (900 to 999) first becomes 1000.
void ungroup_cmd();
// REGROUP: an opened group closes again (class - 1000); with GROUP the section
// splits into groups (regroup_by_class).
void regroup_cmd();

// Builds the group's lines into closed outlines: chains followed end to
// start, open chains joined and closed across a gap below 15 percent of their
// larger side (at most 10; a wider gap drops the chain and every later open
// one), outer outlines with their holes as sections (stroke word 20) named by
// their labels and P suffixes. The group gets class cls mod 1000 + 1000 (1000
// for a group below class 1000) and stroke word code + 10. "UKFEND" when no
// outline closes, "UISWRT" for a group placing another design, "UILSPA"
// (group unchanged) when the outlines do not fit the lines.
void group_build_holes(zdoc_tag* doc, zitemtree* group, int cls);
// Opens a built group: its outlines become plain pieces "P1", "P2", ... and
// the group's class rises by 1000. "UILDAT" (group unchanged) for an item that
// is no line, arc, bezier or section.
void group_open_pieces(zdoc_tag* doc, zitemtree* group);
// HOLEs BOTtom: every bottom section below the node (one without
// sub-sections) becomes a group of class cls mod 1000 + 1000 built by the
// loop builder (mode 0, gap) with stroke word 10; the deepest section the
// builder made below it loses its class and stroke.
void holes_bottom(zitemtree* node, float gap, int cls);
// HOLEs: without a mode option the target group is built into outlines with
// holes (CLAss gives the class); GRAPHics, KEEp, LONG, FILL, EXTend (with
// REVerse), CHECK, COOrd and NOGROUP run the loop builder's modes on it;
// SELection marks the ends the loop builder leaves open; BOTtom runs
// holes_bottom.
void holes_cmd();

// GROUP: without ITEMREF the layout edit gathers the positional references
// into one group at the view's next line; with ITEMREF the referenced items
// move into a new group "G<line>" (class 1000, or CLAss). With SC the group
// is rebuilt as chains (group_split_chains; SC with a positive number follows
// them exactly): one chain keeps the group's class, several sub-groups make
// it a plain section of class 0.
void group_cmd();
