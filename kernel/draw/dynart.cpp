// Dynamic-art placeholders: building the frame, the texts and the sections
// of a placeholder in its class-909 section.

#include "kernel/draw/dynart.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_edit.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/text_fit.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int16_t TEXT_NO_FONT_TYPE = 20;
constexpr int16_t JUST_MIDDLE_CENTRE = 4;
constexpr int16_t JUST_BOTTOM_CENTRE = 7;
constexpr float POINTS_LEFT = -0.865f;    // x of a unit direction within about 30 degrees of left
constexpr int LINE_LIMIT = 29900;
constexpr int FRAME_LINE = 200;
constexpr int T_LINE = 400;
constexpr int B_LINE = 500;
constexpr int X_LINE = 600;

zitem* text_at(zfontdata* font, const char* text, float size, float angle, const zcoord_tag& pos, int16_t just)
{
    const char* s = text != nullptr ? text : "";
    float size3[3] = {size, angle, 0.0f};
    int16_t code = font != nullptr ? font->code : TEXT_NO_FONT_TYPE;
    zitem* it = nullptr;
    item_new_text(font, 0.0f, 1.0f, s, static_cast<int>(std::strlen(s)), &pos, size3, code, &it);
    if (it != nullptr) {
        it->just = just;
        plottext_measure_font(font, item_as_text(it));
    }
    return it;
}

zcoord_tag midpoint(const zitem* item)
{
    zcoord_tag p{};
    if (item->kind == TLINE) {
        const zgeomline_tag& g = item_as_line(item)->seg;
        seg_point_at(&g, g.length / 2, &p);
    }
    return p;
}

// A named sub-section at the line, of the class, holding the list (consumed).
zitemtree* subsection_add(zdoc_tag* doc, zitemtree* section, char letter, int number, int line, int16_t cls,
                          zitem* list)
{
    char name[SECTION_NAME_LEN + 1];
    std::snprintf(name, sizeof name, "%c%d", letter, number);
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, line, section);
    node->header->sclass = cls;
    if (list != nullptr)
        section_append_items(doc, list, node, LINE_LIMIT);
    return node;
}

}  // namespace

zitem* dynart_texts(const zdynarttexts& args, zitem** b, zitem** x)
{
    if (b != nullptr)
        *b = nullptr;
    if (x != nullptr)
        *x = nullptr;
    zcoord_tag t_point = args.t_point;
    float t_angle = args.angle;
    for (const zitem* it = args.frame; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag d{};
        seg_start_dir(&item_as_line(it)->seg, &d);
        if (d.x < POINTS_LEFT) {
            t_point = midpoint(it);
            t_angle = static_cast<float>(std::atan2(-double(d.y), -double(d.x)));
            break;
        }
    }
    zitem* t = text_at(args.t_font, args.t_text, args.t_size, t_angle, t_point, JUST_BOTTOM_CENTRE);
    if (args.b_wanted && b != nullptr)
        *b = text_at(args.b_font, args.b_text, args.b_size, args.angle, args.centre, JUST_MIDDLE_CENTRE);
    if (x != nullptr) {
        *x = text_at(nullptr, args.x_text, DYNART_NAME_SIZE, args.angle, args.centre, JUST_MIDDLE_CENTRE);
        if (*x != nullptr)
            (*x)->type = DYNART_NAME_TYPE;
    }
    if (args.fit && args.frame != nullptr) {
        if (t != nullptr)
            text_fit_in_area(true, false, args.frame, t);
        if (b != nullptr && *b != nullptr)
            text_fit_in_area(true, false, args.frame, *b);
    }
    return t;
}

void dynart_write(zdoc_tag* doc, zitemtree* section, zdynartwrite args)
{
    if (section == nullptr || section->header == nullptr) {
        itemlist_free(&args.frame);
        return;
    }
    itemtree_node_clear(section);
    section->header->sclass = DYNART_CLASS;
    for (zitem* it = args.frame; it != nullptr; it = it->link)
        it->type = DYNART_FRAME_TYPE;
    zitemtree* frame = subsection_add(doc, section, 'L', args.l_number, FRAME_LINE, 0, args.frame);
    args.frame = nullptr;
    // The texts are laid out on the frame as it now stands in its section
    // (the chain threads the section's own items).
    zitem* chain = nullptr;
    section_item_list(frame, &chain);
    zdynarttexts texts = args.texts;
    texts.frame = chain;
    texts.centre = zcoord_tag{(frame->extent.xmin + frame->extent.xmax) / 2,
                              (frame->extent.ymin + frame->extent.ymax) / 2};
    zitem* b = nullptr;
    zitem* x = nullptr;
    zitem* t = dynart_texts(texts, &b, &x);
    subsection_add(doc, section, 'T', args.t_number, T_LINE, args.t_class, t);
    subsection_add(doc, section, 'B', args.b_number, B_LINE, args.b_class, b);
    subsection_add(doc, section, 'X', args.x_number, X_LINE, 0, x);
    itemtree_update_up(section);
}
