// Loaded fonts: the process-wide list, the loading of stroke-font files and
// TrueType faces, the outline cache, the advance and width measures that
// text layout uses, and the metrics measured once on a font's own outlines.

#include "kernel/ruletypes/font_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/curve_convert.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/path_area.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/ttf_outline.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace {

zfontdata* font_data_list = nullptr;

// Font files that were not found during the command that runs: a design whose
// texts name a font that is not installed would otherwise search the font
// folders again for every text one command measures (an open of the design,
// a listing). A refused font is not kept, so the next command looks for the
// file again and loads it once it has been installed.
std::vector<std::string> missing_font_files;
unsigned long missing_font_files_command = 0;

bool font_file_missing(const char* normalised)
{
    if (missing_font_files_command != command_dispatch_count()) {
        missing_font_files.clear();
        missing_font_files_command = command_dispatch_count();
    }
    for (const std::string& m : missing_font_files)
        if (m == normalised)
            return true;
    return false;
}

constexpr float GROUP_TOLERANCE = 0.254f;   // closing gap of an outline loop
constexpr int TEXT_WIDTH_MAX = 4095;         // characters measured by one TrueType call

void copy_bounded(char* out, size_t cap, const char* in)
{
    std::snprintf(out, cap, "%s", in ? in : "");
}

bool starts_ttf(const char* name)
{
    return std::strncmp(name, "TTF", 3) == 0;
}

// A scratch document for reading a font file; freed without touching the
// loaded fonts (freeing a document through doc_free drops them all).
zdoc_tag* scratch_doc_new()
{
    return doc_new();
}

void scratch_doc_free(zdoc_tag* doc)
{
    doc_release_contents(doc);
    delete doc;
}

// Reads the font file's variables into the scratch document; "UFANEX" when
// no file hooks are installed.
void stroke_font_variables_read(zdoc_tag* scratch, const char* normalised)
{
    if (ruletype_file_hooks.font_variables_read == nullptr) {
        msgcode_set("UFANEX");
        setfilenamerr(normalised);
        return;
    }
    ruletype_file_hooks.font_variables_read(scratch, normalised);
}

// The decimal number after the first letter of a variable name; false when
// the name has no digit or a character that is not one (or too many).
bool name_number(const char* name, int len, int* n)
{
    if (len < 2 || len > 8)
        return false;
    int v = 0;
    for (int i = 1; i < len; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        v = v * 10 + (name[i] - '0');
    }
    *n = v;
    return true;
}

// Applies one top-level real variable of a font file to the font.
void font_variable_apply(zfontdata* font, int* kerns, const char* name, int len, float value)
{
    int n = 0;
    switch (name[0]) {
    case 'E':
        if (len == 2 && name[1] == 'M')
            font->em = value;
        return;
    case 'F':
        if (len == 5 && std::memcmp(name, "FSIZE", 5) == 0)
            font->fsize = value;
        return;
    case 'K': {
        if (!name_number(name, len, &n))
            return;
        int first = n / 256, second = n % 256;
        if (first < FONT_FIRST_CODE || first > 255 || second < FONT_FIRST_CODE || *kerns >= FONT_KERN_PAIRS)
            return;
        // A kerning value that is no number has no integer part to store: the
        // variable is ignored like one whose codes are out of range (a damaged
        // font file must not put an undefined value into the table).
        if (std::isnan(value))
            return;
        double k = std::trunc(static_cast<double>(value) + 0.5);
        if (k > INT16_MAX) k = INT16_MAX;
        if (k < INT16_MIN) k = INT16_MIN;
        font->kern_pairs[*kerns] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
        font->kern_values[*kerns] = static_cast<int16_t>(k);
        ++*kerns;
        return;
    }
    case 'W':
    case 'X':
    case 'Y': {
        if (!name_number(name, len, &n) || n < FONT_FIRST_CODE || n > 255)
            return;
        std::array<float, FONT_CODES>& table = name[0] == 'W' ? font->w : name[0] == 'X' ? font->x : font->y;
        table[n - FONT_FIRST_CODE] = value;
        return;
    }
    default:
        return;
    }
}

