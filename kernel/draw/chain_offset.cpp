// Offsets of closed chains of lines and arcs. Every piece is moved along its
// outward normal (a line is shifted, an arc changes its radius about the same
// centre); neighbouring pieces are then cut or extended to the point where
// their carriers meet nearest the moved corner, or joined by a short line
// where they do not meet. Beziers and other kinds are copied unchanged.

#include "kernel/draw/chain_offset.h"

#include <cmath>
#include <vector>

#include "kernel/contour/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

constexpr double JOIN_TOL = 0.005;

struct piece {
    zitem* item;      // the copy being moved (a line/arc), or another kind copied unchanged
    bool curve;       // a line or arc
};

double dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// Intersections of the carriers of two segments (infinite lines, full circles).
int carriers_meet(const zgeomline_tag& a, const zgeomline_tag& b, zcoord_tag out[2])
{
    auto line_of = [](const zgeomline_tag& s, double* px, double* py, double* dx, double* dy) {
        *px = s.start.x;
        *py = s.start.y;
        *dx = static_cast<double>(s.end.x) - s.start.x;
        *dy = static_cast<double>(s.end.y) - s.start.y;
    };
    bool la = a.radius < 0.0f, lb = b.radius < 0.0f;
    if (la && lb) {
        double px, py, dx, dy, qx, qy, ex, ey;
        line_of(a, &px, &py, &dx, &dy);
        line_of(b, &qx, &qy, &ex, &ey);
        double den = dx * ey - dy * ex;
        if (std::fabs(den) < 1e-12)
            return 0;
        double t = ((qx - px) * ey - (qy - py) * ex) / den;
        out[0] = {static_cast<float>(px + t * dx), static_cast<float>(py + t * dy)};
        return 1;
    }
    if (la || lb) {
        const zgeomline_tag& l = la ? a : b;
        const zgeomline_tag& c = la ? b : a;
        double px, py, dx, dy;
        line_of(l, &px, &py, &dx, &dy);
        double len = std::hypot(dx, dy);
        if (len < 1e-12)
            return 0;
        dx /= len;
        dy /= len;
        double fx = px - c.centre.x, fy = py - c.centre.y;
        double bq = fx * dx + fy * dy;
        double cq = fx * fx + fy * fy - static_cast<double>(c.radius) * c.radius;
        double disc = bq * bq - cq;
        if (disc < 0.0)
            return 0;
        double r = std::sqrt(disc);
        out[0] = {static_cast<float>(px + (-bq - r) * dx), static_cast<float>(py + (-bq - r) * dy)};
        out[1] = {static_cast<float>(px + (-bq + r) * dx), static_cast<float>(py + (-bq + r) * dy)};
        return 2;
    }
    double dx = static_cast<double>(b.centre.x) - a.centre.x, dy = static_cast<double>(b.centre.y) - a.centre.y;
    double d = std::hypot(dx, dy);
    if (d < 1e-12 || d > a.radius + b.radius || d < std::fabs(a.radius - b.radius))
        return 0;
    double along = (d * d + static_cast<double>(a.radius) * a.radius - static_cast<double>(b.radius) * b.radius) / (2 * d);
    double h = std::sqrt(std::fmax(0.0, static_cast<double>(a.radius) * a.radius - along * along));
    double mx = a.centre.x + along * dx / d, my = a.centre.y + along * dy / d;
    out[0] = {static_cast<float>(mx - h * dy / d), static_cast<float>(my + h * dx / d)};
    out[1] = {static_cast<float>(mx + h * dy / d), static_cast<float>(my - h * dx / d)};
    return 2;
}

// Moves the segment's start or end to p (an arc keeps centre, radius and sense).
void seg_end_set(zgeomline_tag& s, zcoord_tag p, bool at_start)
{
    if (at_start)
        s.start = p;
    else
        s.end = p;
    if (s.radius < 0.0f) {
        s.length = static_cast<float>(dist(s.start, s.end));
        return;
    }
    double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
    double a1 = std::atan2(static_cast<double>(s.end.y) - s.centre.y, static_cast<double>(s.end.x) - s.centre.x);
    double sweep = a1 - a0;
    const double two_pi = 6.283185307179586;
    if (s.sweep >= 0.0f) {
        while (sweep <= 0.0)
            sweep += two_pi;
    } else {
        while (sweep >= 0.0)
            sweep -= two_pi;
    }
    s.sweep = static_cast<float>(sweep);
    s.length = static_cast<float>(std::fabs(sweep) * s.radius);
}

