// ASHL import of text blocks, balloons, tolerance frames, hatches and
// ellipses: text items with the drawing's fonts mapped through the tuning,
// labelled leaders, hatch sections with their outline and generated lines,
// and ellipses approximated by arcs with their bridges spread along them.

#include "kernel/readers/ashl_annotations.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/section_region.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/draw/labels.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/readers/ashl_import.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// The limit counts the joining "{NL}" marks as well as the runs' own characters.
constexpr int TEXT_MAX = 4094;      // joined runs of one text block
constexpr int FONT_NAME_MAX = 199;  // font names of character styles
constexpr double PI = 3.14159265358979323846;

// Only the first style entry of the run is looked at. The type tag is checked before the downcast,
// so an entry of another kind gives null, just like a run without styles.
const vtlStyle* char_style_of(const vtlTextRun* run)
{
    if (run == nullptr || run->runStyleCount <= 0 || run->runStyles == nullptr)
        return nullptr;
    const vtlObject* s = run->runStyles[0].style;
    return s != nullptr && s->type == VTL_STYLE ? static_cast<const vtlStyle*>(s) : nullptr;
}

// Builds a text item with expansion 1. Size, expansion and text must be set before the measuring
// call, which gets nothing but the font and the item. `code` is stored beside the measuring font
// and has to belong to it, which is why the font functions below return the two together.
zitem* text_item_new(zdoc_tag* doc, const std::string& text, int line, int16_t just, float size, float angle,
                     const zcoord_tag& pos, zfontdata* font, int16_t code)
{
    (void)doc;
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* p = item_as_text(it);
    p->line = static_cast<int16_t>(line);
    p->font = code;
    p->just = just;
    p->size = size;
    p->angle = angle;
    p->pos = pos;
    p->expansion = 1.0f;
    textblk_new(text.data(), static_cast<int>(text.size()), &p->text);
    plottext_measure_font(font, p);
    return it;
}

// The text of the first run of a text object.
const char* first_run_text(const vtlObject* object)
{
    // The result points into the text object and is not a copy, so it is valid only as long as
    // that object. An empty run gives an empty string, not null.
    if (object == nullptr || object->type != VTL_TEXTED)
        return nullptr;
    const vtlTextRun* run = static_cast<const vtlTextObj*>(object)->runs;
    return run != nullptr ? run->text : nullptr;
}

// Font of balloons and tolerance frames: the tuning's named font in "TTF R".
zfontdata* gdt_font(const zashltuning* t, zdoc_tag* doc, int16_t* code)
{
    // Without a tuning, a font name or a document there is nothing to look up, and the document's
    // current font is used instead.
    if (t != nullptr && t->gdt_font[0] != '\0' && doc != nullptr) {
        zfontentry* e = nullptr;
        font_find_or_add(doc, "TTF R", t->gdt_font, &e);
        msgcode_clear();
        if (e != nullptr && e->data != nullptr) {
            *code = e->code;
            return e->data;
        }
    }
    *code = 0;
    // With no document at all the font is null and the code 0, so callers must be prepared to pass
    // a null font on to the text item.
    zfontdata* data = doc != nullptr ? font_current_data(doc, code) : nullptr;
    if (doc == nullptr)
        *code = 0;
    return data;
}

}  // namespace

// `key` needs room for 8 characters. The longest result, "TTF BI", takes 7 with its terminator.
void ttf_style_key(bool bold, bool italic, char* key)
{
    std::snprintf(key, 8, "TTF %s", bold && italic ? "BI" : bold ? "B" : italic ? "I" : "R");
}

// Reads the style that applies to the whole run. On false none of the outputs is written, so the
// caller must preset them, as ashl_text does. The height comes back in drawing units, without the
// mm factor or any matrix scale. `font_name` must hold FONT_NAME_MAX + 1 characters.
bool ashl_run_char_style(const vtlTextRun* run, float* height, char* font_name, bool* bold, bool* italic)
{
    const vtlStyle* s = char_style_of(run);
    if (s == nullptr)
        return false;
    *height = s->charHeight;
    font_name[0] = '\0';
    if (s->fontName != nullptr) {
        std::strncpy(font_name, s->fontName, FONT_NAME_MAX);
        // strncpy writes no terminator when the name has 199 or more characters, so the last place
        // is set by hand.
        font_name[FONT_NAME_MAX] = '\0';
    }
    *bold = (s->charS1 & 1) != 0;
    *italic = (s->charS1 & 2) != 0;
    return true;
}

