// Queries of a manufacturing layout for the host.

#include "kernel/layout/mfg_queries.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <cstdlib>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/xform.h"
#include "kernel/core/text_format.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/layout_scan.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/core/zstate.h"

namespace {
// Radians in one degree; dividing by it turns radians into degrees, so 1.5707963 becomes about 90.
constexpr float DEGREES = 0.01745329f;

bool is_layout(const zdoc_tag* doc) { return doc && doc->kind == DOC_LAYOUT; }

int items_of(zdoc_tag* d)
{
    int32_t n = 0;
    var_get_int(d, "TYPES.NITEMS", &n);
    msgcode_clear();
    return n;
}

// Copies of the lines (and with texts, the texts) a scan of the section
// hands out; rule type 99 becomes 1 and special rules are expanded into
// their pieces (mode 101), so the count is that of the items handed out.
int collect(zdoc_tag* doc, zitemtree* section, const zseldata* filter, const int16_t* ranges, int range_count,
            const ztransform_tag& xform, zitem** lines, zitem** texts)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, filter, 0, xform, 1, &scan);
    // With ranges given, the ones scan_start set up are dropped and only the caller's pairs are
    // scanned. With a count of 0 the scan keeps its own.
    if (scan && range_count > 0) {
        scan->line_count = 0;
        for (int r = 0; r < range_count; ++r) scan_lines_append(scan, ranges[2 * r], ranges[2 * r + 1]);
    }
    int n = 0;
    zitem* got = nullptr;
    // The tail pointers append in scan order without walking the lists again. ttail first moves to
    // the end of the caller's text list, or stays null when no texts are wanted.
    zitem** ltail = &got;
    zitem** ttail = texts;
    while (ttail && *ttail) ttail = &(*ttail)->link;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TLINE || item->kind == TBEZIER) {
            if (item->type == 99) item->type = 1;
            item->link = nullptr;
            *ltail = item;
            ltail = &item->link;
            // The item now belongs to the list. Without this reset the next scan_next would be
            // handed a pointer to an item already linked in.
            item = nullptr;
        } else if (ttail && item->kind == TPLOTTEXT) {
            item->link = nullptr;
            *ttail = item;
            ttail = &item->link;
            item = nullptr;
            ++n;
        } else {
            // Other kinds, and texts when the caller passed no text list, are owned here and have
            // to be freed.
            item_free(&item);
        }
    }
    if (scan) scan_end(&scan);
    msgcode_clear();
    if (got) special_rules_expand_backend(doc, false, &got);
    msgcode_clear();
    // Lines are counted only after the expansion, as one special rule can become several pieces.
    // Texts were already counted in the loop.
    for (const zitem* it = got; it; it = it->link) ++n;
    zitem** end = lines;
    while (*end) end = &(*end)->link;
    *end = got;
    return n;
}

// The line ranges a design scan is limited to: the layers of print item m,
// the standard sections for a negative design number, else 100..10100.
int design_ranges(zdoc_tag* d, int design, int item, int16_t* ranges, int cap)
{
    // n counts pairs, not array elements, so the ranges array needs 2 * cap entries.
    int n = 0;
    if (design < 0) {
        // These 7 sections and up to 99 user layers make at most 106 pairs, which fits the 110
        // that the callers provide.
        static const char* const names[] = {"L1", "DIE", "STRIP", "VARNISH", "USER1", "USER2", "USER3"};
        for (const char* name : names) {
            char path[16];
            std::snprintf(path, sizeof path, ":%s", name);
            zitemtree* s = doc_section(d, path);
            if (s && n < cap) {
                // First and last are equal, so the pair selects just the line on which this
                // section stands.
                ranges[2 * n] = ranges[2 * n + 1] = s->first;
                ++n;
            }
        }
        // A gap in the numbering does not end the search; with "L1O1" and "L1O3" present both are
        // taken.
        for (int k = 1; k <= 99 && n < cap; ++k) {
            char path[16];
            std::snprintf(path, sizeof path, ":L1O%d", k);
            zitemtree* s = doc_section(d, path);
            if (s) {
                ranges[2 * n] = ranges[2 * n + 1] = s->first;
                ++n;
            }
        }
        msgcode_clear();
        return n;
    }
    if (item > 0 && items_of(d) > 0) {
        char text[4097] = "";
        if (printitem_overlay_text(d, item, text) >= 0) {
            // Overlay 0 is put in ahead of the overlays named in the item's text, whether or not
            // the text lists it.
            zitemtree* main = overlay_section_find(d, 0);
            if (main) {
                ranges[0] = ranges[1] = main->first;
                n = 1;
            }
            const char* cursor = text;
            const char* start = nullptr;
            int len;
            while (n < cap && (len = text_token_next(&cursor, &start)) > 0) {
                char tok[16];
                // The buffer holds 15 characters and the terminator. A longer token is skipped,
                // and the cursor has already moved past it.
                if (len > 15) continue;
                std::memcpy(tok, start, len);
                tok[len] = '\0';
                zitemtree* s = overlay_section_find(d, std::atoi(tok));
                if (s) {
                    ranges[2 * n] = ranges[2 * n + 1] = s->first;
                    ++n;
                }
            }
        }
        msgcode_clear();
        // When none of the item's overlays exists, control falls through to the full range below
        // instead of returning an empty set.
        if (n > 0) return n;
    }
    ranges[0] = 100;
    ranges[1] = 10100;
    return 1;
}

