// PARAGraph: gathers the texts of the view's current section (and of its
// sub-sections) into lines, splits texts at their {NL} marks, orders the lines
// down the page and works out the leading and the paragraph's anchor.
// Differences between the lines are summed into the ERROR member as flags.
// The rewriting forms give the lines new attributes, break them anew to a
// width or take them from a record variable, and put them back as one
// section of texts numbered from 100.

#include "kernel/draw/paragraph_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/draw/displist.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr int KW_COLOR = 42;
constexpr int KW_EXPAND = 100;
constexpr int KW_ORIENT = 186;
constexpr int KW_POSITION = 204;
constexpr int KW_SELECTION = 225;
constexpr int KW_SIZE = 228;
constexpr int KW_SLANT = 231;
constexpr int KW_STEP = 240;
constexpr int KW_TEXT = 258;
constexpr int KW_VARIABLE = 280;
constexpr int KW_WIDTH = 285;
constexpr int KW_WSCALE = 288;

constexpr float DEFAULT_LEADING = 1.3888888f;   // leading of a single line, times the size
constexpr float NL_PITCH = 1.5f;                // pieces of a {NL} text, times the size
constexpr float NL_ROW_SHIFT = 0.75f;
constexpr float ANGLE_TOL = 0.01745329f;
constexpr float SIZE_TOL = 0.01f;               // relative
constexpr float EXPAND_TOL = 0.01f;
constexpr float WSCALE_TOL = 0.005f;
constexpr float SPACING_TOL = 0.01f;            // times the size
constexpr float DEGREES = 57.29578f;
constexpr float RADIANS = 0.01745329f;
constexpr int16_t FIRST_LINE = 100;
constexpr int LINE_END = 30001;
constexpr int COLOUR_CLASS_BASE = 1000;
constexpr int VAR_TEXT_MAX = 4097;

enum : int {
    FLAG_JUST = 1,
    FLAG_COLOURS = 2,
    FLAG_WSCALE = 4,
    FLAG_EXPAND = 8,
    FLAG_SLANT = 16,
    FLAG_SPACING = 32,
    FLAG_FONT = 64,
    FLAG_SIZE = 128,
    FLAG_ANGLE = 256,
    FLAG_OTHER = 512,
};

struct zparline {
    std::string text;
    zcoord_tag anchor;   // for the first line's justification
    float along_down;
    zitem* item;         // the line's own text item (owned by the paragraph)
};

// A text of the paragraph as it lies in the document.
struct zparsource {
    zitemtree* section;
    zitem* item;
};

struct zparagraph {
    int colour = 0;
    float size = 0, angle = 0, slant = 0, expansion = 0, wscale = 1, leading = 0;
    int16_t just = 6, font = 0;
    zcoord_tag anchor{};
    float width = 0, height = 0;
    zcoord_tag down{0, -1};
    int flags = 0;
    std::vector<zparline> lines;
    // Where the texts were found.
    zitemtree* panel = nullptr;        // colour panel of the lowest level, or none
    int panel_depth = 0;
    std::vector<zparsource> sources;   // in scan order

    zparagraph() = default;
    zparagraph(const zparagraph&) = delete;
    zparagraph& operator=(const zparagraph&) = delete;
    ~zparagraph() { lines_free(); }
    void lines_free()
    {
        for (zparline& l : lines)
            item_free(&l.item);
        lines.clear();
    }
};

bool is_nl(const std::string& s, size_t i)
{
    return i + 4 <= s.size() && s[i] == '{' && (s[i + 1] == 'N' || s[i + 1] == 'n') &&
           (s[i + 2] == 'L' || s[i + 2] == 'l') && s[i + 3] == '}';
}

std::vector<std::string> split_nl(const std::string& s)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (is_nl(s, i)) {
            out.push_back(s.substr(from, i - from));
            from = i + 4;
            i += 3;
        }
    out.push_back(s.substr(from));
    return out;
}

