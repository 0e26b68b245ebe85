// GDI stand-in: faces listed by fontconfig (from its cache) and read with FreeType,
// family names that fontconfig knows as aliases of installed faces, logical
// fonts that open the face file of the asked style (or
// synthesise bold and italic from the regular one), text extents from the
// glyph advances, and native outlines written in the layout of GDI's
// polygon and curve records. Also the global-memory blocks of KERNEL32.

#include "platform/win/gdi.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVD_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KVD_LEAK_CHECKED)
#define KVD_LEAK_CHECKED 1
#endif
#ifdef KVD_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

struct gdi_object {
    LOGFONTA lf;
    FT_Face face;        // shared face of the font file (owned by the face cache)
    FT_Size size;        // this font's scale of the face (owned)
    bool synth_bold;
    bool synth_italic;
    long cell_height;    // ascent + descent in pixels
};

struct gdi_dc {
    gdi_object* font;
    int extra;
};

struct gdi_global {
    std::vector<uint8_t> bytes;
    int locks;
};

namespace {

constexpr const char* DEFAULT_FACE = "DejaVu Sans";

// One installed face file, as fontconfig's list (and its cache) gives it;
// the two metrics are read from the file the first time the face is
// enumerated or a font is made of it.
struct facefile {
    std::string family;
    std::string path;
    long index;
    bool bold;
    bool italic;
    int weight;          // fontconfig's weight (80 regular, 200 bold)
    std::vector<BYTE> charsets;
    mutable bool measured = false;
    mutable long cell_units = 0;     // ascender - descender, font units
    mutable long avg_units = 0;      // average character width, font units
};

// The character sets a face is enumerated in, each with a character that
// shows the face covers it.
struct charsetprobe {
    BYTE set;
    FT_ULong probe;
};
constexpr charsetprobe charset_probes[] = {
    {ANSI_CHARSET, 0x00E9},       {EASTEUROPE_CHARSET, 0x0139}, {RUSSIAN_CHARSET, 0x0416},
    {GREEK_CHARSET, 0x03A9},      {TURKISH_CHARSET, 0x011E},    {HEBREW_CHARSET, 0x05D0},
    {ARABIC_CHARSET, 0x0627},     {BALTIC_CHARSET, 0x0172},     {SHIFTJIS_CHARSET, 0x3042},
    {HANGUL_CHARSET, 0xAC00},     {GB2312_CHARSET, 0x4E2D},     {CHINESEBIG5_CHARSET, 0x5011},
};

struct alias {
    std::string name;
    std::string target;
};

// FreeType and fontconfig are opened at the first font asked for, not when a
// program that links this library starts: most runs of a console tool never
// measure a text, and loading the two with their own libraries cost every
// start-up its time. font_api_open gives null when either is missing: then
// no face is installed.
#define GDI_FREETYPE_CALLS(X) \
    X(FT_Activate_Size) \
    X(FT_Done_Face) \
    X(FT_Done_Size) \
    X(FT_Get_Advance) \
    X(FT_Get_Char_Index) \
    X(FT_Get_Sfnt_Table) \
    X(FT_GlyphSlot_Embolden) \
    X(FT_GlyphSlot_Oblique) \
    X(FT_Init_FreeType) \
    X(FT_Load_Glyph) \
    X(FT_New_Face) \
    X(FT_New_Size) \
    X(FT_Outline_Decompose) \
    X(FT_Outline_Get_CBox) \
    X(FT_Outline_Transform) \
    X(FT_Set_Char_Size)

#define GDI_FONTCONFIG_CALLS(X) \
    X(FcConfigAppFontAddDir) \
    X(FcConfigDestroy) \
    X(FcConfigSubstitute) \
    X(FcDefaultSubstitute) \
    X(FcFontList) \
    X(FcFontSetDestroy) \
    X(FcInitLoadConfig) \
    X(FcInitLoadConfigAndFonts) \
    X(FcCharSetHasChar) \
    X(FcObjectSetBuild) \
    X(FcObjectSetDestroy) \
    X(FcPatternAddString) \
    X(FcPatternCreate) \
    X(FcPatternDestroy) \
    X(FcPatternGetBool) \
    X(FcPatternGetCharSet) \
    X(FcPatternGetInteger) \
    X(FcPatternGetString)

struct font_calls {
#define GDI_CALL_SLOT(name) decltype(&::name) name = nullptr;
    GDI_FREETYPE_CALLS(GDI_CALL_SLOT)
    GDI_FONTCONFIG_CALLS(GDI_CALL_SLOT)
#undef GDI_CALL_SLOT
};

font_calls calls_of_fonts;

const font_calls* font_api_open()
{
    static const font_calls* opened = nullptr;
    static bool tried = false;
    if (tried)
        return opened;
    tried = true;
    void* ft = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    void* fc = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (ft == nullptr || fc == nullptr)
        return nullptr;
    font_calls& c = calls_of_fonts;
    bool all = true;
#define GDI_CALL_LOAD(lib, name)                                            \
    c.name = reinterpret_cast<decltype(c.name)>(dlsym(lib, #name)); \
    all = all && c.name != nullptr;
#define GDI_CALL_LOAD_FT(name) GDI_CALL_LOAD(ft, name)
#define GDI_CALL_LOAD_FC(name) GDI_CALL_LOAD(fc, name)
    GDI_FREETYPE_CALLS(GDI_CALL_LOAD_FT)
    GDI_FONTCONFIG_CALLS(GDI_CALL_LOAD_FC)
#undef GDI_CALL_LOAD_FC
#undef GDI_CALL_LOAD_FT
#undef GDI_CALL_LOAD
    if (all)
        opened = &c;
    return opened;
}

// The calls, once font_api_open has given them: every caller holds a library,
// configuration or face that came through them.
const font_calls& font_api()
{
    return calls_of_fonts;
}

FT_Library ft_library()
{
    static FT_Library lib = nullptr;
    if (lib == nullptr && (font_api_open() == nullptr || font_api().FT_Init_FreeType(&lib) != 0))
        lib = nullptr;
    return lib;
}

// Names the host set as aliases of installed families; other names are
// resolved through fontconfig's substitution rules.
std::vector<alias>& aliases()
{
    static std::vector<alias> list;
    return list;
}

bool same_name(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The fontconfig configuration the faces come from: the system's, or with
// KVD_FONT_DIR set, the system's rules over the fonts of that folder only.
// Kept for the process, as fontconfig keeps its own.
FcConfig* font_config()
{
    static FcConfig* config = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (font_api_open() == nullptr)
            return nullptr;
        // fontconfig holds parts of the configuration it parses where the
        // leak checker cannot follow them while the configuration lives, so
        // a check run between two imports would report them; all of it is
        // kept for the process and given back at exit.
#ifdef KVD_LEAK_CHECKED
        struct leak_check_paused {
            leak_check_paused() { __lsan_disable(); }
            ~leak_check_paused() { __lsan_enable(); }
        } paused;
#endif
        const char* dir = std::getenv("KVD_FONT_DIR");
        if (dir != nullptr && dir[0] != '\0') {
            config = font_api().FcInitLoadConfig();
            if (config != nullptr && !font_api().FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir))) {
                font_api().FcConfigDestroy(config);
                config = nullptr;
            }
        } else {
            config = font_api().FcInitLoadConfigAndFonts();
        }
        // Given back when the process ends, so that nothing of it is left.
        if (config != nullptr)
            std::atexit([] { font_api().FcConfigDestroy(config); });
    }
    return config;
}

// Answers of configured_alias by upper-cased name: fonts are made for every
// text measured, and fontconfig's substitution is slow beside a lookup. Kept
// until the installed faces are read again.
std::map<std::string, std::string>& alias_answers()
{
    static std::map<std::string, std::string> answers;
    return answers;
}

bool scanned = false;

// The installed scalable faces, in the order of their file names (and of the
// faces within a file). Read from fontconfig's list, which its cache answers
// without opening a font file: family, style, weight and the characters
// covered come from there; the character sets a face is enumerated in are
// those whose probe character it covers. Named instances of variable fonts
// are not listed apart (their file's face stands for them).
std::vector<facefile>& installed()
{
    static std::vector<facefile> list;
    if (!scanned) {
        list.clear();
        alias_answers().clear();
        scanned = true;
        FcConfig* config = font_config();
        if (config == nullptr)
            return list;
        const font_calls& fc = font_api();
        FcPattern* all = fc.FcPatternCreate();
        FcObjectSet* fields =
            fc.FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SCALABLE, FC_CHARSET, nullptr);
        FcFontSet* set = fc.FcFontList(config, all, fields);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            FcBool scalable = FcFalse;
            int index = 0;
            if (fc.FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || file == nullptr ||
                fc.FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr ||
                fc.FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
                continue;
            if (fc.FcPatternGetInteger(p, FC_INDEX, 0, &index) != FcResultMatch)
                index = 0;
            if (index < 0 || index >= 64)
                continue;
            facefile f;
            f.family = reinterpret_cast<const char*>(family);
            f.path = reinterpret_cast<const char*>(file);
            f.index = index;
            // A variable font's weight is a range: its file's face is the regular one.
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            if (fc.FcPatternGetInteger(p, FC_WEIGHT, 0, &weight) != FcResultMatch)
                weight = FC_WEIGHT_REGULAR;
            if (fc.FcPatternGetInteger(p, FC_SLANT, 0, &slant) != FcResultMatch)
                slant = FC_SLANT_ROMAN;
            f.weight = weight;
            f.bold = weight >= FC_WEIGHT_BOLD;
            f.italic = slant != FC_SLANT_ROMAN;
            FcCharSet* chars = nullptr;
            if (fc.FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch && chars != nullptr)
                for (const charsetprobe& c : charset_probes)
                    if (fc.FcCharSetHasChar(chars, static_cast<FcChar32>(c.probe)))
                        f.charsets.push_back(c.set);
            // A face known by a style-qualified family ("DejaVu Sans Light")
            // is kept under that name; the four plain styles share the family.
            if (!f.charsets.empty())
                list.push_back(std::move(f));
        }
        if (set != nullptr)
            fc.FcFontSetDestroy(set);
        fc.FcObjectSetDestroy(fields);
        fc.FcPatternDestroy(all);
        std::sort(list.begin(), list.end(), [](const facefile& a, const facefile& b) {
            return a.path != b.path ? a.path < b.path : a.index < b.index;
        });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const facefile& a, const facefile& b) { return a.path == b.path && a.index == b.index; }),
                   list.end());
    }
    return list;
}

