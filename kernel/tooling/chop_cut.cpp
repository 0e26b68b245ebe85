// The chop loop of the stripping grid: each pass takes the largest open waste
// region, scores a chop line from every concave corner of its outline and
// splits the region along the best one; thin regions (closed by one marker
// line) are found first so the search can keep out of them.

#include "kernel/tooling/chop_cut.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

constexpr float TOL = geom_tol;
// Start value of the searches for a smallest distance or score. A result still at this value means
// that nothing was found.
constexpr float NO_SCORE = 1e10f;
constexpr int EARLY_CHOPS = 5;
// Upper bound on the passes and on the seam joins, so that the loops end even on an outline that
// keeps yielding work.
constexpr int PASS_LIMIT = 20000;
constexpr int16_t TYPE_CUT = 1;
constexpr int16_t TYPE_FRAME = 14;
// A seam whose twin was looked for in vain. Corners treat it like an untried seam, but the first
// loop of regions_join_seams passes over it.
constexpr int16_t TYPE_SEAM_TRIED = 98;
constexpr int16_t TYPE_SEAM = 99;
constexpr int16_t TYPE_THIN = 101;

float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }

zitem* next_wrap(zitem* it, zitem* outline) { return it->link ? it->link : outline; }

// Only a line item with a positive radius below the corner radius counts. A radius of 0 or less
// gives false, and so does an item of another kind.
bool small_arc(const zchopctx* ctx, const zitem* it)
{
    if (it->kind != TLINE)
        return false;
    const float r = item_as_line(it)->seg.radius;
    return r > 0.0f && r < ctx->params->corner_radius + TOL;
}

void start_dir(const zitem* it, zcoord_tag* d) { item_dir_at_param(it, 0.0f, d); }
void end_dir(const zitem* it, zcoord_tag* d) { item_dir_at_param(it, 1.0f, d); }

// The point at d along the item and the unit direction there.
void point_along(const zchopctx* ctx, const zitem* it, float d, zcoord_tag* p, zcoord_tag* dir)
{
    if (it->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        seg_point_at(&s, d, p);
        seg_dir_at(&s, p, dir);
        return;
    }
    zpcurvepoint pt{};
    item_eval_at_length(ctx->doc, it, d, &pt);
    *p = pt.point;
    *dir = pt.tangent;
}

zsize_tag chain_box(zitem* chain)
{
    zsize_tag b;
    itemlist_extent(chain, &b);
    return b;
}

bool holds_type(const zitem* chain, int16_t type)
{
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == type)
            return true;
    return false;
}

zitem* line_new(const zcoord_tag& a, const zcoord_tag& b)
{
    return item_new_line_typed(&a, &b, CHOP_GRID_TYPE, 0);
}

// Cuts the last item of the candidate at its first crossing with the outline
// more than 0.005 along it; false (nothing cut) when it crosses nothing
// before its end.
bool chop_line_trim(const zitem* outline, zitem* last)
{
    zgeomline_tag& s = item_as_line(last)->seg;
    zsize_tag lb;
    seg_extent(&s, &lb);
    extent_grow(&lb, TOL, &lb);
    // The candidate starts on or near the outline, so crossings within the tolerance of its start
    // are ignored. Otherwise it would be cut to nothing at its own starting point.
    float best = NO_SCORE;
    zcoord_tag hit{};
    for (const zitem* it = outline; it; it = it->link) {
        zsize_tag ib;
        item_extent(const_cast<zitem*>(it), &ib);
        if (!extent_overlap(&lb, &ib))
            continue;
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(last, it, &n, res);
        for (int k = 0; k < n; ++k) {
            const float d = point_dist(s.start.x, s.start.y, res[k].x, res[k].y);
            if (d > TOL && d < best) {
                best = d;
                hit = zcoord_tag{res[k].x, res[k].y};
            }
        }
    }
    // This covers both cases: no crossing leaves best at 1e10, and a crossing right at the end
    // means the line stops there without passing through the outline.
    if (best >= s.length - TOL)
        return false;
    item_trim_at_point(1, &hit, last);
    return true;
}

