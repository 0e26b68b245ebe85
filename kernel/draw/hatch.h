// Hatching: closed outlines filled with parallel lines (and cross lines) or
// with a tiled pattern drawing, either dropped into the current section or
// kept as a hatch group (class 903: GFX with an optional fill, OL with the
// outline, TEXT with the parameters, IL with the lines) that can be
// re-hatched and read back. The LOOPHATCH command and the group builder.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zloop;
struct zseldata;
struct zhatchdesc;

// LOOPHATCH.
void loophatch_cmd();

// The filter of hatch outlines: lines and arcs of classes 0..2, 7, 10,
// 14..16, 18 and 1000 up, of the rule types 0..272 but 17, 23, 24, 31..34
// and 215.
void hatch_outline_filter(zseldata* filter);
// The range texts of set flags: runs " a..b" separated by a blank; the class
// text (26 flags) ends with " 1000..". out holds 2,048 bytes.
void class_flags_range_text(const bool* flags, char* out);
void type_flags_range_text(const bool* flags, char* out);

// Every item of the section gets the type, the first item's pointage and no
// subtype.
void section_set_line_type(zitemtree* section, int16_t type);
// Threads the section's items and gives the first and its successor.
void section_first_two_items(zitemtree* section, zitem** first, zitem** second);
// Frees the loops whose area is below 0.01 times their length.
void looplist_drop_slivers(zloop** list);
// Subtracts every clockwise loop from the last following counter-clockwise
// loop that it really crosses, until nothing changes.
void looplist_merge_crossing_holes(zloop* list);

// A point to label the chain at: the centre of the first item's box when
// the chain has a gap, an interior point when it closes, else halfway along.
// False for a null output or an empty chain.
bool chain_label_point(const zitem* chain, zcoord_tag* out);

// Writes (or rewrites) the group's TEXT section: NAME, PFILE, HATANG and
// CRSANG as far as they are wanted. Angles in radians.
void hatch_write_texts(zdoc_tag* doc, const zitem* outline, zitemtree* group, const char* name,
                       const char* pattern_file, bool no_hatch_lines, float hatch_angle, bool cross,
                       float cross_angle, float scale);

// The arguments of the line and pattern generators.
struct zhatchgen {
    float scale;
    bool hatch;            // hatch lines wanted
    bool cross;            // cross lines wanted
    float spacing;
    float angle;           // radians
    float cross_angle;     // radians
    float gap;
    const char* pattern_file;
    bool pattern;
    bool from_document;    // the pattern name came from a document: bare name in the search directories
    bool take_attributes;
    int16_t type;
    int16_t pointage;
    int16_t subtype;
    zitemtree* outline;        // consumed
    zitemtree* target;
    zitemtree* cross_outline;  // consumed
};
// Hatch lines (spacing x scale) or pattern tiles into the target.
void hatch_generate(zhatchgen g);
// Hatch lines for the hatch direction and, when wanted, the cross direction.
void hatch_lines_pair(float spacing, float angle, float cross_angle, float gap, zitemtree* outline,
                      zitemtree* target, zitemtree* cross_outline, bool cross, bool take_attributes, int16_t type,
                      int16_t pointage, int16_t subtype);
// The pattern drawing tiled over the outline and clipped to it, inserted as
// "HATL" (or "CROSSL") into the target. Nothing when the file gives nothing.
void hatch_pattern_tile(float scale, float gap, float angle, zitemtree* outline, zitemtree* target, bool cross,
                        bool take_attributes, int16_t type, int16_t pointage, int16_t subtype,
                        const char* pattern_file, bool from_document);
// The path a pattern file is opened from: the name as given when it exists
// (not for names from a document), else the bare name in the search
// directories of kind 2. False when neither is found.
bool hatch_pattern_path(const char* name, bool from_document, char* path);

// Fills an empty group from the description and the outline (consumed).
// 1, or 0 without a document, description, outline or group.
int hatch_build(const zhatchdesc* desc, float scale, float gap, zitem* outline, zitemtree* group,
                const zitemref* expand, float expand_scale);
