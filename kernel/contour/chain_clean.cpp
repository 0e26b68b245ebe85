// Chain clean-up, splitting and simple outlines. Retraced pairs are found by
// item_is_reverse; after a pair goes the walk steps back one item so that the
// two items that became neighbours are compared too.

#include "kernel/contour/chain_clean.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/display_hooks.h"

namespace {

constexpr int marked_places_max = 10;
constexpr int16_t check_type_below = 90;   // only items of lower types note a place
constexpr float along_tolerance = 0.0254f;
constexpr float near_offset = 0.01f;

zitem* predecessor(zitem* head, const zitem* item)
{
    zitem* p = head;
    while (p != nullptr && p->link != item) p = p->link;
    return p;
}

// Removes retraced pairs of the chain behind the anchor (anchor->link is the
// first item that may go); with places, long runs are noted.
struct zbacktrackrun {
    bool check;
    int count_limit;
    float length_limit;
    int run_count;
    float run_length;
    bool noted;
    int places;
    zcoord_tag place[marked_places_max];
};

void run_judge(zbacktrackrun* r)
{
    if (r->noted && (r->run_count < r->count_limit || r->run_length < r->length_limit)) --r->places;
    r->noted = false;
    r->run_count = 0;
    r->run_length = 0.0f;
}

void backtracks_remove(zitem* anchor, zbacktrackrun* run)
{
    zitem* p = anchor->link;
    while (p != nullptr && p->link != nullptr) {
        zitem* n = p->link;
        if (!item_is_reverse(p, n)) {
            if (run != nullptr) run_judge(run);
            p = n;
            continue;
        }
        if (run != nullptr) {
            if (run->run_count == 0 && run->check && run->places < marked_places_max && p->type < check_type_below) {
                run->place[run->places++] = item_end_point_val(p);
                run->noted = true;
            }
            ++run->run_count;
            run->run_length += item_length(p);
        }
        zitem* before = predecessor(anchor, p);
        before->link = n->link;
        item_free(&p);
        item_free(&n);
        p = before == anchor ? anchor->link : before;
    }
    if (run != nullptr) run_judge(run);
}

zitem* half_circle(const zcoord_tag& from, const zcoord_tag& to, const zitem* tmpl)
{
    zitem* it = item_copy(tmpl);
    if (item_as_line(it)->bridges != nullptr) bridge_pattern_unref(item_as_line(it)->bridges);
    item_as_line(it)->bridges = nullptr;
    arc_from_chord(&item_as_line(it)->seg, &from, &to, geom_pi);
    it->link = nullptr;
    return it;
}

zitem* straight(const zcoord_tag& from, const zcoord_tag& to, const zitem* tmpl)
{
    zitem* it = item_copy(tmpl);
    if (item_as_line(it)->bridges != nullptr) bridge_pattern_unref(item_as_line(it)->bridges);
    item_as_line(it)->bridges = nullptr;
    seg_set_line(&item_as_line(it)->seg, &from, &to);
    it->link = nullptr;
    return it;
}

// Rotates the chain so that it begins at `first` (a member).
void rotate_to(zitem* first, zitem** chain)
{
    if (first == nullptr || first == *chain) return;
    zitem* last = chain_last(*chain);
    zitem* before = predecessor(*chain, first);
    last->link = *chain;
    before->link = nullptr;
    *chain = first;
}

}  // namespace

void chain_remove_backtracks(zitem* chain)
{
    if (chain == nullptr) return;
    backtracks_remove(chain, nullptr);
}

void chain_remove_backtracks_marked(zitem** chain)
{
    const bool check = zstate != nullptr && opt_given(kwno::K_CHECK) && opt_value_count(kwno::K_CHECK) >= 2;
    int count_limit = 0;
    float length_limit = 0.0f;
    if (check) {
        const int v = opt_first_value(kwno::K_CHECK);
        count_limit = static_cast<int>(std::floor(optval(v) + 0.5f));
        length_limit = optval(v + 1) * doc_unit_factor();
    }
    chain_remove_backtracks_checked(chain, check, count_limit, length_limit);
}

void chain_remove_backtracks_checked(zitem** chain, bool check, int count_limit, float length_limit)
{
    zbacktrackrun run{};
    run.check = check;
    run.count_limit = count_limit;
    run.length_limit = length_limit;
    zitem anchor{};
    anchor.link = *chain;
    backtracks_remove(&anchor, &run);
    *chain = anchor.link;
    for (int i = 0; i < run.places; ++i) display_mark_point(2, &run.place[i]);
}

void chain_clean_closed(zitem** chain)
{
    itemlist_drop_tiny(chain);
    zitem anchor{};
    anchor.link = *chain;
    backtracks_remove(&anchor, nullptr);
    *chain = anchor.link;
    while (*chain != nullptr && (*chain)->link != nullptr) {
        zitem* last = chain_last(*chain);
        if (!item_is_reverse(last, *chain)) break;
        itemlist_drop_last(chain);
        itemlist_free_first(chain);
    }
    if (*chain != nullptr && (*chain)->link != nullptr && item_is_reverse(*chain, (*chain)->link)) {
        itemlist_free_first(chain);
        itemlist_free_first(chain);
    }
}

