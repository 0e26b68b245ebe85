// The automatic dimensioning stage. Registration keeps, per direction, the
// coordinates of the design's horizontal and vertical features with the
// positions along the other axis where they lie and the stretches their
// lines cover (inside the kernel's window when one is in force); oblique
// lines, with their angle, and arcs are kept whole for the collision tests.
// Placement dimensions groups of equal arcs by one radius, then chains each
// direction's coordinates by best partner from the lowest to the highest and
// ties the ones the chain passed over to their best partners, every
// dimension at the offset that scores best among candidates whose line and
// text boxes meet no placed dimension (looked up through buckets of nearby
// ones), covered stretch, oblique line or arc. Text boxes are estimated as
// 0.75 H a character by H, so that placement needs no font.

#include "kernel/output/autodim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/kernel_window.h"
#include "kernel/geom/construct.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/output/proc_stages.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_layout_radial.h"

namespace {

constexpr float kRegisterMin = 0.1f;       // shorter lines are not registered
constexpr float kTangentCross = 0.0005f;   // joints whose directions cross less are tangent
// Largest sweep, in radians, at which autodim_arc still treats a tangent arc of radius below the
// spacing as a rounded corner and extends its straight neighbours to their apex.
constexpr float kFilletSweep = 2.513274f;
// Two arcs of equal radius share one radius dimension only while their sweeps, in radians and
// without sign, differ by less than this.
constexpr float kArcGroupSweep = 0.785f;
constexpr float kCharWidth = 0.75f;        // text width per character, in text heights
// Starting score in autodim_linear_make. An offset must score above it to be taken, so one that
// scores -1000 or less is passed over even when nothing is in its way.
constexpr float kCollided = -1000.0f;
constexpr double kWholeAngle = 0.000573;   // twice the angle this near a whole number: whole half degrees
constexpr double kDegree = 0.0174532925199;
constexpr float kUsedUp = 1e11f;           // covered length of a coordinate the first chain used up

// The stage's data slot holds null until autodim_init has run and again after autodim_free, so
// callers test the result.
zautodim* record_of(zchainnode* stage)
{
    return static_cast<zautodim*>(*proc_stage_data(stage));
}

// A negative radius marks a straight segment; a radius of zero already counts as an arc.
bool is_arc(const zgeomline_tag& g)
{
    return g.radius >= 0.0f;
}

// Segments down to 0.005 take their place in the run (their joints decide
// the tangency of their neighbours' ends); only those above 0.1 are
// registered themselves.
bool registered(const zgeomline_tag& g)
{
    return g.length > kRegisterMin;
}

zcoord_tag end_dir(const zgeomline_tag& g)
{
    zcoord_tag d{};
    seg_end_dir(&g, &d);
    return d;
}

zcoord_tag start_dir(const zgeomline_tag& g)
{
    zcoord_tag d{};
    seg_start_dir(&g, &d);
    return d;
}

// The joint is tangent when the ends meet and the directions cross by less
// than kTangentCross. Directions that run back on each other (a line
// doubling back) cross by nothing too, but such a joint is a sharp turn: the
// end is kept for dimensioning, so the directions must also point the same
// way.
bool joint_tangent(const zgeomline_tag& a, const zgeomline_tag& b)
{
    if (std::fabs(a.end.x - b.start.x) >= geom_tol || std::fabs(a.end.y - b.start.y) >= geom_tol) return false;
    const zcoord_tag u = end_dir(a), v = start_dir(b);
    return std::fabs(u.x * v.y - u.y * v.x) < kTangentCross && u.x * v.x + u.y * v.y > 0.0f;
}

// ---- Coordinate lists ------------------------------------------------------------------------

zcoordentry* entry_at(std::vector<zcoordentry>* list, float coord)
{
    // Searching from geom_tol below coord also finds an entry that lies slightly under it, so
    // nearly equal coordinates share one entry.
    auto it = std::lower_bound(list->begin(), list->end(), coord - geom_tol,
                               [](const zcoordentry& e, float c) { return e.coord < c; });
    if (it != list->end() && std::fabs(it->coord - coord) < geom_tol) return &*it;
    // Inserting at the search position keeps the list sorted, which the binary searches over xs
    // and ys rely on. The pointer returned holds only until the next insertion into this list.
    it = list->insert(it, zcoordentry{coord, 0.0f, 0, {}});
    return &*it;
}

// The index of the position at `at` on the entry, made when missing; a new
// position inside a covered stretch is covered too.
size_t position_at(zcoordentry* e, float at)
{
    auto& p = e->positions;
    auto it = std::lower_bound(p.begin(), p.end(), at - geom_tol,
                               [](const zcoordpos& q, float a) { return q.at < a; });
    if (it != p.end() && std::fabs(it->at - at) < geom_tol) return static_cast<size_t>(it - p.begin());
    // A position's covered flag speaks for the stretch from it up to the next position. A new
    // position splits such a stretch and takes the flag of its lower neighbour: putting 4 between
    // a covered 0 and 10 leaves 0 to 4 and 4 to 10 both covered. Below the first position there is
    // nothing to inherit.
    const uint8_t covered = it != p.begin() ? (it - 1)->covered : 0;
    it = p.insert(it, zcoordpos{at, covered});
    return static_cast<size_t>(it - p.begin());
}

// Registration sets only the flags, so covered_length has to be worked out from them before any
// scoring. The last position begins no stretch and is left out of the sum.
void covered_recount(zcoordentry* e)
{
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < e->positions.size(); ++i)
        if (e->positions[i].covered) sum += e->positions[i + 1].at - e->positions[i].at;
    e->covered_length = sum;
}

// The position of e nearest to t (the lower one on a tie); t itself when e
// has none. Positions are sorted.
float nearest_position_at(const zcoordentry& e, float t)
{
    const auto& p = e.positions;
    if (p.empty()) return t;
    auto it = std::lower_bound(p.begin(), p.end(), t, [](const zcoordpos& q, float v) { return q.at < v; });
    if (it == p.end()) return p.back().at;
    if (it == p.begin()) return it->at;
    const float lo = (it - 1)->at, hi = it->at;
    return std::fabs(lo - t) <= std::fabs(hi - t) ? lo : hi;
}

// Distance from t to the nearest position. An entry without positions counts as immensely far,
// which rules it out in every comparison of distances.
float nearest_position(const zcoordentry& e, float t)
{
    return e.positions.empty() ? 1e30f : std::fabs(nearest_position_at(e, t) - t);
}

// ---- Registration ----------------------------------------------------------------------------

bool in_window(const zautodim* r, float x, float y)
{
    // Without a window every point is inside; with one, its border belongs to it.
    return !r->window || (r->window_box.xmin <= x && x <= r->window_box.xmax && r->window_box.ymin <= y &&
                          y <= r->window_box.ymax);
}

// Boxes that merely touch the window's border count as meeting it.
bool box_meets_window(const zautodim* r, const zsize_tag& b)
{
    return !r->window || (b.xmin <= r->window_box.xmax && r->window_box.xmin <= b.xmax &&
                          b.ymin <= r->window_box.ymax && r->window_box.ymin <= b.ymax);
}

// One position on the coordinate `coord` of the list; x_list tells which
// list, so that the window test sees (x, y) the right way round.
void position_register(zautodim* r, bool x_list, float coord, float at)
{
    if (x_list ? !in_window(r, coord, at) : !in_window(r, at, coord)) return;
    coordspan_insert(x_list ? &r->xs : &r->ys, coord, at);
}

