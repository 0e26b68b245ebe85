// Operands that builtin handlers take several stack values at once for
// (circles, segments, section lines), the reference text they write back,
// and the design lists they share: stripping classes, rubber types, crease
// positions, connected points and the frame point of the blanking tool.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zdoc_tag;
struct zseldata;
struct zview_tag;

// Pops an item operand: a construction line or circle gives the segment it
// describes with *conline 1, a line or arc its segment with *conline 0;
// other kinds "UILDAT". False on any failure (the copy is freed).
bool centre_operand_pop(zgeomline_tag* seg, int* conline);
// Pops an item operand that must be a line or arc ("UILDAT" otherwise).
bool line_operand_pop(zgeomline_tag* seg);
// Pops nine reals pushed as start x, start y, end x, end y, centre x,
// centre y, radius, length, sweep (sweep on top) into a new line item whose
// segment holds them unchanged; the caller frees it. Null on "CICODE".
zitem* vstack_pop_segment();
// Pushes a segment as the nine reals vstack_pop_segment takes back, values
// unchanged (millimetres and radians); "UILSPA" when the stack is full.
void vstack_push_segment(const zgeomline_tag& seg);
// A line item of zero length at the point (radius -1); the caller frees it.
zitem* point_segment_new(const zcoord_tag& p);

// The view's position when the current view has a section, else the
// document's.
const zitemref* view_position(zdoc_tag* doc);

// NEXt and NEXTINC: the top text (a section path) is kept on the stack but
// moved one place up to make room for a "(" in front ("UITBUF" past the
// text area); the real below it is popped as a line number (hundredths of
// 0..30000 within 0.02 of a whole line, else "UILINV"). Without a current
// document "UWSCUR". The path is resolved from the view's position.
bool vstack_pop_section_line(zitemref* section, int* line);
// Rewrites the top text as the reference "(path,l.ll)" of the line in the
// section, the path relative to the view's position ("UITBUF" when it would
// pass the text area; the text is then left as it was).
void section_line_text_close(const zitemref* section, int line);

// The point relative to the inner frame of the blanking tool
// (:BLKFRAME:FRAME:INNER): x from the frame's middle, y from its bottom.
// False without a document or without the section.
bool blank_point_from_frame(zdoc_tag* doc, float unused, const zcoord_tag& in, zcoord_tag* out);

// The stripping-class list: classes 701..799 of the sections of a layout's
// :MSTRIP (or of the whole design) with the number of sections of each,
// cached for its document.
constexpr int MSTRIP_CLASS_MAX = 99;
struct zmstripclasses {
    zdoc_tag* owner;
    int32_t count;
    std::array<int16_t, MSTRIP_CLASS_MAX> classes;
    std::array<int32_t, MSTRIP_CLASS_MAX> sections;
};
// The cached list of the current document, built when missing or when it
// belongs to another document; null without a document or without :MSTRIP
// in a layout (no code left).
const zmstripclasses* mstrip_class_list_get();
void mstrip_class_list_free();
// 700 + n for the first "STCOM.C<n>.W$" (n = 1..99, up to the first missing
// one) equal to the name ignoring case, else 0.
int stripping_class_by_name(zdoc_tag* doc, const char* name, int length);
// The number k of the n-th section "RT<k>" (k above 0) of the section
// RUBBER of the current document, in line order; 0 when there are fewer.
int rubber_type_nth(int n);

// The crease positions of the document's straight creasing rules (types 2
// and 8, longer than 0.1): y positions of horizontal rules when horizontal
// is set, else x positions of vertical rules, plus the two extremes of the
// rules' extent in that direction, sorted, within 0.005 merged, at most 98
// positions and the two extremes. Given relative to the first (ascending)
// or, reversed, relative to the last (last - position, from the last back).
constexpr int CREASE_POSITIONS_MAX = 100;
int crease_positions(zdoc_tag* doc, bool horizontal, bool reverse, float* positions);

// Grows a list of zero-length point items by the ends of the lines, arcs
// and beziers of the context's section met at its points, until a round
// adds nothing. Points within 0.005 of one held are not added again.
void connected_points_collect(const zitemref* context, zitem** points);

// Keeps the page the I-code writer is filling across a call that may
// compile and run code.
struct zicodepagekeep {
    int16_t page;
    std::array<uint8_t, 1024> bytes;
};
void icode_page_keep(zicodepagekeep* keep);
void icode_page_restore(const zicodepagekeep* keep);

// Frees the cached hatch and stripping-class lists that were built for the
// document (every cached list when doc is null): called when a document's
// contents are dropped, so that a later document never finds a list of an
// earlier one.
void builtin_lists_release(const zdoc_tag* doc);

// ---- Rule lengths

// The summed length of the lines, arcs and beziers of the referenced section
// that pass the filter (null accepts all). With orders (the line numbers of
// the top-level sections a print item prints on, as the print items give
// them) only items of those sections count, and of top-level sections of
// class 0 (the main design) and items outside any top-level section. With
// expand, lines of special rule types count as their expanded pieces.
float rule_length_sum(const zitemref* section, const zseldata* filter, const int16_t* orders,
                      int order_count, bool expand);
