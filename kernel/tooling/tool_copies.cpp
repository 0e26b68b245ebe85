// The one-up copy search: the entries of ":L1" that touch a group of items
// fix the group's neighbourhood; every other placement of the same design
// whose relative transform passes the orientation test and whose
// neighbourhood repeats it gets the group moved into it. Tool line copies
// are then the layout's lines that coincide with the moved line.

#include "kernel/tooling/tool_copies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/option_access.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/tooling/board_pieces.h"
#include "kernel/tooling/tool_sections.h"

namespace {

constexpr float copy_tol = 0.005f;
constexpr float xform_matrix_tol = 1e-5f;

// One entry of the reference section: an item leaf or a placed design.
struct entry {
    zitemtree* node;
    zdoc_tag* design;        // placed design, null for a leaf
    ztransform_tag xform;    // placement into the document (identity for a leaf)
    zsize_tag box;           // box in the document
    bool filtered = false;   // in a section of a class the searches pass over
};

// The searches look only at rule (types 1 to 79 and 99) in sections of the
// classes 0 to 2 and 100 and up: annotations, marks and the sections of
// other classes neither touch nor span a group.
bool rule_searched(const zitem* it)
{
    return (it->type >= 1 && it->type <= 79) || it->type == 99;
}

bool class_searched(int16_t cls)
{
    return (cls >= 0 && cls <= 2) || cls >= 100;
}

// A named section below the node's top whose class the searches pass over.
bool section_passed_over(const zitemtree* node)
{
    return node->kind != TREE_LEAF && node->header != nullptr && node->parent != nullptr &&
           !class_searched(node->header->sclass);
}

using polyline = std::vector<zcoord_tag>;

// A line or arc as a polyline (arcs in chords of at most 10 degrees).
polyline seg_polyline(const zgeomline_tag& s)
{
    polyline out;
    if (s.radius <= 0 || std::fabs(s.sweep) < 1e-5f) {
        out = {s.start, s.end};
        return out;
    }
    const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(s.sweep) / 0.1745f)));
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + s.sweep * static_cast<double>(i) / n;
        out.push_back({static_cast<float>(s.centre.x + s.radius * std::cos(a)),
                       static_cast<float>(s.centre.y + s.radius * std::sin(a))});
    }
    out.front() = s.start;
    out.back() = s.end;
    return out;
}

// A line, arc or bezier item, moved by t when given, as a polyline (a
// bezier in 32 chords); empty for items of other kinds.
polyline item_polyline(const zitem* it, const ztransform_tag* t)
{
    if (it->kind == TLINE) {
        zgeomline_tag s = item_as_line(it)->seg;
        if (t != nullptr)
            xform_apply_seg(t, &s);
        return seg_polyline(s);
    }
    polyline out;
    if (it->kind != TBEZIER)
        return out;
    const zbezier& b = *item_as_bezier(it);
    constexpr int chords = 32;
    for (int i = 0; i <= chords; ++i) {
        zcoord_tag q{};
        bezier_point_at(&b, static_cast<float>(i) / chords, &q);
        if (t != nullptr)
            xform_apply_point(q.x, q.y, t, &q);
        out.push_back(q);
    }
    return out;
}

double point_seg_dist(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool segs_cross(const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& c, const zcoord_tag& d)
{
    auto orient = [](const zcoord_tag& p, const zcoord_tag& q, const zcoord_tag& r) {
        return (static_cast<double>(q.x) - p.x) * (r.y - p.y) - (static_cast<double>(q.y) - p.y) * (r.x - p.x);
    };
    const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0));
}

// The two curves come within tol of each other.
bool polylines_touch(const polyline& p, const polyline& q, float tol)
{
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        for (size_t j = 0; j + 1 < q.size(); ++j) {
            if (segs_cross(p[i], p[i + 1], q[j], q[j + 1]) || point_seg_dist(p[i], q[j], q[j + 1]) <= tol ||
                point_seg_dist(p[i + 1], q[j], q[j + 1]) <= tol || point_seg_dist(q[j], p[i], p[i + 1]) <= tol ||
                point_seg_dist(q[j + 1], p[i], p[i + 1]) <= tol)
                return true;
        }
    }
    return false;
}

