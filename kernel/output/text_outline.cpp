// Text outlines: explosion into plain pieces, strokes of each piece, and the
// lines and beziers regrouped into one sub-section per connected run.

#include "kernel/output/text_outline.h"

#include <cmath>
#include <cstring>

#include "kernel/draw/item_explode.h"
#include "kernel/core/item.h"
#include "kernel/output/text_strokes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/core/zstate.h"

namespace {

// Turns one text into a flat item list in which section and null items bracket each connected run.
// The text's copy is exploded, each text piece becomes strokes, and one pass over them compares
// every start with the end before it. Order alone decides the grouping: no search is made for a
// matching end further on.
constexpr float RUN_JOIN = 0.005f;
constexpr int16_t RUN_CLASS = 1000;

// Anything but a bezier is read as a line, so the caller must filter out other kinds first.
zcoord_tag start_of(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->start : item_as_line(it)->seg.start;
}

zcoord_tag end_of(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->end : item_as_line(it)->seg.end;
}

zitem* run_section()
{
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    std::memset(si->name, ' ', section_name_len);
    si->name[0] = 'I';
    si->sclass = RUN_CLASS;
    si->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    return s;
}

} // namespace

void text_outline_chains(zdoc_tag* doc, const char* font_file, const char* face_name, int mode,
                         const zitem* text, zitem** out)
{
    *out = nullptr;
    if (text == nullptr || text->kind != TPLOTTEXT)
        return;
    int16_t code = text->font;
    zfontdata* font = font_data_by_name(doc, font_file, face_name, &code);
    if (!msgcode_ok())
        return;
    // The font code from the lookup goes on a copy because the caller's text is const.
    zitem* copy = item_copy(text);
    copy->font = code;
    zitem* pieces = nullptr;
    item_explode(doc, false, copy, &pieces);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    bool open = false;
    zcoord_tag last{};
    while (pieces != nullptr) {
        zitem* piece = pieces;
        pieces = piece->link;
        // Unlinked first, since text_to_strokes consumes the piece.
        piece->link = nullptr;
        if (piece->kind != TPLOTTEXT) {
            item_free(&piece);
            continue;
        }
        zitem* strokes = nullptr;
        text_to_strokes(doc, nullptr, font, mode, piece, false, &strokes);
        while (strokes != nullptr) {
            zitem* it = strokes;
            strokes = it->link;
            it->link = nullptr;
            // This also drops the section and null items around glyphs, leaving only the brackets
            // added here.
            if (it->kind != TLINE && it->kind != TBEZIER) {
                item_free(&it);
                continue;
            }
            const zcoord_tag s = start_of(it);
            // After an end at (10, 0), a start at (10.004, 0) continues the run and one at
            // (10.006, 0) opens another. The state outlives each piece, so a run may span pieces.
            if (!open || std::hypot(s.x - last.x, s.y - last.y) > RUN_JOIN) {
                if (open)
                    itemlist_append_tail(item_new_end(), &head, &tail);
                itemlist_append_tail(run_section(), &head, &tail);
                open = true;
            }
            last = end_of(it);
            itemlist_append_tail(it, &head, &tail);
        }
    }
    if (open)
        itemlist_append_tail(item_new_end(), &head, &tail);
    *out = head;
}
