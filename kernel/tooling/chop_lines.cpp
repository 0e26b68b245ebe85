// Regular grid lines inside the pieces of waste: per piece the keep-out
// intervals of both axes, the positions spread over the piece and moved out
// of them, lined up with earlier pieces and evened out, and one line per
// position clipped to the piece, given slanted ends and snapped to the frame.

#include "kernel/tooling/chop_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_trim.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/waste_region.h"

namespace {

// Lays the regular grid lines in the pieces of waste, one piece after the other. For each piece
// pieces_grid_lines gathers keep-out intervals on both axes, axis_lines turns them into positions,
// and every position becomes a line clipped to the piece. The piece's lines then have their ends
// trimmed, small cells merged away and, with a stagger set, their crossings shifted. Finished
// lines are handed on to the later pieces, which line up with them, so the order of the pieces
// affects the result. A piece that overflows one of the fixed lists gets no regular lines, and the
// message code reports this at the end.
constexpr float TOL = geom_tol;
constexpr int ROUND_LIMIT = 1000;
constexpr float ALIGN_SPAN = 15.0f;
constexpr float ALIGN_REACH = 9.0f;
constexpr int LEVEL_MAX = 199;
constexpr int16_t SEAM_TYPE = 99;
constexpr int16_t SEAM_TRIED_TYPE = 98;

float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }

// Straight segments carry a negative radius and fail the first test. With the default corner
// radius of 12.7 an arc of 12.7 still counts as small and one of 14 does not.
bool small_arc(const zchopctx* ctx, const zitem* it)
{
    if (it->kind != TLINE)
        return false;
    const float r = item_as_line(it)->seg.radius;
    return r > 0.0f && r < ctx->params->corner_radius + TOL;
}

bool straight(const zitem* it) { return it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f; }

// The point at d along the item and the unit direction there.
void point_along(const zitem* it, float d, zcoord_tag* p, zcoord_tag* dir)
{
    if (it->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        seg_point_at(&s, d, p);
        seg_dir_at(&s, p, dir);
        return;
    }
    // On a bezier the distance d is not used: point and direction are taken at the middle.
    item_mid_point(it, p);
    item_dir_at_param(it, 0.5f, dir);
}

// The keep-out lists of one piece; false when one overflows.
struct zkeepouts {
    zkeepout x[KEEPOUT_MAX];
    zkeepout y[KEEPOUT_MAX];
    int nx = 0;
    int ny = 0;
};

// True when some interval strictly contains v and v lies more than limit away from its lower end
// (low) or its upper end.
bool holds_far(const zkeepout* list, int n, float v, bool low, float limit)
{
    for (int k = 0; k < n; ++k)
        if (list[k].lo < v && v < list[k].hi && (low ? v - list[k].lo : list[k].hi - v) > limit)
            return true;
    return false;
}

// Fills both lists from four sources: corners, small arcs, long straight edges and die lines. The
// corners must come first, because the arcs are tested against the intervals already in the lists.
bool keepout_collect(const zchopctx* ctx, const zsize_tag& b, zitem* outline, zitem* die, zkeepouts* k)
{
    const zchopparams* par = ctx->params;
    const float co = par->corner_offset;
    // After the first overflow the chained conditions skip every further insertion, and the caller
    // gives the piece up.
    bool ok = true;
    for (zitem* i = outline; i; i = i->link) {
        // The item after the last is the first, so the outline has to be a closed chain.
        zitem* n = i->link ? i->link : outline;
        zcoord_tag di{}, dn{};
        item_dir_at_param(i, 1.0f, &di);
        item_dir_at_param(n, 0.0f, &dn);
        // For unit directions the cross product is the sine of the turn, so 0.25 means a turn of
        // about 14.5 degrees.
        bool corner = std::fabs(cross(di, dn)) > 0.25f;
        // A rounded corner turns too little where the edge meets its arc. The directions on both
        // sides of the arc are compared instead, with a limit of about 6 degrees, and n moves on
        // so that the second pass measures on the edge behind the arc.
        if (!corner && !small_arc(ctx, i) && small_arc(ctx, n)) {
            zitem* after = n->link ? n->link : outline;
            zcoord_tag da{};
            item_dir_at_param(after, 0.0f, &da);
            if (std::fabs(cross(di, da)) > 0.1f) {
                corner = true;
                n = after;
            }
        }
        if (!corner)
            continue;
        const zcoord_tag c = item_end_point_val(i);
        for (int t = 1; t <= 2; ++t) {
            zitem* it = t == 1 ? i : n;
            const float len = item_length(it);
            // With an offset of 6.35 an edge of 12.7 or more is long enough to measure 6.35 from
            // the corner. A shorter edge is measured at its middle with a width of 0.4 * 6.35 =
            // 2.54.
            const bool exact = len >= 2.0f * co - TOL;
            const float w = exact ? co : 0.4f * co;
            const float at = exact ? (t == 1 ? len - co : co) : 0.5f * len;
            zcoord_tag p{}, d{};
            point_along(it, at, &p, &d);
            // q lies at the slant length to the left of the edge's direction: for an edge running
            // along +x it is directly above p.
            const zcoord_tag q{p.x - par->slant * d.y, p.y + par->slant * d.x};
            // An edge along +x that ends at x = 100 gives p.x = q.x = 93.65 and c.x = 100, so the
            // x axis is blocked from 93.65 to 106.35 with the reference at 93.65.
            ok = ok && keepout_insert(b.xmin, b.xmax, w, d.x, q.x, c.x, exact && std::fabs(d.x) > 0.4f, k->x, &k->nx);
            ok = ok && keepout_insert(b.ymin, b.ymax, w, d.y, q.y, c.y, exact && std::fabs(d.y) > 0.4f, k->y, &k->ny);
        }
    }
    const float half = 0.5f * par->step_x + TOL;
    for (zitem* i = outline; i; i = i->link) {
        if (!small_arc(ctx, i))
            continue;
        const zcoord_tag s = item_start_point_val(i), e = item_end_point_val(i);
        for (int axis = 0; axis < 2; ++axis) {
            const float lo = std::min(axis ? s.y : s.x, axis ? e.y : e.x);
            const float hi = std::max(axis ? s.y : s.x, axis ? e.y : e.x);
            zkeepout* list = axis ? k->y : k->x;
            int* n = axis ? &k->ny : &k->nx;
            // An arc is left out when one of its ends already lies more than half a step deep in
            // an interval. Otherwise its span, widened by the corner offset on both sides, is
            // blocked.
            if (hi - lo <= par->step_x + TOL && !holds_far(list, *n, lo, true, half) &&
                !holds_far(list, *n, hi, false, half))
                ok = ok && keepout_insert(axis ? b.ymin : b.xmin, axis ? b.ymax : b.xmax, co, 1.0f, lo, hi, false,
                                          list, n);
        }
    }
    for (zitem* i = outline; i; i = i->link) {
        if (!straight(i))
            continue;
        const zgeomline_tag& s = item_as_line(i)->seg;
        zcoord_tag d{};
        seg_start_dir(&s, &d);
        // A long level edge blocks a band on its left side. With a step of 76.2 and an edge at y =
        // 0 running along +x, py is 15.24 and the band reaches from 0 to 30.48, so no line runs
        // close beside the edge.
        if (s.length > par->step_x + TOL && std::fabs(s.end.y - s.start.y) < 0.5f) {
            const float py = s.start.y + 0.2f * par->step_y * d.x;
            ok = ok && keepout_insert(b.ymin, b.ymax, 0.2f * par->step_y, 1.0f, py, py, false, k->y, &k->ny);
        } else if (s.length > par->step_y + TOL && std::fabs(s.end.x - s.start.x) < 0.5f) {
            // The same for an upright edge: for one running upwards the left side is towards
            // smaller x, hence the minus sign.
            const float px = s.start.x - 0.2f * par->step_x * d.y;
            ok = ok && keepout_insert(b.xmin, b.xmax, 0.2f * par->step_x, 1.0f, px, px, false, k->x, &k->nx);
        }
    }
    for (zitem* i = die; i; i = i->link) {
        zsize_tag db;
        item_extent(i, &db);
        // A die line that is at least as tall as it is wide hinders vertical grid lines and blocks
        // x; a flat one blocks y. One at x = 50 blocks 43.65 to 56.35 with the default offset.
        if (box_width(db) <= box_height(db))
            ok = ok && keepout_insert(b.xmin, b.xmax, co, 1.0f, db.xmin, db.xmax, false, k->x, &k->nx);
        else
            ok = ok && keepout_insert(b.ymin, b.ymax, co, 1.0f, db.ymin, db.ymax, false, k->y, &k->ny);
    }
    return ok;
}

