// PostScript import of texts: the Illustrator 3 ("To" ... "TO") and
// Illustrator 88 ("z", "t", "T") text operators, one text item per text line
// in a "G" and a "T" section, the font list of the import, and the encoding
// vector of the prolog by which text bytes are recoded through glyph names.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/exchange/epsf_import.h"
#include "platform/win/codepage.h"

namespace {

// Turns text operators into plot text items. epsf_in_text_op sends one-letter words to version2_op
// and longer ones to version3_op, which set matrix, font, justification and spacing in the shared
// zepsfinstate returned here. String data waits in text_b, is joined to text_a and becomes an item
// in text_item, which applies the state as it stands at that moment; held text therefore has to go
// out before an operator changes the matrix or the offset. Bytes are recoded through s->glyphs,
// which epsf_in_encoding_read fills.
zepsfinstate* st()
{
    return epsf_in_state();
}

// NaN fails the floor test and an infinity fails the range, so a value that passes can be cast to
// an integer without overflow.
bool integer_in(double v, int lo, int hi)
{
    return v == std::floor(v) && v >= lo && v <= hi;
}

// Reaching EPSF_IN_BUF already counts as too long. The error is recorded here and both buffers
// keep their content, so callers return at once on true.
bool too_long(const zepsfinstate* s)
{
    if (s->text_a.size() + s->text_b.size() < static_cast<size_t>(EPSF_IN_BUF))
        return false;
    epsf_in_fail(EPSF_ERR_TOO_LONG);
    return true;
}

void drop_line_feed(std::string* a)
{
    if (!a->empty() && a->back() == '\n')
        a->pop_back();
}

// The caller has already drawn number from text_counter and the T section draws the next one: from
// a counter of 0, the first line is item 1 in section 2. A line too small or too long is left out
// without an error, its number used up and the origin unmoved.
void text_item(const std::string& text, int32_t number)
{
    zepsfinstate* s = st();
    const double h = s->vscale * s->font_size;
    if (h < 0.005 || text.size() > static_cast<size_t>(EPSF_IN_TEXT_ITEM_MAX))
        return;
    // Both sections are closed again at the end even when no item could be made, which keeps the
    // nesting of the item stream balanced.
    epsf_in_section_open("G", s->fill_class, ++s->g_counter, 0, 0.0f);
    epsf_in_section_open("T", 0, ++s->text_counter, 0, 0.0f);
    std::string bytes = text;
    if (GetACP() == 1252)
        epsf_in_text_recode(&bytes);
    const double c = std::cos(s->rotation), sn = std::sin(s->rotation);
    const double t = std::tan(s->slant), hs = s->hscale - 1.0;
    const double* m = s->m;
    // (bx, by) is a correction taken off the origin below: three vectors from s->m, turned by the
    // rotation and scaled by h / 100. The second is weighted by the tangent of the slant, the
    // third by how far hscale departs from 1. With no rotation, no slant and hscale 1, only m[0]
    // and m[1] count.
    double bx = h / 100 * ((c * m[0] - sn * m[1]) - (c * m[2] - sn * m[3]) * t + (c * m[4] - sn * m[5]) * hs);
    const double by = h / 100 * ((sn * m[0] + c * m[1]) - (sn * m[2] + c * m[3]) * t + (sn * m[4] + c * m[5]) * hs);
    double nx = s->next_x;
    if (s->just == 7) {
        bx = bx * 0.5 * h / 100;
        // As bx is subtracted from the origin, taking off half the area width moves the text
        // right: an area 100 wide shifts it by 50.
        if (s->text_type == 1)
            bx -= s->area_width / 2;
        nx = 0;
        s->next_x = 0;
    } else if (s->just == 8) {
        bx = bx * -0.8 * h / 100;
        nx = 0;
        s->next_x = 0;
    }
    // The offset from Td or T* is turned by the rotation and added to the stored origin, so lines
    // build on each other. At a quarter turn an offset of (0, -12) moves the origin by 12 in x.
    // next_y is not cleared, so a further line without a new offset moves by it again.
    s->origin_x += c * nx - sn * s->next_y;
    s->origin_y += sn * nx + c * s->next_y;
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) != nullptr) {
        zplottext* p = item_as_text(it);
        // seq has 16 bits, so numbers past 32767 share that value instead of wrapping to negative
        // ones.
        p->seq = static_cast<int16_t>(number > 32767 ? 32767 : number);
        p->font = static_cast<int16_t>(s->font_code);
        p->just = static_cast<int16_t>(s->just);
        p->size = static_cast<float>(h / 3.937008);
        p->angle = static_cast<float>(s->rotation);
        p->slant = static_cast<float>(s->slant);
        p->pos = {static_cast<float>((s->origin_x - bx) / EPSF_IN_PT_PER_MM),
                  static_cast<float>((s->origin_y - by) / EPSF_IN_PT_PER_MM)};
        p->width = 0;
        p->height = 0;
        p->font_ref = static_cast<float>(s->tracking / s->track_div);
        p->expansion = static_cast<float>(s->width_ratio * s->hscale);
        textblk_new(bytes.data(), static_cast<int>(bytes.size()), &p->text);
        epsf_in_item_add(it);
    }
    epsf_in_section_close();
    epsf_in_section_close();
}

