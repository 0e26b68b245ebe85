// Outline loops of the cut lines: contours assembled and dangling chains set
// apart, open chains and touching inner loops joined into the outlines they
// run across, loops closed and reported, and self-crossing loops cleaned of
// their ears. The loops hold their chains as item lists (no trees); trees
// are built only for a test and taken down again.

#include "kernel/fold/outline_loops.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

// Each pass joins until nothing fits and then cuts the inner loops that touch an outline, which
// can open new joins for the next pass. The passes end early once one changes nothing.
constexpr int JOIN_PASSES = 3;
constexpr int CROSSINGS_MAX = 10000;
constexpr int EARS_MIN_CROSSINGS = 4;
// A loop is kept when its area after cleaning is at least this share of its area before.
constexpr float AREA_KEPT = 0.95f;
constexpr float DROPPED_SHARE = 0.2f;
constexpr float THIN_PART = 0.005f;   // a part's |area| per length below this is no part

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// True when an item of the chain passes within OUTLINE_END_TOL of the point. An empty chain holds
// no point.
bool point_on_chain(const zcoord_tag& p, const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        if (d <= OUTLINE_END_TOL)
            return true;
    }
    return false;
}

// Strictly inside: a point on the outline itself, within the tolerance, gives false. The tree
// exists only for the test, and the items must be taken back from it before returning, because the
// other code reads loop->items.
bool point_inside_loop(const zcoord_tag& p, zloop* loop)
{
    loop->tree = loop_tree_build(loop->items);
    const int16_t at = itemtree_locate_point_tol(&p, loop->tree, OUTLINE_END_TOL);
    msgcode_clear();
    loop->items = loop_take_items(loop);
    return at == LOCATE_INSIDE;
}

// For a long strip of width w the area is about L * w and the length about 2 * L, so the limit
// lies near w = 0.01. A strip of 100 x 0.005 has area 0.5 against 0.005 * 200.01 = 1.0 and is
// thin. A null part counts as thin, too.
bool part_is_thin(const zitem* part)
{
    const float len = itemlist_length(part);
    return !part || std::fabs(path_signed_area(part)) < THIN_PART * len;
}

}  // namespace

// The point halfway along the chain by length, used as the sample that tells where a whole chain
// lies. x and y stay untouched when there is no such point.
bool chain_half_point(const zitem* chain, float* x, float* y)
{
    zcoord_tag p{};
    if (!chain_point_at(chain, 0.5f * itemlist_length(chain), &p))
        return false;
    *x = p.x;
    *y = p.y;
    return true;
}

// Cuts the loop in two along a chain whose ends both lie on the outline. On success the loop keeps
// one part and the other is returned, for the caller to link into its list; the chain's items are
// used up. On null both the loop's outline and the chain are as before.
zloop* open_chain_join(zloop* loop, zitem** chain)
{
    if (!loop || !loop->items || !chain || !*chain)
        return nullptr;
    zcoord_tag s{}, e{};
    chain_end_points(*chain, &s, &e);
    // Two distinct cut points are needed: a chain returning to its own start would leave one of
    // the two shares of the outline without length.
    if (dist(s, e) <= OUTLINE_END_TOL || !point_on_chain(s, loop->items) || !point_on_chain(e, loop->items))
        return nullptr;
    // Both ends lie on the outline even for a chain that runs along it or around its outside, so
    // the middle decides whether the chain crosses the interior.
    zcoord_tag half{};
    if (!chain_half_point(*chain, &half.x, &half.y) || !point_inside_loop(half, loop))
        return nullptr;
    // For a counter-clockwise square of side 10 and a chain from s (5,0) to e (5,10), the first
    // share runs e, (0,10), (0,0), s and the chain closes it upwards. The second runs s, (10,0),
    // (10,10), e and the reversed chain closes it. Each part has area 50 and keeps the direction
    // of the loop.
    zitem* first = contour_cut_between(loop->items, &e, &s);
    zitem* second = contour_cut_between(loop->items, &s, &e);
    if (!first || !second) {
        itemlist_free(&first);
        itemlist_free(&second);
        return nullptr;
    }
    // The parts are judged closed: a part whose share of the outline is one
    // straight piece has no area until the chain closes it.
    zitem* back = itemlist_copy(*chain);
    // The second part walks the chain from e to s, so it needs a reversed copy. The original is
    // kept until both parts have been accepted.
    chain_reverse(&back);
    itemlist_concat(itemlist_copy(*chain), &first);
    itemlist_concat(back, &second);
    if (part_is_thin(first) || part_is_thin(second)) {
        itemlist_free(&first);
        itemlist_free(&second);
        return nullptr;
    }
    // From here the join is certain. Both parts hold copies of the chain, so the chain and the old
    // outline can go.
    itemlist_free(chain);
    itemlist_free(&loop->items);
    loop->items = first;
    zloop* other = nullptr;
    loop_new(&other);
    other->items = second;
    other->kind = loop->kind;
    return other;
}

