// Building the folded designs of tear-away pieces from the regions the piece
// search found: faces from the region paths with the holes that lie in them,
// folds from the source folds between two regions of a piece and from the
// lines the regions share, and the numbering of equal fold names in a set.

#include "kernel/foldgeom/tearaway_designs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/foldgeom/outline_repair.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/roll_start.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_trim.h"
#include "kernel/foldgeom/tearaway_pieces.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/base_faces.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float tol = 0.005f;

float dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zitem* last_item(zitem* c)
{
    while (c && c->link)
        c = c->link;
    return c;
}

char* text_copy(const char* s)
{
    const size_t n = std::strlen(s) + 1;
    char* c = static_cast<char*>(std::malloc(n));
    std::memcpy(c, s, n);
    return c;
}

// Location of the point against a closed chain (0 on it, 1 inside, 2 outside).
int16_t locate_in_chain(zdoc_tag* doc, const zitem* chain, zcoord_tag p)
{
    zitemtree* tree = nullptr;
    section_build(doc, itemlist_copy(chain), 0, &tree);
    const int16_t at = tree ? itemtree_locate_point_tol(&p, tree, tol) : LOCATE_NO_ITEMS;
    itemtree_free(&tree);
    return at;
}

// The stretches [from, to] along the line item that the path runs on.
std::vector<std::pair<float, float>> stretches_on_path(const zitem* line, const zitem* path)
{
    std::vector<std::pair<float, float>> out;
    const float len = item_length(line);
    for (const zitem* j = path; j; j = j->link) {
        if (j->kind != TLINE)
            continue;
        float from = 0, to = 0;
        if (item_stretch_along(j, line, len, tol, &from, &to) && to - from > tol)
            out.emplace_back(from, to);
    }
    return out;
}

// Copies of the parts of the fold's line that both region paths run along,
// in line order, whatever the paths' line types. The piece folds take this
// rather than fold_line_shared, which follows only the fold and crease items
// of a path: where a region's side along the fold is a cut, that one finds
// at most the whole fold line (when the fold's middle lies on both paths)
// and loses a fold that the two regions share over part of its length.
zitem* line_shared(const zfold* fold, const zitem* path_a, const zitem* path_b)
{
    zitem* out = nullptr;
    for (const zitem* it = fold->line_item; it; it = it->link) {
        if (it->kind != TLINE || item_as_line(it)->seg.radius > 0) {
            zcoord_tag m;
            item_mid_point(it, &m);
            if (itemlist_min_dist(&m, path_a) <= tol && itemlist_min_dist(&m, path_b) <= tol) {
                zitem* c = item_copy(it);
                c->link = nullptr;
                itemlist_append(&out, c);
            }
            continue;
        }
        const auto sa = stretches_on_path(it, path_a), sb = stretches_on_path(it, path_b);
        std::vector<std::pair<float, float>> both;
        for (const auto& a : sa)
            for (const auto& b : sb) {
                const float from = std::fmax(a.first, b.first), to = std::fmin(a.second, b.second);
                if (to - from > tol)
                    both.emplace_back(from, to);
            }
        std::sort(both.begin(), both.end());
        const zgeomline_tag& s = item_as_line(it)->seg;
        const float len = item_length(it);
        for (const auto& p : both) {
            if (len <= 0)
                break;
            zitem* c = item_copy(it);
            c->link = nullptr;
            zgeomline_tag& cs = item_as_line(c)->seg;
            const float dx = (s.end.x - s.start.x) / len, dy = (s.end.y - s.start.y) / len;
            cs.start = {s.start.x + dx * p.first, s.start.y + dy * p.first};
            cs.end = {s.start.x + dx * p.second, s.start.y + dy * p.second};
            cs.length = p.second - p.first;
            itemlist_append(&out, c);
        }
    }
    return out;
}

