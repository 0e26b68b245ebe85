// PostScript and Illustrator export: header, graphic state, groups, paths,
// colours, dashes, pens and texts of the Illustrator 3 file structure,
// written line by line through the exporter output channel (mask 255, code
// letter "O", threshold "E").

#include "kernel/exchange/epsf_export.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "kernel/draw/item_explode.h"
#include "kernel/exchange/epsf_smooth.h"
#include "kernel/exchange/export_out.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

// Turns drawing items into Illustrator operator lines while one shared record remembers what the
// file already has set, so that many unchanged widths, colours and text settings are not repeated.
// epsf_out_put_item filters items, straightens or explodes them and hands them to epsf_out_item,
// which writes by kind and frees them. Lines and curves only extend the open path;
// epsf_out_path_end paints it later, so it must run before the graphic state or a group changes.
// Fonts are collected first, then come open, header, items and trailer, and the first item after
// the header writes the starting state.
zepsfoutstate epsfout = {};

namespace {

// In points. A segment starting this close to the current point in both x and y continues the open
// path.
constexpr float SAME_POINT_PT = 0.005f;
constexpr float ARC_DEGREES = 57.295647f;   // a little below 180/pi, as the files have always had it
constexpr float TEXT_SIZE_PT = 3.937008f;   // millimetres of text height to points over 0.72
constexpr float MAX_WIDTH_PT = 1296.0f;
constexpr float WIDTH_CHANGE = 0.01f;
// Colour parts run from 0 to 100, so this is a tenth of a percent, finer than the two decimals
// written after the division by 100.
constexpr float COLOUR_SAME = 0.1f;
constexpr float SCALE_SAME = 0.005f;
constexpr float TRACKING_FACTOR = 720.0f;
constexpr float MIN_TEXT_DET = 1e-6f;
constexpr float SHORT_ARC = 0.005f;
constexpr int LINE_MAX = 1024;
constexpr int DSC_LINE_MAX = 255;            // structuring comments stay within 255 characters
// Sections with a class in this range open a group. 1000 picks no colour; 1001 upwards count
// through the colour list, see section_follow.
constexpr int16_t GROUP_CLASS_FIRST = 1000;
constexpr int16_t GROUP_CLASS_LAST = 1999;
constexpr int FONT_CODE_LAST = 79;
constexpr float PEN_WIDTH_MM = 25.4f / 72.0f;
const ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};

// The loaded font of each document font code, noted while the fonts are collected.
zfontdata* font_of_code[FONT_CODE_LAST + 1] = {};

// The attribute lets the compiler check the arguments against the format. As the text is a format,
// a literal percent sign is doubled: four of them here give the two that open a structuring
// comment.
void emit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void emit(const char* fmt, ...)
{
    if (!out_writable())
        return;
    char line[LINE_MAX];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole line would need, so a result equal to the buffer size
    // already means a lost character. Such a line is left out whole, not written cut, and the
    // message code tells of it.
    if (n < 0 || n >= static_cast<int>(sizeof line)) {
        msgcode_set("UITBUF");
        return;
    }
    out_line_raw(line);
}

// Writes the values as "%.3f" would, each followed by a blank, then the
// operator: "x y m", "x y L" and the curves are most of a file.
void emit_coords(std::initializer_list<double> values, const char* op)
{
    if (!out_writable())
        return;
    char line[LINE_MAX];
    char* p = line;
    // One byte is held back for the closing zero, so the code below may fill everything before
    // end.
    char* const end = line + sizeof line - 1;
    for (double v : values) {
        // to_chars takes no notice of the locale, so the decimal sign is a point wherever the
        // program runs.
        std::to_chars_result r = std::to_chars(p, end, v, std::chars_format::fixed, 3);
        // A number that ends exactly at end leaves no room for its blank, so that counts as too
        // long as well.
        if (r.ec != std::errc() || r.ptr >= end) {
            msgcode_set("UITBUF");
            return;
        }
        p = r.ptr;
        *p++ = ' ';
    }
    size_t n = std::strlen(op);
    // An operator that exactly fills the rest still fits, because the zero goes into the byte held
    // back at end.
    if (static_cast<size_t>(end - p) < n) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(p, op, n);
    p[n] = '\0';
    out_line_raw(line);
}

float pt(float mm)
{
    return mm * EPSF_PT;
}

// One part that differs by more than the tolerance makes the colours different. It decides whether
// a colour operator can be left out.
bool colour_near(const float* a, const float* b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > COLOUR_SAME)
            return false;
    return true;
}

// in without trailing blanks, cut to cap - 1 characters.
void trimmed_copy(char* out, size_t cap, const char* in)
{
    size_t n = 0;
    for (; in[n] != '\0' && n < cap - 1; ++n)
        out[n] = in[n];
    // Blanks are stripped after the cut, so a name of blanks alone comes out empty, which the
    // callers take as a colour without a name.
    while (n > 0 && out[n - 1] == ' ')
        --n;
    out[n] = '\0';
}

// The size is fixed here, so out must have room for EPSF_NAME_LEN + 1 bytes.
void name_copy(char* out, const char* in)
{
    std::snprintf(out, EPSF_NAME_LEN + 1, "%s", in);
}

// A name as a header line or a PostScript name token carries it: characters
// that would end the line or the token become "-".
void name_token(const char* in, char* out, int cap)
{
    int n = 0;
    for (; in[n] != '\0' && n < cap - 1; ++n) {
        unsigned char c = static_cast<unsigned char>(in[n]);
        // Blanks, control characters and bytes above 126 are replaced too, one for one, so the
        // length stays: "Helv (A)" gives "Helv--A-".
        bool plain = c > 32 && c < 127 && std::strchr("()<>[]{}/%", c) == nullptr;
        out[n] = plain ? static_cast<char>(c) : '-';
    }
    out[n] = '\0';
}

// The cap and join of a stroke code; false when the code leaves them.
bool stroke_cap_join(int code, int* cap, int* join)
{
    // The nine codes run through three joins for each of three caps. Code 6 gives 5 / 3 = 1 as cap
    // and 5 % 3 = 2 as join.
    if (code >= 1 && code <= 9) {
        *cap = (code - 1) / 3;
        *join = (code - 1) % 3;
        return true;
    }
    // 11 to 19 repeat the same nine pairs, so 16 gives the same cap and join as 6. Codes 10 and 20
    // fall through and change neither.
    if (code >= 11 && code <= 19) {
        *cap = (code - 11) / 3;
        *join = (code - 11) % 3;
        return true;
    }
    return false;
}

