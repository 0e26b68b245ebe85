// Place-holders. The box comes from four picked lines (kept as drawn), or is
// fitted into a panel: the panel is turned into the box's frame, inset, and
// the room for the box's centre found by moving every edge inward by the
// box's reach across it; automatic sizes are found by bisection. The box is
// written by the place-holder writer with the next free number.

#include "kernel/commands/placeholder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/commands/panels.h"
#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/fold_gaps.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/path_area.h"
#include "kernel/draw/dynart.h"
#include "kernel/draw/panel_at_point.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

using namespace kwno;

namespace {

// Works out one rectangle and the angle t of its texts, and writes them as a numbered
// place-holder. Outlines have two forms here, chains of linked items and arrays of points;
// polygon_of and chain_of convert between them. box_fit_region is the core: fits, box_extent_max
// and placehold_cmd call it with half a box's size and read null as "does not fit", and the chain
// it returns is theirs to free. placehold_cmd settles t first, turns the panel by -t so that the
// box lies along the axes, and turns only the finished box back.
constexpr float TINY = 0.005f;
constexpr double PI = 3.14159265358979323846;
constexpr int16_t CLASS_GRAPHIC = 1000;
constexpr int FONT_FILE_MAX = 19;
constexpr int FONT_FACE_MAX = 50;
constexpr int TEXT_CAP = 4096;
constexpr int LINE_STEP = 100;
constexpr int NUMBER_LINE = 500;
constexpr int FIT_TRIES = 10;
constexpr int BISECTIONS = 15;
constexpr float AUTO_MARGIN = 2.0f;
constexpr float ARC_CHORD_TOL = 0.01f;

using polygon = std::vector<zcoord_tag>;

// The chain as a polygon: lines by their starts, arcs by chords whose
// sagitta stays within the tolerance.
polygon polygon_of(const zitem* chain)
{
    polygon out;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        out.push_back(s);
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        // A radius of 0 or less marks a straight line, which its start point already describes.
        if (g.radius <= 0)
            continue;
        double sweep = g.sweep;
        // A chord spanning this angle has a sagitta equal to the tolerance. For radius 1 the step
        // is 2 * acos(0.99) = 0.283, so a quarter turn of 1.571 gets 6 chords. The limit of -1
        // keeps acos defined for tiny radii, and the floor of 1e-3 keeps the division finite for
        // huge ones.
        double step = 2.0 * std::acos(std::fmax(-1.0, 1.0 - ARC_CHORD_TOL / g.radius));
        int n = static_cast<int>(std::ceil(std::fabs(sweep) / std::fmax(step, 1e-3)));
        n = n < 1 ? 1 : (n > 360 ? 360 : n);
        double a0 = std::atan2(s.y - g.centre.y, s.x - g.centre.x);
        // Only the inner points are added: the start is in already and the end is the next item's
        // start. The chain therefore has to be closed, or its last end would be lost.
        for (int k = 1; k < n; k++) {
            double a = a0 + sweep * k / n;
            out.push_back({static_cast<float>(g.centre.x + g.radius * std::cos(a)),
                           static_cast<float>(g.centre.y + g.radius * std::sin(a))});
        }
    }
    return out;
}

// The last point is joined back to the first. Edges shorter than TINY are left out, which can
// leave a gap of that size between neighbours; a polygon with no longer edge gives null. The
// caller owns the chain.
zitem* chain_of(const polygon& p)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < p.size(); i++) {
        const zcoord_tag& a = p[i];
        const zcoord_tag& b = p[(i + 1) % p.size()];
        if (point_dist(a.x, a.y, b.x, b.y) < TINY)
            continue;
        itemlist_append_tail(item_new_line_typed(&a, &b, 14, 0), &head, &tail);
    }
    return head;
}

// Signed area, positive for a counter-clockwise polygon: the unit square from (0,0) over (1,0) and
// (1,1) sums to 2 and returns 1. Callers use the sign to tell the direction.
double polygon_area(const polygon& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); i++) {
        const zcoord_tag& u = p[i];
        const zcoord_tag& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a / 2;
}

// The original direction is kept beside the moved ends because box_fit_region compares the two
// after joining, to see whether an edge has turned round.
struct zedge {
    double x0, y0, x1, y1;   // moved edge
    double dx, dy;           // original direction
};

// Meets the endless lines through the edges, so the point may lie outside both: (0,0)-(1,0) and
// (3,1)-(3,2) meet at (3,0) with t = 3. For near-parallel edges it returns false and leaves x and
// y alone. The bound is scaled by both lengths so that long edges are judged like short ones.
bool carriers_meet(const zedge& a, const zedge& b, double* x, double* y)
{
    double ax = a.x1 - a.x0, ay = a.y1 - a.y0, bx = b.x1 - b.x0, by = b.y1 - b.y0;
    double den = ax * by - ay * bx;
    if (std::fabs(den) < 1e-12 * (std::hypot(ax, ay) * std::hypot(bx, by) + 1e-30))
        return false;
    double t = ((b.x0 - a.x0) * by - (b.y0 - a.y0) * bx) / den;
    *x = a.x0 + t * ax;
    *y = a.y0 + t * ay;
    return true;
}

// The dead band keeps rounding in the normal of an axis-parallel edge from counting as a
// direction, which would also shift that edge lengthwise by the box's other half size.
int sign_of(double v)
{
    return v > 1e-5 ? 1 : (v < -1e-5 ? -1 : 0);
}

