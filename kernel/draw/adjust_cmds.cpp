// STRAIGHT, ADJUSTARC, ADJUSTBEZ and ANGLEOFF. The reshaping commands change
// a copy of the item and write it back over its entry only when it is done,
// so a refusal leaves the section as it was.

#include "kernel/draw/adjust_cmds.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/filter.h"
#include "kernel/model/section_edit.h"
#include "kernel/ruletypes/bridge_layout.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int KW_COORD = 50;
constexpr int KW_CORNER = 52;
constexpr int KW_EXTEND = 101;
constexpr int KW_WINDOW = 286;
constexpr int KW_HORIZONTAL = 131;
constexpr int KW_ENDPT = 95;
constexpr int KW_POSITION = 204;
constexpr int KW_STARTPT = 239;
constexpr float ADJ_TOL = 0.005f;
constexpr float ANGLE_STEEP = 1.5707864f;   // tangents from here count as 1000
constexpr float STEEP_SLOPE = 1000.0f;
constexpr double TWO_PI_D = 6.283185307179586;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

// A copy of the referenced line/arc or bezier, noted for undo before it
// changes; null with the code set.
zitem* referenced_curve(zitemref* ref)
{
    zitem* item = positional_line_node(true, ref);
    if (item && item->kind != TLINE && item->kind != TBEZIER) {
        msgcode_set("UILDAT");
        item_free(&item);
    }
    return item;
}

void write_back(zdoc_tag* doc, zitem* item, const zitemref* ref)
{
    itemref_replace_item(item, ref);
    change_note_new_item_host(doc, ref->section, item);
}

void make_straight(zgeomline_tag* s)
{
    s->radius = -1.0f;
    s->sweep = 0.0f;
    s->length = point_dist(s->start.x, s->start.y, s->end.x, s->end.y);
}

// Moves the ends of the lines, arcs and beziers below node that lay on the
// old start or end onto the new ones.
void joined_ends_follow(zdoc_tag* doc, zitemtree* node, const zcoord_tag old[2], const zcoord_tag now[2])
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (!it || (it->kind != TLINE && it->kind != TBEZIER))
            return;
        zcoord_tag s = it->kind == TLINE ? seg_of(it).start : item_as_bezier(it)->start;
        zcoord_tag e = it->kind == TLINE ? seg_of(it).end : item_as_bezier(it)->end;
        int start_to = -1;
        int end_to = -1;
        for (int k = 0; k < 2; k++) {
            if (start_to < 0 && point_same(&s, &old[k]))
                start_to = k;
            if (end_to < 0 && point_same(&e, &old[k]))
                end_to = k;
        }
        if (start_to < 0 && end_to < 0)
            return;
        change_note_old_leaf(doc, node);
        if (start_to >= 0)
            item_move_start(doc, &now[start_to], it);
        if (end_to >= 0) {
            item_reverse(it);
            item_move_start(doc, &now[end_to], it);
            item_reverse(it);
        }
        item_extent(it, &node->extent);
        itemtree_update_up(node);
        change_note_new_leaf(doc, node);
        return;
    }
    joined_ends_follow(doc, node->left, old, now);
    joined_ends_follow(doc, node->right, old, now);
}