// One candidate from the point P on the outline item: an optional lead-in
// along the inward normal, then a line along the nearer axis to the first
// crossing, then the slanted end.
zitem* chop_line_from_point(const zchopctx* ctx, float reach, const zwasteregion* region, const zitem* segment,
                            const zcoord_tag& p, const zcoord_tag& dir)
{
    const zchopparams* par = ctx->params;
    // Width plus height of the box is at least its diagonal, so the shortened line can still cross
    // the whole region.
    reach = std::min(reach, box_width(region->box) + box_height(region->box));
    // The normal points to the left of the item's direction, which is the inner side of the
    // outline. On a near tie between the axes the x axis wins.
    const zcoord_tag n{-dir.y, dir.x};
    zcoord_tag a{};
    if (std::fabs(n.x) > std::fabs(n.y) - geom_angle_tol)
        a.x = n.x < 0.0f ? -1.0f : 1.0f;
    else
        a.y = n.y < 0.0f ? -1.0f : 1.0f;
    (void)segment;
    zitem* line = nullptr;
    zcoord_tag p1 = p;
    // The lead-in is added only when the normal is turned from the axis by more than the bend
    // angle. For n = (0.6, 0.8) the axis is (0, 1) and the dot product 0.8; with a bend of 0.5
    // radians the cosine is about 0.88, so the line first runs along n for the slant length.
    if (par->slant > 0.1f && std::cos(par->bend) > dot(n, a)) {
        p1 = zcoord_tag{p.x + par->slant * n.x, p.y + par->slant * n.y};
        itemlist_append(&line, line_new(p, p1));
    }
    const zcoord_tag p2{p1.x + reach * a.x, p1.y + reach * a.y};
    zitem* main = line_new(p1, p2);
    itemlist_append(&line, main);
    if (!chop_line_trim(region->outline, main)) {
        itemlist_free(&line);
        return nullptr;
    }
    if (chop_line_slant_end(ctx, region->outline, 2, &line) == 2) {
        itemlist_free(&line);
        return nullptr;
    }
    return line;
}

// The candidate's start and end.
void ends_of(const zitem* d, zcoord_tag* s, zcoord_tag* e) { chain_end_points(d, s, e); }

bool reaches_edge(const zchopctx* ctx, const zitem* d)
{
    zcoord_tag s{}, e{};
    ends_of(d, &s, &e);
    const zsize_tag& b = ctx->sheet;
    return e.x < b.xmin + TOL || e.x > b.xmax - TOL || e.y < b.ymin + TOL || e.y > b.ymax - TOL;
}

// The closed chain of part + (reversed when asked) a copy of the line.
zitem* close_with(zitem* part, const zitem* line, bool reversed)
{
    // The line is copied because the caller closes both halves with it and then still keeps it as
    // the chop itself.
    zitem* c = itemlist_copy(line);
    if (reversed)
        chain_reverse(&c);
    itemlist_concat(c, &part);
    return part;
}

zwasteregion* region_with(zitem* outline)
{
    zwasteregion* r = wasteregion_new();
    r->outline = outline;
    r->box = chain_box(outline);
    return r;
}

void link_after(zwasteregion* at, zwasteregion* fresh)
{
    fresh->next = at->next;
    at->next = fresh;
}

}  // namespace

// The context keeps the pointers it is given, so the document, parameters and frame must outlive
// it. Thin regions stored in the parameters later on are therefore seen through it as well.
// Without a SHEET section the sheet box stays as extent_init leaves it.
void chop_context_init(zdoc_tag* doc, const zchopparams* params, const zchopframe* frame, zchopctx* ctx)
{
    ctx->doc = doc;
    ctx->params = params;
    ctx->frame = frame;
    extent_init(&ctx->sheet);
    if (zitemtree* s = layout_root_section(doc, "SHEET"))
        ctx->sheet = s->extent;
}

// The first half runs along the outline from a to b, the second from b on to a. Both are separate
// chains that the caller must free or take over, and callers have to check both for null.
void outline_split_at(const zitem* outline, const zcoord_tag* a, const zcoord_tag* b, zitem** first, zitem** second)
{
    // Nothing when the outline does not pass through both points.
    *first = *second = nullptr;
    if (itemlist_min_dist(a, outline) > 0.005f || itemlist_min_dist(b, outline) > 0.005f)
        return;
    *first = contour_cut_between(outline, a, b);
    *second = contour_cut_between(outline, b, a);
}

