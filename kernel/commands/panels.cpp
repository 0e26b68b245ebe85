// Panel finding. Paths around points come from the design's cut and crease
// lines; a group combines its base path with moved and turned copies of
// other paths (a union that keeps the largest loop), a too thin combination
// counts as empty. Selected lines make panels of their own. The ray
// reference walks right from a point past paths that do not enclose it.

#include "kernel/commands/panels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/fold_gaps.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/region.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/draw/panel_at_point.h"
#include "kernel/fold3d/design_outline.h"
#include "kernel/fold3d/printitem_filter.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/point.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

using namespace kwno;

namespace {

// Turns command values or selected lines into a zpanelset whose chains run with positive area.
// panels_find first follows one path per positional point, then reads LOOP, POSITION, ROTATE and
// ORIENT in step, group by group, with LOOP naming paths by the index of their point.
// panels_from_selection chains the selected lines instead. Both reset the output set at the start
// and empty it again on an error, which travels through the message code, so steps check
// msgcode_ok() before going on. panel_ray_reference works without a set and describes an edge as
// text.
constexpr float TINY = 0.005f;
// Limit for the walk in panel_ray_reference; if no enclosing path turns up within this many
// passes, the answer is false.
constexpr int RAY_PASSES_MAX = 64;
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The panel paths of the design around each point, in order.
struct zpaths {
    // Owned here. The index is the number of the point, which is also how LOOP values refer to a
    // path.
    std::vector<zitem*> paths;
    // Frees the paths on every way out of panels_find, including a stop halfway through the
    // points; users therefore put copies into the panel set.
    ~zpaths()
    {
        for (zitem*& p : paths)
            itemlist_free(&p);
    }
};

zitem* design_outline_lines(zdoc_tag* doc, const zseldata* filter, bool arcs);
zitemtree* outline_tree_of(zdoc_tag* doc, const char* classes, const char* types);

constexpr float SNAP_DISTANCE = 1.0f;
constexpr float FOLD_EXTENSION_DEFAULT = 1.5875f;
// How far inside a fold line's end a crossing may lie and still count as belonging to that end.
constexpr float FOLD_END_SLACK = 0.05f;
// Class and type ranges that count as panel edges. The varnish pair below adds classes 10, 14, 15
// and 18 and types 85 and 213. Class 908, which the artwork sections carry, is in neither class
// list.
constexpr char PANEL_CLASSES[] = "0..2,1000..";
constexpr char PANEL_TYPES[] = "1..9,13,15,16,223..224,251..256";
constexpr char VARNISH_CLASSES[] = "0..2,10,14,15,18,1000..";
constexpr char VARNISH_TYPES[] = "1..9,13,15,16,85,213,223..224,251..256";

}  // namespace

// The tree belongs to the caller, who frees it with itemtree_free; it is null when no line passes
// the filter and the outline test.
zitemtree* panel_outline_tree(zdoc_tag* doc, bool varnish)
{
    return varnish ? outline_tree_of(doc, VARNISH_CLASSES, VARNISH_TYPES) : outline_tree_of(doc, PANEL_CLASSES, PANEL_TYPES);
}

namespace {

zitemtree* outline_tree_of(zdoc_tag* doc, const char* classes, const char* types)
{
    zseldata f;
    filter_init(&f);
    filter_from_texts(classes, types, &f);
    zitemtree* t = design_outline_tree(doc, &f, true);
    filter_reset(&f);
    return t;
}

// The point moved onto the nearest line of the list when one lies within 1.
zcoord_tag snapped(const zitem* items, zcoord_tag p)
{
    // The limit shrinks to the distance of the best line so far, so the box test below rejects
    // more and more lines without measuring them. On equal distances the later line wins.
    float best = SNAP_DISTANCE;
    zcoord_tag out = p;
    for (const zitem* it = items; it; it = it->link) {
        zsize_tag b;
        // The cast is there for the signature of item_extent; the list is meant to be read only
        // here.
        item_extent(const_cast<zitem*>(it), &b);
        if (p.x < b.xmin - best || p.x > b.xmax + best || p.y < b.ymin - best || p.y > b.ymax + best)
            continue;
        zcoord_tag foot{};
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d <= best) {
            best = d;
            out = foot;
        }
    }
    return out;
}

}  // namespace

