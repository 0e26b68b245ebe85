// The drag tool's snap engine: candidates near the pointer from a processed
// scan clipped to the tolerance and from the view's snap marks, the pick with
// its tie rules for construction lines and overlapping lines, and the choice
// of the snap point with its reference expression. Distances are computed in
// double and compared with the design's 0.005.

#include "kernel/draw/snap_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/contour/congruent.h"
#include "kernel/geom/intersect.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/snap_handles.h"
#include "kernel/draw/snap_marks.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float FAR_AWAY = 1e10f;
constexpr float NOT_FOUND = 1e20f;
// Apexes count for sweeps below 0.9 pi in full, as the acquired points give
// them: a rounded figure would leave out an arc of 162 degrees, whose float
// sweep lies just below 0.9 pi.
constexpr double APEX_SWEEP_MAX = 0.9 * geom_pi_d;

double dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

double seg_dist(zcoord_tag p, zcoord_tag a, zcoord_tag b)
{
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double len2 = dx * dx + dy * dy;
    if (len2 <= 0) return dist(p, a);
    double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2;
    if (t <= 0) return dist(p, a);
    if (t >= 1) return dist(p, b);
    return std::fabs((double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx) / std::sqrt(len2);
}

bool arc_full(const zgeomline_tag& s)
{
    return std::fabs(double(s.length) - 2 * geom_pi_d * s.radius) < geom_tol ||
           std::fabs(s.sweep) >= geom_2pi - 1e-6f;
}

double seg_item_dist(const zgeomline_tag& s, zcoord_tag p);

// Distance to a rectangle given by its corners c1 bottom-left, c2 top-left,
// c3 bottom-right (c4 follows): the root of the squared excesses of the
// offsets along and across it over its half width and half height; 0 inside.
double box_dist(zcoord_tag c1, zcoord_tag c2, zcoord_tag c3, zcoord_tag p)
{
    double ux = double(c3.x) - c1.x, uy = double(c3.y) - c1.y;
    double vx = double(c2.x) - c1.x, vy = double(c2.y) - c1.y;
    double w = std::hypot(ux, uy), h = std::hypot(vx, vy);
    double cx = c1.x + (ux + vx) / 2, cy = c1.y + (uy + vy) / 2;
    double dx = double(p.x) - cx, dy = double(p.y) - cy;
    double along = w > 0 ? (dx * ux + dy * uy) / w : 0;
    double across = h > 0 ? (dx * vx + dy * vy) / h : 0;
    // A box without width or height still has a direction across it.
    if (w <= 0 && h > 0) along = std::fabs(dx * vy - dy * vx) / h;
    if (h <= 0 && w > 0) across = std::fabs(dx * uy - dy * ux) / w;
    if (w <= 0 && h <= 0) return std::hypot(dx, dy);
    double ea = std::max(0.0, std::fabs(along) - w / 2), ec = std::max(0.0, std::fabs(across) - h / 2);
    return std::sqrt(ea * ea + ec * ec);
}

}  // namespace

float image_distance(const zitem* image, zcoord_tag p)
{
    const zimageitem* im = item_as_image(image);
    if (im->corners_set) return float(box_dist(im->corners[0], im->corners[2], im->corners[1], p));
    // Without corners the picture spans its pixels at its resolution, placed
    // as its extent is.
    const float w = im->dpi.x != 0.0f ? 25.4f / im->dpi.x * im->pixels.x : 0.0f;
    const float h = im->dpi.y != 0.0f ? 25.4f / im->dpi.y * im->pixels.y : 0.0f;
    zcoord_tag c1{}, c2{}, c3{};
    xform_apply_point(0, -h, &im->placement, &c1);
    xform_apply_point(0, 0, &im->placement, &c2);
    xform_apply_point(w, -h, &im->placement, &c3);
    return float(box_dist(c1, c2, c3, p));
}

float filewin_distance(const zitem* window, zcoord_tag p)
{
    zcoord_tag c1{}, c2{}, c3{}, c4{};
    item_corners(window, &c1, &c2, &c3, &c4);
    // box_corners gives the top-left corner first.
    return float(box_dist(c2, c1, c4, p));
}

// ---- References

