// Rejoining, neck chops and order of the pieces the chop loop leaves: a
// sliver goes back into its neighbour and its chop line leaves the grid, a
// narrow neck gets a chop of its own, and the pieces are sorted for the
// regular grid.

#include "kernel/tooling/chop_pieces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/region.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/waste_region.h"

namespace {

constexpr float TOL = geom_tol;
// Bounds the rounds of rejoining, and the rounds of chopping for one piece. Both loops normally
// end sooner, when nothing is left to do.
constexpr int ROUND_LIMIT = 20000;
constexpr int16_t TYPE_CUT = 1;
constexpr int16_t TYPE_OPENED = 12;
constexpr int16_t TYPE_FRAME = 14;
// Shrinking by 10 from both sides makes parts narrower than 20 vanish. Growing back by 12.5 puts
// the surviving outline 2.5 outside the original, so the two do not run on top of each other and
// the difference keeps mainly the lost necks.
constexpr float NECK_IN = -10.0f;
constexpr float NECK_OUT = 12.5f;

zsize_tag chain_box(zitem* chain)
{
    // Unlike a box meant only for overlap tests, this one is not grown, because its width, height
    // and area are compared with the grid steps.
    zsize_tag b;
    itemlist_extent(chain, &b);
    return b;
}

float box_area(const zsize_tag& b) { return box_width(b) * box_height(b); }

// True when the nearest point of the chain to p is p itself.
bool on_chain(const zitem* chain, const zcoord_tag& p)
{
    float frac = 0.0f;
    zcoord_tag foot{};
    return itemlist_nearest_item(chain, &p, &frac, &foot) != nullptr && point_same(&foot, &p);
}

zitem* prev_wrap(zitem* it, zitem* outline)
{
    // The outline is closed but its list is not, so the first item's predecessor is the last item.
    zitem* prev = list_find_prev(outline, it);
    return prev ? prev : chain_last(outline);
}

int count_type(const zitem* chain, int16_t type)
{
    int n = 0;
    for (const zitem* it = chain; it; it = it->link)
        n += it->type == type;
    return n;
}

// Splits the piece along the line into H (closed by the reversed line) and
// J (closed by the line); false with nothing made when the outline does not
// pass through both ends.
bool piece_split(const zwasteregion* piece, const zitem* line, zitem** h, zitem** j)
{
    zcoord_tag s{}, e{};
    chain_end_points(line, &s, &e);
    outline_split_at(piece->outline, &s, &e, h, j);
    if (!*h || !*j) {
        itemlist_free(h);
        itemlist_free(j);
        return false;
    }
    // H runs from the line's start to its end and so needs the line backwards to close; J runs
    // from end to start and takes it forwards. Both keep the direction of the original outline.
    // Only copies are used, so the caller still owns the line.
    zitem* back = itemlist_copy(line);
    chain_reverse(&back);
    itemlist_concat(back, h);
    itemlist_concat(itemlist_copy(line), j);
    return true;
}

// The grid line holding both ends of d (the last one), taken out of the
// list; else a copy of d.
zitem* grid_line_take(const zitem* d, zcontour** lines)
{
    const zcoord_tag s = item_start_point_val(d), e = item_end_point_val(d);
    zcontour* found = nullptr;
    for (zcontour* c = *lines; c; c = c->next)
        if (on_chain(c->items, s) && on_chain(c->items, e))
            found = c;
    if (!found) {
        zitem* copy = item_copy(d);
        copy->link = nullptr;
        return copy;
    }
    contourlist_unlink(found, lines);
    zitem* chain = found->items;
    // The items are detached before the contour is released, so the chain survives it. Whether
    // taken or copied, the chain belongs to the caller, who has to free it.
    found->items = nullptr;
    contour_release(&found);
    return chain;
}

// Merges U into P across the grid line of d; the line leaves the list.
void pieces_merge(zwasteregion* p, zwasteregion* u, const zitem* d, zwasteregion** pieces, zcontour** lines)
{
    zitem* chain = grid_line_take(d, lines);
    auto on_line = [&](const zitem* it) {
        zcoord_tag m{};
        // The midpoint decides, because an item that merely meets the line at a corner also has an
        // end point on it.
        item_mid_point(it, &m);
        return on_chain(chain, m);
    };
    // Let P's outline start off the line so that the items on it follow each other.
    for (zitem* it = p->outline; it; it = it->link)
        if (!on_line(it)) {
            // If the outline began inside the shared run, the run's items would sit at both ends
            // of the list, and first and last would span the whole outline instead of the run.
            chain_rotate_to_item(it, &p->outline);
            break;
        }
    zitem* first = nullptr;
    zitem* last = nullptr;
    for (zitem* it = p->outline; it; it = it->link)
        if (on_line(it)) {
            if (!first)
                first = it;
            last = it;
        }
    itemlist_free(&chain);
    if (!first)
        return;
    const zcoord_tag s = item_start_point_val(first), e = item_end_point_val(last);
    // Both outlines must pass through both ends of the shared run.
    for (const zitem* o : {p->outline, u->outline})
        if (itemlist_min_dist(&s, o) > 0.005f || itemlist_min_dist(&e, o) > 0.005f)
            return;
    // Neighbours pass the shared run in opposite directions, so P is kept from e to s and U from s
    // to e, and the two runs close into one outline. With P left of U, both counterclockwise and
    // sharing (10, 0) to (10, 20), P's rest goes round the left from (10, 20) to (10, 0) and U's
    // round the right back to (10, 20).
    zitem* keep_p = contour_cut_between(p->outline, &e, &s);
    zitem* keep_u = contour_cut_between(u->outline, &s, &e);
    if (!keep_p || !keep_u) {
        itemlist_free(&keep_p);
        itemlist_free(&keep_u);
        return;
    }
    itemlist_concat(keep_u, &keep_p);
    // The old outline goes only once both kept runs exist. The tree goes with it, as it belongs to
    // the outline being replaced, and U leaves the list before it is freed.
    itemlist_free(&p->outline);
    itemtree_free(&p->tree);
    p->outline = keep_p;
    p->box = chain_box(p->outline);
    wasteregion_unlink(u, pieces);
    wasteregion_free(&u);
}

// The outline item a neck found at u on the opened outline starts from.
zitem* neck_corner(const zchopctx* ctx, zitem* outline, const zcoord_tag& u, bool opened_first)
{
    float frac = 0.0f;
    zcoord_tag foot{};
    zitem* q = itemlist_nearest_item(outline, &u, &frac, &foot);
    if (!q)
        return nullptr;
    const zcoord_tag qs = item_start_point_val(q), qe = item_end_point_val(q);
    const float to_qe = point_dist(u.x, u.y, qe.x, qe.y);
    // The item returned here is the one whose end is the corner nearest to u. If u lies 20 from
    // the start and 80 from the end of q, that corner is the start of q, so the previous item is
    // returned.
    if (opened_first)
        return to_qe > point_dist(u.x, u.y, qs.x, qs.y) ? prev_wrap(q, outline) : q;
    zitem* r = prev_wrap(q, outline);
    const zcoord_tag re = item_end_point_val(r);
    // For the other kind of change, a previous item shorter than about the corner radius is
    // stepped over, so that the chop starts from the longer side before the rounding and not from
    // the rounding itself.
    if (point_dist(u.x, u.y, re.x, re.y) <= to_qe)
        return item_length(r) < ctx->params->corner_radius + TOL ? prev_wrap(r, outline) : r;
    return q;
}

// A chop at the ends of the necks that opening the outline takes away.
zitem* neck_by_opening(const zchopctx* ctx, zwasteregion* g, zitemtree* tree)
{
    const zchopparams* par = ctx->params;
    zitem* o = itemlist_copy(g->outline);
    zitem* shrunk = chain_offset(NECK_IN, OFFSET_CORNER_EXTEND, false, o);
    zitem* n = shrunk ? chain_offset(NECK_OUT, OFFSET_CORNER_ARC, false, shrunk) : nullptr;
    itemlist_free(&shrunk);
    msgcode_clear();
    // Nothing is left when the piece is too narrow everywhere to survive the shrinking, and then
    // there is no neck to cut.
    if (!n) {
        itemlist_free(&o);
        return nullptr;
    }
    // The mark lets the items of the opened outline be told from those of the piece once both are
    // mixed in the loops of the difference.
    itemlist_fill_type(n, TYPE_OPENED);
    zitemtree* ntree = nullptr;
    zitemtree* otree = nullptr;
    chain_to_temp_tree(n, &ntree);
    chain_to_temp_tree(o, &otree);
    zloop* loops = nullptr;
    region_combine(n, ntree, o, otree, REGION_B_MINUS_A, &loops);
    msgcode_clear();
    zitem* chop = nullptr;
    for (zloop* l = loops; l && !chop; l = l->next) {
        const zsize_tag lb = chain_box(l->items);
        // A lost part smaller than a grid step in both directions, such as a shaved corner, is not
        // worth a chop.
        if (box_width(lb) < par->step_x && box_height(lb) < par->step_y)
            continue;
        for (zitem* k = l->items; k && !chop; k = k->link) {
            zitem* next = k->link ? k->link : l->items;
            // A change between an opened item and a cut item is where the opened outline leaves or
            // meets the piece, that is, an end of the neck. Changes to items of other types, such
            // as frame or grid items, are ignored. The first change that yields a candidate ends
            // the search.
            const bool opened_first = k->type == TYPE_OPENED && next->type == TYPE_CUT;
            const bool cut_first = k->type == TYPE_CUT && next->type == TYPE_OPENED;
            if (!opened_first && !cut_first)
                continue;
            zitem* corner = neck_corner(ctx, g->outline, item_end_point_val(k), opened_first);
            if (!corner)
                continue;
            bool flag = false;
            float bonus = 0.0f;
            chop = chop_candidate_at_corner(ctx, CHOP_NECK_REACH, g, tree, corner, CHOP_MODE_OPENED, &flag, &bonus);
        }
    }
    looplist_free(&loops);
    itemtree_free_nodes(&ntree);
    itemlist_free(&n);
    return chop;
}

}  // namespace

