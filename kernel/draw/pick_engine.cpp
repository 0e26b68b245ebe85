// The snap engine: candidates near the cursor are measured (squared
// distances throughout), ranked with the tie rules for lines and
// construction lines on one carrier, and the pick is then snapped to an end,
// midpoint, crossing, centre, division or named label.

#include "kernel/draw/pick.h"

#include <cmath>
#include <cstring>

#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

// Marks an empty slot and a distance that must not be used. It is far above real squared
// distances, so the first candidate wins by the ordinary comparison without a special case.
constexpr float NO_CANDIDATE = 1e20f;
// Lies just under NO_CANDIDATE, so a second distance at or below it shows that a second item is
// really held.
constexpr float SECOND_EXISTS = 9e19f;
// Applied to squared distances: 5 percent here is about 2.5 percent in plain distance.
constexpr float PREFER = 1.05f;
constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};
constexpr int KW_NOGRAPHICS = 175;
constexpr int KW_POINTSEL = 201;
constexpr int CMD_PROMPT = 273;


// How a mode treats the item kinds.
struct zmoderow {
    bool lines;      // kind 1 as point candidate
    bool conlines;   // kind 9 as point candidate
    uint16_t objects;  // bit per object kind
};

// The shift fits the 16-bit masks only for kinds 0 to 15, so scan_candidates tests the kind
// against 16 before it calls this.
constexpr uint16_t bit(int kind) { return static_cast<uint16_t>(1u << kind); }
constexpr uint16_t OBJ_DIMS = bit(5) | bit(6) | bit(7) | bit(8);
constexpr uint16_t OBJ_ALL = bit(3) | bit(4) | OBJ_DIMS | bit(11) | bit(12) | bit(13);

// Indexed directly by the mode, so a caller must have checked the range 0 to 15 first. Rows 0, 3
// and 4 admit the same kinds; those modes part only in tie_rules, which prefers lines in mode 3
// and construction lines in mode 4.
constexpr zmoderow mode_table[16] = {
    {true, true, 0},                  // 0
    {true, false, 0},                 // 1
    {false, true, 0},                 // 2
    {true, true, 0},                  // 3
    {true, true, 0},                  // 4
    {true, true, bit(11)},            // 5
    {true, false, bit(11)},           // 6
    {false, false, bit(3)},           // 7
    {false, false, OBJ_DIMS},         // 8
    {false, false, bit(4)},           // 9
    {false, false, bit(3) | bit(4)},  // 10
    {false, false, bit(3) | bit(4) | OBJ_DIMS},  // 11
    {false, false, bit(12)},          // 12
    {false, false, bit(13)},          // 13
    {true, false, OBJ_ALL},           // 14
    {true, true, OBJ_ALL},            // 15
};

// One candidate being ranked.
struct zcandidate {
    float m;                  // squared distance
    zgeomline_tag seg;
    bool point;               // point candidate (line or construction line)
    bool con;                 // a construction line (snap marks count as lines)
    bool centre;              // the centre of a circle snap mark
};

// What the engine knows of its first and second candidates beyond the pick.
struct zrank {
    // Usually best is not above second, but tie_rules may put a slightly farther item first, so
    // code that ranks must not take that order for granted.
    float best = NO_CANDIDATE;
    float second = NO_CANDIDATE;
    bool con1 = false, con2 = false;
    bool centre1 = false, centre2 = false;
    bool point1 = false, point2 = false;
    zitemref ref2{};
};

// The working state of one pick. The held items belong to the pick, while their distances and
// flags live in rank; the two must be changed together, as hold, move_best_to_second and
// swap_first_second do.
struct zengine {
    zpickresult* pick;
    zrank rank;
    zcoord_tag cursor;
    // The aperture for plain distances; f2 is its square, for the squared ones. Mixing them up
    // changes the reach of a test.
    float f;
    float f2;
    int mode;
    bool snap_points;
    bool divisions;
};

