// Regular grid lines inside the pieces of waste: per piece the keep-out
// intervals of both axes, the positions spread over the piece and moved out
// of them, lined up with earlier pieces and evened out, and one line per
// position clipped to the piece, given slanted ends and snapped to the frame.

#include "kernel/tooling/chop_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_trim.h"
#include "kernel/model/document.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/waste_region.h"

namespace {

constexpr float TOL = geom_tol;
constexpr int ROUND_LIMIT = 1000;
constexpr float ALIGN_SPAN = 15.0f;
constexpr float ALIGN_REACH = 9.0f;
constexpr int LEVEL_MAX = 199;
constexpr int16_t SEAM_TYPE = 99;
constexpr int16_t SEAM_TRIED_TYPE = 98;

float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }

bool small_arc(const zchopctx* ctx, const zitem* it)
{
    if (it->kind != TLINE)
        return false;
    const float r = item_as_line(it)->seg.radius;
    return r > 0.0f && r < ctx->params->corner_radius + TOL;
}

bool straight(const zitem* it) { return it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f; }

// The point at d along the item and the unit direction there.
void point_along(const zitem* it, float d, zcoord_tag* p, zcoord_tag* dir)
{
    if (it->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        seg_point_at(&s, d, p);
        seg_dir_at(&s, p, dir);
        return;
    }
    item_mid_point(it, p);
    item_dir_at_param(it, 0.5f, dir);
}

// The keep-out lists of one piece; false when one overflows.
struct zkeepouts {
    zkeepout x[KEEPOUT_MAX];
    zkeepout y[KEEPOUT_MAX];
    int nx = 0;
    int ny = 0;
};

bool holds_far(const zkeepout* list, int n, float v, bool low, float limit)
{
    for (int k = 0; k < n; ++k)
        if (list[k].lo < v && v < list[k].hi && (low ? v - list[k].lo : list[k].hi - v) > limit)
            return true;
    return false;
}

bool keepout_collect(const zchopctx* ctx, const zsize_tag& b, zitem* outline, zitem* die, zkeepouts* k)
{
    const zchopparams* par = ctx->params;
    const float co = par->corner_offset;
    bool ok = true;
    for (zitem* i = outline; i; i = i->link) {
        zitem* n = i->link ? i->link : outline;
        zcoord_tag di{}, dn{};
        item_dir_at_param(i, 1.0f, &di);
        item_dir_at_param(n, 0.0f, &dn);
        bool corner = std::fabs(cross(di, dn)) > 0.25f;
        if (!corner && !small_arc(ctx, i) && small_arc(ctx, n)) {
            zitem* after = n->link ? n->link : outline;
            zcoord_tag da{};
            item_dir_at_param(after, 0.0f, &da);
            if (std::fabs(cross(di, da)) > 0.1f) {
                corner = true;
                n = after;
            }
        }
        if (!corner)
            continue;
        const zcoord_tag c = item_end_point_val(i);
        for (int t = 1; t <= 2; ++t) {
            zitem* it = t == 1 ? i : n;
            const float len = item_length(it);
            const bool exact = len >= 2.0f * co - TOL;
            const float w = exact ? co : 0.4f * co;
            const float at = exact ? (t == 1 ? len - co : co) : 0.5f * len;
            zcoord_tag p{}, d{};
            point_along(it, at, &p, &d);
            const zcoord_tag q{p.x - par->slant * d.y, p.y + par->slant * d.x};
            ok = ok && keepout_insert(b.xmin, b.xmax, w, d.x, q.x, c.x, exact && std::fabs(d.x) > 0.4f, k->x, &k->nx);
            ok = ok && keepout_insert(b.ymin, b.ymax, w, d.y, q.y, c.y, exact && std::fabs(d.y) > 0.4f, k->y, &k->ny);
        }
    }
    const float half = 0.5f * par->step_x + TOL;
    for (zitem* i = outline; i; i = i->link) {
        if (!small_arc(ctx, i))
            continue;
        const zcoord_tag s = item_start_point_val(i), e = item_end_point_val(i);
        for (int axis = 0; axis < 2; ++axis) {
            const float lo = std::min(axis ? s.y : s.x, axis ? e.y : e.x);
            const float hi = std::max(axis ? s.y : s.x, axis ? e.y : e.x);
            zkeepout* list = axis ? k->y : k->x;
            int* n = axis ? &k->ny : &k->nx;
            if (hi - lo <= par->step_x + TOL && !holds_far(list, *n, lo, true, half) &&
                !holds_far(list, *n, hi, false, half))
                ok = ok && keepout_insert(axis ? b.ymin : b.xmin, axis ? b.ymax : b.xmax, co, 1.0f, lo, hi, false,
                                          list, n);
        }
    }
    for (zitem* i = outline; i; i = i->link) {
        if (!straight(i))
            continue;
        const zgeomline_tag& s = item_as_line(i)->seg;
        zcoord_tag d{};
        seg_start_dir(&s, &d);
        if (s.length > par->step_x + TOL && std::fabs(s.end.y - s.start.y) < 0.5f) {
            const float py = s.start.y + 0.2f * par->step_y * d.x;
            ok = ok && keepout_insert(b.ymin, b.ymax, 0.2f * par->step_y, 1.0f, py, py, false, k->y, &k->ny);
        } else if (s.length > par->step_y + TOL && std::fabs(s.end.x - s.start.x) < 0.5f) {
            const float px = s.start.x - 0.2f * par->step_x * d.y;
            ok = ok && keepout_insert(b.xmin, b.xmax, 0.2f * par->step_x, 1.0f, px, px, false, k->x, &k->nx);
        }
    }
    for (zitem* i = die; i; i = i->link) {
        zsize_tag db;
        item_extent(i, &db);
        if (box_width(db) <= box_height(db))
            ok = ok && keepout_insert(b.xmin, b.xmax, co, 1.0f, db.xmin, db.xmax, false, k->x, &k->nx);
        else
            ok = ok && keepout_insert(b.ymin, b.ymax, co, 1.0f, db.ymin, db.ymax, false, k->y, &k->ny);
    }
    return ok;
}

