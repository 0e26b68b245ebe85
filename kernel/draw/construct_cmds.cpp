// Construction commands: construction lines and circles from explicit options,
// from objects to pass through or touch, from picked objects, dividing an
// angle or a distance, touching three lines; cubic beziers; and the readers
// that change a bezier or a construction line by the options.

#include "kernel/draw/construct_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/geom/intersect.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/linearc.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/pick.h"
#include "kernel/geom/construct.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr float TOL = 0.005f;
constexpr int CMD_EXTEND = 110;
constexpr float HALF_DEGREE = 0.008726645f;
constexpr int OPTION_KEYWORDS = 291;

zcoord_tag xy(double x, double y)
{
    return zcoord_tag{static_cast<float>(x), static_cast<float>(y)};
}

int16_t construction_type()
{
    if (opt_given(KW_TYPE))
        return opt_get_signed_int(KW_TYPE, 1.0f);
    zdoc_tag* doc = current_doc_get();
    return doc ? doc->cdef_type : 34;
}

bool any_option_given()
{
    for (int k = 0; k < OPTION_KEYWORDS; ++k)
        if (opt_given(k))
            return true;
    return false;
}

// The positional text for positional reference n (0-based), 0 when none.
int positional_text(int n)
{
    return opt_texts_given(KW_POSITIONAL) > n ? opt_first_text(KW_POSITIONAL) + n : 0;
}

// The segment of the line at value v and text t; a construction line is
// turned into a segment (a 100-long line or a full circle).
void line_geom(int v, int t, zgeomline_tag* seg, bool* construction)
{
    optval_get_line_geom(v, t, seg, construction);
}

void object_from_seg(const zgeomline_tag& seg, zthruobj* obj)
{
    obj->seg = seg;
    obj->kind = seg.radius < 0.0f ? 1 : 2;
    obj->point = seg.radius < 0.0f ? seg.start : seg.centre;
}

zcoord_tag obj_centre(const zthruobj& o) { return o.kind == 2 ? o.seg.centre : (o.kind == 0 ? o.point : o.seg.start); }
float obj_radius(const zthruobj& o) { return o.kind == 2 ? o.seg.radius : 0.0f; }
bool obj_clockwise(const zthruobj& o) { return o.kind == 2 && o.seg.sweep < 0.0f; }

// ---- The explicit form

void construct_line(bool have_dir, const zcoord_tag& dir, bool at, float a, const zcoord_tag& from, zconline* rec)
{
    rec->mode = 0;
    rec->point = from;
    if (have_dir) {
        float d = std::hypot(dir.x, dir.y);
        if (d < TOL) {
            msgcode_set("UILSHT");
            return;
        }
        rec->vector = xy(dir.x / d, dir.y / d);
    } else if (at) {
        rec->vector = xy(std::cos(a), std::sin(a));
    }
}

void construct_circle(bool centre_given, const zcoord_tag& centre, bool have_r, float r, bool at, float a,
                      bool have_to, const zcoord_tag& to, const zcoord_tag& from, zconline* rec)
{
    float rr = have_r ? r : 0.0f;
    rec->mode = rr >= 0.0f ? 1 : 2;
    if (centre_given && have_r) {
        rec->point = centre;
        rec->vector = at ? xy(rr * std::sin(a), -rr * std::cos(a)) : xy(0.0, -rr);
        return;
    }
    if (centre_given) {
        rec->point = centre;
        rec->vector = xy(double(from.x) - centre.x, double(from.y) - centre.y);
        rec->mode = 1;
        return;
    }
    if (have_r && at) {
        rec->point = xy(from.x - rr * std::sin(a), from.y + rr * std::cos(a));
        rec->vector = xy(double(from.x) - rec->point.x, double(from.y) - rec->point.y);
        return;
    }
    double cx = double(to.x) - from.x, cy = double(to.y) - from.y;
    double c = std::hypot(cx, cy);
    double h = c / 2.0;
    double mx = (double(from.x) + to.x) / 2.0, my = (double(from.y) + to.y) / 2.0;
    double nx = c > 0.0 ? -cy / c : 0.0, ny = c > 0.0 ? cx / c : 0.0;
    if (have_r && have_to) {
        double ar = std::fabs(rr);
        // The chord is held against the diameter in single precision, as the
        // radius and the points are held: a chord exactly the tolerance longer
        // than the diameter still gives the circle about its middle.
        const float cf = static_cast<float>(c), df = 2.0f * static_cast<float>(ar);
        if (cf > df + TOL) {
            msgcode_set("UILCON");
            return;
        }
        double s = cf > df - TOL || ar <= h ? 0.0 : std::sqrt(ar * ar - h * h);
        if (rr < 0.0f)
            s = -s;
        rec->point = xy(mx + s * nx, my + s * ny);
        rec->vector = xy(double(from.x) - rec->point.x, double(from.y) - rec->point.y);
        return;
    }
    if (!have_r && have_to && at) {
        double theta = std::remainder(std::atan2(cy, cx) - a, geom_2pi_d);
        if (std::fabs(theta) > 3.1415827) {
            msgcode_set("UILCON");
            return;
        }
        if (std::fabs(theta) < 1e-5) {
            msgcode_set("UILDEF");
            return;
        }
        double k = h * std::cos(theta) / std::sin(theta);
        rec->point = xy(mx + k * nx, my + k * ny);
        rec->vector = xy(double(from.x) - rec->point.x, double(from.y) - rec->point.y);
        rec->mode = theta > 0.0 ? 1 : 2;
        return;
    }
    msgcode_set("UILUND");
}

void conline_offset(zconline* rec)
{
    float f = doc_unit_factor();
    bool second = !opt_given(KW_OFFSET);
    float d = opt_get_length(second ? KW_OFFSET2 : KW_OFFSET, f);
    if (!msgcode_ok())
        return;
    zcoord_tag& v = rec->vector;
    if (rec->mode != 0) {
        float len = std::hypot(v.x, v.y);
        float nl = second ? len - d : len + d;
        if (len <= TOL)
            v = xy(0.0, second ? d : -d);
        else
            v = xy(v.x * nl / len, v.y * nl / len);
        return;
    }
    zcoord_tag n{};
    if (second)
        n = xy(v.y, -v.x);
    else if (v.y < -1e-5f || (std::fabs(v.y) < 1e-5f && v.x > 0.0f))
        n = xy(-v.y, v.x);
    else
        n = xy(v.y, -v.x);
    rec->point = xy(rec->point.x + d * n.x, rec->point.y + d * n.y);
}

