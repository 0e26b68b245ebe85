// Bleed lines. The outline of the one-up (or, failing that, the loops of the
// design's cut lines) loses the regions of the panels that are not to be
// bled and is grown outward by the bleed distance; the grown chain is what
// the BLEED command inserts and what the export hands to the host.

#include "kernel/commands/bleed.h"
#include "kernel/commands/edit_common.h"
#include "kernel/commands/offset_by_type.h"
#include "kernel/commands/panels.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/outer_outline.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/fold_gaps.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/section_region.h"
#include "kernel/draw/loop_cmds.h"
#include "kernel/draw/panel_at_point.h"
#include "kernel/fold3d/printitem_filter.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_outline.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

using namespace kwno;

namespace {

constexpr float CUT_GAP = 0.015f;
constexpr float CUT_JOIN_LIMIT = 0.3f;
constexpr float TANGENT_JOIN = 0.006f;
constexpr int CUT_JOINS_MAX = 6;
constexpr float TINY = 0.005f;
constexpr int16_t TYPE_GRAPHIC_LINE = 14;
constexpr int16_t TYPE_KEPT = 99;
constexpr int16_t TYPE_BLEED = 11;
constexpr int16_t TYPE_BLEED_OVERLAY = 212;
constexpr int16_t TYPE_VARNISH = 85;
constexpr int16_t TYPE_VARNISH_OVERLAY = 213;
constexpr int16_t OVERLAY_CLASS_PRINT = 16;

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

float box_measure(const zsize_tag& b)
{
    return (b.xmax - b.xmin) + (b.ymax - b.ymin);
}

zsize_tag chain_box(zitem* chain)
{
    zsize_tag box;
    extent_init(&box);
    for (zitem* it = chain; it; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &box);
    }
    return box;
}

// Clears the flag bytes of a printing line. On a line the second one is its
// bridge re-layout kind, which says how the attached pattern reads: the
// pattern goes with it, or the line would keep bridges it does not show, and
// the workspace file (which stores the pattern with its own kind) would give
// them back on the next open.
void print_line_flags_clear(zitem* it)
{
    it->subtype = 0;
    it->flags2 = 0;
    if (it->kind == TLINE && item_as_line(it)->bridges) {
        bridge_pattern_unref(item_as_line(it)->bridges);
        item_as_line(it)->bridges = nullptr;
    }
}

void graphic_types(zitem* chain)
{
    for (zitem* it = chain; it; it = it->link) {
        if (it->type != TYPE_KEPT)
            it->type = TYPE_GRAPHIC_LINE;
        print_line_flags_clear(it);
    }
}

bool is_varnish_type(int16_t t)
{
    return t == TYPE_VARNISH || t == TYPE_VARNISH_OVERLAY;
}

// The filter of the design's lines: the standard one, with four offsets
// also the varnish lines, limited to the given filter's section orders.
void bleed_filter(const zbleedargs& a, zseldata* f)
{
    filter_init(f);
    if (a.varnish)
        filter_from_texts("0..2,10,14,15,18,1000..", "1..9,13,15,16,85,213,223..224,251..256", f);
    else
        filter_from_texts("0..2,1000..", "1..9,13,15,16,223..224,251..256", f);
    if (a.filter)
        filter_copy_criterion(a.filter, CK_LINES, f);
}

bool varnish_panel(const zitem* path)
{
    if (!path || !is_varnish_type(path->type))
        return false;
    for (const zitem* it = path; it; it = it->link)
        if (!is_varnish_type(it->type))
            return false;
    return true;
}

// The region of the list's loops less the chain's region.
zitem* region_less(zdoc_tag* doc, zitem* region, zitem* chain)
{
    zitemtree* target = nullptr;
    section_build(doc, region, 0, &target);
    zitemtree* src = nullptr;
    section_build(doc, chain, 0, &src);
    section_region_subtract(zsectregionargs{TINY, src, target});
    zitem* out = target && msgcode_ok() ? section_curve_list(target) : nullptr;
    itemtree_free(&target);
    return out;
}

float nearest_on(const zitem* chain, zcoord_tag p, const zitem** item, float* fraction)
{
    float best = 1e30f;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d < best) {
            best = d;
            if (item) {
                *item = it;
                float len = item_length(it);
                *fraction = len > 0 ? along / len : 0.0f;
            }
        }
    }
    return best;
}