void fold_ends_set(zfold* f)
{
    f->end1 = item_start_point_val(f->line_item);
    f->end2 = item_end_point_val(last_item(f->line_item));
    const float len = dist(f->end1, f->end2);
    f->dir = len > 0 ? zcoord_tag{(f->end2.x - f->end1.x) / len, (f->end2.y - f->end1.y) / len} : zcoord_tag{};
    zcoord_tag m{};
    chain_point_at(f->line_item, itemlist_length(f->line_item) / 2, &m);
    f->mid = m;
}

bool fold_between_exists(const zfolddesign* e, const zface* d, const zface* f, zcoord_tag a, zcoord_tag b)
{
    for (const zfold* o = e->folds; o; o = o->next) {
        if (!((o->face1 == d && o->face2 == f) || (o->face1 == f && o->face2 == d)))
            continue;
        if ((dist(o->end1, a) <= tol && dist(o->end2, b) <= tol) ||
            (dist(o->end1, b) <= tol && dist(o->end2, a) <= tol))
            return true;
    }
    return false;
}

void fold_append(zfold* f, zfolddesign* e)
{
    zfold** tail = &e->folds;
    while (*tail)
        tail = &(*tail)->next;
    *tail = f;
    f->design = e;
}

// The holes of the source face whose inner point lies inside the new face. A
// region is only part of its source face: a hole lying in another region
// belongs to that region's face; copied here it would lie outside this
// face's outline, an inner loop of a face that does not hold it.
zloop* holes_inside(zdoc_tag* doc, const zface* source, const zitem* outline)
{
    zloop* out = nullptr;
    for (const zloop* h = source->holes; h; h = h->next) {
        if (!h->items)
            continue;
        zcoord_tag p;
        chain_interior_point(h->items, &p);
        if (locate_in_chain(doc, outline, p) != LOCATE_INSIDE)
            continue;
        zloop* c = nullptr;
        loop_new(&c);
        c->items = itemlist_copy(h->items);
        c->kind = h->kind;
        std::memcpy(c->name, h->name, sizeof c->name);
        looplist_append(c, &out);
    }
    return out;
}

zfolddesign* piece_design_new(zdoc_tag* ws, const zfolddesign* p, int16_t piece, int16_t ordinal)
{
    zfolddesign* e = folddesign_new();
    e->ordinal = ordinal;
    e->piece_index = piece;
    e->tear_set = p->tear_set;
    // The piece carries its set's piece count (a roll start on a piece of a
    // set of several moves its base face); it holds no regions of its own.
    e->piece_count = p->piece_count;
    e->tearaway_value = 0.5f;
    e->tearaway_flag = p->tearaway_flag;
    e->outside_colour = p->outside_colour;
    e->inside_colour = p->inside_colour;
    e->caliper = p->caliper;
    e->liner_caliper = p->liner_caliper;
    e->grain = p->grain;
    e->has_flute = p->has_flute;
    std::memcpy(e->flute, p->flute, sizeof e->flute);
    e->nmediums = p->nmediums;
    e->nliners = p->nliners;
    e->liner1_caliper = p->liner1_caliper;
    e->edge_crush = p->edge_crush;
    e->bend_meshes_on = p->bend_meshes_on;
    e->outline = itemlist_copy(p->outline);
    e->design_no = p->design_no;
    e->label_design_no = p->label_design_no;
    e->source_doc = p->source_doc;
    e->frame = p->frame;
    std::memcpy(e->source_name, p->source_name, sizeof e->source_name);
    foldmodel_design_append(ws, e);
    e->source_design = e;
    int32_t pos = 0;
    for (zfolddesign* d = ws->fold->designs; d; d = d->next) {
        pos++;
        if (d == e)
            break;
    }
    e->position = pos;
    return e;
}

// The new face of a region of the piece (null when the region made none).
zface* face_of_region(const std::vector<std::pair<const zregion*, zface*>>& made, const zregion* r)
{
    for (const auto& m : made)
        if (m.first == r)
            return m.second;
    return nullptr;
}

}  // namespace