// The family names fontconfig's rules put behind a name, the name itself
// left out.
std::vector<std::string> substituted_families(FcConfig* config, const char* name)
{
    std::vector<std::string> out;
    FcPattern* p = font_api().FcPatternCreate();
    font_api().FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    font_api().FcConfigSubstitute(config, p, FcMatchPattern);
    font_api().FcDefaultSubstitute(p);
    FcChar8* fam = nullptr;
    for (int i = 1; font_api().FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        out.emplace_back(reinterpret_cast<const char*>(fam));
    font_api().FcPatternDestroy(p);
    return out;
}

// The installed family fontconfig's alias rules give a name that is no
// installed family ("" when its rules know nothing of the name: a name they
// do not know gets only the default families, and those are not an alias).
std::string configured_alias(const char* face)
{
    FcConfig* config = font_config();
    if (config == nullptr || face == nullptr || face[0] == '\0')
        return std::string();
    std::vector<facefile>& faces = installed();
    std::string key(face);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    auto known = alias_answers().find(key);
    if (known != alias_answers().end())
        return known->second;
    static std::vector<std::string> unknown;
    static bool unknown_made = false;
    if (!unknown_made) {
        unknown = substituted_families(config, "kvd-face-no-rule-names");
        unknown_made = true;
    }
    std::string answer;
    std::vector<std::string> families = substituted_families(config, face);
    for (size_t i = 0; families != unknown && answer.empty() && i < families.size(); ++i)
        for (const facefile& f : faces)
            if (same_name(f.family, families[i].c_str())) {
                answer = f.family;
                break;
            }
    alias_answers()[key] = answer;
    return answer;
}

// The installed family a face name stands for ("" when none): the family
// itself, an alias the host set, or an alias of fontconfig's rules.
std::string family_of(const char* face)
{
    for (const facefile& f : installed())
        if (same_name(f.family, face))
            return f.family;
    for (const alias& a : aliases()) {
        if (!same_name(a.name, face))
            continue;
        for (const facefile& f : installed())
            if (same_name(f.family, a.target.c_str()))
                return f.family;
        return std::string();
    }
    return configured_alias(face);
}

// The file of the family closest to the style: exact first (of several,
// the weight nearest the plain or bold one: a family's Bold before its
// Black, its Regular before its Light), then the regular one (to be
// synthesised), then any.
const facefile* file_for_style(const std::string& family, bool bold, bool italic)
{
    const facefile* exact = nullptr;
    const facefile* regular = nullptr;
    const facefile* any = nullptr;
    int want = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (const facefile& f : installed()) {
        if (f.family != family)
            continue;
        if (f.bold == bold && f.italic == italic) {
            if (exact == nullptr || std::abs(f.weight - want) < std::abs(exact->weight - want))
                exact = &f;
            continue;
        }
        if (!f.bold && !f.italic && regular == nullptr)
            regular = &f;
        if (any == nullptr)
            any = &f;
    }
    if (exact != nullptr)
        return exact;
    return regular != nullptr ? regular : any;
}

std::vector<BYTE>& enum_log()
{
    static std::vector<BYTE> log;
    return log;
}

// The character at text as a Unicode code point through the code page;
// len receives its byte count.
FT_ULong char_to_unicode(const unsigned char* text, int avail, int* len)
{
    *len = (avail >= 2 && IsDBCSLeadByte(text[0])) ? 2 : 1;
    char utf8[16];
    if (codepage_to_utf8(reinterpret_cast<const char*>(text), *len, utf8, sizeof utf8) <= 0)
        return '?';
    auto* u = reinterpret_cast<const unsigned char*>(utf8);
    if (u[0] < 0x80)
        return u[0];
    if ((u[0] & 0xE0) == 0xC0)
        return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    if ((u[0] & 0xF0) == 0xE0)
        return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    if ((u[0] & 0xF8) == 0xF0)
        return ((u[0] & 0x07u) << 18) | ((u[1] & 0x3Fu) << 12) | ((u[2] & 0x3Fu) << 6) | (u[3] & 0x3Fu);
    return '?';
}

// Face files stay open once opened (each font scales them with a size of
// its own), so that making a font does not parse its file again.
FT_Face cached_face(const facefile& f)
{
    static std::map<std::pair<std::string, long>, FT_Face> faces;
    auto key = std::make_pair(f.path, f.index);
    auto it = faces.find(key);
    if (it != faces.end())
        return it->second;
    FT_Library lib = ft_library();
    FT_Face face = nullptr;
    if (lib == nullptr || font_api().FT_New_Face(lib, f.path.c_str(), f.index, &face) != 0)
        return nullptr;
    faces[key] = face;
    return face;
}

// The face with its two metrics read from its file (once; a file FreeType
// cannot open keeps the em square and half of it).
const facefile& measured(const facefile& f)
{
    if (f.measured)
        return f;
    f.measured = true;
    f.cell_units = 2048;
    f.avg_units = 1024;
    FT_Face face = cached_face(f);
    if (face == nullptr)
        return f;
    long upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    f.cell_units = face->ascender - face->descender;
    if (f.cell_units <= 0)
        f.cell_units = upem;
    const auto* os2 = static_cast<const TT_OS2*>(font_api().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    f.avg_units = os2 != nullptr && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    return f;
}

// Makes the font's scale the current one of its shared face.
bool font_activate(const gdi_object* font)
{
    return font->face != nullptr && font_api().FT_Activate_Size(font->size) == 0;
}

// Loads the glyph of a code point into the face's slot with the font's
// synthesised styles; false when FreeType fails.
bool glyph_load(const gdi_object* font, FT_ULong cp)
{
    if (!font_activate(font))
        return false;
    FT_UInt gi = font_api().FT_Get_Char_Index(font->face, cp);
    if (font_api().FT_Load_Glyph(font->face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    if (font->synth_italic)
        font_api().FT_GlyphSlot_Oblique(font->face->glyph);
    if (font->synth_bold)
        font_api().FT_GlyphSlot_Embolden(font->face->glyph);
    return true;
}

// ---- Native outline writer

void put16(std::vector<uint8_t>* b, uint32_t v)
{
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* b, uint32_t v)
{
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
void set32(std::vector<uint8_t>* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// A 26.6 coordinate as 16.16 fixed point.
uint32_t fixed_of(FT_Pos v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(v * 1024));
}

struct outlinewriter {
    std::vector<uint8_t> bytes;
    long polygon = -1;      // offset of the open polygon's header
    long record = -1;       // offset of the open curve record
    WORD record_type = 0;
    FT_Vector start{};
    FT_Vector current{};
};

void record_point(outlinewriter* w, WORD type, const FT_Vector& p)
{
    if (w->record < 0 || w->record_type != type) {
        w->record = static_cast<long>(w->bytes.size());
        w->record_type = type;
        put16(&w->bytes, type);
        put16(&w->bytes, 0);
    }
    put32(&w->bytes, fixed_of(p.x));
    put32(&w->bytes, fixed_of(p.y));
    size_t at = static_cast<size_t>(w->record) + 2;
    uint16_t n = static_cast<uint16_t>(w->bytes[at] | (w->bytes[at + 1] << 8));
    ++n;
    w->bytes[at] = static_cast<uint8_t>(n);
    w->bytes[at + 1] = static_cast<uint8_t>(n >> 8);
}

void polygon_close(outlinewriter* w)
{
    if (w->polygon < 0)
        return;
    // The contour closes by itself: a last straight point on the start is dropped.
    if (w->record >= 0 && w->record_type == TT_PRIM_LINE && w->current.x == w->start.x &&
        w->current.y == w->start.y) {
        size_t at = static_cast<size_t>(w->record) + 2;
        uint16_t n = static_cast<uint16_t>(w->bytes[at] | (w->bytes[at + 1] << 8));
        w->bytes.resize(w->bytes.size() - POINTFX_SIZE);
        --n;
        if (n == 0) {
            w->bytes.resize(static_cast<size_t>(w->record));
        } else {
            w->bytes[at] = static_cast<uint8_t>(n);
            w->bytes[at + 1] = static_cast<uint8_t>(n >> 8);
        }
    }
    set32(&w->bytes, static_cast<size_t>(w->polygon), static_cast<uint32_t>(w->bytes.size() - w->polygon));
    w->polygon = -1;
    w->record = -1;
}

int on_move(const FT_Vector* to, void* user)
{
    auto* w = static_cast<outlinewriter*>(user);
    polygon_close(w);
    w->polygon = static_cast<long>(w->bytes.size());
    put32(&w->bytes, 0);
    put32(&w->bytes, TT_POLYGON_TYPE);
    put32(&w->bytes, fixed_of(to->x));
    put32(&w->bytes, fixed_of(to->y));
    w->start = *to;
    w->current = *to;
    return 0;
}

int on_line(const FT_Vector* to, void* user)
{
    auto* w = static_cast<outlinewriter*>(user);
    record_point(w, TT_PRIM_LINE, *to);
    w->current = *to;
    return 0;
}

int on_conic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* w = static_cast<outlinewriter*>(user);
    // One record per piece: its control point and its end.
    w->record = -1;
    record_point(w, TT_PRIM_QSPLINE, *control);
    record_point(w, TT_PRIM_QSPLINE, *to);
    w->record = -1;
    w->current = *to;
    return 0;
}

int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* w = static_cast<outlinewriter*>(user);
    // Outlines with cubic curves are given as the nearest single quadratic.
    FT_Vector q;
    q.x = (3 * (c1->x + c2->x) - (w->current.x + to->x)) / 4;
    q.y = (3 * (c1->y + c2->y) - (w->current.y + to->y)) / 4;
    return on_conic(&q, to, user);
}

bool outline_native(FT_Outline* outline, std::vector<uint8_t>* out)
{
    FT_Outline_Funcs funcs{};
    funcs.move_to = on_move;
    funcs.line_to = on_line;
    funcs.conic_to = on_conic;
    funcs.cubic_to = on_cubic;
    outlinewriter w;
    if (font_api().FT_Outline_Decompose(outline, &funcs, &w) != 0)
        return false;
    polygon_close(&w);
    *out = std::move(w.bytes);
    return true;
}

FT_Fixed fixed_to_ft(const FIXED& f)
{
    return static_cast<FT_Fixed>(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16) |
                                                      f.fract));
}

}  // namespace