// ADJUST HORizontal: the item made horizontal or vertical about the mean of
// its ends, and the ends joined to it moved along.
void adjust_straighten(zdoc_tag* doc)
{
    zitemref ref{};
    zitem* item = positional_line_node(true, &ref);
    if (!item)
        return;
    zcoord_tag old[2];
    if (item->kind == TLINE) {
        old[0] = seg_of(item).start;
        old[1] = seg_of(item).end;
    } else if (item->kind == TBEZIER) {
        old[0] = item_as_bezier(item)->start;
        old[1] = item_as_bezier(item)->end;
    } else {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    if (point_dist(old[0].x, old[0].y, old[1].x, old[1].y) <= ADJ_TOL) {
        item_free(&item);
        return;
    }
    change_note_old_line(doc, &ref, item->line);
    if (item->kind != TLINE) {
        item_bezier_to_chord(&item);
        item->pointage = 0;
    }
    zcoord_tag now[2] = {old[0], old[1]};
    const float dx = old[1].x - old[0].x;
    const float dy = old[1].y - old[0].y;
    if (std::fabs(dx) >= std::fabs(dy))
        now[0].y = now[1].y = (old[0].y + old[1].y) / 2.0f;
    else
        now[0].x = now[1].x = (old[0].x + old[1].x) / 2.0f;
    zgeomline_tag& s = seg_of(item);
    const float old_length = s.length;
    s.start = now[0];
    s.end = now[1];
    make_straight(&s);
    bridge_layout(1, old_length, item);
    write_back(doc, item, &ref);
    zitemtree* area = section_stroked_class_find(ref.section);
    joined_ends_follow(doc, area ? area : ref.section, old, now);
}

// One item's start and/or end onto the line y = p.y (or x = p.x).
void align_item(zdoc_tag* doc, zitem* it, bool vertical, const zcoord_tag& p, bool start, bool end)
{
    auto aligned = [&](zcoord_tag q) { return vertical ? zcoord_tag{p.x, q.y} : zcoord_tag{q.x, p.y}; };
    const float old_length = it->kind == TLINE ? seg_of(it).length : 0.0f;
    if (start) {
        zcoord_tag q = it->kind == TLINE     ? seg_of(it).start
                       : it->kind == TBEZIER ? item_as_bezier(it)->start
                                             : static_cast<zarrowitem*>(it)->start;
        zcoord_tag np = aligned(q);
        item_move_start(doc, &np, it);
    }
    if (end) {
        if (it->kind == TARROW) {
            zarrowitem* a = static_cast<zarrowitem*>(it);
            zcoord_tag np = aligned(a->end);
            zcoord_tag d{np.x - a->end.x, np.y - a->end.y};
            arrow_move_end(&d, it);
        } else {
            item_reverse(it);
            zcoord_tag q = it->kind == TLINE ? seg_of(it).start : item_as_bezier(it)->start;
            zcoord_tag np = aligned(q);
            item_move_start(doc, &np, it);
            item_reverse(it);
        }
    }
    if (it->kind == TLINE)
        bridge_layout(1, old_length, it);
}

// The items of one reference set aligned in place; "UISWRT" for a set inside
// a placed design.
void align_set(zdoc_tag* doc, const zrefset* set, bool vertical, const zcoord_tag& p, bool start, bool end)
{
    for (const zrefset* n = set; n && msgcode_ok(); n = n->next) {
        if (n->ref.placed_count > 0 || n->ref.has_placement) {
            msgcode_set("UISWRT");
            return;
        }
        zitemtree* sec = n->ref.section;
        for (const zlinerange* r = n->ranges; r; r = r->next) {
            int lo = r->first < LINE_FIRST ? LINE_FIRST : r->first;
            int hi = r->last > LINE_LAST ? LINE_LAST : r->last;
            for (int line = line_find_from(sec, lo); line <= hi && line < LINE_NONE_AFTER;
                 line = line_next(sec, line)) {
                zitemtree* e = section_find_line(sec, line);
                zitem* it = e ? e->item : nullptr;
                if (!it || (it->kind != TLINE && it->kind != TBEZIER && it->kind != TARROW))
                    continue;
                change_note_old_leaf(doc, e);
                align_item(doc, it, vertical, p, start, end);
                item_extent(it, &e->extent);
                itemtree_update_up(e);
                change_note_new_leaf(doc, e);
            }
        }
    }
}

void align_cmd(bool vertical)
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zcoord_tag p{};
    if (!opt_point_required(KW_POSITION, doc_unit_factor(), &p))
        return;
    struct zside {
        int k;
        bool start;
        bool end;
    };
    for (zside side : {zside{KW_POSITIONAL, true, true}, zside{KW_STARTPT, true, false}, zside{KW_ENDPT, false, true}}) {
        if (!msgcode_ok() || !opt_given(side.k))
            continue;
        int next = 0;
        zrefset* set = opt_get_item_refs(side.k, 0, &view->cur, &next);
        if (msgcode_ok())
            align_set(doc, set, vertical, p, side.start, side.end);
        itemref_set_free(&set);
    }
}

