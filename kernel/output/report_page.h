// Report pages: a section whose text items carry design-language
// expressions (a bill of materials, a legend, a title block) is drawn by
// evaluating every expression in the document, one-up or print item its
// text names, writing the value into the text, turning legend requests into
// graphics and fitting the texts into the table cells around them.
#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;
struct zview_tag;
struct zitemtree;

constexpr int REPORT_SOURCES = 100;       // sources 1..100, print items 1..100
constexpr int REPORT_TEXT_MAX = 4095;     // an expression or value, characters

// The documents a page's texts may name: entry s - 1 is source s.
struct zreportdoc {
    zdoc_tag* doc;
    zview_tag* view;
};

// x and y scales of sources (or print items) 1..100; 1.0 unless set.
struct zreportscales {
    std::array<float, REPORT_SOURCES> x;
    std::array<float, REPORT_SOURCES> y;
};
void report_scales_unit(zreportscales* scales);

// Draws the page section of the current document in place. Every text with
// an expression (or a source number above 0) is evaluated in its source's
// context; the value replaces the text, or a legend replaces the text item.
// *uses_scale becomes 1 when an expression names "#FWSCALE" or "#FWYSCALE"
// (any case), else it is left alone. A failed evaluation empties its text;
// no message code is left set.
void report_table_draw(zitemtree* page, const zreportdoc* docs, int doc_count, const zreportscales* sources,
                       const zreportscales* print_items, int* uses_scale);

// The n-th print item of the layout's chained designs (counting: "TYPES.
// NITEMS" of each, else one each; used only: those that L1 places at least
// once). False with *doc null when there are fewer.
bool report_print_item_find(zdoc_tag* layout, bool counting, int n, bool used_only, zdoc_tag** doc,
                            int32_t* id);