// Keeps the first item of each run of equal points.
void polygon_clean(polygon* p)
{
    polygon q;
    for (const zcoord_tag& v : *p)
        if (q.empty() || point_dist(q.back().x, q.back().y, v.x, v.y) >= TINY)
            q.push_back(v);
    // The polygon closes from its last point to its first, so equal points across that seam need a
    // pass of their own. A polygon shrunk to one spot keeps a single point, which callers reject
    // by the count.
    while (q.size() > 1 && point_dist(q.front().x, q.front().y, q.back().x, q.back().y) < TINY)
        q.pop_back();
    *p = q;
}

// The crossing of segments p0-p1 and q0-q1 strictly inside both.
bool segments_cross(zcoord_tag p0, zcoord_tag p1, zcoord_tag q0, zcoord_tag q1, zcoord_tag* x)
{
    double rx = p1.x - p0.x, ry = p1.y - p0.y, sx = q1.x - q0.x, sy = q1.y - q0.y;
    double den = rx * sy - ry * sx;
    if (std::fabs(den) < 1e-12)
        return false;
    double t = ((q0.x - p0.x) * sy - (q0.y - p0.y) * sx) / den;
    double u = ((q0.x - p0.x) * ry - (q0.y - p0.y) * rx) / den;
    // t and u run from 0 to 1 along the segments. Touching at an end is no crossing, otherwise a
    // loop just cut at x could be cut there again.
    constexpr double EDGE = 1e-6;
    if (t <= EDGE || t >= 1 - EDGE || u <= EDGE || u >= 1 - EDGE)
        return false;
    *x = {static_cast<float>(p0.x + t * rx), static_cast<float>(p0.y + t * ry)};
    return true;
}

// The polygon cut at its self-crossings into simple loops (a bounded number
// of cuts); the counter-clockwise loop of largest area is kept.
polygon polygon_untangle(const polygon& p)
{
    // Once the limit is reached, the loops still waiting go to done as they are, so the work ends
    // on any input.
    constexpr int CUTS_MAX = 1000;
    std::vector<polygon> work{p}, done;
    int cuts = 0;
    while (!work.empty()) {
        polygon q = work.back();
        work.pop_back();
        const size_t n = q.size();
        bool split = false;
        for (size_t i = 0; i < n && !split && cuts < CUTS_MAX; i++) {
            for (size_t j = i + 2; j < n && !split; j++) {
                // Edges 0 and n - 1 share corner 0, as edges i and i + 1 share theirs, so such
                // pairs are not tested.
                if (i == 0 && j == n - 1)
                    continue;
                zcoord_tag x{};
                if (!segments_cross(q[i], q[(i + 1) % n], q[j], q[(j + 1) % n], &x))
                    continue;
                // Both loops start at the crossing and keep the old direction. With four points
                // and edges 0 and 2 crossing, a is x, q1, q2 and b is x, q3, q0. Both go back to
                // be searched for further crossings.
                polygon a{x}, b{x};
                for (size_t k = i + 1; k <= j; k++)
                    a.push_back(q[k]);
                for (size_t k = j + 1; k < n; k++)
                    b.push_back(q[k]);
                for (size_t k = 0; k <= i; k++)
                    b.push_back(q[k]);
                work.push_back(a);
                work.push_back(b);
                split = true;
                cuts++;
            }
        }
        if (!split)
            done.push_back(q);
    }
    polygon best;
    // Starting from 0 shuts out clockwise loops, whose area is negative, and loops without area.
    // If nothing else is left, the result is empty.
    double best_area = 0;
    for (polygon& q : done) {
        polygon_clean(&q);
        double a = q.size() >= 3 ? polygon_area(q) : 0;
        if (a > best_area) {
            best_area = a;
            best = q;
        }
    }
    return best;
}

// Four lines turned into one closed chain in order of their ends.
bool lines_in_order(const zitem* lines, std::vector<zcoord_tag>* ends)
{
    std::vector<std::pair<zcoord_tag, zcoord_tag>> segs;
    for (const zitem* it = lines; it; it = it->link) {
        if (it->kind != TLINE || item_as_line(it)->seg.radius > 0)
            return false;
        segs.push_back({item_start_point_val(it), item_end_point_val(it)});
    }
    if (segs.size() != 4)
        return false;
    // Walks from the end of the first line to whichever unused line touches it, so the lines may
    // be listed in any order.
    std::vector<bool> used(4, false);
    used[0] = true;
    ends->push_back(segs[0].first);
    zcoord_tag cur = segs[0].second;
    for (int k = 1; k < 4; k++) {
        bool found = false;
        for (int j = 0; j < 4 && !found; j++) {
            if (used[j])
                continue;
            const auto& s = segs[j];
            if (point_dist(cur.x, cur.y, s.first.x, s.first.y) < TINY) {
                ends->push_back(s.first);
                cur = s.second;
                found = used[j] = true;
            } else if (point_dist(cur.x, cur.y, s.second.x, s.second.y) < TINY) {
                // This line was drawn towards the corner, so its far end is its start. Either way
                // one corner is stored per line and cur moves to the other end.
                ends->push_back(s.second);
                cur = s.first;
                found = used[j] = true;
            }
        }
        if (!found)
            return false;
    }
    // The fourth line must lead back to the first corner, or the outline is open.
    return point_dist(cur.x, cur.y, (*ends)[0].x, (*ends)[0].y) < TINY;
}

}  // namespace