// A covered stretch from lo to hi on `coord`, cut to the window. Returns
// whether anything was registered.
bool stretch_register(zautodim* r, bool x_list, float coord, float lo, float hi)
{
    if (r->window) {
        const zsize_tag& w = r->window_box;
        // clo and chi bound the coordinate itself, alo and ahi the direction in which the line
        // runs. For the x list the coordinate is an x and the stretch runs in y.
        const float clo = x_list ? w.xmin : w.ymin, chi = x_list ? w.xmax : w.ymax;
        const float alo = x_list ? w.ymin : w.xmin, ahi = x_list ? w.ymax : w.xmax;
        if (coord < clo || coord > chi) return false;
        lo = std::max(lo, alo);
        hi = std::min(hi, ahi);
        // Catches both a stretch that ends outside the window, where hi has fallen below lo, and a
        // remnant too short to matter. With a window from 0 to 50, a line from -20 to 30 is
        // registered as 0 to 30, while one from 60 to 80 is dropped.
        if (hi - lo < geom_tol) return false;
    }
    coordspan_add(x_list ? &r->xs : &r->ys, coord, lo, hi);
    return true;
}

// Each point feeds both lists: (30, 12) becomes position 12 on x coordinate 30 and position 30 on
// y coordinate 12.
void point_register(zautodim* r, const zcoord_tag& p)
{
    position_register(r, true, p.x, p.y);
    position_register(r, false, p.y, p.x);
}

}  // namespace

// A line along an axis gives a covered stretch on the coordinate it lies on and, at each end that
// is not tangent, a coordinate of the other list. From (10, 5) to (40, 5), y 5 is covered from 10
// to 40 and x gets 10 and 40, both at position 5. A tangent end gives no coordinate, because the
// line runs on into its neighbour there.
void autodim_straight(zautodim* r, const zgeomline_tag& g, bool start_tangent, bool end_tangent)
{
    const float dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
    if (std::fabs(dy) < geom_tol) {
        // The count rises only if part of the line lies in the window. autodim_finish weighs these
        // counts against the number of arcs dimensioned to their centres.
        if (stretch_register(r, false, g.start.y, std::min(g.start.x, g.end.x), std::max(g.start.x, g.end.x)))
            ++r->horizontal;
        if (!start_tangent) position_register(r, true, g.start.x, g.start.y);
        if (!end_tangent) position_register(r, true, g.end.x, g.end.y);
    } else if (std::fabs(dx) < geom_tol) {
        if (stretch_register(r, true, g.start.x, std::min(g.start.y, g.end.y), std::max(g.start.y, g.end.y)))
            ++r->vertical;
        if (!start_tangent) position_register(r, false, g.start.y, g.start.x);
        if (!end_tangent) position_register(r, false, g.end.y, g.end.x);
    } else {
        autodim_oblique(r, g, start_tangent, end_tangent);
    }
}

namespace {

// Works in half degrees: 22.5 degrees is 45 of them and passes, 22.3 degrees is 44.6 and does not.
bool whole_half_degrees(double radians)
{
    const double d = 2.0 * radians / kDegree;
    return std::fabs(d - std::round(d)) < 0.001;
}

}  // namespace

// Classifies the arc in r->cur, the first matching case winning, and registers the coordinates
// that its class calls for. Class 5 is dimensioned to its centre, class 0 by the corner its
// neighbours would form, classes 1 and 2 by the ends, classes 3 and 4 by the ends and one centre
// coordinate. It may alter r->prev and r->incoming, and start_tangent and end_tangent describe the
// joints with them.
void autodim_arc(zautodim* r, bool start_tangent, bool end_tangent)
{
    const zgeomline_tag& g = r->cur;
    zautodimarc a{g, {}, 0};
    seg_extent(&g, &a.box);
    const float sweep = std::fabs(g.sweep);
    const float S = r->spacing;
    auto ends_register = [&]() {
        point_register(r, g.start);
        point_register(r, g.end);
    };
    // Anything over a half turn is taken by its centre, whatever its joints are.
    if (sweep > geom_pi) {
        a.cls = 5;
    } else if ((start_tangent || end_tangent) && g.length > 5.0f * S) {
        a.cls = 5;
    } else if ((start_tangent || end_tangent) && g.radius < S && sweep < kFilletSweep) {
        a.cls = 0;
        // For a small tangent corner the sharp corner point is dimensioned instead of the arc's
        // ends. A line along y = 0 to (8, 0), an arc of radius 2 and a line up x = 10 have their
        // apex at (10, 0), so the lines are registered with 10 and 0 rather than 8 and 2.
        zcoord_tag apex{};
        arc_tangent_apex(&g, &apex);
        if (start_tangent && r->segments >= 2 && !is_arc(r->prev)) {
            r->prev.end = apex;
            seg_recompute(&r->prev);
            // With the flag cleared, autodim_straight registers the moved end, which as a tangent
            // end it would leave out.
            r->prev_tangent_end = 0;
        }
        if (end_tangent && !is_arc(r->incoming)) {
            r->incoming.start = apex;
            seg_recompute(&r->incoming);
            // autodim_line hands this flag on until it becomes the start flag of the following
            // line, whose start at the apex is then registered too.
            r->cur_tangent_end = 0;
        }
    } else if (start_tangent && end_tangent && r->segments >= 2 && is_arc(r->prev) && is_arc(r->incoming) &&
               r->prev.radius < g.radius && r->incoming.radius < g.radius) {
        // Tangent on both sides between two smaller arcs: dimensioned to its centre.
        a.cls = 5;
    } else if (!start_tangent && !end_tangent &&
               (whole_half_degrees(g.sweep) || whole_half_degrees(std::atan2(end_dir(g).y, end_dir(g).x)))) {
        const double deg = std::atan2(end_dir(g).y, end_dir(g).x) / kDegree;
        // The direction is folded into one quarter turn, so that 0, 90 and 180 degrees all come
        // out near zero. The small addition keeps a value a hair under 90 from folding to almost
        // 90. Arcs ending along an axis become class 1, others class 2, for which autodim_radii
        // may place an angle.
        const double folded = std::fmod(std::fabs(deg) + 1e-6, 90.0);
        a.cls = folded < 1e-3 ? 1 : 2;
        ends_register();
    } else {
        // The centre is registered only in the direction where its distance to one of the arc's
        // ends is the rounder number; on a tie that is y.
        const float unit = r->unit;
        const int rx = std::max(dim_value_roundness(std::fabs(g.start.x - g.centre.x), unit),
                                dim_value_roundness(std::fabs(g.end.x - g.centre.x), unit));
        const int ry = std::max(dim_value_roundness(std::fabs(g.start.y - g.centre.y), unit),
                                dim_value_roundness(std::fabs(g.end.y - g.centre.y), unit));
        if (rx > ry) {
            a.cls = 3;
            position_register(r, true, g.centre.x, g.centre.y);
        } else {
            a.cls = 4;
            position_register(r, false, g.centre.y, g.centre.x);
        }
        ends_register();
    }
    // Points registered above passed their own window test. From here the whole arc is judged, and
    // one outside the window is neither dimensioned nor an obstacle.
    if (!box_meets_window(r, a.box)) return;
    if (a.cls == 5) {
        point_register(r, g.centre);
        ++r->arc_count;
    }
    r->arcs.push_back(a);
}

// Keeps the last two segments back, because a segment can be registered only when the joints at
// both its ends are known. With each new segment the held arc is classified, the straight one
// before it registered, and then all move up one place.
void autodim_line(zautodim* r, const zgeomline_tag& seg)
{
    r->incoming = seg;
    r->cur_tangent_end = r->segments >= 1 && joint_tangent(r->cur, r->incoming) ? 1 : 0;
    // The arc comes before the straight segment ahead of it, since autodim_arc may still move that
    // segment's end to the apex and clear its tangent flag.
    if (r->segments >= 1 && is_arc(r->cur) && registered(r->cur))
        autodim_arc(r, r->prev_tangent_end && r->segments >= 2, r->cur_tangent_end);
    if (r->segments >= 2 && !is_arc(r->prev) && registered(r->prev))
        autodim_straight(r, r->prev, r->prev_start_tangent, r->prev_tangent_end);
    r->prev = r->cur;
    r->prev_start_tangent = r->prev_tangent_end;
    r->prev_tangent_end = r->cur_tangent_end;
    // Taken from r->incoming and not from seg, because autodim_arc may have moved its start.
    r->cur = r->incoming;
    ++r->segments;
}