struct group_shape {
    std::vector<polyline> curves;  // the group's lines in document coordinates
    zsize_tag line_box;            // the box of the line, arc and bezier items
    zsize_tag box;                 // the group box: every item but null, section,
                                   // construction and mask items, grown by the tolerance
};

group_shape group_shape_of(const zitem* group, const ztransform_tag* t, float tol)
{
    group_shape g;
    extent_init(&g.box);
    extent_init(&g.line_box);
    // The group's line, arc and bezier items; the others (a text, a
    // dimension, a picture) count in the group box only.
    for (const zitem* it = group; it != nullptr; it = it->link) {
        if (it->kind == TNULL || it->kind == TSECTION || it->kind == TCONLINE || it->kind == TMASK)
            continue;
        if (it->kind != TLINE && it->kind != TBEZIER) {
            zitem* c = item_copy(it);
            if (c == nullptr)
                continue;
            c->link = nullptr;
            if (t != nullptr)
                xform_apply_item(t, c);
            zsize_tag b;
            extent_init(&b);
            item_extent(c, &b);
            item_free(&c);
            if (!extent_is_empty(&b))
                extent_union(&b, &g.box);
            continue;
        }
        polyline p = item_polyline(it, t);
        zsize_tag b;
        extent_init(&b);
        if (it->kind == TLINE) {
            zgeomline_tag s = item_as_line(it)->seg;
            if (t != nullptr)
                xform_apply_seg(t, &s);
            seg_extent(&s, &b);
        } else {
            for (const zcoord_tag& q : p)
                extent_add_point(&q, &b);
        }
        g.curves.push_back(std::move(p));
        extent_union(&b, &g.line_box);
        extent_union(&b, &g.box);
    }
    if (!extent_is_empty(&g.box))
        extent_grow(&g.box, tol, &g.box);
    return g;
}

// Whether some line or arc below the node (placed by t into the document)
// touches the group; subtrees whose boxes miss the group box are skipped.
bool tree_touches(const zitemtree* node, const ztransform_tag& t, const group_shape& g, float tol, int depth)
{
    if (node == nullptr || depth > 16)
        return false;
    zsize_tag box;
    extent_transform(&t, &node->extent, &box);
    if (node->kind != TREE_PLACED && !extent_is_empty(&node->extent) && !extent_overlap(&box, &g.box))
        return false;
    if (section_passed_over(node))
        return false;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER) || !rule_searched(it))
            return false;
        const polyline p = item_polyline(it, &t);
        for (const polyline& q : g.curves)
            if (polylines_touch(p, q, tol))
                return true;
        return false;
    }
    if (node->kind == TREE_PLACED && node->header && node->header->placement && node->header->placement->doc) {
        const zplacement* pl = node->header->placement;
        ztransform_tag inner;
        xform_compose(pl->xform, t, &inner);
        return tree_touches(pl->doc->root, inner, g, tol, depth + 1);
    }
    return tree_touches(node->left, t, g, tol, depth) || tree_touches(node->right, t, g, tol, depth);
}

bool entry_touches(const entry& e, const group_shape& g, float tol)
{
    if (e.filtered || !extent_overlap(&e.box, &g.box))
        return false;
    if (e.design == nullptr)
        return tree_touches(e.node, xform_identity, g, tol, 0);
    return tree_touches(e.design->root, e.xform, g, tol, 1);
}

// Where the lines below the node (placed by t into the document) cross the
// horizontal line y = c (the vertical x = c): the other coordinate of each
// crossing.
void tree_crossings(const zitemtree* node, const ztransform_tag& t, bool vertical, float c, int depth,
                    std::vector<float>* out)
{
    if (node == nullptr || depth > 16 || section_passed_over(node))
        return;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER) || !rule_searched(it))
            return;
        const polyline p = item_polyline(it, &t);
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const float ua = vertical ? p[i].x : p[i].y, ub = vertical ? p[i + 1].x : p[i + 1].y;
            if (!((ua <= c && c < ub) || (ub <= c && c < ua)))
                continue;
            const float f = (c - ua) / (ub - ua);
            const float va = vertical ? p[i].y : p[i].x, vb = vertical ? p[i + 1].y : p[i + 1].x;
            out->push_back(va + f * (vb - va));
        }
        return;
    }
    if (node->kind == TREE_PLACED && node->header && node->header->placement && node->header->placement->doc) {
        const zplacement* pl = node->header->placement;
        ztransform_tag inner;
        xform_compose(pl->xform, t, &inner);
        tree_crossings(pl->doc->root, inner, vertical, c, depth + 1, out);
        return;
    }
    tree_crossings(node->left, t, vertical, c, depth, out);
    tree_crossings(node->right, t, vertical, c, depth, out);
}