float d2(zcoord_tag a, zcoord_tag b)
{
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Squared distance from p to the segment a-b: the nearer end, or the
// perpendicular when the foot lies strictly between the ends.
float seg_d2(zcoord_tag p, zcoord_tag a, zcoord_tag b)
{
    float best = std::fmin(d2(p, a), d2(p, b));
    float len = point_dist(a.x, a.y, b.x, b.y);
    // Returns before the division by the length, which a segment shrunk to a point could not
    // stand.
    if (len <= geom_tol) return best;
    float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    float along = (p.x - a.x) * ux + (p.y - a.y) * uy;
    if (along <= 0 || along >= len) return best;
    // The cross product with the unit direction is the perpendicular distance. For a=(0,0),
    // b=(10,0) and p=(3,4), along is 3 and off is -4, giving 16.
    float off = (p.x - a.x) * uy - (p.y - a.y) * ux;
    return off * off;
}

// The box test of a text-like item: 0 inside, else the squared distance to
// the box measured across and along the text.
float box_d2(zcoord_tag cursor, const ztextplace& pl, int just)
{
    zcoord_tag centre, corners[4];
    text_box(&pl, just, &centre, corners);
    // Turns the cursor's offset from the box centre into the text's own directions, so the rotated
    // box can be tested as an upright one.
    float ca = std::cos(pl.angle), sa = std::sin(pl.angle);
    float dx = cursor.x - centre.x, dy = cursor.y - centre.y;
    float along = dx * ca + dy * sa, across = -dx * sa + dy * ca;
    float u = std::fabs(along) - pl.width / 2, v = std::fabs(across) - pl.height / 2;
    // Beyond both sides the nearest place is a corner. For a box 10 wide and 4 high with the
    // cursor at 8 along and 5 across, u and v are both 3 and the result is 18.
    if (u > 0 && v > 0) return u * u + v * v;
    if (u > 0) return u * u;
    if (v > 0) return v * v;
    return 0;
}

// Distance of the cursor to a line or arc, as the pick measures it.
float line_d2(zcoord_tag x, const zgeomline_tag& s)
{
    // A negative radius marks a straight line; otherwise the segment is an arc about its centre.
    if (s.radius < 0) {
        float len = s.length;
        if (len < geom_tol) return d2(x, s.start);
        float ux = (s.end.x - s.start.x) / len, uy = (s.end.y - s.start.y) / len;
        float along = (x.x - s.start.x) * ux + (x.y - s.start.y) * uy;
        if (along < 0) return d2(x, s.start);
        if (along > len) return d2(x, s.end);
        float off = (x.x - s.start.x) * uy - (x.y - s.start.y) * ux;
        return off * off;
    }
    zcoord_tag o = s.centre;
    zcoord_tag sv{s.start.x - o.x, s.start.y - o.y}, xv{x.x - o.x, x.y - o.y}, ev{s.end.x - o.x, s.end.y - o.y};
    // t1 tells that the cursor's direction lies past the start in the sense of the sweep, t2 that
    // it lies before the end. A negative sweep runs the other way, so both signs are turned round
    // below.
    bool t1 = vec_cross(&sv, &xv) > 0, t2 = vec_cross(&xv, &ev) > 0;
    if (s.sweep < 0) {
        t1 = vec_cross(&sv, &xv) < 0;
        t2 = vec_cross(&xv, &ev) < 0;
    }
    // Below half a turn both tests must hold. A longer arc needs only one, as failing both means
    // lying in its gap: for an arc from 0 to 270 degrees, a cursor at 200 passes the end test,
    // while one at 315 fails both.
    bool inside = std::fabs(s.sweep) < geom_pi ? (t1 && t2) : (t1 || t2);
    if (inside) {
        float r = s.radius - point_dist(x.x, x.y, o.x, o.y);
        return r * r;
    }
    return std::fmin(d2(x, s.start), d2(x, s.end));
}

float conline_d2(zcoord_tag x, const zconline* c)
{
    // Mode 0 is a straight line through point. The cross product equals the distance only when
    // vector has length 1, so this relies on a unit vector.
    if (c->mode == 0) {
        zcoord_tag w{x.x - c->point.x, x.y - c->point.y};
        float cr = vec_cross(&w, &c->vector);
        return cr * cr;
    }
    // For a circle, the length of vector is the radius and point is the centre; the result is
    // measured to the outline, not to the centre.
    float r = point_dist(0, 0, c->vector.x, c->vector.y);
    float d = point_dist(x.x, x.y, c->point.x, c->point.y) - r;
    return d * d;
}

// M for an object candidate, or NO_CANDIDATE.
float object_d2(zcoord_tag x, const zitem* it, float f)
{
    switch (it->kind) {
    case TPLOTTEXT: {
        const zplottext* t = item_as_text(it);
        ztextplace pl{t->size, t->angle, t->slant, t->pos, t->width, t->height};
        return box_d2(x, pl, t->just);
    }
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER: {
        const zdimitem* d = item_as_dim(it);
        return box_d2(x, d->place, dim_text_justify(d));
    }
    case TARROW: {
        const zarrowitem* a = item_as_arrow(it);
        zgeomline_tag s{};
        arc_from_chord(&s, &a->start, &a->end, a->sweep);
        return line_d2(x, s);
    }
    case TBEZIER: {
        (void)f;
        return bezier_pick_d2(x, item_as_bezier(it), f);
    }
    case TIMAGE: {
        const zimageitem* p = item_as_image(it);
        const zcoord_tag* c = p->corners;
        // The outline is walked 0, 1, 3, 2 and back to 0, since the corners are not stored in
        // circuit order. Only the border is measured, so a cursor deep inside the image is not at
        // distance 0.
        float m = seg_d2(x, c[0], c[1]);
        m = std::fmin(m, seg_d2(x, c[1], c[3]));
        m = std::fmin(m, seg_d2(x, c[3], c[2]));
        return std::fmin(m, seg_d2(x, c[2], c[0]));
    }
    case TFILEWIN: {
        const zfilewinitem* w = item_as_filewin(it);
        // The window's corners may come in either order; sorting them makes the inset below always
        // move the sides in the same direction.
        float x0 = std::fmin(w->window.x0, w->window.x1), x1 = std::fmax(w->window.x0, w->window.x1);
        float y0 = std::fmin(w->window.y0, w->window.y1), y1 = std::fmax(w->window.y0, w->window.y1);
        float m = NO_CANDIDATE;
        // Two frames count as targets: the window's edge and the one inset by value1. With a
        // window of 100 by 50 at the origin and a value1 of 5, the second runs from (5,5) to
        // (95,45).
        for (float inset : {0.0f, w->value1}) {
            zcoord_tag a{x0 + inset, y0 + inset}, b{x1 - inset, y0 + inset}, c{x1 - inset, y1 - inset},
                d{x0 + inset, y1 - inset};
            m = std::fmin(m, seg_d2(x, a, b));
            m = std::fmin(m, seg_d2(x, b, c));
            m = std::fmin(m, seg_d2(x, c, d));
            m = std::fmin(m, seg_d2(x, d, a));
        }
        return m;
    }
    default:
        return NO_CANDIDATE;
    }
}

bool near_carrier(zcoord_tag p, const zgeomline_tag& s)
{
    if (s.radius < 0) {
        // Divides by the length, so callers must rule out a very short straight segment first, as
        // same_carrier does. Only the sideways offset counts; a point far beyond the ends still
        // lies on the carrier.
        float len = s.length;
        float ux = (s.end.x - s.start.x) / len, uy = (s.end.y - s.start.y) / len;
        float off = (p.x - s.start.x) * uy - (p.y - s.start.y) * ux;
        return std::fabs(off) <= geom_tol;
    }
    return std::fabs(point_dist(p.x, p.y, s.centre.x, s.centre.y) - s.radius) <= geom_tol;
}

// The candidate's segment lies on the carrier of the segment s.
bool same_carrier(const zgeomline_tag& c, const zgeomline_tag& s)
{
    // Guards the division in near_carrier; a segment this short has no usable direction either.
    if (s.length < geom_tol) return false;
    if ((c.radius < 0) != (s.radius < 0)) return false;
    if (s.radius >= 0 && std::fabs(c.radius - s.radius) > geom_tol) return false;
    return near_carrier(c.start, s) && near_carrier(c.end, s);
}

// ---- Holding candidates

void move_best_to_second(zengine* e)
{
    zpickresult* p = e->pick;
    // The old second item is freed before its pointer is overwritten. The first is then handed
    // over and its slot nulled, so that the set_first that follows does not free the item just
    // moved.
    item_free(&p->item2);
    p->item2 = p->item1;
    p->item1 = nullptr;
    std::memcpy(p->path2, p->path1, sizeof p->path2);
    p->path2_len = p->path1_len;
    p->seg2 = p->seg1;
    p->section2 = p->section1;
    // The pick has a reference for its first item only, so the second one's is kept in the rank
    // until a swap needs it.
    e->rank.ref2 = p->ref1;
    e->rank.second = e->rank.best;
    e->rank.con2 = e->rank.con1;
    e->rank.centre2 = e->rank.centre1;
    e->rank.point2 = e->rank.point1;
}

// The candidate's item, path, section and reference, resolved beforehand.
struct ztaken {
    // Owned by this record until hold takes it over. Whoever filled the record frees what is left
    // after ranking, which covers candidates that were dropped.
    zitem* item;
    char path[ITEMREF_PATH_MAX];
    int16_t path_len;
    zitemtree* section;
    zitemref ref;
};

// Where one ranked candidate is held: the pick's fields of the first or the
// second item and the engine's own.
struct zheld {
    // Pointers into the engine and its pick, so writing through them changes the held candidate
    // itself. This lets hold serve both places with one body.
    zitem** item;
    char* path;
    int16_t* path_len;
    zgeomline_tag* seg;
    zitemtree** section;
    zitemref* ref;
    float* m;
    bool* con;
    bool* centre;
    bool* point;
};

zheld held(zengine* e, bool first)
{
    zpickresult* p = e->pick;
    zrank& r = e->rank;
    if (first)
        return {&p->item1, p->path1, &p->path1_len, &p->seg1, &p->section1, &p->ref1,
                &r.best, &r.con1, &r.centre1, &r.point1};
    return {&p->item2, p->path2, &p->path2_len, &p->seg2, &p->section2, &r.ref2,
            &r.second, &r.con2, &r.centre2, &r.point2};
}

// The candidate replaces the held one, whose item is freed.
void hold(const zheld& h, const zcandidate& c, ztaken* t)
{
    item_free(h.item);
    *h.item = t->item;
    // Ownership has passed to the slot; without this the caller's item_free after ranking would
    // free the held item.
    t->item = nullptr;
    // Copies just the used bytes and adds no terminator, so the path must be read with its length.
    std::memcpy(h.path, t->path, t->path_len);
    *h.path_len = t->path_len;
    *h.seg = c.seg;
    *h.section = t->section;
    *h.ref = t->ref;
    *h.m = c.m;
    *h.con = c.con;
    *h.centre = c.centre;
    *h.point = c.point;
}

void set_first(zengine* e, const zcandidate& c, ztaken* t)
{
    hold(held(e, true), c, t);
}

void set_second(zengine* e, const zcandidate& c, ztaken* t)
{
    hold(held(e, false), c, t);
}

// done means the candidate has been settled, whether held or dropped, and ranking stops; go_on
// leaves it to the plain comparison of distances.
enum class tie { go_on, done };

tie tie_rules(zengine* e, const zcandidate& c, ztaken* t)
{
    zrank& r = e->rank;
    zpickresult* p = e->pick;
    const float f2 = e->f2;
    if (c.centre) {
        float ds = d2(e->cursor, p->seg1.start), de = d2(e->cursor, p->seg1.end);
        // A circle mark's centre displaces a construction line outright, but any other first item
        // only when the centre is nearer than both ends of its segment.
        bool wins = r.con1 || (c.m < ds && c.m < de);
        // With divisions on, the outline is a target too, so the centre may be farther than the
        // best by less than 0.75 of f2. With f2 = 4 and best = 0.5, a centre at 3.4 still wins and
        // one at 3.6 does not.
        if (wins && e->divisions && !(r.best > c.m - 0.75f * f2)) wins = false;
        if (!wins) return tie::go_on;
        set_first(e, c, t);
        return tie::done;
    }
    if (same_carrier(c.seg, p->seg1) && r.point1) {
        // The held construction line already stands for this carrier, so another one on it adds
        // nothing and is dropped.
        if (c.con && r.con1) return tie::done;
        if (!c.con && !r.con1) {
            if (!(c.m < f2 && r.best < f2)) return tie::go_on;
            // Of two overlapping lines the shorter is kept, even if the longer was scanned first.
            // The loser is not moved to second place, which leaves that free for a line that can
            // cross this one.
            if (c.seg.length < p->seg1.length) set_first(e, c, t);
            return tie::done;
        }
        // From here one of the two is a line and the other a construction line; this picks out the
        // line, whichever side it came from.
        const zgeomline_tag& line = c.con ? p->seg1 : c.seg;
        // Only the line offers ends to snap to, so when one of them is in reach the line must be
        // kept whatever the mode.
        bool near_end = e->snap_points && (point_dist(e->cursor.x, e->cursor.y, line.start.x, line.start.y) < e->f ||
                                           point_dist(e->cursor.x, e->cursor.y, line.end.x, line.end.y) < e->f);
        bool line_wins = e->mode == 3 || e->mode == 5 || e->mode == 14 || e->mode == 15 || near_end;
        bool cand_is_line = !c.con;
        // The candidate replaces the held item only when it is of the winning kind; in the other
        // two combinations the held one already is, and the candidate is dropped.
        if (line_wins == cand_is_line) set_first(e, c, t);
        return tie::done;
    }
    // Compares with the second item only when the candidate is not clearly nearer than the first;
    // one more than about 5 percent nearer must go on and compete for first place.
    if (r.second <= SECOND_EXISTS && c.m >= r.best * 0.95f - 0.001f * f2 && r.point2 &&
        same_carrier(c.seg, p->seg2)) {
        // Mode 3 lets a line oust a construction line and mode 4 the reverse. Otherwise the
        // candidate is dropped, as the second place already has this carrier.
        if ((e->mode == 3 && !c.con && r.con2) || (e->mode == 4 && c.con && !r.con2)) set_second(e, c, t);
        return tie::done;
    }
    return tie::go_on;
}

void rank_candidate(zengine* e, const zcandidate& c, ztaken* t)
{
    zrank& r = e->rank;
    const float f2 = e->f2;
    // The small share of f2 keeps the tie window open when the best distance is 0. With f2 = 4, a
    // best of 1 admits ties up to 1.054 and a best of 0 up to 0.004. Centres get the whole
    // aperture, because tie_rules judges them against ends instead.
    bool close = c.centre ? c.m <= f2 : c.m <= r.best * PREFER + 0.001f * f2;
    if (close && c.point && r.best < f2 && e->pick->item1) {
        if (tie_rules(e, c, t) == tie::done) return;
    }
    if (close && c.m < r.best) {
        // After a tie the second may be nearer than the first, say 4.05 against 4.1; it then
        // stays, and the old first is dropped when set_first frees it.
        if (r.second > r.best) move_best_to_second(e);
        set_first(e, c, t);
        return;
    }
    if (c.m < r.second) set_second(e, c, t);
}

// ---- Candidates from the scan and the snap marks

void take_from_scan(zscandata* scan, zitem* item, ztaken* t)
{
    t->item = item;
    int len = 0;
    scan_path_relative(scan, t->path, &len, ITEMREF_PATH_MAX);
    // Kept at least one below the buffer size, so the copy in hold stays within the pick's path
    // arrays.
    t->path_len = static_cast<int16_t>(len < ITEMREF_PATH_MAX ? len : ITEMREF_PATH_MAX - 1);
    scan_section(scan, &t->section);
    itemref_copy(&scan->pos, &t->ref);
    if (t->section) t->ref.section = t->section;
    // A placement is recorded only when it really moves the item, so has_placement can be used as
    // the test for a transformed item.
    if (scan->level && !xform_is_identity_tol(&scan->level->placement)) {
        t->ref.placement = scan->level->placement;
        t->ref.has_placement = 1;
    }
}

void scan_candidates(zengine* e, const zitemref* ref, const zseldata& filter)
{
    const zmoderow row = mode_table[e->mode];
    zscandata* scan = nullptr;
    proc_scan_setup(ref, &filter, nullptr, 1, kIdentity, nullptr, 2, &scan);
    if (!scan) return;
    // Narrows the scan to the surroundings of the cursor. Items beyond the aperture may still be
    // ranked, and pick_point_on_items has the final test.
    scan_clip_point(e->cursor, e->f, scan);
    if (opt_given(KW_NOGRAPHICS)) scan->graphics_mode = 2;
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it) continue;
        zcandidate c{};
        // Objects have no segment of their own; the huge length keeps later tests against geom_tol
        // from treating them as lines shrunk to a point.
        c.seg.length = 1e10f;
        bool take = false;
        if (it->kind == TLINE && row.lines) {
            const zlineitem* l = item_as_line(it);
            c.seg = l->seg;
            // A line of type 99 gets the distance that the test below refuses, so it is freed
            // without being ranked.
            c.m = it->type == 99 ? NO_CANDIDATE : line_d2(e->cursor, l->seg);
            c.point = take = true;
        } else if (it->kind == TCONLINE && row.conlines) {
            seg_from_conline(item_as_conline(it), &c.seg);
            c.m = conline_d2(e->cursor, item_as_conline(it));
            c.point = c.con = take = true;
        } else if (it->kind < 16 && (row.objects & bit(it->kind))) {
            c.m = object_d2(e->cursor, it, e->f);
            take = true;
        }
        if (!take || c.m >= NO_CANDIDATE) {
            item_free(&it);
            continue;
        }
        ztaken t{};
        take_from_scan(scan, it, &t);
        // The item now belongs to t; clearing this pointer keeps the clean-up after the loop from
        // freeing it a second time.
        it = nullptr;
        rank_candidate(e, c, &t);
        item_free(&t.item);
    }
    if (it) item_free(&it);
    if (scan) scan_end(&scan);
}

