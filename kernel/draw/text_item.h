// Text items made from values: the one routine that commands, readers and
// explosions use to make a plain measured text item.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

struct zitem;
struct zfontdata;

// A new text item (line 0, justification 6: bottom left) of length bytes of
// text at pos; size3 holds the size, the angle and the slant. spacing is the
// character spacing, expansion the width factor. The item is measured in the
// font (null: the built-in font). *out is null when no item can be made.
void item_new_text(zfontdata* font, float spacing, float expansion, const char* text, int length,
                   const zcoord_tag* pos, const float size3[3], int16_t font_code, zitem** out);