// Tries the path that starts at the nearest line first and accepts it only if it runs with
// positive area and does not leave p outside. Otherwise the search around the point itself
// decides. The caller owns the returned path.
zitem* panel_path_snapped(zdoc_tag* doc, zitemtree* tree, const zitem* items, zcoord_tag p)
{
    zcoord_tag s = snapped(items, p);
    // The following is tried when the point was moved, or when it lies on a line already and so
    // had no need to move.
    if (s.x != p.x || s.y != p.y || itemlist_min_dist(&p, items) <= TINY) {
        zitem* path = path_follow_retry(doc, tree, s, nullptr);
        // A failed attempt is no error yet, as the search around the point still follows.
        msgcode_clear();
        if (path) {
            double a = path_signed_area(path);
            // The area is compared with the length times 0.005, so a path that runs out and back
            // along the same lines, with almost no area, is turned down. A clockwise path has a
            // negative area and fails too.
            bool holds = a > TINY * itemlist_length(path);
            if (holds) {
                zitemtree* t = nullptr;
                // The location test needs a tree, which is built from a copy so that the path
                // itself can still be returned.
                section_build(doc, itemlist_copy(path), 0, &t);
                holds = t && itemtree_locate_point_tol(&p, t, TINY) != LOCATE_OUTSIDE;
                itemtree_free(&t);
            }
            if (holds)
                return path;
            itemlist_free(&path);
        }
    }
    return panel_path_around_point(doc, tree, items, p);
}

namespace {

// The design's paths around the points; a point numbered 1 or more uses the
// tree with varnish lines when there is one.
bool paths_around_points(zdoc_tag* doc, const std::vector<zcoord_tag>& points, const std::vector<int>& numbers,
                         bool varnish, zpaths* out)
{
    zitemtree* tree = panel_outline_tree(doc, false);
    zitem* items = tree ? section_curve_list(tree) : nullptr;
    zitemtree* vtree = nullptr;
    zitem* vitems = nullptr;
    if (varnish) {
        vtree = panel_outline_tree(doc, true);
        vitems = vtree ? section_curve_list(vtree) : nullptr;
    }
    for (size_t i = 0; i < points.size(); i++) {
        // Only points numbered 1 or more use the varnish tree; without one they fall back to the
        // plain tree.
        bool v = vtree && numbers[i] >= 1;
        zitemtree* t = v ? vtree : tree;
        zitem* path = t ? panel_path_snapped(doc, t, v ? vitems : items, points[i]) : nullptr;
        if (!path) {
            // A message already set by the path search is kept; UINPTH is only the answer when the
            // search failed silently. The first failing point ends the loop, and paths found so
            // far stay in out for its destructor.
            if (msgcode_ok())
                msgcode_set("UINPTH");
            break;
        }
        chain_drop_detours(&path);
        out->paths.push_back(path);
    }
    // The curve lists are freed separately from their trees, and itemlist_free and itemtree_free
    // are also reached with null pointers here.
    itemlist_free(&items);
    itemtree_free(&tree);
    itemlist_free(&vitems);
    itemtree_free(&vtree);
    return msgcode_ok();
}

// The largest loop of the combination of a with b (b consumed); null when
// nothing results.
zitem* combine_largest(const zitem* a, zitem* b, int16_t mode)
{
    // Works on a copy of a, so the caller can use the same path for the next operation.
    zitem* ac = itemlist_copy(a);
    zloop* loops = nullptr;
    region_combine(ac, nullptr, b, nullptr, mode, &loops);
    itemlist_free(&ac);
    return looplist_take_largest(&loops);
}

// A copy of the path turned by the angle about the origin and moved so that
// the turned reference point lands on the target.
zitem* path_moved(const zitem* path, float angle, zcoord_tag ref, zcoord_tag target)
{
    zitem* c = itemlist_copy(path);
    ztransform_tag r;
    xform_rotation(angle, &r);
    zcoord_tag q;
    xform_apply_point(ref.x, ref.y, &r, &q);
    r.tx = target.x - q.x;
    r.ty = target.y - q.y;
    itemlist_transform(&r, c);
    return c;
}

bool too_thin(const zitem* chain, float limit)
{
    if (!chain)
        return true;
    float len = itemlist_length(chain);
    // Twice the area over the perimeter is close to the width of a long strip. A strip of 100 by 2
    // has area 200 and perimeter 204, which gives 400 / 204 = 1.96 and is too thin for a limit of
    // 2. The sign of the area does not matter.
    return len <= 0 || 2.0 * std::fabs(path_signed_area(chain)) / len < limit;
}

// The union of the first operation of a flagged group: the operand's
// overlaps with the base, less the one nearest the base's longest non-cut
// edge (and those about as near), each united with the base.
zitem* special_union(const zitem* base, zitem* operand)
{
    zitem* bc = itemlist_copy(base);
    zloop* loops = nullptr;
    region_combine(bc, nullptr, operand, nullptr, REGION_AND, &loops);
    itemlist_free(&bc);
    const zitem* edge = nullptr;
    float longest = -1;
    // Type 1 is skipped as cut; the length starts at -1 so that even an edge of length 0 can be
    // chosen.
    for (const zitem* it = base; it; it = it->link)
        if (it->type != 1 && item_length(it) > longest) {
            longest = item_length(it);
            edge = it;
        }
    std::vector<float> dists;
    zcoord_tag mid{};
    if (edge)
        item_mid_point(edge, &mid);
    float nearest = 1e30f;
    // First pass: the distance of each overlap from the middle of the edge. All of them are needed
    // before the second pass can tell which is nearest.
    for (zloop* lp = loops; lp; lp = lp->next) {
        float d = 1e30f;
        for (const zitem* it = lp->items; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, e = 0;
            item_nearest_point(&mid, it, &foot, &along, &e);
            d = std::fmin(d, e);
        }
        dists.push_back(d);
        nearest = std::fmin(nearest, d);
    }
    zitem* result = itemlist_copy(base);
    size_t i = 0;
    for (zloop* lp = loops; lp; lp = lp->next, i++) {
        // With distances 0, 0.05 and 12 the nearest is 0, so the first two fall within 0.1 and are
        // left out, and only the third is united.
        if (!edge || dists[i] <= nearest + 0.1f || !lp->items)
            continue;
        zitem* u = combine_largest(result, itemlist_copy(lp->items), REGION_OR);
        // When a union gives nothing, the result so far is kept.
        if (u) {
            itemlist_free(&result);
            result = u;
        }
    }
    looplist_free(&loops);
    return result;
}

// Takes over chain and base in every case: when the set is full both are freed and UILSPA is set.
// The chain may be null, which records an empty panel. Chains with negative area are reversed, so
// the set holds one direction only; the base is stored as it comes.
bool panel_add(zpanelset* out, zitem* chain, int16_t kind, int16_t side, float angle, zitem* base)
{
    if (out->count >= PANELS_MAX) {
        itemlist_free(&chain);
        itemlist_free(&base);
        msgcode_set("UILSPA");
        return false;
    }
    if (chain && path_signed_area(chain) < 0)
        chain_reverse(&chain);
    out->panels[out->count++] = zpanel{chain, kind, side, angle, base};
    return true;
}

// Values of a keyword in order, read one at a time.
struct zvalues {
    int first = 0;
    int count = 0;
    int next = 0;
    // A keyword that was not given leaves the count at 0, so more() is false and get() returns 0.
    explicit zvalues(int k)
    {
        if (opt_given(k)) {
            first = opt_first_value(k);
            count = opt_value_count(k);
        }
    }
    bool more() const { return next < count; }
    // Past the end it returns 0 without moving on, so left-out trailing values read as 0, for
    // example no turn when ROTATE is missing.
    float get() { return next < count ? optval(first + next++) : 0.0f; }
};

// Makes the line item the straight line from x1 to x2 at height y.
void horizontal_set(zitem* line, float x1, float x2, float y)
{
    zgeomline_tag& g = item_as_line(line)->seg;
    g.start = {x1, y};
    g.end = {x2, y};
    g.radius = -1.0f;
    g.length = g.end.x - g.start.x;
}

}  // namespace