namespace {

constexpr int PATH_STEPS_MAX = 32;
constexpr float THIN_OFFSET = 5.0f;
constexpr float THIN_KEPT = 0.5f;
// Upper bound on the repeated joins and splits, so that a geometry which keeps offering one more
// cannot run forever.
constexpr int JOIN_STEPS_MAX = 100000;

// Like point_inside_loop, but returns the location itself, so that callers can tell a point on the
// outline from one outside it.
int16_t locate_in_loop(const zcoord_tag& p, zloop* loop)
{
    loop->tree = loop_tree_build(loop->items);
    const int16_t at = itemtree_locate_point_tol(&p, loop->tree, OUTLINE_END_TOL);
    msgcode_clear();
    loop->items = loop_take_items(loop);
    return at;
}

bool loop_is_closed_kind(const zloop* l)
{
    return l->items && l->kind != LOOP_OPEN;
}

// A part is thin when its inward offset by 5 leaves nothing or less than
// half of its area.
bool part_is_thin_by_offset(const zitem* part)
{
    // A rectangle of 100 x 20 shrinks to 90 x 10, and 900 is less than half of 2000, so it is
    // thin. One of 100 x 30 shrinks to 90 x 20, and 1800 is more than half of 3000, so it is not.
    const float area = std::fabs(path_signed_area(part));
    if (area <= 0)
        return true;
    const float sign = path_signed_area(part) > 0 ? -1.0f : 1.0f;   // inward
    zitem* in = chain_offset(sign * THIN_OFFSET, OFFSET_CORNER_EXTEND, false, part);
    const float kept = in ? std::fabs(path_signed_area(in)) : 0.0f;
    itemlist_free(&in);
    return kept < THIN_KEPT * area;
}

// One step of a cutting path: the part walked forward, and the part the
// other side of the cut walks back (a reversed chain, or the other arc of
// an inner loop).
struct zpathstep {
    // Each step owns both lists. Whoever moves one out sets the pointer to null, so that
    // path_steps_free does not free it again.
    zitem* fwd;
    zitem* back;
};

void path_steps_free(std::vector<zpathstep>* steps)
{
    for (zpathstep& st : *steps) {
        itemlist_free(&st.fwd);
        itemlist_free(&st.back);
    }
    steps->clear();
}

// The step gets copies, so a path that is given up leaves the chain in its list unchanged. Here
// the way back is simply the way forward reversed.
void path_add_chain(const zitem* chain, bool reversed, std::vector<zpathstep>* steps)
{
    zitem* f = itemlist_copy(chain);
    if (reversed)
        chain_reverse(&f);
    zitem* b = itemlist_copy(f);
    chain_reverse(&b);
    steps->push_back({f, b});
}

bool contains(const std::vector<zloop*>& v, const zloop* l)
{
    return std::find(v.begin(), v.end(), l) != v.end();
}

// Follows the path from the chain's end away from the loop's outline through
// further chains meeting it and along inner loops to the next chain leaving
// them, until it comes back to the outline. The steps, the chains and inner
// loops used and the end point on the outline are written; false when the
// path does not come back.
bool cut_path_follow(zloop* loop, zloop* first, bool first_reversed, zloop* open, zloop* inner,
                     std::vector<zpathstep>* steps, std::vector<zloop*>* used_chains,
                     std::vector<zloop*>* used_inner, zcoord_tag* back_at)
{
    // The first chain is turned so that it starts on the outline; cur is the free end of the path
    // from then on. On false the steps gathered so far stay in the vector and the caller frees
    // them.
    path_add_chain(first->items, first_reversed, steps);
    used_chains->push_back(first);
    zcoord_tag start{}, cur{};
    chain_end_points(steps->front().fwd, &start, &cur);
    for (int step = 0; step < PATH_STEPS_MAX; step++) {
        // Tested before the path is extended, so it ends at the first return to the outline. A
        // return to the start point gives no second cut point and fails.
        if (point_on_chain(cur, loop->items)) {
            if (dist(cur, start) <= OUTLINE_END_TOL)
                return false;
            *back_at = cur;
            return true;
        }
        bool found = false;
        // A chain that continues directly from the free end goes before a way around an inner
        // loop. Used chains are skipped, which keeps the path from turning back on itself.
        for (zloop* k = open; k && !found; k = k->next) {
            if (!k->items || contains(*used_chains, k))
                continue;
            zcoord_tag s{}, e{};
            chain_end_points(k->items, &s, &e);
            const bool at_start = dist(s, cur) <= OUTLINE_END_TOL;
            if (!at_start && dist(e, cur) > OUTLINE_END_TOL)
                continue;
            // The continuation must run through the inside of the loop, or the path would not
            // divide it.
            zcoord_tag half{};
            if (!chain_half_point(k->items, &half.x, &half.y) || locate_in_loop(half, loop) != LOCATE_INSIDE)
                continue;
            path_add_chain(k->items, !at_start, steps);
            used_chains->push_back(k);
            cur = at_start ? e : s;
            found = true;
        }
        // With no direct continuation, the free end may lie on an inner loop. The path then goes
        // around it to a chain that leaves it at another point. Each inner loop is passed once at
        // most.
        for (zloop* h = inner; h && !found; h = h->next) {
            if (!h->items || contains(*used_inner, h) || !point_on_chain(cur, h->items))
                continue;
            for (zloop* k = open; k && !found; k = k->next) {
                if (!k->items || contains(*used_chains, k))
                    continue;
                zcoord_tag s{}, e{};
                chain_end_points(k->items, &s, &e);
                // The leaving end must differ from the point of arrival, otherwise one of the two
                // arcs between them would be empty.
                const bool from_start = point_on_chain(s, h->items) && dist(s, cur) > OUTLINE_END_TOL;
                const bool from_end = !from_start && point_on_chain(e, h->items) && dist(e, cur) > OUTLINE_END_TOL;
                if (!from_start && !from_end)
                    continue;
                zcoord_tag half{};
                // The chain must also lie outside the inner loop, so a chain drawn across the hole
                // does not carry the path on.
                if (!chain_half_point(k->items, &half.x, &half.y) || locate_in_loop(half, loop) != LOCATE_INSIDE ||
                    locate_in_loop(half, h) != LOCATE_OUTSIDE)
                    continue;
                // The two arcs between arrival and departure go to different sides of the cut: one
                // part passes the hole on one side, the other part on the other. Together they
                // leave the hole out and it disappears as a loop of its own.
                const zcoord_tag leave = from_start ? s : e;
                zitem* fwd = contour_cut_between(h->items, &cur, &leave);
                zitem* back = contour_cut_between(h->items, &leave, &cur);
                if (!fwd || !back) {
                    itemlist_free(&fwd);
                    itemlist_free(&back);
                    continue;
                }
                steps->push_back({fwd, back});
                used_inner->push_back(h);
                path_add_chain(k->items, from_end, steps);
                used_chains->push_back(k);
                cur = from_start ? e : s;
                found = true;
            }
        }
        // A dead end. The path takes the first continuation it meets and does not go back to try
        // another.
        if (!found)
            return false;
    }
    return false;
}

// Frees the loops together with their items, so pointers to them held elsewhere are no longer
// valid afterwards.
void looplist_drop(const std::vector<zloop*>& which, zloop** list)
{
    for (zloop* l : which) {
        looplist_unlink(l, list);
        loop_free(&l);
    }
}

// The second kind of join: the loop is cut along the path that starts with
// the chain (one end on the outline) and runs on through inner loops and
// further chains back to the outline.
bool open_chain_join_path(zloop* loop, zloop* chain, bool reversed, zloop** open, zloop** inner, zitem** aside)
{
    // Take an outline of 100 x 100 with a hole from 40 to 60 both ways, and chains from (0,50) to
    // (40,50) and from (60,50) to (100,50). The path runs along the first chain, over the top of
    // the hole and along the second. Each part then has area 5000 - 200 = 4800, together 10000
    // less the 400 of the hole.
    std::vector<zpathstep> steps;
    std::vector<zloop*> used_chains, used_inner;
    zcoord_tag back_at{};
    if (!cut_path_follow(loop, chain, reversed, *open, inner ? *inner : nullptr, &steps, &used_chains, &used_inner,
                         &back_at)) {
        path_steps_free(&steps);
        return false;
    }
    zcoord_tag s{}, e{};
    chain_end_points(steps.front().fwd, &s, &e);
    zitem* first = nullptr;
    // The first part is the path walked forward, closed by the outline from its return point to
    // its start. The steps must be added in path order to stay connected.
    for (zpathstep& st : steps) {
        itemlist_concat(st.fwd, &first);
        st.fwd = nullptr;
    }
    itemlist_concat(contour_cut_between(loop->items, &back_at, &s), &first);
    // The second part starts with the other share of the outline and then returns along the path,
    // so the steps are taken last to first with their back lists.
    zitem* second = contour_cut_between(loop->items, &s, &back_at);
    for (size_t i = steps.size(); i-- > 0;) {
        itemlist_concat(steps[i].back, &second);
        steps[i].back = nullptr;
    }
    path_steps_free(&steps);
    // Both parts must run in the direction of the outline. A part of opposite sign means that the
    // pieces do not bound two neighbouring regions.
    const float sign = path_signed_area(loop->items) >= 0 ? 1.0f : -1.0f;
    const bool ok = first && second && sign * path_signed_area(first) > 0 && sign * path_signed_area(second) > 0 &&
                    !part_is_thin(first) && !part_is_thin(second);
    const bool thin1 = ok && part_is_thin_by_offset(first);
    const bool thin2 = ok && part_is_thin_by_offset(second);
    // Nothing has been changed up to here but the copies, so a refusal leaves all lists as they
    // were. Two thin parts refuse the cut; with just one, the other part becomes the loop and the
    // thin one is set aside.
    if (!ok || (thin1 && thin2)) {
        itemlist_free(&first);
        itemlist_free(&second);
        return false;
    }
    itemlist_free(&loop->items);
    if (thin1 || thin2) {
        loop->items = thin1 ? second : first;
        zitem* thin = thin1 ? first : second;
        if (aside)
            itemlist_concat(thin, aside);
        else
            itemlist_free(&thin);
    } else {
        loop->items = first;
        zloop* other = nullptr;
        loop_new(&other);
        other->items = second;
        other->kind = loop->kind;
        other->next = loop->next;
        loop->next = other;
    }
    // Chains and inner loops on the path are now part of the new outlines and leave their lists.
    // The caller must not go on walking those lists with its old pointers.
    looplist_drop(used_chains, open);
    if (inner)
        looplist_drop(used_inner, inner);
    return true;
}

// Joins one chain into one loop; chains from the outline to an inner loop
// first when `to_inner` is set.
bool join_one(zloop** loops, zloop** open, zloop** inner, zitem** aside, bool to_inner)
{
    // Returns after the first success, because a join frees members of the lists being walked. The
    // caller starts again from the heads.
    for (zloop* l = *loops; l; l = l->next) {
        if (!loop_is_closed_kind(l))
            continue;
        for (zloop* k = *open; k; k = k->next) {
            if (!k->items)
                continue;
            zcoord_tag s{}, e{};
            chain_end_points(k->items, &s, &e);
            const bool on_s = point_on_chain(s, l->items);
            const bool on_e = point_on_chain(e, l->items);
            if (!on_s && !on_e)
                continue;
            // A chain with both ends on the outline needs no path. It waits until no chain leading
            // to an inner loop can be joined.
            if (on_s && on_e) {
                if (to_inner)
                    continue;
                zloop* made = open_chain_join(l, &k->items);
                if (!made)
                    continue;
                made->next = l->next;
                l->next = made;
                looplist_unlink(k, open);
                loop_free(&k);
                return true;
            }
            // In this mode the free end must already lie on an inner loop, so chains that lead
            // elsewhere are left for the second mode.
            if (to_inner) {
                bool touches = false;
                for (zloop* h = inner ? *inner : nullptr; h && !touches; h = h->next)
                    touches = h->items && point_on_chain(on_s ? e : s, h->items);
                if (!touches)
                    continue;
            }
            // The chain has one end on the outline but may leave it outwards; its middle must be
            // inside for a cut to start here.
            zcoord_tag half{};
            if (!chain_half_point(k->items, &half.x, &half.y) || locate_in_loop(half, l) != LOCATE_INSIDE)
                continue;
            if (open_chain_join_path(l, k, !on_s, open, inner, aside))
                return true;
        }
    }
    return false;
}

// Inner loops touching an outline at two item starts or more are cut there
// into open chains; true when one was.
bool inner_loops_cut_touching(zloop* loops, zloop** inner, zloop** open)
{
    // An inner loop that shares two points with an outline has no chain of its own leading to it.
    // Its arcs between those points are turned into such chains, for join_one to cut along.
    bool any = false;
    for (zloop* h = inner ? *inner : nullptr; h;) {
        zloop* next = h->next;
        std::vector<zcoord_tag> at;
        for (zloop* l = loops; l && at.size() < 2; l = l->next) {
            if (!loop_is_closed_kind(l))
                continue;
            // Points are counted for each outline separately; touching two outlines at one point
            // each does not cut the loop. The search stops at the first outline with two.
            at.clear();
            for (const zitem* it = h->items; it; it = it->link) {
                const zcoord_tag p = item_start_point_val(it);
                if (point_on_chain(p, l->items) && (at.empty() || dist(at.back(), p) > OUTLINE_END_TOL))
                    at.push_back(p);
            }
            // The loop is closed, so the last point found may be the first one again. Counting it
            // twice would make a piece without length.
            if (at.size() >= 2 && dist(at.front(), at.back()) <= OUTLINE_END_TOL)
                at.pop_back();
        }
        if (at.size() >= 2) {
            // The index wraps around, so n points give up to n pieces, the last one running from
            // the last point back to the first. A piece lying on the outline stays an open chain,
            // since its middle is not inside.
            for (size_t i = 0; i < at.size(); i++) {
                zitem* piece = contour_cut_between(h->items, &at[i], &at[(i + 1) % at.size()]);
                if (!piece)
                    continue;
                zloop* k = nullptr;
                loop_new(&k);
                k->items = piece;
                k->kind = LOOP_OPEN;
                looplist_append(k, open);
            }
            looplist_unlink(h, inner);
            loop_free(&h);
            any = true;
        }
        h = next;
    }
    return any;
}

}  // namespace

