// PARAGraph: gathers the texts of the view's current section (and of its
// sub-sections) into lines, splits texts at their {NL} marks, orders the lines
// down the page and works out the leading and the paragraph's anchor.
// Differences between the lines are summed into the ERROR member as flags.

#include "kernel/draw/paragraph_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/varname.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/zstate.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr int KW_VARIABLE = 280;

constexpr float DEFAULT_LEADING = 1.3888888f;   // leading of a single line, times the size
constexpr float NL_PITCH = 1.5f;                // pieces of a {NL} text, times the size
constexpr float NL_ROW_SHIFT = 0.75f;
constexpr float ANGLE_TOL = 0.01745329f;
constexpr float SIZE_TOL = 0.01f;               // relative
constexpr float EXPAND_TOL = 0.01f;
constexpr float WSCALE_TOL = 0.005f;
constexpr float SPACING_TOL = 0.01f;            // times the size
constexpr float DEGREES = 57.29578f;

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

void add_line(zparagraph* p, const zplottext* t, const std::string& text)
{
    zparline line;
    line.text = text;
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
        p->down = zcoord_tag{std::sin(t->angle), -std::cos(t->angle)};
        p->leading = DEFAULT_LEADING * t->size;
    }
    std::vector<char> bytes(static_cast<size_t>(textblk_length(t->text)) + 1);
    int32_t len = 0;
    textblk_get_len(t->text, bytes.data(), &len);
    std::vector<std::string> pieces = split_nl(std::string(bytes.data(), static_cast<size_t>(len)));
    const zcoord_tag down{std::sin(t->angle), -std::cos(t->angle)};
    const float back = static_cast<float>(pieces.size() - 1) * static_cast<float>(t->just / 3) * NL_ROW_SHIFT * t->size;
    for (size_t i = 0; i < pieces.size(); ++i) {
        zplottext piece = *t;
        const float along = -back + static_cast<float>(i) * NL_PITCH * t->size;
        piece.pos = zcoord_tag{t->pos.x + along * down.x, t->pos.y + along * down.y};
        piece.text = nullptr;
        piece.text2 = nullptr;
        piece.text3 = nullptr;
        textblk_new(pieces[i].data(), static_cast<int>(pieces[i].size()), &piece.text);
        plottext_measure(doc, &piece);
        textblk_free(&piece.text);
        add_line(p, &piece, pieces[i]);
    }
}

void gather_section(zdoc_tag* doc, zitemtree* section, bool is_section, zparagraph* p, int* colours_seen)
{
    std::vector<zitemtree*> entries;
    section_entries(section, is_section, &entries);
    for (zitemtree* e : entries) {
        if (e->header != nullptr) {
            int cls = e->header->sclass;
            if (cls > 1000 && cls < 2000) {
                if (*colours_seen > 0 && p->colour != cls - 1000)
                    p->flags |= FLAG_COLOURS;
                p->colour = cls - 1000;
                ++*colours_seen;
            }
            gather_section(doc, e, true, p, colours_seen);
        } else if (e->item != nullptr) {
            if (e->item->kind == TPLOTTEXT)
                add_text(doc, p, item_as_text(e->item));
            else
                p->flags |= FLAG_OTHER;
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
    store_real(doc, base, "NLINES", static_cast<float>(n));
    if (n == 0)
        return;
    const float shift = static_cast<float>(p->just / 3) * static_cast<float>(n - 1) * 0.5f * p->leading;
    const zcoord_tag first = p->lines.front().anchor;
    p->anchor = zcoord_tag{first.x + p->down.x * shift, first.y + p->down.y * shift};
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
    gather_section(doc, view->cur.section, true, &p, &colours);
    if (p.lines.empty()) {
        msgcode_set("UILNEX");
        return;
    }
    sort_lines(&p);
    if (!opt_given(KW_VARIABLE)) {
        // Rewriting the paragraph is not built yet.
        msgcode_set("UICSYS");
        return;
    }
    if (zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    const zvarname base = zstate->stmt_names[1];
    if (base.kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return;
    }
    var_define_packed(doc, &base);
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
    if (msgcode_ok())
        var_record_clear(doc, &base);
    if (msgcode_ok())
        paragraph_store(doc, base, &p);
}