// Looks the face up under the key for its bold and italic flags, after the tuning's font map has
// had a chance to rename it. An empty mapping keeps the drawing's own name. When there is no name
// or no font data is found, the document's current font is returned and the bold and italic flags
// have no effect.
zfontdata* ashl_font(const zashltuning* t, zdoc_tag* doc, const char* name, bool bold, bool italic,
                     int16_t* code)
{
    if (name != nullptr && name[0] != '\0' && doc != nullptr) {
        std::string face(name);
        if (ashl_tuning_hooks.font_map != nullptr && t != nullptr) {
            const char* mapped = ashl_tuning_hooks.font_map(t, name);
            if (mapped != nullptr && mapped[0] != '\0')
                face = mapped;
        }
        char key[8];
        ttf_style_key(bold, italic, key);
        zfontentry* e = nullptr;
        font_find_or_add(doc, key, face.c_str(), &e);
        // The message code is cleared whether or not the lookup succeeded, because a missing font
        // is an expected case answered by the fallback below.
        msgcode_clear();
        if (e != nullptr && e->data != nullptr) {
            *code = e->code;
            return e->data;
        }
    }
    *code = 0;
    zfontdata* data = doc != nullptr ? font_current_data(doc, code) : nullptr;
    if (doc == nullptr)
        *code = 0;
    return data;
}

// Turns a text block into one text item: angle and scale come from the matrix, the runs are joined
// into one string, and size and font follow the first run alone. Null when the object is no text
// block or its runs hold no text.
zitem* ashl_text(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, int line, double mm)
{
    if (object == nullptr || object->type != VTL_TEXTED)
        return nullptr;
    const vtlTextObj* o = static_cast<const vtlTextObj*>(object);
    const double* m = o->matrix;
    const double ax = m[0], ay = m[1], bx = m[4], by = m[5];
    float len = 0.0f, angle = 0.0f;
    vec_polar(ax, ay, &len, &angle);
    // A negative determinant means the matrix mirrors. The angle is then reflected so that the
    // text stays readable: axes (-1, 0) and (0, 1) have determinant -1 and angle pi, which becomes
    // pi - pi = 0.
    if (ax * by - bx * ay < 0.0)
        angle = static_cast<float>(PI - angle);
    angle = angle_norm_pi(angle);
    // This transform serves only to obtain the scale `s`. Its shift is left at zero because the
    // position is read separately from m[12] and m[13].
    const ztransform_tag xf{0.0f, 0.0f, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(bx),
                            static_cast<float>(by)};
    const double s = xform_scale(&xf);

    const double left = m[12] * mm, right = left + o->textA * mm * s, middle = (left + right) / 2.0;
    const double top = m[13] * mm;
    // These fallback margins are used as they stand, while margins from a default style are
    // multiplied by mm and the matrix scale.
    double mtop = 2.0, mleft = 2.0, mright = 2.0;
    if (o->defaultStyle != nullptr && o->defaultStyle->type == VTL_STYLE) {
        const vtlStyle* ds = static_cast<const vtlStyle*>(o->defaultStyle);
        mtop = ds->values[0] * mm * s;
        mleft = ds->values[2] * mm * s;
        mright = ds->values[3] * mm * s;
    }
    std::string text;
    for (const vtlTextRun* r = o->runs; r != nullptr; r = r->next) {
        if (r->text == nullptr || r->text[0] == '\0')
            continue;
        // The 4 is the length of "{NL}", which is put only between runs: "AB" and "CD" become
        // "AB{NL}CD", 8 characters.
        const size_t add = std::strlen(r->text) + (text.empty() ? 0 : 4);
        // A run that would pass the limit is left out whole, never cut. The loop goes on, so a
        // shorter run after it can still be added.
        if (text.size() + add > static_cast<size_t>(TEXT_MAX))
            continue;
        if (!text.empty())
            text += "{NL}";
        text += r->text;
    }
    if (text.empty())
        return nullptr;
    // This size stays in force when the first run has no character style; the empty font name then
    // leads ashl_font to the document's current font.
    float size = 4.572f;
    char font_name[FONT_NAME_MAX + 1] = "";
    bool bold = false, italic = false;
    float height = 0.0f;
    if (ashl_run_char_style(o->runs, &height, font_name, &bold, &italic))
        size = static_cast<float>(height * 0.72 * mm * s);
    int16_t just = 0;
    double x;
    // The upper four bits of `justify` choose the anchor; values other than 0x20 and 0x30 count as
    // left. Left and right anchors are moved outwards by a quarter of the text size: with left 10,
    // margin 2 and size 4, x is 10 + 2 - 1 = 11.
    switch (o->justify & 0xF0) {
    case 0x20:
        x = middle;
        just = 1;
        break;
    case 0x30:
        x = right - mright + size / 4.0;
        just = 2;
        break;
    default:
        x = left + mleft - size / 4.0;
        just = 0;
        break;
    }
    const zcoord_tag pos{static_cast<float>(x), static_cast<float>(top - mtop)};
    int16_t code = 0;
    zfontdata* font = ashl_font(t, doc, font_name, bold, italic, &code);
    return text_item_new(doc, text, line, just, size, angle, pos, font, code);
}

