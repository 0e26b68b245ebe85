// Splitting and merging of waste regions along their boundary pieces.

#include "kernel/tooling/waste_split.h"

#include <cmath>
#include <vector>

#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/tooling/waste_region.h"

namespace {

// Shared tolerance of the splitting functions: it grows boxes before overlap tests, bounds the
// distance at which a loose end counts as lying on a boundary, and sets the length up to which a
// loose piece is left alone.
constexpr float SAME = 0.005f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool box_holds(const zsize_tag& box, float grow, const zcoord_tag& p)
{
    return p.x >= box.xmin - grow && p.x <= box.xmax + grow && p.y >= box.ymin - grow && p.y <= box.ymax + grow;
}

// Returns null when the edge is the head. A piece that is not in the list yields the last piece,
// so callers must pass a member.
zregionedge* edge_before(zregionedge* edge, zregionedge* list)
{
    zregionedge* prev = nullptr;
    for (zregionedge* e = list; e && e != edge; e = e->next)
        prev = e;
    return prev;
}

// Null for an empty list.
zregionedge* edge_last(zregionedge* list)
{
    while (list && list->next)
        list = list->next;
    return list;
}

// A reversed copy of the chain.
zitem* reversed_copy(const zitem* chain)
{
    zitem* c = itemlist_copy(chain);
    chain_reverse(&c);
    return c;
}

// The last crossing along the chain of the item with any of its items
// (chain order, then along each item); false without one.
bool last_crossing(const zitem* chain, const zitem* item, const zitem** on, zcoord_tag* point, float* param)
{
    bool found = false;
    for (const zitem* it = chain; it; it = it->link) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        // The chain's item goes first, so that ta is the parameter on that item, which is what a
        // later split needs. Each hit overwrites the one before; the outputs stay untouched when
        // there is none.
        item_intersect(it, item, &n, res);
        for (int k = 0; k < n; ++k) {
            *on = it;
            *point = zcoord_tag{res[k].x, res[k].y};
            *param = res[k].ta;
            found = true;
        }
    }
    return found;
}

// Gives the piece the chain first in place of its own and links a new piece
// after it holding the chain second (kind, owner, one-up and next link taken
// over); both boxes are brought up to date. Returns the new piece.
zregionedge* edge_split_into(zregionedge* edge, zitem* first, zitem* second)
{
    zregionedge* n = regionedge_new();
    n->kind = edge->kind;
    n->owner = edge->owner;
    n->oneup = edge->oneup;
    n->next = edge->next;
    n->chain = second;
    itemlist_free(&edge->chain);
    edge->chain = first;
    edge->next = n;
    regionedge_box_update(edge);
    regionedge_box_update(n);
    return n;
}

// Splits the piece's chain at the point on the item into a new piece after
// it (kind, owner, one-up and next link taken over); false when the point is
// one of the chain's ends.
bool edge_cut_after(zregionedge* edge, const zitem* item, zcoord_tag point, float param)
{
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(edge->chain, &point, item, param, &first, &second);
    if (!first || !second) {
        // One half may still have been built, so both are released before giving up; the piece
        // keeps its own chain.
        itemlist_free(&first);
        itemlist_free(&second);
        return false;
    }
    edge_split_into(edge, first, second);
    return true;
}

}  // namespace

// Finds the boundary piece nearest to the point. With all set every region in the list is
// searched, using the boxes as they stand; without it only the first one is, after its pieces are
// brought up to date. The hit is written only when true is returned.
bool point_on_region_edge(zwasteregion* regions, const zcoord_tag* point, const zcoord_tag* other, float tolerance,
                          bool all, zedgehit* hit)
{
    if (!regions)
        return false;
    if (!all)
        wasteregion_edges_update(regions);
    bool found = false;
    // Shrinks with each hit. The comparison is strict, so a distance equal to the tolerance is no
    // hit, and of two equally near pieces the first one found wins.
    float best = tolerance;
    for (zwasteregion* r = regions; r; r = all ? r->next : nullptr) {
        // When the other end is given, the region's box must hold it too, so a piece leading out
        // of the box finds no hit there.
        if (!box_holds(r->box, tolerance, *point) || (other && !box_holds(r->box, tolerance, *other)))
            continue;
        for (zregionedge* e = r->edges; e; e = e->next) {
            if (e->kind == EDGE_JOIN || !e->chain || !box_holds(e->box, tolerance, *point))
                continue;
            float fraction = 0.0f;
            zcoord_tag foot{};
            zitem* it = itemlist_nearest_item(e->chain, point, &fraction, &foot);
            if (!it)
                continue;
            const float d = dist(foot, *point);
            if (d >= best)
                continue;
            if (e->kind == EDGE_JOIN_CROSSING && other) {
                zcoord_tag s{}, t{};
                item_end_points(it, &s, &t);
                const bool towards_x = t.x > s.x;
                // A crossing join is accepted from one side only: its item must run towards
                // greater x exactly when the point is not above the other one. With point y 5 and
                // other y 2, only an item with t.x <= s.x passes.
                if (towards_x != !(point->y > other->y))
                    continue;
            }
            *hit = zedgehit{r, e, it, foot, fraction};
            best = d;
            found = true;
        }
    }
    return found;
}