HDC CreateCompatibleDC(HDC /*reference*/)
{
    return new gdi_dc{nullptr, 0};
}

BOOL DeleteDC(HDC dc)
{
    if (dc == nullptr)
        return 0;
    delete dc;
    return 1;
}

int EnumFontFamiliesExA(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM param, DWORD /*flags*/)
{
    if (dc == nullptr || font == nullptr || proc == nullptr)
        return 0;
    enum_log().push_back(font->lfCharSet);
    char want[LF_FACESIZE];
    std::memcpy(want, font->lfFaceName, LF_FACESIZE);
    want[LF_FACESIZE - 1] = '\0';

    // The names to enumerate: installed families first, then the aliases of
    // installed families, each once (fontconfig's only for a name asked for).
    struct entry {
        std::string name;
        const facefile* file;
    };
    std::vector<entry> entries;
    auto listed = [&](const std::string& n) {
        for (const entry& e : entries)
            if (same_name(e.name, n.c_str()))
                return true;
        return false;
    };
    for (const facefile& f : installed()) {
        if ((want[0] == '\0' || same_name(f.family, want)) && !listed(f.family))
            entries.push_back({f.family, file_for_style(f.family, false, false)});
    }
    for (const alias& a : aliases()) {
        if (want[0] != '\0' && !same_name(a.name, want))
            continue;
        std::string fam;
        for (const facefile& f : installed())
            if (same_name(f.family, a.target.c_str()))
                fam = f.family;
        if (!fam.empty() && !listed(a.name))
            entries.push_back({a.name, file_for_style(fam, false, false)});
    }
    // A name asked for that fontconfig knows as an alias of an installed face.
    if (want[0] != '\0' && !listed(want)) {
        std::string fam = configured_alias(want);
        if (!fam.empty())
            entries.push_back({want, file_for_style(fam, false, false)});
    }

    int result = 1;
    for (const entry& e : entries) {
        measured(*e.file);
        for (BYTE set : e.file->charsets) {
            if (font->lfCharSet != DEFAULT_CHARSET && font->lfCharSet != set)
                continue;
            LOGFONTA lf{};
            lf.lfHeight = static_cast<LONG>(e.file->cell_units);
            lf.lfWidth = static_cast<LONG>(e.file->avg_units);
            lf.lfWeight = FW_NORMAL;
            lf.lfCharSet = set;
            lf.lfOutPrecision = 3;
            lf.lfClipPrecision = 2;
            lf.lfQuality = 1;
            lf.lfPitchAndFamily = 0x22;
            std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", e.name.c_str());
            TEXTMETRICA tm{};
            tm.tmHeight = lf.lfHeight;
            tm.tmAveCharWidth = lf.lfWidth;
            tm.tmWeight = FW_NORMAL;
            tm.tmCharSet = set;
            tm.tmPitchAndFamily = lf.lfPitchAndFamily;
            result = proc(&lf, &tm, TRUETYPE_FONTTYPE, param);
            if (result == 0)
                return 0;
        }
    }
    return result;
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (font == nullptr)
        return nullptr;
    char want[LF_FACESIZE];
    std::memcpy(want, font->lfFaceName, LF_FACESIZE);
    want[LF_FACESIZE - 1] = '\0';
    std::string family = family_of(want);
    if (family.empty())
        family = family_of(DEFAULT_FACE);
    if (family.empty() && !installed().empty())
        family = installed().front().family;
    bool bold = font->lfWeight >= 600;
    bool italic = font->lfItalic != 0;
    auto* obj = new gdi_object{};
    obj->lf = *font;
    const facefile* f = family.empty() ? nullptr : file_for_style(family, bold, italic);
    FT_Face shared = f != nullptr ? cached_face(*f) : nullptr;
    if (shared == nullptr || font_api().FT_New_Size(shared, &obj->size) != 0)
        return obj;
    obj->face = shared;
    font_api().FT_Activate_Size(obj->size);
    measured(*f);
    obj->synth_bold = bold && !f->bold;
    obj->synth_italic = italic && !f->italic;
    FT_Face face = obj->face;
    double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double cell = f->cell_units > 0 ? static_cast<double>(f->cell_units) : upem;
    double ppem = 16.0;
    if (font->lfHeight > 0)
        ppem = font->lfHeight * upem / cell;
    else if (font->lfHeight < 0)
        ppem = -static_cast<double>(font->lfHeight);
    double xppem = ppem;
    if (font->lfWidth > 0) {
        // The width is that of the family's regular face (the one enumerated),
        // so a bold face keeps its extra width.
        const facefile* regular = file_for_style(family, false, false);
        double natural = (regular != nullptr ? measured(*regular).avg_units : f->avg_units) * ppem / upem;
        if (natural > 0.0)
            xppem = ppem * font->lfWidth / natural;
    }
    // Sizes a face cannot take are refused below, not overflowed here.
    ppem = std::min(std::max(ppem, 1.0 / 64), 1.0e5);
    xppem = std::min(std::max(xppem, 1.0 / 64), 1.0e5);
    if (font_api().FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(xppem * 64.0 + 0.5), static_cast<FT_F26Dot6>(ppem * 64.0 + 0.5),
                         72, 72) != 0) {
        font_api().FT_Done_Size(obj->size);
        obj->face = nullptr;
        return obj;
    }
    obj->cell_height = static_cast<long>(cell * ppem / upem + 0.5);
    return obj;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (dc == nullptr)
        return nullptr;
    gdi_object* old = dc->font;
    dc->font = object;
    return old;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
        return 0;
    if (object->face != nullptr)
        font_api().FT_Done_Size(object->size);
    delete object;
    return 1;
}