void construct_from_options(zconline* rec, bool* from_item)
{
    *from_item = false;
    float f = doc_unit_factor();
    zview_tag* view = current_view_get();
    zcoord_tag from = view ? view->cur_point : zcoord_tag{0, 0};
    bool have_from = opt_given(KW_FROM);
    // The options are read in their order and the first one that fails ends
    // the reading: a bad FROm answers as such, ahead of a conflict that the
    // options after it make.
    if (have_from)
        opt_get_point(KW_FROM, f, &from);
    if (!msgcode_ok())
        return;
    zcoord_tag dir{}, to{};
    bool have_dir = false, have_to = opt_given(KW_TO);
    if (have_to) {
        opt_get_point(KW_TO, f, &to);
        if (!msgcode_ok())
            return;
        dir = xy(double(to.x) - from.x, double(to.y) - from.y);
        have_dir = true;
    }
    if (opt_given(KW_BY)) {
        if (have_to) {
            msgcode_set("UILDEF");
            return;
        }
        zcoord_tag by{};
        opt_get_point(KW_BY, f, &by);
        if (!msgcode_ok())
            return;
        dir = by;
        to = xy(double(from.x) + by.x, double(from.y) + by.y);
        have_to = true;
        have_dir = true;
    }
    bool circle = false, centre_given = opt_given(KW_CENTER);
    zcoord_tag centre{};
    if (centre_given) {
        if (have_dir) {
            msgcode_set("UILDEF");
            return;
        }
        opt_get_point(KW_CENTER, f, &centre);
        if (!msgcode_ok())
            return;
        circle = true;
    }
    bool have_r = opt_given(KW_RADIUS) || opt_given(KW_DIAMETER);
    float r = 0.0f;
    if (have_r) {
        r = opt_given(KW_RADIUS) ? opt_get_length(KW_RADIUS, f) : 0.5f * opt_get_length(KW_DIAMETER, f);
        if (!msgcode_ok())
            return;
        if (centre_given && (have_from || have_dir)) {
            msgcode_set("UILDEF");
            return;
        }
        circle = true;
    }
    bool at = opt_given(KW_AT);
    float a = 0.0f;
    if (at) {
        a = opt_get_angle(KW_AT, 1.0f);
        if (!msgcode_ok())
            return;
        if (have_dir)
            circle = true;
    }
    bool fcn = opt_given(KW_FCN);
    if (fcn) {
        zgeomline_tag g{};
        bool con = false;
        line_geom(opt_first_value(KW_FCN), opt_text_or_none(KW_FCN), &g, &con);
        if (!msgcode_ok())
            return;
        if (g.radius < 0.0f) {
            msgcode_set("UILARC");
            return;
        }
        float phi = g.sweep >= 0.0f ? a - geom_half_pi : a + geom_half_pi;
        from = xy(g.centre.x + g.radius * std::cos(phi), g.centre.y + g.radius * std::sin(phi));
    }
    if (!msgcode_ok())
        return;
    int npos = opt_values_given(KW_POSITIONAL);
    if (npos > 0) {
        int v0 = opt_first_value(KW_POSITIONAL);
        int code = static_cast<int>(std::lround(optval(v0 + npos - 1)));
        if (code < 1) {
            zgeomline_tag g{};
            bool con = false;
            line_geom(v0, positional_text(0), &g, &con);
            if (!msgcode_ok())
                return;
            *from_item = true;
            if (g.radius < 0.0f && g.length < TOL) {
                zdoc_tag* doc = current_doc_get();
                if (!doc || !doc->flag2) {
                    msgcode_set("UIDIVZ");
                    return;
                }
                rec->mode = 0;
                rec->point = g.start;
                rec->vector = xy(1.0, 0.0);
            } else {
                seg_to_conline(&g, rec);
            }
        } else {
            if (have_dir || at || have_from || fcn || centre_given || have_r) {
                msgcode_set("UILDEF");
                return;
            }
            float v = optval_get_length(v0, f);
            rec->mode = 0;
            if (code == 1) {
                rec->point = xy(v, 0.0);
                rec->vector = xy(0.0, 1.0);
            } else {
                rec->point = xy(0.0, v);
                rec->vector = xy(1.0, 0.0);
            }
        }
    } else {
        bool defined = have_dir || at || ((have_from || fcn) && centre_given) || (have_r && (centre_given || have_dir));
        if (!defined) {
            msgcode_set("UILUND");
            return;
        }
        if (circle)
            construct_circle(centre_given, centre, have_r, r, at, a, have_to, to, from, rec);
        else
            construct_line(have_dir, dir, at, a, from, rec);
    }
    if (msgcode_ok() && (opt_given(KW_OFFSET) || opt_given(KW_OFFSET2)))
        conline_offset(rec);
}

// ---- Through-objects

void construct_read_object(int digit, int* v, int* t, zthruobj* obj)
{
    float f = doc_unit_factor();
    *obj = zthruobj{};
    if (digit <= 1) {
        zgeomline_tag g{};
        bool con = false;
        line_geom(*v, *t, &g, &con);
        object_from_seg(g, obj);
        *v += 1;
        *t += *t > 0 ? 1 : 0;
    } else {
        obj->kind = 0;
        obj->point = xy(optval_get_length(*v, f), optval_get_length(*v + 1, f));
        *v += 2;
    }
}

// The through form; the radius and the TO point were read by the handler.
void construct_through(zconline* rec, bool have_r, float r, bool have_to, const zcoord_tag& t)
{
    int selector = 0;
    zthruobj objs[2];
    if (!construct_read_through(&selector, objs))
        return;
    if (!have_r) {
        if (!tangent_line_two_circles(selector, &objs[0], &objs[1], rec))
            msgcode_set("UILCON");
        return;
    }
    if (have_to) {
        if (tangent_circle_through_point(selector, r, t, &objs[0], &objs[1], rec) != 0)
            msgcode_set("UILCON");
        return;
    }
    int res = tangent_circle_radius(selector, &objs[0], &objs[1], r, rec);
    if (res == 1)
        msgcode_set("UILCON");
    else if (res == 2)
        msgcode_set("UILUND");
}

// ---- Picked objects

void construct_pick_object(const zcoord_tag& point, bool marked, zthruobj* obj, char* text, int16_t* pos)
{
    if (*pos < PICK_TEXT_MAX - 1)
        text[(*pos)++] = ' ';
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->displayed || !view) {
        msgcode_set("UIPNOC");
        return;
    }
    float scale = std::sqrt(std::fabs(view->window_xform1.a * view->window_xform1.d -
                                      view->window_xform1.b * view->window_xform1.c));
    if (scale < 1e-6f)
        scale = 1.0f;
    float aperture = PICK_APERTURE_MM / scale;
    static zpickresult pick;
    pickresult_init(&pick);
    // Snap mode 3: a line goes before a construction line on its carrier.
    // Divisions stay off: with them every item within the aperture would come
    // back as a division point, and no picked line or circle would ever serve
    // as an object of the tangent constructions.
    pick_point_in_view(&view->cur, view->filter, point, !marked, false, 3, aperture, &pick);
    if (!msgcode_ok())
        return;
    *obj = zthruobj{};
    if (!pick.item1 && !pick.found) {
        pickresult_free(&pick);
        msgcode_set("WILNON");
        return;
    }
    if (pick.item1 && !pick.found) {
        object_from_seg(pick.seg1, obj);
        pick_ref_text(text, pos, pick.path1, pick.path1_len, pick.item1->line, true);
    } else {
        obj->kind = 0;
        obj->point = pick.point;
        picked_point_text(text, pos, &pick, false);
    }
    pickresult_free(&pick);
}