// Moves p onto a line of an earlier piece that runs on across the piece's
// edge within 9 of it (axis 1: vertical lines, 2: horizontal).
void grid_pos_align(const zcontour* lines, const zsize_tag& box, int axis, float* p)
{
    const bool v = axis == 1;
    const float lo = v ? box.ymin : box.xmin, hi = v ? box.ymax : box.xmax;
    float d1 = 1e10f, d2 = 1e10f, c1 = 0.0f, c2 = 0.0f;
    for (const zcontour* c = lines; c; c = c->next) {
        if (!c->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(c->items, &s, &e);
        const float sa = v ? s.x : s.y, ea = v ? e.x : e.y;   // across
        const float sl = v ? s.y : s.x, el = v ? e.y : e.x;   // along
        // A line whose two ends lie 15 or more apart across its run is too slanted to line up
        // with.
        if (std::fabs(sa - ea) >= ALIGN_SPAN)
            continue;
        zcoord_tag ts{}, te{};
        item_dir_at_param(c->items, 0.0f, &ts);
        item_dir_at_param(chain_last(c->items), 1.0f, &te);
        const float tsa = v ? ts.y : ts.x, tea = v ? te.y : te.x;
        // Looks for a line that comes from below the piece's low edge, reaches that edge and
        // leaves straight in the positive direction; the nearest such end is kept in c1.
        if (sl < lo - 0.5f && el > lo - TOL && tea > 0.99f && std::fabs(ea - *p) < d1) {
            d1 = std::fabs(ea - *p);
            c1 = ea;
        }
        // The counterpart on the high edge: a line that starts no further up than that edge and
        // runs on beyond it.
        if (sl < hi + TOL && el > hi + 0.5f && tsa > 0.99f && std::fabs(sa - *p) < d2) {
            d2 = std::fabs(sa - *p);
            c2 = sa;
        }
    }
    // The closer candidate wins and an equal distance goes to the second. For p = 100, an end at
    // 104 below and a start at 93 above give distances of 4 and 7, so p becomes 104. The large
    // start values leave p alone when there is no candidate.
    if (d1 < ALIGN_REACH || d2 < ALIGN_REACH)
        *p = d1 < d2 ? c1 : c2;
}

// A copy of the outline without the seams whose twin it holds too (seams
// are few: the pairs are looked for only among them).
zitem* outline_without_seam_pairs(const zitem* outline)
{
    auto seam = [](const zitem* it) { return it->type == SEAM_TYPE || it->type == SEAM_TRIED_TYPE; };
    std::vector<const zitem*> drop;
    for (const zitem* q = outline; q; q = q->link) {
        if (!seam(q))
            continue;
        const zcoord_tag qs = item_start_point_val(q), qe = item_end_point_val(q);
        for (const zitem* p = outline; p; p = p->link) {
            if (p == q || !seam(p))
                continue;
            const zcoord_tag ps = item_start_point_val(p), pe = item_end_point_val(p);
            // A twin runs between the same points in the opposite direction. Each of the two is q
            // once, so both end up in the drop list.
            if (point_same(&ps, &qe) && point_same(&pe, &qs)) {
                drop.push_back(q);
                break;
            }
        }
    }
    // The copy keeps the order of the items and belongs to the caller; the outline stays as it is.
    zitem* copy = nullptr;
    zitem** tail = &copy;
    for (const zitem* it = outline; it; it = it->link)
        if (std::find(drop.begin(), drop.end(), it) == drop.end()) {
            *tail = item_copy(it);
            (*tail)->link = nullptr;
            tail = &(*tail)->link;
        }
    return copy;
}

// One grid line across the piece from (x1, y1) to (x2, y2): its pieces inside
// the loops (the outline without its seam pairs), each with slanted ends and
// its main item snapped to the frame.
void piece_grid_line_add(const zchopctx* ctx, zitem* outline, zitem* loops, float x1, float y1, float x2,
                         float y2, zcontour** lines)
{
    const zcoord_tag a{x1, y1}, b{x2, y2};
    zitem* chain = item_new_line_typed(&a, &b, CHOP_GRID_TYPE, 0);
    // Clipping can leave several stretches in one chain, for example two where the line crosses a
    // hole.
    items_clip_by_chain_regions(loops, 0, 0, &chain);
    msgcode_clear();
    const zsize_tag& sb = ctx->sheet;
    const zchopframe& f = *ctx->frame;
    while (chain) {
        zitem* piece = chain;
        zitem* last = chain;
        // Items that touch belong to one stretch, and the first gap ends it. The stretch is cut
        // off the chain before the slants are added, so that they cannot reach into the next one.
        while (last->link) {
            const zcoord_tag e = item_end_point_val(last), s = item_start_point_val(last->link);
            if (!point_same(&e, &s))
                break;
            last = last->link;
        }
        chain = last->link;
        last->link = nullptr;
        // The main item is remembered first, because adding a slant may put another item at the
        // front of the piece.
        zitem* main = piece;
        chop_line_slant_end(ctx, outline, 1, &piece);
        chop_line_slant_end(ctx, outline, 2, &piece);
        if (main->kind == TLINE) {
            zgeomline_tag& s = item_as_line(main)->seg;
            // Moves at most one coordinate per side of the sheet: the end that lies further out,
            // or the start when both are equally far. Coordinates that do not reach the bound are
            // left alone.
            auto snap = [](float* st, float* en, float bound, float to, bool low) {
                const bool end_past = low ? *en <= bound && *en < *st : *en >= bound && *en > *st;
                if (low ? (*st <= bound || *en <= bound) : (*st >= bound || *en >= bound))
                    *(end_past ? en : st) = to;
            };
            snap(&s.start.x, &s.end.x, sb.xmin + TOL, f.xmin, true);
            snap(&s.start.x, &s.end.x, sb.xmax - TOL, f.xmax, false);
            snap(&s.start.y, &s.end.y, sb.ymin + TOL, f.ymin, true);
            snap(&s.start.y, &s.end.y, sb.ymax - TOL, f.ymax, false);
            // The coordinates were changed directly, so the values derived from them have to be
            // renewed before the box is taken.
            seg_recompute(&s);
        }
        zcontour* c = contour_new();
        c->items = piece;
        itemlist_extent(piece, &c->box);
        contourlist_append(c, lines);
    }
}

// The lines of one axis: trial count, positions, thin-out and even-out.
bool axis_lines(const zsize_tag& box, zitem* die, const zkeepouts& k, int axis, float sp,
                int cells, const zcontour* done, std::vector<float>* out)
{
    const bool v = axis == 1;
    const float lo = v ? box.xmin : box.ymin, hi = v ? box.xmax : box.ymax;
    const float span = hi - lo;
    const zkeepout* list = v ? k.x : k.y;
    const int count = v ? k.nx : k.ny;
    // n cells need n - 1 lines, so a piece no wider than one step gets none.
    if (cells < 2)
        return true;
    if (cells - 1 > GRID_POS_MAX)
        return false;
    // f becomes the smallest distance between an evenly spread position and the middle of a die
    // line that runs the same way.
    float f = 1e10f;
    for (int j = 1; j < cells; ++j) {
        const float pj = lo + span * static_cast<float>(j) / static_cast<float>(cells);
        for (zitem* d = die; d; d = d->link) {
            zsize_tag db;
            item_extent(d, &db);
            const bool fits = v ? box_width(db) < box_height(db) : box_height(db) <= box_width(db);
            if (fits)
                f = std::min(f, std::fabs(pj - (v ? 0.5f * (db.xmin + db.xmax) : 0.5f * (db.ymin + db.ymax))));
        }
    }
    // With a span of 200 and 3 cells the positions are 66.67 and 133.33. A die line at 70 is only
    // 3.33 away, less than 0.3 * 76.2 = 22.86, so 4 cells are used and the positions become 50,
    // 100 and 150.
    if (f < 0.3f * sp) {
        ++cells;
    } else {
        float trial[GRID_POS_MAX];
        int n = 0;
        for (int j = 1; j < cells; ++j)
            if (!grid_pos_snap(sp, list, count, lo + span * static_cast<float>(j) / static_cast<float>(cells), trial, &n))
                return false;
        // The trial runs only to see whether keep-outs and thinning leave a gap wider than the
        // spacing. If so one more cell is taken, once; the trial positions themselves are thrown
        // away.
        if (grid_pos_thin_out(lo, hi, sp, trial, &n))
            ++cells;
    }
    // The count may have grown by one, so the room in pos has to be tested again.
    if (cells - 1 > GRID_POS_MAX)
        return false;
    float pos[GRID_POS_MAX];
    int n = 0;
    for (int j = 1; j < cells; ++j) {
        float p = lo + span * static_cast<float>(j) / static_cast<float>(cells);
        // Lining up comes before the snap, so a position taken from a neighbour is still moved out
        // of a keep-out.
        grid_pos_align(done, box, axis, &p);
        if (!grid_pos_snap(sp, list, count, p, pos, &n))
            return false;
    }
    // The result is not needed now: the number of cells is settled, and the even-out below works
    // on wide gaps by moving lines.
    grid_pos_thin_out(lo, hi, sp, pos, &n);
    grid_pos_even_out(lo, hi, sp, list, count, pos, n);
    out->assign(pos, pos + n);
    return true;
}

}  // namespace