// Joins open chains and touching inner loops into the outlines until nothing more fits, and
// returns the number of joins. The lists shrink and grow in place; thin parts cut off on the way
// are added to aside.
int open_chains_join_all(zloop** loops, zloop** open, zloop** inner, zitem** aside)
{
    // Outlines run counter-clockwise, inner loops the other way round, so
    // that an arc of an inner loop walked forward bounds the part ahead.
    for (zloop* l = *loops; l; l = l->next)
        if (loop_is_closed_kind(l) && path_signed_area(l->items) < 0)
            chain_reverse(&l->items);
    for (zloop* h = inner ? *inner : nullptr; h; h = h->next)
        if (h->items && path_signed_area(h->items) > 0)
            chain_reverse(&h->items);
    int joined = 0;
    for (int pass = 0; pass < JOIN_PASSES; pass++) {
        bool any = false;
        for (int n = 0; n < JOIN_STEPS_MAX; n++) {
            // After each join the chains leading to inner loops are tried first again. A plain cut
            // is made only when none of them fits.
            if (!join_one(loops, open, inner, aside, true) && !join_one(loops, open, inner, aside, false))
                break;
            any = true;
            joined++;
        }
        if (inner_loops_cut_touching(*loops, inner, open)) {
            for (int n = 0; n < JOIN_STEPS_MAX; n++) {
                if (!join_one(loops, open, inner, aside, false))
                    break;
                joined++;
            }
            any = true;
        }
        if (!any)
            break;
    }
    return joined;
}

