// Text items made from values, measured in their font.

#include "kernel/draw/text_item.h"

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Builds one text item from plain values and hands it out only after its fields are filled and it
// has been measured, so a caller gets either a finished item or null.
constexpr int16_t TEXT_BOTTOM_LEFT = 6;

} // namespace

void item_new_text(zfontdata* font, float spacing, float expansion, const char* text, int length,
                   const zcoord_tag* pos, const float size3[3], int16_t font_code, zitem** out)
{
    *out = nullptr;
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    if (it == nullptr)
        return;
    zplottext* t = item_as_text(it);
    t->line = 0;
    t->font = font_code;
    t->just = TEXT_BOTTOM_LEFT;
    t->size = size3[0];
    t->angle = size3[1];
    t->slant = size3[2];
    t->pos = *pos;
    t->font_ref = spacing;
    t->expansion = expansion;
    // A negative length is taken as zero, which gives an empty text.
    textblk_new(text, length < 0 ? 0 : length, &t->text);
    plottext_measure_font(font, t);
    *out = it;
}
