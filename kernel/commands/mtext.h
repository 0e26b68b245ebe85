// MTEXT: the menu runtime's text screen drawn into the current document as
// geometry. Every piece goes into a new section "F1", "F2", ... of the view's
// section, whose class 1001..1007 tells what it is: a frame for the screen,
// and for each run of characters of one attribute in a row a text item with
// the box, underline, check box, radio button or striped bar the attribute
// asks for.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/itemref.h"

constexpr int MTEXT_RUN_MAX = 132;   // characters of one run

// The cells of one attribute collected along a row, with the section that
// receives the next items and the numbering there.
struct mtext_run {
    int32_t columns;
    int16_t row;
    int16_t length;
    char first;              // the run's first character ("*" marks a set box)
    uint8_t attr;
    char chars[MTEXT_RUN_MAX];
    int16_t start_column;
    int16_t sections;        // sections made so far ("F<n>")
    zitemref target;
    int16_t line;            // line number of the last item added
};

// "UWSCUR" without an open current document; nothing else is reported.
void mtext_cmd();

// A new section "F<n>" of the view's section (n the count of sections made
// plus one) at the view's next line, class 1000 + code, with the stroke and
// stroke width, which receives the next items.
void mtext_section_new(int code, mtext_run& run, int16_t stroke = 0, float width = 0.0f);
// A straight line of type 14 from (x1, y1) to (x2, y2) added to the target
// section as its next line (numbered 100 on).
void mtext_line_add(float x1, float y1, float x2, float y2, mtext_run& run);
// The square about (cx, cy) of half side h: bottom, right, top, left.
void mtext_square(float cx, float cy, float h, mtext_run& run);
// The double frame round a screen of that many rows and columns (classes 1005
// and 1006).
void mtext_frame_screen(int rows, int columns, mtext_run& run);
// The striped bar over the text box e.
void mtext_bar(const zsize_tag& e, mtext_run& run);
// The check box in the text box e, filled when the run starts with "*".
void mtext_checkbox(const zsize_tag& e, mtext_run& run);
// The radio button in the text box e, filled when the run starts with "*".
void mtext_radio(const zsize_tag& e, mtext_run& run);
// Turns the collected run into items (its text with the decoration its
// attribute asks for) and empties it. A run of blanks (other than a check
// box or radio button) and a plain run that starts the last row make nothing.
void mtext_run_flush(int rows, mtext_run& run);
