// Outlines of texts for the stripping tools: a text drawn in a named font
// and given back as its glyphs' lines and beziers, grouped into chains.
#pragma once

struct zdoc_tag;
struct zitem;

// The outline items of the text (not changed) in the font of that file and
// face (found or added in the document's font table): the text is exploded
// into plain pieces, each piece turned into strokes in the mode (0 the
// font's own glyphs, else the built-in glyphs), and the lines and beziers are
// copied in order. Each run of items that join within 0.005 lies in its own
// sub-section: a section item "I" of class 1000 and a closing null item.
// *out is null when nothing is drawn.
void text_outline_chains(zdoc_tag* doc, const char* font_file, const char* face_name, int mode,
                         const zitem* text, zitem** out);
