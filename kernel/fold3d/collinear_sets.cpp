// Collinear fold sets of a folded design. Sets are labelled pairwise (11,
// 12, ... while searching), labels of sets that turn out to touch are merged,
// and each set's main fold gets one merged line from copies of the members'
// lines turned along the set's direction, gaps bridged by line-type-0 items.

#include "kernel/fold3d/collinear_sets.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

bool has_face(const zfold* f, const zface* face)
{
    // A null face belongs to no fold; without this test two folds that each lack a face would seem
    // to share one.
    return face && (f->face1 == face || f->face2 == face);
}

// The item's mid point: the middle of a line or arc, t = 0.5 of a bezier.
zcoord_tag item_mid(const zitem* it)
{
    zcoord_tag m;
    item_mid_point(it, &m);
    return m;
}

zcoord_tag chain_start(const zitem* c)
{
    return item_start_point_val(c);
}

zcoord_tag chain_end(const zitem* c)
{
    while (c->link) c = c->link;
    return item_end_point_val(c);
}

// Unit tangents at a chain's start and end (of a bezier too: the angle forms
// answer 0 for one).
zcoord_tag start_tangent(const zitem* c)
{
    zcoord_tag t;
    item_dir_at_param(c, 0.0f, &t);
    return t;
}

zcoord_tag end_tangent(const zitem* c)
{
    while (c->link) c = c->link;
    zcoord_tag t;
    item_dir_at_param(c, 1.0f, &t);
    return t;
}

void line_seg(zcoord_tag a, zcoord_tag b, zgeomline_tag* out)
{
    *out = zgeomline_tag{};
    out->start = a;
    out->end = b;
    // A negative radius marks the segment as straight; arcs carry a positive one.
    out->radius = -1.0f;
    out->length = point_distance(a, b);
}