// The selector from the side of the picked points: the tangent line that
// passes the circles on the picked sides.
bool tangent_line_selector(const zthruobj* o1, const zthruobj* o2, const zcoord_tag& p1, const zcoord_tag& p2,
                           int* selector)
{
    if (o1->kind == 1 || o2->kind == 1)
        return false;
    zcoord_tag c1 = obj_centre(*o1), c2 = obj_centre(*o2);
    double dx = double(c2.x) - c1.x, dy = double(c2.y) - c1.y;
    auto side = [&](const zcoord_tag& p, const zcoord_tag& c) {
        return dx * (double(p.y) - c.y) - dy * (double(p.x) - c.x) > 0.0 ? 1 : -1;
    };
    int side1 = o1->kind == 2 ? side(p1, c1) * (o1->seg.sweep >= 0.0f ? 1 : -1) : 1;
    int s = o1->kind == 2 && side1 > 0 ? -1 : 1;
    if (o2->kind == 2) {
        int side2 = side(p2, c2) * (o2->seg.sweep >= 0.0f ? 1 : -1);
        if (o1->kind == 2) {
            if (side2 != side1)
                s *= 2;
        } else if (side2 > 0) {
            s = -1;
        }
    }
    *selector = s;
    return true;
}

// The point of an object nearest to p.
zcoord_tag object_touch_point(const zthruobj& o, const zcoord_tag& c)
{
    if (o.kind == 0)
        return o.point;
    zcoord_tag foot{};
    float along = 0.0f, offset = 0.0f;
    if (o.kind == 1) {
        seg_project_point(&o.seg, &c, &foot, &along, &offset);
        return foot;
    }
    double dx = double(c.x) - o.seg.centre.x, dy = double(c.y) - o.seg.centre.y;
    double d = std::hypot(dx, dy);
    if (d < 1e-9)
        return o.seg.start;
    return xy(o.seg.centre.x + o.seg.radius * dx / d, o.seg.centre.y + o.seg.radius * dy / d);
}

// The selector of the circle of radius r touching both objects whose touching
// points lie nearest the picked points, tried over all eight selectors: 0
// found, 1 none, 2 infinitely many.
// This replaces the side rules the selector was once derived by (the side of
// each picked point relative to the other object, mapped for clockwise arcs,
// then corrected for arc-arc and line-arc pairs by the centre distance against
// the radii and by the side of the picks relative to the line joining the
// objects, with separate rules for a point and a curve and for two points).
// Those rules leave the corrections open and, for a pair whose circle of
// diameter 2r cannot fit between the objects, pick a circle on the side the
// user did not pick; the search lands on the picked side of each object for
// every pair kind, points included, which is what the picks are for.
int tangent_circle_selector(const zthruobj* o1, const zthruobj* o2, const zcoord_tag& p1, const zcoord_tag& p2,
                            float r, int* selector)
{
    double best = 1e30;
    int found = 1;
    for (int s : {1, -1, 2, -2, 3, -3, 4, -4}) {
        zconline c{};
        int res = tangent_circle_radius(s, o1, o2, r, &c);
        if (res == 2)
            return 2;
        if (res != 0)
            continue;
        zcoord_tag t1 = object_touch_point(*o1, c.point), t2 = object_touch_point(*o2, c.point);
        double score = point_dist(t1.x, t1.y, p1.x, p1.y) + point_dist(t2.x, t2.y, p2.x, p2.y);
        if (score < best) {
            best = score;
            *selector = s;
            found = 0;
        }
    }
    return found;
}

// The picked form; the radius was read by the handler.
void construct_near(zconline* rec, bool have_r, float r)
{
    int n = opt_values_given(KW_NEAR);
    int nobj = n / 2;
    if (nobj < 2) {
        msgcode_set("UIDMIS");
        return;
    }
    float f = doc_unit_factor();
    int v0 = opt_first_value(KW_NEAR);
    int npos = opt_values_given(KW_POSITIONAL);
    int code = npos > 0 ? static_cast<int>(std::lround(optval(opt_first_value(KW_POSITIONAL) + npos - 1))) : 0;
    bool mark1 = code == 3 || code == 5, mark2 = code < 5;
    static char text[PICK_TEXT_MAX];
    int16_t pos = 0;
    zthruobj objs[2];
    zcoord_tag pts[2];
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        pts[i] = xy(optval_get_length(v0 + 2 * i, f), optval_get_length(v0 + 2 * i + 1, f));
        if (msgcode_ok())
            construct_pick_object(pts[i], i == 0 ? mark1 : mark2, &objs[i], text, &pos);
    }
    if (!msgcode_ok())
        return;
    // A third point is read as a plain point after the two picks; three
    // objects are then refused.
    if (nobj > 2) {
        optval_get_length(v0 + 4, f);
        optval_get_length(v0 + 5, f);
        if (msgcode_ok())
            msgcode_set("UICCOD");
        return;
    }
    int selector = 1;
    if (have_r) {
        int res = tangent_circle_selector(&objs[0], &objs[1], pts[0], pts[1], r, &selector);
        if (res == 0)
            res = tangent_circle_radius(selector, &objs[0], &objs[1], r, rec);
        if (res == 1)
            msgcode_set("UILCON");
        else if (res == 2)
            msgcode_set("UILUND");
        if (!msgcode_ok())
            return;
    } else if (!tangent_line_selector(&objs[0], &objs[1], pts[0], pts[1], &selector) ||
               !tangent_line_two_circles(selector, &objs[0], &objs[1], rec)) {
        msgcode_set("UILCON");
        return;
    }
    if (zstate->stmt_name_count == 1) {
        zdoc_tag* doc = current_doc_get();
        char out[PICK_TEXT_MAX + 16];
        int len = std::snprintf(out, sizeof out, "%d%.*s", selector, static_cast<int>(pos), text);
        if (len >= static_cast<int>(sizeof out))
            len = static_cast<int>(sizeof out) - 1;
        vars_declare_listed(doc);
        var_set_string_packed(doc, &zstate->stmt_names[1], true, out, len);
    }
}

// ---- Snap marks