// Splits the piece at the point and reports the pieces that end and start there. A point at an end
// of the chain splits nothing and only reports the neighbours; either may then be null, where
// callers wrap round to the head. The item must belong to the piece's present chain.
void edge_split_at_point(zregionedge* edge, const zitem* item, const zcoord_tag* point, float position,
                         zregionedge** list, zregionedge** before, zregionedge** after)
{
    *before = *after = nullptr;
    zcoord_tag p = *point;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(edge->chain, &p, item, position, &first, &second);
    // No first part means that the point is the chain's start, so the boundary is already divided
    // there.
    if (!first) {
        itemlist_free(&second);
        *after = edge;
        // The head has no predecessor in the list, though the closed boundary has one. Rotating
        // makes it visible: A, B, C split at the start of A becomes C, A, B, with before = C and
        // after = A. A single piece is its own predecessor.
        if (*list == edge) {
            zregionedge* last = edge_last(*list);
            if (last == edge) {
                *before = edge;
                *after = nullptr;
                return;
            }
            // The last piece becomes the head.
            zregionedge* prev = edge_before(last, *list);
            prev->next = nullptr;
            last->next = *list;
            *list = last;
        }
        *before = edge_before(edge, *list);
        return;
    }
    // The point is the chain's end; after is null when the piece is the last in the list.
    if (!second) {
        itemlist_free(&first);
        *before = edge;
        *after = edge->next;
        return;
    }
    zregionedge* n = edge_split_into(edge, first, second);
    if (zregionedge* twin = edge->partner) {
        // The twin runs the other way: its first part is the reverse of n.
        zregionedge* t2 = edge_split_into(twin, reversed_copy(n->chain), reversed_copy(edge->chain));
        edge->partner = t2;
        t2->partner = edge;
        n->partner = twin;
        twin->partner = n;
    }
    *before = edge;
    *after = n;
}

// Cuts each piece at most once, at its last crossing with the item; earlier crossings stay inside
// the first part.
void edges_split_by_item(const zitem* item, zregionedge** list)
{
    zsize_tag ibox{};
    extent_init(&ibox);
    item_extent(const_cast<zitem*>(item), &ibox);
    for (zregionedge* e = *list; e; e = e->next) {
        zsize_tag grown{};
        // Growing the box keeps pieces that merely touch the item's extent from being dropped by
        // rounding.
        extent_grow(&e->box, SAME, &grown);
        if (!extent_overlap(&grown, &ibox))
            continue;
        const zitem* on = nullptr;
        zcoord_tag p{};
        float t = 0.0f;
        if (!last_crossing(e->chain, item, &on, &p, &t))
            continue;
        // A crossing at the very start or end of the chain splits nothing; the
        // list (which a split at a start would rotate) stays as it is.
        zcoord_tag first{}, last{};
        chain_end_points(e->chain, &first, &last);
        if (point_same(&p, &first) || point_same(&p, &last))
            continue;
        // Remembered so that a real split can be told from a call that changed nothing.
        zregionedge* next = e->next;
        zregionedge *before = nullptr, *after = nullptr;
        edge_split_at_point(e, on, &p, t, list, &before, &after);
        if (e->next != next)
            e = e->next;   // the part after the last crossing holds no other
    }
}

