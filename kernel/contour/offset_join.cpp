// Joining offset pieces into the final offset chain. Clusters of touching
// pieces share one join tree; the outline is traced through it by path
// following, traced stretches are erased from the tree, and the traced paths
// are kept by orientation and by the way they meet the output. A cluster of
// one piece that crosses nothing (not even itself) is taken as it is: tracing
// it would give back its own items. Loops of the other orientation wait until
// the cluster is traced: those that keep the full distance from the chain and
// lie inside the kept loops are its holes.

#include "kernel/contour/offset_join.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_follow.h"
#include "kernel/model/itemref.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/chain_edit.h"

namespace {

zitemtree* join_tree = nullptr;
int16_t join_line = 0;

const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

bool box_overlap(const zsize_tag& a, const zsize_tag& b, float m)
{
    return a.xmin <= b.xmax + m && b.xmin <= a.xmax + m && a.ymin <= b.ymax + m && b.ymin <= a.ymax + m;
}

zsize_tag seg_box(const zgeomline_tag& s)
{
    zsize_tag b;
    seg_x_range(&s, 0.0f, &b.xmin, &b.xmax);
    seg_y_range(&s, 0.0f, &b.ymin, &b.ymax);
    return b;
}

// Leaves of the tree whose box meets the box grown by the margin, in line order.
void tree_collect_near(zitemtree* node, const zsize_tag& box, float m, zitemtree** out, int* n, int cap)
{
    if (node == nullptr || *n >= cap || !box_overlap(node->extent, box, m))
        return;
    if (node->item != nullptr) {
        out[(*n)++] = node;
        return;
    }
    tree_collect_near(node->left, box, m, out, n, cap);
    tree_collect_near(node->right, box, m, out, n, cap);
}

int tree_leaf_count(const zitemtree* node, int cap)
{
    if (node == nullptr)
        return 0;
    if (node->item != nullptr)
        return 1;
    int n = tree_leaf_count(node->left, cap);
    if (n >= cap)
        return n;
    return n + tree_leaf_count(node->right, cap - n);
}

zitemtree* tree_first_leaf(zitemtree* node)
{
    while (node != nullptr && node->item == nullptr)
        node = node->left != nullptr ? node->left : node->right;
    return node;
}

// Appends an item to the join tree under the next running line number.
void jointree_add(zitem* item)
{
    item->link = nullptr;
    item->line = ++join_line;
    if (join_tree == nullptr)
        join_tree = section_node_new("");
    itemtree_add_item_cur(&item, join_tree);
}

// A copy of P cut back to its last r (or of Q to its first r), along the
// end (start) tangent.
zitem* turn_probe(const zitem* it, float r, bool at_end)
{
    zitem* c = item_copy(it);
    c->link = nullptr;
    zgeomline_tag& s = item_as_line(c)->seg;
    zcoord_tag dir;
    if (at_end) {
        seg_end_dir(&s, &dir);
        zcoord_tag back{s.end.x - r * dir.x, s.end.y - r * dir.y};
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &back, &foot, &along, &off);
        if (along > 0.0f && along < s.length)
            item_set_start(&foot, c);
    } else {
        seg_start_dir(&s, &dir);
        zcoord_tag ahead{s.start.x + r * dir.x, s.start.y + r * dir.y};
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &ahead, &foot, &along, &off);
        if (along > 0.0f && along < s.length) {
            zcoord_tag st = s.start;
            item_set_ends(&st, &foot, c);
        }
    }
    return c;
}

// Whether some source segment comes nearer to p than the limit.
bool source_nearer(const std::vector<zgeomline_tag>& src, const std::vector<zsize_tag>& boxes,
                   const zcoord_tag& p, float limit)
{
    for (size_t i = 0; i < src.size(); ++i) {
        const zsize_tag& b = boxes[i];
        const float dx = std::fmax(std::fmax(b.xmin - p.x, p.x - b.xmax), 0.0f);
        const float dy = std::fmax(std::fmax(b.ymin - p.y, p.y - b.ymax), 0.0f);
        if (dx * dx + dy * dy >= limit * limit)
            continue;
        const zgeomline_tag& sg = src[i];
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&sg, &p, &foot, &along, &off);
        float dist = std::fabs(off);
        if (along <= 0.0f)
            dist = point_dist(p.x, p.y, sg.start.x, sg.start.y);
        else if (along >= sg.length)
            dist = point_dist(p.x, p.y, sg.end.x, sg.end.y);
        if (dist < limit)
            return true;
    }
    return false;
}