// Needs the marks left by a split at the crossings: an item of a type from crossing_mark up ends
// at one. If a marked item a ends at P and the items b, c after it return to P, then b and c are
// removed and d follows a directly.
void chain_ears_remove(zitem** chain)
{
    for (zitem* x = chain ? *chain : nullptr; x; x = x->link) {
        if (x->type < crossing_mark || !x->link)
            continue;
        const zcoord_tag p = item_end_point_val(x);
        zitem* y = x->link;
        // Finds the nearest later item that ends at the same point; everything after x up to and
        // including it is a closed detour. Without one, nothing is removed here.
        while (y && dist(item_end_point_val(y), p) > OUTLINE_END_TOL)
            y = y->link;
        if (!y)
            continue;
        zitem* ear = x->link;
        // The rest of the chain must be linked to x before the ear is cut off at y, or it would be
        // freed with the ear.
        x->link = y->link;
        y->link = nullptr;
        itemlist_free(&ear);
    }
}

// Cleans each loop and drops those that lose too much area. True when the dropped length is at
// least a fifth of the kept length: 30 dropped against 100 kept gives true, 10 gives false.
// Without any dropped loop it is false.
bool crossing_loops_clean(zloop** loops)
{
    float dropped = 0, kept = 0;
    for (zloop** slot = loops; *slot;) {
        zloop* l = *slot;
        if (!l->items) {
            slot = &l->next;
            continue;
        }
        // Measured before the split and the cleaning, for comparison with the result below.
        const float old_area = std::fabs(path_signed_area(l->items));
        const float len = itemlist_length(l->items);
        l->tree = loop_tree_build(l->items);
        const int crossings = itemtree_split_crossings_max(CROSSINGS_MAX, l->tree, l->tree);
        msgcode_clear();
        l->items = loop_take_items(l);
        if (crossings >= EARS_MIN_CROSSINGS)
            chain_ears_remove(&l->items);
        // The crossing marks sit in the item types, so they must come off even when no ears were
        // removed.
        chain_unmark_types(l->items);
        if (std::fabs(path_signed_area(l->items)) >= AREA_KEPT * old_area) {
            kept += itemlist_length(l->items);
            slot = &l->next;
            continue;
        }
        dropped += len;
        *slot = l->next;
        l->next = nullptr;
        loop_free(&l);
    }
    return dropped > 0 && dropped >= DROPPED_SHARE * kept;
}

