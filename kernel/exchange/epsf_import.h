// PostScript, EPS and Illustrator import: a streaming reader over one file
// (Illustrator 88 and 3 operator sets) that gives straight lines and cubic
// beziers in millimetres, texts, CMYK pictures and the sections that group
// them by paint, text and clip. Open, pull items, close: the close hands over
// the colour and font tables the sections and texts refer to.
// The reader keeps one process-wide state; one file is read at a time.

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

struct zitem;
struct iostat;
struct iofnptrs;

// One colour of the import's colour table (percentages 0..100).
struct zepsfcolour {
    char name[20];        // blank-padded, no terminator; blank for gray and process colours
    float cyan;
    float magenta;
    float yellow;
    float black;
    zepsfcolour* next;
};

constexpr int EPSF_IN_BUF = 5000;           // line, operand, text and token work areas
constexpr int EPSF_IN_TEXT_MAX = 4999;      // characters a work area holds
constexpr int EPSF_IN_WORD_MAX = 19;        // operator word
constexpr int EPSF_IN_NAME_MAX = 119;       // a "/" name
constexpr int EPSF_IN_DASH_MAX = 198;
constexpr int EPSF_IN_PUSHBACK = 20;
constexpr int EPSF_IN_BLOCK = 65536;       // bytes of the body read at once
constexpr int EPSF_IN_LEVELS = 20;          // clip and compound levels 0..19
constexpr int EPSF_IN_STACK = 100;          // group-stack entries 1..100
constexpr int EPSF_IN_GLYPH_LEN = 50;       // a glyph name of at most 49 characters
constexpr int EPSF_IN_COLOURS_MAX = 1000;
constexpr int EPSF_IN_FONT_FIRST = 41;
constexpr int EPSF_IN_FONTS_MAX = 41;
constexpr int EPSF_IN_TEXT_ITEM_MAX = 132;
constexpr int EPSF_IN_IMAGE_WIDTH_MAX = 18000;   // pixels in a pooled row buffer
constexpr float EPSF_IN_PT_PER_MM = 2.8346457f;  // PostScript points in a millimetre

// Error numbers of the reader; epsf_in_close turns the first into its code.
enum : int32_t {
    EPSF_ERR_NONE = 0,
    EPSF_ERR_VERSION = 1,   // "MISVER"
    EPSF_ERR_TOO_LONG = 2,  // "NOESTP"
    EPSF_ERR_CHAR = 3,      // "OFFCHR"
    EPSF_ERR_NOT_AI = 4,    // "NOAIOP"
    EPSF_ERR_COUNT = 5,     // "ILGNOP"
    EPSF_ERR_VALUE = 6,     // "ILGVOP"
    EPSF_ERR_GROUP = 7,     // "ILGGRP"
    EPSF_ERR_PATH = 8,      // "NOPATH"
};

// An item list kept with its last item.
struct zepsflist {
    zitem* head = nullptr;
    zitem* tail = nullptr;
};

