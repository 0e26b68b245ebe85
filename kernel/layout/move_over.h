// MOVEOVER: picked lines of a layout move to another layer: a section of the
// layout (die sections give them the die's rule type), a section of the
// design a one-up places, a new design placed as the next one-up, or the
// single-knife section of the nearest one-up.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zsize_tag;

// Rule type and pointage that a destination path gives moved lines (-1 when
// it keeps them), by the first die section the path contains.
void die_section_defaults(const char* path, int16_t* type, int16_t* pointage);
// Copies of the lines and beziers the positional references pick, in layout
// coordinates, given the rule type and pointage when those are 0 or more
// (with others, other kinds but sections too); a line reached through a
// placed design notes that design as changed. Null when nothing qualifies;
// the references' code stands.
zitem* picked_items_take(int16_t type, int16_t pointage, bool others);
// The one-up of "L1" whose box overlaps the box (strictly), else the one
// whose box centre is nearest to the box's: its line and group number (line
// 100, group 1 when there is none; line 0 without "L1").
void nearest_oneup(const zsize_tag& box, int* line, int* group);
// The picked items (any kind but sections; lines and beziers given the rule
// type and pointage when those are 0 or more) move into the layout's section
// at path (from the document's current position, from the root for a path
// beginning with ':'), made when missing: out of their sections, appended
// and the section renumbered. Nothing moves when nothing was picked, the
// section cannot be made ("USNNOT") or has no room ("UILSPA").
void moveover_to_section(zdoc_tag* doc, const char* path, int16_t type, int16_t pointage);
// The picked items move into the section at path of the design that the
// one-up "name" of "L1" places, mapped into the design's coordinates; the
// design is noted as changed. "USNNOT" when the one-up or the section is not
// there, "UILSPA" without room; then nothing moves.
void moveover_into_oneup(zdoc_tag* doc, const char* name, const char* path, int16_t type, int16_t pointage);
// The picked items, retyped as knives, move into the knife section
// "KNIFE<group>" of the nearest one-up (made right after the one-up's line
// when missing). Nothing happens when nothing was picked.
void moveover_single_knife(zdoc_tag* doc);

// MOVEOVER (positional item references; POSition, ONEUP, TYPe, POIntage).
// Nothing moves unless its destination is settled: "UIDMIS" without POSition
// and ONEUP, "USNNOT" for a one-up or a section that is not there, "UILSPA"
// without room, the codes of the new design ("UFAEXT", "UFANEX", "UFWOPN"),
// "UIREPL" for a new design while stored commands replay.
void moveover_cmd();
