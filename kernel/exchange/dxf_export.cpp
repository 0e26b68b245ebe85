// DXF export: the file sections, the tables, the layer mapping of the export
// layer table and the entities, written line by line through the exporter
// output channel. Reals are written as "%f" would write them.

#include "kernel/exchange/dxf_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/exchange/export_out.h"
#include "kernel/exchange/export_tables.h"
#include "kernel/files/save.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/text_routines.h"
#include "kernel/readers/dxf_tables.h"
#include "kernel/model/font_record.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr float FULL_SWEEP_TOL = 1e-5f;
constexpr float POINT_TOL = 0.005f;
constexpr float ANGLE_TOL = 1e-5f;
constexpr float WIDTH_FACTOR_TOL = 0.005f;
constexpr float STYLE_SIZE_TOL = 0.005f;
constexpr float MIN_SCALE = 0.005f;
constexpr double TEXT_START_INSET = 0.25;     // the baseline's start, right of the position, times the size
constexpr double TEXT_BASELINE_RAISE = 0.35;  // the baseline, above the position, times the size
constexpr char WIDTH_SAMPLE[] = "ABCDEFGHIJK0123456789";
constexpr float WIDTH_SAMPLE_DIV = 21.41f;
constexpr int TEXT_OUT_MAX = 4096;

// Writer state of one export beside the shared channel.
struct dxfwriter {
    bool open;
    double scale;
    const zitem* dims;
    int dim_count;
};
dxfwriter writer = {};

// The last character width measured: texts of one font and size come in runs.
struct widthcache {
    bool valid;
    zdoc_tag* doc;
    int16_t font;
    float size, slant, expansion, spacing, width;
};
widthcache width_cache = {};

void code_line(const char* code)
{
    out_line(code);
}

void pair(const char* code, const char* value)
{
    out_line(code);
    out_line(value);
}

void pair_real(const char* code, double v)
{
    char buf[400];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 6);
    *r.ptr = '\0';
    pair(code, buf);
}

void pair_int(const char* code, int v)
{
    char buf[16];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr = '\0';
    pair(code, buf);
}

void pair_point(const char* xcode, const char* ycode, const zcoord_tag& p)
{
    pair_real(xcode, static_cast<double>(p.x) * writer.scale);
    pair_real(ycode, static_cast<double>(p.y) * writer.scale);
}

double degrees(double radians)
{
    return radians * static_cast<double>(zexport.degrees);
}

// A value line never carries a line end: it would start a group pair of its own.
void blank_line_ends(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text == '\r' || *text == '\n')
            *text = ' ';
}

// A layer name as the tables and the entities write it.
void layer_name_clean(const char* name, char* out)
{
    int n = 0;
    for (; name[n] != '\0' && n < OUT_LAYER_LEN; ++n) {
        char c = name[n];
        out[n] = c == ' ' || c == '\r' || c == '\n' ? '_' : c;
    }
    out[n] = '\0';
}

// The text of a TEXT entity in the code page the HEADER names (the process's
// own, which the design's texts are held in): bytes past 127 are written as
// they are; a byte the code page gives no character (0x81 of Windows-1252,
// for one) is written as the character it stands for, "\U+0081", as DXF
// writes a character that has no byte in the drawing's code page.
std::string text_in_codepage(const char* text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char b = *p;
        if (b >= 0x80 && IsDBCSLeadByte(b) && p[1] != 0) {
            out += static_cast<char>(b);
            out += static_cast<char>(*++p);
            continue;
        }
        WCHAR w = 0;
        const char one = static_cast<char>(b);
        if (b >= 0x80 && GetACP() == 1252 && MultiByteToWideChar(CP_ACP, 0, &one, 1, &w, 1) == 1 && w == u'?') {
            char u[8];
            std::snprintf(u, sizeof u, "\\U+%04X", static_cast<unsigned>(b));
            out += u;
            continue;
        }
        out += static_cast<char>(b);
    }
    return out;
}