int SetTextCharacterExtra(HDC dc, int extra)
{
    if (dc == nullptr)
        return static_cast<int>(0x80000000u);
    int old = dc->extra;
    dc->extra = extra;
    return old;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int length, SIZE* size)
{
    if (dc == nullptr || dc->font == nullptr || dc->font->face == nullptr || size == nullptr || length < 0 ||
        (text == nullptr && length > 0))
        return 0;
    long cx = 0;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < length;) {
        int len = 1;
        FT_ULong cp = char_to_unicode(p + i, length - i, &len);
        if (dc->font->synth_bold || dc->font->synth_italic) {
            if (!glyph_load(dc->font, cp))
                return 0;
            cx += (dc->font->face->glyph->advance.x + 32) >> 6;
        } else {
            // The advance alone, without loading the outline (16.16 pixels).
            FT_Fixed adv = 0;
            if (!font_activate(dc->font) ||
                font_api().FT_Get_Advance(dc->font->face, font_api().FT_Get_Char_Index(dc->font->face, cp), FT_LOAD_NO_HINTING, &adv) != 0)
                return 0;
            cx += static_cast<long>((adv + 0x8000) >> 16);
        }
        cx += dc->extra;
        i += len;
    }
    size->cx = static_cast<LONG>(cx);
    size->cy = static_cast<LONG>(dc->font->cell_height);
    return 1;
}

