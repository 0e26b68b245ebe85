// The TEXt command and the reading of text options: the defaults of a new
// text item, the options that set its place, size, font, texts and anchor,
// and the insertion of the text as a line or as a colour sub-section.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zview_tag;
struct zplottext;
struct zitem;

// Line number of a text placed with a colour; its sub-section is named
// "COLOR" followed by the hundreds of this number.
constexpr int16_t TEXT_COLOUR_LINE = 100;
constexpr float TEXT_SIZE_MIN = 0.005f;

// Fills a fresh text body with the document's text defaults: font code the
// annotation type (1 without a document), justification 6, character spacing
// 0, expansion 1.0, size, angle and slant the defaults (2.5, 0, 0 without a
// document), position the view's current point (the origin without a view).
void text_defaults(const zdoc_tag* doc, const zview_tag* view, zplottext* text);

// Reads POSition, SIZe, ORIent, SLAnt, EXPAND (character spacing), WSCALE
// (expansion), TEXt, CALCEXPr, DESC, FILENUM, the font options and the anchor
// options into the text and measures it. With a font file name the TrueType
// font of that file with the face of the text's current font is used (found
// or added) and its code replaces the text's. Sets "UICZER" for a size below
// 0.005, "UIDSUR" for contradicting anchors, and the option readers' codes.
void text_read_options(zdoc_tag* doc, zplottext* text, const char* font_file);

// TEXt: places one text item at POSition ("UIPMIS" without it) with the
// positional text; with CMYK it becomes line 100 of a new colour sub-section.
// The view's current point, direction and size become the text's position,
// angle and size. With ITEm a failure restores the insertion state.
void text_cmd();

// The attributes of a text as the label commands read them.
struct ztextattrs {
    char file_name[260];   // font file, or the TrueType style name; "" for the built-in font
    char face_name[52];
    char style_name[8];    // "" for a stroke font
    float size;            // document units
    float angle;           // degrees
    float spacing;         // character spacing (EXPAND)
    float expansion;       // width factor (WSCALE)
    int16_t just;
    int16_t file_number;
    int16_t cmyk[4];       // colour of the text's section; all -1 without one
};

// A caller's buffer for one of a text's three texts.
struct ztextbuffer {
    char* data;
    int capacity;          // bytes, the terminator included
};

// Fills the attributes of the text item and copies its text, calculation
// expression and description into the three buffers as zero-terminated
// strings; section_class is the class of the section holding the text
// (1001..1999 give its colour). A text longer than its buffer leaves that
// buffer empty and sets "UITBUF"; the other values are still filled.
void plottext_get_attrs(zdoc_tag* doc, const zitem* item, int section_class, ztextattrs* out,
                        const ztextbuffer texts[3]);