bool resolve_mark(const zsnapmark* m, ztaken* t)
{
    int16_t len = 0;
    int total = textblk_length(m->path);
    // A mark with an empty path, or one too long for the buffer, is skipped rather than resolved
    // from a cut path, which could name another item.
    if (total <= 0 || total >= ITEMREF_PATH_MAX) return false;
    textblk_get_max(m->path, t->path, ITEMREF_PATH_MAX - 1, &len);
    t->path_len = len;
    path_line_item_get(t->path, len, m->line, &t->item, &t->ref);
    // A mark that cannot be resolved is no error of the pick, so its message code is cleared and
    // the remaining marks are still tried.
    if (!msgcode_ok() || !t->item) {
        msgcode_clear();
        item_free(&t->item);
        return false;
    }
    t->section = t->ref.section;
    return true;
}

void mark_candidates(zengine* e, bool ends)
{
    // True for exactly those modes whose table row admits lines, because marks are ranked as
    // lines.
    static constexpr bool mark_modes[16] = {true, true, false, true, true, true, true, false,
                                            false, false, false, false, false, false, true, true};
    const zview_tag* view = current_view_get();
    if (!view || !mark_modes[e->mode]) return;
    for (const zsnapmark* m = view->snapmarks; m; m = m->next) {
        if (!m->path || !m->marker || m->marker->kind != TCONLINE) continue;
        const zconline* con = item_as_conline(m->marker);
        zcandidate c{};
        seg_from_conline(con, &c.seg);
        c.m = conline_d2(e->cursor, con);
        c.point = true;
        // The pick reports the item the mark stands for, while the distance and segment come from
        // the marker.
        ztaken t{};
        if (resolve_mark(m, &t)) {
            rank_candidate(e, c, &t);
            item_free(&t.item);
        }
        // A circle mark is offered a second time by its centre, unless ends are switched off or
        // divisions alone are wanted. It is resolved anew, since ranking the outline may have
        // taken the first copy of the item.
        if (con->mode != 0 && ends && (!e->divisions || e->snap_points)) {
            zcandidate k = c;
            k.centre = true;
            k.m = d2(e->cursor, con->point);
            ztaken u{};
            if (resolve_mark(m, &u)) {
                rank_candidate(e, k, &u);
                item_free(&u.item);
            }
        }
    }
}

