// Cutting items by a path: crossings of each item with the path items are
// classed by the sense of the crossing (the item's tangent crossed with the
// path's), merged, turned into entries and joined into pieces; the pieces on
// the chosen side are kept. Lines and arcs also meet the path beyond their
// ends, so that a kept piece may reach out to it; beziers never leave their ends.

#include "kernel/draw/trim_path.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/intersect.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

constexpr float T_EPS = 1e-6f;
constexpr float CROSS_TOL = 0.005f;
constexpr float MERGE_GAP = 0.1f;
constexpr float TANGENT_STEP = 0.05f;

bool is_linearc(const zitem* it) { return it->kind == TLINE; }

// What the quick test of an item against a path item's box needs, worked
// out once per item.
struct zcarrier {
    int kind;                  // 0 straight line, 1 arc (its full circle), 2 bezier (its box)
    double px, py, nx, ny;     // straight: a point and the unit normal
    double cx, cy, r;          // arc
    zsize_tag box;             // bezier
};

void carrier_of(const zitem* item, zcarrier* c)
{
    c->kind = 2;
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        if (s.radius < 0.0f) {
            double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, len = std::hypot(dx, dy);
            if (len >= 1e-6) {
                c->kind = 0;
                c->px = s.start.x;
                c->py = s.start.y;
                c->nx = -dy / len;
                c->ny = dx / len;
                return;
            }
        } else {
            c->kind = 1;
            c->cx = s.centre.x;
            c->cy = s.centre.y;
            c->r = s.radius;
            return;
        }
    }
    item_extent(const_cast<zitem*>(item), &c->box);
    if (item->kind == TLINE) {   // a point-like line: its box grown to take in the carrier's tolerance
        c->box.xmin -= CROSS_TOL;
        c->box.xmax += CROSS_TOL;
        c->box.ymin -= CROSS_TOL;
        c->box.ymax += CROSS_TOL;
    }
}

// False when the carrier cannot meet path item i (a straight path item is
// tested by its ends, any other by its box).
bool may_cross(const zcarrier& c, const zcutpath& path, size_t i)
{
    const zsize_tag& box = path.boxes[i];
    if (c.kind == 2) {
        return c.box.xmin <= box.xmax + CROSS_TOL && box.xmin <= c.box.xmax + CROSS_TOL &&
               c.box.ymin <= box.ymax + CROSS_TOL && box.ymin <= c.box.ymax + CROSS_TOL;
    }
    const zpcurve& f = path.forms[i];
    if (c.kind == 0 && f.kind == PCURVE_LINE) {
        const zpcurve_line& l = f.line;
        double d0 = c.nx * (l.x0 - c.px) + c.ny * (l.y0 - c.py);
        double d1 = c.nx * (l.x0 + l.dx - c.px) + c.ny * (l.y0 + l.dy - c.py);
        return !((d0 > CROSS_TOL && d1 > CROSS_TOL) || (d0 < -CROSS_TOL && d1 < -CROSS_TOL));
    }
    const double xs[2] = {box.xmin, box.xmax}, ys[2] = {box.ymin, box.ymax};
    if (c.kind == 0) {
        int above = 0, below = 0;
        for (double x : xs) {
            for (double y : ys) {
                double d = c.nx * (x - c.px) + c.ny * (y - c.py);
                above += d > CROSS_TOL ? 1 : 0;
                below += d < -CROSS_TOL ? 1 : 0;
            }
        }
        return above < 4 && below < 4;
    }
    double qx = std::clamp(c.cx, xs[0], xs[1]), qy = std::clamp(c.cy, ys[0], ys[1]);
    double near = std::hypot(qx - c.cx, qy - c.cy), far = 0.0;
    for (double x : xs) {
        for (double y : ys)
            far = std::max(far, std::hypot(x - c.cx, y - c.cy));
    }
    return near <= c.r + CROSS_TOL && far >= c.r - CROSS_TOL;
}