namespace {

// Registers the one or two segments still held back when the input ends. The last one has no
// successor, so its end counts as not tangent; on a closed outline the joint between last and
// first segment is not examined.
void autodim_pending_register(zautodim* r)
{
    if (r->segments >= 2 && !is_arc(r->prev) && registered(r->prev))
        autodim_straight(r, r->prev, r->prev_start_tangent, r->prev_tangent_end);
    if (r->segments >= 1 && registered(r->cur)) {
        if (is_arc(r->cur)) {
            r->incoming = r->cur;
            autodim_arc(r, r->prev_tangent_end && r->segments >= 2, false);
        } else {
            autodim_straight(r, r->cur, r->prev_tangent_end, false);
        }
    }
    // An empty run means that a further call would register nothing twice.
    r->segments = 0;
}

// ---- Collision tests -------------------------------------------------------------------------

bool boxes_overlap(const zsize_tag& a, const zsize_tag& b)
{
    // The comparisons are strict, so boxes that only share an edge do not overlap and dimensions
    // may stand side by side.
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

bool seg_meets_box(zcoord_tag a, zcoord_tag b, const zsize_tag& box)
{
    // Liang-Barsky clip of the segment to the box.
    double t0 = 0.0, t1 = 1.0;
    // t0 and t1 bound the part of the segment not yet cut away, as fractions of its length. For
    // (0, 5) to (20, 5) and a box from 10 to 15 in x and 0 to 10 in y, they close in to 0.5 and
    // 0.75, so the segment meets the box. Mere contact counts as well.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.xmin, box.xmax - a.x, a.y - box.ymin, box.ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: no crossing can be computed, and the segment is either wholly
        // outside the side or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

// Tests the box against the registered horizontal and vertical lines by way of their covered
// stretches. A line exactly on the edge of the box is no hit, which lets a dimension reach right
// up to the lines it measures between.
bool autodim_hits_spans(const zautodim* r, const zsize_tag& box)
{
    for (int dir = 0; dir < 2; ++dir) {
        const std::vector<zcoordentry>& list = dir == 0 ? r->xs : r->ys;
        const float lo = dir == 0 ? box.xmin : box.ymin, hi = dir == 0 ? box.xmax : box.ymax;
        const float alo = dir == 0 ? box.ymin : box.xmin, ahi = dir == 0 ? box.ymax : box.xmax;
        // Jumps to the first coordinate above the box's lower side; as the list is sorted, the
        // loop can stop at the first one that reaches the upper side.
        auto it = std::upper_bound(list.begin(), list.end(), lo,
                                   [](float c, const zcoordentry& e) { return c < e.coord; });
        for (; it != list.end() && it->coord < hi; ++it) {
            const auto& p = it->positions;
            for (size_t i = 0; i + 1 < p.size(); ++i)
                if (p[i].covered && p[i].at < ahi && alo < p[i + 1].at) return true;
        }
    }
    return false;
}

// Tests the box against each arc drawn as 64 chords. The arc named by skip is left out, so that a
// radius line may touch the arc it belongs to. It is recognised by its bytes, so skip has to be an
// unchanged copy of, or a pointer to, the stored segment.
bool autodim_hits_arcs(const zautodim* r, const zsize_tag& box, const zgeomline_tag* skip)
{
    for (const zautodimarc& a : r->arcs) {
        // The strict overlap test could reject an arc whose box has no width or height, so those
        // go on to the chord test regardless.
        if (!boxes_overlap(a.box, box) && !(a.box.xmin == a.box.xmax || a.box.ymin == a.box.ymax)) continue;
        const zgeomline_tag& g = a.seg;
        const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
        const int n = 64;
        zcoord_tag prev = g.start;
        for (int i = 1; i <= n; ++i) {
            const double t = a0 + g.sweep * i / n;
            zcoord_tag q{static_cast<float>(g.centre.x + g.radius * std::cos(t)),
                         static_cast<float>(g.centre.y + g.radius * std::sin(t))};
            if (seg_meets_box(prev, q, box)) {
                if (skip == nullptr || std::memcmp(&g, skip, sizeof g) != 0) return true;
            }
            prev = q;
        }
    }
    return false;
}

// The box comparison is a cheap first test, and the clip decides. A line from (0, 0) to (100, 100)
// has a box that includes the surroundings of (80, 20), yet it runs well clear of them.
bool autodim_hits_lines(const zautodim* r, const zsize_tag& box)
{
    for (const zautodimline& l : r->obliques)
        if (l.box.xmin <= box.xmax && box.xmin <= l.box.xmax && l.box.ymin <= box.ymax && box.ymin <= l.box.ymax &&
            seg_meets_box(l.a, l.b, box))
            return true;
    return false;
}

namespace {

zsize_tag box_union(const zsize_tag& a, const zsize_tag& b)
{
    return zsize_tag{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
                     std::max(a.ymax, b.ymax)};
}

// Computed in double because autodim_place subtracts two areas that may be large and close
// together.
double box_area(const zsize_tag& b)
{
    return static_cast<double>(b.xmax - b.xmin) * static_cast<double>(b.ymax - b.ymin);
}

}  // namespace

// The full test for a dimension: first against those already placed, then its line and text boxes
// each against stretches, oblique lines and arcs. own_arc, which may be null, is exempted from the
// arc test for both boxes.
bool autodim_collides(const zautodim* r, const zautodimplaced& d, const zgeomline_tag* own_arc)
{
    if (autodim_hits_placed(r, d)) return true;
    for (const zsize_tag* b : {&d.line, &d.text})
        if (autodim_hits_spans(r, *b) || autodim_hits_lines(r, *b) || autodim_hits_arcs(r, *b, own_arc)) return true;
    return false;
}

namespace {

// ---- Dimension items -------------------------------------------------------------------------

int value_text(float value, char* buf, size_t n)
{
    // Two decimals, then trailing zeros and a bare point are removed: 12.50 becomes 12.5 and 12.00
    // becomes 12. The point stops the loop, so 100.00 gives 100 and keeps its own zeros.
    int len = std::snprintf(buf, n, "%.2f", static_cast<double>(value));
    while (len > 0 && buf[len - 1] == '0') buf[--len] = '\0';
    if (len > 0 && buf[len - 1] == '.') buf[--len] = '\0';
    return len;
}

float text_width(const zautodim* r, float value)
{
    char buf[32];
    return static_cast<float>(value_text(value, buf, sizeof buf)) * kCharWidth * r->text_size;
}

zsize_tag box_about(zcoord_tag c, float half_w, float half_h)
{
    return zsize_tag{c.x - half_w, c.x + half_w, c.y - half_h, c.y + half_h};
}

// Builds one dimension item and appends it to r->out, which the record owns until the stage hands
// the chain on. For a distance, p1 and p2 are the ends of the dimension line and p3 and p4 the
// feature points they belong to.
void item_emit(zautodim* r, zitemtype kind, const zcoord_tag& p1, const zcoord_tag& p2, const zcoord_tag& p3,
               const zcoord_tag& p4, const zcoord_tag& text_at)
{
    zitem* it = nullptr;
    item_new(&it, kind);
    zdimitem* d = item_as_dim(it);
    d->type = r->font;
    d->dim_kind = kind;
    d->p1 = p1;
    d->p2 = p2;
    d->p3 = p3;
    d->p4 = p4;
    d->place.size = r->text_size;
    d->place.pos = text_at;
    // Only the three characters are copied; text_len gives their number.
    std::memcpy(d->text, "{V}", 3);
    d->text_len = 3;
    // A message raised while computing this value is cleared again, but one that was already
    // pending before the call is left standing.
    const bool clear = msgcode_ok();
    dim_compute_value(r->doc, d);
    if (clear && !msgcode_ok()) msgcode_clear();
    itemlist_append_tail(it, &r->out, &r->out_tail);
}

}  // namespace

// ---- Radius dimensions -----------------------------------------------------------------------

bool autodim_radius_place(zautodim* r, const zautodimarc& a)
{
    const zgeomline_tag& g = a.seg;
    const float H = r->text_size;
    const float tw = text_width(r, g.radius / r->unit) + 0.2f * H;
    // An arc longer than four text widths is tried at nine places, a shorter one only at its
    // middle.
    const int tries = g.length > 4.0f * tw ? 9 : 1;
    const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    for (int i = 0; i < tries; ++i) {
        // The nine places are the middles of nine equal parts of the sweep, from 0.5/9 to 8.5/9,
        // so the ends of the arc are not tried.
        const double frac = tries == 1 ? 0.5 : (i + 0.5) / tries;
        const double t = a0 + g.sweep * frac;
        const zcoord_tag u{static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t))};
        const zcoord_tag p{g.centre.x + g.radius * u.x, g.centre.y + g.radius * u.y};
        // At each place the text goes inside the arc first and outside second. The first
        // combination that is free is used, without any scoring.
        for (int outside = 0; outside < 2; ++outside) {
            zautodimplaced d{};
            const float inner = geom_tol;
            zcoord_tag from{g.centre.x + inner * u.x, g.centre.y + inner * u.y};
            zcoord_tag to{p.x - inner * u.x, p.y - inner * u.y};
            // The box encloses the whole radius line, so a slanting one claims more room than the
            // line itself needs.
            d.line = zsize_tag{std::min(from.x, to.x) - 0.4f * H, std::max(from.x, to.x) + 0.4f * H,
                               std::min(from.y, to.y) - 0.4f * H, std::max(from.y, to.y) + 0.4f * H};
            zcoord_tag text_at{};
            if (outside) {
                const float reach = 0.6f * H + tw / 2.0f;
                text_at = {p.x + reach * u.x, p.y + reach * u.y};
                d.line = zsize_tag{std::min(from.x, to.x), std::max(from.x, to.x), std::min(from.y, to.y),
                                   std::max(from.y, to.y)};
            } else {
                // The inside position needs a radius of at least the text width plus one text
                // height; otherwise the loop goes on to the outside one.
                if (g.radius < tw + H) continue;
                text_at = {g.centre.x + 0.5f * g.radius * u.x, g.centre.y + 0.5f * g.radius * u.y};
            }
            d.text = box_about(text_at, tw / 2.0f, 0.6f * H);
            // The radius line itself lies inside its own arc; only the text is tested against that arc.
            if (autodim_hits_placed(r, d) || autodim_hits_spans(r, d.text) || autodim_hits_lines(r, d.text) ||
                autodim_hits_arcs(r, d.text, nullptr) || autodim_hits_lines(r, d.line) ||
                autodim_hits_spans(r, d.line) || autodim_hits_arcs(r, d.line, &g))
                continue;
            autodim_place(r, d);
            item_emit(r, TRADIUS, text_at, p, p, g.centre, text_at);
            return true;
        }
    }
    return false;
}

// Dimensions the angle between the arc's start direction and the nearest axis direction, with the
// start point as vertex. Returns false when the two coincide or none of the four radii tried is
// free.
bool autodim_angle_place(zautodim* r, const zautodimarc& a)
{
    const zgeomline_tag& g = a.seg;
    const float H = r->text_size;
    const zcoord_tag v = g.start;
    const zcoord_tag dir = start_dir(g);
    zcoord_tag axis{};
    // The larger component picks the axis and its sign the way along it: (0.9, -0.4) is measured
    // from (1, 0) and (-0.2, -0.98) from (0, -1). The angle is therefore at most 45 degrees.
    if (std::fabs(dir.x) >= std::fabs(dir.y)) axis = {dir.x >= 0.0f ? 1.0f : -1.0f, 0.0f};
    else axis = {0.0f, dir.y >= 0.0f ? 1.0f : -1.0f};
    const double a1 = std::atan2(axis.y, axis.x);
    // Cross and dot product give the turn from the axis to the direction with its sign, so the
    // dimension arc is swept to the correct side.
    const double turn = std::atan2(axis.x * dir.y - axis.y * dir.x, axis.x * dir.x + axis.y * dir.y);
    if (std::fabs(turn) < 1e-4) return false;  // along the axis: nothing to measure
    const float degrees = static_cast<float>(std::fabs(turn) / kDegree);
    const float tw = text_width(r, degrees) + H;
    // Tries dimension arcs of 3, 4, 5 and 6 spacings around the vertex and keeps the first that
    // collides with nothing.
    for (float k = 3.0f; k <= 6.0f; k += 1.0f) {
        const float radius = k * r->spacing;
        zautodimplaced d{};
        // Starts inside out, so that the first point sets all four sides; 17 points along the
        // dimension arc then widen it.
        d.line = zsize_tag{1e30f, -1e30f, 1e30f, -1e30f};
        for (int i = 0; i <= 16; ++i) {
            const double t = a1 + turn * i / 16.0;
            const float x = v.x + radius * static_cast<float>(std::cos(t));
            const float y = v.y + radius * static_cast<float>(std::sin(t));
            d.line.xmin = std::min(d.line.xmin, x);
            d.line.xmax = std::max(d.line.xmax, x);
            d.line.ymin = std::min(d.line.ymin, y);
            d.line.ymax = std::max(d.line.ymax, y);
        }
        const double mid = a1 + turn / 2.0;
        const zcoord_tag text_at{v.x + (radius + 0.6f * H) * static_cast<float>(std::cos(mid)),
                                 v.y + (radius + 0.6f * H) * static_cast<float>(std::sin(mid))};
        d.text = box_about(text_at, tw / 2.0f, 0.6f * H);
        // The legs from the arc's start are extension lines; the dimension arc and text are tested.
        if (autodim_collides(r, d, nullptr)) continue;
        autodim_place(r, d);
        zitem* it = nullptr;
        item_new(&it, TANGLE);
        zdimitem* dim = item_as_dim(it);
        dim->type = r->font;
        dim->dim_kind = TANGLE;
        dim->place.size = H;
        dim->p3 = v;
        dim->p4 = v;
        const zcoord_tag u1 = axis;
        const zcoord_tag u2 = dir;
        float e1 = 0.0f, e2 = 0.0f;
        angledim_place_legs(dim, &v, radius, &u1, &u2, &e1, &e2);
        dim->place.pos = text_at;
        dim->value = degrees;
        std::memcpy(dim->text, "{V}", 3);
        dim->text_len = 3;
        const bool clear = msgcode_ok();
        dim_compute_value(r->doc, dim);
        if (clear && !msgcode_ok()) msgcode_clear();
        itemlist_append_tail(it, &r->out, &r->out_tail);
        return true;
    }
    return false;
}

// Gathers arcs of like radius and sweep into groups, measured against the first arc of each, and
// gives a group one radius dimension at its first arc that has room. Class 2 arcs tried before
// that without success get an angle dimension instead.
void autodim_radii(zautodim* r)
{
    std::vector<uint8_t> grouped(r->arcs.size(), 0);
    for (size_t i = 0; i < r->arcs.size(); ++i) {
        if (grouped[i]) continue;
        std::vector<size_t> group;
        for (size_t j = i; j < r->arcs.size(); ++j) {
            if (grouped[j]) continue;
            if (std::fabs(r->arcs[j].seg.radius - r->arcs[i].seg.radius) < geom_tol &&
                std::fabs(std::fabs(r->arcs[j].seg.sweep) - std::fabs(r->arcs[i].seg.sweep)) < kArcGroupSweep) {
                grouped[j] = 1;
                group.push_back(j);
            }
        }
        bool angled_last = false;
        for (size_t k : group) {
            if (autodim_radius_place(r, r->arcs[k])) break;
            if (r->arcs[k].cls == 2) {
                autodim_angle_place(r, r->arcs[k]);
                angled_last = k == group.back();
            }
        }
        // The last arc of a group also gets its angle when it is of class 2, even if the radius
        // was placed earlier. For two such arcs with the radius on the first, the second gets the
        // angle; angled_last prevents a second attempt when the loop has already made one.
        if (r->arcs[group.back()].cls == 2 && !angled_last) autodim_angle_place(r, r->arcs[group.back()]);
    }
}

namespace {

// ---- Distance chains -------------------------------------------------------------------------

float overlap_of_covered(const zcoordentry& a, const zcoordentry& b)
{
    // Adds up the lengths on which both coordinates are covered: with 0 to 10 on one and 5 to 20
    // on the other the result is 5.
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < a.positions.size(); ++i) {
        if (!a.positions[i].covered) continue;
        for (size_t j = 0; j + 1 < b.positions.size(); ++j) {
            if (!b.positions[j].covered) continue;
            const float lo = std::max(a.positions[i].at, b.positions[j].at);
            const float hi = std::min(a.positions[i + 1].at, b.positions[j + 1].at);
            if (hi > lo) sum += hi - lo;
        }
    }
    return sum;
}

// The nearest distance between a position of a and one of b.
float position_gap(const zcoordentry& a, const zcoordentry& b)
{
    float g = 1e30f;
    for (const zcoordpos& p : a.positions) g = std::min(g, nearest_position(b, p.at));
    return g;
}

}  // namespace