// True when the start and middle point of every item of v lie inside the
// region of the bleed lines.
bool inside_bleed(zdoc_tag* doc, const zitem* bleed, const zitem* v)
{
    zitemtree* t = nullptr;
    section_build(doc, itemlist_copy(bleed), 0, &t);
    bool inside = t != nullptr;
    for (const zitem* it = v; it && inside; it = it->link) {
        zcoord_tag s = item_start_point_val(it), m{};
        item_mid_point(it, &m);
        inside = itemtree_locate_point_tol(&s, t, TINY) == 1 && itemtree_locate_point_tol(&m, t, TINY) == 1;
    }
    itemtree_free(&t);
    return inside;
}

// The varnish panel run out to the bleed line: its items within j of the
// line (one run of them) give way to the stretch of the line beside them
// and two connectors. Null when no item lies within j.
zitem* varnish_to_bleed(const zitem* v, const zitem* bleed, float j)
{
    std::vector<const zitem*> items;
    for (const zitem* it = v; it; it = it->link)
        items.push_back(it);
    size_t n = items.size();
    std::vector<bool> near(n);
    bool any = false, all = true;
    for (size_t i = 0; i < n; i++) {
        zcoord_tag m{};
        item_mid_point(items[i], &m);
        near[i] = nearest_on(bleed, m, nullptr, nullptr) <= j;
        any = any || near[i];
        all = all && near[i];
    }
    if (!any || all)
        return nullptr;
    // The run: starts after a far item, ends before the next far item.
    size_t first = 0;
    while (!(near[first] && !near[(first + n - 1) % n]))
        first++;
    size_t last = first;
    while (near[(last + 1) % n])
        last = (last + 1) % n;
    zcoord_tag ps = item_start_point_val(items[first]), pe = item_end_point_val(items[last]);
    zcoord_tag qs{}, qe{};
    zitem* b = itemlist_copy(bleed);
    zitem* hit = nullptr;
    float f = 0;
    zcoord_tag foot{};
    {
        const zitem* it = nullptr;
        nearest_on(b, ps, &it, &f);
        float along = 0, d = 0;
        item_nearest_point(&ps, it, &foot, &along, &d);
        qs = foot;
    }
    chain_restart_at_point(&qs, &b);
    {
        const zitem* it = nullptr;
        nearest_on(b, pe, &it, &f);
        float along = 0, d = 0;
        item_nearest_point(&pe, it, &foot, &along, &d);
        qe = foot;
        hit = const_cast<zitem*>(it);
    }
    zitem* piece = nullptr;
    zitem* rest = nullptr;
    chain_split_at_item_point(b, &qe, hit, f, &piece, &rest);
    itemlist_free(&b);
    itemlist_free(&rest);
    // Rest of v from the run's end round to its start, out along the line.
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (size_t k = (last + 1) % n; k != first; k = (k + 1) % n)
        itemlist_append_tail(item_copy(items[k]), &out, &tail);
    itemlist_append_tail(item_new_line_typed(&ps, &qs, TYPE_VARNISH, 0), &out, &tail);
    itemlist_join_tail(piece, &out, &tail);
    itemlist_append_tail(item_new_line_typed(&qe, &pe, TYPE_VARNISH, 0), &out, &tail);
    itemlist_drop_short(&out, nullptr, TINY);
    return out;
}

// Varnish panels inside the bleed and near its line are merged into it,
// those reaching out of it are cut out of it, the others stay as loops.
zitem* bleed_varnish_join(zdoc_tag* doc, zitem* bleed, std::vector<zitem*>& varnish, float j)
{
    std::vector<zitem*> kept;
    for (zitem*& v : varnish) {
        if (!msgcode_ok())
            break;
        bool inside = inside_bleed(doc, bleed, v);
        zitem* cut = v;
        zitem* merged = inside ? varnish_to_bleed(v, bleed, j) : nullptr;
        if (inside && !merged) {
            kept.push_back(v);
            v = nullptr;
            continue;
        }
        if (merged) {
            itemlist_free(&v);
            cut = merged;
        }
        v = nullptr;
        zitem* next = region_less(doc, bleed, cut);
        bleed = next;
    }
    for (zitem*& v : varnish)
        itemlist_free(&v);
    zitem* tail = nullptr;
    itemlist_tail(bleed, &tail);
    for (zitem* v : kept)
        itemlist_join_tail(v, &bleed, &tail);
    return bleed;
}