// ---- Snapping

zcoord_tag item_start_of(const zpickresult* p)
{
    // A bezier is ranked as an object and so leaves the pick's segment unfilled; its ends must
    // come from the item.
    return p->item1 && p->item1->kind == TBEZIER ? item_as_bezier(p->item1)->start : p->seg1.start;
}

zcoord_tag item_end_of(const zpickresult* p)
{
    return p->item1 && p->item1->kind == TBEZIER ? item_as_bezier(p->item1)->end : p->seg1.end;
}

void swap_first_second(zengine* e)
{
    zpickresult* p = e->pick;
    std::swap(p->item1, p->item2);
    char tmp[ITEMREF_PATH_MAX];
    std::memcpy(tmp, p->path1, sizeof tmp);
    // Whole buffers are exchanged, so neither path length matters here. The rank is swapped along
    // with the pick because snap_division reads its flags for the first item afterwards.
    std::memcpy(p->path1, p->path2, sizeof tmp);
    std::memcpy(p->path2, tmp, sizeof tmp);
    std::swap(p->path1_len, p->path2_len);
    std::swap(p->seg1, p->seg2);
    std::swap(p->section1, p->section2);
    std::swap(p->ref1, e->rank.ref2);
    std::swap(e->rank.best, e->rank.second);
    std::swap(e->rank.con1, e->rank.con2);
    std::swap(e->rank.centre1, e->rank.centre2);
    std::swap(e->rank.point1, e->rank.point2);
}