// Gives the outline left for the centre of a box that reaches a to each side and b up and down. A
// 10 by 6 rectangle with a = 2 and b = 1 leaves 6 by 4. Null means no room. Where the panel
// pinches into several rooms, only the largest is kept. The loop may run either way and is not
// changed.
zitem* box_fit_region(const zitem* loop, float a, float b)
{
    polygon p = polygon_of(loop);
    polygon_clean(&p);
    if (p.size() < 3)
        return nullptr;
    if (polygon_area(p) < 0)
        std::reverse(p.begin(), p.end());
    std::vector<zedge> edges;
    for (size_t i = 0; i < p.size(); i++) {
        const zcoord_tag& u = p[i];
        const zcoord_tag& v = p[(i + 1) % p.size()];
        double dx = v.x - u.x, dy = v.y - u.y, len = std::hypot(dx, dy);
        if (len < TINY)
            continue;
        // The right-hand normal points out of a counter-clockwise loop.
        double nx = dy / len, ny = -dx / len;
        // The shift moves the edge inward by a * |nx| + b * |ny|, the box's reach across it. A
        // bottom edge has the normal (0,-1) and goes up by b; an edge at 45 degrees with a = 2 and
        // b = 1 moves in by 3 * 0.707 = 2.12.
        double sx = -a * sign_of(nx), sy = -b * sign_of(ny);
        edges.push_back({u.x + sx, u.y + sy, v.x + sx, v.y + sy, dx, dy});
    }
    // Join neighbours at their crossings; drop edges that turned round, and
    // repeat while any did (each pass drops at least one, so it ends).
    polygon room;
    while (edges.size() >= 3) {
        size_t n = edges.size();
        std::vector<zcoord_tag> v(n);
        for (size_t i = 0; i < n; i++) {
            const zedge& prev = edges[(i + n - 1) % n];
            double x = edges[i].x0, y = edges[i].y0;
            if (!carriers_meet(prev, edges[i], &x, &y)) {
                // Parallel neighbours have no single crossing. For two edges in one line the moved
                // ends coincide and the middle is that point; for others it bridges the gap.
                x = (prev.x1 + edges[i].x0) / 2;
                y = (prev.y1 + edges[i].y0) / 2;
            }
            v[i] = {static_cast<float>(x), static_cast<float>(y)};
        }
        std::vector<zedge> kept;
        for (size_t i = 0; i < n; i++) {
            const zcoord_tag& s = v[i];
            const zcoord_tag& e = v[(i + 1) % n];
            // In a panel 3 wide with a = 2, the left edge moves to x = 2 and the right one to x =
            // 1, so top and bottom run backwards and are dropped. Two edges remain, the loop ends
            // and the room stays empty.
            if ((e.x - s.x) * edges[i].dx + (e.y - s.y) * edges[i].dy > 0)
                kept.push_back(edges[i]);
        }
        if (kept.size() == n) {
            room = v;
            break;
        }
        // The corners are computed afresh from the remaining edges, since a dropped edge gives its
        // neighbours a new crossing.
        edges = kept;
    }
    polygon_clean(&room);
    if (room.size() < 3)
        return nullptr;
    room = polygon_untangle(room);
    if (room.size() < 3)
        return nullptr;
    double area = polygon_area(room);
    zitem* chain = chain_of(room);
    // Refuses slivers: a room of 10 by 0.01 has area 0.1, below 0.005 times its length of 20.02.
    if (!chain || area <= TINY * itemlist_length(chain)) {
        itemlist_free(&chain);
        return nullptr;
    }
    return chain;
}

// Returns a new counter-clockwise chain, or null unless the items are four straight lines closing
// to a rectangle. Its first side runs in the direction of the first line given, because
// placehold_cmd reads the text angle from it.
zitem* rect_from_items(const zitem* lines)
{
    std::vector<zcoord_tag> c;
    if (!lines || !lines_in_order(lines, &c))
        return nullptr;
    std::vector<zcoord_tag> d(4);
    for (int i = 0; i < 4; i++) {
        double dx = c[(i + 1) % 4].x - c[i].x, dy = c[(i + 1) % 4].y - c[i].y, len = std::hypot(dx, dy);
        if (len < TINY)
            return nullptr;
        d[i] = {static_cast<float>(dx / len), static_cast<float>(dy / len)};
    }
    for (int i = 0; i < 4; i++) {
        const zcoord_tag& u = d[i];
        const zcoord_tag& w = d[(i + 1) % 4];
        // The product of unit directions is the cosine of the corner, so a corner may be off by
        // about 0.0006 degrees.
        if (std::fabs(double(u.x) * w.x + double(u.y) * w.y) >= 1e-5)
            return nullptr;
    }
    polygon q(c.begin(), c.end());
    if (polygon_area(q) < 0)
        std::reverse(q.begin(), q.end());
    // Start at the side running along the first line.
    zcoord_tag f0 = item_start_point_val(lines), f1 = item_end_point_val(lines);
    double fx = f1.x - f0.x, fy = f1.y - f0.y, fl = std::hypot(fx, fy);
    size_t start = 0;
    for (size_t i = 0; i < 4; i++) {
        double dx = q[(i + 1) % 4].x - q[i].x, dy = q[(i + 1) % 4].y - q[i].y, len = std::hypot(dx, dy);
        // The sides' cosines against the first line are 1, 0, -1 and 0, so one side passes. If the
        // lines ran clockwise, the reversal above turned the first line's own side round, and the
        // opposite side is taken.
        if ((dx * fx + dy * fy) / (len * fl) > 0.9) {
            start = i;
            break;
        }
    }
    std::rotate(q.begin(), q.begin() + start, q.end());
    return chain_of(q);
}