// Cuts the other pieces of the list where they cross the given edge, at most once each. The edge's
// box must be up to date, since it serves as the quick rejection test.
void edges_split_at_crossings(const zregionedge* edge, zregionedge* list)
{
    for (zregionedge* e = list; e; e = e->next) {
        if (e == edge || !e->chain)
            continue;
        zsize_tag grown{};
        extent_grow(&e->box, SAME, &grown);
        if (!extent_overlap(&grown, &edge->box))
            continue;
        const float len = itemlist_length(e->chain);
        const zitem* cut_item = nullptr;
        zcoord_tag cut{};
        float cut_t = 0.0f;
        for (const zitem* a = edge->chain; a; a = a->link) {
            for (const zitem* b = e->chain; b; b = b->link) {
                int16_t n = 0;
                zisectresult res[isect_result_max];
                // The item of the piece to be cut goes first, so that ta can be handed to the
                // split as its parameter.
                item_intersect(b, a, &n, res);
                for (int k = 0; k < n; ++k) {
                    const zcoord_tag p{res[k].x, res[k].y};
                    float along = 0.0f;
                    zcoord_tag foot{};
                    chain_nearest_point(e->chain, &p, &foot, &along);
                    // Crossings within SAME of either end would leave a sliver. On a chain of
                    // length 10 only those between 0.005 and 9.995 along it count. The last one
                    // met in the loops is used.
                    if (along > SAME && along < len - SAME) {
                        cut_item = b;
                        cut = p;
                        cut_t = res[k].ta;
                    }
                }
            }
        }
        // Steps over the new second part, which is not examined again in this call.
        if (cut_item && edge_cut_after(e, cut_item, cut, cut_t))
            e = e->next;
    }
}

// Uses loose pieces to cut regions in two. A piece with an end on a boundary is taken out of the
// loose list; if its other end lies on the same region it becomes the shared cut, otherwise it is
// freed. Pieces touching no boundary stay in the list.
void regions_split_by_strip_edges(zregionedge** loose, zwasteregion** regions)
{
    bool again = true;
    while (again) {
        again = false;
        // Walks by the address of the link, so a piece can be taken out without knowing its
        // predecessor.
        for (zregionedge** link = loose; *link;) {
            zregionedge* e = *link;
            zcoord_tag s{}, t{};
            chain_end_points(e->chain, &s, &t);
            if (itemlist_length(e->chain) <= SAME) {
                link = &e->next;
                continue;
            }
            zedgehit hs{}, ht{};
            const bool on_s = point_on_region_edge(*regions, &s, &t, SAME, true, &hs);
            const bool on_t = point_on_region_edge(*regions, &t, &s, SAME, true, &ht);
            if (!on_s && !on_t) {
                link = &e->next;
                continue;
            }
            // The chain must start on the boundary. It is turned round when only its end lies
            // there, or when both do and the end's piece has the greater kind. The hit refers to
            // the boundary and not to this chain, so it survives the reversal.
            if (!on_s || (on_t && ht.edge->kind > hs.edge->kind)) {
                chain_reverse(&e->chain);
                std::swap(s, t);
                hs = ht;
            }
            *link = e->next;
            e->next = nullptr;
            zwasteregion* r = hs.region;
            // Only r is searched: the list given is r itself.
            zwasteregion* rest = r->next;
            r->next = nullptr;
            zedgehit he{};
            const bool closes = point_on_region_edge(r, &t, nullptr, SAME, false, &he);
            r->next = rest;
            if (!closes) {
                // The piece is already unlinked and its next is null, so only it is freed; link
                // already leads to the following piece.
                regionedge_list_free(&e);
                continue;
            }
            zregionedge *before = nullptr, *at_s = nullptr, *at_t = nullptr;
            edge_split_at_point(hs.edge, hs.item, &hs.point, hs.position, &r->edges, &before, &at_s);
            // Null means that s is the end of the last piece, so the piece starting there is the
            // head.
            if (!at_s)
                at_s = r->edges;
            r->next = nullptr;
            // Searched again because the split at s may have freed the chain that the earlier
            // hit's item belongs to. If this second split falls in at_s, that piece keeps the part
            // starting at s, so at_s stays valid.
            point_on_region_edge(r, &t, nullptr, SAME, false, &he);
            r->next = rest;
            edge_split_at_point(he.edge, he.item, &he.point, he.position, &r->edges, &before, &at_t);
            if (!at_t)
                at_t = r->edges;
            regionedge_box_update(e);
            // Loose pieces crossing the new cut are divided at it, so that their parts can end on
            // it in later rounds.
            edges_split_at_crossings(e, *loose);

            std::vector<zregionedge*> v;
            for (zregionedge* x = r->edges; x; x = x->next)
                v.push_back(x);
            size_t ia = 0, ib = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == at_s)
                    ia = i;
                if (v[i] == at_t)
                    ib = i;
            }
            // From the start along the boundary to the end: r's, closed by the
            // reversed chain; from the end round to the start: the new region's.
            std::vector<zregionedge*> mine, theirs;
            // The boundary is closed, so the index wraps. With pieces A, B, C, D, ia = 3 and ib =
            // 1, mine is D, A and theirs is B, C. When ia equals ib, mine is empty and theirs
            // takes everything.
            for (size_t i = ia; i != ib; i = (i + 1) % v.size())
                mine.push_back(v[i]);
            for (size_t i = ib; theirs.size() + mine.size() < v.size(); i = (i + 1) % v.size())
                theirs.push_back(v[i]);

            zregionedge* twin = regionedge_new();
            // The new kind is not a join, so later loose pieces can hit the cut. The partner links
            // let edge_split_at_point divide both sides alike.
            twin->kind = EDGE_CUT;
            twin->chain = reversed_copy(e->chain);
            e->kind = EDGE_CUT;
            e->partner = twin;
            twin->partner = e;
            zwasteregion* n = wasteregion_new();
            n->state = r->state;
            n->next = r->next;
            r->next = n;
            auto relink = [](std::vector<zregionedge*>& pieces, zregionedge* closing) {
                // The closing piece is added first, so the list is never empty when front and back
                // are used.
                pieces.push_back(closing);
                for (size_t i = 0; i + 1 < pieces.size(); ++i)
                    pieces[i]->next = pieces[i + 1];
                pieces.back()->next = nullptr;
                return pieces.front();
            };
            r->edges = relink(mine, twin);
            n->edges = relink(theirs, e);
            wasteregion_edges_update(r);
            wasteregion_edges_update(n);
            // Starts over from the head of the loose list: a piece passed over earlier may now
            // have an end on the new cut.
            again = true;
            break;
        }
    }
}

