// Chain operations: turning items and whole chains end for end, re-linking
// closed chains, sorting, end clipping and overhang removal. A chain is an
// item list whose curves follow each other end to start.

#include "kernel/geom/chain.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

static void bezier_reverse_points(zitem* item)
{
    zbezier* b = item_as_bezier(item);
    std::swap(b->start, b->end);
    std::swap(b->control1, b->control2);
}

void item_reverse(zitem* item)
{
    switch (item->kind) {
    case TLINE:
        lineitem_reverse(item);
        break;
    case TBEZIER:
        bezier_reverse_points(item);
        break;
    case TARROW: {
        zarrowitem* a = item_as_arrow(item);
        std::swap(a->start, a->end);
        a->sweep = -a->sweep;
        break;
    }
    default:
        break;
    }
}

void lineitem_flip(zitem* item)
{
    lineitem_reverse(item);
}

void item_reverse_curve(zitem* item)
{
    if (item->kind == TLINE)
        lineitem_reverse(item);
    else if (item->kind == TBEZIER)
        bezier_reverse_points(item);
}

void chain_reverse(zitem** chain)
{
    zitem* out = nullptr;
    zitem* it = *chain;
    while (it != nullptr) {
        zitem* next = it->link;
        if (it->kind == TLINE)
            lineitem_reverse(it);
        else if (it->kind == TBEZIER)
            bezier_reverse_points(it);
        it->link = out;
        out = it;
        it = next;
    }
    *chain = out;
}

zitem* chain_rotate_to_item(zitem* item, zitem** chain)
{
    zitem* head = *chain;
    if (head == nullptr)
        return nullptr;
    zitem* pred = nullptr;
    zitem* last = head;
    for (zitem* it = head; it != nullptr; it = it->link) {
        if (it->link == item)
            pred = it;
        last = it;
    }
    if (item == head || pred == nullptr)
        return item == head ? last : nullptr;
    last->link = head;
    pred->link = nullptr;
    *chain = item;
    return last;
}

void chain_restart_at_point(const zcoord_tag* p, zitem** chain)
{
    float fraction = 0.0f;
    zcoord_tag foot;
    zitem* item = itemlist_nearest_item(*chain, p, &fraction, &foot);
    if (item == nullptr)
        return;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(*chain, &foot, item, fraction, &first, &second);
    itemlist_free(chain);
    itemlist_concat(first, &second);
    *chain = second;
}

void itemlist_sort_left_to_right(zitem** list)
{
    std::vector<zitem*> items;
    for (zitem* it = *list; it != nullptr; it = it->link) {
        zcoord_tag s, e;
        if (it->kind == TLINE && item_end_points(it, &s, &e) != 0 && s.x > e.x)
            lineitem_reverse(it);
        items.push_back(it);
    }
    std::stable_sort(items.begin(), items.end(), [](const zitem* a, const zitem* b) {
        return item_start_point_val(a).x < item_start_point_val(b).x;
    });
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it : items) {
        it->link = nullptr;
        itemlist_append_tail(it, &head, &tail);
    }
    *list = head;
}

void itemlist_drop_type(int16_t type, zitem** list)
{
    itemlist_delete_type(type, list);
}

zitem* itemlist_find_start(const zcoord_tag* p, zitem* list, zitem** pred)
{
    zitem* found = nullptr;
    zitem* before = nullptr;
    zitem* prev = nullptr;
    for (zitem* it = list; it != nullptr; prev = it, it = it->link) {
        zcoord_tag s, e;
        if (item_end_points(it, &s, &e) != 0 && point_same(&s, p)) {
            found = it;
            before = prev;
        }
    }
    *pred = before;
    return found;
}

bool chain_is_circular(const zitem* chain)
{
    double l = itemlist_length(chain);
    double r = l / geom_2pi_d;
    return std::fabs(path_signed_area(chain)) >= 0.998 * geom_pi_d * r * r;
}

namespace {

// The end of the segment nearer in x to the vertical, moved onto it.
zcoord_tag onto_vertical(const zgeomline_tag& s, float x)
{
    float y = std::fabs(s.start.x - x) <= std::fabs(s.end.x - x) ? s.start.y : s.end.y;
    return zcoord_tag{x, y};
}

}  // namespace

