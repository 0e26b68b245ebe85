// Corners, blends and chamfers: one handler reads the two lines and the
// parameters, chooses the joining ends, finds the corner, makes the arc or the
// cut, and writes both lines and the new item back. Nothing changes in the
// document before every check has passed.

#include "kernel/draw/blend.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/congruent.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/isect_choose.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/new_items.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/fillet.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float TOL = 0.005f;
constexpr int CMD_BETWEEN = 21;
constexpr int CMD_CHAMFER = 33;
constexpr int CMD_CORNER = 59;
constexpr int CMD_REBLEND = 280;
constexpr int ITEMREF_PATH_CAP = 256;
constexpr int THROUGH_BISECTIONS = 20;
constexpr int THROUGH_PASSES = 15;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

// Line n (0 or 1) of the positional item references that follow `skip`
// positional values.
void positional_line(int skip, int n, zitem** item, zitemref* ref)
{
    int v = opt_first_value(KW_POSITIONAL) + skip + n;
    int t = opt_texts_given(KW_POSITIONAL) > n ? opt_first_text(KW_POSITIONAL) + n : 0;
    opt_get_line_node(v, t, true, item, ref);
    if (msgcode_ok() && (*item)->kind != TLINE)
        msgcode_set("UILDAT");
}

// The last line of the view's section and the one before it.
void last_two_lines(zblendparams* p)
{
    zview_tag* v = current_view_get();
    int16_t last = 0, before = 0;
    if (v) {
        view_line_last(&last);
        if (last > 0)
            view_line_find_before(last - 1, &before);
    }
    if (last <= 0) {
        msgcode_set("WILNON");
        return;
    }
    if (before <= 0) {
        msgcode_set("WILONE");
        return;
    }
    itemref_copy(&v->cur, &p->ref1);
    itemref_copy(&v->cur, &p->ref2);
    section_line_item_get(&p->ref1, before, &p->line1);
    if (msgcode_ok())
        section_line_item_get(&p->ref2, last, &p->line2);
    if (msgcode_ok() && (p->line1->kind != TLINE || p->line2->kind != TLINE))
        msgcode_set("UILDAT");
}

}  // namespace

