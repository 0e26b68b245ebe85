// The passes that turn raw centre lines into clean strokes: open ends are
// joined where they continue each other (with a sharp corner or a blend),
// short strokes lying along longer ones go, ends are extended onto nearby
// strokes and pulled back half a tool width inside the outline.

#include "kernel/output/outline_strokes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/output/stroke_vec.h"

namespace {

using namespace stroke_vec;

// Limit on the turn at either end between the stroke's outward direction and the straight gap, in
// radians: 2.0 is about 115 degrees, so an end may look somewhat away from its partner and still
// be paired.
constexpr double JOIN_ANGLE_MAX = 2.0;
// Limit on the length-weighted mean turn. The join drawn from it is an arc of twice that angle, so
// the sweep stays below 3.3 radians, a little over a half circle.
constexpr double JOIN_MEAN_MAX = 1.65;
constexpr double JOIN_SHORT_SPREAD = 0.65;
constexpr double JOIN_ARC_MIN = 0.02;
constexpr double LOOSE_ANGLE_DIFF = 0.4;
constexpr double CORNER_STRAIGHT_RADIUS = 20.0;   // times w
constexpr double CORNER_COS_MAX = 0.3;
constexpr double CORNER_REACH = 10.0;             // times w
constexpr double CORNER_PULL_LENGTH = 0.7;        // times w
constexpr double BLEND_SPACING = 0.7;             // times w
constexpr double BLEND_STEP_COST = 0.02;
constexpr double SHORT_LIMIT = 5.5;               // times w
constexpr double SHORT_NEAR = 0.8;                // times w
constexpr double EXTEND_REACH = 4.0;              // times w
constexpr double EXTEND_TOUCH = 0.1;              // times w
constexpr double EXTEND_TARGET_MIN = 2.0;         // times w
constexpr double EXTEND_OWN_RUN = 3.0;            // times w
constexpr double EXTEND_COS_MIN = -0.5;
constexpr double EXTEND_RAY_ANGLE = 0.25;
constexpr double EXTEND_CUT_NEAR = 0.4;           // times w
// Weights of the end direction against the direction to the nearest point. With the two at right
// angles, 5 gives a ray about 11 degrees off the end direction and 0.7 one about 55 degrees off,
// so the rays fan from nearly straight ahead toward the target.
constexpr double RAY_FACTORS[] = {5, 3.3, 2, 1.5, 1.3, 1.15, 1.0, 0.7};
constexpr double TRIM_BEHIND = 0.125;             // times w
constexpr double TRIM_AHEAD = 0.5;                // times w
constexpr double TRIM_KEEP_MIN = 0.7;             // times w
constexpr double LOOSE_SHALLOW = 0.5;
constexpr double LOOSE_ARC_RADIUS = 1.3;          // times w

// Lines and arcs share this kind and are told apart by the segment's radius. The test has to come
// before item_as_line, because the chains and the outline list may hold other kinds.
bool is_curve(const zitem* it) { return it->kind == TLINE; }

zitem* last_of(zitem* list)
{
    while (list && list->link)
        list = list->link;
    return list;
}

vec dir_at(const zitem* it, float t)
{
    zcoord_tag d{};
    item_dir_at_param(it, t, &d);
    return v(d);
}

// One open end of a contour: its point and the direction pointing out of
// the stroke there.
struct stroke_end {
    zcontour* c;
    bool at_end;
    vec p, out;
};

// The direction at the start is negated, since the chain runs into the stroke there; both ends
// then report a direction leading away from it. An empty contour yields a placeholder point and
// direction, so callers check items first.
stroke_end end_of(zcontour* c, bool at_end)
{
    stroke_end e{c, at_end, {0, 0}, {1, 0}};
    if (!c->items)
        return e;
    if (at_end) {
        const zitem* l = last_of(c->items);
        e.p = v(item_end_point_val(l));
        e.out = unit(dir_at(l, 1));
    } else {
        e.p = v(item_start_point_val(c->items));
        e.out = mul(unit(dir_at(c->items, 0)), -1);
    }
    return e;
}

// The length condition keeps a tiny open piece, whose ends lie within TOL of each other merely
// because it is so short, from passing as closed. The passes below use this to leave contours
// without free ends alone.
bool contour_closed(const zcontour* c)
{
    if (!c->items)
        return false;
    const vec s = v(item_start_point_val(c->items)), e = v(item_end_point_val(last_of(c->items)));
    return len(sub(s, e)) <= TOL && itemlist_length(c->items) > 2 * TOL;
}

double contour_length(const zcontour* c) { return itemlist_length(c->items); }

// The box is stored in the contour and does not follow its chain, so each pass calls this again
// after joining, extending or trimming. The box is rebuilt from nothing, which lets it shrink as
// well as grow.
void contour_box(zcontour* c)
{
    extent_init(&c->box);
    for (const zitem* it = c->items; it; it = it->link) {
        if (!is_curve(it))
            continue;
        zsize_tag b{};
        seg_extent(&item_as_line(it)->seg, &b);
        extent_union(&b, &c->box);
    }
}

// With no line or arc in the chain the result stays 1e30, which fails the "within reach"
// comparisons of the callers without a separate check.
double chain_distance(vec p, const zitem* chain)
{
    double best = 1e30;
    for (const zitem* it = chain; it; it = it->link)
        if (is_curve(it))
            best = std::min(best, point_item_dist(p, it));
    return best;
}

// The straight join from a to b, or an arc leaving a turned by t from the chord.
zitem* join_item(vec a, vec b, double t)
{
    const zcoord_tag p = pt(a), q = pt(b);
    zitem* j = item_new_line_typed(&p, &q, STROKE_TYPE, 0);
    if (j && std::fabs(t) > JOIN_ARC_MIN)
        arc_from_chord(&item_as_line(j)->seg, &p, &q, static_cast<float>(2 * t));
    return j;
}

// Crossings of the segment with an item list's lines and arcs (type 99 left
// out) more than m from both of the segment's ends.
bool seg_crosses_items(const zgeomline_tag& s, const zitem* items, double m)
{
    const vec a = v(s.start), b = v(s.end);
    for (const zitem* it = items; it; it = it->link) {
        if (!is_curve(it) || it->type == TYPE_BRIDGE_LINE)
            continue;
        int16_t n = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect_tol(&s, &item_as_line(it)->seg, TOL, &n, &p1, &p2);
        for (int k = 0; k < n; ++k) {
            const vec p = v(k == 0 ? p1 : p2);
            if (len(sub(p, a)) > m && len(sub(p, b)) > m)
                return true;
        }
    }
    return false;
}

// A null outline gives a null list, so loops over the result simply do not run.
zitem* outline_items_of(zitemtree* outline)
{
    zitem* head = nullptr;
    if (outline)
        section_item_list(outline, &head);
    return head;
}

// Removes the contour from the list and frees it with its chain.
void contour_drop(zcontour* c, zcontour** list)
{
    contourlist_remove(c, list);
    itemlist_free(&c->items);
    contour_release(&c);
}

// Cuts the chain back by d from its end (or its start).
void chain_shorten(zitem** chain, bool at_end, double d)
{
    if (!at_end)
        chain_reverse(chain);
    while (*chain && d > TOL) {
        zitem* l = last_of(*chain);
        const double ll = item_length(l);
        if (ll <= d + TOL) {
            d -= ll;
            itemlist_delete(chain, &l);
            continue;
        }
        zcoord_tag p{};
        seg_point_at(&item_as_line(l)->seg, static_cast<float>(ll - d), &p);
        item_trim_at_point(1, &p, l);
        d = 0;
    }
    itemlist_drop_tiny(chain);
    if (!at_end)
        chain_reverse(chain);
}

}  // namespace