void snap_ref_path(const zitemref* ref, std::string* out)
{
    static char path[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(ref, path, &len, ITEMREF_PATH_MAX);
    if (len >= ITEMREF_PATH_MAX - 1) {
        // A path cut at the room it has would name another section.
        out->clear();
        msgcode_set("UITBUF");
        return;
    }
    out->assign(path, size_t(len));
}

// ---- Shared arc geometry (snap_marks.cpp uses the same)

double snap_arc_param(const zgeomline_tag& s, zcoord_tag p)
{
    double a0 = std::atan2(double(s.start.y) - s.centre.y, double(s.start.x) - s.centre.x);
    double ap = std::atan2(double(p.y) - s.centre.y, double(p.x) - s.centre.x);
    double t = (ap - a0) * (s.sweep < 0 ? -1 : 1);
    while (t < 0) t += geom_2pi_d;
    while (t >= geom_2pi_d) t -= geom_2pi_d;
    return t;
}

zcoord_tag snap_arc_point(const zgeomline_tag& s, double t)
{
    double a0 = std::atan2(double(s.start.y) - s.centre.y, double(s.start.x) - s.centre.x);
    double a = a0 + (s.sweep < 0 ? -t : t);
    return {float(s.centre.x + s.radius * std::cos(a)), float(s.centre.y + s.radius * std::sin(a))};
}

zcoord_tag snap_arc_apex(const zgeomline_tag& s)
{
    double half = std::fabs(double(s.sweep)) / 2;
    zcoord_tag m = snap_arc_point(s, half);
    double k = 1.0 / std::cos(half);
    return {float(s.centre.x + (double(m.x) - s.centre.x) * k), float(s.centre.y + (double(m.y) - s.centre.y) * k)};
}

zcoord_tag snap_quadrant_point(const zgeomline_tag& s, int q)
{
    static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    return {s.centre.x + dx[q] * s.radius, s.centre.y + dy[q] * s.radius};
}

// A quadrant point of an arc counts when it lies on the arc, and on an arc
// that is not a full circle more than tol along it from both ends and from
// its middle.
bool snap_quadrant_on_arc(const zgeomline_tag& s, int q, float tol)
{
    if (arc_full(s)) return true;
    zcoord_tag p = snap_quadrant_point(s, q);
    double t = snap_arc_param(s, p), sw = std::fabs(double(s.sweep));
    if (t > sw) return false;
    double along = t * s.radius, len = sw * s.radius;
    return along > tol && len - along > tol && std::fabs(along - len / 2) > tol;
}

namespace {

double seg_item_dist(const zgeomline_tag& s, zcoord_tag p)
{
    if (s.radius < 0) return seg_dist(p, s.start, s.end);
    double rd = std::fabs(dist(p, s.centre) - s.radius);
    if (arc_full(s)) return rd;
    if (snap_arc_param(s, p) <= std::fabs(double(s.sweep))) return rd;
    return std::min(dist(p, s.start), dist(p, s.end));
}

}  // namespace

float snap_item_distance(const zitem* item, zcoord_tag p)
{
    if (!item) return FAR_AWAY;
    switch (item->kind) {
    case TLINE:
        return float(seg_item_dist(item_as_line(item)->seg, p));
    case TARROW: {
        // Through its shaft: a chord, or an arc of the arrow's sweep.
        const zarrowitem* a = item_as_arrow(item);
        zgeomline_tag s{};
        if (a->sweep == 0.0f)
            seg_set_line(&s, &a->start, &a->end);
        else
            arc_from_chord(&s, &a->start, &a->end, a->sweep);
        return float(seg_item_dist(s, p));
    }
    case TPLOTTEXT:
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
    case TMASK: {
        zcoord_tag c1{}, c2{}, c3{}, c4{};
        item_corners(item, &c1, &c2, &c3, &c4);
        return float(box_dist(c1, c2, c3, p));
    }
    case TIMAGE:
        return image_distance(item, p);
    case TFILEWIN:
        return filewin_distance(item, p);
    case TCONLINE: {
        const zconline* c = item_as_conline(item);
        if (c->mode != 0) return float(std::fabs(dist(p, c->point) - std::hypot(double(c->vector.x), double(c->vector.y))));
        double len = std::hypot(double(c->vector.x), double(c->vector.y));
        if (len <= 0) return float(dist(p, c->point));
        return float(std::fabs((double(p.x) - c->point.x) * c->vector.y - (double(p.y) - c->point.y) * c->vector.x) / len);
    }
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        auto at = [b](double t) {
            double u = 1 - t;
            double x = u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x + t * t * t * b->end.x;
            double y = u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y + t * t * t * b->end.y;
            return zcoord_tag{float(x), float(y)};
        };
        constexpr int N = 64;
        double best = 1e30, bt = 0;
        for (int i = 0; i <= N; ++i) {
            double d = dist(p, at(double(i) / N));
            if (d < best) best = d, bt = double(i) / N;
        }
        // Narrow the parameter until the step moves the point less than 0.02.
        double step = 1.0 / N;
        for (int round = 0; round < 40 && step > 1e-7; ++round) {
            double lo = std::max(0.0, bt - step), hi = std::min(1.0, bt + step);
            double dl = dist(p, at(lo)), dh = dist(p, at(hi));
            if (dl < best) best = dl, bt = lo;
            else if (dh < best) best = dh, bt = hi;
            else step /= 2;
            if (dist(at(lo), at(hi)) < 0.02) break;
        }
        return float(best);
    }
    default:
        return FAR_AWAY;
    }
}

void snapresult_init(zsnapresult* out)
{
    out->hit_item = nullptr;
    out->hit = 0;
    out->hit_ref[0] = '\0';
    out->ref = zitemref{};
    out->point = {0, 0};
    out->snapped = 0;
    out->expr[0] = '\0';
    out->kind = SNAPK_NONE;
    out->from_temp_mark = 0;
}

void snapresult_clear(zsnapresult* out)
{
    item_free(&out->hit_item);
    snapresult_init(out);
}

bool snap_cand_conlike(const zsnapcand& c, uint32_t options)
{
    if (!c.item) return false;
    if (c.item->kind == TCONLINE) return true;
    return !(options & SNAPOPT_NO_CONLIKE) && c.item->kind == TLINE && c.item->subtype == 1;
}

// ---- Candidates

void snap_candidates_free(zsnapcands* cands)
{
    for (zsnapcand& c : *cands) item_free(&c.item);
    cands->clear();
}