// Panel edges that keep their kind for the offsets by type: no bridges,
// user rule types by their base type (cut when undefined), all marked.
void marked_types(zdoc_tag* doc, zitem* chain)
{
    for (zitem* it = chain; it; it = it->link) {
        if (it->kind == TLINE && item_as_line(it)->bridges) {
            bridge_pattern_unref(item_as_line(it)->bridges);
            item_as_line(it)->bridges = nullptr;
        }
        if (it->type >= 41 && it->type <= 79) {
            zruletype* rt = rule_type_find(doc, it->type);
            it->type = rt && rt->gentp > 0 && rt->gentp < 41 ? rt->gentp : 1;
        }
        it->pointage = 1;
    }
}

// The outline rebuilt from the cut lines: followed into chains, the nearest
// open ends below 0.3 joined (six times at most), and the largest loop of
// them at a gap of 0.015.
zitem* outline_from_cuts(zdoc_tag* doc, const zseldata* f)
{
    zitem* all = design_outline_items(doc, f);
    if (!msgcode_ok()) {
        itemlist_free(&all);
        return nullptr;
    }
    // User types by their base types; the cut lines stay.
    zitem* items = nullptr;
    zitem* last = nullptr;
    while (all) {
        zitem* it = all;
        all = it->link;
        it->link = nullptr;
        if (it->type >= 41 && it->type <= 79) {
            zruletype* rt = rule_type_find(doc, it->type);
            it->type = rt ? rt->gentp : 0;
        }
        if (it->type == 1)
            itemlist_append_tail(it, &items, &last);
        else
            item_free(&it);
    }
    itemlist_drop_short(&items, nullptr, TINY);
    if (!items)
        return nullptr;
    zcontour* chains = chain_follow(doc, items, CHAIN_SAME_ATTRS, 0.0f, TINY);
    int joins = 0;
    while (joins < CUT_JOINS_MAX && contours_join_nearest(CUT_JOIN_LIMIT, &chains))
        joins++;
    zitem* joined = contourlist_join_chains(&chains);
    zitemtree* tree = joined ? section_build_from_1(doc, joined) : nullptr;
    if (!tree || !msgcode_ok()) {
        itemtree_free(&tree);
        return nullptr;
    }
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(7, CUT_GAP, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    itemtree_free(&tree);
    looplist_keep_closed(&loops);
    return looplist_take_largest(&loops);
}

// The outer outline of the design's lines (varnish left out), tangent
// neighbours joined and double lines removed; null unless it closes and
// encloses at least 0.03 times its length.
zitem* outline_of_geometry(zdoc_tag* doc, const zseldata* f, bool drop_varnish)
{
    zitem* items = design_outline_items(doc, f);
    if (drop_varnish) {
        zitem* kept = nullptr;
        zitem* last = nullptr;
        while (items) {
            zitem* it = items;
            items = it->link;
            it->link = nullptr;
            if (is_varnish_type(it->type))
                item_free(&it);
            else
                itemlist_append_tail(it, &kept, &last);
        }
        items = kept;
    }
    if (!items)
        return nullptr;
    chain_join_tangent(items, TANGENT_JOIN, false);
    zitemtree* t = section_build_from_1(doc, items);
    if (!t)
        return nullptr;
    itemtree_remove_doubles(t, t, CUT_GAP);
    zitemref ref{};
    itemref_init(doc, t, &ref);
    zitem* out = itemref_outer_outline(&ref, nullptr, CUT_GAP);
    msgcode_clear();
    if (!out) {
        // A point inside the lines and the outline around it.
        zcoord_tag inner{};
        itemtree_interior_point(t, &inner);
        msgcode_clear();
        out = outline_around_point(doc, t, inner);
    }
    itemtree_free(&t);
    if (!out)
        return nullptr;
    zcoord_tag s{}, e{};
    chain_end_points(out, &s, &e);
    float len = itemlist_length(out);
    if (std::fabs(s.x - e.x) > TINY || std::fabs(s.y - e.y) > TINY ||
        std::fabs(path_signed_area(out)) < 0.03 * len) {
        itemlist_free(&out);
        return nullptr;
    }
    return out;
}

// The outline of the design: the one-up outline when it spans the design,
// else the loops of its cut lines; null when neither gives one.
zitem* bleed_outline(zdoc_tag* doc, const zbleedargs& a, const zseldata* f)
{
    const float param = a.outline_param;
    zitemtree* all = design_items_tree(doc, false);
    float n = all ? box_measure(all->extent) : 0.0f;
    itemtree_free(&all);
    zitem* outline = nullptr;
    oneup_outline_get(doc, param, &outline);
    msgcode_clear();
    float m = outline ? box_measure(chain_box(outline)) : 0.0f;
    if (outline && n * 0.99f - TINY <= m)
        return outline;
    zitem* cuts = outline_from_cuts(doc, f);
    if (!msgcode_ok()) {
        itemlist_free(&cuts);
        itemlist_free(&outline);
        return nullptr;
    }
    float p = cuts ? box_measure(chain_box(cuts)) : 0.0f;
    if (cuts && p > 1.01f * m + TINY) {
        itemlist_free(&outline);
        outline = cuts;
        m = p;
    } else {
        itemlist_free(&cuts);
    }
    if (outline && 0.5f * n <= m)
        return outline;
    // Too small or none: the outer outline of all the design's lines, the
    // longer of it and what was set aside.
    zitem* third = outline_of_geometry(doc, f, a.chain_count > 0 || !a.varnish);
    if (!third || (outline && itemlist_length(outline) >= itemlist_length(third))) {
        itemlist_free(&third);
        return outline;
    }
    itemlist_free(&outline);
    return third;
}

// Neighbouring items that do not meet within 0.005, the last to the first
// included.
int chain_gaps(const zitem* chain)
{
    int gaps = 0;
    for (const zitem* it = chain; it; it = it->link) {
        const zitem* next = it->link ? it->link : chain;
        zcoord_tag e = item_end_point_val(it);
        zcoord_tag s = item_start_point_val(next);
        if (std::fabs(e.x - s.x) > TINY || std::fabs(e.y - s.y) > TINY)
            gaps++;
    }
    return gaps;
}

zitem* offset_twice(const zitem* r, float a, float b)
{
    zitem* first = chain_offset(a, OFFSET_CORNER_EXTEND, true, r);
    if (!first)
        return nullptr;
    zitem* second = chain_offset(b, OFFSET_CORNER_EXTEND, true, first);
    itemlist_free(&first);
    return second;
}

// Grows one closed chain outward by d, first as an offset inward by 0.3 d
// and back out by 1.3 d (which clears slivers), then by the fallbacks.
zitem* grow_chain(const zitem* r, float d)
{
    float len = itemlist_length(r);
    zitem* r1 = chain_offset(-0.3f * d, OFFSET_CORNER_EXTEND, true, r);
    zitem* grown = nullptr;
    if (r1) {
        int g1 = chain_gaps(r1);
        grown = chain_offset(1.3f * d, OFFSET_CORNER_EXTEND, true, r1);
        if (grown && itemlist_length(grown) < 0.5f * len) {
            itemlist_free(&grown);
        } else if (grown && chain_gaps(grown) > g1) {
            itemlist_free(&grown);
            grown = offset_twice(r1, 1.4f * d, -0.1f * d);
            if (grown && (itemlist_length(grown) < 0.5f * len || chain_gaps(grown) > g1))
                itemlist_free(&grown);
        }
        itemlist_free(&r1);
    }
    if (!grown) {
        grown = offset_twice(r, 0.3f * d, 0.7f * d);
        if (grown && itemlist_length(grown) < 0.5f * len)
            itemlist_free(&grown);
    }
    if (!grown)
        grown = offset_twice(r, 2.0f * d, -d);
    return grown;
}

// The region of the chain's loops offset inward by 0.3 d and out by 1.3 d
// (mitred corners); the outline's own edges keep pointage 0.
zitem* grow_regions(zdoc_tag* doc, zitem* chain, float d)
{
    zitemtree* section = nullptr;
    section_build(doc, chain, 0, &section);
    if (!section)
        return nullptr;
    section_offset_regions(-0.3f * d, 0.01f, true, section);
    if (msgcode_ok())
        section_offset_regions(1.3f * d, 0.01f, true, section);
    zitem* out = msgcode_ok() ? section_curve_list(section) : nullptr;
    itemtree_free(&section);
    msgcode_clear();
    for (zitem* it = out; it; it = it->link)
        if (it->type == TYPE_GRAPHIC_LINE)
            it->pointage = 0;
    return out;
}

// The foot of p on the carrier of a straight item.
zcoord_tag carrier_foot(const zitem* it, zcoord_tag p)
{
    zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    return {static_cast<float>(a.x + t * dx), static_cast<float>(a.y + t * dy)};
}

bool is_straight(const zitem* it)
{
    return it->kind == TLINE && item_as_line(const_cast<zitem*>(it))->seg.radius <= 0;
}

void line_set(zitem* it, zcoord_tag a, zcoord_tag b)
{
    seg_set_line(&item_as_line(it)->seg, &a, &b);
}

// Bridges over what the growth lost: a run of the notch line that leaves the
// bleed and comes back onto the same straight edge of it, further along,
// moves that edge out to the run's middle point: the edge becomes the line
// between the feet of that point on its neighbours' carriers, and the
// neighbours run to it.
void bleed_bridge_notches(zdoc_tag* doc, const zitem* notch, zitem** result)
{
    zitem* outside = itemlist_copy(notch);
    items_clip_by_chain_regions(*result, 1, 0, &outside);
    if (!outside || !msgcode_ok()) {
        itemlist_free(&outside);
        return;
    }
    zcontour* runs = chain_follow(doc, outside, 0, 0.0f, TINY);
    zloop* loops = nullptr;
    looplist_from_chain(zchainloopsargs{false, false, true, *result, &loops});
    std::vector<std::vector<zitem*>> rings;
    for (zloop* lp = loops; lp; lp = lp->next) {
        std::vector<zitem*> ring;
        for (zitem* it = lp->items; it; it = it->link)
            ring.push_back(item_copy(it));
        if (!ring.empty())
            rings.push_back(ring);
    }
    looplist_free(&loops);
    for (zcontour* c = runs; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(c->items, &s, &e);
        zcoord_tag m{};
        chain_point_at(c->items, itemlist_length(c->items) / 2, &m);
        for (auto& ring : rings) {
            const size_t n = ring.size();
            if (n < 3)
                continue;
            size_t hit = n;
            float best = TINY, along_s = 0;
            for (size_t i = 0; i < n; i++) {
                zcoord_tag foot{};
                float along = 0, d = 0;
                item_nearest_point(&s, ring[i], &foot, &along, &d);
                if (d <= best) {
                    best = d;
                    hit = i;
                    along_s = along;
                }
            }
            if (hit == n)
                continue;
            size_t near_e = n;
            float best_e = 1e30f, along_e = 0;
            for (size_t i = 0; i < n; i++) {
                zcoord_tag foot{};
                float along = 0, d = 0;
                item_nearest_point(&e, ring[i], &foot, &along, &d);
                if (d < best_e) {
                    best_e = d;
                    near_e = i;
                    along_e = along;
                }
            }
            zitem* prev = ring[(hit + n - 1) % n];
            zitem* next = ring[(hit + 1) % n];
            if (near_e != hit || along_e <= along_s || !is_straight(ring[hit]) || !is_straight(prev) ||
                !is_straight(next))
                break;
            const zcoord_tag x1 = carrier_foot(prev, m), x2 = carrier_foot(next, m);
            line_set(prev, item_start_point_val(prev), x1);
            line_set(ring[hit], x1, x2);
            line_set(next, x2, item_end_point_val(next));
            break;
        }
    }
    contourlist_free(&runs);
    itemlist_free(result);
    zitem* tail = nullptr;
    for (auto& ring : rings)
        for (zitem* it : ring) {
            it->link = nullptr;
            itemlist_append_tail(it, result, &tail);
        }
}

// The grown loops once more, the panels' cut edges to d2 and their other
// edges to d3 while the outline's own edges stay at d1.
void offset_loops_by_type(const zbleedargs& a, zitem** grown)
{
    zloop* loops = nullptr;
    looplist_from_chain(zchainloopsargs{false, false, true, *grown, &loops});
    itemlist_free(grown);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (zloop* lp = loops; lp; lp = lp->next) {
        if (!lp->items)
            continue;
        zitem* c = itemlist_copy(lp->items);
        chain_join_tangent(c, TINY, false);
        chain_offset_by_type(a.d1, a.d2, a.d3, a.d4, &c);
        itemlist_join_tail(c, &out, &tail);
    }
    looplist_free(&loops);
    *grown = out;
}

// The first crossing of the ray to the right of p (up to 1 beyond the
// section's box) with an item more than 0.015 to the right of x0.
bool ray_first_crossing_right(const zitem* items, const zsize_tag& box, zcoord_tag p, float x0, zcoord_tag* hit)
{
    zitem* ray = nullptr;
    item_new(&ray, TLINE);
    const zcoord_tag a = p, b{box.xmax + 1.0f, p.y};
    if (b.x <= a.x) {
        item_free(&ray);
        return false;
    }
    seg_set_line(&item_as_line(ray)->seg, &a, &b);
    bool found = false;
    for (const zitem* it = items; it; it = it->link) {
        zsize_tag e;
        item_extent(const_cast<zitem*>(it), &e);
        if (e.ymin > p.y + TINY || e.ymax < p.y - TINY || e.xmax <= x0 + CUT_GAP)
            continue;
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(it, ray, &n, r);
        for (int i = 0; i < n; i++)
            if (r[i].x > x0 + CUT_GAP && (!found || r[i].x < hit->x)) {
                *hit = {r[i].x, r[i].y};
                found = true;
            }
    }
    item_free(&ray);
    return found;
}

bool path_holds(zdoc_tag* doc, const zitem* path, zcoord_tag p)
{
    zitemtree* t = nullptr;
    section_build(doc, itemlist_copy(path), 0, &t);
    bool in = t && itemtree_locate_point_tol(&p, t, TINY) == LOCATE_INSIDE;
    itemtree_free(&t);
    return in;
}

}  // namespace

