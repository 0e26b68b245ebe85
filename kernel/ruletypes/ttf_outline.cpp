// TrueType faces through the GDI calls: the face lookup in the character set
// of the process code page, the logical font of a style at height 999, text
// and pair extents, and the parse of native glyph outlines into items.

#include "kernel/ruletypes/ttf_outline.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/core/item.h"

namespace {

// Looks up an installed face by GDI enumeration, measures text with it and turns glyph outlines
// into a linked list of line and bezier items. The functions that take a face name restyle the
// found font to height 999; measuring and glyph fetching then select it into a short-lived device
// context and scale the results. The outline bytes go to a separate parser that makes no GDI calls
// and so also accepts buffers written by hand. The caller frees the finished list.
constexpr float POINT_TOL = 0.005f;          // a point this close to the last adds no line
constexpr double CLOSE_RAW_TOL = 0.0001;     // unscaled difference that needs a closing line
constexpr int16_t OUTLINE_TYPE = 14;
constexpr int LINE_STEP = 100;
constexpr int LINE_MAX = 30000;

struct facesearch {
    LOGFONTA found;
    bool any;
    BYTE want;
};

int face_enum_proc(const LOGFONTA* font, const TEXTMETRICA* /*metric*/, DWORD /*type*/, LPARAM param)
{
    auto* s = reinterpret_cast<facesearch*>(param);
    // The first face reported is kept as a fallback, and one in the wanted character set replaces
    // it. Returning 0 on that match stops the enumeration, so no later face overwrites it.
    if (!s->any || font->lfCharSet == s->want) {
        s->found = *font;
        s->any = true;
    }
    return font->lfCharSet == s->want ? 0 : 1;
}

// The found face's logical font at height 999 in the style.
LOGFONTA style_font(const LOGFONTA& found, int style)
{
    LOGFONTA lf = found;
    // Keeps the found font's proportions at the new height: width 10 at height 20 becomes 499,
    // with the fraction cut off. A zero height cannot be divided by, so the width is then 0.
    lf.lfWidth = found.lfHeight != 0
                     ? static_cast<LONG>(static_cast<double>(found.lfWidth) * TTF_HEIGHT / found.lfHeight)
                     : 0;
    lf.lfHeight = TTF_HEIGHT;
    lf.lfWeight = (style == 3 || style == 4) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style == 2 || style == 4) ? 1 : 0;
    return lf;
}

// A memory context with the font selected; released by its destructor.
struct fontcontext {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    explicit fontcontext(const LOGFONTA& lf)
    {
        font = CreateFontIndirectA(&lf);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, font);
    }
    ~fontcontext()
    {
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a context.
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    fontcontext(const fontcontext&) = delete;
    fontcontext& operator=(const fontcontext&) = delete;
};

int char_len(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    // A lead byte with nothing after it counts as one byte, so the length never takes in the
    // terminator.
    return IsDBCSLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0' ? 2 : 1;
}

// ---- Native outline parse

uint32_t get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// A FIXED: 16-bit fraction, then the signed 16-bit integer part.
double fixed_at(const uint8_t* p)
{
    // Only the integer part carries the sign, and the fraction is added to it: -1.25 is stored as
    // -2 and 49152, giving -2 + 0.75.
    return static_cast<int16_t>(get16(p + 2)) + get16(p) / 65536.0;
}

struct rawpoint {
    double x, y;   // as stored
    zcoord_tag scaled() const
    {
        return {static_cast<float>(x * TTF_POINT_SCALE), static_cast<float>(y * TTF_POINT_SCALE)};
    }
};

rawpoint point_at(const uint8_t* p)
{
    return {fixed_at(p), fixed_at(p + 4)};
}

struct outlinebuild {
    zitem* head = nullptr;
    zitem* tail = nullptr;
    int line = 0;
    void add(zitem* it)
    {
        // Numbers run 100, 200 and so on, and stop at 30000 to fit the 16-bit field: the 300th
        // item reaches it and later ones share it.
        line = line + LINE_STEP > LINE_MAX ? LINE_MAX : line + LINE_STEP;
        it->line = static_cast<int16_t>(line);
        it->type = OUTLINE_TYPE;
        it->pointage = 0;
        itemlist_append_tail(it, &head, &tail);
    }
    void line_to(zcoord_tag a, zcoord_tag b)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->bridges = nullptr;
        l->seg = zgeomline_tag{};
        l->seg.start = a;
        l->seg.end = b;
        l->seg.radius = -1.0f;
        l->seg.length = static_cast<float>(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
        add(it);
    }
    // One quadratic piece as the cubic with the same curve.
    void qspline_to(zcoord_tag s, zcoord_tag k, zcoord_tag e)
    {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        zbezier* b = item_as_bezier(it);
        b->start = s;
        // Each cubic control point lies two thirds of the way from an end to the quadratic one.
        // With x values s = 0, k = 10 and e = 15 they are 6.67 and 11.67.
        b->control1 = {(s.x + 2.0f * k.x) / 3.0f, (s.y + 2.0f * k.y) / 3.0f};
        b->control2 = {(e.x + 2.0f * k.x) / 3.0f, (e.y + 2.0f * k.y) / 3.0f};
        b->end = e;
        add(it);
    }
};

