// DXF texts and dimensions: TEXT, ATTRIB and MTEXT entities as text items
// with their justification and fonts, DIMENSION entities as dimension items
// with their points, number format and display text, and the rewriting of
// DXF control codes.

#include "kernel/readers/dxf_texts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/readers/dxf_blocks.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

// Turns the text and dimension entities of a drawing into items in two steps. A read function
// fills a record from the group pairs of one entity and says through valid whether it can be used;
// a to_item function then works out position, justification, font and wording and hands back a new
// item, or null. The steps share dxfrs: its unit factor scales lengths while reading, and its rule
// type is stamped on the item, so the attribute mapping has to run before the second step.
// Dimensions also consult the style tables and the blocks that hold their drawn form.
constexpr double DEG = 3.14159265358979323846 / 180.0;

// Replaces every occurrence of from by to, again until none is left.
bool replace_all(std::string* s, const char* from, const char* to)
{
    bool changed = false;
    size_t flen = std::strlen(from);
    for (;;) {
        size_t at = s->find(from);
        if (at == std::string::npos)
            return changed;
        s->replace(at, flen, to);
        changed = true;
    }
}

// Values past the range stop at its ends, so a large font code cannot wrap into a negative
// justification.
int16_t clamp16(int v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

zcoord_tag pt2(const float* p)
{
    return zcoord_tag{p[0], p[1]};
}

} // namespace

// The order counts: the two-percent codes go first and "%%%" last, so "45%%d" becomes "45{o}",
// "%%c20" becomes "DIA20" and "50%%%" ends as "50%". "\A1;" is taken off the front only, as often
// as it stands there, while the other codes are replaced wherever they occur. The result can be
// longer than the input, as "\P" grows from two characters to four.
std::string dxf_control_codes_text(std::string s)
{
    replace_all(&s, "\\P", "{nl}");
    replace_all(&s, "\\p", "{nl}");
    replace_all(&s, "<>", "{V}");
    replace_all(&s, "%%d", "{o}");
    replace_all(&s, "%%D", "{o}");
    replace_all(&s, "%%p", "+/-");
    replace_all(&s, "%%P", "+/-");
    replace_all(&s, "%%c", "DIA");
    replace_all(&s, "%%C", "DIA");
    for (const char* gone : {"%%o", "%%O", "%%u", "%%U"})
        replace_all(&s, gone, "");
    replace_all(&s, "\\C3;", "");
    while (s.compare(0, 4, "\\A1;") == 0)
        s.erase(0, 4);
    replace_all(&s, "%%%", "%");
    return s;
}

// Works in place, so text must sit in a buffer of DXF_NAME_BUF characters even when the string is
// short, because the codes can make it longer. What passes that size is cut at the end. The result
// is the change in length: "<>" becomes "{V}" and gives 1, "%%o" disappears and gives -3.
int dxf_control_codes(char* text)
{
    const int old_len = static_cast<int>(std::strlen(text));
    std::string s = dxf_control_codes_text(text);
    if (s.size() > static_cast<size_t>(DXF_NAME_BUF - 1))
        s.resize(DXF_NAME_BUF - 1);
    std::memcpy(text, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size()) - old_len;
}

// The caller's string stays as it is, because the codes are rewritten in a local copy. Size,
// justification and type are fixed start values, with no style or font looked up, so a caller that
// wants others sets them on the item afterwards. Null comes back when no item can be made.
zitem* dxf_text_item_new(const char* text)
{
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) == nullptr)
        return nullptr;
    char buf[DXF_NAME_BUF];
    dxf_text_copy(buf, text, DXF_NAME_BUF);
    dxf_control_codes(buf);
    zplottext* t = item_as_text(it);
    t->type = 41;
    t->just = 6;
    t->size = 4.572f;
    t->expansion = 1.0f;
    textblk_new(buf, static_cast<int>(std::strlen(buf)), &t->text);
    return it;
}

// ---- TEXT and ATTRIB ----

void dxf_text_read(iostat* ch, zdxftext* r, char* name, bool* valid, const zdxfcontext* cx)
{
    // Clearing comes before dxf_entity_init, which sets the defaults of the header; the other way
    // round they would be wiped.
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    r->width = 1.0f;
    std::strcpy(r->style, "STANDARD");
    const float u = dxfrs.unit;
    bool bad = false;
    // The callback answers true for the groups a text needs (1, 10, 20 and 40), and the validity
    // test below wants n to be exactly 4. Lengths take the unit factor, while angles and the width
    // factor stay as read.
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 1: dxf_text_copy(r->text, p.text, DXF_NAME_BUF); return true;
        case 10: r->insert[0] = p.real * u; return true;
        case 20: r->insert[1] = p.real * u; return true;
        case 30: r->insert[2] = p.real * u; return false;
        case 40: r->height = p.real * u; return true;
        case 50: r->rotation = p.real; return false;
        case 41: r->width = p.real; return false;
        case 51: r->oblique = p.real; return false;
        case 7: dxf_text_copy(r->style, p.text, DXF_NAME_BUF); return false;
        case 71: r->generation = p.integer; return false;
        case 72: r->hjust = p.integer; return false;
        case 73:
        // TEXT keeps its vertical justification in 73 and ATTRIB in 74; both share one field, so
        // the later one in the file stands.
        case 74: r->vjust = p.integer; return false;
        case 11: r->align[0] = p.real * u; return false;
        case 21: r->align[1] = p.real * u; return false;
        case 31: r->align[2] = p.real * u; return false;
        default: return false;
        }
    });
    *valid = dxf_entity_accept(&r->h, n == 4 && !bad, cx) && !dxf_blank_text(r->text);
}