// Bends one end of the line (1 the start, 2 the end) so that it meets the outline by the shortest
// way. It finds where the line crosses the outline item offset inwards by the slant length, and
// from there runs to the nearest outline point. Returns 0 when the line stays as it is, 1 when it
// was bent and 2 when no single crossing exists; the line is still the caller's in each case.
int chop_line_slant_end(const zchopctx* ctx, const zitem* outline, int which, zitem** line)
{
    const zchopparams* par = ctx->params;
    if (par->slant < 0.1f || *line == nullptr)
        return 0;
    zitem* end_item = which == 1 ? *line : chain_last(*line);
    if (end_item->kind != TLINE)
        return 0;
    zcoord_tag x0 = which == 1 ? item_start_point_val(end_item) : item_end_point_val(end_item);
    float frac = 0.0f;
    zcoord_tag foot{};
    zitem* q = itemlist_nearest_item(outline, &x0, &frac, &foot);
    // The least sideways distance that makes a slanted end worthwhile. With a slant of 2 and a
    // bend of 0.5 radians it is 2 * 0.479 + 0.005, about 0.96; it does not drop below 0.1.
    const float m = std::max(std::sin(par->bend) * par->slant + TOL, 0.1f);
    // Frame items are met without a slant, and a line shorter than about two slant lengths has no
    // room for one.
    if (q == nullptr || q->type == TYPE_FRAME || (q->kind != TLINE && q->kind != TBEZIER) ||
        item_length(end_item) <= 2.0f * par->slant - TOL)
        return 0;
    // The item offset into the region: a line or arc as one item, a bezier
    // (the outlines of the waste regions hold them) as the lines and arcs
    // that follow its curve.
    zitem* off = nullptr;
    if (q->kind == TLINE) {
        zcoord_tag os{}, oe{};
        lineitem_offset(q, -par->slant, true, TOL, &off, &os, &oe);
    } else {
        zitem* one = item_copy(q);
        one->link = nullptr;
        off = itemlist_offset_copy(ctx->doc, one, -par->slant, true, TOL);
        item_free(&one);
        msgcode_clear();
    }
    if (off == nullptr)
        return 2;
    int crossings = 0;
    zcoord_tag x{};
    for (const zitem* o = off; o != nullptr; o = o->link) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(end_item, o, &n, res);
        if (n >= 1)
            x = zcoord_tag{res[0].x, res[0].y};
        crossings += n;
    }
    // With no crossing there is no place to bend, and with several it would be unclear which one
    // to use, so the candidate is given up rather than guessed at.
    if (crossings != 1) {
        itemlist_free(&off);
        return 2;
    }
    float best = NO_SCORE;
    zcoord_tag nearest{};
    for (const zitem* it = outline; it; it = it->link) {
        if (it->type == TYPE_FRAME)
            continue;
        zcoord_tag f{};
        float along = 0.0f, dist = 0.0f;
        item_nearest_point(&x, it, &f, &along, &dist);
        // The side of the offset against its piece nearest the point.
        float ofrac = 0.0f;
        zcoord_tag ofoot{};
        const zitem* piece = itemlist_nearest_item(off, &f, &ofrac, &ofoot);
        if (piece == nullptr || piece->kind != TLINE)
            continue;
        zcoord_tag pf{};
        float pa = 0.0f, po = 0.0f;
        seg_project_point_left(&item_as_line(piece)->seg, &f, &pf, &pa, &po);
        // Only points on the negative side of the offset piece count. This keeps the slanted end
        // from running to a part of the outline on the other side of the offset.
        if (po < 0.0f && dist < best) {
            best = dist;
            nearest = f;
        }
    }
    itemlist_free(&off);
    if (best >= NO_SCORE)
        return 0;
    zcoord_tag f{};
    float along = 0.0f, dist = 0.0f;
    // The distance is taken from the line at its full length, so this has to come before the trim.
    // A small value means the line already meets the outline nearly square.
    item_nearest_point(&nearest, end_item, &f, &along, &dist);
    if (dist < m)
        return 0;
    if (which == 2) {
        item_trim_at_point(1, &x, end_item);
        itemlist_append(line, line_new(x, nearest));
    } else {
        // At the start the order is turned round: the new piece runs from the outline to the
        // crossing and becomes the head of the chain, so the direction of the whole line is kept.
        item_trim_at_point(2, &x, end_item);
        zitem* head = line_new(nearest, x);
        head->link = *line;
        *line = head;
    }
    return 1;
}

// Moves the end of the line's axis-parallel piece from the sheet edge out to the frame. Only the
// end point is tested, x and y each on their own, and the segment is recomputed because its other
// values depend on the end.
void chop_line_snap(const zchopctx* ctx, zitem* line)
{
    zitem* seg_item = line;
    if (line->link) {
        const zcoord_tag s = item_start_point_val(line->link), e = item_end_point_val(line->link);
        // A second item parallel to an axis means the first one is a lead-in, and the second is
        // the main line. Otherwise the first item is the main line and what follows is its slanted
        // end.
        if (std::fabs(s.x - e.x) < TOL || std::fabs(s.y - e.y) < TOL)
            seg_item = line->link;
    }
    if (seg_item->kind != TLINE)
        return;
    zgeomline_tag& s = item_as_line(seg_item)->seg;
    const zsize_tag& b = ctx->sheet;
    const zchopframe& f = *ctx->frame;
    if (s.end.x <= b.xmin + TOL)
        s.end.x = f.xmin;
    else if (s.end.x >= b.xmax - TOL)
        s.end.x = f.xmax;
    if (s.end.y <= b.ymin + TOL)
        s.end.y = f.ymin;
    else if (s.end.y >= b.ymax - TOL)
        s.end.y = f.ymax;
    seg_recompute(&s);
}

