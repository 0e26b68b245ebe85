// STRAIGHT, ADJUSTARC, ADJUSTBEZ and ANGLEOFF. The reshaping commands change
// a copy of the item and write it back over its entry only when it is done,
// so a refusal leaves the section as it was.

#include "kernel/draw/adjust_cmds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/isect_pick.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/rubber_piece_edit.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/filter.h"
#include "kernel/model/section_edit.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_stretch.h"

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
    if (!rubber_piece_edit_pending())
        change_note_new_item_host(doc, ref->section, item);
}

// The old line noted for undo, unless a rubber update notes the change.
void note_old_line(zdoc_tag* doc, const zitemref* ref, int16_t line)
{
    if (!rubber_piece_edit_pending())
        change_note_old_line(doc, ref, line);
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
// its ends, and the ends joined to it moved along. Only a line/arc or a
// bezier has end points of its own: an item of any other kind (a text, an
// arrow, a construction line) is refused with "UILDAT" instead of being
// turned into a straight line between two points read out of a body that is
// not a bezier's, which would put a line at a meaningless place.
void adjust_straighten(zdoc_tag* doc)
{
    zitemref ref{};
    // The line is the value rounded to the nearest hundredth, so a computed
    // value such as 2.004 names line 2.00.
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    zitem* item = nullptr;
    opt_get_line_node_nearest(opt_first_value(KW_POSITIONAL),
                              opt_texts_given(KW_POSITIONAL) > 0 ? opt_first_text(KW_POSITIONAL) : 0, true, &item,
                              &ref);
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    zcoord_tag old[2];
    if (item->kind == TLINE) {
        old[0] = seg_of(item).start;
        old[1] = seg_of(item).end;
    } else if (item->kind == TBEZIER) {
        old[0] = item_as_bezier(item)->start;
        old[1] = item_as_bezier(item)->end;
    } else {
        // Only a line/arc or a bezier has the start and end that are
        // straightened here (and that the joined lines follow). Any other
        // kind (a text, an arrow, a dimension, a construction line) is
        // refused with "UILDAT" instead of being replaced by a cutting line
        // built from fields it does not have, which would lose the item.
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
        // A bezier gives way to a new straight line item: its type code is
        // kept, pointage and subtype are those of a new item (0).
        item_bezier_to_chord(&item);
        item->pointage = 0;
        item->subtype = 0;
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
    // The bridges are laid out again for the new length, so that none is left
    // beyond the end of a line that became shorter.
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
        zcoord_tag q = it->kind == TLINE       ? seg_of(it).start
                       : it->kind == TBEZIER   ? item_as_bezier(it)->start
                       : it->kind == TDISTANCE ? item_as_dim(it)->p1
                                               : static_cast<zarrowitem*>(it)->start;
        zcoord_tag np = aligned(q);
        item_move_start(doc, &np, it);
    }
    if (end) {
        if (it->kind == TDISTANCE) {
            // The second measured point moves by the x (or y) step that puts
            // it on the line; the dimension's value and layout follow.
            const zcoord_tag q = item_as_dim(it)->p2;
            const zcoord_tag np = aligned(q);
            const zcoord_tag v{np.x - q.x, np.y - q.y};
            distdim_stretch_end(doc, &v, it);
        } else if (it->kind == TARROW) {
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
                if (!it || (it->kind != TLINE && it->kind != TBEZIER && it->kind != TARROW &&
                            it->kind != TDISTANCE))
                    continue;
                const bool notes = !rubber_piece_edit_pending();
                if (notes)
                    change_note_old_leaf(doc, e);
                align_item(doc, it, vertical, p, start, end);
                item_extent(it, &e->extent);
                itemtree_update_up(e);
                if (notes)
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
    const zrubberpieceedit rubber(doc, {"startpt", "endpt"});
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

// The points that shape the new item: EXTend (needed) and COOrd for a
// bezier, else the THRough point when given. False with the code set.
bool shape_points(bool bezier, zcoord_tag* tp, zcoord_tag* coord, zcoord_tag* ext)
{
    const float f = doc_unit_factor();
    // COOrd only chooses the control point that EXTend moves: without it
    // the item becomes the plain bezier form and no control point moves.
    if (bezier) {
        if (opt_given(KW_COORD))
            opt_get_point(KW_COORD, f, coord);
        return msgcode_ok() && opt_point_required(KW_EXTEND, f, ext);
    }
    if (opt_given(KW_THROUGH)) {
        opt_get_point(KW_THROUGH, f, tp);
        return msgcode_ok();
    }
    return true;
}

// The bezier's control point at the end nearer coord moves to ext; without
// COOrd nothing moves.
void bezier_pull(zitem* item, const zcoord_tag& coord, const zcoord_tag& ext)
{
    if (!opt_given(KW_COORD))
        return;
    zbezier* b = item_as_bezier(item);
    const bool nearer_start = point_dist(coord.x, coord.y, b->end.x, b->end.y) >
                              point_dist(coord.x, coord.y, b->start.x, b->start.y);
    (nearer_start ? b->control1 : b->control2) = ext;
}

// The line or arc item becomes the arc from start through tp to end with
// THRough (straight when the three points are nearly in line), else the
// straight line from start to end, and its bridges are laid out again.
// False with "UILCIR" when a straight line would have no length.
bool line_reshape(zitem* item, const zcoord_tag& start, const zcoord_tag& end, const zcoord_tag& tp)
{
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
        return false;
    } else {
        s.start = start;
        s.end = end;
        make_straight(&s);
    }
    bridge_layout(1, old_length, item);
    return true;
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
    zcoord_tag tp{}, coord{}, ext{};
    // The item is fetched before the points that shape it are read, so a
    // missing line is reported before a bad point.
    zitemref ref{};
    zitem* item = positional_line_node(true, &ref);
    if (!item)
        return;
    if (!shape_points(bezier, &tp, &coord, &ext)) {
        item_free(&item);
        return;
    }
    const zcoord_tag start = item_start_point_val(item);
    const zcoord_tag end = item_end_point_val(item);
    const zitemtype want = bezier ? TBEZIER : TLINE;
    // A bezier needs two distinct ends, whether it is made here or the item
    // is one already (a closed bezier is refused as the picking form does).
    if (bezier && point_same(&start, &end)) {
        msgcode_set("UILCIR");
        item_free(&item);
        return;
    }
    if (item->kind != want) {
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
        bezier_pull(item, coord, ext);
    } else if (!line_reshape(item, start, end, tp)) {
        item_free(&item);
        return;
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
    // The window and its item filter are read first, then the target: a bad
    // window is reported before a missing EXTend.
    zcoord_tag p1{}, p2{};
    opt_get_box(KW_WINDOW, f, true, &p1, &p2);
    if (!msgcode_ok())
        return;
    const zsize_tag box{p1.x, p2.x, p1.y, p2.y};
    const bool tall = (box.ymax - box.ymin) > (box.xmax - box.xmin);
    opt_item_filter_level(doc, 0);
    zcoord_tag target{};
    if (msgcode_ok())
        opt_point_required(KW_EXTEND, f, &target);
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

// ---- ADJUST by picking

constexpr float PICK_APERTURE = 0.1f;
constexpr int16_t CONNECTOR_TYPE = 99;

// One item of the picked group, in scan order: a copy with its section and line.
struct zwayitem {
    zitem* item;
    zitemtree* section;
    int16_t line;
};

// A range of ADJUST: lines first..last of one section, and the connector
// items (type 99) that join it to the previous and to the next range.
struct zadjrange {
    int16_t first;
    int16_t last;
    zitemref section;
    const zwayitem* conn_prev;
    const zwayitem* conn_next;
    zadjrange* next;
};

// Range records are recycled, never given back to the heap.
zadjrange* adjrange_free_list = nullptr;

zadjrange* adjrange_new()
{
    zadjrange* r = adjrange_free_list;
    if (r != nullptr)
        adjrange_free_list = r->next;
    else
        r = new zadjrange();
    *r = zadjrange{};
    return r;
}

void adjrange_list_release(zadjrange** list)
{
    while (*list != nullptr) {
        zadjrange* r = *list;
        *list = r->next;
        r->next = adjrange_free_list;
        adjrange_free_list = r;
    }
}

zcoord_tag way_start(const std::vector<const zwayitem*>& way) { return item_start_point_val(way.front()->item); }
zcoord_tag way_end(const std::vector<const zwayitem*>& way) { return item_end_point_val(way.back()->item); }

// A way leads from the picked item before it to the one after it: its items
// join end to start and its ends meet the picked items.
bool way_valid(const std::vector<const zwayitem*>& way, const zitem* before, const zitem* after)
{
    if (way.empty())
        return false;
    zcoord_tag b = item_end_point_val(before);
    zcoord_tag s = way_start(way);
    if (!point_same(&b, &s))
        return false;
    for (size_t i = 1; i < way.size(); ++i) {
        zcoord_tag e = item_end_point_val(way[i - 1]->item);
        zcoord_tag n = item_start_point_val(way[i]->item);
        if (!point_same(&e, &n))
            return false;
    }
    zcoord_tag e = way_end(way);
    zcoord_tag a = item_start_point_val(after);
    return point_same(&e, &a);
}

float way_length(const std::vector<const zwayitem*>& way, const zcoord_tag& from, const zcoord_tag& to)
{
    double sum = 0.0;
    for (const zwayitem* w : way)
        sum += item_length(w->item);
    const zcoord_tag s = way_start(way);
    const zcoord_tag e = way_end(way);
    sum += point_dist(from.x, from.y, s.x, s.y) + point_dist(to.x, to.y, e.x, e.y);
    return static_cast<float>(sum);
}

// Type-99 runs that close on themselves are no connectors: dropped.
void way_drop_closed_connector_runs(std::vector<const zwayitem*>* way)
{
    std::vector<const zwayitem*> out;
    size_t i = 0;
    while (i < way->size()) {
        if ((*way)[i]->item->type != CONNECTOR_TYPE) {
            out.push_back((*way)[i++]);
            continue;
        }
        size_t j = i;
        while (j < way->size() && (*way)[j]->item->type == CONNECTOR_TYPE)
            ++j;
        zcoord_tag s = item_start_point_val((*way)[i]->item);
        zcoord_tag e = item_end_point_val((*way)[j - 1]->item);
        if (!point_same(&s, &e))
            out.insert(out.end(), way->begin() + static_cast<long>(i), way->begin() + static_cast<long>(j));
        i = j;
    }
    *way = out;
}

// The way cut into ranges, one per section: a range ends at a connector, when
// the section changes or when the line numbers fall back.
zadjrange* way_ranges(zdoc_tag* doc, const std::vector<const zwayitem*>& way)
{
    zadjrange* head = nullptr;
    zadjrange* tail = nullptr;
    const zwayitem* pending_conn = nullptr;
    for (const zwayitem* w : way) {
        if (w->item->type == CONNECTOR_TYPE) {
            if (tail != nullptr && tail->conn_next == nullptr)
                tail->conn_next = w;
            pending_conn = w;
            continue;
        }
        const bool extend = tail != nullptr && pending_conn == nullptr && tail->section.section == w->section &&
                            w->line >= tail->last;
        if (extend) {
            tail->last = w->line;
            continue;
        }
        zadjrange* r = adjrange_new();
        r->first = r->last = w->line;
        itemref_init(doc, w->section, &r->section);
        r->conn_prev = tail != nullptr ? pending_conn : nullptr;
        if (tail != nullptr && tail->conn_next == nullptr)
            tail->conn_next = pending_conn;
        if (tail != nullptr)
            tail->next = r;
        else
            head = r;
        tail = r;
        pending_conn = nullptr;
    }
    return head;
}

// Direction of an item at its start (at_end false) or its end.
zcoord_tag item_direction(const zitem* it, bool at_end)
{
    zpcurve form{};
    item_to_pcurve(it, &form);
    zpcurvepoint p{};
    pcurve_eval(&form, at_end ? 1.0f : 0.0f, &p);
    return p.tangent;
}

// The new item of the way: the first item of the replacement kind (copied),
// else a new one with the attributes of the way's first item, running from
// the way's start to its end. A bezier keeps the end directions of the way.
// The connectors (type 99) that mark where the way changes section are passed
// over in both choices: they only join ranges, and a new item copied from one
// would itself become a connector.
zitem* way_new_item(const std::vector<const zwayitem*>& way, zitemtype kind)
{
    const zcoord_tag s = way_start(way);
    const zcoord_tag e = way_end(way);
    zitem* made = nullptr;
    for (const zwayitem* w : way)
        if (w->item->kind == kind && w->item->type != CONNECTOR_TYPE) {
            made = item_copy(w->item);
            break;
        }
    const zitem* first = way.front()->item;
    for (const zwayitem* w : way)
        if (w->item->type != CONNECTOR_TYPE) {
            first = w->item;
            break;
        }
    if (made == nullptr) {
        item_new(&made, kind);
        made->type = first->type;
        made->pointage = first->pointage;
        made->subtype = first->subtype;
    }
    if (kind == TBEZIER) {
        zbezier* b = item_as_bezier(made);
        const float third = point_dist(s.x, s.y, e.x, e.y) / 3.0f;
        const zcoord_tag d0 = item_direction(way.front()->item, false);
        const zcoord_tag d1 = item_direction(way.back()->item, true);
        b->start = s;
        b->end = e;
        b->control1 = {s.x + d0.x * third, s.y + d0.y * third};
        b->control2 = {e.x - d1.x * third, e.y - d1.y * third};
    } else {
        item_set_ends(&s, &e, made);
    }
    return made;
}

// Step 6 on the new line/arc or bezier: through a point, a bezier's control
// point, or straight. False with the code set.
bool new_geometry(zitem* item, bool bezier, const zcoord_tag& tp, const zcoord_tag& coord, const zcoord_tag& ext)
{
    const zcoord_tag start = item_start_point_val(item);
    const zcoord_tag end = item_end_point_val(item);
    if (bezier) {
        if (point_same(&start, &end)) {
            msgcode_set("UILCIR");
            return false;
        }
        bezier_pull(item, coord, ext);
        return true;
    }
    return line_reshape(item, start, end, tp);
}

// Moves a connector so that both its ends lie at point.
void connector_attach(zdoc_tag* doc, const zwayitem* conn, const zcoord_tag& point)
{
    zitemtree* n = section_find_line(conn->section, conn->line);
    if (n == nullptr || n->item == nullptr)
        return;
    zitemref ref{};
    itemref_init(doc, conn->section, &ref);
    change_note_old_line(doc, &ref, conn->line);
    zitem* copy = item_copy(n->item);
    item_set_ends(&point, &point, copy);
    write_back(doc, copy, &ref);
}

void insert_new(zdoc_tag* doc, const zadjrange* r, zitem* item, int16_t line)
{
    item->line = line;
    zitemtree* section = r->section.section;
    itemtree_insert_item(doc, &item, section);
    change_note_new_range(doc, &r->section, line, line);
}

// Step 7: the ranges' lines go, the new item (or its pieces, cut where the
// connectors cross it) comes in at their first lines.
void ranges_write(zdoc_tag* doc, zadjrange* ranges, zitem* one, zitem* two)
{
    int count = 0;
    for (zadjrange* r = ranges; r != nullptr; r = r->next)
        ++count;
    for (zadjrange* r = ranges; r != nullptr; r = r->next) {
        change_note_old_range(doc, &r->section, r->first, r->last);
        for (int line = r->first; line <= r->last; ++line)
            section_delete_line(r->section.section, line);
    }
    if (two != nullptr) {
        // A corner: the two items at the first line and the next one; a
        // last range of one line takes the line before it and its own.
        zadjrange* last = ranges;
        while (last->next != nullptr)
            last = last->next;
        int16_t a = ranges->first;
        int16_t b = static_cast<int16_t>(ranges->first + 1);
        if (last->last <= last->first) {
            a = static_cast<int16_t>(last->first - 1);
            b = last->first;
        }
        insert_new(doc, last, one, a);
        insert_new(doc, last, two, b);
        return;
    }
    if (count == 1) {
        insert_new(doc, ranges, one, ranges->first);
        return;
    }
    // Cut parameters: where the connectors cross the new curve, the others
    // spread evenly over what is left.
    zpcurve form{};
    item_to_pcurve(one, &form);
    std::vector<float> cuts;
    std::vector<const zwayitem*> conns;
    for (zadjrange* r = ranges; r->next != nullptr; r = r->next)
        conns.push_back(r->conn_next);
    int uncrossed = 0;
    for (const zwayitem* c : conns) {
        float t = -1.0f;
        if (c != nullptr) {
            int16_t n = 0;
            zisectresult res[8];
            item_intersect(one, c->item, &n, res);
            if (n > 0)
                t = res[0].ta;
        }
        if (t < 0.0f)
            ++uncrossed;
        cuts.push_back(t);
    }
    int k = 0;
    for (float& t : cuts)
        if (t < 0.0f)
            t = static_cast<float>(++k) / static_cast<float>(uncrossed + 1);
    for (size_t i = 1; i < cuts.size(); ++i)
        cuts[i] = std::max(cuts[i], cuts[i - 1]);
    float t0 = 0.0f;
    size_t i = 0;
    for (zadjrange* r = ranges; r != nullptr; r = r->next, ++i) {
        const float t1 = i < cuts.size() ? cuts[i] : 1.0f;
        zitem* piece = item_copy(one);
        pcurve_piece_to_item(&form, t0, t1, piece);
        if (i < conns.size() && conns[i] != nullptr) {
            zcoord_tag at{};
            pcurve_point_at(&form, t1, &at);
            connector_attach(doc, conns[i], at);
        }
        insert_new(doc, r, piece, r->first);
        t0 = t1;
    }
    item_free(&one);
}

// The front end reads each bare number as a one-line reference with an
// empty path: two or more of them, and no path, are the picked points.
bool picking_form()
{
    const int texts = opt_texts_given(KW_POSITIONAL);
    const int values = opt_value_count(KW_POSITIONAL);
    if (values < 4 || texts != values)
        return false;
    const int t = opt_first_text(KW_POSITIONAL);
    const int v = opt_first_value(KW_POSITIONAL);
    for (int i = 0; i < texts; ++i) {
        int len = 0;
        optstr_ptr(t + i, &len);
        if (len != 0)
            return false;
    }
    for (int i = 0; i + 1 < values; i += 2)
        if (optval(v + i) != optval(v + i + 1))
            return false;
    return true;
}

// The n-th bare number of the picking form.
float picked_value(int n)
{
    return optval(opt_first_value(KW_POSITIONAL) + 2 * n);
}

// ADJUST x1 y1 x2 y2: the items between the two picked items, along the
// shorter way round their group, are replaced.
void adjust_by_picking(zdoc_tag* doc)
{
    const bool corner = opt_given(KW_CORNER);
    const bool bezier = !corner && opt_given(KW_EXTEND);
    const float f = doc_unit_factor();
    if (opt_value_count(KW_POSITIONAL) < 8) {
        msgcode_set("UIDMIS");
        return;
    }
    zcoord_tag points[2] = {{picked_value(0) * f, picked_value(1) * f}, {picked_value(2) * f, picked_value(3) * f}};
    zview_tag* view = current_view_get();
    if (view == nullptr || !doc->displayed) {
        msgcode_set("UIPNOC");
        return;
    }
    zitemtree* picked_section[2] = {};
    int16_t picked_line[2] = {};
    for (int k = 0; k < 2; ++k) {
        static zpickresult pick;
        pickresult_init(&pick);
        // Point snapping off: the nearest item is taken, never the end of a
        // neighbour that lies within the aperture.
        pick_point_in_view(&view->cur, view->filter, points[k], false, true, 6, PICK_APERTURE, &pick);
        if (msgcode_ok() && pick.item1 != nullptr && pick.section1 != nullptr) {
            picked_section[k] = pick.section1;
            picked_line[k] = pick.item1->line;
        }
        pickresult_free(&pick);
        if (!msgcode_ok())
            return;
        if (picked_section[k] == nullptr) {
            msgcode_set("WILNON");
            return;
        }
    }
    zitemtree* group = section_stroked_class_find(picked_section[0]);
    if (group != section_stroked_class_find(picked_section[1]) ||
        (picked_section[0] == picked_section[1] && picked_line[0] == picked_line[1])) {
        msgcode_set("UIRERR");
        return;
    }
    // The group's lines and beziers in scan order.
    std::vector<zwayitem> items;
    zscandata* scan = nullptr;
    scan_start_section(doc, group, nullptr, ADJ_TOL, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it != nullptr && (it->kind == TSECTION || it->kind == TNULL)) {
            item_free(&it);
            continue;
        }
        if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER) ||
            !placement_is_identity(scan->level->placement))
            continue;
        zitemtree* section = nullptr;
        scan_section(scan, &section);
        if (section != nullptr)
            items.push_back(zwayitem{item_copy(it), section, it->line});
    }
    auto release = [&items]() {
        for (zwayitem& w : items)
            item_free(&w.item);
    };
    if (!msgcode_ok()) {
        release();
        return;
    }
    int at[2] = {-1, -1};
    for (size_t i = 0; i < items.size(); ++i)
        for (int k = 0; k < 2; ++k)
            if (items[i].section == picked_section[k] && items[i].line == picked_line[k])
                at[k] = static_cast<int>(i);
    if (at[0] < 0 || at[1] < 0) {
        release();
        msgcode_set("UIRERR");
        return;
    }
    // a comes first in scan order; its point goes with it.
    int a = at[0], b = at[1];
    zcoord_tag pa = points[0], pb = points[1];
    if (a > b) {
        std::swap(a, b);
        std::swap(pa, pb);
    }
    std::vector<const zwayitem*> between, around;
    for (int i = a + 1; i < b; ++i)
        between.push_back(&items[static_cast<size_t>(i)]);
    for (size_t i = static_cast<size_t>(b) + 1; i < items.size(); ++i)
        around.push_back(&items[i]);
    for (int i = 0; i < a; ++i)
        around.push_back(&items[static_cast<size_t>(i)]);
    const zitem* item_a = items[static_cast<size_t>(a)].item;
    const zitem* item_b = items[static_cast<size_t>(b)].item;
    const bool between_ok = way_valid(between, item_a, item_b);
    const bool around_ok = way_valid(around, item_b, item_a);
    if (!between_ok && !around_ok) {
        release();
        msgcode_set("UIRERR");
        return;
    }
    std::vector<const zwayitem*> way = between;
    if (!between_ok || (around_ok && way_length(around, pb, pa) < way_length(between, pa, pb)))
        way = around;
    way_drop_closed_connector_runs(&way);
    bool plain = false;
    for (const zwayitem* w : way)
        plain = plain || w->item->type != CONNECTOR_TYPE;
    if (!plain) {
        release();
        msgcode_set("UIRERR");
        return;
    }
    // Every range must be writable before anything changes.
    zadjrange* ranges = way_ranges(doc, way);
    for (zadjrange* r = ranges; r != nullptr && msgcode_ok(); r = r->next)
        section_check_writable(&r->section);
    // The points that shape the new item are read once the way is known, so
    // a refused pick or way is reported before a bad THRough or EXTend.
    zcoord_tag tp{}, coord{}, ext{};
    if (msgcode_ok() && !corner)
        shape_points(bezier, &tp, &coord, &ext);
    zitem* one = nullptr;
    zitem* two = nullptr;
    if (msgcode_ok()) {
        if (corner) {
            const zwayitem* first = nullptr;
            const zwayitem* last = nullptr;
            for (const zwayitem* w : way)
                if (w->item->type != CONNECTOR_TYPE) {
                    first = first != nullptr ? first : w;
                    last = w;
                }
            one = item_copy(first->item);
            two = item_copy(last->item);
            if (first == last) {
                item_free(&two);
                msgcode_set("UILCON");
            } else {
                items_join_picked(zpickpair{&one, &two});
            }
        } else {
            one = way_new_item(way, bezier ? TBEZIER : TLINE);
            new_geometry(one, bezier, tp, coord, ext);
        }
    }
    if (msgcode_ok()) {
        ranges_write(doc, ranges, one, two);
    } else {
        item_free(&one);
        item_free(&two);
    }
    adjrange_list_release(&ranges);
    release();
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
    if (picking_form()) {
        adjust_by_picking(doc);
        return;
    }
    adjust_by_reference(doc);
}

void straight_cmd()
{
    zdoc_tag* doc = current_doc_get();
    const zrubberpieceedit rubber(doc, {"straight"});
    zitemref ref{};
    zitem* item = doc ? referenced_curve(&ref) : nullptr;
    if (!item)
        return;
    note_old_line(doc, &ref, item->line);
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
    // The radius is held in single precision, so the refusal below half the
    // chord less the tolerance is tested in single precision too: a radius
    // written as exactly half the chord less 0.005 is not below it.
    const float half_f = static_cast<float>(half);
    // Ends closer than the tolerance have no chord to bisect: the centre's
    // side of the chord would come from a division by zero. Such an item is
    // refused with "UILCON" like a radius too small for its chord, instead of
    // being given a centre that is not a number.
    if (c < ADJ_TOL || static_cast<float>(ar) < half_f - ADJ_TOL) {
        msgcode_set("UILCON");
        return false;
    }
    // Within the tolerance of half the chord (or below it, which the test
    // above lets pass only by the tolerance) the centre is the chord's middle.
    const double h = std::fabs(ar - half) <= ADJ_TOL || ar <= half ? 0.0 : std::sqrt(ar * ar - half * half);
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
    const zrubberpieceedit rubber(doc, {"adjustarc"});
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
        r = opt_get_length(KW_RADIUS, f);   // a radius out of range: "UILSIZ"
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    // A bezier becomes its chord for THRough as well: the arc is fixed by the
    // item's two ends and the through point alone, and the first of the arc
    // pieces that approximate the bezier would end inside the curve, so the
    // arc made from it would not reach the bezier's end.
    item_bezier_to_chord(&item);
    zgeomline_tag& s = seg_of(item);
    const float old_length = s.length;
    const bool full_circle = s.radius > 0.0f && point_same(&s.start, &s.end);
    if (full_circle && through) {
        s.radius = point_dist(tp.x, tp.y, s.centre.x, s.centre.y);
        s.start = s.end = tp;
        s.length = static_cast<float>(TWO_PI_D * s.radius);
    } else if (full_circle) {
        // The new radius is taken by its size: a negative RADius would make
        // the circle's radius negative, which marks a straight line, and its
        // length negative; the circle keeps its own sense.
        const float k = std::fabs(r) / s.radius;
        s.start = {s.centre.x + (s.start.x - s.centre.x) * k, s.centre.y + (s.start.y - s.centre.y) * k};
        s.end = s.start;
        s.radius = std::fabs(r);
        s.length = std::fabs(s.sweep) * s.radius;
    } else if (!seg_arc_between_ends(&s, through, tp, r, opt_given(KW_LONG))) {
        item_free(&item);
        return;
    }
    note_old_line(doc, &ref, item->line);
    bridge_layout(1, old_length, item);
    write_back(doc, item, &ref);
}

void adjustbez_cmd()
{
    zdoc_tag* doc = current_doc_get();
    const zrubberpieceedit rubber(doc, {"adjustbez"});
    const bool first = opt_given(KW_CONTROL1);
    if (!first && !opt_given(KW_CONTROL2)) {
        msgcode_set("UIDMIS");
        return;
    }
    // The item is fetched before the control point is read: a missing or
    // unfit item is reported before a bad point.
    zitemref ref{};
    zitem* item = doc ? referenced_curve(&ref) : nullptr;
    if (!item)
        return;
    zcoord_tag p{};
    opt_get_point(first ? KW_CONTROL1 : KW_CONTROL2, doc_unit_factor(), &p);
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    note_old_line(doc, &ref, item->line);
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
    // The code is an integer ("UIDVAL", "UIDINT" otherwise); the distance and
    // a length given in place of the angle are lengths ("UILSIZ" out of range).
    const int code = optval_get_int(v);
    const float angle_or_length = optval(v + 1);
    if (angle_or_length < 0.0f)
        optval_get_length(v + 1, f);
    const float d = std::fabs(optval_get_length(v + 2, f));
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
    const int code = optval_get_int(v);   // as ANGLEOFF's code and lengths
    const float second = optval(v + 1);
    if (second < 0.0f)
        optval_get_length(v + 1, f);
    const double d = std::fabs(optval_get_length(v + 2, f));
    const double a = opt_get_angle(KW_AT, f);
    // The radius is taken by its size: the side of the arc comes from the
    // turn (or the target), and a negative radius would mark the arc item as
    // a straight line.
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
        // The turn keeps the sense of the arc's centre: a touching point more than
        // half a circle round would otherwise give a sweep against the centre's
        // side, an arc that does not leave the current point in the direction AT.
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
    if (!line_insert_noted("AO", arc, 0, true))
        return;
    view->cur_point = placed.end;
    // A line that ends where it starts has no direction: the current
    // direction is then left as it was.
    if (placed.length >= ADJ_TOL)
        view->cur_dir = seg_end_angle(&placed);
}
