// Filled sections cut at a scan window: the clipped outline is cut into
// pieces running from border to border, the pieces are walked round the
// window counter-clockwise and closed with border lines into loops, and each
// loop becomes a "P" section. Orientation: region outlines run
// counter-clockwise; perimeter positions count counter-clockwise from the
// window's lower left corner.

#include "kernel/output/window_fill.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/clip_box.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float TOL = 0.005f;
constexpr float SIDE_TOL_WIDE = 0.01f;
constexpr float JOIN_TOLS[] = {0.005f, 0.3f, 1.0f};
constexpr int16_t BORDER_TYPE = 215;
constexpr int16_t BORDER_TYPE_DUPLICATE = 14;
constexpr int32_t CMD_DUPLICATE = 91;
constexpr int16_t TYPE_OVERLAY_MIN = 98;     // pieces of these codes alone do not outline a region
constexpr int16_t FILLED_CLASS_MIN = 1000;
constexpr int16_t FILLED_CLASS_MAX = 1999;
constexpr int16_t RUN_CLASS = 1000;
constexpr int16_t RUN_STROKE = 10;
constexpr int16_t WHOLE_WINDOW_TYPE = 14;

struct piece {
    zitem* items = nullptr;
    zcoord_tag start{}, end{};
    int side_start = -1, side_end = -1;
    float pos_start = -1, pos_end = -1;
    bool used = false;
};

zitem* last_of(zitem* list)
{
    while (list && list->link)
        list = list->link;
    return list;
}

void piece_ends(const zsize_tag& w, piece* p)
{
    chain_end_points(p->items, &p->start, &p->end);
    p->side_start = winfill_border_position(&w, &p->start, &p->pos_start);
    p->side_end = winfill_border_position(&w, &p->end, &p->pos_end);
}

float perimeter(const zsize_tag& w) { return 2 * (w.xmax - w.xmin) + 2 * (w.ymax - w.ymin); }

zitem* border_line(const zcoord_tag& a, const zcoord_tag& b)
{
    const int16_t type = zstate && zstate->command == CMD_DUPLICATE ? BORDER_TYPE_DUPLICATE : BORDER_TYPE;
    zitem* l = item_new_line_typed(&a, &b, type, 0);
    l->line = WINFILL_BORDER_LINE;
    return l;
}

void seg_move_end_point(zitem* line, const zcoord_tag& p)
{
    zgeomline_tag& s = item_as_line(line)->seg;
    s.end = p;
    s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
}

// Corners met going counter-clockwise from side s: the corner that ends side s first.
zcoord_tag corner_after(const zsize_tag& w, int s)
{
    switch (s & 3) {
    case 0: return {w.xmax, w.ymin};
    case 1: return {w.xmax, w.ymax};
    case 2: return {w.xmin, w.ymax};
    default: return {w.xmin, w.ymin};
    }
}

// ... and clockwise: the corner that starts side s.
zcoord_tag corner_before(const zsize_tag& w, int s) { return corner_after(w, s + 3); }

// Border lines from a to b, both on the border, through `corners` corners
// counter-clockwise (or clockwise).
zitem* border_lines(const zsize_tag& w, const zcoord_tag& a, int side_a, const zcoord_tag& b, int corners, bool ccw)
{
    std::vector<zcoord_tag> pts{a};
    for (int k = 0; k < corners; ++k)
        pts.push_back(ccw ? corner_after(w, side_a + k) : corner_before(w, side_a - k));
    pts.push_back(b);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zcoord_tag from = pts[0];
    for (size_t i = 1; i < pts.size(); ++i) {
        const zcoord_tag& to = pts[i];
        if (std::fabs(to.x - from.x) < TOL && std::fabs(to.y - from.y) < TOL) {
            // Too short to draw: the previous line ends here instead (and when
            // the first line is the short one, the next one starts at a). Moving
            // the previous line's start, as the step is sometimes described,
            // would leave a gap in the loop at this point; stretching the line
            // on either side keeps the loop closed.
            if (tail)
                seg_move_end_point(tail, to);
            continue;
        }
        itemlist_append_tail(border_line(from, to), &head, &tail);
        from = to;
    }
    return head;
}

}  // namespace