bool join_blocked(const zitem* join, zitemtree* outline, const zcontour* contours, float w, bool loose)
{
    if (!join || !is_curve(join))
        return true;
    const zgeomline_tag& s = item_as_line(join)->seg;
    const double m = 0.02 * w + TOL;
    if (outline) {
        zitem* items = outline_items_of(outline);
        // On a join no longer than 2 m each point lies within m of one end, so no crossing could
        // count and the search is skipped.
        if (s.length > 2 * m && seg_crosses_items(s, items, m))
            return true;
        zcoord_tag mid{};
        item_mid_point(join, &mid);
        // Crossings alone would miss a join that runs wholly outside the outline between two
        // boundary points. A middle lying on the boundary is still accepted.
        if (itemtree_locate_point_tol(&mid, outline, TOL) == LOCATE_OUTSIDE)
            return true;
    }
    const vec ja = v(s.start), jb = v(s.end);
    for (const zcontour* c = contours; c; c = c->next) {
        // Collected afresh for each contour: touching one contour at a single item joint is
        // allowed, while two different joints on the same contour block the join. Single touches
        // on separate contours do not add up.
        std::vector<vec> counted;
        for (const zitem* it = c->items; it; it = it->link) {
            if (!is_curve(it))
                continue;
            const zgeomline_tag& is = item_as_line(it)->seg;
            int16_t n = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect_tol(&s, &is, TOL, &n, &p1, &p2);
            for (int k = 0; k < n; ++k) {
                const vec p = v(k == 0 ? p1 : p2);
                if (len(sub(p, ja)) <= TOL || len(sub(p, jb)) <= TOL)
                    continue;   // the join's own ends
                const bool near_end = len(sub(p, v(is.start))) <= TOL || len(sub(p, v(is.end))) <= TOL;
                // A crossing in the interior of an item cuts through a stroke and blocks at once,
                // whether loose is set or not.
                if (!near_end)
                    return true;
                if (loose) {
                    const zcoord_tag q = pt(p);
                    zcoord_tag dj{}, di{};
                    seg_dir_at(&s, &q, &dj);
                    seg_dir_at(&is, &q, &di);
                    // For unit directions 0.5 is the sine of 30 degrees. A join passing steeply
                    // through a joint is tolerated in loose mode, while one running nearly along
                    // the stroke there counts.
                    const bool shallow = std::fabs(cross(v(dj), v(di))) < LOOSE_SHALLOW;
                    const bool tight = is.radius > 0 && is.radius <= LOOSE_ARC_RADIUS * w;
                    if (!shallow && !tight)
                        continue;
                }
                // Where two items of a chain meet, the same point is reported once for each of
                // them. Without this test one harmless joint would count as two and block the
                // join.
                bool seen = false;
                for (const vec& q : counted)
                    seen = seen || len(sub(q, p)) <= TOL;
                if (!seen)
                    counted.push_back(p);
            }
        }
        if (counted.size() >= 2)
            return true;
    }
    return false;
}