// Whether a loop of the other orientation is a hole of the output: every
// item's start and middle keep |d| - 0.005 from the source, and its first
// item's middle lies inside the output's loops.
bool offset_hole_is_real(const zitem* loop, const zoffsetjoin* join, float d, const std::vector<zsize_tag>& boxes)
{
    const float limit = std::fabs(d) - geom_tol;
    zcoord_tag inner{};
    bool first = true;
    for (const zitem* it = loop; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            return false;
        const zgeomline_tag& sg = seg_of(it);
        zcoord_tag mid;
        seg_point_at(&sg, 0.5f * sg.length, &mid);
        if (first)
            inner = mid;
        first = false;
        if (source_nearer(*join->source, boxes, sg.start, limit) || source_nearer(*join->source, boxes, mid, limit))
            return false;
    }
    // Winding of the output about the point, in the kept loops' sense.
    int winding = 0;
    zitem* out = *join->out;
    while (out != nullptr) {
        zitem* cur = out;
        while (cur->link != nullptr) {
            zcoord_tag e = item_end_point_val(cur), ns = item_start_point_val(cur->link);
            if (!point_same(&e, &ns))
                break;
            cur = cur->link;
        }
        zitem* rest = cur->link;
        cur->link = nullptr;
        zcoord_tag s = item_start_point_val(out), e = item_end_point_val(cur);
        if (point_same(&s, &e))
            winding += loop_winding_at(out, &inner);
        cur->link = rest;
        out = rest;
    }
    return (join->leftwise ? winding : -winding) >= 1;
}

// The way the path P then Q turns: 1 left, -1 right, 0 straight on (no
// area beyond float noise).
int turn_class(const zitem* p, const zitem* q)
{
    float r = 0.0f;
    const double area = items_turn(p, q, &r);
    if (std::fabs(area) <= 1e-6 * static_cast<double>(r) * r)
        return 0;
    return area > 0.0 ? 1 : -1;
}

// Traces a cluster through the join tree (steps of the join that need path
// following); returns the join's code.
int offset_cluster_trace(zoffsetjoin* join, float d, bool closed_results, zjoinguard* guard);

}  // namespace

bool joinguard_repeats(zjoinguard* g, const zcoord_tag& p)
{
    if (point_same(&p, &g->p1) || point_same(&p, &g->p2)) {
        ++g->repeats;
        return g->repeats > 8;
    }
    g->p1 = g->p2;
    g->p2 = p;
    g->repeats = 0;
    return false;
}

void jointree_clear()
{
    itemtree_free(&join_tree);
    join_line = 0;
}

zitemtree* jointree_get()
{
    return join_tree;
}

namespace {

// True when every item of the chain starts where the one before it ends
// and the last ends where the first starts.
bool closed_chain_unbroken(const zitem* chain)
{
    if (chain == nullptr)
        return true;
    const zitem* last = chain;
    for (const zitem* p = chain; p->link != nullptr; p = p->link) {
        const zcoord_tag e = item_end_point_val(p);
        const zcoord_tag s = item_start_point_val(p->link);
        if (!point_same(&e, &s))
            return false;
        last = p->link;
    }
    const zcoord_tag e = item_end_point_val(last);
    const zcoord_tag s = item_start_point_val(chain);
    return point_same(&e, &s);
}

}  // namespace