namespace {

// The largest number among the place-holders of the tree (their entry at
// line 5.00 is named by a letter and the number).
void numbers_max(zitemtree* node, int* best)
{
    if (!node || node->kind == TREE_LEAF)
        return;
    if (node->header && node->header->sclass == DYNART_CLASS) {
        zitemtree* e = section_find_line(node, NUMBER_LINE);
        if (e && e->header) {
            char digits[SECTION_NAME_LEN + 1];
            // Skips the letter, so "A12" yields 12. The end mark is set here and does not depend
            // on one in the name. A name without digits yields 0 and leaves the maximum as it is.
            std::memcpy(digits, e->header->name + 1, SECTION_NAME_LEN - 1);
            digits[SECTION_NAME_LEN - 1] = 0;
            *best = std::max(*best, std::atoi(digits));
        }
    }
    numbers_max(node->left, best);
    numbers_max(node->right, best);
}

// The option's first text is the file and its second the face, with the file name standing in for
// a missing face. Without any text the result is null and the code 20. Only a text that is too
// long leaves a message set.
zfontdata* font_option(zdoc_tag* doc, int k, int16_t* code)
{
    *code = 20;
    if (!opt_given(k) || opt_text_count(k) < 1)
        return nullptr;
    std::vector<char> file(TEXT_CAP, 0), face(TEXT_CAP, 0);
    int l1 = 0, l2 = 0;
    optstr_get(opt_first_text(k), file.data(), &l1);
    if (opt_text_count(k) >= 2)
        optstr_get(opt_first_text(k) + 1, face.data(), &l2);
    if (l1 > FONT_FILE_MAX || l2 > FONT_FACE_MAX) {
        msgcode_set("UITBUF");
        return nullptr;
    }
    file[l1] = 0;
    face[l2] = 0;
    zfontdata* f = font_data_by_name(doc, file.data(), l2 > 0 ? face.data() : file.data(), code);
    // A font that is not found does not stop the command. The caller tests the message code before
    // the second call, so no earlier message is lost here.
    msgcode_clear();
    return f;
}

float box_diag(float w, float h)
{
    return std::hypot(w, h);
}

// The room's corner or edge middle nearest to p, or its interior point when nearer.
zcoord_tag anchor_point(const zitem* room, zcoord_tag p)
{
    zcoord_tag best{};
    float d = 1e30f;
    auto consider = [&](zcoord_tag q) {
        float e = point_dist(p.x, p.y, q.x, q.y);
        // The strict comparison lets the first of equally near points win, so the interior point,
        // considered last, has to be really nearer.
        if (e < d) {
            d = e;
            best = q;
        }
    };
    for (const zitem* it = room; it; it = it->link) {
        consider(item_start_point_val(it));
        zcoord_tag m{};
        item_mid_point(it, &m);
        consider(m);
    }
    zcoord_tag c{};
    chain_interior_point(room, &c);
    consider(c);
    return best;
}

// The anchor number split up: column and row run from 0 to 2, with column 0 at the left and row 0
// at the top, and number 4 is the centre. The panel is borrowed from placehold_cmd and must
// outlive the calls to fits.
struct zfit {
    const zitem* panel;     // in the box frame
    int column, row;
    bool centre;
    zcoord_tag div;         // the anchor target in the box frame
};

// A box of that size has room near the target.
bool fits(const zfit& f, float w, float h, zcoord_tag target)
{
    zitem* room = box_fit_region(f.panel, w / 2, h / 2);
    // A box pushed into a corner has its centre half a diagonal away from it, so 0.65 of the
    // diagonal allows a little more than that. A 30 by 40 box has a diagonal of 50 and may lie up
    // to 32.51 from the target. The centre anchor only asks for room.
    bool ok = room && (f.centre || itemlist_min_dist(&target, room) <= 0.65f * box_diag(w, h) + 0.01f);
    itemlist_free(&room);
    return ok;
}

zsize_tag chain_extent(const zitem* chain)
{
    zsize_tag ext{};
    extent_init(&ext);
    for (const zitem* it = chain; it; it = it->link) {
        zsize_tag e;
        item_extent(const_cast<zitem*>(it), &e);
        extent_union(&e, &ext);
    }
    return ext;
}

// The span of the room along the direction: the room turned so that the
// direction runs along +x, the extent in x of its edges running in -x, or
// the room's width when they span nothing.
float region_width_at_angle(const zitem* room, float angle)
{
    zitem* c = itemlist_copy(room);
    itemlist_rotate(-angle, c);
    float lo = 1e30f, hi = -1e30f;
    for (const zitem* it = c; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        float len = point_dist(s.x, s.y, e.x, e.y);
        if (len <= 0)
            continue;
        float ux = (e.x - s.x) / len, uy = (e.y - s.y) / len;
        // On a counter-clockwise room the edges running towards -x bound it from above, so angle 0
        // measures along the top and a half turn along the bottom. The bound on uy accepts a slope
        // of about 0.1 degrees.
        if (ux < -0.9f && std::fabs(uy) < 0.002f) {
            lo = std::fmin(lo, std::fmin(s.x, e.x));
            hi = std::fmax(hi, std::fmax(s.x, e.x));
        }
    }
    float span = hi - lo;
    // Written as a negation so that the huge negative span left when no edge matched also falls
    // back to the whole width.
    if (!(span > TINY)) {
        zsize_tag ext = chain_extent(c);
        span = ext.xmax - ext.xmin;
    }
    itemlist_free(&c);
    return span;
}

// The largest width and height a box may reach in the panel. First from a
// box of half (else a quarter of) the panel's extent; then, unless the
// given sizes already lie at those maxima (within 0.03, when they are taken
// 0.1 below), again from the room of the given box on the sides the anchor
// leaves open.
void box_extent_max(const zitem* panel, const zfit& f, float* w, float* h, float* wmax, float* hmax)
{
    zsize_tag ext = chain_extent(panel);
    const float ew = ext.xmax - ext.xmin, eh = ext.ymax - ext.ymin;
    *wmax = ew;
    *hmax = eh;
    // The centre can travel across the room, so the room's width plus the box's width is the most
    // a box can reach: in a rectangle 100 wide, a box of 50 leaves a room of 50 and gives 100. A
    // quarter is tried only when the half does not fit; if neither does, the extents stand.
    for (float part : {0.5f, 0.25f}) {
        const float bw = ew * part, bh = eh * part;
        zitem* room = box_fit_region(panel, bw / 2, bh / 2);
        if (!room)
            continue;
        *wmax = std::fmin(region_width_at_angle(room, 0), region_width_at_angle(room, PI)) + bw;
        *hmax = std::fmin(region_width_at_angle(room, -PI / 2), region_width_at_angle(room, PI / 2)) + bh;
        itemlist_free(&room);
        break;
    }
    bool w_at = std::fabs(*w - *wmax) <= 0.03f, h_at = std::fabs(*h - *hmax) <= 0.03f;
    // A box of the full width leaves a room without width, which box_fit_region refuses; the 0.1
    // keeps the second measurement possible.
    if (w_at)
        *w = *wmax - 0.1f;
    if (h_at)
        *h = *hmax - 0.1f;
    if (w_at && h_at)
        return;
    if (*w <= TINY || *h <= TINY)
        return;
    zitem* room = box_fit_region(panel, *w / 2, *h / 2);
    if (!room)
        return;
    // Side 0 measures at the first angle, side 2 at the second, and the middle takes the smaller
    // of both, since growth there is limited from either side.
    auto span = [&](float a, float b, int side) {
        float sa = region_width_at_angle(room, a), sb = region_width_at_angle(room, b);
        return side == 0 ? sa : (side == 2 ? sb : std::fmin(sa, sb));
    };
    *wmax = *w + span(0, PI, f.row);
    *hmax = *h + span(-PI / 2, PI / 2, f.column);
    itemlist_free(&room);
}

// Small notches at the panel's corners go: where two consecutive long edges
// (longer than 5 and than 0.51 of the panel's extent along them) have
// carriers crossing near the end of the first and the start of the second,
// and every item between lies within 2 of both carriers, those items are
// dropped and the two edges run on to the crossing.
void chain_cut_small_notches(zitem** chain)
{
    constexpr float NEAR = 2.0f;
    if (!*chain)
        return;
    // The length tests below look at single items, so pieces of one straight side have to be
    // joined beforehand.
    chain_join_tangent(*chain, 0.02f, false);
    std::vector<zitem*> v;
    for (zitem* it = *chain; it; it = it->link)
        v.push_back(it);
    const size_t n = v.size();
    if (n < 3)
        return;
    auto dir_of = [](const zitem* it) {
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        float len = point_dist(s.x, s.y, e.x, e.y);
        return len > 0 ? zcoord_tag{(e.x - s.x) / len, (e.y - s.y) / len} : zcoord_tag{0, 0};
    };
    // Marked: straight and long against the panel's extent along them.
    std::vector<bool> marked(n, false);
    for (size_t i = 0; i < n; i++) {
        if (v[i]->kind != TLINE)
            continue;
        const zgeomline_tag& g = item_as_line(v[i])->seg;
        if (g.radius > 0 || g.length <= 5.0f)
            continue;
        zcoord_tag u = dir_of(v[i]);
        float lo = 1e30f, hi = -1e30f;
        for (const zitem* it : v)
            for (zcoord_tag q : {item_start_point_val(it), item_end_point_val(it)}) {
                float d = q.x * u.x + q.y * u.y;
                lo = std::fmin(lo, d);
                hi = std::fmax(hi, d);
            }
        // With an extent of 100 a side of 60 is marked and one of 50 is not. Being over half, two
        // separate pieces of the same side can never both be marked.
        marked[i] = g.length > 0.51f * (hi - lo);
    }
    std::vector<size_t> m;
    for (size_t i = 0; i < n; i++)
        if (marked[i])
            m.push_back(i);
    if (m.size() < 2)
        return;
    auto carrier_dist = [](zcoord_tag q, zcoord_tag s, zcoord_tag u) {
        return std::fabs((q.x - s.x) * u.y - (q.y - s.y) * u.x);
    };
    std::vector<bool> gone(n, false);
    for (size_t k = 0; k < m.size(); k++) {
        const size_t i = m[k], j = m[(k + 1) % m.size()];
        // Counts the items strictly between the two edges, round the end of the list: with n = 8,
        // i = 6 and j = 1 it is 2, items 7 and 0.
        const size_t between = (j + n - i - 1) % n;
        if (between == 0 || i == j)
            continue;
        zgeomline_tag& a = item_as_line(v[i])->seg;
        zgeomline_tag& b = item_as_line(v[j])->seg;
        zcoord_tag ua = dir_of(v[i]), ub = dir_of(v[j]);
        float den = ua.x * ub.y - ua.y * ub.x;
        if (std::fabs(den) < 1e-6f)
            continue;
        // a.start + s ua = b.start + r ub
        float dx = b.start.x - a.start.x, dy = b.start.y - a.start.y;
        float sa = (dx * ub.y - dy * ub.x) / den;
        float rb = (dx * ua.y - dy * ua.x) / den;
        // sa and rb are the distances of the crossing from the starts of a and b. With both edges
        // 50 long, sa must lie above 25 and up to 52, and rb from -2 to below 25, so the crossing
        // sits at the corner and not in the middle of a side.
        if (!(sa > a.length / 2 && sa <= a.length + NEAR && rb < b.length / 2 && rb >= -NEAR))
            continue;
        bool close = true;
        for (size_t q = (i + 1) % n; q != j && close; q = (q + 1) % n) {
            // The middle is tested too because an arc can bulge out while both its ends lie close.
            zcoord_tag mid{};
            item_mid_point(v[q], &mid);
            for (zcoord_tag pt : {item_start_point_val(v[q]), item_end_point_val(v[q]), mid})
                close = close && carrier_dist(pt, a.start, ua) <= NEAR && carrier_dist(pt, b.start, ub) <= NEAR;
        }
        if (!close)
            continue;
        const zcoord_tag x{a.start.x + sa * ua.x, a.start.y + sa * ua.y};
        // Copies, because seg_set_line rewrites the segment these points are taken from.
        zcoord_tag as = a.start, be = b.end;
        seg_set_line(&a, &as, &x);
        seg_set_line(&b, &x, &be);
        for (size_t q = (i + 1) % n; q != j; q = (q + 1) % n)
            gone[q] = true;
    }
    // The links are rebuilt from the array, since the dropped items may include the head of the
    // chain.
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < n; i++) {
        v[i]->link = nullptr;
        if (gone[i])
            item_free(&v[i]);
        else
            itemlist_append_tail(v[i], &out, &tail);
    }
    *chain = out;
    chain_join_tangent(*chain, TINY, false);
}

}  // namespace

