// Side paths of a fold line: the turn of a path's ends against its chord and
// its largest deviation from it.

#include "kernel/fold3d/fold_line_paths.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

bool chord_of(const zitem* path, zcoord_tag* a, zcoord_tag* b)
{
    if (!path)
        return false;
    const zitem* last = path;
    while (last->link)
        last = last->link;
    *a = item_start_point_val(path);
    *b = item_end_point_val(last);
    return true;
}

// The angle between two directions, 0 to pi.
double angle_between(double a, double b)
{
    double d = std::fabs(std::remainder(a - b, 2.0 * geom_pi_d));
    return d > geom_pi_d ? 2.0 * geom_pi_d - d : d;
}

constexpr float FACE_REACH = 0.05f;

bool near_chain(const zcoord_tag& p, const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d <= FACE_REACH)
            return true;
    }
    return false;
}

bool near_face(const zcoord_tag& p, const zface* face)
{
    if (near_chain(p, face->outline))
        return true;
    for (const zloop* h = face->holes; h; h = h->next)
        if (near_chain(p, h->items))
            return true;
    return false;
}

constexpr float SNAP_REACH = 0.5f;

// The nearest point of the chain; false for an empty chain.
bool chain_nearest(const zcoord_tag& p, const zitem* chain, zcoord_tag* out)
{
    float best = 1e10f;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d < best) {
            best = d;
            *out = foot;
        }
    }
    return best < 1e10f;
}

// A point of both outlines near p: p's nearest of a, when b's nearest to
// it is the same point.
bool common_point(const zcoord_tag& p, const zitem* a, const zitem* b, zcoord_tag* out)
{
    zcoord_tag on_a, on_b;
    if (!chain_nearest(p, a, &on_a) || !chain_nearest(on_a, b, &on_b))
        return false;
    if (std::hypot(on_b.x - on_a.x, on_b.y - on_a.y) > geom_tol)
        return false;
    *out = on_a;
    return true;
}

void end_snap(zcoord_tag* end, const zface* one, const zface* two)
{
    for (int order = 0; order < 2; order++) {
        const zitem* a = order == 0 ? one->outline : two->outline;
        const zitem* b = order == 0 ? two->outline : one->outline;
        zcoord_tag c;
        if (!common_point(*end, a, b, &c))
            continue;
        const double d = std::hypot(c.x - end->x, c.y - end->y);
        if (d > 0 && d < SNAP_REACH) {
            *end = c;
            return;
        }
    }
}

constexpr int16_t type_cut = 1;
constexpr int16_t type_bridge = 99;
constexpr float split_reach = 0.02f;
constexpr float trim_reach = 0.07f;
constexpr float turn_dot = 0.9f;
constexpr float much_longer = 4.0f;