// Whether the entry spans the group: the line across the middle of the
// group's box, horizontal and then vertical, crosses the entry once before
// the box's far side and once more past its near side.
bool entry_spans(const entry& e, const group_shape& g)
{
    if (e.filtered || !extent_overlap(&e.box, &g.box))
        return false;
    for (bool vertical : {false, true}) {
        const float c = vertical ? (g.box.xmin + g.box.xmax) / 2 : (g.box.ymin + g.box.ymax) / 2;
        const float lo = vertical ? g.box.ymin : g.box.xmin, hi = vertical ? g.box.ymax : g.box.xmax;
        std::vector<float> at;
        if (e.design == nullptr)
            tree_crossings(e.node, xform_identity, vertical, c, 0, &at);
        else
            tree_crossings(e.design->root, e.xform, vertical, c, 1, &at);
        if (at.size() < 2)
            continue;
        std::sort(at.begin(), at.end());
        if (at.front() < hi && at.back() > lo)
            return true;
    }
    return false;
}

// A box of the request as an entry of its own: its outline as four straight
// lines, bottom, right, top and left.
std::vector<polyline> box_outline(const zsize_tag& b)
{
    const zcoord_tag p0{b.xmin, b.ymin}, p1{b.xmax, b.ymin}, p2{b.xmax, b.ymax}, p3{b.xmin, b.ymax};
    return {{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}};
}

bool outline_touches(const std::vector<polyline>& outline, const group_shape& g, float tol)
{
    for (const polyline& p : outline)
        for (const polyline& q : g.curves)
            if (polylines_touch(p, q, tol))
                return true;
    return false;
}

// Leaves and placed designs of the section, across nested plain sections;
// those in (or placed by) a section of a class the searches pass over are
// marked.
void entries_collect(zitemtree* node, const zitemtree* top, std::vector<entry>* out, bool filtered = false)
{
    if (node == nullptr)
        return;
    if (node != top && node->header != nullptr) {
        filtered = filtered || !class_searched(node->header->sclass);
        if (node->kind == TREE_PLACED) {
            const zplacement* pl = node->header->placement;
            if (pl != nullptr && pl->doc != nullptr) {
                entry e{node, pl->doc, pl->xform, node->extent, filtered};
                out->push_back(e);
            }
            return;
        }
    }
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            out->push_back({node, nullptr, xform_identity, node->extent, filtered});
        return;
    }
    entries_collect(node->left, top, out, filtered);
    entries_collect(node->right, top, out, filtered);
}

bool xform_near(const ztransform_tag& p, const ztransform_tag& q)
{
    return std::fabs(p.tx - q.tx) <= oneup_copy_tol && std::fabs(p.ty - q.ty) <= oneup_copy_tol &&
           std::fabs(p.a - q.a) <= xform_matrix_tol && std::fabs(p.b - q.b) <= xform_matrix_tol &&
           std::fabs(p.c - q.c) <= xform_matrix_tol && std::fabs(p.d - q.d) <= xform_matrix_tol;
}

bool same_leaf_moved(const zitem* a, const ztransform_tag& t, const zitem* b)
{
    if (a->kind == TBEZIER && b->kind == TBEZIER) {
        const zbezier& p = *item_as_bezier(a);
        const zbezier& q = *item_as_bezier(b);
        const zcoord_tag from[4] = {p.start, p.control1, p.control2, p.end};
        const zcoord_tag to[4] = {q.start, q.control1, q.control2, q.end};
        for (int k = 0; k < 4; ++k) {
            zcoord_tag m{};
            xform_apply_point(from[k].x, from[k].y, &t, &m);
            if (std::hypot(m.x - to[k].x, m.y - to[k].y) > oneup_copy_tol)
                return false;
        }
        return true;
    }
    if (a->kind != TLINE || b->kind != TLINE)
        return false;
    zgeomline_tag s = item_as_line(a)->seg;
    xform_apply_seg(&t, &s);
    const zgeomline_tag& o = item_as_line(b)->seg;
    return std::hypot(s.start.x - o.start.x, s.start.y - o.start.y) <= oneup_copy_tol &&
           std::hypot(s.end.x - o.end.x, s.end.y - o.end.y) <= oneup_copy_tol;
}

