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

// The group UNGROUP (regroup false) or REGROUP works on: the section of the
// section options, or the groups of the entries the positional references
// name. "WILNON" when there is none, "UIRERR" when they name two.
zitemtree* group_target_find(zdoc_tag* doc, bool regroup);
// UNGROUP: a group of class 1000 to 1999 becomes opened (class + 1000); an
// older group (900 to 999) first becomes 1000.
void ungroup_cmd();
// REGROUP: an opened group closes again (class - 1000); with GROUP the section
// splits into groups (regroup_by_class).
void regroup_cmd();
