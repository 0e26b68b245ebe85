// Dimension layout: builds or rebuilds a dimension item from its measured
// points and the options of the current command: its value in the
// dimension's unit, number format, font, text size and arrowhead size, the
// display text and its measure, the place of the text, the end lengths of
// the dimension line (fit check) and the extension lines trimmed to the
// design. Distance dimensions are laid out here, angle, radius and diameter
// dimensions in dim_layout_radial.
//
// End lengths: a positive end length draws the dimension line from that end
// inwards for that length with the arrow inside; a negative one brings the
// arrow in from outside with a line of that length beyond the measured point.
#pragma once

#include <cstdint>

struct zcoord_tag;
struct zdimitem;
struct zdoc_tag;
struct zfontdata;
struct zitemtree;

// Arrow lengths in units of the arrowhead base size: the room an arrow takes
// and the shortest arrow the layout accepts.
constexpr float DIM_ARROW = 2.2f;
constexpr float DIM_ARROW_MIN = 1.6f;
// Layout modes: a rebuild under a command (options allowed), a new
// dimension from a command, a rebuild without options, a rebuild after an edit.
enum : int { DIM_REBUILD = 0, DIM_NEW = 1, DIM_QUIET = 2, DIM_EDITED = 3 };

// Builds or rebuilds the dimension in mode c. first_end and second_end say
// that an end came from a construction line (its extension line is then half
// a text size long). section, when given, is searched upwards for a detail
// view (class 905) whose scale applies; face names a TrueType face for the
// text. Codes: "UICZER", "UIDINV", "UITOVL", "UIAOVL", "UITBUF", "UIRCEN",
// "UIRSML" and the option readers' codes.
void dim_layout(zdoc_tag* doc, zdimitem* dim, int c, bool first_end, bool second_end, zitemtree* section,
                const char* face);
// Recomputes the value from the points, fills a missing text size from the
// host's or the document's defaults and rebuilds quietly; never leaves a code
// (a failed rebuild gives both end lengths 2.2 x the text size).
void dim_compute_value(zdoc_tag* doc, zdimitem* dim);
// value := value x scale / unit of the dimension's unit type.
void dim_value_to_units(const zdoc_tag* doc, zdimitem* dim, float scale);
// Angle of the dimension line, turned so that a text along it reads from
// left to right or upwards.
float dim_parallel_angle(const zdimitem* dim);
// Extension gap: EXTGAP, else half the text size with EXTLEN, else the
// document's gap; below 0.005 half the text size.
float dim_ext_gap(const zdoc_tag* doc, float text_size);
// FORmat as letter and decimals: 32767 gives 'U' and 99; "UIDINV" for seven
// decimals or more.
void opt_get_number_format(char* letter, int* decimals);
// The number format the host's dimension settings ask for.
void dim_host_number_format(const zdoc_tag* doc, char* letter, int* decimals, bool* zeros);
// Scale of the detail view above the section that ITEMREF names, else the
// document's default dimension scale.
float dim_ref_scale(const zdoc_tag* doc);
// The first section of class 905 at or above node (null when none).
zitemtree* detail_view_find(zitemtree* node);
// Size of member "C" over size of member "D" (width + height of their
// extents); 1 when either is missing or "C" is smaller than 0.005.
float detail_view_scale(zdoc_tag* doc, zitemtree* view);
// The font style code of a FONt text of at most 6 characters given alone:
// "TTF R" 1, "TTF B" 2, "TTF I" 3, "TTF BI" 4; else 0.
int font_style_code_option(char* name);
// Twice the distance from the centre of a text box (direction angle, width,
// height) to its edge along v.
float rotated_box_fit_scale(const zcoord_tag* v, float angle, float width, float height);
// Fit check of the text against the dimension line (radius below 0 for
// distance dimensions; else the arc about centre from angle1 to angle2).
// Sets the two end lengths; returns 1 when a conflict was found.
int dim_layout_check(zdoc_tag* doc, zdimitem* dim, int c, const zcoord_tag* centre, float radius, float angle1,
                     float angle2);
// Crossings of a segment with the box (centre m, width w along the unit u,
// height h) as distances along the segment, ascending (at most 8); their count.
struct zgeomline_tag;
int dim_box_crossings(const zgeomline_tag* seg, const zcoord_tag* m, float w, float h, const zcoord_tag* u,
                      float* out);
// Extension lines of a two-leg dimension trimmed to the design's rules by
// probing; returns the shorter agreed length or -1e-6.
float dim_end_length(zdoc_tag* doc, zdimitem* dim, float gap, bool flag);
// One probe from the extension point along the extension direction; moves
// the extension point to the nearest rule less the gap and returns the length.
float dim_ext_line_probe(zdoc_tag* doc, int mode, float size, float gap, bool flag, const zcoord_tag* measured,
                         zcoord_tag* ext);
// The distance layout, with the anchor P and the keep flag k.
void distdim_layout_options(zdoc_tag* doc, const zcoord_tag* anchor, zdimitem* dim, int c, bool keep, bool first_end,
                            bool second_end);
// Display text of the dimension measured in its font into its width and height.
void dim_text_measure(zdoc_tag* doc, zfontdata* font, zdimitem* dim);
// Refreshes the value, text measure and layout of a distance, radius or
// diameter dimension item after its points changed; other items are left alone.
struct zitem;
void dimension_text_remeasure(zdoc_tag* doc, zitem* item);
// After an edit that turned the design: every dimension of ref's section in
// lines first..last whose text direction, mapped by the placement, points
// along +x within 0.99 (along -x for a mirrored placement) gets text angle 0
// and is laid out again as edited.
struct zitemref;
struct ztransform_tag;
void dims_relayout_upright(zdoc_tag* doc, const ztransform_tag* placement, const zitemref* ref, int first,
                           int last);
// Whether the layout reads the current command's options in mode c.
bool dim_options_apply(int c);