// Makes a text item and has label_build join it to the point bp1 inside a new group. Only the
// first run of the balloon's text is used; null when there is none.
zitemtree* ashl_balloon(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm)
{
    if (object == nullptr || object->type != VTL_BALLOON)
        return nullptr;
    const vtlBalloon* b = static_cast<const vtlBalloon*>(object);
    const char* text = first_run_text(b->bText);
    if (text == nullptr)
        return nullptr;
    int16_t code = 0;
    zfontdata* font = gdt_font(t, doc, &code);
    const zcoord_tag pos{static_cast<float>(b->bp3[0] * mm), static_cast<float>(b->bp3[1] * mm)};
    zitem* it = text_item_new(doc, text, 100, 4, static_cast<float>(b->bv3 * 0.72 * mm), 0.0f, pos, font, code);
    zplottext* p = item_as_text(it);
    zlabelstyle style{};
    style.just = 4;
    if (b->bKind != 8) {
        // Half the measured text width, so the text item has to exist, with its font applied,
        // before the leader's style can be worked out.
        const double g = p->width / 2.0;
        // The side on which the target lies, seen from the text, decides the direction of the
        // shift and the justification handed to the leader.
        if (b->bp1[0] > b->bp3[0]) {
            p->pos.x -= static_cast<float>(b->bv2 * mm / 2.0 + g - 1.0);
            style.just = 5;
        } else {
            p->pos.x += static_cast<float>(b->bv2 * mm / 2.0 - g - 1.0);
            style.just = 3;
        }
        style.extension = static_cast<float>((std::fabs(b->bp3[0] - b->bp2[0]) + b->bv2 / 2.0) * mm - g - 1.0);
        style.border = 1;
        style.long_form = 1;
    }
    // The document's current line code and width go to the leader as they stand.
    style.colour = doc != nullptr ? doc->line_type : 0;
    style.stroke_width = 0.0f;
    style.head_code = 0;
    style.head_type = b->bB == 0 ? 10 : b->bB == 1 ? 11 : b->bB == 2 ? 7 : 0;
    zitemtree* group = itemtree_node_new();
    section_make_blank(group);
    const zcoord_tag target{static_cast<float>(b->bp1[0] * mm), static_cast<float>(b->bp1[1] * mm)};
    label_build(doc, group, it, target, style);
    msgcode_clear();
    return group;
}

// Gives a section holding at most one text item. A frame without usable text still returns the
// blank section; null is returned only for an object of another type.
zitemtree* ashl_gdt(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm)
{
    if (object == nullptr || object->type != VTL_GDT)
        return nullptr;
    const vtlGdtBody& g = static_cast<const vtlGdt*>(object)->body;
    zitemtree* section = itemtree_node_new();
    section_make_blank(section);
    const double* m = g.gMatrix2;
    // This matrix keeps its shift in m[3] and m[7], unlike the text matrix with m[12] and m[13].
    // The direction of the x axis is therefore the column (m11, m21).
    const double m11 = m[0], m12 = m[1], m14 = m[3], m21 = m[4], m22 = m[5], m24 = m[7];
    float len = 0.0f, angle = 0.0f;
    vec_polar(m11, m21, &len, &angle);
    if (m11 * m22 - m21 * m12 < 0.0)
        angle = static_cast<float>(PI - angle);
    angle = angle_norm_pi(angle);
    const float gx = t != nullptr ? t->gdt_x_offset : 0.0f, gy = t != nullptr ? t->gdt_y_offset : 0.4f;
    const float factor = t != nullptr ? t->gdt_size : 1.5f;
    const ztransform_tag xf{static_cast<float>(m14), static_cast<float>(m24), static_cast<float>(m11),
                            static_cast<float>(m12), static_cast<float>(m21), static_cast<float>(m22)};
    zcoord_tag ref{};
    // The tuning offsets are multiples of gValue and are applied before the matrix, so they turn
    // with the frame. With the default offsets, point (10, 20) and gValue 4 give (10, 20 - 0.4 *
    // 4) = (10, 18.4). The mm factor follows only after the transform, because the matrix shift is
    // in drawing units too.
    xform_apply_point(static_cast<float>(g.gPoint[0] + gx * g.gValue), static_cast<float>(g.gPoint[1] - gy * g.gValue),
                      &xf, &ref);
    if (g.gCount != 0 && g.gItems != nullptr && g.gItems[0].kind == 1 && g.gItems[0].length > 0 &&
        g.gItems[0].bytes != nullptr) {
        std::string text(reinterpret_cast<const char*>(g.gItems[0].bytes),
                         static_cast<size_t>(g.gItems[0].length));
        // The byte count may include zero bytes. The text is cut at the first of them, so "AB"
        // followed by two zeros, length 4, becomes "AB".
        text = text.substr(0, std::strlen(text.c_str()));
        if (!text.empty()) {
            int16_t code = 0;
            zfontdata* font = gdt_font(t, doc, &code);
            const zcoord_tag pos{static_cast<float>(ref.x * mm), static_cast<float>(ref.y * mm)};
            zitem* it = text_item_new(doc, text, 100, 6, static_cast<float>(g.gValue * 0.72 * mm * factor), angle,
                                      pos, font, code);
            itemtree_insert_item(doc, &it, section);
            item_free(&it);
        }
    }
    msgcode_clear();
    return section;
}