// The cut outline of a piece face is not put through the tape merge of the
// face outlines: no tape list belongs to a piece, and the only contours at
// hand, the tear contours, are the very lines the piece was cut along; as
// tapes their cut items replace the outline items they run beside, so a
// piece cut along a bulging tear line takes in area of its neighbour (2650
// grows to 2900 on a carton torn off a crease), and the pieces of the set
// overlap. The outline so stays as cut, and the holes need no cut back.
// No fold clean-up is run on the piece or the source design (a fold-line
// extension would stretch a piece fold past the stretch its two regions
// share), so there is no clean-up result to return: 0 is returned.
int32_t tearaway_piece_designs_build(zdoc_tag* ws, int32_t mode, zfolddesign* p, int16_t* ordinal)
{
    (void)mode;
    if (!ws || !ws->fold || !p || p->piece_count <= 0 || !p->piece_regions)
        return 0;
    folds_align_collinear_angles(p);
    for (int16_t c = 1; c <= p->piece_count; c++) {
        zregion* regions = p->piece_regions[c - 1];
        zfolddesign* e = piece_design_new(ws, p, c, ++*ordinal);
        std::vector<std::pair<const zregion*, zface*>> made;
        zface** tail = &e->faces;
        for (zregion* r = regions; r; r = r->next) {
            if (!r->path || !r->face)
                continue;
            zface* t = face_new();
            t->outline = itemlist_copy(r->path);
            tear_gap_mark(p, t->outline);
            chain_orient_on_folds(p, true, &t->outline);
            // The items of the source face's outline lying along the cut
            // outline are merged with it: it starts at its longest fold-line
            // item, and a short cut bridging a stretch off the source outline
            // between two tear connectors (205) becomes a tear gap (105).
            {
                zitem* source_outline = itemlist_copy(r->face->outline);
                fold_lines_merge_with_outline(source_outline, &t->outline, p->tear_contours);
                itemlist_free(&source_outline);
            }
            if (path_signed_area(t->outline) < 0)
                chain_reverse(&t->outline);
            t->frame = r->face->frame;
            t->side_mode = r->face->side_mode;
            t->holes = holes_inside(ws, r->face, t->outline);
            // Items the region was given go with its holes (arrows of the
            // source's holes then stay out) and mark the face as printed.
            if (r->extra) {
                for (zloop* h = t->holes; h; h = h->next)
                    for (zitem** at = &h->items; *at;) {
                        if ((*at)->kind == TARROW) {
                            zitem* arrow = *at;
                            *at = arrow->link;
                            arrow->link = nullptr;
                            item_free(&arrow);
                        } else {
                            at = &(*at)->link;
                        }
                    }
                zloop* extra = nullptr;
                loop_new(&extra);
                extra->items = r->extra;
                r->extra = nullptr;
                for (zitem* it = extra->items; it; it = it->link)
                    it->pointage = 0;
                looplist_append(extra, &t->holes);
                t->print_flag = 1;
            }
            face_tree_rebuild(ws, t);
            *tail = t;
            tail = &t->next;
            made.emplace_back(r, t);
            face_outline_prepare(ws, e, t, false);
            piece_glue_areas_copy(ws, p, r->face, e, t);
        }
        piece_faces_copy_print(ws, p, e);

        // Source folds running between two regions of the piece.
        for (const zfold* o = p->folds; o; o = o->next)
            for (const zregion* w = regions; w; w = w->next) {
                if (w->face != o->face1)
                    continue;
                for (const zregion* b = regions; b; b = b->next) {
                    if (b->face != o->face2)
                        continue;
                    zface* d = face_of_region(made, w);
                    zface* f = face_of_region(made, b);
                    zitem* line = line_shared(o, w->path, b->path);
                    if (!d || !f || !line) {
                        itemlist_free(&line);
                        continue;
                    }
                    const zcoord_tag a = item_start_point_val(line), z = item_end_point_val(last_item(line));
                    // A line already joining the two faces, or one whose
                    // tearing rules all lie on the part lines, is left out.
                    if (fold_between_exists(e, d, f, a, z) || items_on_part_lines(p, line)) {
                        itemlist_free(&line);
                        continue;
                    }
                    zfold* n = fold_new();
                    n->line_item = line;
                    n->face1 = d;
                    n->face2 = f;
                    n->edge_kind = o->edge_kind;
                    n->bend_angle = o->bend_angle;
                    n->angle_f = o->angle_f;
                    n->angle_s = o->angle_s;
                    n->preset = o->preset;
                    n->reversed = o->reversed;
                    n->order = o->order;
                    n->hinge_state = o->hinge_state;
                    if (o->name)
                        n->name = text_copy(o->name);
                    tear_gap_mark(p, n->line_item);
                    fold_ends_set(n);
                    fold_faces_split(n);
                    fold_append(n, e);
                }
            }

        // Lines shared by two regions of the piece within one face.
        for (const zregion* u = regions; u; u = u->next)
            for (const zfold* v = u->folds; v; v = v->next)
                for (const zregion* w = u->next; w; w = w->next)
                    for (const zfold* x = w->folds; x; x = x->next) {
                        if (x->order != v->order)
                            continue;
                        zface* k = face_of_region(made, u);
                        zface* d = face_of_region(made, w);
                        if (!k || !d || !v->line_item)
                            continue;
                        zfold* n = fold_new();
                        n->line_item = itemlist_copy(v->line_item);
                        n->face1 = k;
                        n->face2 = d;
                        n->bend_angle = geom_pi;
                        n->edge_kind = v->line_item->type == 206 ? 5 : 0;
                        fold_ends_set(n);
                        fold_append(n, e);
                    }

        folds_remove_duplicates(e);
        for (zfold* f = e->folds; f; f = f->next)
            fold_line_trim_to_face(f);
        folds_mark_mixed_rules(e);
        folddesign_worklist_reset(e);
        folddesign_counts_update(e);
        design_sections_place(ws, e, nullptr);
        roll_instruction_apply(ws, e->source_doc, 0, e);
        // The piece's folds are numbered afresh in chain order.
        int16_t index = 0;
        for (zfold* f = e->folds; f; f = f->next)
            f->order = ++index;
    }
    folddesign_pieces_free(p);
    return 0;
}

