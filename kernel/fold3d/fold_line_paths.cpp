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

constexpr float SNAP_REACH = 0.5f;

// The nearest point of the chain; false for an empty chain.
bool chain_nearest(const zcoord_tag& p, const zitem* chain, zcoord_tag* out)
{
    float best = 1e10f;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d < best) {
            best = d;
            *out = foot;
        }
    }
    return best < 1e10f;
}

// A point of both outlines near p: p's nearest of a, when b's nearest to
// it is the same point.
bool common_point(const zcoord_tag& p, const zitem* a, const zitem* b, zcoord_tag* out)
{
    zcoord_tag on_a, on_b;
    if (!chain_nearest(p, a, &on_a) || !chain_nearest(on_a, b, &on_b))
        return false;
    if (std::hypot(on_b.x - on_a.x, on_b.y - on_a.y) > geom_tol)
        return false;
    *out = on_a;
    return true;
}

void end_snap(zcoord_tag* end, const zface* one, const zface* two)
{
    for (int order = 0; order < 2; order++) {
        const zitem* a = order == 0 ? one->outline : two->outline;
        const zitem* b = order == 0 ? two->outline : one->outline;
        zcoord_tag c;
        if (!common_point(*end, a, b, &c))
            continue;
        const double d = std::hypot(c.x - end->x, c.y - end->y);
        if (d > 0 && d < SNAP_REACH) {
            *end = c;
            return;
        }
    }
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

void fold_ends_snap(zfold* fold)
{
    if (!fold || !fold->face1 || !fold->face2)
        return;
    end_snap(&fold->end1, fold->face1, fold->face2);
    end_snap(&fold->end2, fold->face1, fold->face2);
}
