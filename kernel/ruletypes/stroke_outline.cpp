// Stroke outlines of stroked groups. A group's paths are cut into pieces that
// can be offset safely (where the path comes back near itself, at big arcs,
// and into runs of bounded length), each piece is offset to both sides by half
// the width and the two sides are closed with caps of the group's style.

#include "kernel/ruletypes/stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/special_shapes.h"

namespace {

constexpr int run_max = 500;              // items of one piece at most
constexpr float corner_dot = 0.9999f;
constexpr float side_reach = 1.05f;       // sides must meet within this many widths

bool stroked(const zitem* it)
{
    if (it->kind != TSECTION) return false;
    const zsectitem* s = item_as_section(it);
    const int m = s->stroke % 10;
    return !s->include && s->sclass >= 1000 && s->sclass <= 1999 && m >= 1 && m <= 9;
}

// The null item closing the section opened by it (null when the stream ends first).
zitem* section_close(zitem* open)
{
    int depth = 0;
    for (zitem* it = open; it; it = it->link) {
        if (it->kind == TSECTION) ++depth;
        else if (it->kind == TNULL && --depth == 0) return it;
    }
    return nullptr;
}

zitem* null_item()
{
    zitem* n = nullptr;
    item_new(&n, TNULL);
    return n;
}

// One item of a piece being prepared: an item of the path, or a split marker.
struct zprep {
    zitem* item;
    bool marker;
};

// Cuts a line or arc at its middle into two halves (the item keeps the first).
zitem* item_cut_middle(zitem* it)
{
    zitem* second = item_copy(it);
    zgeomline_tag& a = item_as_line(it)->seg;
    zgeomline_tag& b = item_as_line(second)->seg;
    zcoord_tag m;
    seg_point_at(&a, a.length / 2.0f, &m);
    if (a.radius >= 0.0f) {
        a.end = m;
        a.sweep /= 2.0f;
        a.length /= 2.0f;
        b.start = m;
        b.sweep = a.sweep;
        b.length = a.length;
    } else {
        zcoord_tag s = a.start, e = a.end;
        seg_set_line(&a, &s, &m);
        seg_set_line(&b, &m, &e);
    }
    return second;
}

// Inserts a split marker between the items at positions a < b of the working
// list, about halfway; blocked by a marker already between them.
void split_marker_insert(std::vector<zprep>& v, size_t a, size_t b, int n)
{
    int counted = 0;
    for (size_t i = a + 1; i < b && i < v.size(); ++i) {
        if (v[i].marker) {
            if (n <= 2 || (counted >= 1 && counted <= n - 2)) return;
        } else {
            ++counted;
        }
    }
    size_t at = a;
    int passed = 0;
    while (passed < n / 2 && at + 1 < v.size()) {
        ++at;
        if (!v[at].marker) ++passed;
    }
    while (at < v.size() && v[at].marker) ++at;
    if (at >= v.size()) return;
    zitem* x = v[at].item;
    if (at + 1 < v.size() && !v[at + 1].marker && x->kind == TLINE &&
        item_pair_turn_dot(x, v[at + 1].item) < corner_dot) {
        zitem* second = item_cut_middle(x);
        v.insert(v.begin() + static_cast<long>(at) + 1, zprep{second, false});
    }
    zitem* marker = item_copy(x);
    marker->type = STROKE_MARKER_TYPE;
    v.insert(v.begin() + static_cast<long>(at) + 1, zprep{marker, true});
}

// Puts a band outline into its section: "P<n>" of the class, stroke code 20.
zitem* outline_section(zitem* outline, int16_t cls, int line, int piece_number)
{
    zitem* sec = item_new_section();
    zsectitem* s = item_as_section(sec);
    char name[16];
    std::snprintf(name, sizeof name, "P%d", piece_number);
    std::memset(s->name, ' ', section_name_len);
    std::memcpy(s->name, name, std::min<size_t>(std::strlen(name), section_name_len));
    s->sclass = cls;
    s->stroke = 20;
    s->stroke_width = 0.0f;
    s->include = 0;
    s->line = static_cast<int16_t>(std::min(line, 30000));
    s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    const int count = itemlist_count(outline);
    const int step = count >= 300 ? 10 : 100;
    int n = 0;
    for (zitem* it = outline; it; it = it->link) {
        ++n;
        it->type = STROKE_OUTLINE_TYPE;
        it->line = static_cast<int16_t>(std::min(n * step, 30000));
    }
    sec->link = outline;
    itemlist_concat(null_item(), &sec);
    return sec;
}

bool chain_open(const zitem* chain)
{
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return !point_same(&s, &e);
}

}  // namespace

