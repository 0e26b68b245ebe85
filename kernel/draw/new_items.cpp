// New line and arc items of the drawing commands: attributes and bridges from
// the options, the room check and the insertion as new lines (noted for undo).

#include "kernel/draw/new_items.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

// Yields 0 when the option is absent or carries no text; the line lookups get that 0 together with
// the value's index.
int opt_text_or_none(int k)
{
    return opt_texts_given(k) > 0 ? opt_first_text(k) : 0;
}

// An absent option counts as 0 values, so a loop bounded by this count simply does not run.
int opt_values_given(int k)
{
    return opt_given(k) ? opt_value_count(k) : 0;
}

int opt_texts_given(int k)
{
    return opt_given(k) ? opt_text_count(k) : 0;
}

// Document defaults go in first and given options then overwrite them. A failed read returns early
// with the message code set and the item half filled, so callers must test the code before using
// it.
void item_attrs_from_options(const zdoc_tag* doc, zitem* item)
{
    item->type = doc ? doc->line_type : 1;
    item->pointage = doc ? doc->line_pointage : 2;
    item->subtype = 0;
    item->flags2 = 0;
    if (item->kind == TLINE) {
        zlineitem* line = item_as_line(item);
        if (line->bridges) {
            bridge_pattern_unref(line->bridges);
            line->bridges = nullptr;
        }
    }
    if (opt_given(KW_TYPE)) {
        int16_t t = opt_get_signed_int(KW_TYPE, 1.0f);
        if (!msgcode_ok())
            return;
        item->type = t;
    }
    if (opt_given(KW_SUBTYPE)) {
        int16_t t = opt_get_signed_int(KW_SUBTYPE, 1.0f);
        if (!msgcode_ok())
            return;
        // Keeps the low byte only: 259 would be stored as 3.
        item->subtype = static_cast<uint8_t>(t & 0xff);
    }
    if (opt_given(KW_POINTAGE)) {
        int16_t p = opt_get_pointage();
        if (!msgcode_ok())
            return;
        item->pointage = p;
    }
}

// Without BRIDGE and WIDTH the automatic rules decide. Otherwise a count n and a width w are
// worked out separately, each from its option or from the segment's length. The segment must
// already be in the item.
void line_bridges_from_options(zdoc_tag* doc, zitem* item)
{
    if (item->kind != TLINE)
        return;
    item_bridge_pattern_set(nullptr, item);
    item->flags2 = 0;
    bool bridge = opt_given(KW_BRIDGE);
    bool width = opt_given(KW_WIDTH);
    if (!bridge && !width) {
        item_bridges_auto(doc, item);
        return;
    }
    const zgeomline_tag& seg = item_as_line(item)->seg;
    // A straight line carries a negative radius (mergeline_cmd writes -1), so zero and above means
    // an arc.
    bool arc = seg.radius >= 0.0f;
    bool automatic = doc && doc->bridge_table.on;
    int n = 0;
    if (!bridge) {
        n = automatic ? bridge_count_by_length(doc, seg.length, arc) : 1;
    } else {
        int v = opt_get_signed_int(KW_BRIDGE, 1.0f);
        if (!msgcode_ok())
            return;
        // A negative BRIDGE is a minimum: with -3, a count by length of 2 becomes 3, while 5 stays
        // 5.
        if (v >= 0) {
            n = v;
        } else {
            n = bridge_count_by_length(doc, seg.length, arc);
            if (n < -v)
                n = -v;
        }
    }
    float w = 0.0f;
    if (width) {
        w = opt_get_length(KW_WIDTH, doc_unit_factor());
        if (!msgcode_ok())
            return;
        if (w < geom_tol) {
            msgcode_set("UIDINV");
            return;
        }
        // WIDTH alone asks for at least one bridge even if the count by length is 0; an explicit
        // BRIDGE 0 stays 0 and leaves the item without a pattern.
        if (n == 0 && !bridge)
            n = 1;
    } else {
        w = bridge_size_by_length(doc, seg.length);
    }
    if (n <= 0)
        return;
    if (n > bridge_max)
        n = bridge_max;
    static zbridgework work;
    // The work area is static and still holds the previous call's values, hence the clearing.
    std::memset(&work, 0, sizeof work);
    work.kind = 1;
    work.count = static_cast<int16_t>(n);
    work.width = w;
    item_bridge_pattern_set(&work, item);
    bridge_layout(0, seg.length, item);
}