// Moves p onto a line of an earlier piece that runs on across the piece's
// edge within 9 of it (axis 1: vertical lines, 2: horizontal).
void grid_pos_align(const zcontour* lines, const zsize_tag& box, int axis, float* p)
{
    const bool v = axis == 1;
    const float lo = v ? box.ymin : box.xmin, hi = v ? box.ymax : box.xmax;
    float d1 = 1e10f, d2 = 1e10f, c1 = 0.0f, c2 = 0.0f;
    for (const zcontour* c = lines; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(c->items, &s, &e);
        const float sa = v ? s.x : s.y, ea = v ? e.x : e.y;   // across
        const float sl = v ? s.y : s.x, el = v ? e.y : e.x;   // along
        if (std::fabs(sa - ea) >= ALIGN_SPAN)
            continue;
        zcoord_tag ts{}, te{};
        item_dir_at_param(c->items, 0.0f, &ts);
        item_dir_at_param(chain_last(c->items), 1.0f, &te);
        const float tsa = v ? ts.y : ts.x, tea = v ? te.y : te.x;
        if (sl < lo - 0.5f && el > lo - TOL && tea > 0.99f && std::fabs(ea - *p) < d1) {
            d1 = std::fabs(ea - *p);
            c1 = ea;
        }
        if (sl < hi + TOL && el > hi + 0.5f && tsa > 0.99f && std::fabs(sa - *p) < d2) {
            d2 = std::fabs(sa - *p);
            c2 = sa;
        }
    }
    if (d1 < ALIGN_REACH || d2 < ALIGN_REACH)
        *p = d1 < d2 ? c1 : c2;
}