// Rates how well b serves as partner of a; higher is better. Only the covered length of b counts,
// so exchanging the two can change the result.
float autodim_chain_score(const zautodim* r, const zcoordentry& a, const zcoordentry& b)
{
    const float S = r->spacing;
    const float L = std::fabs(b.coord - a.coord);
    // The cost of length is steep up to one spacing and gentler beyond, and the two parts meet
    // there. With a spacing of 5, a length of 5 costs 15 by either formula and a length of 25
    // costs 30.
    float score = -(L > S ? (3.0f * S + L) * 0.75f : 3.0f * L);
    // Covered length counts double for its first two spacings and is capped at six in all, then
    // halved. With a spacing of 5, a covered length of 4 earns 4, one of 15 earns 12.5, and
    // anything from 20 up earns 15.
    score += 0.5f * std::min(b.covered_length + std::min(2.0f * S, b.covered_length), 6.0f * S);
    score += overlap_of_covered(a, b);
    const float g = position_gap(a, b);
    // Features that lie up to two spacings apart along the other axis cost nothing; only the
    // excess is charged.
    if (g - 2.0f * S > 0.0f) score -= g - 2.0f * S;
    score += static_cast<float>(dim_value_roundness(L, r->unit));
    return score;
}

namespace {

// Total length of the class 5 arcs centred on the coordinate, zero if there are none.
float arcs_centred_on(const zautodim* r, float coord, bool x_dir)
{
    float sum = 0.0f;
    for (const zautodimarc& a : r->arcs)
        if (a.cls == 5 && std::fabs((x_dir ? a.seg.centre.x : a.seg.centre.y) - coord) < geom_tol) sum += a.seg.length;
    return sum;
}

}  // namespace