// ADJUST line [section]: the item is replaced by one of the replacement kind
// (a bezier with EXTend, else a straight line, an arc with THRough) between
// its ends, at its own line. A corner needs two items, which one reference
// does not give: "UIDMIS".
void adjust_by_reference(zdoc_tag* doc)
{
    if (opt_given(KW_CORNER)) {
        msgcode_set("UIDMIS");
        return;
    }
    const bool bezier = opt_given(KW_EXTEND);
    const float f = doc_unit_factor();
    zcoord_tag tp{}, coord{}, ext{};
    if (bezier) {
        if (!opt_point_required(KW_COORD, f, &coord) || !opt_point_required(KW_EXTEND, f, &ext))
            return;
    } else if (opt_given(KW_THROUGH)) {
        opt_get_point(KW_THROUGH, f, &tp);
        if (!msgcode_ok())
            return;
    }
    zitemref ref{};
    zitem* item = positional_line_node(true, &ref);
    if (!item)
        return;
    const zcoord_tag start = item_start_point_val(item);
    const zcoord_tag end = item_end_point_val(item);
    const zitemtype want = bezier ? TBEZIER : TLINE;
    if (item->kind != want) {
        if (bezier && point_same(&start, &end)) {
            msgcode_set("UILCIR");
            item_free(&item);
            return;
        }
        zitem* made = nullptr;
        item_new(&made, want);
        if (bezier) {
            zlineitem straight{};
            straight.seg.start = start;
            straight.seg.end = end;
            make_straight(&straight.seg);
            if (item->kind == TLINE)
                straight.seg = item_as_line(item)->seg;
            item_seg_to_bezier(&straight, item_as_bezier(made));
        }
        made->line = item->line;
        made->type = item->type;
        made->pointage = item->pointage;
        made->subtype = item->subtype;
        if (!bezier) {
            zgeomline_tag& s = seg_of(made);
            s.start = start;
            s.end = end;
            make_straight(&s);
        }
        item_free(&item);
        item = made;
    }
    if (bezier) {
        zbezier* b = item_as_bezier(item);
        const bool nearer_start = point_dist(coord.x, coord.y, b->end.x, b->end.y) >
                                  point_dist(coord.x, coord.y, b->start.x, b->start.y);
        (nearer_start ? b->control1 : b->control2) = ext;
    } else {
        zgeomline_tag& s = seg_of(item);
        const float old_length = s.length;
        if (opt_given(KW_THROUGH)) {
            zgeomline_tag arc{};
            seg_arc_3points(&start, &tp, &end, &arc);
            s = arc;
            if (!(s.radius > 0.0f) || s.length * s.length / s.radius < ADJ_TOL) {
                s.start = start;
                s.end = end;
                make_straight(&s);
            }
        } else if (point_same(&start, &end)) {
            msgcode_set("UILCIR");
            item_free(&item);
            return;
        } else {
            s.start = start;
            s.end = end;
            make_straight(&s);
        }
        bridge_layout(1, old_length, item);
    }
    change_note_old_line(doc, &ref, item->line);
    write_back(doc, item, &ref);
}

}  // namespace

void alignhor_cmd()
{
    align_cmd(false);
}

void alignver_cmd()
{
    align_cmd(true);
}