// The item's tangent crossed with the path item's tangent at a crossing; a
// cross product too small to tell is taken again a little further along the item.
float crossing_cross(const zpcurve& fi, const zpcurve& fp, float ta, float tb)
{
    zpcurvepoint pi{}, pp{};
    pcurve_eval(&fi, ta, &pi);
    pcurve_eval(&fp, tb, &pp);
    float c = pi.tangent.x * pp.tangent.y - pi.tangent.y * pp.tangent.x;
    if (std::fabs(c) < CROSS_TOL) {
        float t2 = ta > 0.995f ? ta - TANGENT_STEP : ta + TANGENT_STEP;
        pcurve_eval(&fi, t2, &pi);
        c = pi.tangent.x * pp.tangent.y - pi.tangent.y * pp.tangent.x;
    }
    return c;
}

// Cuts a copy of the item to [t0, t1].
zitem* item_piece(const zitem* item, float t0, float t1)
{
    zpcurve f{};
    item_to_pcurve(item, &f);
    zitem* c = item_copy(item);
    pcurve_piece_to_item(&f, t0, t1, c);
    return c;
}

void list_append(zitem* it, zitem** list)
{
    it->link = nullptr;
    while (*list)
        list = &(*list)->link;
    *list = it;
}

// Keeps the exact piece, or drops the piece clamped to the item's ends.
void item_piece_keep(const zitem* item, float t0, float t1, int piece_flag, int side_flag, bool positive,
                     bool left, zitem** kept, zitem** dropped)
{
    int odd = piece_flag + side_flag + (positive ? 1 : 0) + (left ? 0 : 1);
    if (odd % 2 == 1) {
        list_append(item_piece(item, t0, t1), kept);
    } else {
        float c0 = std::clamp(t0, 0.0f, 1.0f), c1 = std::clamp(t1, 0.0f, 1.0f);
        list_append(item_piece(item, c0, c1), dropped);
    }
}

bool inside(float t) { return t > T_EPS && t < 1.0f - T_EPS; }
int opposite(int cls) { return cls == 1 ? 2 : cls == 2 ? 1 : cls; }

}  // namespace

void cutpath_prepare(const zitem* chain, zcutpath* out)
{
    out->items.clear();
    out->boxes.clear();
    out->forms.clear();
    for (const zitem* p = chain; p; p = p->link) {
        if (p->kind != TLINE && p->kind != TBEZIER)
            continue;
        zsize_tag box{};
        item_extent(const_cast<zitem*>(p), &box);
        zpcurve f{};
        item_to_pcurve(p, &f);
        out->items.push_back(p);
        out->boxes.push_back(box);
        out->forms.push_back(f);
    }
}

void item_path_crossings(const zitem* item, const zcutpath& path, std::vector<zpathcross>* out)
{
    out->clear();
    zisectresult res[isect_result_max];
    zpcurve fi{};
    item_to_pcurve(item, &fi);
    zcarrier carrier{};
    carrier_of(item, &carrier);
    for (size_t p = 0; p < path.items.size(); ++p) {
        if (!may_cross(carrier, path, p))
            continue;
        int16_t n = 0;
        if (is_linearc(item))
            item_intersect_extended(item, path.items[p], &n, res);
        else
            item_intersect(item, path.items[p], &n, res);
        for (int i = 0; i < n; ++i)
            out->push_back({static_cast<int>(p), res[i].ta, res[i].tb, crossing_cross(fi, path.forms[p], res[i].ta, res[i].tb)});
    }
}

bool path_crossing_sense(const std::vector<zitem*>& items, const std::vector<std::vector<zpathcross>>& crossings)
{
    // Every crossing counts: a line's or arc's whole carrier, a bezier within
    // its ends. A carrier that passes through a closed path enters and leaves
    // it and so adds nothing, however the path is divided into items. Taking
    // one crossing per item and path item instead (the one nearest the path
    // item's start) would make the sense, and with it the side kept, depend on
    // where a circle or arc of the path happens to start.
    int sum = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        bool carrier = is_linearc(items[k]);
        for (const zpathcross& x : crossings[k]) {
            if (!carrier && (x.ta < -T_EPS || x.ta > 1.000001f))
                continue;
            sum += x.cross > CROSS_TOL ? 1 : x.cross < -CROSS_TOL ? -1 : 0;
        }
    }
    return sum > 0;
}