// The arc from a through m to b (a line when the three are on one line).
void arc_through(zcoord_tag a, zcoord_tag m, zcoord_tag b, zgeomline_tag* out)
{
    // This is twice the signed area term of the triangle a, m, b, and the divisor for the centre
    // of the circle through them. Near 0 the points lie on one line and the circle has no finite
    // centre.
    const double d = 2.0 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
    if (std::fabs(d) < 1e-9) {
        line_seg(a, b, out);
        return;
    }
    const double a2 = a.x * a.x + a.y * a.y, m2 = m.x * m.x + m.y * m.y, b2 = b.x * b.x + b.y * b.y;
    const zcoord_tag c{static_cast<float>((a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d),
                       static_cast<float>((a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d)};
    const double r = std::hypot(a.x - c.x, a.y - c.y);
    const double sa = std::atan2(a.y - c.y, a.x - c.x), sb = std::atan2(b.y - c.y, b.x - c.x);
    // Counter-clockwise (positive sweep) when m lies right of a to b: the
    // arc then runs round the centre on m's side the short way through m.
    const bool ccw = (b.x - a.x) * (m.y - a.y) - (b.y - a.y) * (m.x - a.x) < 0;
    // The difference of two atan2 angles may have the wrong sign for the chosen turning, and one
    // full turn corrects it. From 170 to -170 degrees the difference is -340; counter-clockwise it
    // becomes +20.
    double sweep = sb - sa;
    if (ccw && sweep < 0) sweep += 2 * geom_pi_d;
    if (!ccw && sweep > 0) sweep -= 2 * geom_pi_d;
    *out = zgeomline_tag{};
    out->start = a;
    out->end = b;
    out->centre = c;
    out->radius = static_cast<float>(r);
    out->sweep = static_cast<float>(sweep);
    out->length = static_cast<float>(std::fabs(sweep) * r);
}

zitem* line_item_of(const zgeomline_tag& seg, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = type;
    item_as_line(it)->seg = seg;
    return it;
}

// The part of the chain before (second false) or after the point on it.
zitem* chain_part(const zitem* chain, zcoord_tag p, bool after)
{
    float fraction = 0.0f;
    zcoord_tag foot;
    // The split is made at the point's foot on the chain, so p need not lie on it exactly. The
    // half not asked for is freed, the other belongs to the caller, and the chain passed in
    // remains the caller's to free.
    const zitem* it = itemlist_nearest_item(chain, &p, &fraction, &foot);
    if (!it) return nullptr;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(chain, &foot, it, fraction, &first, &second);
    if (after) {
        itemlist_free(&first);
        return second;
    }
    itemlist_free(&second);
    return first;
}

zitem* chain_join(zitem* a, zitem* b)
{
    // An empty first part is allowed, as happens when a cut leaves nothing before the joint.
    if (!a) return b;
    itemlist_concat(b, &a);
    return a;
}

void folds_relink_work(zfolddesign* design)
{
    // Removing folds leaves the work list and the counts out of step with the fold list, so the
    // functions below that remove folds finish with this.
    folddesign_worklist_reset(design);
    folddesign_counts_update(design);
}

float items_length(const zfold* f)
{
    return itemlist_length(f->line_item);
}

}  // namespace

int chains_bridge(const zitem* first, const zitem* second, zgeomline_tag* out)
{
    const zcoord_tag q = chain_end(first), r = chain_start(second);
    // The tangents follow the chains' own directions, so both chains must already run the same
    // way, from first to second.
    const zcoord_tag t1 = end_tangent(first), t2 = start_tangent(second);
    const float d = point_distance(q, r);
    if (d < 0.1f) {
        line_seg(q, r, out);
        // Across a gap this small the direction from q to r is unreliable, so only the two
        // tangents are compared: they must agree to within about 18 degrees.
        return t1.x * t2.x + t1.y * t2.y > 0.95f ? 1 : 0;
    }
    const zcoord_tag p{(r.x - q.x) / d, (r.y - q.y) / d};
    // a1 is the angle from the gap's direction to the leaving tangent, a2 from the arriving
    // tangent to the gap's direction. On one circular arc the two are equal, sign included, while
    // an S-shaped passage gives them opposite signs.
    const float a1 = std::atan2(p.x * t1.y - p.y * t1.x, p.x * t1.x + p.y * t1.y);
    const float a2 = std::atan2(t2.x * p.y - t2.y * p.x, t2.x * p.x + t2.y * p.y);
    // Each tangent may stray 20 degrees from the gap's direction, and the two angles may differ by
    // about 8 degrees, so only nearly circular passages count as smooth.
    if (std::fabs(a1) < 0.3490658f && std::fabs(a2) < 0.3490658f && std::fabs(a1 - a2) < 0.14f) {
        const float h = d / 2.0f;
        // A quarter of the sum is half the mean angle, and half the gap times its tangent is the
        // height of the arc over its chord. A gap of 20 with both angles 0.2 gives w = 0.1 and a
        // height of about 1.0.
        const float w = (a1 + a2) / 4.0f;
        const float off = h * std::tan(w);
        const zcoord_tag apex{q.x + h * p.x - off * p.y, q.y + h * p.y + off * p.x};
        arc_through(q, apex, r, out);
        // An arc this flat is replaced by its chord, which avoids huge radii. The passage still
        // counts as smooth.
        if (std::fabs(off) < 0.015f || std::fabs(off) < 0.005f * out->length) line_seg(q, r, out);
        return 1;
    }
    // The straight segment is filled in although the answer is 0, because process_set uses the
    // bridge without looking at the result.
    line_seg(q, r, out);
    return 0;
}

void folddesign_drop_empty_folds(zfolddesign* design)
{
    for (zfold* f = design->folds; f;) {
        // The successor is read first, since the fold may be gone after fold_remove.
        zfold* next = f->next;
        if (!f->line_item) fold_remove(f, &design->folds);
        f = next;
    }
    folds_relink_work(design);
}

void folddesign_merge_duplicate_folds(zfolddesign* design)
{
    bool removed = false;
    // The search starts again from the head after each removal, as q or s may be the fold just
    // removed.
    for (bool again = true; again;) {
        again = false;
        for (zfold* q = design->folds; q && !again; q = q->next)
            for (zfold* s = q->next; s && !again; s = s->next) {
                auto same = [](zcoord_tag a, zcoord_tag b) {
                    return std::fabs(a.x - b.x) <= 0.005f && std::fabs(a.y - b.y) <= 0.005f;
                };
                // Ends are compared in their stored order, so two equal folds running opposite
                // ways do not match here.
                bool dup = same(q->end1, s->end1) && same(q->end2, s->end2) && same(q->mid, s->mid);
                // When either fold has hinge_state 1 a looser test applies: the same two faces in
                // either order, and the mid point of one within 0.02 of the other's line. This
                // also catches reversed folds and folds of different length.
                if (!dup && (q->hinge_state == 1 || s->hinge_state == 1)) {
                    const bool pair = (q->face1 == s->face1 && q->face2 == s->face2) ||
                                      (q->face1 == s->face2 && q->face2 == s->face1);
                    dup = pair && (itemlist_min_dist(&q->mid, s->line_item) <= 0.02f ||
                                   itemlist_min_dist(&s->mid, q->line_item) <= 0.02f);
                }
                if (!dup) continue;
                // The fold with the higher hinge_state goes; on a tie it is the later one in the
                // list.
                zfold* victim = q->hinge_state > s->hinge_state ? q : s;
                // A duplicate with a preset is not removed, and it ends the whole search. Removals
                // made before it still need the work list and counts brought up to date.
                if (std::fabs(victim->preset) > 1e-5f) {
                    if (removed) folds_relink_work(design);
                    return;
                }
                fold_remove(victim, &design->folds);
                removed = again = true;
            }
    }
    if (removed) folds_relink_work(design);
}

void folddesign_mark_close_folds(zfolddesign* design)
{
    // With a caliper of 3 the limit is 8.5. The shorter fold of a close pair gets -1, which keeps
    // it out of the labelling in folddesign_collinear_sets; that function turns the mark back into
    // 0 afterwards.
    const float limit = 2.0f * design->caliper + 2.5f;
    for (zfold* p = design->folds; p; p = p->next)
        for (zfold* r = p->next; r; r = r->next) {
            const bool p_shorter = point_distance(p->end1, p->end2) <= point_distance(r->end1, r->end2);
            zfold* s = p_shorter ? p : r;
            const zfold* l = p_shorter ? r : p;
            if (itemlist_min_dist(&s->mid, l->line_item) <= limit) s->fold_kind = -1;
        }
}

bool folds_same_line(zfolddesign* design, zfold* a, zfold* b)
{
    // The folds must share a face. When they share both, the first face of a is taken as the
    // common one, and ao and bo are then equal, so the outline test below is skipped.
    zface* common = has_face(b, a->face1) ? a->face1 : (has_face(b, a->face2) ? a->face2 : nullptr);
    if (!common || !a->line_item || !b->line_item) return false;
    zface* ao = a->face1 == common ? a->face2 : a->face1;
    zface* bo = b->face1 == common ? b->face2 : b->face1;
    if (ao != bo) {
        // Folds against two different faces must both lie on the common
        // face's outline: each mid point strictly nearer to the outline than
        // to the outline offset by the caliper. The offset is a true offset
        // of the outline: the clean outline of face_outline_build keeps the
        // outline where it is (the caliper only sizes the notches it
        // removes), so a mid point on the outline would be as near to the
        // one as to the other and no set could ever join two flaps.
        zitem* offset = chain_offset(design->caliper, 0, true, common->outline);
        if (offset) {
            bool on = true;
            for (const zfold* f : {a, b})
                if (!(itemlist_min_dist(&f->mid, common->outline) < itemlist_min_dist(&f->mid, offset))) on = false;
            itemlist_free(&offset);
            if (!on) return false;
        }
    }
    // The line between the mid points must lie within about 26 degrees of both fold directions,
    // and the directions within about 49 degrees of each other, whichever way the folds run. Mid
    // points closer than 0.1 give no reliable line, so the test is left out for them.
    const float d = point_distance(a->mid, b->mid);
    const zcoord_tag u = vec_unit({b->mid.x - a->mid.x, b->mid.y - a->mid.y});
    const float ua = u.x * a->dir.x + u.y * a->dir.y, ub = u.x * b->dir.x + u.y * b->dir.y;
    if (d >= 0.1f) {
        if (!(std::fabs(ua) > 0.9f && std::fabs(ub) > 0.9f)) return false;
        if (!(std::fabs(a->dir.x * b->dir.x + a->dir.y * b->dir.y) > 0.65f)) return false;
    }
    // A set needs at least one fold with edge_kind 2 on the common face, though not necessarily a
    // or b. process_set gives that same value to a main fold whose merged line is longer than its
    // chord.
    bool curved = false;
    for (zfold* f = design->folds; f && !curved; f = f->next)
        if (f->edge_kind == 2 && has_face(f, common)) curved = true;
    if (!curved) return false;
    const bool a_shorter = items_length(a) <= items_length(b);
    const zitem* shorter = a_shorter ? a->line_item : b->line_item;
    const zitem* longer = a_shorter ? b->line_item : a->line_item;
    // Overlap means that the mid point of every item of the shorter fold lies within 0.1 of the
    // longer one. Such a pair needs no bridge.
    bool overlap = true;
    for (const zitem* it = shorter; it && overlap; it = it->link) {
        const zcoord_tag m = item_mid(it);
        if (!(itemlist_min_dist(&m, longer) <= 0.1f)) overlap = false;
    }
    bool bridged = false;
    zgeomline_tag bridge{};
    if (!overlap) {
        // Copies are used because chain_reverse changes its chain. Both are turned to run from a
        // towards b, as chains_bridge expects, and the folds keep their own lines.
        zitem* ca = itemlist_copy(a->line_item);
        zitem* cb = itemlist_copy(b->line_item);
        if (ua < 0) chain_reverse(&ca);
        if (ub < 0) chain_reverse(&cb);
        const int smooth = chains_bridge(ca, cb, &bridge);
        itemlist_free(&ca);
        itemlist_free(&cb);
        if (!smooth) return false;
        bridged = true;
    }
    for (const zfold* f : {a, b}) {
        const float len = items_length(f);
        // Points 1.5 inside both ends of each fold must lie on the common outline. Measuring a
        // little inside avoids the corners, where a neighbouring item could be nearer.
        for (float at : {1.5f, len - 1.5f}) {
            zcoord_tag p;
            chain_point_at(f->line_item, at, &p);
            if (!(itemlist_min_dist(&p, common->outline) <= 0.1f)) return false;
        }
    }
    if (bridged) {
        zcoord_tag m;
        seg_point_at(&bridge, bridge.length / 2.0f, &m);
        zcoord_tag foot;
        float along = 0.0f;
        // The bridge may leave the outline, for instance across a slot, but not where the nearest
        // outline item is itself a fold: there its middle must lie within 0.1 of the outline.
        const zitem* near = chain_nearest_point(common->outline, &m, &foot, &along);
        if (near && ruletype_is_fold(near->type) && !(itemlist_min_dist(&m, common->outline) <= 0.1f)) return false;
    }
    zcoord_tag ls, le;
    chain_end_points(longer, &ls, &le);
    // A longer fold no longer than its chord plus 0.005 is straight. If the shorter one runs
    // within 0.5 of it, the two lie over each other and do not continue one another. Overlapping
    // folds therefore pass only when the longer one is curved.
    if (itemlist_length(longer) < point_distance(ls, le) + 0.005f) {
        bool all_near = true;
        for (const zitem* it = shorter; it && all_near; it = it->link) {
            const zcoord_tag m = item_mid(it);
            if (!(itemlist_min_dist(&m, longer) <= 0.5f)) all_near = false;
        }
        if (all_near) return false;
    }
    return true;
}

namespace {

// One fold of a set placed on the direction r: s and e are its smallest and largest end position,
// measured from the main fold's mid point, and against tells that end1 lies beyond end2, so a copy
// must be reversed to run along r.
struct member {
    zfold* fold;
    float s;   // span along r
    float e;
    bool against;
};

// A copy of the member's items turned along r.
zitem* member_copy(const member& m)
{
    zitem* c = itemlist_copy(m.fold->line_item);
    if (m.against) chain_reverse(&c);
    return c;
}

// Turns one labelled set, which must not be empty, into a main fold (fold_kind 1) with a merged
// line and further members (fold_kind 2). The merged line starts as the main fold's copy; members
// inside its span are spliced in first, then it grows forwards and backwards.
void process_set(std::vector<zfold*>& folds)
{
    zfold* main = folds[0];
    for (zfold* f : folds)
        if (items_length(f) > items_length(main)) main = f;
    for (zfold* f : folds) {
        f->fold_kind = 2;
        // Saved before the merged line is built, because the main fold's edge_kind may be
        // overwritten at the end.
        f->edge_kind_saved = f->edge_kind;
    }
    int on1 = 0, on2 = 0;
    for (zfold* f : folds) {
        if (has_face(f, main->face1)) on1++;
        if (has_face(f, main->face2)) on2++;
    }
    // The common face is the main fold's face that more members touch, the second one on a tie.
    // The main fold counts for its own faces, so the result is null only when it has neither.
    zface* common = on2 >= on1 ? main->face2 : main->face1;
    main->fold_kind = 1;
    if (!common) return;
    // The set's direction: the common face's outline at the main fold.
    zcoord_tag r = main->dir;
    {
        float best = 1e10f;
        for (const zitem* it = common->outline; it; it = it->link) {
            // Lines, arcs and beziers of the outline (a bezier edge too).
            if (it->type == 0 || (it->kind != TLINE && it->kind != TBEZIER)) continue;
            const float dd = item_abs_dist(&main->mid, it);
            if (dd < best) {
                best = dd;
                zcoord_tag foot;
                float along = 0.0f, gap = 0.0f, t_at = 0.0f;
                if (it->kind == TBEZIER)
                    bezier_nearest_point(&main->mid, 0.001f, static_cast<const zbezier*>(it), &t_at, &foot);
                else {
                    item_nearest_point(&main->mid, it, &foot, &along, &gap);
                    // For lines and arcs the parameter is the share of the length covered; an item
                    // of no length takes its start.
                    t_at = item_length(it) > 0 ? along / item_length(it) : 0.0f;
                }
                zcoord_tag t;
                item_dir_at_param(it, t_at, &t);
                r = vec_unit(t);
            }
        }
    }
    auto pos = [&](zcoord_tag p) { return (p.x - main->mid.x) * r.x + (p.y - main->mid.y) * r.y; };
    float total = 0.0f;
    for (zfold* f : folds) total += items_length(f);
    // Folds that make up more than half of the outline are no set: with an outline of 400, a total
    // of 210 resets the members to 0, and no line is merged.
    if (total > itemlist_length(common->outline) / 2.0f) {
        for (zfold* f : folds) f->fold_kind = 0;
        return;
    }
    std::vector<member> ms;
    for (zfold* f : folds) {
        const float p1 = pos(f->end1), p2 = pos(f->end2);
        ms.push_back({f, std::fmin(p1, p2), std::fmax(p1, p2), p1 > p2});
    }
    // Sorts the members by the position of their mid points along r.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < ms.size(); i++) {
            const float a = pos(ms[i].fold->mid), b = pos(ms[i + 1].fold->mid);
            if (a > b) {
                std::swap(ms[i], ms[i + 1]);
                swapped = true;
            }
        }
    }
    for (member& m : ms) {
        m.fold->common_face = common;
        m.fold->other_face = m.fold->face1 == common ? m.fold->face2 : m.fold->face1;
        // The face across each fold is marked too: 1 beyond the main fold, 2 beyond the others.
        if (m.fold->other_face) m.fold->other_face->kind = m.fold == main ? 1 : 2;
    }
    // The pointer into ms holds because the vector is neither resized nor sorted from here on.
    const member* mm = nullptr;
    for (const member& m : ms)
        if (m.fold == main) mm = &m;
    zitem* merged = member_copy(*mm);
    float s = mm->s, e = mm->e;
    std::vector<bool> used(ms.size(), false);
    for (size_t i = 0; i < ms.size(); i++) {
        const member& m = ms[i];
        if (m.fold == main) {
            used[i] = true;
            continue;
        }
        // Members within the main fold's span replace the stretch they cover. The span does not
        // change, so s and e stay as they are.
        if (!(m.s > s - 0.005f && m.e < e + 0.005f)) continue;
        used[i] = true;
        zitem* copy = member_copy(m);
        const zcoord_tag cs = chain_start(copy), ce = chain_end(copy);
        // Both parts must be taken from the old merged line before it is freed. The copy then goes
        // between them.
        zitem* before = chain_part(merged, cs, false);
        zitem* after = chain_part(merged, ce, true);
        itemlist_free(&merged);
        merged = chain_join(chain_join(before, copy), after);
    }
    for (;;) {   // forwards
        int pick = -1;
        // Of the members reaching beyond the end, the one starting first comes next, so that no
        // nearer member is jumped over. Marking it used makes the loop end even when it adds
        // nothing.
        for (size_t i = 0; i < ms.size(); i++)
            if (!used[i] && ms[i].e > e + 0.005f && (pick < 0 || ms[i].s < ms[pick].s)) pick = static_cast<int>(i);
        if (pick < 0) break;
        used[pick] = true;
        zitem* copy = member_copy(ms[pick]);
        const zcoord_tag end = chain_end(merged);
        // An overlapping member gives only the part after the present end; otherwise the line
        // would run back over itself.
        if (ms[pick].s < e - 0.005f) {
            zitem* part = chain_part(copy, end, true);
            itemlist_free(&copy);
            copy = part;
        } else if (ms[pick].s > e + 0.005f) {
            zgeomline_tag seg;
            // The bridge is used whether or not it is smooth. Its line type 0 sets it apart from
            // the items of real folds.
            chains_bridge(merged, copy, &seg);
            copy = chain_join(line_item_of(seg, 0), copy);
        }
        if (!copy) continue;
        merged = chain_join(merged, copy);
        // The end is measured on the joined chain, not taken from the member's span, since cutting
        // may have moved it.
        e = pos(chain_end(merged));
    }
    for (;;) {   // backwards
        int pick = -1;
        // The mirror of the forward search: among the members reaching before the start, the one
        // ending last comes next.
        for (size_t i = 0; i < ms.size(); i++)
            if (!used[i] && ms[i].s < s - 0.005f && (pick < 0 || ms[i].e > ms[pick].e)) pick = static_cast<int>(i);
        if (pick < 0) break;
        used[pick] = true;
        zitem* copy = member_copy(ms[pick]);
        const zcoord_tag start = chain_start(merged);
        if (ms[pick].e > s + 0.005f) {
            zitem* part = chain_part(copy, start, false);
            itemlist_free(&copy);
            copy = part;
        } else {
            const zcoord_tag ce = chain_end(copy);
            // Here the gap is judged by the actual end points, so a sideways step is bridged too,
            // even when the positions along r agree.
            if (std::fabs(ce.x - start.x) > 0.005f || std::fabs(ce.y - start.y) > 0.005f) {
                zgeomline_tag seg;
                chains_bridge(copy, merged, &seg);
                itemlist_append(&copy, line_item_of(seg, 0));
            }
        }
        if (!copy) continue;
        merged = chain_join(copy, merged);
        s = pos(chain_start(merged));
    }
    // The previous merged line is freed before the new one takes its place; the main fold owns it
    // from here.
    itemlist_free(&main->merged_line);
    main->merged_line = merged;
    zcoord_tag ms0, me0;
    chain_end_points(merged, &ms0, &me0);
    // A merged line longer than its chord is curved or has corners. The allowance is relative and
    // absolute: a chord of 100 needs a length above 100.02.
    if (itemlist_length(merged) > point_distance(ms0, me0) * 1.0001f + 0.01f) main->edge_kind = 2;
}

}  // namespace