namespace {

// Smallest distance from p to the outline's lines and arcs, bridge lines left out. It walks the
// whole outline for each query, so the corner search asks for it only after the cheaper inside
// test has passed.
double outline_clearance(vec p, zitemtree* outline)
{
    zitem* items = outline_items_of(outline);
    double best = 1e30;
    for (const zitem* it = items; it; it = it->link)
        if (is_curve(it) && it->type != TYPE_BRIDGE_LINE)
            best = std::min(best, point_item_dist(p, it));
    return best;
}

// A negative radius passes as a straight line. An arc passes when its radius is above 20 w, flat
// enough for its end tangent to stand in for a straight carrier.
bool straightish(const zitem* it, float w)
{
    const float r = item_as_line(it)->seg.radius;
    return r < 0 || r > CORNER_STRAIGHT_RADIUS * w;
}

// A sharp corner between the end of a and the start of b: their carriers
// extended to where they meet, inside the outline with half a width to
// spare (or pulled toward the gap's middle). The two extension lines, or null.
zitem* stroke_corner_join(const zitem* a, const zitem* b, float w, zitemtree* outline, const zcontour* contours)
{
    if (!straightish(a, w) || !straightish(b, w))
        return nullptr;
    const vec pa = v(item_end_point_val(a)), pb = v(item_start_point_val(b));
    const vec da = unit(dir_at(a, 1)), db = unit(dir_at(b, 0));
    // For unit vectors the dot product is the cosine of the turn, so a corner needs a turn of at
    // least about 72 degrees. Gentler turns are left to the blend.
    if (dot(da, db) > CORNER_COS_MAX)
        return nullptr;
    const double den = cross(da, db);
    if (std::fabs(den) < 1e-9)
        return nullptr;
    // pa + s da = pb - t db, that is s da + t db = g: s = (g x db) / (da x db)
    // and t = (da x g) / (da x db); both extensions run forward from the gap.
    const vec g = sub(pb, pa);
    const double s = cross(g, db) / den, t = cross(da, g) / den;
    // A negative s or t would place the meeting point behind an end, so that the corner would
    // double back over its stroke. Example: da = (1,0), db = (0,1) and g = (2,3) give s = 2 and t
    // = 3, so the corner lies at pa + (2,0), and going 3 along db from there reaches pb.
    if (s < 0 || t < 0 || s > CORNER_REACH * w || t > CORNER_REACH * w)
        return nullptr;
    vec x = add(pa, mul(da, s));
    auto roomy = [&](vec q) {
        if (!outline)
            return true;
        const zcoord_tag c = pt(q);
        return itemtree_locate_point_tol(&c, outline, TOL) == LOCATE_INSIDE && outline_clearance(q, outline) >= 0.5 * w;
    };
    if (!roomy(x)) {
        if (item_length(a) <= CORNER_PULL_LENGTH * w || item_length(b) <= CORNER_PULL_LENGTH * w)
            return nullptr;
        const vec m = mul(add(pa, pb), 0.5);
        bool found = false;
        // The smallest pull that gives enough room wins, which keeps the corner as near as
        // possible to the true meeting point. Once pulled, the two lines no longer follow the
        // carriers exactly.
        for (double k : {0.25, 0.5, 0.75}) {
            const vec y = add(x, mul(sub(m, x), k));
            if (roomy(y)) {
                x = y;
                found = true;
                break;
            }
        }
        if (!found)
            return nullptr;
    }
    // When the meeting point coincides with one of the ends, that extension would have no length
    // and is left out; the corner is then a single line.
    zitem* first = len(sub(x, pa)) > TOL ? join_item(pa, x, 0) : nullptr;
    zitem* second = len(sub(pb, x)) > TOL ? join_item(x, pb, 0) : nullptr;
    // Both lines are tested before they are linked, so on refusal each can be freed by itself and
    // the caller goes on to the blend.
    for (zitem* e : {first, second}) {
        if (e && join_blocked(e, outline, contours, w, true)) {
            item_free(&first);
            item_free(&second);
            return nullptr;
        }
    }
    if (first)
        first->link = second;
    return first ? first : second;
}

// A blending arc from a point near the end of a to a point near the start of
// b; its ends and the distances cut off go out. Null when none is allowed.
zitem* stroke_blend_join(const zitem* a, const zitem* b, float w, double spread, vec gap_a, vec gap_b,
                         zitemtree* outline, const zcontour* contours, double* cut_a, double* cut_b)
{
    const double la = item_length(a), lb = item_length(b);
    // Distances back from the gap at which the arc may start or end. For l = 1.4 w there are 3
    // steps of about 0.467 w, giving 0, 0.467 w and 0.933 w; for l = 10 w there are 5 steps of 0.7
    // w, reaching 3.5 w. Apart from 0, a distance stays more than TOL short of l, so the later cut
    // leaves a rest of the item.
    auto samples = [&](double l) {
        const int n = std::max(3, std::min(5, static_cast<int>(l / (BLEND_SPACING * w))));
        const double step = std::min(BLEND_SPACING * w, l / n);
        std::vector<double> out;
        for (int k = 0; k <= n; ++k)
            if (k * step < l - TOL || k == 0)
                out.push_back(k * step);
        return out;
    };
    const std::vector<double> sa = samples(la), sb = samples(lb);
    // The more the two end turns differ, the further the blend may stray from the old path: a
    // spread of 0.5 allows 0.6 w, and from 1.5 on the limit stays at w.
    const double limit = std::min(1.0, 0.4 + 0.4 * spread) * w;
    const zgeomline_tag& ga = item_as_line(a)->seg;
    const zgeomline_tag& gb = item_as_line(b)->seg;
    zitem* best = nullptr;
    double best_cost = 1e30;
    for (size_t i = 0; i < sa.size(); ++i) {
        for (size_t j = 0; j < sb.size(); ++j) {
            // With nothing cut from either item the arc would span the bare gap, which is the
            // plain join stroke_ends_join falls back to.
            if (i == 0 && j == 0)
                continue;
            zcoord_tag qa{}, qb{};
            seg_point_at(&ga, static_cast<float>(la - sa[i]), &qa);
            seg_point_at(&gb, static_cast<float>(sb[j]), &qb);
            zcoord_tag ta{}, tb{};
            seg_dir_at(&ga, &qa, &ta);
            seg_dir_at(&gb, &qb, &tb);
            const vec chord = sub(v(qb), v(qa));
            if (len(chord) <= TOL)
                continue;
            const double aa = angle(chord, v(ta)), ab = angle(chord, v(tb));
            // What is left of each item after its cut serves as weight, so the longer remainder
            // has more say over the arc's tangent. The lower bound TOL keeps the divisor positive.
            const double wa = std::max(la - sa[i], double{TOL}), wb = std::max(lb - sb[j], double{TOL});
            // The arc's half sweep t: it leaves at -t and arrives at +t from the chord.
            const double t = (wb * ab - wa * aa) / (wa + wb);
            // The weighted misfit of the arc's tangents to the two items, plus a small charge per
            // sample step so that little is cut away. With equal weights, aa = -0.5 and ab = 0.5
            // give t = 0.5 and no misfit; steps 1 and 2 then add 0.06.
            const double cost =
                (wa * std::fabs(aa + t) + wb * std::fabs(ab - t)) / (wa + wb) + BLEND_STEP_COST * (i + j);
            // Costlier candidates are dismissed before an arc is built, which saves the far more
            // expensive blocking test.
            if (cost >= best_cost)
                continue;
            zitem* arc = join_item(v(qa), v(qb), t);
            if (!arc)
                continue;
            // The blend stays near the corner it replaces.
            zcoord_tag mid{};
            item_mid_point(arc, &mid);
            const vec mm = v(mid);
            const double off = std::min({seg_dist(mm, v(qa), gap_a), seg_dist(mm, gap_a, gap_b), seg_dist(mm, gap_b, v(qb))});
            if (off > limit || join_blocked(arc, outline, contours, w, true)) {
                item_free(&arc);
                continue;
            }
            item_free(&best);
            best = arc;
            best_cost = cost;
            *cut_a = sa[i];
            *cut_b = sb[j];
        }
    }
    return best;
}

struct join_choice {
    stroke_end e1, e2;
    double a1, a2, mean;
};

// The cheapest allowed join among all pairs of open ends, or false.
bool cheapest_join(float w, zitemtree* outline, zcontour* list, join_choice* out)
{
    std::vector<stroke_end> ends;
    for (zcontour* c = list; c; c = c->next) {
        if (!c->items || contour_closed(c))
            continue;
        // The start goes in before the end. As pairs are taken with i < j, a contour paired with
        // itself has its start as e1 and its end as e2, and stroke_ends_join relies on that order.
        ends.push_back(end_of(c, false));
        ends.push_back(end_of(c, true));
    }
    // Every admissible pair with its cost; the cheapest one that no
    // obstacle blocks is taken (the blocking test is the dear part).
    struct rated {
        double cost;
        join_choice choice;
    };
    std::vector<rated> pairs;
    for (size_t i = 0; i < ends.size(); ++i) {
        for (size_t j = i + 1; j < ends.size(); ++j) {
            const stroke_end& e1 = ends[i];
            const stroke_end& e2 = ends[j];
            const vec g = sub(e2.p, e1.p);
            const double gl = len(g);
            // Ends that already coincide give no gap direction to measure angles against, so such
            // a pair is not offered.
            if (gl <= TOL)
                continue;
            const vec u = mul(g, 1 / gl);
            // Both angles follow the walk from e1 to e2: the turn into the gap and the turn out of
            // it onto the second stroke. Equal values mean one even arc fits both ends; opposite
            // signs mean an S shape.
            const double a1 = angle(e1.out, u), a2 = angle(u, mul(e2.out, -1));
            if (std::fabs(a1) >= JOIN_ANGLE_MAX || std::fabs(a2) >= JOIN_ANGLE_MAX)
                continue;
            const double l1 = contour_length(e1.c), l2 = contour_length(e2.c);
            // Weighted by length, because the direction of a long stroke is more reliable. Lengths
            // 9 and 1 with turns 0.1 and 1.1 give 0.2; if the shorter one is below w, its
            // deviation of 0.9 exceeds the spread limit of 0.65 and the pair is dropped below.
            const double mean = l1 + l2 > 0 ? (l1 * a1 + l2 * a2) / (l1 + l2) : (a1 + a2) / 2;
            if (std::fabs(mean) >= JOIN_MEAN_MAX)
                continue;
            if ((l1 < w || l2 < w) &&
                (std::fabs(a1 - mean) > JOIN_SHORT_SPREAD || std::fabs(a2 - mean) > JOIN_SHORT_SPREAD))
                continue;
            // Uneven turns cost most. With a gap of w, turns of 0.3 and 0.3 cost 1.8 + 0 + 1 =
            // 2.8, while 0.3 and -0.3 cost 1.8 + 3 + 1 = 5.8.
            const double cost = 3 * (std::fabs(a1) + std::fabs(a2)) + 5 * std::fabs(a1 - a2) + gl / w;
            pairs.push_back({cost, {e1, e2, a1, a2, mean}});
        }
    }
    // The stable sort keeps pairs of equal cost in list order, so the result does not depend on
    // how the sort treats ties.
    std::stable_sort(pairs.begin(), pairs.end(), [](const rated& x, const rated& y) { return x.cost < y.cost; });
    for (const rated& r : pairs) {
        const join_choice& c = r.choice;
        // This arc is only a trial and is freed again. It decides whether the pair may be joined;
        // the shape finally used, corner, blend or this same arc, is chosen in stroke_ends_join.
        zitem* j1 = join_item(c.e1.p, c.e2.p, c.mean);
        const bool blocked = join_blocked(j1, outline, list, w, std::fabs(c.a1 - c.a2) < LOOSE_ANGLE_DIFF);
        item_free(&j1);
        if (!blocked) {
            *out = c;
            return true;
        }
    }
    return false;
}

}  // namespace