namespace {

constexpr float SPLIT_TOL = 0.01f;
constexpr float REDUCE_SIZE_MAX = 1000.0f;
constexpr float REDUCE_FACTOR = 1.03f;
constexpr int REDUCE_KEEP_MIN = 20;
constexpr float SMALL_GAP_MIN = 0.003f;
constexpr float SMALL_GAP_MAX = 0.01f;
constexpr float SETTLE_MIN_LENGTH = 0.1f;
constexpr float LEFTOVER_SHARE = 0.02f;

bool contour_is_closed(const zcontour* c)
{
    zcoord_tag s{}, e{};
    chain_end_points(c->items, &s, &e);
    return c->items && dist(s, e) <= OUTLINE_END_TOL;
}

// Width plus height, the measure by which contours and loops are compared in size.
float box_size(const zsize_tag& b)
{
    return (b.xmax - b.xmin) + (b.ymax - b.ymin);
}

bool box_holds(const zsize_tag& b, const zcoord_tag& p, float grow)
{
    return p.x >= b.xmin - grow && p.x <= b.xmax + grow && p.y >= b.ymin - grow && p.y <= b.ymax + grow;
}

// Splits the contour's chain at the point: the second piece becomes a new
// contour right after it.
void contour_split_here(zcontour* c, const zcoord_tag& p)
{
    // Both boxes must be brought up to date, since the searches skip a contour by its box before
    // they look at its items.
    zitem* second = chain_split_at_point(&p, &c->items);
    contour_box_update(c);
    if (!second)
        return;
    zcontour* n = contour_new();
    n->items = second;
    contour_box_update(n);
    n->next = c->next;
    c->next = n;
}

// The end of another contour than `own` within the distance of the point.
bool other_end_near(const zcontour* own, const zcoord_tag& p, float within, const zcontour* list)
{
    for (const zcontour* o = list; o; o = o->next) {
        if (o == own || !o->items || !box_holds(o->box, p, within))
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(o->items, &s, &e);
        if (dist(s, p) <= within || dist(e, p) <= within)
            return true;
    }
    return false;
}

}  // namespace

