// Gap splits and the cells form of bridged rules: the rule stretch around a
// point between its gaps, the cut points that give a gap of a new width a
// line of its own, and the cells of evenly spaced bridges that older
// workspace formats store.

#include "kernel/ruletypes/bridge_split.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Lengths closer together than this count as equal: a gap this near the end of the line sits at
// the end, and cells this near to each other meet.
constexpr float tol = 0.005f;

// Only the distance of the foot is returned and the sideways offset is dropped, so a point beside
// the rule gives the same result as its foot on it.
float along(const zgeomline_tag* seg, const zcoord_tag* p)
{
    zcoord_tag foot;
    float d = 0.0f, off = 0.0f;
    seg_project_point(seg, p, &foot, &d, &off);
    return d;
}

zcoord_tag point_at(const zgeomline_tag* seg, float d)
{
    zcoord_tag p;
    seg_point_at(seg, d, &p);
    return p;
}

zcoord_tag foot_of(const zgeomline_tag* seg, const zcoord_tag* p)
{
    zcoord_tag foot;
    float d = 0.0f, off = 0.0f;
    seg_project_point(seg, p, &foot, &d, &off);
    return foot;
}

// Gap positions of one kind: the bridge centres or the nick positions.
struct gap_list {
    int n;
    float half;   // half the common width
    float pos[bridge_max];
};

// Bridges need their centres worked out from the pattern, while nick positions are taken as
// stored. The half width is the common one, even for a pattern with a width per bridge.
void gaps_of(const zitem* line, const zbridgework* w, int which, gap_list* g)
{
    const zgeomline_tag* seg = &item_as_line(line)->seg;
    zcoord_tag gs, ge;
    if (which == 1) {
        bool has = w->kind >= 1 && w->kind <= 3;
        g->n = has ? (w->count > bridge_max ? bridge_max : w->count) : 0;
        g->half = w->width * 0.5f;
        for (int i = 0; i < g->n; ++i)
            g->pos[i] = bridge_gap_endpoints(seg, w, i + 1, &gs, &ge, false);
    } else {
        g->n = w->value_count > nick_max ? nick_max : w->value_count;
        g->half = w->width2 * 0.5f;
        for (int i = 0; i < g->n; ++i)
            g->pos[i] = w->values[i];
    }
}

// Walks the gaps once and returns a 1-based number, so 0 can mean none. The strict comparison lets
// the earlier of two equally near gaps win, and without gaps the output point is left untouched.
int nearest(const zitem* line, const zcoord_tag* p, int which, zcoord_tag* out)
{
    if (line == nullptr || line->kind != TLINE)
        return 0;
    static zbridgework w;
    static gap_list g;
    bridge_pattern_of_item(line, &w);
    gaps_of(line, &w, which, &g);
    const zgeomline_tag* seg = &item_as_line(line)->seg;
    float best = 1e11f;
    int k = 0;
    for (int i = 0; i < g.n; ++i) {
        zcoord_tag c = point_at(seg, g.pos[i]);
        float d = point_dist(c.x, c.y, p->x, p->y);
        if (d < best) {
            best = d;
            k = i + 1;
            if (out != nullptr)
                *out = c;
        }
    }
    return k;
}

// Finds the nearest gap first, then looks only at its neighbour on p's side. With centres at 10
// and 30 and a half width of 1, p at 14 gives the stretch 11 to 29 and code 3; p at 8 gives only
// the end 9 and code 2.
int piece_around(const zitem* line, const zcoord_tag* p, int which, zcoord_tag* s, zcoord_tag* e)
{
    zcoord_tag ck;
    int k = nearest(line, p, which, &ck);
    if (k == 0)
        return 0;
    static zbridgework w;
    static gap_list g;
    bridge_pattern_of_item(line, &w);
    gaps_of(line, &w, which, &g);
    const zgeomline_tag* seg = &item_as_line(line)->seg;
    float h = g.half;
    // True when p lies beyond the gap centre, both measured from the start of the line. A point
    // exactly on the centre falls through to the side before the gap.
    if (seg_farther_along(seg, &ck, &seg->start, p)) {
        *s = point_at(seg, g.pos[k - 1] + h);
        // k is 1-based, so pos[k - 1] is the nearest gap itself and pos[k] the one after it.
        if (k < g.n) {
            *e = point_at(seg, g.pos[k] - h);
            return 3;
        }
        return 1;
    }
    *e = point_at(seg, g.pos[k - 1] - h);
    if (k > 1) {
        *s = point_at(seg, g.pos[k - 2] + h);
        return 3;
    }
    return 2;
}