// Reads the font file's top-level real variables into the font.
void stroke_font_read(zfontdata* font, const char* normalised)
{
    zdoc_tag* tmp = scratch_doc_new();
    stroke_font_variables_read(tmp, normalised);
    if (msgcode_ok()) {
        int kerns = 0;
        for (zvarindex* b = tmp->vars.root; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count && i < VARINDEX_ENTRIES; ++i) {
                int32_t key = -std::abs(b->keys[i]);
                if (varname_part_kind(key) != VARKIND_REAL)
                    continue;
                char name[64];
                int end = 0;
                varname_part_format(key, 1, &end, name);
                if (end < 1 || end > 48)
                    continue;
                name[end] = '\0';
                float value = var_slot_get(tmp, b->slots[i]).real;
                font_variable_apply(font, &kerns, name, end, value);
            }
        }
    }
    scratch_doc_free(tmp);
}

}  // namespace

zfontdata* font_data_new()
{
    zfontdata* f = new zfontdata{};
    f->fsize = FONT_FSIZE_DEFAULT;
    f->em = FONT_EM_DEFAULT;
    f->frac_left = 0.3f;
    f->frac_right = 0.35f;
    f->digit_ratio = 0.15f;
    f->weight = 100.0f;
    return f;
}

void font_data_list_free(zfontdata* list)
{
    while (list != nullptr) {
        zfontdata* next = list->next;
        for (zitem*& o : list->outlines)
            itemlist_free(&o);
        delete list;
        list = next;
    }
}

void font_data_release_all()
{
    missing_font_files.clear();
    zfontdata* list = font_data_list;
    font_data_list = nullptr;
    font_data_list_free(list);
}

zfontdata* font_data_list_head()
{
    return font_data_list;
}

void font_data_codes_clear()
{
    for (zfontdata* f = font_data_list; f != nullptr; f = f->next)
        f->code = 0;
}

zfontdata* font_data_load(const char* file_name, const char* face_name)
{
    // Names as the font record holds them, so that a name longer than its
    // field still finds the font loaded under it.
    char file[FONT_FILE_NAME_LEN];
    char face[FONT_FACE_NAME_LEN];
    copy_bounded(file, sizeof file, file_name);
    copy_bounded(face, sizeof face, face_name);
    for (zfontdata* f = font_data_list; f != nullptr; f = f->next) {
        if (std::strcmp(f->file_name.data(), file) != 0)
            continue;
        if (f->truetype && std::strcmp(f->face_name.data(), face) != 0)
            continue;
        return f;
    }

    bool truetype = starts_ttf(file);
    int style = 0;
    char normalised[io_path_max] = {};
    if (truetype) {
        style = ttf_style_code(file, face);
        if (style < 1)
            msgcode_set("UFANEX");
    } else {
        strfilename(file, 0, normalised);
        if (static_cast<unsigned char>(file[0]) < '!' || font_file_missing(normalised)) {
            msgcode_set("UFANEX");
            setfilenamerr(normalised);
        }
    }

    zfontdata* font = nullptr;
    if (msgcode_ok()) {
        font = font_data_new();
        copy_bounded(font->file_name.data(), font->file_name.size(), file);
        copy_bounded(font->face_name.data(), font->face_name.size(), face);
        font->truetype = truetype ? 1 : 0;
        font->style = style;
        if (truetype) {
            font->fsize = FONT_FSIZE_TRUETYPE;
            // Every code gets the width of a digit.
            float w = ttf_pair_advance(face, style, FONT_FSIZE_TRUETYPE, "5", "|");
            font->w.fill(w);
        } else {
            stroke_font_read(font, normalised);
            if (msgcode_is("UFANEX") && missing_font_files.size() < 64)
                missing_font_files.emplace_back(normalised);
        }
        // Besides a size or em of 0 or less, one that is no finite number is
        // refused too: every width and kerning value is divided by it, so a
        // damaged file would give texts widths that are no numbers.
        if (msgcode_ok() && (font->fsize <= 0.0f || font->em <= 0.0f || !std::isfinite(font->fsize) ||
                             !std::isfinite(font->em)))
            msgcode_set("UIVUND");
    }
    if (!msgcode_ok()) {
        font_data_list_free(font);
        font = nullptr;
    } else {
        zfontdata** at = &font_data_list;
        while (*at != nullptr)
            at = &(*at)->next;
        *at = font;
    }
    msgcode_clear();
    return font;
}