namespace {

// The share of the source face's outline lying within d of the outline.
float outline_share_on(const zitem* source_outline, const zitem* outline, float d)
{
    const float len = itemlist_length(source_outline);
    if (len <= 0)
        return 0;
    float on = 0;
    for (const zitem* it = source_outline; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        if (itemlist_min_dist(&m, outline) <= d)
            on += item_length(it);
    }
    return on / len;
}

bool box_holds(const zsize_tag& b, zcoord_tag p, float grow)
{
    return p.x >= b.xmin - grow && p.x <= b.xmax + grow && p.y >= b.ymin - grow && p.y <= b.ymax + grow;
}

}  // namespace

void piece_faces_copy_print(zdoc_tag* ws, const zfolddesign* source, zfolddesign* piece)
{
    if (!source || !piece)
        return;
    for (zface* t = piece->faces; t; t = t->next) {
        if (!t->outline)
            continue;
        zcoord_tag p;
        chain_interior_point(t->outline, &p);
        const zface* best = nullptr;
        float best_share = -1;
        for (const zface* g = source->faces; g; g = g->next) {
            if (!g->outline)
                continue;
            zsize_tag b;
            itemlist_extent(g->outline, &b);
            if (!box_holds(b, p, tol))
                continue;
            // The face's further items hold the point where its outline does not.
            if (locate_in_chain(ws, g->outline, p) > LOCATE_INSIDE &&
                (!g->outline2 || locate_in_chain(ws, g->outline2, p) > LOCATE_INSIDE))
                continue;
            const float share = outline_share_on(g->outline, t->outline, tol);
            if (share > best_share) {
                best_share = share;
                best = g;
            }
        }
        for (const zface* g = source->faces; g && !best; g = g->next) {
            if (!g->outline)
                continue;
            const float share = outline_share_on(g->outline, t->outline, 0.15f);
            if (share > best_share) {
                best_share = share;
                best = g;
            }
        }
        if (!best || (!best->print && !best->backprint))
            continue;
        // A face not placed yet owns its trees; a placed one has them under
        // its face section, where they are replaced.
        for (int k = 0; k < 2; k++) {
            zitemtree** own = k == 0 ? &t->print : &t->backprint;
            const zitemtree* from = k == 0 ? best->print : best->backprint;
            if (!from)
                continue;
            if (*own && (*own)->parent)
                itemtree_unlink(*own);
            itemtree_free(own);
            *own = itemtree_copy(from, nullptr);
        }
        if (t->node)
            face_print_sections_insert(t);
    }
}