// Tells whether the line would only shave a strip off the region. The first test looks at the
// thinner half across the line, the second at how far the line ever gets from the outline.
bool chop_candidate_hugs_outline(const zchopctx* ctx, const zwasteregion* region, const zitem* d)
{
    const zchopparams* par = ctx->params;
    zcoord_tag s{}, e{};
    ends_of(d, &s, &e);
    zitem* h = nullptr;
    zitem* j = nullptr;
    outline_split_at(region->outline, &s, &e, &h, &j);
    const zsize_tag db = chain_box(const_cast<zitem*>(d));
    const bool wide = box_width(db) > box_height(db);
    // When the outline cannot be split this value stays huge, so the strip test below cannot
    // succeed and only the distance test decides.
    float thick = NO_SCORE;
    if (h && j) {
        const zsize_tag hb = chain_box(h), jb = chain_box(j);
        thick = wide ? std::min(box_height(hb), box_height(jb)) : std::min(box_width(hb), box_width(jb));
    }
    itemlist_free(&h);
    itemlist_free(&j);
    const float step = wide ? par->step_y : par->step_x;
    const float span = wide ? box_width(db) : box_height(db);
    const float extent = wide ? box_width(region->box) : box_height(region->box);
    // With a step of 20 the limit is 16: a line that leaves a half only 12 thick and spans 70 of
    // the region's 100 is turned down.
    if (0.8f * step > thick && span >= 0.6f * extent)
        return true;
    // A line of up to one step is naturally near the outline along its whole length, so the
    // distance test would reject useful short chops.
    if (itemlist_length(d) <= step + TOL)
        return false;
    float spread = 0.0f;
    for (const zitem* it = d; it; it = it->link) {
        zcoord_tag m{};
        item_mid_point(it, &m);
        float frac = 0.0f;
        zcoord_tag foot{};
        itemlist_nearest_item(region->outline, &m, &frac, &foot);
        // Only the middle of each item is measured. For a step of 20 the line hugs the outline
        // when no middle is 4 or more away, provided this is also within twice the corner offset.
        spread = std::max(spread, point_dist(m.x, m.y, foot.x, foot.y));
    }
    return spread < 0.2f * step && spread < 2.0f * par->corner_offset + TOL;
}

// Earlier chop lines are copied into the outlines of the halves with the grid type, so this finds
// candidates that would start or end on an earlier chop.
bool chop_ends_on_grid(const zitem* d, const zitem* outline)
{
    zcoord_tag s{}, e{};
    ends_of(d, &s, &e);
    float frac = 0.0f;
    zcoord_tag foot{};
    const zitem* a = itemlist_nearest_item(outline, &s, &frac, &foot);
    const zitem* b = itemlist_nearest_item(outline, &e, &frac, &foot);
    return (a && a->type == CHOP_GRID_TYPE) || (b && b->type == CHOP_GRID_TYPE);
}

bool chop_in_thin_region(const zchopctx* ctx, const zitem* d)
{
    // The middle of the first item stands for the whole candidate; for a line with a lead-in that
    // is the middle of the lead-in.
    zcoord_tag m{};
    item_mid_point(d, &m);
    for (zwasteregion* t = ctx->params->thin; t; t = t->next) {
        zsize_tag b;
        extent_grow(&t->box, TOL, &b);
        if (!(m.x > b.xmin && m.x < b.xmax && m.y > b.ymin && m.y < b.ymax))
            continue;
        // The tree is built on first use from a copy of the outline and kept in the region, so
        // later candidates reuse it and the outline itself stays untouched.
        if (t->tree == nullptr)
            chain_to_temp_tree(itemlist_copy(t->outline), &t->tree);
        if (itemtree_locate_point_tol(&m, t->tree, TOL) == LOCATE_INSIDE) {
            msgcode_clear();
            return true;
        }
        msgcode_clear();
    }
    return false;
}