// One grid line across the piece from (x1, y1) to (x2, y2): its pieces inside
// the outline, each with slanted ends and its main item snapped to the frame.
void piece_grid_line_add(const zchopctx* ctx, zitem* outline, float x1, float y1, float x2, float y2,
                         zcontour** lines)
{
    const zcoord_tag a{x1, y1}, b{x2, y2};
    zitem* chain = item_new_line_typed(&a, &b, CHOP_GRID_TYPE, 0);
    // A seam and its twin join a hole to the outer loop; without them the
    // loops bound the same piece and a line runs on across the seam.
    zitem* loops = itemlist_copy(outline);
    itemlist_delete_type(SEAM_TYPE, &loops);
    itemlist_delete_type(SEAM_TRIED_TYPE, &loops);
    items_clip_by_chain_regions(loops, 0, 0, &chain);
    itemlist_free(&loops);
    msgcode_clear();
    const zsize_tag& sb = ctx->sheet;
    const zchopframe& f = *ctx->frame;
    while (chain) {
        zitem* piece = chain;
        zitem* last = chain;
        while (last->link) {
            const zcoord_tag e = item_end_point_val(last), s = item_start_point_val(last->link);
            if (!point_same(&e, &s))
                break;
            last = last->link;
        }
        chain = last->link;
        last->link = nullptr;
        zitem* main = piece;
        chop_line_slant_end(ctx, outline, 1, &piece);
        chop_line_slant_end(ctx, outline, 2, &piece);
        if (main->kind == TLINE) {
            zgeomline_tag& s = item_as_line(main)->seg;
            auto snap = [](float* st, float* en, float bound, float to, bool low) {
                const bool end_past = low ? *en <= bound && *en < *st : *en >= bound && *en > *st;
                if (low ? (*st <= bound || *en <= bound) : (*st >= bound || *en >= bound))
                    *(end_past ? en : st) = to;
            };
            snap(&s.start.x, &s.end.x, sb.xmin + TOL, f.xmin, true);
            snap(&s.start.x, &s.end.x, sb.xmax - TOL, f.xmax, false);
            snap(&s.start.y, &s.end.y, sb.ymin + TOL, f.ymin, true);
            snap(&s.start.y, &s.end.y, sb.ymax - TOL, f.ymax, false);
            seg_recompute(&s);
        }
        zcontour* c = contour_new();
        c->items = piece;
        itemlist_extent(piece, &c->box);
        contourlist_append(c, lines);
    }
}

// The lines of one axis: trial count, positions, thin-out and even-out.
bool axis_lines(const zsize_tag& box, zitem* die, const zkeepouts& k, int axis, float sp,
                int cells, const zcontour* done, std::vector<float>* out)
{
    const bool v = axis == 1;
    const float lo = v ? box.xmin : box.ymin, hi = v ? box.xmax : box.ymax;
    const float span = hi - lo;
    const zkeepout* list = v ? k.x : k.y;
    const int count = v ? k.nx : k.ny;
    if (cells < 2)
        return true;
    if (cells - 1 > GRID_POS_MAX)
        return false;
    float f = 1e10f;
    for (int j = 1; j < cells; ++j) {
        const float pj = lo + span * static_cast<float>(j) / static_cast<float>(cells);
        for (zitem* d = die; d; d = d->link) {
            zsize_tag db;
            item_extent(d, &db);
            const bool fits = v ? box_width(db) < box_height(db) : box_height(db) <= box_width(db);
            if (fits)
                f = std::min(f, std::fabs(pj - (v ? 0.5f * (db.xmin + db.xmax) : 0.5f * (db.ymin + db.ymax))));
        }
    }
    if (f < 0.3f * sp) {
        ++cells;
    } else {
        float trial[GRID_POS_MAX];
        int n = 0;
        for (int j = 1; j < cells; ++j)
            if (!grid_pos_snap(sp, list, count, lo + span * static_cast<float>(j) / static_cast<float>(cells), trial, &n))
                return false;
        if (grid_pos_thin_out(lo, hi, sp, trial, &n))
            ++cells;
    }
    if (cells - 1 > GRID_POS_MAX)
        return false;
    float pos[GRID_POS_MAX];
    int n = 0;
    for (int j = 1; j < cells; ++j) {
        float p = lo + span * static_cast<float>(j) / static_cast<float>(cells);
        grid_pos_align(done, box, axis, &p);
        if (!grid_pos_snap(sp, list, count, p, pos, &n))
            return false;
    }
    grid_pos_thin_out(lo, hi, sp, pos, &n);
    grid_pos_even_out(lo, hi, sp, list, count, pos, n);
    out->assign(pos, pos + n);
    return true;
}

}  // namespace