zscandata* snap_scan_open(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                          uint32_t options, zseldata* copy, bool outlines)
{
    zseldata& f = *copy;
    f = zseldata{};
    filter_init(&f);
    if (filter) filter_copy(filter, &f);
    if (outlines) filter_limit_overlays(&f);
    if (options & SNAPOPT_EXCLUDE_104) filter_exclude_104(&f);
    if (options & SNAPOPT_NARROW) f.depth_limit = 2;
    zscandata* scan = nullptr;
    proc_scan_setup(doc_ref, &f, nullptr, 1, placement, nullptr, 2, &scan);
    return scan;
}

void snap_scan_close(zscandata** scan, zitem** item, zseldata* copy)
{
    if (item && *item) item_free(item);
    if (*scan) scan_end(scan);
    filter_reset(copy);
    msgcode_clear();
}

namespace {

// A candidate for the item the scan stands at (the item is taken over).
zsnapcand scan_candidate(zscandata* scan, zitem* it, float d, uint32_t options)
{
    zsnapcand c{};
    c.item = it;
    c.dist = d;
    c.line = it->line;
    if (it->kind == TLINE && !(options & SNAPOPT_NO_CONLIKE)) it->subtype = 0;
    itemref_copy(&scan->pos, &c.ref);
    zitemtree* sect = nullptr;
    scan_section(scan, &sect);
    if (sect) c.ref.section = sect;
    snap_ref_path(&c.ref, &c.path);
    return c;
}

bool is_arc(const zitem* it)
{
    return it && it->kind == TLINE && item_as_line(it)->seg.radius >= 0;
}

}  // namespace

void snap_candidates_collect(const zitemref* doc_ref, const zseldata* filter,
                             const ztransform_tag& placement, zcoord_tag point, float tol, uint32_t options,
                             bool arc_centres, bool unlimited_filter, zsnapcands* out)
{
    zseldata copy{};
    zscandata* scan = snap_scan_open(doc_ref, filter, placement, options, &copy, !unlimited_filter);
    zitem* it = nullptr;
    if (scan) {
        scan_clip_point(point, tol, scan);
        while (scan && proc_scan_next(&scan, &it)) {
            if (!it) continue;
            float d = (it->kind == TLINE && it->type == 99) ? NOT_FOUND : snap_item_distance(it, point);
            if (d >= tol) {
                item_free(&it);
                continue;
            }
            out->push_back(scan_candidate(scan, it, d, options));
            it = nullptr;
        }
    }
    snap_scan_close(&scan, &it, &copy);
    if (arc_centres) snap_arc_centres_collect(doc_ref, filter, placement, point, tol, options, unlimited_filter, out);
    snapmarks_as_candidates(point, tol, options, out);
    std::stable_sort(out->begin(), out->end(),
                     [](const zsnapcand& a, const zsnapcand& b) { return a.dist < b.dist; });
}

void snap_arc_centres_collect(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                              zcoord_tag point, float tol, uint32_t options, bool unlimited_filter,
                              zsnapcands* out)
{
    // An arc's centre may lie far from the arc: no clip box holds it, so the
    // whole document is scanned.
    zseldata copy{};
    zscandata* scan = snap_scan_open(doc_ref, filter, placement, options, &copy, !unlimited_filter);
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it) continue;
        // A centre counts within the tolerance, the tolerance included.
        if (!is_arc(it) || it->type == 99 || dist(point, item_as_line(it)->seg.centre) > tol) {
            item_free(&it);
            continue;
        }
        zitemtree* sect = nullptr;
        scan_section(scan, &sect);
        const zgeomline_tag& g = item_as_line(it)->seg;
        bool known = false;
        for (const zsnapcand& c : *out)
            if (!c.mark && is_arc(c.item) && c.line == it->line && c.ref.section == sect &&
                item_as_line(c.item)->seg.centre.x == g.centre.x && item_as_line(c.item)->seg.centre.y == g.centre.y &&
                item_as_line(c.item)->seg.radius == g.radius) {
                known = true;
                break;
            }
        if (known) {
            item_free(&it);
            continue;
        }
        out->push_back(scan_candidate(scan, it, snap_item_distance(it, point), options));
        it = nullptr;
    }
    snap_scan_close(&scan, &it, &copy);
}

// ---- Texts