void custom_write(bool fill)
{
    float* last = fill ? epsfout.last_fill : epsfout.last_stroke;
    // Both the values and the name must agree before the operator is left out, since two named
    // colours can share the same ink values.
    if (colour_near(epsfout.colour, last) && std::strcmp(epsfout.colour_name, epsfout.prev_colour_name) == 0)
        return;
    // An escaped byte takes at most four characters, a backslash and three octal digits, hence
    // four times the name length.
    char body[EPSF_NAME_LEN * 4 + 8];
    epsf_out_string_escape(epsfout.colour_name, EPSF_NAME_LEN, false, body, sizeof body);
    // Lower case operators set the fill colour and upper case ones the stroke colour, here and in
    // process_write.
    emit("%.2f %.2f %.2f %.2f (%s) 0 %c", epsfout.colour[0] / 100.0f, epsfout.colour[1] / 100.0f,
         epsfout.colour[2] / 100.0f, epsfout.colour[3] / 100.0f, body, fill ? 'x' : 'X');
    std::memcpy(last, epsfout.colour, sizeof epsfout.colour);
}

void process_write(bool fill, bool forced)
{
    float* last = fill ? epsfout.last_fill : epsfout.last_stroke;
    // forced writes the operator even when the record says nothing changed. Texts without a colour
    // and the trailer use it.
    if (!forced && colour_near(epsfout.colour, last))
        return;
    const float* c = epsfout.colour;
    // Without cyan, magenta and yellow a grey is enough. PostScript counts grey from 0 for black
    // to 1 for white, so the black part is turned round: 100 gives "0.00 g" and 30 gives "0.70 g".
    if (c[0] + c[1] + c[2] <= COLOUR_SAME)
        emit("%.2f %c", 1.0f - c[3] / 100.0f, fill ? 'g' : 'G');
    else
        emit("%.2f %.2f %.2f %.2f %c", c[0] / 100.0f, c[1] / 100.0f, c[2] / 100.0f, c[3] / 100.0f, fill ? 'k' : 'K');
    std::memcpy(last, epsfout.colour, sizeof epsfout.colour);
}

// The current colour as fill or stroke.
void colour_write(bool fill, bool forced)
{
    // A name makes it a custom colour. forced counts for process colours only; custom_write makes
    // its own comparison.
    if (epsfout.colour_name[0] != '\0')
        custom_write(fill);
    else
        process_write(fill, forced);
}

void epsf_out_group_begin(const zsectitem* s)
{
    // The open path is still unpainted and would otherwise be stroked with the width, cap and join
    // set below.
    epsf_out_path_end();
    emit("u");
    ++epsfout.group_depth;
    float w = pt(s->stroke_width);
    // A zero, negative or too large width leaves the current one in force. A change of up to 0.01
    // is not written, as the operator has only two decimals.
    if (w > 0.0f && w <= MAX_WIDTH_PT && std::fabs(w - epsfout.width) > WIDTH_CHANGE) {
        emit("%.2f w", w);
        epsfout.width = w;
    }
    int cap = 0;
    int join = 0;
    // A stroke code outside the two ranges keeps the cap and join already in force.
    if (stroke_cap_join(s->stroke, &cap, &join)) {
        if (cap != epsfout.cap) {
            emit("%d J", cap);
            epsfout.cap = cap;
        }
        if (join != epsfout.join) {
            emit("%d j", join);
            epsfout.join = join;
        }
    }
}

void epsf_out_group_end()
{
    // An end without an open group writes nothing, so the file never gets a "U" without its "u".
    if (epsfout.group_depth > 0) {
        epsf_out_path_end();
        emit("U");
        --epsfout.group_depth;
    }
    // The colour is forgotten even when no group was open, so the next text is written in black
    // unless a colour is set first.
    epsfout.colour_set = 0;
}

// The section's type code steers the colour and the paint of what follows.
void section_follow(const zsectitem* s)
{
    int t = s->sclass;
    // The flag is dropped only while no path is open, because epsf_out_path_end still needs it to
    // pick the operator of an open one.
    if (t == 0 && epsfout.path_closed)
        epsfout.fill_stroke_one = 0;
    int idx = t - 1001;
    // Class 1001 is the first colour of the list and 1003 the third. Class 1000 gives -1 and
    // leaves the colour alone, as does a class beyond the end of the list.
    if (idx >= 0 && idx <= 998 && idx < epsfout.colour_count) {
        const zcolourentry* c = epsfout.colours;
        for (int i = 0; i < idx && c != nullptr; ++i)
            c = c->link;
        if (c != nullptr) {
            // The old name must be saved before it is overwritten, because custom_write compares
            // the new name with it.
            name_copy(epsfout.prev_colour_name, epsfout.colour_name);
            char trimmed[COLOUR_NAME_LEN + 1];
            trimmed_copy(trimmed, sizeof trimmed, c->name.data());
            epsf_out_colour_name(trimmed, epsfout.colour_name);
            // The colour's own values go with its name.
            epsfout.colour[0] = c->cyan;
            epsfout.colour[1] = c->magenta;
            epsfout.colour[2] = c->yellow;
            epsfout.colour[3] = c->black;
            custom_write(false);
        }
    }
    int code = s->stroke;
    if (t >= GROUP_CLASS_FIRST && t <= GROUP_CLASS_LAST && code >= 1 && code <= 20) {
        epsfout.prev_stroke_code = epsfout.stroke_code;
        epsfout.stroke_code = static_cast<int16_t>(code);
        // Code 20 matches neither branch and keeps the flag. After one of 11 to 19 it therefore
        // still paints fill and stroke, see epsf_out_path_end.
        if (code >= 11 && code <= 19)
            epsfout.fill_stroke_one = 1;
        else if (code <= 10)
            epsfout.fill_stroke_one = 0;
        // 1 to 9 stroke, 10 fills, 11 to 19 do both and 20 fills: code 14 leaves 4 and is at least
        // 10, so both flags are set.
        epsfout.stroke = code % 10 > 0;
        epsfout.fill = code >= 10;
        // Code 20 after a code below 10, or after another 20, with no path painted in between, is
        // turned into a stroke. The flag then makes epsf_out_colour_set repeat the last stroke
        // colour in place of the one it is given.
        if (code == 20 && (epsfout.prev_stroke_code < 10 || epsfout.prev_stroke_code == 20) &&
            !epsfout.painted_since) {
            epsfout.stroke = 1;
            epsfout.fill = 0;
            epsfout.reuse_stroke_colour = 1;
        } else {
            epsfout.reuse_stroke_colour = 0;
        }
        // Cleared last, since the test above needs to know what happened under the previous code.
        // epsf_out_path_end sets it again.
        epsfout.painted_since = 0;
    }
}

void move_if_needed(float x, float y)
{
    // With the current point at (10, 10), a start at (10.004, 10) continues the path without
    // writing anything, while (10.01, 10) paints the old path and begins a new one.
    if (!epsfout.path_closed && std::fabs(x - epsfout.cur_x) <= SAME_POINT_PT &&
        std::fabs(y - epsfout.cur_y) <= SAME_POINT_PT)
        return;
    // The old path has to be painted before "m" starts the next one.
    epsf_out_path_end();
    emit_coords({x, y}, "m");
    epsfout.path_closed = 0;
    epsfout.cur_x = x;
    epsfout.cur_y = y;
}