// The item's justification is a grid of nine: 0 to 2 are the top row, 3 to 5 the middle and 6 to 8
// the bottom, each from left to right. With a height factor of 1, a centred baseline text (72 = 1,
// 73 = 0) of height 10 gets 7 and moves down by 3.5, and with font 42 the item stores 7042.
void dxf_text_to_item(const zdxftext* r, zitem** out, zitem** fonts, const zdxftables* tables)
{
    *out = nullptr;
    char text[DXF_NAME_BUF];
    dxf_text_copy(text, r->text, DXF_NAME_BUF);
    dxf_control_codes(text);
    char file[DXF_NAME_BUF];
    char ps[64];
    float hf = 1.0f, ef = 1.0f;
    dxf_style_font_file(r->style, file, tables);
    dxf_font_map(file, ps, &hf, &ef);
    int font = 41;
    dxf_font_code(ps, *fonts, &font);
    const double rot = r->rotation * DEG;
    // The font map's factor is part of H, so the offsets follow the drawn size: a style missing
    // from the table gives the file "txt", whose factor of 1.1 turns height 5 into 5.5.
    const double H = static_cast<double>(r->height) * hf;
    const int h = r->hjust, v = r->vjust;
    int just = 0;
    double dy = 0.0;
    switch (v) {
    case 0:
        // Horizontal 3 and 5 (aligned and fit) have no column of their own and become left; 4 is
        // the exact middle and needs no shift.
        just = h <= 2 ? h + 6 : (h == 4 ? 4 : 6);
        dy = h == 4 ? 0.0 : -0.35 * H;
        break;
    case 1: just = h + 6; break;
    case 2: just = h + 3; break;
    case 3:
        just = h;
        dy = 0.35 * H;
        break;
    default: just = 0; break;
    }
    if (just < 0 || just > 8)
        just = 0;
    double dx = (h == 0 || h == 3 || h == 5) ? -0.25 * H : (h == 2 ? 0.25 * H : 0.0);
    // DXF puts the anchor into the second point (11, 21) once a justification is set. The plain
    // left baseline text and the aligned and fit ones are placed from the insertion point.
    const float* base = ((h == 0 && v == 0) || h == 3 || h == 5) ? r->insert : r->align;
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) == nullptr)
        return;
    zplottext* t = item_as_text(it);
    // The offset turns with the text: at 90 degrees a dy of -3.5 becomes +3.5 in x, which is still
    // below the letters.
    t->pos = zcoord_tag{static_cast<float>(base[0] + dx * std::cos(rot) - dy * std::sin(rot)),
                        static_cast<float>(base[1] + dx * std::sin(rot) + dy * std::cos(rot))};
    t->size = static_cast<float>(H);
    t->angle = static_cast<float>(rot);
    t->slant = static_cast<float>(r->oblique * DEG);
    t->expansion = r->width * ef;
    t->type = dxfrs.ruletype;
    t->just = clamp16(just * 1000 + font);
    textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
    *out = it;
    // The item must be in out by now, since the extrusion is applied through that pointer.
    dxf_extrusion_apply(&r->h, out);
}

// ---- MTEXT ----

void dxf_mtext_read(iostat* ch, zdxfmtext* r, char* name, bool* valid, const zdxfcontext* cx)
{
    // The record holds a vector, so its fields are set one by one; a memset over the whole would
    // break it.
    r->chunks.clear();
    dxf_entity_init(&r->h);
    r->text[0] = '\0';
    std::strcpy(r->style, "STANDARD");
    for (int i = 0; i < 3; ++i)
        r->insert[i] = r->direction[i] = 0.0f;
    r->height = r->refwidth = 0.0f;
    r->has_direction = false;
    r->rotation = 0.0f;
    r->attach = 1;
    r->drawdir = 1;
    const float u = dxfrs.unit;
    bool bad = false;
    size_t bytes = 0;
    // Recent versions write an "Embedded Object" part after the text's own
    // groups (101); its values (column sizes, a second height and position)
    // are not the text's.
    bool embedded = false;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        if (p.code == 101)
            embedded = true;
        if (embedded)
            return false;
        switch (p.code) {
        case 1: dxf_text_copy(r->text, p.text, DXF_NAME_BUF); return true;
        case 3: {
            size_t len = std::strlen(p.text);
            // A chunk that would take the sum past DXF_MTEXT_MAX is left out, so the gathered
            // chunks stay within that bound.
            if (bytes + len <= static_cast<size_t>(DXF_MTEXT_MAX)) {
                r->chunks.emplace_back(p.text);
                bytes += len;
            }
            return false;
        }
        case 7: dxf_text_copy(r->style, p.text, DXF_NAME_BUF); return false;
        case 10: r->insert[0] = p.real * u; return true;
        case 20: r->insert[1] = p.real * u; return true;
        case 30: r->insert[2] = p.real * u; return false;
        // The direction serves as an angle, for which its length does not matter, so it takes no
        // unit factor.
        case 11: r->direction[0] = p.real; r->has_direction = true; return false;
        case 21: r->direction[1] = p.real; r->has_direction = true; return false;
        case 31: r->direction[2] = p.real; return false;
        case 50: r->rotation = p.real; return false;
        case 40: r->height = p.real * u; return true;
        case 41: r->refwidth = p.real * u; return false;
        case 71: r->attach = p.integer; return false;
        case 72: r->drawdir = p.integer; return false;
        default: return false;
        }
    });
    // The reference width only wraps lines, which the item does not do: a
    // text written without it (as most writers do for one line) is read.
    *valid = dxf_entity_accept(&r->h, n >= 4 && !bad, cx) && !dxf_blank_text(r->text);
    // An entity that is refused leaves no chunks behind in the record.
    if (!*valid)
        r->chunks.clear();
}

