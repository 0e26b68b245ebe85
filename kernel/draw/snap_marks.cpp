// Snap marks and pointer tracking: the marks the snap engine leaves on the
// current view (alignment lines, lines through rested points, tangents,
// normals and carriers), the pointer history that tells a resting pointer
// from a moving one, and the view's acquired arcs whose centres, apexes and
// quadrant points stay available after the pointer left them.

#include "kernel/draw/snap_marks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/contour/congruent.h"
#include "kernel/draw/pick.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "platform/win/mmtime.h"

namespace {

// pointer_lingers looks at the last ten samples, so this must stay at ten or more; with fewer it
// could find no resting pointer at all.
constexpr int HISTORY_MAX = 12;
// The cosine of about 1.15 degrees. It is compared with the absolute dot product of unit
// directions, so opposite directions count as parallel too.
constexpr double PARALLEL_DOT = 0.9998;
// Length of the stored segment only. Comparisons and distances use the infinite carrier of a
// straight mark, so the figure does not limit where it acts.
constexpr float MARK_LENGTH = 100.0f;
// 0.9 pi in full: a rounded figure would put an arc of 162 degrees, whose
// float sweep lies just below 0.9 pi, on the wrong side.
constexpr double APEX_SWEEP_MAX = 0.9 * geom_pi_d;
constexpr int ARCS_KEPT = 8;

// Times are unsigned milliseconds, so a difference of two samples stays right when the clock
// wraps: from 0xFFFFFFF0 to 0x10 gives 32.
struct zpointersample {
    zcoord_tag p;
    uint32_t ms;
};

// Process-wide tracking state (one pointer at a time).
struct ztracking {
    // Generation number given to lasting marks as their id; each snap in anchor mode raises it. It
    // starts at 1 so that the negative ids of temporary marks stay apart.
    int32_t counter = 1;
    // Stays set after anchor mode ends, until the pointer is more than five tolerances from the
    // anchor; meanwhile snap_rested_marks adds nothing.
    bool anchored = false;
    zcoord_tag anchor{};
    // Oldest sample first; the first count entries are valid.
    std::array<zpointersample, HISTORY_MAX> history{};
    int count = 0;
    // Only compared with the current view to notice a change, never read through.
    const zview_tag* view = nullptr;
};
ztracking track;

double dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

// Unit direction from start to end. For a zero length it returns false and leaves both outputs
// unset, so callers must test the result before using them.
bool unit_dir(const zgeomline_tag& g, double* ux, double* uy)
{
    double dx = double(g.end.x) - g.start.x, dy = double(g.end.y) - g.start.y;
    double len = std::hypot(dx, dy);
    if (len <= 0) return false;
    *ux = dx / len;
    *uy = dy / len;
    return true;
}

// Perpendicular distance of p from the infinite line of a straight geometry.
double carrier_dist(const zgeomline_tag& g, zcoord_tag p)
{
    // The cross product with a unit direction is the distance itself: for a line through (0,0)
    // along x and p = (3,4) it gives |3*0 - 4*1| = 4. A zero-length line falls back to the
    // distance from its start.
    double ux, uy;
    if (!unit_dir(g, &ux, &uy)) return dist(p, g.start);
    return std::fabs((double(p.x) - g.start.x) * uy - (double(p.y) - g.start.y) * ux);
}

// A negative radius means straight geometry. A circular mark is measured to its whole circle,
// whatever its sweep: radius 10 with p at 7 from the centre gives 3.
double mark_dist(const zsnapmark* m, zcoord_tag p)
{
    if (m->geom.radius < 0) return carrier_dist(m->geom, p);
    return std::fabs(dist(p, m->geom.centre) - m->geom.radius);
}

// An equal mark of the view: a straight mark whose carrier holds the start of
// the geometry and runs parallel to it, or a circular one of the same circle.
bool mark_exists(const zview_tag* view, const zgeomline_tag& g)
{
    double gx = 0, gy = 0;
    bool straight = g.radius < 0;
    // A line without a direction equals no mark.
    if (straight && !unit_dir(g, &gx, &gy)) return false;
    for (const zsnapmark* m = view->snapmarks; m; m = m->next) {
        if (!m->text) continue;
        if (straight && m->geom.radius < 0) {
            double mx, my;
            if (!unit_dir(m->geom, &mx, &my)) continue;
            // Testing the start alone is enough because the directions are already required to be
            // nearly parallel. The mark's length plays no part.
            if (carrier_dist(m->geom, g.start) < geom_tol && std::fabs(mx * gx + my * gy) > PARALLEL_DOT) return true;
        } else if (!straight && m->geom.radius >= 0) {
            if (std::fabs(double(m->geom.radius) - g.radius) < geom_tol && dist(m->geom.centre, g.centre) < geom_tol)
                return true;
        }
    }
    return false;
}

// A construction line of the design along the geometry within tol.
bool conline_along(const zsnapcands& cands, const zgeomline_tag& g, float tol)
{
    // Searches only the candidates gathered for this pointer position, not the whole design. It
    // uses the caller's tolerance, where mark_exists asks for geom_tol.
    double gx, gy;
    if (g.radius >= 0 || !unit_dir(g, &gx, &gy)) return false;
    for (const zsnapcand& c : cands) {
        if (c.mark || !c.item || c.item->kind != TCONLINE || c.item->mode != 0) continue;
        zgeomline_tag s{};
        seg_from_conline(item_as_conline(c.item), &s);
        double sx, sy;
        if (!unit_dir(s, &sx, &sy)) continue;
        if (std::fabs(sx * gx + sy * gy) > PARALLEL_DOT && carrier_dist(s, g.start) < tol) return true;
    }
    return false;
}

// Expects (ux, uy) to be a unit vector; otherwise the segment is not MARK_LENGTH long.
zgeomline_tag line_from(zcoord_tag p, double ux, double uy)
{
    zgeomline_tag g{};
    zcoord_tag q{float(p.x + MARK_LENGTH * ux), float(p.y + MARK_LENGTH * uy)};
    seg_set_line(&g, &p, &q);
    return g;
}

// Adds a lasting mark, one with a generation id, unless a mark or a nearby construction line
// already shows the same line.
void add_unless_equal(zview_tag* view, const zsnapresult* res, const zsnapcands& cands, const zgeomline_tag& g,
                      zcoord_tag anchor, float tol, const char* text)
{
    if (mark_exists(view, g) || conline_along(cands, g, tol)) return;
    snapmark_add(res, g, anchor, false, text);
}

// n is the snprintf result, the length the full text needs without its terminator, so n equal to
// cap is already too long. The buffer is emptied to keep a cut-off expression from being used, and
// the caller has to deal with the message code.
bool text_fits(char* buf, size_t cap, int n)
{
    if (n < 0 || size_t(n) >= cap) {
        buf[0] = '\0';
        msgcode_set("UITBUF");
        return false;
    }
    return true;
}

// Takes the pointer that leads to the mark, the list head or a next field. Afterwards *link is the
// following mark, so a loop must continue without advancing.
void mark_unlink_free(zview_tag* view, zsnapmark** link)
{
    zsnapmark* m = *link;
    *link = m->next;
    // Cut from the chain before it is freed, so the free sees this mark alone.
    m->next = nullptr;
    snapmark_free(&m);
    (void)view;
}

// Empty until snap_view_extent_set is called; snap_alignment_marks does nothing while it is.
zsize_tag view_box{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};

}  // namespace