std::string item_string(const zitem* it)
{
    const ztextstrblk_tag* chain = item_as_text(it)->text;
    int len = textblk_length(chain);
    if (len <= 0)
        return std::string();
    std::string s(static_cast<size_t>(len) + 1, '\0');
    int32_t got = 0;
    textblk_get_len(chain, &s[0], &got);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

int dims_count(const zitem* dims)
{
    int n = 0;
    for (const zitem* d = dims; d != nullptr; d = d->link)
        ++n;
    return n;
}

// Layer, line type and colour of an item of rule type c; false when a layer
// table is given and no entry matches.
bool dxf_out_map(const zdxfoutdef* table, int c, const char** layer, const char** line_type, int* colour)
{
    if (table == nullptr) {
        *line_type = "CONTINUOUS";
        *colour = c >= 1 && c <= 14 ? c : 20;
        *layer = zexport.layer;
        return true;
    }
    for (const zdxfoutdef* e = table; e != nullptr; e = e->next) {
        if (e->in_code != -1 && e->in_code != c)
            continue;
        if (std::strcmp(e->in_layer, "*") != 0 && std::strcmp(e->in_layer, zexport.layer) != 0)
            continue;
        *colour = e->out_colour != -1 ? e->out_colour : (c >= 1 && c <= 17 ? c : 20);
        *line_type = std::strcmp(e->out_line_type, "*") == 0 ? "CONTINUOUS" : e->out_line_type;
        *layer = std::strcmp(e->out_layer, "*") == 0 ? zexport.layer : e->out_layer;
        return true;
    }
    return false;
}

void head(const char* entity, const char* layer, const char* line_type, int colour)
{
    char clean_layer[OUT_LAYER_LEN + 1];
    layer_name_clean(layer, clean_layer);
    char clean_type[DXFOUTDEF_NAME_LEN];
    std::snprintf(clean_type, sizeof clean_type, "%s", line_type);
    blank_line_ends(clean_type);
    pair("  0", entity);
    pair("  8", clean_layer);
    pair("  6", clean_type);
    pair_int(" 62", colour);
}

double direction(const zcoord_tag& from, const zcoord_tag& to)
{
    return std::atan2(static_cast<double>(to.y) - from.y, static_cast<double>(to.x) - from.x);
}

void line_write(const zitem* item, const char* layer, const char* lt, int colour)
{
    const zgeomline_tag& s = item_as_line(item)->seg;
    if (!(s.radius > 0.0f)) {
        // Every straight line whose ends differ is a LINE, however short: a
        // POINT in place of a line below 0.005 opened the outline it closes.
        // A line of no length stays a POINT.
        if (s.radius < 0.0f && (s.start.x != s.end.x || s.start.y != s.end.y)) {
            head("LINE", layer, lt, colour);
            pair_point(" 10", " 20", s.start);
            pair_point(" 11", " 21", s.end);
        } else {
            head("POINT", layer, lt, colour);
            pair_point(" 10", " 20", s.start);
        }
        return;
    }
    if (std::fabs(std::fabs(static_cast<double>(s.sweep)) - TWO_PI) <= FULL_SWEEP_TOL) {
        head("CIRCLE", layer, lt, colour);
        pair_point(" 10", " 20", s.centre);
        pair_real(" 40", static_cast<double>(s.radius) * writer.scale);
        return;
    }
    double a = degrees(direction(s.centre, s.start));
    double b = degrees(direction(s.centre, s.end));
    head("ARC", layer, lt, colour);
    pair_point(" 10", " 20", s.centre);
    pair_real(" 40", static_cast<double>(s.radius) * writer.scale);
    pair_real(" 50", s.sweep >= 0.0f ? a : b);
    pair_real(" 51", s.sweep >= 0.0f ? b : a);
}

void text_write(zdoc_tag* doc, const zitem* item, const char* layer, const char* lt, int colour)
{
    const zplottext* t = item_as_text(item);
    double s = writer.scale;
    // Height and insertion point are the inverse of the DXF import's: it
    // reads a TEXT of height h in a font of height factor f as a text of size
    // f h, placed a quarter of that size left of the baseline's start and
    // 0.35 of it below (the baseline at which the design draws its texts).
    // Written as the size over 1.07 with an offset of (0.42, 0.35) times that,
    // a text drifted on every trip (height 5 at (10, 100) came back as 5.14 at
    // (10.78, 99.87), then 5.28 at (11.59, 99.75)).
    double size = static_cast<double>(t->size) * s;
    double h = size / dxf_out_height_factor(doc, t->font);
    double v = TEXT_BASELINE_RAISE * size, u = TEXT_START_INSET * size;
    double w = std::sqrt(v * v + u * u);
    double beta = w > POINT_TOL ? std::atan2(v / w, u / w) : 0.0;
    int j = t->just;
    int row = j >= 0 && j <= 8 ? j / 3 : 2;
    int col = j >= 0 && j <= 8 ? j % 3 : 0;
    static const double wpart[3] = {0.0, 0.5, 1.0};
    static const double vpart[3] = {1.0, 0.5, 0.0};
    double W = static_cast<double>(t->width) * wpart[col];
    double V = static_cast<double>(t->height) * vpart[row];
    double alpha = t->angle;
    double X = (t->pos.x - W * std::cos(alpha) + V * std::sin(alpha)) * s;
    double Y = (t->pos.y - W * std::sin(alpha) - V * std::cos(alpha)) * s;
    std::string raw = item_string(item);
    char text[TEXT_OUT_MAX];
    int n = out_text_masked(text, raw.c_str(), static_cast<int>(raw.size() < TEXT_OUT_MAX - 1 ? raw.size()
                                                                                               : TEXT_OUT_MAX - 1));
    text[n] = '\0';
    dxf_out_text_escape(text, sizeof text);
    head("TEXT", layer, lt, colour);
    pair_real(" 10", X + w * std::cos(alpha + beta));
    pair_real(" 20", Y + w * std::sin(alpha + beta));
    pair_real(" 40", h);
    pair("  1", text_in_codepage(text).c_str());
    if (std::fabs(t->angle) >= ANGLE_TOL)
        pair_real(" 50", degrees(alpha));
    float f = 1.0f;
    if (t->size > POINT_TOL)
        f = 0.75f * dxf_out_char_width(doc, item) / t->size;
    if (std::fabs(f - 1.0f) >= WIDTH_FACTOR_TOL)
        pair_real(" 41", static_cast<double>(f));
    if (std::fabs(t->slant) >= ANGLE_TOL)
        pair_real(" 51", degrees(t->slant));
    pair(" 72", "0");
}

zcoord_tag minus(const zcoord_tag& a, const zcoord_tag& b)
{
    return zcoord_tag{a.x - b.x, a.y - b.y};
}

void dimension_write(const zitem* item, const char* layer, const char* lt, int colour)
{
    const zdimitem* d = item_as_dim(item);
    int style = 0;
    int n = 0;
    for (const zitem* x = writer.dims; x != nullptr; x = x->link) {
        ++n;
        if (std::fabs(item_as_dim(x)->place.size - d->place.size) <= STYLE_SIZE_TOL) {
            style = n;
            break;
        }
    }
    head("DIMENSION", layer, lt, colour);
    pair("  2", "*LP_Dims");
    if (style > 0) {
        char name[32];
        std::snprintf(name, sizeof name, "DIMSTYLE%d", style);
        pair("  3", name);
    }
    switch (item->kind) {
    case TDISTANCE:
        pair_point(" 10", " 20", d->p2);
        pair_point(" 11", " 21", d->place.pos);
        pair(" 70", "128");
        pair("  1", "<>");
        pair_point(" 13", " 23", d->p3);
        pair_point(" 14", " 24", d->p4);
        pair_real(" 50", degrees(direction(d->p1, d->p2)));
        break;
    case TANGLE: {
        pair_point(" 10", " 20", d->p1);
        pair_point(" 11", " 21", d->place.pos);
        pair(" 70", "130");
        pair("  1", "<>");
        pair_point(" 13", " 23", d->p2);
        pair_point(" 14", " 24", d->p4);
        pair_point(" 15", " 25", d->p3);
        zcoord_tag vtx{}, other{};
        out_lines_meet(d->p1, d->p3, d->p2, d->p4, &vtx, &other);
        zcoord_tag arm = minus(d->p1, vtx);
        zcoord_tag dir{d->p2.x + arm.x - vtx.x, d->p2.y + arm.y - vtx.y};
        double len = std::hypot(static_cast<double>(dir.x), static_cast<double>(dir.y));
        double reach = std::hypot(static_cast<double>(arm.x), static_cast<double>(arm.y)) + 1.0;
        zcoord_tag p{vtx.x, vtx.y};
        if (len > 0.0) {
            p.x = static_cast<float>(vtx.x + reach * dir.x / len);
            p.y = static_cast<float>(vtx.y + reach * dir.y / len);
        }
        pair_point(" 16", " 26", p);
        break;
    }
    case TRADIUS:
        pair_point(" 10", " 20", d->p4);
        pair_point(" 11", " 21", d->place.pos);
        pair(" 70", "132");
        pair("  1", "<>");
        pair_point(" 15", " 25", d->p2);
        break;
    case TDIAMETER: {
        zcoord_tag far{2.0f * d->p4.x - d->p2.x, 2.0f * d->p4.y - d->p2.y};
        pair_point(" 10", " 20", far);
        pair_point(" 11", " 21", d->place.pos);
        pair(" 70", "131");
        pair("  1", "<>");
        pair_point(" 15", " 25", d->p2);
        break;
    }
    default:
        break;
    }
}

void dimstyle_write(int n, float size)
{
    double r = static_cast<double>(size) * writer.scale;
    char name[32];
    std::snprintf(name, sizeof name, "DIMSTYLE%d", n);
    pair("  0", "DIMSTYLE");
    pair("  2", name);
    pair(" 70", "0");
    for (const char* c : {"  3", "  4", "  5", "  6", "  7"})
        pair(c, "");
    pair_real(" 40", 1.0);
    pair_real(" 41", 1.1 * r);
    pair_real(" 42", 0.5 * r);
    pair_real(" 43", 0.38);
    pair_real(" 44", 0.5 * r);
    for (const char* c : {" 45", " 46", " 47", " 48"})
        pair_real(c, 0.0);
    pair_real("140", r);
    pair_real("141", 0.0);
    pair_real("142", 0.0);
    pair_real("143", 25.4);
    pair_real("144", 1.0);
    pair_real("145", 0.0);
    pair_real("146", 1.0);
    pair_real("147", 0.0);
    pair_int(" 71", 0);
    pair_int(" 72", 0);
    pair_int(" 73", 1);
    pair_int(" 74", 1);
    for (const char* c : {" 75", " 76", " 77", " 78", "170"})
        pair_int(c, 0);
    pair_int("171", 2);
    for (const char* c : {"172", "173", "174", "175", "176", "177", "178"})
        pair_int(c, 0);
}

void layer_entry_write(const char* name)
{
    char clean[OUT_LAYER_LEN + 1];
    layer_name_clean(name, clean);
    pair("  0", "LAYER");
    pair("  2", clean);
    pair(" 70", "64");
    pair(" 62", "7");
    pair("  6", "CONTINUOUS");
}

} // namespace