int winfill_border_position(const zsize_tag* w, const zcoord_tag* p, float* position)
{
    const float wx = w->xmax - w->xmin, wy = w->ymax - w->ymin;
    for (float tol : {TOL, SIDE_TOL_WIDE}) {
        const bool in_x = p->x >= w->xmin - tol && p->x <= w->xmax + tol;
        const bool in_y = p->y >= w->ymin - tol && p->y <= w->ymax + tol;
        if (in_x && std::fabs(p->y - w->ymin) <= tol) {
            *position = p->x - w->xmin;
            return 0;
        }
        if (in_y && std::fabs(p->x - w->xmax) <= tol) {
            *position = wx + (p->y - w->ymin);
            return 1;
        }
        if (in_x && std::fabs(p->y - w->ymax) <= tol) {
            *position = wx + wy + (w->xmax - p->x);
            return 2;
        }
        if (in_y && std::fabs(p->x - w->xmin) <= tol) {
            *position = 2 * wx + wy + (w->ymax - p->y);
            return 3;
        }
    }
    *position = -1;
    return -1;
}

bool winfill_section_covers(const zwinfill* r)
{
    zsize_tag box{};
    extent_init(&box);
    if (r->section) {
        // The walk hands out only what lies near the window: the section's
        // own extent (grown by its stroke width when stroked) decides.
        if (extent_is_empty(&r->section->extent))
            return false;
        extent_transform(&r->placement, &r->section->extent, &box);
        const zsection_header* h = r->section->header;
        if (h && h->stroke % 10 > 0 && h->stroke_width > 0) {
            const zsize_tag b = box;
            extent_grow(&b, h->stroke_width * xform_scale(&r->placement), &box);
        }
    }
    for (const zitem* it = r->source; it && !r->section; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zsize_tag b{};
        seg_extent(&item_as_line(it)->seg, &b);
        extent_union(&b, &box);
    }
    if (extent_is_empty(&box))
        return false;
    const float m = TOL + r->margin;
    return box.xmin <= r->window.xmin + m && box.xmax >= r->window.xmax - m && box.ymin <= r->window.ymin + m &&
           box.ymax >= r->window.ymax - m;
}