void chain_dedupe(float tolerance, zitem** chain)
{
    if (*chain == nullptr || (*chain)->link == nullptr) return;
    zitemtree* tree = nullptr;
    chain_to_temp_tree(*chain, &tree);
    itemtree_remove_doubles(tree, tree, tolerance);
    section_item_list(tree, chain);
    itemtree_free_nodes(&tree);
}

void chain_drop_closing_backtrack(zitem** chain, bool* flag)
{
    *flag = false;
    zitem* first = *chain;
    if (first == nullptr || first->link == nullptr) return;
    zitem* last = chain_last(first);
    if (item_is_reverse(last, first)) {
        *flag = true;
        itemlist_drop_last(chain);
        itemlist_free_first(chain);
        return;
    }
    if (first->kind == TLINE && last->kind == TLINE) {
        const zgeomline_tag& a = item_as_line(first)->seg;
        const zgeomline_tag& b = item_as_line(last)->seg;
        if (a.radius > 0.0f && std::fabs(a.radius - b.radius) <= geom_tol &&
            std::fabs(a.sweep + b.sweep) > geom_2pi)
            *flag = true;
    }
}

void chain_rotate_to_corner(zitem** chain)
{
    zitem* first = *chain;
    if (first == nullptr || first->link == nullptr || first->kind != TLINE) return;
    const zitem* second = first->link;
    const zgeomline_tag& f = item_as_line(first)->seg;
    zcoord_tag ref{f.end.x - f.start.x, f.end.y - f.start.y};
    float radius = f.radius;
    const float limit = f.length * geom_tol;
    while (true) {
        zitem* last = chain_last(*chain);
        if (last == second || last->kind != TLINE) break;
        const zgeomline_tag& s = item_as_line(last)->seg;
        const zcoord_tag v{s.end.x - s.start.x, s.end.y - s.start.y};
        if (std::fabs(v.x * ref.y - v.y * ref.x) > limit || std::fabs(s.radius - radius) > geom_tol) break;
        rotate_to(last, chain);
        ref = v;
        radius = s.radius;
    }
}

zitem* chain_rotate_to_type(int16_t type, zitem* head, int mode, bool* found)
{
    *found = false;
    zitem* chain = head->link;
    if (chain == nullptr) return nullptr;
    if (mode > 0) {
        zitem* longest = chain;
        float best = item_length(chain);
        for (zitem* it = chain->link; it != nullptr; it = it->link) {
            const float l = item_length(it);
            if (l > best) {
                best = l;
                longest = it;
            }
        }
        rotate_to(longest, &chain);
    }
    zitem* hit = chain;
    while (hit != nullptr && hit->type != type) hit = hit->link;
    zitem* result = nullptr;
    if (hit == nullptr) {
        result = chain_last(chain);
    } else if (hit != chain) {
        *found = true;
        rotate_to(hit, &chain);
        result = chain_last(chain);
    } else {
        *found = true;
        zitem* last_other = nullptr;
        for (zitem* it = chain; it != nullptr; it = it->link)
            if (it->type != type) last_other = it;
        if (mode == 2 || last_other == nullptr || last_other->link == nullptr) {
            result = last_other;
        } else {
            rotate_to(last_other->link, &chain);
            result = chain;
        }
    }
    head->link = chain;
    return result;
}

void chain_item_ending_at_point(zitem* chain, const zcoord_tag* point, zitem** item)
{
    *item = nullptr;
    zitem* prev = nullptr;
    for (zitem* it = chain; it != nullptr; prev = it, it = it->link) {
        if (it->kind != TLINE) continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag foot;
        float along = 0.0f, offset = 0.0f;
        seg_project_point(&s, point, &foot, &along, &offset);
        if (!(std::fabs(offset) < near_offset && along > -geom_tol && along < s.length + geom_tol)) continue;
        if (along < geom_tol) {
            *item = prev != nullptr ? prev : chain_last(chain);
        } else if (along > s.length - geom_tol) {
            *item = it;
        } else {
            zitem* second = item_copy(it);
            second->link = it->link;
            it->link = second;
            item_trim_at_point(1, &foot, it);
            item_trim_at_point(2, &foot, second);
            *item = it;
        }
        return;
    }
}

zitem* chain_split_at_point(const zcoord_tag* point, zitem** chain)
{
    if (*chain == nullptr) return nullptr;
    float fraction = 0.0f;
    zcoord_tag foot{};
    const zitem* item = itemlist_nearest_item(*chain, point, &fraction, &foot);
    if (item == nullptr) return nullptr;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(*chain, &foot, item, fraction, &first, &second);
    itemlist_free(chain);
    *chain = first;
    return second;
}