// Cuts out side trips that return to a point the chain has already started from. For starts at
// (0,0), (10,0), (15,0), (10,0) and (10,5), the second and third items are dropped and the chain
// goes on with the fourth. Only start points are compared, so the closing end of the chain at its
// first point is no detour.
void chain_drop_detours(zitem** chain)
{
    for (zitem** slot = chain; *slot; slot = &(*slot)->link) {
        zcoord_tag s = item_start_point_val(*slot);
        // The last later item starting here ends the detour.
        zitem* back = nullptr;
        for (zitem* it = (*slot)->link; it; it = it->link) {
            zcoord_tag t = item_start_point_val(it);
            if (std::fabs(t.x - s.x) <= TINY && std::fabs(t.y - s.y) <= TINY)
                back = it;
        }
        if (!back)
            continue;
        zitem* detour = *slot;
        zitem* last = detour;
        while (last->link != back)
            last = last->link;
        // The detour is cut loose before it is freed; otherwise the rest of the chain would be
        // freed with it.
        last->link = nullptr;
        itemlist_free(&detour);
        *slot = back;
    }
}

// Fold lines are extended before the section is built, so the tree already has the lengthened
// lines. The result is null when no line is left.
zitemtree* design_outline_tree(zdoc_tag* doc, const zseldata* filter, bool arcs)
{
    zitem* items = design_outline_lines(doc, filter, arcs);
    fold_lines_extend(doc, items);
    return items ? section_build_sequential(doc, items) : nullptr;
}

zitem* design_outline_items(zdoc_tag* doc, const zseldata* filter)
{
    return design_outline_lines(doc, filter, true);
}