namespace {

// Queues a "P" section holding the loop.
void emit_loop(zwinfill* r, zitem* loop)
{
    if (!loop)
        return;
    ++r->loops;
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    char name[16];
    std::snprintf(name, sizeof name, "P%d", r->loops);
    std::memset(si->name, ' ', section_name_len);
    std::memcpy(si->name, name, std::min(std::strlen(name), static_cast<size_t>(section_name_len)));
    s->line = r->loops;
    s->sclass = r->sclass;
    si->stroke = WINFILL_LOOP_STROKE;
    zitem* tail = last_of(r->results);
    itemlist_append_tail(s, &r->results, &tail);
    itemlist_join_tail(loop, &r->results, &tail);
    tail = last_of(tail);
    itemlist_append_tail(item_new_end(), &r->results, &tail);
}

// The lines and beziers of the region's section, mapped into the scan's
// coordinates; a section of class 1001..1999 met on the way gives the
// region its class.
zitem* section_outline(zwinfill* r)
{
    zitemref ref;
    itemref_init(r->doc, r->section, &ref);
    zscandata* sub = nullptr;
    scan_start(&ref, nullptr, TOL, nullptr, 0, r->placement, 1, &sub);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (sub && scan_next(&sub, &it)) {
        if (!it)
            continue;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        if (it->kind == TSECTION && it->sclass > FILLED_CLASS_MIN && it->sclass <= FILLED_CLASS_MAX)
            r->sclass = it->sclass;
        item_free(&it);
    }
    scan_end(&sub);
    return out;
}

// Whether a region without pieces may become the window: inside a scan, a
// line must pass the scan's filter or the scan must take fills.
bool window_probe(const zwinfill* r)
{
    const zscandata* s = r->scan;
    if (!s || !s->level)
        return true;
    if (s->fill)
        return true;
    const zcoord_tag a{0, 0}, b{1, 0};
    zitem* probe = item_new_line_typed(&a, &b, 1, 0);
    const bool accepted = filter_accepts_kind(probe, &s->level->filter);
    item_free(&probe);
    return accepted;
}

// The window itself as "P1" when its centre lies inside the region's outline.
void whole_window(zwinfill* r)
{
    if (!window_probe(r) || !winfill_section_covers(r))
        return;
    zitem* copy = nullptr;
    if (r->section)
        copy = section_outline(r);
    for (const zitem* it = r->source; it && !r->section; it = it->link)
        if (it->kind == TLINE || it->kind == TBEZIER)
            itemlist_concat(item_copy(it), &copy);
    if (!copy)
        return;
    zitemtree* tree = loop_tree_build(copy);
    const zcoord_tag c{(r->window.xmin + r->window.xmax) / 2, (r->window.ymin + r->window.ymax) / 2};
    const bool inside = tree && itemtree_locate_point_tol(&c, tree, TOL) == LOCATE_INSIDE;
    if (tree)
        itemtree_free(&tree);
    if (inside)
        emit_loop(r, border_lines(r->window, {r->window.xmin, r->window.ymin}, 0, {r->window.xmin, r->window.ymin}, 4,
                                  true));
}

// Joins pieces whose ends meet: first within 0.005, then, where the piece
// starts with a curve, within 0.3 and 1.
void join_pieces(std::vector<piece>& pieces, const zsize_tag& w)
{
    for (float tol : JOIN_TOLS) {
        bool joined = true;
        for (int round = 0; joined && round < static_cast<int>(pieces.size()); ++round) {
            joined = false;
            for (piece& p : pieces) {
                if (p.used || !p.items)
                    continue;
                for (piece& q : pieces) {
                    if (&q == &p || q.used || !q.items)
                        continue;
                    if (tol > TOL && !(q.items->kind == TBEZIER || item_as_line(q.items)->seg.radius > 0))
                        continue;
                    if (std::fabs(p.end.x - q.start.x) >= tol || std::fabs(p.end.y - q.start.y) >= tol)
                        continue;
                    zitem* chain = p.items;
                    itemlist_concat(q.items, &chain);
                    p.items = chain;
                    q.items = nullptr;
                    q.used = true;
                    piece_ends(w, &p);
                    joined = true;
                }
            }
        }
    }
}

// Walks the pieces round the border into closed loops.
void winfill_loops(zwinfill* r, std::vector<piece>& pieces)
{
    const zsize_tag& w = r->window;
    const float per = perimeter(w);
    const bool covers = winfill_section_covers(r);
    // A clockwise loop of its own is closed with a run of four corners. When
    // nothing else of the outline bounds the region inside the window, that
    // run is taken as it comes: the whole border round the loop where the
    // region covers the window, and otherwise no border with the loop
    // reversed (a region drawn clockwise). Where other pieces do bound the
    // region, the loop is a hole of it and stays as it is: their own border
    // runs already close the region, a full run round the hole would count
    // the window twice, and reversing it would turn the hole into an island.
    bool bounded = false;
    for (const piece& p : pieces)
        if (p.items)
            bounded = bounded || !point_same(&p.start, &p.end) || path_signed_area(p.items) > 0;
    for (piece& p : pieces) {
        if (p.used || !p.items)
            continue;
        if (point_same(&p.start, &p.end)) {
            p.used = true;
            zitem* loop = p.items;
            p.items = nullptr;
            if (path_signed_area(loop) < 0 && !bounded) {
                if (!covers)
                    chain_reverse(&loop);   // a run of 4 corners the other way round: none, the loop reversed
                else
                    itemlist_concat(border_lines(w, {w.xmin, w.ymin}, 0, {w.xmin, w.ymin}, 4, true), &loop);
            }
            emit_loop(r, loop);
        }
    }
    const int limit = static_cast<int>(pieces.size()) + 1;
    for (size_t first = 0; first < pieces.size(); ++first) {
        piece& f = pieces[first];
        if (f.used || !f.items)
            continue;
        f.used = true;
        zitem* loop = f.items;
        f.items = nullptr;
        zcoord_tag end = f.end;
        int side = f.side_end;
        float pos = f.pos_end;
        bool reversed = false;
        for (int step = 0; step < limit; ++step) {
            if (side < 0)
                break;   // an end off the border: emitted as far as the walk got
            // The next piece: the nearest start following this end round the border.
            piece* next = nullptr;
            float best = 2 * per;
            auto ahead = [&](float p0) {
                float d = p0 - pos;
                while (d < 0)
                    d += per;
                return d;
            };
            for (piece& q : pieces) {
                if (q.used || !q.items || q.side_start < 0)
                    continue;
                const float d = ahead(q.pos_start);
                if (d < best) {
                    best = d;
                    next = &q;
                }
            }
            const bool back_home = f.side_start >= 0 && ahead(f.pos_start) <= best;
            const zcoord_tag target = back_home ? f.start : next ? next->start : end;
            const int target_side = back_home ? f.side_start : next ? next->side_start : side;
            if (!back_home && !next)
                break;
            // Corners to pass counter-clockwise.
            int corners = ((target_side - side) % 4 + 4) % 4;
            float target_pos = 0;
            winfill_border_position(&w, &target, &target_pos);
            if (point_same(&end, &target))
                corners = path_signed_area(loop) > 0 ? 0 : 4;
            else if (target_side == side && target_pos < pos)
                corners = 4;
            bool ccw = true;
            if (corners >= 3 && !covers) {
                // The outline runs the other way round this window.
                reversed = !reversed;
                ccw = false;
                corners = 4 - corners;
            }
            itemlist_concat(border_lines(w, end, side, target, corners, ccw), &loop);
            if (back_home)
                break;
            next->used = true;
            itemlist_concat(next->items, &loop);
            next->items = nullptr;
            end = next->end;
            side = next->side_end;
            pos = next->pos_end;
        }
        if (reversed)
            chain_reverse(&loop);
        emit_loop(r, loop);
    }
}

void winfill_close(zwinfill* r)
{
    // Cut into pieces where an item does not start at its predecessor's end.
    std::vector<piece> pieces;
    for (zitem* it = r->items; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        bool starts_new = pieces.empty();
        if (!starts_new) {
            zcoord_tag s{}, pe{}, dummy{};
            item_end_points(it, &s, &dummy);
            item_end_points(last_of(pieces.back().items), &dummy, &pe);
            starts_new = !point_same(&pe, &s);
        }
        if (starts_new)
            pieces.emplace_back();
        itemlist_concat(it, &pieces.back().items);
        it = next;
    }
    r->items = nullptr;
    for (piece& p : pieces)
        piece_ends(r->window, &p);
    join_pieces(pieces, r->window);
    winfill_loops(r, pieces);
    for (piece& p : pieces)
        itemlist_free(&p.items);
}

// Starts a region of the class and stroke code on the window: it is filled
// when the stroke code is above 9 or every section counts as a region.
void region_begin(zwinfill* r, const zsize_tag* window, bool clip, int16_t sclass, int16_t stroke)
{
    winfill_clear(r);
    r->scan = nullptr;
    r->doc = nullptr;
    r->section = nullptr;
    r->after_section = 0;
    r->window = *window;
    r->clip = clip;
    r->sclass = sclass;
    r->stroke = stroke;
    r->closed = stroke > 9 || r->all_regions;
    r->seen = 0;
    r->depth = 0;
    r->loops = 0;
}

}  // namespace

