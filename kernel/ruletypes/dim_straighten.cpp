// Straightening of almost horizontal distance dimensions after a copy.

#include "kernel/ruletypes/dim_straighten.h"

#include <cmath>

#include "kernel/core/geom_types.h"
#include "kernel/geom/point.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double COS_HORIZONTAL = 0.99;
constexpr double PI = 3.14159265358979323846;

bool turns_directions(const ztransform_tag& t)
{
    return !(t.b == 0.0f && t.c == 0.0f && t.a > 0.0f && t.d > 0.0f);
}

bool straighten(zdoc_tag* doc, zdimitem* d)
{
    double ux = static_cast<double>(d->p2.x) - d->p1.x;
    double uy = static_cast<double>(d->p2.y) - d->p1.y;
    double len = std::hypot(ux, uy);
    if (len < geom_tol || uy == 0.0 || std::fabs(ux) / len < COS_HORIZONTAL)
        return false;
    ux /= len;
    uy /= len;
    // The text's place along the line (fraction f) and off it (offset o).
    double px = static_cast<double>(d->place.pos.x) - d->p1.x;
    double py = static_cast<double>(d->place.pos.y) - d->p1.y;
    double f = (px * ux + py * uy) / len;
    double o = ux * py - uy * px;
    // The turn that brings the line onto the axis: small, towards +x or -x.
    double turn = -std::atan2(uy, ux);
    if (turn > PI / 2)
        turn -= PI;
    else if (turn < -PI / 2)
        turn += PI;
    double sx = ux < 0.0 ? -1.0 : 1.0;
    // Each end square to its extension point, both at the middle's height.
    float y = (d->p1.y + d->p2.y) / 2.0f;
    auto foot_x = [](const zcoord_tag& m, const zcoord_tag& e) {
        return point_dist(m.x, m.y, e.x, e.y) < geom_tol ? m.x : e.x;
    };
    float x1 = foot_x(d->p1, d->p3), x2 = foot_x(d->p2, d->p4);
    if (std::fabs(x2 - x1) < geom_tol)
        return false;
    d->p1 = zcoord_tag{x1, y};
    d->p2 = zcoord_tag{x2, y};
    double nl = std::fabs(static_cast<double>(x2) - x1);
    d->place.pos = zcoord_tag{static_cast<float>(x1 + sx * f * nl), static_cast<float>(y + sx * o)};
    d->place.angle = static_cast<float>(d->place.angle + turn);
    if (std::fabs(d->place.angle) < 1e-5f)
        d->place.angle = 0.0f;
    dim_text_upright_check(doc, d);
    // A layout that finds no room for the text keeps the straightened
    // points; the copy itself has succeeded.
    dimension_text_remeasure(doc, d);
    msgcode_clear();
    return true;
}

int walk(zdoc_tag* doc, zitemtree* node, int lo, int hi)
{
    if (node == nullptr || node->kind == TREE_PLACED)
        return 0;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (it == nullptr || it->kind != TDISTANCE || it->line < lo || it->line > hi)
            return 0;
        if (!straighten(doc, item_as_dim(it)))
            return 0;
        item_extent(it, &node->extent);
        itemtree_update_up(node);
        return 1;
    }
    if (node->header != nullptr)   // a sub-section: all of it
        return walk(doc, node->left, 1, 30000) + walk(doc, node->right, 1, 30000);
    if (node->last < lo || node->first > hi)
        return 0;
    return walk(doc, node->left, lo, hi) + walk(doc, node->right, lo, hi);
}

}  // namespace

int dims_straighten(zdoc_tag* doc, const ztransform_tag& t, zitemtree* section, int lo, int hi)
{
    if (section == nullptr || !turns_directions(t))
        return 0;
    return walk(doc, section->left, lo, hi) + walk(doc, section->right, lo, hi);
}