// The entry that repeats `found` under the relative transform, or -1.
int counterpart_of(const std::vector<entry>& entries, const entry& found, const ztransform_tag& rel)
{
    ztransform_tag moved;
    xform_compose(found.xform, rel, &moved);
    for (size_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        if (found.design != nullptr) {
            if (e.design == found.design && xform_near(e.xform, moved))
                return static_cast<int>(i);
        } else if (e.design == nullptr && same_leaf_moved(found.node->item, rel, e.node->item)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

zitem* group_moved(const zitem* group, const ztransform_tag& t)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = group; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        xform_apply_item(&t, c);
        itemlist_append_tail(c, &head, &tail);
    }
    return head;
}

// Whether the moved group lies on a copy already taken.
bool overlaps_taken(const std::vector<zsize_tag>& taken, const zitem* moved)
{
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(moved), &box);
    for (const zsize_tag& t : taken) {
        if (std::fabs(t.xmin - box.xmin) <= copy_tol && std::fabs(t.xmax - box.xmax) <= copy_tol &&
            std::fabs(t.ymin - box.ymin) <= copy_tol && std::fabs(t.ymax - box.ymax) <= copy_tol)
            return true;
    }
    return false;
}

// The length of the segment a-b inside the box.
double length_in_box(const zcoord_tag& a, const zcoord_tag& b, const zsize_tag& box)
{
    double t0 = 0, t1 = 1;
    const double d[2] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y};
    const double lo[2] = {static_cast<double>(box.xmin) - a.x, static_cast<double>(box.ymin) - a.y};
    const double hi[2] = {static_cast<double>(box.xmax) - a.x, static_cast<double>(box.ymax) - a.y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (lo[k] > 0 || hi[k] < 0)
                return 0;
            continue;
        }
        double e0 = lo[k] / d[k], e1 = hi[k] / d[k];
        if (e0 > e1)
            std::swap(e0, e1);
        t0 = std::max(t0, e0);
        t1 = std::min(t1, e1);
        if (t0 >= t1)
            return 0;
    }
    return (t1 - t0) * std::hypot(d[0], d[1]);
}

void rule_length_below(const zitemtree* node, const ztransform_tag& t, const zsize_tag& box, double* sum)
{
    if (node == nullptr || node->kind == TREE_PLACED || section_passed_over(node))
        return;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER) || !rule_searched(it))
            return;
        const polyline p = item_polyline(it, &t);
        for (size_t i = 0; i + 1 < p.size(); ++i)
            *sum += length_in_box(p[i], p[i + 1], box);
        return;
    }
    rule_length_below(node->left, t, box, sum);
    rule_length_below(node->right, t, box, sum);
}

// The length of rule of the placed design that its one-up shows inside the
// box: the rule of the searches on the overlays its class prints (every
// overlay for class 0). The box is grown by 0.005 so that rule lying along
// the side of a flat box counts.
double oneup_rule_in_box(const entry& e, const zsize_tag& box)
{
    zsize_tag b;
    extent_grow(&box, copy_tol, &b);
    const int16_t cls = e.node->header->sclass;
    std::array<int16_t, PRINTITEM_ORDERS_MAX> orders{};
    int16_t n = 0;
    if (cls != 0) {
        printitem_overlay_orders(e.design, cls, orders.data(), &n);
        msgcode_clear();
    }
    double sum = 0;
    const zitemtree* root = e.design->root;
    // The top-level sections of the design are its overlays.
    std::function<void(const zitemtree*)> walk = [&](const zitemtree* node) {
        if (node == nullptr)
            return;
        if (node != root && node->kind != TREE_LEAF && node->header != nullptr) {
            if (cls != 0 && std::find(orders.begin(), orders.begin() + n, node->first) == orders.begin() + n)
                return;
            rule_length_below(node, e.xform, b, &sum);
            return;
        }
        if (node->kind == TREE_LEAF) {
            rule_length_below(node, e.xform, b, &sum);
            return;
        }
        walk(node->left);
        walk(node->right);
    };
    walk(root);
    return sum;
}