std::string text_of(const zplottext* t)
{
    std::vector<char> bytes(static_cast<size_t>(textblk_length(t->text)) + 1);
    int32_t len = 0;
    textblk_get_len(t->text, bytes.data(), &len);
    return std::string(bytes.data(), static_cast<size_t>(len));
}

zcoord_tag down_of(float angle)
{
    return zcoord_tag{std::sin(angle), -std::cos(angle)};
}

// The anchor the line would have with justification just: half the width per
// column step along the text, half the height per row step across it.
zcoord_tag anchor_for_just(const zplottext* t, int just, const zcoord_tag& down)
{
    const float ux = down.y * -1.0f, uy = down.x;   // along the text
    const float dc = static_cast<float>(just % 3 - t->just % 3) * 0.5f * t->width;
    const float dr = static_cast<float>(just / 3 - t->just / 3) * 0.5f * t->height;
    // a lower row lies further down; rows are top 0 to bottom 2
    return zcoord_tag{t->pos.x + dc * ux + dr * down.x, t->pos.y + dc * uy + dr * down.y};
}

void add_line(zparagraph* p, zitem* item, const std::string& text)
{
    const zplottext* t = item_as_text(item);
    zparline line;
    line.text = text;
    line.item = item;
    if (p->lines.empty()) {
        p->anchor = t->pos;
        p->width = t->width;
        p->height = t->height;
        line.anchor = t->pos;
    } else {
        if (std::fabs(t->angle - p->angle) > ANGLE_TOL)
            p->flags |= FLAG_ANGLE;
        if (std::fabs(t->size - p->size) > SIZE_TOL * p->size)
            p->flags |= FLAG_SIZE;
        if (t->font != p->font)
            p->flags |= FLAG_FONT;
        if (std::fabs(t->slant - p->slant) > ANGLE_TOL)
            p->flags |= FLAG_SLANT;
        if (std::fabs(t->font_ref - p->expansion) > EXPAND_TOL)
            p->flags |= FLAG_EXPAND;
        if (std::fabs(t->expansion - p->wscale) > WSCALE_TOL)
            p->flags |= FLAG_WSCALE;
        if (t->just != p->just)
            p->flags |= FLAG_JUST;
        p->width = std::max(p->width, t->width);
        line.anchor = anchor_for_just(t, p->just, p->down);
    }
    line.along_down = line.anchor.x * p->down.x + line.anchor.y * p->down.y;
    p->lines.push_back(line);
}

void add_text(zdoc_tag* doc, zparagraph* p, const zplottext* t)
{
    if (p->lines.empty()) {
        p->just = t->just;
        p->font = t->font;
        p->expansion = t->font_ref;
        p->wscale = t->expansion;
        p->size = t->size;
        p->angle = t->angle;
        p->slant = t->slant;
        p->down = down_of(t->angle);
        p->leading = DEFAULT_LEADING * t->size;
    }
    std::vector<std::string> pieces = split_nl(text_of(t));
    const zcoord_tag down = down_of(t->angle);
    const float back = static_cast<float>(pieces.size() - 1) * static_cast<float>(t->just / 3) * NL_ROW_SHIFT * t->size;
    for (size_t i = 0; i < pieces.size(); ++i) {
        zitem* copy = item_copy(t);
        copy->link = nullptr;
        zplottext* piece = item_as_text(copy);
        const float along = -back + static_cast<float>(i) * NL_PITCH * t->size;
        piece->pos = zcoord_tag{t->pos.x + along * down.x, t->pos.y + along * down.y};
        if (pieces.size() > 1) {
            textblk_free(&piece->text);
            textblk_new(pieces[i].data(), static_cast<int>(pieces[i].size()), &piece->text);
        }
        plottext_measure(doc, piece);
        add_line(p, copy, pieces[i]);
    }
}

// What a section holds, sub-sections included: whether any text, and whether
// anything else (another kind of item, or a placed design).
struct zparcontent {
    bool texts = false;
    bool others = false;
};

void section_content(zitemtree* section, zparcontent* c)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (e->header != nullptr) {
            if (e->kind == TREE_PLACED)
                c->others = true;
            else
                section_content(e, c);
        } else if (e->item != nullptr) {
            if (e->item->kind == TPLOTTEXT)
                c->texts = true;
            else
                c->others = true;
        }
    }
}