void folddesign_collinear_sets(zfolddesign* design)
{
    int nfaces = 0;
    // With fewer than two faces the design is left untouched, including any fold_kind values from
    // before.
    for (zface* f = design->faces; f; f = f->next) nfaces++;
    if (nfaces < 2) return;
    for (zfold* f = design->folds; f; f = f->next) f->fold_kind = 0;
    // The order matters: the later steps measure distances to line_item, so folds without one go
    // first, and duplicates go before the closeness marks, which would otherwise hit a fold for
    // lying near its own double.
    folddesign_drop_empty_folds(design);
    folddesign_merge_duplicate_folds(design);
    folddesign_mark_close_folds(design);
    int nsets = 0;
    for (zfold* p = design->folds; p; p = p->next)
        for (zfold* d = p->next; d; d = d->next) {
            if (p->fold_kind < 0 || d->fold_kind < 0 || !folds_same_line(design, p, d)) continue;
            // An unlabelled p takes over the label of d, or opens a new set from 11 upwards. d
            // then always gets p's label, even if it had another; what is left of its former set
            // is joined by the next pass where the folds touch.
            if (p->fold_kind < 11) {
                if (d->fold_kind >= 11) {
                    p->fold_kind = d->fold_kind;
                } else {
                    nsets++;
                    p->fold_kind = static_cast<int16_t>(10 + nsets);
                }
            }
            d->fold_kind = p->fold_kind;
        }
    if (nsets >= 2) {
        for (zfold* c = design->folds; c; c = c->next)
            for (zfold* d = c->next; d; d = d->next) {
                if (c->fold_kind < 11 || d->fold_kind < 11 || c->fold_kind == d->fold_kind) continue;
                if (!folds_same_line(design, c, d)) continue;
                const int16_t hi = c->fold_kind > d->fold_kind ? c->fold_kind : d->fold_kind;
                const int16_t lo = c->fold_kind > d->fold_kind ? d->fold_kind : c->fold_kind;
                // The higher label is merged into the lower, and labels above it move down by one,
                // so they stay without gaps. When 11 and 12 meet, 12 becomes 11 and 13 becomes 12,
                // and nsets drops from 3 to 2.
                for (zfold* f = design->folds; f; f = f->next) {
                    if (f->fold_kind == hi)
                        f->fold_kind = lo;
                    else if (f->fold_kind > hi)
                        f->fold_kind--;
                }
                nsets--;
            }
    }
    for (zfold* f = design->folds; f; f = f->next)
        if (f->fold_kind == -1) f->fold_kind = 0;
    if (nsets == 0) return;
    if (nsets > collinear_max_sets) {
        for (zfold* f = design->folds; f; f = f->next) f->fold_kind = 0;
        return;
    }
    // Two folds are doubled when each end of one lies within 1.5 of an end of the other. A single
    // such pair anywhere in the design stops every set from being processed.
    bool doubled = false;
    for (zfold* p = design->folds; p && !doubled; p = p->next)
        for (zfold* q = p->next; q && !doubled; q = q->next) {
            const bool e1 = point_distance(q->end1, p->end1) <= 1.5f || point_distance(q->end1, p->end2) <= 1.5f;
            const bool e2 = point_distance(q->end2, p->end1) <= 1.5f || point_distance(q->end2, p->end2) <= 1.5f;
            doubled = e1 && e2;
        }
    if (!doubled) {
        for (int label = 11; label < 11 + nsets; label++) {
            std::vector<zfold*> folds;
            for (zfold* f = design->folds; f; f = f->next)
                if (f->fold_kind == label) folds.push_back(f);
            // A label can be left without folds when its members were relabelled during the
            // search.
            if (folds.empty()) continue;
            if (static_cast<int>(folds.size()) > collinear_max_members) {
                for (zfold* f : folds) f->fold_kind = 0;   // a set of more than 40 folds is dissolved
                continue;
            }
            process_set(folds);
        }
    }
    // Labels of sets that were not processed are cleared. The results 1 and 2 of process_set lie
    // below the limit and stay, which is why labels start at 11.
    for (zfold* f = design->folds; f; f = f->next)
        if (f->fold_kind > 9) f->fold_kind = 0;
}
