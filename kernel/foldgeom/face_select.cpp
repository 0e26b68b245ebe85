// Face selection, copies and sections of a folded design: outlines shared
// with copies, face values handed on, tear-away visibility.

#include "kernel/foldgeom/face_select.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/artwork.h"
#include "kernel/model/itemref.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/core/item.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// The faces of the other designs built from the design's source that the
// test picks, each handed to the visit.
template <class Pick, class Visit>
void copies_each(zdoc_tag* doc, const zfolddesign* design, const zface* face, Pick pick, Visit visit)
{
    if (!doc || !doc->fold || !face)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d == design || (design && d->source_design != design->source_design))
            continue;
        for (zface* g = d->faces; g; g = g->next)
            if (g != face && pick(g))
                visit(g);
    }
}

}  // namespace

// A copy face that still owns an outline of its own (its section, or the
// bare list without one) lets go of it before it takes the source's: taking
// the source's records over it would lose it for good. A face that already
// shares keeps its hands off the records it points at: they are the
// source's, maybe freed and rebuilt since.
void face_outlines_share_to_copies(zdoc_tag* doc, const zfolddesign* design)
{
    if (!doc || !doc->fold || !design)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d == design || d->source_design != design)
            continue;
        zface* g = d->faces;
        for (const zface* f = design->faces; f && g; f = f->next, g = g->next) {
            if (g == f)
                continue;
            if (!g->outline_shared) {
                if (g->tree && g->tree != f->tree)
                    itemtree_free(&g->tree);
                else if (!g->tree && g->outline && g->outline != f->outline)
                    itemlist_free(&g->outline);
            }
            g->outline = f->outline;
            g->tree = f->tree;
            g->outline_shared = 1;
        }
    }
}

void face_loops_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!face || !face->tree)
        return;
    copies_each(doc, design, face, [&](const zface* g) { return g->tree == face->tree; },
                [&](zface* g) { face_holes_share(face, g); });
}

void face_extra_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!face || !face->inner_tree)
        return;
    copies_each(doc, design, face, [&](const zface* g) { return g->inner_tree == face->inner_tree; },
                [&](zface* g) { g->inner_items = face->inner_items; });
}

void tearaway_visibility_sync(zdoc_tag* doc)
{
    if (!doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d->piece_count <= 0 || d->tear_set <= 0 || d->piece_index != 0)
            continue;
        bool piece_shown = false;
        for (const zfolddesign* e = d->next; e && !piece_shown; e = e->next)
            piece_shown = e->tear_set == d->tear_set && e->piece_index > 0 && e->invisible <= 0;
        const bool pieces_show = d->invisible > 0 && piece_shown;
        for (zfolddesign* e = d->next; e; e = e->next)
            if (e->tear_set == d->tear_set)
                e->invisible = (e->piece_index > 0) == pieces_show ? 0 : 1;
    }
}

void face_clip_sections(zdoc_tag* doc, const zfolddesign* design, zface* face)
{
    (void)design;
    if (!doc || !face || !face->print)
        return;
    constexpr int16_t code_clip = 14;
    constexpr int clip_limit = 29900;
    // Only the sub-sections at lines 1 to 30000 are print parts; those past
    // it (and a line 0) keep their "CLIP" as it is.
    constexpr int print_first = 1, print_last = 30000;
    section_entries_each(face->print, [&](zitemtree* entry) {
        if (entry->first > print_last)
            return false;
        if (entry->first < print_first || entry->kind == TREE_LEAF || !entry->header)
            return true;
        zitemtree* clip = section_find_child(doc, entry, "CLIP");
        if (!clip)
            return true;
        itemtree_clear(clip);
        zitem* copy = itemlist_copy(face->outline);
        itemlist_fill_type_pointage(copy, 0, code_clip);
        if (copy)
            section_append_items(doc, copy, clip, clip_limit);
        return true;
    });
}