bool passes_orientation(int mode, const ztransform_tag& rel)
{
    if (mode == 1)
        return rel.a >= 0 && rel.d >= 0;
    if (mode == 2)
        return rel.d >= 0;
    return true;
}

}  // namespace

namespace {

constexpr float strip_reach = 1.5875f;      // stripping lines this near the group belong to it
constexpr float strip_repeat_tol = 0.254f;  // a moved stripping line must meet one this closely

double point_curve_dist(const zcoord_tag& p, const polyline& q)
{
    double best = 1e30;
    for (size_t j = 0; j + 1 < q.size(); ++j)
        best = std::min(best, point_seg_dist(p, q[j], q[j + 1]));
    return best;
}

// Points of the ":STRIP" lines that lie near the group: the stripping
// lines that the group's neighbourhood holds, sampled every half millimetre.
std::vector<zcoord_tag> strip_points_near(const std::vector<polyline>& strip, const group_shape& g)
{
    std::vector<zcoord_tag> out;
    for (const polyline& p : strip) {
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const double len = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
            const int n = std::max(1, static_cast<int>(std::ceil(len / 0.5)));
            for (int k = 0; k <= n; ++k) {
                const double t = static_cast<double>(k) / n;
                const zcoord_tag q{static_cast<float>(p[i].x + t * (p[i + 1].x - p[i].x)),
                                   static_cast<float>(p[i].y + t * (p[i + 1].y - p[i].y))};
                for (const polyline& c : g.curves)
                    if (point_curve_dist(q, c) <= strip_reach) {
                        out.push_back(q);
                        break;
                    }
            }
        }
    }
    return out;
}

std::vector<polyline> strip_curves(zdoc_tag* doc)
{
    std::vector<polyline> out;
    zitemtree* strip = layout_root_section(doc, "STRIP");
    zitem* items = strip != nullptr ? section_curve_list(strip) : nullptr;
    for (const zitem* it = items; it != nullptr; it = it->link)
        if (it->kind == TLINE)
            out.push_back(seg_polyline(item_as_line(it)->seg));
    itemlist_free(&items);
    return out;
}

// Every stripping point near the group, moved into the candidate, meets a
// stripping line there.
bool strip_repeats(const std::vector<zcoord_tag>& near, const std::vector<polyline>& strip, const ztransform_tag& rel)
{
    for (const zcoord_tag& p : near) {
        zcoord_tag q{0, 0};
        xform_apply_point(p.x, p.y, &rel, &q);
        bool met = false;
        for (const polyline& c : strip)
            if (point_curve_dist(q, c) <= strip_repeat_tol) {
                met = true;
                break;
            }
        if (!met)
            return false;
    }
    return true;
}

}  // namespace