void winfill_end(zwinfill* r)
{
    bool outline = false;
    for (const zitem* it = r->items; it && !outline; it = it->link)
        outline = it->type < TYPE_OVERLAY_MIN;
    if (!outline) {
        itemlist_free(&r->items);
        if (r->closed)
            whole_window(r);
        return;
    }
    if (r->mirrored)
        chain_reverse(&r->items);
    winfill_close(r);
}

namespace {

// Takes one item of the region (consumed); true when it ended the region.
bool region_item(zwinfill* r, zitem* item)
{
    if (!item)
        return false;
    zscandata* scan = r->scan;
    if (item->kind == TLINE || item->kind == TBEZIER) {
        if (!scan)
            itemlist_concat(item_copy(item), &r->source);
        item->link = nullptr;
        zitem* pieces = item;
        // Inside a scan only items the walk marked as leaving the window are cut.
        if (r->clip && (!scan || scan->item_outside))
            item_clip_to_box(item, &r->window, &pieces);
        itemlist_concat(pieces, &r->items);
        return false;
    }
    if (item->kind == TSECTION) {
        const zsectitem* s = item_as_section(item);
        if (item->sclass >= FILLED_CLASS_MIN && item->sclass <= FILLED_CLASS_MAX && !s->include &&
            s->stroke == WINFILL_LOOP_STROKE) {
            if (r->items)
                winfill_end(r);
            r->seen = 1;
            if (scan && scan->level && scan->li > 0) {
                r->doc = scan->doc;
                r->section = scan->node[scan->li];
                r->placement = scan->level->placement;
            }
        }
        if (item->sclass > FILLED_CLASS_MIN)
            r->sclass = item->sclass;
        ++r->depth;
        item_free(&item);
        return false;
    }
    if (item->kind == TNULL) {
        item_free(&item);
        // A scan counts the sections itself: the region ends with the null
        // item that leaves the region's section.
        if (scan ? scan->section_depth >= scan->group_depth : r->depth-- > 0)
            return false;
        if (r->items || r->seen || r->closed) {
            if (r->closed) {
                winfill_end(r);
            } else if (r->items) {
                zitem* loop = r->items;
                r->items = nullptr;
                emit_loop(r, loop);
            }
        }
        itemlist_free(&r->source);
        zitem* tail = last_of(r->results);
        itemlist_append_tail(item_new_end(), &r->results, &tail);
        r->depth = 0;
        return true;
    }
    item_free(&item);
    return false;
}

zitem* region_next(zwinfill* r)
{
    zitem* it = r->results;
    if (it) {
        r->results = it->link;
        it->link = nullptr;
    }
    return it;
}

}  // namespace