void stroke_ends_join(float w, zitemtree* outline, zcontour** list)
{
    if (!list || !(w > 0))
        return;
    // A round either merges two contours into one or joins a contour to itself, and then the pairs
    // are rated anew because ends and lengths have changed. The cap, 8 rounds for 3 contours, ends
    // the loop even if a contour joined to itself still counts as open.
    const int rounds = 2 * contourlist_count(*list) + 2;
    for (int round = 0; round < rounds; ++round) {
        join_choice ch{};
        if (!cheapest_join(w, outline, *list, &ch))
            break;
        zcontour* c1 = ch.e1.c;
        zcontour* c2 = ch.e2.c;
        const bool same = c1 == c2;
        // Turned so that the join runs from c1's end to c2's start.
        vec from = ch.e1.p, to = ch.e2.p;
        double turn = ch.mean;
        if (same) {
            // The two ends of one contour (its start came first): its end
            // joins back to its start.
            from = ch.e2.p;
            to = ch.e1.p;
            // The gap is now walked the other way, which flips the sign of the turn; its size
            // stays the same.
            turn = -ch.mean;
        } else {
            // Reversing changes which end of the chain the point belongs to but not the point
            // itself, so from and to remain valid. The walk still runs from e1 to e2, so the turn
            // keeps its sign.
            if (!ch.e1.at_end)
                chain_reverse(&c1->items);
            if (ch.e2.at_end)
                chain_reverse(&c2->items);
        }
        zitem* a = last_of(c1->items);
        zitem* b = c2->items;
        zcontour* others = *list;
        zitem* link = nullptr;
        // A contour of one item joined to itself has a == b. Corner and blend treat the two as
        // separate items, so this case goes straight to the plain join.
        if (is_curve(a) && is_curve(b) && a != b)
            link = stroke_corner_join(a, b, w, outline, others);
        if (!link && is_curve(a) && is_curve(b) && a != b) {
            double cut_a = 0, cut_b = 0;
            link = stroke_blend_join(a, b, w, std::fabs(ch.a1 - ch.a2), from, to, outline, others, &cut_a, &cut_b);
            if (link) {
                // The blend starts and ends inside the two items, so the stretches it replaces are
                // cut off before linking. After this a and b may no longer be valid and are not
                // used again.
                chain_shorten(&c1->items, true, cut_a);
                if (same)
                    chain_shorten(&c1->items, false, cut_b);
                else
                    chain_shorten(&c2->items, false, cut_b);
            }
        }
        if (!link)
            link = join_item(from, to, turn);
        itemlist_drop_tiny(&link);
        // The head is read only now, since shortening may have replaced it. The link goes on first
        // and then the second chain, which gives the order c1, link, c2.
        zitem* joined = c1->items;
        itemlist_concat(link, &joined);
        if (!same) {
            itemlist_concat(c2->items, &joined);
            c2->items = nullptr;
            contour_drop(c2, list);
        }
        c1->items = joined;
        itemlist_fill_type(c1->items, STROKE_TYPE);
        contour_box(c1);
    }
}