void piece_glue_areas_copy(zdoc_tag* ws, const zfolddesign* source, const zface* source_face, zfolddesign* piece,
                           zface* face)
{
    (void)ws;
    if (!source || !source_face || !piece || !face || !face->outline)
        return;
    for (const zgluearea* a = source->glue_areas; a; a = a->next) {
        // An area already joined (with its glue fold) stays on the source.
        if (a->face != source_face || a->glue_fold)
            continue;
        const zitem* contour = a->contour ? a->contour : a->outline;
        if (!contour)
            continue;
        const float full = itemlist_length(contour);
        zitem* clipped = itemlist_copy(contour);
        items_clip_by_region(face->outline, nullptr, 0, 0, 0, &clipped);
        const float inside = itemlist_length(clipped);
        itemlist_free(&clipped);
        if (inside < full - tol)
            continue;
        zgluearea* c = glue_area_new();
        const zgluearea keep_links = *c;
        *c = *a;
        c->items = itemlist_copy(a->items);
        c->outline = itemlist_copy(a->outline);
        c->contour = itemlist_copy(a->contour);
        c->labels = itemlist_copy(a->labels);
        c->strip_points = keep_links.strip_points;
        c->strip_triangles = keep_links.strip_triangles;
        c->strip_positions = keep_links.strip_positions;
        c->strip_normals = keep_links.strip_normals;
        c->nstrip_points = 0;
        c->nstrip_triangles = 0;
        c->design = piece;
        c->face = face;
        // The copy owns its own copies of every list the record frees (the
        // labels and the outline as well as the two contours), so releasing
        // the piece frees nothing of the source's. Its hinge is cleared
        // rather than copied: the source's hinge is a fold of the source
        // design, which the piece's fold walks never meet and which is freed
        // when the source is folded again, leaving the copy pointing at it.
        c->hinge = nullptr;
        c->partner = nullptr;
        c->partner_design = nullptr;
        c->attached = 0;
        for (int g = 3; g < 6; g++)
            c->groups[g] = nullptr;
        c->ngroups = std::min(c->ngroups, 3);
        c->next = nullptr;
        c->face_next = nullptr;
        zgluearea** tail = &piece->glue_areas;
        while (*tail)
            tail = &(*tail)->next;
        *tail = c;
        tail = &face->glue_area;
        while (*tail)
            tail = &(*tail)->face_next;
        *tail = c;
    }
}

void tear_gap_mark(const zfolddesign* design, zitem* items)
{
    if (!design || !design->tear_contours)
        return;
    constexpr float gap = 0.5f;
    for (zitem* it = items; it;) {
        const float len = (it->type == 4 || it->type == 9) ? item_length(it) : 0.0f;
        if (len <= 5.0f || it->kind != TLINE) {
            it = it->link;
            continue;
        }
        zcoord_tag mid;
        item_mid_point(it, &mid);
        bool along = false;
        for (const zcontour* c = design->tear_contours; c && !along; c = c->next)
            along = c->items && (c->items->type == 4 || c->items->type == 9) && c->items->pointage == 4 &&
                    itemlist_min_dist(&mid, c->items) <= 0.02f;
        if (!along) {
            it = it->link;
            continue;
        }
        zitem* next = it->link;
        it->link = nullptr;
        zcoord_tag a, b;
        chain_point_at(it, (len - gap) / 2, &a);
        chain_point_at(it, (len + gap) / 2, &b);
        item_split_at(it, &a);
        zitem* middle = it->link;
        item_split_at(middle, &b);
        middle->type = 105;
        zitem* last = middle->link;
        last->link = next;
        it = next;
    }
}