struct zepsfinstate {
    // Input
    iostat* channel = nullptr;
    char status[7] = {};
    std::string file_name;           // kept only when the open succeeded
    bool end_of_input = false;
    int32_t line_count = 0;
    std::array<int, EPSF_IN_PUSHBACK> pushback = {};
    int pushed = 0;
    // The body is read through a block buffer (the prolog line by line).
    bool buffered = false;
    char* block = nullptr;
    int32_t block_at = 0;
    int32_t block_len = 0;
    // Acceptance
    int32_t version = 0;
    int32_t error = 0;
    bool end_setup = false;
    bool prev_corel = false;
    bool page_trailer = false;
    bool trailer = false;
    bool skip = false;
    bool encoding_read = false;
    // Buffers
    std::string word;                // operator word
    std::string operands;            // operand text, numbers separated by blanks
    int32_t operand_count = 0;
    std::string text_a;              // the text line being collected
    std::string text_b;              // the last string read
    std::string name;                // the last "/" name
    std::string dash;
    std::string fill_name;           // colour names of the current fill and stroke
    std::string stroke_name;
    // Path state (points as read)
    double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
    bool no_point = true;
    bool path_empty = true;
    zepsflist path;
    float line_width = 1.0f;         // millimetres
    int32_t cap = 0, join = 0;
    int16_t seg_type = 14;
    // Colour state
    float fill_cmyk[4] = {};
    float stroke_cmyk[4] = {};
    int32_t fill_class = 0, stroke_class = 0;
    zepsfcolour* colours = nullptr;
    zepsfcolour* colours_tail = nullptr;
    int32_t colour_count = 0;
    // Answers given before, by the exact colour asked for: the table only
    // grows at its end, so an answer never changes.
    std::unordered_map<std::string, int32_t> colour_answers;
    // Text state
    double font_size = 0, rotation = 0, slant = 0;
    double vscale = 1, width_ratio = 1, hscale = 1;
    double tracking = 0, leading = 0;
    double origin_x = 0, origin_y = 0, next_x = 0, next_y = 0;
    int32_t just = 6;
    int32_t text_type = 0;
    double area_width = 0;
    int32_t area_segments = 0;
    int32_t text_depth = 0;
    int32_t font_code = 0;
    zepsflist fonts;
    int32_t font_count = 0;
    double m[6] = {23, 21, 2.65, 0, 3, 0};
    double track_div = 720;
    int32_t text_counter = 0;
    int32_t g_counter = 0;
    // Structure
    zepsflist main;
    zepsflist clipped;
    zepsflist clip[EPSF_IN_LEVELS];
    zepsflist compound[EPSF_IN_LEVELS];
    int32_t target = 0;              // 0 main, 1 clip path, 2 clipped content
    int32_t clip_level = 0;
    int32_t compound_level = 0;
    int32_t painted = 0;             // painted subpaths of the current compound path
    bool clip_in_compound = false;
    // By compound level: a "W" was met inside the compound path of that level,
    // so the path is (part of) a clipping path, not content.
    bool compound_clips[EPSF_IN_LEVELS] = {};
    int32_t group_depth = 0;
    int32_t open_sections = 0;
    int32_t saved_open[EPSF_IN_LEVELS] = {};
    int32_t stack[EPSF_IN_STACK + 1] = {};
    int32_t stack_depth = 0;
    int32_t s_counter = 0, p_counter = 0;
    int16_t clip_results = 0;
    // Glyph names by character code 1..256 (index code - 1)
    char (*glyphs)[EPSF_IN_GLYPH_LEN] = nullptr;
};

// The reader's state (made at the first use, reset at every open).
extern zepsfinstate* epsf_in_state_record;
zepsfinstate* epsf_in_state_make();
inline zepsfinstate* epsf_in_state()
{
    return epsf_in_state_record != nullptr ? epsf_in_state_record : epsf_in_state_make();
}

// ---- The reader as its callers see it

// Writes "EPSF" and the 32-bit value 98 into the first eight bytes.
void epsf_in_driver_id(char* record8);
// Opens the file (or the caller's reading functions), tests the header and
// reads the prolog up to its "%%EndSetup". code6 becomes blanks, or the I/O
// code of a channel that cannot be opened.
void epsf_in_open(const char* file_name, const iofnptrs* fns, char* code6);
// The next item (the caller owns it), or null at the end or after an error.
// The first call parses the body.
zitem* epsf_in_next();
// Hands over the font list (text items, line = font code) and the colour
// table, closes the channel, writes the code of the first error into code6
// (left alone without one) and resets the reader.
void epsf_in_close(zitem** fonts, zepsfcolour** colours, char* code6);
void epsf_colours_free(zepsfcolour** list);
// The code of an error number, null for none.
const char* epsf_in_error_code(int32_t error);

// ---- Shared by the parts of the reader