void stroke_short_remove(float w, zcontour** list)
{
    if (!list || !(w > 0))
        return;
    // One contour goes per round and the search then starts again: a removed contour may have been
    // the longer neighbour that made another one removable. Of two equally long strokes lying on
    // each other, the first in the list goes and the other stays.
    const int rounds = contourlist_count(*list) + 1;
    for (int round = 0; round < rounds; ++round) {
        zcontour* victim = nullptr;
        double best = 1e30;
        for (zcontour* c = *list; c; c = c->next) {
            const double lc = contour_length(c);
            if (!c->items || lc >= SHORT_LIMIT * w)
                continue;
            std::vector<vec> probes{v(item_start_point_val(c->items))};
            for (const zitem* it = c->items; it; it = it->link) {
                if (!is_curve(it))
                    continue;
                zcoord_tag m{};
                item_mid_point(it, &m);
                probes.push_back(v(m));
                probes.push_back(v(item_end_point_val(it)));
            }
            for (zcontour* o = *list; o; o = o->next) {
                if (o == c || !o->items || contour_length(o) < lc)
                    continue;
                // The largest of the probes' distances to the other chain, so the short stroke
                // must lie near the longer one along its whole run, as far as starts, middles and
                // ends of its items show. A stroke that merely crosses a longer one or branches
                // off it has probes further away and stays.
                double d = 0;
                for (const vec& p : probes) {
                    d = std::max(d, chain_distance(p, o->items));
                    if (d > SHORT_NEAR * w)
                        break;
                }
                if (d <= SHORT_NEAR * w && d < best) {
                    best = d;
                    victim = c;
                }
            }
        }
        if (!victim)
            break;
        contour_drop(victim, list);
    }
}