void extend_snap_mark(const zconline* rec, bool from_item)
{
    zsnapmark* mark = snapmark_new();
    if (!mark)
        return;
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    zconline* c = item_as_conline(it);
    c->type = rec->type;
    c->mode = rec->mode;
    c->point = rec->point;
    c->vector = rec->vector;
    mark->marker = it;
    if (from_item) {
        int v0 = opt_first_value(KW_POSITIONAL);
        mark->line = static_cast<int16_t>(optval(v0) * 100.0f + 0.5f);
        int t = positional_text(0);
        if (t > 0) {
            int len = 0;
            const char* p = optstr_ptr(t, &len);
            textblk_new(p, len, &mark->path);
        }
    }
}

// Inserts the list of construction lines as one sub-section named by the
// prefix, or one by one.
void conline_list_insert(const char* prefix, zconline* recs, int count)
{
    if (!opt_given(KW_ITEMREF)) {
        for (int i = 0; i < count && msgcode_ok(); ++i)
            conline_insert(&recs[i]);
        return;
    }
    if (count > LINE_LAST / 100) {
        msgcode_set("UILSPA");
        return;
    }
    zitem* head = nullptr;
    for (int i = 0; i < count; ++i) {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        zconline* c = item_as_conline(it);
        c->type = recs[i].type;
        c->mode = recs[i].mode;
        c->point = recs[i].point;
        c->vector = recs[i].vector;
        // The labelled section keeps the lines as numbered here: 1, 2, ...
        // (a line left at 0 was listed as 0 and opened again as another).
        it->line = static_cast<int16_t>((i + 1) * 100);
        itemlist_append(&head, it);
    }
    line_insert_noted(prefix, head, 0, true);
}

}  // namespace

bool construct_read_through(int* selector, zthruobj* objs)
{
    int n = opt_values_given(KW_THROUGH);
    if (n < 2) {
        msgcode_set("UIDMIS");
        return false;
    }
    int v0 = opt_first_value(KW_THROUGH);
    *selector = static_cast<int>(std::lround(optval(v0)));
    int code = static_cast<int>(std::lround(optval(v0 + n - 1)));
    // An object code has two or three digits, one per object; a longer one
    // names no objects that could be read, so it is refused at once as the
    // three-object form is.
    if (code >= 1000) {
        msgcode_set("UICCOD");
        return false;
    }
    // A two-digit code names two objects; three digits name three, which are
    // read like the others (a reference to nothing answers as such) and then
    // refused.
    const int count = code < 100 ? 2 : 3;
    if (code < 100)
        code *= 10;
    const int digits[3] = {code / 100, code / 10 % 10, code % 10};
    zthruobj third{};
    int v = v0 + 1;
    int t = opt_texts_given(KW_THROUGH) > 0 ? opt_first_text(KW_THROUGH) : 0;
    for (int i = 0; i < count && msgcode_ok(); ++i)
        construct_read_object(digits[i], &v, &t, i < 2 ? &objs[i] : &third);
    if (msgcode_ok() && count == 3)
        msgcode_set("UICCOD");
    return msgcode_ok();
}

void conline_insert(zconline* rec)
{
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    zconline* c = item_as_conline(it);
    c->type = rec->type;
    c->mode = rec->mode;
    c->flags1 = rec->flags1;
    c->flags2 = rec->flags2;
    c->point = rec->point;
    c->vector = rec->vector;
    if (line_insert_item_copy(nullptr, false, it) && msgcode_ok_or_warning()) {
        rec->line = it->line;
        change_note_new_view_line(current_doc_get(), it->line);
    }
}

// A selector names a line by the side on which it leaves the first circle
// and by whether it runs on along the second circle's sense: for two
// counter-clockwise circles 1 and -4 give the outer tangent on the right of
// the line of centres, 4 and -1 the outer one on the left, 2 and -3 the inner
// one leaving the first circle on the right, 3 and -2 the inner one leaving it
// on the left. The line runs in the first circle's sense.
bool tangent_line_two_circles(int selector, const zthruobj* o1, const zthruobj* o2, zconline* out)
{
    if (o1->kind == 1 || o2->kind == 1)
        return false;
    int s = selector;
    bool cw1 = obj_clockwise(*o1), cw2 = obj_clockwise(*o2);
    if (cw1)
        s = s > 0 ? s - 3 : s + 3;
    const int mag = s < 0 ? -s : s;
    if (cw2 && o1->kind == 2 && !cw1 && mag >= 1 && mag <= 4) {
        // A counter-clockwise circle and a clockwise one: the line keeps its
        // side of the first circle and goes round the second the other way,
        // so an outer selector becomes the inner one of that side and back
        // (magnitudes 1 and 2 swap, 3 and 4 swap, the sign stays), as the
        // selector picked from two points does. Negating the selector and
        // moving it 3 further from zero, as for two clockwise circles, gave
        // magnitudes 4 to 7, which all read as outer tangents: every selector
        // but 1 gave the same line and neither inner tangent could be made.
        const int other = mag < 3 ? 3 - mag : 7 - mag;
        s = s < 0 ? -other : other;
    } else if (cw2) {
        s = -s;
        if (o1->kind == 2)
            s = s > 0 ? s + 3 : s - 3;
    }
    float r1 = obj_radius(*o1), r2 = obj_radius(*o2);
    zcoord_tag c1 = obj_centre(*o1), c2 = obj_centre(*o2);
    bool swapped = r2 < r1;
    bool reverse = false;
    if (swapped) {
        // Taken from the smaller circle, the selector is chosen so that the
        // same line comes out as from the first circle: the common-tangent
        // construction reads a selector as a kind (inner for magnitudes 2 and
        // 3, outer otherwise) and a side (its normal's offset is negated for
        // 1, 2, -3 and -4). Seen from the other circle an outer tangent lies on
        // the other side and an inner one on the same side, with its normal
        // reversed. Negating the selector and moving it by 5, as the selector
        // rule of old has it, turns an inner selector into 7 or 8 (an outer
        // line) or into the other inner line (2 into 3), so a pair of circles
        // whose second radius is a hair smaller than the first answered with
        // the other tangent.
        const bool inner = s == 2 || s == 3 || s == -2 || s == -3;
        const bool negated = s == 1 || s == 2 || s == -3 || s == -4;
        const bool want = inner ? negated : !negated;
        s = inner ? (want ? 2 : 3) : (want ? 1 : 4);
        reverse = inner;
    }
    zcoord_tag n{};
    bool ok = swapped ? common_tangent_normal(r2, c2, r1, c1, s, &n) : common_tangent_normal(r1, c1, r2, c2, s, &n);
    if (!ok)
        return false;
    if (reverse)
        n = xy(-n.x, -n.y);
    out->mode = 0;
    out->point = xy(c1.x + r1 * n.x, c1.y + r1 * n.y);
    zcoord_tag d = xy(-n.y, n.x);
    bool back = cw1 || (o1->kind == 0 && cw2);
    if (back)
        d = xy(-d.x, -d.y);
    out->vector = d;
    return true;
}

