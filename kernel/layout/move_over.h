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
// MOVEOVER (positional item references; POSition, ONEUP, TYPe, POIntage).
// Nothing moves unless its destination is settled: "UIDMIS" without POSition
// and ONEUP, "USNNOT" for a one-up or a section that is not there, "UILSPA"
// without room, the codes of the new design ("UFAEXT", "UFANEX", "UFWOPN"),
// "UIREPL" for a new design while stored commands replay.
void moveover_cmd();
