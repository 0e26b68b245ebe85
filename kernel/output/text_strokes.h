// Texts turned into the line, arc and bezier items that draw them, so that a
// text can be cut, plotted, milled or combined with regions. Glyphs come from
// a TrueType face, from a stroke font's outlines, or from the built-in
// stroke font, whose glyphs are drawn on a grid where the text height is 9.144.
#pragma once

struct zdoc_tag;
struct zfontdata;
struct zitem;
struct zscandata;

constexpr float TEXT_STROKE_GRID = 9.144f;      // built-in glyph grid: text height in glyph units
constexpr float TEXT_STROKE_ALONG = 0.28f;      // first reference point, times the height
constexpr float TEXT_STROKE_ACROSS = 0.35f;
constexpr float TEXT_STROKE_TOLERANCE = 0.0508f;        // arcs of slanted or expanded text
constexpr float TEXT_STROKE_TOLERANCE_COARSE = 0.2f;
constexpr int TEXT_STROKE_FONT_TYPE = 20;      // built-in glyphs fitted to a font's widths
constexpr int TEXT_STROKE_NONE_TYPE = 99;      // texts of this type draw nothing

// Glyph source of the built-in stroke font: the items of the glyph of a code
// (the caller owns them) with its left and right extent in glyph units;
// false when the code has no glyph. The built-in stroke font serves unless
// another source is set (null sets it back); characters without a glyph draw
// nothing and still advance.
using zbuiltin_glyph_fn = bool (*)(int code, zitem** glyph, float* left, float* right);
void text_strokes_set_builtin_glyphs(zbuiltin_glyph_fn source);

// Consumes the text item and gives the chain of items that draw it. Mode 0
// takes the glyphs of the font (TrueType outlines or stroke-font glyphs);
// any other mode, or no font, takes the built-in glyphs, fitted to the
// font's character widths when a font is given (their items then take type
// 20). Slanted or expanded texts have their arcs replaced by arc pieces
// within 0.0508 (0.2 with the state's coarse switch). With clip the glyphs
// are cut to the scan's window. A text of type 99 gives an empty chain.
void text_to_strokes(zdoc_tag* doc, zscandata* scan, zfontdata* font, int mode, zitem* text, bool clip,
                     zitem** result);

// text_to_strokes without a window, each glyph's items bracketed by a
// section item and a closing null item.
void text_to_glyph_strokes(zfontdata* font, int mode, zitem* text, zitem** result);

// Replaces each item of the chain by its parts inside the scan's window box,
// keeping the chain's order.
void chain_clip_to_scan_window(const zscandata* scan, zitem** chain);