void dxf_out_driver_id(char* id8)
{
    std::memcpy(id8, "DXFOUTb", 8);
}

void dxf_out_open(const char* name, const char* comment, const iofnptrs* fns, char* code6)
{
    if (zexport.channel != nullptr)
        deliostat(&zexport.channel);
    // Every byte of a text goes out (mask 255): the texts are in the code
    // page the HEADER names, and a mask of 127 would garble every character
    // past ASCII and end a text at the first byte 0x80.
    out_state_reset(255, 'X', 'E');
    writer = dxfwriter{};
    writer.scale = 1.0;
    width_cache = widthcache{};
    char status[7] = "      ";
    out_channel_open(name, comment, fns, status);
    if (status[0] == ' ') {
        writer.open = true;
        std::strcpy(zexport.layer, "0");
    }
    if (zexport.worst <= zexport.threshold)
        out_message_code(code6);
}

void dxf_out_tables(const zitem* layers, const zitem* dims, float unit)
{
    writer.scale = unit == 0.0f ? 1.0 : 1.0 / static_cast<double>(unit);
    if (writer.scale < MIN_SCALE)
        writer.scale = MIN_SCALE;
    zexport.scale = static_cast<float>(writer.scale);
    writer.dims = dims;
    writer.dim_count = dims_count(dims);
    int layer_count = 0;
    for (const zitem* l = layers; l != nullptr; l = l->link)
        layer_count += l->kind == TPLOTTEXT ? 1 : 0;
    if (layer_count > 0 || writer.dim_count > 0) {
        pair("  0", "SECTION");
        pair("  2", "HEADER");
        // The code page of the texts, as an R12 drawing names it.
        char codepage[24];
        std::snprintf(codepage, sizeof codepage, "ANSI_%u", GetACP());
        pair("  9", "$DWGCODEPAGE");
        pair("  3", codepage);
        pair("  0", "ENDSEC");
        pair("  0", "SECTION");
        pair("  2", "TABLES");
        pair("  0", "TABLE");
        pair("  2", "LAYER");
        // Dimension styles without any layer still get the layer "0" they are drawn on.
        pair_int(" 70", layer_count > 0 ? layer_count : 1);
        if (layer_count == 0)
            layer_entry_write("0");
        for (const zitem* l = layers; l != nullptr; l = l->link) {
            if (l->kind != TPLOTTEXT)
                continue;
            std::string name = item_string(l);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            layer_entry_write(name.c_str());
        }
        code_line("  0");
        code_line("ENDTAB");
        if (writer.dim_count > 0) {
            pair("  0", "TABLE");
            pair("  2", "DIMSTYLE");
            pair_int(" 70", writer.dim_count);
            int n = 0;
            for (const zitem* d = dims; d != nullptr; d = d->link)
                dimstyle_write(++n, item_as_dim(d)->place.size);
            pair("  0", "ENDTAB");
        }
        pair("  0", "ENDSEC");
        pair("  0", "SECTION");
        pair("  2", "BLOCKS");
        if (writer.dim_count > 0) {
            pair("  0", "BLOCK");
            pair("  8", "0");
            pair("  2", "*LP_Dims");
            pair(" 70", "65");
            pair(" 10", "0.0");
            pair(" 20", "0.0");
            pair("  0", "TEXT");
            pair("  8", "0");
            pair("  6", "BYBLOCK");
            pair(" 62", "0");
            pair(" 10", "0.0");
            pair(" 20", "0.0");
            pair(" 40", "0.18");
            pair("  1", "LP Dimensions");
            pair("  0", "ENDBLK");
            pair("  8", "0");
        }
        pair("  0", "ENDSEC");
    }
    pair("  0", "SECTION");
    pair("  2", "ENTITIES");
}

