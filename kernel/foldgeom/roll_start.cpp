// The rolling start of a fold animation. The instruction names a fold by
// its label; the face across the design from that fold starts the roll, and
// the faces met on the straight way to the fold follow. The cut that closes
// the roll is worked out in a frame whose y axis runs along the cut's
// direction; the parts go back to design coordinates through the face
// split. New folds are flat folds of rule type 206.

#include "kernel/foldgeom/roll_start.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/face_create.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/foldgeom/face_split.h"
#include "kernel/foldgeom/fold_label_points.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/var_access.h"

static_assert(FOLD_LABEL_TEXT_SIZE <= ROLL_NAME_SIZE, "a fold label fits in a roll name");

namespace {

constexpr int16_t roll_rule = 206;
constexpr int16_t circle_rule = 14;
constexpr int16_t line_pointage = 2;
constexpr float cut_inset = 1.0f;            // the strip the single form cuts off
constexpr float crossing_tol = 0.025f;
constexpr float above_cut = 0.1f;            // items starting this far above the cut come first
constexpr float second_gap = 0.5f;           // the second crossing lies this far beyond the first
constexpr float circle_scale = 1.5f;         // circle diameter over the largest corner distance
constexpr float strip_half = 0.5f;           // half the middle strip of the double form
constexpr float across_margin = 5.0f;
constexpr float far_position = 1e10f;
constexpr float on_outline = 0.01f;
constexpr float strip_bend[5] = {0, 0, geom_pi, geom_pi, geom_pi};
constexpr int instruction_size = 4097;

double dot(zcoord_tag a, zcoord_tag b) { return double(a.x) * b.x + double(a.y) * b.y; }
zcoord_tag sub(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag add_scaled(zcoord_tag a, zcoord_tag d, double s)
{
    return {static_cast<float>(a.x + s * d.x), static_cast<float>(a.y + s * d.y)};
}
double dist(zcoord_tag a, zcoord_tag b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// The unit vector from a to b; false (out untouched) when they coincide.
bool unit_between(zcoord_tag a, zcoord_tag b, zcoord_tag* out)
{
    const double l = dist(a, b);
    if (l <= geom_tol) return false;
    *out = {static_cast<float>((b.x - a.x) / l), static_cast<float>((b.y - a.y) / l)};
    return true;
}

zface* fold_other_face(const zfold* f, const zface* face)
{
    if (f->face1 == face) return f->face2;
    if (f->face2 == face) return f->face1;
    return nullptr;
}

// Makes room for `more` entries past the count.
bool roll_room(zroll* roll, int32_t more)
{
    if (roll->count + more <= roll->capacity) return true;
    const int32_t cap = roll->count + more;
    void* p = std::realloc(roll->entries, sizeof(zrollentry) * static_cast<size_t>(cap));
    if (!p) return false;
    roll->entries = static_cast<zrollentry*>(p);
    roll->capacity = cap;
    return true;
}

// The frame that moves the origin to (0, 0) and turns the direction onto +y.
ztransform_tag roll_frame(zcoord_tag d, zcoord_tag o)
{
    ztransform_tag t{};
    t.a = d.y;
    t.b = -d.x;
    t.c = d.x;
    t.d = d.y;
    t.tx = -(d.y * o.x - d.x * o.y);
    t.ty = -(d.x * o.x + d.y * o.y);
    return t;
}

// Where the line from start along the direction first crosses the fold's
// line beyond `after` and no farther than `reach`; false when it does not.
bool fold_crossing_along(const zitem* path, zcoord_tag start, zcoord_tag dir, const zfold* fold, double after,
                         double reach, double* at)
{
    bool found = false;
    for (const zitem* it = fold->line_item; it; it = it->link) {
        int16_t count = 0;
        zisectresult r[isect_result_max];
        item_intersect(path, it, &count, r);
        for (int k = 0; k < count && k < isect_result_max; k++) {
            const double t = dot(sub(zcoord_tag{r[k].x, r[k].y}, start), dir);
            if (t > after + geom_tol && t <= reach && (!found || t < *at)) {
                *at = t;
                found = true;
            }
        }
    }
    return found;
}

// The crossing of the face outline with the line through p along the
// direction that lies farthest back (smallest position along it); false
// when the line misses the outline.
bool outline_far_end(const zitem* outline, zcoord_tag p, zcoord_tag dir, double reach, zcoord_tag* out)
{
    const zcoord_tag a = add_scaled(p, dir, -reach), b = add_scaled(p, dir, reach);
    zitem* line = item_new_line_typed(&a, &b, 0, 0);
    bool found = false;
    double best = 0;
    for (const zitem* it = outline; it; it = it->link) {
        int16_t count = 0;
        zisectresult r[isect_result_max];
        item_intersect(line, it, &count, r);
        for (int k = 0; k < count && k < isect_result_max; k++) {
            const zcoord_tag q{r[k].x, r[k].y};
            const double t = dot(sub(q, p), dir);
            if (!found || t < best) {
                best = t;
                *out = q;
                found = true;
            }
        }
    }
    item_free(&line);
    return found;
}

zface* face_under_point(zfolddesign* design, zcoord_tag p)
{
    zface* hit = nullptr;
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->tree) continue;
        const int16_t at = itemtree_locate_point_tol(&p, f->tree, geom_tol);
        if (at == LOCATE_INSIDE || at == LOCATE_ON) hit = f;
    }
    msgcode_clear();
    return hit;
}

// The face becomes the base face; the work list follows the new fold chain
// and the folds are numbered 1, 2, ... in chain order.
void base_face_take(zdoc_tag* ws, zfolddesign* design, zface* face)
{
    folddesign_set_base_face(ws, design, face, 0);
    design->base_face = face;
    design->base_face_number = folddesign_face_index(design, face);
    folddesign_worklist_reset(design);
    int16_t k = 1;
    for (zfold* f = design->folds; f; f = f->next) f->order = k++;
}

// Direction and origin of the cut of a lone face without a target: the arc,
// of a circle about the face's extent centre clipped to the face, nearest
// the start (measured at its point nearest the target); the chord of that
// arc and its point at half length.
bool arc_cut_place(zdoc_tag* ws, const zface* face, const zroll* roll, zcoord_tag* dir, zcoord_tag* origin)
{
    zsize_tag box{};
    if (face->tree && !extent_is_empty(&face->tree->extent))
        box = face->tree->extent;
    else
        itemlist_extent(face->outline, &box);
    const zcoord_tag centre{0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax)};
    double far = 0;
    for (const zitem* it = face->outline; it; it = it->link) {
        zcoord_tag s{}, e{};
        if (!item_end_points(it, &s, &e)) continue;
        far = std::max(far, std::max(dist(centre, s), dist(centre, e)));
    }
    if (far <= geom_tol) return false;
    zitem* circle = item_new_circle(circle_rule, centre.x, centre.y, static_cast<float>(circle_scale * far));
    zitem* region = itemlist_copy(face->outline);
    items_clip_by_region(region, nullptr, 0, 0, 0, &circle);
    itemlist_free(&region);
    msgcode_clear();
    zcontour* arcs = chain_follow(ws, circle, CHAIN_SAME_ATTRS, 0, geom_tol);
    msgcode_clear();
    const zcontour* best = nullptr;
    double best_d = 0;
    for (const zcontour* c = arcs; c; c = c->next) {
        zcoord_tag foot{};
        float along = 0;
        if (!chain_nearest_point(c->items, &roll->target, &foot, &along)) continue;
        const double d = dist(roll->start, foot);
        if (!best || d < best_d) {
            best = c;
            best_d = d;
        }
    }
    bool ok = false;
    if (best) {
        zcoord_tag s{}, e{};
        chain_end_points(best->items, &s, &e);
        if (unit_between(s, e, dir)) {
            chain_point_at(best->items, 0.5f * itemlist_length(best->items), origin);
            ok = true;
        }
    }
    contourlist_free(&arcs);
    return ok;
}