// Lists the offsets at which a dimension between a and b may be tried, the preferred sources
// first: the fixed point, the middles of covered stretches, then steps away from the positions.
// For an x dimension offsets are y values, and the other way round.
std::vector<std::pair<float, float>> autodim_offset_candidates(const zautodim* r, const zcoordentry& a,
                                                               const zcoordentry& b, bool x_dir)
{
    const float S = r->spacing;
    std::vector<std::pair<float, float>> c;  // offset, bonus, in the order found
    std::vector<float> sorted;               // the same offsets, sorted
    auto add = [&](float t, float bonus) {
        // An offset within 0.8 spacings of an earlier one is refused. In the sorted copy only the
        // two neighbours can be that near, so no others need a look.
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
        if (it != sorted.end() && std::fabs(*it - t) < 0.8f * S) return;
        if (it != sorted.begin() && std::fabs(*(it - 1) - t) < 0.8f * S) return;
        sorted.insert(it, t);
        c.emplace_back(t, bonus);
    };
    if (r->fixed) add(x_dir ? r->fixed_at.y : r->fixed_at.x, 2.0f * S);
    for (const zcoordentry* e : {&a, &b})
        for (size_t i = 0; i + 1 < e->positions.size(); ++i)
            if (e->positions[i].covered) add((e->positions[i].at + e->positions[i + 1].at) / 2.0f, 0.0f);
    for (const zcoordentry* e : {&a, &b})
        for (const zcoordpos& p : e->positions)
            for (float k = 1.8f; k < 5.4f; k += 0.25f) {
                add(p.at + k * S, 0.0f);
                add(p.at - k * S, 0.0f);
            }
    return c;
}

// Offsets near a feature of the entry score higher, and one strictly between its lowest and
// highest position loses two spacings, which favours dimensions outside the outline.
float autodim_offset_score(const zautodim* r, const zcoordentry& e, float t)
{
    float score = -nearest_position(e, t);
    if (!e.positions.empty() && e.positions.front().at < t && t < e.positions.back().at) score -= 2.0f * r->spacing;
    return score;
}

zautodimplaced autodim_boxes(const zautodim* r, float ca, float cb, float t, float tw, bool x_dir)
{
    const float H = r->text_size;
    // The line box is drawn in at both ends so that the measured lines, and dimensions continuing
    // the chain from the same coordinate, do not count as collisions.
    const float lo = std::min(ca, cb) + geom_tol, hi = std::max(ca, cb) - geom_tol;
    const float mid = (ca + cb) / 2.0f;
    zautodimplaced d{};
    if (x_dir) {
        // From 10 to 40 at offset 20, with a text height of 2.5 and a text width of 7.5, the line
        // box spans 19 to 21 across the offset. The text box spans 18.5 to 21.5 there and 21.25 to
        // 28.75 along the line. Text wider than the distance sticks out at both ends.
        d.line = zsize_tag{lo, hi, t - 0.4f * H, t + 0.4f * H};
        d.text = zsize_tag{mid - tw / 2.0f, mid + tw / 2.0f, t - 0.6f * H, t + 0.6f * H};
    } else {
        d.line = zsize_tag{t - 0.4f * H, t + 0.4f * H, lo, hi};
        d.text = zsize_tag{t - 0.6f * H, t + 0.6f * H, mid - tw / 2.0f, mid + tw / 2.0f};
    }
    return d;
}