void chain_clip_x_ends(zitem** chain, float b, float c)
{
    while (*chain != nullptr && (*chain)->link != nullptr && (*chain)->kind == TLINE &&
           std::fabs(item_as_line(*chain)->seg.end.x - b) <= geom_tol)
        itemlist_free_first(chain);
    zitem* first = *chain;
    if (first == nullptr)
        return;
    if (first->kind == TLINE) {
        zgeomline_tag& s = item_as_line(first)->seg;
        zcoord_tag p = onto_vertical(s, b);
        seg_move_end(2, &p, &s);
    }
    for (;;) {
        zitem* pred = nullptr;
        zitem* last = first;
        while (last->link != nullptr) {
            pred = last;
            last = last->link;
        }
        if (pred != nullptr && last->kind == TLINE && std::fabs(item_as_line(last)->seg.start.x - c) <= geom_tol) {
            pred->link = nullptr;
            item_free(&last);
            continue;
        }
        if (last->kind == TLINE) {
            zgeomline_tag& s = item_as_line(last)->seg;
            zcoord_tag p = onto_vertical(s, c);
            seg_move_end(1, &p, &s);
        }
        break;
    }
}

namespace {

bool runs_right(const zitem* it)
{
    zcoord_tag s, e;
    item_end_points(it, &s, &e);
    return e.x > s.x;
}

// A line/arc running left over the vertical x (end x <= x <= start x).
bool spans_left(const zitem* it, float x)
{
    if (it->kind != TLINE)
        return false;
    const zgeomline_tag& s = item_as_line(it)->seg;
    return s.end.x <= x && x <= s.start.x;
}

// Where the vertical through t meets the segment: the first meeting, else the segment's start.
zcoord_tag vertical_hit(const zcoord_tag& t, const zgeomline_tag& s)
{
    zisectwork_tag& w = zisectwork;
    zcoord_tag up{t.x, t.y + 100.0f};
    seg_set_line(&w.seg_a, &t, &up);
    w.seg_b = s;
    w.tolerance = geom_tol;
    w.a_unbounded = 1;
    w.b_unbounded = 0;
    if (isect_compute_bounded() >= 1)
        return w.a1;
    return s.start;
}

// Frees the items strictly between from and to (to follows from in the list).
void free_between(zitem* from, zitem* to)
{
    zitem* it = from->link;
    from->link = to;
    while (it != nullptr && it != to) {
        zitem* next = it->link;
        item_free(&it);
        it = next;
    }
}

}  // namespace

void chain_drop_overhangs(zitem** chain, bool clip, float b, float c)
{
    itemlist_split_wide_arcs(*chain);
    if (clip)
        chain_clip_x_ends(chain, b, c);
    zitem* q = *chain;
    while (q != nullptr && q->link != nullptr) {
        zitem* r = q->link;
        if (q->kind != TLINE || r->kind != TLINE || runs_right(q) == runs_right(r)) {
            q = r;
            continue;
        }
        const zcoord_tag t = item_as_line(q)->seg.end;
        if (runs_right(q)) {
            // A right extreme: the last earlier item running left over T.
            zitem* s = nullptr;
            for (zitem* it = *chain; it != q; it = it->link)
                if (spans_left(it, t.x))
                    s = it;
            if (s != nullptr) {
                zgeomline_tag& ss = item_as_line(s)->seg;
                zcoord_tag h = vertical_hit(t, ss);
                if (h.y < t.y) {
                    seg_move_end(1, &h, &ss);
                    zitem* rise = item_copy(s);
                    if (rise != nullptr) {
                        item_bridge_pattern_set(nullptr, rise);
                        seg_set_line(&item_as_line(rise)->seg, &h, &t);
                        item_as_line(rise)->seg.centre = h;
                        item_as_line(rise)->seg.sweep = 0.0f;
                        free_between(s, r);
                        s->link = rise;
                        rise->link = r;
                        q = rise;
                        continue;
                    }
                }
            }
        } else {
            // A left extreme: the first item from R on running left over T, starting below it.
            zitem* s = nullptr;
            for (zitem* it = r; it != nullptr; it = it->link) {
                if (spans_left(it, t.x) && item_as_line(it)->seg.start.y < t.y) {
                    s = it;
                    break;
                }
            }
            if (s != nullptr && s != r) {
                zgeomline_tag& ss = item_as_line(s)->seg;
                zcoord_tag h = vertical_hit(t, ss);
                if (h.y < t.y) {
                    seg_move_end(2, &h, &ss);
                    free_between(r, s);
                    zgeomline_tag& rs = item_as_line(r)->seg;
                    zcoord_tag from = rs.start;
                    seg_set_line(&rs, &from, &h);
                    rs.centre = from;
                    rs.sweep = 0.0f;
                }
            }
        }
        q = r;
    }
    chain_join_tangent_ex(*chain, geom_tol, 1);
}