// Builds a section for the pen and sends it through epsf_out_item, so a pen opens its group by the
// same steps as a section of the drawing. p counts from 1 and must lie within the pen table;
// epsf_out_pen_select sees to that.
void epsf_out_pen_group(int p)
{
    zitem* it = nullptr;
    item_new(&it, TSECTION);
    if (it == nullptr)
        return;
    zsectitem* s = item_as_section(it);
    std::memset(s->name, ' ', sizeof s->name);
    s->name[0] = 'S';
    // Class 1000 opens a group without choosing a colour, and stroke code 1 means stroke only with
    // cap 0 and join 0.
    s->sclass = GROUP_CLASS_FIRST;
    s->stroke = 1;
    s->stroke_width = epsfout.pens[p - 1].width * PEN_WIDTH_MM;
    char code[7] = "      ";
    // epsf_out_item frees the section, so it must not be used after this.
    epsf_out_item(it, code);
}

// The colour's name as the body of a PostScript string; false for a colour
// without a name.
constexpr size_t COLOUR_BODY_LEN = EPSF_NAME_LEN * 4 + 8;
// body must hold COLOUR_BODY_LEN bytes. It is left unset when the result is false.
bool colour_name_body(const zcolourentry* c, char* body)
{
    char trimmed[COLOUR_NAME_LEN + 1];
    trimmed_copy(trimmed, sizeof trimmed, c->name.data());
    if (trimmed[0] == '\0')
        return false;
    char name[EPSF_NAME_LEN + 1];
    epsf_out_colour_name(trimmed, name);
    epsf_out_string_escape(name, EPSF_NAME_LEN, false, body, COLOUR_BODY_LEN);
    return true;
}

// "%%DocumentCustomColors:" and "%%CMYKCustomColor:" lines.
void custom_colour_lines(const zcolourentry* colours)
{
    bool first = true;
    char body[COLOUR_BODY_LEN];
    // The list is walked twice because the "%%+" lines continue the keyword line above them, so
    // the two comments cannot be mixed. first counts written lines, not entries, so a nameless
    // colour at the head does not cost the keyword.
    for (const zcolourentry* c = colours; c != nullptr; c = c->link) {
        if (!colour_name_body(c, body))
            continue;
        // The keywords go in as arguments, not as the format, so their percent signs are written
        // as they stand.
        emit("%s (%s)", first ? "%%DocumentCustomColors:" : "%%+", body);
        first = false;
    }
    first = true;
    for (const zcolourentry* c = colours; c != nullptr; c = c->link) {
        if (!colour_name_body(c, body))
            continue;
        emit("%s %.2f %.2f %.2f %.2f (%s)", first ? "%%CMYKCustomColor:" : "%%+", c->cyan / 100.0f,
             c->magenta / 100.0f, c->yellow / 100.0f, c->black / 100.0f, body);
        first = false;
    }
}

// Finds the list item whose type holds the number. The result lies in a static buffer that the
// next call overwrites, and it is null when no item has the number.
const char* font_list_name(int number)
{
    for (const zitem* f = epsfout.fonts; f != nullptr; f = f->link)
        if (f->type == number) {
            static char name[FONT_FACE_NAME_LEN + 16];
            int32_t got = 0;
            char buf[FONT_FACE_NAME_LEN + 16] = {0};
            // A name too long for the buffer is not fetched and comes back empty, which
            // epsf_out_text treats like a missing font.
            if (textblk_length(item_as_text(f)->text) < static_cast<int>(sizeof buf))
                textblk_get_len(item_as_text(f)->text, buf, &got);
            buf[got < 0 ? 0 : got] = '\0';
            std::snprintf(name, sizeof name, "%s", buf);
            return name;
        }
    return nullptr;
}

// The view points into buf and is valid only as long as buf is. A name that is blank or does not
// fit in cap gives an empty view, and the header leaves such fonts out.
std::string_view font_item_name(const zitem* f, char* buf, int cap)
{
    int32_t got = 0;
    buf[0] = '\0';
    if (textblk_length(item_as_text(f)->text) < cap)
        textblk_get_len(item_as_text(f)->text, buf, &got);
    buf[got < 0 ? 0 : got] = '\0';
    int n = static_cast<int>(std::strlen(buf));
    while (n > 0 && buf[n - 1] == ' ')
        buf[--n] = '\0';
    return std::string_view(buf, static_cast<size_t>(n));
}

// The PostScript name of a loaded font (FONT_FACE_NAME_LEN + 16 bytes).
void epsf_out_font_ps_name(const zfontdata* font, char* out)
{
    char name[FONT_FACE_NAME_LEN + 16];
    trimmed_copy(name, sizeof name, font->face_name.data());
    const char* file = font->file_name.data();
    // For these files the style is read from the fifth and sixth characters: "TTF1R" gives
    // "-Regular" and "TTF1BI" gives "-BoldItalic". Other letters, and names shorter than five,
    // keep "-Bold".
    if (std::strncmp(file, "TTF", 3) == 0) {
        const char* suffix = "-Bold";
        // With five characters the sixth is at worst the closing zero, so reading file[5] stays
        // within the string.
        if (std::strlen(file) >= 5) {
            if (file[4] == 'R')
                suffix = "-Regular";
            else if (file[4] == 'I')
                suffix = "-Italic";
            else if (file[4] == 'B' && file[5] == 'I')
                suffix = "-BoldItalic";
        }
        std::strncat(name, suffix, sizeof name - std::strlen(name) - 1);
    }
    for (char* p = name; *p != '\0'; ++p)
        if (*p == ' ')
            *p = '-';
    name_token(name, out, FONT_FACE_NAME_LEN + 16);
}

// A plot text serves as the list entry: its type holds the export number and its text the
// PostScript name. Null when no item could be made.
zitem* font_name_item(const char* name, int number)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    if (it == nullptr)
        return nullptr;
    it->type = static_cast<int16_t>(number);
    textblk_new(name, static_cast<int>(std::strlen(name)), &item_as_text(it)->text);
    return it;
}

// What one collecting run carries along: the list being built, the number for the next new font,
// and whether Courier was asked for already.
struct fontcollect {
    zitem** list;
    int next;
    bool courier_tried;
};