// After the source is chosen either box or panel holds a chain. A picked box is used as it lies; a
// panel goes through the fitting, which frees it and leaves a box. From there both take the same
// way: colours, number, new section, writing. Each exit has to free the chain it still holds.
void placehold_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view)
        return;
    float unit = doc->unit > 0 ? doc->unit : 1.0f;
    // Texts first: a refused text changes nothing.
    char desc[OPT_TEXT132_MAX + 1] = {0}, calc[OPT_TEXT132_MAX + 1] = {0}, text[OPT_TEXT132_MAX + 1] = {0},
         png[OPT_TEXT132_MAX + 1] = {0};
    int ldesc = 0, lcalc = 0, ltext = 0, lpng = 0;
    if (opt_given(K_DESC))
        opt_get_text132(K_DESC, desc, &ldesc);
    if (msgcode_ok() && opt_given(K_CALCEXPR))
        opt_get_text132(K_CALCEXPR, calc, &lcalc);
    if (msgcode_ok() && opt_given(K_TEXT))
        opt_get_text132(K_TEXT, text, &ltext);
    if (msgcode_ok() && opt_given(K_PNG))
        opt_get_text132(K_PNG, png, &lpng);
    if (!msgcode_ok())
        return;
    // The end marks are placed by the returned lengths; an option not given has length 0 and
    // becomes an empty text.
    desc[ldesc] = calc[lcalc] = text[ltext] = png[lpng] = 0;
    int16_t code1 = 20, code2 = 20;
    zfontdata* font1 = font_option(doc, K_FONT, &code1);
    // Without a second font option both texts share the first font, as the second size below falls
    // back to the first.
    zfontdata* font2 = msgcode_ok() && opt_given(K_FONTTWO) ? font_option(doc, K_FONTTWO, &code2) : font1;
    if (!opt_given(K_FONTTWO))
        code2 = code1;
    if (!msgcode_ok())
        return;
    float size1 = opt_given(K_SIZE) ? opt_get_length(K_SIZE, unit) : 5.0f;
    float size2 = opt_given(K_SIZETWO) ? opt_get_length(K_SIZETWO, unit) : size1;
    float offset = opt_given(K_OFFSET) ? opt_get_length(K_OFFSET, unit) : 0.0f;
    // A size of 0 is one to be found by fitting. A negative length asks for both sizes in the
    // proportions of DLENGTH, or 10 by 10 without it.
    float w = opt_given(K_LENGTH) ? optval(opt_first_value(K_LENGTH)) * unit : 0.0f;
    float h = opt_given(K_WIDTH) ? optval(opt_first_value(K_WIDTH)) * unit : 0.0f;
    bool dlength = opt_given(K_DLENGTH) && opt_value_count(K_DLENGTH) >= 2;
    float dw = dlength ? optval(opt_first_value(K_DLENGTH)) * unit : 10.0f;
    float dh = dlength ? optval(opt_first_value(K_DLENGTH) + 1) * unit : 10.0f;
    int endpt = opt_given(K_ENDPT) ? opt_get_int(K_ENDPT) : 0;
    // Numbers 0 to 8 address a grid of three by three: 5 is column 2, row 1.
    if (endpt > 8) {
        msgcode_set("UIDVAL");
        return;
    }
    zcoord_tag div{0, 0};
    if (opt_given(K_DIVPT))
        opt_get_point(K_DIVPT, unit, &div);
    int32_t ln = opt_given(K_LN) ? static_cast<int32_t>(optval(opt_first_value(K_LN))) : 0;
    int32_t dn = opt_given(K_DN) ? static_cast<int32_t>(optval(opt_first_value(K_DN))) : 1;
    if (!msgcode_ok())
        return;

    // The box or the panel.
    zitem* box = nullptr;
    zitem* panel = nullptr;
    float t = 0;
    bool long_given = opt_given(K_LONG);
    if (opt_given(KW_NONE) && opt_value_count(KW_NONE) >= 2) {
        zrefset* refs = opt_get_item_refs(KW_NONE, 0, &view->cur, nullptr);
        bool foreign = false;
        zitem* items = msgcode_ok() && refs ? selection_line_items(&view->cur, refs, &foreign) : nullptr;
        itemref_set_free(&refs);
        if (!msgcode_ok()) {
            itemlist_free(&items);
            return;
        }
        // rect_from_items builds its own chain, so the selected items can be freed whether or not
        // they form a rectangle.
        box = foreign ? nullptr : rect_from_items(items);
        itemlist_free(&items);
        if (!box) {
            msgcode_set("UIDINV");
            return;
        }
        zcoord_tag s = item_start_point_val(box), e = item_end_point_val(box);
        t = static_cast<float>(std::atan2(e.y - s.y, e.x - s.x));
    } else if (long_given) {
        // LONG names one entry, its section path and line: the panel
        // artwork outline section whose items form the panel.
        if (opt_value_count(K_LONG) < 1 || opt_text_count(K_LONG) < 1) {
            msgcode_set("UIDMIS");
            return;
        }
        zitemref at{};
        opt_section_by_path_up(opt_first_text(K_LONG), &at);
        const int16_t line = msgcode_ok() ? optval_get_line(opt_first_value(K_LONG)) : 0;
        if (!msgcode_ok())
            return;
        zitemtree* sec = at.section ? section_find_line(at.section, line) : nullptr;
        if (!sec) {
            msgcode_set("UILNEX");
            return;
        }
        // An entry without a header is not a section and has no items to form a panel.
        if (!sec->header) {
            msgcode_set("UIDINV");
            return;
        }
        panel = section_curve_list(sec);
        // A message from reading the curves does not count by itself; an empty panel is reported
        // further down.
        msgcode_clear();
        // Brings the outline from its section's own coordinates to where the section is placed.
        if (at.has_placement)
            for (zitem* it = panel; it; it = it->link)
                xform_apply_item(&at.placement, it);
        // The text angle of the panel the outline belongs to.
        zitemtree* parent = sec->header->parent;
        zitemtree* texts = parent ? section_find_line(parent, 200) : nullptr;
        zitem* first = nullptr;
        if (texts)
            section_item_list(texts, &first);
        if (first && first->kind == TPLOTTEXT)
            t = item_as_text(first)->angle;
    } else {
        if (!opt_given(K_PICKUP)) {
            msgcode_set("UIDMIS");
            return;
        }
        zcoord_tag p{};
        opt_get_point(K_PICKUP, unit, &p);
        if (!msgcode_ok())
            return;
        zitemtree* tree = panel_outline_tree(doc, false);
        zitem* items = tree ? section_curve_list(tree) : nullptr;
        panel = tree ? panel_path_snapped(doc, tree, items, p) : nullptr;
        itemlist_free(&items);
        itemtree_free(&tree);
        if (!panel) {
            // A more exact message from the search is kept.
            if (msgcode_ok())
                msgcode_set("UINPTH");
            return;
        }
        chain_remove_backtracks_marked(&panel);
        if (panel && panel->link)
            chain_join_tangent(panel, TINY, false);
        // Removing the backtracks can use up the whole chain, so the panel is tested a second
        // time.
        if (!panel) {
            msgcode_set("UINPTH");
            return;
        }
    }
    if (!box && !panel) {
        msgcode_set("UIKNON");
        return;
    }
    if (opt_given(K_ORIENT)) {
        int k = opt_get_signed_int(K_ORIENT, 1.0f);
        double deg = t * 180.0 / PI;
        // The nearest quarter turn of t is replaced by k, while the remaining skew stays: t = 100
        // degrees with k = 0 gives v = 1 and 10 degrees. The cast cuts towards zero, hence the
        // -0.5 for negative angles.
        int v = static_cast<int>(deg / 90.0 + (deg < 0 ? -0.5 : 0.5));
        double nt = (k - v) * PI / 2 + t;
        while (nt > PI)
            nt -= 2 * PI;
        while (nt <= -PI)
            nt += 2 * PI;
        t = static_cast<float>(nt);
    }

    if (!box) {
        // Into the box frame, inset.
        itemlist_rotate(-t, panel);
        // The inset below is a signed distance, so the side it falls on depends on the direction
        // of the chain.
        if (path_signed_area(panel) < 0)
            chain_reverse(&panel);
        chain_cut_small_notches(&panel);
        if (!long_given && std::fabs(offset) > TINY) {
            zitem* inset = chain_offset(-offset, OFFSET_CORNER_EXTEND, false, panel);
            itemlist_free(&panel);
            panel = inset;
            if (!panel) {
                msgcode_set("UIKNON");
                return;
            }
        }
        ztransform_tag r;
        xform_rotation(-t, &r);
        zcoord_tag target;
        // The target has to turn with the panel, or the anchor would be sought in the wrong frame.
        xform_apply_point(div.x, div.y, &r, &target);
        zfit f{panel, endpt % 3, endpt / 3, endpt == 4, target};
        bool auto_w = w < TINY, auto_h = h < TINY;
        bool used_default = false;
        if (auto_w || auto_h) {
            // Mode 2 scales both sizes together, 3 seeks the width and 4 the height. When both are
            // 0 it is mode 3, and the height stays at the trial size.
            int mode = w < 0 ? 2 : (auto_w ? 3 : 4);
            float tw = auto_w ? dw : w, th = auto_h ? dh : h;
            zitem* room = nullptr;
            // Any box that fits will do to find the anchor. The tenth try is down to about 4
            // percent of the starting size; a given size is shrunk for this trial only.
            for (int i = 0; i < FIT_TRIES && !room; i++) {
                room = box_fit_region(panel, tw / 2, th / 2);
                if (!room) {
                    tw *= 0.7f;
                    th *= 0.7f;
                }
            }
            if (!room) {
                itemlist_free(&panel);
                msgcode_set("UIKNON");
                return;
            }
            // Fixed before the search so that every size is measured against the same point. The
            // centre anchor never reads it.
            zcoord_tag anchor = f.centre ? zcoord_tag{} : anchor_point(room, target);
            itemlist_free(&room);
            float ow = auto_w ? tw : w, oh = auto_h ? th : h;
            float wmax = 0, hmax = 0;
            box_extent_max(panel, f, &ow, &oh, &wmax, &hmax);
            // The dimension that is not sought keeps its value, or stays 0.5
            // below its maximum when it came that close.
            if (mode == 3 && std::fabs(oh - hmax) <= 0.03f)
                oh = hmax - 0.5f;
            if (mode == 4 && std::fabs(ow - wmax) <= 0.03f)
                ow = wmax - 0.5f;
            float lo = mode == 2 ? 0.1f : 1.0f;
            // In mode 2 the unknown is a factor: 20 by 10 with maxima of 100 and 40 gives min(5,
            // 4) = 4.
            float hi = mode == 2 ? std::fmin(wmax / dw, hmax / dh) : (mode == 3 ? wmax : hmax);
            float val = lo;
            for (int i = 0; i < BISECTIONS; i++) {
                val = (lo + hi) / 2;
                float bw = mode == 2 ? dw * val : (mode == 3 ? val : ow);
                float bh = mode == 2 ? dh * val : (mode == 4 ? val : oh);
                if (fits(f, bw, bh, anchor))
                    lo = val;
                else
                    hi = val;
            }
            // lo is the last value that fitted, while the middle tried last may not have. Fifteen
            // halvings narrow a range of 99 to about 0.003. If nothing fitted, lo is still the
            // untested lower bound; in modes 3 and 4 that gives 1 - 2 = -1, which the size test
            // below turns away.
            val = lo;
            if (mode == 2) {
                w = dw * val;
                h = dh * val;
            } else if (mode == 3) {
                w = val - AUTO_MARGIN;
                h = oh;
            } else {
                h = val - AUTO_MARGIN;
                w = ow;
            }
        } else if (dlength) {
            used_default = false;
        }
        zitem* room = w > TINY && h > TINY ? box_fit_region(panel, w / 2, h / 2) : nullptr;
        // The sizes of DLENGTH are the one substitute for a box that does not fit.
        if (!room && dlength && !used_default) {
            w = dw;
            h = dh;
            used_default = true;
            room = box_fit_region(panel, w / 2, h / 2);
        }
        // Only the centre anchor lets the box shrink; at the other anchors a box without room is
        // an error.
        for (int i = 0; !room && f.centre && i < FIT_TRIES && w > TINY; i++) {
            w *= 0.7f;
            h *= 0.7f;
            room = box_fit_region(panel, w / 2, h / 2);
        }
        // f.panel points at this chain, so fits must not be called from here on; the column, row
        // and centre of f stay usable.
        itemlist_free(&panel);
        if (!room) {
            msgcode_set("UIKNON");
            return;
        }
        zcoord_tag c{};
        if (f.centre) {
            chain_interior_point(room, &c);
        } else {
            c = anchor_point(room, target);
            if (used_default) {
                c.x += (w - dw) * (1 - f.column) / 2;
                c.y += (h - dh) * (f.row - 1) / 2;
            } else if (auto_w || auto_h) {
                // A width found in mode 3 is 2 below the limit, and this shift shares that out: in
                // a panel 100 wide a box of 98 at the left edge has its centre at 49, moves to 50
                // and spans 1 to 99.
                if (auto_w)
                    c.x += static_cast<float>(1 - f.column);
                if (auto_h)
                    c.y += static_cast<float>(f.row - 1);
            }
        }
        itemlist_free(&room);
        const zcoord_tag q1{c.x - w / 2, c.y - h / 2}, q2{c.x + w / 2, c.y - h / 2}, q3{c.x + w / 2, c.y + h / 2},
            q4{c.x - w / 2, c.y + h / 2};
        // The first side runs along +x, so turning back by t leaves it at the text angle, as with
        // a picked box.
        box = itemlist_new_quad(&q1, &q2, &q3, &q4);
        itemlist_rotate(t, box);
    }

    // Colours, the next number, and the place-holder itself.
    int16_t tclass = CLASS_GRAPHIC, fclass = CLASS_GRAPHIC;
    // The remainder keeps the class between 1000 and 1999 for a colour number that is not
    // negative: both 12 and 1012 give 1012.
    if (opt_given(K_CMYK))
        tclass = static_cast<int16_t>(CLASS_GRAPHIC + colour_from_cmyk_option(doc) % 1000);
    fclass = opt_given(K_FCMYK) ? static_cast<int16_t>(CLASS_GRAPHIC + colour_from_fcmyk_option() % 1000) : tclass;
    if (!msgcode_ok()) {
        itemlist_free(&box);
        return;
    }
    int number = 0;
    // Taken over the whole document, so gaps are not filled: with 1, 2 and 5 in use the next
    // number is 6.
    numbers_max(doc->root, &number);
    number++;
    zitemtree* section = nullptr;
    view_new_labelled_line("DA");
    // The new section is looked up one step before the view's line, which relies on
    // view_new_labelled_line moving that line on by LINE_STEP.
    if (msgcode_ok() && view->cur.section)
        section = section_find_line(view->cur.section, view->cur_line - LINE_STEP);
    if (!section || !msgcode_ok()) {
        itemlist_free(&box);
        return;
    }
    zdynartwrite args{};
    args.x_number = ln;
    args.l_number = dn;
    args.t_number = number;
    args.b_number = number;
    args.frame = box;
    // Without TEXT the description is shown. The text pointers lead to buffers of this function,
    // so they hold only until it returns.
    args.texts.t_text = ltext > 0 ? text : desc;
    args.texts.x_text = desc;
    args.texts.b_text = calc;
    args.texts.t_font = font1;
    args.texts.b_font = font2;
    args.texts.t_size = size1;
    args.texts.b_size = size2;
    args.texts.angle = t;
    args.texts.b_wanted = lcalc > 0;
    args.texts.fit = true;
    args.t_class = tclass;
    args.b_class = fclass;
    (void)code2;
    args.symbol = lpng > 0 ? png : nullptr;
    dynart_write(doc, section, args);
    change_note_new_node_host(doc, section);
    change_flag_set(doc);
}
