// NICK: a short mark across a cutting rule where the die maker grinds a nick.

#include "kernel/tooling/bridge_commands.h"

#include <cmath>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"

namespace {

constexpr int KW_LENGTH = 150;
constexpr int KW_OFFSET = 179;
constexpr int KW_POSITION = 204;
constexpr int KW_NONE = 290;

constexpr float nick_mark_length = 1.5875f;
constexpr float nick_mark_offset = 3.175f;
constexpr float nick_mark_reach = 0.0508f;   // a picked point farther off draws nothing

bool marks_rule(int16_t type) { return type == 1 || type == 93 || type == 94 || type == 96; }

}  // namespace

zitem* nick_mark_make(const zitem* item, float distance, float length)
{
    if (item == nullptr || (item->kind != TLINE && item->kind != TBEZIER) || !marks_rule(item->type))
        return nullptr;
    const float total = item_length(item);
    if (total <= 0)
        return nullptr;
    zcoord_tag p{0, 0}, dir{1, 0};
    if (item->kind == TLINE) {
        const zgeomline_tag* seg = &item_as_line(item)->seg;
        seg_point_at(seg, distance, &p);
        seg_dir_at(seg, &p, &dir);
    } else {
        const float t = distance / total;
        item_dir_at_param(item, t, &dir);
        const zbezier* b = item_as_bezier(item);
        const float u = 1 - t;
        p.x = u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
              t * t * t * b->end.x;
        p.y = u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
              t * t * t * b->end.y;
    }
    const float h = length / 2;
    const zcoord_tag n{-dir.y, dir.x};
    const zcoord_tag a{p.x + h * n.x, p.y + h * n.y};
    const zcoord_tag e{p.x - h * n.x, p.y - h * n.y};
    return item_new_line_typed(&a, &e, 17, 2);
}

void nick_mark_insert(zitem* marks)
{
    while (marks != nullptr) {
        zitem* next = marks->link;
        marks->link = nullptr;
        if (line_insert(nullptr, false, marks, 0, false) == nullptr)
            break;
        marks = next;
    }
    itemlist_free(&marks);
}

void nick_mark_command()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc->unit;
    const float length = opt_given(KW_LENGTH) ? opt_get_length(KW_LENGTH, unit) : nick_mark_length;
    const float offset = opt_given(KW_OFFSET) ? opt_get_length(KW_OFFSET, unit) : nick_mark_offset;
    if (!msgcode_ok() || !opt_given(KW_NONE))
        return;
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (t <= 0 || v <= 0)
        return;
    const int line = optval_get_line(v);
    if (!msgcode_ok())
        return;
    zitemref ref{};
    opt_section_by_path_up(t, &ref);
    if (!msgcode_ok())
        return;
    zitemtree* node = ref.section != nullptr ? section_find_line(ref.section, line) : nullptr;
    if (node == nullptr) {
        msgcode_set("UILNEX");
        return;
    }
    if (node->kind != TREE_LEAF || node->item == nullptr ||
        (node->item->kind != TLINE && node->item->kind != TBEZIER)) {
        msgcode_set("UILDAT");
        return;
    }
    zitem* item = item_copy(node->item);
    item->link = nullptr;
    if (ref.has_placement)
        xform_apply_item(&ref.placement, item);
    float distance;
    if (opt_given(KW_POSITION)) {
        zcoord_tag p{0, 0}, foot{0, 0};
        opt_get_point(KW_POSITION, unit, &p);
        float along = 0, dist = 0;
        item_nearest_point(&p, item, &foot, &along, &dist);
        if (!msgcode_ok() || dist > nick_mark_reach) {
            item_free(&item);
            return;
        }
        distance = along + (opt_given(KW_OFFSET) ? offset : 0.0f);
    } else {
        distance = offset < 0 ? item_length(item) + offset : offset;
    }
    zitem* mark = nick_mark_make(item, distance, length);
    item_free(&item);
    if (mark != nullptr)
        nick_mark_insert(mark);
}