struct zcutcrossing {
    float x;
    zcoord_tag p;
    bool high_start;   // its item starts well above the cut
};

}  // namespace

void roll_free(zroll* roll)
{
    if (!roll) return;
    std::free(roll->entries);
    roll->entries = nullptr;
    roll->count = 0;
    roll->capacity = 0;
}

zrollentry* start_fold_place(zdoc_tag* ws, int32_t ignored, zroll* roll)
{
    (void)ws;
    (void)ignored;
    if (!roll || !roll->design) return nullptr;
    zfolddesign* design = roll->design;
    roll->length = static_cast<float>(dist(roll->start, roll->target));
    roll->direction = {0, 0};
    roll->has_target = unit_between(roll->start, roll->target, &roll->direction) ? 1 : 0;
    zface* face = roll->start_face ? roll->start_face : face_under_point(design, roll->start);
    if (!face) return nullptr;

    // A start on a fold of the face: the face on either side of it may start
    // the roll; the one whose far end along the way lies nearer the target.
    if (roll->has_target) {
        for (zfold* f = design->folds; f; f = f->next) {
            zface* other = fold_other_face(f, face);
            if (!other || !f->line_item || itemlist_min_dist(&roll->start, f->line_item) > geom_tol) continue;
            const double reach = 2.0 * roll->length + 1.0;
            zcoord_tag mine{}, theirs{};
            const bool has_mine = outline_far_end(face->outline, roll->start, roll->direction, reach, &mine);
            const bool has_theirs = outline_far_end(other->outline, roll->start, roll->direction, reach, &theirs);
            if (has_theirs && (!has_mine || dist(theirs, roll->target) < dist(mine, roll->target))) {
                face = other;
                roll->start = theirs;
            } else if (has_mine) {
                roll->start = mine;
            }
            break;
        }
        roll->length = static_cast<float>(dist(roll->start, roll->target));
        if (!unit_between(roll->start, roll->target, &roll->direction)) roll->has_target = 0;
    }
    roll->start_face = face;
    if (design->piece_count > 1) {
        design->base_face = face;
        design->base_face_number = folddesign_face_index(design, face);
    }

    // The faces met on the way to the target, each left through the fold the
    // way crosses first.
    std::vector<zrollentry> path;
    std::vector<const zface*> met{face};
    zitem* way = nullptr;
    const double reach = roll->length + 2 * geom_tol;
    if (roll->has_target) {
        const zcoord_tag end = add_scaled(roll->start, roll->direction, reach);
        way = item_new_line_typed(&roll->start, &end, 0, 0);
    }
    double at = 0;
    for (zface* cur = face; cur;) {
        zfold* next = nullptr;
        double next_at = 0;
        for (zfold* f = design->folds; way && f; f = f->next) {
            zface* other = fold_other_face(f, cur);
            if (!other || other == cur) continue;
            bool seen = false;
            for (const zface* m : met) seen = seen || m == other;
            double t = 0;
            if (seen || !fold_crossing_along(way, roll->start, roll->direction, f, at, reach, &t)) continue;
            if (!next || t < next_at) {
                next = f;
                next_at = t;
            }
        }
        path.push_back({cur, next, 0});
        if (!next) break;
        cur = fold_other_face(next, cur);
        met.push_back(cur);
        at = next_at;
    }
    item_free(&way);

    roll->depth = 0;
    if (roll->has_target) {
        ztuckpanel panel{face->outline, roll->start, roll->direction, 0};
        face_panel_depth(&panel);
        roll->depth = panel.depth;
    }

    roll_free(roll);
    roll->capacity = static_cast<int32_t>(path.size()) + 2;
    roll->entries = static_cast<zrollentry*>(std::calloc(static_cast<size_t>(roll->capacity), sizeof(zrollentry)));
    if (!roll->entries) {
        roll->capacity = 0;
        return nullptr;
    }
    for (const zrollentry& e : path) roll->entries[roll->count++] = e;
    return roll->entries;
}