bool chain_self_crosses(const zitem* chain, bool closed)
{
    // Boxes once per item, pairs found by a sweep over the boxes in x order;
    // each pair is tested in list order (its first item the earlier one).
    struct entry {
        const zitem* item;
        int index;
        zsize_tag box;
    };
    std::vector<entry> v;
    int n_items = 0;
    for (const zitem* p = chain; p != nullptr; p = p->link, ++n_items)
        if (p->kind == TLINE)
            v.push_back(entry{p, n_items, seg_box(seg_of(p))});
    std::sort(v.begin(), v.end(), [](const entry& a, const entry& b) { return a.box.xmin < b.box.xmin; });
    for (size_t i = 0; i < v.size(); ++i) {
        for (size_t j = i + 1; j < v.size() && v[j].box.xmin <= v[i].box.xmax + geom_tol; ++j) {
            if (!box_overlap(v[i].box, v[j].box, geom_tol))
                continue;
            const entry& ep = v[i].index < v[j].index ? v[i] : v[j];
            const entry& eq = v[i].index < v[j].index ? v[j] : v[i];
            const zgeomline_tag& sp = seg_of(ep.item);
            const zgeomline_tag& sq = seg_of(eq.item);
            int16_t n = 0;
            zcoord_tag x1, x2;
            seg_intersect(&sp, &sq, &n, &x1, &x2);
            if (n < 0)
                return true;
            const bool next = eq.item == ep.item->link;
            const bool wrap = closed && ep.item == chain && eq.item->link == nullptr;
            for (int k = 0; k < n; ++k) {
                const zcoord_tag& x = k == 0 ? x1 : x2;
                if (next && point_same(&x, &sp.end))
                    continue;
                if (wrap && point_same(&x, &sp.start))
                    continue;
                return true;
            }
        }
    }
    return false;
}

bool items_turn_left(const zitem* p, const zitem* q)
{
    return items_turn(p, q) > 0.0;
}

double items_turn(const zitem* p, const zitem* q, float* reach)
{
    float r = 10.0f;
    const zgeomline_tag& sp = seg_of(p);
    const zgeomline_tag& sq = seg_of(q);
    if (sp.radius >= 0.0f && sp.radius < r)
        r = sp.radius;
    if (sq.radius >= 0.0f && sq.radius < r)
        r = sq.radius;
    zitem* pc = turn_probe(p, r, true);
    zitem* qc = turn_probe(q, r, false);
    zcoord_tag qe = item_end_point_val(qc), ps = item_start_point_val(pc);
    zitem* close = item_new_line(&qe, &ps);
    pc->link = qc;
    qc->link = close;
    const double area = path_signed_area(pc);
    itemlist_free(&pc);
    if (reach != nullptr)
        *reach = r;
    return area;
}

void offsetpiece_drop(zoffsetpiece* piece, zoffsetjoin* join)
{
    zoffsetpiece** slot = &join->cluster;
    while (*slot != nullptr && *slot != piece)
        slot = &(*slot)->next;
    if (*slot == nullptr)
        return;
    *slot = piece->next;
    itemlist_free(&piece->items);
    itemtree_free_nodes(&piece->tree);
    piece->tree = nullptr;
    offsetpiece_recycle(piece);
    if (join->cluster == nullptr)
        join->done = 1;
}

int loop_winding_at(const zitem* loop, const zcoord_tag* p)
{
    float angle = 0.0f;
    zlocatectx ctx;
    locate_ctx_init(&ctx, p, geom_tol, &angle);
    for (const zitem* it = loop; it != nullptr; it = it->link)
        if (it->kind == TLINE) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            if (ctx.tail != nullptr)
                ctx.tail->link = c;
            else
                ctx.head = c;
            ctx.tail = c;
        }
    locate_winding_add(&ctx);
    if (ctx.on)
        return 0;
    return static_cast<int>(std::lround(angle / geom_2pi));
}