// Builds up to two candidates at the corner between i1 and the next item, one starting shortly
// before the corner and one shortly after it, and returns the better one, which the caller must
// free. Null means no usable corner or line. flag tells that the other candidate was dropped for
// lying in a thin region; bonus is the length of the side that the chop clears.
zitem* chop_candidate_at_corner(const zchopctx* ctx, float reach, zwasteregion* region, zitemtree* tree,
                                zitem* i1, int mode, bool* flag, float* bonus)
{
    (void)tree;
    const zchopparams* par = ctx->params;
    // The cross product of the two directions is negative for a right turn, which is a concave
    // corner as the region lies to the left. From (1, 0) to (0, -1) it is -1 and passes; a 20
    // degree right turn gives about -0.34 and is too weak for chopping. The other modes also let
    // nearly straight joints through.
    const float t = mode == CHOP_MODE_CHOP ? -0.5f : 0.01f;
    zitem* outline = region->outline;
    zitem* i2 = next_wrap(i1, outline);
    zitem* i3 = next_wrap(i2, outline);
    *flag = false;
    *bonus = 0.0f;
    // A seam is not a real edge of the waste and disappears when its regions are joined, so no
    // chop may start at its ends.
    if (i1->type == TYPE_SEAM || i1->type == TYPE_SEAM_TRIED || i2->type == TYPE_SEAM ||
        i2->type == TYPE_SEAM_TRIED)
        return nullptr;
    const float min_item = std::max(2.0f * par->corner_offset - TOL, 5.0f);
    const float l1 = item_length(i1), l2 = item_length(i2), l3 = item_length(i3);
    const bool s1 = small_arc(ctx, i1), s2 = small_arc(ctx, i2), s3 = small_arc(ctx, i3);
    zcoord_tag d1{}, d2{}, d3{};
    end_dir(i1, &d1);
    start_dir(i2, &d2);
    bool u = false, w = false;
    zitem* second = i2;
    if (t > cross(d1, d2)) {
        // In the opened mode each start needs only its own side to be long enough. Otherwise both
        // sides must be long, and neither may be a small corner arc.
        const bool third = mode == CHOP_MODE_OPENED;
        u = !s1 && l1 > min_item && (third || (l2 > min_item && !s2));
        w = !s2 && l2 > min_item && (third || (l1 > min_item && !s1));
    }
    if (!u && !w) {
        // The corner may be rounded or bevelled by a short i2. Then i1 is compared with i3 across
        // it, provided i3 is longer than i2 and is a cut, and the second start moves on to i3.
        if (s1 || !(l2 < par->corner_radius + TOL || s2) || !(l3 > l2) || i3->type != TYPE_CUT)
            return nullptr;
        start_dir(i3, &d3);
        if (!(t > cross(d1, d3)))
            return nullptr;
        u = !s1 && l1 > min_item && l3 > min_item;
        w = !s3 && l1 > min_item && l3 > min_item;
        second = i3;
    }
    const bool line14 = reach > 100.0f && holds_type(outline, TYPE_FRAME);
    zitem* d = nullptr;
    zitem* e = nullptr;
    if (u) {
        zcoord_tag p{}, dir{};
        // This start lies the corner offset before the end of i1; the one below lies the same
        // distance past the start of the second side.
        point_along(ctx, i1, l1 - par->corner_offset, &p, &dir);
        d = chop_line_from_point(ctx, reach, region, i1, p, dir);
        if (d && reach >= 100.0f && chop_ends_on_grid(d, outline))
            itemlist_free(&d);
    }
    if (w) {
        zcoord_tag p{}, dir{};
        point_along(ctx, second, par->corner_offset, &p, &dir);
        e = chop_line_from_point(ctx, reach, region, second, p, dir);
        if (e && reach >= 100.0f && chop_ends_on_grid(e, outline))
            itemlist_free(&e);
    }
    bool take_d = d != nullptr;
    if (d && e) {
        const bool id = line14 && chop_in_thin_region(ctx, d);
        const bool ie = line14 && chop_in_thin_region(ctx, e);
        // When just one of the two lies in a thin region the other one wins, however long it is.
        if (id != ie) {
            *flag = true;
            take_d = !id;
        } else {
            const float diff = itemlist_length(e) - itemlist_length(d);
            take_d = diff > 0.0f;
            const float ms = std::min(par->step_x, par->step_y);
            // The shorter line wins unless the lengths are close. With steps of 20 and lengths 50
            // and 58, a line that alone reaches the sheet edge wins even if it is the longer one.
            // If both or neither reach it, 8 is above 0.3 * 20 = 6 and the 50 stays chosen; a
            // difference of 5 would go to the line with fewer items.
            if (std::fabs(diff) <= ms) {
                const bool ed = reaches_edge(ctx, d), ee = reaches_edge(ctx, e);
                if (ed != ee) {
                    take_d = ed;
                } else if (std::fabs(diff) <= 0.3f * ms) {
                    const int nd = itemlist_count(d), ne = itemlist_count(e);
                    const float ls = item_length(second);
                    if (nd != ne)
                        take_d = nd < ne;
                    else if (std::fabs(ls - l1) >= TOL)
                        take_d = ls < l1;
                }
            }
        }
    }
    if (take_d) {
        itemlist_free(&e);
        // The item the start clears: I2, or I3 past a short I2; a small arc
        // right after the corner earns nothing in either case.
        *bonus = s2 ? 0.0f : item_length(second);
        return d;
    }
    itemlist_free(&d);
    if (e)
        *bonus = s1 ? 0.0f : l1;
    return e;
}

