// Measures of curve items. A bezier's length is the sum of chords of an
// adaptive number of steps, each corrected towards the arc of the local
// curvature, so that measures agree between the routines that need them.

#include "kernel/geom/item_measure.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/model/item.h"

namespace {

// Cubic form B(t) = ((a t + b) t + c) t + p0, per coordinate.
struct cubic {
    double ax, bx, cx, dx;
    double ay, by, cy, dy;
};

cubic cubic_of(const zbezier* z)
{
    cubic k;
    auto coef = [](double p0, double p1, double p2, double p3, double* a, double* b, double* c) {
        *c = 3.0 * (p1 - p0);
        *b = 3.0 * (p2 - p1) - *c;
        *a = p3 - p0 - *c - *b;
    };
    coef(z->start.x, z->control1.x, z->control2.x, z->end.x, &k.ax, &k.bx, &k.cx);
    coef(z->start.y, z->control1.y, z->control2.y, z->end.y, &k.ay, &k.by, &k.cy);
    k.dx = z->start.x;
    k.dy = z->start.y;
    return k;
}

void cubic_at(const cubic& k, double t, double* x, double* y)
{
    *x = ((k.ax * t + k.bx) * t + k.cx) * t + k.dx;
    *y = ((k.ay * t + k.by) * t + k.cy) * t + k.dy;
}

void cubic_d1(const cubic& k, double t, double* x, double* y)
{
    *x = (3.0 * k.ax * t + 2.0 * k.bx) * t + k.cx;
    *y = (3.0 * k.ay * t + 2.0 * k.by) * t + k.cy;
}

void cubic_d2(const cubic& k, double t, double* x, double* y)
{
    *x = 6.0 * k.ax * t + 2.0 * k.bx;
    *y = 6.0 * k.ay * t + 2.0 * k.by;
}

}  // namespace

float bezier_length(const zbezier* z)
{
    cubic k = cubic_of(z);
    double f = 1.0;
    for (int i = 0; i <= 5; ++i) {
        double t = i * 0.2;
        double dx, dy, ax, ay;
        cubic_d1(k, t, &dx, &dy);
        cubic_d2(k, t, &ax, &ay);
        double cr = std::fabs(dx * ay - dy * ax);
        if (cr > 1e-10) {
            double q = std::sqrt(std::sqrt(0.254 * std::sqrt(dx * dx + dy * dy) / cr));
            if (q < f)
                f = q;
        }
    }
    int n = (f < 0.05) ? 20 : static_cast<int>(1.0 / f + 0.9);
    if (n < 5)
        n = 5;
    double len = 0.0;
    double px, py;
    cubic_at(k, 0.0, &px, &py);
    for (int i = 1; i <= n; ++i) {
        double qx, qy;
        cubic_at(k, static_cast<double>(i) / n, &qx, &qy);
        double chord = point_dist(static_cast<float>(px), static_cast<float>(py),
                                  static_cast<float>(qx), static_cast<float>(qy));
        double t = (i - 0.5) / n;
        double dx, dy, ax, ay;
        cubic_d1(k, t, &dx, &dy);
        cubic_d2(k, t, &ax, &ay);
        double d2 = dx * dx + dy * dy;
        double g = 0.0;
        if (std::sqrt(d2) > 1e-10)
            g = (0.5 / n) * std::fabs(dx * ay - dy * ax) / d2;
        len += chord * (1.0 + g * g / 6.0);
        px = qx;
        py = qy;
    }
    return static_cast<float>(len);
}

float item_length(const zitem* item)
{
    if (item->kind == TLINE)
        return item_as_line(item)->seg.length;
    if (item->kind == TBEZIER)
        return bezier_length(item_as_bezier(item));
    return 0.0f;
}

float itemlist_length(const zitem* list)
{
    float sum = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        sum += item_length(it);
    return sum;
}