// Replaces the list by the same lines in the order of the chains they form. The old head must not
// be used afterwards, and an empty list is left as it is.
void chain_order(zitem** list)
{
    if (!*list) return;
    zcontour* chains = chain_follow(nullptr, *list, CHAIN_ANY, 0.0f, 0.0f);
    *list = contourlist_join_chains(&chains);
}
}  // namespace

// Numbers below 1 mean the layout itself. Embedded designs count from 1 along the document list,
// and a document of kind 5 uses up no number: after A, a kind 5 and B, number 2 is B.
zdoc_tag* mfg_emb_design_doc(zdoc_tag* layout, int n)
{
    if (n < 1) return layout;
    int k = 0;
    for (zdoc_tag* d = layout ? layout->next : nullptr; d; d = d->next) {
        if (d->kind == 5) continue;
        if (++k == n) return d;
    }
    return nullptr;
}

// Returns -1 when the document is no layout or has no design count, the count itself when it is
// below 1, and 0 for a number outside 1..count. Otherwise it returns the length of the name as
// stored, so 0 can also mean an empty name.
int layout_oneup_file_name(zdoc_tag* layout, int n, char* name)
{
    name[0] = '\0';
    if (!is_layout(layout)) return -1;
    float count = 0.0f;
    if (!var_get_real(layout, "LAY.N1UPS", &count)) {
        msgcode_clear();
        return -1;
    }
    int c = static_cast<int>(count);
    if (c < 1) return c;
    if (n < 1 || n > c) return 0;
    char var[40];
    std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", n);
    char text[4097] = "";
    if (!var_get_string(layout, var, text)) text[0] = '\0';
    msgcode_clear();
    text_format(name, DOC_NAME_LEN, "%s", text);
    return static_cast<int>(std::strlen(name));
}

int mfg_design_item_count(zdoc_tag* layout, int n)
{
    zdoc_tag* d = mfg_emb_design_doc(layout, n);
    if (!d) return 1;
    int c = items_of(d);
    // A design without item types counts as one item, in line with mfg_design_item_name, which
    // then names it after its file.
    return c < 1 ? 1 : c;
}

int mfg_design_item_name(zdoc_tag* layout, int n, int m, char* name)
{
    name[0] = '\0';
    zdoc_tag* d = mfg_emb_design_doc(layout, n);
    if (!d) return 0;
    if (items_of(d) > 0) {
        char var[40];
        // An item number below 1 is taken as 1. If the name variable is missing, the name stays
        // empty but the result is still 1.
        std::snprintf(var, sizeof var, "TYPES.I%d.NAME$", m < 1 ? 1 : m);
        char text[4097] = "";
        if (!var_get_string(d, var, text)) text[0] = '\0';
        msgcode_clear();
        text_format(name, LAYITEM_NAME_LEN, "%s", text);
    } else {
        char file[DOC_NAME_LEN];
        // Works on a copy because the strip functions edit in place and the document must keep its
        // full name.
        std::memcpy(file, d->name, DOC_NAME_LEN);
        file[DOC_NAME_LEN - 1] = '\0';
        path_strip_dir(file);
        path_strip_ext(file);
        text_format(name, LAYITEM_NAME_LEN, "%s", file);
    }
    return 1;
}

