// The PARAGraph command: the texts at the view's current position read as one
// paragraph of lines (attributes, leading, anchor and the irregularities
// found) and reported in a record variable, or written back with new
// attributes, a new width or the lines of a record variable.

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
// TEXTH, ERROR and the line texts L1$, L2$, ...; with SELection the lines
// become the display list when none is shown.
// PARAGraph TEXt rec: the lines L1$ .. L<NLINES>$ with the record's settings.
// PARAGraph with STEp, SIZe, ORIent, SLAnt, EXPAND, WSCALE, COLOR, the font
// and anchor options, POSition (a point or a box) and WIDth: the lines with
// the new attributes, broken anew to WIDth or the box's width.
// A rewritten paragraph goes into its colour panel (the current section when
// it is one) or into a new section "T" at its first text's line; its lines
// are numbered from 100 and its other texts removed.
// "UILNEX" when the current position holds no text; "UIDVAL" for a line
// count that is no whole number above 0, "UILSPA" for more lines than the
// line numbers hold; the variable access and option codes otherwise.
void paragraph_cmd();