// Removes the smallest closed contours, group by group, until at most limit remain, and returns
// how many went. Open contours are never removed, nor closed ones of width + height 1000 or more.
int contours_reduce(int limit, zcontour** contours)
{
    int count = contourlist_count(*contours);
    int removed = 0;
    bool any = true;
    while (count > limit && any) {
        any = false;
        float smallest = 1e30f;
        for (zcontour* c = *contours; c; c = c->next)
            if (contour_is_closed(c))
                smallest = std::min(smallest, box_size(c->box));
        if (smallest >= REDUCE_SIZE_MAX)
            break;
        // Contours of nearly the same size go together: with a smallest size of 10, all below 10.3
        // plus the tolerance. The group is not stopped at the limit, only at 20 remaining
        // contours, so the count can end below the limit.
        const float mark = REDUCE_FACTOR * smallest + OUTLINE_END_TOL;
        for (zcontour** slot = contours; *slot && count > REDUCE_KEEP_MIN;) {
            zcontour* c = *slot;
            if (!contour_is_closed(c) || box_size(c->box) >= mark) {
                slot = &c->next;
                continue;
            }
            *slot = c->next;
            c->next = nullptr;
            itemlist_free(&c->items);
            contour_release(&c);
            count--;
            removed++;
            any = true;
        }
    }
    return removed;
}

// Splits the first other contour that passes through the point away from its own ends. True only
// when a split was made; a point at an existing end needs none.
bool contour_split_at(const zcontour* own, const zcoord_tag& point, zcontour* list)
{
    for (zcontour* o = list; o; o = o->next) {
        if (o == own || !o->items || !box_holds(o->box, point, SPLIT_TOL))
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(o->items, &s, &e);
        if (dist(s, point) <= SPLIT_TOL || dist(e, point) <= SPLIT_TOL)
            continue;
        if (itemlist_min_dist(&point, o->items) > SPLIT_TOL)
            continue;
        contour_split_here(o, point);
        return true;
    }
    return false;
}

// Splits contours wherever the end of another one meets them between their ends, so that such a
// junction becomes a meeting of ends. A new piece is linked right behind the split one and is
// therefore checked as well.
bool contours_split_at_ends(zcontour* list)
{
    bool split = false;
    for (zcontour* c = list; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag ends[2];
        chain_end_points(c->items, &ends[0], &ends[1]);
        for (const zcoord_tag& p : ends) {
            for (zcontour* o = list; o; o = o->next) {
                if (o == c || !o->items || !box_holds(o->box, p, OUTLINE_END_TOL))
                    continue;
                zcoord_tag s{}, e{};
                chain_end_points(o->items, &s, &e);
                if (dist(s, p) <= OUTLINE_END_TOL || dist(e, p) <= OUTLINE_END_TOL ||
                    itemlist_min_dist(&p, o->items) > OUTLINE_END_TOL)
                    continue;
                contour_split_here(o, p);
                split = true;
            }
        }
    }
    return split;
}