int mfg_design_number_up(zdoc_tag* layout, int n, int m)
{
    zdoc_tag* d = mfg_emb_design_doc(layout, n);
    // A number below 1 yields the layout itself, which is not a placed design, so it is refused
    // along with a missing one.
    if (!d || d == layout) return 0;
    // Stays 0 when no item is asked for or the design has no item types; otherwise the item's "ID"
    // is what the references are counted by.
    int cls = 0;
    if (m >= 1 && items_of(d) > 0) {
        char var[40];
        std::snprintf(var, sizeof var, "TYPES.I%d.ID", m);
        cls = var_get_int_trunc(d, var);
        msgcode_clear();
    }
    return l1_count_design_refs(layout, d->name, cls);
}

int mfg_emb_design_count(zdoc_tag* layout)
{
    if (!is_layout(layout)) return -1;
    int c = var_get_int_trunc(layout, "LAY.N1UPS");
    msgcode_clear();
    return c;
}

int mfg_station_count(zdoc_tag* layout)
{
    if (!is_layout(layout)) return -1;
    return l1_count_oneups(layout);
}

// Returns -1 when "L1" or "SHEET" is missing, 0 when the station holds no placed document, and 1
// when the position is filled in. The outputs are zeroed first, so file stays 0 when no
// "LAY.FIL%d.NAME$" matches the placed document.
int mfg_station_position(zdoc_tag* layout, int station, int* file, int* copies, float* x, float* y,
                         float* angle, int* negate_x)
{
    *file = 0;
    *copies = 0;
    *x = *y = *angle = 0.0f;
    *negate_x = 0;
    zitemtree* l1 = l1_section(layout);
    if (!l1 || !doc_section(layout, ":SHEET")) {
        msgcode_clear();
        return -1;
    }
    // Line numbers are 16-bit: no entry lies beyond station 327.
    if (station < 1 || station > INT16_MAX / 100) return 0;
    zitemtree* n = section_find_line(l1, station * 100);
    if (!n || !n->header || !n->header->placement || !n->header->placement->doc) return 0;
    zdoc_tag* d = n->header->placement->doc;
    *copies = n->header->sclass == 0 ? 1 : n->header->sclass;
    int count = var_get_int_trunc(layout, "LAY.N1UPS");
    msgcode_clear();
    // Names are compared without directories and without regard to case, so a design is still
    // found when its folder differs. The copy keeps the document's own name intact.
    char want[DOC_NAME_LEN];
    std::memcpy(want, d->name, DOC_NAME_LEN);
    want[DOC_NAME_LEN - 1] = '\0';
    path_strip_dir(want);
    for (int f = 1; f <= count; ++f) {
        char var[40];
        std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", f);
        char text[4097] = "";
        if (var_get_string(layout, var, text)) {
            path_strip_dir(text);
            if (str_equal_nocase(text, want)) {
                *file = f;
                break;
            }
        }
        msgcode_clear();
    }
    ztransform_tag sd;
    ztransform_tag sl;
    sheet_transform(d, &sd);
    sheet_transform(layout, &sl);
    ztransform_tag p = n->header->placement->xform;
    ztransform_tag t1;
    ztransform_tag t;
    // The order matters: the design's own sheet transform, then its placement, then the layout's
    // sheet transform. The resulting translation is where the design's origin lands on the sheet.
    xform_compose(sd, p, &t1);
    xform_compose(t1, sl, &t);
    *x = t.tx;
    *y = t.ty;
    bool mirrored = false;
    xform_rotation_angle(&t, &mirrored, angle);
    // Two mirrors cancel each other, so the result is mirrored only when one or all three of the
    // transforms are.
    int mirrors = (xform_is_mirrored(&sl) ? 1 : 0) + (xform_is_mirrored(&sd) ? 1 : 0) + (xform_is_mirrored(&p) ? 1 : 0);
    *negate_x = (mirrors == 1 || mirrors == 3) ? 1 : 0;
    msgcode_clear();
    return 1;
}