// The chosen step is dropped: the call matters only for the message code it may leave when count
// new lines do not fit after the current one.
void lines_room_check(int count)
{
    if (opt_given(KW_ITEMREF))
        return;
    zview_tag* v = current_view_get();
    if (!v || !v->line_mode)
        return;   // the insertion reports the missing current line
    int16_t next = 0;
    // Starts one past the current line so that this line is not found as its own successor.
    view_line_find_from(v->cur_line + 1, &next);
    int16_t step = 0;
    line_step_choose(v->cur_line, next, count, v->line_step, &step);
}

void move_options_check()
{
    if (opt_given(KW_BRIDGE) || opt_given(KW_WIDTH) || opt_given(KW_TYPE))
        msgcode_set("UILMOV");
}

namespace {

// Inserts the segment with the options' attributes; bridges when asked.
void seg_add(const zgeomline_tag* seg, bool bridges)
{
    zdoc_tag* doc = current_doc_get();
    zitem* head = nullptr;
    item_new(&head, TLINE);
    item_attrs_from_options(doc, head);
    if (msgcode_ok()) {
        // The segment goes in before the bridges, whose count and width depend on its length and
        // radius.
        item_as_line(head)->seg = *seg;
        if (bridges)
            line_bridges_from_options(doc, head);
    }
    // A warning still counts as inserted, so the new line is noted for undo. The note reads
    // head->line and must come before the free.
    if (msgcode_ok() && seg_item_insert(head, seg) != nullptr && msgcode_ok_or_warning())
        change_note_new_view_line(doc, head->line);
    item_free(&head);
}

}  // namespace

void seg_item_add(const zgeomline_tag* seg)
{
    seg_add(seg, true);
}

void line_item_add(const zcoord_tag* start, const zcoord_tag* end)
{
    zgeomline_tag seg{};
    seg_set_line(&seg, start, end);
    seg_add(&seg, true);
}

// A direction of 1 runs counter-clockwise, -1 clockwise, and 0 takes the shorter way.
void arc_seg_make(const zcoord_tag* start, const zcoord_tag* end, const zcoord_tag* centre,
                  float radius, float direction, bool full, zgeomline_tag* seg)
{
    double sweep = 0.0;
    // Coinciding ends give equal angles, which cannot tell a full circle from an empty arc; the
    // full flag decides.
    if (point_same(start, end)) {
        sweep = full ? direction * geom_2pi_d : 0.0;
    } else {
        double a0 = std::atan2(start->y - centre->y, start->x - centre->x);
        double a1 = std::atan2(end->y - centre->y, end->x - centre->x);
        // fmod keeps the sign of the difference: from 170 to -170 degrees it gives -340, and
        // adding a turn makes it 20.
        sweep = std::fmod(a1 - a0, geom_2pi_d);
        if (sweep < 0.0)
            sweep += geom_2pi_d;
        // A sweep of 270 degrees becomes -90 for direction -1 or 0 and stays 270 for 1; with 0 an
        // exact half circle stays positive.
        if (direction < -0.5f || (std::fabs(direction) < 0.5f && sweep > geom_pi_d))
            sweep -= geom_2pi_d;
    }
    seg->start = *start;
    seg->end = *end;
    seg->centre = *centre;
    seg->radius = radius;
    seg->sweep = static_cast<float>(sweep);
    seg->length = static_cast<float>(std::fabs(sweep) * radius);
}

void arc_item_add(const zcoord_tag* start, const zcoord_tag* end, const zcoord_tag* centre,
                  float radius, float direction, bool full, bool bridges)
{
    zgeomline_tag seg{};
    arc_seg_make(start, end, centre, radius, direction, full, &seg);
    seg_add(&seg, bridges);
}

bool current_doc_view(zdoc_tag** doc, zview_tag** view)
{
    *doc = current_doc_get();
    *view = current_view_get();
    if (*doc && *view)
        return true;
    msgcode_set("UWSCUR");
    return false;
}

// When the option is missing, p is left untouched.
bool opt_point_required(int k, float f, zcoord_tag* p)
{
    if (!opt_given(k)) {
        msgcode_set("UIDMIS");
        return false;
    }
    opt_get_point(k, f, p);
    return msgcode_ok();
}

zitem* positional_line_node(bool writable, zitemref* ref)
{
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return nullptr;
    }
    int t = opt_texts_given(KW_POSITIONAL) > 0 ? opt_first_text(KW_POSITIONAL) : 0;
    zitem* item = nullptr;
    opt_get_line_node(opt_first_value(KW_POSITIONAL), t, writable, &item, ref);
    if (!msgcode_ok()) {
        // The lookup may have handed over an item despite failing; it is freed here so the caller
        // owns nothing on failure.
        item_free(&item);
        return nullptr;
    }
    return item;
}