// Courier for texts whose font has no entry: it takes number 41 and the
// head of the list; the fonts numbered before it move up by one.
void epsf_out_font_courier(fontcollect* fc)
{
    // Set before the load, so that a failed load is not tried again for each further text.
    fc->courier_tried = true;
    zfontdata* courier = font_data_load("COURIER.FT", "Courier");
    if (courier == nullptr)
        return;
    int old = courier->export_number;
    // Only the fonts in front of Courier move. If it held the third number, the first two fonts
    // take the second and third and the later ones stay; if it had no number yet, all numbered
    // ones move up.
    for (zfontdata* f = font_data_list_head(); f != nullptr; f = f->next)
        if (f != courier && f->export_number >= EPSF_FIRST_FONT && (old == 0 || f->export_number < old))
            ++f->export_number;
    // Its name item goes to the head.
    char name[FONT_FACE_NAME_LEN + 16];
    epsf_out_font_ps_name(courier, name);
    zitem** p = fc->list;
    zitem* mine = nullptr;
    // Walking the links themselves lets the item be taken out the same way at the head and in the
    // middle.
    for (; *p != nullptr; p = &(*p)->link)
        if ((*p)->type == old && old != 0) {
            mine = *p;
            *p = mine->link;
            break;
        }
    if (mine == nullptr) {
        mine = font_name_item(name, EPSF_FIRST_FONT);
        // Only a new item makes the list longer. One that merely moves to the head leaves the next
        // free number as it was.
        ++fc->next;
    }
    if (mine == nullptr)
        return;
    courier->export_number = EPSF_FIRST_FONT;
    mine->link = *fc->list;
    *fc->list = mine;
    // Numbering the items in list order brings them in line with the numbers shifted in the fonts,
    // as the list is kept in the order of the numbers.
    int n = EPSF_FIRST_FONT;
    for (zitem* f = *fc->list; f != nullptr; f = f->link)
        f->type = static_cast<int16_t>(n++);
}

void epsf_out_font_note(zdoc_tag* doc, fontcollect* fc, int code)
{
    if (code < 0 || code > FONT_CODE_LAST)
        return;
    // Codes below EPSF_FIRST_FONT have no loaded font to look up and go straight to Courier.
    zfontdata* font = code >= EPSF_FIRST_FONT ? font_get_by_code(doc, static_cast<int16_t>(code)) : nullptr;
    // A font that is not found is no failure here, since Courier stands in for it, so a message
    // left by the lookup must not count against the export.
    msgcode_clear();
    if (font == nullptr) {
        if (!fc->courier_tried)
            epsf_out_font_courier(fc);
        font_of_code[code] = nullptr;
        // Courier is looked up again in the list of loaded fonts. When its load failed the code
        // stays without a font, and epsf_out_text uses its fallback name.
        for (zfontdata* f = font_data_list_head(); f != nullptr; f = f->next)
            if (f->export_number == EPSF_FIRST_FONT && fc->courier_tried && std::strcmp(f->face_name.data(), "Courier") == 0)
                font_of_code[code] = f;
        return;
    }
    font_of_code[code] = font;
    // Several codes can lead to the same loaded font; it gets one number and one list item.
    if (font->export_number != 0)
        return;
    char name[FONT_FACE_NAME_LEN + 16];
    epsf_out_font_ps_name(font, name);
    zitem* it = font_name_item(name, fc->next);
    if (it == nullptr)
        return;
    // The number is given only once the item exists, so a numbered font has an entry. Appending at
    // the tail keeps the list in number order.
    font->export_number = static_cast<int16_t>(fc->next++);
    zitem** tail = fc->list;
    while (*tail != nullptr)
        tail = &(*tail)->link;
    *tail = it;
}

} // namespace

void epsf_out_driver_id(char* id8)
{
    // Writes exactly eight characters and no closing zero, so id8 is not a C string.
    std::memcpy(id8, "EPSFOUTd", 8);
}

void epsf_out_driver_id_append(char* text, int cap)
{
    size_t n = std::strlen(text);
    size_t need = n + (n > 0 ? 1 : 0) + 8;
    // The closing zero needs a byte beyond need. For "ABC" that is 3 + 1 + 8 = 12, so cap must be
    // at least 13; with less the text stays as it was.
    if (static_cast<int>(need) >= cap)
        return;
    if (n > 0)
        text[n++] = ' ';
    // Nine bytes, to take the closing zero along.
    std::memcpy(text + n, "EPSFOUTd", 9);
}

void epsf_out_channel_open(const char* name, const char* comment, const iofnptrs* fns, char* status6)
{
    if (zexport.channel != nullptr)
        deliostat(&zexport.channel);
    out_state_reset(255, 'O', 'E');
    out_channel_open(name, comment, fns, status6);
}

void epsf_out_open(const char* name, int mode, char* title, const iofnptrs* fns)
{
    (void)mode;
    char id[8];
    epsf_out_driver_id(id);
    if (id[0] == ' ' || id[0] == '\0') {
        msgcode_set("NODRIV");
        return;
    }
    epsf_smooth_reset();
    epsfout.current_dash = 0;
    epsfout.current_pen = 0;
    epsfout.rule_group_made = 0;
    epsfout.open = 0;
    char status[7] = "      ";
    epsf_out_channel_open(name, "", fns, status);
    // Six blanks mean success. Anything else becomes the message code and open stays 0, so that
    // later items are freed without being written.
    if (status[0] != ' ') {
        msgcode_set(status);
        return;
    }
    epsfout.open = 1;
    if (title != nullptr)
        std::snprintf(title, EPSF_TITLE_LEN + 1, "%s", name != nullptr ? name : "");
}

void epsf_out_bounding_box(const zsize_tag& extent)
{
    // The cast cuts towards zero; the extra 1 on each side then makes the box enclose the drawing
    // for either sign.
    auto tr = [](double v) { return static_cast<int32_t>(v); };
    double k = EPSF_PT;
    // In points, an xmin of 10.3 gives -1 + 10 = 9 and one of -10.3 gives -1 - 10 = -11. On the
    // other side an xmax of 20.6 gives 21 + 1 = 22.
    epsfout.llx = -1 - tr(-extent.xmin * k);
    epsfout.lly = -1 - tr(-extent.ymin * k);
    epsfout.urx = tr(extent.xmax * k + 0.5) + 1;
    epsfout.ury = tr(extent.ymax * k + 0.5) + 1;
    epsfout.cx = (epsfout.llx + epsfout.urx) / 2;
    epsfout.cy = (epsfout.lly + epsfout.ury) / 2;
    out_line_with_ints("%%BoundingBox:", epsfout.llx, epsfout.lly, epsfout.urx, epsfout.ury);
}