zitem* stroke_cap_make(int style, zitem* line)
{
    zgeomline_tag& g = item_as_line(line)->seg;
    const zcoord_tag p = g.start, q = g.end;
    const float h = point_dist(p.x, p.y, q.x, q.y) / 2.0f;
    zcoord_tag u{0.0f, 0.0f};
    float d = 0.0f;
    point_unit_dir(&p, &q, &u, &d);
    const zcoord_tag left{-u.y, u.x};   // the cap bulges to the left of p -> q
    if (style == 1 && h > 0.0f) {
        zcoord_tag c = point_mid(p, q);
        zcoord_tag m{c.x + h * left.x, c.y + h * left.y};
        seg_arc_3points(&p, &m, &q, &g);
        return line;
    }
    if (style == 2 && h > 0.0f) {
        zcoord_tag p2{p.x + h * left.x, p.y + h * left.y};
        zcoord_tag q2{q.x + h * left.x, q.y + h * left.y};
        seg_set_line(&g, &p, &p2);
        zitem* across = item_copy(line);
        seg_set_line(&item_as_line(across)->seg, &p2, &q2);
        zitem* back = item_copy(line);
        seg_set_line(&item_as_line(back)->seg, &q2, &q);
        line->link = across;
        across->link = back;
        return line;
    }
    seg_set_line(&g, &p, &q);
    return line;
}

zitem* stroke_outline_close(int style, zitem* left, zitem* right)
{
    zcoord_tag ls, le, rs, re;
    chain_end_points(left, &ls, &le);
    chain_end_points(right, &rs, &re);
    if (point_same(&ls, &rs) || point_same(&le, &re)) {
        itemlist_free(&left);
        return nullptr;
    }
    zitem* cap1 = item_new_line(&le, &rs);
    zitem* cap2 = item_new_line(&re, &ls);
    cap1 = stroke_cap_make(style, cap1);
    cap2 = stroke_cap_make(style > 0 ? style : 0, cap2);
    zitem* out = left;
    itemlist_concat(cap1, &out);
    itemlist_concat(right, &out);
    itemlist_concat(cap2, &out);
    return out;
}

zitem* stroke_piece_outline(float w, int code, int16_t cls, int line, int piece_number, zitem** piece,
                            bool* failed)
{
    *failed = false;
    const int mode = (code - 1) % 3 == 0 ? OFFSET_CORNER_EXTEND : OFFSET_CORNER_ARC;
    const int cap = (code - 1) / 3;
    const float len = itemlist_length(*piece);
    // Offsets are positive to the right of travel: the left side is -w/2.
    zitem* left = nullptr;
    zitem* right = nullptr;
    bool left_half = false, right_half = false;
    chain_offset_halving(-w / 2.0f, mode, 1, 0.1f * len, 0, *piece, &left, &left_half);
    if (left) {
        chain_reverse(piece);
        chain_offset_halving(-w / 2.0f, mode, 1, 0.1f * len, 0, *piece, &right, &right_half);
        chain_reverse(piece);
    }
    if (left_half && right_half) {
        itemlist_free(&left);
        itemlist_free(&right);
    }
    if (left && right) {
        const float reach = side_reach * w + geom_tol;
        zcoord_tag ls, le, rs, re;
        chain_end_points(left, &ls, &le);
        chain_end_points(right, &rs, &re);
        if (!chain_open(left) || !chain_open(right) || !point_within(&le, &rs, reach) ||
            !point_within(&re, &ls, reach)) {
            itemlist_free(&left);
            itemlist_free(&right);
            *failed = true;
            return nullptr;
        }
    }
    if (!right) {
        itemlist_free(&left);
        itemlist_free(piece);
        return nullptr;
    }
    itemlist_free(piece);
    itemlist_full_arcs_to_lines(left);
    itemlist_full_arcs_to_lines(right);
    zcoord_tag rs, re;
    chain_end_points(right, &rs, &re);
    zitem* outline = stroke_outline_close(cap, left, right);
    if (outline) return outline_section(outline, cls, line, piece_number);
    itemlist_free(&right);
    zcoord_tag c = point_mid(rs, re);
    zitem* dot = item_new_circle(STROKE_OUTLINE_TYPE, c.x, c.y, w);
    dot->line = static_cast<int16_t>(std::min(line, 30000));
    return dot;
}