// One box serves the whole process, not one per view: alignment marks are searched in whatever box
// was set last.
void snap_view_extent_set(const zsize_tag& box)
{
    view_box = box;
}

// The mask is compared in full, so every bit of SNAP_ALIGN has to be set.
bool snap_alignment_on(const zview_tag* view)
{
    return view && (view->snap.bits & SNAP_ALIGN) == SNAP_ALIGN && view->snap.level >= 1;
}

bool snap_marks_on(const zview_tag* view)
{
    return view && view->snap.level >= 1 && view->snap.mode != SNAP_MODE_NO_MARKS;
}

// ---- Marks

zsnapmark* snapmark_add(const zsnapresult* res, const zgeomline_tag& geom, zcoord_tag anchor, bool alignment,
                        const char* text)
{
    zview_tag* view = current_view_get();
    zsnapmark* m = snapmark_new();
    if (!m || !view) return nullptr;
    // The text makes the mark count: mark_exists, the drop functions and the pointer tests pass
    // over marks without one.
    textblk_new(text, int(std::strlen(text)), &m->text);
    m->geom = geom;
    m->anchor = anchor;
    // Alignment marks come without a result and so get no section or placement here.
    if (res) {
        m->node = res->ref.section;
        m->placed = res->ref.placed_count > 0 ? res->ref.placed[0] : nullptr;
    }
    // The id decides how the mark goes: -1 is removed by snapmarks_drop_temporary, while a
    // generation number lets snapmarks_drop_near_anchor find recent marks.
    m->id = alignment ? -1 : track.counter;
    view->snap.changed = alignment ? SNAP_ALIGN_MARK_ADDED : SNAP_MARK_ADDED;
    return m;
}