namespace {

// Where the ray from p along d first meets a line or arc of another contour
// long enough to aim at, within reach.
bool ray_hit(vec p, vec d, double reach, const zcontour* self, const zcontour* list, double min_len, vec* hit)
{
    // The ray starts TOL ahead of p, while hit distances are measured from p itself.
    const zcoord_tag a = pt(add(p, mul(d, TOL))), b = pt(add(p, mul(d, reach)));
    zgeomline_tag ray{};
    seg_set_line(&ray, &a, &b);
    double best = 1e30;
    for (const zcontour* c = list; c; c = c->next) {
        if (c == self || contour_length(c) <= min_len)
            continue;
        for (const zitem* it = c->items; it; it = it->link) {
            if (!is_curve(it))
                continue;
            int16_t n = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect_tol(&ray, &item_as_line(it)->seg, TOL, &n, &p1, &p2);
            for (int k = 0; k < n; ++k) {
                const vec q = v(k == 0 ? p1 : p2);
                const double t = len(sub(q, p));
                if (t < best) {
                    best = t;
                    *hit = q;
                }
            }
        }
    }
    return best < 1e29;
}

// The nearest point to p on the contour's items, leaving out the run of
// `skip` next to the given end of the contour (own contour).
bool nearest_on(vec p, const zcontour* c, bool from_end, double skip, vec* foot, double* dist, double* run_pos)
{
    const double total = contour_length(c);
    double pos = 0;
    bool found = false;
    for (const zitem* it = c->items; it; it = it->link) {
        if (!is_curve(it))
            continue;
        const double li = item_length(it);
        const zcoord_tag q = pt(p);
        zcoord_tag f{};
        float along = 0, d = 1e10f;
        item_nearest_point(&q, it, &f, &along, &d);
        const double at = pos + along;
        const double from_this_end = from_end ? total - at : at;
        if (from_this_end > skip && d < *dist) {
            *dist = d;
            *foot = v(f);
            *run_pos = at;
            found = true;
        }
        pos += li;
    }
    return found;
}

// Cuts the contour at the point on it (at run position pos), dropping the
// shorter stretch beyond it when the point lies within reach of an end.
void contour_cut_near_end(zcontour* c, double pos, double reach)
{
    const double total = contour_length(c);
    if (pos <= reach && pos > TOL)
        chain_shorten(&c->items, false, pos);
    else if (total - pos <= reach && total - pos > TOL)
        chain_shorten(&c->items, true, total - pos);
}

}  // namespace