namespace {

zitem* design_outline_lines(zdoc_tag* doc, const zseldata* filter, bool arcs)
{
    if (!doc || !doc->root)
        return nullptr;
    zseldata f;
    filter_init(&f);
    if (filter)
        filter_copy(filter, &f);
    zitemref ref{};
    // The scan starts at the document's root with the caller's filter, or with a freshly
    // initialised one when none is given.
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, nullptr, 1, identity, nullptr, 0, &s);
    zitem* items = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        // Items from the scan are owned here. The link is cleared before the item joins the list,
        // and kinds other than lines and Bezier curves are freed at once.
        it->link = nullptr;
        if (it->kind == TLINE || it->kind == TBEZIER)
            itemlist_append_tail(it, &items, &tail);
        else
            item_free(&it);
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
    if (!msgcode_ok()) {
        itemlist_free(&items);
        return nullptr;
    }
    if (arcs)
        itemlist_beziers_to_arcs(doc, &items);
    // Cut lines stay; other lines only inside the outline or reaching into it.
    zcontour* loops = nullptr;
    design_outline_build(doc, doc->root, identity, filter, nullptr, &loops);
    // A message from building the outline is dropped, so it does not make the whole call fail.
    msgcode_clear();
    {
        // The inner block ends the life of the regions before the loops they were prepared from
        // are freed.
        zoutlineregions outline;
        outline_regions_prepare(doc, loops, &outline);
        zitem* kept = nullptr;
        tail = nullptr;
        while (items) {
            zitem* c = items;
            items = c->link;
            c->link = nullptr;
            // Cut lines are kept without asking for their place, which saves them the outline
            // test.
            bool keep = ruletype_is_cut(doc, c->type);
            if (!keep) {
                int16_t k = item_outline_class(outline, c);
                keep = k == OUTLINE_CLASS_INSIDE || k == OUTLINE_CLASS_PARTLY;
            }
            if (keep)
                itemlist_append_tail(c, &kept, &tail);
            else
                item_free(&c);
        }
        items = kept;
    }
    contourlist_free(&loops);
    return items;
}

}  // namespace

// Lengthens or trims the free ends of straight fold lines so that they end on a cut line within
// reach, and returns how many were changed. The items are altered in place and stay with the
// caller; an empty list gives 0.
int fold_lines_extend(zdoc_tag* doc, zitem* items)
{
    float ext = 0;
    var_get_real(doc, "FOLDA.EXTCR", &ext);
    msgcode_clear();
    // A missing, zero or negative variable means the default reach. With the default, t is 1.5875
    // + 0.005 = 1.5925.
    if (ext <= 0)
        ext = FOLD_EXTENSION_DEFAULT;
    const float t = ext + TINY;
    // The cut lines by the left side of their boxes.
    struct zcut {
        const zitem* item;
        zsize_tag box;
    };
    std::vector<zcut> cuts;
    for (const zitem* it = items; it; it = it->link)
        if (it->kind == TLINE && ruletype_is_cut(doc, it->type)) {
            zsize_tag b;
            item_extent(const_cast<zitem*>(it), &b);
            cuts.push_back({it, b});
        }
    // Sorted by the left side, so the search below can stop at the first cut that begins to the
    // right of the fold line's box.
    std::sort(cuts.begin(), cuts.end(), [](const zcut& a, const zcut& b) { return a.box.xmin < b.box.xmin; });
    // Ends of lines by cells of 0.01: an end that meets another line's end
    // is joined and stays where it is.
    constexpr float CELL = 0.01f;
    auto cell_of = [](zcoord_tag q) {
        return std::make_pair(static_cast<long long>(std::floor(q.x / CELL)),
                              static_cast<long long>(std::floor(q.y / CELL)));
    };
    // Holds the ends as they were before any line is changed, so the order of the fold lines does
    // not decide what counts as joined.
    std::map<std::pair<long long, long long>, std::vector<std::pair<zcoord_tag, const zitem*>>> ends;
    for (const zitem* it = items; it; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        for (zcoord_tag q : {item_start_point_val(it), item_end_point_val(it)})
            ends[cell_of(q)].push_back({q, it});
    }
    auto joined = [&](zcoord_tag q, const zitem* self) {
        auto c = cell_of(q);
        // An end within 0.005 can lie in the next cell but not further, as a cell is 0.01 wide;
        // the nine cells around the point are therefore enough.
        for (long long dx = -1; dx <= 1; dx++)
            for (long long dy = -1; dy <= 1; dy++) {
                auto f = ends.find({c.first + dx, c.second + dy});
                if (f == ends.end())
                    continue;
                for (const auto& e : f->second)
                    if (e.second != self && point_dist(e.first.x, e.first.y, q.x, q.y) <= TINY)
                        return true;
            }
        return false;
    };
    int changed = 0;
    zitem* ray = nullptr;
    item_new(&ray, TLINE);
    for (zitem* r = items; r; r = r->link) {
        if (r->kind != TLINE || !ruletype_is_fold_item(doc, r))
            continue;
        zgeomline_tag& g = item_as_line(r)->seg;
        float len = g.length;
        // Curved segments are skipped, and so are lines too short to give a usable direction,
        // since the length is divided by below.
        if (g.radius > 0 || len <= TINY)
            continue;
        const bool free_start = !joined(g.start, r), free_end = !joined(g.end, r);
        if (!free_start && !free_end)
            continue;
        zcoord_tag dir{(g.end.x - g.start.x) / len, (g.end.y - g.start.y) / len};
        // The line lengthened by t at both ends.
        zcoord_tag a{g.start.x - t * dir.x, g.start.y - t * dir.y};
        zcoord_tag b{g.end.x + t * dir.x, g.end.y + t * dir.y};
        seg_set_line(&item_as_line(ray)->seg, &a, &b);
        zsize_tag box;
        item_extent(ray, &box);
        // Start values far outside the default reach stand for no crossing. lo and hi are measured
        // along the fold line from its start, so its own ends are 0 and len.
        float lo = -100.0f, hi = len + 100.0f;
        for (const zcut& c : cuts) {
            if (c.box.xmin > box.xmax + TINY)
                break;
            if (c.box.xmax < box.xmin - TINY || c.box.ymin > box.ymax + TINY || c.box.ymax < box.ymin - TINY ||
                c.item == r)
                continue;
            int16_t n = 0;
            zisectresult x[isect_result_max];
            item_intersect(c.item, ray, &n, x);
            for (int i = 0; i < n; i++) {
                // The crossing is projected onto the fold's direction. For a fold from x = 1 to x
                // = 99 with cuts at x = 0 and x = 100 the values are -1 and 99. They become lo and
                // hi, both lie within 1.5925 of the ends, and the line then runs from 0 to 100.
                float p = (x[i].x - g.start.x) * dir.x + (x[i].y - g.start.y) * dir.y;
                // Of the crossings at or before the start the one closest to the line wins. A
                // crossing at 0.03 also counts, so a fold that sticks out a little past its cut is
                // trimmed back.
                if (p < FOLD_END_SLACK && p > lo)
                    lo = p;
                if (p > len - FOLD_END_SLACK && p < hi)
                    hi = p;
            }
        }
        bool at_start = free_start && lo >= -t, at_end = free_end && hi <= len + t;
        // A line that would end up no longer than 1 between two crossings is left as it was.
        if ((!at_start && !at_end) || (at_start && at_end && hi <= lo + 1.0f))
            continue;
        // An end that is joined or has no cut within reach keeps its old place.
        float s0 = at_start ? lo : 0.0f, s1 = at_end ? hi : len;
        // Ends that already sit on their crossing are not rewritten and do not count as changed.
        if (std::fabs(s0) <= 1e-4f && std::fabs(s1 - len) <= 1e-4f)
            continue;
        if (s1 - s0 < len - 0.5f)
            continue;
        // Both new ends are worked out from the old start before the segment is set, because g
        // refers to the item's own data.
        zcoord_tag ns{g.start.x + s0 * dir.x, g.start.y + s0 * dir.y};
        zcoord_tag ne{g.start.x + s1 * dir.x, g.start.y + s1 * dir.y};
        seg_set_line(&g, &ns, &ne);
        changed++;
    }
    item_free(&ray);
    return changed;
}

