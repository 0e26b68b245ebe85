// Point texts of the drag tool: blend references and the intersection
// references on both sides of the cursor.

#include "kernel/draw/point_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/geom/intersect.h"
#include "kernel/draw/blend.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

// Answers two questions about items named by reference text: where the blend between two lines is
// or would go, and which crossings bound an item around the cursor. Both functions resolve the
// references to items they own, work out line numbers and section paths, and format the answer
// into the caller's buffer. Before returning they free those items and clear the message code, so
// a failed reference shows only in the return value. The paths are built in static buffers, so
// calls must not overlap.
constexpr float TOL = 0.005f;
constexpr int BLEND_PATH_MAX = 4095;
constexpr int TRIM_PATH_MAX = 255;

// Writes the formatted text into out; false when it does not fit.
bool put(char* out, int cap, int len)
{
    // The length is what snprintf wanted to write, without the terminator. A text of 8 characters
    // therefore needs a cap of at least 9, and a length equal to cap already counts as cut off.
    if (len < 0 || len >= cap) {
        if (cap > 0)
            out[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

int blend_ref_text(const char* first, const char* second, int keep, char* out, int cap)
{
    if (cap > 0)
        out[0] = '\0';
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    zitem *i1 = nullptr, *i2 = nullptr;
    zitemref r1{}, r2{};
    int result = 0;
    if (itemref_parse(doc, view, first, &r1, &i1) > 0 && itemref_parse(doc, view, second, &r2, &i2) > 0 &&
        i1->kind == TLINE && i2->kind == TLINE) {
        // The keep value stands for BLEnd's first KEEp value, which is always
        // given here: 2 joins the first line at its start, any other value at
        // its end (nearest_ends takes 0 as no KEEp at all).
        bool t1 = false, t2 = false;
        nearest_ends(i1, i2, keep == 2 ? 2 : 1, 0, &t1, &t2);
        zcoord_tag p = item_as_line(i1)->seg.end, q = item_as_line(i2)->seg.start;
        int line = 0;
        const zitemref* where = &r1;
        // The first line's section is searched before the second's. The pointer where follows the
        // search, so the text carries the path of the section in which the blend was found, as in
        // "(:AB,2.00)".
        bool found = old_blend_find(&r1, &r1, i1->line, &r2, i2->line, &p, &q, &line);
        if (!found) {
            found = old_blend_find(&r2, &r1, i1->line, &r2, i2->line, &p, &q, &line);
            where = &r2;
        }
        if (!found) {
            where = &r1;
            line = t1 && i1->line > 1 ? i1->line - 1 : i1->line + 1;
            // When the wanted number is taken, the blend goes behind the section's last line: with
            // 499 taken and 600 as last line the result is 601, written as 6.01.
            if (section_find_line(r1.section, line) != nullptr)
                line = line_last(r1.section) + 1;
        }
        // Past the last usable number there is no text, only the special code: a first line at
        // 30000 that is not turned would need 30001.
        if (line >= LINE_NONE_AFTER) {
            result = LINE_NONE_AFTER;
        } else {
            static char path[ITEMREF_PATH_MAX];
            int len = 0;
            itemref_path(where, path, &len, BLEND_PATH_MAX + 1);
            int n = std::snprintf(out, static_cast<size_t>(cap), "(%.*s,%.2lf)", len, path, line / 100.0);
            result = put(out, cap, n) ? n : 0;
        }
    }
    // This also drops a code that was already set before the call.
    msgcode_clear();
    item_free(&i1);
    item_free(&i2);
    return result;
}

int trim_point_texts(const char* item_text, const zcoord_tag* cursor, char* after, char* before, int cap)
{
    if (cap > 0) {
        after[0] = '\0';
        before[0] = '\0';
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    zitem* item = nullptr;
    zitemref ref{};
    if (itemref_parse(doc, view, item_text, &ref, &item) <= 0 || !item_is_curve(item)) {
        item_free(&item);
        msgcode_clear();
        return 0;
    }
    zcoord_tag foot{};
    float s = 0.0f, dist = 0.0f;
    // From here s is the cursor's distance along the item, the measure each crossing is compared
    // with.
    item_nearest_point(cursor, item, &foot, &s, &dist);
    float len = item_length(item);
    zsize_tag box{};
    item_extent(item, &box);
    // The document's current section (its working section, which need not be
    // the view's) is scanned with its sub-sections (as copies in its
    // coordinates); a crossing keeps the path of the section its item lies in.
    zitemref from{};
    itemref_copy(&doc->pos, &from);
    const zseldata* filter = view ? &view->filter : nullptr;
    // The start values lie outside the range of real distances, so the first crossing on a side is
    // accepted. An index of 0 means that none was found, because stored indexes begin at 1.
    float best_before = -1.0f, best_after = 1e30f;
    int idx_before = 0, idx_after = 0;
    int line_before = 0, line_after = 0;
    static char path_before[ITEMREF_PATH_MAX], path_after[ITEMREF_PATH_MAX];
    int plen_before = 0, plen_after = 0;
    zscandata* scan = nullptr;
    if (from.section != nullptr)
        scan_start(&from, nullptr, TOL, filter, 0, xform_identity, 1, &scan);
    zitem* other = nullptr;
    while (scan != nullptr && scan_next(&scan, &other) != nullptr) {
        if (other == nullptr)
            continue;
        // The item itself is left out: it lies along itself everywhere, and
        // its own ends (the only points an overlap could give) are never
        // crossings of the item with another one.
        if ((other->kind != TLINE && other->kind != TBEZIER && other->kind != TCONLINE) ||
            (scan->pos.section == ref.section && other->line == item->line)) {
            // Each scanned item is owned by this loop and has to be freed on every way out of a
            // pass.
            item_free(&other);
            continue;
        }
        zitem* probe = nullptr;
        if (other->kind == TCONLINE) {
            // A construction line as a line across the item's box.
            zgeomline_tag g{};
            seg_from_conline(item_as_conline(other), &g);
            if (g.radius < 0.0f) {
                // The span is the box's width and height plus the distance to its corner, plus 1.
                // For a box from (0, 0) to (30, 0) and a start at (10, 5) that is 30 + 0 + 10 + 5
                // + 1 = 46, enough to pass the box on both sides when u has length 1.
                float span = std::fabs(box.xmax - box.xmin) + std::fabs(box.ymax - box.ymin) +
                             std::fabs(g.start.x - box.xmin) + std::fabs(g.start.y - box.ymin) + 1.0f;
                zcoord_tag u{(g.end.x - g.start.x) / 100.0f, (g.end.y - g.start.y) / 100.0f};
                zcoord_tag a{g.start.x - span * u.x, g.start.y - span * u.y};
                zcoord_tag b{g.start.x + span * u.x, g.start.y + span * u.y};
                seg_set_line(&g, &a, &b);
            }
            item_new(&probe, TLINE);
            item_as_line(probe)->seg = g;
        } else {
            zsize_tag ob{};
            item_extent(other, &ob);
            // Items whose boxes lie more than the tolerance apart cannot cross, which spares the
            // costly intersection. Boxes that just touch go on.
            if (ob.xmin > box.xmax + TOL || ob.xmax < box.xmin - TOL || ob.ymin > box.ymax + TOL ||
                ob.ymax < box.ymin - TOL) {
                item_free(&other);
                continue;
            }
        }
        int16_t count = 0;
        zisectresult results[isect_result_max];
        // The item is passed first, so ta is its own parameter, and the index i + 1 counts along
        // this result list.
        item_intersect(item, probe ? probe : other, &count, results);
        item_free(&probe);
        for (int i = 0; i < count; ++i) {
            float a = results[i].ta * len;
            // A crossing exactly at the cursor lies on neither side, and one within 0.005 of an
            // end is dropped. With the cursor at 50 and crossings at 30, 60 and 80, 30 is kept as
            // before and 60 as after.
            if (a > TOL && a < s && a > best_before) {
                best_before = a;
                idx_before = i + 1;
                line_before = other->line;
                // The path is saved now because the scan position moves on with the next item.
                itemref_path(&scan->pos, path_before, &plen_before, TRIM_PATH_MAX + 1);
            }
            if (a > s && a < len - TOL && a < best_after) {
                best_after = a;
                idx_after = i + 1;
                line_after = other->line;
                itemref_path(&scan->pos, path_after, &plen_after, TRIM_PATH_MAX + 1);
            }
        }
        item_free(&other);
    }
    // The scan pointer is passed to scan_next by address, so it is tested again before the scan is
    // ended.
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    // Has to be worked out before the item is freed. An arc whose start and end coincide is a full
    // circle, where two crossings bound the part in a different way and give code 5 instead of 3.
    bool full = item->kind == TLINE && item_as_line(item)->seg.radius >= 0.0f &&
                point_same_xy(item_as_line(item)->seg.start.x, item_as_line(item)->seg.start.y,
                              item_as_line(item)->seg.end.x, item_as_line(item)->seg.end.y);
    item_free(&item);
    int code = idx_before == 0 ? (idx_after == 0 ? 4 : 2) : (idx_after == 0 ? 1 : (full ? 5 : 3));
    struct {
        int idx, line;
        const char* path;
        int plen;
        char* out;
    } sides[2] = {{idx_before, line_before, path_before, plen_before, before},
                  {idx_after, line_after, path_after, plen_after, after}};
    for (auto& side : sides) {
        // A side without a crossing keeps the empty text written at the start.
        if (side.idx == 0)
            continue;
        int n = std::snprintf(side.out, static_cast<size_t>(cap), "INTER(%s,(%.*s,%4.2f),%d)", item_text, side.plen,
                              side.path, side.line / 100.0, side.idx);
        // If one side does not fit, both texts are emptied, so a result of 0 never comes with half
        // an answer.
        if (!put(side.out, cap, n)) {
            after[0] = '\0';
            before[0] = '\0';
            return 0;
        }
    }
    return code;
}