void dxf_out_layer_set(const char* name)
{
    layer_name_clean(name, zexport.layer);
}

void dxf_out_entity(zdoc_tag* doc, const zdxfoutdef* table, const zitem* item)
{
    if (!out_writable())
        return;
    const char* layer = nullptr;
    const char* lt = nullptr;
    int colour = 0;
    switch (item->kind) {
    case TLINE:
        if (dxf_out_map(table, item->type, &layer, &lt, &colour))
            line_write(item, layer, lt, colour);
        break;
    case TPLOTTEXT:
        if (dxf_out_map(table, item->font, &layer, &lt, &colour))
            text_write(doc, item, layer, lt, colour);
        break;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        if (dxf_out_map(table, item->type, &layer, &lt, &colour))
            dimension_write(item, layer, lt, colour);
        break;
    default:
        break;
    }
}

void dxf_out_close(zdxfoutdef** table, char* code6)
{
    if (writer.open) {
        pair("  0", "ENDSEC");
        pair("  0", "EOF");
        // A failed export (a letter, or a code its driver set) leaves the old file.
        out_channel_close(msgcode_ok());
        writer.open = false;
    }
    writer.dims = nullptr;
    if (table != nullptr)
        dxfoutdef_free(table);
    out_message_code(code6);
}

void dxf_out_text_escape(char* text, int cap)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    text[n] = '\0';
    blank_line_ends(text);
    out_text_replace(text, cap, "\"\"", "\"", true);
    out_text_replace(text, cap, "^^", "^", true);
    out_text_replace(text, cap, "{o}", "%%d", true);
    out_text_replace(text, cap, "+/-", "%%p", true);
}

