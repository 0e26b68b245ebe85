// Geometry of detail views: outlines, the enlarged box and the label place.
// The outlines are plain item chains the detail builder files into the
// detail's "C" and "D" sections.

#include "kernel/commands/detail.h"

#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

// Distance of a cubic control point from its end for a quarter ellipse.
constexpr double ELLIPSE_CONTROL = 0.552185;

zitem* bezier_new(const zcoord_tag& a, const zcoord_tag& c1, const zcoord_tag& c2, const zcoord_tag& b, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    if (it == nullptr)
        return nullptr;
    zbezier* z = item_as_bezier(it);
    z->start = a;
    z->control1 = c1;
    z->control2 = c2;
    z->end = b;
    z->type = type;
    z->pointage = 0;
    z->subtype = 0;
    return it;
}

// Links the items in order; a missing item frees the rest (null result).
zitem* chain_of(zitem* const* items, int count)
{
    for (int i = 0; i < count; ++i)
        if (items[i] == nullptr) {
            for (int j = 0; j < count; ++j) {
                zitem* it = items[j];
                item_free(&it);
            }
            return nullptr;
        }
    for (int i = 0; i + 1 < count; ++i)
        items[i]->link = items[i + 1];
    items[count - 1]->link = nullptr;
    return items[0];
}

zitem* ellipse(double cx, double cy, double rx, double ry, int16_t type)
{
    const double kx = ELLIPSE_CONTROL * rx, ky = ELLIPSE_CONTROL * ry;
    auto p = [](double x, double y) { return zcoord_tag{static_cast<float>(x), static_cast<float>(y)}; };
    zitem* q[4] = {
        bezier_new(p(cx + rx, cy), p(cx + rx, cy + ky), p(cx + kx, cy + ry), p(cx, cy + ry), type),
        bezier_new(p(cx, cy + ry), p(cx - kx, cy + ry), p(cx - rx, cy + ky), p(cx - rx, cy), type),
        bezier_new(p(cx - rx, cy), p(cx - rx, cy - ky), p(cx - kx, cy - ry), p(cx, cy - ry), type),
        bezier_new(p(cx, cy - ry), p(cx + kx, cy - ry), p(cx + rx, cy - ky), p(cx + rx, cy), type),
    };
    return chain_of(q, 4);
}

zitem* rectangle(double x1, double y1, double x2, double y2, int16_t type)
{
    const zcoord_tag c[4] = {{static_cast<float>(x1), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y2)},
                             {static_cast<float>(x1), static_cast<float>(y2)}};
    zitem* s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = item_new_line_typed(&c[i], &c[(i + 1) % 4], type, 0);
    return chain_of(s, 4);
}

}  // namespace

void detail_line_types(int option, int16_t* window_type, int16_t* detail_type)
{
    switch (option) {
    case 1:
        *window_type = 0;
        *detail_type = 0;
        return;
    case 2:
        *window_type = 14;
        *detail_type = 99;
        return;
    case 3:
        *window_type = 0;
        *detail_type = 99;
        return;
    default:
        *window_type = 14;
        *detail_type = 14;
        return;
    }
}

zitem* detail_outline(float x1, float y1, float x2, float y2, int shape, int16_t type)
{
    const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
    const double g = ((static_cast<double>(x2) - x1) + (static_cast<double>(y2) - y1)) / 4;
    switch (shape) {
    case 1:
        return ellipse(cx, cy, g, g, type);
    case 2:
        return ellipse(cx, cy, (static_cast<double>(x2) - x1) / 2, (static_cast<double>(y2) - y1) / 2, type);
    case 4:
        return rectangle(x1, y1, x2, y2, type);
    default:
        return rectangle(cx - g, cy - g, cx + g, cy + g, type);
    }
}

void detail_box(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale, zcoord_tag* d1,
                zcoord_tag* d2)
{
    const double hw = (static_cast<double>(w2.x) - w1.x) * scale / 2;
    const double hh = (static_cast<double>(w2.y) - w1.y) * scale / 2;
    *d1 = {static_cast<float>(pos.x - hw), static_cast<float>(pos.y - hh)};
    *d2 = {static_cast<float>(pos.x + hw), static_cast<float>(pos.y + hh)};
}

zcoord_tag detail_label_position(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale,
                                 int shape, float size)
{
    const double w = (static_cast<double>(w2.x) - w1.x) * scale;
    const double h = (static_cast<double>(w2.y) - w1.y) * scale;
    const double bottom = shape == 1 || shape == 3 ? pos.y - (w + h) / 4 : pos.y - h / 2;
    return {pos.x, static_cast<float>(bottom + size / 4.0)};
}
