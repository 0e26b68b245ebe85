// Vertices at grid crossings, cuts at die lines, bridges and pointage, and
// hooks at the sheet edge: the mechanical stages that run on the finished
// grid lines of a stripping-grid build before they are written.

#include "kernel/tooling/chop_marks.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/line_hook.h"

namespace {

constexpr float TOL = geom_tol;
// A crossing this close to either end of an item makes no vertex, so an item of length 1.0 or less
// is left whole by grid_split_at_crossings.
constexpr float CROSS_CLEAR = 0.5f;
constexpr int16_t POINTAGE_SPECIAL = 255;
constexpr float POINTAGE_SPECIAL_VALUE = 1.5f;
constexpr int16_t POINTAGE_DEFAULT = 2;
constexpr int BRIDGE_MODE_DEFAULT = 6;
constexpr float BRIDGE_WIDTH_DEFAULT = 6.35f;
constexpr int16_t BRIDGE_KIND_NONE = 0;
constexpr int16_t BRIDGE_KIND_EVEN = 1;
constexpr int16_t BRIDGE_KIND_FILLET = 4;
constexpr int PLACE_EVERY = 3;
constexpr int PLACE_STANDARD = 1;
constexpr int SPLIT_LIMIT = 30000;

void box_update(zcontour* c)
{
    // The extra TOL gives an exactly horizontal or vertical line a box with some thickness, so
    // lines that only touch still pass the overlap test made before the intersection.
    itemlist_extent(c->items, &c->box);
    extent_grow(&c->box, TOL, &c->box);
}

// An integer variable truncated (rounded with the flag); false when it is
// undefined, not finite or out of the range.
bool var_int(zdoc_tag* doc, const char* name, bool round, int lo, int hi, int* out)
{
    float v = 0.0f;
    const bool got = var_get_real(doc, name, &v) != 0;
    msgcode_clear();
    if (!got || !std::isfinite(v))
        return false;
    const double t = round ? std::nearbyint(static_cast<double>(v)) : std::trunc(static_cast<double>(v));
    // The range is tested on the double before the cast, so the cast cannot overflow. On false
    // *out is not written, and the caller supplies its own default. For example, 2.7 gives 2
    // truncated and 3 rounded.
    if (t < lo || t > hi)
        return false;
    *out = static_cast<int>(t);
    return true;
}

float var_len(zdoc_tag* doc, const char* name, float dflt)
{
    const float v = var_get_length_or(doc, name, dflt);
    msgcode_clear();
    return std::isfinite(v) ? v : dflt;
}

// The distance from p to the nearest side of the box.
float frame_dist(const zsize_tag& b, const zcoord_tag& p)
{
    const zcoord_tag c[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    float best = 1e10f;
    for (int k = 0; k < 4; ++k) {
        zgeomline_tag s{};
        seg_set_line(&s, &c[k], &c[(k + 1) % 4]);
        zcoord_tag foot{};
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        // Without the clamp a point beyond a corner would be measured to the extension of a side.
        // For a box 100 by 50 at the origin and the point (110, 60) that would give 10 instead of
        // the 14.14 to the corner (100, 50).
        along = std::clamp(along, 0.0f, s.length);
        zcoord_tag q{};
        seg_point_at(&s, along, &q);
        best = std::min(best, point_dist(p.x, p.y, q.x, q.y));
    }
    return best;
}

// An end within 0.005 of the sheet's side counts as on the edge, not inside:
// the box is shrunk by 0.005 rather than grown. Grid ends are snapped onto
// the sheet edge, and in a grown box such an end would count as inside, so
// no line ending on the edge would get its hook.
bool strictly_inside(const zsize_tag& b, const zcoord_tag& p)
{
    return p.x > b.xmin + TOL && p.x < b.xmax - TOL && p.y > b.ymin + TOL && p.y < b.ymax - TOL;
}

}  // namespace

// Vertices go only into the lines of b; those of a stay as they are. The boxes are computed once
// up front and stay valid, because a split adds a vertex without moving the line. The same list
// may be passed twice, since a line is not tested against itself.
void grid_split_at_crossings(zcontour* a, zcontour* b)
{
    for (zcontour* c = a; c; c = c->next)
        box_update(c);
    for (zcontour* c = b; c; c = c->next)
        box_update(c);
    for (zcontour* s = b; s; s = s->next) {
        for (zcontour* r = a; r; r = r->next) {
            if (r == s || !extent_overlap(&r->box, &s->box))
                continue;
            bool split = false;
            for (zitem* ri = r->items; ri && !split; ri = ri->link) {
                for (zitem* x = s->items; x && !split; x = x->link) {
                    if (x->kind != TLINE)
                        continue;
                    int16_t n = 0;
                    zisectresult res[isect_result_max];
                    item_intersect(x, ri, &n, res);
                    const float len = item_length(x);
                    for (int k = 0; k < n && !split; ++k) {
                        // The item x is passed first to item_intersect, so ta is the fraction
                        // along x. With a length of 100, ta 0.004 is 0.4 from the start and is
                        // skipped, while ta 0.25 splits at 25.
                        const float along = res[k].ta * len;
                        if (along > CROSS_CLEAR && along < len - CROSS_CLEAR) {
                            const zcoord_tag p{res[k].x, res[k].y};
                            item_split_at(x, &p);
                            split = true;
                        }
                    }
                }
            }
        }
    }
}

// Each visit of a line makes at most one cut for the current die item. The part after the cut is
// inserted directly behind the line, so the loop reaches it next with the same die item and can
// cut it again. SPLIT_LIMIT bounds the total over all die items.
void grid_split_at_die_lines(const zchopctx* ctx, zcontour* lines)
{
    for (zcontour* c = lines; c; c = c->next)
        box_update(c);
    int splits = 0;
    for (zitem* d = ctx->params->die_lines; d; d = d->link) {
        zsize_tag db;
        item_extent(d, &db);
        for (zcontour* l = lines; l && splits < SPLIT_LIMIT; l = l->next) {
            if (!extent_overlap(&db, &l->box))
                continue;
            zcoord_tag ls{}, le{};
            chain_end_points(l->items, &ls, &le);
            for (zitem* it = l->items; it; it = it->link) {
                int16_t n = 0;
                zisectresult res[isect_result_max];
                item_intersect(it, d, &n, res);
                bool cut = false;
                for (int k = 0; k < n; ++k) {
                    const zcoord_tag p{res[k].x, res[k].y};
                    // A cut at the line's own start or end would leave a line without items. This
                    // also stops the part made by the last cut from being cut again at the point
                    // where it begins.
                    if (point_same(&p, &ls) || point_same(&p, &le))
                        continue;
                    const zcoord_tag is = item_start_point_val(it), ie = item_end_point_val(it);
                    zitem* tail = nullptr;
                    // Existing vertices are tried before a split, so no item of near-zero length
                    // arises. At the item's end the tail is the next item; at its start the cut
                    // moves to the end of the previous item, which becomes the last of the line.
                    if (point_same(&p, &ie)) {
                        tail = it->link;
                    } else if (point_same(&p, &is)) {
                        zitem* prev = list_find_prev(l->items, it);
                        if (!prev)
                            continue;
                        prev->link = nullptr;
                        tail = it;
                        it = prev;
                    } else {
                        item_split_at(it, &p);
                        tail = it->link;
                    }
                    it->link = nullptr;
                    zcontour* fresh = contour_new();
                    fresh->items = tail;
                    fresh->next = l->next;
                    l->next = fresh;
                    // Both parts are now smaller than the old box, and the overlap tests for the
                    // following die items read these boxes.
                    box_update(l);
                    box_update(fresh);
                    ++splits;
                    cut = true;
                    break;
                }
                if (cut)
                    break;
            }
        }
    }
}

void grid_bridges_set(const zchopctx* ctx, zcontour* lines)
{
    zdoc_tag* doc = ctx->doc;
    float poi = 0.0f;
    int16_t pointage = POINTAGE_DEFAULT;
    if (var_get_real(doc, "STRIP.POI", &poi) && std::isfinite(poi)) {
        // The special value has to be tested before the truncation, which would turn 1.5 into 1. A
        // value too large for int16_t leaves the default of 2 in place.
        if (std::fabs(poi - POINTAGE_SPECIAL_VALUE) <= TOL)
            pointage = POINTAGE_SPECIAL;
        else if (std::fabs(poi) < 32768.0f)
            pointage = static_cast<int16_t>(std::trunc(poi));
    }
    msgcode_clear();
    int mode = BRIDGE_MODE_DEFAULT;
    if (!var_int(doc, "STRIP.NBRI", false, -32768, 32767, &mode))
        mode = BRIDGE_MODE_DEFAULT;
    const float width = var_len(doc, "STRIP.WBRI", BRIDGE_WIDTH_DEFAULT);
    // Taking TOL off lets an item of exactly twice the width count as long enough: the default
    // 6.35 gives 12.695, so 12.7 is bridged. A larger slant raises the limit. Items at or below it
    // keep the pattern they already have.
    const float m = std::max(2.0f * width - TOL, ctx->params->slant);
    for (zcontour* l = lines; l; l = l->next) {
        for (zitem* it = l->items; it; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const float len = item_length(it);
            if (len > m) {
                zbridgework w{};
                w.kind = BRIDGE_KIND_EVEN;
                // From mode 2 up, which includes the default 6, count and width come from the
                // length of each item. A lower mode puts in one bridge of the fixed width, or sets
                // the kind to none when that width is practically zero.
                if (mode >= 2) {
                    w.count = static_cast<int16_t>(bridge_count_by_length(doc, len, item_as_line(it)->seg.radius > 0));
                    w.width = bridge_size_by_length(doc, len);
                } else if (width > TOL) {
                    w.count = 1;
                    w.width = width;
                } else {
                    w.kind = BRIDGE_KIND_NONE;
                }
                item_bridge_pattern_set(&w, it);
            }
        }
        // Pointage goes to every item, including the short and non-line ones the bridge loop
        // passed over.
        for (zitem* it = l->items; it; it = it->link)
            it->pointage = pointage;
    }
    msgcode_clear();
}

// The hook's items (the corner arc, when there is one, and the hook line)
// take the rule type and pointage of the grid line's last item but not its
// bridge pattern: that pattern spaces its bridges for the whole line, and on
// the short corner arc they would leave no rule at the corner. Hook types 2
// and 4 give the arc the fillet pattern (kind 4) of their own.
void hook_add(float h, float r, int side, int type, zitem* chain)
{
    zitem* e = chain_last(chain);
    if (e == nullptr || e->kind != TLINE || !(h > TOL))
        return;
    zgeomline_tag& seg = item_as_line(e)->seg;
    zcoord_tag dir{};
    seg_end_dir(&seg, &dir);
    const zcoord_tag n{dir.y, -dir.x};   // right of travel
    // A mostly vertical line counts as backwards when it runs down. Side 3 thereby bends to the
    // same side of the sheet whichever way the line was drawn: heading (1, 0) it turns right and
    // heading (-1, 0) it turns left, both towards negative y.
    const bool backwards = dir.x < -0.6f || (std::fabs(dir.x) <= 0.6f && dir.y < 0.0f);
    float d = h;
    if (side == 2 || (side == 3 && backwards) || (side == 4 && !backwards))
        d = -h;
    const float radius = (r > TOL && r < h) ? r : 0.0f;
    const zgeomline_tag before = seg;
    const zcoord_tag p0 = seg.end;
    zitem* hook = nullptr;
    // Both bend signs are tried, and the hook kept is the one whose far end lies on the side given
    // by the sign of d. With p0 (100, 50), direction (1, 0) and d = 10, an end at (100, 40) gives
    // +100 and is kept; (100, 60) gives -100 and is freed. The segment is restored before each try
    // because the build works on it in place.
    for (int s : {1, -1}) {
        seg = before;
        hook = hook_build(&seg, s, HOOK_BENT, radius, h, geom_half_pi);
        const zitem* last = chain_last(hook);
        if (!last)
            break;
        const zcoord_tag q = item_end_point_val(last);
        if (((q.x - p0.x) * n.x + (q.y - p0.y) * n.y) * d > 0.0f)
            break;
        itemlist_free(&hook);
    }
    // Neither sign gave a hook, so the line's segment goes back to what it was before the tries.
    if (!hook) {
        seg = before;
        return;
    }
    const bool filleted = hook->link != nullptr;
    for (zitem* it = hook; it; it = it->link) {
        it->type = e->type;
        it->pointage = e->pointage;
        it->relayout = 0;
    }
    if (filleted && (type == 2 || type == 4)) {
        zbridgework w{};
        w.kind = BRIDGE_KIND_FILLET;
        item_bridge_pattern_set(&w, hook);
    }
    // The segment was edited through a reference into the item, so the item is recomputed before
    // the hook is linked behind it.
    item_seg_recompute(e);
    e->link = hook;
}

void grid_hooks_add(const zchopctx* ctx, zcontour* lines)
{
    zdoc_tag* doc = ctx->doc;
    const zchopparams* par = ctx->params;
    // Lines that are not cut to a standard length take their hook from these two variables. With
    // the default length of 0 hook_add leaves them unchanged.
    const float hk_len = var_len(doc, "STRIP.HKLEN", 0.0f);
    const float hk_rad = var_len(doc, "STRIP.HKRAD", 0.0f);
    int hk_type = 0;
    if (!var_int(doc, "STRIP.HKTYP", true, -32768, 32767, &hk_type))
        hk_type = 0;
    int lta = 0;
    if (!var_int(doc, "STRIP.LTA", false, -32768, 32767, &lta))
        lta = 0;
    int place = 0;
    if (!var_int(doc, "STRIP.HKPLC", false, -32768, 32767, &place))
        place = 0;
    const zsize_tag& box = ctx->sheet;
    for (zcontour* l = lines; l; l = l->next) {
        if (!l->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        const bool s_in = strictly_inside(box, s), e_in = strictly_inside(box, e);
        // Only a line with exactly one end inside runs out at the edge. One that crosses the whole
        // sheet, or stays within it, gets neither a cut nor a hook.
        if (s_in == e_in)
            continue;
        int pos = -1;
        if (l->items->link == nullptr) {
            const zcoord_tag outer = s_in ? e : s;
            const float dist = frame_dist(box, outer);
            const float len = item_length(l->items);
            for (int k = 0; k < 4 && pos < 0; ++k) {
                const float sl = par->slen[static_cast<size_t>(k)];
                // The first standard length in use that fits wins. The surplus to cut off must
                // stay below half the overhang less the hook radius: with length 100, overhang 20
                // and radius 3 the limit is 6.995, so 95 fits and 92 does not. An outer end lying
                // on the edge has no overhang, so for a radius of 0 or more no length fits.
                if (par->use[static_cast<size_t>(k)] && len > sl - TOL &&
                    len - sl < 0.5f * dist - par->hook_radius - TOL)
                    pos = k;
            }
        }
        if (e_in)   // the end is the inner one: the outer end goes last
            chain_reverse(&l->items);
        zcoord_tag dir{};
        zitem* last = chain_last(l->items);
        item_dir_at_param(last, 1.0f, &dir);
        // Place 3 hooks every such line and place 1 only those with a standard length. Any other
        // value leaves out lines that run outward steeply downwards, so (0, -1) gets no hook and
        // (1, 0) does.
        const bool wanted = place == PLACE_EVERY ? true : place == PLACE_STANDARD ? pos >= 0 : dir.y > -0.6f;
        if (pos < 0) {
            if (wanted)
                hook_add(hk_len, hk_rad, lta < 0 ? 4 : 3, hk_type, l->items);
        } else {
            zitem* it = l->items;
            if (wanted) {
                zbridgework none{};
                // The zeroed record has kind 0, no bridges, and replaces the pattern that was laid
                // out for the uncut length.
                item_bridge_pattern_set(&none, it);
            }
            zcoord_tag cut{};
            // After the reversal the line starts at its inner end, so the standard length is
            // measured from there and the cut falls near the sheet edge. The cut is made even when
            // no hook is wanted. It has to come before hook_add, which builds on the line's final
            // end.
            seg_point_at(&item_as_line(it)->seg, par->slen[static_cast<size_t>(pos)], &cut);
            item_trim_at_point(1, &cut, it);
            if (wanted)
                hook_add(par->hook_length, par->hook_radius, 1, hk_type, l->items);
        }
        box_update(l);
    }
    msgcode_clear();
}