// The test runs from the region to the piece: true means that an interior point of some thin
// region lies inside the piece's outline. A point on the outline does not count. The tree is built
// at the first box overlap and reused for the remaining regions.
bool piece_in_thin_region(const zchopctx* ctx, const zwasteregion* piece)
{
    zitemtree* tree = nullptr;
    bool inside = false;
    for (const zwasteregion* t = ctx->params->thin; t && !inside; t = t->next) {
        if (!extent_overlap(&t->box, &piece->box))
            continue;
        zcoord_tag ip{};
        chain_interior_point(t->outline, &ip);
        if (!tree)
            chain_to_temp_tree(piece->outline, &tree);
        inside = itemtree_locate_point_tol(&ip, tree, TOL) == LOCATE_INSIDE;
    }
    itemtree_free_nodes(&tree);
    msgcode_clear();
    return inside;
}

// Each round takes the piece with the smallest side and either merges it with its best neighbour
// or settles it. A settled piece is neither picked again nor offered as a partner, which also
// keeps pieces holding a thin region out of every merge. A merged piece stays open and can be
// picked again.
void pieces_rejoin(const zchopctx* ctx, zwasteregion** pieces, zcontour** lines)
{
    const zchopparams* par = ctx->params;
    for (zwasteregion* r = *pieces; r; r = r->next) {
        r->box = chain_box(r->outline);
        r->state = piece_in_thin_region(ctx, r) ? PIECE_SETTLED : 0;
    }
    for (int round = 0; round < ROUND_LIMIT; ++round) {
        zwasteregion* p = nullptr;
        float small = 0.0f;
        for (zwasteregion* r = *pieces; r; r = r->next) {
            const float w = box_width(r->box), h = box_height(r->box);
            // A piece is a sliver when either side is below 0.9 of the step. With steps of 100, a
            // piece of 80 by 300 qualifies and one of 95 by 95 does not.
            if (r->state == PIECE_SETTLED || (w >= 0.9f * par->step_x && h >= 0.9f * par->step_y))
                continue;
            if (!p || std::min(w, h) < small) {
                p = r;
                small = std::min(w, h);
            }
        }
        if (!p)
            break;
        const float a = box_area(p->box);
        zwasteregion* best = nullptr;
        const zitem* best_d = nullptr;
        float best_w = 0.0f;
        bool long_frame = false;
        for (const zitem* d = p->outline; d; d = d->link) {
            if (d->type == TYPE_FRAME && item_length(d) > 0.7f * par->step_x)
                long_frame = true;
            if (d->type != CHOP_GRID_TYPE)
                continue;
            const zcoord_tag ds = item_start_point_val(d), de = item_end_point_val(d);
            for (zwasteregion* u = *pieces; u; u = u->next) {
                if (u == p || u->state == PIECE_SETTLED)
                    continue;
                for (const zitem* v = u->outline; v; v = v->link) {
                    if (v->type != CHOP_GRID_TYPE)
                        continue;
                    const zcoord_tag vs = item_start_point_val(v), ve = item_end_point_val(v);
                    // Neighbouring outlines pass a common edge in opposite directions, so start
                    // must match end. An edge shared only in part does not qualify.
                    if (!point_same(&ve, &ds) || !point_same(&vs, &de))
                        continue;
                    zsize_tag un = p->box;
                    extent_union(&u->box, &un);
                    // This is the area the common box would add beyond the two separate boxes, and
                    // the least wins. A 20 by 100 piece flush beside one of 100 by 100 adds 0. A
                    // 20 by 30 piece adds 12000 - 600 - 10000 = 1400, over its limit of 1200, and
                    // is refused.
                    const float w = box_area(un) - a - box_area(u->box);
                    if ((!best || w < best_w) && w < 2.0f * a && w < 2.0f * box_area(u->box)) {
                        best = u;
                        best_d = d;
                        best_w = w;
                    }
                }
            }
        }
        // A piece with a frame item longer than 0.7 of the step stays on its own, however well a
        // neighbour would fit.
        if (best && !long_frame) {
            // The edge is copied because best_d lies in the outline that the merge frees.
            zitem* d = item_copy(best_d);
            d->link = nullptr;
            pieces_merge(p, best, d, pieces, lines);
            item_free(&d);
        } else {
            p->state = PIECE_SETTLED;
        }
    }
}

