// Fold labels at points: the nearest design line's reference text, found by
// a scan clipped about the point, and the span of a line across an outline.

#include "kernel/foldgeom/fold_label_points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/model/item_tree.h"

namespace {

// Added to a fold line's distance before the comparison: a crease 1.00 away counts as 1.03 and
// loses to a cut 1.00 away, while a crease at 0.10 still beats a cut at 1.90.
constexpr float FOLD_LINE_PENALTY = 0.03f;
constexpr const char* LABEL_CLASSES = "0..2,23,100..899,991..";
constexpr float SPAN_MIN = 0.005f;

}  // namespace

int fold_label_at_point(const zitemref* reference, const zcoord_tag& point, char* text)
{
    // Emptied first, so that the early return and a scan without a hit both leave a valid string,
    // whose length is then 0.
    text[0] = 0;
    if (!reference || !reference->section)
        return 0;
    // The comparison below is strict, so a line exactly 7.0 away labels nothing, and of two equal
    // distances the one scanned first stays.
    float best = FOLD_LABEL_REACH;
    zseldata filter;
    filter_init(&filter);
    filter.criteria = range_list_parse(LABEL_CLASSES, CK_CLASS);
    zcoord_tag at = point;
    if (reference->has_placement)
        xform_apply_point(point.x, point.y, &reference->placement, &at);
    zscandata* scan = nullptr;
    scan_start(reference, nullptr, geom_tol, &filter, 1, xform_identity, 1, &scan);
    if (scan)
        scan_clip_point(at, FOLD_LABEL_REACH, scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TLINE) {
            zcoord_tag foot;
            float along = 0, d = 1e10f;
            item_nearest_point(&at, it, &foot, &along, &d);
            if (item_is_fold_line(it))
                d += FOLD_LINE_PENALTY;
            if (d < best) {
                char path[ITEMREF_PATH_MAX];
                int len = 0;
                itemref_path_relative(&scan->pos, reference, path, &len, ITEMREF_PATH_MAX);
                // The best distance drops only once the path fits. A near line below an overlong
                // path therefore does not shut out a farther line that can be labelled.
                if (len <= FOLD_LABEL_PATH_MAX) {
                    char shown[FOLD_LABEL_PATH_MAX + 1];
                    std::memcpy(shown, path, static_cast<size_t>(len));
                    shown[len] = 0;
                    best = d;
                    std::snprintf(text, FOLD_LABEL_TEXT_SIZE, "(%s,%4.2f)", shown,
                                  scan_line_number(scan) / 100.0);
                }
            }
        }
        item_free(&it);
    }
    scan_end(&scan);
    filter_reset(&filter);
    msgcode_clear();
    return static_cast<int>(std::strlen(text));
}

void line_span_in_outline(const zitem* chain, const zitem* line, zcoord_tag* first, zcoord_tag* second)
{
    if (!line || line->kind != TLINE)
        return;
    const zgeomline_tag& seg = item_as_line(line)->seg;
    struct crossing {
        float t;
        zcoord_tag p;
    };
    // Kept in ascending order of the parameter along the line, so neighbours in the vector are
    // neighbours on the line and the outputs run from its start to its end.
    std::vector<crossing> kept;
    for (const zitem* it = chain; it; it = it->link) {
        int16_t count = 0;
        zisectresult r[isect_result_max];
        item_intersect(line, it, &count, r);
        for (int k = 0; k < count && k < isect_result_max; k++) {
            const zcoord_tag p{r[k].x, r[k].y};
            crossing c{0, p};
            float offset = 0;
            // Projecting the crossing gives its sort parameter and also puts the point back onto
            // the line itself.
            seg_project_point(&seg, &p, &c.p, &c.t, &offset);
            // After the crossings already kept at the same parameter.
            auto at = std::upper_bound(kept.begin(), kept.end(), c.t,
                                       [](float t, const crossing& x) { return t < x.t; });
            kept.insert(at, c);
        }
    }
    // Up to two crossings need no inside test. With more, stretches inside and outside can
    // alternate, so the outline is built as a section from a copy; the tree is freed below and the
    // caller's chain stays whole.
    if (kept.size() > 2) {
        zitemtree* tree = nullptr;
        section_build_cur(itemlist_copy(chain), 0, &tree);
        msgcode_clear();
        for (size_t i = 0; i + 1 < kept.size(); i++) {
            const zcoord_tag a = kept[i].p, b = kept[i + 1].p;
            // A line through a corner meets both edges there, which gives two equal points; such a
            // pair has no stretch between them to test.
            if (std::hypot(b.x - a.x, b.y - a.y) <= SPAN_MIN)
                continue;
            // No crossing lies between two neighbours, so the middle speaks for the whole stretch.
            const zcoord_tag mid{0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
            if (itemtree_locate_point_tol(&mid, tree, geom_tol) == LOCATE_INSIDE) {
                *first = a;
                *second = b;
                break;
            }
        }
        itemtree_free(&tree);
        return;
    }
    *first = kept.empty() ? zcoord_tag{0, 0} : kept.front().p;
    *second = kept.empty() ? zcoord_tag{0, 0} : kept.back().p;
}