// Overwrites the entries without freeing anything, so a set that still owns chains has to go
// through panelset_free first. The same holds for sets passed to panels_find and
// panels_from_selection.
void panelset_init(zpanelset* set)
{
    set->count = 0;
    set->main_index = -1;
    for (zpanel& p : set->panels)
        p = zpanel{nullptr, 0, -1, 0.0f, nullptr};
}

// The count goes back to 0, so a second call does nothing and the set can be filled again.
void panelset_free(zpanelset* set)
{
    for (int i = 0; i < set->count; i++) {
        itemlist_free(&set->panels[i].chain);
        itemlist_free(&set->panels[i].base);
    }
    set->count = 0;
    set->main_index = -1;
}

// Returns the number of panels in out, or 0 with a message set when something failed. With
// panel_use a group yields one united panel with kind, side, angle and base; without it a group
// yields the overlaps of its base path with each moved path.
int panels_find(zdoc_tag* doc, bool panel_use, zpanelset* out, bool varnish)
{
    panelset_init(out);
    if (!doc || !doc->root)
        return 0;
    // Coordinates from the command are multiplied by this; a unit of 0 or less counts as 1.
    float unit = doc->unit > 0 ? doc->unit : 1.0f;
    std::vector<zcoord_tag> points;
    std::vector<int> numbers;
    zvalues pos(KW_NONE);
    if (pos.count / 2 > PANELS_MAX) {
        msgcode_set("UILSPA");
        return 0;
    }
    zvalues ln(K_LN);
    // Values are taken in pairs, so a single left-over value at the end is ignored.
    while (pos.next + 1 < pos.count) {
        float x = pos.get() * unit;
        float y = pos.get() * unit;
        points.push_back({x, y});
        numbers.push_back(opt_given(K_LN) ? static_cast<int>(ln.get()) : 0);
    }
    zpaths paths;
    if (!paths_around_points(doc, points, numbers, varnish, &paths))
        return 0;
    int n = static_cast<int>(paths.paths.size());

    float cal = 0;
    var_get_real(doc, "CAL", &cal);
    msgcode_clear();
    // The width below which a combination counts as empty: with CAL 0.5 and unit 1 it is 2 * 0.5 +
    // 2 = 3.
    float thin = 2.0f * cal * unit + 2.0f;

    // Four cursors that advance side by side. An operation takes one value from LOOP, four from
    // POSITION and one from ROTATE, so reading one too many or too few shifts everything after it.
    zvalues loop(K_LOOP), xy(K_POSITION), rot(K_ROTATE), ori(K_ORIENT);
    auto index_ok = [&](float v, int* q) {
        *q = static_cast<int>(v);
        if (*q < 0 || *q >= n) {
            msgcode_set("UIDINV");
            return false;
        }
        return true;
    };
    int main_path = -1;
    // With panel_use the first LOOP value is the main path and not part of a group. A negative
    // value matches no path, so main_index stays -1.
    if (panel_use && loop.more())
        main_path = static_cast<int>(loop.get());
    // Without panel_use a negative first value means there are no groups at all.
    if (!panel_use && loop.more() && optval(loop.first) < 0)
        loop.next = loop.count;
    while (loop.more() && msgcode_ok()) {
        int q = 0;
        if (!index_ok(loop.get(), &q))
            break;
        int16_t kind = 1;
        bool flag = false;
        if (panel_use) {
            kind = static_cast<int16_t>(loop.get());
            flag = loop.get() != 0.0f;
        }
        int ops = static_cast<int>(loop.get());
        float angle = 0;
        int16_t side = -1;
        if (panel_use && ori.more()) {
            angle = ori.get() * OPT_DEG_TO_RAD;
            side = static_cast<int16_t>(ori.get());
        }
        zitem* panel = itemlist_copy(paths.paths[q]);
        std::vector<zitem*> pieces;
        for (int k = 0; k < ops && msgcode_ok(); k++) {
            int o = 0;
            if (!index_ok(loop.get(), &o))
                break;
            // Reference point first, then target. Values in braces are evaluated from left to
            // right, so x is read before y.
            zcoord_tag ref{xy.get() * unit, xy.get() * unit};
            zcoord_tag target{xy.get() * unit, xy.get() * unit};
            float a = rot.get() * OPT_DEG_TO_RAD;
            zitem* moved = path_moved(paths.paths[o], a, ref, target);
            // The overlap is always taken with the untouched base path, and with a copy of the
            // moved path, since the union below uses up the original.
            if (!panel_use)
                pieces.push_back(combine_largest(paths.paths[q], itemlist_copy(moved), REGION_AND));
            zitem* next = nullptr;
            // Once a union has come out empty the panel stays null, but the remaining operations
            // are still read so that the cursors keep their places.
            if (panel && k == 0 && flag)
                next = special_union(panel, moved);
            else if (panel)
                next = combine_largest(panel, moved, REGION_OR);
            else
                itemlist_free(&moved);
            itemlist_free(&panel);
            panel = next;
        }
        if (!msgcode_ok()) {
            itemlist_free(&panel);
            for (zitem*& p : pieces)
                itemlist_free(&p);
            break;
        }
        // Only combinations are tested; a group without operations keeps its path however narrow
        // it is. An empty combination counts as too thin.
        bool thin_panel = ops > 0 && too_thin(panel, thin);
        if (panel_use) {
            if (thin_panel) {
                itemlist_free(&panel);
            } else if (kind == 4 && ops > 0) {
                // Kind 4 is united with its base path once more, and keeps its old shape if that
                // gives nothing. The panel cannot be null here, as that case was taken as too
                // thin.
                zitem* u = combine_largest(paths.paths[q], itemlist_copy(panel), REGION_OR);
                if (u) {
                    itemlist_free(&panel);
                    panel = u;
                }
            }
            // The index is taken before the panel is added, when the count still equals the place
            // it will get.
            if (q == main_path)
                out->main_index = out->count;
            // An empty panel is still recorded, with kind 0 and its base, so the panels keep the
            // order and number of the groups.
            panel_add(out, panel, panel ? kind : 0, side, angle, itemlist_copy(paths.paths[q]));
        } else {
            itemlist_free(&panel);
            // The united panel served only for the thinness test. Without a usable combination the
            // base path itself becomes the panel, and the pieces are dropped.
            if (ops == 0 || thin_panel) {
                for (zitem*& p : pieces)
                    itemlist_free(&p);
                panel_add(out, itemlist_copy(paths.paths[q]), 1, -1, 0, nullptr);
            } else {
                // Each piece goes to the set or is freed; after the set has overflowed the rest
                // are freed here.
                for (zitem* p : pieces)
                    if (p && msgcode_ok())
                        panel_add(out, p, 1, -1, 0, nullptr);
                    else
                        itemlist_free(&p);
            }
        }
    }
    // Points numbered 1 or more get a panel of their own after the groups, whether or not a group
    // used their path.
    for (int i = 0; i < n && msgcode_ok(); i++)
        if (numbers[i] >= 1)
            panel_add(out, itemlist_copy(paths.paths[i]), 1, -1, 0, itemlist_copy(paths.paths[i]));
    if (!msgcode_ok()) {
        panelset_free(out);
        return 0;
    }
    return out->count;
}

