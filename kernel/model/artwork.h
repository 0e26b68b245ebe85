// Artwork places of a design read back into plain values: dynamic-art
// placeholders (frame, texts and kind in sub-sections at lines 200 to 600),
// panels with an outline "C", an inner area "D" and a text "T", and artwork
// panels (texts at line 200, an arrow in "A", a flag "L"). Nothing in the
// document changes; the exported interface copies these values to a host.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemref;
struct zitemtree;
struct zplottext;

constexpr int ART_TEXT_LEN = 256;      // texts handed out, terminator included
constexpr int ART_FACE_LEN = 52;       // font face name, terminator included
constexpr int ART_STYLE_LEN = 8;       // TrueType style name, terminator included

// What a dynamic-art placeholder holds. Numbers are read from the names of
// the sub-sections after their first letter (0 when there are no digits).
struct zdynartinfo {
    char face1[ART_FACE_LEN], style1[ART_STYLE_LEN];   // font of the first text
    char face2[ART_FACE_LEN], style2[ART_STYLE_LEN];   // font of the second text
    float size1, size2;       // text heights in document units
    float angle;              // degrees
    int32_t quadrant;         // nearest multiple of 90 degrees
    int32_t kind;             // number of the line-600 sub-section
    char text1[ART_TEXT_LEN]; // line 400
    char text2[ART_TEXT_LEN]; // line 500
    char text3[ART_TEXT_LEN]; // line 600
    int32_t colour1[4];       // CMYK of the line-400 class above 1000, else -1
    int32_t colour2[4];       // of the line-500 (or "I") class
    int32_t has_text2;        // 1 when line 500 holds a text
    int32_t frame_number;     // line 200
    int32_t text1_number;     // line 400
    int32_t text2_number;     // line 500
    zcoord_tag pos1, pos2;    // text positions; pos2 the frame centre without a second text
};

// The panel of a "C", "D", "T" section.
struct zpanelinfo {
    uint8_t flags_a[4];
    uint8_t flags_b[4];
    int32_t flag;
    char face[ART_FACE_LEN], style[ART_STYLE_LEN];   // font of the panel text
    float text_size;          // document units
    float ratio;              // (D width + D height) / (C width + C height)
    int16_t shape;            // 4 rectangle, 3 square, 2 oval, 1 circle
    int32_t outline_mode;
    int32_t inner_mode;
    int32_t has_text;
    char text[ART_TEXT_LEN];
    float outline_xmin, outline_ymin, outline_xmax, outline_ymax;   // box of "C"
    zcoord_tag centre;        // centre of "D"
    zitemtree* node;          // the panel section; null when "C" or "D" is missing
};

// What an artwork panel holds.
struct zartpanelinfo {
    char face1[ART_FACE_LEN], style1[ART_STYLE_LEN];
    char face2[ART_FACE_LEN], style2[ART_STYLE_LEN];
    float size1, size2;       // document units
    float angle;              // degrees
    char text1[ART_TEXT_LEN];
    char text2[ART_TEXT_LEN];
    int32_t colour[4];        // CMYK of the line-200 class above 1000, else -1
    int32_t has_text2;
    int32_t number;           // from the line-200 name
    int32_t no_l;             // 1 when there is no sub-section "L"
    int32_t has_a;            // 1 when "A" holds an arrow first
    int16_t font2;            // font code of the second text
    int32_t a_flags;          // the arrow's flags, head size and second size
    float a_head, a_size2;
    zcoord_tag pos;           // first text's position, or the middle of both
};

// The frame at line 200 of the placeholder: the centre of its box, the
// lengths of its first two items (lines or arcs) and the end tangent of the
// first in degrees; with map set, all mapped by the transform first.
// Returns 0 (outputs 0) without a line-200 entry or without items.
int dynart_frame(zitemtree* section, bool map, const ztransform_tag* transform, zcoord_tag* centre,
                 float* length1, float* length2, float* angle);
// Reads the whole placeholder the reference names. Sets no message code.
void dynart_read(const zitemref* ref, zdynartinfo* out);
// Reads a panel: 1 when "C" and "D" exist, else 0 (codes of the look-ups
// cleared). The placement gets the "T" text's size, angle, slant, font and
// its own copy of the text chain; without "T" its chain is null.
int panel_read(const zitemref* ref, zplottext* placement, zpanelinfo* out);
void panel_defaults(zpanelinfo* out);
// Reads an artwork panel. Sets no message code.
void artpanel_read(const zitemref* ref, zartpanelinfo* out);