void winfill_begin(zscandata* s, int16_t sclass, int16_t stroke)
{
    if (!s->region)
        s->region = new zwinfill{};
    zwinfill* r = s->region;
    s->group_depth = static_cast<int16_t>(s->section_depth + 1);
    s->group_stroke = stroke;
    s->group_class = sclass;
    s->group_node = s->li > 0 ? s->node[s->li] : nullptr;
    if (stroke > 9 || s->outline_print_items)
        s->report_outside = 1;
    region_begin(r, &s->window, s->proc_filter.windows != nullptr && !s->plain_placement, sclass, stroke);
    r->scan = s;
    r->mirrored = s->level && xform_is_mirror(s->level);
    r->doc = s->doc;
    r->section = s->group_node;
    r->placement = s->level ? s->level->placement : ztransform_tag{0, 0, 1, 0, 0, 1};
}

bool winfill_item(zdoc_tag* doc, zscandata* s, zitem* item)
{
    (void)doc;
    zwinfill* r = s->region;
    if (!r || !r->scan) {
        item_free(&item);
        return false;
    }
    if (!region_item(r, item))
        return false;
    // The results are handed out inside the region's section: its closing
    // null item, queued last, leaves it again.
    s->section_depth = s->group_depth;
    s->group_depth = 0;
    s->group_stroke = 0;
    s->group_class = 0;
    s->group_node = nullptr;
    s->report_outside = s->report_outside_copy;
    s->item_outside = 0;
    r->scan = nullptr;
    r->section = nullptr;
    r->after_section = 0;
    return true;
}