// Adds the interval between the reference e and the far point f, widened by margins, and joins it
// with the intervals it meets. The list stays sorted by lower bound. A full list returns false,
// even if the new interval could have been joined to an old one.
bool keepout_insert(float a, float b, float c, float d, float e, float f, bool exact, zkeepout* list, int* n)
{
    if (*n >= KEEPOUT_MAX)
        return false;
    // l is the margin on the side of e and shrinks with the direction component d. When d is below
    // 0.99, about 8 degrees off the axis, the margin on the side of f drops to 30 percent.
    const float l = std::fabs(d) * c;
    if (l < 0.99f * c)
        c = 0.3f * c;
    zkeepout k{};
    // With e = 93.65, f = 100, c = 6.35, d = 1 and exact set, the interval is 93.65 to 106.35;
    // without exact it would start at 87.3.
    if (f <= e) {
        k.hi = exact ? e : e + l;
        k.lo = f - c;
    } else {
        k.lo = exact ? e : e - l;
        k.hi = f + c;
    }
    k.ref = e;
    int at = 0;
    // Entries with an equal lower bound stay in front of the new one, which keeps the order
    // stable.
    while (at < *n && list[at].lo <= k.lo)
        ++at;
    for (int j = *n; j > at; --j)
        list[j] = list[j - 1];
    list[at] = k;
    ++*n;
    // Intervals that overlap are joined. Those that only touch within the tolerance are joined
    // just when their references differ, so two touching ones with the same reference stay apart.
    auto merges = [](const zkeepout& l, const zkeepout& r) {
        return r.lo + TOL <= l.hi || (r.lo - TOL < l.hi && std::fabs(l.ref - r.ref) > TOL);
    };
    auto merge = [&](int li) {
        zkeepout& lft = list[li];
        const zkeepout& rgt = list[li + 1];
        lft.hi = std::max(lft.hi, rgt.hi);
        // The right reference takes over only if it is its interval's upper end and the left one
        // is either not a lower end or lies closer to the box side. In a box from 0 to 200 with
        // references at 20 and 170 the distances are 20 and 30, so 170 is kept.
        if (rgt.ref == rgt.hi && (lft.ref != lft.lo || (lft.ref - a) < (b - rgt.ref)))
            lft.ref = rgt.ref;
        for (int j = li + 1; j + 1 < *n; ++j)
            list[j] = list[j + 1];
        --*n;
    };
    int i = at;
    // The new interval can bridge several old ones, so it is joined downwards first, with i
    // following the joined entry, and then upwards.
    while (i > 0 && merges(list[i - 1], list[i])) {
        merge(i - 1);
        --i;
    }
    while (i + 1 < *n && merges(list[i], list[i + 1]))
        merge(i);
    return true;
}

bool grid_pos_snap(float spacing, const zkeepout* list, int count, float p, float* positions, int* n)
{
    int found = -1;
    // The bounds are exclusive: a position exactly on the edge of a keep-out is free, which is
    // what lets a snapped position stay there.
    for (int k = 0; k < count; ++k)
        if (list[k].lo < p && p < list[k].hi)
            found = k;
    float v = p;
    if (found >= 0) {
        const float lo = list[found].lo, hi = list[found].hi;
        // With the keep-out from 93.65 to 106.35 a position at 102 is 4.35 from the upper and 8.35
        // from the lower edge and moves to 106.35. A tie goes to the lower edge.
        const float near = hi - p < p - lo ? hi : lo;
        // A move of 0.49 of the spacing or more drops the position. That still returns true,
        // because false is reserved for a full list.
        if (!(0.49f * spacing > std::fabs(near - p)))
            return true;
        v = near;
    }
    if (*n >= GRID_POS_MAX)
        return false;
    positions[(*n)++] = v;
    return true;
}

// Removes lines that stand too close, one per round, and returns whether any round saw a gap wider
// than s, even if the final spacing has none.
bool grid_pos_thin_out(float a, float b, float s, float* p, int* n)
{
    bool wide = false;
    for (int round = 0; round < ROUND_LIMIT && *n > 0; ++round) {
        const int m = *n;
        std::vector<float> g(static_cast<size_t>(m) + 1);
        // The gaps include those to both bounds, so m lines give m + 1 gaps and gap i lies
        // directly before line i.
        g[0] = p[0] - a;
        for (int i = 1; i < m; ++i)
            g[static_cast<size_t>(i)] = p[i] - p[i - 1];
        g[static_cast<size_t>(m)] = b - p[m - 1];
        int k = 0;
        for (int i = 0; i <= m; ++i) {
            if (g[static_cast<size_t>(i)] < g[static_cast<size_t>(k)])
                k = i;
            wide = wide || g[static_cast<size_t>(i)] > s + TOL;
        }
        const float gk = g[static_cast<size_t>(k)];
        // Several lines are left alone once the smallest gap exceeds half the spacing. A single
        // line stays if the span is wider than the spacing and both sides have at least a quarter
        // of it; in a narrower span it goes.
        if ((m < 2 && s + TOL < b - a && gk >= 0.25f * s) || (m >= 2 && gk >= 0.5f * s + TOL))
            break;
        int drop = k;
        // A gap at a bound can only be widened by removing the line next to that bound.
        if (k == 0) {
            drop = 0;
        } else if (k == m) {
            drop = m - 1;
        } else {
            // For an inner gap the line towards the smaller neighbouring gap goes. With bounds 0
            // and 200, s = 76.2 and lines at 40, 65 and 130 the gaps are 40, 25, 65 and 70: the
            // line at 40 is removed, and the gaps become 65, 65 and 70.
            const float h = g[static_cast<size_t>(k - 1)], r = g[static_cast<size_t>(k + 1)];
            const float merged = h < r ? gk + h : gk + r;
            drop = h < r ? k - 1 : k;
            // If removing the line would open a gap wider than s, the narrow gap is accepted and
            // the thinning ends.
            if (merged > s + TOL)
                break;
        }
        for (int i = drop; i + 1 < m; ++i)
            p[i] = p[i + 1];
        --*n;
    }
    return wide;
}

