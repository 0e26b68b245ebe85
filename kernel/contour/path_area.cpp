// Signed area of a closed path of items by Green's theorem: each line adds
// its chord term, each arc its chord term plus its circular segment, each
// bezier its exact polynomial term. Positive for counter-clockwise paths.

#include "kernel/contour/path_area.h"

#include <cmath>

#include "kernel/model/item.h"

namespace {

double chord_term(const zcoord_tag& p, const zcoord_tag& q)
{
    return 0.5 * (static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y);
}

// Half the integral of x dy - y dx along a cubic bezier; the integrand is a
// polynomial of degree 5, so three Gauss-Legendre points are exact.
double bezier_term(const zbezier* b)
{
    const double px[4] = {b->start.x, b->control1.x, b->control2.x, b->end.x};
    const double py[4] = {b->start.y, b->control1.y, b->control2.y, b->end.y};
    const double nodes[3] = {0.5 - 0.5 * std::sqrt(0.6), 0.5, 0.5 + 0.5 * std::sqrt(0.6)};
    const double weights[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        double t = nodes[i], u = 1.0 - t;
        double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        double x = b0 * px[0] + b1 * px[1] + b2 * px[2] + b3 * px[3];
        double y = b0 * py[0] + b1 * py[1] + b2 * py[2] + b3 * py[3];
        double d0 = 3 * u * u, d1 = 6 * u * t, d2 = 3 * t * t;
        double dx = d0 * (px[1] - px[0]) + d1 * (px[2] - px[1]) + d2 * (px[3] - px[2]);
        double dy = d0 * (py[1] - py[0]) + d1 * (py[2] - py[1]) + d2 * (py[3] - py[2]);
        sum += weights[i] * (x * dy - y * dx);
    }
    return 0.5 * sum;
}

}  // namespace

double path_signed_area(const zitem* path)
{
    double area = 0.0;
    for (const zitem* it = path; it != nullptr; it = it->link) {
        if (it->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            area += chord_term(s.start, s.end);
            if (s.radius > 0.0f) {
                double r = s.radius, th = s.sweep;
                area += 0.5 * r * r * (th - std::sin(th));
            }
        } else if (it->kind == TBEZIER) {
            area += bezier_term(item_as_bezier(it));
        }
    }
    return area;
}