zitem* winfill_next_result(zscandata* s)
{
    zwinfill* r = s->region;
    if (!r)
        return nullptr;
    zitem* it = region_next(r);
    if (!it)
        return nullptr;
    if (r->after_section)
        s->section_depth++;
    r->after_section = it->kind == TSECTION;
    if (it->kind == TNULL)
        s->section_depth--;
    return it;
}

void winfill_clear(zwinfill* r)
{
    itemlist_free(&r->items);
    itemlist_free(&r->source);
    itemlist_free(&r->results);
}

void winfill_free(zwinfill** r)
{
    if (!r || !*r)
        return;
    winfill_clear(*r);
    delete *r;
    *r = nullptr;
}

namespace {

// Feeds the list's items one at a time (the list is taken over), then the
// closing null item.
void winfill_feed(zwinfill* r, zitem* list)
{
    while (list) {
        zitem* next = list->link;
        list->link = nullptr;
        region_item(r, list);
        list = next;
    }
    region_item(r, item_new_end());
}

}  // namespace

void winfill_run_list(zdoc_tag* doc, const zscandata* scan, zitem** chain)
{
    (void)doc;
    if (!scan || !chain)
        return;
    zwinfill r{};
    r.mirrored = scan->level && xform_is_mirror(scan->level);
    region_begin(&r, &scan->window, true, RUN_CLASS, RUN_STROKE);
    winfill_feed(&r, *chain);
    *chain = nullptr;
    // The region's own closing null item is not part of the result.
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (zitem* it = region_next(&r))
        itemlist_append_tail(it, &out, &tail);
    if (tail && tail->kind == TNULL) {
        itemlist_delete(&out, &tail);
    }
    winfill_clear(&r);
    *chain = out;
}

zitem* chain_clip_window_filled(zdoc_tag* doc, const ztransform_tag* xform, const zsize_tag* window, zitem* chain)
{
    (void)doc;
    if (!window || !chain)
        return nullptr;
    if (xform)
        itemlist_transform(xform, chain);
    zitem* outline = itemlist_copy(chain);
    zwinfill r{};
    r.mirrored = xform && xform_is_mirrored(xform);
    region_begin(&r, window, true, RUN_CLASS, RUN_STROKE);
    // Collected in a region section "TEST" of class 1000, stroke 10.
    winfill_feed(&r, chain);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (zitem* it = region_next(&r)) {
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        itemlist_append_tail(it, &out, &tail);
    }
    winfill_clear(&r);
    if (!out && outline) {
        // Nothing inside: the window is the region when its centre lies inside.
        zitemtree* tree = loop_tree_build(outline);
        outline = nullptr;
        const zcoord_tag c{(window->xmin + window->xmax) / 2, (window->ymin + window->ymax) / 2};
        if (tree && itemtree_locate_point_tol(&c, tree, TOL) == LOCATE_INSIDE)
            out = chain_from_box(window, WHOLE_WINDOW_TYPE);
        if (tree)
            itemtree_free(&tree);
    }
    itemlist_free(&outline);
    return out;
}

bool xform_is_mirror(const zscanlevel* level)
{
    return level && xform_is_mirrored(&level->placement);
}

namespace {
zviewwin* viewwin_pool = nullptr;
}

zviewwin* viewwin_take(zviewwin** holder)
{
    zviewwin* w = viewwin_pool;
    if (w)
        viewwin_pool = w->pool_link;
    else
        w = new zviewwin{};
    w->data.fill(0);
    w->words.fill(0);
    w->tail_words.fill(0);
    w->xform = {0, 0, 1, 0, 0, 1};
    w->flag1 = 0;
    w->flag2 = 1;
    w->word16 = 0;
    w->pool_link = nullptr;
    if (holder)
        *holder = w;
    return w;
}

void viewwin_release(zviewwin** holder)
{
    if (!holder || !*holder)
        return;
    (*holder)->pool_link = viewwin_pool;
    viewwin_pool = *holder;
    *holder = nullptr;
}

void itemlist_remove_member(zitem* item, zitem** list)
{
    if (item && list && itemlist_contains(item, *list))
        itemlist_delete(list, &item);
}