void grid_pos_even_out(float a, float b, float s, const zkeepout* list, int count, float* p, int n)
{
    if (n <= 0)
        return;
    // The gaps are measured once and not renewed when a line moves, so each decision below rests
    // on the starting positions.
    std::vector<float> g(static_cast<size_t>(n) + 1);
    g[0] = p[0] - a;
    for (int i = 1; i < n; ++i)
        g[static_cast<size_t>(i)] = p[i] - p[i - 1];
    g[static_cast<size_t>(n)] = b - p[n - 1];
    std::vector<bool> handled(g.size(), false);
    // The tolerance makes the edges of a keep-out allowed, so a snapped line does not count as
    // blocked where it stands.
    auto blocked = [&](float x) {
        for (int k = 0; k < count; ++k)
            if (list[k].lo + TOL < x && x < list[k].hi - TOL)
                return true;
        return false;
    };
    // Takes the widest gap not yet handled until none exceeds the spacing. Every gap is handled
    // once at most, so the loop ends even if a gap cannot be reduced.
    for (size_t round = 0; round < g.size(); ++round) {
        int k = -1;
        for (int i = 0; i <= n; ++i)
            if (!handled[static_cast<size_t>(i)] && (k < 0 || g[static_cast<size_t>(i)] > g[static_cast<size_t>(k)]))
                k = i;
        if (k < 0 || g[static_cast<size_t>(k)] <= s + TOL)
            break;
        const float gk = g[static_cast<size_t>(k)];
        float d1 = 0.0f, d2 = 0.0f;
        bool left = false, right = false;
        if (k > 0) {
            // Half the difference makes both gaps equal. The move counts only if it brings the gap
            // within the spacing and does not land in a keep-out.
            d1 = (gk - g[static_cast<size_t>(k - 1)]) / 2.0f;
            left = gk - d1 < s + TOL && !blocked(p[k - 1] + d1);
        }
        if (k < n) {
            d2 = (gk - g[static_cast<size_t>(k + 1)]) / 2.0f;
            right = gk - d2 < s + TOL && !blocked(p[k] - d2);
        }
        // The smaller move wins, and a tie moves the right line. With bounds 0 and 200, s = 76.2
        // and lines at 60 and 140 both moves are 10, so 140 becomes 130 and the gaps are 60, 70
        // and 70.
        if (left && right) {
            if (std::fabs(d1) < std::fabs(d2))
                p[k - 1] += d1;
            else
                p[k] -= d2;
        } else if (left) {
            p[k - 1] += d1;
        } else if (right) {
            p[k] -= d2;
        }
        handled[static_cast<size_t>(k)] = true;
    }
}

namespace {

zsize_tag chain_box(zitem* chain)
{
    zsize_tag b;
    itemlist_extent(chain, &b);
    return b;
}

bool is_vertical(zitem* chain)
{
    const zsize_tag b = chain_box(chain);
    return box_height(b) > box_width(b);
}

zcoord_tag longest_mid(zitem* chain)
{
    zcoord_tag m{};
    item_mid_point(itemlist_longest(chain), &m);
    return m;
}

// The height at which the item crosses the sheet box's outline, or false.
bool crosses_frame(const zsize_tag& b, const zitem* it, float* yc)
{
    // The corners are listed in order round the box, so side k runs from corner k to the next and
    // the last closes the box.
    const zcoord_tag c[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        zitem* side = item_new_line_typed(&c[k], &c[(k + 1) % 4], 98, 0);
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(it, side, &n, res);
        // A later side overwrites an earlier one, so with several crossings the last side in this
        // order decides the height.
        if (n > 0) {
            *yc = res[n - 1].y;
            found = true;
        }
        item_free(&side);
    }
    return found;
}

// Keeps the slope of an end piece that runs out at the sheet edge.
void stagger_end_piece(const zchopctx* ctx, float shift, zitem* it, bool reversed)
{
    if (it->kind != TLINE)
        return;
    // The first piece of a line leaves the sheet at its start. Turning it round lets the code
    // below treat that end as the end point; it is turned back afterwards.
    if (reversed)
        item_reverse(it);
    zgeomline_tag& s = item_as_line(it)->seg;
    const zsize_tag& b = ctx->sheet;
    const bool inside = s.end.x > b.xmin - TOL && s.end.x < b.xmax + TOL && s.end.y > b.ymin - TOL &&
                        s.end.y < b.ymax + TOL;
    float yc = 0.0f;
    if (!inside && crosses_frame(b, it, &yc)) {
        const float dy = std::fabs(yc - s.start.y);
        // dy is the height from the shifted crossing to the sheet edge. Pieces that cover no more
        // than 0.6 of a step keep their shape.
        if (dy > 0.6f * ctx->params->step_y) {
            const float sign = s.end.x - s.start.x < 0.0f ? -1.0f : 1.0f;
            // Makes the sideways run at the sheet edge equal to the shift. From y = 50 with the
            // edge at 0, the end at -10 and a shift of 8, the end moves 60 * 8 / 50 = 9.6
            // sideways, which is 8 at the edge.
            s.end.x = s.start.x + sign * std::fabs(s.end.y - s.start.y) * shift / dy;
            seg_recompute(&s);
        }
    }
    if (reversed)
        item_reverse(it);
}

}  // namespace