void snapmarks_drop_temporary(zview_tag* view, bool keep)
{
    if (!view) return;
    // Walks the links rather than the marks, so the head and later entries are removed the same
    // way.
    for (zsnapmark** link = &view->snapmarks; *link;) {
        zsnapmark* m = *link;
        // Temporary marks have negative ids. With keep set, those with id -2 survive, and the view
        // is still told that an alignment mark was added.
        if (m->text && m->id < 0 && !(keep && m->id == -2)) {
            mark_unlink_free(view, link);
            continue;
        }
        if (keep && m->id == -2) view->snap.changed = SNAP_ALIGN_MARK_ADDED;
        link = &m->next;
    }
}

void snapmarks_drop_near_anchor(float tol)
{
    zview_tag* view = current_view_get();
    if (!view) return;
    bool dropped = false;
    for (zsnapmark** link = &view->snapmarks; *link;) {
        zsnapmark* m = *link;
        // Takes only marks of the current and the previous generation whose own anchor lies near
        // the tracking anchor; their geometry is not looked at. With the counter just raised from
        // 3 to 4, marks with id 3 or 4 may go and id 2 stays.
        if (m->text && m->id >= track.counter - 1 && dist(m->anchor, track.anchor) <= 5.0 * tol) {
            mark_unlink_free(view, link);
            dropped = true;
            continue;
        }
        link = &m->next;
    }
    // Left alone when nothing was removed, so an earlier change report is not overwritten.
    if (dropped) view->snap.changed = SNAP_MARKS_DROPPED;
}

namespace {

// A mark a construction command left with a label stands for the item it
// was made from: a candidate for that item (found by the label's path and
// line) at the distance of the mark's carrier. Marks whose item is gone
// give none.
void labelled_candidate(const zsnapmark* m, zcoord_tag point, float tol, uint32_t options, zsnapcands* out)
{
    const float d = snap_item_distance(m->marker, point);
    // Written as a negation so that a distance that is not a number is rejected as well.
    if (!(d <= tol)) return;
    const int total = textblk_length(m->path);
    if (total <= 0 || total >= ITEMREF_PATH_MAX) return;
    static char path[ITEMREF_PATH_MAX];
    int16_t len = 0;
    textblk_get_max(m->path, path, ITEMREF_PATH_MAX - 1, &len);
    // The lookup may set a message code when the item is gone. The failure paths below restore
    // this one, so a stale label goes unnoticed by the user.
    const zmsgcode kept = zstate->msgcode;
    zsnapcand c{};
    path_line_item_get(path, len, m->line, &c.item, &c.ref);
    if (!msgcode_ok() || !c.item) {
        item_free(&c.item);
        zstate->msgcode = kept;
        return;
    }
    // snap_rested_marks skips labelled candidates when it builds tangents and normals.
    c.labelled = true;
    c.dist = d;
    c.line = c.item->line;
    if (c.item->kind == TLINE) c.item->subtype = (options & SNAPOPT_NO_CONLIKE) ? 0 : 1;
    snap_ref_path(&c.ref, &c.path);
    // Without a path the candidate could not be written as a reference, so it is dropped and its
    // item freed.
    if (c.path.empty()) {
        item_free(&c.item);
        zstate->msgcode = kept;
        return;
    }
    out->push_back(std::move(c));
}

}  // namespace