bool segs_come_close(const zitem* a, const zitem* b, int seq_gap, float tol)
{
    if (a->kind != TLINE || b->kind != TLINE) return false;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    int16_t count = 0;
    zcoord_tag p1, p2;
    seg_intersect_tol(&sa, &sb, tol, &count, &p1, &p2);
    if (count > 0) return !(seq_gap == 1 && count == 1);
    auto near_carrier = [tol](const zgeomline_tag& s, const zcoord_tag& p) {
        if (!(s.length > geom_tol)) return false;
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        return std::fabs(off) < tol && along > -tol && along < s.length + tol;
    };
    return near_carrier(sb, sa.start) || near_carrier(sb, sa.end) || near_carrier(sa, sb.start) ||
           near_carrier(sa, sb.end);
}

zitem* stroke_chain_outline(float w, int code, int16_t cls, int* piece_counter, int* line_counter,
                            zitem* chain)
{
    std::vector<zprep> v;
    for (zitem* it = chain; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->type == STROKE_MARKER_TYPE) it->type = STROKE_OUTLINE_TYPE;
        v.push_back({it, false});
        it = next;
    }
    if (v.empty()) return nullptr;
    const size_t items = v.size();
    zcoord_tag cs, ce;
    item_start_point(v.front().item, &cs);
    item_end_point(v.back().item, &ce);
    const float d = point_dist(cs.x, cs.y, ce.x, ce.y);
    zsize_tag box;
    extent_init(&box);
    std::vector<zsize_tag> boxes(items);
    for (size_t i = 0; i < items; ++i) {
        item_extent(v[i].item, &boxes[i]);
        extent_union(&boxes[i], &box);
    }
    const float size = (box.xmax - box.xmin) + (box.ymax - box.ymin);
    // Close approaches: pairs whose grown boxes meet, swept in x.
    const float tol = w + geom_tol;
    std::vector<size_t> order(items);
    for (size_t i = 0; i < items; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].xmin < boxes[b].xmin; });
    std::vector<std::pair<size_t, size_t>> close;
    for (size_t oi = 0; oi < items; ++oi) {
        const size_t i = order[oi];
        for (size_t oj = oi + 1; oj < items; ++oj) {
            const size_t j = order[oj];
            if (boxes[j].xmin > boxes[i].xmax + tol) break;
            if (boxes[j].ymin > boxes[i].ymax + tol || boxes[i].ymin > boxes[j].ymax + tol) continue;
            const size_t a = std::min(i, j), b = std::max(i, j);
            if (segs_come_close(v[a].item, v[b].item, static_cast<int>(b - a), tol)) close.emplace_back(a, b);
        }
    }
    std::sort(close.begin(), close.end());
    // Markers go in from the last pair back, so earlier positions stay valid.
    for (auto it = close.rbegin(); it != close.rend(); ++it) {
        size_t a = it->first, b = it->second;
        // Positions in v: the original items are still in order; count markers before them.
        size_t pa = 0, pb = 0, seen = 0;
        for (size_t k = 0; k < v.size(); ++k) {
            if (v[k].marker) continue;
            if (seen == a) pa = k;
            if (seen == b) {
                pb = k;
                break;
            }
            ++seen;
        }
        split_marker_insert(v, pa, pb, static_cast<int>(b - a));
        if (v.size() > 20 * items + 100) break;
    }
    // Big arcs are cut at their middle with a marker between the halves.
    for (size_t k = 0; k < v.size(); ++k) {
        zitem* x = v[k].item;
        if (v[k].marker || x->kind != TLINE || x->type >= STROKE_MARKER_TYPE) continue;
        const zgeomline_tag& g = item_as_line(x)->seg;
        if (g.radius > geom_tol && std::fabs(g.sweep) > geom_pi) {
            zitem* second = item_cut_middle(x);
            zitem* marker = item_copy(x);
            marker->type = STROKE_MARKER_TYPE;
            v.insert(v.begin() + static_cast<long>(k) + 1, zprep{marker, true});
            v.insert(v.begin() + static_cast<long>(k) + 2, zprep{second, false});
            k += 2;
        }
    }
    // Runs of bounded length; a closed chain larger than the band in two at
    // least. Runs count the chain's lines and arcs (the halves of cut arcs
    // among them), never the markers between them.
    size_t run = run_max;
    size_t now = 0;
    for (const zprep& p : v)
        if (!p.marker) ++now;
    if (w < size && d < w && (now + 1) / 2 < run) run = std::max<size_t>(1, (now + 1) / 2);
    size_t since = 0;
    for (size_t k = 0; k < v.size(); ++k) {
        if (v[k].marker) {
            since = 0;
            continue;
        }
        if (++since >= run && k + 1 < v.size() && !v[k + 1].marker) {
            zitem* marker = item_copy(v[k].item);
            marker->type = STROKE_MARKER_TYPE;
            v.insert(v.begin() + static_cast<long>(k) + 1, zprep{marker, true});
            since = 0;
        }
    }
    // Pieces up to each marker.
    zitem* result = nullptr;
    size_t pos = 0;
    size_t taken = 0;
    while (pos < v.size()) {
        if (v[pos].marker) {
            item_free(&v[pos].item);
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < v.size() && !v[end].marker) ++end;
        if (++taken > items) {
            for (size_t k = pos; k < v.size(); ++k) item_free(&v[k].item);
            break;
        }
        zitem* piece = nullptr;
        zitem* tail = nullptr;
        for (size_t k = pos; k < end; ++k) itemlist_append_tail(v[k].item, &piece, &tail);
        ++*piece_counter;
        *line_counter += 10;
        bool failed = false;
        zitem* out = stroke_piece_outline(w, code, cls, *line_counter, *piece_counter, &piece, &failed);
        if (!failed) {
            for (size_t k = pos; k < end; ++k) v[k].item = nullptr;
            itemlist_concat(out, &result);
            pos = end;
            continue;
        }
        // Unlink again and cut the piece in two before its middle item.
        // (items - 1) / 2 items in would give a piece of two items an empty
        // first half and a single item no cut at all, so that the retries
        // would run into the count of pieces and drop the rest of the chain:
        // the first half keeps at least one item, and a single item whose
        // band cannot be made is dropped alone.
        for (size_t k = pos; k < end; ++k) v[k].item->link = nullptr;
        --*piece_counter;
        *line_counter -= 10;
        const size_t n = end - pos;
        size_t first = (n - 1) / 2;
        if (first == 0) first = 1;
        if (n < 2) {
            item_free(&v[pos].item);
            ++pos;
            continue;
        }
        zitem* marker = item_copy(v[pos + first - 1].item);
        marker->type = STROKE_MARKER_TYPE;
        v.insert(v.begin() + static_cast<long>(pos + first), zprep{marker, true});
    }
    return result;
}

