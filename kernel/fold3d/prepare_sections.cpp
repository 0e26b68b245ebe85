// Side sections of a prepared design: exploded arrows, tear tapes and the
// contour list of tear and label lines. Each takes its item list over and
// builds plain sections the way the work section's other parts are built.

#include "kernel/fold3d/prepare_sections.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/item_explode.h"
#include "kernel/fold3d/board_colours.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/colour_convert.h"

namespace {

constexpr float CHAIN_TOL = 0.005f;
constexpr int16_t STROKE_FILLED = 10;
constexpr int16_t TAPES_CLASS = 17;
constexpr int LINE_LIMIT = 29900;

// A section of the items (consumed) inserted under the parent at the line.
zitemtree* sub_section_insert(zdoc_tag* doc, zitem* items, const char* name, int line, zitemtree* parent)
{
    zitemtree* sec = items ? section_build_sequential(doc, items) : nullptr;
    msgcode_clear();
    if (!sec)
        sec = section_node_new(name);
    section_name_insert(sec, name, line, parent);
    return sec;
}

// Cuts the list after LINE_LIMIT items (the rest freed) so that the
// section keeps its lines below the limit.
void list_limit(zitem** items)
{
    int n = 0;
    for (zitem* it = *items; it; it = it->link)
        if (++n == LINE_LIMIT - 1) {
            itemlist_free(&it->link);
            break;
        }
}

}  // namespace

void arc_straighten_small(zitem* item)
{
    if (!item || item->kind != TLINE)
        return;
    zgeomline_tag& s = item_as_line(item)->seg;
    if (!(s.radius > 0 && s.radius < ARC_STRAIGHTEN_RADIUS))
        return;
    s.radius = -1;
    s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
    s.sweep = 0;
    s.centre = zcoord_tag{0.5f * (s.start.x + s.end.x), 0.5f * (s.start.y + s.end.y)};
}

zitemtree* fold_arrows_section(zdoc_tag* doc, int16_t class_value, zitem** arrows)
{
    zitemtree* root = section_node_new("PARROWS");
    int number = 0;
    while (arrows && *arrows) {
        zitem* arrow = *arrows;
        *arrows = arrow->link;
        arrow->link = nullptr;
        const float size = arrow->kind == TARROW ? std::fmax(item_as_arrow(arrow)->head_size, ARROW_SIZE_MIN)
                                                  : ARROW_SIZE_MIN;
        zitem* pieces = nullptr;
        item_explode_grouped(doc, nullptr, arrow, 1, class_value, &pieces);
        msgcode_clear();
        number++;
        char name[12];
        std::snprintf(name, sizeof name, "A%d", number);
        zitemtree* node = section_node_new(name);
        int order = 0;
        zitem* gathered = nullptr;
        zitem* gathered_tail = nullptr;
        zitem* loose = nullptr;
        zitem* loose_tail = nullptr;
        int16_t stroke = -1;   // open group's stroke, -1 none
        auto close = [&]() {
            if (stroke < 0)
                return;
            list_limit(&gathered);
            order += 100;
            zitemtree* sub = sub_section_insert(doc, gathered, stroke == STROKE_FILLED ? "F" : "S", order, node);
            sub->header->sclass = class_value;
            sub->header->stroke = stroke;
            sub->header->stroke_width = stroke < STROKE_FILLED ? size : 0.0f;
            gathered = gathered_tail = nullptr;
            stroke = -1;
        };
        for (zitem* it = pieces; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            if (it->kind == TSECTION) {
                close();
                stroke = item_as_section(it)->stroke;
                item_free(&it);
            } else if (it->kind == TNULL) {
                close();
                item_free(&it);
            } else if (stroke >= 0) {
                itemlist_append_tail(it, &gathered, &gathered_tail);
            } else {
                itemlist_append_tail(it, &loose, &loose_tail);
            }
            it = next;
        }
        close();
        // Lines outside any group (an arrow drawn without a pen width is
        // exploded into plain lines with no section item around them) would
        // otherwise be gathered for no sub-section and lost, leaving the
        // arrow without geometry in 3D: they go into one more "S" part of
        // stroke 0, whose header takes the arrow size like the thin groups.
        if (loose) {
            stroke = 0;
            gathered = loose;
            close();
        }
        section_name_insert(node, name, 100 * number, root);
    }
    return root;
}

void tapes_section_build(zdoc_tag* doc, zdoc_tag* rules, zitem** items, zitemtree* parent)
{
    if (!items || !*items || !parent)
        return;
    // The strips go after the parent's last line; a parent numbered up to
    // the end takes none.
    const int line = itemtree_last_line(parent) + 10;
    if (line > LINE_LAST) {
        itemlist_free(items);
        return;
    }
    zcontour* chains = chain_follow(rules, *items, CHAIN_SAME_ATTRS, 0, CHAIN_TOL);
    *items = nullptr;
    msgcode_clear();
    zitemtree* tapes = section_node_new("TAPES");
    int n = 0;
    for (zcontour* c = chains; c; c = c->next) {
        if (!c->items)
            continue;
        const zruletype* rt = rule_type_find(rules, c->items->type);
        msgcode_clear();
        for (zitem* it = c->items; it; it = it->link) {
            it->type = 14;
            it->pointage = 0;
            it->subtype = 0;
        }
        int colour = 0;
        if (rt) {
            const uint32_t rgb = static_cast<uint32_t>(rt->p2.whole);
            float cy = 0, ma = 0, ye = 0, bk = 0;
            rgb_to_cmyk(static_cast<float>(rgb & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
                        static_cast<float>((rgb >> 16) & 0xFF), &cy, &ma, &ye, &bk);
            colour = colour_add_cmyk(doc, cy, ma, ye, bk);
            msgcode_clear();
        }
        n++;
        char name[16];
        std::snprintf(name, sizeof name, "S%d", n);
        zitem* chain = c->items;
        c->items = nullptr;
        list_limit(&chain);
        zitemtree* sub = sub_section_insert(doc, chain, name, n, tapes);
        // The header takes the colour as its class and stroke 1; the rule
        // type's entry holds no display word to hand on beside them (its
        // colour is the one word of it the section carries).
        sub->header->sclass = static_cast<int16_t>(1000 + colour);
        sub->header->stroke = 1;
    }
    contourlist_free(&chains);
    tapes->header->sclass = 0;
    section_name_insert(tapes, "TAPES", line, parent);
    tapes->header->sclass = TAPES_CLASS;
}

zcontour* fold_contours_build(zdoc_tag* doc, zitem** items)
{
    if (!items || !*items)
        return nullptr;
    zcontour* list = chain_follow(doc, *items, CHAIN_SAME_ATTRS, 0, CHAIN_TOL);
    *items = nullptr;
    msgcode_clear();
    for (zcontour* c = list; c; c = c->next)
        if (c->items) {
            c->type = c->items->type;
            c->code = c->items->pointage;
        }
    return list;
}