namespace {

// The value of a format code that runs to its ";" (or to the end of the
// text), starting at at; at moves past the ";".
std::string code_value(const std::string& s, size_t* at)
{
    size_t semi = s.find(';', *at);
    std::string v = s.substr(*at, semi == std::string::npos ? std::string::npos : semi - *at);
    *at = semi == std::string::npos ? s.size() : semi + 1;
    return v;
}

// A font code's value "name|b1|i0|c0|p34": the name, bold and italic.
void font_value(const std::string& v, char* font, int* bold, int* italic)
{
    size_t bar = v.find('|');
    dxf_text_copy(font, v.substr(0, bar).c_str(), DXF_NAME_BUF);
    while (bar != std::string::npos) {
        size_t next = v.find('|', bar + 1);
        std::string flag = v.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
        if (flag == "b1")
            *bold = 1;
        else if (flag == "i1")
            *italic = 1;
        bar = next;
    }
}

} // namespace

// One pass over s, where i is the character in hand and at the place to go on from, which each
// code moves past its own value. Bare braces are dropped and escaped ones kept. For example
// "{\fArial|b1|i0;Hall}\PRoom" gives "Hall{nl}Room" with font Arial and bold 1. font needs
// DXF_NAME_BUF characters and stays empty when no font code stood before the first word.
std::string dxf_mtext_plain(const std::string& s, char* font, int* bold, int* italic)
{
    font[0] = '\0';
    *bold = *italic = 0;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        // A backslash at the very end has no code letter and stays as a plain character; past this
        // test s[i + 1] exists.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        const char k = s[i + 1];
        size_t at = i + 2;
        switch (k) {
        case 'P':
        case 'N':
        case 'X':
            out += "{nl}";
            break;
        case '~':
            out += ' ';
            break;
        case '\\':
        case '{':
        case '}':
            out += k;
            break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k':
            break;
        case 'f':
        case 'F': {
            std::string v = code_value(s, &at);
            // The item has one font: the one set before any of the words.
            if (out.empty())
                font_value(v, font, bold, italic);
            break;
        }
        case 'S': {
            // A stacked fraction is written on one line: "1^2" and "1#2" both become "1/2".
            std::string v = code_value(s, &at);
            for (char& ch : v)
                if (ch == '^' || ch == '#')
                    ch = '/';
            out += v;
            break;
        }
        // Case matters here: "\p" opens paragraph settings that run to a ";" and vanish, while
        // "\P" above is a line break.
        case 'H': case 'h': case 'C': case 'c': case 'T': case 'Q': case 'W': case 'A': case 'p':
            code_value(s, &at);
            break;
        case 'U':
            // Takes "\U+" with four hex digits. at stands on the "+", and the length is tested
            // first because five characters are looked at from there.
            if (at + 5 <= s.size() && s[at] == '+' &&
                s.substr(at + 1, 4).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                const unsigned long code = std::strtoul(s.substr(at + 1, 4).c_str(), nullptr, 16);
                char put[12];
                out.append(put, static_cast<size_t>(dxf_code_point_put(static_cast<unsigned int>(code), put)));
                at += 5;
            } else {
                out += c;
                at = i + 1;
            }
            break;
        // An unknown code keeps its backslash, and at goes back to the letter so that it is
        // handled as ordinary text.
        default:
            out += c;
            at = i + 1;
            break;
        }
        i = at;
    }
    return out;
}