int tangent_circle_radius(int selector, const zthruobj* o1, const zthruobj* o2, float r, zconline* out)
{
    int mag = selector < 0 ? -selector : selector;
    const zthruobj* objs[2] = {o1, o2};
    zgeomline_tag loci[2];
    for (int i = 0; i < 2; ++i) {
        const zthruobj& o = *objs[i];
        zgeomline_tag& l = loci[i];
        if (o.kind == 0) {
            seg_full_circle(&l, o.point.x, o.point.y, std::fabs(r));
        } else if (o.kind == 1) {
            bool right = i == 0 ? mag > 2 : (mag == 2 || mag == 4);
            float len = o.seg.length > 0.0f ? o.seg.length : 1.0f;
            float ux = (o.seg.end.x - o.seg.start.x) / len, uy = (o.seg.end.y - o.seg.start.y) / len;
            float nx = right ? uy : -uy, ny = right ? -ux : ux;
            zcoord_tag p = xy(o.seg.start.x + r * nx, o.seg.start.y + r * ny);
            zcoord_tag q = xy(o.seg.end.x + r * nx, o.seg.end.y + r * ny);
            seg_set_line(&l, &p, &q);
        } else {
            float rr = r;
            float big = o.seg.radius;
            float lr = 0.0f;
            if (i == 0) {
                lr = (mag - 2.5f) * o.seg.sweep < 0.0f ? big - rr : big + rr;
            } else {
                if (mag == 2 || mag == 4)
                    rr = -rr;
                lr = o.seg.sweep >= 0.0f ? big - rr : big + rr;
            }
            if (lr < TOL)
                lr = 0.0f;
            seg_full_circle(&l, o.seg.centre.x, o.seg.centre.y, lr);
        }
    }
    zisectwork.seg_a = loci[0];
    zisectwork.seg_b = loci[1];
    zisectwork.a_unbounded = 1;
    zisectwork.b_unbounded = 1;
    zisectwork.tolerance = TOL;
    isect_compute();
    if (zisectwork.count < 0)
        return 2;
    if (zisectwork.count == 0)
        return 1;
    zcoord_tag c = zisectwork.a1;
    if (zisectwork.count == 2) {
        // The two centres are mirror images about the line through the
        // centres (or points) of the objects, or, beside a straight line,
        // about that line's normal through the other object's centre or
        // point; the side is taken from there. Taken from a straight line's
        // start instead, the side followed where the segment lies along its
        // carrier, which the construction does not see, and a line placed
        // beyond both centres turned the selector's choice round.
        zcoord_tag base = o1->kind == 1 ? obj_centre(*o2) : obj_centre(*o1);
        zcoord_tag dir{};
        if (o1->kind == 1)
            dir = xy(-(o1->seg.end.y - o1->seg.start.y), o1->seg.end.x - o1->seg.start.x);
        else if (o2->kind == 1)
            dir = xy(-(o2->seg.end.y - o2->seg.start.y), o2->seg.end.x - o2->seg.start.x);
        else
            dir = xy(double(obj_centre(*o2).x) - base.x, double(obj_centre(*o2).y) - base.y);
        zcoord_tag i2 = zisectwork.a2;
        double cross = dir.x * (double(i2.y) - base.y) - dir.y * (double(i2.x) - base.x);
        if ((cross > 0.0) == (selector > 0))
            c = i2;
    }
    out->mode = 1;
    out->point = c;
    out->vector = xy(0.0, -r);
    return 0;
}

namespace {

// A circle through a point touching two objects: centre, radius and the
// touching point on each object (for a point, the point itself).
struct ztouchcircle {
    zcoord_tag centre;
    double radius;
    zcoord_tag touch1;
    zcoord_tag touch2;
};

constexpr int TOUCH_MAX = 4;

double pdist(const zcoord_tag& p, const zcoord_tag& q)
{
    return std::hypot(double(q.x) - p.x, double(q.y) - p.y);
}

// Unit direction and a point of a straight line object.
void line_frame(const zgeomline_tag& seg, double* px, double* py, double* ux, double* uy)
{
    double dx = double(seg.end.x) - seg.start.x, dy = double(seg.end.y) - seg.start.y;
    double len = std::hypot(dx, dy);
    *px = seg.start.x;
    *py = seg.start.y;
    *ux = len > 0.0 ? dx / len : 1.0;
    *uy = len > 0.0 ? dy / len : 0.0;
}

zcoord_tag line_foot(const zgeomline_tag& seg, const zcoord_tag& q)
{
    double px, py, ux, uy;
    line_frame(seg, &px, &py, &ux, &uy);
    double a = (double(q.x) - px) * ux + (double(q.y) - py) * uy;
    return xy(px + a * ux, py + a * uy);
}

// Real roots of qa x^2 + qb x + qc = 0 ((-qb - sq) / 2qa first); a leading factor
// below eps makes it linear. A slightly negative discriminant (rounding) is
// taken as a double root. Returns the count (0..2).
int quadratic_roots(double qa, double qb, double qc, double eps, double roots[2])
{
    int n = 0;
    if (std::fabs(qa) < eps) {
        if (std::fabs(qb) > eps)
            roots[n++] = -qc / qb;
        return n;
    }
    double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0 && disc > -1e-9 * (qb * qb + std::fabs(4.0 * qa * qc)))
        disc = 0.0;
    if (disc >= 0.0) {
        double sq = std::sqrt(disc);
        roots[n++] = (-qb - sq) / (2.0 * qa);
        if (sq > 0.0)
            roots[n++] = (-qb + sq) / (2.0 * qa);
    }
    return n;
}

// The point of the circle (c, rho) where a circle about q of radius r touches it.
zcoord_tag circle_touch_point(const zcoord_tag& c, double rho, const zcoord_tag& q, double r)
{
    double d = pdist(c, q);
    if (rho < TOL || d < 1e-12)
        return c;
    double wx = (double(q.x) - c.x) / d, wy = (double(q.y) - c.y) / d;
    zcoord_tag a = xy(c.x + rho * wx, c.y + rho * wy), b = xy(c.x - rho * wx, c.y - rho * wy);
    return std::fabs(pdist(a, q) - r) <= std::fabs(pdist(b, q) - r) ? a : b;
}