bool grid_stagger(const zchopctx* ctx, zcontour* lines)
{
    // The stagger length is already in millimetres (the option's value times
    // the unit factor), like the grid: it is the shift itself. Dividing it by
    // the unit factor again would stagger an inch document's lines by 1/25.4
    // of the length asked for.
    const float shift = ctx->params->stagger;
    // Pieces shorter than half a step next to a crossing are not bent.
    const float half = 0.5f * ctx->params->step_y - TOL;
    std::vector<zcontour*> vs, hs;
    for (zcontour* c = lines; c; c = c->next) {
        if (!c->items)
            continue;
        // Expects all vertical lines before the horizontal ones, the order in which
        // pieces_grid_lines adds them. A vertical line after a horizontal one ends the work with
        // nothing changed, which is not reported as an error.
        if (is_vertical(c->items)) {
            if (!hs.empty())
                return true;
            vs.push_back(c);
        } else {
            hs.push_back(c);
        }
    }
    if (vs.empty() || hs.empty())
        return true;
    std::vector<float> levels;
    for (zcontour* h : hs) {
        const float y = longest_mid(h->items).y;
        // Lines within 0.5 of the last height share its level, such as the parts of one row. The
        // list grows upwards only, so the rows are expected from bottom to top.
        if (levels.empty() || y > levels.back() + 0.5f) {
            if (static_cast<int>(levels.size()) >= LEVEL_MAX)
                return false;
            levels.push_back(y);
        }
    }
    int column = 0;
    float last_x = 0.0f;
    for (zcontour* v : vs) {
        const float mx = longest_mid(v->items).x;
        // Parts of a vertical line at the same x count as one column, so they keep the same parity
        // below.
        if (column == 0 || mx > last_x + 0.5f) {
            ++column;
            last_x = mx;
        }
        std::vector<zcoord_tag> points;
        // Each horizontal line gives one crossing at most; if there are several, the last one
        // found stands.
        for (zcontour* h : hs) {
            bool found = false;
            zcoord_tag p{};
            for (zitem* a = v->items; a; a = a->link)
                for (zitem* b = h->items; b; b = b->link) {
                    int16_t n = 0;
                    zisectresult res[isect_result_max];
                    item_intersect(a, b, &n, res);
                    if (n > 0) {
                        p = zcoord_tag{res[n - 1].x, res[n - 1].y};
                        found = true;
                    }
                }
            if (found)
                points.push_back(p);
        }
        if (points.empty())
            continue;
        const zcoord_tag vs0 = item_start_point_val(v->items);
        // Sorting by distance from the line's start makes the splits follow each other along the
        // chain, so the first pair holds the piece at the start and the last pair the piece at the
        // end.
        std::sort(points.begin(), points.end(), [&](const zcoord_tag& a, const zcoord_tag& b) {
            return std::fabs(a.y - vs0.y) < std::fabs(b.y - vs0.y);
        });
        std::vector<std::pair<zitem*, zitem*>> pairs;
        for (const zcoord_tag& p : points) {
            float frac = 0.0f;
            zcoord_tag foot{};
            zitem* it = itemlist_nearest_item(v->items, &p, &frac, &foot);
            if (!it || it->kind != TLINE)
                continue;
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            // A crossing at the end of an item needs no split and is not shifted.
            if (point_same(&p, &s) || point_same(&p, &e))
                continue;
            // After the split the item itself is the part before the crossing and its successor
            // the part after it.
            item_split_at(it, &p);
            pairs.emplace_back(it, it->link);
        }
        for (auto& [before, after] : pairs) {
            const zcoord_tag p = item_end_point_val(before);
            // j is the number of the nearest row, counted from 1 like the columns.
            int j = 1;
            for (size_t k = 1; k < levels.size(); ++k)
                if (std::fabs(levels[k] - p.y) < std::fabs(levels[static_cast<size_t>(j - 1)] - p.y))
                    j = static_cast<int>(k) + 1;
            if (item_length(before) > half && item_length(after) > half) {
                // The parity of row plus column alternates the direction: in column 1 row 1 moves
                // left (1 + 1 = 2) and row 2 right, and column 2 does the opposite.
                const zcoord_tag m{(j + column) % 2 == 0 ? p.x - shift : p.x + shift, p.y};
                // Both pieces get the same new point, so the line stays connected at the crossing.
                item_end_point_set(before, m, false);
                item_end_point_set(after, m, true);
                item_seg_recompute(before);
                item_seg_recompute(after);
            }
        }
        // This has to follow the shifts, as it works out the slope from the moved crossing points.
        if (!pairs.empty()) {
            stagger_end_piece(ctx, shift, pairs.front().first, true);
            stagger_end_piece(ctx, shift, pairs.back().second, false);
        }
        itemlist_extent(v->items, &v->box);
    }
    return true;
}

namespace {

constexpr float TRIM_DOT = 0.7072f;
constexpr float ALIGN_CLEAR = 0.02f;
constexpr float CELL_SMALL = 0.35f;
constexpr float CELL_TINY_GROW = 1.16f;
constexpr int16_t FRAME_TYPE = 14;
constexpr int16_t LINE_ALIGNED = 1;
constexpr int16_t CELL_OPEN = 0;
constexpr int16_t CELL_SETTLED = 1;
constexpr int MERGE_LIMIT = 10000;

float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }

// True when the chain's nearest point to p is p itself (within 0.005).
bool on_chain(const zitem* chain, const zcoord_tag& p)
{
    float frac = 0.0f;
    zcoord_tag foot{};
    return itemlist_nearest_item(chain, &p, &frac, &foot) != nullptr && point_same(&foot, &p);
}

// The distance along the chain to its point nearest to p, which goes to foot.
float chain_along(const zitem* chain, const zcoord_tag& p, zcoord_tag* foot)
{
    float along = 0.0f;
    *foot = p;
    chain_nearest_point(chain, &p, foot, &along);
    return along;
}

// Copies of the chain before and after its point nearest to p; a part that
// would be empty is null.
void chain_split_copy(const zitem* chain, const zcoord_tag& p, zitem** before, zitem** after)
{
    *before = nullptr;
    *after = nullptr;
    float frac = 0.0f;
    zcoord_tag foot{};
    const zitem* it = itemlist_nearest_item(chain, &p, &frac, &foot);
    if (it)
        chain_split_at_item_point(chain, &foot, it, frac, before, after);
}

void chain_translate(zitem* chain, const zcoord_tag& t)
{
    for (zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        seg_translate(&item_as_line(it)->seg, t);
        seg_recompute(&item_as_line(it)->seg);
    }
}

// The cut point of the line's end at the front of k: where the end runs
// into the outline at a shallow angle, its nearest crossing with another
// line that lies within m of that line's own end.
bool end_cut_point(const zchopctx* ctx, const zitem* outline, zcontour* lines, const zcontour* l, const zitem* k,
                   float m, zcoord_tag* cut)
{
    const zchopparams* par = ctx->params;
    const zitem* f = k;
    // A first item no longer than the slant is taken for the slanted end, so the angle is measured
    // on the main item behind it.
    if (par->slant > 0.1f && k->link && item_length(k) <= par->slant + TOL)
        f = k->link;
    const zcoord_tag p = item_start_point_val(f);
    float frac = 0.0f;
    zcoord_tag foot{};
    const zitem* q = itemlist_nearest_item(outline, &p, &frac, &foot);
    // A line that another one was aligned to must keep its ends, otherwise the aligned end would
    // lose its hold.
    if (!q || l->state == LINE_ALIGNED)
        return false;
    zcoord_tag tf{}, tq{};
    item_dir_at_param(f, 0.0f, &tf);
    item_dir_at_param(q, frac, &tq);
    // The limit is the cosine of 45 degrees: an end that meets the outline at a steeper angle is
    // left uncut.
    if (std::fabs(dot(tf, tq)) <= TRIM_DOT)
        return false;
    const float flen = item_length(f);
    float best = 1e10f;
    const zcontour* on = nullptr;
    for (const zcontour* mc = lines; mc; mc = mc->next) {
        if (mc == l || !mc->items)
            continue;
        zcoord_tag ms{}, me{};
        chain_end_points(mc->items, &ms, &me);
        for (const zitem* it = mc->items; it; it = it->link) {
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect(f, it, &n, res);
            for (int j = 0; j < n; ++j) {
                const zcoord_tag x{res[j].x, res[j].y};
                // A crossing at the other line's own end is a joint between the two lines and no
                // place to cut.
                if (point_same(&x, &ms) || point_same(&x, &me))
                    continue;
                // ta is the fraction along f, so times its length it gives the distance from the
                // line's end; the crossing nearest to that end wins.
                const float along = res[j].ta * flen;
                if (along < best) {
                    best = along;
                    *cut = x;
                    on = mc;
                }
            }
        }
    }
    if (!on)
        return false;
    zcoord_tag at{};
    const float a = chain_along(on->items, *cut, &at);
    const float len = itemlist_length(on->items);
    // The distance is measured to the closer end of the crossing line, so a crossing near its
    // middle gives no cut.
    return (a <= 0.5f * len ? a : len - a) <= m;
}