bool item_ends(const zitem* it, const zgeomline_tag& seg, zcoord_tag* s, zcoord_tag* en)
{
    if (!it) return false;
    if (it->kind == TBEZIER) {
        *s = item_as_bezier(it)->start;
        *en = item_as_bezier(it)->end;
        return true;
    }
    *s = seg.start;
    *en = seg.end;
    return true;
}

// Steps of the characteristic points (modes 0..6); returns whether a
// construction line took part in an intersection.
bool snap_characteristic(zengine* e, bool ends, bool mids)
{
    zpickresult* p = e->pick;
    zrank& r = e->rank;
    const float f2 = e->f2;
    bool f1 = r.best < f2, fs = r.second < f2;
    float pd = NO_CANDIDATE;
    bool second_end = false;
    // With divisions wanted and point snapping off, ends are not looked for and pd stays at
    // NO_CANDIDATE.
    if (f1 && !(e->divisions && !e->snap_points)) {
        zcoord_tag s, en;
        if (!r.con1 && !r.centre1 && ends && item_ends(p->item1, p->seg1, &s, &en)) {
            float ds = d2(e->cursor, s), de = d2(e->cursor, en);
            pd = std::fmin(ds, de);
            if (pd < f2) {
                p->found = 1;
                p->start = ds < de ? 1 : 0;
            }
        }
        if (fs && !r.con2 && !r.centre2 && ends && item_ends(p->item2, p->seg2, &s, &en)) {
            float ds = d2(e->cursor, s), de = d2(e->cursor, en);
            float q = std::fmin(ds, de);
            // The second item's end must beat the first's, and the cursor must not lie almost on
            // the first item. With an aperture of 2 and the second item 1.0 away, the first must
            // be more than 0.3 away; at 0.2 it keeps the pick.
            if (q < pd && q < f2 && std::sqrt(r.best) > 0.5f * std::sqrt(r.second) - 0.1f * e->f) {
                p->found = 1;
                p->start = ds < de ? 1 : 0;
                pd = q;
                // The swap is put off until the crossing has been tried, as that uses both items
                // in their ranked order.
                second_end = true;
            }
        }
    }
    // A line shrunk to a point keeps its ends as targets but gets no midpoint or crossing, as it
    // has no direction.
    if (f1 && p->item1 && p->item1->kind == TLINE) f1 = p->seg1.length > geom_tol;
    if (fs && p->item2 && p->item2->kind == TLINE) fs = p->seg2.length > geom_tol;
    bool con_in_intersection = false;
    if (f1) {
        if (!r.centre1 && (!e->divisions || e->snap_points) && mids && p->item1->kind == TLINE) {
            zcoord_tag m;
            seg_point_at(&p->seg1, p->seg1.length / 2, &m);
            float dm = d2(e->cursor, m);
            // The midpoint must be nearer than the end found so far, and becomes the distance the
            // crossing has to beat.
            if (dm < pd && dm < f2) {
                p->found = 1;
                p->midpoint = 1;
                p->point = m;
                pd = dm;
            }
        }
        // A crossing is tried only when the end or midpoint lies farther off than both items;
        // otherwise that point is already as good a target.
        if (fs && e->snap_points && !r.centre1 && !r.centre2 && pd > r.best && pd > r.second && ends &&
            p->item1->kind != TBEZIER && p->item2 && p->item2->kind != TBEZIER) {
            zcoord_tag q1{}, q2{};
            int n = segments_intersect(&p->seg1, &p->seg2, &q1, &q2);
            if (n > 0) {
                // Where a line and an arc meet twice, the crossing nearer to the cursor is taken,
                // and s remembers which one for the side test.
                int s = (n == 2 && d2(e->cursor, q2) < d2(e->cursor, q1)) ? 1 : 0;
                zcoord_tag q = s ? q2 : q1;
                float dq = d2(e->cursor, q);
                // The margin of 1 percent lets an end or midpoint win when the crossing
                // practically coincides with it: with pd = 1, a crossing at 0.995 is refused.
                if (pd * 0.99f > dq && dq < f2) {
                    p->found = 1;
                    p->intersection = 1;
                    p->point = q;
                    p->midpoint = 0;
                    // For a crossing, start no longer means an end but the side, which together
                    // with both items tells two crossings apart.
                    p->start = isect_side_left(&p->seg1, &p->seg2, s) ? 1 : 0;
                    con_in_intersection = r.con1 || r.con2;
                }
            }
        }
    }
    // Tests the distance again instead of f1, which was cleared for lines without length; those
    // still need their end as the point. When no end qualified, start is 1 from the reset, so the
    // point is the item's start and found stays 0.
    if (r.best < f2 && !p->intersection && !p->midpoint) {
        if (second_end) swap_first_second(e);
        p->point = p->start ? item_start_of(p) : item_end_of(p);
    }
    return con_in_intersection;
}