zitem* outline_around_point(zdoc_tag* doc, zitemtree* section, zcoord_tag p)
{
    static constexpr float gaps[] = {0.005f, 0.0127f, 0.127f, 0.79375f, 1.5875f, 2.0f, 2.5f, 3.0f};
    constexpr int gap_count = sizeof gaps / sizeof gaps[0];
    constexpr int RAY_STARTS = 3;
    if (!section)
        return nullptr;
    zitem* items = section_curve_list(section);
    zitem* path = nullptr;
    zcoord_tag start{};
    int used = -1;
    float x0 = p.x;
    for (int ray = 0; ray < RAY_STARTS && !path; ray++) {
        if (!ray_first_crossing_right(items, section->extent, p, x0, &start))
            break;
        x0 = start.x;
        for (int g = 0; g < gap_count && !path; g++) {
            zitem* c = path_follow_try(doc, section, start, nullptr, gaps[g]);
            if (c && std::fabs(path_signed_area(c)) > TINY * itemlist_length(c) && path_holds(doc, c, p)) {
                path = c;
                used = g;
            } else {
                itemlist_free(&c);
            }
        }
    }
    itemlist_free(&items);
    msgcode_clear();
    if (!path)
        return nullptr;
    if (gaps[used] < 1.5f) {
        // A larger gap may close a tighter outline round the point.
        const double first = std::fabs(path_signed_area(path));
        for (int g = gap_count - 1; g > used; g--) {
            zitem* c = path_follow_try(doc, section, start, nullptr, gaps[g]);
            if (!c)
                continue;
            double area = std::fabs(path_signed_area(c));
            if (area < 0.98 * first && area > 0.2 * itemlist_length(c) && path_holds(doc, c, p)) {
                itemlist_free(&path);
                path = c;
            } else {
                itemlist_free(&c);
            }
            break;
        }
        msgcode_clear();
    }
    chain_remove_backtracks_marked(&path);
    if (path && path->link)
        chain_join_tangent(path, TINY, true);
    return path;
}

