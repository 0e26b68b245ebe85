// Fitting a text into a panel: the text's line is clipped by the panel's
// region and the text is scaled to the chord that is left.

#include "kernel/ruletypes/text_fit.h"

#include <cmath>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr float fit_min_ratio = 0.4f;
constexpr float axis_gain = 1.2f;

// The chord of the part of a line of length w through c at angle a that lies
// inside the panel; false when nothing is inside.
bool inside_chord(const zitem* panel, const zcoord_tag& c, float w, float a, zcoord_tag* s, zcoord_tag* e)
{
    const float dx = std::cos(a) * w / 2, dy = std::sin(a) * w / 2;
    const zcoord_tag p{c.x - dx, c.y - dy}, q{c.x + dx, c.y + dy};
    zitem* line = item_new_line_plain(&p, &q);
    items_clip_by_region(const_cast<zitem*>(panel), nullptr, 0, 0, 0, &line);
    if (line == nullptr) return false;
    zcoord_tag last_end{};
    *s = item_start_point_val(line);
    for (const zitem* it = line; it != nullptr; it = it->link) last_end = item_end_point_val(it);
    *e = last_end;
    itemlist_free(&line);
    return true;
}

}  // namespace

void text_fit_in_area(bool try_axes, bool no_minimum, const zitem* panel, zitem* text)
{
    if (panel == nullptr || text == nullptr || text->kind != TPLOTTEXT) return;
    zplottext& place = *item_as_text(text);
    const float w = place.width;
    if (!(w > 0)) return;
    zsize_tag box;
    item_extent(text, &box);
    zcoord_tag c{0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax)};
    zitem* copy = itemlist_copy(panel);
    zitemtree* tree = loop_tree_build(copy);
    bool outside = false;
    if (itemtree_locate_point_tol(&c, tree, geom_tol) == LOCATE_OUTSIDE) {
        c = {0.5f * (tree->extent.xmin + tree->extent.xmax), 0.5f * (tree->extent.ymin + tree->extent.ymax)};
        outside = true;
    }
    itemtree_free(&tree);
    zcoord_tag s{}, e{};
    if (!inside_chord(panel, c, w, place.angle, &s, &e)) return;
    float chord = point_dist(s.x, s.y, e.x, e.y);
    if (chord >= w - geom_tol) return;
    if (try_axes) {
        for (float a : {0.0f, 1.5707963f}) {
            zcoord_tag as{}, ae{};
            if (!inside_chord(panel, c, w, a, &as, &ae)) continue;
            const float ch = point_dist(as.x, as.y, ae.x, ae.y);
            if (ch > axis_gain * chord) {
                chord = ch;
                s = as;
                e = ae;
                place.angle = a;
            }
        }
    }
    float r = chord / w;
    if (r < fit_min_ratio && !no_minimum) r = fit_min_ratio;
    if (!outside) place.pos = point_mid(s, e);
    place.size *= r;
    place.width *= r;
    place.height *= r;
}