void snap_division(zengine* e, bool con_in_intersection, bool offset_on, float offset_len)
{
    zpickresult* p = e->pick;
    if (!(e->rank.best < e->f2) || !p->item1) return;
    if (p->midpoint) {
        p->division = 0;
        return;
    }
    if (e->rank.centre1) {
        p->centre = 1;
        p->found = 1;
        p->division = 0;
        return;
    }
    if (!e->divisions) return;
    // These modes pass no characteristic step, so the pick is only flagged as a hit on the item
    // and the fraction stays 0.
    if (e->mode >= 7) {
        p->division = 1;
        p->found = 1;
        return;
    }
    if (p->item1->kind == TBEZIER && !p->found) {
        p->division = 1;
        p->found = 1;
        item_fraction_at_point(&e->cursor, p->item1, geom_tol, &p->fraction);
        return;
    }
    zcoord_tag foot = p->seg1.start;
    float along = 0, offset = 0;
    // Without a length there is nothing to project on; foot and along keep their starting values,
    // and the offset is the distance to the point.
    if (p->seg1.length < geom_tol)
        offset = point_dist(e->cursor.x, e->cursor.y, p->seg1.start.x, p->seg1.start.y);
    else
        seg_project_point(&p->seg1, &e->cursor, &foot, &along, &offset);
    // When a characteristic point was found, division is still 0 from the reset and the function
    // returns below, so an end or crossing takes precedence over a division.
    if (!p->found) p->division = std::fabs(offset) < e->f ? 1 : 0;
    if (con_in_intersection) p->division = 0;
    if (!p->division) return;
    const bool straight_con = p->item1->kind == TCONLINE && p->item1->mode == 0;
    const float len = p->seg1.length;
    if (straight_con) {
        // A straight construction line has no length to take a share of, so the fraction carries
        // the distance along it in document units.
        p->fraction = along / doc_unit_factor();
    } else if (len < geom_tol) {
        p->fraction = 0;
    } else if (offset_on) {
        // The fixed offset must fit into half the line. For length 10 and offset 2, a foot at 7
        // gives 0.8 and one at 3 gives 0.2; on a line of length 3 the same offset cancels the
        // division.
        if (len / 2 > offset_len - geom_tol) {
            float ratio = offset_len / len;
            p->fraction = along > len / 2 ? 1 - ratio : ratio;
            p->found = 1;
        } else {
            p->division = 0;
            p->found = 0;
            return;
        }
    } else {
        p->fraction = along / len;
    }
    if (e->snap_points && p->found) {
        float dd = point_dist(p->point.x, p->point.y, foot.x, foot.y);
        // Found can be set here only by the fixed offset above. The division is dropped when the
        // foot is close to the chosen end: with an aperture of 2 and an offset of 1, the limit is
        // 1.1.
        if (dd < 0.5f * std::fabs(offset) + 0.3f * e->f) p->division = 0;
    } else if (!offset_on) {
        p->found = 1;
    }
}