void snapmarks_as_candidates(zcoord_tag point, float tol, uint32_t options, zsnapcands* out)
{
    const zview_tag* view = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (!view || !doc) return;
    for (zsnapmark* m = view->snapmarks; m; m = m->next) {
        // A mark with a marker and a path stands for its item and not for its own geometry. One
        // with a marker but no path gives no candidate.
        if (m->marker && m->path) {
            labelled_candidate(m, point, tol, options, out);
            continue;
        }
        if (!m->text || m->marker) continue;
        // A mark counts within the tolerance, the tolerance included.
        double d = mark_dist(m, point);
        if (d > tol) continue;
        zsnapcand c{};
        // The mark's geometry is wrapped in a new line item, so it can be handled like a line of
        // the design. The reference is the document root, so the geometry is used without a
        // section placement.
        item_new(&c.item, TLINE);
        item_as_line(c.item)->seg = m->geom;
        c.item->subtype = (options & SNAPOPT_NO_CONLIKE) ? 0 : 1;
        // Points at the view's own mark, so the candidate must not be used once that mark has been
        // dropped.
        c.mark = m;
        c.dist = float(d);
        itemref_init(doc, doc->root, &c.ref);
        out->push_back(std::move(c));
    }
}

// ---- Pointer history

void pointer_history_add_at(zcoord_tag p, uint32_t ms)
{
    const zview_tag* view = current_view_get();
    // Samples from another view or from anchor mode say nothing about resting here. Clearing them
    // means ten new samples are needed before pointer_lingers can return true.
    if (track.view != view || (view && view->snap.mode == SNAP_MODE_ANCHOR)) track.count = 0;
    track.view = view;
    if (track.count == HISTORY_MAX) {
        // Shifts out the oldest sample, which keeps index 0 the oldest and the last index the
        // newest.
        for (int i = 1; i < HISTORY_MAX; ++i) track.history[size_t(i - 1)] = track.history[size_t(i)];
        --track.count;
    }
    track.history[size_t(track.count++)] = {p, ms};
}

void pointer_history_add(zcoord_tag p)
{
    pointer_history_add_at(p, timeGetTime());
}

// Returns false only with too few samples or for a brisk movement that keeps going forward;
// pauses, slow movement and turning back all count as resting. The tests run from cheap to costly
// over the last ten samples.
bool pointer_lingers(float tol)
{
    const int n = track.count;
    if (n < 10) return false;
    auto P = [](int k) { return track.history[size_t(k)].p; };
    auto T = [](int k) { return track.history[size_t(k)].ms; };
    int moved = 0;
    bool long_gap = false;
    // Nine steps between ten samples. A step counts as movement when either coordinate changes by
    // more than geom_tol.
    for (int k = n - 9; k <= n - 1; ++k) {
        if (std::fabs(P(k).x - P(k - 1).x) > geom_tol || std::fabs(P(k).y - P(k - 1).y) > geom_tol) ++moved;
        if (T(k) - T(k - 1) > 250) long_gap = true;
    }
    if (moved < 2 || long_gap) return true;
    // Nine steps of 56 ms take 504 ms and count as resting; nine of 16 ms take 144 ms and go on to
    // the direction test.
    if (T(n - 1) - T(n - 10) > 500) return true;
    const zcoord_tag last = P(n - 1);
    int s = n - 10;
    // Only the final stretch, within three tolerances of the last sample, is tested for direction;
    // how the pointer came from farther away does not matter.
    if (dist(P(n - 10), last) > 3.0 * tol) {
        // The start moves on past the samples far from the last one; a
        // sample it reaches within the point tolerance of the last means the
        // pointer came back to rest there (and would give no direction).
        while (s < n - 1 && dist(P(s), last) > 3.0 * tol) {
            ++s;
            if (dist(P(s), last) < geom_tol) return true;
        }
        if (s >= n - 1) return true;
    }
    double dx = double(last.x) - P(s).x, dy = double(last.y) - P(s).y;
    double len = std::hypot(dx, dy);
    // Back on the sample it started from: there is no direction to project
    // on, and a pointer that came back to where it was counts as resting,
    // as one passing that point on the way does above.
    if (len <= 0) return true;
    dx /= len;
    dy /= len;
    double prev = -1e300;
    // Projects each sample on the line from the start sample to the last one. Positions 0, 3, 7
    // move forward and give false; 0, 4, 3 step back and count as resting.
    for (int k = s; k < n; ++k) {
        double t = (double(P(k).x) - P(s).x) * dx + (double(P(k).y) - P(s).y) * dy;
        if (t < prev - geom_tol) return true;
        prev = t;
    }
    return false;
}

