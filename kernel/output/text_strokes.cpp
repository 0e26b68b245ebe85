// Text to strokes: walks the characters of a text, places each glyph at the
// reference point through the text's rotation, size, slant and expansion, and
// moves the reference point on by the character's advance.

#include "kernel/output/text_strokes.h"
#include "kernel/output/window_fill.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/clip_box.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/lang/strokefont.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/core/roman8.h"
#include "kernel/core/zstate.h"
#include "platform/win/codepage.h"

namespace {

// The built-in stroke font's glyph of a code; false when it has none.
bool strokefont_source(int code, zitem** glyph, float* left, float* right)
{
    strokefont_glyph(code, glyph, left, right);
    return *glyph != nullptr;
}

zbuiltin_glyph_fn builtin_glyphs = strokefont_source;

constexpr float FIT_GAP = 0.12f;      // built-in glyph fitted to a font width: gap share of the height
constexpr float FIT_BODY = 0.35f;
constexpr float FIT_CAP = 1.1f;
constexpr float FIT_CAPPED_GAP = 0.2f;

struct zstrokemap {
    double m[4];          // linear part before the per-glyph x scale: a b / c d
    bool pieces;          // arcs are cut into pieces (the map is no similarity)
    float tolerance;
};

// The glyph's linear map with the x scale r applied first, and its
// translation putting the offset point (ox, oy) on the reference point.
ztransform_tag glyph_xform(const zstrokemap& map, double r, double ox, double oy, double rx, double ry)
{
    ztransform_tag t{};
    const double a = map.m[0] * r, b = map.m[1], c = map.m[2] * r, d = map.m[3];
    t.a = static_cast<float>(a);
    t.b = static_cast<float>(b);
    t.c = static_cast<float>(c);
    t.d = static_cast<float>(d);
    t.tx = static_cast<float>(rx - (a * ox + b * oy));
    t.ty = static_cast<float>(ry - (c * ox + d * oy));
    return t;
}

void name_section_char(zsectitem* s)
{
    std::memset(s->name, ' ', section_name_len);
    std::memcpy(s->name, "CHAR", 4);
}

// Places the glyph items (owned by now) and appends them to the result.
// Drops the section and null items of the list, keeping the rest in order.
void itemlist_drop_brackets(zitem** list)
{
    zitem** slot = list;
    while (*slot != nullptr) {
        zitem* it = *slot;
        if (it->kind == TSECTION || it->kind == TNULL) {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
        } else {
            slot = &it->link;
        }
    }
}

void place_glyph(const zstrokemap& map, const ztransform_tag& t, bool arcs_split, int16_t type, zitem* glyph,
                 zitem** head, zitem** tail)
{
    zxformmap fm{};
    if (arcs_split)
        xformmap_init(&t, &fm);
    while (glyph != nullptr) {
        zitem* it = glyph;
        glyph = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION) {
            zsectitem* s = item_as_section(it);
            if (s->sclass > 999)
                s->sclass = 1000;
            if (s->name[0] == 'C')
                name_section_char(s);
        } else if (it->kind != TNULL) {
            it->type = type;
        }
        if (arcs_split && it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f) {
            zitem* pieces = it;
            arc_transform_pieces(&t, std::fabs(fm.sigma1), std::fabs(fm.sigma2), map.tolerance, false, &pieces);
            itemlist_join_tail(pieces, head, tail);
            continue;
        }
        xform_apply_item(&t, it);
        itemlist_append_tail(it, head, tail);
    }
}

} // namespace

void text_strokes_set_builtin_glyphs(zbuiltin_glyph_fn source)
{
    builtin_glyphs = source != nullptr ? source : strokefont_source;
}

void chain_clip_to_scan_window(const zscandata* scan, zitem** chain)
{
    if (scan == nullptr || chain == nullptr)
        return;
    *chain = items_clip_to_box(*chain, &scan->window);
}