// A section of class 1000 to 1999 is a colour panel of the paragraph only
// when it holds texts and nothing else: a group (GROUP gives class 1000, or
// 1000 + its colour) that also holds lines is no panel, since the rewrite
// replaces a panel's whole content and would drop them. Only a section that
// holds texts gives the paragraph its colour.
bool section_is_panel(zitemtree* section)
{
    zparcontent c;
    section_content(section, &c);
    return c.texts && !c.others;
}

bool section_holds_texts(zitemtree* section)
{
    zparcontent c;
    section_content(section, &c);
    return c.texts;
}

void gather_section(zdoc_tag* doc, zitemtree* section, bool is_section, int depth, zparagraph* p, int* colours_seen)
{
    std::vector<zitemtree*> entries;
    section_entries(section, is_section, &entries);
    for (zitemtree* e : entries) {
        if (e->header != nullptr) {
            int cls = e->header->sclass;
            if (cls >= 1000 && cls < 2000 && (p->panel == nullptr || depth < p->panel_depth) &&
                section_is_panel(e)) {
                p->panel = e;
                p->panel_depth = depth;
            }
            if (cls > 1000 && cls < 2000 && section_holds_texts(e)) {
                if (*colours_seen > 0 && p->colour != cls - 1000)
                    p->flags |= FLAG_COLOURS;
                p->colour = cls - 1000;
                ++*colours_seen;
            }
            gather_section(doc, e, true, depth + 1, p, colours_seen);
        } else if (e->item != nullptr) {
            if (e->item->kind == TPLOTTEXT) {
                p->sources.push_back(zparsource{section, e->item});
                add_text(doc, p, item_as_text(e->item));
            } else {
                p->flags |= FLAG_OTHER;
            }
        }
    }
}

void sort_lines(zparagraph* p)
{
    const size_t n = p->lines.size();
    if (n < 2)
        return;
    std::stable_sort(p->lines.begin(), p->lines.end(),
                     [](const zparline& a, const zparline& b) { return a.along_down < b.along_down; });
    float lo = 0, hi = 0;
    for (size_t i = 1; i < n; ++i) {
        float s = p->lines[i].along_down - p->lines[i - 1].along_down;
        if (i == 1 || s < lo)
            lo = s;
        if (i == 1 || s > hi)
            hi = s;
    }
    if (hi - lo > SPACING_TOL * p->size)
        p->flags |= FLAG_SPACING;
    p->leading = (p->lines.back().along_down - p->lines.front().along_down) / static_cast<float>(n - 1);
}

// The paragraph's anchor: the first line's anchor moved down by the
// justification row times half the paragraph's height between first and
// last line.
void anchor_from_lines(zparagraph* p)
{
    const int n = static_cast<int>(p->lines.size());
    if (n == 0)
        return;
    const float shift = static_cast<float>(p->just / 3) * static_cast<float>(n - 1) * 0.5f * p->leading;
    const zcoord_tag first = p->lines.front().anchor;
    p->anchor = zcoord_tag{first.x + p->down.x * shift, first.y + p->down.y * shift};
}

void store_real(zdoc_tag* doc, const zvarname& base, const char* part, float value)
{
    zvarname m{};
    if (msgcode_ok() && varname_with_part(&base, part, &m))
        var_set_real_packed(doc, &m, true, value);
}

