// HPGL plot reader: the plot of a file read command by command (through the
// tokens of kernel/files/hpgl_tokens.h) into items in reading order, grouped
// by the pen and line type they were drawn with.

#pragma once

#include <cstdint>

#include "kernel/files/hpgl_tokens.h"

struct zdoc_tag;
struct zitem;
struct iofnptrs;

// One attribute group of a plot: a pen and line type met while drawing.
// Its position in the list (from 0) gives its sections the class 901 + it.
struct zhpglgroup {
    int16_t pen;
    int16_t line_type;
    zhpglgroup* next;
};

constexpr int HPGL_GROUP_ELEMENTS = 300;   // drawing elements of one group section
constexpr float HPGL_UNITS_PER_MM = 40.0f;

// Reads the plot of the document's file (or of the caller's reading
// functions) into a list of items in reading order: group-section markers
// (section items of class 901 + group, numbered 100, 200, ...), lines, arcs,
// circles and texts in millimetres; and the list of groups. Reading goes on
// while the message code is blank; an interrupt gives "ZZSTOP".
void hpgl_read(zdoc_tag* doc, const iofnptrs* fns, zitem** elements, zhpglgroup** groups);
void hpgl_groups_free(zhpglgroup** groups);
// The rule type that a pen draws with (pens 0 to 7; any other pen 1).
int16_t hpgl_pen_rule_type(int pen);
