// The built-in stroke font: characters decoded from the stroke table into
// line and bezier items, once per character; callers get copies.

#include "kernel/lang/strokefont.h"

#include <array>
#include <cstddef>

#include "kernel/core/roman8.h"
#include "kernel/geom/point.h"
#include "kernel/geom/extent.h"
#include "kernel/core/item.h"

namespace {

// Turns the strokes of one character at a time from a packed byte table into a chain of line and
// bezier items. A request folds an accented code to its plain letter, decodes that character if it
// has not been met before, and then copies the kept chain for the caller. The kept chains, their
// done flags and the extents are file-level state indexed by code minus 33. The caller owns and
// frees the copies, while a reset frees the kept originals.
constexpr int MOVE = 243;
constexpr int LINE = 244;
constexpr int RULE_TYPE = 20;
constexpr float COORD_SCALE = 0.054978356f;
constexpr float X_OFFSET = 1.8f;
constexpr float Y_OFFSET = 3.57f;
constexpr int FIRST = 33;
constexpr int LAST = 127;
constexpr float UNKNOWN = 1e10f;

// Brace initialisation alone would zero the array, and a zero minimum would pass for an extent
// already computed.
std::array<float, LAST - FIRST + 1> filled(float v)
{
    std::array<float, LAST - FIRST + 1> a{};
    a.fill(v);
    return a;
}

// The extents of the characters computed so far (minimum above 9e9: not yet).
std::array<float, LAST - FIRST + 1> extent_min = filled(UNKNOWN);
std::array<float, LAST - FIRST + 1> extent_max = filled(0.0f);

// Two bytes, x then y, become one point: byte 126 as x gives 126 x 0.054978356 - 1.8, about 5.127.
zcoord_tag coord(const uint8_t* b)
{
    return zcoord_tag{static_cast<float>(b[0]) * COORD_SCALE - X_OFFSET,
                      static_cast<float>(b[1]) * COORD_SCALE - Y_OFFSET};
}

}  // namespace

namespace {

// The items of a character's strokes, decoded from the table.
zitem* glyph_decode(int code)
{
    zitem* items = nullptr;
    int from = strokefont_index[code];
    int to = strokefont_index[code + 1];
    if (to > strokefont_stroke_bytes)
        to = strokefont_stroke_bytes;
    zcoord_tag pen{0.0f, 0.0f};
    zitem* last = nullptr;
    auto append = [&](zitem* it) {
        if (last)
            last->link = it;
        else
            items = it;
        last = it;
    };
    // A move or line takes 3 bytes, the command and one point. Any other command byte takes 7, the
    // command and three points. An entry that would run past the end stops the decoding and keeps
    // the items made so far.
    for (int p = from; p < to;) {
        int command = strokefont_strokes[p];
        if (command == MOVE || command == LINE) {
            if (p + 3 > to)
                break;
            zcoord_tag to_point = coord(strokefont_strokes + p + 1);
            // A move yields no item and only shifts the pen, so the next stroke starts there.
            if (command == LINE) {
                zitem* it = nullptr;
                item_new(&it, TLINE);
                if (!it)
                    break;
                it->line = 0;
                it->type = RULE_TYPE;
                it->pointage = 0;
                zlineitem* l = item_as_line(it);
                l->seg.length = point_dist(pen.x, pen.y, to_point.x, to_point.y);
                l->seg.radius = -1.0f;
                l->seg.start = pen;
                l->seg.end = to_point;
                append(it);
            }
            pen = to_point;
            p += 3;
        } else {
            if (p + 7 > to)
                break;
            zitem* it = nullptr;
            item_new(&it, TBEZIER);
            if (!it)
                break;
            it->line = 0;
            it->type = RULE_TYPE;
            zbezier* b = item_as_bezier(it);
            // The curve starts at the pen, so the table stores just its two control points and its
            // end.
            b->start = pen;
            b->control1 = coord(strokefont_strokes + p + 1);
            b->control2 = coord(strokefont_strokes + p + 3);
            b->end = coord(strokefont_strokes + p + 5);
            pen = b->end;
            append(it);
            p += 7;
        }
    }
    return items;
}

// Each character's items, decoded on first use; a call hands out copies.
std::array<zitem*, LAST - FIRST + 1> decoded{};
// Kept apart from the pointer because a null chain is also a finished result.
std::array<uint8_t, LAST - FIRST + 1> decoded_done{};

}  // namespace

void strokefont_glyph(int code, zitem** items, float* xmin, float* xmax)
{
    *items = nullptr;
    *xmin = 0.0f;
    *xmax = 0.0f;
    // Folding comes before the range check, so the plain letter is what must lie in 33..126.
    if (code >= 128 && code <= 255)
        code = char_strip_accent(static_cast<unsigned char>(code));
    if (code < FIRST || code > 126)
        return;
    std::size_t slot = static_cast<std::size_t>(code - FIRST);
    if (!decoded_done[slot]) {
        decoded[slot] = glyph_decode(code);
        decoded_done[slot] = 1;
    }
    // The tail points at the link to fill next, which keeps stroke order without a special case
    // for the first copy.
    zitem** tail = items;
    for (const zitem* it = decoded[slot]; it; it = it->link) {
        zitem* copy = item_copy(it);
        if (!copy)
            break;
        *tail = copy;
        tail = &copy->link;
    }
    // Measured on the kept chain, not on the copies, so a copy that stopped early cannot distort
    // the stored extent.
    if (extent_min[slot] > 9e9f) {
        zsize_tag box{};
        itemlist_extent(decoded[slot], &box);
        extent_min[slot] = box.xmin;
        extent_max[slot] = box.xmax;
    }
    *xmin = extent_min[slot];
    *xmax = extent_max[slot];
}

// Chains and done flags must be cleared together, or a later call would take a freed character as
// decoded. Copies already handed out stay valid.
void strokefont_reset()
{
    extent_min.fill(UNKNOWN);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        itemlist_free(&decoded[i]);
        decoded_done[i] = 0;
    }
}