// Both results point to literals and must not be freed. An empty type text, as for scan type 9, is
// turned into null by the callers before the filter is built.
void scan_type_filter(int scan_type, const char** classes, const char** types)
{
    switch (scan_type) {
    case 1: *classes = "0,7,1000.."; *types = "11"; break;
    case 2:
    case 4: *classes = "0..2,1000.."; *types = "1,99"; break;
    case 5: *classes = "0,10,1000.."; *types = "85"; break;
    case 6: *classes = "0..8,10..18,100.."; *types = "10"; break;
    case 9: *classes = "0..98,100.."; *types = ""; break;
    default:
        *classes = "0..2,100..";
        *types = "1..9,13,15,16,41..79,99,223..224,251..256,261";
        break;
    }
}

// A negative design scans the standard sections of the layout, 0 the layout's general line range,
// and a positive number an embedded design. The result is -1 without a document, else the number
// of lines. The caller owns the list and can take it apart with mfg_next_design_line.
int mfg_design_lines(zdoc_tag* layout, int design, int item, int scan_type, zitem** list)
{
    *list = nullptr;
    zdoc_tag* d = mfg_emb_design_doc(layout, design < 0 ? 0 : design);
    if (!d || !d->root) return -1;
    const char* classes;
    const char* types;
    scan_type_filter(scan_type, &classes, &types);
    zseldata filter{};
    filter_from_texts(classes, types[0] ? types : nullptr, &filter);
    int16_t ranges[2 * 110];
    int rc = design_ranges(d, design, item, ranges, 110);
    ztransform_tag xform;
    sheet_transform(d, &xform);
    msgcode_clear();
    int n = collect(d, d->root, &filter, ranges, rc, xform, list, nullptr);
    // The criteria are needed until collect has finished its scan, so they are released only here.
    criteria_release(&filter.criteria);
    // Only scan types 1, 4 and 5 are limited; type 2 uses the same filter as 4 but returns any
    // number. Beyond the limit the list is freed and the result is 0, the same as when nothing was
    // found.
    if ((scan_type == 1 || scan_type == 4 || scan_type == 5) && n > MFG_LINES_MAX) {
        itemlist_free(list);
        return 0;
    }
    chain_order(list);
    return n;
}

int mfg_design_texts(zdoc_tag* layout, int design, int item, int mode, zitem** lines, zitem** texts)
{
    *lines = nullptr;
    *texts = nullptr;
    zdoc_tag* d = mfg_emb_design_doc(layout, design < 0 ? 0 : design);
    if (!d || !d->root) return -1;
    zseldata filter{};
    filter_from_texts("0..8,10..12,14..18,100..", "0,20,41..79", &filter);
    filter.kinds[FK_TEXT] = 1;
    // Any mode but 1 switches off straight lines, arcs and Beziers, leaving texts only. With mode
    // 1 the count returned covers both lists.
    if (mode != 1) filter.kinds[FK_STRAIGHT] = filter.kinds[FK_ARC] = filter.kinds[FK_BEZIER] = 0;
    int16_t ranges[2 * 110];
    int rc = design_ranges(d, design, item, ranges, 110);
    ztransform_tag xform;
    sheet_transform(d, &xform);
    msgcode_clear();
    int n = collect(d, d->root, &filter, ranges, rc, xform, lines, texts);
    criteria_release(&filter.criteria);
    return n;
}

// Works like mfg_design_lines on one named section of the layout. A null or empty name, or a
// section that does not exist, gives 0 and an empty list rather than -1.
int mfg_layer_lines(zdoc_tag* layout, const char* section, int scan_type, zitem** list)
{
    *list = nullptr;
    if (!section || !section[0] || !layout) return 0;
    zitemtree* s = section_find_named(section, static_cast<int>(std::strlen(section)), layout->root);
    msgcode_clear();
    if (!s) return 0;
    const char* classes;
    const char* types;
    scan_type_filter(scan_type, &classes, &types);
    zseldata filter{};
    filter_from_texts(classes, types[0] ? types : nullptr, &filter);
    ztransform_tag xform;
    sheet_transform(layout, &xform);
    msgcode_clear();
    // No ranges are passed, so the scan keeps those that scan_start set up for this section.
    int n = collect(layout, s, &filter, nullptr, 0, xform, list, nullptr);
    criteria_release(&filter.criteria);
    if ((scan_type == 1 || scan_type == 4 || scan_type == 5) && n > MFG_LINES_MAX) {
        itemlist_free(list);
        return 0;
    }
    chain_order(list);
    return n;
}