bool roll_close_single(zdoc_tag* ws, const char* instruction, zroll* roll)
{
    if (!roll || !roll->design || roll->count < 1 || !roll->entries) return false;
    zfolddesign* design = roll->design;
    zface* last = roll->entries[roll->count - 1].face;
    if (!last || !last->outline) return false;

    zcoord_tag dir{}, origin{};
    if (roll->count > 1) {
        const zfold* into = roll->entries[roll->count - 2].fold;
        if (!into || !unit_between(into->end1, into->end2, &dir)) return false;
        origin = into->mid;
    } else if (roll->has_target) {
        if (!unit_between(roll->start, roll->target, &dir)) return false;
        origin = roll->target;
    } else if (!arc_cut_place(ws, last, roll, &dir, &origin)) {
        return false;
    }

    // The strip goes to the side where the face reaches farther.
    ztransform_tag frame = roll_frame(dir, origin);
    zsize_tag box{};
    itemlist_extent_xform(last->outline, &frame, &box);
    if (box.ymax < std::fabs(box.ymin)) {
        dir = {-dir.x, -dir.y};
        frame = roll_frame(dir, origin);
        itemlist_extent_xform(last->outline, &frame, &box);
    }

    zitem* work = itemlist_copy(last->outline);
    itemlist_transform(&frame, work);
    const float y = box.ymax - cut_inset;
    const zcoord_tag left{box.xmin, y}, right{box.xmax, y};
    zitem* cut = item_new_line_typed(&left, &right, 0, 0);
    std::vector<zcutcrossing> crossings;
    for (const zitem* it = work; it; it = it->link) {
        int16_t count = 0;
        zisectresult r[isect_result_max];
        item_intersect_tol(cut, it, crossing_tol, &count, r);
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        for (int k = 0; k < count && k < isect_result_max; k++)
            crossings.push_back({r[k].x, zcoord_tag{r[k].x, r[k].y}, s.y > y + above_cut});
    }
    item_free(&cut);
    const zcutcrossing* first = nullptr;
    for (int pass = 0; pass < 2 && !first; pass++)
        for (const zcutcrossing& c : crossings)
            if ((pass == 1 || c.high_start) && c.x < far_position && (!first || c.x < first->x)) first = &c;
    const zcutcrossing* second = nullptr;
    for (const zcutcrossing& c : crossings)
        if (first && c.x > first->x + second_gap && (!second || c.x < second->x)) second = &c;
    if (!first || !second) {
        itemlist_free(&work);
        return false;
    }
    zcoord_tag a = first->p, b = second->p;
    // The part from B round to A is the new face: beyond the cut on a
    // counter-clockwise outline.
    if (path_signed_area(work) < 0) std::swap(a, b);
    zfold* fold = nullptr;
    zface* strip = face_split_by_line(ws, design, last, &a, &b, roll_rule, &frame, work, false, &fold);
    if (!strip || !fold) return false;
    fold_name_from_label(ws, fold->mid, "T", instruction, fold);
    base_face_take(ws, design, strip);

    if (!roll_room(roll, 1)) return true;
    roll->entries[roll->count - 1].fold = fold;
    roll->entries[roll->count++] = {strip, nullptr, 0};
    return true;
}