// The codes are taken out wherever they stand (dxf_mtext_plain) rather than
// by cutting the text at ";" and keeping one part: that lost every word after
// a semicolon of the text itself and after the first code past the start.
void dxf_mtext_codes(zdxfmtext* r, char* font, int* bold, int* italic)
{
    // DXF splits a long MTEXT into group 3 pieces with the rest in group 1. They are joined before
    // the codes are read, as a code may run across a border.
    std::string all;
    for (const std::string& c : r->chunks)
        all += c;
    all += r->text;
    // This has to come before the control codes: it drops bare braces and would turn their "{o}"
    // and "{nl}" into "o" and "nl".
    std::string plain = dxf_mtext_plain(all, font, bold, italic);
    plain = dxf_control_codes_text(plain);
    // The text goes back as chunks of at most 511 characters, none cut inside
    // a "{...}" notation, the last one in the main text.
    r->chunks.clear();
    const size_t max = DXF_NAME_BUF - 1;
    size_t at = 0;
    // A piece takes 511 characters unless a notation crosses its end: with "{nl}" at positions 509
    // to 512 the piece stops after 509 characters and the next one begins with the "{". The test
    // open > at keeps n above 0, so at moves on in each round.
    while (plain.size() - at > max) {
        size_t n = max;
        size_t open = plain.rfind('{', at + n - 1);
        if (open != std::string::npos && open > at) {
            size_t close = plain.find('}', open);
            if (close == std::string::npos || close >= at + n)
                n = open - at;
        }
        r->chunks.push_back(plain.substr(at, n));
        at += n;
    }
    dxf_text_copy(r->text, plain.c_str() + at, DXF_NAME_BUF);
}

// Uses the record up: its text is rewritten without codes and its chunks are emptied, so a record
// can be converted once. A font named in the text joins the font list and is used with factors of
// 1; otherwise the style's font file decides the font and both factors.
void dxf_mtext_to_item(zdxfmtext* r, zitem** out, zitem** fonts, const zdxftables* tables)
{
    *out = nullptr;
    char font[DXF_NAME_BUF];
    int bold = 0, italic = 0;
    dxf_mtext_codes(r, font, &bold, &italic);
    float hf = 1.0f, ef = 1.0f;
    int code = 41;
    if (font[0] != '\0') {
        char key[DXF_NAME_BUF + 16];
        std::snprintf(key, sizeof key, "%.500s|b%d|i%d", font, bold, italic);
        // The font has to be in the list before its code is asked for, since an unknown name gives
        // 41, the code of the first font.
        dxf_font_add(fonts, key);
        dxf_font_code(key, *fonts, &code);
    } else {
        char file[DXF_NAME_BUF];
        char ps[64];
        dxf_style_font_file(r->style, file, tables);
        dxf_font_map(file, ps, &hf, &ef);
        dxf_font_code(ps, *fonts, &code);
    }
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) == nullptr)
        return;
    zplottext* t = item_as_text(it);
    float height = r->height * hf;
    t->size = height;
    t->expansion = ef;
    t->type = dxfrs.ruletype;
    for (const std::string& c : r->chunks)
        textblk_append(c.c_str(), static_cast<int>(c.size()), &t->text);
    textblk_append(r->text, static_cast<int>(std::strlen(r->text)), &t->text);
    // Attachments 1 to 9 run row by row from the top left and become 0 to 8, with j / 3 as the row
    // and j % 3 as the column. For 9 both are 2, so ox is +0.31 and oy -0.35 times the height, and
    // just is 8000 plus the font code.
    int j = r->attach - 1;
    if (j < 0 || j > 8)
        j = 0;
    // The attachment row moves the position as TEXT's top and bottom
    // justifications do: up by 0.35 x height for a top row, down for a
    // bottom row, so that the first line of a top-attached MTEXT has its
    // capitals' top at the insertion point and the last line of a bottom-
    // attached one its baseline there. (Moving the other way put a top-left
    // MTEXT 0.7 x height too low, and its later lines, which the design
    // spaces 1.5 x size apart, over the text written below it.)
    // The text runs along its direction (11, 21) when one is given, else at
    // its rotation (50, degrees), as DXF defines an MTEXT's angle; the
    // attachment offset turns with it. (Left unused, a title block's turned
    // margin labels came in running across the sheet.)
    double angle = static_cast<double>(r->rotation) * DEG;
    if (r->has_direction && (r->direction[0] != 0.0f || r->direction[1] != 0.0f))
        angle = std::atan2(static_cast<double>(r->direction[1]), static_cast<double>(r->direction[0]));
    // An angle that is not finite would spoil the position through cos and sin, so it counts as 0.
    if (!std::isfinite(angle))
        angle = 0.0;
    const double ox = static_cast<double>((j % 3) - 1) * 0.31 * height;
    const double oy = static_cast<double>(1 - (j / 3)) * 0.35 * height;
    t->angle = static_cast<float>(angle);
    t->pos = zcoord_tag{static_cast<float>(r->insert[0] + ox * std::cos(angle) - oy * std::sin(angle)),
                        static_cast<float>(r->insert[1] + ox * std::sin(angle) + oy * std::cos(angle))};
    t->just = clamp16(j * 1000 + code);
    r->chunks.clear();
    *out = it;
    dxf_extrusion_apply(&r->h, out);
}

// ---- DIMENSION ----