void section_unwrap_single(zitem* outer)
{
    for (int guard = 0; guard < 1000; ++guard) {
        zitem* inner = outer->link;
        if (!inner || inner->kind != TSECTION) return;
        zitem* inner_close = section_close(inner);
        if (!inner_close || !inner_close->link || inner_close->link->kind != TNULL) return;
        // The inner section is the only entry: its close is followed by the outer's.
        const int16_t cls = item_as_section(inner)->sclass;
        if (cls >= 1001 && cls <= 1999) outer->sclass = cls;
        zitem* pred = inner;
        while (pred->link != inner_close) pred = pred->link;
        outer->link = inner->link == inner_close ? inner_close->link : inner->link;
        if (pred != inner) pred->link = inner_close->link;
        inner->link = nullptr;
        inner_close->link = nullptr;
        item_free(&inner);
        item_free(&inner_close);
    }
}

void section_items_join_chains(zitem** stream)
{
    zitem** link = stream;
    for (int guard = 0; *link && guard < 10000000; ++guard) {
        zitem* target = *link;
        if (!stroked(target)) {
            link = &target->link;
            continue;
        }
        zsectitem* ts = item_as_section(target);
        zitem* close = section_close(target);
        if (!close) return;
        zitem* rest = close->link;
        close->link = nullptr;
        float w = ts->stroke_width;
        int b = ts->stroke;
        const int16_t cls_before = ts->sclass;
        ts->stroke = 10;
        ts->stroke_width = 0.0f;
        float factor = 1.0f;
        if (w < 0.0001f) {
            factor = 1000.0f;
            w = 0.1f;
        } else if (w < 0.1f) {
            factor = 0.1f / w;
            w = 0.1f;
        }
        section_unwrap_single(target);
        zitem* group = target;
        zitem* last = close;
        if (b >= 10) {
            b -= 10;
            zitem* copy = itemlist_copy(target);
            zsectitem* cs = item_as_section(copy);
            cs->line = static_cast<int16_t>(std::min(target->line + 1, 30000));
            cs->sclass = cls_before;
            int at = 8;
            while (at > 0 && cs->name[at] == ' ') --at;
            if (cs->name[at] != ' ') ++at;
            cs->name[std::min(at, 9)] = 'S';
            close->link = copy;
            target = copy;
            last = nullptr;
            itemlist_tail(copy, &last);
        }
        if (factor > 1.0f) itemlist_scale(factor, target->link);
        // Chains of the group's lines; everything else goes.
        const int16_t cls = item_as_section(target)->sclass;
        int pieces = 0, lines = 0;
        zitem* result = nullptr;
        zitem* chain = nullptr;
        zitem* chain_tail = nullptr;
        auto finish = [&]() {
            if (!chain) return;
            itemlist_beziers_to_arcs(nullptr, &chain);
            itemlist_concat(stroke_chain_outline(w, b, cls, &pieces, &lines, chain), &result);
            chain = chain_tail = nullptr;
        };
        zitem* it = target->link;
        target->link = nullptr;
        while (it) {
            zitem* next = it->link;
            it->link = nullptr;
            if (it == last) {
                finish();
                break;
            }
            if (item_is_curve(it) && it->type < STROKE_MARKER_TYPE) {
                zcoord_tag s;
                item_start_point(it, &s);
                if (chain_tail) {
                    zcoord_tag e;
                    item_end_point(chain_tail, &e);
                    if (!point_same(&s, &e)) finish();
                }
                itemlist_append_tail(it, &chain, &chain_tail);
            } else {
                if (it->kind == TNULL) finish();
                item_free(&it);
            }
            it = next;
        }
        if (factor > 1.0f) {
            for (zitem* r = result; r; r = r->link) {
                if (r->kind == TSECTION || r->kind == TNULL) continue;
                zitem* after = r->link;
                r->link = nullptr;
                itemlist_scale(1.0f / factor, r);
                r->link = after;
            }
        }
        itemlist_concat(last, &result);
        target->link = result;
        last->link = rest;
        (void)group;
        link = &last->link;
    }
}