// Moves the segment outward by d; outward is right of travel for side +1.
void seg_move(zgeomline_tag& s, double d, int side)
{
    if (s.radius < 0.0f) {
        double dx = static_cast<double>(s.end.x) - s.start.x, dy = static_cast<double>(s.end.y) - s.start.y;
        double len = std::hypot(dx, dy);
        if (len < 1e-12)
            return;
        double nx = side * dy / len, ny = -side * dx / len;
        s.start = {static_cast<float>(s.start.x + nx * d), static_cast<float>(s.start.y + ny * d)};
        s.end = {static_cast<float>(s.end.x + nx * d), static_cast<float>(s.end.y + ny * d)};
        return;
    }
    // Counter-clockwise arcs have their centre on the left of travel.
    bool centre_left = s.sweep > 0.0f;
    double grow = (side > 0) == centre_left ? d : -d;
    double r = s.radius + grow;
    if (r <= 0.0)
        r = 1e-3;
    double k = r / s.radius;
    s.start = {static_cast<float>(s.centre.x + (s.start.x - s.centre.x) * k), static_cast<float>(s.centre.y + (s.start.y - s.centre.y) * k)};
    s.end = {static_cast<float>(s.centre.x + (s.end.x - s.centre.x) * k), static_cast<float>(s.centre.y + (s.end.y - s.centre.y) * k)};
    s.radius = static_cast<float>(r);
    s.length = static_cast<float>(std::fabs(s.sweep) * r);
}

void retype(zitem* it, int old_type, int new_code)
{
    if (it->type == old_type)
        it->type = static_cast<int16_t>(new_code);
    else if (old_type == 92 && it->type == 95)
        it->type = 177;
    else if (old_type == 12 && new_code == 171 && it->type == 4)
        it->type = 171;
}

}  // namespace

void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out)
{
    (void)unused1;
    (void)unused2;
    std::vector<piece> pieces;
    bool all_curves = true;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        bool curve = c->kind == TLINE;
        all_curves = all_curves && curve;
        pieces.push_back({c, curve});
    }
    bool closed = false;
    if (!pieces.empty() && all_curves) {
        zcoord_tag s = item_as_line(pieces.front().item)->seg.start;
        zcoord_tag e = item_as_line(pieces.back().item)->seg.end;
        closed = dist(s, e) <= JOIN_TOL;
    }
    if (closed && distance != 0.0f) {
        double area = path_signed_area(chain);
        int side = area >= 0.0 ? 1 : -1;   // outward: right of travel when counter-clockwise
        std::vector<zgeomline_tag> moved;
        std::vector<zcoord_tag> corners;   // the original corner at the start of each piece
        for (piece& p : pieces) {
            zgeomline_tag seg = item_as_line(p.item)->seg;
            corners.push_back(seg.start);
            seg_move(seg, distance, side);
            moved.push_back(seg);
        }
        size_t n = moved.size();
        std::vector<zgeomline_tag> joined = moved;
        std::vector<zitem*> links(n, nullptr);
        for (size_t i = 0; i < n; ++i) {
            zgeomline_tag& a = joined[(i + n - 1) % n];
            zgeomline_tag& b = joined[i];
            zcoord_tag hit[2];
            int count = n > 1 ? carriers_meet(moved[(i + n - 1) % n], moved[i], hit) : 0;
            if (dist(a.end, b.start) <= JOIN_TOL) {
                zcoord_tag m = a.end;
                seg_end_set(a, m, false);
                seg_end_set(b, m, true);
            } else if (count > 0) {
                zcoord_tag best = hit[0];
                if (count == 2 && dist(hit[1], corners[i]) < dist(hit[0], corners[i]))
                    best = hit[1];
                seg_end_set(a, best, false);
                seg_end_set(b, best, true);
            } else {
                zcoord_tag p = a.end, q = b.start;
                links[i] = item_new_line_plain(&p, &q);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            zlineitem* l = item_as_line(pieces[i].item);
            if (links[i] != nullptr) {
                links[i]->type = l->type;
                links[i]->pointage = l->pointage;
                retype(links[i], old_type, new_code);
                itemlist_append(out, links[i]);
            }
            l->seg = joined[i];
            retype(l, old_type, new_code);
            itemlist_append(out, l);
        }
        return;
    }
    for (piece& p : pieces) {
        retype(p.item, old_type, new_code);
        itemlist_append(out, p.item);
    }
}