void path_side_flags(const std::vector<zitem*>& items, const std::vector<std::vector<zpathcross>>& crossings,
                     bool positive, std::vector<int>* flags)
{
    flags->assign(items.size(), 0);
    for (size_t k = 0; k < items.size(); ++k) {
        if (!is_linearc(items[k]))
            continue;
        const std::vector<zpathcross>& cs = crossings[k];
        for (size_t i = 0; i < cs.size();) {
            size_t j = i;
            int pick = -1;
            for (; j < cs.size() && cs[j].index == cs[i].index; ++j) {
                if (cs[j].tb < 1.01f && (pick < 0 || cs[j].tb < cs[pick].tb))
                    pick = static_cast<int>(j);
            }
            if (pick >= 0) {
                float c = cs[pick].cross;
                (*flags)[k] = positive ? (c < 0.0f ? 1 : 0) : (c > 0.0f ? 1 : 0);
                break;
            }
            i = j;
        }
    }
}

void cut_params_merge(float length, std::vector<zcutparam>* params)
{
    std::vector<zcutparam>& v = *params;
    std::stable_sort(v.begin(), v.end(), [](const zcutparam& a, const zcutparam& b) { return a.t < b.t; });
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        if ((v[i + 1].t - v[i].t) * length < MERGE_GAP) {
            if (v[i].cls != v[i + 1].cls)
                v[i].cls = 0;
            v.erase(v.begin() + static_cast<long>(i) + 1);
        }
    }
    // Only the last crossing at or before the start and the first at or after the end.
    size_t first = 0;
    while (first + 1 < v.size() && v[first].t < T_EPS && v[first + 1].t < T_EPS)
        ++first;
    size_t last = v.size();
    for (size_t i = first; i < v.size(); ++i) {
        if (v[i].t > 1.0f - T_EPS) {
            last = i + 1;
            break;
        }
    }
    v = std::vector<zcutparam>(v.begin() + static_cast<long>(first), v.begin() + static_cast<long>(last));
}