// Places one distance dimension between a and b at the best free offset. Returns false, with
// nothing placed or emitted, when the coordinates coincide or no offset is acceptable.
bool autodim_linear_make(zautodim* r, const zcoordentry& a, const zcoordentry& b, bool x_dir)
{
    const float L = std::fabs(b.coord - a.coord);
    if (L < geom_tol) return false;
    const float tw = text_width(r, L / r->unit) + 0.2f * r->text_size;
    float best_score = kCollided;
    float best_t = 0.0f;
    zautodimplaced best{};
    for (const auto& [t, bonus] : autodim_offset_candidates(r, a, b, x_dir)) {
        const float score = autodim_offset_score(r, a, t) + autodim_offset_score(r, b, t) + bonus;
        // Comes before the collision test because that test is the costly part; only offsets
        // better than the best so far undergo it. On equal scores the earlier candidate stays.
        if (score <= best_score) continue;
        const zautodimplaced d = autodim_boxes(r, a.coord, b.coord, t, tw, x_dir);
        if (autodim_collides(r, d, nullptr)) continue;
        best_score = score;
        best_t = t;
        best = d;
    }
    if (best_score <= kCollided) return false;
    autodim_place(r, best);
    // Each extension line starts from the feature position nearest to the chosen offset, which
    // keeps it short.
    const float ta = nearest_position_at(a, best_t), tb = nearest_position_at(b, best_t);
    const float mid = (a.coord + b.coord) / 2.0f;
    if (x_dir)
        item_emit(r, TDISTANCE, {a.coord, best_t}, {b.coord, best_t}, {a.coord, ta}, {b.coord, tb}, {mid, best_t});
    else
        item_emit(r, TDISTANCE, {best_t, a.coord}, {best_t, b.coord}, {ta, a.coord}, {tb, b.coord}, {best_t, mid});
    return true;
}

namespace {

// Compares coordinates exactly, so both have to be unchanged copies of the list's own values.
bool chain_made(const zautodimmade& m, float a, float b)
{
    return m.pairs.count({std::min(a, b), std::max(a, b)}) != 0;
}

// Like chain_made, for coordinates that need not be list entries.
bool chain_made_near(const zautodimmade& m, float a, float b)
{
    const float lo = std::min(a, b), hi = std::max(a, b);
    // The pairs are ordered by lower and then upper coordinate, so starting with a hugely negative
    // upper value skips no pair within the tolerance.
    for (auto it = m.pairs.lower_bound({lo - geom_tol, -1e30f}); it != m.pairs.end() && it->first < lo + geom_tol; ++it)
        if (std::fabs(it->second - hi) < geom_tol) return true;
    return false;
}

// Records the pair twice over: as a pair, to prevent repeats, and as separate sorted lists of
// lower and upper ends, from which autodim_least_crossed counts the dimensions passing over a
// coordinate.
void chain_note(zautodimmade* m, float a, float b)
{
    const float lo = std::min(a, b), hi = std::max(a, b);
    m->pairs.insert({lo, hi});
    m->lows.insert(std::upper_bound(m->lows.begin(), m->lows.end(), lo), lo);
    m->highs.insert(std::upper_bound(m->highs.begin(), m->highs.end(), hi), hi);
}

}  // namespace

// The rest of from keeps its order, but indices above i drop by one and references into either
// list may no longer hold.
void autodim_coord_move(std::vector<zcoordentry>* from, size_t i, std::vector<zcoordentry>* to)
{
    to->push_back(std::move((*from)[i]));
    from->erase(from->begin() + static_cast<std::ptrdiff_t>(i));
}

// Stable, so coordinates of equal covered length keep the order they had before.
// autodim_least_crossed relies on the longest coming first.
void coordlist_sort_desc(std::vector<zcoordentry>* list)
{
    std::stable_sort(list->begin(), list->end(),
                     [](const zcoordentry& a, const zcoordentry& b) { return a.covered_length > b.covered_length; });
}

// Returns the index of the best partner for cur from first onward, or list.size() when each
// candidate already has a dimension to cur or there is none. Equal scores keep the lower index.
size_t autodim_best_partner(const zautodim* r, const zcoordentry& cur, const std::vector<zcoordentry>& list,
                            size_t first, bool end_bonus, const zautodimmade& made, bool x_dir)
{
    const float S = r->spacing;
    size_t best = list.size();
    float best_score = -1e30f;
    for (size_t j = first; j < list.size(); ++j) {
        if (chain_made(made, cur.coord, list[j].coord)) continue;
        float s = autodim_chain_score(r, cur, list[j]);
        // Coordinates with hardly any line on them make poor partners. The last entry of the list,
        // with end_bonus set, and centres of large arcs in a design ruled by arcs are favoured
        // instead.
        if (list[j].covered_length < S) s -= 4.0f * S;
        if (end_bonus && j + 1 == list.size()) s += S;
        if (r->arcs_dominate) {
            const float arcs = arcs_centred_on(r, list[j].coord, x_dir);
            if (arcs > 0.0f) s += arcs + S;
        }
        if (s > best_score) {
            best_score = s;
            best = j;
        }
    }
    return best;
}

// Among the leading entries that share the greatest covered length, picks the coordinate the
// fewest dimensions pass over. The list must already be sorted by descending covered length and
// must not be empty.
size_t autodim_least_crossed(const std::vector<zcoordentry>& remaining, const zautodimmade& made)
{
    size_t best = 0;
    long best_count = -1;
    for (size_t i = 0; i < remaining.size(); ++i) {
        if (std::fabs(remaining[i].covered_length - remaining[0].covered_length) >= geom_tol) break;
        const float c = remaining[i].coord;
        const long starts = std::lower_bound(made.lows.begin(), made.lows.end(), c - geom_tol) - made.lows.begin();
        const long ends = std::lower_bound(made.highs.begin(), made.highs.end(), c + geom_tol) - made.highs.begin();
        // Dimensions that begin below c less those that end at or below it are the ones that span
        // it. With 0 to 30 and 10 to 20 made, 15 is spanned by 2 - 0 = 2, 10 by 1 - 0 = 1 and 25
        // by 2 - 1 = 1.
        const long count = starts - ends;
        if (best_count < 0 || count < best_count) {
            best_count = count;
            best = i;
        }
    }
    return best;
}

namespace {

bool angle_on_arc(const zgeomline_tag& g, double t)
{
    if (std::fabs(g.sweep) >= 2.0 * geom_pi - 1e-6) return true;
    const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    // Measured from the start in the direction of the sweep and folded into one turn. For a start
    // at 90 degrees and a sweep of -90, angle 0 is 90 along and on the arc, while angle 180 folds
    // to 270 and is off it.
    double d = g.sweep >= 0.0f ? t - a0 : a0 - t;
    d = std::fmod(d, 2.0 * geom_pi);
    if (d < 0.0) d += 2.0 * geom_pi;
    return d <= std::fabs(g.sweep) + 1e-9;
}

// The places an end on `coord` may move to: the ends of the arcs that start,
// end or are centred on it, and the points where those arcs run across the
// direction (their tangents along it).
void arc_places(const zautodim* r, float coord, bool x_dir, std::vector<zcoordentry>* out)
{
    auto along = [x_dir](const zcoord_tag& p) { return x_dir ? p.x : p.y; };
    auto across = [x_dir](const zcoord_tag& p) { return x_dir ? p.y : p.x; };
    // Each place becomes an entry of its own with one position and no covered length, so it can
    // stand in for a list coordinate when a dimension is made.
    auto put = [out](float c, float at) { out->push_back(zcoordentry{c, 0.0f, 1, {zcoordpos{at, 0}}}); };
    for (const zautodimarc& a : r->arcs) {
        const zgeomline_tag& g = a.seg;
        if (std::fabs(along(g.centre) - coord) >= geom_tol && std::fabs(along(g.start) - coord) >= geom_tol &&
            std::fabs(along(g.end) - coord) >= geom_tol)
            continue;
        put(along(g.start), across(g.start));
        put(along(g.end), across(g.end));
        for (int side = -1; side <= 1; side += 2) {
            // Along x the extreme points lie at angles 0 and pi, along y at plus and minus half
            // pi; each is offered only if the arc really passes through it.
            const double t = x_dir ? (side > 0 ? 0.0 : geom_pi) : side * geom_pi / 2.0;
            if (angle_on_arc(g, t)) put(along(g.centre) + side * g.radius, across(g.centre));
        }
    }
}

}  // namespace