bool roll_close_double(zdoc_tag* ws, zroll* roll)
{
    if (!roll || !roll->design || roll->count < 1 || !roll->entries) return false;
    zfolddesign* design = roll->design;
    const zcoord_tag dir = roll->direction;
    if (std::fabs(dot(dir, dir) - 1.0) > 1e-3) return false;

    // The face the middle of the roll lies on.
    int32_t e = 0;
    for (; e < roll->count; e++) {
        const zfold* f = roll->entries[e].fold;
        if (!f || dot(sub(f->mid, roll->start), dir) > 0.5 * roll->length) break;
    }
    if (e >= roll->count) e = roll->count - 1;
    zface* face = roll->entries[e].face;
    zfold* onward = roll->entries[e].fold;
    if (!face || !face->outline) return false;

    // Its middle along the roll, and its width across (widened).
    double lo = 0, hi = 0;
    bool any = false;
    for (const zitem* it = face->outline; it; it = it->link) {
        const double t = dot(sub(item_start_point_val(it), roll->start), dir);
        lo = any ? std::min(lo, t) : t;
        hi = any ? std::max(hi, t) : t;
        any = true;
    }
    const zcoord_tag centre = add_scaled(roll->start, dir, 0.5 * (lo + hi));
    const zcoord_tag across{dir.y, -dir.x};
    double a_lo = 0, a_hi = 0;
    any = false;
    for (const zitem* it = face->outline; it; it = it->link) {
        const double t = dot(sub(item_start_point_val(it), centre), across);
        a_lo = any ? std::min(a_lo, t) : t;
        a_hi = any ? std::max(a_hi, t) : t;
        any = true;
    }
    a_lo -= across_margin;
    a_hi += across_margin;

    // The two cut lines and where they cross the face: F, E on the first, H, G
    // on the second.
    zcoord_tag ends[4]{};
    for (int k = 0; k < 2; k++) {
        const zcoord_tag c = add_scaled(centre, dir, k == 0 ? -strip_half : strip_half);
        const zcoord_tag p = add_scaled(c, across, a_lo), q = add_scaled(c, across, a_hi);
        zitem* line = item_new_line_typed(&p, &q, 0, 0);
        line_span_in_outline(face->outline, line, &ends[2 * k], &ends[2 * k + 1]);
        item_free(&line);
        if (dist(ends[2 * k], ends[2 * k + 1]) <= geom_tol) return false;
    }
    const zcoord_tag F = ends[0], E = ends[1], H = ends[2], G = ends[3];

    // Round the outline from F the cuts come in the order E, G, H.
    zitem* side_a = itemlist_copy(face->outline);
    chain_restart_at_point(&F, &side_a);
    const float total = itemlist_length(side_a);
    float at[3] = {};
    const zcoord_tag* cuts[3] = {&E, &G, &H};
    bool in_order = side_a != nullptr;
    for (int k = 0; k < 3 && in_order; k++) {
        zcoord_tag foot{};
        in_order = chain_nearest_point(side_a, cuts[k], &foot, &at[k]) && dist(foot, *cuts[k]) <= on_outline &&
                   at[k] > geom_tol && at[k] < total - geom_tol && (k == 0 || at[k] > at[k - 1] + geom_tol);
    }
    if (!in_order) {
        itemlist_free(&side_a);
        return false;
    }
    zitem* middle = chain_split_at_point(&E, &side_a);
    zitem* side_b = chain_split_at_point(&G, &middle);
    zitem* back = chain_split_at_point(&H, &side_b);
    itemlist_append(&side_a, item_new_line_typed(&E, &F, roll_rule, line_pointage));
    itemlist_append(&middle, item_new_line_typed(&G, &H, roll_rule, line_pointage));
    itemlist_concat(back, &middle);
    itemlist_append(&middle, item_new_line_typed(&F, &E, roll_rule, line_pointage));
    itemlist_append(&side_b, item_new_line_typed(&H, &G, roll_rule, line_pointage));

    face_outline_install(ws, face, side_a);
    zface* strip = face_create(ws, design, middle, face->print, true);
    strip->frame = face->frame;
    zface* far = face_create(ws, design, side_b, face->print, true);
    far->frame = face->frame;
    if (!far->bend_params) {
        far->bend_params = static_cast<float*>(std::malloc(sizeof strip_bend));
        if (far->bend_params) std::memcpy(far->bend_params, strip_bend, sizeof strip_bend);
    }
    if (onward) {
        if (onward->face1 == face)
            onward->face1 = far;
        else if (onward->face2 == face)
            onward->face2 = far;
    }
    zfold* t3 = fold_between_faces(design, strip, far, &G, &H, nullptr, roll_rule);
    zfold* t2 = fold_between_faces(design, face, strip, &E, &F, nullptr, roll_rule);
    fold_name_from_label(ws, roll->target, "T2", nullptr, t2);
    fold_name_from_label(ws, roll->target, "T3", nullptr, t3);

    // Entries up to the split face, the rest taken back from the end, then
    // the far side and the strip.
    const int32_t n = roll->count + 2;
    zrollentry* entries = static_cast<zrollentry*>(std::calloc(static_cast<size_t>(n), sizeof(zrollentry)));
    if (entries) {
        int32_t k = 0;
        for (int32_t i = 0; i <= e; i++) entries[k++] = roll->entries[i];
        entries[e].fold = t2;
        for (int32_t j = roll->count - 1; j > e; j--)
            entries[k++] = {roll->entries[j].face, roll->entries[j - 1].fold, roll->entries[j].spare};
        entries[k++] = {far, t3, 0};
        entries[k++] = {strip, nullptr, 0};
        std::free(roll->entries);
        roll->entries = entries;
        roll->count = n;
        roll->capacity = n;
        roll->split_index = e + 1;
    }
    base_face_take(ws, design, strip);
    return true;
}

