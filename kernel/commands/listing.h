// LISt: the items of a section, of the sections below it and of the designs
// it places, as a text table on the console (or in a redirected file), one
// row per item, a heading per section and a column header per item kind.

#pragma once

#include "kernel/model/itemref.h"

struct zscandata;

// What the rows of one listing share: the level and layout in force, the
// section of the last heading, the listed file (empty for the document), the
// scan and the unit factor.
struct list_context {
    int level = 0;
    int decimals = 0;
    bool coord = false;
    zitemref heading{};
    char file[260] = {};
    zscandata* scan = nullptr;
    float unit = 1.0f;
};

// LISt (no arguments): reads FILe, COOrd, OUTput, APPend, FORmat, SECtion and
// the filter, level, transform and section options. Leaves the option codes,
// the scan's codes or the close of the redirection in the message code; an
// interrupted listing ("ZZSTOP") ends without a code.
void list_cmd();

// The direction character of the vector (x1, y1) -> (x2, y2): "^" or "V"
// when it runs mostly up or down, ">" or "<" mostly right or left, else "/"
// or "\" by the sign of dx * dy.
char list_direction_char(float x1, float y1, float x2, float y2);

// Writes the column header of an item kind (the dimension kinds share one),
// indented by the level, in the plain or the coordinate layout.
void list_kind_header(int kind, const list_context& c);
// Writes the "Contents of" line when the scan has entered a section other
// than the one of the last heading, which it then becomes.
void list_section_heading(list_context& c);