// The longest item of the rule type in the chain (the first of equals).
const zitem* longest_of_type(const zitem* chain, int16_t type)
{
    const zitem* best = nullptr;
    float len = 0.0f;
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == type && (!best || item_length(it) > len)) {
            best = it;
            len = item_length(it);
        }
    return best;
}

// True when the chain holds an item of the type running from a to b.
bool holds_twin(const zitem* chain, int16_t type, const zcoord_tag& a, const zcoord_tag& b)
{
    for (const zitem* it = chain; it; it = it->link) {
        if (it->type != type)
            continue;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (point_same(&s, &a) && point_same(&e, &b))
            return true;
    }
    return false;
}

// The first line of the list holding both points.
zcontour* line_through(zcontour* list, const zcoord_tag& a, const zcoord_tag& b)
{
    for (zcontour* c = list; c; c = c->next)
        if (c->items && on_chain(c->items, a) && on_chain(c->items, b))
            return c;
    return nullptr;
}

// Moves an end of the copy that stops short of (or runs past) a frame line of
// the outline onto it, so that the copy splits the cells.
void ends_to_frame(const zitem* outline, zitem* chain)
{
    for (int end = 0; end < 2; ++end) {
        zitem* it = end == 0 ? chain : chain_last(chain);
        if (it->kind != TLINE)
            continue;
        const zcoord_tag p = end == 0 ? item_start_point_val(it) : item_end_point_val(it);
        float frac = 0.0f;
        zcoord_tag foot{};
        const zitem* q = itemlist_nearest_item(outline, &p, &frac, &foot);
        // Only frame lines attract an end; an end that is nearest to another kind of edge stays
        // where it is.
        if (q && q->type == FRAME_TYPE && !point_same(&foot, &p)) {
            item_trim_at_point(end == 0 ? 2 : 1, &foot, it);
            item_seg_recompute(it);
        }
    }
}

// Takes the piece between a and b out of the grid line holding both; the part
// after it becomes a line of its own directly after the line.
void line_piece_remove(zcontour** lines, const zcoord_tag& a, const zcoord_tag& b)
{
    zcontour* x = line_through(*lines, a, b);
    if (!x)
        return;
    zcoord_tag fa{}, fb{};
    // The two points may come in either order; sorting them along the line makes sure the stretch
    // between them is what goes.
    const bool forward = chain_along(x->items, a, &fa) <= chain_along(x->items, b, &fb);
    const zcoord_tag& first = forward ? a : b;
    const zcoord_tag& second = forward ? b : a;
    zitem* before = nullptr;
    zitem* rest = nullptr;
    chain_split_copy(x->items, first, &before, &rest);
    zitem* middle = nullptr;
    zitem* after = nullptr;
    if (rest)
        chain_split_copy(rest, second, &middle, &after);
    // The splits return copies, so the remainder, the middle and the line's old items are all
    // freed here, while before and after live on.
    itemlist_free(&rest);
    itemlist_free(&middle);
    itemlist_free(&x->items);
    // If the stretch starts at the line's start, the part after it takes over the record; if
    // nothing is left at all, the line leaves the list.
    if (!before) {
        if (!after) {
            contourlist_unlink(x, lines);
            contour_release(&x);
            return;
        }
        x->items = after;
        contour_box_update(x);
        return;
    }
    x->items = before;
    contour_box_update(x);
    if (after) {
        // Taking 40 to 60 out of a line from 0 to 100 leaves 0 to 40 in the old record and puts 60
        // to 100 in a new one.
        zcontour* c = contour_new();
        c->items = after;
        c->state = 0;
        contour_box_update(c);
        c->next = x->next;
        x->next = c;
    }
}

// Merges the small cells of the piece into a neighbour; false when nothing
// more can be merged.
bool cell_merge_next(const zchopctx* ctx, zwasteregion** cells, zcontour* h, zcontour* v, zcontour** lines)
{
    const zchopparams* par = ctx->params;
    zwasteregion* p = nullptr;
    // With both steps at 76.2 a cell counts as small when its shorter side is below 0.35 * 152.4 =
    // 53.34. The limit shrinks with every hit, so the smallest open cell is picked.
    float small = CELL_SMALL * (par->step_x + par->step_y);
    for (zwasteregion* r = *cells; r; r = r->next) {
        const float s = std::min(box_width(r->box), box_height(r->box));
        if (r->state == CELL_OPEN && s < small) {
            p = r;
            small = s;
        }
    }
    if (!p)
        return false;
    const float w = box_width(p->box), ht = box_height(p->box);
    // Tiny means below 0.35 of a step both ways, 26.67 with the defaults. Such a cell may also
    // merge over a side of the grid's own type and is allowed more growth.
    const bool tiny = w < CELL_SMALL * par->step_x && ht < CELL_SMALL * par->step_y;
    const zitem* d = longest_of_type(p->outline, FRAME_TYPE);
    if (!d && tiny)
        d = longest_of_type(p->outline, CHOP_GRID_TYPE);
    // The cell is settled before the tests, so one that cannot be merged is not picked again. A
    // result of true means that a cell was dealt with, not that it was merged.
    p->state = CELL_SETTLED;
    if (!d)
        return true;
    const zcoord_tag ds = item_start_point_val(d), de = item_end_point_val(d);
    zwasteregion* n = nullptr;
    // The neighbour holds the same side in the opposite direction. A side on the piece's own
    // outline has no such twin, and the cell stays.
    for (zwasteregion* r = *cells; r; r = r->next)
        if (r != p && holds_twin(r->outline, d->type, de, ds))
            n = r;
    if (!n)
        return true;
    zsize_tag u = p->box;
    extent_union(&n->box, &u);
    // Normally the joined box may not exceed the neighbour's box or one step in either direction.
    // For a tiny cell it may reach 1.16 steps, 88.39 with a step of 76.2.
    bool merge = false;
    if (!tiny)
        merge = (box_width(u) <= box_width(n->box) + TOL || box_width(u) <= par->step_x + TOL) &&
                (box_height(u) <= box_height(n->box) + TOL || box_height(u) <= par->step_y + TOL);
    else
        merge = !(box_width(u) > CELL_TINY_GROW * par->step_x || box_height(u) > CELL_TINY_GROW * par->step_y);
    if (!merge)
        return true;
    zcontour* g = line_through(v, ds, de);
    if (!g)
        g = line_through(h, ds, de);
    if (!g)
        return true;
    zcoord_tag gs{}, ge{};
    chain_end_points(g->items, &gs, &ge);
    if (point_same(&gs, &ge))
        return true;
    // Turns the ends of the grid line so that s is the one nearer to the start of the shared side.
    const bool along = point_dist(ds.x, ds.y, gs.x, gs.y) <= point_dist(ds.x, ds.y, ge.x, ge.y);
    const zcoord_tag s = along ? gs : ge, e = along ? ge : gs;
    // Both cells must pass through both ends of the shared line.
    if (!on_chain(p->outline, s) || !on_chain(p->outline, e) || !on_chain(n->outline, s) ||
        !on_chain(n->outline, e))
        return true;
    // p runs from s to e along the shared side and n runs back, so these two cuts keep everything
    // but that side. Joined, they form one closed outline.
    zitem* keep_p = contour_cut_between(p->outline, &e, &s);
    zitem* keep_n = contour_cut_between(n->outline, &s, &e);
    if (!keep_p || !keep_n) {
        itemlist_free(&keep_p);
        itemlist_free(&keep_n);
        return true;
    }
    itemlist_concat(keep_p, &keep_n);
    itemlist_free(&n->outline);
    n->outline = keep_n;
    itemlist_extent(n->outline, &n->box);
    wasteregion_unlink(p, cells);
    wasteregion_free(&p);
    // Only now does the real grid change; the copies in h and v keep the removed stretch.
    line_piece_remove(lines, gs, ge);
    return true;
}

}  // namespace

