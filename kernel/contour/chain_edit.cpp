// Item and chain editing operations. Segments are edited in place and kept
// consistent (length, sweep and centre follow moved ends); the section
// queries run plain scans of the section clipped by a zero-length probe.

#include "kernel/contour/chain_edit.h"

#include <cmath>

#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_layout.h"

namespace {

constexpr float gap_close_max = 0.01f;      // gaps below this are closed
constexpr int16_t type_mark = 30000;        // added to a rule-type code to mark a visited item
constexpr int16_t pointage_probe = 32767;
constexpr int split_rounds = 40;            // bisection rounds of a bezier split

const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// Moves the ends of a line or arc segment, keeping an arc's sense.
void seg_set_ends(const zcoord_tag* s, const zcoord_tag* e, zgeomline_tag* seg)
{
    seg->start = *s;
    seg->end = *e;
    if (seg->radius < 0.0f) {
        seg->length = point_dist(s->x, s->y, e->x, e->y);
    } else if (point_same(s, e)) {
        seg->radius = -1.0f;
        seg->sweep = 0.0f;
        seg->centre = *s;
    } else {
        arc_recompute(seg);
    }
}

// The parameter of a curve item at a distance along it.
float param_at_length(zitem* item, float d)
{
    const float len = item_length(item);
    if (len <= 0.0f) return 0.0f;
    if (item->kind != TBEZIER) return d / len;
    zpcurve form;
    item_to_pcurve(item, &form);
    zitem* piece = item_copy(item);
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < split_rounds; ++i) {
        const float mid = 0.5f * (lo + hi);
        pcurve_piece_to_item(&form, 0.0f, mid, piece);
        if (item_length(piece) < d) lo = mid;
        else hi = mid;
    }
    item_free(&piece);
    return 0.5f * (lo + hi);
}

// Cuts the item at parameter t: the item keeps [0, t], the returned copy [t, 1].
zitem* item_cut_at(zitem* item, float t)
{
    zpcurve form;
    item_to_pcurve(item, &form);
    zitem* rest = item_copy(item);
    pcurve_piece_to_item(&form, 0.0f, t, item);
    pcurve_piece_to_item(&form, t, 1.0f, rest);
    return rest;
}

// A plain scan of the section clipped by a zero-length probe at p.
zitem* probe_at(const zcoord_tag* p)
{
    zitem* probe = nullptr;
    item_new(&probe, TLINE);
    seg_point(&item_as_line(probe)->seg, p);
    return probe;
}

bool one_end_code(int16_t code)
{
    return code == 10 || code == 12 || (code >= 41 && code <= 80);
}

}  // namespace

void item_set_ends(const zcoord_tag* s, const zcoord_tag* e, zitem* item)
{
    if (item->kind == TBEZIER) {
        item_as_bezier(item)->start = *s;
        item_as_bezier(item)->end = *e;
        return;
    }
    if (item->kind != TLINE) return;
    item_flat_arc_to_line(item);
    seg_set_ends(s, e, &item_as_line(item)->seg);
}

void item_set_start(const zcoord_tag* s, zitem* item)
{
    if (item->kind == TBEZIER) {
        item_as_bezier(item)->start = *s;
        return;
    }
    if (item->kind != TLINE) return;
    zgeomline_tag& seg = item_as_line(item)->seg;
    const zcoord_tag e = seg.end;
    seg_set_ends(s, &e, &seg);
}

void seg_restart_at(bool full, bool reverse, const zcoord_tag* s, float x, zitem** item)
{
    zitem* it = *item;
    if (it == nullptr || it->kind != TLINE) return;
    if (reverse) lineitem_reverse(it);
    zgeomline_tag& seg = item_as_line(it)->seg;
    float length = seg.length - x;
    if (full) length = geom_2pi * seg.radius;
    else if (reverse) length = x;
    seg.start = *s;
    seg.length = length;
    if (seg.radius < 0.0f) {
        zcoord_tag u;
        float d = 0.0f;
        point_unit_dir(&seg.start, &seg.end, &u, &d);
        if (d > 0.0f) seg.end = zcoord_tag{s->x + length * u.x, s->y + length * u.y};
        return;
    }
    const float sweep = seg.sweep >= 0.0f ? length / seg.radius : -length / seg.radius;
    seg.sweep = sweep;
    if (full) {
        seg.end = *s;
        return;
    }
    float r = 0.0f, a0 = 0.0f;
    point_polar_to(&seg.centre, s, &r, &a0);
    point_polar_offset(&seg.centre, seg.radius, a0 + sweep, &seg.end);
}