namespace {

int16_t class_of(const zitemtree* node)
{
    return node && node->header ? node->header->sclass : int16_t(-1);
}

bool entry_class(int16_t k)
{
    return (k >= 700 && k <= 799) || (k >= 900 && k <= 1999);
}

// The section holds a sub-section of the class directly.
bool holds_class(const zitemtree* section, int16_t k)
{
    if (!section) return false;
    for (int16_t line = line_find_from(section, LINE_FIRST); line > 0 && line < LINE_NONE_AFTER;
         line = line_next(section, line)) {
        const zitemtree* e = section_find_line(const_cast<zitemtree*>(section), line);
        if (e && e->header && e->header->sclass == k) return true;
    }
    return false;
}

// The named sections enclosing a reference's section, from the inside out,
// each with the reference of the section holding it (placing nodes of
// placed designs included). f returns false to stop.
template <class F>
void enclosing_entries(const zitemref& ref, F f)
{
    zitemref holder = ref;
    const zitemtree* node = ref.section;
    for (int guard = 0; node && guard < 1000; ++guard) {
        zitemtree* parent = node->header ? node->header->parent : nullptr;
        if (!parent) {
            // The root of a placed design: go on from its placing node.
            if (holder.placed_count <= 0) return;
            node = holder.placed[size_t(--holder.placed_count)];
            parent = node && node->header ? node->header->parent : nullptr;
            if (!parent) return;
        }
        holder.section = parent;
        if (!f(node, holder)) return;
        node = parent;
    }
}

// The outermost enclosing section of an entry class (700 to 799, 900 to
// 1999) with its holder; false when there is none.
bool outermost_entry(const zitemref& ref, const zitemtree** node, zitemref* holder)
{
    bool found = false;
    enclosing_entries(ref, [&](const zitemtree* n, const zitemref& h) {
        if (entry_class(class_of(n))) {
            *node = n;
            *holder = h;
            found = true;
        }
        return true;
    });
    return found;
}

// Lines and beziers of a picture frame: a section of class 991 inside one of 992.
bool in_picture_frame(const zsnapcand& c)
{
    const zitemtree* s = c.ref.section;
    if (!s || class_of(s) != 991 || !s->header) return false;
    return class_of(s->header->parent) == 992;
}

// The placing node through which a reference reaches its section, when it
// lies directly in the section ":L1" of the document's root.
const zitemtree* layout_placement(const zitemref& ref)
{
    if (ref.placed_count < 1) return nullptr;
    const zitemtree* p = ref.placed[0];
    const zitemtree* l1 = p && p->header ? p->header->parent : nullptr;
    const zitemtree* root = l1 && l1->header ? l1->header->parent : nullptr;
    if (!root || (root->header && root->header->parent)) return nullptr;
    const char* n = l1->header->name;
    if (n[0] != 'L' || n[1] != '1') return nullptr;
    for (int i = 2; i < SECTION_NAME_LEN; ++i)
        if (n[i] != ' ' && n[i] != '\0') return nullptr;
    return p;
}

bool put(char* text, size_t* pos, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool put(char* text, size_t* pos, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text + *pos, SNAP_TEXT_MAX - *pos, fmt, ap);
    va_end(ap);
    if (n < 0 || *pos + size_t(n) >= size_t(SNAP_TEXT_MAX)) {
        text[*pos] = '\0';
        msgcode_set("UITBUF");
        return false;
    }
    *pos += size_t(n);
    return true;
}

}  // namespace

bool snap_candidate_text(const zsnapcand& c, char* text)
{
    size_t pos = 0;
    text[0] = '\0';
    if (c.mark && c.mark->text) {
        int16_t len = 0;
        if (textblk_length(c.mark->text) >= SNAP_TEXT_MAX) {
            msgcode_set("UITBUF");
            return false;
        }
        textblk_get_max(c.mark->text, text, SNAP_TEXT_MAX - 1, &len);
        text[len] = '\0';
        return true;
    }
    if (c.path.empty()) {
        msgcode_set("UITBUF");
        return false;
    }
    // A picture framed by a section of class 991 beside it is named by the
    // line before the frame's, and so is that frame's own entry (a section
    // item of class 991).
    int line = c.line;
    const bool framed = c.item && (c.item->kind == TIMAGE ||
                                   (c.item->kind == TSECTION && item_as_section(c.item)->sclass == 991));
    if (framed && holds_class(c.ref.section, 991)) line -= 100;
    return put(text, &pos, "(%s,%g)", c.path.c_str(), double(line) / 100.0);
}

bool snap_expression(zcoord_tag point, const zsnapcand* c1, const zsnapcand* c2, int kind, char* text,
                     uint32_t options)
{
    size_t pos = 0;
    text[0] = '\0';
    static char r1[SNAP_TEXT_MAX], r2[SNAP_TEXT_MAX];
    r1[0] = r2[0] = '\0';
    if (kind == SNAPK_COORD) {
        const zdoc_tag* doc = current_doc_get();
        float unit = doc && doc->unit > 0 ? doc->unit : 1.0f;
        if (unit == 1.0f) return put(text, &pos, "COORD(%.4f*#M,%.4f*#M)", double(point.x), double(point.y));
        return put(text, &pos, "COORD(%.5f*#I,%.5f*#I)", double(point.x) / unit, double(point.y) / unit);
    }
    if (!c1 || !snap_candidate_text(*c1, r1)) return false;
    switch (kind) {
    case SNAPK_START: return put(text, &pos, "START%s", r1);
    case SNAPK_END: return put(text, &pos, "END%s", r1);
    case SNAPK_MID: return put(text, &pos, "MIDPT%s", r1);
    case SNAPK_INTER:
    case SNAPK_INTER_LEFT:
    case SNAPK_INTER_RIGHT: {
        if (!c2 || !snap_candidate_text(*c2, r2)) return false;
        bool k1 = snap_cand_conlike(*c1, options), k2 = snap_cand_conlike(*c2, options);
        const char* side = kind == SNAPK_INTER ? "" : kind == SNAPK_INTER_LEFT ? ",LEFT" : ",RIGHT";
        if (!k1 && !k2) return put(text, &pos, "INTER(%s,%s%s)", r1, r2, side);
        bool x1 = !std::strncmp(r1, "CONX(", 5), y1 = !std::strncmp(r1, "CONY(", 5);
        bool x2 = !std::strncmp(r2, "CONX(", 5), y2 = !std::strncmp(r2, "CONY(", 5);
        if ((x1 && y2) || (y1 && x2)) {
            const char* vert = x1 ? r1 : r2;
            const char* horz = x1 ? r2 : r1;
            return put(text, &pos, "(XORD%s,YORD%s)", vert + 4, horz + 4);
        }
        return put(text, &pos, "CINTER(%s%s,%s%s%s)", k1 ? "" : "CON", r1, k2 ? "" : "CON", r2, side);
    }
    case SNAPK_DIV: {
        float frac = 0;
        if (c1->item && c1->item->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(c1->item)->seg;
            zcoord_tag foot;
            float along = 0, off = 0;
            seg_project_point(&s, &point, &foot, &along, &off);
            if (s.length > geom_tol) frac = along / s.length;
        }
        return put(text, &pos, "DIV(%s, %0.2f)", r1, double(frac));
    }
    case SNAPK_POS: return put(text, &pos, "POS%s", r1);
    case SNAPK_QUAD_RIGHT: return put(text, &pos, "RADIAL(%s,RIGHT)", r1);
    case SNAPK_QUAD_TOP: return put(text, &pos, "RADIAL(%s,TOP)", r1);
    case SNAPK_QUAD_LEFT: return put(text, &pos, "RADIAL(%s,LEFT)", r1);
    case SNAPK_QUAD_BOTTOM: return put(text, &pos, "RADIAL(%s,BOTTOM)", r1);
    case SNAPK_CENTRE: return put(text, &pos, "CENTER%s", r1);
    case SNAPK_APEX: return put(text, &pos, "CORNER%s", r1);
    case SNAPK_CONTROL1: return put(text, &pos, "CONTROL1%s", r1);
    case SNAPK_CONTROL2: return put(text, &pos, "CONTROL2%s", r1);
    default:
        if (kind >= SNAPK_HANDLE1 && kind <= SNAPK_HANDLE1 + 8)
            return put(text, &pos, "HANDLEPT(%s,%d)", r1, kind - 17);
        return true;
    }
}