// Builds a section with two parts: the outline "OL" from the boundary curves, and "IL" with the
// lines generated from copies of that outline. Null when no boundary object could be converted.
zitemtree* ashl_hatch(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm)
{
    if (object == nullptr || object->type != VTL_HATCH)
        return nullptr;
    const vtlHatch* h = static_cast<const vtlHatch*>(object);
    zitem* head = nullptr;
    zitem** tail = &head;
    int line = 100;
    for (vtlObject* o = h->boundary; o != nullptr; o = o->next) {
        // Objects that give no item are skipped without using up a line number, so the outline is
        // numbered 100, 200, 300 without gaps. Appending through `it->link` relies on one item
        // coming back per object.
        zitem* it = ashl_curve_item(t, o, line, mm, false);
        if (it == nullptr)
            continue;
        line += 100;
        *tail = it;
        tail = &it->link;
    }
    if (head == nullptr)
        return nullptr;
    char name[80] = "*";
    if (h->pattern != nullptr && h->pattern->type == VTL_STYLE) {
        const vtlStyle* s = static_cast<const vtlStyle*>(h->pattern);
        if (s->name != nullptr) {
            std::strncpy(name, s->name, 79);
            name[79] = '\0';
        }
    }
    zashlhatchstyle style;
    style.angle = static_cast<float>(PI / 4.0);
    // If the hook is absent or fails, the style is reset completely, so nothing a failing hook may
    // have written survives. The lines then run at 45 degrees with the style's default values.
    if (ashl_tuning_hooks.hatch_style == nullptr || t == nullptr || !ashl_tuning_hooks.hatch_style(t, name, &style)) {
        style = zashlhatchstyle{};
        style.angle = static_cast<float>(PI / 4.0);
    }
    auto copy_list = [](const zitem* list) {
        zitem* out = nullptr;
        zitem** end = &out;
        for (const zitem* it = list; it != nullptr; it = it->link) {
            *end = item_copy(it);
            end = &(*end)->link;
        }
        return out;
    };
    // The copies must be made before `head` itself is handed to section_build for the outline.
    // Each hatching pass gets its own source section, so the cross pass does not depend on the
    // state the first one leaves behind.
    zitemtree* source = nullptr;
    section_build(doc, copy_list(head), 0, &source);
    zitemtree* cross_source = nullptr;
    if (style.cross)
        section_build(doc, copy_list(head), 0, &cross_source);
    zitemtree* outline = nullptr;
    section_build(doc, head, 0, &outline);
    zitemtree* section = itemtree_node_new();
    section_make_blank(section);
    if (outline != nullptr)
        section_name_insert(outline, "OL", 100, section);
    // The "IL" section is inserted while still empty and filled afterwards through the same
    // pointer, which is the target of both passes.
    zitemtree* lines = itemtree_node_new();
    section_name_insert(lines, "IL", 200, section);
    msgcode_clear();
    // Runs one hatching pass at the given angle; the other settings are shared by both passes. A
    // source that could not be built is skipped, which leaves "IL" without the lines of that pass.
    auto hatch = [&](zitemtree* src, float angle) {
        if (src == nullptr)
            return;
        zhatchargs a{};
        a.spacing = style.spacing;
        a.angle = angle;
        a.tolerance = 0.254f;
        a.source = src;
        a.target = lines;
        a.long_numbering = true;
        a.take_attributes = style.no_line_type;
        a.type = style.type;
        a.pointage = style.pointage;
        a.subtype = 0;
        section_hatch(a);
    };
    hatch(source, style.angle);
    if (style.cross)
        hatch(cross_source, style.cross_angle);
    return section;
}