namespace {

// One line or bezier of the window stretch: where it stands and which of
// its ends lay inside the window.
struct zstretched {
    zitemtree* section;
    int16_t line;
    bool start_in;
    bool end_in;
    zcoord_tag start;   // the ends after the stretch
    zcoord_tag end;
};

bool strictly_inside(const zcoord_tag& p, const zsize_tag& box)
{
    return p.x > box.xmin && p.x < box.xmax && p.y > box.ymin && p.y < box.ymax;
}

void curve_ends(const zitem* it, zcoord_tag* s, zcoord_tag* e)
{
    if (it->kind == TLINE) {
        *s = item_as_line(it)->seg.start;
        *e = item_as_line(it)->seg.end;
    } else {
        *s = item_as_bezier(it)->start;
        *e = item_as_bezier(it)->end;
    }
}

bool placement_is_identity(const ztransform_tag& t)
{
    return t.tx == 0.0f && t.ty == 0.0f && t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f;
}

// A run of stretched items that went into the window at its start and came
// out of it at its end becomes one straight line from its first start to
// its last end, at its first line.
void stretch_run_collapse(zdoc_tag* doc, const std::vector<zstretched>& run)
{
    const zstretched& first = run.front();
    const zstretched& last = run.back();
    if (!first.start_in || !last.end_in || last.line < first.line)
        return;
    zitemref ref{};
    itemref_init(doc, first.section, &ref);
    zitem* head = nullptr;
    for (const zstretched& r : run) {
        zitemtree* n = section_find_line(r.section, r.line);
        if (n != nullptr && n->item != nullptr && n->item->kind == TLINE) {
            head = item_copy(n->item);
            break;
        }
    }
    if (head == nullptr) {
        zitemtree* n = section_find_line(first.section, first.line);
        item_new(&head, TLINE);
        head->type = n != nullptr && n->item != nullptr ? n->item->type : 1;
        head->pointage = 0;
    }
    change_note_old_range(doc, &ref, first.line, last.line);
    for (int line = first.line; line <= last.line; ++line)
        section_delete_line(first.section, line);
    head->line = first.line;
    zgeomline_tag& s = seg_of(head);
    s.start = first.start;
    s.end = last.end;
    make_straight(&s);
    itemtree_insert_item(doc, &head, first.section);
    change_note_new_range(doc, &ref, first.line, first.line);
}

// ADJUST WINdow: the ends of lines and beziers strictly inside the window
// move onto the line through the EXTend point (across the window's longer
// side); runs cut through by the window are then drawn straight.
void adjust_window(zdoc_tag* doc)
{
    zview_tag* view = current_view_get();
    if (view == nullptr || view->cur.section == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    zcoord_tag target{};
    if (!opt_point_required(KW_EXTEND, f, &target))
        return;
    zcoord_tag p1{}, p2{};
    opt_get_box(KW_WINDOW, f, true, &p1, &p2);
    if (!msgcode_ok())
        return;
    const zsize_tag box{p1.x, p2.x, p1.y, p2.y};
    const bool tall = (box.ymax - box.ymin) > (box.xmax - box.xmin);
    opt_item_filter_level(doc, 0);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    // The items are found first and changed after the scan.
    std::vector<zstretched> hits;
    zitem* clip = item_new_mask_box(box);
    zscandata* scan = nullptr;
    scan_start(&view->cur, clip, ADJ_TOL, &seldata_global, 0, xform_identity, 0, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it != nullptr && (it->kind == TSECTION || it->kind == TNULL)) {
            item_free(&it);   // section brackets are made for the caller
            continue;
        }
        if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER))
            continue;
        if (!placement_is_identity(scan->level->placement))
            continue;   // items of placed designs stay as they are
        zitemtree* section = nullptr;
        scan_section(scan, &section);
        if (section == nullptr)
            continue;
        zcoord_tag a{}, b{};
        curve_ends(it, &a, &b);
        hits.push_back(zstretched{section, it->line, strictly_inside(a, box), strictly_inside(b, box), a, b});
    }
    item_free(&clip);
    filter_reset(&seldata_global);
    if (!msgcode_ok())
        return;
    auto onto = [&](zcoord_tag p) {
        if (tall)
            p.x = target.x;
        else
            p.y = target.y;
        return p;
    };
    for (zstretched& h : hits) {
        if (!h.start_in && !h.end_in)
            continue;
        zitemtree* n = section_find_line(h.section, h.line);
        if (n == nullptr || n->item == nullptr)
            continue;
        zitemref ref{};
        itemref_init(doc, h.section, &ref);
        change_note_old_line(doc, &ref, h.line);
        zitem* copy = item_copy(n->item);
        if (h.start_in)
            h.start = onto(h.start);
        if (h.end_in)
            h.end = onto(h.end);
        item_set_ends(&h.start, &h.end, copy);
        write_back(doc, copy, &ref);
    }
    // Runs of items joined end to start in one section.
    std::vector<zstretched> run;
    for (size_t i = 0; i <= hits.size(); ++i) {
        const bool joins = i < hits.size() && !run.empty() && hits[i].section == run.back().section &&
                           point_same(&run.back().end, &hits[i].start);
        if (i < hits.size() && (run.empty() || joins)) {
            run.push_back(hits[i]);
            continue;
        }
        if (!run.empty())
            stretch_run_collapse(doc, run);
        run.clear();
        if (i < hits.size())
            run.push_back(hits[i]);
    }
}

}  // namespace