// ---- Pick

namespace {

bool accepted(const zitem* it, uint32_t options)
{
    if (!it) return false;
    switch (it->kind) {
    case TLINE: return (options & (item_as_line(it)->seg.radius < 0 ? SNAPOPT_LINES : SNAPOPT_ARCS)) != 0;
    case TCONLINE: return (options & (it->mode == 0 ? SNAPOPT_CON_LINES : SNAPOPT_CON_CIRCLES)) != 0;
    case TBEZIER: return (options & SNAPOPT_BEZIERS) != 0;
    case TPLOTTEXT: return (options & SNAPOPT_TEXTS) != 0;
    case TARROW: return (options & SNAPOPT_ARROWS) != 0;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: return (options & SNAPOPT_DIMENSIONS) != 0;
    case TIMAGE: return (options & SNAPOPT_IMAGES) != 0;
    case TFILEWIN: return (options & SNAPOPT_FILE_WINDOWS) != 0;
    default: return false;
    }
}

// Accepted by the options with the section rules: under SNAPOPT_LAYOUT_LINES
// only straight lines reached through a placement in ":L1"; option 0x2 takes
// any item but texts and pictures inside an entry-class section; option 0x10
// the lines and beziers of a picture frame.
bool cand_accepted(const zsnapcand& c, uint32_t options)
{
    const zitem* it = c.item;
    if (!it) return false;
    if (options & SNAPOPT_LAYOUT_LINES)
        return it->kind == TLINE && item_as_line(it)->seg.radius < 0 && layout_placement(c.ref);
    if (accepted(it, options)) return true;
    if ((options & SNAPOPT_SECTION_ENTRY) && it->kind != TPLOTTEXT && it->kind != TIMAGE) {
        const zitemtree* n = nullptr;
        zitemref h{};
        if (outermost_entry(c.ref, &n, &h)) return true;
    }
    return (options & SNAPOPT_IMAGES) && (it->kind == TLINE || it->kind == TBEZIER) && in_picture_frame(c);
}

float item_length(const zitem* it)
{
    return it && it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
}

}  // namespace

int snap_pick_item(const zsnapcands& cands, float tol, uint32_t options)
{
    int taken = -1;
    for (size_t i = 0; i < cands.size(); ++i) {
        const zsnapcand& c = cands[i];
        if (c.mark || !cand_accepted(c, options)) continue;
        if (taken < 0) {
            taken = int(i);
            continue;
        }
        if (snap_cand_conlike(c, options)) continue;
        const zsnapcand& t = cands[size_t(taken)];
        float gap = c.dist - t.dist;
        // A construction-like pick gives way to a line less than a tenth of
        // the tolerance farther; failing that (a farther line, or a pick that
        // is no construction line) two lines less than 0.005 apart are one
        // overlap, of which the shorter is picked.
        if (snap_cand_conlike(t, options) && gap < 0.1f * tol) {
            taken = int(i);
        } else if (t.item->kind == TLINE && c.item->kind == TLINE && gap < geom_tol) {
            if (item_length(c.item) <= item_length(t.item)) taken = int(i);
        }
        break;
    }
    return taken;
}

// ---- Snap point