// Emits what the two buffers hold as one line (the "Td" and "T*" case).
void pending_emit()
{
    zepsfinstate* s = st();
    if (s->text_a.empty() && s->text_b.empty())
        return;
    if (too_long(s))
        return;
    s->text_a += s->text_b;
    drop_line_feed(&s->text_a);
    if (!s->text_a.empty())
        text_item(s->text_a, ++s->text_counter);
    s->text_a.clear();
    s->text_b.clear();
}

// A bad operand records the error and leaves text_type as it was, yet the depth is still raised,
// so the TO that follows has a level to take down. The offset is cleared because text_item would
// add a stale one to the new origin.
void text_object(zepsfinstate* s)
{
    s->next_x = s->next_y = 0;
    double v = 0;
    const int n = epsf_in_operands(&v, 1);
    if (n != 1)
        epsf_in_fail(EPSF_ERR_COUNT);
    else if (!integer_in(v, 0, 2))
        epsf_in_fail(EPSF_ERR_VALUE);
    else
        s->text_type = static_cast<int32_t>(v);
    epsf_in_flush();
    ++s->text_depth;
}

void version3_op(zepsfinstate* s, const char* w)
{
    double v[7];
    if (std::strcmp(w, "To") == 0) {
        text_object(s);
    } else if (std::strcmp(w, "TO") == 0) {
        s->area_segments = 0;
        epsf_in_level_down(&s->text_depth);
        epsf_in_section_close();
    } else if (std::strcmp(w, "Tm") == 0 || std::strcmp(w, "Tp") == 0) {
        // Text still held belongs to the old matrix, so a line feed forces it out before origin,
        // rotation and scale are replaced.
        if (!s->text_a.empty())
            epsf_in_text_append(true);
        epsf_in_text_matrix(w[1] == 'm' ? 6 : 7);
    } else if (std::strcmp(w, "Tf") == 0) {
        // The size is checked first because epsf_in_font_code may add the name to the font list,
        // which a failed operator should not do.
        epsf_in_font_size();
        if (s->error == EPSF_ERR_NONE)
            s->font_code = epsf_in_font_code(s->name);
    } else if (std::strcmp(w, "Tl") == 0) {
        // The leading is scaled by the vscale in force now; a matrix set later does not alter it.
        // A Tl without operands is passed over, not failed.
        if (epsf_in_operands(v, 2) >= 1)
            s->leading = v[0] * s->vscale;
    } else if (std::strcmp(w, "Td") == 0) {
        if (epsf_in_operands(v, 2) != 2)
            return epsf_in_fail(EPSF_ERR_COUNT);
        // The held line goes out first because it still moves by the previous offset; the new one
        // applies to the text after it.
        pending_emit();
        s->next_x = v[0];
        s->next_y = v[1];
    } else if (std::strcmp(w, "T*") == 0) {
        pending_emit();
        s->next_x = 0;
        s->next_y = -s->leading;
    } else if (std::strcmp(w, "Tx") == 0) {
        epsf_in_text_append(false);
    } else if (std::strcmp(w, "TX") == 0 || std::strcmp(w, "Tj") == 0) {
        epsf_in_text_emit();
    } else if (std::strcmp(w, "Tz") == 0) {
        if (epsf_in_operands(v, 1) < 1)
            return epsf_in_fail(EPSF_ERR_COUNT);
        // The negated range refuses NaN as well. The operand is a percentage, so 150 gives an
        // hscale of 1.5.
        if (!(v[0] >= 0 && v[0] <= 20000))
            return epsf_in_fail(EPSF_ERR_VALUE);
        s->hscale = v[0] / 100;
    } else if (std::strcmp(w, "Tt") == 0) {
        if (epsf_in_operands(v, 1) != 1)
            return epsf_in_fail(EPSF_ERR_COUNT);
        if (!(v[0] >= -20000 && v[0] <= 20000))
            return epsf_in_fail(EPSF_ERR_VALUE);
        s->tracking = v[0];
    } else if (std::strcmp(w, "Ta") == 0) {
        if (epsf_in_operands(v, 1) != 1)
            return epsf_in_fail(EPSF_ERR_COUNT);
        if (!integer_in(v[0], 0, 4))
            return epsf_in_fail(EPSF_ERR_VALUE);
        // The operand is the index, which the integer_in test keeps inside the table: 1 gives 7, 2
        // gives 8, and 0, 3 and 4 give 6.
        static constexpr int32_t JUST[] = {6, 7, 8, 6, 6};
        s->just = JUST[static_cast<int>(v[0])];
    }
}