void chain_straighten_tight_arcs(float x, zitem** chain)
{
    chain_remove_backtracks_marked(chain);
    float len = itemlist_length(*chain);
    for (zitem* it = *chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag& g = item_as_line(it)->seg;
        if (g.radius > 0 && g.sweep > 0 && g.radius < x + TINY && g.length < 0.2f * len) {
            zcoord_tag a = g.start, b = g.end;
            seg_set_line(&g, &a, &b);
        }
    }
}

int bleed_build(const zbleedargs& a, zitem** out)
{
    *out = nullptr;
    zdoc_tag* doc = a.doc;
    if (!doc || !doc->root)
        return 0;
    if (a.point_count > BLEED_PANELS_MAX || a.chain_count > BLEED_PANELS_MAX) {
        msgcode_set("UILSPA");
        return 0;
    }
    // The panels left unbled, as closed paths around their points, and the
    // varnish panels held apart.
    std::vector<zitem*> panels;
    std::vector<zitem*> varnish;
    // A varnish panel goes in as its inset; any other gets its line types
    // (chains of the panel finder with their tight arcs straightened first).
    const float u = std::fmax(std::fabs(a.d1), std::fabs(a.d2));
    auto take_panel = [&](zitem* path, bool from_chain) {
        if (a.varnish && varnish_panel(path)) {
            zitem* inset = chain_offset(-a.d4, OFFSET_CORNER_EXTEND, true, path);
            itemlist_free(&path);
            if (inset)
                varnish.push_back(inset);
            return;
        }
        if (from_chain && a.per_type)
            chain_straighten_tight_arcs(u, &path);
        if (a.per_type)
            marked_types(doc, path);
        else
            graphic_types(path);
        panels.push_back(path);
    };
    zseldata filter;
    bleed_filter(a, &filter);
    if (a.point_count > 0) {
        zitemtree* tree = design_outline_tree(doc, &filter, true);
        zitem* items = tree ? section_curve_list(tree) : nullptr;
        for (int i = 0; i < a.point_count && msgcode_ok(); i++) {
            zitem* path = tree ? panel_path_snapped(doc, tree, items, a.points[i]) : nullptr;
            if (!path) {
                if (msgcode_ok())
                    msgcode_set("UINPTH");
                break;
            }
            take_panel(path, false);
        }
        itemlist_free(&items);
        itemtree_free(&tree);
    }
    // Or given as chains by the panel finder.
    for (int i = 0; i < a.chain_count && msgcode_ok(); i++) {
        zitem* path = itemlist_copy(a.chains[i]);
        if (!path)
            continue;
        take_panel(path, true);
    }
    auto free_panels = [&]() {
        for (zitem*& p : panels)
            itemlist_free(&p);
        for (zitem*& p : varnish)
            itemlist_free(&p);
    };
    if (!msgcode_ok()) {
        free_panels();
        filter_reset(&filter);
        return 0;
    }
    zitem* outline = bleed_outline(doc, a, &filter);
    filter_reset(&filter);
    if (!msgcode_ok()) {
        itemlist_free(&outline);
        free_panels();
        return 0;
    }
    if (!outline) {
        free_panels();
        return 2;
    }
    graphic_types(outline);
    itemlist_fill_pointage(outline, 0);
    // The outline as a region, less the panels' regions.
    zitemtree* region = nullptr;
    section_build(doc, outline, 0, &region);
    for (zitem*& p : panels) {
        if (!msgcode_ok())
            break;
        zitemtree* src = nullptr;
        section_build(doc, p, 0, &src);
        p = nullptr;
        section_region_subtract(zsectregionargs{0.01f, src, region});
    }
    for (zitem*& p : panels)
        itemlist_free(&p);
    zitem* r = region && msgcode_ok() ? section_curve_list(region) : nullptr;
    itemtree_free(&region);
    if (!msgcode_ok() || !r) {
        itemlist_free(&r);
        free_panels();
        return 0;
    }
    // The region grows outward by d1 in two ways: each closed run by chain
    // offsets, and the whole region by region offsets; the chain way stands
    // only when it comes out clearly longer.
    zloop* runs = nullptr;
    looplist_from_chain(zchainloopsargs{false, false, true, r, &runs});
    itemlist_free(&r);
    zitem* chained = nullptr;
    zitem* tail = nullptr;
    zitem* kept = nullptr;
    zitem* kept_tail = nullptr;
    zitem* notch = nullptr;
    zitem* notch_tail = nullptr;
    for (zloop* lp = runs; lp; lp = lp->next) {
        if (!lp->items)
            continue;
        float len = itemlist_length(lp->items);
        if (std::fabs(path_signed_area(lp->items)) < 0.03 * len)
            continue;
        itemlist_join_tail(itemlist_copy(lp->items), &kept, &kept_tail);
        if (a.d1 > TINY)
            itemlist_join_tail(chain_offset(0.4f * a.d1, OFFSET_CORNER_EXTEND, true, lp->items), &notch, &notch_tail);
        zitem* grown = a.d1 > TINY ? grow_chain(lp->items, a.d1) : itemlist_copy(lp->items);
        itemlist_join_tail(grown, &chained, &tail);
    }
    zitem* result = chained;
    if (a.d1 > TINY && kept) {
        zitem* regions = grow_regions(doc, itemlist_copy(kept), a.d1);
        if (regions && !(itemlist_length(chained) > 1.1f * itemlist_length(regions))) {
            itemlist_free(&chained);
            result = regions;
        } else {
            itemlist_free(&regions);
        }
    }
    itemlist_free(&kept);
    if (result && notch)
        bleed_bridge_notches(doc, notch, &result);
    itemlist_free(&notch);
    if (result && a.per_type)
        offset_loops_by_type(a, &result);
    looplist_free(&runs);
    if (result && !varnish.empty())
        result = bleed_varnish_join(doc, result, varnish, a.join);
    free_panels();
    if (!result || !msgcode_ok()) {
        itemlist_free(&result);
        return 0;
    }
    zitemtree* ol = doc->current_overlay > 0 ? overlay_section_find(doc, doc->current_overlay) : nullptr;
    int16_t type = ol && ol->header && ol->header->sclass == OVERLAY_CLASS_PRINT ? TYPE_BLEED_OVERLAY : TYPE_BLEED;
    for (zitem* it = result; it; it = it->link) {
        it->type = type;
        print_line_flags_clear(it);
        it->pointage = 0;
    }
    *out = result;
    return 1;
}