namespace {

struct zbest {
    double d = NOT_FOUND;
    zcoord_tag p{};
    int kind = SNAPK_NONE;
    const zsnapcand* c1 = nullptr;
    const zsnapcand* c2 = nullptr;
    int conlike = 0;
    bool temp = false;
    const zrefitem* arc = nullptr;   // an acquired arc (arc points)
    const zviewhandle* handle = nullptr;   // an entry of the view's handle list
};

void offer(zbest* b, zcoord_tag point, zcoord_tag p, int kind, const zsnapcand* c)
{
    double d = dist(point, p);
    if (d < b->d) {
        b->d = d;
        b->p = p;
        b->kind = kind;
        b->c1 = c;
        b->arc = nullptr;
        b->handle = nullptr;
    }
}

bool seg_of(const zsnapcand& c, zgeomline_tag* s)
{
    if (!c.item) return false;
    if (c.item->kind == TLINE) {
        *s = item_as_line(c.item)->seg;
        return true;
    }
    if (c.item->kind == TCONLINE) {
        seg_from_conline(item_as_conline(c.item), s);
        return true;
    }
    return false;
}

}  // namespace

void snap_choose_point(const zsnapcands& cands, zcoord_tag point, float tol, uint32_t options,
                       uint32_t options2, zsnapresult* out)
{
    const zdoc_tag* doc = current_doc_get();
    const bool doc3d = doc && doc->kind == 2;
    // 1. End and mid points.
    zbest h;
    if ((options & SNAPOPT_ENDS) && (options2 & SNAPOPT2_ENDS)) {
        for (const zsnapcand& c : cands) {
            if (c.mark || !c.item) continue;
            if (c.item->kind == TLINE) {
                const zgeomline_tag& s = item_as_line(c.item)->seg;
                offer(&h, point, s.start, SNAPK_START, &c);
                offer(&h, point, s.end, SNAPK_END, &c);
                if ((options2 & SNAPOPT2_MIDPOINTS) && !doc3d) {
                    zcoord_tag m{};
                    seg_point_at(&s, s.length / 2, &m);
                    offer(&h, point, m, SNAPK_MID, &c);
                }
            } else if (c.item->kind == TBEZIER) {
                offer(&h, point, item_as_bezier(c.item)->start, SNAPK_START, &c);
                offer(&h, point, item_as_bezier(c.item)->end, SNAPK_END, &c);
            }
        }
    }
    // 2. Crossings of every pair.
    zbest c;
    if ((options2 & SNAPOPT2_CROSSINGS) && (options & SNAPOPT_ARC_POINTS)) {
        for (size_t i = 0; i < cands.size(); ++i) {
            zgeomline_tag s1{};
            if (!seg_of(cands[i], &s1)) continue;
            bool k1 = snap_cand_conlike(cands[i], options);
            for (size_t j = i + 1; j < cands.size(); ++j) {
                zgeomline_tag s2{};
                if (!seg_of(cands[j], &s2)) continue;
                bool k2 = snap_cand_conlike(cands[j], options);
                zisectwork.seg_a = s1;
                zisectwork.seg_b = s2;
                zisectwork.a_unbounded = k1;
                zisectwork.b_unbounded = k2;
                zisectwork.tolerance = geom_tol;
                int n = isect_compute_bounded();
                if (n <= 0) continue;
                zcoord_tag pts[2] = {zisectwork.a1, zisectwork.a2};
                bool straight = s1.radius < 0 && s2.radius < 0;
                int conlike = int(k1) + int(k2);
                for (int k = 0; k < n && k < 2; ++k) {
                    zcoord_tag p = pts[k];
                    const zsnapmark* m1 = cands[i].mark;
                    const zsnapmark* m2 = cands[j].mark;
                    if ((m1 && m1->geom.radius < 0 && dist(p, m1->geom.start) < geom_tol) ||
                        (m2 && m2->geom.radius < 0 && dist(p, m2->geom.start) < geom_tol))
                        continue;
                    double d = dist(point, p);
                    // Crossings within the point tolerance of the best are one
                    // place: among them the pair with fewer construction-like
                    // members wins, whichever is nearer, and only on an equal
                    // count does the nearer one; a nearer crossing with more
                    // such members does not displace a design crossing there.
                    bool take = d < c.d - geom_tol || (d <= c.d + geom_tol && (conlike < c.conlike || (d < c.d && conlike == c.conlike)));
                    if (!take) continue;
                    c.d = d;
                    c.p = p;
                    c.c1 = &cands[i];
                    c.c2 = &cands[j];
                    c.conlike = conlike;
                    c.kind = straight ? SNAPK_INTER : (isect_side_left(&s1, &s2, k) ? SNAPK_INTER_LEFT : SNAPK_INTER_RIGHT);
                    c.temp = (m1 && m1->id < 0) || (m2 && m2->id < 0);
                }
            }
        }
    }
    // 3. Handle points of the items that labelled marks stand for.
    zbest b;
    if (options & SNAPOPT_ARC_POINTS) {
        for (const zsnapcand& k : cands) {
            if (!k.labelled || !k.item) continue;
            const zitem* it = k.item;
            switch (it->kind) {
            case TLINE: {
                const zgeomline_tag& s = item_as_line(it)->seg;
                zcoord_tag m{};
                seg_point_at(&s, s.length / 2, &m);
                offer(&b, point, m, SNAPK_MID, &k);
                if (s.radius < 0) break;
                offer(&b, point, s.centre, SNAPK_CENTRE, &k);
                if (std::fabs(double(s.sweep)) < APEX_SWEEP_MAX) offer(&b, point, snap_arc_apex(s), SNAPK_APEX, &k);
                for (int q = 0; q < 4; ++q) offer(&b, point, snap_quadrant_point(s, q), SNAPK_QUAD_RIGHT + q, &k);
                break;
            }
            case TARROW: {
                const zarrowitem* a = item_as_arrow(it);
                zgeomline_tag s{};
                arc_from_chord(&s, &a->start, &a->end, a->sweep);
                zcoord_tag m{};
                seg_point_at(&s, s.length / 2, &m);
                offer(&b, point, a->start, SNAPK_START, &k);
                offer(&b, point, a->end, SNAPK_END, &k);
                offer(&b, point, m, SNAPK_MID, &k);
                break;
            }
            case TBEZIER: {
                const zbezier* z = item_as_bezier(it);
                offer(&b, point, z->control1, SNAPK_CONTROL1, &k);
                offer(&b, point, z->control2, SNAPK_CONTROL2, &k);
                zcoord_tag m{float((double(z->start.x) + 3.0 * z->control1.x + 3.0 * z->control2.x + z->end.x) / 8),
                             float((double(z->start.y) + 3.0 * z->control1.y + 3.0 * z->control2.y + z->end.y) / 8)};
                offer(&b, point, m, SNAPK_MID, &k);
                break;
            }
            case TCONLINE:
            case TMASK:
                break;
            default:
                for (int g = 0; g < 9; ++g)
                    offer(&b, point, item_snap_point_framed(it, &k.ref, g), SNAPK_HANDLE1 + g, &k);
                break;
            }
        }
        // Then the box handles of what the view's handle list names.
        const zview_tag* view = current_view_get();
        for (const zviewhandle* e = view ? view->handles : nullptr; e; e = e->next) {
            zsize_tag box{};
            if (!view_handle_box(e, &box)) continue;
            for (int n = 1; n <= 9; ++n) {
                const double before = b.d;
                offer(&b, point, box_handle_point(box, n), SNAPK_HANDLE1 + n - 1, nullptr);
                if (b.d < before) b.handle = e;
            }
        }
    }
    // 4. Arc points: centres of arc candidates, then the acquired arcs.
    // Candidates made from unlabelled marks offer no centre, although a
    // circular carrier mark is an arc candidate too: named through the mark
    // its centre would read "CENTERCON(...)", which the language does not
    // know (an unknown function). The arc the mark was made from has the
    // same centre and is a candidate whenever that centre is within the
    // tolerance (the centre scan adds it), named "CENTER(...)".
    zbest f;
    if (options & SNAPOPT_ARC_POINTS) {
        for (const zsnapcand& k : cands) {
            if (k.mark || !k.item || k.item->kind != TLINE) continue;
            const zgeomline_tag& s = item_as_line(k.item)->seg;
            if (s.radius >= 0) offer(&f, point, s.centre, SNAPK_CENTRE, &k);
        }
        const zview_tag* view = current_view_get();
        for (const zrefitem* a = view ? view->snap_arcs : nullptr; a; a = a->next) {
            if (!a->item || a->item->kind != TLINE) continue;
            const zgeomline_tag& s = item_as_line(a->item)->seg;
            zbest g;
            offer(&g, point, s.centre, SNAPK_CENTRE, nullptr);
            if (std::fabs(double(s.sweep)) < APEX_SWEEP_MAX) offer(&g, point, snap_arc_apex(s), SNAPK_APEX, nullptr);
            for (int q = 0; q < 4; ++q)
                if (snap_quadrant_on_arc(s, q, tol)) offer(&g, point, snap_quadrant_point(s, q), SNAPK_QUAD_RIGHT + q, nullptr);
            if (g.d < f.d) {
                f = g;
                f.arc = a;
            }
        }
    }
    // 5. Near ties with an end point go to the end point.
    const double x = tol;
    if (h.d <= x || f.d <= x) {
        if (c.d < h.d && c.d >= h.d - geom_tol) c.d = h.d;
        if (b.d < h.d && b.d >= h.d - geom_tol) b.d = h.d;
        if (f.d < h.d && f.d >= h.d - geom_tol) f.d = h.d;
    }
    // 6. Order of choice.
    const zbest* chosen = nullptr;
    if (h.d <= x && h.d <= c.d && h.d <= b.d)
        chosen = &h;
    else if (c.d <= x && c.d <= b.d)
        chosen = &c;
    else if (b.d <= x)
        chosen = &b;
    else if (f.d <= x)
        chosen = &f;
    if (!chosen) {
        out->point = point;
        out->kind = SNAPK_COORD;
        out->snapped = (options & SNAPOPT_COORDS) && (options2 & SNAPOPT2_COORDS);
        if (!snap_expression(point, nullptr, nullptr, SNAPK_COORD, out->expr, options)) out->snapped = 0;
        return;
    }
    out->point = chosen->p;
    out->kind = chosen->kind;
    out->from_temp_mark = chosen->temp;
    bool ok;
    if (chosen->handle) {
        ok = view_handle_expression(chosen->handle, chosen->kind - 17, out->expr, SNAP_TEXT_MAX);
        if (!ok) msgcode_set("UITBUF");
    } else if (chosen->arc) {
        zsnapcand a{};
        a.item = chosen->arc->item;
        a.ref = chosen->arc->ref;
        a.line = chosen->arc->item->line;
        snap_ref_path(&a.ref, &a.path);
        ok = snap_expression(chosen->p, &a, nullptr, chosen->kind, out->expr, options);
    } else {
        ok = snap_expression(chosen->p, chosen->c1, chosen->c2, chosen->kind, out->expr, options);
    }
    out->snapped = ok ? 1 : 0;
}