bool keepout_insert(float a, float b, float c, float d, float e, float f, bool exact, zkeepout* list, int* n)
{
    if (*n >= KEEPOUT_MAX)
        return false;
    const float l = std::fabs(d) * c;
    if (l < 0.99f * c)
        c = 0.3f * c;
    zkeepout k{};
    if (f <= e) {
        k.hi = exact ? e : e + l;
        k.lo = f - c;
    } else {
        k.lo = exact ? e : e - l;
        k.hi = f + c;
    }
    k.ref = e;
    int at = 0;
    while (at < *n && list[at].lo <= k.lo)
        ++at;
    for (int j = *n; j > at; --j)
        list[j] = list[j - 1];
    list[at] = k;
    ++*n;
    auto merges = [](const zkeepout& l, const zkeepout& r) {
        return r.lo + TOL <= l.hi || (r.lo - TOL < l.hi && std::fabs(l.ref - r.ref) > TOL);
    };
    auto merge = [&](int li) {
        zkeepout& lft = list[li];
        const zkeepout& rgt = list[li + 1];
        lft.hi = std::max(lft.hi, rgt.hi);
        if (rgt.ref == rgt.hi && (lft.ref != lft.lo || (lft.ref - a) < (b - rgt.ref)))
            lft.ref = rgt.ref;
        for (int j = li + 1; j + 1 < *n; ++j)
            list[j] = list[j + 1];
        --*n;
    };
    int i = at;
    while (i > 0 && merges(list[i - 1], list[i])) {
        merge(i - 1);
        --i;
    }
    while (i + 1 < *n && merges(list[i], list[i + 1]))
        merge(i);
    return true;
}

bool grid_pos_snap(float spacing, const zkeepout* list, int count, float p, float* positions, int* n)
{
    int found = -1;
    for (int k = 0; k < count; ++k)
        if (list[k].lo < p && p < list[k].hi)
            found = k;
    float v = p;
    if (found >= 0) {
        const float lo = list[found].lo, hi = list[found].hi;
        const float near = hi - p < p - lo ? hi : lo;
        if (!(0.49f * spacing > std::fabs(near - p)))
            return true;
        v = near;
    }
    if (*n >= GRID_POS_MAX)
        return false;
    positions[(*n)++] = v;
    return true;
}

bool grid_pos_thin_out(float a, float b, float s, float* p, int* n)
{
    bool wide = false;
    for (int round = 0; round < ROUND_LIMIT && *n > 0; ++round) {
        const int m = *n;
        std::vector<float> g(static_cast<size_t>(m) + 1);
        g[0] = p[0] - a;
        for (int i = 1; i < m; ++i)
            g[static_cast<size_t>(i)] = p[i] - p[i - 1];
        g[static_cast<size_t>(m)] = b - p[m - 1];
        int k = 0;
        for (int i = 0; i <= m; ++i) {
            if (g[static_cast<size_t>(i)] < g[static_cast<size_t>(k)])
                k = i;
            wide = wide || g[static_cast<size_t>(i)] > s + TOL;
        }
        const float gk = g[static_cast<size_t>(k)];
        if ((m < 2 && s + TOL < b - a && gk >= 0.25f * s) || (m >= 2 && gk >= 0.5f * s + TOL))
            break;
        int drop = k;
        if (k == 0) {
            drop = 0;
        } else if (k == m) {
            drop = m - 1;
        } else {
            const float h = g[static_cast<size_t>(k - 1)], r = g[static_cast<size_t>(k + 1)];
            const float merged = h < r ? gk + h : gk + r;
            drop = h < r ? k - 1 : k;
            if (merged > s + TOL)
                break;
        }
        for (int i = drop; i + 1 < m; ++i)
            p[i] = p[i + 1];
        --*n;
    }
    return wide;
}

