// Artwork readers. Sub-sections are found by line (placeholders, artwork
// panels) or by name (panels, "I", "A", "L"); their first items are read
// through the item list of the sub-section, and texts are copied out of
// their chains within the fixed buffers of the records.

#include "kernel/model/upper_calls.h"
#include "kernel/model/artwork.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"

namespace {

// Reads sections of the document tree into flat records. Sub-sections are looked up, the head of a
// sub-section's item list is checked for its kind, and sizes and angles are then converted.
// dynart_read and artpanel_read clear their record and preset colours to -1 before filling it.
// panel_read leaves some fields as it finds them, so panel_defaults belongs before it. It also
// hands its caller a text chain to free. Font names and CMYK values come through ruletype_calls.
constexpr float RAD_PER_DEG = 0.01745329f;
// Classes strictly above this carry a colour: class 1003 means document colour 3, while 1000
// itself means none.
constexpr int16_t COLOUR_CLASS_BASE = 1000;
constexpr int LINE_FRAME = 200;
constexpr int LINE_TEXT1 = 400;
constexpr int LINE_TEXT2 = 500;
constexpr int LINE_KIND = 600;

// The number in a sub-section's name after its first letter; 0 without digits.
int32_t name_number(const zitemtree* node)
{
    // One byte longer than the name field, so the scan below stops even when a name fills the
    // field completely.
    char name[SECTION_NAME_LEN + 1];
    std::memcpy(name, node->header->name, SECTION_NAME_LEN);
    name[SECTION_NAME_LEN] = '\0';
    int n = 0;
    // Scanning starts at the second character: "P12" gives 12, "T" gives 0.
    if (std::sscanf(name + 1, "%d", &n) != 1) return 0;
    return n;
}

// The entry at the line when it is a sub-section, else null.
zitemtree* sub_at_line(zitemtree* section, int line)
{
    // A plain item can stand at the line too; it has no header and counts as absent. Callers may
    // therefore read the header of a non-null result.
    zitemtree* e = section ? section_find_line(section, line) : nullptr;
    return e && e->header ? e : nullptr;
}

// Null in gives null out, so the result of a failed look-up can be passed straight in.
zitem* first_item(zitemtree* section)
{
    zitem* head = nullptr;
    if (section) section_item_list(section, &head);
    return head;
}

// The kind is tested before the cast; null and items of other kinds both come back as null.
const zplottext* as_text(const zitem* it)
{
    return it && it->kind == TPLOTTEXT ? item_as_text(it) : nullptr;
}

// The buffer must hold ART_TEXT_LEN characters. At most 255 are copied, leaving room for the
// terminator, and a length of zero or less gives an empty string.
void text_out(const zplottext* t, char* out)
{
    int16_t len = 0;
    textblk_get_max(t->text, out, ART_TEXT_LEN - 1, &len);
    out[len > 0 ? len : 0] = '\0';
}

zcoord_tag box_centre(const zsize_tag& b)
{
    return {(b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f};
}

// A null document or a unit that is not positive counts as 1, so callers can divide by the result.
float unit_of(const zdoc_tag* doc)
{
    return doc && doc->unit > 0.0f ? doc->unit : 1.0f;
}

// The document colour a section class above 1000 names, as four values.
void class_colour(zdoc_tag* doc, const zitemtree* node, int32_t out[4])
{
    // Leaves out untouched, which is how the callers' preset -1 survives as "no colour".
    if (!node || !node->header || node->header->sclass <= COLOUR_CLASS_BASE) return;
    int16_t cmyk[4];
    ruletype_calls.colour_get_cmyk(doc, node->header->sclass - COLOUR_CLASS_BASE, cmyk);
    for (int k = 0; k < 4; ++k) out[k] = cmyk[k];
}

void font_names(zdoc_tag* doc, int16_t code, char* face, char* style)
{
    ruletype_calls.font_names_get(ruletype_calls.font_get_by_code(doc, code), face, style);
}

}  // namespace

int dynart_frame(zitemtree* section, bool map, const ztransform_tag* transform, zcoord_tag* centre,
                 float* length1, float* length2, float* angle)
{
    *centre = {0.0f, 0.0f};
    *length1 = *length2 = *angle = 0.0f;
    zitemtree* frame = section ? section_find_line(section, LINE_FRAME) : nullptr;
    if (!frame) return 0;
    // The transform changes items in place, so it works on a copy of the list, which is freed
    // before returning.
    zitem* copies = itemlist_copy(first_item(frame));
    if (!copies) return 0;
    *centre = box_centre(frame->extent);
    // The centre of the untransformed box is mapped as a point; no new box is built around the
    // mapped items. A quarter turn takes (20, 10) to (-10, 20).
    if (map && transform) {
        xform_apply_point(centre->x, centre->y, transform, centre);
        itemlist_transform(transform, copies);
    }
    // A first item of another kind leaves length1 and angle at 0, yet the result is still 1.
    if (copies->kind == TLINE) {
        const zgeomline_tag& seg = item_as_line(copies)->seg;
        *length1 = seg.length;
        *angle = seg_end_angle(&seg) / RAD_PER_DEG;
    }
    if (copies->link && copies->link->kind == TLINE) *length2 = item_as_line(copies->link)->seg.length;
    itemlist_free(&copies);
    return 1;
}

void dynart_read(const zitemref* ref, zdynartinfo* out)
{
    std::memset(out, 0, sizeof *out);
    for (int k = 0; k < 4; ++k) out->colour1[k] = out->colour2[k] = -1;
    zdoc_tag* doc = ref->doc;
    zitemtree* section = ref->section;
    const float unit = unit_of(doc);
    zitemtree* frame = section ? section_find_line(section, LINE_FRAME) : nullptr;
    zitemtree* s400 = sub_at_line(section, LINE_TEXT1);
    zitemtree* s500 = sub_at_line(section, LINE_TEXT2);
    zitemtree* s600 = sub_at_line(section, LINE_KIND);

    // Code 0 doubles as "no font found"; for the second text it later means repeating the first
    // font.
    int16_t font1 = 0, font2 = 0;
    if (s400) {
        out->text1_number = name_number(s400);
        if (const zplottext* t = as_text(first_item(s400))) {
            text_out(t, out->text1);
            font1 = t->font;
            out->size1 = t->size / unit;
            out->pos1 = t->pos;
        }
        class_colour(doc, s400, out->colour1);
    }
    const zplottext* t2 = nullptr;
    zitemtree* colour2_from = nullptr;
    if (s500) {
        out->text2_number = name_number(s500);
        t2 = as_text(first_item(s500));
        colour2_from = s500;
    }
    if (t2) {
        out->angle = t2->angle / RAD_PER_DEG;
        text_out(t2, out->text2);
        font2 = t2->font;
        out->size2 = t2->size / unit;
        out->pos2 = t2->pos;
        out->has_text2 = 1;
    } else {
        // Without a frame as well, pos2 keeps the zeros of the memset.
        if (frame) out->pos2 = box_centre(frame->extent);
        zitemtree* fallback = section ? section_find_child(doc, section, "I") : nullptr;
        // Only angle, font, size and colour are taken from "I"; its characters are not, and
        // has_text2 stays 0.
        if (const zplottext* ti = as_text(first_item(fallback))) {
            out->angle = ti->angle / RAD_PER_DEG;
            font2 = ti->font;
            out->size2 = ti->size / unit;
            colour2_from = fallback;
        }
    }
    class_colour(doc, colour2_from, out->colour2);

    font_names(doc, font1, out->face1, out->style1);
    if (font2 != 0) {
        font_names(doc, font2, out->face2, out->style2);
    } else {
        std::memcpy(out->face2, out->face1, sizeof out->face2);
        std::memcpy(out->style2, out->style1, sizeof out->style2);
    }
    if (s600) {
        out->kind = name_number(s600);
        if (const zplottext* t = as_text(first_item(s600))) {
            text_out(t, out->text3);
            out->angle = t->angle / RAD_PER_DEG;
        }
    }
    // Has to follow the last write of the angle: 180 degrees gives 2, 30 gives 0.
    out->quadrant = angle_quadrant(out->angle);
    if (out->size2 == 0.0f) out->size2 = out->size1;
    if (frame && frame->header) out->frame_number = name_number(frame);
}

// panel_read never writes flags_a, flags_b or flag, so these values are what the caller sees
// afterwards.
void panel_defaults(zpanelinfo* out)
{
    std::memset(out, 0, sizeof *out);
    for (int k = 0; k < 4; ++k) out->flags_a[k] = out->flags_b[k] = 1;
    out->flag = 1;
    out->ratio = 1.0f;
    out->shape = 3;
    out->outline_mode = 1;
    out->inner_mode = 1;
    out->has_text = 1;
}

int panel_read(const zitemref* ref, zplottext* placement, zpanelinfo* out)
{
    out->node = ref->section;
    zitemref c_ref{}, d_ref{}, t_ref{};
    section_path_find("C", 1, ref, &c_ref);
    // A failed look-up shows only in the message code. It is tested and cleared before the next
    // look-up, so one failure cannot be taken for another.
    zitemtree* c = msgcode_ok() ? c_ref.section : nullptr;
    msgcode_clear();
    section_path_find("D", 1, ref, &d_ref);
    zitemtree* d = msgcode_ok() ? d_ref.section : nullptr;
    msgcode_clear();
    if (!c || !d) {
        out->node = nullptr;
        return 0;
    }
    section_path_find("T", 1, ref, &t_ref);
    zitemtree* t = msgcode_ok() ? t_ref.section : nullptr;
    msgcode_clear();
    // Tells that "T" exists, not that it holds a text item.
    out->has_text = t != nullptr;

    const zsize_tag& cb = c->extent;
    const zsize_tag& db = d->extent;
    out->outline_xmin = cb.xmin;
    out->outline_ymin = cb.ymin;
    out->outline_xmax = cb.xmax;
    out->outline_ymax = cb.ymax;
    out->centre = box_centre(db);
    const float cw = cb.xmax - cb.xmin, ch = cb.ymax - cb.ymin;
    const float dw = db.xmax - db.xmin, dh = db.ymax - db.ymin;
    // A 20 by 20 "C" around a 10 by 10 "D" gives 20 / 40 = 0.5; a "C" without size gives 1.
    out->ratio = cw + ch != 0.0f ? (dw + dh) / (cw + ch) : 1.0f;
    const zitem* c_first = first_item(c);
    // Starts at 4, less 2 for a bezier first and less 1 for equal sides: a bezier outline of 10 by
    // 10 ends at 1.
    out->shape = 4;
    if (c_first && c_first->kind == TBEZIER) out->shape -= 2;
    if (std::fabs(cw - ch) <= geom_tol) out->shape -= 1;
    // Other types leave outline_mode as the caller set it, unlike inner_mode, which is written in
    // both cases.
    if (c_first && c_first->type == 14) out->outline_mode = 0;
    if (c_first && c_first->type == 0) out->outline_mode = 1;
    const zitem* d_first = first_item(d);
    out->inner_mode = d_first && d_first->type == 99 ? 0 : 1;

    placement->text = nullptr;
    if (const zplottext* tt = as_text(first_item(t))) {
        // The placement keeps the stored size and radians; only text_size is divided by the unit.
        placement->size = tt->size;
        placement->angle = tt->angle;
        placement->slant = tt->slant;
        placement->font = tt->font;
        text_out(tt, out->text);
        // The caller owns this copy and releases it with textblk_free.
        placement->text = textblk_copy(tt->text);
        // The current document's unit goes before that of the referenced document, which serves
        // only when none is current.
        zdoc_tag* cur = current_doc_get();
        out->text_size = tt->size / unit_of(cur ? cur : ref->doc);
        font_names(ref->doc, tt->font, out->face, out->style);
    }
    return 1;
}

void artpanel_read(const zitemref* ref, zartpanelinfo* out)
{
    std::memset(out, 0, sizeof *out);
    for (int k = 0; k < 4; ++k) out->colour[k] = -1;
    zdoc_tag* doc = ref->doc;
    zitemtree* section = ref->section;
    const float unit = unit_of(doc);
    out->no_l = section && section_find_child(doc, section, "L") ? 0 : 1;
    zitemtree* e = sub_at_line(section, LINE_FRAME);
    zitemtree* a = section ? section_find_child(doc, section, "A") : nullptr;

    int16_t font1 = 0;
    if (e) {
        out->number = name_number(e);
        const zitem* first = first_item(e);
        if (const zplottext* t1 = as_text(first)) {
            text_out(t1, out->text1);
            font1 = t1->font;
            out->size1 = t1->size / unit;
            out->angle = t1->angle / RAD_PER_DEG;
            out->pos = t1->pos;
            // The second text is the item linked after the first, and is looked at only when the
            // first is a text.
            if (const zplottext* t2 = as_text(first->link)) {
                text_out(t2, out->text2);
                out->font2 = t2->font;
                out->size2 = t2->size / unit;
                out->has_text2 = 1;
                out->pos = {(t1->pos.x + t2->pos.x) * 0.5f, (t1->pos.y + t2->pos.y) * 0.5f};
            }
        }
        class_colour(doc, e, out->colour);
    }
    // Without a text the code is still 0 and is looked up all the same, so an empty panel gets
    // font names too.
    const zfontdata* f1 = ruletype_calls.font_get_by_code(doc, font1);
    ruletype_calls.font_names_get(f1, out->face1, out->style1);
    ruletype_calls.font_names_get(out->font2 != 0 ? ruletype_calls.font_get_by_code(doc, out->font2) : f1, out->face2, out->style2);

    const zitem* arrow = first_item(a);
    if (arrow && arrow->kind == TARROW) {
        const zarrowitem* ar = item_as_arrow(arrow);
        out->has_a = 1;
        out->a_flags = ar->flags;
        out->a_head = ar->head_size / unit;
        out->a_size2 = ar->size2 / unit;
    }
    if (out->size2 == 0.0f) out->size2 = out->size1;
}