float gap(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool straight(const zitem* it) { return it->kind == TLINE && item_as_line(it)->seg.radius <= 0.0f; }

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

// Distance of p from the line through a and b (from a when they meet).
float off_chord(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const float len = gap(a, b);
    if (len < geom_tol) return gap(p, a);
    return std::fabs((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) / len;
}

// Joins a straight item with the next one when both are straight, of one rule
// type, their joint lies between the outer ends and within tol of the chord,
// and near(joint) holds.
template <class Near>
void join_straight_runs(zitem** path, float tol, Near near)
{
    for (zitem* a = path ? *path : nullptr; a && a->link;) {
        zitem* b = a->link;
        const zcoord_tag s = item_start_point_val(a), j = item_end_point_val(a), e = item_end_point_val(b);
        const float ds = gap(s, j), de = gap(j, e), dse = gap(s, e);
        if (straight(a) && straight(b) && a->type == b->type && dse > geom_tol && ds < dse && de < dse &&
            gap(j, item_start_point_val(b)) <= geom_tol && off_chord(j, s, e) < tol && near(j)) {
            seg_set_line(&item_as_line(a)->seg, &s, &e);
            a->link = b->link;
            b->link = nullptr;
            item_free(&b);
            continue;
        }
        a = b;
    }
}

// The chain cut at its breaks into pieces, in order.
std::vector<zitem*> pieces_of(zitem* chain)
{
    std::vector<zitem*> pieces;
    while (chain) {
        zitem* it = chain;
        while (it->link && gap(item_end_point_val(it), item_start_point_val(it->link)) <= geom_tol) it = it->link;
        zitem* rest = it->link;
        it->link = nullptr;
        pieces.push_back(chain);
        chain = rest;
    }
    return pieces;
}

zitem* pieces_join(const std::vector<zitem*>& pieces)
{
    zitem* head = nullptr;
    for (zitem* p : pieces)
        if (p) itemlist_concat(p, &head);
    return head;
}

bool piece_closed(const zitem* piece)
{
    zitem* last = last_of(const_cast<zitem*>(piece));
    return gap(item_start_point_val(piece), item_end_point_val(last)) <= geom_tol;
}

// Splits the nearest item of list at the point's foot when it lies within
// 0.02 (at most 0.02 with at_most, else nearer than 0.02) and more than
// 0.005 from the item's ends.
bool split_near_point(const zcoord_tag& p, zitem* list, bool at_most)
{
    zcoord_tag foot{};
    float along = 0, d = 1e10f;
    zitem* it = itemlist_nearest_foot(list, &p, &foot, &along, &d);
    if (!it || (at_most ? d > split_reach : d >= split_reach)) return false;
    if (gap(foot, item_start_point_val(it)) <= geom_tol || gap(foot, item_end_point_val(it)) <= geom_tol)
        return false;
    item_split_at_point(it, &foot);
    return true;
}

}  // namespace

float path_end_angles(const zitem* path)
{
    zcoord_tag a, b;
    if (!chord_of(path, &a, &b) || std::hypot(b.x - a.x, b.y - a.y) < geom_tol)
        return 0;
    const double chord = std::atan2(b.y - a.y, b.x - a.x);
    const zitem* last = path;
    while (last->link)
        last = last->link;
    return static_cast<float>(angle_between(item_start_dir_angle(path), chord) +
                              angle_between(item_end_dir_angle(last), chord));
}

float path_max_deviation(const zitem* path)
{
    zcoord_tag a, b;
    if (!chord_of(path, &a, &b))
        return 0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    auto dist = [&](const zcoord_tag& p) -> double {
        if (len < geom_tol)
            return std::hypot(p.x - a.x, p.y - a.y);
        return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
    };
    double most = 0;
    for (const zitem* it = path; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        most = std::max({most, dist(m), dist(item_start_point_val(it)), dist(item_end_point_val(it))});
    }
    return static_cast<float>(most);
}

zfold* fold_face_clear(zfold* fold, const zface* face)
{
    if (!fold || !face)
        return nullptr;
    for (const zitem* it = fold->line_item; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        if (near_face(item_start_point_val(it), face) || near_face(m, face) ||
            near_face(item_end_point_val(it), face))
            return nullptr;
    }
    fold->no_bend_mesh = 1;
    return fold;
}

void fold_ends_snap(zfold* fold)
{
    if (!fold || !fold->face1 || !fold->face2)
        return;
    end_snap(&fold->end1, fold->face1, fold->face2);
    end_snap(&fold->end2, fold->face1, fold->face2);
}

void path_outline_clean(zitem** items)
{
    if (!items || !*items) return;
    itemlist_drop_tiny(items);
    if (!*items) return;
    // One piece after a break that comes back to the chain's start closes
    // the outline a second time.
    const zcoord_tag first = item_start_point_val(*items);
    std::vector<zitem*> pieces = pieces_of(*items);
    for (size_t k = 1; k < pieces.size(); k++)
        if (gap(item_end_point_val(last_of(pieces[k])), first) <= geom_tol) {
            itemlist_free(&pieces[k]);
            break;
        }
    *items = pieces_join(pieces);
    for (zitem** at = items; *at;) {
        zitem* it = *at;
        if (it->type == type_bridge && item_length(it) < geom_tol) {
            *at = it->link;
            it->link = nullptr;
            item_free(&it);
        } else {
            at = &it->link;
        }
    }
    // A bridge into a hole and everything up to the item that returns to the
    // bridge's start go.
    for (zitem** at = items; *at;) {
        zitem* b = *at;
        zitem* back = nullptr;
        if (b->type == type_bridge) {
            const zcoord_tag p = item_start_point_val(b);
            for (zitem* r = b->link; r && !back; r = r->link)
                if (gap(item_end_point_val(r), p) <= geom_tol) back = r;
        }
        // A closed chain starting with the bridge returns to it at its end:
        // that is the outline closing, not a detour.
        if (back && at == items && !back->link) back = nullptr;
        if (!back) {
            at = &b->link;
            continue;
        }
        *at = back->link;
        back->link = nullptr;
        itemlist_free(&b);
    }
}

void path_drop_closing_piece(zitem** items)
{
    if (!items || !*items) return;
    std::vector<zitem*> pieces = pieces_of(*items);
    zitem* kept = nullptr;
    for (zitem*& p : pieces) {
        if (piece_closed(p)) {
            itemlist_free(&p);
            continue;
        }
        if (kept) itemlist_free(&kept);
        kept = p;
        p = nullptr;
    }
    *items = kept;
}

uint8_t path_split_near(const zitem* path, zitem* other)
{
    if (!path || !other) return 0;
    uint8_t split = 0;
    if (split_near_point(item_start_point_val(path), other, true)) split = 1;
    for (const zitem* it = path; it; it = it->link)
        if (split_near_point(item_end_point_val(it), other, true)) split = 1;
    return split;
}

void path_trim_near(zitem* path, const zitem* other)
{
    if (!path || !other) return;
    // An item is joined with the next at a joint within 0.07 of the other
    // path only where the two are straight pieces of one rule type in line
    // (joint within 0.005 of their chord). Joining at every joint near the
    // other side would draw a straight chord across each bend of a path
    // that runs close along the other one, such as the two sides of a
    // curved or bent fold.
    join_straight_runs(&path, geom_tol, [&](const zcoord_tag& j) { return itemlist_min_dist(&j, other) <= trim_reach; });
    for (zitem* it = path; it; it = it->link) {
        if (it->type != type_cut) continue;
        zcoord_tag m{}, foot{};
        item_mid_point(it, &m);
        float along = 0, d = 1e10f;
        const zitem* there = itemlist_nearest_foot(other, &m, &foot, &along, &d);
        if (there && d <= trim_reach) it->type = there->type;
    }
    path_mark_fold_turns(path);
}

void path_mark_fold_turns(zitem* path)
{
    zcoord_tag a{}, b{};
    if (!chord_of(path, &a, &b)) return;
    const float len = gap(a, b);
    const zcoord_tag u = len > 0 ? zcoord_tag{(b.x - a.x) / len, (b.y - a.y) / len} : zcoord_tag{0, 0};
    for (zitem* x = path; x && x->link; x = x->link) {
        zitem* y = x->link;
        if (!item_is_fold_line(x) || !item_is_fold_line(y)) continue;
        zcoord_tag tx{}, ty{};
        item_dir_at_param(x, 1.0f, &tx);
        item_dir_at_param(y, 0.0f, &ty);
        if (tx.x * ty.x + tx.y * ty.y >= turn_dot) continue;
        const float lx = item_length(x), ly = item_length(y);
        zitem* cut;
        if (lx > much_longer * ly)
            cut = y;
        else if (ly > much_longer * lx)
            cut = x;
        else
            cut = std::fabs(tx.x * u.x + tx.y * u.y) < std::fabs(ty.x * u.x + ty.y * u.y) ? x : y;
        cut->type = type_cut;
    }
}

void path_types_from_outline(zitem** path, const zitem* outline)
{
    if (!path || !outline) return;
    zsize_tag box{};
    itemlist_extent(const_cast<zitem*>(outline), &box);
    const float reach = 0.01f + 5e-6f * std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    for (zitem* it = *path; it; it = it->link) {
        zcoord_tag m{}, foot{};
        item_mid_point(it, &m);
        float along = 0, d = 1e10f;
        const zitem* there = itemlist_nearest_foot(outline, &m, &foot, &along, &d);
        if (there && d <= reach) it->type = there->type;
    }
}

void path_merge_collinear(zitem** path, float tolerance)
{
    join_straight_runs(path, tolerance, [](const zcoord_tag&) { return true; });
}

void fold_line_split_at_fold_ends(const zfolddesign* design, zfold* fold)
{
    if (!design || !fold) return;
    for (const zfold* g = design->folds; g; g = g->next) {
        if (g == fold) continue;
        split_near_point(g->end1, fold->line_item, false);
        split_near_point(g->end2, fold->line_item, false);
    }
}