// Returns the contours with a dangling end as open loops and puts all other items back into cuts,
// in the order of the contours. The caller owns both lists; many tells that there were too many
// contours and small closed ones were removed.
zloop* open_chains_separate(float gap, zitem** cuts, bool* many)
{
    *many = false;
    for (zitem* it = *cuts; it; it = it->link) {
        if (it->type != 261)
            it->type = 1;
        it->pointage = 0;
    }
    zcontour* contours = *cuts ? chain_follow(nullptr, *cuts, CHAIN_ANY, 0, OUTLINE_END_TOL) : nullptr;
    msgcode_clear();
    *cuts = nullptr;
    if (contourlist_count(contours) > OUTLINE_CONTOURS_MANY) {
        *many = true;
        contours_reduce(OUTLINE_CONTOURS_KEEP, &contours);
    }
    contours_split_at_ends(contours);
    for (zcontour* c = contours; c; c = c->next)
        c->state = 0;
    for (zcontour* c = contours; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag ends[2];
        chain_end_points(c->items, &ends[0], &ends[1]);
        const float len = itemlist_length(c->items);
        // Such a contour counts as closed. The share of the length protects short pieces: with a
        // gap of 5, a straight line of length 3 has its ends 3 apart, which is above 0.4 * 3 =
        // 1.2, so its ends are examined.
        if (dist(ends[0], ends[1]) < std::min(gap, 0.4f * len + OUTLINE_END_TOL))
            continue;
        // One dangling end is enough. An end near no other end may still lie on another contour;
        // contour_split_at then also splits that contour there, so the test changes the list.
        for (const zcoord_tag& p : ends)
            if (!other_end_near(c, p, gap, contours) && !contour_split_at(c, p, contours))
                c->state = 1;
    }
    zloop* open = nullptr;
    zitem* rest = nullptr;
    while (contours) {
        zcontour* c = contours;
        contours = c->next;
        c->next = nullptr;
        if (c->state == 1 && c->items) {
            zloop* l = nullptr;
            loop_new(&l);
            l->items = c->items;
            l->kind = LOOP_OPEN;
            looplist_append(l, &open);
        } else {
            itemlist_concat(c->items, &rest);
        }
        // The items now belong to one of the two result lists, so they are detached before the
        // contour is released.
        c->items = nullptr;
        c->state = 0;
        contour_release(&c);
    }
    *cuts = rest;
    return open;
}

// Takes a loop that touches itself at a point apart into two loops. A piece that runs against the
// whole is a hole and goes to inner, or is freed when no such list is given; any other becomes a
// further loop behind the first.
int loops_split_at_double_points(zloop** loops, zloop** inner)
{
    int splits = 0;
    for (zloop* l = *loops; l; l = l->next) {
        if (!loop_is_closed_kind(l))
            continue;
        bool again = true;
        while (again && splits < JOIN_STEPS_MAX) {
            again = false;
            std::vector<zitem*> items = itemlist_to_vector(l->items);
            const size_t n = items.size();
            for (size_t i = 0; i + 2 < n && !again; i++) {
                const zcoord_tag p = item_start_point_val(items[i]);
                for (size_t j = i + 2; j < n && !again; j++) {
                    // The first and last item are skipped as a pair because the split would leave
                    // the loop with the last item alone. Starting j at i + 2 likewise gives the
                    // piece at least two items.
                    if ((i == 0 && j + 1 == n) || dist(item_start_point_val(items[j]), p) > OUTLINE_END_TOL)
                        continue;
                    // Items i .. j-1 run round from the point back to it.
                    zitem* piece = items[i];
                    items[j - 1]->link = nullptr;
                    if (i == 0)
                        l->items = items[j];
                    else
                        items[i - 1]->link = items[j];
                    // Both halves are closed, so their signed areas add up to the area before the
                    // split: 100 and -4 give 96, and the piece of -4 is a hole.
                    const float whole = path_signed_area(l->items) + path_signed_area(piece);
                    zloop* made = nullptr;
                    loop_new(&made);
                    made->items = piece;
                    made->kind = l->kind;
                    if ((path_signed_area(piece) >= 0) != (whole >= 0)) {
                        if (inner)
                            looplist_append(made, inner);
                        else
                            loop_free(&made);
                    } else {
                        made->next = l->next;
                        l->next = made;
                    }
                    splits++;
                    // The collected items no longer match the loop after a split, so the search
                    // starts over with a fresh vector.
                    again = true;
                }
            }
        }
    }
    return splits;
}