void version2_op(zepsfinstate* s, char op)
{
    switch (op) {
    case 'I': case 'a': case 'e': case 'o':
        epsf_in_text_matrix(6);
        break;
    case 'z':
        epsf_in_font_z();
        break;
    case 't':
        epsf_in_flush();
        ++s->text_depth;
        epsf_in_operands_clear();
        // The forced line feed makes the item at once. The origin drops by the leading afterwards,
        // so a second t under the same matrix lands one line lower.
        epsf_in_text_append(true);
        s->origin_y -= s->leading;
        break;
    case 'T':
        // Set to 0 rather than counted down as in TO, because several t operators, each adding a
        // level, may end with a single T.
        s->text_depth = 0;
        epsf_in_section_close();
        break;
    default:
        break;
    }
}

} // namespace

// word must hold at least one character, since the second byte is read to choose the operator set.
// A word that neither set knows changes nothing.
void epsf_in_text_op(const char* word)
{
    zepsfinstate* s = st();
    if (word[1] == '\0')
        version2_op(s, word[0]);
    else
        version3_op(s, word);
}

// Emits what is held without waiting for a line feed, unlike epsf_in_text_append. Text of type 2
// is discarded, and both buffers are emptied so that it cannot run into the next string.
void epsf_in_text_emit()
{
    zepsfinstate* s = st();
    if (s->text_type == 2) {
        s->text_a.clear();
        s->text_b.clear();
        return;
    }
    if (too_long(s))
        return;
    s->text_a += s->text_b;
    s->text_b.clear();
    drop_line_feed(&s->text_a);
    if (!s->text_a.empty())
        text_item(s->text_a, ++s->text_counter);
    s->text_a.clear();
    s->text_b.clear();
}