namespace {

bool is_seam(const zitem* it) { return it->type == TYPE_SEAM || it->type == TYPE_SEAM_TRIED; }

// The seam running from a to b (of type 99, or 98 too when tried_too): the
// last one of the first region other than skip that holds one; its region
// goes to in.
zitem* seam_twin(zwasteregion* list, const zwasteregion* skip, bool tried_too, const zcoord_tag& a,
                 const zcoord_tag& b, zwasteregion** in)
{
    // The search stops at the first region that holds a match. The end points must agree in order,
    // so callers pass the end of their seam first: the twin runs the opposite way.
    for (zwasteregion* r = list; r; r = r->next) {
        if (r == skip)
            continue;
        zitem* p = nullptr;
        for (zitem* it = r->outline; it; it = it->link) {
            if (it->type != TYPE_SEAM && !(tried_too && it->type == TYPE_SEAM_TRIED))
                continue;
            const zcoord_tag ps = item_start_point_val(it), pe = item_end_point_val(it);
            if (point_same(&ps, &a) && point_same(&pe, &b))
                p = it;
        }
        if (p) {
            *in = r;
            return p;
        }
    }
    return nullptr;
}

// Joins r into s across the seam q of s and its twin p of r; the seams go.
void regions_join_at(zwasteregion* s, zitem* q, zwasteregion* r, zitem* p, zwasteregion** regions)
{
    // Both outlines start after their seam; the seams go.
    chain_rotate_to_item(q, &s->outline);
    itemlist_unlink(q, &s->outline);
    item_free(&q);
    chain_rotate_to_item(p, &r->outline);
    itemlist_unlink(p, &r->outline);
    item_free(&p);
    // s now runs from the seam's end round to its start, r from the seam's
    // start round to its end: joined they close.
    zitem* tail = r->outline;
    // The items now belong to s, so r must let go of them before it is freed.
    r->outline = nullptr;
    itemlist_concat(tail, &s->outline);
    s->box = chain_box(s->outline);
    wasteregion_unlink(r, regions);
    wasteregion_free(&r);
}

}  // namespace

// Joins regions that share a seam. The first loop pairs untried seams and marks those without a
// twin as tried; the second also accepts tried ones. Both search from the head of the list again
// after a join, because the join frees a region and both seam items.
void regions_join_seams(int pass, zwasteregion** regions)
{
    for (int guard = 0; guard < PASS_LIMIT; ++guard) {
        zwasteregion* s = nullptr;
        zitem* q = nullptr;
        for (zwasteregion* r = *regions; r && !s; r = r->next)
            for (zitem* it = r->outline; it; it = it->link)
                if (it->type == TYPE_SEAM) {
                    // The inner loop runs on, so q ends up as the last untried seam of the first
                    // region that has one.
                    s = r;
                    q = it;
                }
        if (!s)
            break;
        zwasteregion* found = nullptr;
        zitem* p = seam_twin(*regions, s, false, item_end_point_val(q), item_start_point_val(q), &found);
        if (!p) {
            q->type = TYPE_SEAM_TRIED;
            continue;
        }
        regions_join_at(s, q, found, p, regions);
    }
    // A seam tried while its twin lay in the same region is joined once a
    // chop has parted the two: a piece bounded by a seam alone would hold
    // the other half of its hole's waste. (Left as a tried seam, as the
    // rule of marking and re-arming seams alone has it, it would stay
    // unjoined from the third pass on and the grid would leave the hole's
    // waste in two pieces that no chop made.)
    for (int guard = 0; guard < PASS_LIMIT; ++guard) {
        zwasteregion* s = nullptr;
        zitem* q = nullptr;
        zwasteregion* found = nullptr;
        zitem* p = nullptr;
        for (zwasteregion* r = *regions; r && !s; r = r->next)
            for (zitem* it = r->outline; it && !s; it = it->link)
                if (is_seam(it)) {
                    p = seam_twin(*regions, r, true, item_end_point_val(it), item_start_point_val(it), &found);
                    if (p) {
                        s = r;
                        q = it;
                    }
                }
        if (!s)
            break;
        regions_join_at(s, q, found, p, regions);
    }
    // After the first two passes the tried seams are armed again for the next call. From the third
    // pass on they stay tried and only the second loop can still join them.
    if (pass < 3)
        for (zwasteregion* r = *regions; r; r = r->next)
            for (zitem* it = r->outline; it; it = it->link)
                if (it->type == TYPE_SEAM_TRIED)
                    it->type = TYPE_SEAM;
}