void paragraph_store(zdoc_tag* doc, const zvarname& base, zparagraph* p)
{
    const float unit = doc_unit_factor();
    const int n = static_cast<int>(p->lines.size());
    for (int i = 0; i < n && msgcode_ok(); ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "L%d$", i + 1);
        zvarname m{};
        if (varname_with_part(&base, part, &m))
            var_set_string_packed(doc, &m, true, p->lines[i].text.data(), static_cast<int>(p->lines[i].text.size()));
    }
    if (!msgcode_ok())
        return;
    // The line copies become the display list of a SELection.
    int shown = 0;
    displist_item_count(0, &shown);
    if (n > 0 && shown == 0 && opt_given(KW_SELECTION)) {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (zparline& l : p->lines) {
            item_type_from_number(p->colour, l.item);
            itemlist_append_tail(l.item, &head, &tail);
            l.item = nullptr;
        }
        displist_add_items(head);
    }
    store_real(doc, base, "NLINES", static_cast<float>(n));
    if (n == 0)
        return;
    store_real(doc, base, "COLOR", static_cast<float>(p->colour));
    store_real(doc, base, "SIZE", p->size / unit);
    store_real(doc, base, "ORIENT", p->angle * DEGREES);
    store_real(doc, base, "SLANT", p->slant * DEGREES);
    store_real(doc, base, "EXPAND", p->expansion);
    store_real(doc, base, "WSCALE", p->wscale);
    store_real(doc, base, "LEAD", p->size > 0 ? p->leading / p->size : 0.0f);
    store_real(doc, base, "JUST", static_cast<float>(p->just + 1));
    store_real(doc, base, "TYPE", static_cast<float>(p->font));
    store_real(doc, base, "POSX", p->anchor.x / unit);
    store_real(doc, base, "POSY", p->anchor.y / unit);
    store_real(doc, base, "TEXTW", p->width / unit);
    store_real(doc, base, "TEXTH", (p->height + static_cast<float>(n - 1) * p->leading) / unit);
    store_real(doc, base, "ERROR", static_cast<float>(p->flags));
}

float first_value(int k)
{
    return optval(opt_first_value(k));
}

// STEp, SIZe, ORIent, SLAnt, EXPAND, WSCALE, COLOR, the font options, the
// anchor options and POSition (a point, or a box whose corner or middle
// becomes the anchor by the justification's column).
void paragraph_options(zdoc_tag* doc, zparagraph* p)
{
    const float unit = doc_unit_factor();
    float factor = p->size > 0.0f ? p->leading / p->size : DEFAULT_LEADING;
    if (opt_given(KW_STEP))
        factor = first_value(KW_STEP);
    if (opt_given(KW_SIZE)) {
        const float s = opt_get_length(KW_SIZE, unit);
        if (msgcode_ok() && s < 0.005f)
            msgcode_set("UICZER");
        if (!msgcode_ok())
            return;
        p->size = s;
    }
    p->leading = p->size * factor;
    if (opt_given(KW_ORIENT))
        p->angle = opt_get_angle(KW_ORIENT, 1.0f);
    if (msgcode_ok() && opt_given(KW_SLANT))
        p->slant = opt_get_angle(KW_SLANT, 1.0f);
    if (!msgcode_ok())
        return;
    p->down = down_of(p->angle);
    if (opt_given(KW_EXPAND))
        p->expansion = first_value(KW_EXPAND);
    if (opt_given(KW_WSCALE))
        p->wscale = first_value(KW_WSCALE);
    if (opt_given(KW_COLOR))
        p->colour = opt_get_int(KW_COLOR);
    if (!msgcode_ok())
        return;
    int16_t code = p->font;
    font_style_from_options(doc, &code);
    if (!msgcode_ok())
        return;
    p->font = code;
    opt_get_anchor(&p->just);
    if (!msgcode_ok() || !opt_given(KW_POSITION))
        return;
    if (opt_value_count(KW_POSITION) > 3) {
        zcoord_tag c1{}, c2{};
        opt_get_box(KW_POSITION, unit, false, &c1, &c2);
        const int column = p->just % 3;
        p->anchor = column == 0 ? c1 : column == 2 ? c2 : zcoord_tag{(c1.x + c2.x) / 2.0f, (c1.y + c2.y) / 2.0f};
    } else {
        opt_get_point(KW_POSITION, unit, &p->anchor);
    }
}

// A new text item holding the line's text; paragraph_apply_attrs gives it the
// paragraph's attributes.
zitem* line_item_new(const char* text, int length)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    if (it == nullptr)
        return nullptr;
    zplottext* t = item_as_text(it);
    t->expansion = 1.0f;
    if (length > 0)
        textblk_new(text, length, &t->text);
    return it;
}