// With text_type 0 or 1 the text gathers over several calls until it ends in a line feed: "Hel" is
// held, then "lo\n" makes one item "Hello". line_end supplies that line feed itself. A lone line
// feed leaves nothing after it is dropped, so no item is made.
void epsf_in_text_append(bool line_end)
{
    zepsfinstate* s = st();
    if (too_long(s))
        return;
    s->text_a += s->text_b;
    s->text_b.clear();
    if (line_end)
        s->text_a.push_back('\n');
    const bool ends = !s->text_a.empty() && s->text_a.back() == '\n';
    if ((s->text_type == 0 || s->text_type == 1) && !ends)
        return;
    drop_line_feed(&s->text_a);
    if (!s->text_a.empty())
        text_item(s->text_a, ++s->text_counter);
    s->text_a.clear();
    s->text_b.clear();
}

// n is 6 or 7; a seventh operand is required by the count but not used.
void epsf_in_text_matrix(int n)
{
    zepsfinstate* s = st();
    double v[7];
    if (epsf_in_operands(v, n) != n)
        return epsf_in_fail(EPSF_ERR_COUNT);
    const double a = v[0], b = v[1], c = v[2], d = v[3];
    // The origin is stored before the determinant test, so a flat or mirrored matrix still moves
    // the text but keeps the former rotation, scale and slant.
    s->origin_x = v[4];
    s->origin_y = v[5];
    const double det = a * d - b * c;
    if (det < 1e-6)
        return;
    // Splits the matrix into rotation, height, width against height, and slant. For 10 0 0 12, det
    // is 120 and ab is 100, so vscale is 120 / 10 = 12, width_ratio is 100 / 120 = 0.83, and both
    // angles are 0.
    const double ab = a * a + b * b;
    s->rotation = std::atan2(b, a);
    s->vscale = det / std::sqrt(ab);
    s->width_ratio = ab / det;
    s->slant = std::atan((a * c + b * d) / det);
}

void epsf_in_font_size()
{
    double v = 0;
    if (epsf_in_operands(&v, 1) < 1)
        return epsf_in_fail(EPSF_ERR_COUNT);
    if (!(v >= 0 && v <= 20000))
        return epsf_in_fail(EPSF_ERR_VALUE);
    st()->font_size = v;
}

// The state changes after both checks, so a failing z leaves the former font and spacing in place.
// The leading is taken unscaled, unlike in Tl.
void epsf_in_font_z()
{
    zepsfinstate* s = st();
    double v[4];
    if (epsf_in_operands(v, 4) != 4)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // The fraction is cut off first, so 2.7 counts as 2, and the range test keeps the index inside
    // the table.
    const double align = std::trunc(v[3]);
    if (!(align >= 0 && align <= 3))
        return epsf_in_fail(EPSF_ERR_VALUE);
    static constexpr int32_t JUST[] = {6, 7, 8, 8};
    s->font_code = epsf_in_font_code(s->name);
    s->font_size = v[0];
    s->leading = v[1];
    s->tracking = v[2];
    s->just = JUST[static_cast<int>(align)];
}

// A font's code follows from its place in s->fonts, so the list may grow at the tail but must not
// be reordered. Names match by length and exact bytes. 0 is returned when the name is too long,
// the list is full or no item can be made.
int32_t epsf_in_font_code(const std::string& name)
{
    zepsfinstate* s = st();
    int32_t position = 0;
    for (zitem* f = s->fonts.head; f != nullptr; f = f->link) {
        ++position;
        char buf[EPSF_IN_TEXT_ITEM_MAX + 1];
        int16_t len = 0;
        textblk_get_max(item_as_text(f)->text, buf, static_cast<int>(sizeof buf), &len);
        if (static_cast<size_t>(len) == name.size() && name.compare(0, name.size(), buf, name.size()) == 0)
            return 40 + position;
    }
    if (name.size() > static_cast<size_t>(EPSF_IN_TEXT_ITEM_MAX) || s->font_count >= EPSF_IN_FONTS_MAX)
        return 0;
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) == nullptr)
        return 0;
    // Has to agree with 40 + position above: with two fonts listed, the new one must get 43 now
    // and again whenever it is found later.
    const int32_t code = EPSF_IN_FONT_FIRST + s->font_count;
    it->seq = static_cast<int16_t>(code);
    textblk_new(name.data(), static_cast<int>(name.size()), &item_as_text(it)->text);
    itemlist_append_tail(it, &s->fonts.head, &s->fonts.tail);
    ++s->font_count;
    return code;
}