void epsf_out_header(const zitem* fonts, const zcolourentry* colours, const char* title, const zsize_tag& extent,
                     int flavour)
{
    // The lists are kept by pointer, not copied. font_list_name and section_follow read them while
    // items are written, so they must outlive the export.
    epsfout.fonts = const_cast<zitem*>(fonts);
    epsfout.colours = const_cast<zcolourentry*>(colours);
    // The EPSF version on the first line is what EPS readers look for (Ghostscript
    // crops to the bounding box only with it).
    emit("%%!PS-Adobe-3.0 EPSF-3.0");
    emit(flavour == 3 ? "%%%%Creator: Adobe Illustrator 3.2" : "%%%%Creator: Adobe Illustrator 8.0");
    emit("%%%%AI8_CreatorVersion: 8");
    emit("%%%%For: (Vextrel, Quenrik Corporation)");
    // The title is a file name: escaped as a string, line ends dropped, and
    // cut so that the comment stays within a structuring line.
    char body[DSC_LINE_MAX + 1];
    // The text around the title takes 11 characters, so the body gets 255 - 11 + 1 = 245 bytes
    // with its zero, and the full line has at most 255 characters.
    epsf_out_string_escape(title != nullptr ? title : "", EPSF_TITLE_LEN, false, body,
                           DSC_LINE_MAX - static_cast<int>(std::strlen("%%Title: ()")) + 1);
    emit("%%%%Title: (%s)", body);
    out_line_with_time("%%CreationDate:");
    // Must come before the template and tile boxes below, which use the centre and corner it
    // stores.
    epsf_out_bounding_box(extent);
    int count = 0;
    bool cyan = false, magenta = false, yellow = false;
    epsfout.custom_present = 0;
    for (const zcolourentry* c = colours; c != nullptr; c = c->link) {
        ++count;
        // An ink counts as used when one colour has more than a tenth of a percent of it. Black is
        // listed whatever the colours hold.
        cyan = cyan || c->cyan > COLOUR_SAME;
        magenta = magenta || c->magenta > COLOUR_SAME;
        yellow = yellow || c->yellow > COLOUR_SAME;
        char trimmed[COLOUR_NAME_LEN + 1];
        trimmed_copy(trimmed, sizeof trimmed, c->name.data());
        if (trimmed[0] != '\0')
            epsfout.custom_present = 1;
    }
    // section_follow checks a section's class against this count.
    epsfout.colour_count = count;
    epsfout.colour_usage = cyan || magenta || yellow;
    emit("%%%%DocumentProcessColors: %s%s%sBlack", cyan ? "Cyan " : "", magenta ? "Magenta " : "",
         yellow ? "Yellow " : "");
    bool first = true;
    bool any_font = false;
    for (const zitem* f = fonts; f != nullptr; f = f->link) {
        char name[FONT_FACE_NAME_LEN + 16];
        std::string_view n = font_item_name(f, name, sizeof name);
        if (n.empty())
            continue;
        char token[FONT_FACE_NAME_LEN + 16];
        // The same cleaning is applied here, in the encoding lines and in epsf_out_text, so a font
        // is called by the same token in all three.
        name_token(name, token, sizeof token);
        emit("%s %s", first ? "%%DocumentFonts:" : "%%+", token);
        first = false;
        any_font = true;
    }
    emit("%%%%DocumentSuppliedResources: procset Adobe_packedarray 2.0 0");
    emit("%%%%+ procset Adobe_cmykcolor 1.1 0");
    emit("%%%%+ procset Adobe_cshow 1.1 0");
    emit("%%%%+ procset Adobe_customcolor 1.0 0");
    emit("%%%%+ procset Adobe_IllustratorA_AI3 1.0 1");
    emit(epsfout.colour_usage ? "%%AI3_ColorUsage: Color" : "%%AI3_ColorUsage: Black&White");
    if (epsfout.custom_present)
        custom_colour_lines(colours);
    emit("%%AI3_TemplateBox: %d %d %d %d", epsfout.cx, epsfout.cy, epsfout.cx, epsfout.cy);
    emit("%%AI3_TileBox: %d %d %d %d", 0, 0, epsfout.urx - 1, epsfout.ury - 1);
    emit("%%AI3_DocumentPreview: None");
    emit("%%%%EndComments");
    if (out_writable())
        out_append_file("AI3PROLOG");
    // The setup file and the encodings are left out when no font in the list has a name.
    if (any_font) {
        if (out_writable())
            out_append_file("AI3SETUP");
        for (const zitem* f = fonts; f != nullptr; f = f->link) {
            char name[FONT_FACE_NAME_LEN + 16];
            if (font_item_name(f, name, sizeof name).empty())
                continue;
            char token[FONT_FACE_NAME_LEN + 16];
            name_token(name, token, sizeof token);
            emit("%%%%AI3_BeginEncoding: _%s %s", token, token);
            // Ties the name with the leading underscore to the font; epsf_out_text selects fonts
            // by that underscored name.
            emit("[/_%s/%s 0 0 1 TZ", token, token);
            emit("%%AI3_EndEncoding AdobeType");
        }
    }
    emit("%%%%EndSetup");
    // The starting state is not written yet. epsf_out_item does it in front of the first item.
    epsfout.reset_pending = 1;
    // 1 means that no path is open, so the first segment starts with its own "m".
    epsfout.path_closed = 1;
    epsfout.first_text = 1;
}

// Sets the record and the file to the same values. The two must stay in step, since later
// operators are left out on the strength of the record.
void epsf_out_state_reset()
{
    zepsfoutstate& s = epsfout;
    s.hscale = 1.0f;
    // -1 marks the scale and the alignment as not yet written, so that the first text writes both.
    s.last_hscale = -1.0f;
    s.last_align = -1;
    s.align = 0;
    s.cur_x = 0.0f;
    s.cur_y = 0.0f;
    s.stroke = 0;
    s.fill = 0;
    // Full black matches the "0 G" and "0 g" written below.
    const float black[4] = {0, 0, 0, 100};
    std::memcpy(s.last_fill, black, sizeof black);
    std::memcpy(s.last_stroke, black, sizeof black);
    s.custom_present = 0;
    s.colour_set = 0;
    s.join = 0;
    s.cap = 0;
    s.flatness = 0;
    s.width = 0.5f;
    s.miter = 4;
    // A dash chosen before the first item is already in the file. It is kept here, and the line
    // below writes an empty string in its place.
    if (!s.dash_active)
        std::snprintf(s.dash, sizeof s.dash, "[]0 d");
    emit("0 A");
    emit("0 R");
    emit("0 O");
    emit("0 G");
    emit("0 g");
    emit("%d i %d J %d j %.1f w %d M %s", s.flatness, s.cap, s.join, s.width, s.miter, s.dash_active ? "" : s.dash);
    emit("%%AI3_Note:");
    emit("0 D");
    s.group_depth = 0;
    // Offsets of the text anchor in hundredths of the text size, used by epsf_out_text.
    s.tk_x = 22.9f;
    s.tk_y = 22.52f;
    s.tk_slant = 2.65f;
    s.tk_y2 = 0.0f;
    s.tk_exp = 3.0f;
    s.tk_exp_y = 0.0f;
    s.tk_track = TRACKING_FACTOR;
}

// Paints the open path and ends it. With no path open it does nothing, so it can be called before
// any change of state.
void epsf_out_path_end()
{
    if (epsfout.path_closed)
        return;
    // A code 20 that followed one of 11 to 19 has only its fill flag set, but the path is still
    // filled and stroked.
    if (epsfout.fill_stroke_one && epsfout.stroke_code == 20)
        emit("B");
    else if (epsfout.stroke && epsfout.fill)
        emit("B");
    else if (epsfout.fill)
        emit("F");
    else
        emit("S");
    epsfout.path_closed = 1;
    epsfout.painted_since = 1;
}

void epsf_out_groups_close()
{
    // The last path belongs inside the innermost group and is painted before the first "U".
    epsf_out_path_end();
    for (; epsfout.group_depth > 0; --epsfout.group_depth)
        emit("U");
}