void item_cut_by_path(const zitem* item, const std::vector<zpathcross>& crossings, int side_flag, bool positive,
                      bool left, zitem** kept, zitem** dropped)
{
    std::vector<zcutparam> cuts;
    for (const zpathcross& x : crossings) {
        float c = side_flag ? -x.cross : x.cross;
        float t = x.ta;
        bool within = t >= -T_EPS && t <= 1.000001f;
        int cls = std::fabs(c) < T_EPS ? 0 : c > 0.0f ? (within ? 1 : 3) : (within ? 2 : 4);
        cuts.push_back({t, cls});
    }
    if (cuts.empty()) {
        list_append(item_copy(item), kept);
        return;
    }
    float length = item->kind == TLINE || item->kind == TBEZIER ? item_length(item) : 100.0f;
    cut_params_merge(length, &cuts);
    // Crossings that all merged into touches leave no side to tell: the item
    // stays whole, as one that meets the path nowhere (cutting it at a touch
    // would lose the part after it).
    if (std::none_of(cuts.begin(), cuts.end(), [](const zcutparam& c) { return c.cls >= 1 && c.cls <= 4; })) {
        list_append(item_copy(item), kept);
        return;
    }

    bool has_inside = std::any_of(cuts.begin(), cuts.end(), [](const zcutparam& c) { return inside(c.t); });
    std::vector<zcutparam> e;
    if (has_inside) {
        if (cuts.front().t > T_EPS)
            e.push_back({0.0f, 5});
        e.insert(e.end(), cuts.begin(), cuts.end());
        if (cuts.back().t < 1.0f - T_EPS)
            e.push_back({1.0f, 5});
        size_t m = e.size();
        if (m > 2 && e[m - 1].cls == 0)
            e[m - 1].cls = e[m - 2].cls == 2 ? 1 : e[m - 2].cls == 1 ? 2 : 0;
        if (m > 2 && e[0].cls == 5 && e[1].cls == 0)
            e[1].cls = opposite(e[2].cls) == e[2].cls ? 0 : opposite(e[2].cls);
        if (m > 3 && e[m - 1].cls == 5 && e[m - 2].cls == 0)
            e[m - 2].cls = opposite(e[m - 3].cls) == e[m - 3].cls ? 0 : opposite(e[m - 3].cls);
    } else if (cuts.size() >= 2) {
        e.push_back(cuts.front());
        e.push_back(cuts.back());
    } else {
        zcutparam c = cuts.front();
        bool at_start = std::fabs(c.t) <= T_EPS, at_end = std::fabs(c.t - 1.0f) <= T_EPS;
        if (at_start || at_end) {
            bool two_one = at_start ? (c.cls == 2 || c.cls == 4) : !(c.cls == 2 || c.cls == 4);
            e.push_back({0.0f, two_one ? 2 : 1});
            e.push_back({1.0f, two_one ? 1 : 2});
        } else if (c.t < 0.0f) {
            e.push_back(c);
            e.push_back({1.0f, 5});
        } else {
            e.push_back({0.0f, 5});
            e.push_back(c);
        }
    }
    int n = static_cast<int>(e.size()) - 1;
    if (n >= 1 && e[0].t < 0.0f && inside(e[1].t))
        e[0].cls = e[0].cls == 4 ? 2 : 1;
    if (n >= 1 && e[n].t > 1.0f && inside(e[n - 1].t))
        e[n].cls = e[n].cls == 4 ? 2 : 1;

    struct zpiece {
        int a, b, flag;
    };
    std::vector<zpiece> pieces;
    // First piece.
    int k = 1, flag = 0;
    if (e[0].cls == 5) {
        for (int i = 1; i <= n; ++i) {
            if (e[i].cls >= 1 && e[i].cls <= 4) {
                k = i;
                flag = e[i].cls == 1 || e[i].cls == 3 ? 1 : 0;
                break;
            }
        }
    } else {
        bool from_two = e[0].cls == 2 || e[0].cls == 4;
        flag = from_two ? 1 : 0;
        int want = from_two ? 1 : 2, stop = from_two ? 2 : 1;
        for (int i = 1; i <= n - 1; ++i) {
            if (e[i].cls == stop)
                break;
            if (e[i].cls == want) {
                k = i;
                break;
            }
        }
    }
    pieces.push_back({0, k, flag});
    // Last piece.
    int g = n;
    int last_flag = 0;
    if (has_inside && k < n) {
        if (e[n].cls == 5) {
            for (int i = n - 1; i >= 1; --i) {
                if (e[i].cls >= 1 && e[i].cls <= 4) {
                    g = i;
                    last_flag = e[i].cls == 1 || e[i].cls == 3 ? 0 : 1;
                    break;
                }
            }
        } else {
            bool to_two = e[n].cls == 2 || e[n].cls == 4;
            last_flag = to_two ? 0 : 1;
            int want = to_two ? 1 : 2, stop = to_two ? 2 : 1;
            for (int i = n - 1; i >= 2; --i) {
                if (e[i].cls == stop)
                    break;
                if (e[i].cls == want) {
                    g = i;
                    break;
                }
            }
        }
        if (g < k)
            g = n;
    }
    // Middle pieces.
    if (has_inside && k < g) {
        int cs = k, p = e[k].cls, marker = -1;
        for (int i = k + 1; i <= g; ++i) {
            int c = e[i].cls;
            int f = p == 2 ? 1 : 0;
            if ((c == 1 && p == 2) || (c == 2 && p == 1)) {
                pieces.push_back({cs, i, f});
                cs = i;
                p = c;
            } else if ((c == 1 || c == 2) && c == p) {
                if (marker >= 0) {
                    pieces.push_back({cs, marker, f});
                    pieces.push_back({marker, i, 1 - f});
                    cs = i;
                    p = c;
                }
            } else if (c == 0 || c >= 3) {
                marker = i;
            }
        }
    }
    if (has_inside && g < n)
        pieces.push_back({g, n, last_flag});

    bool curve = item->kind == TLINE;
    for (size_t i = 0; i < pieces.size(); ++i) {
        float t0 = e[pieces[i].a].t, t1 = e[pieces[i].b].t;
        bool outer = i == 0 || (has_inside && g < n && i + 1 == pieces.size());
        if (!curve && outer) {
            t0 = std::clamp(t0, 0.0f, 1.0f);
            t1 = std::clamp(t1, 0.0f, 1.0f);
        }
        item_piece_keep(item, t0, t1, pieces[i].flag, side_flag, positive, left, kept, dropped);
    }
}

void path_make_ccw(zitem** path)
{
    if (path_signed_area(*path) < -0.005)
        chain_reverse(path);
}
