// The bridge and nick editor of die rules: BRIADD, BRIDEL, BRIMOVE, NICKADD,
// NICKDEL and NICKMOVE add, delete or move one gap (or spread nicks along a
// path), carry the edit to the congruent copies of the line, and take a line
// of a placed design over into the layout's knife sections first.
#pragma once

#include <vector>

#include <cstdint>

struct zbridgework;
struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;

// Command numbers of the editor.
constexpr int CMD_BRIADD = 27;
constexpr int CMD_BRIDEL = 28;
constexpr int CMD_BRIMOVE = 30;
constexpr int CMD_NICKADD = 232;
constexpr int CMD_NICKDEL = 233;
constexpr int CMD_NICKMOVE = 235;

constexpr int bridge_edit_path_nicks = 1000;   // nicks spread along one path
constexpr int16_t kept_line_none = 32767;

// Rule type a line of a placed design takes when the layout takes it over
// (initially 32767); the bridge and nick editor sets it to 99, "KEEp" of
// BRIdge to its value.
extern int16_t kept_line_type;

// Result value of the last tooling edit that gives one (BRIADD: 0 on entry,
// 1.0 when it ends without a message code).
extern float tool_result;

// Changed placements are never listed by this library: returns at once.
void placement_change_note(const zitemtree* placement, int value);
// Per-gap widths: every bridge gets bridge_width, every nick nick_width.
void bridgework_freeze_widths(float bridge_width, float nick_width, zbridgework* work);
// The leaf of the line at value v in the section named by text t (a path
// from the view's position): the reference and, when asked, the line number
// are written; null with "UILNEX" when the line holds nothing, or with the
// code the option reading left.
zitemtree* picked_line_node(int t, int v, zitemref* ref, int* line);
// Moves the reference into the sub-section at line (line 0: after the last
// line, rounded down to 100, plus 100), making an empty one named name10
// when the line is free. "UILSEC" when the line holds no named section.
void section_enter_or_make(zitemref* ref, const char* name10, int line);
// Gives every one-up of ":L1" placing the line's design a copy of the line in
// its knife section (the named section at the one-up's line + 1, made as
// "KNIFE" + five characters of the one-up's name when free); the picked line
// takes kept_line_type and *target moves into the knife section of the
// outermost one-up it was picked through, *first and *last the new line
// numbers there. Every knife slot is checked before anything is copied
// ("UILSEC"). Returns true when the line was taken over.
bool line_localize_to_knife(zitemtree* l1, zdoc_tag* placed, zitemtree* line_leaf, int* first, int* last,
                            zitemref* target);
// The entries of "L1" (and of the plain sections under it, breadth first)
// that place the design.
std::vector<zitemtree*> l1_oneups_of_design(zitemtree* l1, const zdoc_tag* placed);
// The edit of one line or path; the command is one of the numbers above.
void bridge_nick_edit(int command);
// BRIADD or NICKADD with "SPLIT": the new gap of a width of its own goes on a
// piece of its own; the line is cut around it and replaced by a section
// "S<line>" of up to three pieces. "UICCON" for another command, a target
// that is not a straight line, no width or no cut needed; "UILCON" when the
// gap does not fit between its neighbours.
void bridge_nick_split(int command);

void handler_briadd();
void handler_bridel();
void handler_brimove();
void handler_nickadd();
void handler_nickdel();
void handler_nickmove();