// Chops the regions until none is open and returns the chop lines as contours, in the order they
// were made. The list is changed on the way: a chopped region keeps one half, the other half
// follows it as a new region, and joined seams can remove regions again.
zcontour* chop_regions(const zchopctx* ctx, zwasteregion** regions)
{
    const zchopparams* par = ctx->params;
    const float unit = ctx->doc ? ctx->doc->unit : 1.0f;
    const float long_x = 2.51f * par->step_x;
    // The longest chop allowed in y: with a step of 100 it is 251, but only 95 when the grid is
    // staggered.
    const float long_y = (par->stagger / unit > TOL ? 0.95f : 2.51f) * par->step_y;
    const float end_penalty = 0.7f * std::min(par->step_x, par->step_y);
    zsize_tag inner{ctx->sheet.xmin + 0.02f - TOL, ctx->sheet.xmax - 0.02f + TOL, ctx->sheet.ymin + 0.02f - TOL,
                     ctx->sheet.ymax - 0.02f + TOL};
    for (zwasteregion* r = *regions; r; r = r->next) {
        // State 0 means open and 1 means finished. A pass either finishes a region or splits it,
        // and both halves of a split are open again.
        r->state = 0;
        r->box = chain_box(r->outline);
    }
    zcontour* out = nullptr;
    int chops = 0;
    // Declared outside the passes, so its value carries over from one candidate to the next, even
    // into the next region.
    bool edge_flag = false;
    for (int pass = 1; pass <= PASS_LIMIT; ++pass) {
        zwasteregion* region = nullptr;
        float size = 0.0f;
        for (zwasteregion* r = *regions; r; r = r->next) {
            const float wh = box_width(r->box) + box_height(r->box);
            if (r->state == 0 && wh > size) {
                size = wh;
                region = r;
            }
        }
        if (!region)
            break;
        zitemtree* tree = nullptr;
        chain_to_temp_tree(region->outline, &tree);
        zitem* best = nullptr;
        float best_score = NO_SCORE;
        int best_b = 0;
        zitem* alt = nullptr;
        float alt_score = NO_SCORE;
        for (zitem* i1 = region->outline; i1; i1 = i1->link) {
            bool flag = false;
            float bonus = 0.0f;
            zitem* d = chop_candidate_at_corner(ctx, CHOP_REACH, region, tree, i1, CHOP_MODE_CHOP, &flag, &bonus);
            if (!d)
                continue;
            // A single straight line that won because its rival lies in a thin region gets the
            // preferred rank 1 and skips the hugging test.
            const int b = (flag && itemlist_count(d) < 2) ? 1 : 0;
            if (b == 0 && chop_candidate_hugs_outline(ctx, region, d)) {
                itemlist_free(&d);
                continue;
            }
            // The bonus only breaks near ties: a cleared side of 100 takes just 1 off the length.
            const float v = itemlist_length(d) - 0.01f * bonus;
            bool better = false;
            float k = v;
            if (b == best_b || edge_flag) {
                zcoord_tag s{}, e{};
                ends_of(d, &s, &e);
                const bool inside = e.x > inner.xmin && e.x < inner.xmax && e.y > inner.ymin && e.y < inner.ymax;
                if (itemlist_count(d) == 1 && !inside) {
                    edge_flag = true;
                } else {
                    // Lines that end inside the sheet or have several items carry a handicap. With
                    // steps of 20 it is 14, so a straight line of 60 to the edge beats an inner
                    // one of 50, which scores 64.
                    k = v + end_penalty;
                    edge_flag = false;
                }
                better = k < best_score;
            } else {
                // Between different ranks the length does not count: rank 1 replaces rank 0 and is
                // not replaced by it.
                better = b == 1 && best_b == 0;
            }
            const zsize_tag db = chain_box(d);
            // During the first five chops the shortest candidate that is wider than high is kept
            // aside, without the handicap. It is a copy because d itself may become the best line
            // or be freed.
            if (chops < EARLY_CHOPS && box_width(db) > box_height(db) && v < alt_score) {
                itemlist_free(&alt);
                alt = itemlist_copy(d);
                alt_score = v;
            }
            if (better) {
                itemlist_free(&best);
                best = d;
                best_score = k;
                best_b = b;
            } else {
                itemlist_free(&d);
            }
        }
        // The tree was built on the outline itself, not on a copy as in chop_in_thin_region, and
        // the outline is still needed for the split below.
        itemtree_free_nodes(&tree);
        msgcode_clear();
        if (best) {
            const zsize_tag db = chain_box(best);
            if (box_width(db) > long_x || box_height(db) > long_y) {
                itemlist_free(&best);
                // A best line that is too long is dropped. Only an early chop in a region that
                // exceeds the limits both ways may fall back on the line kept aside, which is not
                // checked for length again; otherwise the region is finished.
                if (chops < EARLY_CHOPS && box_width(region->box) > long_x && box_height(region->box) > long_y) {
                    best = alt;
                    alt = nullptr;
                }
            }
        }
        itemlist_free(&alt);
        if (!best) {
            region->state = 1;
            continue;
        }
        zcoord_tag s{}, e{};
        ends_of(best, &s, &e);
        zitem* h = nullptr;
        zitem* j = nullptr;
        outline_split_at(region->outline, &s, &e, &h, &j);
        const float w = box_width(region->box), hgt = box_height(region->box);
        bool reject = h == nullptr || j == nullptr;
        if (!reject) {
            // The first half runs from s to e and needs the line backwards to close; the second
            // runs from e to s and takes it as it is.
            h = close_with(h, best, true);
            j = close_with(j, best, false);
            const zsize_tag hb = chain_box(h), jb = chain_box(j);
            // No chop is made in a region that is already thin, or when a region at most one step
            // wide would keep its full height in one half. With a step of 20, a region 18 wide and
            // 60 high must be cut in height. A rejection finishes the region without trying the
            // next best line.
            reject = (w < par->thin_length && hgt < par->thin_width) ||
                     (w < par->thin_width && hgt < par->thin_length) ||
                     (w <= par->step_x + TOL && (box_height(hb) >= hgt - TOL || box_height(jb) >= hgt - TOL)) ||
                     (hgt <= par->step_y + TOL && (box_width(hb) >= w - TOL || box_width(jb) >= w - TOL));
        }
        if (reject) {
            itemlist_free(&h);
            itemlist_free(&j);
            itemlist_free(&best);
            region->state = 1;
            continue;
        }
        itemlist_free(&region->outline);
        itemtree_free(&region->tree);
        region->outline = h;
        region->box = chain_box(h);
        region->state = 0;
        link_after(region, region_with(j));
        // The line is moved out to the frame only now, after both halves were closed with copies
        // of it, so the regions stay within the sheet while the chop runs past its edge.
        chop_line_snap(ctx, best);
        zcontour* c = contour_new();
        c->items = best;
        c->box = chain_box(best);
        contourlist_append(c, &out);
        ++chops;
        // The join may free regions, this one included, so region must not be used after it; the
        // next pass picks from the list anew.
        regions_join_seams(pass, regions);
    }
    return out;
}