zitem* chain_without_slants(const zitem* chain, float s)
{
    zitem* c = itemlist_copy(chain);
    // A single item is kept even if it looks like a slant, so a line does not vanish.
    if (!c || !c->link)
        return c;
    auto slanted = [s](const zitem* it) {
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        // A slant is no longer than s and is neither level nor upright.
        return item_length(it) <= s + TOL && std::fabs(a.x - b.x) >= TOL && std::fabs(a.y - b.y) >= TOL;
    };
    // One end at most is dropped, and the first is tested before the last. The result is a copy
    // that the caller frees.
    if (slanted(c))
        itemlist_free_first(&c);
    else if (slanted(chain_last(c)))
        itemlist_drop_last(&c);
    return c;
}

void grid_end_align(const zchopctx* ctx, const zitem* outline, zcontour* lines, zcontour* l)
{
    const zchopparams* par = ctx->params;
    const float co = par->corner_offset;
    zitem* a = chain_without_slants(l->items, par->slant);
    if (!a)
        return;
    zcoord_tag ends[2];
    chain_end_points(a, &ends[0], &ends[1]);
    bool shifted = false;
    zcoord_tag shift{};
    zcontour* target = nullptr;
    for (int k = 0; k < 2; ++k) {
        const zcoord_tag& e = ends[k];
        const zcoord_tag& other = ends[1 - k];
        for (zcontour* m = lines; m; m = m->next) {
            if (m == l || !m->items)
                continue;
            zitem* b = chain_without_slants(m->items, par->slant);
            const float lb = itemlist_length(b);
            zcoord_tag n{};
            const float at = chain_along(b, e, &n);
            float t = 0.0f;
            bool near = false;
            // An end that meets the other line within the corner offset of that line's end is
            // moved to exactly that offset. On a line of length 100 with an offset of 6.35, an end
            // at 97 goes to 93.65.
            if (point_dist(e.x, e.y, n.x, n.y) < co) {
                if (at >= 0.5f * lb && at - TOL > lb - co) {
                    t = lb - co;
                    near = true;
                } else if (at < 0.5f * lb && co > at + TOL) {
                    t = co;
                    near = true;
                }
            }
            zcoord_tag bs{}, be{};
            chain_end_points(b, &bs, &be);
            // If this line runs through an end of the other one, the two are already joined there
            // and it must not be moved.
            if (near && itemlist_min_dist(&bs, a) >= ALIGN_CLEAR && itemlist_min_dist(&be, a) >= ALIGN_CLEAR) {
                zcoord_tag q{};
                chain_point_at(b, t, &q);
                const zcoord_tag tv{q.x - n.x, q.y - n.y};
                const zcoord_tag moved{other.x + tv.x, other.y + tv.y};
                // The whole line moves sideways, so its other end has to keep its distance from
                // the outline; otherwise it would leave the edge it rests on.
                if (std::fabs(itemlist_min_dist(&moved, outline) - itemlist_min_dist(&other, outline)) < TOL) {
                    // A later match replaces an earlier one, so the line is moved once at most.
                    shifted = true;
                    shift = tv;
                    target = m;
                }
            }
            itemlist_free(&b);
        }
    }
    if (!shifted) {
        itemlist_free(&a);
        return;
    }
    // The moved copy without its slant replaces the line's items.
    chain_translate(a, shift);
    itemlist_free(&l->items);
    l->items = a;
    zcoord_tag as{}, ae{};
    chain_end_points(a, &as, &ae);
    // The end closer to the target is cut or lengthened to meet it after the move.
    const bool at_end = itemlist_min_dist(&ae, target->items) <= itemlist_min_dist(&as, target->items);
    zcoord_tag foot{};
    chain_along(target->items, at_end ? ae : as, &foot);
    zitem* it = at_end ? chain_last(a) : a;
    item_trim_at_point(at_end ? 1 : 2, &foot, it);
    item_seg_recompute(it);
    // The mark makes end_cut_point spare the target when its turn comes later in the list.
    target->state = LINE_ALIGNED;
    contour_box_update(l);
}

void grid_ends_trim(const zchopctx* ctx, const zitem* outline, zcontour* lines)
{
    const zchopparams* par = ctx->params;
    // With steps of 76.2 and an offset of 6.35 this is the larger of 7.62 and 12.7.
    const float m = std::max(0.1f * std::max(par->step_x, par->step_y), 2.0f * par->corner_offset);
    // The marks must be reset for the whole list first, since grid_end_align sets them on lines
    // that come later.
    for (zcontour* c = lines; c; c = c->next)
        c->state = 0;
    for (zcontour* l = lines; l; l = l->next) {
        if (!l->items)
            continue;
        // Both cut points are found on an uncut copy, so the first cut does not influence the
        // second.
        zitem* k = itemlist_copy(l->items);
        bool cut[2] = {false, false};
        zcoord_tag at[2]{};
        cut[0] = end_cut_point(ctx, outline, lines, l, k, m, &at[0]);
        // end_cut_point looks at the front only; the copy is reversed for the far end and then
        // turned back.
        chain_reverse(&k);
        cut[1] = end_cut_point(ctx, outline, lines, l, k, m, &at[1]);
        chain_reverse(&k);
        if (cut[0] || cut[1]) {
            zitem* before = nullptr;
            zitem* after = nullptr;
            if (cut[0]) {
                chain_split_copy(k, at[0], &before, &after);
                itemlist_free(&before);
                itemlist_free(&k);
                k = after;
            }
            // If both ends would be cut at the same point, only the first cut is made, because the
            // second would leave nothing.
            if (k && cut[1] && !(cut[0] && point_same(&at[0], &at[1]))) {
                chain_split_copy(k, at[1], &before, &after);
                itemlist_free(&after);
                itemlist_free(&k);
                k = before;
            }
            // If a cut leaves nothing, the line keeps its old items.
            if (k) {
                itemlist_free(&l->items);
                l->items = k;
            }
        } else {
            itemlist_free(&k);
        }
        // Aligned at once, so the lines that follow are measured against this line's new shape.
        grid_end_align(ctx, outline, lines, l);
    }
    for (zcontour* c = lines; c; c = c->next)
        contour_box_update(c);
}

bool cells_split_by_line(const zitem* line, zwasteregion** cells)
{
    zcoord_tag s{}, e{};
    chain_end_points(line, &s, &e);
    zwasteregion* found = nullptr;
    // Both ends have to lie on the outline, so a line that stops inside a cell does not split it.
    // If several cells qualify, the last is used.
    for (zwasteregion* c = *cells; c; c = c->next)
        if (on_chain(c->outline, s) && on_chain(c->outline, e))
            found = c;
    if (!found || point_same(&s, &e))
        return false;
    // a is the way round from s to e and b the way back. Each is closed below with a copy of the
    // line running against it.
    zitem* a = contour_cut_between(found->outline, &s, &e);
    zitem* b = contour_cut_between(found->outline, &e, &s);
    if (!a || !b) {
        itemlist_free(&a);
        itemlist_free(&b);
        return false;
    }
    // The cell sides along grid lines are construction lines (type 14), not
    // copies of the grid line's type: twinned across, they let a small cell
    // merge over its longest such side; a frame line of the piece's own
    // outline has no twin in another cell.
    zitem* back = itemlist_copy(line);
    chain_reverse(&back);
    itemlist_fill_type(back, FRAME_TYPE);
    itemlist_concat(back, &a);
    zitem* fwd = itemlist_copy(line);
    itemlist_fill_type(fwd, FRAME_TYPE);
    itemlist_concat(fwd, &b);
    itemlist_free(&found->outline);
    itemtree_free(&found->tree);
    found->outline = a;
    itemlist_extent(a, &found->box);
    zwasteregion* fresh = wasteregion_new();
    fresh->outline = b;
    itemlist_extent(b, &fresh->box);
    fresh->next = found->next;
    found->next = fresh;
    return true;
}

