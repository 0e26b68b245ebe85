// Leader labels: a text with an arrow from the text to a target point, an
// optional border, background fill and horizontal extension line, kept as a
// group section of class 906 ("FILL", "R", "L", "A", "T") whose headers carry
// the colours and strokes. LTLABEL makes one; label_change moves its text,
// moves its target or restyles it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;

constexpr int LABEL_GROUP_CLASS = 906;

// The style of one label.
struct zlabelstyle {
    int colour;          // colour table number; 0 none
    bool fill;
    int border;          // 1 draws "R"
    int fill_colour;
    int long_form;       // 1 allows "L" and only left and right anchors
    float extension;     // length of "L", millimetres
    int16_t just;
    int head_code;       // 0..7
    float stroke_width;  // millimetres
    int head_type;       // -1 none
};

// LTLABEL.
void ltlabel_cmd();

// Four lines (100..400, pointage 0) round the box of width by height about
// the centre, turned by the angle.
zitem* label_box_chain(const zcoord_tag& centre, float width, float height, float angle, int16_t type);
// The anchor code (1 top centre, 3 middle left, 5 middle right, 7 bottom
// centre) for a text at pos whose arrow points at the target.
int16_t label_justification(const zcoord_tag& target, const zcoord_tag& pos, float angle, int long_form);
// Moves the anchor point from the old code's side of the text box to the new one's.
void label_anchor_shift(int16_t new_code, int16_t old_code, float width, float height, float angle,
                        zcoord_tag* anchor);
// The head-size code of a head size for a text height.
int headsize_code(float height, float head_size);
// Fills the empty group from the text item (consumed), the target and the style.
void label_build(zdoc_tag* doc, zitemtree* group, zitem* text, const zcoord_tag& target, const zlabelstyle& s);
// The style of a group, a copy of its text item and the arrow's target;
// false when the group has no "T" text or no "A" arrow.
bool label_read(zdoc_tag* doc, zitemtree* group, zlabelstyle* style, zitem** text, zcoord_tag* target);
// The attribute change of the group the item stands for (found by its line in
// the reference's section): with TO the arrow ends move, with POSition the
// text moves, otherwise the label is restyled from the command's options.
void label_change(const zitemref* ref, const zitem* item);