double dxf_out_height_factor(zdoc_tag* doc, int16_t font_code)
{
    char face[FONT_FACE_NAME_LEN + 1] = "";
    if (doc != nullptr && font_code > 0) {
        // Building the document's font table clears the message code: the
        // caller's is kept.
        zmsgcode saved = zstate->msgcode;
        const zfontdata* font = font_get_by_code(doc, font_code);
        zstate->msgcode = saved;
        if (font != nullptr)
            std::snprintf(face, sizeof face, "%.*s", FONT_FACE_NAME_LEN, font->face_name.data());
    }
    // The import's map of DXF font files: the standard font "txt" (also the
    // font of a style that the drawing does not define, as every TEXT this
    // export writes names none) is read as Courier.
    char ps[64];
    float txt = 1.0f, expansion = 1.0f;
    dxf_font_map("txt", ps, &txt, &expansion);
    const bool courier = field_equal_nocase(face, "courier", 7);
    return courier && txt > 0.0f ? static_cast<double>(txt) : 1.0;
}

float dxf_out_char_width(zdoc_tag* doc, const zitem* text)
{
    const zplottext* t = item_as_text(text);
    widthcache& c = width_cache;
    if (c.valid && doc == c.doc && t->font == c.font && t->size == c.size && t->slant == c.slant &&
        t->expansion == c.expansion && t->font_ref == c.spacing)
        return c.width;
    zplottext sample = *t;
    sample.link = nullptr;
    sample.text = nullptr;
    sample.text2 = nullptr;
    sample.text3 = nullptr;
    textblk_new(WIDTH_SAMPLE, static_cast<int>(std::strlen(WIDTH_SAMPLE)), &sample.text);
    plottext_measure(doc, &sample);
    textblk_free(&sample.text);
    c = widthcache{true, doc, t->font, t->size, t->slant, t->expansion, t->font_ref, sample.width / WIDTH_SAMPLE_DIV};
    return c.width;
}