// Moves the ends of a pair with an unround distance to nearby arc places that give a rounder one,
// changing a and b in place. For 0 and an arc centre at 17.3 with radius 2.7, the arc's outer
// point at 20 gives a round 20. Returns false when the pair it arrives at is already dimensioned,
// and the caller then makes nothing.
bool autodim_partner_adjust(const zautodim* r, zcoordentry* a, zcoordentry* b, const zautodimmade& made, bool x_dir)
{
    const float unit = r->unit;
    int best = dim_value_roundness(std::fabs(b->coord - a->coord), unit);
    if (best > 1) return true;
    std::vector<zcoordentry> as{*a}, bs{*b};
    arc_places(r, a->coord, x_dir, &as);
    arc_places(r, b->coord, x_dir, &bs);
    const zcoordentry* pick_a = nullptr;
    const zcoordentry* pick_b = nullptr;
    float best_move = 0.0f;
    for (const zcoordentry& na : as)
        for (const zcoordentry& nb : bs) {
            const float L = std::fabs(nb.coord - na.coord);
            if (L < geom_tol) continue;
            const int score = dim_value_roundness(L, unit);
            const float move = std::fabs(na.coord - a->coord) + std::fabs(nb.coord - b->coord);
            // A place must be rounder than the original distance to be considered at all; among
            // equally round ones the smallest total movement wins.
            if (score > best || (score == best && pick_a != nullptr && move < best_move)) {
                best = score;
                best_move = move;
                pick_a = &na;
                pick_b = &nb;
            }
        }
    if (pick_a == nullptr) return true;
    if (chain_made_near(made, pick_a->coord, pick_b->coord)) return false;
    const zcoordentry na = *pick_a, nb = *pick_b;
    *a = na;
    *b = nb;
    return true;
}

namespace {

// Dimensions the pair (smaller coordinate first) and notes it as made.
void chain_pair_make(zautodim* r, const zcoordentry& a, const zcoordentry& b, zautodimmade* made, bool x_dir)
{
    if (a.coord <= b.coord) autodim_linear_make(r, a, b, x_dir);
    else autodim_linear_make(r, b, a, x_dir);
    // Noted even when no free offset was found, so the same pair is not tried again.
    chain_note(made, a.coord, b.coord);
}

}  // namespace

// Dimensions one direction in two phases. The first climbs from the lowest coordinate, each time
// to the best partner above, until nothing lies higher; the second ties each coordinate passed
// over to one already used. It works on a copy, because the lists in the record serve the
// collision tests and must stay complete.
void autodim_direction(zautodim* r, bool x_dir)
{
    std::vector<zcoordentry> remaining = x_dir ? r->xs : r->ys;
    for (zcoordentry& e : remaining) covered_recount(&e);
    if (remaining.size() < 2) return;
    const float S = r->spacing;
    std::vector<zcoordentry> chain;
    std::vector<uint8_t> marked;   // per entry of `chain`
    zautodimmade made;
    autodim_coord_move(&remaining, 0, &chain);
    marked.push_back(0);
    for (;;) {
        const float at = chain.back().coord;
        // Only coordinates above the chain's end are offered, so the chain always climbs. Removing
        // entries leaves the rest in order, which keeps this search valid.
        const size_t first = static_cast<size_t>(
            std::upper_bound(remaining.begin(), remaining.end(), at,
                             [](float c, const zcoordentry& e) { return c < e.coord; }) -
            remaining.begin());
        const size_t j = autodim_best_partner(r, chain.back(), remaining, first, true, made, x_dir);
        if (j == remaining.size()) break;
        const bool used_up = remaining[j].covered_length > 4.0f * S;
        if (used_up) remaining[j].covered_length = kUsedUp;
        autodim_linear_make(r, chain.back(), remaining[j], x_dir);
        chain_note(&made, at, remaining[j].coord);
        autodim_coord_move(&remaining, j, &chain);
        marked.push_back(used_up ? 1 : 0);
    }
    if (remaining.empty()) return;

    // The partners of the second phase: the chain in its order, used-up
    // coordinates next to each other moved to the end.
    const float chain_end = chain.back().coord;
    // With marks 0, 1, 1, 0 the order becomes first, fourth, second, third. autodim_best_partner
    // keeps the first of equal scores, so the entries put at the end lose ties.
    std::vector<uint8_t> back(chain.size(), 0);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        if (marked[i] && marked[i + 1]) back[i] = back[i + 1] = 1;
    std::vector<zcoordentry> used, moved;
    // Index 0 is right each time, because every move takes the front entry off the chain.
    for (size_t k = 0; k < back.size(); ++k) autodim_coord_move(&chain, 0, back[k] ? &moved : &used);
    while (!moved.empty()) autodim_coord_move(&moved, 0, &used);
    size_t last = 0;
    while (last + 1 < used.size() && used[last].coord != chain_end) ++last;

    coordlist_sort_desc(&remaining);
    while (!remaining.empty()) {
        // A value equal to the list's size means that nothing has been chosen yet.
        size_t take = remaining.size(), partner = used.size();
        size_t j = remaining.size();
        float best_score = -1e30f;
        for (size_t k = 0; k < remaining.size(); ++k) {
            if (chain_made(made, used[last].coord, remaining[k].coord)) continue;
            const float sc = autodim_chain_score(r, used[last], remaining[k]);
            if (sc > best_score) {
                best_score = sc;
                j = k;
            }
        }
        if (j < remaining.size()) {
            const float L = std::fabs(remaining[j].coord - used[last].coord);
            bool repeated = false;
            // Looks for another remaining coordinate at the same distance from j as j is from the
            // last used one, the sign of an evenly spaced row. From 10 with 20, 30 and 40 left, a
            // step to 20 is repeated by the step to 30.
            for (size_t k = 0; k < remaining.size() && !repeated; ++k)
                repeated = k != j && std::fabs(std::fabs(remaining[k].coord - remaining[j].coord) - L) < geom_tol;
            // A close, regular row of features that share a position is carried on from the
            // coordinate used last. Everything else goes through the general choice below.
            if (position_gap(used[last], remaining[j]) < kRegisterMin && L < 3.0f * S && repeated) {
                take = j;
                partner = last;
            }
        }
        if (take == remaining.size()) {
            take = autodim_least_crossed(remaining, made);
            partner = autodim_best_partner(r, remaining[take], used, 0, false, made, x_dir);
        }
        if (partner < used.size()) {
            // Copies, so that an end moved to an arc place affects this dimension only and the
            // entry joins the used list unchanged.
            zcoordentry a = used[partner], b = remaining[take];
            if (autodim_partner_adjust(r, &a, &b, made, x_dir)) chain_pair_make(r, a, b, &made, x_dir);
        }
        // Done whether or not a dimension came of it: every turn removes one entry, so the loop
        // ends.
        autodim_coord_move(&remaining, take, &used);
        last = used.size() - 1;
    }
}