DWORD GetGlyphOutlineA(HDC dc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD buffer_size, void* buffer,
                       const MAT2* transform)
{
    if (dc == nullptr || dc->font == nullptr || dc->font->face == nullptr || transform == nullptr)
        return GDI_ERROR;
    if (format != GGO_NATIVE && format != GGO_METRICS)
        return GDI_ERROR;
    unsigned char bytes[2];
    int n = 0;
    if (ch > 0xFF)
        bytes[n++] = static_cast<unsigned char>(ch >> 8);
    bytes[n++] = static_cast<unsigned char>(ch);
    int len = 1;
    FT_ULong cp = char_to_unicode(bytes, n, &len);
    if (!glyph_load(dc->font, cp))
        return GDI_ERROR;
    FT_GlyphSlot slot = dc->font->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;
    FT_Matrix m;
    m.xx = fixed_to_ft(transform->eM11);
    m.xy = fixed_to_ft(transform->eM21);
    m.yx = fixed_to_ft(transform->eM12);
    m.yy = fixed_to_ft(transform->eM22);
    if (m.xx != 0x10000 || m.yy != 0x10000 || m.xy != 0 || m.yx != 0)
        font_api().FT_Outline_Transform(&slot->outline, &m);
    if (metrics != nullptr) {
        FT_BBox box;
        font_api().FT_Outline_Get_CBox(&slot->outline, &box);
        metrics->gmBlackBoxX = static_cast<UINT>((box.xMax - box.xMin + 63) >> 6);
        metrics->gmBlackBoxY = static_cast<UINT>((box.yMax - box.yMin + 63) >> 6);
        metrics->gmptGlyphOrigin = {static_cast<LONG>(box.xMin >> 6), static_cast<LONG>((box.yMax + 63) >> 6)};
        metrics->gmCellIncX = static_cast<int16_t>((slot->advance.x + 32) >> 6);
        metrics->gmCellIncY = 0;
    }
    if (format == GGO_METRICS)
        return 0;
    std::vector<uint8_t> native;
    if (!outline_native(&slot->outline, &native))
        return GDI_ERROR;
    if (buffer_size == 0 || buffer == nullptr)
        return static_cast<DWORD>(native.size());
    if (buffer_size < native.size())
        return GDI_ERROR;
    if (!native.empty())
        std::memcpy(buffer, native.data(), native.size());
    return static_cast<DWORD>(native.size());
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    (void)flags;   // blocks are always zeroed and never move while locked
    auto* g = new gdi_global{};
    g->bytes.assign(bytes, 0);
    return g;
}