void offset_loop_keep(zitem** loop, zoffsetjoin* join)
{
    if ((path_signed_area(*loop) > 0.0) != (join->leftwise != 0)) {
        if (join->holes != nullptr && join->source != nullptr && join->closedpieces) {
            join->holes->push_back(*loop);
            *loop = nullptr;
            return;
        }
        itemlist_free(loop);
        return;
    }
    zitem* contact = nullptr;
    zitem* q = nullptr;
    for (zitem* pi = *loop; pi != nullptr && contact == nullptr; pi = pi->link) {
        zcoord_tag pe = item_end_point_val(pi);
        for (zitem* o = *join->out; o != nullptr; o = o->link) {
            zcoord_tag oe = item_end_point_val(o);
            if (point_same(&pe, &oe)) {
                contact = pi;
                q = o;
                break;
            }
        }
    }
    if (contact == nullptr) {
        itemlist_concat(*loop, join->out);
        *loop = nullptr;
        return;
    }
    zitem* r = contact->link != nullptr ? contact->link : *loop;
    zcoord_tag pe = item_end_point_val(contact);
    zitem* s = nullptr;
    for (zitem* o = *join->out; o != nullptr; o = o->link) {
        zcoord_tag os = item_start_point_val(o);
        if (point_same(&os, &pe)) {
            s = o;
            break;
        }
    }
    // Turning left, right or running straight on are told apart, so that a
    // loop of either orientation is judged alike at a straight contact.
    if (s != nullptr && turn_class(contact, r) == turn_class(q, s)) {
        itemlist_concat(*loop, join->out);
        *loop = nullptr;
        return;
    }
    itemlist_free(loop);
}

void offset_holes_settle(zoffsetjoin* join, float d)
{
    if (join->holes == nullptr || join->holes->empty())
        return;
    std::vector<zsize_tag> boxes;
    if (join->source != nullptr) {
        boxes.reserve(join->source->size());
        for (const zgeomline_tag& sg : *join->source)
            boxes.push_back(seg_box(sg));
    }
    // Decided against the output as it stands, then appended in turn.
    std::vector<char> real(join->holes->size(), 0);
    for (size_t i = 0; i < join->holes->size(); ++i)
        real[i] = join->source != nullptr && offset_hole_is_real((*join->holes)[i], join, d, boxes);
    for (size_t i = 0; i < join->holes->size(); ++i) {
        zitem* loop = (*join->holes)[i];
        if (real[i])
            itemlist_concat(loop, join->out);
        else
            itemlist_free(&loop);
    }
    join->holes->clear();
}

void offset_path_take(zitem** path, zoffsetjoin* join)
{
    zcoord_tag e = item_end_point_val(*path);
    {
        zitem* last = *path;
        while (last->link != nullptr)
            last = last->link;
        e = item_end_point_val(last);
    }
    zitem* prev = nullptr;
    for (zitem* it = *path; it != nullptr; prev = it, it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        if (point_same(&s, &e)) {
            zitem* loop = it;
            if (prev == nullptr)
                *path = nullptr;
            else
                prev->link = nullptr;
            offset_loop_keep(&loop, join);
            break;
        }
    }
    if (*path == nullptr)
        return;
    if (!join->closedpieces) {
        zcoord_tag ps, pe;
        chain_end_points(*path, &ps, &pe);
        for (zoffsetpiece* p = join->cluster; p != nullptr; p = p->next) {
            if (point_same(&p->end, &pe)) {
                join->startmatch = point_same(&ps, &p->start) ? 1 : 0;
                offsetpiece_drop(p, join);
                itemlist_concat(*path, join->out);
                *path = nullptr;
                return;
            }
        }
    }
    itemlist_free(path);
}

void jointree_cut_item(zitem* k, const zcoord_tag* start, float g, const zcoord_tag* end_foot, float h,
                       bool* found)
{
    const zgeomline_tag& sk = seg_of(k);
    const float len = sk.length;
    if (g > 0.015f) {
        zitem* c = item_copy(k);
        c->link = nullptr;
        zgeomline_tag& s = item_as_line(c)->seg;
        s.end = *start;
        if (s.radius >= 0.0f)
            s.sweep = std::copysign(g / s.radius, sk.sweep);
        s.length = g;
        jointree_add(c);
    }
    if (h < len - 0.015f) {
        zitem* c = item_copy(k);
        c->link = nullptr;
        zgeomline_tag& s = item_as_line(c)->seg;
        s.start = *end_foot;
        if (s.radius >= 0.0f)
            s.sweep = std::copysign((len - h) / s.radius, sk.sweep);
        s.length = len - h;
        jointree_add(c);
    }
    *found = false;
    if (join_tree == nullptr)
        return;
    if (tree_leaf_count(join_tree, 2) == 1 && tree_first_leaf(join_tree)->item == k) {
        itemtree_free(&join_tree);
        *found = true;
        return;
    }
    zitemtree* node = section_find_line(join_tree, k->line);
    if (node == nullptr)
        return;
    itemtree_unlink(node);
    itemtree_node_free(&node);
    *found = true;
}