// The generation counter goes back to 1 as well, so ids can be compared only among marks made
// since the last reset.
void snap_tracking_reset()
{
    track = ztracking{};
}

// ---- Acquired arcs

namespace {

// Decides whether an acquired arc is kept for pointer p. The region kept is the surroundings of
// the centre, a band along the arc, the sector between them and a triangle reaching out to the
// apex.
bool arc_entry_stays(const zgeomline_tag& s, zcoord_tag p, float tol)
{
    const double e = 4.0 * tol;
    const double r = s.radius, g = dist(p, s.centre);
    if (g <= e) return true;   // within e of the centre, e itself included
    const double sw = std::fabs(double(s.sweep));
    const double t = snap_arc_param(s, p);
    // Signed length along the circle to the nearer arc end, positive within the sweep and negative
    // beyond it. With radius 10 and sweep 2, t = 0.5 gives 5 and t = 2.5 gives -5.
    double d;
    if (t <= sw)
        d = std::fmin(t, sw - t) * r;
    else
        d = -std::fmin(geom_2pi_d - t, t - sw) * r;
    const double o = g - r;
    // The band along the arc, which also runs up to e past either end.
    if (std::fabs(o) < e && d > -e) return true;
    if (g < r + e) {
        // The sector may be left sideways by e plus a quarter of h, and h is largest half way
        // between centre and circle. With r = 100, g = 50 and e = 4 the slack is 4 + 50/4 = 16.5,
        // compared with d scaled to the pointer's radius.
        double h = g > r ? 0.0 : std::fmin(r - g, g);
        return d * g / r > -(e + h / 4);
    }
    if (sw < APEX_SWEEP_MAX) {
        zcoord_tag apex = snap_arc_apex(s);
        if (dist(p, apex) < e) return true;
        double sa = dist(apex, s.centre) - r;   // how far the apex lies outside the circle
        double pp = g - (r + e);                // how far the pointer lies outside the grown circle
        if (sa > 0 && pp <= sa) {
            double from_mid = std::fabs(t - sw / 2) * r;
            // Beyond the sweep the angle is taken the shorter way round from the arc's middle, so
            // both ends are treated alike.
            if (t > sw) from_mid = std::fabs((t > sw / 2 + geom_pi_d ? t - geom_2pi_d : t) - sw / 2) * r;
            // The allowed half width shrinks evenly from half the arc length at the grown circle
            // to nothing at the apex, plus e. With sa = 40, half the arc 80 and pp = 10 it is
            // 30*80/40 = 60, plus e.
            if (from_mid < (sa - pp) * (sw * r / 2) / sa + e) return true;
        }
    }
    return false;
}

}  // namespace

void snap_acquired_update(zview_tag* view, zcoord_tag point, float tol, const zsnapresult* res)
{
    // Acquisition must first be switched on through snap_acquired_points, which sets arc_acquire.
    if (!view || !view->snap.arc_acquire) return;
    for (zrefitem** link = &view->snap_arcs; *link;) {
        zrefitem* a = *link;
        if (a->item && a->item->kind == TLINE && arc_entry_stays(item_as_line(a->item)->seg, point, tol)) {
            link = &a->next;
            continue;
        }
        *link = a->next;
        // refitem_list_free takes a list, so the entry is detached first to spare the ones behind
        // it.
        a->next = nullptr;
        refitem_list_free(&a);
    }
    const zitem* hit = res ? res->hit_item : nullptr;
    if (!hit || !res->hit || hit->kind != TLINE || item_as_line(hit)->seg.radius < 0) return;
    const zgeomline_tag& s = item_as_line(hit)->seg;
    // One arc is kept per centre: a concentric arc is not added, whatever its radius. The loop
    // also counts the entries.
    int n = 0;
    for (zrefitem* a = view->snap_arcs; a; a = a->next, ++n)
        if (a->item && dist(item_as_line(a->item)->seg.centre, s.centre) < geom_tol) return;
    if (n >= ARCS_KEPT) {
        zrefitem* a = view->snap_arcs;
        for (int i = 1; i < ARCS_KEPT; ++i) a = a->next;
        refitem_list_free(&a->next);
    }
    // The list gets its own copy of the item, since hit belongs to the snap result.
    refitem_insert_after(&view->snap_arcs, nullptr, item_copy(hit), &res->ref);
}

