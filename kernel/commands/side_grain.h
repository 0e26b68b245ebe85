// Board side and grain of a design: the accessors other subsystems use to
// read and set the "SIDE", "DSIDE" and "GRAIN" variables, and the SIDE and
// GRAIN commands that set them (recording the old values for undo).
#pragma once

struct zdoc_tag;

// 2 when "GRAIN" plus 0.5, cut to an integer, is not 1; else 1 (also when the
// variable is missing). Sets no message code.
int grain_get(zdoc_tag* doc);
// -1 when "SIDE" ("DSIDE") exists and is negative, else 1.
int side_get(zdoc_tag* doc);
int dside_get(zdoc_tag* doc);
bool side_exists(zdoc_tag* doc);
bool dside_exists(zdoc_tag* doc);
bool grain_exists(zdoc_tag* doc);
// Set the variable to the integer as a real, defining it when missing.
void grain_set(zdoc_tag* doc, int value);
void dside_set(zdoc_tag* doc, int value);

// GRAIN value [ROTate]: "UIDMIS" without a value.
void grain_cmd();
// SIDE [side [dside]] [NEGate].
void side_cmd();