void jointree_erase_path(const zitem* path, int mode, bool* erased)
{
    const float t = mode == 0 ? 0.005f : 0.1f;
    const float slack = mode == 0 ? 0.015f : 0.115f;
    *erased = false;
    constexpr int cap = 512;
    zitemtree* near[cap];
    for (const zitem* q = path; q != nullptr && join_tree != nullptr; q = q->link) {
        if (q->kind != TLINE)
            continue;
        const zgeomline_tag& sq = seg_of(q);
        int n = 0;
        tree_collect_near(join_tree, seg_box(sq), t, near, &n, cap);
        for (int i = 0; i < n; ++i) {
            zitem* k = near[i]->item;
            if (k->kind != TLINE)
                continue;
            const zgeomline_tag& sk = seg_of(k);
            // Items of another radius are passed over before any projection.
            if (sk.length < geom_tol || !(std::fabs(sk.radius - sq.radius) < t))
                continue;
            zcoord_tag fs, fe;
            float g = 0.0f, os = 0.0f, h = 0.0f, oe = 0.0f;
            seg_project_point(&sk, &sq.start, &fs, &g, &os);
            if (!(std::fabs(os) < t))
                continue;
            const bool q_arc = sq.radius >= 0.0f;
            const float circ = sk.radius >= 0.0f ? geom_2pi * sk.radius : 0.0f;
            if (q_arc && sk.length > circ - t && g > circ - t)
                g = 0.0f;
            if (!(g > -slack) || !(g < sk.length - 0.0025f))
                continue;
            seg_project_point(&sk, &sq.end, &fe, &h, &oe);
            if (!(std::fabs(oe) < t))
                continue;
            if (q_arc && sk.length > circ - t && h < t)
                h = circ;
            if (q_arc && (sk.sweep > 0.0f) != (sq.sweep > 0.0f))
                continue;
            if (!(h < sk.length + slack) || !(h > 0.0025f) || !(h > g))
                continue;
            bool found = false;
            jointree_cut_item(k, &sq.start, g, &fe, h, &found);
            *erased = true;
            break;
        }
    }
}

int offset_pieces_join(zoffsetpiece* pieces, float d, bool closed_results, zitem** out,
                       const std::vector<zgeomline_tag>* source)
{
    *out = nullptr;
    int code = OFFSET_JOIN_OK;
    zjoinguard guard;
    std::vector<zitem*> holes;
    zoffsetpiece* rest = pieces;
    while (rest != nullptr) {
        // Gather a cluster of pieces whose trees cross.
        zoffsetjoin join{};
        join.out = out;
        join.source = source;
        join.holes = &holes;
        join.cluster = rest;
        rest = rest->next;
        join.cluster->next = nullptr;
        for (bool moved = true; moved;) {
            moved = false;
            zoffsetpiece** slot = &rest;
            while (*slot != nullptr) {
                zoffsetpiece* p = *slot;
                bool touch = false;
                for (zoffsetpiece* c = join.cluster; c != nullptr && !touch; c = c->next)
                    touch = itemtree_intersects(p->tree, c->tree);
                if (touch) {
                    // Behind the cluster's pieces, so that tracing begins
                    // at the piece that comes first along the chain.
                    *slot = p->next;
                    p->next = nullptr;
                    zoffsetpiece** end = &join.cluster;
                    while (*end != nullptr)
                        end = &(*end)->next;
                    *end = p;
                    moved = true;
                } else {
                    slot = &p->next;
                }
            }
        }
        bool any_inside = false;
        for (zoffsetpiece* c = join.cluster; c != nullptr; c = c->next) {
            join.closedpieces |= c->closed;
            any_inside = any_inside || (c->inside != 0) == (d < 0.0f);
        }
        join.leftwise = (!join.closedpieces || any_inside) ? (d < 0.0f) : !(d < 0.0f);

        if (code == OFFSET_JOIN_OK && join.cluster->next == nullptr &&
            (!join.cluster->closed || closed_chain_unbroken(join.cluster->items)) &&
            !chain_self_crosses(join.cluster->items, join.cluster->closed)) {
            // One piece crossing nothing: its trace is the piece itself. A
            // closed piece whose corners could not be joined (an inward
            // offset wider than the outline, where the offset items are left
            // apart) is traced like any cluster, so that its open stretches
            // are dropped instead of being taken for a loop. An open piece
            // keeps what its corners made.
            zoffsetpiece* p = join.cluster;
            zitem* path = p->items;
            p->items = nullptr;
            itemtree_free_nodes(&p->tree);
            if (p->closed) {
                offset_loop_keep(&path, &join);
            } else {
                p->items = path;
                join.startmatch = 1;
                path = nullptr;
                zitem* chain = p->items;
                p->items = nullptr;
                offsetpiece_drop(p, &join);
                itemlist_concat(chain, out);
            }
        } else if (code == OFFSET_JOIN_OK) {
            code = offset_cluster_trace(&join, d, closed_results, &guard);
        }
        offset_holes_settle(&join, d);
        while (join.cluster != nullptr)
            offsetpiece_drop(join.cluster, &join);
    }
    jointree_clear();
    return code;
}