zitem* oneup_copy_search(zdoc_tag* doc, zitemtree* reference, int mode, bool include_same, float tol,
                         const zitem* group, bool rule, const zsize_tag* box)
{
    if (doc == nullptr || reference == nullptr || group == nullptr)
        return nullptr;
    std::vector<entry> entries;
    entries_collect(reference, reference, &entries);
    const group_shape g = group_shape_of(group, nullptr, tol);
    if (extent_is_empty(&g.box))
        return nullptr;

    std::vector<int> found;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entry_touches(entries[i], g, tol) && !entry_spans(entries[i], g))
            continue;
        if (static_cast<int>(found.size()) >= oneup_found_max)
            return nullptr;  // too many neighbours to repeat: no copies
        found.push_back(static_cast<int>(i));
    }
    // The box's outline is one more neighbour: touching the group, it takes a
    // found slot of its own.
    std::vector<polyline> outline;
    bool box_found = false;
    if (box != nullptr && !extent_is_empty(box)) {
        outline = box_outline(*box);
        if (extent_overlap(box, &g.box) && outline_touches(outline, g, tol)) {
            if (static_cast<int>(found.size()) >= oneup_found_max)
                return nullptr;
            box_found = true;
        }
    }
    int ref_at = -1;
    for (int f : found) {
        if (entries[f].design != nullptr) {
            ref_at = f;
            break;
        }
    }
    if (ref_at < 0)
        return group_moved(group, xform_identity);
    std::vector<polyline> strip;
    std::vector<zcoord_tag> strip_near;
    if (rule) {
        strip = strip_curves(doc);
        strip_near = strip_points_near(strip, g);
    }

    const entry& ref = entries[ref_at];
    ztransform_tag ref_inv;
    xform_invert(ref.xform, &ref_inv);
    zitem* result = nullptr;
    zitem* tail = nullptr;
    std::vector<zsize_tag> taken;
    for (size_t c = 0; c < entries.size(); ++c) {
        const entry& cand = entries[c];
        if (cand.design != ref.design)
            continue;
        if (static_cast<int>(c) == ref_at && !include_same)
            continue;
        if (static_cast<int>(c) != ref_at && !include_same && xform_near(cand.xform, ref.xform))
            continue;
        ztransform_tag rel;
        xform_compose(ref_inv, cand.xform, &rel);
        if (!passes_orientation(mode, rel))
            continue;
        if (rule && !strip_repeats(strip_near, strip, rel))
            continue;
        // Every other touching entry must repeat at the candidate.
        std::vector<int> partners;
        bool ok = true;
        for (int f : found) {
            const int p = counterpart_of(entries, entries[f], rel);
            if (p < 0) {
                ok = false;
                break;
            }
            partners.push_back(p);
        }
        if (!ok)
            continue;
        // And nothing else may touch the moved group there.
        const group_shape moved_shape = group_shape_of(group, &rel, tol);
        // The box stays where it is: the moved group must touch it exactly
        // when the group does.
        if (!outline.empty() && outline_touches(outline, moved_shape, tol) != box_found)
            continue;
        // A found one-up and its counterpart of another class print other
        // overlays: the rule each shows inside the line box (at the group,
        // and at the moved group) must agree.
        if (!extent_is_empty(&g.line_box)) {
            const zsize_tag& line_box = g.line_box;
            const zsize_tag& moved_line_box = moved_shape.line_box;
            for (size_t k = 0; k < found.size() && ok; ++k) {
                const entry& fe = entries[static_cast<size_t>(found[k])];
                const entry& pe = entries[static_cast<size_t>(partners[k])];
                if (fe.design == nullptr || pe.design == nullptr ||
                    fe.node->header->sclass == pe.node->header->sclass)
                    continue;
                if (std::fabs(oneup_rule_in_box(fe, line_box) - oneup_rule_in_box(pe, moved_line_box)) >= copy_tol)
                    ok = false;
            }
            if (!ok)
                continue;
        }
        // The moved line box grown by 0.005 (the group box when the group
        // has no lines).
        zsize_tag near_box;
        extent_grow(extent_is_empty(&moved_shape.line_box) ? &moved_shape.box : &moved_shape.line_box, copy_tol,
                    &near_box);
        for (size_t e = 0; e < entries.size() && ok; ++e) {
            if (std::find(partners.begin(), partners.end(), static_cast<int>(e)) != partners.end())
                continue;
            if (extent_overlap(&entries[e].box, &near_box) && entry_touches(entries[e], moved_shape, tol))
                ok = false;
        }
        if (!ok)
            continue;
        zitem* moved = group_moved(group, rel);
        if (overlaps_taken(taken, moved)) {
            itemlist_free(&moved);
            continue;
        }
        zsize_tag box;
        itemlist_extent(moved, &box);
        taken.push_back(box);
        itemlist_join_tail(moved, &result, &tail);
    }
    return result;
}

zitem* oneup_copies_find(zdoc_tag* doc, const zsize_tag* box, int mode, bool include_same, const zitem* group)
{
    return oneup_copy_search(doc, l1_section(doc), mode, include_same, oneup_copy_tol, group, false, box);
}