void epsf_in_reset(bool allocate);
// The next character: the push-back stack first, then the input; 0 at the
// end of the input (which sets the end-of-input flag).
int epsf_in_getc_slow();
inline int epsf_in_getc()
{
    zepsfinstate* s = epsf_in_state();
    if (s->pushed == 0 && s->block_at < s->block_len) {
        const int c = static_cast<unsigned char>(s->block[s->block_at++]);
        if (c == '\n' || c == '\r')
            ++s->line_count;
        return c;
    }
    return epsf_in_getc_slow();
}
void epsf_in_ungetc(int c);
void epsf_in_fail(int32_t error);
void epsf_in_operand_add(const char* number, int n);
void epsf_in_operands_clear();
// The first n operands as numbers (missing ones 0); gives the operand count.
int epsf_in_operands(double* values, int n);
void epsf_in_execute(const char* word);
void epsf_in_body();
// The token readers of the body, each given the current character (the one
// that began the token) in *c, which it leaves holding the last one read.
// A comment to its line's end; "%%PageTrailer" and "%%Trailer" raise their flags.
void epsf_in_comment(zepsfinstate* s, int* c);
// A name after "/" (a leading "_" dropped) into s->name, at most EPSF_IN_NAME_MAX characters.
void epsf_in_name(zepsfinstate* s, int* c);
// A number (sign, digits, point, digits) added to the operands; any other
// character inside it fails with EPSF_ERR_CHAR.
void epsf_in_number(zepsfinstate* s, int* c);
// A string up to ")" into text buffer B with the escapes "\(", "\)",
// "\\", "\t" (eight blanks), octal codes and "\r", which emits the text read
// so far as a line; line breaks are dropped.
void epsf_in_string(zepsfinstate* s, int* c);
// An array up to "]": a dash pattern before "d", the operands of "e", "p"
// and "P", otherwise six operands.
void epsf_in_array(zepsfinstate* s, int* c);
// Skips a procedure up to its matching "}".
void epsf_in_skip_braces(zepsfinstate* s, int* c);
// An operator word: executed when it is one the reader knows; the operands
// are cleared after it.
void epsf_in_word(zepsfinstate* s, int* c);
void epsf_in_encoding_read();
int epsf_in_glyph_code(const char* name);
void epsf_in_text_recode(std::string* text);

// Paths, paint, colours
void epsf_in_paint_op(char op);
// The path and painting operators (operands from the operand text):
// "m" starts a path at its two operands; "l"/"L" adds a line to its two operands; "c"/"C"
// (six operands), "v"/"V" and "y"/"Y" (four, the first or last control point
// taken from the ends) add a bezier; "h"/"H" closes the path with a line
// back to its start when it is apart. A wrong operand count fails with
// EPSF_ERR_COUNT, a path operator out of place with EPSF_ERR_PATH.
void epsf_in_moveto();
void epsf_in_lineto();
void epsf_in_curveto(char op);
void epsf_in_closepath(zepsfinstate* s);
// "S"/"s" strokes the path into a section "S" of the stroke colour; "F"/"f"
// fills it into "G" and "P" sections of the fill colour; "B"/"b" fills and
// strokes it ("G" of the stroke colour with its style, "P" of the fill
// colour). An empty path just ends.
void epsf_in_stroke();
void epsf_in_fill();
void epsf_in_fill_stroke();
// "N"/"n" (and "*"): the path is dropped unpainted.
void epsf_in_no_paint();
// Colour operators, the lower-case letter for the fill and the upper-case one
// for the stroke: "g"/"G" a gray level (one operand 0..1), "k"/"K" a process
// colour (four operands 0..1), "x"/"X" a custom colour (four operands 0..1, a
// tint 0..100, the name the last string read). The colour's number comes from
// epsf_in_colour_class.
void epsf_in_gray(bool fill);
void epsf_in_cmyk(bool fill);
void epsf_in_custom_colour(bool fill);
zitem* epsf_in_line(double x0, double y0, double x1, double y1);
zitem* epsf_in_bezier(const double* p8);
void epsf_in_section_open(const char* prefix, int32_t cls, int32_t number, int16_t stroke, float width);
void epsf_in_section_close();
int32_t epsf_in_colour_class(float c, float m, float y, float k, const std::string& name);
// Groups, compounds, clips
void epsf_in_item_add(zitem* item);
void epsf_in_list_move(zepsflist* to, zepsflist* from);
void epsf_in_list_free(zepsflist* list);
// Frees an item the reader made; a picture goes with its picture record.
void epsf_item_free(zitem** item);
void epsf_in_flush();
void epsf_in_level_down(int32_t* counter);
void epsf_in_compound_flatten(zepsflist* list);
void epsf_in_structure_op(const char* word);
// Texts and images
void epsf_in_text_op(const char* word);
void epsf_in_text_emit();
void epsf_in_text_append(bool line_end);
void epsf_in_text_matrix(int n);
void epsf_in_font_size();
void epsf_in_font_z();
int32_t epsf_in_font_code(const std::string& name);
void epsf_in_image();
