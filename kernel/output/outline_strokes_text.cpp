// Texts as etch paths: each text is turned into its glyphs (other items are
// exploded into plain ones), and
// every glyph's outline becomes the single-stroke paths of a tool whose width
// follows the text size.

#include "kernel/output/outline_strokes.h"

#include <cmath>

#include "kernel/draw/item_explode.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/output/text_strokes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr float TEXT_TOOL_FACTOR = 0.08f;
constexpr int PLOT_TEXT_STROKES = 3;
constexpr int CODE_LINE_BASE = 30000;
constexpr int16_t TYPE_BRIDGE_LINE = 99;

// The reflection about the line through the text's box centre across its baseline.
ztransform_tag text_mirror(const zplottext* t)
{
    const double bx = std::cos(t->angle), by = std::sin(t->angle);
    const double cx = t->pos.x + bx * t->width / 2, cy = t->pos.y + by * t->width / 2;
    // The map is p - 2(p·b)b + k·b, with b the unit baseline direction and k twice the centre's
    // distance along b from the origin. For angle 0, pos.x 10 and width 4 the centre is at 12 and
    // k is 24, so x becomes 24 - x: 10 and 14 change places and y stays.
    const double k = 2 * (bx * cx + by * cy);
    ztransform_tag m{};
    m.a = static_cast<float>(1 - 2 * bx * bx);
    m.b = static_cast<float>(-2 * bx * by);
    m.c = m.b;
    m.d = static_cast<float>(1 - 2 * by * by);
    m.tx = static_cast<float>(k * bx);
    m.ty = static_cast<float>(k * by);
    return m;
}

// The paths of one text (consumed).
zitem* text_paths(zdoc_tag* doc, zitem* text, int plot_text, bool mirror)
{
    zplottext* t = item_as_text(text);
    plottext_measure(doc, t);
    // Taken before the text is handed over to text_to_glyph_strokes, since the mirror needs its
    // angle, position and width.
    const ztransform_tag flip = text_mirror(t);
    const float w = TEXT_TOOL_FACTOR * t->size;
    zfontdata* font = font_get_by_code(doc, text->font);
    zitem* glyphs = nullptr;
    text_to_glyph_strokes(font, font == nullptr ? 1 : 0, text, &glyphs);

    // Written as !(w > 0) so that a NaN width also falls back to plain strokes, like a zero or
    // negative one.
    const bool strokes = font == nullptr || plot_text == PLOT_TEXT_STROKES || !(w > 0);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* glyph = nullptr;
    zitem* glyph_tail = nullptr;
    for (zitem* it = glyphs; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        // A section item is dropped without ending the glyph being gathered; a TNULL item ends it.
        if (it->kind == TSECTION) {
            item_free(&it);
        } else if (it->kind == TNULL) {
            item_free(&it);
            // Outlining leaves the glyph's own strokes to be freed here, while in stroke mode the
            // chain itself moves into the result and must not be freed.
            zitem* paths = strokes ? glyph : outline_items(w, glyph);
            if (!strokes)
                itemlist_free(&glyph);
            glyph = nullptr;
            glyph_tail = nullptr;
            itemlist_join_tail(paths, &head, &tail);
        } else {
            itemlist_append_tail(it, &glyph, &glyph_tail);
        }
        it = next;
    }
    itemlist_join_tail(glyph, &head, &tail);
    // Has to happen before the caller overwrites each item's type with the output code, after
    // which type 99 could no longer be told apart.
    itemlist_drop_type99(&head);
    if (mirror)
        itemlist_transform(&flip, head);
    return head;
}

}  // namespace

// Consumes the items and returns their paths in the same order; plot_text and mirror affect texts
// only.
zitem* outline_text_items(zdoc_tag* doc, zitem* items, int plot_text, int16_t code, bool mirror, bool code_from_line)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = items; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        // Kept in a local because the item may be gone after the explode or text_paths, yet its
        // line is still needed for the pieces and the code.
        const int16_t line = it->line;
        // A text is taken whole (exploding would draw it); other kinds are
        // broken into their plain items.
        zitem* pieces = nullptr;
        if (it->kind == TPLOTTEXT)
            pieces = it;
        else
            item_explode(doc, false, it, &pieces);
        for (zitem* p = pieces; p;) {
            zitem* pn = p->link;
            p->link = nullptr;
            if (line > CODE_LINE_BASE)
                p->line = line;
            zitem* out = nullptr;
            if (p->kind == TPLOTTEXT) {
                out = text_paths(doc, p, plot_text, mirror);
            } else if (p->type == TYPE_BRIDGE_LINE) {
                // out stays null, so nothing is joined for this piece.
                item_free(&p);
            } else {
                out = p;
            }
            for (zitem* o = out; o; o = o->link) {
                o->pointage = 0;
                o->flags1 = 0;
                o->flags2 = 0;
                // A line above 30000 carries its own code: 30042 gives 42, while 30000 itself
                // takes the code passed in.
                o->type = code_from_line && line > CODE_LINE_BASE ? static_cast<int16_t>(line - CODE_LINE_BASE)
                                                                   : code;
            }
            itemlist_join_tail(out, &head, &tail);
            p = pn;
        }
        it = next;
    }
    return head;
}