void stroke_ends_extend(float w, zitemtree* outline, zcontour** list)
{
    if (!list || !(w > 0))
        return;
    // The walk goes over a copy of the list, since contours are unlinked and freed on the way.
    std::vector<zcontour*> all;
    for (zcontour* c = *list; c; c = c->next)
        all.push_back(c);
    std::vector<zcontour*> dropped;
    for (zcontour* c : all) {
        bool gone = false;
        for (zcontour* d : dropped)
            gone = gone || d == c;
        if (gone)
            continue;
        for (bool at_end : {false, true}) {
            if (!c->items || contour_closed(c))
                break;
            const stroke_end e = end_of(c, at_end);
            vec target{};
            double dist = 1e30, pos = 0;
            zcontour* onto = nullptr;
            for (zcontour* o = *list; o; o = o->next) {
                if (!o->items || contour_length(o) <= EXTEND_TARGET_MIN * w)
                    continue;
                // Close to its own end a contour is trivially nearest to itself, so the first 3 w
                // of run from that end are left out; beyond that an end may close onto its own
                // stroke.
                const double skip = o == c ? EXTEND_OWN_RUN * w : -1;
                if (nearest_on(e.p, o, at_end, skip, &target, &dist, &pos))
                    onto = o;
            }
            // Below 0.1 w the end counts as already arrived, and beyond 4 w the other stroke is
            // too far away to be meant.
            if (!onto || dist < EXTEND_TOUCH * w || dist > EXTEND_REACH * w)
                continue;
            const vec u = unit(sub(target, e.p));
            // A cosine of -0.5 is 120 degrees: a target further round than that lies behind the
            // end, and reaching it would fold the stroke back on itself.
            if (dot(e.out, u) <= EXTEND_COS_MIN)
                continue;
            const double t = angle(e.out, u);
            // Candidates: the join to the nearest point, and when it turns
            // far, the rays between the end direction and the join direction.
            std::vector<vec> aims{target};
            if (std::fabs(t) > EXTEND_RAY_ANGLE) {
                for (double f : RAY_FACTORS) {
                    vec hit{};
                    if (ray_hit(e.p, unit(add(mul(e.out, f), u)), EXTEND_REACH * w, c, *list, EXTEND_TARGET_MIN * w,
                                &hit))
                        aims.push_back(hit);
                }
            }
            zitem* best = nullptr;
            double best_sweep = 1e30;
            for (const vec& aim : aims) {
                if (len(sub(aim, e.p)) <= TOL)
                    continue;
                const double ta = angle(e.out, unit(sub(aim, e.p)));
                // The arc leaves along the stroke's own end direction, so the extension continues
                // without a kink whatever point it aims at.
                zitem* j = join_item(e.p, aim, ta);
                // The sweep is compared before the blocking test, which walks the outline and the
                // contours and is the costly part.
                if (!j || std::fabs(2 * ta) >= best_sweep || join_blocked(j, outline, *list, w, false)) {
                    item_free(&j);
                    continue;
                }
                item_free(&best);
                best = j;
                best_sweep = std::fabs(2 * ta);
            }
            if (!best)
                continue;
            // Taken before the join is linked or reversed, because reversing it swaps its ends.
            const vec hit = v(item_end_point_val(best));
            if (at_end) {
                zitem* chain = c->items;
                itemlist_concat(best, &chain);
                c->items = chain;
            } else {
                // The join was built running out of the stroke. At the start of the chain it has
                // to run inward, from the point met to the old start, or the chain would not be
                // continuous.
                item_reverse(best);
                best->link = c->items;
                c->items = best;
            }
            if (contour_length(c) < w) {
                // The contour is freed here, so the loop over its ends must stop at once; the
                // pointer is kept just for comparison.
                contour_drop(c, list);
                dropped.push_back(c);
                break;
            }
            if (onto != c) {
                double d2 = 1e30, pos2 = 0;
                vec foot{};
                // The arc may have ended on a ray hit rather than on the nearest point found
                // earlier, so the run position is looked up again from where it really ends. An
                // end met close by then loses its overhang.
                if (nearest_on(hit, onto, false, -1, &foot, &d2, &pos2)) {
                    contour_cut_near_end(onto, pos2, EXTEND_CUT_NEAR * w);
                    outline_pieces_merge(3 * w, nullptr, false, false, &onto->items);
                    contour_box(onto);
                }
            }
            outline_pieces_merge(w, nullptr, false, false, &c->items);
            itemlist_fill_type(c->items, STROKE_TYPE);
            contour_box(c);
        }
    }
}