void* GlobalLock(HGLOBAL block)
{
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->bytes.empty() ? nullptr : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block)
{
    if (block == nullptr || block->locks == 0)
        return 0;
    --block->locks;
    return block->locks > 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    delete block;
    return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags)
{
    (void)flags;
    // A locked block must stay where its holder's pointer is.
    if (block == nullptr || block->locks > 0)
        return nullptr;
    block->bytes.resize(bytes, 0);
    return block;
}

size_t GlobalSize(HGLOBAL block)
{
    return block == nullptr ? 0 : block->bytes.size();
}

void gdi_face_alias_set(const char* alias_name, const char* target)
{
    if (alias_name == nullptr)
        return;
    std::vector<alias>& list = aliases();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const alias& a) { return same_name(a.name, alias_name); }),
               list.end());
    if (target != nullptr && target[0] != '\0')
        list.push_back({alias_name, target});
}

void gdi_font_rescan()
{
    scanned = false;
}

int gdi_enum_log(BYTE* sets, int cap)
{
    const std::vector<BYTE>& log = enum_log();
    int n = static_cast<int>(log.size());
    for (int i = 0; i < n && i < cap; ++i)
        sets[i] = log[static_cast<size_t>(i)];
    return n;
}

void gdi_enum_log_reset()
{
    enum_log().clear();
}
