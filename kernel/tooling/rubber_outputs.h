// The ejection rubber in the manufacturing output: for the pieces on the die
// ("RUBBER") and for the rubber layout ("RLAYOUT"), a tree of filled regions
// (one "R%d" section per piece or part, "P%d" per loop, "F%d" per path,
// coloured by rubber type or label number) and a section of label numbers.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfontdata;
struct zitem;
struct zitemtree;

// The rubber output options of the output build.
struct zrubout {
    bool by_label;      // fill colour by label number, else by rubber type
    bool italic;        // labels in the italic form of the default font
    float label_size;   // label height in hundredths of an inch
};

// Which rubber the builders work on.
constexpr int RUBBER_OUT_PIECES = 1;   // "RUBBER", type sections "RT%d"
constexpr int RUBBER_OUT_LAYOUT = 2;   // "RLAYOUT", sheets "S%dRT%d"

// Texts turned into outlines (the output's text outlining: items consumed,
// plot text value, code, mirror, code from line). Filled by kernel/output's
// hook install; without it labels are converted to the default font.
struct zrubberoutputcalls {
    zitem* (*outline_text)(zdoc_tag* doc, zitem* items, int plot_text, int16_t code, bool mirror,
                           bool code_from_line);
};
extern zrubberoutputcalls rubber_output_calls;

// A plot text of the number n at pos (height, angle, justification) in the
// font (its code font_code). mode above 1 with the font's outline data gives
// the text's outlines in rule type code (mirrored: mirror flag); mode 1, or
// no outline data, gives the text in the default font with the code; mode 0
// the plain text.
zitem* number_label_make(zdoc_tag* doc, int n, float height, const zcoord_tag& pos, float angle, int16_t just,
                         zfontdata* font, int16_t font_code, int mode, int16_t code, bool mirrored);

// The fill tree of the pieces or of the layout; null when the section is
// missing. Numbers the pieces first when some lacks a label number.
zitemtree* rubber_fills_build(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts, int which);
// The section of label texts (or their outlines); null when the section is
// missing or no label was made. mode: 0 plain texts, 1 texts in the default
// font with the code, above 1 outlines (outline_value: mirrored).
zitemtree* rubber_labels_build(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts, int mode,
                               int16_t code, int outline_value, int which);
// The "P%d" sections of one piece or part under a new section; null when no
// loop holds a line. colour is the type colour (packed 0x00BBGGRR).
zitemtree* rubber_piece_fills(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts,
                              const char* piece_name, zitemtree* piece, int32_t colour);
// The content of one loop's section: "F%d" per path (lines and beziers, line
// type 14, class 1000 plus the colour's entry, stroke 10) and "OPENOUT" with
// copies of the slits. Consumes neither list.
zitemtree* rubber_fill_section(zdoc_tag* doc, int32_t colour, const zitem* chain, const zitem* slits);
// Names the section "R%d" after the parent's last line and inserts it there
// (last line + 10).
void rubber_output_group_name(zitemtree* section, zitemtree* parent);