void snap_labels(zengine* e)
{
    zpickresult* p = e->pick;
    const zview_tag* view = current_view_get();
    if (!view || !view->labels || !(!e->divisions || e->snap_points)) return;
    const zitem* best = nullptr;
    // Starting at the squared aperture restricts the search to labels in reach. The distance is
    // taken to the label's position, not its text box, and the earlier of two equally near labels
    // is kept.
    float bd = e->f2;
    for (const zitem* it = view->labels; it; it = it->link) {
        if (it->kind != TPLOTTEXT) continue;
        float d = d2(e->cursor, item_as_text(it)->pos);
        if (d < bd) {
            bd = d;
            best = it;
        }
    }
    if (!best) return;
    const ztextstrblk_tag* text = item_as_text(best)->text;
    int16_t len = 0;
    // The label is recorded even when a point was already found; the return below then leaves that
    // point and its item as they are.
    textblk_get_max(text, p->label, PICK_LABEL_MAX, &len);
    p->label_len = len;
    if (p->found) return;
    p->found = 1;
    if (!p->item1) {
        p->item1 = item_copy(best);
        // The copy belongs to the pick, and its link is cut so that it does not lead into the
        // view's label list.
        p->item1->link = nullptr;
        const zdoc_tag* doc = current_doc_get();
        p->section1 = doc ? doc->pos.section : nullptr;
    }
}

}  // namespace