// ---- Reversing a stream ----

namespace {

constexpr int reverse_max_levels = 50;

// Mirrors the line numbers of the entries of one section block that now
// lies at the front of the output, from `first` (the entry after its closing
// null item) up to its section item `sect`. A nested section, which reads
// null item, contents, section item, counts as one entry: its section item.
void renumber_block(zitem* first, const zitem* sect, int16_t f)
{
    int m = 0;
    bool have_m = false;
    int depth = 0;
    for (zitem* it = first; it != nullptr && it != sect; it = it->link) {
        zitem* entry = nullptr;
        if (it->kind == TNULL) {
            ++depth;
        } else if (it->kind == TSECTION && depth > 0) {
            if (--depth == 0)
                entry = it;
        } else if (depth == 0) {
            entry = it;
        }
        if (entry == nullptr)
            continue;
        if (!have_m) {
            m = entry->line;
            have_m = true;
        }
        long v = static_cast<long>(f) + m - entry->line;
        entry->line = static_cast<int16_t>(v);
    }
}

// Takes one given item out of a list by identity.
void unlink_exact(zitem** head, const zitem* item)
{
    for (zitem** link = head; *link != nullptr; link = &(*link)->link) {
        if (*link == item) {
            *link = item->link;
            return;
        }
    }
}

// Turns every block "null, contents, section" of the list into
// "section, contents, null", innermost first.
zitem* swap_blocks(zitem* list)
{
    // A stack of the links that point at each open block's null item.
    zitem** stack[reverse_max_levels + 2];
    int top = 0;
    zitem** link = &list;
    while (*link != nullptr) {
        zitem* it = *link;
        if (it->kind == TNULL) {
            if (top < reverse_max_levels + 2)
                stack[top++] = link;
            link = &it->link;
        } else if (it->kind == TSECTION && top > 0) {
            zitem** open = stack[--top];
            zitem* nul = *open;
            // Swap the null item (at *open) and the section item (at *link).
            if (nul->link == it) {
                // Empty block: null, section -> section, null.
                nul->link = it->link;
                it->link = nul;
                *open = it;
                link = &nul->link;
            } else {
                zitem* after_nul = nul->link;
                zitem* after_sect = it->link;
                *link = nul;
                nul->link = after_sect;
                it->link = after_nul;
                *open = it;
                link = &nul->link;
            }
        } else {
            link = &it->link;
        }
    }
    return list;
}

}  // namespace

void itemlist_reverse_nested(zitem** head, bool move, bool renumber_top, zitem** out)
{
    zitem* result = nullptr;
    int level = 0;
    const zitem* sect_of[reverse_max_levels + 1] = {};
    int16_t first_line[reverse_max_levels + 1] = {};
    zitem* src = *head;
    while (src != nullptr) {
        zitem* next_src = src->link;
        zitem* it = move ? src : item_copy(src);
        if (it == nullptr)
            break;
        if (item_is_curve(it))
            item_reverse(it);
        if (it->kind == TSECTION) {
            if (level < reverse_max_levels) {
                ++level;
                sect_of[level] = it;
                first_line[level] =
                    (next_src == nullptr || next_src->kind == TNULL) ? 0 : next_src->line;
            } else {
                ++level;  // deeper than the records kept: counted, not renumbered
            }
        }
        it->link = result;
        result = it;
        if (it->kind == TNULL && level > 0) {
            if (level <= reverse_max_levels && (level > 1 || renumber_top))
                renumber_block(it->link, sect_of[level], first_line[level]);
            --level;
        }
        src = next_src;
    }
    if (move)
        *head = nullptr;
    if (result != nullptr) {
        // Temporary brackets round the outermost level so that it is swapped too.
        zitem* tmp_null = nullptr;
        item_new(&tmp_null, TNULL);
        zitem* tmp_sect = nullptr;
        item_new(&tmp_sect, TSECTION);
        tmp_null->link = result;
        itemlist_append(&tmp_null, tmp_sect);
        zitem* body = swap_blocks(tmp_null);
        unlink_exact(&body, tmp_null);
        unlink_exact(&body, tmp_sect);
        tmp_null->link = nullptr;
        tmp_sect->link = nullptr;
        item_free(&tmp_null);
        item_free(&tmp_sect);
        result = body;
    }
    *out = result;
}