void bleed_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc)
        return;
    float unit = doc->unit > 0 ? doc->unit : 1.0f;
    // OFFset d1, or d1 d2 d3: the bleed, then that of cut and of other edges.
    float d[4] = {0, 0, 0, 0};
    int given = opt_given(K_OFFSET) ? opt_value_count(K_OFFSET) : 0;
    for (int i = 0; i < given && i < 4; i++)
        d[i] = optval_get_length(opt_first_value(K_OFFSET) + i, unit);
    if (!msgcode_ok())
        return;
    float d1 = d[0];
    std::vector<zcoord_tag> points;
    if (opt_given(KW_NONE)) {
        int n = opt_value_count(KW_NONE);
        if (n / 2 > BLEED_PANELS_MAX) {
            msgcode_set("UILSPA");
            return;
        }
        int first = opt_first_value(KW_NONE);
        for (int i = 0; i + 1 < n; i += 2)
            points.push_back({optval(first + i) * unit, optval(first + i + 1) * unit});
    }
    // With LOOp the panel finder gives the panels (their points are its own).
    std::vector<const zitem*> chains;
    zpanelset* found = nullptr;
    if (opt_given(K_LOOP)) {
        found = new zpanelset;
        panels_find(doc, false, found, given >= 4);
        for (int i = 0; i < found->count; i++)
            if (found->panels[i].chain)
                chains.push_back(found->panels[i].chain);
        points.clear();
        if (!msgcode_ok()) {
            panelset_free(found);
            delete found;
            return;
        }
    }
    zitem* lines = nullptr;
    zbleedargs a{doc, points.data(), static_cast<int>(points.size()), d1, 0.0f};
    a.chains = chains.data();
    a.chain_count = static_cast<int>(chains.size());
    if (given >= 3) {
        a.per_type = true;
        a.d2 = d[1];
        a.d3 = d[2];
    }
    if (given >= 4) {
        a.varnish = true;
        a.d4 = d[3];
        a.join = opt_given(K_JOIN) ? opt_get_length(K_JOIN, unit) : 0.0f;
        if (!msgcode_ok())
            return;
    }
    int made = bleed_build(a, &lines);
    if (found) {
        panelset_free(found);
        delete found;
    }
    filter_reset(&seldata_global);
    if (made != 1 || !lines || !msgcode_ok()) {
        itemlist_free(&lines);
        return;
    }
    if (line_insert_noted("BL", lines, 1000, false) && msgcode_ok_or_warning())
        change_flag_set(doc);
}