bool fold_cross_split(const zitem* chain, zitem* item)
{
    if (!item || item->kind != TLINE)
        return false;
    const zgeomline_tag& s = item_as_line(item)->seg;
    const float len = item_length(item);
    for (const zitem* c = chain; c; c = c->link) {
        if (c->kind != TLINE)
            continue;
        int16_t n = 0;
        zcoord_tag p[2];
        seg_intersect(&s, &item_as_line(c)->seg, &n, &p[0], &p[1]);
        for (int k = 0; k < n && k < 2; k++) {
            zcoord_tag foot;
            float along = 0, off = 0;
            item_project_point(&p[k], item, &foot, &along, &off);
            if (along > tol && along < len - tol) {
                item_split_at(item, &p[k]);
                return true;
            }
        }
    }
    return false;
}

namespace {

bool on_chain(const zitem* chain, zcoord_tag p)
{
    return chain && itemlist_min_dist(&p, chain) <= tol;
}

// The distance along the chain of its point nearest to p.
float along_chain(const zitem* chain, zcoord_tag p)
{
    zcoord_tag foot;
    float along = 0;
    chain_nearest_point(chain, &p, &foot, &along);
    return along;
}

// Unit direction of the item at its start.
zcoord_tag item_start_dir(const zitem* it)
{
    const float len = item_length(it);
    zcoord_tag a = item_start_point_val(it), b;
    chain_point_at(it, std::fmin(len, 0.01f), &b);
    const float d = dist(a, b);
    return d > 0 ? zcoord_tag{(b.x - a.x) / d, (b.y - a.y) / d} : zcoord_tag{0, 0};
}

// Puts the fold item in place of the stretch of p from a to b when both ends
// and the item's middle lie on p: p is turned to run with the item, the
// stretch is cut out (closed runs it held are put back where they start),
// and p keeps its own direction afterwards.
void chain_take_fold_item(const zitem* item, bool closed, zitem** p)
{
    const zcoord_tag a = item_start_point_val(item), b = item_end_point_val(item);
    zcoord_tag m;
    item_mid_point(item, &m);
    if (!on_chain(*p, a) || !on_chain(*p, b) || !on_chain(*p, m) || dist(a, b) <= tol)
        return;
    zcoord_tag foot;
    float along = 0;
    const zitem* there = chain_nearest_point(*p, &m, &foot, &along);
    if (!there)
        return;
    const zcoord_tag u = item_start_dir(item), v = item_start_dir(there);
    const bool reversed = u.x * v.x + u.y * v.y < 0;
    if (reversed)
        chain_reverse(p);
    zitem* before = nullptr;
    zitem* rest = nullptr;
    if (closed) {
        rest = itemlist_copy(*p);
        chain_restart_at_point(&a, &rest);
    } else {
        const float total = itemlist_length(*p);
        const float at = along_chain(*p, a);
        before = chain_part_between(*p, 0, at);
        rest = chain_part_between(*p, at, total);
    }
    zitem* middle = nullptr;
    zitem* after = nullptr;
    if (rest) {
        const float total = itemlist_length(rest);
        const float at = along_chain(rest, b);
        middle = chain_part_between(rest, 0, at);
        after = chain_part_between(rest, at, total);
    }
    itemlist_free(&rest);
    // The closed runs of the cut stretch, headed by a point at b so that a
    // run from b is found too.
    zitem* head = item_new_line_typed(&b, &b, 1, 0);
    head->link = middle;
    middle = head;
    zloop* runs = chain_extract_loops(&middle, true, true);
    itemlist_free(&middle);
    zitem* chain = before;
    zitem* copy = item_copy(item);
    copy->link = nullptr;
    itemlist_append(&chain, copy);
    itemlist_concat(after, &chain);
    zcontour* run_list = nullptr;
    for (zloop* l = runs; l; l = l->next) {
        zcontour* c = contour_new();
        c->items = l->items;
        l->items = nullptr;
        contour_box_update(c);
        contourlist_append(c, &run_list);
    }
    looplist_free(&runs);
    contours_link_at_ends(run_list, false, &chain);
    contourlist_free(&run_list);
    for (zitem* it = chain; it; it = it->link)
        if (it->subtype != 3 && it->subtype != 6)
            it->subtype = 0;
    if (reversed)
        chain_reverse(&chain);
    itemlist_free(p);
    *p = chain;
}

}  // namespace