// The largest distance from the item's middle to the start or middle of an item of the chain. In a
// closed chain each end is the start of the next item, so the ends are covered too.
float item_spread_from_middle(const zitem* item, const zitem* chain)
{
    zcoord_tag m{};
    item_mid_point(item, &m);
    float best = 0.0f;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag s{}, mid{};
        item_start_point(it, &s);
        item_mid_point(it, &mid);
        best = std::max({best, point_dist(m.x, m.y, s.x, s.y), point_dist(m.x, m.y, mid.x, mid.y)});
    }
    return best;
}

zwasteregion* thin_regions_find(zdoc_tag* doc, zchopparams* params)
{
    const float a = params->thin_width > TOL ? params->thin_width + TOL : 19.055f;
    // A thin region must fit into a box of this size. With steps of 20 and 30 and a thin length of
    // 40 the limit is 50.
    const float b = std::max(params->thin_length, params->step_x + params->step_y);
    zwasteregion* list = region_build(doc, WASTE_BUILD_CHOP, a, 0);
    msgcode_clear();
    for (zwasteregion* r = list; r;) {
        // Taken before r may be unlinked and freed below.
        zwasteregion* next = r->next;
        r->box = chain_box(r->outline);
        const zitem* thin = nullptr;
        int count = 0;
        for (const zitem* it = r->outline; it; it = it->link)
            if (it->type == TYPE_THIN) {
                thin = it;
                ++count;
            }
        bool keep = box_width(r->box) < b && box_height(r->box) < b && count == 1;
        if (keep) {
            const float len = item_length(thin);
            const float e = item_spread_from_middle(thin, r->outline);
            // The ends of a straight marker line lie half its length from its middle. For a line
            // of 10 some other point must be more than 5.005 away, so a pocket shallower than that
            // is not kept.
            keep = len < 1.2f * a && e > 0.5f * len + TOL && e < b - TOL;
        }
        if (keep) {
            itemtree_free(&r->tree);
            chain_to_temp_tree(itemlist_copy(r->outline), &r->tree);
        } else {
            wasteregion_unlink(r, &list);
            wasteregion_free(&r);
        }
        r = next;
    }
    // The parameters own the new list and the former one is freed. The returned pointer is the
    // same list, so the caller must not free it separately.
    wasteregion_list_free(&params->thin);
    params->thin = list;
    return list;
}
