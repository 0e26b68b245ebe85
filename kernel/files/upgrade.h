// Upgrading older workspaces after a restore: tooling drawn with special rule
// types and pointages inside named sections of the design layer becomes the
// current tooling rule types (offset where the old rules stood for an
// offset), tack bridges held as user rule types become tack settings, and
// rule types with equal names get unique ones.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;

constexpr float POINTAGE_MM = 0.1778f;          // the offset one pointage stands for
constexpr float TACK_ANGLE_TYPE1 = 0.2617994f;  // 15 degrees
constexpr float TACK_ANGLE_TYPE2 = 0.6632250f;  // 38 degrees

// The conversion a section's tooling lines ask for.
struct zsectconv {
    bool pending;
    int old_type;
    int new_code;
    float offset;
    bool split;
};

// Converts the tooling sections under ":L1"; true when a section changed.
// Level 3 or below also adjusts the stripping offset variables.
bool sections_upgrade(zdoc_tag* doc, int level);
// The conversion that a line of rule type t and pointage p in the section of
// that path (relative to ":L1", such as ":FSTRIP:STRIPOUT:DIE:FIXED") and class
// asks for. note: 1 the pointage is the outer offset, 2 the inner one.
// skip: the rest of the section is passed over.
zsectconv section_conv_for(const char* path, int t, int pointage, int sclass, int* note, bool* skip);
// Applies a conversion to the items of one section (not its sub-sections).
bool section_tool_convert(zdoc_tag* doc, zitemtree* section, int old_type, int new_code, float offset, bool split);
// Appends a copy of the list with rule type 178 and pointage 1.
void section_tack_copy(const zitem* list, int unused, zitem** out);
// Removes the bridge pattern of every arc whose radius is above 0 and below 15.
void arcs_small_bridges_clear(zitem* list);
// Case-insensitive test of a text's first characters against a prefix.
bool text_prefix_match(const char* text, int length, const char* prefix);

// Tack bridges held as user rule types become tack settings; 1 when rule types were converted.
int tack_settings_upgrade(zdoc_tag* doc);
void tack_vars_convert(zdoc_tag* doc);
// Tack type (0..3) and side (0..2) of a tack shape.
void tack_shape(float top, float bottom, float right, float left, int* type, int* side);