void pieces_neck_chops(const zchopctx* ctx, zwasteregion** pieces, zcontour** lines)
{
    const zchopparams* par = ctx->params;
    for (zwasteregion* g = *pieces; g;) {
        // Read before any cut puts new pieces behind g, so the walk goes on with the piece that
        // followed g at the start.
        zwasteregion* next = g->next;
        bool again = false;
        for (int round = 0; round < ROUND_LIMIT; ++round) {
            chain_join_tangent(g->outline, TOL, false);
            g->box = chain_box(g->outline);
            const float w = box_width(g->box), h = box_height(g->box);
            // A piece below both thin limits is not chopped at all: the best candidate is dropped
            // and the search by opening is skipped.
            const bool thin = par->thin_width > std::min(w, h) && par->thin_length > std::max(w, h);
            zitemtree* tree = nullptr;
            chain_to_temp_tree(g->outline, &tree);
            zitem* best = nullptr;
            float best_score = 0.0f;
            for (zitem* i1 = g->outline; i1; i1 = i1->link) {
                bool flag = false;
                float bonus = 0.0f;
                zitem* d = chop_candidate_at_corner(ctx, CHOP_NECK_REACH, g, tree, i1, CHOP_MODE_NECK, &flag, &bonus);
                if (!d)
                    continue;
                zcoord_tag s{}, e{};
                chain_end_points(d, &s, &e);
                zitem* a = nullptr;
                zitem* b = nullptr;
                outline_split_at(g->outline, &s, &e, &a, &b);
                float score = 0.0f;
                float min_w = 0.0f, min_h = 0.0f;
                if (a && b) {
                    const zsize_tag ab = chain_box(a), bb = chain_box(b);
                    min_w = std::min(box_width(ab), box_width(bb));
                    min_h = std::min(box_height(ab), box_height(bb));
                    // The score is high when a half is smaller than the whole in both directions.
                    // Cutting a 300 by 300 L into 300 by 100 and 100 by 200 gives 200 * 200 =
                    // 40000, while a straight cut across a rectangle gives 0, since one side does
                    // not shrink.
                    score = (h - min_h) * (w - min_w);
                }
                itemlist_free(&a);
                itemlist_free(&b);
                const float len = itemlist_length(d);
                // The chop must also be short: under half the smaller width or height of the
                // halves, and under half of both grid steps. Losing candidates are freed at once,
                // so best is the only one still held after the loop.
                if (score > best_score && (0.5f * min_w > len || 0.5f * min_h > len) && 0.5f * par->step_x > len &&
                    0.5f * par->step_y > len) {
                    itemlist_free(&best);
                    best = d;
                    best_score = score;
                } else {
                    itemlist_free(&d);
                }
            }
            zitem* chop = nullptr;
            if (!thin && best_score > 0.4f * par->step_x * par->step_y)
                chop = best;
            else
                itemlist_free(&best);
            if (!chop && !thin)
                chop = neck_by_opening(ctx, g, tree);
            // The tree was built on the current outline, so it is released before a cut replaces
            // that outline; the next round builds a new one.
            itemtree_free_nodes(&tree);
            msgcode_clear();
            if (!chop)
                break;
            zitem* hpart = nullptr;
            zitem* jpart = nullptr;
            bool ok = piece_split(g, chop, &hpart, &jpart);
            if (ok) {
                const zsize_tag hb = chain_box(hpart), jb = chain_box(jpart);
                const auto small = [&](const zsize_tag& b) {
                    return box_width(b) < 0.6f * par->step_x && box_height(b) < 0.6f * par->step_y;
                };
                // A half is too small when it is under 0.6 of the step in both directions. One
                // such half rejects the chop and ends the work on this piece, because another
                // round would find the same chop.
                ok = !small(hb) && !small(jb);
            }
            if (!ok) {
                itemlist_free(&hpart);
                itemlist_free(&jpart);
                itemlist_free(&chop);
                break;
            }
            itemlist_free(&g->outline);
            itemtree_free(&g->tree);
            // H stays in g and is searched again in the next round, while J becomes a new piece
            // with the same state.
            g->outline = hpart;
            g->box = chain_box(hpart);
            zwasteregion* fresh = wasteregion_new();
            fresh->outline = jpart;
            fresh->box = chain_box(jpart);
            fresh->state = g->state;
            fresh->next = g->next;
            g->next = fresh;
            // Snapping comes after the split, so it changes only the line that goes into the grid.
            // The two pieces were closed with copies of the line as it was found. The list takes
            // over the line, so it is not freed here.
            chop_line_snap(ctx, chop);
            zcontour* c = contour_new();
            c->items = chop;
            c->box = chain_box(chop);
            contourlist_append(c, lines);
            again = true;
        }
        (void)again;
        g = next;
    }
}