void epsf_out_segment(const zitem* item)
{
    const zgeomline_tag& s = item_as_line(item)->seg;
    move_if_needed(pt(s.start.x), pt(s.start.y));
    float ex = pt(s.end.x);
    float ey = pt(s.end.y);
    // Written as a negated test so that zero, negative and undefined radii all count as straight.
    if (!(s.radius > 0.0f)) {
        emit_coords({ex, ey}, "L");
    } else {
        double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x) *
                    ARC_DEGREES;
        double a1 = std::atan2(static_cast<double>(s.end.y) - s.centre.y, static_cast<double>(s.end.x) - s.centre.x) *
                    ARC_DEGREES;
        // The sign of the sweep gives the direction: negative runs clockwise and needs "arcn".
        bool cw = s.sweep < 0.0f;
        // The arc is written in two parts, split one degree after the start. A full circle has
        // equal start and end angles, which one PostScript arc would draw as nothing; from 90 the
        // parts run 90 to 91 and then 91 to 90, all the way round.
        double mid = cw ? a0 - 1.0 : a0 + 1.0;
        float cx = pt(s.centre.x);
        float cy = pt(s.centre.y);
        float r = pt(s.radius);
        emit_coords({cx, cy, r, a0, mid}, cw ? "arcn" : "arc ");
        emit_coords({cx, cy, r, mid, a1}, cw ? "arcn" : "arc ");
    }
    // Keeps the record at the end of the path, where the next segment is compared by
    // move_if_needed.
    epsfout.cur_x = ex;
    epsfout.cur_y = ey;
}

void epsf_out_bezier(const zitem* item)
{
    const zbezier* b = item_as_bezier(item);
    // A curve can continue a path of lines and the other way round, as all share the same current
    // point.
    move_if_needed(pt(b->start.x), pt(b->start.y));
    float ex = pt(b->end.x);
    float ey = pt(b->end.y);
    emit_coords({pt(b->control1.x), pt(b->control1.y), pt(b->control2.x), pt(b->control2.y), ex, ey}, "C");
    epsfout.cur_x = ex;
    epsfout.cur_y = ey;
}

void epsf_out_text(const zitem* item)
{
    const zplottext* t = item_as_text(item);
    // The open path has to be painted before a text object begins.
    epsf_out_path_end();
    zepsfoutstate& s = epsfout;
    double size = static_cast<double>(t->size) * TEXT_SIZE_PT;
    double angle = t->angle;
    double slant = t->slant;
    s.font_size = static_cast<float>(size);
    s.angle = t->angle;
    s.slant = t->slant;
    s.hscale = t->expansion;
    s.tracking = t->font_ref;
    double co = std::cos(angle);
    double si = std::sin(angle);
    double ts = std::tan(slant);
    // (a, b) is the direction along the baseline and (c, d) the upright leaned over by the slant,
    // both as long as the text size.
    double a = size * co;
    double b = size * si;
    double c = size * (ts * co - si);
    double d = size * (ts * si + co);
    // The determinant comes to the size squared, since rotating and slanting keep areas.
    double det = a * d - c * b;
    if (!(det >= MIN_TEXT_DET) || !std::isfinite(det))
        return;   // a degenerate matrix: the text cannot be placed
    // The size is divided out here and given with "Tf" instead. Size 10 without angle or slant has
    // a = d = 10 and determinant 100, so the matrix becomes 1 0 0 1 and the font is set at 10.
    double root = std::sqrt(det);
    a /= root;
    b /= root;
    c /= root;
    d /= root;
    double e = static_cast<double>(t->expansion) - 1.0;
    // Moves the anchor by shares of the size, turned with the text and corrected for slant and
    // expansion. Size 10 without angle or slant and with expansion 1 gives dx = 2.29 and dy =
    // 2.252.
    double dx = size / 100.0 *
                ((co * s.tk_x - si * s.tk_y) - ts * (co * s.tk_slant - si * s.tk_y2) + e * (co * s.tk_exp - si * s.tk_exp_y));
    double dy = size / 100.0 *
                ((si * s.tk_x + co * s.tk_y) - ts * (si * s.tk_slant + co * s.tk_y2) + e * (si * s.tk_exp + co * s.tk_exp_y));
    s.anchor_dx = static_cast<float>(dx);
    s.anchor_dy = static_cast<float>(dy);
    s.ta = static_cast<float>(a);
    s.tb = static_cast<float>(b);
    s.tc = static_cast<float>(c);
    s.td = static_cast<float>(d);
    // Opens the text object that "TO" closes. There is no return between the two, so a text that
    // begins is also ended.
    emit("0 To");
    emit("%.3f %.3f %.3f %.3f %.3f %.3f 0 Tp", a, b, c, d, pt(t->pos.x) + dx, pt(t->pos.y) + dy);
    emit("TP");
    emit("0 Tr");
    if (s.colour_set) {
        colour_write(true, false);
    } else {
        const float black[4] = {0, 0, 0, 100};
        // The record is set to black as well and the name cleared; the operator is forced out even
        // if the last fill was black.
        std::memcpy(s.colour, black, sizeof black);
        s.colour_name[0] = '\0';
        process_write(true, true);
    }
    const char* font = nullptr;
    int code = item->font;
    // The table is filled by epsf_out_fonts_collect, which must have run before. A code outside
    // the range or without a font gets the fallback name below.
    if (code > EPSF_FIRST_FONT - 1 && code <= FONT_CODE_LAST && font_of_code[code] != nullptr)
        font = font_list_name(font_of_code[code]->export_number);
    char token[FONT_FACE_NAME_LEN + 16];
    name_token(font != nullptr && font[0] != '\0' ? font : "Tessoran", token, sizeof token);
    emit("/_%s %.3f Tf", token, size);
    if (s.first_text) {
        emit("1 TA");
        s.first_text = 0;
    }
    // Only the remainder counts: 4 and 7 both give alignment 1.
    s.align = item->just % 3;
    if (s.align != s.last_align) {
        emit("%d Ta", s.align);
        s.last_align = s.align;
    }
    if (std::fabs(s.hscale - s.last_hscale) > SCALE_SAME) {
        // Written in percent, so an expansion of 1 gives "100.000 Tz".
        emit("%.3f Tz", s.hscale * 100.0f);
        s.last_hscale = s.hscale;
    }
    if (size > 0.0)
        emit("%.3f Tt", s.tk_track * s.tracking * s.hscale);
    char raw[EPSF_TEXT_MAX + 1] = {0};
    int len = textblk_length(t->text);
    if (len > 0) {
        int32_t got = 0;
        // textblk_get_len is not told how large its target is, so the whole text is fetched into a
        // block of full length first and then cut to EPSF_TEXT_MAX. Without memory the text stays
        // empty but its object is still complete.
        char* whole = static_cast<char*>(std::calloc(static_cast<size_t>(len) + 1, 1));
        if (whole != nullptr) {
            textblk_get_len(t->text, whole, &got);
            int n = got < 0 ? 0 : (got > EPSF_TEXT_MAX ? EPSF_TEXT_MAX : got);
            std::memcpy(raw, whole, static_cast<size_t>(n));
            raw[n] = '\0';
            std::free(whole);
        }
    }
    char body[EPSF_TEXT_MAX * 5 + 1];
    epsf_out_string_escape(raw, EPSF_TEXT_MAX, true, body, sizeof body);
    emit("(%s) Tx", body);
    // The doubled backslash puts a backslash and an "r" into the file, the PostScript escape for a
    // line end.
    emit("(\\r) TX");
    emit("TO");
}