bool differs(zcoord_tag a, zcoord_tag b, float tol)
{
    return std::fabs(a.x - b.x) >= tol || std::fabs(a.y - b.y) >= tol;
}

}  // namespace

bool ttf_face_find(const char* face_name, LOGFONTA* out)
{
    BYTE want = DEFAULT_CHARSET;
    switch (GetACP()) {
    case 932: want = SHIFTJIS_CHARSET; break;
    case 1255: want = HEBREW_CHARSET; break;
    case 1256: want = ARABIC_CHARSET; break;
    default: break;
    }
    LOGFONTA lf{};
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face_name != nullptr ? face_name : "");
    lf.lfPitchAndFamily = 0;
    lf.lfCharSet = want;
    facesearch s{};
    s.want = want;
    HDC dc = CreateCompatibleDC(nullptr);
    EnumFontFamiliesExA(dc, &lf, face_enum_proc, reinterpret_cast<LPARAM>(&s), 0);
    // When the code page's own character set yields no face, a second pass asks for
    // DEFAULT_CHARSET and prefers an ANSI variant. The filter sits in lf and the preference in
    // s.want, so both change.
    if (!s.any && want != DEFAULT_CHARSET) {
        lf.lfCharSet = DEFAULT_CHARSET;
        s.want = ANSI_CHARSET;
        EnumFontFamiliesExA(dc, &lf, face_enum_proc, reinterpret_cast<LPARAM>(&s), 0);
    }
    DeleteDC(dc);
    *out = s.found;
    // The out font is written even on failure, zeroed, so the empty name is what tells a failed
    // search.
    return s.found.lfFaceName[0] != '\0';
}

int ttf_style_code(const char* style_name, const char* face_name)
{
    if (style_name == nullptr || std::strncmp(style_name, "TTF", 3) != 0 || std::strlen(style_name) < 5)
        return 0;
    LOGFONTA lf;
    if (!ttf_face_find(face_name, &lf))
        return 0;
    switch (style_name[4]) {
    case 'R': return 1;
    case 'I': return 2;
    case 'B':
        // Only the bold case looks at what follows: "TTF BX" gives 0, while "TTF RX" gives 1 and
        // "TTF BIX" gives 4.
        if (style_name[5] == 'I') return 4;
        if (style_name[5] == '\0') return 3;
        return 0;
    default: return 0;
    }
}

float ttf_text_width(const char* face_name, int style, float spacing, float size, const char* text, int length)
{
    LOGFONTA found;
    if (!ttf_face_find(face_name, &found) || length < 0)
        return 0.0f;
    LOGFONTA lf = style_font(found, style);
    fontcontext ctx(lf);
    // Must come before the extent is measured. The spacing is a fraction of the font's character
    // width, cut to whole units: at lfWidth 400, 0.1 adds 40 to each character.
    SetTextCharacterExtra(ctx.dc, static_cast<int>(lf.lfWidth * spacing));
    SIZE ext{};
    if (!GetTextExtentPoint32A(ctx.dc, text, length, &ext))
        return 0.0f;
    // An extent of 1998 at size 2 gives 1998 x 2 x 1.569 / 999 = 6.276.
    return static_cast<float>(ext.cx * static_cast<double>(size) * TTF_WIDTH_SCALE / TTF_HEIGHT);
}

float ttf_pair_advance(const char* face_name, int style, float size, const char* first, const char* second)
{
    LOGFONTA found;
    if (!ttf_face_find(face_name, &found))
        return size;
    fontcontext ctx(style_font(found, style));
    int n1 = char_len(first);
    int n2 = char_len(second);
    SIZE alone{}, pair{};
    char both[4] = {};
    std::memcpy(both, first, static_cast<size_t>(n1));
    std::memcpy(both + n1, second, static_cast<size_t>(n2));
    if (!GetTextExtentPoint32A(ctx.dc, second, n2, &alone) || !GetTextExtentPoint32A(ctx.dc, both, n1 + n2, &pair) ||
        alone.cx == 0 || pair.cx == 0)
        return size;
    // Taking the second character's own width from the pair's leaves the advance of the first.
    return static_cast<float>((pair.cx - alone.cx) * static_cast<double>(size) * TTF_WIDTH_SCALE / TTF_HEIGHT);
}

void ttf_char_outline(const char* face_name, int style, int code, zitem** out)
{
    *out = nullptr;
    LOGFONTA found;
    if (!ttf_face_find(face_name, &found))
        return;
    LOGFONTA lf = style_font(found, style);
    ttf_glyph_outline(&lf, code, out);
}