// Works on a copy because the pattern is first turned into explicit positions, which must not
// change the caller's line. The copy is freed on the one path out after it is made.
int split_points(const zitem* line, const zcoord_tag* p, float width, int which, zcoord_tag* a,
                 zcoord_tag* b)
{
    if (line == nullptr || line->kind != TLINE)
        return 0;
    zitem* copy = item_copy(line);
    if (copy == nullptr)
        return 0;
    // The copy has to stand alone, since it is handed to a routine that takes a list.
    copy->link = nullptr;
    itemlist_bridges_explicit(copy);
    static zbridgework w;
    bridge_pattern_of_item(copy, &w);
    int code = 0;
    // Bridges narrower than the tolerance are no bridges (the interning rule).
    const bool bridged = w.kind >= 1 && w.kind <= 3 && w.width >= tol;
    int count = which == 1 ? (bridged ? w.count : 0) : w.value_count;
    float own = which == 1 ? w.width : w.width2;
    // A new gap of the width the line already has needs no line of its own, so the code stays 0
    // and a and b are not written. With a tolerance of 0.005, widths 1.0 and 1.004 count as the
    // same.
    if (count > 0 && std::fabs(own - width) >= tol) {
        // Preset to the ends of the line, because a side that is not found leaves its point as it
        // was.
        zcoord_tag s = item_as_line(copy)->seg.start, e = item_as_line(copy)->seg.end;
        code = piece_around(copy, p, which, &s, &e);
        if (code != 0)
            code = gap_split_points(copy, p, width, &s, &e, code, which, a, b);
    }
    item_free(&copy);
    return code;
}

}  // namespace

int bridge_nearest(const zitem* line, const zcoord_tag* p, zcoord_tag* centre)
{
    return nearest(line, p, 1, centre);
}

int nick_nearest(const zitem* line, const zcoord_tag* p, zcoord_tag* nick)
{
    return nearest(line, p, 2, nick);
}

bool seg_farther_along(const zgeomline_tag* seg, const zcoord_tag* p, const zcoord_tag* q,
                       const zcoord_tag* r)
{
    float a = along(seg, p), b = along(seg, q), c = along(seg, r);
    return std::fabs(b - c) > std::fabs(b - a);
}

int bridge_piece_around(const zitem* line, const zcoord_tag* p, zcoord_tag* start, zcoord_tag* end)
{
    return piece_around(line, p, 1, start, end);
}

int nick_piece_around(const zitem* line, const zcoord_tag* p, zcoord_tag* start, zcoord_tag* end)
{
    return piece_around(line, p, 2, start, end);
}

int bridge_split_points(const zitem* line, const zcoord_tag* p, float width, zcoord_tag* a,
                        zcoord_tag* b)
{
    return split_points(line, p, width, 1, a, b);
}

int nick_split_points(const zitem* line, const zcoord_tag* p, float width, zcoord_tag* a,
                      zcoord_tag* b)
{
    return split_points(line, p, width, 2, a, b);
}

// Each cut starts halfway between the new gap and the old one beside it, is evened out, checked
// for clearance and then moved off gaps of the other kind. The outputs begin as the line's ends,
// so a side without a cut keeps its end.
int gap_split_points(const zitem* line, const zcoord_tag* p, float width, const zcoord_tag* s,
                     const zcoord_tag* e, int code, int which, zcoord_tag* a, zcoord_tag* b)
{
    const zgeomline_tag* seg = &item_as_line(line)->seg;
    *a = seg->start;
    *b = seg->end;
    static zbridgework w;
    bridge_pattern_of_item(line, &w);
    // t is the clearance a cut keeps from the new gap and u the one from the existing gaps: an
    // eighth of the width for bridges, half of it for nicks.
    float t = (which == 1 ? 0.125f : 0.5f) * width;
    float u = which == 1 ? 0.125f * w.width : 0.5f * w.width2;
    float len = seg->length;
    float d = along(seg, p);
    float g1d = d - width / 2.0f, g2d = d + width / 2.0f;
    zcoord_tag g1 = point_at(seg, g1d), g2 = point_at(seg, g2d);
    if (code == 1 || code == 3) {
        // With code 1 no gap follows, so the end of the line is the limit the new gap must stay
        // clear of.
        if (code == 1 && g2d >= len - t)
            return -1;
        // The midpoint is taken on the chord and then projected, which brings it back onto the
        // rule when that is an arc.
        zcoord_tag m{(s->x + g1.x) / 2.0f, (s->y + g1.y) / 2.0f};
        *a = foot_of(seg, &m);
    }
    if (code == 2 || code == 3) {
        if (code == 2 && g1d <= t)
            return -1;
        zcoord_tag m{(g2.x + e->x) / 2.0f, (g2.y + e->y) / 2.0f};
        *b = foot_of(seg, &m);
    }
    // Draws the farther cut in until both are equally far from p. On a straight rule with p at 20,
    // a width of 2 and a stretch from 11 to 35, the cuts start at 15 and 28, and b moves to 25, 5
    // from p like a.
    if (code == 3) {
        float da = point_dist(a->x, a->y, p->x, p->y);
        float db = point_dist(p->x, p->y, b->x, b->y);
        if (da > db)
            *a = point_at(seg, along(seg, b) - 2.0f * db);
        else if (da < db)
            *b = point_at(seg, along(seg, a) + 2.0f * da);
    }
    if (code == 1 || code == 3) {
        float x = along(seg, a);
        if (!(x > along(seg, s) + u && x < g1d - t))
            return -1;
    }
    if (code == 2 || code == 3) {
        float x = along(seg, b);
        if (!(x > g2d + t && x < along(seg, e) - u))
            return -1;
    }
    // Comes last, so a cut moved here may no longer lie as far from p as the other one.
    if (code == 1 || code == 3)
        gap_cut_point_clear(line, s, &g1, which, a, &code);
    if ((code == 2 || code == 3) && code != -1)
        gap_cut_point_clear(line, &g2, e, which, b, &code);
    return code;
}