void grid_pos_even_out(float a, float b, float s, const zkeepout* list, int count, float* p, int n)
{
    if (n <= 0)
        return;
    std::vector<float> g(static_cast<size_t>(n) + 1);
    g[0] = p[0] - a;
    for (int i = 1; i < n; ++i)
        g[static_cast<size_t>(i)] = p[i] - p[i - 1];
    g[static_cast<size_t>(n)] = b - p[n - 1];
    std::vector<bool> handled(g.size(), false);
    auto blocked = [&](float x) {
        for (int k = 0; k < count; ++k)
            if (list[k].lo + TOL < x && x < list[k].hi - TOL)
                return true;
        return false;
    };
    for (size_t round = 0; round < g.size(); ++round) {
        int k = -1;
        for (int i = 0; i <= n; ++i)
            if (!handled[static_cast<size_t>(i)] && (k < 0 || g[static_cast<size_t>(i)] > g[static_cast<size_t>(k)]))
                k = i;
        if (k < 0 || g[static_cast<size_t>(k)] <= s + TOL)
            break;
        const float gk = g[static_cast<size_t>(k)];
        float d1 = 0.0f, d2 = 0.0f;
        bool left = false, right = false;
        if (k > 0) {
            d1 = (gk - g[static_cast<size_t>(k - 1)]) / 2.0f;
            left = gk - d1 < s + TOL && !blocked(p[k - 1] + d1);
        }
        if (k < n) {
            d2 = (gk - g[static_cast<size_t>(k + 1)]) / 2.0f;
            right = gk - d2 < s + TOL && !blocked(p[k] - d2);
        }
        if (left && right) {
            if (std::fabs(d1) < std::fabs(d2))
                p[k - 1] += d1;
            else
                p[k] -= d2;
        } else if (left) {
            p[k - 1] += d1;
        } else if (right) {
            p[k] -= d2;
        }
        handled[static_cast<size_t>(k)] = true;
    }
}

namespace {

zsize_tag chain_box(zitem* chain)
{
    zsize_tag b;
    itemlist_extent(chain, &b);
    return b;
}

bool is_vertical(zitem* chain)
{
    const zsize_tag b = chain_box(chain);
    return box_height(b) > box_width(b);
}

zcoord_tag longest_mid(zitem* chain)
{
    zcoord_tag m{};
    item_mid_point(itemlist_longest(chain), &m);
    return m;
}

// The height at which the item crosses the sheet box's outline, or false.
bool crosses_frame(const zsize_tag& b, const zitem* it, float* yc)
{
    const zcoord_tag c[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        zitem* side = item_new_line_typed(&c[k], &c[(k + 1) % 4], 98, 0);
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(it, side, &n, res);
        if (n > 0) {
            *yc = res[n - 1].y;
            found = true;
        }
        item_free(&side);
    }
    return found;
}

// Keeps the slope of an end piece that runs out at the sheet edge.
void stagger_end_piece(const zchopctx* ctx, float shift, zitem* it, bool reversed)
{
    if (it->kind != TLINE)
        return;
    if (reversed)
        item_reverse(it);
    zgeomline_tag& s = item_as_line(it)->seg;
    const zsize_tag& b = ctx->sheet;
    const bool inside = s.end.x > b.xmin - TOL && s.end.x < b.xmax + TOL && s.end.y > b.ymin - TOL &&
                        s.end.y < b.ymax + TOL;
    float yc = 0.0f;
    if (!inside && crosses_frame(b, it, &yc)) {
        const float dy = std::fabs(yc - s.start.y);
        if (dy > 0.6f * ctx->params->step_y) {
            const float sign = s.end.x - s.start.x < 0.0f ? -1.0f : 1.0f;
            s.end.x = s.start.x + sign * std::fabs(s.end.y - s.start.y) * shift / dy;
            seg_recompute(&s);
        }
    }
    if (reversed)
        item_reverse(it);
}

}  // namespace