void lines_split_at_line(const zitem* line, zcontour* lines)
{
    // The lines are listed before any split, so the parts added below are not visited and a line
    // is split at most once per call.
    std::vector<zcontour*> start;
    for (zcontour* c = lines; c; c = c->next)
        start.push_back(c);
    for (zcontour* p : start) {
        if (!p->items)
            continue;
        zcoord_tag ps{}, pe{};
        chain_end_points(p->items, &ps, &pe);
        zitem* at = nullptr;
        zcoord_tag x{};
        // Crossings at the line's own ends do not count; of the others the last one found is used.
        for (const zitem* li = line; li; li = li->link)
            for (zitem* pi = p->items; pi; pi = pi->link) {
                int16_t n = 0;
                zisectresult res[isect_result_max];
                item_intersect(li, pi, &n, res);
                for (int j = 0; j < n; ++j) {
                    const zcoord_tag c{res[j].x, res[j].y};
                    if (!point_same(&c, &ps) && !point_same(&c, &pe)) {
                        at = pi;
                        x = c;
                    }
                }
            }
        if (!at)
            continue;
        const zcoord_tag as = item_start_point_val(at), ae = item_end_point_val(at);
        zitem* rest = nullptr;
        // When the crossing falls on a joint the chain is parted between the items; splitting
        // there would create an item without length.
        if (point_same(&x, &as)) {
            zitem* prev = list_find_prev(p->items, at);
            if (!prev)
                continue;
            prev->link = nullptr;
            rest = at;
        } else {
            if (!point_same(&x, &ae))
                item_split_at(at, &x);
            rest = at->link;
            at->link = nullptr;
        }
        if (!rest)
            continue;
        contour_box_update(p);
        zcontour* c = contour_new();
        c->items = rest;
        c->state = 0;
        contour_box_update(c);
        c->next = p->next;
        p->next = c;
    }
}

void grid_cells_merge(const zchopctx* ctx, const zitem* outline, zcontour** lines)
{
    // h and v hold copies to be cut up into cell sides. The caller's lines are changed only by
    // line_piece_remove.
    zcontour* h = nullptr;
    zcontour* v = nullptr;
    for (zcontour* c = *lines; c; c = c->next) {
        if (!c->items)
            continue;
        zcontour* k = contour_new();
        k->items = itemlist_copy(c->items);
        k->state = 0;
        // An end that stops just short of the frame would not lie on the cell's outline, and
        // cells_split_by_line would then skip the line.
        ends_to_frame(outline, k->items);
        zcoord_tag s{}, e{};
        chain_end_points(k->items, &s, &e);
        contourlist_append(k, std::fabs(e.x - s.x) > std::fabs(e.y - s.y) ? &h : &v);
    }
    zwasteregion* cells = wasteregion_new();
    cells->outline = itemlist_copy(outline);
    // With lines in one direction only, no cells are formed: the single region has no neighbour
    // and nothing merges.
    if (h && v) {
        for (zcontour* l = v; l; l = l->next) {
            // Cells and crossing lines are split together, so that the stretches of a line match
            // the sides of the cells and line_through can find them.
            cells_split_by_line(l->items, &cells);
            lines_split_at_line(l->items, h);
        }
        for (zcontour* l = h; l; l = l->next) {
            cells_split_by_line(l->items, &cells);
            lines_split_at_line(l->items, v);
        }
    }
    for (zwasteregion* r = cells; r; r = r->next) {
        r->state = CELL_OPEN;
        itemlist_extent(r->outline, &r->box);
    }
    // The work is done in the condition. Each successful call settles one cell or removes it, so
    // the loop ends by itself, and the limit only caps it.
    for (int round = 0; round < MERGE_LIMIT && cell_merge_next(ctx, &cells, h, v, lines); ++round) {
    }
    wasteregion_list_free(&cells);
    contourlist_free(&h);
    contourlist_free(&v);
}

zcontour* pieces_grid_lines(const zchopctx* ctx, zwasteregion* pieces)
{
    const zchopparams* par = ctx->params;
    zcontour* result = nullptr;
    bool full = false;
    for (zwasteregion* g = pieces; g; g = g->next) {
        itemlist_extent(g->outline, &g->box);
        const zsize_tag box = g->box;
        const float w = box_width(box), h = box_height(box);
        // The die lines are copied and clipped to the piece, so those outside it do not influence
        // its positions.
        zitem* die = itemlist_copy(par->die_lines);
        if (die)
            items_clip_by_chain_regions(g->outline, 0, 0, &die);
        msgcode_clear();
        zkeepouts* k = new zkeepouts();
        const bool ok = keepout_collect(ctx, box, g->outline, die, k);
        // A piece lower than 19.05 gets its vertical lines at 101.6 instead of 76.2 with the
        // defaults; a thin length of zero switches this off.
        const bool thin_x = h < par->step_y - TOL && h < par->thin_width + TOL && par->thin_length > TOL;
        const bool thin_y = w < par->step_x - TOL && w < par->thin_width + TOL && par->thin_length > TOL;
        const float sx = thin_x ? par->thin_length : par->step_x;
        const float sy = thin_y ? par->thin_length : par->step_y;
        // Rounds up to whole steps with 0.02 of slack: a width of 200 gives 276.18 / 76.2, so 3
        // cells, and 152.4 gives exactly 2 and not 3.
        const int nx = static_cast<int>(std::trunc((w + sx - 0.02f) / sx));
        const int ny = static_cast<int>(std::trunc((h + sy - 0.02f) / sy));
        std::vector<float> xs, ys;
        const bool placed = ok && axis_lines(box, die, *k, 1, sx, nx, result, &xs) &&
                            axis_lines(box, die, *k, 2, sy, ny, result, &ys);
        // Freed before the test below, so a skipped piece takes the same way.
        delete k;
        itemlist_free(&die);
        if (!placed) {
            full = true;
            continue;
        }
        zcontour* own = nullptr;
        // A seam and its twin join a hole to the outer loop; without them the
        // loops bound the same piece and a line runs on across the seam. A
        // seam whose twin lies in another piece bounds this one and stays.
        zitem* loops = outline_without_seam_pairs(g->outline);
        // The vertical lines are added before the horizontal ones, because grid_stagger relies on
        // that order.
        for (float x : xs)
            piece_grid_line_add(ctx, g->outline, loops, x, box.ymin, x, box.ymax, &own);
        for (float y : ys)
            piece_grid_line_add(ctx, g->outline, loops, box.xmin, y, box.xmax, y, &own);
        itemlist_free(&loops);
        // Trimming has to come before the merge, which splits the cells along the lines as they
        // finally run.
        grid_ends_trim(ctx, g->outline, own);
        grid_cells_merge(ctx, g->outline, &own);
        // A stagger that overflows its list drops all lines of this piece, not only the
        // staggering.
        if (par->stagger * (ctx->doc ? ctx->doc->unit : 1.0f) > TOL && !grid_stagger(ctx, own)) {
            contourlist_free(&own);
            full = true;
            continue;
        }
        // From here on the next pieces can line up with these lines.
        contourlist_append(own, &result);
    }
    // The code is set after the loop because it is cleared for every piece; set earlier, it would
    // be lost.
    if (full)
        msgcode_set("UILSPA");
    return result;
}