// Closes end gaps between 0.003 and 0.01 by bringing the last item to the start point of the loop.
// Smaller and wider gaps are left alone.
void loop_gaps_close_small(zloop* loops)
{
    for (zloop* l = loops; l; l = l->next) {
        if (!l->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        const float d = dist(s, e);
        if (d <= SMALL_GAP_MIN || d >= SMALL_GAP_MAX)
            continue;
        zitem* last = l->items;
        while (last->link)
            last = last->link;
        item_trim_at_point(1, &s, last);
    }
}

zitem* outline_loops_settle(float gap, float marker, zloop** loops, int32_t* status)
{
    // Open chains apart; the closed loops counter-clockwise.
    zloop* open = nullptr;
    zloop* inner = nullptr;
    // The successor is read first, because unlinking or freeing a loop makes its own link useless
    // for going on.
    for (zloop* l = *loops; l;) {
        zloop* next = l->next;
        if (!l->items) {
            looplist_unlink(l, loops);
            loop_free(&l);
        } else if (l->kind == LOOP_OPEN) {
            looplist_unlink(l, loops);
            looplist_append(l, &open);
        } else if (path_signed_area(l->items) < 0) {
            chain_reverse(&l->items);
        }
        l = next;
    }
    // Inner loops: inside a loop larger by width + height whose extent
    // overlaps theirs.
    std::vector<zloop*> all;
    std::vector<zsize_tag> boxes;
    for (zloop* l = *loops; l; l = l->next) {
        all.push_back(l);
        zsize_tag b{};
        itemlist_extent(l->items, &b);
        boxes.push_back(b);
    }
    std::vector<bool> is_inner(all.size(), false);
    for (size_t i = 0; i < all.size(); i++) {
        zcoord_tag half{};
        if (!chain_half_point(all[i]->items, &half.x, &half.y))
            continue;
        for (size_t j = 0; j < all.size() && !is_inner[i]; j++) {
            // The other loop must be strictly larger, so two loops of equal size never become
            // inner loops of each other. The boxes spare the tree build for loops that cannot
            // contain this one.
            if (j == i || !extent_overlap(&boxes[i], &boxes[j]) || box_size(boxes[j]) <= box_size(boxes[i]))
                continue;
            is_inner[i] = locate_in_loop(half, all[j]) == LOCATE_INSIDE;
        }
    }
    // Moved only after all loops have been judged, so a loop found to be inner still counts as a
    // possible container for the others. Lying inside one larger loop is enough.
    for (size_t i = 0; i < all.size(); i++)
        if (is_inner[i]) {
            looplist_unlink(all[i], loops);
            looplist_append(all[i], &inner);
        }

    zitem* aside = nullptr;
    open_chains_join_all(loops, &open, &inner, &aside);
    loops_split_at_double_points(loops, &inner);

    // Chains on or inside an outline, not inside a hole, belong to it.
    zitem* leftover = aside;
    for (zloop* k = open; k; k = k->next) {
        zcoord_tag half{};
        bool stays = false;
        if (chain_half_point(k->items, &half.x, &half.y)) {
            // A chain along the outline also stays, since anything but outside is accepted. The
            // second loop takes back those whose middle is in a hole.
            for (zloop* l = *loops; l && !stays; l = l->next)
                stays = loop_is_closed_kind(l) && locate_in_loop(half, l) != LOCATE_OUTSIDE;
            for (zloop* h = inner; h && stays; h = h->next)
                stays = !(h->items && locate_in_loop(half, h) == LOCATE_INSIDE);
        }
        if (!stays) {
            itemlist_concat(k->items, &leftover);
            // The items have moved to leftover and must not be freed with the open list. Chains
            // that stay keep theirs and are freed there.
            k->items = nullptr;
        }
    }
    looplist_free(&open);
    looplist_free(&inner);

    // Loops that do not close are closed and marked.
    zitem* markers = nullptr;
    float total = 0;
    bool closed_any = false;
    for (zloop* l = *loops; l; l = l->next) {
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        const float d = dist(s, e);
        total += itemlist_length(l->items);
        if (d <= OUTLINE_END_TOL)
            continue;
        // The closing line runs from the end of the chain to its start, so the loop keeps its
        // direction.
        itemlist_append(&l->items, item_new_line_typed(&e, &s, 1, 0));
        total += d;
        const zcoord_tag mid{0.5f * (s.x + e.x), 0.5f * (s.y + e.y)};
        // The circle sits in the middle of the gap; its first value is 3 for a gap wider than the
        // given one and 2 for a smaller one.
        itemlist_append(&markers, item_new_circle(d > gap + OUTLINE_END_TOL ? 3 : 2, mid.x, mid.y, marker));
        l->kind = path_signed_area(l->items) >= 0 ? LOOP_CCW : LOOP_CW;
        closed_any = true;
    }
    zitem* problems = nullptr;
    // Status 10 goes before 11 and also covers loops of almost no length or none at all. With a
    // total of 1000, leftovers longer than 20 give 11. Otherwise status is not written, so the
    // caller sets it beforehand.
    if (total < SETTLE_MIN_LENGTH || closed_any) {
        *status = 10;
    } else if (itemlist_length(leftover) > LEFTOVER_SHARE * total) {
        *status = 11;
        for (zitem* it = leftover; it; it = it->link)
            it->type = 1;
        problems = leftover;
        // The leftovers are handed to the caller in this case only; in the others they are freed
        // below and just the gap markers are returned.
        leftover = nullptr;
    }
    itemlist_free(&leftover);
    itemlist_concat(markers, &problems);
    return problems;
}