namespace {

// The point of the join tree's rightmost item.
zcoord_tag jointree_rightmost_point()
{
    float x = 0.0f, y = 0.0f;
    zgeomline_tag g{};
    itemtree_rightmost_item(join_tree, &x, &y, &g);
    return zcoord_tag{x, y};
}

// Traces the join tree from the start point keeping to the offset's side.
zitem* jointree_trace(const zcoord_tag& start, float d)
{
    zitemref ref;
    itemref_init_cur(join_tree, &ref);
    zcoord_tag target = start;
    return path_follow(ref, nullptr, start, geom_pi, &target, d >= 0.0f ? PATH_KEEP_RIGHT : PATH_KEEP_LEFT,
                       PATH_TYPE_TRACE, 0.015f);
}

int offset_cluster_trace(zoffsetjoin* join, float d, bool closed_results, zjoinguard* guard)
{
    // Every cluster item goes into the join tree under a running line number.
    jointree_clear();
    for (zoffsetpiece* p = join->cluster; p != nullptr; p = p->next) {
        zitem* items = p->items;
        p->items = nullptr;
        itemtree_free_nodes(&p->tree);
        while (items != nullptr) {
            zitem* it = items;
            items = it->link;
            jointree_add(it);
        }
    }
    int code = OFFSET_JOIN_OK;
    // Each pass erases part of the tree or drops a piece; the bound only
    // guards against a tree that never empties.
    for (int pass = 0; !itemtree_is_empty(join_tree) && !join->done && code == OFFSET_JOIN_OK; ++pass) {
        if (pass > path_step_bound) {
            code = OFFSET_JOIN_LOOPED;
            break;
        }
        join->startmatch = 0;
        const bool from_piece = !(join->closedpieces && closed_results);
        const zcoord_tag start = from_piece ? join->cluster->start : jointree_rightmost_point();
        if (joinguard_repeats(guard, start)) {
            code = OFFSET_JOIN_LOOPED;
            break;
        }
        zitem* path = nullptr;
        if (tree_leaf_count(join_tree, 2) == 1) {
            zitem* only = tree_first_leaf(join_tree)->item;
            if (item_length(only) >= geom_tol) {
                path = item_copy(only);
                path->link = nullptr;
            }
        } else {
            path = jointree_trace(start, d);
            if (path == nullptr && from_piece)
                path = jointree_trace(jointree_rightmost_point(), d);
        }
        if (path != nullptr) {
            bool erased = false;
            jointree_erase_path(path, 0, &erased);
            if (!erased)
                jointree_erase_path(path, 1, &erased);
            if (!erased) {
                itemlist_free(&path);
                code = OFFSET_JOIN_LOST;
                break;
            }
            offset_path_take(&path, join);
        } else if (join->closedpieces) {
            join->done = 1;
        }
        if (!join->closedpieces && !join->startmatch && join->cluster != nullptr)
            offsetpiece_drop(join->cluster, join);
    }
    return code;
}

}  // namespace