// ---- One engine call

namespace {

// The pick stands for a section's entry: the placement in ":L1" under
// SNAPOPT_LAYOUT_LINES, else with option 0x2 (or 0x10 in a picture frame)
// the outermost enclosing section of an entry class; a frame's section of
// class 992 gives its first picture. False when the pick stays the item.
bool snap_pick_entry(const zsnapcand& k, uint32_t options, zsnapresult* out)
{
    const zitemtree* node = nullptr;
    zitemref holder{};
    if (options & SNAPOPT_LAYOUT_LINES) {
        node = layout_placement(k.ref);
        if (!node) return false;
        itemref_init(current_doc_get(), node->header->parent, &holder);
    } else {
        const bool entry = (options & SNAPOPT_SECTION_ENTRY) && k.item->kind != TPLOTTEXT && k.item->kind != TIMAGE;
        const bool frame = (options & SNAPOPT_IMAGES) && (k.item->kind == TLINE || k.item->kind == TBEZIER) &&
                           in_picture_frame(k);
        if (!(entry || frame) || !outermost_entry(k.ref, &node, &holder)) return false;
    }
    std::string path;
    snap_ref_path(&holder, &path);
    size_t pos = 0;
    if (path.empty() || !put(out->hit_ref, &pos, "(%s,%g)", path.c_str(), double(node->first) / 100.0)) {
        out->hit_ref[0] = '\0';
        out->hit = 0;
        return true;
    }
    zitem* entry = nullptr;
    if (class_of(node) == 992) {
        // The frame's first picture.
        for (int16_t line = line_find_from(node, LINE_FIRST); line > 0 && line < LINE_NONE_AFTER && !entry;
             line = line_next(node, line)) {
            const zitemtree* e = section_find_line(const_cast<zitemtree*>(node), line);
            if (e && e->item && e->item->kind == TIMAGE) entry = item_copy(e->item);
        }
    }
    if (!entry) entry = section_item_from_node(node);
    out->hit_item = entry;
    itemref_copy(&holder, &out->ref);
    return true;
}

}  // namespace