namespace {

bool line_coincides(const zitem* it, const zgeomline_tag& local)
{
    if (it == nullptr || it->kind != TLINE || it->type == 99)
        return false;
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (std::hypot(s.start.x - local.start.x, s.start.y - local.start.y) > copy_tol ||
        std::hypot(s.end.x - local.end.x, s.end.y - local.end.y) > copy_tol)
        return false;
    const bool arc = local.radius > 0 && std::fabs(local.sweep) >= 1e-5f;
    if (arc && (std::fabs(s.radius - local.radius) > copy_tol || std::fabs(s.sweep - local.sweep) > 1e-5f))
        return false;
    return true;
}

// Collects the lines below the node that coincide with the probe, the probe
// given in the node's own coordinates; ref is the reference of the node's
// section.
void copies_below(zitemtree* node, const zitemref& ref, const zgeomline_tag& probe, const zsize_tag& box,
                  zrefitem** out)
{
    if (node == nullptr)
        return;
    if (node->kind != TREE_PLACED && !extent_is_empty(&node->extent) && !extent_overlap(&node->extent, &box))
        return;
    if (node->kind == TREE_LEAF) {
        if (line_coincides(node->item, probe))
            refitem_append(out, &ref, node->item, false);
        return;
    }
    if (node->header != nullptr && node->parent != nullptr && node != ref.section) {
        // A named entry: a plain sub-section or a placed design.
        zitemref inner;
        itemref_copy(&ref, &inner);
        zgeomline_tag local = probe;
        if (node->kind == TREE_PLACED) {
            const zplacement* pl = node->header->placement;
            if (pl == nullptr || pl->doc == nullptr || inner.placed_count >= ITEMREF_MAX_PLACED ||
                !extent_overlap(&node->extent, &box))
                return;
            inner.placed[inner.placed_count++] = node;
            inner.doc = pl->doc;
            inner.section = pl->doc->root;
            itemref_transform_update(0, &inner);
            xform_unapply_seg(&pl->xform, &local);
            zsize_tag lbox;
            seg_extent(&local, &lbox);
            extent_grow(&lbox, copy_tol, &lbox);
            copies_below(pl->doc->root, inner, local, lbox, out);
            return;
        }
        inner.section = node;
        copies_below(node->left, inner, probe, box, out);
        copies_below(node->right, inner, probe, box, out);
        return;
    }
    copies_below(node->left, ref, probe, box, out);
    copies_below(node->right, ref, probe, box, out);
}

}  // namespace