void fold_name_from_label(zdoc_tag* ws, const zcoord_tag& position, const char* prefix, const char* text,
                          zfold* fold)
{
    if (!ws || !ws->fold || !ws->fold->fold_labels || !fold) return;
    zdoc_tag* flat = ws->fold->source_doc;
    if (!flat || !flat->root) return;
    // Design coordinates are the flat design's, mirrored when it is seen
    // from inside; the mirror is its own inverse.
    ztransform_tag side{};
    side_mirror_transform(flat, &side);
    msgcode_clear();
    zcoord_tag at{};
    xform_apply_point(position.x, position.y, &side, &at);
    zitemref ref{};
    itemref_init(flat, flat->root, &ref);
    char label[ROLL_NAME_SIZE] = {};
    if (fold_label_at_point(&ref, at, label) <= 0) return;
    char name[ROLL_NAME_SIZE];
    const int n = text ? std::snprintf(name, sizeof name, "%s", text)
                       : std::snprintf(name, sizeof name, "%s%s", prefix ? prefix : "", label);
    if (n < 0 || n >= static_cast<int>(sizeof name)) return;
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!copy) return;
    std::memcpy(copy, name, static_cast<size_t>(n) + 1);
    std::free(fold->name);
    fold->name = copy;
}

void roll_instruction_apply(zdoc_tag* ws, zdoc_tag* doc, int32_t suppress, zfolddesign* design)
{
    if (suppress != 0 || !ws || !doc || !design) return;
    char prefix[FOLD_PREFIX_LEN];
    foldangle_prefix(design->ordinal, prefix);
    const std::string var = std::string(prefix) + "I1$";
    std::vector<char> value(instruction_size, '\0');
    const bool have = var_get_string(doc, var.c_str(), value.data()) != 0;
    msgcode_clear();
    if (!have || value[0] != 'T') return;
    // The record counts once defined, before any member gives it an index.
    const bool anim = var_exists(doc, "ANIM.");
    msgcode_clear();
    if (!anim) return;
    const bool twice = value[1] == '2';
    const zitem* item = fold_label_parse(doc, value.data() + (twice ? 2 : 1));
    msgcode_clear();
    if (!item) return;

    zroll roll{};
    roll.design = design;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    ztransform_tag side{};
    side_mirror_transform(doc, &side);
    msgcode_clear();
    xform_apply_point(mid.x, mid.y, &side, &roll.target);
    roll.start_face = face_pick_across(ws, design, 0, nullptr, &roll.target, &roll.start, nullptr);
    if (roll.start_face && start_fold_place(ws, 0, &roll)) {
        if (twice)
            roll_close_double(ws, &roll);
        else
            roll_close_single(ws, value.data(), &roll);
    }
    roll_free(&roll);
}