int snap_acquired_points(zview_tag* view, bool on, float tol, const zitem* hit, zcoord_tag* points, int max)
{
    if (!view) return 0;
    view->snap.arc_acquire = on ? 1 : 0;
    if (!on) {
        // Switching off also forgets the arcs, so switching on again starts with none.
        refitem_list_free(&view->snap_arcs);
        return 0;
    }
    int n = 0;
    // Points beyond max are dropped silently, and the return value never exceeds the array size.
    auto put = [&](zcoord_tag p) {
        if (n < max) points[n++] = p;
    };
    for (const zrefitem* a = view->snap_arcs; a; a = a->next) {
        if (!a->item || a->item->kind != TLINE) continue;
        const zgeomline_tag& s = item_as_line(a->item)->seg;
        put(s.centre);
        if (std::fabs(double(s.sweep)) < APEX_SWEEP_MAX) put(snap_arc_apex(s));
        if (hit && hit->kind == TLINE) {
            const zgeomline_tag& h = item_as_line(hit)->seg;
            // Quadrant points are offered only while the pointer is on an arc of the same circle,
            // and only those that lie on the acquired arc.
            if (h.radius >= 0 && dist(h.centre, s.centre) < geom_tol && std::fabs(h.radius - s.radius) < geom_tol)
                for (int q = 0; q < 4; ++q)
                    if (snap_quadrant_on_arc(s, q, tol)) put(snap_quadrant_point(s, q));
        }
    }
    return n;
}

// ---- Alignment marks