namespace {

bool node_is_under(const zitemtree* node, const zitemtree* ancestor)
{
    if (ancestor == nullptr)
        return false;
    for (const zitemtree* n = node; n != nullptr; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

// The copies of a board line: the pieces of the board that repeat the
// line's piece, and in each the line that the moved line meets.
zrefitem* board_line_copies(zdoc_tag* doc, zitemtree* section, const zitem* line, int board_mode, bool male,
                            int mode)
{
    zitem* templ = nullptr;
    if (board_mode == 3) {
        templ = mstrip_piece_items(section);
    } else if (male) {
        if (zitemtree* piece = fstrip_piece_of_mstrip(doc, section))
            templ = section_curve_list(piece);
    } else if (zitemtree* piece = fstrip_piece_at(doc, section)) {
        templ = section_curve_list(piece);
    }
    msgcode_clear();
    if (templ == nullptr)
        return nullptr;
    const std::vector<zpiecematch> matches = strip_piece_copies_find(doc, board_mode - 1, templ, mode, false);
    itemlist_free(&templ);
    zitemtree* mstrip = male && board_mode == 2 ? layout_root_section(doc, "MSTRIP") : nullptr;
    zrefitem* out = nullptr;
    for (const zpiecematch& m : matches) {
        zitemtree* inner = nullptr;
        zitem* hit = tool_line_copy_match(line, &m.xform, mstrip != nullptr ? mstrip : m.piece, &inner);
        if (hit == nullptr || inner == nullptr)
            continue;
        zitemref r;
        itemref_init(doc, inner, &r);
        refitem_append(&out, &r, hit, false);
    }
    msgcode_clear();
    return out;
}

}  // namespace

zrefitem* tool_line_copies_find(const zitemref* ref, const zitem* line, int mode)
{
    if (ref == nullptr || line == nullptr || line->kind != TLINE)
        return nullptr;
    // A reference into a placed design starts in the current layout.
    zdoc_tag* doc = ref->placed_count > 0 ? current_doc_get() : ref->doc;
    if (doc == nullptr || l1_section(doc) == nullptr)
        return nullptr;
    // The line's place decides where its copies lie: board pieces of the
    // female board, block pieces or tools of the male board, air holes, or
    // the one-ups.
    int place = 1;
    bool male = false;
    if (ref->placed_count == 0 && ref->section != nullptr) {
        zitemtree* mstrip = layout_root_section(doc, "MSTRIP");
        if (node_is_under(ref->section, layout_root_section(doc, "FSTRIP:STRIPIN"))) {
            place = 2;
        } else if (node_is_under(ref->section, mstrip)) {
            male = true;
            const int16_t cls = ref->section->header != nullptr ? ref->section->header->sclass : 0;
            if (node_is_under(ref->section, layout_root_section(doc, "MSTRIP:AIRH")))
                place = 4;
            else
                place = cls == 950 || cls == 952 ? 3 : 2;
        }
    }
    if (place == 2 || place == 3)
        return board_line_copies(doc, ref->section, line, place, male, mode);
    zitem* probe = item_copy(line);
    probe->link = nullptr;
    if (ref->has_placement)
        xform_apply_item(&ref->placement, probe);
    zitem* moved = oneup_copies_find(doc, nullptr, mode, true, probe);
    item_free(&probe);
    zrefitem* out = nullptr;
    static const char* const oneup_roots[] = {"L1", "DIE", "STRIP"};
    static const char* const airh_roots[] = {"MSTRIP:AIRH"};
    const char* const* roots = place == 4 ? airh_roots : oneup_roots;
    const int root_count = place == 4 ? 1 : 3;
    for (zitem* m = moved; m != nullptr; m = m->link) {
        const zgeomline_tag& s = item_as_line(m)->seg;
        zsize_tag box;
        seg_extent(&s, &box);
        extent_grow(&box, copy_tol, &box);
        for (int k = 0; k < root_count; ++k) {
            zitemtree* sec = layout_root_section(doc, roots[k]);
            if (sec == nullptr)
                continue;
            zitemref r;
            itemref_init(doc, sec, &r);
            copies_below(sec->left, r, s, box, &out);
            copies_below(sec->right, r, s, box, &out);
        }
    }
    itemlist_free(&moved);
    msgcode_clear();
    return out;
}

zitem* oneup_stage_item(void** stage, const zitem* item, zdoc_tag* doc, zitemtree* reference, float unit)
{
    zonestage* st = static_cast<zonestage*>(*stage);
    if (st == nullptr) {
        st = new zonestage{};
        *stage = st;
    }
    auto collect = [st](const zitem* it) {
        if (st->group_at == 0)
            return;
        zitem* c = item_copy(it);
        c->link = nullptr;
        itemlist_append_tail(c, &st->items, &st->tail);
    };
    if (item->kind == TSECTION) {
        ++st->depth;
        if (st->group_at == 0 && item_as_section(item)->include != 0)
            st->group_at = st->depth;   // the include that opens a group is not collected
        else
            collect(item);
        return nullptr;
    }
    if (item->kind != TNULL || st->group_at == 0 || st->depth != st->group_at) {
        if (item->kind == TNULL && st->depth > 0)
            --st->depth;
        collect(item);
        return nullptr;
    }
    // The end of the group: search its copies.
    --st->depth;
    st->group_at = 0;
    zitem* group = st->items;
    st->items = st->tail = nullptr;
    static const int kw_rule = keyword_find_cstr("RULE");
    static const int kw_loop = keyword_find_cstr("LOOP");
    static const int kw_gap = keyword_find_cstr("GAP");
    const bool rule = opt_given(kw_rule);
    int mode = 0;
    if (opt_given(kw_loop))
        mode = opt_value_count(kw_loop) >= 1 ? static_cast<int>(optval(opt_first_value(kw_loop))) : 3;
    float tol = copy_tol;
    if (opt_given(kw_gap) && opt_value_count(kw_gap) >= 1)
        tol = std::max(copy_tol, optval(opt_first_value(kw_gap)) * unit);
    zitem* copies = group != nullptr ? oneup_copy_search(doc, reference, mode, true, tol, group, rule) : nullptr;
    itemlist_free(&group);
    if (copies == nullptr) {
        msgcode_set("WILNON");
        return nullptr;
    }
    zitem* out = item_new_section();
    std::memset(item_as_section(out)->name, ' ', section_name_len);
    itemlist_concat(copies, &out);
    itemlist_concat(item_new_end(), &out);
    return out;
}

void oneup_stage_free(void** stage)
{
    zonestage* st = static_cast<zonestage*>(*stage);
    if (st == nullptr)
        return;
    itemlist_free(&st->items);
    delete st;
    *stage = nullptr;
}