void paragraph_apply_attrs(zparagraph* p)
{
    for (zparline& l : p->lines) {
        zplottext* t = item_as_text(l.item);
        l.item->font = p->font;
        l.item->just = p->just;
        t->font_ref = p->expansion;
        t->expansion = p->wscale;
        t->size = p->size;
        t->angle = p->angle;
        t->slant = p->slant;
    }
}

// The words of the lines broken anew to WIDth, or to the width of the
// POSition box along the text. The box's extent along the text is taken,
// not the distance between its corners: the diagonal of a box higher than
// it is wide would break the lines wider than the box they are to fill.
void paragraph_rewrap(zdoc_tag* doc, zparagraph* p)
{
    float width = 0.0f;
    if (opt_given(KW_WIDTH)) {
        width = opt_get_length(KW_WIDTH, doc_unit_factor());
    } else {
        zcoord_tag c1{}, c2{};
        opt_get_box(KW_POSITION, doc_unit_factor(), false, &c1, &c2);
        width = std::fabs((c2.x - c1.x) * -p->down.y + (c2.y - c1.y) * p->down.x);
    }
    if (!msgcode_ok())
        return;
    std::vector<std::string> texts;
    for (const zparline& l : p->lines)
        texts.push_back(l.text);
    std::vector<std::string> broken;
    paragraph_reflow(font_get_by_code(doc, p->font), p->expansion, p->wscale, p->size, width, texts, &broken);
    msgcode_clear();   // a font that cannot be read measures in the built-in font
    p->lines_free();
    for (const std::string& s : broken) {
        zparline l{};
        l.text = s;
        l.item = line_item_new(s.data(), static_cast<int>(s.size()));
        p->lines.push_back(l);
    }
    paragraph_apply_attrs(p);
}

// Reads the paragraph's settings and lines from the record variable; the
// variable access codes end the reading.
void paragraph_from_variable(zdoc_tag* doc, const zvarname& base, zparagraph* p)
{
    const float unit = doc_unit_factor();
    auto real = [&](const char* part) {
        float v = 0.0f;
        zvarname m{};
        if (msgcode_ok() && varname_with_part(&base, part, &m))
            var_get_real_packed(doc, &m, &v);
        return v;
    };
    const float n = real("NLINES");
    if (!msgcode_ok())
        return;
    // The count comes from outside: a whole number of lines that the line
    // numbers can hold, checked before anything loops over it.
    if (!(n >= 1.0f) || n != std::floor(n)) {
        msgcode_set("UIDVAL");
        return;
    }
    const int count = n > static_cast<float>(LINE_END) ? LINE_END : static_cast<int>(n);
    int16_t step = 0;
    line_step_choose(FIRST_LINE, LINE_END, count, 0, &step);
    if (!msgcode_ok())
        return;
    p->colour = static_cast<int>(real("COLOR"));
    p->size = real("SIZE") * unit;
    p->angle = real("ORIENT") * RADIANS;
    p->slant = real("SLANT") * RADIANS;
    p->expansion = real("EXPAND");
    p->wscale = real("WSCALE");
    p->leading = real("LEAD") * p->size;
    p->just = static_cast<int16_t>(real("JUST") - 1.0f);
    p->font = static_cast<int16_t>(real("TYPE"));
    p->anchor = zcoord_tag{real("POSX") * unit, real("POSY") * unit};
    if (!msgcode_ok())
        return;
    if (p->just < 0 || p->just > 8 || p->size < 0.005f) {
        msgcode_set(p->size < 0.005f ? "UICZER" : "UIDVAL");
        return;
    }
    p->down = down_of(p->angle);
    p->lines_free();
    std::vector<char> buf(VAR_TEXT_MAX + 1);
    for (int i = 1; i <= count && msgcode_ok(); ++i) {
        char part[16];
        std::snprintf(part, sizeof part, "L%d$", i);
        zvarname m{};
        if (!varname_with_part(&base, part, &m))
            break;
        int len = 0;
        var_get_string_packed(doc, &m, buf.data(), &len);
        if (!msgcode_ok())
            break;
        len = std::max(0, std::min(len, VAR_TEXT_MAX));
        zparline l{};
        l.text.assign(buf.data(), static_cast<size_t>(len));
        l.item = line_item_new(l.text.data(), len);
        p->lines.push_back(l);
    }
    paragraph_apply_attrs(p);
}

