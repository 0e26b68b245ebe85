// The PARAGraph command: the texts at the view's current position read as one
// paragraph of lines (attributes, leading, anchor and the irregularities
// found) and reported in a record variable.

#pragma once

#include <string>
#include <vector>

struct zfontdata;

// The words (runs of characters above the blank) of the lines, joined with
// single blanks and broken anew: a line ends before the word that would make
// it wider than width + 0.005, measured in the font (null: built-in) with the
// character spacing and widened by the expansion about 0.53 x size. A word
// wider than the width keeps a line of its own. Each line is measured as it
// grows, so the work follows the length of the text.
void paragraph_reflow(zfontdata* font, float spacing, float expansion, float size, float width,
                      const std::vector<std::string>& lines, std::vector<std::string>* out);

// PARAGraph VARiable rec: stores NLINES and, with at least one line, COLOR,
// SIZE, ORIENT, SLANT, EXPAND, WSCALE, LEAD, JUST, TYPE, POSX, POSY, TEXTW,
// TEXTH, ERROR and the line texts L1$, L2$, ... "UILNEX" when the current
// position holds no text; the variable access codes otherwise.
void paragraph_cmd();