void snap_alignment_marks(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                          zcoord_tag point, float tol, uint32_t options)
{
    zview_tag* view = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (!view || !doc || extent_is_empty(&view_box)) return;
    // Pass 0 looks for a horizontal line, written CONY, and pass 1 for a vertical one, written
    // CONX. Each pass can add one mark.
    static const char* const names[2] = {"CONY", "CONX"};
    for (int pass = 0; pass < 2; ++pass) {
        const double ux = pass == 0 ? 1 : 0, uy = pass == 0 ? 0 : 1;
        bool covered = false;
        for (const zsnapmark* m = view->snapmarks; m && !covered; m = m->next) {
            double mx, my;
            if (!m->text || m->geom.radius >= 0 || !unit_dir(m->geom, &mx, &my)) continue;
            // Within the tolerance, the tolerance itself included.
            covered = std::fabs(mx * uy - my * ux) < geom_angle_tol && carrier_dist(m->geom, point) <= tol;
        }
        if (covered) continue;
        // A strip through the pointer across the whole view box, two tolerances wide, limits the
        // scan to items that could line up.
        zsize_tag band{};
        if (pass == 0)
            band = {view_box.xmin - geom_tol, view_box.xmax + geom_tol, point.y - tol, point.y + tol};
        else
            band = {point.x - tol, point.x + tol, view_box.ymin - geom_tol, view_box.ymax + geom_tol};
        zseldata copy{};
        zscandata* scan = snap_scan_open(doc_ref, filter, placement, options, &copy);
        if (!scan) {
            // Closed even when no scan came back, because the filter copy may have been filled by
            // then.
            snap_scan_close(&scan, nullptr, &copy);
            continue;
        }
        scan_clip_box(band, scan);
        // Set when the mark would be needless: a line of the design already runs through the
        // pointer in this direction, or an end point lies at the pointer itself.
        bool suppressed = false;
        double best_x = 1e30, best_y = 1e30;
        zcoord_tag best_p{};
        bool best_start = false;
        int16_t best_line = 0;
        std::string best_path;
        zitem* it = nullptr;
        while (scan && proc_scan_next(&scan, &it)) {
            if (!it) continue;
            zcoord_tag ends[2];
            int nends = 0;
            if (it->kind == TLINE || it->kind == TCONLINE) {
                zgeomline_tag s{};
                if (it->kind == TLINE)
                    s = item_as_line(it)->seg;
                else
                    seg_from_conline(item_as_conline(it), &s);
                double sx, sy;
                if (s.radius < 0 && unit_dir(s, &sx, &sy) && std::fabs(sx * uy - sy * ux) < geom_angle_tol &&
                    carrier_dist(s, point) <= tol)
                    suppressed = true;
                // Construction lines can suppress the mark but offer no end points to align with.
                if (it->kind == TLINE) {
                    ends[0] = s.start;
                    ends[1] = s.end;
                    nends = 2;
                }
            } else if (it->kind == TBEZIER) {
                ends[0] = item_as_bezier(it)->start;
                ends[1] = item_as_bezier(it)->end;
                nends = 2;
            }
            for (int k = 0; k < nends && !suppressed; ++k) {
                zcoord_tag q = ends[k];
                if (dist(q, point) < tol + geom_tol) {
                    suppressed = true;
                    break;
                }
                // An item can reach into the strip while its end lies outside it, so each end is
                // tested on its own.
                if (q.x < band.xmin - geom_tol || q.x > band.xmax + geom_tol || q.y < band.ymin - geom_tol ||
                    q.y > band.ymax + geom_tol)
                    continue;
                double across = std::fabs((double(q.x) - point.x) * uy - (double(q.y) - point.y) * ux);
                double along = std::fabs((double(q.x) - point.x) * ux + (double(q.y) - point.y) * uy);
                // An end wins when it is closer across the line by more than half a tolerance;
                // within half a tolerance the one nearer along the line wins. With tol 4 and a
                // best of 3 across and 50 along, an end at 2 and 20 replaces it, one at 2 and 80
                // does not.
                if (across < best_x - tol / 2.0 || (std::fabs(across - best_x) <= tol / 2.0 && along < best_y)) {
                    best_x = across;
                    best_y = along;
                    best_p = q;
                    best_start = k == 0;
                    best_line = it->line;
                    // The reference is turned into text at once, because the scan position moves
                    // on with the next item.
                    zitemref ref{};
                    itemref_copy(&scan->pos, &ref);
                    zitemtree* sect = nullptr;
                    scan_section(scan, &sect);
                    if (sect) ref.section = sect;
                    snap_ref_path(&ref, &best_path);
                }
            }
            item_free(&it);
            if (suppressed) break;
        }
        snap_scan_close(&scan, &it, &copy);
        // With no end found best_x is still 1e30 and ends the pass here.
        if (suppressed || best_x >= tol || best_path.empty()) continue;
        static char text[SNAP_TEXT_MAX];
        // Lines are stored in hundredths: 1250 is written as 12.5.
        int n = std::snprintf(text, sizeof text, "%s(%s(%s,%g))", names[pass], best_start ? "START" : "END",
                              best_path.c_str(), double(best_line) / 100.0);
        if (!text_fits(text, sizeof text, n)) {
            msgcode_clear();
            continue;
        }
        // Moves the end along the axis to the pointer's position. For an end at (100,52) and the
        // pointer at (20,50), pass 0 gives t = -80 and a mark from (20,52) to the end.
        double t = (double(point.x) - best_p.x) * ux + (double(point.y) - best_p.y) * uy;
        zcoord_tag from{float(best_p.x + t * ux), float(best_p.y + t * uy)};
        zgeomline_tag g{};
        seg_set_line(&g, &from, &best_p);
        snapmark_add(nullptr, g, point, true, text);
    }
}

// ---- Marks at a rested point