void stroke_ends_trim(float w, zitemtree* outline, zcontour** list)
{
    if (!list || !(w > 0))
        return;
    zitem* items = outline_items_of(outline);
    std::vector<zcontour*> all;
    for (zcontour* c = *list; c; c = c->next)
        all.push_back(c);
    // Each end is trimmed against the present state of the list, so contours handled earlier
    // appear already shortened. Closed contours have no ends to trim but still pass the length
    // test at the bottom.
    for (zcontour* c : all) {
        for (bool at_end : {false, true}) {
            if (!c->items || contour_closed(c))
                break;
            const stroke_end e = end_of(c, at_end);
            // Another contour touching this end keeps it.
            bool touched = false;
            for (zcontour* o = *list; o && !touched; o = o->next)
                touched = o != c && o->items && chain_distance(e.p, o->items) <= TOL;
            // Pulling back an end that another stroke touches would open a gap between the two.
            if (touched)
                continue;
            // The probe begins slightly inside the stroke so that an end which has already run up
            // to 0.125 w past the outline still meets it.
            const vec b0 = sub(e.p, mul(e.out, TRIM_BEHIND * w)), b1 = add(e.p, mul(e.out, TRIM_AHEAD * w));
            const zcoord_tag q0 = pt(b0), q1 = pt(b1);
            zgeomline_tag probe{};
            seg_set_line(&probe, &q0, &q1);
            double nearest = 1e30;
            for (const zitem* it = items; it; it = it->link) {
                if (!is_curve(it) || it->type == TYPE_BRIDGE_LINE)
                    continue;
                int16_t n = 0;
                zcoord_tag p1{}, p2{};
                seg_intersect_tol(&probe, &item_as_line(it)->seg, TOL, &n, &p1, &p2);
                for (int k = 0; k < n; ++k)
                    nearest = std::min(nearest, len(sub(v(k == 0 ? p1 : p2), b0)));
            }
            if (nearest > 1e29)
                continue;
            // The probe is 0.625 w long, and what remains of it beyond the first crossing is the
            // amount to pull back. For w = 2 and the outline 0.6 ahead of the end, the crossing
            // lies 0.85 along the probe of 1.25, so 0.4 is cut and the end stops 1.0, half a
            // width, before the outline.
            double cut = (TRIM_AHEAD + TRIM_BEHIND) * w - nearest;
            if (cut <= TOL)
                continue;
            // Not past another contour's end lying on the end item.
            zitem* end_item = at_end ? last_of(c->items) : c->items;
            // A stroke ending on this last item would be left hanging if the item were cut back
            // past that point, so the cut stops there.
            for (zcontour* o = *list; o; o = o->next) {
                if (o == c || !o->items || contour_closed(o))
                    continue;
                for (bool oe : {false, true}) {
                    const vec p = end_of(o, oe).p;
                    if (point_item_dist(p, end_item) <= TOL)
                        cut = std::min(cut, len(sub(p, e.p)));
                }
            }
            if (cut > TOL)
                chain_shorten(&c->items, at_end, cut);
        }
        // Trimming may have used up the chain, hence the null test. The contour is dropped only
        // after both ends are done, so c stays valid throughout the inner loop.
        if (!c->items || contour_length(c) < TRIM_KEEP_MIN * w)
            contour_drop(c, list);
        else
            contour_box(c);
    }
}