bool chain_lies_along_chain(const zitem* a, zitem* b)
{
    zitemtree* tree = nullptr;
    chain_to_temp_tree(b, &tree);
    bool all = true;
    for (const zitem* it = a; it != nullptr && all; it = it->link) {
        if (!item_is_curve(it)) continue;
        zcoord_tag s, e;
        item_end_points(it, &s, &e);
        if (point_same(&s, &e)) continue;
        zsize_tag box, grown;
        item_extent(const_cast<zitem*>(it), &box);
        extent_grow(&box, along_tolerance, &grown);
        const zitem* cover = nullptr;
        itemtree_find_covering(it, &grown, tree, along_tolerance, &cover);
        all = cover != nullptr;
    }
    itemtree_free_nodes(&tree);
    return all;
}

zitem* chain_from_corners(float x1, float y1, float x2, float y2)
{
    zitem* list = nullptr;
    itemlist_append(&list, item_new_line_xy(x1, y1, x2, y1));
    itemlist_append(&list, item_new_line_xy(x2, y1, x2, y2));
    itemlist_append(&list, item_new_line_xy(x2, y2, x1, y2));
    itemlist_append(&list, item_new_line_xy(x1, y2, x1, y1));
    return list;
}

zitem* chain_from_box(const zsize_tag* box, int16_t type)
{
    zitem* list = chain_from_corners(box->xmin, box->ymin, box->xmax, box->ymax);
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->type = type;
        it->line = 0;
        it->pointage = 0;
    }
    return list;
}

zitemtree* itemtree_from_box(const zsize_tag* box)
{
    zitemtree* tree = nullptr;
    chain_to_temp_tree(chain_from_box(box, 14), &tree);
    return tree;
}

zitem* lineitem_band_outline(const zitem* item, float w, bool flat_end)
{
    if (item == nullptr || item->kind != TLINE) return nullptr;
    zitem* left = nullptr;
    zitem* right = nullptr;
    zcoord_tag ls{}, le{}, rs{}, re{};
    lineitem_offset(item, -w, true, geom_tol, &left, &ls, &le);
    lineitem_offset(item, w, true, geom_tol, &right, &rs, &re);
    if (left == nullptr && right == nullptr) return nullptr;
    const zgeomline_tag& s = item_as_line(item)->seg;
    if (left == nullptr || right == nullptr) {
        // The missing side's ends as the offset would have them.
        zcoord_tag n0, n1;
        seg_normal_at(&s, &s.start, &n0);
        seg_normal_at(&s, &s.end, &n1);
        const float k = left == nullptr ? -w : w;
        const zcoord_tag ms{s.start.x + k * n0.x, s.start.y + k * n0.y};
        const zcoord_tag me{s.end.x + k * n1.x, s.end.y + k * n1.y};
        if (left == nullptr) {
            ls = ms;
            le = me;
        } else {
            rs = ms;
            re = me;
        }
    }
    zitem* start_cap = half_circle(ls, rs, item);
    zitem* end_cap = flat_end && item->link != nullptr ? straight(re, le, item) : half_circle(re, le, item);
    if (left == nullptr || right == nullptr) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(start_cap, end_cap, &n, res);
        if (n == 0) {
            zitem* missing = straight(left == nullptr ? ls : rs, left == nullptr ? le : re, item);
            if (left == nullptr) left = missing;
            else right = missing;
        } else {
            const zcoord_tag x{res[0].x, res[0].y};
            if (left == nullptr) {
                item_end_point_set(start_cap, x, true);
                item_end_point_set(end_cap, x, false);
            } else {
                item_end_point_set(start_cap, x, false);
                item_end_point_set(end_cap, x, true);
            }
            item_seg_recompute(start_cap);
            item_seg_recompute(end_cap);
            zitem* chain = nullptr;
            if (left != nullptr) {
                lineitem_reverse(left);
                itemlist_append(&chain, left);
                itemlist_append(&chain, start_cap);
                itemlist_append(&chain, end_cap);
            } else {
                itemlist_append(&chain, start_cap);
                itemlist_append(&chain, right);
                itemlist_append(&chain, end_cap);
            }
            return chain;
        }
    }
    lineitem_reverse(left);
    zitem* chain = nullptr;
    itemlist_append(&chain, left);
    itemlist_append(&chain, start_cap);
    itemlist_append(&chain, right);
    itemlist_append(&chain, end_cap);
    return chain;
}

zitem* lineitem_band(const zitem* item, float w)
{
    return lineitem_band_outline(item, w, false);
}

bool extent_overlap_tol(const zsize_tag* a, const zsize_tag* b, float t)
{
    return b->xmin < a->xmax + t && a->xmin < b->xmax + t && b->ymin < a->ymax + t && a->ymin < b->ymax + t;
}

float seg_param_tolerance(const zgeomline_tag* seg)
{
    const float d = seg->radius > 0.0f ? seg->radius : seg->length;
    const float t = (d > 0.0f ? geom_tol / d : 1.0f) + 1e-5f;
    return std::fmax(t, 1.3e-4f);
}