void adjust_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_given(KW_HORIZONTAL)) {
        adjust_straighten(doc);
        return;
    }
    if (opt_given(KW_WINDOW)) {
        adjust_window(doc);
        return;
    }
    // The way found by picking two items is not part of this kernel yet.
    if (opt_texts_given(KW_POSITIONAL) < 1) {
        msgcode_set("UICSYS");
        return;
    }
    adjust_by_reference(doc);
}

void straight_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zitemref ref{};
    zitem* item = doc ? referenced_curve(&ref) : nullptr;
    if (!item)
        return;
    change_note_old_line(doc, &ref, item->line);
    item_bezier_to_chord(&item);
    zgeomline_tag& s = seg_of(item);
    const float old_length = s.length;
    make_straight(&s);
    bridge_layout(1, old_length, item);
    write_back(doc, item, &ref);
}

bool seg_arc_between_ends(zgeomline_tag* s, bool through, zcoord_tag tp, float r, bool long_way)
{
    if (through) {
        zgeomline_tag arc{};
        seg_arc_3points(&s->start, &tp, &s->end, &arc);
        *s = arc;
        return true;
    }
    const double cx = s->end.x - s->start.x;
    const double cy = s->end.y - s->start.y;
    const double c = std::hypot(cx, cy);
    const double half = c / 2.0;
    const double ar = std::fabs(r);
    if (c < ADJ_TOL || ar < half - ADJ_TOL) {
        msgcode_set("UILCON");
        return false;
    }
    const double h = std::fabs(ar - half) <= ADJ_TOL ? 0.0 : std::sqrt(ar * ar - half * half);
    // Left of the chord (seen from start to end) when LONG is given
    // exactly when r < 0.
    const bool left = long_way == (r < 0.0f);
    const double nx = left ? -cy / c : cy / c;
    const double ny = left ? cx / c : -cx / c;
    s->centre = {static_cast<float>(s->start.x + cx / 2 + nx * h), static_cast<float>(s->start.y + cy / 2 + ny * h)};
    s->radius = static_cast<float>(ar);
    arc_set_sweep(s, r);
    s->length = std::fabs(s->sweep * s->radius);
    return true;
}

void adjustarc_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zitemref ref{};
    zitem* item = doc ? referenced_curve(&ref) : nullptr;
    if (!item)
        return;
    const float f = doc_unit_factor();
    const bool through = opt_given(KW_THROUGH);
    if (!through && !opt_given(KW_RADIUS)) {
        msgcode_set("UIDMIS");
        item_free(&item);
        return;
    }
    zcoord_tag tp{};
    float r = 0.0f;
    if (through)
        opt_get_point(KW_THROUGH, f, &tp);
    else
        r = optval(opt_first_value(KW_RADIUS)) * f;
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    item_bezier_to_chord(&item);
    zgeomline_tag& s = seg_of(item);
    const float old_length = s.length;
    const bool full_circle = s.radius > 0.0f && point_same(&s.start, &s.end);
    if (full_circle && through) {
        s.radius = point_dist(tp.x, tp.y, s.centre.x, s.centre.y);
        s.start = s.end = tp;
        s.length = static_cast<float>(TWO_PI_D * s.radius);
    } else if (full_circle) {
        const float k = std::fabs(r) / s.radius;
        s.start = {s.centre.x + (s.start.x - s.centre.x) * k, s.centre.y + (s.start.y - s.centre.y) * k};
        s.end = s.start;
        s.radius = std::fabs(r);
        s.length = std::fabs(s.sweep) * s.radius;
    } else if (!seg_arc_between_ends(&s, through, tp, r, opt_given(KW_LONG))) {
        item_free(&item);
        return;
    }
    change_note_old_line(doc, &ref, item->line);
    bridge_layout(1, old_length, item);
    write_back(doc, item, &ref);
}