// ---- Outlines

namespace {

// A TrueType outline in its groups: with two or more loop groups (an outer
// loop with the holes inside it) each group is a sub-section "P<n>" of the
// section "P1"; otherwise the items lie in "P1" directly.
zitem* section_open(const char* name, int16_t cls, int16_t stroke)
{
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    std::memset(si->name, ' ', section_name_len);
    std::memcpy(si->name, name, std::strlen(name));
    si->sclass = cls;
    si->stroke = stroke;
    si->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    return s;
}

zitem* section_close()
{
    zitem* n = nullptr;
    item_new(&n, TNULL);
    return n;
}

zcoord_tag item_start(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->start : item_as_line(it)->seg.start;
}
zcoord_tag item_end(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->end : item_as_line(it)->seg.end;
}

bool near(zcoord_tag a, zcoord_tag b, float tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

// One closed loop of the outline: its items (in line order), a polygon of
// its points for the containment test, and its nesting depth.
struct zglyphloop {
    zitem* items = nullptr;
    zitem* tail = nullptr;
    std::vector<zcoord_tag> poly;
    int depth = 0;
    int parent = -1;
    double area = 0.0;
};

void loop_points_add(const zitem* it, std::vector<zcoord_tag>* poly)
{
    if (it->kind == TBEZIER) {
        const zbezier* b = item_as_bezier(it);
        for (int i = 1; i <= 8; ++i) {
            double t = i / 8.0, u = 1.0 - t;
            double x = u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
                       t * t * t * b->end.x;
            double y = u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
                       t * t * t * b->end.y;
            poly->push_back({static_cast<float>(x), static_cast<float>(y)});
        }
    } else {
        poly->push_back(item_as_line(it)->seg.end);
    }
}

bool poly_contains(const std::vector<zcoord_tag>& poly, zcoord_tag p)
{
    bool in = false;
    size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const zcoord_tag& a = poly[i];
        const zcoord_tag& b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Groups the outline's items (consumed) into the P sections.
zitem* glyph_outline_group(zitem* items)
{
    // Closed loops: consecutive items that join within the tolerance, a loop
    // ending where its end meets its start.
    std::vector<zglyphloop> loops;
    zitem* loose = nullptr;
    zitem* loose_tail = nullptr;
    while (items != nullptr) {
        zglyphloop loop;
        zcoord_tag start = item_start(items);
        loop.poly.push_back(start);
        bool closed = false;
        while (items != nullptr) {
            zitem* it = items;
            if (loop.items != nullptr && !near(item_end(loop.tail), item_start(it), GROUP_TOLERANCE))
                break;
            items = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &loop.items, &loop.tail);
            loop_points_add(it, &loop.poly);
            if (near(item_end(it), start, GROUP_TOLERANCE)) {
                closed = true;
                break;
            }
        }
        if (closed && loop.poly.size() >= 3) {
            loop.area = path_signed_area(loop.items);
            loops.push_back(std::move(loop));
        } else {
            itemlist_join_tail(loop.items, &loose, &loose_tail);
        }
    }
    // Nesting: the depth of a loop is the number of loops around it; an
    // outer loop (even depth) starts a group that holds its direct holes.
    for (size_t i = 0; i < loops.size(); ++i) {
        double best = 0.0;
        for (size_t j = 0; j < loops.size(); ++j) {
            if (i == j || std::fabs(loops[j].area) <= std::fabs(loops[i].area))
                continue;
            if (!poly_contains(loops[j].poly, loops[i].poly.front()))
                continue;
            ++loops[i].depth;
            if (loops[i].parent < 0 || std::fabs(loops[j].area) < best) {
                loops[i].parent = static_cast<int>(j);
                best = std::fabs(loops[j].area);
            }
        }
    }
    int groups = 0;
    for (const zglyphloop& l : loops)
        if (l.depth % 2 == 0)
            ++groups;

    zitem* head = nullptr;
    zitem* tail = nullptr;
    itemlist_append_tail(section_open("P1", 1000, 10), &head, &tail);
    if (groups < 2) {
        for (zglyphloop& l : loops)
            itemlist_join_tail(l.items, &head, &tail);
        itemlist_join_tail(loose, &head, &tail);
    } else {
        int n = 0;
        for (size_t i = 0; i < loops.size(); ++i) {
            if (loops[i].depth % 2 != 0)
                continue;
            char name[16];
            std::snprintf(name, sizeof name, "P%d", ++n);
            itemlist_append_tail(section_open(name, 1000, 20), &head, &tail);
            itemlist_join_tail(loops[i].items, &head, &tail);
            loops[i].items = nullptr;
            for (size_t j = 0; j < loops.size(); ++j) {
                if (loops[j].depth % 2 != 0 && loops[j].parent == static_cast<int>(i)) {
                    itemlist_join_tail(loops[j].items, &head, &tail);
                    loops[j].items = nullptr;
                }
            }
            if (n == 1)
                itemlist_join_tail(loose, &head, &tail), loose = nullptr;
            itemlist_append_tail(section_close(), &head, &tail);
        }
        // Holes without an outer loop of even depth stay in the last group's place.
        for (zglyphloop& l : loops)
            itemlist_join_tail(l.items, &head, &tail);
    }
    itemlist_append_tail(section_close(), &head, &tail);
    return head;
}

zitem* truetype_outline(zfontdata* font, int code)
{
    zitem* items = nullptr;
    ttf_char_outline(font->face_name.data(), font->style, code, &items);
    if (items == nullptr)
        return nullptr;
    return glyph_outline_group(items);
}

}  // namespace

namespace {

// Reads the outline; false when the file could not be read now (another
// workspace file is open), so that nothing is cached.
bool outline_read(int code, zfontdata* font, zitem** out)
{
    *out = nullptr;
    if (font == nullptr || font->truetype)
        return true;
    // The workspace reader has one cursor: while another workspace file is
    // open (a restore replaying its commands) a font file is not read now.
    if (ruletype_workspace_busy())
        return false;
    char normalised[io_path_max] = {};
    strfilename(font->file_name.data(), 0, normalised);
    if (ruletype_file_hooks.font_section_read != nullptr) {
        zdoc_tag* tmp = scratch_doc_new();
        zitem* head = nullptr;
        ruletype_file_hooks.font_section_read(tmp, normalised, code, &head);
        if (head != nullptr) {
            zsectitem* s = item_as_section(head);
            s->sclass = 1001;
            s->stroke = 10;
            *out = head;
        }
        scratch_doc_free(tmp);
    }
    msgcode_clear();
    return true;
}

}  // namespace

void glyph_outline_read(int code, zfontdata* font, zitem** out)
{
    outline_read(code, font, out);
}

void glyph_outline_get(const char* text, zfontdata* font, zitem** out, bool* owned)
{
    *out = nullptr;
    if (owned != nullptr)
        *owned = false;
    if (font == nullptr || text == nullptr || text[0] == '\0')
        return;
    auto c = static_cast<unsigned char>(text[0]);
    if (IsDBCSLeadByte(c) && text[1] != '\0') {
        if (font->truetype) {
            int code = c * 256 + static_cast<unsigned char>(text[1]);
            *out = truetype_outline(font, code);
            if (owned != nullptr)
                *owned = true;
            else
                itemlist_free(out);   // nobody would free it
            return;
        }
        c = '*';
    }
    glyph_outline_of_char(c, font, out);
}

void glyph_outline_of_char(unsigned char c, zfontdata* font, zitem** out)
{
    *out = nullptr;
    if (font == nullptr || c < FONT_FIRST_CODE)
        return;
    int i = c - FONT_FIRST_CODE;
    if (font->outline_cached[i]) {
        *out = font->outlines[i];
        return;
    }
    zitem* list = nullptr;
    if (font->truetype)
        list = truetype_outline(font, c);
    else if (!outline_read(c, font, &list))
        return;
    font->outlines[i] = list;
    font->outline_cached[i] = 1;
    *out = list;
}

// ---- Measures

namespace {

unsigned char first_code(const char* text)
{
    auto c = static_cast<unsigned char>(text != nullptr ? text[0] : 0);
    return IsDBCSLeadByte(c) ? static_cast<unsigned char>('*') : c;
}

float width_of(const zfontdata* font, unsigned char c)
{
    float w = c >= FONT_FIRST_CODE ? font->w[c - FONT_FIRST_CODE] : 0.0f;
    if (c < FONT_FIRST_CODE || w <= 0.0f)
        w = font->w[0];
    return w;
}

}  // namespace

float char_pair_advance(zfontdata* font, const char* first, const char* second, float size)
{
    if (font == nullptr)
        return size;
    if (font->truetype)
        return ttf_pair_advance(font->face_name.data(), font->style, size, first, second);
    unsigned char a = first_code(first);
    unsigned char b = first_code(second);
    float w = width_of(font, a);
    for (int i = 0; i < FONT_KERN_PAIRS && font->kern_pairs[i][1] != 0; ++i) {
        if (font->kern_pairs[i][0] == a && font->kern_pairs[i][1] == b)
            return (font->kern_values[i] * font->em / 200.0f + w) * size / font->fsize;
    }
    return w * size / font->fsize;
}

float text_range_width(zfontdata* font, float spacing, const char* text, int start, int end, float size)
{
    int n = end - start;
    if (n < 1 || text == nullptr || start < 0)
        return 0.0f;
    if (font == nullptr)
        return static_cast<float>(n) * size;
    if (font->truetype) {
        if (n > TEXT_WIDTH_MAX)
            n = TEXT_WIDTH_MAX;
        return ttf_text_width(font->face_name.data(), font->style, spacing, size, text + start, n);
    }
    auto last = static_cast<unsigned char>(text[end - 1]);
    float w = (last < FONT_FIRST_CODE ? font->w[0] : font->w[last - FONT_FIRST_CODE]) * size / font->fsize;
    for (int i = start; i < end - 1; ++i) {
        char a[2] = {text[i], '\0'};
        char b[2] = {text[i + 1], '\0'};
        w += char_pair_advance(font, a, b, size);
    }
    if (spacing != 0.0f)
        w += static_cast<float>(n - 1) * spacing * size;
    return w;
}

// ---- Derived metrics

void glyph_stroke_angle(const zitem* outline, float* angle)
{
    *angle = 0.0f;
    if (outline == nullptr)
        return;
    zitem* copy = itemlist_copy(outline);
    itemlist_beziers_to_arcs(current_doc_get(), &copy);
    double best = -1.0;
    for (const zitem* it = copy; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        double weight = s.length;
        if (s.radius < 0.0f || std::fabs(s.sweep) < 0.2f)
            weight *= 2.5;
        double dx = s.end.x - s.start.x;
        double dy = s.end.y - s.start.y;
        if (3.0 * std::fabs(dy) > std::fabs(dx) && weight > best) {
            best = weight;
            *angle = static_cast<float>(std::atan(dx / dy));
        }
    }
    itemlist_free(&copy);
}

bool glyph_width_at_height(const zitem* outline, float fraction, float box[4], float* left, float* right)
{
    *left = 1e10f;
    *right = -1e10f;
    zsize_tag ext;
    extent_init(&ext);
    for (const zitem* it = outline; it != nullptr; it = it->link) {
        zsize_tag e;
        if (it->kind == TLINE)
            seg_extent(&item_as_line(it)->seg, &e);
        else if (it->kind == TBEZIER)
            bezier_extent(item_as_bezier(it), &e);
        else
            continue;
        extent_union(&e, &ext);
    }
    if (extent_is_empty(&ext))
        return false;
    box[0] = ext.xmin;
    box[1] = ext.ymin;
    box[2] = ext.xmax;
    box[3] = ext.ymax;
    float y = ext.ymin + fraction * (ext.ymax - ext.ymin);
    zitem* probe = nullptr;
    item_new(&probe, TLINE);
    zgeomline_tag& s = item_as_line(probe)->seg;
    s.start = {ext.xmin, y};
    s.end = {ext.xmax, y};
    s.radius = -1.0f;
    s.length = ext.xmax - ext.xmin;
    bool hit = false;
    for (const zitem* it = outline; it != nullptr; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        int16_t count = 0;
        zisectresult res[isect_result_max];
        item_intersect(probe, it, &count, res);
        for (int i = 0; i < count; ++i) {
            hit = true;
            if (res[i].x < *left) *left = res[i].x;
            if (res[i].x > *right) *right = res[i].x;
        }
    }
    item_free(&probe);
    return hit;
}

void font_slant_measure(zfontdata* font)
{
    if (font == nullptr || font->slant_measured)
        return;
    zitem* outline = nullptr;
    glyph_outline_of_char('[', font, &outline);
    float angle = 0.0f;
    glyph_stroke_angle(outline, &angle);
    font->slant = angle;
    font->slant_measured = 1;
    if (outline != nullptr) {
        double area = path_signed_area(outline);
        double v = 15.0 - 30.0 * area / (static_cast<double>(font->fsize) * font->fsize);
        font->weight = static_cast<float>(v * v);
    }
}

namespace {

// Adds the box of the character's lines and beziers, unslanted and moved so
// that its reference point lies at the origin.
void glyph_box_add_impl(unsigned char c, zfontdata* font, double t, zsize_tag* box)
{
    zitem* outline = nullptr;
    glyph_outline_of_char(c, font, &outline);
    int i = c - FONT_FIRST_CODE;
    double mx = t * font->y[i] - font->x[i];
    double my = -font->y[i];
    auto map = [&](zcoord_tag p) {
        return zcoord_tag{static_cast<float>(p.x - t * p.y + mx), static_cast<float>(p.y + my)};
    };
    for (const zitem* it = outline; it != nullptr; it = it->link) {
        zsize_tag e;
        if (it->kind == TBEZIER) {
            zbezier b = *item_as_bezier(it);
            b.start = map(b.start);
            b.control1 = map(b.control1);
            b.control2 = map(b.control2);
            b.end = map(b.end);
            bezier_extent(&b, &e);
        } else if (it->kind == TLINE) {
            zgeomline_tag s = item_as_line(it)->seg;
            s.start = map(s.start);
            s.end = map(s.end);
            if (s.radius >= 0.0f && std::fabs(s.sweep) > 0.0f) {
                // The arc keeps its sweep; its centre follows from the new ends.
                double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
                double chord = std::sqrt(dx * dx + dy * dy);
                double half = std::fabs(s.sweep) / 2.0;
                if (chord > 0.0 && std::sin(half) > 1e-9) {
                    double r = chord / (2.0 * std::sin(half));
                    double h = r * std::cos(half);
                    double sign = s.sweep > 0.0f ? 1.0 : -1.0;
                    s.radius = static_cast<float>(r);
                    s.centre = {static_cast<float>((s.start.x + s.end.x) / 2.0 - sign * h * dy / chord),
                                static_cast<float>((s.start.y + s.end.y) / 2.0 + sign * h * dx / chord)};
                } else {
                    s.radius = -1.0f;
                }
            }
            seg_extent(&s, &e);
        } else {
            continue;
        }
        extent_union(&e, box);
    }
}

}  // namespace

void font_metrics_measure(zfontdata* font)
{
    if (font == nullptr || font->metrics_measured)
        return;
    font_slant_measure(font);
    double t = font->slant != 0.0f ? std::tan(static_cast<double>(font->slant)) : 0.0;
    zitem* slash = nullptr;
    glyph_outline_of_char('/', font, &slash);
    float g = 0.0f;
    glyph_stroke_angle(slash, &g);
    float bar = 0.3f - g + font->slant;
    font->bar_angle = bar > 0.0f ? bar : 0.0f;
    float box[4];
    float left = 0.0f, right = 0.0f;
    // Without an outline of "/" (or a crossing) the fraction bar keeps its defaults.
    if (glyph_width_at_height(slash, 0.5f, box, &left, &right)) {
        double f = 0.96 * std::tan(static_cast<double>(font->bar_angle)) - 0.5 * t;
        float xs = font->x['/' - FONT_FIRST_CODE];
        font->frac_left = static_cast<float>((left - xs) / font->fsize + f);
        font->frac_right = static_cast<float>((right - xs) / font->fsize + f);
    }
    zsize_tag digits;
    extent_init(&digits);
    glyph_box_add_impl('5', font, t, &digits);
    glyph_box_add_impl('6', font, t, &digits);
    float w6 = font->w['6' - FONT_FIRST_CODE];
    // A font without the digits (or without the width of "6") keeps the default ratio.
    if (!extent_is_empty(&digits) && w6 > 0.0f)
        font->digit_ratio = 1.0f - (digits.xmax - digits.xmin) / w6;
    font->metrics_measured = 1;
}