void ttf_glyph_outline(const LOGFONTA* font, int code, zitem** out)
{
    *out = nullptr;
    fontcontext ctx(*font);
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    GLYPHMETRICS gm{};
    // Without a buffer GDI only reports the byte count. Zero means a glyph with no contours, such
    // as a space, and leaves the list null.
    DWORD size = GetGlyphOutlineA(ctx.dc, static_cast<UINT>(code), GGO_NATIVE, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0)
        return;
    HGLOBAL block = GlobalAlloc(GHND, size);
    void* buffer = GlobalLock(block);
    if (buffer != nullptr) {
        DWORD again = GetGlyphOutlineA(ctx.dc, static_cast<UINT>(code), GGO_NATIVE, &gm, size, buffer, &identity);
        if (again == size)
            ttf_outline_parse(static_cast<const uint8_t*>(buffer), size, out);
        GlobalUnlock(block);
    }
    GlobalFree(block);
}

// Polygons and records that do not fit in the buffer end the parse; records
// of kinds other than lines and quadratic curves are passed over.
void ttf_outline_parse(const uint8_t* buffer, uint32_t size, zitem** out)
{
    *out = nullptr;
    outlinebuild b;
    uint32_t pos = 0;
    // Positions are unsigned; pos cannot pass size, since each cb is checked against the bytes
    // left, so the subtraction does not wrap.
    while (buffer != nullptr && size - pos >= TTPOLYGONHEADER_SIZE && pos < size) {
        uint32_t cb = get32(buffer + pos);
        // A size of zero would leave pos standing still and the loop endless.
        if (cb < TTPOLYGONHEADER_SIZE || cb > size - pos)
            break;
        if (get32(buffer + pos + 4) == TT_POLYGON_TYPE) {
            rawpoint start = point_at(buffer + pos + 8);
            rawpoint current = start;
            uint32_t q = pos + TTPOLYGONHEADER_SIZE;
            uint32_t end = pos + cb;
            while (end - q >= TTPOLYCURVE_HEAD_SIZE) {
                uint16_t type = get16(buffer + q);
                uint32_t n = get16(buffer + q + 2);
                // A 16-bit n keeps the product from overflowing. A record too long for its polygon
                // ends only this inner loop; the closing line and later polygons still follow.
                if (n * POINTFX_SIZE > end - q - TTPOLYCURVE_HEAD_SIZE)
                    break;
                const uint8_t* pts = buffer + q + TTPOLYCURVE_HEAD_SIZE;
                if (type == TT_PRIM_LINE || (type == TT_PRIM_QSPLINE && n < 2)) {
                    for (uint32_t i = 0; i < n; ++i) {
                        rawpoint p = point_at(pts + i * POINTFX_SIZE);
                        if (differs(p.scaled(), current.scaled(), POINT_TOL))
                            b.line_to(current.scaled(), p.scaled());
                        // Moves on even when no line was added, so each point is compared with the
                        // one just before it, not with the end of the last line.
                        current = p;
                    }
                } else if (type == TT_PRIM_QSPLINE) {
                    zcoord_tag s = current.scaled();
                    for (uint32_t i = 0; i + 1 < n;) {
                        rawpoint k = point_at(pts + i * POINTFX_SIZE);
                        rawpoint next = point_at(pts + (i + 1) * POINTFX_SIZE);
                        rawpoint e = next;
                        // The last two points are a control point and a true end. Earlier
                        // neighbours are both control points with an implied end midway: A, B, C
                        // give control A ending halfway between A and B, then control B ending at
                        // C.
                        if (i + 1 == n - 1) {
                            i += 2;
                        } else {
                            e = {(k.x + next.x) / 2.0, (k.y + next.y) / 2.0};
                            i += 1;
                        }
                        b.qspline_to(s, k.scaled(), e.scaled());
                        s = e.scaled();
                        current = e;
                    }
                } else if (n > 0) {
                    // A record of another kind adds no item but still moves the current point, so
                    // the next record starts from its last point.
                    current = point_at(pts + (n - 1) * POINTFX_SIZE);
                }
                q += TTPOLYCURVE_HEAD_SIZE + n * POINTFX_SIZE;
            }
            bool raw_differs =
                std::fabs(current.x - start.x) > CLOSE_RAW_TOL || std::fabs(current.y - start.y) > CLOSE_RAW_TOL;
            // A gap of 0.018 unscaled becomes 0.00522 and gets a line; 0.017 becomes 0.00493 and
            // stays open.
            if (raw_differs && differs(current.scaled(), start.scaled(), POINT_TOL))
                b.line_to(current.scaled(), start.scaled());
        }
        pos += cb;
    }
    *out = b.head;
}