// ---- Encoding vector and glyph names

void epsf_in_encoding_read()
{
    zepsfinstate* s = st();
    int c = epsf_in_getc();
    // A vector has to begin with a digit from 1 to 9, which becomes the start of the first token.
    // s->glyphs must already point at its rows, since names are written straight into it.
    if (c < '1' || c > '9')
        return;
    std::string token(1, static_cast<char>(c));
    bool hex = false;
    long code = -1;
    // A number sets the code and a name is stored in row code - 1, after which the code goes up:
    // 39/quotesingle fills row 38 and leaves 40 for a name that follows directly.
    for (int guard = 0; guard < 100000000; ++guard) {
        if (token.compare(0, 2, "TE") == 0 || (!token.empty() && token[0] == ']') || token.size() >= 80)
            return;
        c = epsf_in_getc();
        const bool at_end = s->end_of_input;
        if (c == '\n' || c == '\r' || c == ' ' || c == '/' || at_end) {
            if (!token.empty()) {
                // The last character decides whether a token is a number or a name.
                const char last = token.back();
                const bool number = hex ? std::isxdigit(static_cast<unsigned char>(last)) != 0
                                        : (last >= '0' && last <= '9');
                if (number) {
                    // A number out of range names no code: the names after it are passed over.
                    const char* end = nullptr;
                    if (!text_to_long(token.c_str(), &end, &code, hex ? 16 : 10) || *end != '\0')
                        code = -1;
                } else if (code >= 1 && code <= 256) {
                    std::strncpy(s->glyphs[code - 1], token.c_str(), EPSF_IN_GLYPH_LEN - 1);
                    s->glyphs[code - 1][EPSF_IN_GLYPH_LEN - 1] = '\0';
                    ++code;
                } else if (code == 0) {
                    ++code;   // codes past the vector's end stay there
                }
            }
            token.clear();
            hex = false;
            if (at_end)
                return;
            continue;
        }
        // Drops the radix in front: 16#27 leaves 27 to be read as hexadecimal, which is 39. The
        // flag holds until the next separator.
        if (c == '#') {
            token.clear();
            hex = true;
            continue;
        }
        token.push_back(static_cast<char>(c));
    }
}