// Returns the lines and curves of the selection as a list the caller frees. Sections and null
// items are passed over silently; any other kind sets foreign, but the scan goes on, so the caller
// decides what that means.
zitem* selection_line_items(const zitemref* base, zrefset* set, bool* foreign)
{
    *foreign = false;
    zitem* out = nullptr;
    zitem* tail = nullptr;
    // The scan gets its own copy of the reference, as base is const.
    zitemref ref = *base;
    zseldata f;
    filter_init(&f);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, set, 1, identity, nullptr, 3, &s);
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        it->link = nullptr;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        if (it->kind != TSECTION && it->kind != TNULL)
            *foreign = true;
        item_free(&it);
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
    return out;
}

// Each closed chain among the selected lines becomes a panel of kind 1, with a copy of itself as
// base. A selection with any foreign item is refused with UIDINV and gives no panels.
int panels_from_selection(zdoc_tag* doc, const zitemref* base, zrefset* set, zpanelset* out)
{
    panelset_init(out);
    if (!doc || !set)
        return 0;
    bool foreign = false;
    zitem* lines = selection_line_items(base, set, &foreign);
    if (foreign && msgcode_ok())
        msgcode_set("UIDINV");
    if (!msgcode_ok()) {
        itemlist_free(&lines);
        return 0;
    }
    itemlist_beziers_to_arcs(doc, &lines);
    for (zitem* it = lines; it; it = it->link) {
        // All lines get the same type and pointage before they are chained, so the panels carry
        // nothing of the original line types.
        it->type = 1;
        it->pointage = 0;
    }
    zcontour* chains = chain_follow(doc, lines, 0, 0.0f, TINY);
    for (zcontour* c = chains; c && msgcode_ok(); c = c->next) {
        zitem* ch = c->items;
        if (!ch)
            continue;
        zcoord_tag s = item_start_point_val(ch), e = item_end_point_val(chain_last(ch));
        // Chains whose ends are more than 0.005 apart are open; they make no panel and are freed
        // with the contours.
        if (std::fabs(s.x - e.x) > TINY || std::fabs(s.y - e.y) > TINY)
            continue;
        // The chain now belongs to the panel set, so it is taken out of the contour before
        // contourlist_free runs.
        c->items = nullptr;
        panel_add(out, ch, 1, -1, 0.0f, itemlist_copy(ch));
    }
    contourlist_free(&chains);
    if (!msgcode_ok()) {
        panelset_free(out);
        return 0;
    }
    return out->count;
}