namespace {

void strokes_of_text(zscandata* scan, zfontdata* font, int mode, zitem* text, bool clip, bool bracket,
                     zitem** result)
{
    *result = nullptr;
    if (text == nullptr)
        return;
    if (text->kind != TPLOTTEXT || text->type == TEXT_STROKE_NONE_TYPE) {
        item_free(&text);
        return;
    }
    const zplottext* pt = item_as_text(text);
    const int len = textblk_length(pt->text);
    std::vector<char> bytes(static_cast<size_t>(len) + 1, '\0');
    int32_t got = 0;
    if (len > 0)
        textblk_get_len(pt->text, bytes.data(), &got);
    const int n = static_cast<int>(got);
    const bool stroke_font = font != nullptr && !font->truetype;
    std::vector<char> codes(bytes);
    if (stroke_font && n > 0)
        charset_ansi_to_roman8(bytes.data(), n, codes.data());

    const bool builtin = mode != 0 || font == nullptr;
    const bool outlines = !builtin && font->truetype;
    const double h = pt->size;
    const double k = builtin ? h / TEXT_STROKE_GRID : h / (font->fsize != 0.0f ? font->fsize : 1.0f);
    double w = 0.0;
    int16_t type = pt->type;
    if (builtin && font != nullptr) {
        font_slant_measure(font);
        w = std::tan(font->slant);
        type = TEXT_STROKE_FONT_TYPE;
    }
    const double s = pt->expansion;
    const double c = std::tan(static_cast<double>(pt->slant)) + w;
    const double ca = std::cos(static_cast<double>(pt->angle)), sa = std::sin(static_cast<double>(pt->angle));

    zstrokemap map{};
    // rotation x size after the shear-and-expansion map (x' = s x + c y)
    map.m[0] = k * ca * s;
    map.m[1] = k * (ca * c - sa);
    map.m[2] = k * sa * s;
    map.m[3] = k * (sa * c + ca);
    map.pieces = s != 1.0 || c != 0.0;
    map.tolerance = zstate != nullptr && zstate->coarse_arcs != 0 ? TEXT_STROKE_TOLERANCE_COARSE : TEXT_STROKE_TOLERANCE;

    double rx = pt->pos.x + ca * TEXT_STROKE_ALONG * h - sa * TEXT_STROKE_ACROSS * h;
    double ry = pt->pos.y + sa * TEXT_STROKE_ALONG * h + ca * TEXT_STROKE_ACROSS * h;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n;) {
        const auto b0 = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        const int width = IsDBCSLeadByte(b0) && i + 1 < n ? 2 : 1;
        const unsigned char code = width == 2 ? static_cast<unsigned char>('*')
                                              : static_cast<unsigned char>(codes[static_cast<size_t>(i)]);
        zitem* glyph = nullptr;
        double r = 1.0, ox = 0.0, oy = 0.0;
        if (outlines) {
            bool owned = false;
            zitem* cached = nullptr;
            glyph_outline_get(bytes.data() + i, font, &cached, &owned);
            glyph = owned ? cached : itemlist_copy(cached);
        } else if (code >= FONT_FIRST_CODE) {
            if (!builtin) {
                zitem* cached = nullptr;
                glyph_outline_of_char(code, font, &cached);
                glyph = itemlist_copy(cached);
                ox = font->x[code - FONT_FIRST_CODE];
                oy = font->y[code - FONT_FIRST_CODE];
            } else {
                float left = 0.0f, right = 0.0f;
                if (builtin_glyphs == nullptr || !builtin_glyphs(code, &glyph, &left, &right))
                    itemlist_free(&glyph);
                if (glyph != nullptr && font != nullptr) {
                    const double fw = font->w[code - FONT_FIRST_CODE] * h / font->fsize;
                    const double body = FIT_BODY * h + (right - left) * k;
                    r = body > 0.0 ? (FIT_GAP * h + fw) / body : 1.0;
                    ox = left - 1.0;
                    if (r > FIT_CAP) {
                        r = FIT_CAP;
                        ox = (FIT_CAPPED_GAP * h + (right - left) * k - fw) * FIT_BODY / k + left - 1.0;
                    }
                }
            }
        }
        if (glyph != nullptr) {
            const ztransform_tag t = glyph_xform(map, r, ox, oy, rx, ry);
            zitem* gh = nullptr;
            zitem* gt = nullptr;
            // A built-in glyph fitted to a font's width is scaled in x alone,
            // so its arcs become ellipses just as under an expansion: they are
            // cut into pieces too, not mapped as single arcs whose ends would
            // leave the glyph's strokes.
            place_glyph(map, t, map.pieces || r != 1.0, type, glyph, &gh, &gt);
            if (clip && outlines && scan != nullptr) {
                // Filled glyphs stay closed: their outlines are closed along
                // the window, which wants regions running counter-clockwise
                // (TrueType outlines run the other way).
                itemlist_drop_brackets(&gh);
                if (path_signed_area(gh) < 0.0)
                    chain_reverse(&gh);
                winfill_run_list(nullptr, scan, &gh);
                itemlist_drop_brackets(&gh);
            } else if (clip) {
                chain_clip_to_scan_window(scan, &gh);
            }
            if (bracket && gh != nullptr) {
                zitem* open = item_new_section();
                open->link = gh;
                gh = open;
                itemlist_tail(gh, &gt);
                gt->link = item_new_end();
            }
            itemlist_join_tail(gh, &head, &tail);
        }
        const int next = i + width;
        if (next < n) {
            double a = h;
            if (font != nullptr) {
                const std::vector<char>& src = stroke_font ? codes : bytes;
                a = char_pair_advance(font, src.data() + i, src.data() + next, static_cast<float>(h));
            }
            const double step = (h * pt->font_ref + a) * s;
            rx += ca * step;
            ry += sa * step;
        }
        i = next;
    }
    item_free(&text);
    *result = head;
}

}  // namespace

void text_to_strokes(zdoc_tag* doc, zscandata* scan, zfontdata* font, int mode, zitem* text, bool clip,
                     zitem** result)
{
    (void)doc;
    strokes_of_text(scan, font, mode, text, clip, false, result);
}

void text_to_glyph_strokes(zfontdata* font, int mode, zitem* text, zitem** result)
{
    strokes_of_text(nullptr, font, mode, text, false, true, result);
}