namespace {

// A face is a strip when twice its area over its outline's length stays
// below this: a band about one unit wide or narrower.
constexpr double STRIP_WIDTH = 1.005;
constexpr int16_t CONNECTOR_CODE = 105;
constexpr int PICK_FAR_ONLY = 0;
constexpr int PICK_COLLECTED = 2;

zsize_tag outline_box(const zitem* outline)
{
    zsize_tag b{};
    itemlist_extent(const_cast<zitem*>(outline), &b);
    return b;
}

zcoord_tag box_centre(const zsize_tag& b) { return {0.5f * (b.xmin + b.xmax), 0.5f * (b.ymin + b.ymax)}; }

double dist2(const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Where the point lies against a closed outline: LOCATE_* of the point location.
int16_t outline_locate(const zitem* outline, const zcoord_tag& p)
{
    zitemtree* tree = nullptr;
    section_build(nullptr, itemlist_copy(outline), 0, &tree);
    const int16_t at = tree ? itemtree_locate_point_tol(&p, tree, geom_tol) : LOCATE_OUTSIDE;
    itemtree_free(&tree);
    return at;
}

// The point of the outline farthest along the direction from a towards b.
zcoord_tag outline_extreme_towards(const zitem* outline, const zcoord_tag& a, const zcoord_tag& b)
{
    zcoord_tag u{1, 0};
    float d = 0;
    point_unit_dir(&a, &b, &u, &d);
    zcoord_tag lo{}, hi = b;
    chain_extent_along(outline, &u, &lo, &hi);
    return hi;
}

// The faces of the design that the poses of its current configuration hold.
std::vector<zface*> config_faces(zdoc_tag* doc, const zfolddesign* design)
{
    std::vector<zface*> faces;
    const zfoldconfig* c = fold_config_find(doc, false);
    if (!c)
        return faces;
    for (const zfoldpose* chain : {c->start_poses, c->end_poses})
        for (const zfoldpose* p = chain; p; p = p->next)
            for (const zposeface* pf = p->faces; pf; pf = pf->next)
                if (pf->face && pf->design == design &&
                    std::find(faces.begin(), faces.end(), pf->face) == faces.end())
                    faces.push_back(pf->face);
    return faces;
}

// The crossing of the outline with the segment farthest along it from the
// segment's start; false when they do not cross.
bool outline_farthest_crossing(const zitem* outline, const zgeomline_tag& axis, zcoord_tag* at, double* along)
{
    bool found = false;
    zitem* axis_item = nullptr;  // for the beziers of the outline
    for (const zitem* it = outline; it; it = it->link) {
        int16_t n = 0;
        zcoord_tag q[isect_result_max]{};
        if (it->kind == TLINE) {
            seg_intersect(&axis, &item_as_line(it)->seg, &n, &q[0], &q[1]);
        } else if (it->kind == TBEZIER) {
            if (!axis_item) {
                item_new(&axis_item, TLINE);
                item_as_line(axis_item)->seg = axis;
            }
            zisectresult r[isect_result_max]{};
            item_intersect(axis_item, it, &n, r);
            n = std::min<int16_t>(n, isect_result_max);
            for (int k = 0; k < n; k++)
                q[k] = {r[k].x, r[k].y};
        }
        for (int k = 0; k < n; k++) {
            const double t = std::sqrt(dist2(q[k], axis.start));
            if (!found || t > *along) {
                found = true;
                *along = t;
                *at = q[k];
            }
        }
    }
    if (axis_item)
        item_free(&axis_item);
    return found;
}

}  // namespace

zface* face_pick_across(zdoc_tag* doc, zfolddesign* design, int mode, const zface* skip, zcoord_tag* point,
                        zcoord_tag* out, uint8_t* flag)
{
    if (!design || !design->faces || !point || !out)
        return nullptr;
    zsize_tag box{1e30f, -1e30f, 1e30f, -1e30f};
    zface* strip = nullptr;
    int faces = 0;
    for (zface* f = design->faces; f; f = f->next) {
        faces++;
        if (!f->outline)
            continue;
        zsize_tag b = outline_box(f->outline);
        extent_union(&b, &box);
        const double len = itemlist_length(f->outline);
        if (len > 0 && 2 * path_signed_area(f->outline) / len < STRIP_WIDTH)
            strip = f;
    }
    if (!(box.xmin <= box.xmax))
        return nullptr;
    if (design->section)
        design->section->extent = box;
    const std::vector<zface*> collected = mode != PICK_FAR_ONLY ? config_faces(doc, design) : std::vector<zface*>{};
    const zcoord_tag centre = box_centre(box);
    zcoord_tag far = centre;
    double far_d = -1;
    for (zface* f = design->faces; f; f = f->next) {
        if (f == skip || !f->outline)
            continue;
        const zcoord_tag c = box_centre(outline_box(f->outline));
        if (dist2(c, centre) > far_d) {
            far_d = dist2(c, centre);
            far = c;
        }
    }

    const int16_t strip_at = strip ? outline_locate(strip->outline, *point) : LOCATE_OUTSIDE;
    const bool on_strip = strip_at == LOCATE_ON || strip_at == LOCATE_INSIDE;
    if (on_strip || (flag && faces == 2 && strip)) {
        if (faces == 2) {
            zface* other = design->faces == strip ? strip->next : design->faces;
            *point = box_centre(outline_box(strip->outline));
            if (other->outline)
                *out = outline_extreme_towards(other->outline, *point, box_centre(outline_box(other->outline)));
            zcoord_tag farthest{};
            zface* picked = face_farthest_point(design, skip, point, &farthest);
            if (flag)
                *flag = 1;
            return picked;
        }
        zface* first = design->faces;
        zitem* joined = itemlist_copy(first->outline);
        chain_join_tangent(joined, geom_tol, false);
        zcoord_tag ends[2]{};
        int n = 0;
        for (const zitem* it = joined; it && n < 2; it = it->link)
            if (it->type == CONNECTOR_CODE)
                item_mid_point(it, &ends[n++]);
        if (n == 1)
            ends[n++] = outline_extreme_towards(joined, ends[0], box_centre(outline_box(joined)));
        itemlist_free(&joined);
        if (n == 2) {
            const bool first_farther = dist2(ends[0], *point) >= dist2(ends[1], *point);
            *out = first_farther ? ends[1] : ends[0];
            *point = first_farther ? ends[0] : ends[1];
        }
        if (flag)
            *flag = 1;
        return first;
    }

    // The axis through the box's centre towards the far face, turned away
    // from the point.
    // A far point that coincides with the centre (as points do: each
    // coordinate less than 0.005 off) gives no direction: the point mirrored
    // through the centre does.
    zcoord_tag toward = far;
    if (point_same(&far, &centre))
        toward = zcoord_tag{2 * centre.x - point->x, 2 * centre.y - point->y};
    zcoord_tag u{1, 0};
    float d = 0;
    point_unit_dir(&centre, &toward, &u, &d);
    if ((double(point->x) - centre.x) * u.x + (double(point->y) - centre.y) * u.y > 0)
        u = zcoord_tag{-u.x, -u.y};
    const float reach = (box.xmax - box.xmin) + (box.ymax - box.ymin);
    zgeomline_tag axis{};
    axis.start = {centre.x - reach * u.x, centre.y - reach * u.y};
    axis.end = {centre.x + reach * u.x, centre.y + reach * u.y};
    axis.radius = -1.0f;
    axis.length = 2 * reach;

    if (mode == PICK_COLLECTED && !collected.empty()) {
        chain_interior_point(collected.front()->outline, out);
        return collected.front();
    }
    zface* best = nullptr;
    double best_along = -1;
    for (zface* f = design->faces; f; f = f->next) {
        if (f == skip || !f->outline)
            continue;
        if (collected.size() >= 2 && std::find(collected.begin(), collected.end(), f) == collected.end())
            continue;
        zcoord_tag at{};
        double along = 0;
        if (outline_farthest_crossing(f->outline, axis, &at, &along) && along > best_along) {
            best_along = along;
            best = f;
            *out = at;
        }
    }
    return best;
}

namespace {

constexpr int16_t PANEL_CLASS = 908;
// The panels the fold model places on a face.
constexpr int32_t PANEL_KIND_FACE = 5;

bool panel_walk_class(int16_t c) { return c == 0 || c == 24 || c == PANEL_CLASS || c == 1000; }

// Every section below the node of class 908, reached through sections of the
// classes 0, 24, 908 and 1000 (placed designs are not entered).
void panel_sections_collect(zitemtree* node, std::vector<zitemtree*>* found)
{
    section_entries_each(node, [&](zitemtree* e) {
        if (e->header && e->kind != TREE_PLACED && panel_walk_class(e->header->sclass)) {
            if (e->header->sclass == PANEL_CLASS)
                found->push_back(e);
            panel_sections_collect(e, found);
        }
        return true;
    });
}

}  // namespace

zface* artpanel_face(zdoc_tag* doc, const zfolddesign* design)
{
    if (!doc || !doc->root || !design)
        return nullptr;
    std::vector<zitemtree*> panels;
    panel_sections_collect(doc->root, &panels);
    bool have = false;
    double best_area = 0;
    zcoord_tag at{};
    for (zitemtree* panel : panels) {
        zitemtree* outline = section_find_child(doc, panel, "L");
        if (!outline)
            outline = section_find_child(doc, panel, "L1");
        if (!outline)
            continue;
        zitemref ref;
        itemref_init(doc, panel, &ref);
        zartpanelinfo info{};
        artpanel_read(&ref, &info);
        if (info.number != PANEL_KIND_FACE)
            continue;
        zitem* items = nullptr;
        section_item_list(outline, &items);
        const double area = path_signed_area(items);
        if (!have || area > best_area) {
            have = true;
            best_area = area;
            at = info.pos;
        }
    }
    msgcode_clear();
    if (!have)
        return nullptr;
    ztransform_tag side{};
    side_mirror_transform(doc, &side);
    zcoord_tag p{};
    xform_apply_point(at.x, at.y, &side, &p);
    zface* found = nullptr;
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->outline)
            continue;
        zsize_tag b = outline_box(f->outline);
        if (p.x < b.xmin - geom_tol || p.x > b.xmax + geom_tol || p.y < b.ymin - geom_tol || p.y > b.ymax + geom_tol)
            continue;
        if (outline_locate(f->outline, p) == LOCATE_INSIDE)
            found = f;
    }
    return found;
}