void conline_to_item(zitem** item)
{
    zitem* con = *item;
    if (con == nullptr || con->kind != TCONLINE) return;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    seg_from_conline(item_as_conline(con), &item_as_line(it)->seg);
    const zdoc_tag* doc = current_doc_get();
    it->type = doc != nullptr ? doc->line_type : 1;
    it->pointage = doc != nullptr ? doc->line_pointage : 2;
    it->line = con->line;
    it->link = con->link;
    con->link = nullptr;
    item_free(&con);
    *item = it;
}

void conline_rebase(bool reverse, const zcoord_tag* s, zitem** item)
{
    zitem* it = *item;
    if (it == nullptr || it->kind != TCONLINE) return;
    zconline* con = item_as_conline(it);
    if (con->mode != 0) {
        con->vector = zcoord_tag{s->x - con->point.x, s->y - con->point.y};
        conline_to_item(item);
        zgeomline_tag& seg = item_as_line(*item)->seg;
        seg.start = seg.end = *s;
        if (reverse) seg.sweep = -seg.sweep;
        return;
    }
    con->point = *s;
    if (reverse) con->vector = zcoord_tag{-con->vector.x, -con->vector.y};
}

void chain_set_attrs(zitem* list, int16_t pointage, int16_t type, uint8_t subtype)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->pointage = pointage;
        it->type = type;
        it->subtype = subtype;
    }
}

zitem* chain_last(zitem* first)
{
    if (first == nullptr) return nullptr;
    while (first->link != nullptr) first = first->link;
    return first;
}

void chain_split_half(zitem* chain, zitem** second, zcoord_tag* point)
{
    *second = nullptr;
    if (chain == nullptr) return;
    const float half = 0.5f * itemlist_length(chain);
    float before = 0.0f;
    zitem* it = chain;
    zitem* prev = nullptr;
    while (it->link != nullptr && before + item_length(it) < half) {
        before += item_length(it);
        prev = it;
        it = it->link;
    }
    const float len = item_length(it);
    const float d = half - before;
    if (d < geom_tol && prev != nullptr) {
        prev->link = nullptr;
        *second = it;
        item_end_point(prev, point);
    } else if (len - d < geom_tol || d < geom_tol) {
        *second = it->link;
        it->link = nullptr;
        item_end_point(it, point);
    } else {
        zitem* rest = item_cut_at(it, param_at_length(it, d));
        rest->link = it->link;
        it->link = nullptr;
        *second = rest;
        item_end_point(it, point);
    }
}

void chain_close_gaps(zitem* chain)
{
    for (zitem* it = chain; it != nullptr; it = it->link) {
        if (!item_is_curve(it) || item_is_circle(it)) continue;
        const zitem* next = it->link != nullptr ? it->link : chain;
        zcoord_tag target = item_start_point_val(next);
        zcoord_tag end = item_end_point_val(it);
        const float gap = point_dist(end.x, end.y, target.x, target.y);
        if (gap > 0.0f && gap < gap_close_max) item_trim_at_point(1, &target, it);
    }
}

void chain_unmark_types(zitem* chain)
{
    for (zitem* it = chain; it != nullptr; it = it->link)
        if (it->type >= type_mark) it->type = static_cast<int16_t>(it->type - type_mark);
}