// Takes the entry holding the item out of the section and frees it.
void source_delete(zitemtree* section, const zitem* item)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries)
        if (e->item == item) {
            itemtree_unlink(e);
            itemtree_node_free(&e);
            return;
        }
}

// Puts the lines back: into the colour panel (its content replaced) or into
// a new section "T" at the first text's line; every other text the
// paragraph was read from is removed, so that no line is left twice. The
// texts removed, the panel as it was and the section that receives the lines
// are recorded in the undo step, so that UNDO puts the texts back.
void paragraph_rebuild(zdoc_tag* doc, zview_tag* view, zparagraph* p)
{
    const int n = static_cast<int>(p->lines.size());
    int16_t step = 0;
    line_step_choose(FIRST_LINE, LINE_END, n, 0, &step);
    if (!msgcode_ok())
        return;
    const int cls = p->colour % COLOUR_CLASS_BASE + COLOUR_CLASS_BASE;
    zitemtree* target = p->panel;
    if (target != nullptr) {
        // Texts outside the panel go; the panel's own content is replaced.
        for (const zparsource& s : p->sources) {
            bool inside = false;
            for (const zitemtree* up = s.section; up != nullptr; up = up->parent)
                if (up == target) {
                    inside = true;
                    break;
                }
            if (!inside) {
                change_note_old_section_line(doc, s.section, s.item->line);
                source_delete(s.section, s.item);
            }
        }
        change_note_old_node(doc, target);
        itemtree_clear(target);
        target->left = target->right = nullptr;
        target->header->sclass = static_cast<int16_t>(cls);
    } else {
        zitemtree* home = p->sources.front().section;
        const int16_t line = p->sources.front().item->line;
        zitemref ref{};
        itemref_init(doc, home, &ref);
        char name[section_name_len];
        std::memset(name, ' ', sizeof name);
        name[0] = 'T';
        section_unique_name(1, &ref, name);
        if (!msgcode_ok())
            return;
        for (const zparsource& s : p->sources) {
            change_note_old_section_line(doc, s.section, s.item->line);
            source_delete(s.section, s.item);
        }
        zitem* si = item_new_section();
        std::memcpy(item_as_section(si)->name, name, sizeof name);
        si->line = line;
        si->sclass = static_cast<int16_t>(cls);
        item_as_section(si)->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        target = itemtree_insert_item(doc, &si, home);
        if (target == nullptr)
            return;
    }
    const float shift = static_cast<float>(n - 1) * static_cast<float>(p->just / 3) * 0.5f * p->leading;
    zcoord_tag pos{p->anchor.x - p->down.x * shift, p->anchor.y - p->down.y * shift};
    int line = FIRST_LINE;
    for (zparline& l : p->lines) {
        zitem* it = l.item;
        l.item = nullptr;
        it->line = static_cast<int16_t>(line);
        item_as_text(it)->pos = pos;
        plottext_measure(doc, item_as_text(it));
        itemtree_insert_item(doc, &it, target);
        line += step;
        pos.x += p->down.x * p->leading;
        pos.y += p->down.y * p->leading;
    }
    change_note_new_node(doc, target);
    zitemref done{};
    itemref_init(doc, target, &done);
    displist_refresh_section(&done);
    (void)view;
}

} // namespace

