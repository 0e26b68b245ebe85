// TrueType faces through the GDI stand-in: finding an installed face by
// name, measuring texts and character pairs, and turning the native outline
// of a character into line and bezier items in outline units (184.64627 per
// unit of text size). Everything is measured at a font height of 999 and
// scaled. Nothing is cached between calls; no message code is set.

#pragma once

#include <cstdint>

#include "platform/win/gdi.h"

struct zitem;

constexpr float TTF_POINT_SCALE = 0.29f;     // outline coordinate at height 999 -> outline units
constexpr float TTF_WIDTH_SCALE = 1.569f;    // width x size x 1.569 / 999
constexpr int TTF_HEIGHT = 999;

// True when an installed face of that name (its first 31 characters) was
// found; the out font is the found face's logical font.
bool ttf_face_find(const char* face_name, LOGFONTA* out);
// 1 "TTF R", 2 "TTF I", 3 "TTF B", 4 "TTF BI"; 0 for anything else or a
// face that is not installed.
int ttf_style_code(const char* style_name, const char* face_name);
// Width of the text at size with the extra spacing; 0 without the face.
float ttf_text_width(const char* face_name, int style, float spacing, float size, const char* text, int length);
// Advance of first before second; the size itself without the face.
float ttf_pair_advance(const char* face_name, int style, float size, const char* first, const char* second);
// The outline of a character as line and bezier items; null without one.
void ttf_char_outline(const char* face_name, int style, int code, zitem** out);
void ttf_glyph_outline(const LOGFONTA* font, int code, zitem** out);
// Parses a native outline buffer (polygons of line and quadratic records).
void ttf_outline_parse(const uint8_t* buffer, uint32_t size, zitem** out);