void gap_cut_point_clear(const zitem* line, const zcoord_tag* low, const zcoord_tag* high, int which,
                         zcoord_tag* cut, int* code)
{
    const zgeomline_tag* seg = &item_as_line(line)->seg;
    int other = which == 1 ? 2 : 1;
    // A side the other kind does not bound is bounded by the line's end.
    zcoord_tag s = seg->start, e = seg->end;
    if (piece_around(line, cut, other, &s, &e) == 0)
        return;
    static zbridgework w;
    static gap_list g;
    bridge_pattern_of_item(line, &w);
    gaps_of(line, &w, other, &g);
    // tt is the clearance and hh the half width of the other kind's gaps, so the fields are
    // swapped against which.
    float tt = which == 1 ? 0.5f * w.width2 : 0.125f * w.width;
    float hh = which == 1 ? 0.5f * w.width2 : 0.5f * w.width;
    float x = along(seg, cut);
    if (x >= along(seg, &s) + tt && x <= along(seg, &e) - tt)
        return;
    float lowd = along(seg, low), highd = along(seg, high);
    float best = std::fabs(highd - lowd);
    bool found = false;
    float pick = x;
    // Tries the n + 1 free intervals before, between and after the other gaps, clipped to
    // low..high, and takes the midpoint nearest the old cut. This needs positions in ascending
    // order. Between 10 and 20, with a nick of width 1 at 15, the midpoints are 12.25 and 17.75; a
    // cut at 15.2 moves to 17.75.
    for (int i = 0; i <= g.n; ++i) {
        float lower = lowd, upper = highd;
        if (i > 0 && g.pos[i - 1] + hh > lower)
            lower = g.pos[i - 1] + hh;
        if (i < g.n && g.pos[i] - hh < upper)
            upper = g.pos[i] - hh;
        if (!(lower + tt < upper - tt))
            continue;
        float cand = (lower + upper) / 2.0f;
        if (std::fabs(cand - x) < best) {
            best = std::fabs(cand - x);
            pick = cand;
            found = true;
        }
    }
    if (!found) {
        *code = -1;
        return;
    }
    *cut = point_at(seg, pick);
}

