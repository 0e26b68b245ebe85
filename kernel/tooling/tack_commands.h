// Small commands on die tooling drawn as plain lines: TACKADD punches a tack
// (a small round gap) into the lines of its rule type, TACKDEL closes a tack
// gap again, TICK marks where a straight run of rule changes its rule type,
// STRAPADD builds a strap between two paths of tack lines, NAMEADD writes a
// text as line outlines and JOINFILLs joins the fill loops of a section.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

constexpr int CMD_JOINFILLS = 147;
constexpr int CMD_NAMEADD = 227;
constexpr int CMD_STRAPADD = 338;
constexpr int CMD_TACKADD = 343;
constexpr int CMD_TACKDEL = 344;
constexpr int CMD_TICK = 346;

constexpr float tack_width_default = 0.79375f;
constexpr int16_t tack_type_default = 103;
constexpr int16_t tack_close_pointage = 4;
constexpr float tack_close_width = 12.7f;
constexpr float tack_close_gap = 0.58f;
constexpr float tick_length_default = 1.5875f;
constexpr float tick_angle_default = 10.0f;   // degrees
constexpr int16_t tick_type = 12;
constexpr int16_t tick_pointage = 2;

// Inserts a tack or tick piece into the current overlay's labelled section.
void tack_piece_insert(zdoc_tag* doc, zitem* piece);

// Cuts every line, arc or bezier of the filter's rule type that crosses the
// circle of width w about p back to its edge: one crossing shortens the item
// to the circle, two keep the pieces before and after it, more keep every
// piece whose middle lies outside the circle; an item that does not cross
// goes only when it lies inside. True when any line was found.
bool tack_cut(zdoc_tag* doc, const zcoord_tag& p, float w, int16_t type, const zseldata* filter);
// Closes the first tack gap whose middle lies within gap of p with a
// straight line of the type and pointage. True when one was closed.
bool tack_close(zdoc_tag* doc, const zcoord_tag& p, int16_t type, int16_t pointage, float width, float gap,
                const zseldata* filter);
// The ticks at the joints of the section where a straight run changes its
// rule type (angle in radians), as a list.
zitem* tick_marks_make(zitemtree* section, float angle, float length);

void tackadd_cmd();
void tackdel_cmd();
void tick_cmd();
