// Dynamic-art placeholders: a section of class 909 marking a frame that
// variable artwork fills later, holding the frame ("L", line 200), the main
// text ("T", 400), a second text ("B", 500) and the placeholder's name
// ("X", 600). dynart_write builds that content; dynart_read (model) reads it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfontdata;
struct zitem;
struct zitemtree;

constexpr int16_t DYNART_CLASS = 909;
constexpr int16_t DYNART_FRAME_TYPE = 264;
constexpr int16_t DYNART_NAME_TYPE = 99;
constexpr float DYNART_NAME_SIZE = 0.5f;

// The texts of a placeholder and where they go.
struct zdynarttexts {
    const char* t_text;       // the main text
    const char* x_text;       // the placeholder's name
    const char* b_text;       // the second text (used when b_wanted)
    zfontdata* t_font;        // null: the built-in font, rule type 20
    zfontdata* b_font;
    float t_size;
    float b_size;
    float angle;              // radians
    bool b_wanted;
    bool fit;                 // fit T and B into the frame
    zcoord_tag t_point;       // where T stands without a frame edge pointing left
    zcoord_tag centre;        // where X and B stand
    const zitem* frame;       // closed chain or null
};

// The three texts: T at the middle of the frame's edge that points left
// (within about 30 degrees) on top of the frame, X and B at the centre.
// Returns T; *b (null without b_wanted) and *x (when given) receive the others.
zitem* dynart_texts(const zdynarttexts& args, zitem** b, zitem** x);

// What dynart_write builds.
struct zdynartwrite {
    int32_t x_number;         // numbers written into the sub-section names
    int32_t l_number;
    int32_t t_number;
    int32_t b_number;
    zitem* frame;             // closed chain; consumed
    zdynarttexts texts;       // t_point, centre and frame are found here
    int16_t t_class;          // section classes of T and B (colour + 1000)
    int16_t b_class;
    const char* symbol;       // null or empty: none; "L": the filler-text block; else a symbol file
};

// The filler text that a text block lays out (309 characters).
extern const char DYNART_FILLER_TEXT[];

// A text block of the filler text in the frame: words are laid into lines
// of the frame's width (the frame turned back by the angle) until the next
// line would stand above its top; a text wider than the frame is shrunk to
// it. Middle-centre justified at the frame's centre, turned by the angle.
zitem* dynart_text_block(zfontdata* font, float size, float angle, const zitem* frame);

// Four type-14 lines around the text (turned back by the angle), inset by
// 0.18 times its height on every side, turned by the angle again.
zitem* text_whiteout_box(const zitem* text, float angle);

// The white-outs behind T ("W1", line 100) and B ("W2", line 200, when there
// is a B item) in the W section, of class white + 1000 and stroke code 10.
void dynart_whiteout(zdoc_tag* doc, const zitem* t, const zitem* b, float angle, zitemtree* w);

// The symbol picture of the name: the name as a picture file, else the file
// found for the document under that name (beside it, in the search
// directories), else the name inside the folder "GS1_Symbols" found the
// same way (only for a bare name: one with a folder, a drive or ".." is not
// looked for inside that folder). A list of one picture item, or null.
zitem* symbol_file_find(zdoc_tag* doc, const char* name);
// True for a symbol name without a folder, drive or "..": a name that can
// be looked for inside the symbol folder.
bool symbol_name_is_bare(const char* name);

// Scales the symbol (by its first item's box) to the largest size that fits
// the frame's top edge length and the next edge's length, turns it by the
// angle and centres it on the centre.
void symbol_fit_in_frame(zitem* symbol, const zitem* frame, float angle, const zcoord_tag& centre);

// A named sub-section (no number: "W", "I") of the class at the line,
// holding the list (consumed; null: empty).
zitemtree* dynart_section_add(zdoc_tag* doc, zitemtree* section, const char* name, int line, int16_t cls,
                              zitem* list);

// Turns the frame section's items by quarter turns about its box centre
// (built anew in the section) and gives in *t_point the middle of the new top
// edge: the line pointing left, else the third item. A picture first in the
// image section (null: none) is turned back by old_angle and fitted into the
// turned frame at new_angle.
void dynart_rotate_quarter(zdoc_tag* doc, zitemtree* frame, zitemtree* image, int quarters, float old_angle,
                           float new_angle, zcoord_tag* t_point);

// Empties the section and builds the placeholder in it (class 909): the
// frame (rule type 264) at line 200, T at 400, B (empty without a second
// text) at 500 and X at 600. With the symbol "L" a filler-text block fills
// "I" (line 100, the B class) and white-outs go behind the texts ("W", 300);
// a symbol file found by symbol_file_find is scaled into the frame as "I".
// Sets no message code.
void dynart_write(zdoc_tag* doc, zitemtree* section, zdynartwrite args);