void adjustbez_cmd()
{
    zdoc_tag* doc = current_doc_get();
    const bool first = opt_given(KW_CONTROL1);
    if (!first && !opt_given(KW_CONTROL2)) {
        msgcode_set("UIDMIS");
        return;
    }
    zcoord_tag p{};
    opt_get_point(first ? KW_CONTROL1 : KW_CONTROL2, doc_unit_factor(), &p);
    if (!msgcode_ok())
        return;
    zitemref ref{};
    zitem* item = doc ? referenced_curve(&ref) : nullptr;
    if (!item)
        return;
    change_note_old_line(doc, &ref, item->line);
    if (item->kind == TLINE) {
        zitem* bz = nullptr;
        item_new(&bz, TBEZIER);
        item_seg_to_bezier(item_as_line(item), item_as_bezier(bz));
        bz->line = item->line;
        item_free(&item);
        item = bz;
    }
    (first ? item_as_bezier(item)->control1 : item_as_bezier(item)->control2) = p;
    write_back(doc, item, &ref);
}

void angleoff_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 3) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    const int v = opt_first_value(KW_POSITIONAL);
    const int code = static_cast<int>(std::floor(optval(v) + 0.5f));
    const float angle_or_length = optval(v + 1);
    const float d = std::fabs(optval(v + 2) * f);
    const zcoord_tag s = view->cur_point;
    zcoord_tag p = s;
    if (opt_given(KW_EXTEND))
        opt_get_point(KW_EXTEND, f, &p);
    if (!msgcode_ok())
        return;
    // The line the end lies on: vertical (x = c) or horizontal (y = c).
    bool horizontal = false;
    float c = 0.0f;
    float e = 0.0f;
    switch (code) {
    case 1: case 8: c = p.x + d; e = c - s.x; break;
    case 2: case 3: horizontal = true; c = p.y + d; e = c - s.y; break;
    case 6: case 7: horizontal = true; c = p.y - d; e = s.y - c; break;
    default: c = p.x - d; e = s.x - c; break;
    }
    zcoord_tag end{};
    if (angle_or_length >= 0.0f) {
        const float a = angle_or_length * OPT_DEG_TO_RAD;
        const float g = a >= ANGLE_STEEP ? STEEP_SLOPE : std::tan(a);
        if (horizontal)
            end = {(code == 2 || code == 7) ? s.x + g * e : s.x - g * e, c};
        else
            end = {c, (code == 1 || code == 4) ? s.y + g * e : s.y - g * e};
    } else {
        const float l = angle_or_length * f;
        if (horizontal)
            end = {(code == 2 || code == 7) ? p.x + l : p.x - l, c};
        else
            end = {c, (code == 1 || code == 4) ? p.y + l : p.y - l};
    }
    zitem* head = nullptr;
    item_new(&head, TLINE);
    item_attrs_from_options(doc, head);
    zgeomline_tag seg{};
    seg.start = s;
    seg.end = end;
    make_straight(&seg);
    zitemtree* section = seg_item_insert(head, &seg);
    const int16_t line = head->line;
    item_free(&head);
    if (!section)
        return;
    zitemtree* node = section_find_line(section, line);
    if (node && node->item && node->item->kind == TLINE) {
        line_bridges_from_options(doc, node->item);
        change_note_new_item_host(doc, section, node->item);
    }
}

namespace {

constexpr double PI_D = 3.141592653589793;
constexpr double SIN_NONE = 1e-5;   // sines and cosines below this count as 0
constexpr double COT_NONE = 1e10;

double norm_pi(double a)
{
    while (a > PI_D)
        a -= 2.0 * PI_D;
    while (a <= -PI_D)
        a += 2.0 * PI_D;
    return a;
}

// The frame of a side code: local (x, y) maps to (a x + b y, c x + d y).
ztransform_tag code_frame(int code, zcoord_tag origin)
{
    ztransform_tag t{origin.x, origin.y, 1.0f, 0.0f, 0.0f, 1.0f};
    switch (code) {
    case 2: t.a = 0; t.b = 1; t.c = 1; t.d = 0; break;
    case 3: t.a = 0; t.b = -1; t.c = 1; t.d = 0; break;
    case 4: t.a = -1; break;
    case 5: t.a = -1; t.d = -1; break;
    case 6: t.a = 0; t.b = -1; t.c = -1; t.d = 0; break;
    case 7: t.a = 0; t.b = 1; t.c = -1; t.d = 0; break;
    case 8: t.d = -1; break;
    default: break;
    }
    return t;
}

}  // namespace