// Merges regions that meet at a paired join piece and drops both join pieces. A pair with both
// sides in one region is left as it is. Every merge removes one region, so the loop ends.
void regions_merge_virtual(zwasteregion** regions)
{
    for (zwasteregion* r = *regions; r; r = r->next)
        wasteregion_edges_update(r);
    bool again = true;
    while (again) {
        again = false;
        for (zwasteregion* r = *regions; r && !again; r = r->next) {
            for (zregionedge* e = r->edges; e; e = e->next) {
                if ((e->kind != EDGE_JOIN && e->kind != EDGE_JOIN_CROSSING) || !e->partner
                    || !e->partner->owner || e->partner->owner == r)
                    continue;
                zregionedge* p = e->partner;
                zwasteregion* o = p->owner;
                auto rest_after = [](zwasteregion* reg, zregionedge* at) {
                    // The pieces after `at`, round to the one before it.
                    std::vector<zregionedge*> v;
                    for (zregionedge* x = at->next; x; x = x->next)
                        v.push_back(x);
                    for (zregionedge* x = reg->edges; x && x != at; x = x->next)
                        v.push_back(x);
                    return v;
                };
                std::vector<zregionedge*> mine = rest_after(r, e);
                std::vector<zregionedge*> theirs = rest_after(o, p);
                // The partner runs the opposite way, so its successor starts where e started. With
                // r = A, e, B and o = C, p, D the merged boundary is B, A, D, C.
                mine.insert(mine.end(), theirs.begin(), theirs.end());
                // The list free follows next; cutting it first confines each free to the one join
                // piece.
                e->next = p->next = nullptr;
                e->partner = p->partner = nullptr;
                regionedge_list_free(&e);
                regionedge_list_free(&p);
                // The pieces of o now belong to r, so they must be detached before o is freed.
                o->edges = nullptr;
                r->edges = nullptr;
                for (size_t i = 0; i < mine.size(); ++i)
                    mine[i]->next = i + 1 < mine.size() ? mine[i + 1] : nullptr;
                // Empty when both regions consisted of nothing but their join piece.
                r->edges = mine.empty() ? nullptr : mine.front();
                wasteregion_unlink(o, regions);
                wasteregion_free(&o);
                wasteregion_edges_update(r);
                // The piece being walked has been freed and the region list has changed, so the
                // scan restarts from the first region.
                again = true;
                break;
            }
        }
    }
}