void paragraph_reflow(zfontdata* font, float spacing, float expansion, float size, float width,
                      const std::vector<std::string>& lines, std::vector<std::string>* out)
{
    out->clear();
    const float allowance = 0.53f * size;
    std::string line;
    for (const std::string& src : lines) {
        size_t i = 0;
        while (i < src.size()) {
            while (i < src.size() && static_cast<unsigned char>(src[i]) <= ' ')
                ++i;
            size_t from = i;
            while (i < src.size() && static_cast<unsigned char>(src[i]) > ' ')
                ++i;
            if (i == from)
                break;
            std::string candidate = line.empty() ? src.substr(from, i - from) : line + ' ' + src.substr(from, i - from);
            float w = 0.0f, h = 0.0f;
            text_measure(font, spacing, candidate.data(), static_cast<int>(candidate.size()), &size, &w, &h);
            if (expansion != 1.0f)
                w = (w - allowance) * expansion + allowance;
            if (w > width + 0.005f && !line.empty()) {
                out->push_back(line);
                line = src.substr(from, i - from);
            } else {
                line.swap(candidate);
            }
        }
    }
    if (!line.empty())
        out->push_back(line);
}

void paragraph_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view || !view->cur.section) {
        msgcode_set("UWSCUR");
        return;
    }
    zparagraph p;
    int colours = 0;
    // A current section that is itself a colour panel (or a paragraph's own
    // section) is the paragraph's section.
    const zsection_header* own = view->cur.section->header;
    if (own != nullptr && own->sclass >= COLOUR_CLASS_BASE && own->sclass < 2 * COLOUR_CLASS_BASE) {
        if (section_is_panel(view->cur.section)) {
            p.panel = view->cur.section;
            p.panel_depth = -1;
        }
        if (own->sclass > COLOUR_CLASS_BASE) {
            p.colour = own->sclass - COLOUR_CLASS_BASE;
            colours = 1;
        }
    }
    gather_section(doc, view->cur.section, true, 0, &p, &colours);
    // A colour panel below the view's position is the paragraph's section:
    // the paragraph is the texts of that panel alone, read again from it;
    // texts beside the panel are no lines of it and stay as they are.
    if (p.panel != nullptr && p.panel != view->cur.section) {
        zitemtree* panel = p.panel;
        p.lines_free();
        p.sources.clear();
        p.flags = 0;
        p.colour = 0;
        colours = 0;
        p.panel = panel;
        p.panel_depth = -1;
        if (panel->header->sclass > COLOUR_CLASS_BASE) {
            p.colour = panel->header->sclass - COLOUR_CLASS_BASE;
            colours = 1;
        }
        gather_section(doc, panel, true, 0, &p, &colours);
    }
    if (p.lines.empty()) {
        msgcode_set("UILNEX");
        return;
    }
    sort_lines(&p);
    // The anchor is moved to the justification point for a rewrite too, not
    // only for the record: the rebuild places the lines about the anchor by
    // the justification row, so an unmoved first-line anchor would shift a
    // middle- or bottom-justified paragraph on every rewrite.
    anchor_from_lines(&p);
    const bool store = opt_given(KW_VARIABLE);
    const bool from_variable = !store && opt_given(KW_TEXT);
    zvarname base{};
    if (store || from_variable) {
        if (zstate->stmt_name_count < 1) {
            msgcode_set("UIDMIS");
            return;
        }
        base = zstate->stmt_names[1];
        if (base.kind != VARKIND_RECORD) {
            msgcode_set("UIVTYP");
            return;
        }
    }
    if (store) {
        var_define_packed(doc, &base);
        if (msgcode_is("UIVDEF"))
            msgcode_clear();
        if (msgcode_ok())
            var_record_clear(doc, &base);
        if (msgcode_ok())
            paragraph_store(doc, base, &p);
        return;
    }
    displist_clear();
    if (from_variable) {
        paragraph_from_variable(doc, base, &p);
    } else {
        paragraph_options(doc, &p);
        if (msgcode_ok())
            paragraph_apply_attrs(&p);
        if (msgcode_ok() && (opt_given(KW_WIDTH) || opt_value_count(KW_POSITION) > 3))
            paragraph_rewrap(doc, &p);
    }
    if (msgcode_ok())
        paragraph_rebuild(doc, view, &p);
}
