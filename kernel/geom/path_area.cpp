// Signed area of a closed path of items by Green's theorem, measured from the
// start point R of the path's first curve item: each line adds its chord
// term seen from R, each arc its chord term with its circular segment (a
// series term for flat arcs, whose segment would cancel in float), each
// bezier the exact integral of its cubic.

#include "kernel/geom/path_area.h"

#include <cmath>

#include "kernel/core/item.h"

namespace {

// Arcs flatter than this take the series form of their circular segment.
constexpr double flat_sweep_max = 0.17627823427319525;

double cross_d(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The exact integral of (x - Rx) dy - (y - Ry) dx over the cubic.
double bezier_area_term(const zbezier* z, const zcoord_tag& r)
{
    const double x0 = z->start.x, y0 = z->start.y;
    const double bx = 3.0 * (static_cast<double>(z->control1.x) - x0);
    const double by = 3.0 * (static_cast<double>(z->control1.y) - y0);
    const double cx = 3.0 * (static_cast<double>(z->control2.x) - z->control1.x) - bx;
    const double cy = 3.0 * (static_cast<double>(z->control2.y) - z->control1.y) - by;
    const double dx = z->end.x - x0 - bx - cx;
    const double dy = z->end.y - y0 - by - cy;
    return (dx + cx + bx) * (r.y - y0) + (dy + cy + by) * (x0 - r.x) + 0.2 * (dy * cx - cy * dx) +
           0.5 * (dy * bx - by * dx) + (cy * bx - by * cx) / 3.0;
}

}  // namespace

double segment_area_term(const zgeomline_tag* seg, const zcoord_tag* r)
{
    const double sx = static_cast<double>(seg->start.x) - r->x, sy = static_cast<double>(seg->start.y) - r->y;
    const double ex = static_cast<double>(seg->end.x) - r->x, ey = static_cast<double>(seg->end.y) - r->y;
    if (seg->radius <= 0.0f) return cross_d(sx, sy, ex, ey);
    const double sweep = seg->sweep;
    if (std::fabs(sweep) > flat_sweep_max) {
        const double rad = seg->radius;
        return cross_d(sx - ex, sy - ey, static_cast<double>(seg->centre.x) - r->x,
                       static_cast<double>(seg->centre.y) - r->y) +
               sweep * rad * rad;
    }
    const double len = seg->length;
    return cross_d(sx, sy, ex, ey) + len * len * sweep / 6.0;
}

double path_signed_area(const zitem* path)
{
    const zitem* first = path;
    while (first != nullptr && !item_is_curve(first)) first = first->link;
    if (first == nullptr) return 0.0;
    const zcoord_tag r = first->kind == TLINE ? item_as_line(first)->seg.start : item_as_bezier(first)->start;
    double sum = 0.0;
    for (const zitem* it = first; it != nullptr; it = it->link) {
        if (it->kind == TLINE) sum += segment_area_term(&item_as_line(it)->seg, &r);
        else if (it->kind == TBEZIER) sum += bezier_area_term(item_as_bezier(it), r);
    }
    return 0.5 * sum;
}