void chain_orient_on_folds(const zfolddesign* design, bool tear, zitem** chain)
{
    if (!design || !chain || !*chain)
        return;
    zsize_tag box;
    itemlist_extent(*chain, &box);
    extent_grow(&box, tol, &box);
    const zcoord_tag first = item_start_point_val(*chain), end = item_end_point_val(last_item(*chain));
    const bool closed = dist(first, end) <= tol;
    zitem* reference = nullptr;
    if (tear)
        for (const zcontour* c = design->tear_contours; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                if (it->type == 0) {
                    zitem* copy = item_copy(it);
                    copy->link = nullptr;
                    itemlist_append(&reference, copy);
                }
    for (zfold* s = design->folds; s; s = s->next) {
        const zsize_tag ends{std::fmin(s->end1.x, s->end2.x), std::fmax(s->end1.x, s->end2.x),
                             std::fmin(s->end1.y, s->end2.y), std::fmax(s->end1.y, s->end2.y)};
        if (ends.xmin > box.xmax || ends.xmax < box.xmin || ends.ymin > box.ymax || ends.ymax < box.ymin)
            continue;
        if (!s->line_item) {
            zitem* line = item_new_line_typed(&s->end1, &s->end2, 2, 0);
            chain_take_fold_item(line, closed, chain);
            item_free(&line);
            continue;
        }
        for (zitem* it = s->line_item; it; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            if (reference && itemlist_min_dist(&m, reference) <= 0.01f)
                continue;
            const bool a = on_chain(*chain, item_start_point_val(it));
            const bool b = on_chain(*chain, item_end_point_val(it));
            // A fold item running out of the chain ends where it crosses it.
            if (a != b && tear)
                fold_cross_split(*chain, it);
            chain_take_fold_item(it, closed, chain);
        }
    }
    itemlist_free(&reference);
}

void fold_line_trim_to_face(zfold* fold)
{
    if (!fold || !fold->line_item || !fold->face1 || !fold->face1->outline)
        return;
    const zitem* outline = fold->face1->outline;
    // Split at the crossings; a split piece is looked at again for the
    // crossings before the split point (bounded by the item count).
    int rounds = 0;
    for (zitem* it = fold->line_item; it && rounds < 10000; rounds++) {
        bool split = false;
        if (it->kind == TLINE)
            for (const zitem* o = outline; o && !split; o = o->link) {
                if (o->kind != TLINE)
                    continue;
                int16_t n = 0;
                zcoord_tag p[2];
                seg_intersect(&item_as_line(it)->seg, &item_as_line(o)->seg, &n, &p[0], &p[1]);
                for (int k = 0; k < n && k < 2 && !split; k++)
                    if (dist(p[k], item_start_point_val(it)) > tol && dist(p[k], item_end_point_val(it)) > tol) {
                        item_split_at(it, &p[k]);
                        split = true;
                    }
            }
        if (!split)
            it = it->link;
    }
    zitem* first = nullptr;
    zitem* last = nullptr;
    for (zitem* it = fold->line_item; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        if (locate_in_chain(nullptr, outline, m) <= LOCATE_INSIDE) {
            if (!first)
                first = it;
            last = it;
        }
    }
    if (!first)
        return;
    zitem* before = fold->line_item;
    if (before == first) {
        before = nullptr;
    } else {
        zitem* p = before;
        while (p->link != first)
            p = p->link;
        p->link = nullptr;
    }
    zitem* after = last->link;
    last->link = nullptr;
    itemlist_free(&before);
    itemlist_free(&after);
    fold->line_item = first;
    fold->end1 = item_start_point_val(first);
    fold->end2 = item_end_point_val(last);
}

int32_t tearaway_designs_build_all(zdoc_tag* ws, int32_t mode, zfolddesign* first)
{
    if (!ws || !ws->fold)
        return 0;
    int16_t ordinal = 0, set = 0;
    for (const zfolddesign* d = ws->fold->designs; d; d = d->next) {
        ordinal = std::max(ordinal, d->ordinal);
        set = std::max(set, d->tear_set);
    }
    // Only the designs in the chain when the walk starts: the pieces are
    // appended behind them.
    std::vector<zfolddesign*> start;
    for (zfolddesign* d = first; d; d = d->next)
        start.push_back(d);
    int32_t result = 0;
    for (zfolddesign* d : start)
        if (d->piece_count > 0 && d->piece_regions) {
            d->tear_set = ++set;
            result = tearaway_piece_designs_build(ws, mode, d, &ordinal);
        }
    return result;
}

void fold_names_number_pieces(zdoc_tag* ws, zdoc_tag* flat, zfolddesign* design)
{
    if (!design || design->tear_set <= 0)
        return;
    for (const zfold* f = design->folds; f; f = f->next) {
        if (!f->name || !f->name[0])
            continue;
        std::vector<zfold*> same;
        for (zfolddesign* q = design->next; q; q = q->next) {
            if (q->tear_set != design->tear_set)
                continue;
            for (zfold* g = q->folds; g; g = g->next)
                if (g->name && std::strcmp(g->name, f->name) == 0)
                    same.push_back(g);
        }
        if (same.size() < 2)
            continue;
        std::string base = f->name;
        const size_t hash = base.rfind('#');
        if (hash != std::string::npos && hash > 0)
            base.resize(hash);
        std::vector<std::pair<float, zfold*>> keyed;
        for (zfold* g : same) {
            zcoord_tag foot;
            float along = 0;
            chain_nearest_point(f->line_item, &g->mid, &foot, &along);
            keyed.emplace_back(along, g);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const std::pair<float, zfold*>& a, const std::pair<float, zfold*>& b) {
                             return a.first < b.first;
                         });
        int k = 1;
        for (auto& e : keyed) {
            char buf[300];
            std::snprintf(buf, sizeof buf, "%s#%d", base.c_str(), k++);
            std::free(e.second->name);
            e.second->name = text_copy(buf);
        }
    }
    if (!flat)
        return;
    for (zfolddesign* q = design->next; q; q = q->next)
        if (q->tear_set == design->tear_set && q->piece_index > 0) {
            fold_read_bends(ws, flat, q, q);
            folddesign_read_fold_vars(ws, flat, q, q);
        }
}

void tearaway_number_designs(zdoc_tag* ws, zdoc_tag* flat, bool had_designs, zfolddesign* first)
{
    (void)had_designs;
    if (!ws || !ws->fold || !first)
        return;
    std::vector<zfolddesign*> sources;
    for (zfolddesign* d = first; d; d = d->next)
        if (d->piece_count > 0 && d->piece_regions)
            sources.push_back(d);
    if (sources.empty())
        return;
    tearaway_designs_build_all(ws, 0, first);
    for (zfolddesign* d : sources)
        fold_names_number_pieces(ws, flat, d);
}