// Circles through t touching the straight line and the circle (c, rho) (a
// point when rho is 0): for each side of the line that holds t and each kind
// of touching (outer, inner), the centres on the parabola of points as far
// from the line as from t. Up to four; returns the count.
int circles_tangent_line_circle_point(const zgeomline_tag& line, const zcoord_tag& c, double rho,
                                      const zcoord_tag& t, ztouchcircle* out)
{
    double px, py, ux, uy;
    line_frame(line, &px, &py, &ux, &uy);
    int count = 0;
    for (int side = 1; side >= -1; side -= 2) {
        // Frame: x along the line, y towards the side.
        double nx = -uy * side, ny = ux * side;
        double tx = (double(t.x) - px) * ux + (double(t.y) - py) * uy;
        double ty = (double(t.x) - px) * nx + (double(t.y) - py) * ny;
        double cx = (double(c.x) - px) * ux + (double(c.y) - py) * uy;
        double cy = (double(c.x) - px) * nx + (double(c.y) - py) * ny;
        if (ty < -TOL)
            continue;
        bool on_line = ty <= TOL;
        for (int k = 1; k >= -1; k -= 2) {
            if (k < 0 && rho < TOL)
                break;
            double g = cy + k * rho;
            double roots[2];
            int nroots = 0;
            if (on_line) {
                // The circle touches the line at t: centre (tx, R).
                if (std::fabs(g) > 1e-9)
                    roots[nroots++] = tx;
            } else {
                double qa = ty - g;
                double qb = -2.0 * ty * cx + 2.0 * g * tx;
                double qc = ty * (cx * cx + cy * cy - rho * rho) - g * (tx * tx + ty * ty);
                nroots = quadratic_roots(qa, qb, qc, 1e-9, roots);
            }
            for (int i = 0; i < nroots && count < TOUCH_MAX; ++i) {
                double a = roots[i];
                double r = on_line ? ((a - cx) * (a - cx) + cy * cy - rho * rho) / (2.0 * g)
                                   : ((a - tx) * (a - tx) + ty * ty) / (2.0 * ty);
                if (!(r > TOL))
                    continue;
                zcoord_tag q = xy(px + a * ux + r * nx, py + a * uy + r * ny);
                double cd = pdist(q, c);
                if (std::fabs(cd - (r + rho)) > TOL && std::fabs(cd - std::fabs(r - rho)) > TOL)
                    continue;
                ztouchcircle& o = out[count++];
                o.centre = q;
                o.radius = r;
                o.touch1 = xy(px + a * ux, py + a * uy);
                o.touch2 = circle_touch_point(c, rho, q, r);
            }
        }
    }
    return count;
}

// Circles through t touching two straight lines: the centre lies where it is
// as far from each line (on t's side) as from t. Up to two (four when t lies
// on a line); returns the count.
int circles_tangent_lines_point(const zgeomline_tag& l1, const zgeomline_tag& l2, const zcoord_tag& t,
                                ztouchcircle* out)
{
    double p1x, p1y, u1x, u1y, p2x, p2y, u2x, u2y;
    line_frame(l1, &p1x, &p1y, &u1x, &u1y);
    line_frame(l2, &p2x, &p2y, &u2x, &u2y);
    int count = 0;
    for (int s1 = 1; s1 >= -1; s1 -= 2) {
        double n1x = -u1y * s1, n1y = u1x * s1;
        if ((double(t.x) - p1x) * n1x + (double(t.y) - p1y) * n1y < -TOL)
            continue;
        for (int s2 = 1; s2 >= -1; s2 -= 2) {
            double n2x = -u2y * s2, n2y = u2x * s2;
            if ((double(t.x) - p2x) * n2x + (double(t.y) - p2y) * n2y < -TOL)
                continue;
            // Centres equally far from both lines: a . Q = beta.
            double ax = n1x - n2x, ay = n1y - n2y;
            double beta = p1x * n1x + p1y * n1y - p2x * n2x - p2y * n2y;
            double aa = ax * ax + ay * ay;
            if (aa < 1e-12)
                continue;
            double bx = ax * beta / aa, by = ay * beta / aa;
            double al = std::sqrt(aa);
            double dx = -ay / al, dy = ax / al;
            double r0 = (bx - p1x) * n1x + (by - p1y) * n1y, r1 = dx * n1x + dy * n1y;
            double ex = bx - t.x, ey = by - t.y;
            double qa = 1.0 - r1 * r1, qb = 2.0 * (ex * dx + ey * dy - r0 * r1), qc = ex * ex + ey * ey - r0 * r0;
            double roots[2];
            int nroots = quadratic_roots(qa, qb, qc, 1e-12, roots);
            for (int i = 0; i < nroots && count < TOUCH_MAX; ++i) {
                double r = r0 + roots[i] * r1;
                if (!(r > TOL))
                    continue;
                zcoord_tag q = xy(bx + roots[i] * dx, by + roots[i] * dy);
                ztouchcircle& o = out[count++];
                o.centre = q;
                o.radius = r;
                o.touch1 = line_foot(l1, q);
                o.touch2 = line_foot(l2, q);
            }
        }
    }
    return count;
}

// A straight line shorter than 0.005 counts as its start point.
zthruobj through_object_normalised(const zthruobj& o)
{
    zthruobj n = o;
    if (o.kind == 1 && pdist(o.seg.start, o.seg.end) < TOL) {
        n.kind = 0;
        n.point = o.seg.start;
    }
    return n;
}

// Of the circles through t touching both objects, the one whose touching
// points lie nearest the targets; false when there is none.
bool tangent_circle_best(const zthruobj& o1, const zthruobj& o2, const zcoord_tag& t, const zcoord_tag& target1,
                         const zcoord_tag& target2, ztouchcircle* best)
{
    ztouchcircle cands[TOUCH_MAX];
    int n = 0;
    if (o1.kind == 1 && o2.kind == 1) {
        n = circles_tangent_lines_point(o1.seg, o2.seg, t, cands);
    } else if (o1.kind == 1 || o2.kind == 1) {
        const zthruobj& line = o1.kind == 1 ? o1 : o2;
        const zthruobj& other = o1.kind == 1 ? o2 : o1;
        n = circles_tangent_line_circle_point(line.seg, obj_centre(other), obj_radius(other), t, cands);
        if (o2.kind == 1)
            for (int i = 0; i < n; ++i)
                std::swap(cands[i].touch1, cands[i].touch2);
    } else {
        double r1 = obj_radius(o1), r2 = obj_radius(o2);
        zcoord_tag c1 = obj_centre(o1), c2 = obj_centre(o2);
        for (int i = 0; i < 4; ++i) {
            zgeomline_tag seg{};
            double s1 = i & 2 ? -r1 : r1, s2 = i & 1 ? -r2 : r2;
            if (!arc_touching_two_circles(&c1, s1, &c2, s2, &t, &seg))
                continue;
            cands[n++] = ztouchcircle{seg.centre, double(seg.radius), seg.start, seg.end};
        }
    }
    double best_score = 1e11;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        double score = pdist(cands[i].touch1, target1) + pdist(cands[i].touch2, target2);
        if (score < best_score) {
            best_score = score;
            *best = cands[i];
            found = true;
        }
    }
    return found;
}

}  // namespace