void panel_ray_text(const char* path, int16_t line, float param, char* out, int cap)
{
    auto trim = [](char* s, size_t keep) {
        size_t n = std::strlen(s);
        // Without a decimal point the zeros belong to the number itself and must stay.
        if (!std::strchr(s, '.'))
            return;
        while (n > keep && s[n - 1] == '0')
            s[--n] = 0;
        // A whole number loses its point as well: "10.00" becomes "10." and then "10".
        if (n > 0 && s[n - 1] == '.')
            s[--n] = 0;
    };
    char l[32], t[32];
    std::snprintf(l, sizeof l, "%4.2f", line / 100.0);
    trim(l, 1);
    std::snprintf(t, sizeof t, "%7.5f", param);
    trim(t, 1);
    const char* sl = l;
    while (*sl == ' ')
        sl++;
    const char* st = t;
    while (*st == ' ')
        st++;
    std::snprintf(out, cap, "DIV((%s,%s),%s)", path, sl, st);
}

// Returns true when a path around p was found; text then names the edge the ray crosses. text and
// path are reset at the start, while cross is written only on success. A path handed back belongs
// to the caller.
bool panel_ray_reference(zdoc_tag* doc, zcoord_tag p, bool back, char* text, int cap, zcoord_tag* cross,
                         zitem** path, const zrayrefargs& opts)
{
    if (text && cap > 0)
        text[0] = 0;
    if (path)
        *path = nullptr;
    if (!doc || !doc->root)
        return false;
    // A crossing has to lie beyond x0 by more than this. With back set, the limit moves 0.005 to
    // the left, so an edge that p lies on can count too.
    float e = back ? -TINY : TINY;
    // The design's lines (with the varnish lines in mode 2), limited to the
    // given filter's section orders and to those the print item prints on;
    // or the outline tree given.
    zseldata f;
    filter_init(&f);
    zitemtree* tree = opts.outline;
    if (!tree) {
        const bool v = opts.filter_mode == 2;
        filter_from_texts(v ? VARNISH_CLASSES : PANEL_CLASSES, v ? VARNISH_TYPES : PANEL_TYPES, &f);
        if (opts.filter)
            filter_copy_criterion(opts.filter, CK_LINES, &f);
        if (opts.print_item > 0) {
            zseldata orders;
            filter_init(&orders);
            printitem_overlay_filter(doc, opts.print_item, &orders);
            filter_copy_criterion(&orders, CK_LINES, &f);
            filter_reset(&orders);
        }
        zitemref ref{};
        itemref_init(doc, doc->root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, &f, nullptr, 1, identity, nullptr, 0, &s);
        if (s)
            scan_collect_tree(0, &s, &tree, nullptr);
        if (!tree) {
            filter_reset(&f);
            msgcode_clear();
            return false;
        }
    }
    // A given outline is scanned with the filter as initialised, otherwise the document is scanned
    // with the filter set up above. Paths are followed in tree in both cases.
    zitemtree* const scan_root = opts.outline ? opts.outline : doc->root;
    float x0 = p.x;
    bool inside = false;
    bool found_any = false;
    bool prev_clockwise = false;
    zcoord_tag prev_cross{};
    for (int pass = 0; pass < RAY_PASSES_MAX; pass++) {
        // The first crossing beyond x0 + e, with the edge and where it lies.
        zitemref ref{};
        itemref_init(doc, scan_root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, &f, nullptr, 1, identity, nullptr, 0, &s);
        zitem* it = nullptr;
        zitem* ray = nullptr;
        item_new(&ray, TLINE);
        bool hit = false;
        zcoord_tag best{};
        float best_t = 0;
        char best_path[ITEMREF_PATH_MAX];
        int best_len = 0;
        int16_t best_line = 0;
        while (s && proc_scan_next(&s, &it)) {
            if (!it)
                continue;
            if (it->kind == TLINE || it->kind == TBEZIER) {
                zsize_tag b;
                item_extent(it, &b);
                // Cheap test by box: the item must touch the height of p and reach past the
                // starting x before it is intersected.
                if (b.ymin <= p.y + TINY && b.ymax >= p.y - TINY && b.xmax >= x0 + e) {
                    // The ray is made just wider than the item's box, so crossings left of x0 turn
                    // up as well and are sorted out below.
                    horizontal_set(ray, b.xmin - 1.0f, b.xmax + 1.0f, p.y);
                    int16_t n = 0;
                    zisectresult r[isect_result_max];
                    item_intersect(it, ray, &n, r);
                    for (int i = 0; i < n; i++) {
                        if (r[i].x > x0 + e && (!hit || r[i].x < best.x)) {
                            hit = true;
                            best = {r[i].x, r[i].y};
                            best_t = r[i].ta;
                            best_len = 0;
                            // The path has to be taken while the scan still stands on this item,
                            // as its position moves on with the next one.
                            itemref_path(&s->pos, best_path, &best_len, ITEMREF_PATH_MAX);
                            best_line = it->line;
                        }
                    }
                }
            }
            item_free(&it);
        }
        if (s)
            scan_end(&s);
        item_free(&ray);
        if (!hit)
            break;
        found_any = true;
        // Follows the path that begins at the crossing; finding none is no error and only sends
        // the walk onwards.
        zitem* pth = path_follow_retry(doc, tree, best, nullptr);
        msgcode_clear();
        bool encloses = false;
        if (pth) {
            double a = path_signed_area(pth);
            float len = itemlist_length(pth);
            // Only a path with positive area that is more than a sliver can enclose the point.
            encloses = a > 0 && std::fabs(a) > TINY * len;
            if (encloses && prev_clockwise) {
                // The previous crossing must lie off the new path.
                encloses = itemlist_min_dist(&prev_cross, pth) > TINY;
            }
            // The first pass accepts the path on its area alone; later passes have moved away from
            // p, so the location of p has to be checked.
            if (encloses && pass > 0) {
                zitemtree* t = nullptr;
                section_build(doc, itemlist_copy(pth), 0, &t);
                encloses = t && itemtree_locate_point_tol(&p, t, TINY) == 1;
                itemtree_free(&t);
            }
            // Set after the tests above, which need the value of the previous pass; the same goes
            // for prev_cross.
            prev_clockwise = a < 0 && std::fabs(a) > TINY * len;
        }
        prev_cross = best;
        if (encloses) {
            if (text && cap > 0) {
                // The terminator is written here, at the last byte of the buffer if the path
                // filled it.
                best_path[best_len < ITEMREF_PATH_MAX ? best_len : ITEMREF_PATH_MAX - 1] = 0;
                panel_ray_text(best_path, best_line, best_t, text, cap);
            }
            if (cross)
                *cross = best;
            if (path)
                *path = pth;
            else
                itemlist_free(&pth);
            inside = true;
            break;
        }
        // On from the rightmost crossing of this path with the ray.
        float right = best.x;
        for (const zitem* q = pth; q; q = q->link) {
            zitem* r2 = nullptr;
            item_new(&r2, TLINE);
            horizontal_set(r2, p.x - 1.0f, p.x + 1e5f, p.y);
            int16_t n = 0;
            zisectresult r[isect_result_max];
            item_intersect(q, r2, &n, r);
            for (int i = 0; i < n; i++)
                right = std::fmax(right, r[i].x);
            item_free(&r2);
        }
        itemlist_free(&pth);
        x0 = right;
    }
    (void)found_any;
    filter_reset(&f);
    // A tree passed in by the caller is left alone; only one collected here is freed.
    if (tree != opts.outline)
        itemtree_free(&tree);
    return inside;
}