// Scores how round a length is; higher is rounder and 0 means not round. Callers either add it to
// a partner's score or compare two lengths by it, always with the same unit.
int dim_value_roundness(float value, float unit)
{
    const double v = std::fabs(static_cast<double>(value));
    auto whole = [](double x) { return std::fabs(x - std::round(x)) <= 0.005; };
    if (unit <= 10.0f) {
        // The first match decides, from coarse to fine: 120 gives 25, 35 gives 20, 12 gives 15,
        // 12.5 gives 8, 12.25 gives 6 and 12.3 gives 0.
        if (whole(v / 10.0)) return 25;
        if (whole(v / 5.0)) return 20;
        if (whole(v)) return 15;
        if (whole(v * 2.0)) return 8;
        if (whole(v * 4.0)) return 6;
        return 0;
    }
    // For larger units the length is taken in 64ths of an inch and earns 4 points at the start and
    // 4 for each time it can be halved: 1/64 inch scores 4, half an inch 24 and a whole inch 28.
    double n = v / 25.4 * 64.0;
    if (n >= 0.1 && n <= 32767.0 && whole(n)) {
        int score = 0;
        n = std::round(n);
        while (score < 80) {
            score += 4;
            if (!whole(n / 2.0)) break;
            n /= 2.0;
        }
        return score;
    }
    // A whole number of thousandths earns a token 1, which autodim_partner_adjust still treats as
    // worth improving.
    const double thousandths = v / 25.4 * 1000.0;
    return std::fabs(thousandths - std::round(thousandths)) <= 0.2 ? 1 : 0;
}

void autodim_oblique(zautodim* r, const zgeomline_tag& g, bool start_tangent, bool end_tangent)
{
    if (!start_tangent) point_register(r, g.start);
    if (!end_tangent) point_register(r, g.end);
    zautodimline l{g.start, g.end, {}, 0.0f, 0};
    seg_extent(&g, &l.box);
    // The ends have been registered by now, each under its own window test; only the line as an
    // obstacle is dropped here.
    if (!box_meets_window(r, l.box)) return;
    const double w = static_cast<double>(l.box.xmax) - l.box.xmin, h = static_cast<double>(l.box.ymax) - l.box.ymin;
    const double deg = (h <= w + geom_tol ? std::atan2(h, w) : std::atan2(w, h)) / kDegree;
    l.angle = static_cast<float>(deg);
    l.whole_angle = std::fabs(2.0 * deg - std::round(2.0 * deg)) < kWholeAngle ? 1 : 0;
    r->obliques.push_back(l);
}

// Records a placed dimension so that later ones keep clear of it. It joins the first bucket that
// would not grow too much, or starts a new one. Buckets hold indices into r->placed, so entries
// there must not be removed or reordered while the buckets are in use.
void autodim_place(zautodim* r, const zautodimplaced& d)
{
    const uint32_t index = static_cast<uint32_t>(r->placed.size());
    r->placed.push_back(d);
    const zsize_tag box = box_union(d.line, d.text);
    for (zautodimbucket& b : r->buckets) {
        const zsize_tag grown = box_union(b.box, box);
        // The growth allowed shrinks as a bucket fills: with a spacing of 5.5, a bucket of one may
        // grow by the square of 220 / 3, about 73, and a bucket of nine by the square of 20.
        const double limit = 40.0 * r->spacing / (static_cast<double>(b.members.size()) + 2.0);
        if (box_area(grown) - box_area(b.box) < limit * limit) {
            b.box = grown;
            b.members.push_back(index);
            return;
        }
    }
    r->buckets.push_back(zautodimbucket{box, {index}});
}

bool autodim_hits_placed(const zautodim* r, const zautodimplaced& d)
{
    const zsize_tag box = box_union(d.line, d.text);
    for (const zautodimbucket& b : r->buckets) {
        // A bucket's box encloses every member's line and text, so when it is clear of the new
        // dimension no member needs testing.
        if (!boxes_overlap(b.box, box)) continue;
        for (uint32_t i : b.members) {
            const zautodimplaced& p = r->placed[i];
            if (boxes_overlap(p.line, d.line) || boxes_overlap(p.line, d.text) || boxes_overlap(p.text, d.line) ||
                boxes_overlap(p.text, d.text))
                return true;
        }
    }
    return false;
}

// Marks a single position without covering anything; count rises even when the entry and the
// position exist already.
void coordspan_insert(std::vector<zcoordentry>* list, float coord, float at)
{
    zcoordentry* e = entry_at(list, coord);
    ++e->count;
    position_at(e, at);
}

// Registers a line lying on coord from a to b. The callers pass a no greater than b, so inserting
// b does not shift the index found for a.
void coordspan_add(std::vector<zcoordentry>* list, float coord, float a, float b)
{
    zcoordentry* e = entry_at(list, coord);
    ++e->count;
    const size_t i = position_at(e, a);
    const size_t j = position_at(e, b);
    // The upper end is left unflagged, as the flag speaks for the stretch above it. With positions
    // 0, 4 and 10, a line from 0 to 10 flags 0 and 4.
    for (size_t k = std::min(i, j); k < std::max(i, j); ++k) e->positions[k].covered = 1;
}

// Makes all dimensions once registration is complete. The order decides who gets the room: radii
// first, then distances in x, then those in y, each avoiding everything placed before.
void autodim_finish(zautodim* r)
{
    // Needed by autodim_best_partner, so it is settled before the directions run. With 4 arcs
    // dimensioned to their centres, 6 horizontal and 7 vertical lines, both counts are below 8 and
    // the arcs dominate.
    r->arcs_dominate = r->arc_count >= 2 && r->horizontal < 2 * r->arc_count && r->vertical < 2 * r->arc_count;
    autodim_radii(r);
    autodim_direction(r, true);
    autodim_direction(r, false);
    // The placement records and their buckets are done with once the items
    // are made.
    std::vector<zautodimplaced>().swap(r->placed);
    std::vector<zautodimbucket>().swap(r->buckets);
    r->finished = 1;
}

// Starts a fresh record for the stage, dropping any earlier one with its undelivered items. The
// data slot must therefore hold null or a record of this stage on entry.
void autodim_init(zdoc_tag* doc, zchainnode* stage)
{
    autodim_free(stage);
    auto* r = new zautodim{};
    r->doc = doc;
    // Without a usable text size in the document 2.5 is taken, which makes the spacing 5.5. Nearly
    // all distances and scores in placement are multiples of that spacing.
    r->text_size = doc != nullptr && doc->text_size > geom_tol ? doc->text_size : 2.5f;
    r->spacing = 2.2f * r->text_size;
    r->font = doc != nullptr ? doc->text_font : 1;
    r->unit = doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;
    if (zstate->dim_extend) {
        // The point gives the first offset tried for every distance, with a bonus of two spacings;
        // it is preferred but still has to be free.
        r->fixed = 1;
        r->fixed_at = zstate->dim_extend_point;
    }
    r->window = kernel_window_get(&r->window_box) ? 1 : 0;
    *proc_stage_data(stage) = r;
}

// Takes the stage's items one at a time: lines are registered as they come, and the TNULL that
// closes the outermost section triggers the placement. Once finished, the record ignores all
// further items until autodim_init starts a new one.
void autodim_stage_item(zdoc_tag*, zchainnode* stage, zitem* item)
{
    zautodim* r = record_of(stage);
    if (r == nullptr || item == nullptr || r->finished) return;
    switch (item->kind) {
    case TSECTION:
        ++r->depth;
        return;
    case TNULL:
        if (--r->depth > 0) return;
        autodim_pending_register(r);
        autodim_finish(r);
        if (r->out != nullptr) itemseq_append_chain(stage, r->out);
        // The items now belong to the stage's sequence; without clearing the pointers,
        // autodim_free would free them a second time.
        r->out = r->out_tail = nullptr;
        return;
    case TLINE: {
        const zgeomline_tag& g = item_as_line(item)->seg;
        // Segments of no length have no direction and would spoil the tangency test of their
        // neighbours, so they do not enter the run.
        if (g.length > geom_tol) autodim_line(r, g);
        return;
    }
    default:
        return;
    }
}

// Frees the record and any dimensions not yet handed on. The slot is reset to null, so calling it
// again does nothing.
void autodim_free(zchainnode* stage)
{
    zautodim* r = record_of(stage);
    if (r == nullptr) return;
    itemlist_free(&r->out);
    delete r;
    *proc_stage_data(stage) = nullptr;
}