void section_nearest_item(zitemtree* tree, const zcoord_tag* p, float tolerance, zitem** item, float* distance,
                          zcoord_tag* foot)
{
    *item = nullptr;
    *distance = 1e10f;
    zitem* probe = probe_at(p);
    zscandata* scan = nullptr;
    scan_start_section(current_doc_get(), tree, probe, tolerance, identity, &scan);
    zitem* cand = nullptr;
    while (scan != nullptr && scan_next(&scan, &cand) != nullptr) {
        if (cand == nullptr || !item_is_curve(cand)) continue;
        zcoord_tag f;
        float along = 0.0f, d = 0.0f;
        item_nearest_point(p, cand, &f, &along, &d);
        if (d < *distance) {
            *distance = d;
            *item = cand;
            *foot = f;
        }
    }
    if (scan != nullptr) scan_end(&scan);
    item_free(&probe);
}

void section_items_at_point(zitemtree* tree, const zcoord_tag* p, bool forward, const zitem* skip, zitem** list,
                            int16_t* count)
{
    zitem* probe = probe_at(p);
    zscandata* scan = nullptr;
    scan_start_section(current_doc_get(), tree, probe, geom_tol, identity, &scan);
    zitem* cand = nullptr;
    while (scan != nullptr && scan_next(&scan, &cand) != nullptr) {
        if (cand == nullptr || cand == skip || !item_is_curve(cand)) continue;
        zcoord_tag s, e;
        item_end_points(cand, &s, &e);
        const bool at_start = point_same(&s, p);
        const bool at_end = point_same(&e, p);
        if (at_start || at_end) ++*count;
        if (cand->line == 0) continue;
        bool counts;
        if (one_end_code(cand->type)) counts = forward ? at_end : at_start;
        else counts = (at_start || at_end) && (cand->type != 99 || cand->pointage == pointage_probe);
        if (counts) itemlist_push(list, cand);
    }
    if (scan != nullptr) scan_end(&scan);
    item_free(&probe);
}

void chain_to_temp_tree(zitem* first, zitemtree** tree)
{
    *tree = nullptr;
    if (first == nullptr) return;
    zdoc_tag* doc = current_doc_get();
    zitemtree* root = section_node_new("");
    int line = 100;
    for (zitem* it = first; it != nullptr; it = it->link) {
        const int16_t own = it->line;
        it->line = static_cast<int16_t>(line < LINE_LAST ? line++ : LINE_LAST);
        zitem* leaf_item = it;
        itemtree_insert_item(doc, &leaf_item, root);
        it->line = own;
    }
    *tree = root;
}

void itemtree_node_clear(zitemtree* node)
{
    itemtree_clear(node);
    extent_init(&node->extent);
}

void itemtree_node_clear_nodes(zitemtree* node)
{
    if (node->kind == TREE_LEAF) {
        node->item = nullptr;
        node->kind = TREE_ITEMS;
    } else {
        itemtree_free_nodes(&node->left);
        itemtree_free_nodes(&node->right);
    }
    extent_init(&node->extent);
}

void itemtree_leaf_refresh(zitemtree* leaf)
{
    zitem* it = leaf->item;
    if (it == nullptr) return;
    if (it->kind == TLINE) {
        zgeomline_tag& seg = item_as_line(it)->seg;
        const float old_length = seg.length;
        if (seg.radius < 0.0f) {
            seg.length = point_dist(seg.start.x, seg.start.y, seg.end.x, seg.end.y);
        } else {
            arc_set_sweep(&seg, seg.sweep);
            seg.length = std::fabs(seg.sweep) * seg.radius;
        }
        bridge_layout(1, old_length, it);
    }
    item_extent(it, &leaf->extent);
}

void chain_drop_box_edge_items(zitem** chain)
{
    zsize_tag box;
    itemlist_extent(*chain, &box);
    extent_grow(&box, -geom_tol, &box);
    zitem** slot = chain;
    while (*slot != nullptr) {
        zitem* it = *slot;
        zsize_tag ib;
        item_extent(it, &ib);
        const bool inside = ib.xmin > box.xmin && ib.xmax < box.xmax && ib.ymin > box.ymin && ib.ymax < box.ymax;
        if (inside) {
            slot = &it->link;
        } else {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
        }
    }
}