int mfg_layer_texts(zdoc_tag* layout, const char* section, int mode, zitem** lines, zitem** texts)
{
    *lines = nullptr;
    *texts = nullptr;
    if (!section || !section[0] || !layout) return 0;
    zitemtree* s = section_find_named(section, static_cast<int>(std::strlen(section)), layout->root);
    msgcode_clear();
    if (!s) return 0;
    zseldata filter{};
    filter_from_texts("0..8,10..12,14..18,100..", "0,20,41..79", &filter);
    filter.kinds[FK_TEXT] = 1;
    if (mode != 1) filter.kinds[FK_STRAIGHT] = filter.kinds[FK_ARC] = filter.kinds[FK_BEZIER] = 0;
    ztransform_tag xform;
    sheet_transform(layout, &xform);
    msgcode_clear();
    int n = collect(layout, s, &filter, nullptr, 0, xform, lines, texts);
    criteria_release(&filter.criteria);
    return n;
}

// Takes the first item off the list, copies it out and frees it, so repeated calls consume the
// list until 0 is returned. Kind 1 is a straight line, 2 an arc and 3 a Bezier. For a Bezier, cx
// and cy carry the first control point, and radius and sweep the x and y of the second.
int mfg_next_design_line(zitem** list, int* kind, int* type, float* x1, float* y1, float* x2, float* y2,
                         float* cx, float* cy, float* radius, float* sweep)
{
    zitem* it = *list;
    if (!it) return 0;
    *list = it->link;
    it->link = nullptr;
    *type = it->type;
    if (it->kind == TBEZIER) {
        const zbezier* b = item_as_bezier(it);
        *kind = 3;
        *x1 = b->start.x;
        *y1 = b->start.y;
        *x2 = b->end.x;
        *y2 = b->end.y;
        *cx = b->control1.x;
        *cy = b->control1.y;
        *radius = b->control2.x;
        *sweep = b->control2.y;
    } else {
        const zgeomline_tag& s = item_as_line(it)->seg;
        *x1 = s.start.x;
        *y1 = s.start.y;
        *x2 = s.end.x;
        *y2 = s.end.y;
        // A negative radius marks a straight line; a radius of 0 is still handed out as an arc.
        if (s.radius < 0.0f) {
            *kind = 1;
            *cx = *cy = *radius = *sweep = 0.0f;
        } else {
            *kind = 2;
            *cx = s.centre.x;
            *cy = s.centre.y;
            *radius = s.radius;
            *sweep = s.sweep / DEGREES;
        }
    }
    // Freed only now, because the values above are read through references into the item.
    item_free(&it);
    return 1;
}

int mfg_next_design_text(zitem** list, float* x, float* y, float* size, int* code, float* angle, char* font,
                         int* just, char* text, float* width)
{
    zitem* it = *list;
    if (!it) return 0;
    *list = it->link;
    it->link = nullptr;
    const zplottext* t = item_as_text(it);
    // The position is moved by 0.31 and 0.35 of the size, turned with the text. Size 2 at the
    // origin gives (0.62, 0.70) at angle 0 and (-0.70, 0.62) at 90 degrees. The size is handed out
    // divided by 0.254, so 2.54 becomes 10.
    double h = t->size;
    double c = std::cos(static_cast<double>(t->angle));
    double s = std::sin(static_cast<double>(t->angle));
    *x = static_cast<float>(t->pos.x + c * 0.31 * h - s * 0.35 * h);
    *y = static_cast<float>(t->pos.y + c * 0.35 * h + s * 0.31 * h);
    *size = static_cast<float>(h / 0.254);
    *angle = t->angle / DEGREES;
    // The font name is the same for every text; the caller's buffer needs at least 9 bytes.
    std::strcpy(font, "Tessoran");
    *code = it->type;
    *just = it->just;
    // Up to 4,096 characters and the terminator are written, so text must hold 4,097 bytes. A
    // negative length is taken as an empty text.
    int16_t len = 0;
    textblk_get_max(t->text, text, 4096, &len);
    text[len < 0 ? 0 : len] = '\0';
    *width = static_cast<float>(t->width - h / 2.0);
    item_free(&it);
    return 1;
}