void dxf_dimension_read(iostat* ch, zdxfdimension* r, zdxfdimstyle* own, char* name, bool* valid,
                        const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    // This search is made for its side effect, a default style in an empty list; the head of the
    // list is then the start value until a group 3 names another.
    dxf_dimstyle_find("", cx->tables, &r->dimstyle, cx->code6);
    r->dimstyle = cx->tables->dimstyles;
    const float u = dxfrs.unit;
    bool bad = false;
    bool off_plane = false;
    int xdata = 0;          // 1 after DSTYLE, 2 when the next pair is a value
    int target = 0;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        const int c = p.code;
        // The override data alternate between 1070 (which group) and a value: 1070/140 and then
        // 1040/2.5 stores 2.5 as group 140. State 2 is tested first because a value can itself
        // come as a 1070, as in 1070/271 and then 1070/2.
        if (xdata == 2) {
            // A numeric value is filled in both as real and as integer, because the target group
            // may be of the other kind than the pair that carries it.
            zdxfpair q = p;
            q.code = target;
            if (dxf_code_kind(p.code) == DXF_VALUE_REAL) {
                // A real past what an integer field holds is refused: the
                // override is passed over rather than stored cut or wrapped.
                int v = 0;
                if (!real_to_int(p.real, &v)) {
                    xdata = 1;
                    return false;
                }
                q.integer = v;
            } else if (dxf_code_kind(p.code) == DXF_VALUE_INT)
                q.real = static_cast<float>(p.integer);
            if (target != 2 && target != 70)
                dxf_dimstyle_set(r->dimstyle, &q);
            xdata = 1;
            return false;
        }
        if (xdata == 1) {
            if (c == 1002 && std::strcmp(p.text, "}") == 0)
                xdata = 0;
            else if (c == 1070) {
                target = p.integer;
                xdata = 2;
            }
            return false;
        }
        if (c == 1000 && std::strcmp(p.text, "DSTYLE") == 0) {
            // The copy keeps the overrides out of the table's record, which other dimensions use
            // too. A second DSTYLE finds r->dimstyle at own already and goes on adding to it.
            if (r->dimstyle != nullptr && r->dimstyle != own)
                *own = *r->dimstyle;
            else if (r->dimstyle == nullptr)
                std::memset(own, 0, sizeof *own);
            own->next = nullptr;
            r->dimstyle = own;
            xdata = 1;
            return false;
        }
        // The last digit is the point and the tens are the axis, so 13, 23 and 33 fill pt[3].
        if (c >= 10 && c <= 16) {
            r->pt[c - 10][0] = p.real * u;
            return c <= 11;
        }
        if (c >= 20 && c <= 26) {
            r->pt[c - 20][1] = p.real * u;
            return c <= 21;
        }
        if (c >= 30 && c <= 36) {
            r->pt[c - 30][2] = p.real * u;
            if (p.real != 0.0f)
                off_plane = true;
            return false;
        }
        switch (c) {
        case 2:
            // dxf_block_find is given this name later, so the suffix has to match the one the
            // block is stored with. Cutting at 506 characters leaves room for it and the end mark.
            std::snprintf(r->block, sizeof r->block, "%.506s[DIM]", p.text);
            break;
        case 1: dxf_text_copy(r->override_text, p.text, DXF_NAME_BUF); break;
        case 3:
            dxf_text_copy(r->style, p.text, DXF_NAME_BUF);
            dxf_dimstyle_find(r->style, cx->tables, &r->dimstyle, cx->code6);
            break;
        case 40: r->leader = p.real * u; break;
        case 50: r->rotation = p.real; break;
        case 51:
            r->hdir = p.real;
            if (p.real != 0.0f)
                off_plane = true;
            break;
        case 52:
            r->oblique = p.real;
            if (p.real != 0.0f)
                off_plane = true;
            break;
        case 53: r->text_rotation = p.real; break;
        case 70: r->type = p.integer; break;
        default: break;
        }
        return false;
    });
    if (r->h.extrusion[0] != 0.0f || r->h.extrusion[1] != 0.0f)
        off_plane = true;
    *valid = dxf_entity_accept(&r->h, n == 4 && !bad && !off_plane, cx);
}

// The block keeps its own items and out gets copies; an unknown block gives null.
void dxf_dimension_block_copy(const zdxfdimension* r, zitem** out, zdxfblock* blocks)
{
    const zdxfblock* b = dxf_block_find(r->block, blocks);
    *out = b != nullptr ? itemlist_copy(b->items) : nullptr;
}