// Takes over the item and frees it in each case, also when nothing is written.
void epsf_out_item(zitem* item, char* code6)
{
    if (item == nullptr)
        return;
    if (epsfout.open && out_writable()) {
        // The starting state goes out once, before the first item and thus before any group or
        // path.
        if (epsfout.reset_pending) {
            epsf_out_state_reset();
            epsfout.reset_pending = 0;
        }
        switch (item->kind) {
        case TNULL:
            epsf_out_group_end();
            break;
        case TLINE:
            epsf_out_segment(item);
            break;
        case TSECTION: {
            const zsectitem* s = item_as_section(item);
            if (s->sclass >= GROUP_CLASS_FIRST && s->sclass <= GROUP_CLASS_LAST)
                epsf_out_group_begin(s);
            break;
        }
        case TPLOTTEXT:
            epsf_out_text(item);
            break;
        case TBEZIER:
            epsf_out_bezier(item);
            break;
        default:
            break;
        }
        // Comes after the switch on purpose: opening the group paints the previous path with the
        // old stroke and fill flags, and only then may the section change them.
        if (item->kind == TSECTION)
            section_follow(item_as_section(item));
    }
    item_free(&item);
    if (zexport.worst <= zexport.threshold && code6 != nullptr)
        out_message_code(code6);
}

void epsf_out_put_item(zdoc_tag* doc, zview_tag* view, zitem* item)
{
    (void)view;
    if (item == nullptr)
        return;
    // The item is handled alone; a link left from its old list must not lead on to items owned
    // elsewhere.
    item->link = nullptr;
    if (!epsfout.open || !out_writable()) {
        item_free(&item);
        return;
    }
    // Arcs handed to the smoothing have to come out before an item of another kind, so that the
    // file keeps the drawing order.
    if (item->kind != TLINE)
        epsf_out_run_flush();
    char code[7] = "      ";
    switch (item->kind) {
    case TLINE: {
        zgeomline_tag& s = item_as_line(item)->seg;
        // Dropped without a flush, so a segment of no length does not break up a run of arcs.
        if (s.length == 0.0f) {
            item_free(&item);
            return;
        }
        // Straight lines, and arcs too short to show a bend, are written directly. The radius of
        // -1 makes epsf_out_segment draw a line.
        if (!(s.radius > 0.0f) || s.length < SHORT_ARC) {
            epsf_out_run_flush();
            s.radius = -1.0f;
            epsf_out_item(item, code);
            return;
        }
        // Arcs pass to the smoothing together with their ownership and are not freed here.
        epsf_out_arc_enter(item);
        return;
    }
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        // A curve whose control points lie in line with its ends is replaced by a plain line; a
        // null result keeps the curve.
        zitem* line = item_new_collinear_line(&b->start, &b->end, &b->control1, &b->control2, item->type,
                                              item->subtype, item->pointage);
        if (line != nullptr) {
            item_free(&item);
            epsf_out_item(line, code);
        } else {
            epsf_out_item(item, code);
        }
        return;
    }
    case TSECTION:
        // A section with a blank name is dropped and opens no group.
        if (item_as_section(item)->name[0] == ' ') {
            item_free(&item);
            return;
        }
        epsf_out_item(item, code);
        return;
    case TNULL:
        epsf_out_item(item, code);
        return;
    case TPLOTTEXT:
    case TARROW:
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: {
        // Texts, arrows and dimensions are written as the plain pieces of
        // their explosion, arcs as beziers, in a group of their own.
        zitem* pieces = nullptr;
        item_explode(doc, false, item, &pieces);
        if (pieces == nullptr)
            return;
        epsf_out_explode_convert(&pieces);
        itemlist_wrap_group(&pieces);
        while (pieces != nullptr) {
            zitem* p = pieces;
            // The next piece must be read before epsf_out_item frees this one.
            pieces = p->link;
            p->link = nullptr;
            epsf_out_item(p, code);
        }
        return;
    }
    default:
        item_free(&item);
        return;
    }
}

void epsf_out_colour_set(const zcolourentry* colour)
{
    zepsfoutstate& s = epsfout;
    // section_follow asked for the last stroke colour again, so the colour passed in is ignored.
    if (s.reuse_stroke_colour) {
        std::memcpy(s.colour, s.last_stroke, sizeof s.colour);
        name_copy(s.colour_name, s.prev_colour_name);
    } else {
        s.colour[0] = colour->cyan;
        s.colour[1] = colour->magenta;
        s.colour[2] = colour->yellow;
        s.colour[3] = colour->black;
        // The old name has to be saved before the new one replaces it, for the comparison in
        // custom_write.
        name_copy(s.prev_colour_name, s.colour_name);
        char trimmed[COLOUR_NAME_LEN + 1];
        trimmed_copy(trimmed, sizeof trimmed, colour->name.data());
        epsf_out_colour_name(trimmed, s.colour_name);
    }
    s.colour_set = 1;
    // Written as a fill colour only when the section fills without stroking; with both flags set
    // it goes out as the stroke colour.
    bool fill = s.fill && !s.stroke;
    colour_write(fill, false);
}

void epsf_out_dash_set(int code)
{
    // Otherwise the open path would be stroked with the new dash.
    epsf_out_path_end();
    epsfout.dash_active = 1;
    const char* pattern = "";
    switch (code) {
    case 1:
        pattern = " 5 2 ";
        break;
    case 2:
        pattern = " 5 2 1 2 ";
        break;
    case 3:
        pattern = " 2 2 ";
        break;
    case 4:
        pattern = " 5 1.5 1.5 1.5 1.5 1.5 ";
        break;
    // An unknown code keeps the empty pattern and gives "[]0 d", a solid line, while code 2 gives
    // "[ 5 2 1 2 ]0 d".
    default:
        break;
    }
    std::snprintf(epsfout.dash, sizeof epsfout.dash, "[%s]0 d", pattern);
    emit("%s", epsfout.dash);
}

void epsf_out_pens_reset()
{
    for (zepsfpen& p : epsfout.pens)
        p = zepsfpen{0.0f, 0.0f, 0.0f, 100.0f, 0.5f};
}

