// The PARAGraph command: the texts at the view's current position read as one
// paragraph of lines (attributes, leading, anchor and the irregularities
// found) and reported in a record variable.

#pragma once

// PARAGraph VARiable rec: stores NLINES and, with at least one line, COLOR,
// SIZE, ORIENT, SLANT, EXPAND, WSCALE, LEAD, JUST, TYPE, POSX, POSY, TEXTW,
// TEXTH, ERROR and the line texts L1$, L2$, ... "UILNEX" when the current
// position holds no text; the variable access codes otherwise.
void paragraph_cmd();