int tangent_circle_through_point(int selector, float r, const zcoord_tag& t, const zthruobj* o1,
                                 const zthruobj* o2, zconline* out)
{
    zthruobj a = through_object_normalised(*o1), b = through_object_normalised(*o2);
    // Reference points: a point itself, an arc's centre, a straight line's midpoint.
    auto reference = [](const zthruobj& o) {
        return o.kind == 1 ? xy((double(o.seg.start.x) + o.seg.end.x) / 2.0, (double(o.seg.start.y) + o.seg.end.y) / 2.0)
                           : obj_centre(o);
    };
    zcoord_tag ref1 = reference(a), ref2 = reference(b);
    double d = pdist(ref1, ref2);
    if (r < 0.0f)
        d = -d;
    // The circle of radius 2d the selector picks marks where the touching
    // points should lie; without one the reference points serve.
    zcoord_tag target1 = ref1, target2 = ref2;
    zconline aux{};
    if (tangent_circle_radius(selector, &a, &b, static_cast<float>(2.0 * d), &aux) == 0) {
        const zcoord_tag q = aux.point;
        const double ar = std::fabs(2.0 * d);
        zcoord_tag* targets[2] = {&target1, &target2};
        const zthruobj* objs[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            zcoord_tag ref = objs[i]->kind == 1 ? line_foot(objs[i]->seg, q) : *targets[i];
            double len = pdist(q, ref);
            if (len > 1e-12)
                *targets[i] = xy(q.x + (double(ref.x) - q.x) * ar / len, q.y + (double(ref.y) - q.y) * ar / len);
        }
    }
    ztouchcircle best{};
    if (!tangent_circle_best(a, b, t, target1, target2, &best))
        return 1;
    out->mode = 1;
    out->point = best.centre;
    out->vector = xy(double(best.touch1.x) - best.centre.x, double(best.touch1.y) - best.centre.y);
    return 0;
}

void construct_cmd()
{
    bool extend = zstate->command == CMD_EXTEND;
    if (extend && !any_option_given())
        return;
    int16_t type = construction_type();
    if (!msgcode_ok())
        return;
    // The radius and the TO point are read before the form is chosen, so a
    // bad one is reported ahead of anything the objects of the form raise.
    const float f = doc_unit_factor();
    const bool have_r = opt_given(KW_RADIUS), have_to = opt_given(KW_TO);
    float r = 0.0f;
    zcoord_tag to{};
    if (have_r)
        r = opt_get_length(KW_RADIUS, f);
    if (have_to && msgcode_ok())
        opt_get_point(KW_TO, f, &to);
    if (!msgcode_ok())
        return;
    zconline rec{};
    rec.kind = TCONLINE;
    bool from_item = false;
    if (opt_given(KW_THROUGH))
        construct_through(&rec, have_r, r, have_to, to);
    else if (opt_given(KW_NEAR))
        construct_near(&rec, have_r, r);
    else
        construct_from_options(&rec, &from_item);
    if (!msgcode_ok())
        return;
    rec.type = type;
    if (extend) {
        extend_snap_mark(&rec, from_item);
        return;
    }
    conline_insert(&rec);
    zview_tag* view = current_view_get();
    if (msgcode_ok() && opt_given(KW_CP) && view)
        view->cur_point = rec.point;
}

void conangle_cmd()
{
    int n = opt_given(KW_TIMES) ? opt_get_int(KW_TIMES) : 2;
    if (!msgcode_ok())
        return;
    if (n < 2) {
        msgcode_set("UIDINV");
        return;
    }
    int v0 = opt_first_value(KW_POSITIONAL);
    zgeomline_tag s1{}, s2{};
    bool con = false;
    line_geom(v0, positional_text(0), &s1, &con);
    if (msgcode_ok())
        line_geom(v0 + 1, positional_text(1), &s2, &con);
    if (!msgcode_ok())
        return;
    if (s1.radius >= 0.0f || s2.radius >= 0.0f) {
        msgcode_set("UIDLIN");
        return;
    }
    int16_t type = construction_type();
    if (!msgcode_ok())
        return;
    zcoord_tag p{}, p2{};
    int count = segments_intersect(&s1, &s2, &p, &p2);
    zcoord_tag d1 = unit_vector(xy(double(s1.end.x) - s1.start.x, double(s1.end.y) - s1.start.y));
    zcoord_tag d2 = unit_vector(xy(double(s2.end.x) - s2.start.x, double(s2.end.y) - s2.start.y));
    float cross = vec_cross(&d1, &d2);
    bool meeting = std::fabs(cross) > HALF_DEGREE && count > 0;
    // Meeting lines turn from d1 counter-clockwise to d2, reversed when it
    // lies clockwise. Lines taken as parallel are oriented alike by the dot
    // product instead: the sign of their cross product is noise there, and
    // reversing by it turns two lines drawn in opposite senses (the opposite
    // sides of a rectangle) or a pair closing clockwise by a hair into
    // nearly opposite directions, whose blend is a zero or a perpendicular
    // direction instead of the line between them.
    if (meeting ? cross < 0.0f : vec_dot(d1, d2) < 0.0f)
        d2 = xy(-d2.x, -d2.y);
    double alpha = std::acos(std::max(-1.0, std::min(1.0, double(vec_dot(d1, d2)))));
    static zconline recs[30000];
    int k = 0;
    for (int i = 1; i < n && k < 30000; ++i, ++k) {
        zconline& r = recs[k];
        r = zconline{};
        r.type = type;
        r.mode = 0;
        if (meeting) {
            double ang = std::atan2(d1.y, d1.x) + i * alpha / n;
            r.point = p;
            r.vector = xy(std::cos(ang), std::sin(ang));
        } else {
            r.point = xy(s1.start.x + (double(s2.start.x) - s1.start.x) * i / n,
                         s1.start.y + (double(s2.start.y) - s1.start.y) * i / n);
            r.vector = unit_vector(xy(d1.x + (double(d2.x) - d1.x) * i / n, d1.y + (double(d2.y) - d1.y) * i / n));
        }
    }
    conline_list_insert("CONA", recs, k);
}