void epsf_out_pen_select(int pen)
{
    // A number outside the table falls back to the first pen.
    if (pen < 1 || pen > EPSF_PENS)
        pen = 1;
    if (pen != epsfout.current_pen) {
        if (epsfout.rule_group_made)
            epsf_out_groups_close();
        // The group comes before the colour: its stroke code 1 sets the flags to stroke only and
        // ends any reuse of the last colour, so the pen's colour is then written as a stroke
        // colour.
        epsf_out_pen_group(pen);
        if (!epsfout.no_pen_colour) {
            zcolourentry c{};
            const zepsfpen& p = epsfout.pens[pen - 1];
            c.cyan = p.cyan;
            c.magenta = p.magenta;
            c.yellow = p.yellow;
            c.black = p.black;
            epsf_out_colour_set(&c);
        }
        // Remembered so that choosing the same pen again does not repeat its colour.
        epsfout.current_pen = pen;
    } else if (!epsfout.rule_group_made) {
        epsf_out_pen_group(pen);
    }
}

void epsf_out_trailer(char* code6)
{
    if (epsfout.open) {
        // Paints the last path while its own dash is still in force, then closes the groups before
        // the dash is set back.
        epsf_out_groups_close();
        if (epsfout.dash_active) {
            std::snprintf(epsfout.dash, sizeof epsfout.dash, "[]0 d");
            emit("%s", epsfout.dash);
            colour_write(false, true);
        }
        epsfout.colour_set = 0;
        epsfout.dash_active = 0;
        if (out_writable())
            out_append_file("AI3TRAILER");
        // A failed export (a letter, or a code its driver set) leaves the old file.
        out_channel_close(msgcode_ok());
        // Items arriving after this are freed without being written, and a second call writes no
        // second trailer.
        epsfout.open = 0;
    }
    epsf_smooth_reset();
    // Fetched last, so that a message from closing the channel is included.
    out_message_code(code6);
}

void epsf_out_fonts_collect(zdoc_tag* doc, zitem** fonts)
{
    *fonts = nullptr;
    // Numbers left from an earlier export would make epsf_out_font_note take a font as already
    // listed.
    font_numbers_clear();
    for (zfontdata*& f : font_of_code)
        f = nullptr;
    fontcollect fc{fonts, EPSF_FIRST_FONT, false};
    // Starts at the head of the chain, so the fonts of all its documents are collected, whichever
    // of them was passed in.
    for (zdoc_tag* d = doc != nullptr ? doc_chain_head(doc) : nullptr; d != nullptr; d = d->next) {
        if (d->root == nullptr)
            continue;
        zitemref ref{};
        itemref_init(d, d->root, &ref);
        zscandata* s = nullptr;
        scan_start(&ref, nullptr, 0.005, nullptr, 0, identity_xform, 0, &s);
        zitem* it = nullptr;
        while (s != nullptr && scan_next(&s, &it) != nullptr) {
            if (it == nullptr)
                continue;
            if (it->kind == TSECTION) {
                if (item_as_section(it)->include)
                    scan_skip_section(s);
                item_free(&it);
                continue;
            }
            if (it->kind == TNULL) {
                item_free(&it);
                continue;
            }
            // Dimensions are noted too, since their explosion in epsf_out_put_item can bring texts
            // of its own.
            if (it->kind == TPLOTTEXT || (it->kind >= TDISTANCE && it->kind <= TDIAMETER))
                epsf_out_font_note(d, &fc, it->type);
        }
        if (s != nullptr)
            scan_end(&s);
        // Messages from the scan are dropped, as they would otherwise make the trailer treat the
        // export as failed.
        msgcode_clear();
    }
}

// "FC" in front is replaced and " CV" added, while the rest stays with its blank: "FC 12" keeps "
// 12" in the middle. out needs EPSF_NAME_LEN + 1 bytes.
void epsf_out_colour_name(const char* name, char* out)
{
    if (name[0] == 'F' && name[1] == 'C')
        std::snprintf(out, EPSF_NAME_LEN + 1, "PANTONE%s CV", name + 2);
    else
        std::snprintf(out, EPSF_NAME_LEN + 1, "%s", name);
}

uint8_t epsf_roman8_to_mac(uint8_t c)
{
    // 0xB0..0xFE; 0 keeps the code.
    static constexpr uint8_t table[0xFF - 0xB0] = {
        0xF8, 0,    0,    0xA1, 0x82, 0x8D, 0x84, 0x96, 0xC1, 0xC0, 0xDB, 0xA3, 0xB4, 0xA4, 0xC4, 0xA2,   // B0
        0x89, 0x90, 0x99, 0x9E, 0x87, 0x8E, 0x97, 0x9C, 0x88, 0x8F, 0x98, 0x9D, 0x8A, 0x91, 0x9A, 0x9F,   // C0
        0x81, 0x94, 0xAF, 0xAE, 0x8C, 0x92, 0xBF, 0xBE, 0x80, 0x93, 0x85, 0x86, 0x83, 0x95, 0xA7, 0xEF,   // D0
        0xE7, 0xCC, 0x8B, 0,    0,    0x92, 0x93, 0xEE, 0xF1, 0xCD, 0x9B, 0,    0,    0xF2, 0xD9, 0xD8,   // E0
        0xA8, 0xA9, 0xE1, 0xB5, 0xA6, 0xAA, 0,    0,    0,    0xBB, 0xBC, 0xC7, 0xA5, 0xC8, 0xB1,         // F0
    };
    // The table has 79 entries from 0xB0 on. 0xFF would be index 79, one past the last, and is
    // returned unchanged.
    if (c < 0xB0 || c == 0xFF)
        return c;
    uint8_t m = table[c - 0xB0];
    return m != 0 ? m : c;
}

// Writes the body of a PostScript string without the outer brackets. max_in counts the characters
// read, dropped ones included, and out is closed with a zero whenever cap is at least 1.
void epsf_out_string_escape(const char* text, int max_in, bool roman8, char* out, int cap)
{
    int n = 0;
    for (int i = 0; i < max_in && text[i] != '\0'; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '\n' || c == '\f')
            continue;
        if (c == '\r' && !roman8)
            continue;   // a name never carries a line end
        // Converted before the tests below, so that the escape is chosen for the code that really
        // goes into the file.
        if (roman8)
            c = epsf_roman8_to_mac(c);
        char piece[8];
        // An unescaped bracket or backslash could end the string early or change what follows.
        if (c == '(' || c == ')' || c == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", c);
        else if (c >= 32 && c <= 126)
            std::snprintf(piece, sizeof piece, "%c", c);
        else if (c >= 127)
            std::snprintf(piece, sizeof piece, "\\%03o", c);
        else
            std::snprintf(piece, sizeof piece, "\\0%o", c);
        int len = static_cast<int>(std::strlen(piece));
        // An escape goes in whole or not at all; the text ends at the first piece that does not
        // fit. A carriage return, for example, needs four characters as "\015".
        if (n + len > cap - 1)
            break;
        std::memcpy(out + n, piece, static_cast<size_t>(len));
        n += len;
    }
    out[n] = '\0';
}