// The match is exact, capitals included: Eacute gives 201 and eacute 233. 0 can stand for "not
// found" because no row uses it.
int epsf_in_glyph_code(const char* name)
{
    // Names held in the rows (no pointers), so the table is not patched at load.
    struct glyph {
        // Just holds the longest names, such as quotesinglbase with 14 letters and its end mark; a
        // longer one needs a wider field.
        char name[15];
        uint8_t code;
    };
    static constexpr glyph TABLE[] = {
        {"space", 32}, {"exclam", 33}, {"quotedbl", 34}, {"numbersign", 35}, {"dollar", 36}, {"percent", 37},
        {"ampersand", 38}, {"quotesingle", 39}, {"parenleft", 40}, {"parenright", 41}, {"asterisk", 42},
        {"plus", 43}, {"comma", 44}, {"hyphen", 45}, {"period", 46}, {"slash", 47}, {"colon", 58},
        {"semicolon", 59}, {"less", 60}, {"equal", 61}, {"greater", 62}, {"question", 63}, {"at", 64},
        {"bracketleft", 91}, {"backslash", 92}, {"bracketright", 93}, {"asciicircum", 94}, {"underscore", 95},
        {"grave", 96}, {"braceleft", 123}, {"bar", 124}, {"braceright", 125}, {"asciitilde", 126}, {"Euro", 127},
        {"Zcaron", 129}, {"quotesinglbase", 130}, {"florin", 131}, {"quotedblbase", 132}, {"ellipsis", 133},
        {"dagger", 134}, {"daggerdbl", 135}, {"circumflex", 136}, {"perthousand", 137}, {"Scaron", 138},
        {"guilsinglleft", 139}, {"OE", 140}, {"zcaron", 141}, {"quoteleft", 145}, {"quoteright", 146},
        {"quotedblleft", 147}, {"quotedblright", 148}, {"bullet", 149}, {"endash", 150}, {"emdash", 151},
        {"tilde", 152}, {"trademark", 153}, {"scaron", 154}, {"guilsinglright", 155}, {"oe", 156},
        {"dotlessi", 157}, {"Ydieresis", 159}, {"exclamdown", 161}, {"cent", 162}, {"sterling", 163},
        {"currency", 164}, {"yen", 165}, {"brokenbar", 166}, {"section", 167}, {"dieresis", 168},
        {"copyright", 169}, {"ordfeminine", 170}, {"guillemotleft", 171}, {"logicalnot", 172},
        {"registered", 174}, {"macron", 175}, {"degree", 176}, {"plusminus", 177}, {"twosuperior", 178},
        {"threesuperior", 179}, {"acute", 180}, {"mu", 181}, {"paragraph", 182}, {"periodcentered", 183},
        {"cedilla", 184}, {"onesuperior", 185}, {"ordmasculine", 186}, {"guillemotright", 187},
        {"onequarter", 188}, {"onehalf", 189}, {"threequarters", 190}, {"questiondown", 191}, {"Agrave", 192},
        {"Aacute", 193}, {"Acircumflex", 194}, {"Atilde", 195}, {"Adieresis", 196}, {"Aring", 197}, {"AE", 198},
        {"Ccedilla", 199}, {"Egrave", 200}, {"Eacute", 201}, {"Ecircumflex", 202}, {"Edieresis", 203},
        {"Igrave", 204}, {"Iacute", 205}, {"Icircumflex", 206}, {"Idieresis", 207}, {"Eth", 208}, {"Ntilde", 209},
        {"Ograve", 210}, {"Oacute", 211}, {"Ocircumflex", 212}, {"Otilde", 213}, {"Odieresis", 214},
        {"multiply", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucircumflex", 219},
        {"Udieresis", 220}, {"Yacute", 221}, {"Thorn", 222}, {"germandbls", 223}, {"agrave", 224},
        {"aacute", 225}, {"acircumflex", 226}, {"atilde", 227}, {"adieresis", 228}, {"aring", 229}, {"ae", 230},
        {"ccedilla", 231}, {"egrave", 232}, {"eacute", 233}, {"ecircumflex", 234}, {"edieresis", 235},
        {"igrave", 236}, {"iacute", 237}, {"icircumflex", 238}, {"idieresis", 239}, {"eth", 240}, {"ntilde", 241},
        {"ograve", 242}, {"oacute", 243}, {"ocircumflex", 244}, {"otilde", 245}, {"odieresis", 246},
        {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucircumflex", 251},
        {"udieresis", 252}, {"yacute", 253}, {"thorn", 254}, {"ydieresis", 255}};
    for (const glyph& g : TABLE)
        if (std::strcmp(g.name, name) == 0)
            return g.code;
    return 0;
}

// The name for byte b is in row b - 1. With Adieresis in row 127, byte 128 becomes 196. Byte 0 and
// bytes whose row is empty stay as they are.
void epsf_in_text_recode(std::string* text)
{
    const zepsfinstate* s = st();
    if (s->glyphs == nullptr)
        return;
    for (char& ch : *text) {
        const int b = static_cast<unsigned char>(ch);
        if (b < 1 || s->glyphs[b - 1][0] == '\0')
            continue;
        const int code = epsf_in_glyph_code(s->glyphs[b - 1]);
        // A name missing from the table becomes 149, the code of bullet.
        ch = static_cast<char>(code != 0 ? code : 149);
    }
}