void condivide_cmd()
{
    int n = opt_given(KW_TIMES) ? opt_get_int(KW_TIMES) : 2;
    if (!msgcode_ok() || n < 2)
        return;
    float f = doc_unit_factor();
    int v0 = opt_first_value(KW_POSITIONAL);
    static zconline recs[30000];
    int k = 0;
    if (opt_texts_given(KW_POSITIONAL) == 0 && opt_values_given(KW_POSITIONAL) >= 4) {
        zcoord_tag a = xy(optval_get_length(v0, f), optval_get_length(v0 + 1, f));
        zcoord_tag b = xy(optval_get_length(v0 + 2, f), optval_get_length(v0 + 3, f));
        if (!msgcode_ok() || point_dist(a.x, a.y, b.x, b.y) < TOL)
            return;
        zcoord_tag u = unit_vector(xy(double(b.x) - a.x, double(b.y) - a.y));
        for (int i = 1; i < n && k < 30000; ++i, ++k) {
            recs[k] = zconline{};
            recs[k].point = xy(a.x + (double(b.x) - a.x) * i / n, a.y + (double(b.y) - a.y) * i / n);
            recs[k].vector = xy(-u.y, u.x);
        }
    } else {
        zitem* item = nullptr;
        optval_get_line_ref(v0, positional_text(0), &item);
        if (!msgcode_ok() || !item)
            return;
        if (item->kind != TLINE) {
            msgcode_set("UILDAT");
            item_free(&item);
            return;
        }
        zgeomline_tag g = item_as_line(item)->seg;
        item_free(&item);
        int count = n;
        if (g.radius >= 0.0f && g.length >= geom_2pi * g.radius - TOL)
            count = n + 1;
        for (int i = 1; i < count && k < 30000; ++i, ++k) {
            zcoord_tag p{}, nr{};
            seg_point_at(&g, static_cast<float>(double(g.length) * i / n), &p);
            seg_normal_at(&g, &p, &nr);
            recs[k] = zconline{};
            recs[k].point = p;
            recs[k].vector = nr;
        }
    }
    // The rule type is read once the points are known, as CONANGle reads it
    // after its lines: a bad TYPe does not hide a bad reference, and two
    // points that coincide end the command quietly whatever the TYPe.
    int16_t type = construction_type();
    if (!msgcode_ok())
        return;
    for (int i = 0; i < k; ++i)
        recs[i].type = type;
    conline_list_insert("COND", recs, k);
}

void contouch_cmd()
{
    if (opt_values_given(KW_POSITIONAL) < 4) {
        msgcode_set("UIDMIS");
        return;
    }
    int v0 = opt_first_value(KW_POSITIONAL);
    int solution = static_cast<int>(std::lround(optval(v0)));
    zgeomline_tag l[3];
    bool con = false;
    for (int i = 0; i < 3 && msgcode_ok(); ++i)
        line_geom(v0 + 1 + i, positional_text(i), &l[i], &con);
    int16_t type = construction_type();
    if (!msgcode_ok())
        return;
    zcoord_tag c{};
    float r = 0.0f;
    if (!circle_touch_3lines(&l[0], &l[1], &l[2], solution, &c, &r)) {
        msgcode_set("UILCON");
        return;
    }
    zconline rec{};
    rec.type = type;
    rec.mode = 1;
    rec.point = c;
    rec.vector = xy(0.0, -r);
    conline_insert(&rec);
}

void bezier_cmd()
{
    if (!opt_given(KW_TO)) {
        msgcode_set("UIDMIS");
        return;
    }
    // With ITEm the insertion point moves behind the given line before any
    // other option is read, so a line that is already taken answers ahead of
    // a bad point; the view's line state is saved and put back on failure.
    // With ITEMREF the new line goes where that reference names (the line
    // insertion resolves it), so no current line is asked for then, as for
    // the dimension commands: refusing the command for want of a current
    // line it does not use would fail a command that can be carried out.
    const bool with_item = opt_given(KW_ITEM);
    int16_t saved_line = 0, saved_step = 0;
    zcoord_tag saved_point{};
    float saved_dir = 0.0f;
    if (with_item)
        view_line_item_begin(&saved_line, &saved_step, &saved_point, &saved_dir);
    else if (!opt_given(KW_ITEMREF))
        current_line_check();
    if (!msgcode_ok()) {
        if (with_item)
            view_line_state_set(saved_line, saved_step, saved_point.x, saved_point.y, saved_dir);
        return;
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* b = item_as_bezier(it);
    b->start = view ? view->cur_point : zcoord_tag{0, 0};
    b->type = doc ? doc->line_type : 1;
    b->pointage = doc ? doc->line_pointage : 2;
    b->subtype = 0;
    float f = doc_unit_factor();
    if (opt_given(KW_FROM))
        opt_get_point(KW_FROM, f, &b->start);
    opt_get_point(KW_TO, f, &b->end);
    b->control1 = b->start;
    b->control2 = b->end;
    bezier_change_from_options(b);
    if (!msgcode_ok()) {
        item_free(&it);
        if (with_item)
            view_line_state_set(saved_line, saved_step, saved_point.x, saved_point.y, saved_dir);
        return;
    }
    if (line_insert_item_copy(nullptr, false, it) && msgcode_ok_or_warning()) {
        if (view) {
            float d = 0.0f, a = 0.0f;
            point_polar_to(&b->control2, &b->end, &d, &a);
            view->cur_point = b->end;
            view->cur_dir = a;
            view->cur_size = d;
        }
        change_note_new_view_line(doc, it->line);
        return;
    }
    if (with_item && !msgcode_ok())
        view_line_state_set(saved_line, saved_step, saved_point.x, saved_point.y, saved_dir);
}

void bezier_change_from_options(zbezier* bez)
{
    float f = doc_unit_factor();
    struct {
        int k;
        zcoord_tag* p;
    } points[] = {{KW_FROM, &bez->start}, {KW_TO, &bez->end}, {KW_CONTROL1, &bez->control1}, {KW_CONTROL2, &bez->control2}};
    for (auto& pt : points) {
        if (opt_given(pt.k)) {
            opt_get_point(pt.k, f, pt.p);
            if (!msgcode_ok())
                return;
        }
    }
    if (opt_given(KW_TYPE)) {
        bez->type = opt_get_signed_int(KW_TYPE, 1.0f);
        if (!msgcode_ok())
            return;
    }
    if (opt_given(KW_SUBTYPE)) {
        bez->subtype = static_cast<uint8_t>(opt_get_signed_int(KW_SUBTYPE, 1.0f) & 0xff);
        if (!msgcode_ok())
            return;
    }
    if (opt_given(KW_POINTAGE))
        bez->pointage = opt_get_pointage();
}

void conline_change_from_options(zconline* con)
{
    float f = doc_unit_factor();
    if (opt_given(KW_TYPE)) {
        con->type = opt_get_signed_int(KW_TYPE, 1.0f);
        if (!msgcode_ok())
            return;
    }
    bool centre = opt_given(KW_CENTER);
    bool radius = opt_given(KW_RADIUS) || opt_given(KW_DIAMETER);
    if (!centre && !radius)
        return;
    if (con->mode != 1) {
        msgcode_set("UILCIR");
        return;
    }
    if (centre) {
        opt_get_point(KW_CENTER, f, &con->point);
        if (!msgcode_ok())
            return;
    }
    if (radius) {
        float r = opt_given(KW_RADIUS) ? opt_get_length(KW_RADIUS, f) : 0.5f * opt_get_length(KW_DIAMETER, f);
        if (!msgcode_ok())
            return;
        float len = std::hypot(con->vector.x, con->vector.y);
        con->vector = len <= TOL ? xy(0.0, -r) : xy(con->vector.x * r / len, con->vector.y * r / len);
    }
}