bool pieces_order(zwasteregion** pieces)
{
    std::vector<zwasteregion*> v;
    for (zwasteregion* r = *pieces; r; r = r->next) {
        r->box = chain_box(r->outline);
        v.push_back(r);
    }
    std::vector<int> frames;
    for (zwasteregion* r : v)
        frames.push_back(count_type(r->outline, TYPE_FRAME));
    // Pieces with fewer frame items come first, and among equals the wider one. Widths within TOL
    // count as equal and keep their order. Such a comparison is not transitive (100, 100.004 and
    // 100.008 tie in neighbouring pairs but not overall), so std::sort could not use it; swapping
    // neighbours until nothing changes copes with it.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            const bool fewer = frames[i + 1] < frames[i];
            const bool wider = frames[i + 1] == frames[i] && box_width(v[i + 1]->box) > box_width(v[i]->box) + TOL;
            if (fewer || wider) {
                std::swap(v[i], v[i + 1]);
                // The counts run parallel to the pieces and have to move with them.
                std::swap(frames[i], frames[i + 1]);
                swapped = true;
            }
        }
    }
    *pieces = nullptr;
    zwasteregion** tail = pieces;
    for (zwasteregion* r : v) {
        // Old links are cleared as the list is rebuilt, so the last piece ends it; an empty list
        // stays empty.
        r->next = nullptr;
        *tail = r;
        tail = &r->next;
    }
    return true;
}