// Describes the ellipse as an arc of a circle round the origin with the length of axisA as radius,
// then lets a transform stretch, turn and move it while it is split into arcs. For axes (4, 0) and
// (0, 2) the radius is 4 and the matrix 1, 0, 0, 0.5, so the circle point (0, 4) lands on (0, 2).
zitemtree* ashl_ellipse(const zashltuning* t, const vtlObject* object, double mm)
{
    if (object == nullptr || (object->type != VTL_ELLIPSE && object->type != VTL_BRELLIPS))
        return nullptr;
    const vtlEllipse* e = static_cast<const vtlEllipse*>(object);
    int16_t type, pointage;
    uint8_t subtype;
    ashl_line_type(t, object, &type, &pointage, &subtype);
    const double mx = e->axisA[0] * mm, my = e->axisA[1] * mm, nx = e->axisB[0] * mm, ny = e->axisB[1] * mm;
    const double r = std::sqrt(mx * mx + my * my);
    // Written as a negation so that a NaN radius is refused together with zero; the second test
    // refuses infinity.
    if (!(r > 0.0) || !std::isfinite(r))
        return nullptr;
    const double t0 = e->startAngle, t1 = e->endAngle, sweep = t1 - t0;
    if (!std::isfinite(sweep) || sweep == 0.0)
        return nullptr;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = 100;
    it->type = type;
    it->pointage = pointage;
    it->subtype = subtype;
    zgeomline_tag& seg = item_as_line(it)->seg;
    seg.radius = static_cast<float>(r);
    seg.centre = zcoord_tag{0.0f, 0.0f};
    seg.start = zcoord_tag{static_cast<float>(r * std::cos(t0)), static_cast<float>(r * std::sin(t0))};
    seg.end = zcoord_tag{static_cast<float>(r * std::cos(t1)), static_cast<float>(r * std::sin(t1))};
    // The sweep keeps its sign and with it the direction. For a full ellipse start and end
    // coincide, and only the sweep tells it from an empty arc.
    seg.sweep = static_cast<float>(sweep);
    seg.length = static_cast<float>(std::fabs(sweep) * r);
    // The shift stays zero while the scale and the number of pieces are found. The centre is
    // filled in just before the split, which is the step that places the arcs.
    ztransform_tag xf{0.0f, 0.0f, static_cast<float>(mx / r), static_cast<float>(nx / r), static_cast<float>(my / r),
                      static_cast<float>(ny / r)};
    const float scale = xform_scale(&xf);
    float step = 0.0f;
    int n = 0;
    if (scale > 0.0f)
        ellipse_arc_steps(static_cast<float>(r), static_cast<float>(sweep), 1.0f / scale, scale, 0.05f, &step, &n);
    // `n` is still 0 when the scale was not positive. The item is owned here and must be freed
    // before giving up.
    if (n < 1) {
        item_free(&it);
        return nullptr;
    }
    xf.tx = static_cast<float>(e->center[0] * mm);
    xf.ty = static_cast<float>(e->center[1] * mm);
    arc_split_transform(&xf, n, &it);
    // Measured after the split, so bridge positions refer to the length of the finished arcs and
    // not to that of the circle.
    const float length = itemlist_length(it);
    zashlbridges parsed;
    if (ashl_bridge_parse(object, mm, length, &parsed)) {
        std::vector<float> pos, widths;
        // Kind 3 brings its own positions. Other kinds give just a count, held to 300, and are
        // spread evenly with both ends left free: 3 bridges on a length of 100 sit at 25, 50 and
        // 75.
        if (parsed.kind == 3) {
            pos.assign(parsed.pos, parsed.pos + parsed.count);
        } else {
            const int count = parsed.count > 300 ? 300 : parsed.count;
            for (int i = 0; i < count; ++i)
                pos.push_back(static_cast<float>(i + 1) / static_cast<float>(count + 1) * length);
        }
        widths.assign(pos.size(), parsed.width);
        chain_bridges_spread(it, static_cast<int>(pos.size()), pos.data(), widths.data());
    }
    zitemtree* section = nullptr;
    section_build_cur(it, 0, &section);
    msgcode_clear();
    return section;
}
