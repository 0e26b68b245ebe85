// Side paths of a fold line: the turn of a path's ends against its chord and
// its largest deviation from it.

#include "kernel/fold3d/fold_line_paths.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/geom_types.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

bool chord_of(const zitem* path, zcoord_tag* a, zcoord_tag* b)
{
    if (!path)
        return false;
    const zitem* last = path;
    while (last->link)
        last = last->link;
    *a = item_start_point_val(path);
    *b = item_end_point_val(last);
    return true;
}

// The angle between two directions, 0 to pi.
double angle_between(double a, double b)
{
    double d = std::fabs(std::remainder(a - b, 2.0 * geom_pi_d));
    return d > geom_pi_d ? 2.0 * geom_pi_d - d : d;
}

constexpr float FACE_REACH = 0.05f;

bool near_chain(const zcoord_tag& p, const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d <= FACE_REACH)
            return true;
    }
    return false;
}

bool near_face(const zcoord_tag& p, const zface* face)
{
    if (near_chain(p, face->outline))
        return true;
    for (const zloop* h = face->holes; h; h = h->link)
        if (near_chain(p, h->items))
            return true;
    return false;
}

}  // namespace

float path_end_angles(const zitem* path)
{
    zcoord_tag a, b;
    if (!chord_of(path, &a, &b) || std::hypot(b.x - a.x, b.y - a.y) < geom_tol)
        return 0;
    const double chord = std::atan2(b.y - a.y, b.x - a.x);
    const zitem* last = path;
    while (last->link)
        last = last->link;
    return static_cast<float>(angle_between(item_start_dir_angle(path), chord) +
                              angle_between(item_end_dir_angle(last), chord));
}

float path_max_deviation(const zitem* path)
{
    zcoord_tag a, b;
    if (!chord_of(path, &a, &b))
        return 0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    auto dist = [&](const zcoord_tag& p) -> double {
        if (len < geom_tol)
            return std::hypot(p.x - a.x, p.y - a.y);
        return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
    };
    double most = 0;
    for (const zitem* it = path; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        most = std::max({most, dist(m), dist(item_start_point_val(it)), dist(item_end_point_val(it))});
    }
    return static_cast<float>(most);
}

zfold* fold_face_clear(zfold* fold, const zface* face)
{
    if (!fold || !face)
        return nullptr;
    for (const zitem* it = fold->line_item; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        if (near_face(item_start_point_val(it), face) || near_face(m, face) ||
            near_face(item_end_point_val(it), face))
            return nullptr;
    }
    fold->no_bend_mesh = 1;
    return fold;
}
