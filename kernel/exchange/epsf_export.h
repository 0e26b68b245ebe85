// PostScript and Illustrator export: writes a design as an Encapsulated
// PostScript file in the Illustrator 3 file structure (structuring comments,
// the prolog appended from "AI3PROLOG", a body of path, paint, colour and
// text operators, the trailer appended from "AI3TRAILER") through the
// exporter output channel. Lengths arrive in millimetres and are written in
// points. The export driver decides which items arrive; arcs are turned into
// cubic runs by the arc smoothing (epsf_smooth.h).

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;
struct zview_tag;
struct zitem;
struct zcolourentry;
struct iofnptrs;

constexpr float EPSF_PT = 2.8346457f;   // points in a millimetre
constexpr int EPSF_PENS = 27;
constexpr int EPSF_NAME_LEN = 31;       // colour names as written ("PANTONE ... CV")
constexpr int EPSF_TITLE_LEN = 260;
constexpr int EPSF_DASH_LEN = 48;
constexpr int EPSF_TEXT_MAX = 200;      // characters of one text written
constexpr int16_t EPSF_FIRST_FONT = 41;

struct zepsfpen {
    float cyan, magenta, yellow, black;   // percentages
    float width;                          // points
};

// The one state of the export.
struct zepsfoutstate {
    // path
    uint8_t path_closed;          // 1 while no path is open
    float cur_x, cur_y;           // current point, points
    int32_t group_depth;          // open "u" groups
    // paint
    uint8_t stroke, fill;         // of the current group
    int16_t stroke_code, prev_stroke_code;
    uint8_t fill_stroke_one;      // fill and stroke painted as one ("B")
    uint8_t painted_since;        // a path was painted since the last stroke-code change
    uint8_t reuse_stroke_colour;
    uint8_t colour_set;           // a colour was made current since the last reset
    // colour
    float colour[4];              // cyan, magenta, yellow, black (percentages)
    char colour_name[EPSF_NAME_LEN + 1];
    char prev_colour_name[EPSF_NAME_LEN + 1];
    float last_fill[4];
    float last_stroke[4];
    // line
    float width;                  // points
    int32_t cap, join, miter, flatness;
    char dash[EPSF_DASH_LEN];     // the whole dash operator
    uint8_t dash_active;
    // text
    int32_t align, last_align;
    float hscale, last_hscale;
    float tracking, font_size, angle, slant;
    float ta, tb, tc, td;
    float anchor_dx, anchor_dy;
    uint8_t first_text;
    float tk_x, tk_y, tk_slant, tk_y2, tk_exp, tk_exp_y, tk_track;   // text-position constants
    // box
    int32_t llx, lly, urx, ury, cx, cy;
    // lists
    zitem* fonts;                 // text items: PostScript name, type code = running number
    zcolourentry* colours;        // custom colours (not owned)
    int32_t colour_count;
    uint8_t colour_usage;
    uint8_t custom_present;
    // curve run (arc smoothing)
    zitem* run;                   // copies of the arcs the pending bezier stands for
    zitem* run_last;
    int32_t run_count;
    float run_min_radius;         // smallest radius of the run's pieces
    zcoord_tag c1, c2, end;       // the pending bezier, drawing units
    zitem* pending;               // exploded items waiting to be written
    // pens
    zepsfpen pens[EPSF_PENS];
    int32_t current_pen;          // 0 none yet
    int32_t current_dash;         // dash code the driver selected last
    uint8_t rule_group_made;      // the driver has made a rule-type group
    uint8_t no_pen_colour;        // pens leave the colour alone
    uint8_t reset_pending;        // the next item first resets the graphic state
    uint8_t open;                 // an output is open
};

extern zepsfoutstate epsfout;

// "EPSFOUTd" and a zero byte.
void epsf_out_driver_id(char* id8);
// Appends one blank when text is not empty, then "EPSFOUTd"; cap is the room
// of text (nothing appended when it would not fit).
void epsf_out_driver_id_append(char* text, int cap);

// Opens the output (a temporary file beside name renamed over it at a clean
// trailer, or the caller's writing functions) and empties the run. title
// receives the file name (260 characters at most). A failing open leaves the
// channel's code in the message code ("NODRIV" without a driver id).
void epsf_out_open(const char* name, int mode, char* title, const iofnptrs* fns);
void epsf_out_channel_open(const char* name, const char* comment, const iofnptrs* fns, char* status6);
// Writes the structuring comments, the prolog, the font setup and
// "%%EndSetup". extent is in millimetres; flavour 3 or 8.
void epsf_out_header(const zitem* fonts, const zcolourentry* colours, const char* title, const zsize_tag& extent,
                     int flavour);
void epsf_out_bounding_box(const zsize_tag& extent);
// Takes ownership of one design item and writes it in the form it needs.
void epsf_out_put_item(zdoc_tag* doc, zview_tag* view, zitem* item);
// Writes and frees one item; on an output error the channel's code goes to code6.
void epsf_out_item(zitem* item, char* code6);
void epsf_out_colour_set(const zcolourentry* colour);
void epsf_out_dash_set(int code);
void epsf_out_pen_select(int pen);
void epsf_out_pens_reset();
// Ends the file: closes the groups, clears a dash, appends the trailer and
// closes the channel; the channel's code (six blanks when clean) goes to
// code6. A failed export leaves the old file.
void epsf_out_trailer(char* code6);
// Collects the PostScript names of the fonts the texts and dimensions of the
// document chain use (text items numbered 41 upward).
void epsf_out_fonts_collect(zdoc_tag* doc, zitem** fonts);
void epsf_out_state_reset();

// Exposed for the arc smoothing and the tests.
void epsf_out_segment(const zitem* item);
void epsf_out_bezier(const zitem* item);
void epsf_out_text(const zitem* item);
void epsf_out_path_end();
void epsf_out_groups_close();
// "FC<rest>" becomes "PANTONE<rest> CV"; other names stay (out: 32 bytes).
void epsf_out_colour_name(const char* name, char* out);
// The characters of a PostScript string body: "(", ")", "\" escaped, line
// feed and form feed dropped, codes 127 and above and control codes as octal
// escapes; with roman8 the codes 0xB0..0xFE are mapped from HP Roman-8 to Mac
// OS Roman first. At most max_in characters are read; out gets at most cap - 1
// characters, never ending inside an escape.
void epsf_out_string_escape(const char* text, int max_in, bool roman8, char* out, int cap);
// HP Roman-8 to Mac OS Roman (codes below 0xB0 and 0xFF stay).
uint8_t epsf_roman8_to_mac(uint8_t c);