void snap_rested_marks(zview_tag* view, const zsnapresult* res, const zsnapcands& cands, zcoord_tag point,
                       float tol, uint32_t options)
{
    (void)options;
    // Recorded before any return below, so that the history also holds positions where nothing was
    // hit.
    pointer_history_add(point);
    if (!res->snapped && !res->hit) return;
    if (view->snap.mode == SNAP_MODE_ANCHOR) {
        if (!res->snapped) return;
        track.anchor = res->point;
        track.anchored = true;
        // Raised before the drop, so marks made up to now belong to the previous generation, which
        // the drop still includes.
        ++track.counter;
        snapmarks_drop_near_anchor(tol);
        return;
    }
    if (track.anchored) {
        // After anchoring, the pointer has to leave the anchor's surroundings before new marks
        // appear; until then recent ones near it are cleared.
        if (dist(point, track.anchor) <= 5.0 * tol) {
            snapmarks_drop_near_anchor(tol);
            return;
        }
        track.anchored = false;
    }
    if (!pointer_lingers(tol)) return;
    const int32_t bits = view->snap.bits;
    static char text[SNAP_TEXT_MAX];
    // Resting on an item without a snap point gives only its carrier: the line itself, or the full
    // circle of an arc.
    if (!res->snapped) {
        const zitem* it = res->hit_item;
        if (!(bits & SNAP_CARRIERS) || !it || it->kind != TLINE) return;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zgeomline_tag g = s;
        if (s.radius >= 0) seg_full_circle(&g, s.centre.x, s.centre.y, s.radius);
        if (!text_fits(text, sizeof text, std::snprintf(text, sizeof text, "CON%s", res->hit_ref))) return;
        add_unless_equal(view, res, cands, g, point, tol, text);
        return;
    }
    const bool align = snap_alignment_on(view);
    const bool start_end = !std::strncmp(res->expr, "START(", 6) || !std::strncmp(res->expr, "END(", 4);
    // A start or end counts as an end point only while alignment tracking is
    // on: its alignment lines then show the axis directions there. Without
    // tracking an axis-parallel tangent or normal at an end is a mark of its
    // own.
    bool at_end = align && (res->kind == SNAPK_START || res->kind == SNAPK_END);
    // With alignment tracking on, starts and ends get no axis lines here, since the alignment
    // marks already show them.
    if ((!align || !start_end) && !res->from_temp_mark && (bits & SNAP_AXIS_LINES)) {
        if (text_fits(text, sizeof text, std::snprintf(text, sizeof text, "CONY(%s)", res->expr)))
            add_unless_equal(view, res, cands, line_from(res->point, 1, 0), res->point, tol, text);
        if (text_fits(text, sizeof text, std::snprintf(text, sizeof text, "CONX(%s)", res->expr)))
            add_unless_equal(view, res, cands, line_from(res->point, 0, 1), res->point, tol, text);
    }
    // A point written as START or END is an end as well, even when its snap kind says otherwise.
    if (align && start_end) at_end = true;
    for (int pass = 0; pass < 2; ++pass) {
        const bool tangent = pass == 0;
        if (!(bits & (tangent ? SNAP_TANGENTS : SNAP_NORMALS))) continue;
        for (const zsnapcand& c : cands) {
            if (c.mark || c.labelled || !c.item || c.item->kind != TLINE) continue;
            const zgeomline_tag& s = item_as_line(c.item)->seg;
            // A tangent mark is made for arcs only; on a straight line it would repeat the line.
            // Normals are made for both.
            if (tangent && !(s.radius > geom_tol)) continue;
            // The candidates lie near the pointer, but only those passing through the snapped
            // point itself can have a tangent or normal there.
            if (snap_item_distance(c.item, res->point) > geom_tol) continue;
            zcoord_tag dir{};
            seg_dir_at(&s, &res->point, &dir);
            double ux = dir.x, uy = dir.y;
            // A quarter turn makes the normal from the tangent direction: (1,0) becomes (0,1).
            if (!tangent) {
                double t = ux;
                ux = -uy;
                uy = t;
            }
            // At an end point the alignment lines already show the axis directions, so a parallel
            // tangent or normal is left out.
            if (at_end && (std::fabs(ux) < geom_angle_tol || std::fabs(uy) < geom_angle_tol)) continue;
            char ref[SNAP_TEXT_MAX];
            if (!snap_candidate_text(c, ref)) {
                msgcode_clear();
                continue;
            }
            if (!text_fits(text, sizeof text,
                           std::snprintf(text, sizeof text, "%s(%s,%s)", tangent ? "CONTAN" : "CONNORM", ref, res->expr))) {
                msgcode_clear();
                continue;
            }
            add_unless_equal(view, res, cands, line_from(res->point, ux, uy), res->point, tol, text);
        }
    }
    // Also clears the code left when an axis line's text did not fit, so a mark that could not be
    // written raises no message.
    msgcode_clear();
}