void blend_params_between(zblendparams* p)
{
    const float f = doc_unit_factor();
    if (opt_values_given(KW_POSITIONAL) == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    if (opt_given(KW_BLEND)) {
        p->radius = opt_get_length(KW_BLEND, f);
    } else if (opt_given(KW_THROUGH)) {
        opt_get_point(KW_THROUGH, f, &p->through);
        p->has_through = true;
    } else {
        msgcode_set("UIDMIS");
        return;
    }
    if (opt_given(KW_CORNERS))
        p->corners = opt_values_given(KW_CORNERS) > 0 ? opt_get_int(KW_CORNERS) : 1;
    if (msgcode_ok())
        positional_line(0, 0, &p->line1, &p->ref1);
    if (msgcode_ok())
        positional_line(0, 1, &p->line2, &p->ref2);
    if (msgcode_ok() && p->radius < -TOL)
        msgcode_set("UIDINV");
}

void blend_params_two_lines(int cmd, zblendparams* p)
{
    const float f = doc_unit_factor();
    const int npos = opt_values_given(KW_POSITIONAL);
    if (npos == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    const int skip = cmd == CMD_CHAMFER ? 0 : 1;
    if (cmd == CMD_CORNER)
        p->corners = 1;
    if (skip)
        p->radius = optval_get_length(opt_first_value(KW_POSITIONAL), f);
    if (!msgcode_ok())
        return;
    if (npos - skip >= 2) {
        positional_line(skip, 0, &p->line1, &p->ref1);
        if (msgcode_ok())
            positional_line(skip, 1, &p->line2, &p->ref2);
    } else {
        last_two_lines(p);
    }
    if (msgcode_ok() && cmd == CMD_CHAMFER) {
        if (!opt_given(KW_BY) || opt_values_given(KW_BY) < 2) {
            msgcode_set("UIDMIS");
            return;
        }
        int v = opt_first_value(KW_BY);
        p->chamfer1 = optval_get_length(v, f);
        p->chamfer2 = optval_get_length(v + 1, f);
        if (opt_given(KW_AT)) {
            p->chamfer_angle = optval(opt_first_value(KW_AT));
            p->has_angle = true;
        }
    }
    if (msgcode_ok() && p->radius < -TOL)
        msgcode_set("UIDINV");
}

namespace {

bool same_line(const zitemref* a, int la, const zitemref* b, int lb)
{
    return la == lb && a->section == b->section;
}

// The corner of two lines that may have a gap: intersection of their carriers.
void corner_point(const zblendparams& p, bool old_blend, zcoord_tag* d)
{
    const zgeomline_tag& a = seg_of(p.line1);
    const zgeomline_tag& b = seg_of(p.line2);
    bool left = opt_given(KW_LEFT), right = opt_given(KW_RIGHT);
    if (left || right || old_blend) {
        seg_intersection_mark(&a, &b, false, false, left ? 4 : (right ? 5 : 2), d);
        return;
    }
    zisectwork.seg_a = a;
    zisectwork.seg_b = b;
    zisectwork.a_unbounded = 1;
    zisectwork.b_unbounded = 1;
    zisectwork.tolerance = TOL;
    isect_compute();
    if (zisectwork.count < 1) {
        msgcode_set("UILCON");
        return;
    }
    // The first crossing, or the second when it lies past the first line's
    // end and before the second line's start. Both are measured within 0.005
    // of the ends: an arc and a line that already meet can meet at the second
    // crossing (the crossings are ordered along the straight one), exactly at
    // the first's end and the second's start, and taken strictly the corner
    // would jump to the far side of the circle, sweeping the arc round and
    // stretching the line to it.
    // Lines that already meet at the first crossing keep it, although the
    // second also passes that test: on a circle every point lies before an
    // arc's start or past its end, so two arcs meeting at their joint, or a
    // line meeting an arc that turns back towards it, would otherwise be
    // cornered across the circle (as BLEnd never is).
    *d = zisectwork.a1;
    const bool meet_at_first = point_dist(a.end.x, a.end.y, zisectwork.a1.x, zisectwork.a1.y) <= TOL &&
                               point_dist(b.start.x, b.start.y, zisectwork.a1.x, zisectwork.a1.y) <= TOL;
    if (zisectwork.count == 2 && !meet_at_first && zisectwork.ta2 > a.length - TOL && zisectwork.tb2 < TOL)
        *d = zisectwork.a2;
}

}  // namespace

void chamfer_lines(zblendparams* p, zgeomline_tag* out)
{
    zgeomline_tag& a = seg_of(p->line1);
    zgeomline_tag& b = seg_of(p->line2);
    if (a.length < 0.1f || b.length < 0.1f) {
        msgcode_set("UILCON");
        return;
    }
    double da = p->chamfer1, db = p->chamfer2;
    if (p->has_angle) {
        double c = p->chamfer_angle;
        if (c < 0.0 || c >= 180.0) {
            msgcode_set("UILCON");
            return;
        }
        if (c == 0.0) {
            da = 0.0;
            db = 0.0;
        } else {
            double c1 = point_dist(a.start.x, a.start.y, a.end.x, a.end.y);
            double c2 = point_dist(b.start.x, b.start.y, b.end.x, b.end.y);
            double c3 = point_dist(a.start.x, a.start.y, b.end.x, b.end.y);
            double cosa = (c1 * c1 + c2 * c2 - c3 * c3) / (2.0 * c1 * c2);
            double alpha = std::acos(std::max(-1.0, std::min(1.0, cosa)));
            double cr = c * geom_pi_d / 180.0;
            double s = std::sin(geom_pi_d - alpha - cr);
            // An angle that makes the cut parallel to the second line has
            // no second distance.
            if (std::fabs(s) < 1e-9) {
                msgcode_set("UILCON");
                return;
            }
            db = da * std::sin(cr) / s;
        }
    }
    double ca = point_dist(a.start.x, a.start.y, a.end.x, a.end.y);
    double cb = point_dist(b.start.x, b.start.y, b.end.x, b.end.y);
    // A negative distance (given, or from an angle wider than the corner
    // leaves room for) would cut outside the corner: refused like a distance
    // beyond its line.
    if (da > ca || db > cb || da < 0.0 || db < 0.0) {
        msgcode_set("UILCON");
        return;
    }
    // The first line's end moves back by the first distance. For a straight
    // line that is end + (start - end) * da / length; an arc is cut at the
    // point da back from its end along the arc itself: a point on its chord
    // would leave the arc's end off its circle (the arc drawn to one point and
    // the cut begun at another).
    zcoord_tag pa{static_cast<float>(a.end.x + (double(a.start.x) - a.end.x) * da / a.length),
                  static_cast<float>(a.end.y + (double(a.start.y) - a.end.y) * da / a.length)};
    if (a.radius >= 0.0f)
        seg_point_at(&a, static_cast<float>(a.length - da), &pa);
    zcoord_tag pb{};
    seg_point_at(&b, static_cast<float>(db), &pb);
    seg_move_end(1, &pa, &a);
    seg_move_end(2, &pb, &b);
    seg_set_line(out, &pa, &pb);
}

namespace {

// The fillet of the two lines with a radius, by the number of arcs among
// them (an arc followed by a straight line is worked turned end for end and
// turned back). The fillet's own code stays: "UILCON", or "WILNBL" when the
// lines run on straight or smoothly and leave no corner.
void fillet_of(zblendparams* p, const zcoord_tag& d, float r, zgeomline_tag* out)
{
    const bool straight1 = seg_of(p->line1).radius < 0.0f;
    const bool straight2 = seg_of(p->line2).radius < 0.0f;
    const int fillet_case = straight1 && straight2 ? 0 : (straight1 != straight2 ? 1 : 2);
    bool keep1 = false, keep2 = false;
    seg_fillet_mode(p->line1, p->line2, &keep1, &keep2, &d, r, fillet_case, out);
}

// The largest radius whose fillet succeeds, then the radius whose arc passes
// through the point. False when the search fails (lines restored).
bool fillet_through(zblendparams* p, const zcoord_tag& d, zgeomline_tag* out)
{
    const zgeomline_tag a0 = seg_of(p->line1), b0 = seg_of(p->line2);
    double step = 10.0 * (a0.length + b0.length);
    double r = step, best = -1.0;
    for (int i = 0; i < THROUGH_BISECTIONS; ++i) {
        zgeomline_tag a = a0, b = b0, f{};
        bool ok = seg_fillet(&a, &b, static_cast<float>(r), &f) && f.length > 0.0f;
        step /= 2.0;
        if (ok) {
            best = r;
            r += step;
        } else {
            r -= step;
        }
    }
    msgcode_clear();
    if (best <= 0.0)
        return false;
    double rmax = best;
    r = best;
    double target = point_dist(d.x, d.y, p->through.x, p->through.y);
    if (target < TOL) {
        seg_point(out, &d);
        return true;
    }
    for (int pass = 0; pass < THROUGH_PASSES; ++pass) {
        zgeomline_tag a = a0, b = b0, f{};
        if (!seg_fillet(&a, &b, static_cast<float>(r), &f))
            return false;
        zgeomline_tag ray{};
        seg_set_line(&ray, &d, &p->through);
        zisectwork.seg_a = ray;
        zisectwork.seg_b = f;
        zisectwork.a_unbounded = 1;
        zisectwork.b_unbounded = 1;
        zisectwork.tolerance = TOL;
        isect_compute();
        if (zisectwork.count < 1)
            return false;
        double n1 = point_dist(d.x, d.y, zisectwork.a1.x, zisectwork.a1.y);
        if (zisectwork.count == 2)
            n1 = std::min(n1, double(point_dist(d.x, d.y, zisectwork.a2.x, zisectwork.a2.y)));
        if (n1 < 1e-9)
            return false;
        // Converged: one more fillet with the radius scaled once more gives
        // the result.
        const bool converged = std::fabs(n1 - target) <= TOL;
        r = std::min(r * target / n1, rmax);
        if (converged) {
            zgeomline_tag a2 = a0, b2 = b0, f2{};
            if (!seg_fillet(&a2, &b2, static_cast<float>(r), &f2))
                return false;
            seg_of(p->line1) = a2;
            seg_of(p->line2) = b2;
            *out = f2;
            return true;
        }
    }
    return false;
}

// The line number the new item takes beside the first line; 30001 when none.
// The line of a blend that goes with the command counts as free.
int new_line_number(zitemtree* section, int first_line, bool first_turned, int free_line)
{
    int n = first_turned && first_line > 1 ? first_line - 1 : first_line + 1;
    if (n < 1 || n > 30000 || (n != free_line && section_find_line(section, n) != nullptr))
        n = line_last(section) + 1;
    return n;
}

void line_turn(zitem* it)
{
    lineitem_flip(it);
}

}  // namespace

float nearest_ends(zitem* first, zitem* second, int keep1, int keep2, bool* turned1, bool* turned2)
{
    zgeomline_tag& a = seg_of(first);
    zgeomline_tag& b = seg_of(second);
    *turned1 = false;
    *turned2 = false;
    if (keep1 > 0) {
        *turned1 = keep1 == 2;
        zcoord_tag j = *turned1 ? a.start : a.end;
        if (keep2 > 0)
            *turned2 = keep2 == 1;
        else
            *turned2 = point_dist(j.x, j.y, b.end.x, b.end.y) < point_dist(j.x, j.y, b.start.x, b.start.y);
    } else {
        struct Pair {
            bool t1, t2;
        } pairs[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
        float best = 0.0f;
        for (int i = 0; i < 4; ++i) {
            zcoord_tag p = pairs[i].t1 ? a.start : a.end;
            zcoord_tag q = pairs[i].t2 ? b.end : b.start;
            float dd = point_dist(p.x, p.y, q.x, q.y);
            if (i == 0 || dd < best) {
                best = dd;
                *turned1 = pairs[i].t1;
                *turned2 = pairs[i].t2;
            }
        }
    }
    if (*turned1)
        line_turn(first);
    if (*turned2)
        line_turn(second);
    return point_dist(a.end.x, a.end.y, b.start.x, b.start.y);
}

bool old_blend_find(const zitemref* section, const zitemref* ref1, int line1, const zitemref* ref2,
                    int line2, const zcoord_tag* p, const zcoord_tag* q, int* line_out)
{
    zitemtree* s = section->section;
    if (!s)
        return false;
    for (int n = line_find_from(s, 1); n < LINE_NONE_AFTER; n = line_next(s, n)) {
        zitemtree* node = section_find_line(s, n);
        const zitem* it = node ? node->item : nullptr;
        if (!it || it->kind != TLINE)
            continue;
        if (same_line(section, n, ref1, line1) || same_line(section, n, ref2, line2))
            continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (g.radius >= 0.0f && point_same(&g.start, &g.end))
            continue;
        if ((point_same(&g.start, p) && point_same(&g.end, q)) || (point_same(&g.start, q) && point_same(&g.end, p))) {
            *line_out = n;
            return true;
        }
    }
    return false;
}

void blend_cmd()
{
    int cmd = zstate->command;
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    float f = doc_unit_factor();
    zblendparams p;
    zitem* made = nullptr;
    zitemref target{};
    bool itemref = opt_given(KW_ITEMREF);
    int16_t ref_line = 0;
    bool ref_held = false;
    if (itemref) {
        // The value is made a line number by truncation (value * 100 + 0.1),
        // so 10.505 names line 10.50. A value whose line lies outside
        // 1..30000 (0, a negative one, or one so large that it reads as
        // "no line", 30001) is refused with "UILINV" before it is made one:
        // the new item would otherwise be stored at line 0 or past the last
        // line a section can hold, and the section would take no more items.
        const float b = optval(opt_first_value(KW_ITEMREF)) * 100.0f;
        if (!(b >= 0.9f && b <= 30000.1f)) {
            msgcode_set("UILINV");
            return;
        }
        ref_line = static_cast<int16_t>(std::trunc(b + 0.1f));
        int len = 0;
        const char* path = opt_texts_given(KW_ITEMREF) > 0 ? optstr_ptr(opt_first_text(KW_ITEMREF), &len) : "";
        if (len >= ITEMREF_PATH_CAP) {
            msgcode_set("UITBUF");
            return;
        }
        char text[ITEMREF_PATH_CAP + 32];
        std::snprintf(text, sizeof text, "(%.*s,%5.2f)", len, path, ref_line / 100.0);
        zitem* held = nullptr;
        ref_held = itemref_parse(doc, view, text, &target, &held) > 0;
        item_free(&held);
        msgcode_clear();
    }
    if (cmd == CMD_BETWEEN)
        blend_params_between(&p);
    else
        blend_params_two_lines(cmd, &p);
    int keep1 = 0, keep2 = 0;
    if (msgcode_ok() && opt_given(KW_KEEP)) {
        // Only 2 (first) and 1 (second) turn a line; any other value, one far
        // out of range included, keeps the usual end and is never made an int.
        int v = opt_first_value(KW_KEEP);
        const float k1 = optval(v);
        keep1 = k1 >= 2.0f && k1 < 3.0f ? 2 : 1;
        if (opt_values_given(KW_KEEP) > 1) {
            const float k2 = optval(v + 1);
            keep2 = k2 >= 1.0f && k2 < 2.0f ? 1 : 2;
        }
    }
    zgeomline_tag old1{}, old2{};
    bool turned1 = false, turned2 = false;
    bool old_found = false;
    int old_line = 0;
    zitemref old_ref{};
    bool work = false;
    float r = p.radius;
    if (msgcode_ok()) {
        if (!itemref)
            itemref_copy(&p.ref1, &target);
        old1 = seg_of(p.line1);
        old2 = seg_of(p.line2);
        work = cmd == CMD_REBLEND || cmd == CMD_CHAMFER || r > TOL || p.has_through;
    }
    zgeomline_tag result{};
    if (msgcode_ok() && work) {
        float gap = nearest_ends(p.line1, p.line2, keep1, keep2, &turned1, &turned2);
        zgeomline_tag& a = seg_of(p.line1);
        zgeomline_tag& b = seg_of(p.line2);
        if (gap > TOL)
            msgcode_set("UILBLN");
        if (a.length < TOL || b.length < TOL) {
            if (itemref && gap <= TOL) {
                r = 0.0f;
            } else {
                msgcode_clear();
                msgcode_set("UILSHT");
            }
        }
        zcoord_tag d = a.end;
        bool gap_allowed = cmd == CMD_REBLEND || cmd == CMD_CHAMFER || p.has_through;
        if (gap_allowed && (msgcode_ok() || msgcode_is("UILBLN"))) {
            msgcode_clear();
            zcoord_tag j1 = a.end, j2 = b.start;
            old_found = old_blend_find(&p.ref1, &p.ref1, p.line1->line, &p.ref2, p.line2->line, &j1, &j2, &old_line);
            if (old_found)
                itemref_copy(&p.ref1, &old_ref);
            else if ((old_found = old_blend_find(&p.ref2, &p.ref1, p.line1->line, &p.ref2, p.line2->line, &j1,
                                                 &j2, &old_line)))
                itemref_copy(&p.ref2, &old_ref);
            corner_point(p, old_found, &d);
            if (msgcode_ok()) {
                if (point_same(&a.start, &d)) {
                    line_turn(p.line1);
                    turned1 = !turned1;
                }
                if (point_same(&b.end, &d)) {
                    line_turn(p.line2);
                    turned2 = !turned2;
                }
                seg_move_end(1, &d, &a);
                seg_move_end(2, &d, &b);
            }
        }
        seg_point(&result, &d);
        if (msgcode_ok()) {
            if (cmd == CMD_CHAMFER) {
                chamfer_lines(&p, &result);
            } else if (p.has_through) {
                if (!fillet_through(&p, d, &result)) {
                    seg_of(p.line1) = old1;
                    seg_of(p.line2) = old2;
                    turned1 = turned2 = false;
                    seg_point(&result, &d);
                    msgcode_set("UILCON");
                }
            } else if (r > TOL) {
                fillet_of(&p, d, r, &result);
            }
        }
        if (msgcode_ok()) {
            if (turned1)
                line_turn(p.line1);
            if (turned2)
                line_turn(p.line2);
            item_new(&made, TLINE);
            made->type = p.line1->type;
            made->pointage = p.line1->pointage;
            made->subtype = p.line1->subtype;
            seg_of(made) = result;
            if (cmd != CMD_CHAMFER && turned1)
                seg_reverse(&seg_of(made));
        }
    }
    // Placing the new item: every check before anything changes.
    int new_line = 0;
    bool place = made && (seg_of(made).length > TOL || itemref);
    if (msgcode_ok() && place) {
        if (itemref) {
            if (!target.section) {
                msgcode_set("UILEXT");
            } else {
                new_line = ref_line;
                // A reference to one of the two lines cannot take the new item:
                // the line written back over its entry would drop the item
                // just placed there, and the command would report success.
                if ((!ref_held && section_find_line(target.section, new_line) != nullptr) ||
                    same_line(&target, new_line, &p.ref1, p.line1->line) ||
                    same_line(&target, new_line, &p.ref2, p.line2->line))
                    msgcode_set("UILEXT");
            }
        } else {
            bool same = old_found && old_ref.section == target.section;
            new_line = new_line_number(target.section, p.line1->line, turned1, same ? old_line : 0);
            if (new_line >= LINE_NONE_AFTER)
                msgcode_set("UIBEXT");
        }
    }
    if (!msgcode_ok()) {
        item_free(&p.line1);
        item_free(&p.line2);
        item_free(&made);
        if (doc && doc->flag2)
            msgcode_clear();
        return;
    }
    (void)f;
    // Every check has passed: the blend being replaced goes, then the new item comes.
    if (old_found && !(itemref && same_line(&old_ref, old_line, &target, new_line))) {
        change_note_old_line(doc, &old_ref, old_line);
        section_delete_line(old_ref.section, old_line);
    }
    if (place) {
        if (itemref && ref_held) {
            change_note_old_line(doc, &target, new_line);
            section_delete_line(target.section, new_line);
        }
        made->line = static_cast<int16_t>(new_line);
        zbridgework w{};
        w.kind = p.corners > 0 ? 4 : 0;
        item_bridge_pattern_set(p.corners > 0 ? &w : nullptr, made);
        zitem* display = item_copy(made);
        itemref_add_item(made, &target);
        made = nullptr;
        if (msgcode_ok()) {
            change_note_new_item(doc, &target, display);
            item_display(&target, display);
        }
        item_free(&display);
    } else {
        item_free(&made);
    }
    // Writing both lines back with their bridges laid out for the new lengths,
    // by the joining end of each: the first line's end and the second line's
    // start, or the other ends of lines that were turned. A blend that makes
    // no item (radius 0) lays the bridges out the same way.
    // The second line's reference is used as it stands after the first line
    // is written back, also when both lines were given by reference: a
    // reference holds its section node, and replacing an entry of a section
    // leaves that node in place, so resolving it again would give the same.
    zitem* lines[2] = {p.line1, p.line2};
    const zgeomline_tag* olds[2] = {&old1, &old2};
    const zitemref* refs[2] = {&p.ref1, &p.ref2};
    bool end_moved[2] = {!turned1, turned2};
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        zitem* it = lines[i];
        bridge_layout(end_moved[i] ? 2 : 3, olds[i]->length, it);
        change_note_old_line(doc, refs[i], it->line);
        item_display(refs[i], it);
        itemref_replace_item(it, refs[i]);
        lines[i] = nullptr;
    }
    p.line1 = lines[0];
    p.line2 = lines[1];
    item_free(&p.line1);
    item_free(&p.line2);
    if (msgcode_ok() && place && view && target.section == view->cur.section && new_line == view->cur_line) {
        // No room after the new item: the current line goes to the section's
        // last line, and a shown view is redrawn for the jump.
        view_line_advance();
        if (!msgcode_ok()) {
            msgcode_clear();
            displist_begin();
            view->cur_line = line_last(target.section);
        }
    }
    // Every successful corner (BLEnd, CORner, BETween, CHAMFER and REBLEND)
    // brings the congruent copies of tracked lines up to date now.
    if (msgcode_ok())
        cong_sync(doc);
}