// Gives each bridge a cell symmetric about its centre, then walks the line once, laying plain
// pieces between the cells. The result is a new list chained by link; the source line is not
// changed.
zitem* bridge_cells_split(const zitem* item, int type, bool join, bool end_check)
{
    if (item == nullptr || item->kind != TLINE)
        return nullptr;
    const zlineitem* line = item_as_line(item);
    const zgeomline_tag* seg = &line->seg;
    float len = seg->length;
    static zbridgework w;
    bridge_pattern_of_item(item, &w);
    int n = (w.kind >= 1 && w.kind <= 3) ? (w.count > bridge_max ? bridge_max : w.count) : 0;
    // A merged cell carries a single width, so bridges with widths of their own stay apart.
    if (w.per_width)
        join = false;
    static float c[bridge_max], h[bridge_max], lo[bridge_max], hi[bridge_max], dd[bridge_max];
    static bool fixed[bridge_max];
    zcoord_tag gs, ge;
    for (int i = 0; i < n; ++i) {
        c[i] = bridge_gap_endpoints(seg, &w, i + 1, &gs, &ge, false);
        h[i] = w.per_width ? w.widths[i] * 0.5f : w.width * 0.5f;
    }
    bool whole = n == 0 || ((w.kind == 0 || w.kind == 1) && (join || n < 2));
    // One bridge may sit at either end to keep the line whole; two must sit at both ends.
    if (!whole && end_check && n <= 2) {
        bool at_start = c[0] - h[0] < tol;
        bool at_end = c[n - 1] + h[n - 1] > len - tol;
        whole = n == 1 ? (at_start || at_end) : (at_start && at_end);
    }
    if (whole) {
        zitem* copy = item_copy(item);
        if (copy != nullptr)
            copy->link = nullptr;
        return copy;
    }
    for (int i = 0; i < n; ++i) {
        lo[i] = i == 0 ? 0.0f : (c[i - 1] + c[i]) / 2.0f;
        hi[i] = i == n - 1 ? len : (c[i] + c[i + 1]) / 2.0f;
        fixed[i] = false;
    }
    // Settles the tightest bridge first, so that its neighbours can take over the room it leaves.
    // With centres 10, 20 and 40, half width 1 and length 60, the cells become 5..15, 15..25 and
    // 25..55.
    for (int left = n; left > 0; --left) {
        int pick = -1;
        bool start_side = true;
        float room = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (fixed[i])
                continue;
            float rs = (i == 0 && c[0] - h[0] < tol) ? c[0] + h[0] : c[i] - lo[i];
            float re = (i == n - 1 && c[i] + h[i] - len > tol) ? len - c[i] + h[i] : hi[i] - c[i];
            if (pick < 0 || rs < room) {
                pick = i;
                start_side = true;
                room = rs;
            }
            if (re < room) {
                pick = i;
                start_side = false;
                room = re;
            }
        }
        int i = pick;
        // Without more than a full gap width between centre and border, the cell shrinks to the
        // gap alone.
        bool wide = room > 2.0f * h[i];
        dd[i] = wide ? 2.0f * room : 2.0f * h[i];
        fixed[i] = true;
        if (start_side) {
            hi[i] = wide ? 2.0f * c[i] - lo[i] : c[i] + h[i];
            if (i + 1 < n && !fixed[i + 1])
                lo[i + 1] = hi[i];
        } else {
            lo[i] = wide ? 2.0f * c[i] - hi[i] : c[i] - h[i];
            if (i > 0 && !fixed[i - 1])
                hi[i - 1] = lo[i];
        }
    }
    zitem* out = nullptr;
    zitem** tail = &out;
    // Appends through the address of the last link; a null piece is passed over and the chain
    // stays whole.
    auto add = [&tail](zitem* it) {
        if (it == nullptr)
            return;
        *tail = it;
        tail = &it->link;
    };
    auto plain = [&](float d0, float d1) {
        zcoord_tag p = point_at(seg, d0), q = point_at(seg, d1);
        zitem* it = line_piece_between(line, &p, &q);
        if (it != nullptr)
            it->type = static_cast<int16_t>(type);
        add(it);
    };
    // p is how far along the line pieces have been laid.
    float p = 0.0f;
    int i = 0;
    while (i < n) {
        float d = dd[i];
        float start = c[i] - d / 2.0f;
        // A remainder within the tolerance gets no piece of its own; the cell starts at p instead.
        if (start > p + tol)
            plain(p, start);
        else
            start = p < tol ? 0.0f : p;
        // Cells merge while their widths match and their borders meet, so one cell then holds last
        // - i + 1 evenly spaced bridges.
        int last = i;
        while (join && last + 1 < n && std::fabs(dd[last + 1] - d) <= tol &&
               std::fabs(lo[last + 1] - hi[last]) <= tol)
            ++last;
        float end = c[last] + d / 2.0f;
        // Snapping to the exact length keeps a sliver from being laid after the last cell.
        if (std::fabs(end - len) <= tol)
            end = len;
        zcoord_tag a = point_at(seg, start), b = point_at(seg, end);
        zitem* cell = line_piece_between(line, &a, &b);
        if (cell != nullptr) {
            cell->subtype = line->subtype;
            static zbridgework cw;
            cw = w;
            cw.kind = 1;
            cw.count = static_cast<int16_t>(last - i + 1);
            cw.width = 2.0f * h[last];
            cw.per_width = 0;
            bridge_pattern_intern(&cw, cell);
        }
        add(cell);
        p = end;
        i = last + 1;
    }
    if (p < len)
        plain(p, len);
    return out;
}