namespace {

// Gives null when no record has the name; unlike dxf_dimstyle_find it neither falls back to the
// first style nor adds one.
const zdxfdimstyle* style_named(const char* name, const zdxftables* tables)
{
    for (const zdxfdimstyle* s = tables->dimstyles; s != nullptr; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

// True for a record of the style table (not a dimension's own copy).
bool style_listed(const zdxfdimstyle* style, const zdxftables* tables)
{
    // Addresses are compared, not names, since a dimension's own copy carries the name of the
    // style it was made from.
    for (const zdxfdimstyle* s = tables->dimstyles; s != nullptr; s = s->next)
        if (s == style)
            return true;
    return false;
}

// Tries three sources in turn: the style's text height, the first text item in the dimension's
// block, and the header's value. The style's height is multiplied by its scale, or by the
// drawing's where it has none, and by the unit factor: 0.18 x 1 x 25.4 gives 4.572. A height found
// in the block is taken without these factors.
float height_from(const zdxfdimstyle* s, const char* block, const zdxfheader* header, zdxfblock* blocks)
{
    if (s != nullptr && s->f140[0] != 0.0f) {
        float scale = s->scale != 0.0f ? s->scale : header->dimscale;
        float h = s->f140[0] * scale * dxfrs.unit;
        if (h != 0.0f)
            return h;
    }
    const zdxfblock* b = dxf_block_find(block, blocks);
    if (b != nullptr)
        for (const zitem* it = b->items; it != nullptr; it = it->link)
            if (it->kind == TPLOTTEXT)
                return item_as_text(it)->size;
    return header->dimtxt;
}

} // namespace

float dxf_dim_text_height(const char* style, const char* block, const zdxfheader* header, const zdxftables* tables,
                          zdxfblock* blocks)
{
    return height_from(style_named(style, tables), block, header, blocks);
}

// Keeps the two lists in step, ordered from the top down and from left to right. The new text goes
// in front of the first one that is neither above it nor to its left: with a text at (0, 10), one
// at (5, 10) goes behind it and one at (0, 20) in front.
void dxf_dim_text_sort(std::vector<std::string>* sorted, std::vector<zcoord_tag>* places, const zitem* text)
{
    const zplottext* t = item_as_text(text);
    char buf[DXF_NAME_BUF];
    int16_t len = 0;
    textblk_get_max(t->text, buf, DXF_NAME_BUF - 1, &len);
    buf[len] = '\0';
    size_t i = 0;
    for (; i < places->size(); ++i)
        if (!((*places)[i].y > t->pos.y) && !((*places)[i].x < t->pos.x))
            break;
    sorted->insert(sorted->begin() + static_cast<std::ptrdiff_t>(i), std::string(buf));
    places->insert(places->begin() + static_cast<std::ptrdiff_t>(i), t->pos);
}

// text comes in as the override and goes out as the wording to show; left empty, it leaves the
// item with its value and number format alone. With block_text false a given wording is dropped.
// With it true the wording stays, unless it starts with "{V}" or with a number within 0.005 of a
// value other than 0.
void dxf_dim_text(char* text, const char* style, const char* block, const zdxfheader* header,
                  const zdxftables* tables, zdxfblock* blocks, float value, bool block_text)
{
    if (block_text && text[0] == '\0') {
        std::vector<std::string> sorted;
        std::vector<zcoord_tag> places;
        const zdxfblock* b = dxf_block_find(block, blocks);
        if (b != nullptr)
            for (const zitem* it = b->items; it != nullptr; it = it->link)
                if (it->kind == TPLOTTEXT)
                    dxf_dim_text_sort(&sorted, &places, it);
        if (sorted.empty()) {
            block_text = false;
        } else {
            std::string joined;
            for (size_t i = 0; i < sorted.size(); ++i) {
                // Brackets are joined to what they enclose: "[", "12.5" and "]" give "[12.5]",
                // while other texts get a line break between them.
                if (i > 0 && !(joined.size() > 0 && joined.back() == '[') &&
                    !(sorted[i].size() > 0 && sorted[i][0] == ']'))
                    joined += "{nl}";
                joined += sorted[i];
            }
            dxf_text_copy(text, joined.c_str(), DXF_NAME_BUF);
        }
    }
    if (text[0] != '\0') {
        dxf_control_codes(text);
        if (std::strncmp(text, "{V}", 3) == 0) {
            text[0] = '\0';
        } else if (value != 0.0f) {
            char* end = nullptr;
            double v = std::strtod(text, &end);
            if ((end != text && std::fabs(v - value) <= 0.005) || !block_text)
                text[0] = '\0';
        } else if (!block_text) {
            text[0] = '\0';
        }
    }
    // The item's value is the length measured in the drawing, so a length factor has to be put in
    // as text: 10 with a factor of 25.4 gives "254.00". Angles come here with value 0 and are left
    // alone.
    if (text[0] == '\0' && value != 0.0f) {
        const zdxfdimstyle* s = style_named(style, tables);
        if (s != nullptr) {
            float f = s->f140[4] != 0.0f ? s->f140[4] : header->lfac;
            if (f > 0.0f && f != 1.0f)
                std::snprintf(text, DXF_NAME_BUF, "%.2f", static_cast<double>(value) * f);
        }
    }
    size_t n = std::strlen(text);
    // Takes a wrapper off, so that "{\A0;12}" becomes "12". The closing brace goes first, and the
    // n - 5 characters moved then include the new end mark.
    if (n > 6 && std::strncmp(text, "{\\A0;", 5) == 0 && text[n - 1] == '}') {
        text[n - 1] = '\0';
        std::memmove(text, text + 5, n - 5);
    }
}

namespace {

double dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Two points that coincide give no direction; the result then lies r to the right of from.
zcoord_tag toward(zcoord_tag from, zcoord_tag to, double r)
{
    double d = dist(from, to);
    if (d < 1e-12)
        return zcoord_tag{static_cast<float>(from.x + r), from.y};
    return zcoord_tag{static_cast<float>(from.x + (to.x - from.x) * r / d),
                      static_cast<float>(from.y + (to.y - from.y) * r / d)};
}

// The foot of p on the line through o with the unit direction (ux, uy).
zcoord_tag project(zcoord_tag p, zcoord_tag o, double ux, double uy)
{
    double s = (p.x - o.x) * ux + (p.y - o.y) * uy;
    return zcoord_tag{static_cast<float>(o.x + s * ux), static_cast<float>(o.y + s * uy)};
}

// Both pairs count as endless lines, so the point may lie outside the drawn pieces, as the vertex
// of an angle often does. Parallel lines give false and leave out untouched.
bool crossing(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d, zcoord_tag* out)
{
    double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    double den = rx * sy - ry * sx;
    if (std::fabs(den) < 1e-12)
        return false;
    double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
    *out = zcoord_tag{static_cast<float>(a.x + t * rx), static_cast<float>(a.y + t * ry)};
    return true;
}

// Moves the arc off the ends of the two legs by w, the text height. With w = 2 and legs 10 and 20,
// a radius of 9.5 becomes 8 and one of 21 becomes 22. With a short leg of 3, a radius of 2.5 first
// becomes 1, which is less than w, and so 5. The long leg is tested last, on the radius as changed
// so far.
double angular_radius(double r0, double w, double leg1, double leg2)
{
    double s = leg1 < leg2 ? leg1 : leg2;
    double l = leg1 < leg2 ? leg2 : leg1;
    double R = r0 > w ? r0 : w;
    if (s - w <= R && R <= s)
        R = s - w;
    else if (s <= R && R <= s + w)
        R = s + w;
    if (w > R)
        R = s + w;
    if (std::fabs(R - l) < w)
        R = l + w;
    return R;
}

} // namespace

// Each type turns the record's points into four item points D and a value; the rest is common to
// them. out stays null for an unknown type or when no item can be made. Where points 13 to 16 all
// fall on point 10 there is nothing to measure, so the drawn items of the block are copied
// instead, which can be a list of several.
void dxf_dimension_to_item(const zdxfdimension* r, const zdxfheader* header, zitem** out, zitem** fonts,
                           zdxftables* tables, zdxfblock* blocks, int tuning)
{
    *out = nullptr;
    zcoord_tag P[7];
    for (int i = 0; i < 7; ++i)
        P[i] = pt2(r->pt[i]);
    bool gathered = true;
    for (int i : {3, 4, 5, 6})
        if (std::fabs(P[i].x - P[0].x) > geom_tol || std::fabs(P[i].y - P[0].y) > geom_tol)
            gathered = false;
    if (gathered) {
        const zdxfblock* b = dxf_block_find(r->block, blocks);
        if (b != nullptr && b->items != nullptr) {
            dxf_dimension_block_copy(r, out, blocks);
            return;
        }
    }
    int font = 41;
    dxf_font_code("Helvetica", *fonts, &font);
    const zdxfdimstyle* style = r->dimstyle != nullptr ? r->dimstyle : tables->dimstyles;
    // Overrides of the dimension itself (its "DSTYLE" data) take the place
    // of its named style, so that an overridden text height counts.
    const bool overridden = r->dimstyle != nullptr && !style_listed(r->dimstyle, tables);
    const float height = overridden ? height_from(r->dimstyle, r->block, header, blocks)
                                    : dxf_dim_text_height(r->style, r->block, header, tables, blocks);
    // The bits 32, 64 and 128 are flags on top of the type: 160 is type 0 and 102 is type 6. The
    // ordinate case reads bit 64 from r->type, as it is gone from here.
    const int type = r->type & ~(32 | 64 | 128);
    const double rot = r->rotation * DEG;
    // Stays in degrees until the place angle is worked out, unlike rot.
    double text_rot = r->text_rotation;
    zcoord_tag D[4];
    double value = 0.0;
    zitemtype kind = TDISTANCE;
    int ordinate = 0;
    const zcoord_tag &P10 = P[0], &P11 = P[1], &P13 = P[3], &P14 = P[4], &P15 = P[5], &P16 = P[6];
    switch (type) {
    case 0:
    case 1: {
        double ux = std::cos(rot), uy = std::sin(rot);
        // An aligned dimension line stands at right angles to its extension lines. Of the vectors
        // from 14 and 13 to 10, the one more square to 13-14 serves as the extension: with 13 at
        // (0, 0), 14 at (10, 0) and 10 at (10, 5) it is (0, 5). The direction is then (-1, 0), and
        // the projected ends (0, 5) and (10, 5) give the value 10. If the vector has no length,
        // 13-14 itself gives the direction.
        if (type == 1) {
            double ax = P14.x - P13.x, ay = P14.y - P13.y;
            double v1x = P10.x - P14.x, v1y = P10.y - P14.y;
            double v2x = P10.x - P13.x, v2y = P10.y - P13.y;
            bool first = std::fabs(v1x * ax + v1y * ay) < std::fabs(v2x * ax + v2y * ay);
            double vx = first ? v1x : v2x, vy = first ? v1y : v2y;
            double len = std::hypot(vx, vy);
            if (len > 1e-9) {
                ux = -vy / len;
                uy = vx / len;
            } else if (std::hypot(ax, ay) > 1e-9) {
                ux = ax / std::hypot(ax, ay);
                uy = ay / std::hypot(ax, ay);
            }
        }
        D[0] = project(P13, P10, ux, uy);
        D[1] = project(P14, P10, ux, uy);
        D[2] = P13;
        D[3] = P14;
        value = dist(D[0], D[1]);
        break;
    }
    case 2:
    case 5: {
        kind = TANGLE;
        zcoord_tag V;
        zcoord_tag a1 = P13, a2 = P14, b1 = P10, b2 = P15;
        double r0;
        if (type == 2) {
            // Parallel lines have no vertex, so point 13 stands in for it.
            if (!crossing(P13, P14, P10, P15, &V))
                V = P13;
            r0 = dist(V, P16);
            D[2] = P14;
            D[3] = P15;
        } else {
            V = P15;
            r0 = dist(V, P10);
            D[2] = P13;
            D[3] = P14;
        }
        double R = angular_radius(r0, height, dist(V, D[2]), dist(V, D[3]));
        if (type == 2) {
            // The end farther from the vertex gives the direction, since the nearer one may be the
            // vertex itself and then gives none.
            D[0] = toward(V, dist(V, a1) >= dist(V, a2) ? a1 : a2, R);
            D[1] = toward(V, dist(V, b1) >= dist(V, b2) ? b1 : b2, R);
        } else {
            D[0] = toward(V, P13, R);
            D[1] = toward(V, P14, R);
        }
        // With 0, dxf_dim_text neither compares nor scales the angle as if it were a length.
        value = 0.0;
        break;
    }
    case 3:
    case 4: {
        kind = type == 3 ? TDIAMETER : TRADIUS;
        D[1] = P15;
        // For a radius with 10 at (0, 0), 15 at (3, 4) and the text at (9, 8), the line from
        // centre to arc is carried on to the text's height: x = 0 + 8 x 3 / 4 = 6, and a piece of
        // 0.18 leads from there towards the text. A level line would divide by zero and takes the
        // middle between 15 and the text. A diameter has its centre halfway between 10 and 15,
        // hence the factor 2 in the value.
        D[3] = type == 3 ? zcoord_tag{(P10.x + P15.x) / 2.0f, (P10.y + P15.y) / 2.0f} : P10;
        float x;
        if (std::fabs(D[1].y - D[3].y) < geom_tol)
            x = (P15.x + P11.x) / 2.0f;
        else
            x = static_cast<float>(D[3].x + (static_cast<double>(P11.y) - D[3].y) * (D[1].x - D[3].x) /
                                                 (static_cast<double>(D[1].y) - D[3].y));
        D[2] = zcoord_tag{x, P11.y};
        D[0] = zcoord_tag{x > P11.x ? x - 0.18f : x + 0.18f, P11.y};
        value = dist(D[3], D[1]) * (type == 3 ? 2.0 : 1.0);
        break;
    }
    case 6:
        ordinate = 2;
        // Bit 64 marks an x ordinate: both ends share the text's y, so the value is the distance
        // in x from 10 to 13. Without it the ends share the text's x and the distance is in y.
        if ((r->type & 64) != 0) {
            D[0] = zcoord_tag{P10.x, P11.y};
            D[1] = zcoord_tag{P13.x, P11.y};
            D[2] = zcoord_tag{P10.x, P13.y};
            text_rot = 90.0;
        } else {
            D[0] = zcoord_tag{P11.x, P10.y};
            D[1] = zcoord_tag{P11.x, P13.y};
            D[2] = zcoord_tag{P13.x, P10.y};
        }
        D[3] = P13;
        value = dist(D[0], D[1]);
        break;
    default:
        return;
    }
    zitem* it = nullptr;
    if (item_new(&it, kind) == nullptr)
        return;
    zdimitem* d = item_as_dim(it);
    d->dim_kind = kind;
    d->p1 = D[0];
    d->p2 = D[1];
    d->p3 = D[2];
    d->p4 = D[3];
    d->type = dxfrs.ruletype;
    d->postype = static_cast<int16_t>(ordinate);
    const int unit_format = style != nullptr ? style->i270[0] : 0;
    const int decimals = style != nullptr ? style->i270[1] : 4;
    const bool suppress = style != nullptr && (style->i71[7] & 8) != 0;
    d->flags1 = unit_format > 3 ? 64 : 0;
    d->numfmt = numfmt_code(0, decimals, unit_format <= 3 ? (suppress ? 'D' : '.') : (suppress ? 'F' : 'f'));
    d->just = clamp16(font);
    d->place.size = height;
    // aligned acts as a factor: 0 takes the dimension's rotation out of the text angle, 1 adds it
    // in full.
    d->place.angle = static_cast<float>((r->rotation * header->aligned + text_rot) * DEG);
    d->place.pos = P11;
    d->value = static_cast<float>(value);
    char text[DXF_NAME_BUF];
    dxf_text_copy(text, r->override_text, DXF_NAME_BUF);
    // A tuning value of 0 is what lets override and block texts through.
    dxf_dim_text(text, r->style, r->block, header, tables, blocks, static_cast<float>(value), tuning == 0);
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(dim_text_max - 1))
        n = dim_text_max - 1;
    std::memcpy(d->text, text, n);
    d->text[n] = '\0';
    d->text_len = static_cast<int16_t>(n);
    // A single blank is DXF's way to show no text; the place then goes midway between 13 and 14.
    // The record is tested because text may have been rewritten by now.
    if (std::strcmp(r->override_text, " ") == 0)
        d->place.pos = zcoord_tag{(P13.x + P14.x) / 2.0f, (P13.y + P14.y) / 2.0f};
    *out = it;
}