void grid_stagger(const zchopctx* ctx, zcontour* lines)
{
    const float unit = ctx->doc ? ctx->doc->unit : 1.0f;
    const float shift = ctx->params->stagger / unit;
    const float half = 0.5f * ctx->params->step_y - TOL;
    std::vector<zcontour*> vs, hs;
    for (zcontour* c = lines; c; c = c->next) {
        if (!c->items)
            continue;
        if (is_vertical(c->items)) {
            if (!hs.empty())
                return;
            vs.push_back(c);
        } else {
            hs.push_back(c);
        }
    }
    if (vs.empty() || hs.empty())
        return;
    std::vector<float> levels;
    for (zcontour* h : hs) {
        const float y = longest_mid(h->items).y;
        if ((levels.empty() || y > levels.back() + 0.5f) && static_cast<int>(levels.size()) < LEVEL_MAX)
            levels.push_back(y);
    }
    int column = 0;
    float last_x = 0.0f;
    for (zcontour* v : vs) {
        const float mx = longest_mid(v->items).x;
        if (column == 0 || mx > last_x + 0.5f) {
            ++column;
            last_x = mx;
        }
        std::vector<zcoord_tag> points;
        for (zcontour* h : hs) {
            bool found = false;
            zcoord_tag p{};
            for (zitem* a = v->items; a; a = a->link)
                for (zitem* b = h->items; b; b = b->link) {
                    int16_t n = 0;
                    zisectresult res[isect_result_max];
                    item_intersect(a, b, &n, res);
                    if (n > 0) {
                        p = zcoord_tag{res[n - 1].x, res[n - 1].y};
                        found = true;
                    }
                }
            if (found)
                points.push_back(p);
        }
        if (points.empty())
            continue;
        const zcoord_tag vs0 = item_start_point_val(v->items);
        std::sort(points.begin(), points.end(), [&](const zcoord_tag& a, const zcoord_tag& b) {
            return std::fabs(a.y - vs0.y) < std::fabs(b.y - vs0.y);
        });
        std::vector<std::pair<zitem*, zitem*>> pairs;
        for (const zcoord_tag& p : points) {
            float frac = 0.0f;
            zcoord_tag foot{};
            zitem* it = itemlist_nearest_item(v->items, &p, &frac, &foot);
            if (!it || it->kind != TLINE)
                continue;
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            if (point_same(&p, &s) || point_same(&p, &e))
                continue;
            item_split_at(it, &p);
            pairs.emplace_back(it, it->link);
        }
        for (auto& [before, after] : pairs) {
            const zcoord_tag p = item_end_point_val(before);
            int j = 1;
            for (size_t k = 1; k < levels.size(); ++k)
                if (std::fabs(levels[k] - p.y) < std::fabs(levels[static_cast<size_t>(j - 1)] - p.y))
                    j = static_cast<int>(k) + 1;
            if (item_length(before) > half && item_length(after) > half) {
                const zcoord_tag m{(j + column) % 2 == 0 ? p.x - shift : p.x + shift, p.y};
                item_end_point_set(before, m, false);
                item_end_point_set(after, m, true);
                item_seg_recompute(before);
                item_seg_recompute(after);
            }
        }
        if (!pairs.empty()) {
            stagger_end_piece(ctx, shift, pairs.front().first, true);
            stagger_end_piece(ctx, shift, pairs.back().second, false);
        }
        itemlist_extent(v->items, &v->box);
    }
}

zcontour* pieces_grid_lines(const zchopctx* ctx, zwasteregion* pieces)
{
    const zchopparams* par = ctx->params;
    zcontour* result = nullptr;
    bool full = false;
    for (zwasteregion* g = pieces; g; g = g->next) {
        itemlist_extent(g->outline, &g->box);
        const zsize_tag box = g->box;
        const float w = box_width(box), h = box_height(box);
        zitem* die = itemlist_copy(par->die_lines);
        if (die)
            items_clip_by_chain_regions(g->outline, 0, 0, &die);
        msgcode_clear();
        zkeepouts* k = new zkeepouts();
        const bool ok = keepout_collect(ctx, box, g->outline, die, k);
        const bool thin_x = h < par->step_y - TOL && h < par->thin_width + TOL && par->thin_length > TOL;
        const bool thin_y = w < par->step_x - TOL && w < par->thin_width + TOL && par->thin_length > TOL;
        const float sx = thin_x ? par->thin_length : par->step_x;
        const float sy = thin_y ? par->thin_length : par->step_y;
        const int nx = static_cast<int>(std::trunc((w + sx - 0.02f) / sx));
        const int ny = static_cast<int>(std::trunc((h + sy - 0.02f) / sy));
        std::vector<float> xs, ys;
        const bool placed = ok && axis_lines(box, die, *k, 1, sx, nx, result, &xs) &&
                            axis_lines(box, die, *k, 2, sy, ny, result, &ys);
        delete k;
        itemlist_free(&die);
        if (!placed) {
            full = true;
            continue;
        }
        zcontour* own = nullptr;
        for (float x : xs)
            piece_grid_line_add(ctx, g->outline, x, box.ymin, x, box.ymax, &own);
        for (float y : ys)
            piece_grid_line_add(ctx, g->outline, box.xmin, y, box.xmax, y, &own);
        if (par->stagger * (ctx->doc ? ctx->doc->unit : 1.0f) > TOL)
            grid_stagger(ctx, own);
        contourlist_append(own, &result);
    }
    if (full)
        msgcode_set("UILSPA");
    return result;
}