// Squared distance of the cursor to a bezier with the aperture as tolerance.
float bezier_pick_d2(zcoord_tag cursor, const zbezier* bezier, float aperture)
{
    float t = 0;
    zcoord_tag foot{};
    return bezier_nearest_point(&cursor, aperture, bezier, &t, &foot);
}

void pick_point_in_view(const zitemref* ref, zseldata filter, zcoord_tag cursor, bool snap_points,
                        bool divisions, int mode, float aperture, zpickresult* pick)
{
    zview_tag* view = current_view_get();
    void* setting = view ? static_cast<void*>(view->stages) : nullptr;
    bool doc_settings = zstate && zstate->command == CMD_PROMPT && opt_given(KW_POINTSEL);
    pick_point_on_items(ref, filter, cursor, snap_points, divisions, mode, aperture, doc_settings, setting,
                        pick);
}

void pick_point_on_items(const zitemref* ref, zseldata filter, zcoord_tag cursor, bool snap_points,
                         bool divisions, int mode, float aperture, bool doc_settings,
                         void* view_setting, zpickresult* pick)
{
    // The processed scan takes the view's processing setting from the view itself.
    (void)view_setting;
    // Without document settings only ends are offered besides crossings; midpoints and fixed
    // offsets come solely from the document.
    bool ends = true, mids = false, offset_on = false;
    float offset_len = 1.0f;
    const zdoc_tag* doc = current_doc_get();
    if (doc_settings && doc) {
        ends = doc->pick[0] != 0;
        mids = doc->pick[1] != 0;
        offset_on = doc->pick[3] != 0;
        offset_len = doc->pick_offset;
        // Either document setting switches divisions on, even when the caller passed false.
        if (doc->pick[2] || doc->pick[3]) divisions = true;
    }
    // Frees the items of an earlier pick, so the structure must have been initialised before its
    // first use and can then be reused.
    item_free(&pick->item1);
    item_free(&pick->item2);
    pick->found = pick->intersection = pick->division = pick->midpoint = pick->centre = 0;
    pick->label_len = 0;
    pick->fraction = 0;
    pick->start = 1;
    pick->point = cursor;
    pick->seg1 = zgeomline_tag{};
    pick->seg1.length = 1e10f;
    pick->path1_len = pick->path2_len = 0;
    pick->section1 = pick->section2 = nullptr;
    // Nothing to scan, or an aperture of 0 or below: nothing is picked and
    // the point stays the cursor. A negative aperture is not squared into a
    // positive one, which would let the squared tests take what the plain
    // ones (the offset below the aperture) refuse.
    if (!ref || aperture <= 0) return;

    zengine e{};
    e.pick = pick;
    e.cursor = cursor;
    e.f = aperture;
    e.f2 = aperture * aperture;
    e.mode = mode;
    e.snap_points = snap_points;
    e.divisions = divisions;
    // A mode outside 0..15 has no candidates, but the view's labels are
    // still offered.
    if (mode >= 0 && mode <= 15) {
        scan_candidates(&e, ref, filter);
        // A failed scan ("UFAINC" for a reference to no section) leaves its
        // code for the caller and nothing is picked: the snap marks are not
        // resolved under it, as their resolution clears the codes it meets.
        if (!msgcode_ok()) return;
        mark_candidates(&e, ends);
    }
    // Candidates outside the aperture may be held at this point, so the result rests on this test
    // and not on whether an item is present.
    if (!(e.rank.best < e.f2)) {
        // Nothing within the aperture: the point stays the cursor.
        item_free(&pick->item1);
        // Both items must be gone before the labels are tried, because snap_labels puts its copy
        // in the first slot only when that is empty.
        item_free(&pick->item2);
        pick->point = cursor;
        pick->found = 0;
        snap_labels(&e);
        return;
    }
    bool con_cross = false;
    if (mode <= 6) con_cross = snap_characteristic(&e, ends, mids);
    // The order matters: the division step reads the found and midpoint flags set by the
    // characteristic step, and the labels come last since they claim the pick only if nothing else
    // was found.
    snap_division(&e, con_cross, offset_on, offset_len);
    snap_labels(&e);
}

