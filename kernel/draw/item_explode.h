// Explosion of texts, arrows and dimensions into plain geometry: a text with
// line ends, symbols and fractions becomes plain text pieces, an arrow its
// shaft and head lines, a dimension its extension lines, dimension line
// pieces, arrowheads and text. Outputs that understand only plain items (the
// DXF and PostScript exports) write what comes out of here.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zchainnode;
struct zdimoverrides;
struct zdoc_tag;
struct zitem;

// Explodes the item (consumed) into *out: a text, an arrow or a dimension
// into plain items; kinds 0..2 and 9..11 come back unchanged as a one-item
// list, later kinds give an empty list. With keep_arrows an arrow stays an
// arrow and the pieces of a dimension that carry an arrowhead become arrow
// items instead of head lines. Extension lines already drawn are remembered
// in the document's ring (doc_explode_cache_free gives it back). A message
// code set while a dimension text is built stops that dimension and stays
// for the caller. Returns 2 with keep_arrows, else 0.
int item_explode(zdoc_tag* doc, bool keep_arrows, zitem* item, zitem** out);
// The same with number-format overrides for output: active overrides are
// imposed (and the dimension laid out again) on distance dimensions when the
// state's output mode is 1 or 4..6, on radius and diameter dimensions when it
// is 1, and on both whenever the state's override switch is on.
int item_explode(zdoc_tag* doc, const zdimoverrides* ov, bool keep_arrows, zitem* item, zitem** out);
// Explodes a copy of the item (the item itself stays as it is) and appends
// the pieces to the node's item sequence; a message code of the dimension's
// text stays for the caller.
void item_explode_to_sequence(zdoc_tag* doc, const zdimoverrides* ov, zchainnode* seq, const zitem* item);
// The explosion for processed scans: texts as above, in group mode 2 each
// run of text pieces wrapped into a section TEXTGROUP; arrows and dimensions
// with filled heads and their shaft width as pen width, and, in group modes
// other than 0, their runs of lines of one drawing attribute wrapped into
// group sections of class 1000 + cls mod 1000 (1000 for a negative class or
// 991): heavy lines stroke code 10; with a pen width, thin lines stroke 1 and
// others stroke 5 at that width.
void item_explode_grouped(zdoc_tag* doc, const zdimoverrides* ov, zitem* item, int group_mode, int cls,
                          zitem** out);

// The rows of a text (split at {NL}) as plain pieces appended to *out:
// height is the text's measured height, just its justification (row x 3 +
// column), font code selects the font (the built-in font without one).
void text_explode_lines(zdoc_tag* doc, const char* text, int length, float size, float angle, float slant,
                        const zcoord_tag* pos, float height, int just, int16_t font_code, float spacing,
                        float expansion, zitem** out);

// Arrowhead lines at tip t pointing along the unit vector u, size c (a
// negative size turns the head round), style k, appended to *out in chain
// order; the base line, when the style has one, comes last. In an output
// mode above 0 an unfilled head drawn without pen width has one side turned
// end for end: the first at a dimension's first end, else the second.
void arrowhead_lines(const zcoord_tag* t, const zcoord_tag* u, float c, int k, int16_t type, bool filled,
                     float pen, zitem** out, bool first_end = false);

// Adds an extension line from the measured point p toward the extension
// point q for the mark size x, unless an earlier collinear one of the
// document's ring covers it.
void ext_line_add(zdoc_tag* doc, int postype, const zcoord_tag* p, const zcoord_tag* q, float x, int16_t type,
                  zitem** out);
