// Curves into beziers and polylines. The arc handles follow the fitted rule
// of the design (handle length 0.332974 c (L/c)^1.55 with a small angular
// correction); the polyline counts grow with the square root of the radius
// or of the bezier's hull size so that sagitta errors stay even.

#include "kernel/geom/curve_pieces.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Arrays for the control points are sized by this cap, four points a piece and so 16 in all;
// raising it means enlarging those arrays too.
constexpr int ARC_BEZIERS_MAX = 4;
// Caps the number of lines one curve may become, so that no input can make
// an unbounded list.
constexpr int LINE_PIECES_MAX = 100000;

// Replaces *link's item by the chain pieces (non-null); returns the link
// after the last piece.
zitem** replace_item(zitem** link, zitem* pieces)
{
    zitem* old = *link;
    zitem* last = pieces;
    while (last->link != nullptr)
        last = last->link;
    last->link = old->link;
    *link = pieces;
    // Cut from the list before it is freed, so the freed item holds no pointer into the live
    // chain.
    old->link = nullptr;
    item_free(&old);
    return &last->link;
}

// The bezier's hull size of the piece-count rule.
double bezier_hull(const zbezier* b)
{
    double dx = b->end.x - b->start.x;
    double dy = b->end.y - b->start.y;
    double c = std::sqrt(dx * dx + dy * dy);
    double q1, q2;
    // The control points are measured square to the chord. A chord of 1 or less is too short to
    // divide by, so their plain distances from their own ends are used; a closed bezier goes this
    // way.
    if (c > 1.0) {
        q1 = (dx * (b->control1.y - b->start.y) - dy * (b->control1.x - b->start.x)) / c;
        q2 = (dx * (b->control2.y - b->start.y) - dy * (b->control2.x - b->start.x)) / c;
    } else {
        q1 = point_dist(b->start.x, b->start.y, b->control1.x, b->control1.y);
        q2 = point_dist(b->control2.x, b->control2.y, b->end.x, b->end.y);
    }
    return std::fabs(q1) + c / 2.0 + std::fabs(q2);
}

int clamp_pieces(double n)
{
    // Written as a negation so that a count that is not a number also gives 1. The cap is compared
    // before the cast, since a double beyond the range of int cannot be converted.
    if (!(n >= 1.0))
        return 1;
    return n > LINE_PIECES_MAX ? LINE_PIECES_MAX : static_cast<int>(n);
}

} // namespace

void arc_bezier_handles(const zgeomline_tag* arc, zcoord_tag* control1, zcoord_tag* control2)
{
    // The floor keeps the ratio finite when start and end coincide, as on a full circle.
    double c = std::max(static_cast<double>(point_dist(arc->start.x, arc->start.y, arc->end.x, arc->end.y)), 0.005);
    double length = std::fabs(arc->length);
    double ratio = length / c;
    // The power is taken through the logarithm, so a ratio of 0 is kept out. A quarter circle of
    // radius 10 has chord 14.14 and length 15.71, hence ratio 1.111 and a handle of about 5.54.
    double l = 0.332974 * c * (ratio > 0.0 ? std::exp(std::log(ratio) * 1.55) : 0.0);
    double s = std::fabs(arc->sweep);
    double delta = 0.000349 * (s > 0.0 ? std::exp(std::log(s) * 4.9) : 0.0);
    if (arc->sweep < 0.0f)
        delta = -delta;
    // The correction turns the two handles by the same amount in opposite senses, and the half
    // turn makes the second one point back from the end.
    double alpha = seg_start_angle(arc) + delta;
    double beta = seg_end_angle(arc) + geom_pi_d - delta;
    control1->x = static_cast<float>(arc->start.x + l * std::cos(alpha));
    control1->y = static_cast<float>(arc->start.y + l * std::sin(alpha));
    control2->x = static_cast<float>(arc->end.x + l * std::cos(beta));
    control2->y = static_cast<float>(arc->end.y + l * std::sin(beta));
}

int arc_to_bezier_points(const zgeomline_tag* arc, zcoord_tag* points)
{
    // A second piece starts at a sweep of about 1.363 and another with each further radian: 1.3
    // gives 1, 1.4 gives 2, 2.5 gives 3. A full circle would give 6 and is capped to 4 quarters.
    int n = static_cast<int>(std::fabs(arc->sweep) + 0.6365560926765576);
    if (n > ARC_BEZIERS_MAX)
        n = ARC_BEZIERS_MAX;
    if (n < 2) {
        points[0] = arc->start;
        arc_bezier_handles(arc, &points[1], &points[2]);
        points[3] = arc->end;
        return 1;
    }
    double step = static_cast<double>(arc->sweep) / n;
    double cs = std::cos(step);
    double sn = std::sin(step);
    double vx = arc->start.x - arc->centre.x;
    double vy = arc->start.y - arc->centre.y;
    zgeomline_tag piece = *arc;
    piece.sweep = static_cast<float>(step);
    piece.length = static_cast<float>(std::fabs(arc->radius * step));
    piece.end = arc->start;
    for (int i = 0; i < n; ++i) {
        double wx = vx * cs - vy * sn;
        double wy = vx * sn + vy * cs;
        piece.start = piece.end;
        // The last piece takes the arc's own end, so rounding in the repeated rotation leaves no
        // gap to the next item.
        piece.end = i == n - 1 ? arc->end
                               : zcoord_tag{static_cast<float>(arc->centre.x + wx), static_cast<float>(arc->centre.y + wy)};
        zcoord_tag* p = points + 4 * i;
        p[0] = piece.start;
        arc_bezier_handles(&piece, &p[1], &p[2]);
        p[3] = piece.end;
        vx = wx;
        vy = wy;
    }
    return n;
}