void angleoffc_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 3 || !opt_given(KW_AT) ||
        !opt_given(KW_RADIUS)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    const int v = opt_first_value(KW_POSITIONAL);
    const int code = static_cast<int>(std::floor(optval(v) + 0.5f));
    const float second = optval(v + 1);
    const double d = std::fabs(optval(v + 2) * f);
    const double a = opt_get_angle(KW_AT, f);
    const double r = std::fabs(opt_get_length(KW_RADIUS, f));
    const zcoord_tag s = view->cur_point;
    zcoord_tag p = s;
    if (opt_given(KW_EXTEND))
        opt_get_point(KW_EXTEND, f, &p);
    if (!msgcode_ok())
        return;
    const ztransform_tag frame = code_frame(code, s);
    // The target in the frame (its matrix is orthogonal: the inverse is the transpose).
    const double px = frame.a * (p.x - s.x) + frame.c * (p.y - s.y);
    const double py = frame.b * (p.x - s.x) + frame.d * (p.y - s.y);
    const double line_x = px + d;
    double rs = r;                 // signed radius
    double turn = 0.0;
    double tx = 0.0, ty = 0.0;     // the arc's end, where the line starts
    double ex = 0.0, ey = 0.0;     // the line's end
    if (second >= 0.0f) {
        const double b = second * OPT_DEG_TO_RAD;
        turn = norm_pi(b - a);
        if (turn < 0.0)
            rs = -r;
        tx = rs * (std::sin(b) - std::sin(a));
        ty = rs * (std::cos(a) - std::cos(b));
        ex = tx;
        ey = ty;
        if (std::fabs(std::cos(b)) >= SIN_NONE) {
            const double k = (line_x - tx) / std::cos(b);
            ex = tx + k * std::cos(b);
            ey = ty + k * std::sin(b);
        }
    } else {
        const double len = second * f;
        ex = line_x;
        ey = py + len;
        const double cot = std::fabs(std::sin(a)) < SIN_NONE ? COT_NONE : std::cos(a) / std::sin(a);
        if (cot < d / len)
            rs = -r;
        const double cx = -rs * std::sin(a);
        const double cy = rs * std::cos(a);
        const double dist = std::hypot(ex - cx, ey - cy);
        if (dist < r - ADJ_TOL) {
            msgcode_set("UILCON");
            return;
        }
        tx = ex;
        ty = ey;
        if (dist > r + ADJ_TOL) {
            const double ux = (ex - cx) / dist;
            const double uy = (ey - cy) / dist;
            const double h = r * r / dist;
            const double k = std::sqrt(r * r - h * h) * (rs > 0.0 ? 1.0 : -1.0);
            tx = cx + h * ux + k * uy;
            ty = cy + h * uy - k * ux;
        }
        const double dir = std::atan2(ty - cy, tx - cx) + (rs > 0.0 ? PI_D / 2.0 : -PI_D / 2.0);
        turn = norm_pi(dir - a);
        if (rs > 0.0 && turn < 0.0)
            turn += 2.0 * PI_D;
        if (rs < 0.0 && turn > 0.0)
            turn -= 2.0 * PI_D;
    }
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    item_attrs_from_options(doc, arc);
    arc->line = 100;
    zgeomline_tag& as = seg_of(arc);
    as.start = {0.0f, 0.0f};
    as.end = {static_cast<float>(tx), static_cast<float>(ty)};
    as.centre = {static_cast<float>(-rs * std::sin(a)), static_cast<float>(rs * std::cos(a))};
    as.radius = static_cast<float>(r);
    as.sweep = static_cast<float>(turn);
    as.length = static_cast<float>(std::fabs(turn) * r);
    zitem* line = nullptr;
    item_new(&line, TLINE);
    item_attrs_from_options(doc, line);
    line->line = 200;
    zgeomline_tag& ls = seg_of(line);
    ls.start = as.end;
    ls.end = {static_cast<float>(ex), static_cast<float>(ey)};
    make_straight(&ls);
    arc->link = line;
    itemlist_transform(&frame, arc);
    seg_of(arc).start = s;
    line_bridges_from_options(doc, line);
    if (!msgcode_ok()) {
        itemlist_free(&arc);
        return;
    }
    const zgeomline_tag placed = seg_of(line);
    if (!line_insert_item_copy("AO", false, arc))
        return;
    view->cur_point = placed.end;
    if (placed.length >= ADJ_TOL)
        view->cur_dir = seg_end_angle(&placed);
}