void snap_run(zsnapresult* out, const zitemref* doc_ref, const zseldata* filter, int scan_value,
              const ztransform_tag& placement, zcoord_tag point, float tol, uint32_t options,
              uint32_t options2, bool arc_centres, bool unlimited_filter)
{
    (void)scan_value;
    zview_tag* view = current_view_get();
    if (view) {
        if (view->snap.mode != SNAP_MODE_ANCHOR) snapmarks_drop_temporary(view, false);
        if (snap_alignment_on(view) && view->snap.mode != SNAP_MODE_NO_MARKS)
            snap_alignment_marks(doc_ref, filter, placement, point, tol, options);
    }
    snapresult_clear(out);
    if (const zdoc_tag* doc = current_doc_get()) itemref_init(const_cast<zdoc_tag*>(doc), doc->root, &out->ref);
    zsnapcands cands;
    snap_candidates_collect(doc_ref, filter, placement, point, tol, options, arc_centres, unlimited_filter, &cands);
    int pick = snap_pick_item(cands, tol, options);
    int held = pick;
    // Nothing picked: the result still holds the nearest candidate that is no
    // construction line, else the last candidate; a candidate made from a
    // mark stands for no item of the design and is passed over in both.
    if (held < 0) {
        for (size_t i = 0; i < cands.size() && held < 0; ++i)
            if (!cands[i].mark && !snap_cand_conlike(cands[i], options)) held = int(i);
        for (size_t i = cands.size(); i > 0 && held < 0; --i)
            if (!cands[i - 1].mark) held = int(i) - 1;
    }
    if (held >= 0) {
        const zsnapcand& k = cands[size_t(held)];
        out->hit = pick >= 0 ? 1 : 0;
        if (!(pick >= 0 && snap_pick_entry(k, options, out))) {
            out->hit_item = item_copy(k.item);
            itemref_copy(&k.ref, &out->ref);
            if (!snap_candidate_text(k, out->hit_ref)) {
                out->hit_ref[0] = '\0';
                out->hit = 0;
            }
        }
    }
    // The snap point is chosen among the candidates and every arc of the
    // document whose centre lies within the tolerance, however far the arc
    // itself (already there when the pick asked for centres).
    if (!arc_centres) {
        snap_arc_centres_collect(doc_ref, filter, placement, point, tol, options, unlimited_filter, &cands);
        std::stable_sort(cands.begin(), cands.end(),
                         [](const zsnapcand& a, const zsnapcand& b) { return a.dist < b.dist; });
    }
    if (view && (options & SNAPOPT_ARC_POINTS)) snap_acquired_update(view, point, tol, out);
    snap_choose_point(cands, point, tol, options, options2, out);
    // Marks at a rested point follow the view's tracking level and snap mode,
    // not the alignment bits: the axis lines, tangents, normals and carriers
    // are made with alignment tracking off as well, and alignment tracking
    // only decides whether a start or end counts as an end point there.
    if (view && snap_marks_on(view)) snap_rested_marks(view, out, cands, point, tol, options);
    snap_candidates_free(&cands);
}