void itemlist_arcs_to_beziers(zitem** head)
{
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        if (it->kind != TLINE || item_as_line(it)->seg.radius <= 0.0f) {
            link = &it->link;
            continue;
        }
        zcoord_tag points[4 * ARC_BEZIERS_MAX];
        int n = arc_to_bezier_points(&item_as_line(it)->seg, points);
        zitem* pieces = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < n; ++i) {
            zitem* b = nullptr;
            item_new(&b, TBEZIER);
            zbezier* z = item_as_bezier(b);
            z->type = it->type;
            z->pointage = it->pointage;
            z->subtype = 0;
            z->start = points[4 * i];
            z->control1 = points[4 * i + 1];
            z->control2 = points[4 * i + 2];
            z->end = points[4 * i + 3];
            itemlist_append_tail(b, &pieces, &tail);
        }
        // Comes last because type and pointage are read from the old item, which this call frees.
        link = replace_item(link, pieces);
    }
}

int curve_pieces_by_tol(bool radius_factor, float b, const zitem* item)
{
    if (item->kind == TBEZIER)
        return clamp_pieces(1.0 + std::trunc(0.5 * std::sqrt(4.0 * bezier_hull(item_as_bezier(item)))));
    if (item->kind != TLINE)
        return 1;
    const zgeomline_tag& s = item_as_line(item)->seg;
    double r = s.radius;
    if (r <= 0.1)
        return 1;
    double phi = 1.3;
    // Falls evenly from 4.0 at radius 75 to 1.3 at 200 without a jump: 125 * 0.0216 + 1.3 = 4.0.
    if (radius_factor)
        phi = r < 75.0 ? 4.0 : (r > 200.0 ? 1.3 : (200.0 - r) * 0.0216 + 1.3);
    double rho = std::sqrt(r);
    // Above radius 100 the count grows more slowly; both forms give 10 there, and radius 400 gives
    // 14 in place of 20.
    if (rho > 10.0)
        rho = 0.4 * rho + 6.0;
    double bb = b;
    return clamp_pieces(std::trunc(std::fabs(s.sweep) * (2.0 * bb * bb + 0.5) * (rho * phi + 2.0)) + 1.0);
}

int curve_pieces_by_step(float a, const zitem* item)
{
    if (item->kind == TBEZIER)
        return clamp_pieces(1.0 + std::trunc(0.5 * std::sqrt(bezier_hull(item_as_bezier(item)) / a)));
    if (item->kind != TLINE)
        return 1;
    const zgeomline_tag& s = item_as_line(item)->seg;
    double r = s.radius;
    if (r <= 0.0)
        return 1;
    // An arc over 60 steps in radius is counted by its length as if its radius were 60 steps, but
    // never above the tolerance count. Radius 100, step 1 and a quarter turn give 22 by length and
    // 58 by tolerance, so 22.
    if (r / a > 60.0) {
        int by_tol = curve_pieces_by_tol(true, 0.5f, item);
        int by_len = clamp_pieces(std::trunc(std::fabs(s.length / (60.0 * a)) * (std::sqrt(60.0) + 0.3)) + 1.0);
        return std::min(by_tol, by_len);
    }
    return clamp_pieces(std::trunc(std::fabs(s.sweep) * (std::sqrt(r / a) + 0.3)) + 1.0);
}

void itemlist_arcs_to_lines_ex(zitem** head, float a, float b)
{
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        if (it->kind != TLINE && it->kind != TBEZIER) {
            link = &it->link;
            continue;
        }
        // A value that is not a number fails both comparisons and is handled as 0.
        int n = a < 0.0f ? curve_pieces_by_tol(true, b, it)
                         : (a > 0.0f ? curve_pieces_by_step(a, it) : curve_pieces_by_tol(false, b, it));
        // Only straight lines are kept as they are; an arc with a count of 1 still becomes its
        // chord.
        bool straight = it->kind == TLINE && item_as_line(it)->seg.radius <= 0.0f;
        if (straight && n <= 1) {
            link = &it->link;
            continue;
        }
        zpcurve form{};
        item_to_pcurve(it, &form);
        zcoord_tag from = it->kind == TBEZIER ? item_as_bezier(it)->start : item_as_line(it)->seg.start;
        zcoord_tag end = it->kind == TBEZIER ? item_as_bezier(it)->end : item_as_line(it)->seg.end;
        zitem* pieces = nullptr;
        zitem* tail = nullptr;
        for (int i = 1; i <= n; ++i) {
            // The last line takes the stored end in place of an evaluated point, so the chain
            // meets its neighbour exactly.
            zcoord_tag to = end;
            if (i < n)
                pcurve_point_at(&form, static_cast<float>(static_cast<double>(i) / n), &to);
            zitem* line = item_new_line(&from, &to);
            line->type = it->type;
            line->pointage = it->pointage;
            itemlist_append_tail(line, &pieces, &tail);
            from = to;
        }
        link = replace_item(link, pieces);
    }
}

void itemlist_arcs_to_lines(zitem** head, float a)
{
    itemlist_arcs_to_lines_ex(head, a, 0.5f);
}