int bleed_lines_generate(zdoc_tag* doc, int print_item, float bleed, const zcoord_tag* points, int count,
                         float outline_param, zitem** out)
{
    *out = nullptr;
    if (!doc || count < 0 || (count > 0 && !points))
        return 0;
    if (count > BLEED_PANELS_MAX) {
        msgcode_clear();
        return 0;
    }
    ztransform_tag t = identity;
    sheet_transform(doc, &t);
    std::vector<zcoord_tag> local;
    for (int i = 0; i < count; i++) {
        zcoord_tag p{};
        xform_unapply_point(points[i].x, points[i].y, &t, &p);
        zcoord_tag cross{};
        zrayrefargs where;
        where.print_item = print_item;
        if (!panel_ray_reference(doc, p, false, nullptr, 0, &cross, nullptr, where)) {
            msgcode_clear();
            return 0;
        }
        local.push_back(p);
    }
    // The design's lines the print item prints on.
    zseldata orders;
    filter_init(&orders);
    printitem_overlay_filter(doc, print_item, &orders);
    zitem* lines = nullptr;
    zbleedargs a{doc, local.data(), count, bleed, outline_param};
    a.filter = &orders;
    int made = bleed_build(a, &lines);
    filter_reset(&orders);
    msgcode_clear();
    if (made != 1 || !lines) {
        itemlist_free(&lines);
        return 0;
    }
    int n = 0;
    for (zitem* it = lines; it; it = it->link) {
        xform_apply_item(&t, it);
        n++;
    }
    if (xform_is_mirrored(&t))
        chain_reverse(&lines);
    *out = lines;
    return n;
}
