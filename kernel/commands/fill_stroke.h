// Fill and stroke commands: GFILL, GSTROKE, FILLPANEL, STROKE, CHFILL,
// CHSTROKE and SENDBACK make and edit the graphic sections of a design
// (class 1000 + colour, stroke code, stroke width).
#pragma once

struct zitemtree;

void gfill_cmd();
void gstroke_cmd();
// FILLPANEL: the panel around the point, filled, in a new section "FP".
void fillpanel_cmd();
void stroke_cmd();
void chfill_cmd();
void chstroke_cmd();
void sendback_cmd();

// Default stroke width: one point in millimetres.
constexpr float STROKE_WIDTH_DEFAULT = 0.35277778f;
