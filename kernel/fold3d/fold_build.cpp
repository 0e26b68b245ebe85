// The fold-model build driver: creases become folds, folds are split and
// numbered, faces are walked from both sides of every fold, and the result
// is cleaned, checked for complexity and counted. Faces of a design without
// a 3D workspace own their items; with one, the face sections take them.

#include "kernel/fold3d/fold_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/path_follow.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_inner_lines.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_prune.h"
#include "kernel/fold3d/glue_areas.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/region_distribute.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"

// Builds the folds and faces of a design from the crease and cut lines of a region, with
// fold_build_model calling the other functions in a fixed order. Creases are turned into folds
// first, then a scratch tree of the region's curves is walked from the folds to find the faces,
// and that tree is freed before the faces are cleaned and their outlines finished. The design
// carries the state between steps: its folds and faces lists, the fold_work chain and the no_folds
// flag. The hooks below start out null and each is tested before it is called, so a build without
// them skips those steps or uses a built-in one.
zfoldbuildhooks fold_build_hooks = {};

namespace {

constexpr int NONFOL_LINE = 30000;

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The curved creases of line type 206 that cannot fold.
zitem* folds_collect_curved_creases(zdoc_tag* doc, zfolddesign* design)
{
    // The result holds copies, so the caller frees it apart from the design and the folds keep
    // their own lines.
    zitem* out = nullptr;
    for (zfold* f = design->folds; f; f = f->next) {
        float span = dist_pp(f->end1, f->end2);
        // A chain longer than the straight distance between the fold's ends must bend somewhere.
        // Two lines of 3 and 4 at a right angle measure 7 against a span of 5, so their type 206
        // items are collected although each one is straight.
        bool long_line = itemlist_length(f->line_item) > span + 0.01f;
        for (zitem* it = f->line_item; it; it = it->link) {
            if (it->type != 206)
                continue;
            // A straight segment has a radius that is not positive, so the sign alone tells an arc
            // from a line.
            bool arc = it->kind == TLINE && item_as_line(it)->seg.radius > 0;
            if (it->kind == TBEZIER || arc || long_line)
                itemlist_append(&out, item_copy(it));
        }
    }
    itemlist_beziers_to_arcs(doc, &out);
    return out;
}

// Takes the bridge patterns off every line of the region, placed designs
// included, so its cut lines run on unbroken into the faces' sections.
void section_clear_bridges(const zitemtree* n)
{
    // Items sit on leaf nodes: a node with an item ends the descent. Left branches are taken by
    // recursion and right branches by the loop. The region's own items are changed here, not
    // copies.
    while (n) {
        if (n->item) {
            if (n->item->kind == TLINE)
                item_bridge_pattern_set(nullptr, n->item);
            return;
        }
        section_clear_bridges(n->left);
        n = n->right;
    }
}

// A null region gives an empty list. The curves come as a list of their own, which the caller
// hands on to section_build.
zitem* walk_tree_items(zitemtree* region)
{
    zitem* all = region ? section_curve_list(region) : nullptr;
    itemlist_beziers_to_arcs(nullptr, &all);
    itemlist_clear_bridges(all);
    return all;
}

// The box test is a cheap filter. The box is grown by the same 0.2 that the distance test allows,
// so a point just outside the outline still reaches the exact test. Faces without a tree have no
// extent to test and are passed over.
bool item_near_face(zfolddesign* design, zcoord_tag p)
{
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->tree)
            continue;
        zsize_tag g;
        extent_grow(&f->tree->extent, 0.2f, &g);
        if (!box_contains_point(&p, &g, 0.0f))
            continue;
        if (itemlist_min_dist(&p, f->outline) <= 0.2f)
            return true;
    }
    return false;
}

}  // namespace

// The length is that of the whole line chain, so a fold made of two pieces of 1.0 stays while a
// single piece of 1.4 goes. The next pointer is read first because the release takes the fold out
// of the list.
void folds_drop_short(zfolddesign* design)
{
    for (zfold* f = design->folds; f;) {
        zfold* next = f->next;
        if (itemlist_length(f->line_item) < 1.5f)
            folddesign_fold_release(design, f);
        f = next;
    }
}

// Picks the line of type 1 or 261 that reaches furthest right, keeping the first one on a tie. The
// caller owns the returned copy, which is null when no line qualifies; the list searched is freed
// here.
zitem* section_outer_cut_line(zitemtree* region)
{
    zitem* all = region ? section_curve_list(region) : nullptr;
    zitem* best = nullptr;
    float bx = -1e10f;
    for (zitem* it = all; it; it = it->link) {
        if (it->type != 1 && it->type != 261)
            continue;
        zsize_tag b;
        item_extent(it, &b);
        if (b.xmax > bx) {
            bx = b.xmax;
            best = it;
        }
    }
    zitem* out = best ? item_copy(best) : nullptr;
    itemlist_free(&all);
    return out;
}

// Relinks fold_work through work_next in the order of the folds list and recounts nfolds. Call it
// after folds have been added or removed, since the chain is separate from the list and does not
// follow it by itself.
void folddesign_worklist_reset(zfolddesign* design)
{
    folddesign_counts_update(design);
    zfold** tail = &design->fold_work;
    for (zfold* f = design->folds; f; f = f->next) {
        *tail = f;
        tail = &f->work_next;
    }
    *tail = nullptr;
    int n = 0;
    for (zfold* f = design->folds; f; f = f->next)
        n++;
    design->nfolds = static_cast<int16_t>(n);
}

void folddesign_placeholder_fold(zfolddesign* design, zitemtree* section)
{
    float x = 0, y = 0;
    zgeomline_tag g{};
    section_rightmost_line(section, &x, &y, &g);
    // An x still this low means that no line was found; the design is then left as it was.
    if (x <= -1e9f)
        return;
    zfold* f = fold_new();
    f->bend_angle = geom_pi;
    f->hinge_state = 1;
    f->reversed = 0;
    f->end1 = g.start;
    f->end2 = g.end;
    f->dir = zcoord_tag{0, 1};
    f->design = design;
    zitem* line = nullptr;
    item_new(&line, TLINE);
    line->type = 1;
    item_as_line(line)->seg = g;
    // The fold takes over the line, which is released with it.
    f->line_item = line;
    chain_point_at(line, 0.5f * item_length(line), &f->mid);
    foldlist_free(&design->folds);
    design->folds = f;
    design->fold_work = f;
    f->work_next = nullptr;
    fold_classify(f);
}

// Folds are kept when has_edge_folds is set. The base face is set in either case to the first
// face, or to null when there is none.
void folddesign_drop_placeholder(zfolddesign* design)
{
    if (!design->has_edge_folds) {
        foldlist_free(&design->folds);
        design->fold_work = nullptr;
        design->nfolds = 0;
        design->no_folds = 1;
    }
    design->base_face = design->faces;
}

namespace {

struct zfoldbox {
    // Not owned: the boxes hold good only while the design's folds are neither freed nor replaced.
    zfold* fold;
    zsize_tag box;   // the line (label line when it has one) grown by 0.15
};

// The growth of 0.15 equals the largest distance that fold_sides_assign accepts, so the box test
// does not turn away a point that the exact distance would let through. Folds with neither a label
// line nor a line chain get no box.
std::vector<zfoldbox> fold_boxes(zfolddesign* design)
{
    std::vector<zfoldbox> out;
    for (zfold* f = design->folds; f; f = f->next) {
        const zitem* ref = f->label_line ? f->label_line : f->line_item;
        if (!ref)
            continue;
        zsize_tag b;
        if (f->label_line)
            item_extent(f->label_line, &b);
        else
            itemlist_extent(f->line_item, &b);
        extent_grow(&b, 0.15f, &b);
        out.push_back({f, b});
    }
    return out;
}

// The fold boxes listed in the cells of a uniform grid that they cover, in
// their own order, so that the boxes holding a point are met in that order.
struct zfoldboxgrid {
    // Points at the caller's vector, which must outlive the grid.
    const std::vector<zfoldbox>* folds = nullptr;
    float x0 = 0, y0 = 0, cell = 1;
    int nx = 0, ny = 0;
    std::vector<std::vector<uint32_t>> cells;
};

// Values beyond the grid are clamped to its edge cells. With v0 0, cell 2 and n 5, 7.3 gives 3, -3
// gives 0 and 40 gives 4. Boxes and points go through the same rounding, so a point inside a box
// always falls in a cell that lists the box.
int grid_index(float v, float v0, float cell, int n)
{
    return std::clamp(static_cast<int>(std::floor((v - v0) / cell)), 0, n - 1);
}

zfoldboxgrid fold_box_grid(const std::vector<zfoldbox>& folds)
{
    zfoldboxgrid g;
    g.folds = &folds;
    if (folds.empty())
        return g;
    zsize_tag all = folds[0].box;
    double size = 0;
    for (const zfoldbox& fb : folds) {
        all.xmin = std::min(all.xmin, fb.box.xmin);
        all.xmax = std::max(all.xmax, fb.box.xmax);
        all.ymin = std::min(all.ymin, fb.box.ymin);
        all.ymax = std::max(all.ymax, fb.box.ymax);
        size += std::max(fb.box.xmax - fb.box.xmin, fb.box.ymax - fb.box.ymin);
    }
    // The cell is the mean of the boxes' longer sides, but at least 1. Longer sides of 10, 20 and
    // 30 give a cell of 20, and a total width of 100 then gives 6 columns. The limit of 512 each
    // way bounds the memory when small folds lie far apart.
    g.cell = static_cast<float>(std::max(size / folds.size(), 1.0));
    g.x0 = all.xmin;
    g.y0 = all.ymin;
    g.nx = std::clamp(static_cast<int>((all.xmax - all.xmin) / g.cell) + 1, 1, 512);
    g.ny = std::clamp(static_cast<int>((all.ymax - all.ymin) / g.cell) + 1, 1, 512);
    g.cells.resize(static_cast<size_t>(g.nx) * g.ny);
    // Indexes are added in rising order, which keeps each cell in fold order. fold_sides_assign
    // needs that to settle equal distances in favour of the earlier fold.
    for (size_t i = 0; i < folds.size(); i++) {
        const zsize_tag& b = folds[i].box;
        const int ax = grid_index(b.xmin, g.x0, g.cell, g.nx), bx = grid_index(b.xmax, g.x0, g.cell, g.nx);
        const int ay = grid_index(b.ymin, g.y0, g.cell, g.ny), by = grid_index(b.ymax, g.y0, g.cell, g.ny);
        for (int y = ay; y <= by; y++)
            for (int x = ax; x <= bx; x++)
                g.cells[static_cast<size_t>(y) * g.nx + x].push_back(static_cast<uint32_t>(i));
    }
    return g;
}

// The folds whose boxes may hold the point, in fold order.
const std::vector<uint32_t>* fold_box_cell(const zfoldboxgrid& g, zcoord_tag p)
{
    // Without folds there are no cells, and the caller has to accept null.
    if (g.cells.empty())
        return nullptr;
    return &g.cells[static_cast<size_t>(grid_index(p.y, g.y0, g.cell, g.ny)) * g.nx +
                    grid_index(p.x, g.x0, g.cell, g.nx)];
}

// Matches the fold-type items of a face's outline to the nearest fold by their midpoints, then
// uses the running direction to decide which side of the fold the face takes. It overwrites the
// face and side item already stored for that side.
void fold_sides_assign(const zfoldboxgrid& grid, zface* face)
{
    zfold* prev = nullptr;
    for (zitem* it = face->outline; it; it = it->link) {
        if (!ruletype_is_fold_or_marked(it->type) || item_length(it) < 1.5f)
            continue;
        zcoord_tag m;
        item_mid_point(it, &m);
        zfold* best = nullptr;
        float bd = 1e20f;
        const std::vector<uint32_t>* cell = fold_box_cell(grid, m);
        if (!cell)
            continue;
        for (uint32_t i : *cell) {
            const zfoldbox& fb = (*grid.folds)[i];
            if (!box_contains_point(&m, &fb.box, 0.0f))
                continue;
            zfold* f = fb.fold;
            float d = f->label_line ? item_abs_dist(&m, f->label_line) : itemlist_min_dist(&m, f->line_item);
            if (d < bd) {
                bd = d;
                best = f;
            }
        }
        // Outline pieces that follow one another on the same fold are handled once, with the first
        // piece standing for them.
        if (!best || bd > 0.15f || best == prev)
            continue;
        prev = best;
        const zitem* second = best->items2 ? best->items2 : best->line_item;
        // Being near is not enough: the midpoint must lie within 0.02 of the fold's second line,
        // or of its own line when it has none, and the fold's middle must lie within 0.15 of the
        // outline.
        if (!second || itemlist_min_dist(&m, second) > 0.02f || itemlist_min_dist(&best->mid, face->outline) > 0.15f)
            continue;
        zcoord_tag d, fd = best->dir;
        item_dir_at_param(it, 0.5f, &d);
        // On a crease of several pieces the direction can differ from the fold's overall one, so
        // the segment nearest to the midpoint is used when it is a line.
        if (best->line_item) {
            zcoord_tag foot;
            float along;
            zitem* n = chain_nearest_point(best->line_item, &m, &foot, &along);
            if (n && n->kind == TLINE)
                seg_dir_at(&item_as_line(n)->seg, &foot, &fd);
        }
        // An outline item running with the fold makes this face1, one running against it face2.
        // For a fold direction of (0, 1), an item going up gives 1 and so face1, and one going
        // down gives -1 and so face2.
        if (vec_dot(d, fd) > 0) {
            best->face1 = face;
            best->side_item1 = it;
        } else {
            best->face2 = face;
            best->side_item2 = it;
        }
    }
}

}  // namespace

// Builds the boxes and the grid for one face. fold_build_model builds them once and shares them
// over its faces instead.
void face_fold_sides_assign(zfolddesign* design, zface* face)
{
    const std::vector<zfoldbox> boxes = fold_boxes(design);
    fold_sides_assign(fold_box_grid(boxes), face);
}

zitem* outline_arcs_to_lines(float a, float b, const zitem* outline)
{
    zitem* copy = itemlist_copy(outline);
    itemlist_arcs_to_lines_ex(&copy, a, b);
    for (float aa : {0.3f, 0.8f}) {
        if (itemlist_count(copy) <= 800)
            break;
        itemlist_free(&copy);
        copy = itemlist_copy(outline);
        itemlist_arcs_to_lines_ex(&copy, aa, 0.5f);
    }
    return copy;
}

// Mode 0 reduces a long list of holes and carries on, while other modes report the design as too
// complex. The later limits on items and folds hold in both cases.
int32_t folddesign_check_complexity(zfolddesign* design, int32_t mode)
{
    bool too_many = false;
    for (zface* f = design->faces; f; f = f->next) {
        if (looplist_count(f->holes) <= 500)
            continue;
        if (mode == 0) {
            looplist_reduce(501, &f->holes);
            if (!f->holes)
                f->state = 1;
        } else {
            too_many = true;
        }
    }
    if (too_many)
        return FOLD_BUILD_COMPLEX;
    for (zface* f = design->faces; f; f = f->next) {
        int n = itemlist_count(f->outline);
        for (zloop* l = f->holes; l; l = l->next)
            n += itemlist_count(l->items);
        // Outline and hole items count together, so 16000 still pass.
        if (n >= 16001)
            return FOLD_BUILD_COMPLEX;
    }
    int nf = 0;
    for (zfold* f = design->folds; f; f = f->next)
        nf++;
    // With 350 folds or fewer no face can reach 351, so the count per face is skipped.
    if (nf <= 350)
        return FOLD_BUILD_OK;
    // Folds per face, counted in one pass over the folds.
    std::unordered_map<const zface*, int> per_face;
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->face1 && ++per_face[f->face1] >= 351)
            return FOLD_BUILD_COMPLEX;
        // A fold with the same face on both sides counts once for it.
        if (f->face2 && f->face2 != f->face1 && ++per_face[f->face2] >= 351)
            return FOLD_BUILD_COMPLEX;
    }
    return FOLD_BUILD_OK;
}

void folds_share_face_pair_angle(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->hinge_state != 0 || !f->face1 || !f->face2)
            continue;
        // The pair matches either way round, as two folds may name the same faces in opposite
        // order.
        auto same_pair = [&](const zfold* g) {
            return (g->face1 == f->face1 && g->face2 == f->face2) || (g->face1 == f->face2 && g->face2 == f->face1);
        };
        // The last angle in the list that is not flat wins. Angles of pi, 1.57 and pi between the
        // same two faces all become 1.57; if they are all flat, the fold's own angle is used. It
        // is written to the pair's other folds whatever their hinge_state.
        float angle = f->bend_angle;
        for (zfold* g = design->folds; g; g = g->next)
            if (g->hinge_state == 0 && same_pair(g) && std::fabs(g->bend_angle - geom_pi) > 1e-5f)
                angle = g->bend_angle;
        for (zfold* g = design->folds; g; g = g->next)
            if (same_pair(g))
                g->bend_angle = angle;
    }
}

// A null pointer or null design is accepted. The design is cut from its list before the last call,
// so that designs linked after it are not freed with it.
void folddesign_build_release(zfolddesign** design)
{
    if (!design || !*design)
        return;
    for (zface* f = (*design)->faces; f; f = f->next)
        face_items_free(f);
    itemlist_free(&(*design)->labels);
    (*design)->next = nullptr;
    folddesignlist_free(design, 0);
}

int32_t fold_build_model(zdoc_tag* ws, zdoc_tag* doc, int32_t value, zitemtree* region, uint8_t no_face_sections,
                         zitem* type14, zitem* tears, zcontour* contours, zfolddesign* design,
                         const ztransform_tag* xform, int32_t mode, const zgaprec* gap, int16_t* outside_colour,
                         int16_t* inside_colour, zitem** curved, zitem** collected)
{
    *outside_colour = 0;
    *inside_colour = 0;
    *curved = nullptr;
    *collected = nullptr;
    // The lists declared from here on are temporary and belong to this function, so each return
    // below has to free or hand on those still held.
    design->base_face = nullptr;
    zitem* unfoldable = nullptr;
    zitem* extra = nullptr;
    zfold* dropped = nullptr;
    int32_t failures = 0;
    zfoldmodel* model = ws ? ws->fold : nullptr;
    zgluearea* glue = ws ? glue_areas_from_sections(ws, value, doc, xform) : nullptr;

    if (type14 && fold_build_hooks.lines_collect)
        extra = fold_build_hooks.lines_collect(ws, doc, gap, region, collected);

    int32_t found = 0;
    design->folds = folds_build_from_lines(ws, doc, region, extra, design, &found);
    float dimple = 0;
    if (var_get_real(doc, "DIMPLE", &dimple))
        design->dimple_percent = static_cast<int16_t>(std::trunc(dimple));
    folds_split_at_crossings(doc, region, design, gap, &found);
    // Comes after the split at crossings, which can leave pieces too short to keep, and before the
    // numbering, so that dropped pieces use up no number.
    folds_drop_short(design);
    folds_number_same_names(doc, region, design);

    *curved = folds_collect_curved_creases(doc, design);
    // Curved creases end the build before faces are sought. The caller receives the copies in
    // curved, while the collected lines are freed.
    if (*curved) {
        itemlist_free(collected);
        itemlist_free(&extra);
        gluearealist_free(&glue);
        return FOLD_BUILD_CURVED;
    }
    design->order_rebuilt = 0;
    const bool had_folds = design->folds != nullptr;
    design->no_folds = had_folds ? 0 : 1;

    if (had_folds && fold_build_hooks.fold_ends_link)
        fold_build_hooks.fold_ends_link(doc, region, design);
    zitemtree* tree = nullptr;
    section_clear_bridges(region);
    // The walks run on a scratch tree, so the cuts made below do not reach the region's own lines.
    section_build(doc, walk_tree_items(region), 0, &tree);
    if (!had_folds && tree)
        folddesign_placeholder_fold(design, tree);
    section_split_cuts_at_folds(doc, tree);
    // The walk tree's lines are also cut where they cross one another: the
    // path follower turns at crossings either way, and short pieces keep the
    // candidates it scans at each step few on designs of long crease lines.
    if (tree)
        itemtree_split_crossings_typed(tree, tree, geom_tol, 0);

    face_walk_index_begin(design);
    // The walk tree stays as it is until it is freed: the walks share the
    // path follower's cached items.
    path_cache_hold(tree);
    if (tree)
        for (zfold* f = design->folds; f; f = f->next) {
            // The two sides are walked with the fold's ends swapped, which sends each walk to the
            // other side. A side that already has its face is not walked again.
            if (!f->face1)
                f->face1 = face_walk_from_fold(ws, doc, gap, region, tree, design, f, f->end1, f->end2, &f->mid, 0,
                                               &failures, &unfoldable);
            if (!f->face2)
                f->face2 = face_walk_from_fold(ws, doc, gap, region, tree, design, f, f->end2, f->end1, &f->mid, 0,
                                               &failures, &unfoldable);
        }
    bool local_no_folds = !had_folds;
    if (had_folds) {
        folds_attach_faces(doc, design, &dropped, &failures, &unfoldable);
        // A part that no fold touches is not reached by the walks above. If the middle of the
        // rightmost cut line is not within 0.2 of a face, one more walk starts from that line
        // without a fold.
        zitem* outer = tree ? section_outer_cut_line(region) : nullptr;
        if (outer && outer->kind == TLINE && !ruletype_is_fold(outer->type)) {
            zcoord_tag m;
            item_mid_point(outer, &m);
            if (!item_near_face(design, m)) {
                zcoord_tag s = item_start_point_val(outer), e = item_end_point_val(outer);
                face_walk_from_fold(ws, doc, gap, region, tree, design, nullptr, s, e, &m, 1, &failures,
                                    &unfoldable);
            }
        }
        item_free(&outer);
        face_walk_index_end();
        if (!design->folds) {
            local_no_folds = true;
            folddesign_placeholder_fold(design, region);
        }
    }
    face_walk_index_end();
    // The cache refers to items of the scratch tree, so it has to be released before the tree is
    // freed.
    path_cache_release();
    itemtree_free(&tree);
    // One face can be reached from several folds, so equal faces are merged before the outlines
    // are cleaned.
    faces_merge_duplicates(design);
    folds_straighten(design, 1);
    for (zface* f = design->faces; f; f = f->next)
        if (f->outline) {
            // The face's tree is made from its outline, so it is rebuilt once the outline has
            // changed.
            chain_remove_retraces(&f->outline);
            face_tree_rebuild(doc, f);
        }
    folds_drop_unsupported(extra, design);
    if (local_no_folds)
        folddesign_drop_placeholder(design);
    folddesign_worklist_reset(design);
    if (model)
        model->built = 1;
    if (!design->faces) {
        itemlist_free(&unfoldable);
        foldlist_free(&dropped);
        gluearealist_free(&glue);
        itemlist_free(&extra);
        return FOLD_BUILD_NO_FACE;
    }
    if (ws) {
        // Removing faces can leave folds without support, so these are dropped again and the work
        // chain is then renewed.
        if (folddesign_prune_faces(design, &unfoldable))
            folds_drop_unsupported(extra, design);
        folddesign_worklist_reset(design);
    }
    if (local_no_folds && design->folds)
        folddesign_drop_placeholder(design);
    if (ws && design->nfolds < 2)
        folddesign_labels_write(ws, doc, value, xform, design);
    // Without creases there is nothing to report as unfoldable. The test below relies on the freed
    // list's pointer being null.
    if (!had_folds)
        itemlist_free(&unfoldable);
    if (ws && unfoldable && region) {
        zitemtree* sec = nullptr;
        section_build(doc, unfoldable, 0, &sec);
        // The section now holds these items; clearing the pointer keeps the free below from
        // releasing them a second time.
        unfoldable = nullptr;
        if (sec)
            section_name_insert(sec, "NONFOL", NONFOL_LINE, region);
    }
    itemlist_free(&unfoldable);
    if (fold_build_hooks.cut_short_loops)
        fold_build_hooks.cut_short_loops(design);
    if (ws) {
        uint8_t outside_lines = 0;
        // The region's items are distributed in two passes. Inner lines are rebuilt and slivers
        // removed in between, so the second pass sees just the faces that remain.
        if (!no_face_sections && region)
            region_items_distribute(doc, region, design->faces, 0, outside_colour, inside_colour, &outside_lines);
        for (zface* f = design->faces; f; f = f->next)
            if (f->inner_items || f->state == 2)
                face_inner_lines_rebuild(design, f);
        faces_remove_slivers(design);
        if (!no_face_sections && region)
            region_items_distribute(doc, region, design->faces, 1, outside_colour, inside_colour, &outside_lines);
        if (fold_build_hooks.keep_main_part)
            fold_build_hooks.keep_main_part(design);
        glue_areas_attach(ws, glue, design);
        // The areas have been handed over to the design, so they are not freed here.
        glue = nullptr;
    }

    int32_t status = FOLD_BUILD_OK;
    const float step = gap ? gap->offset_step : 0.5f;
    // Gathered once after the last step that may remove folds. The loop below must leave the folds
    // list alone, since the boxes point into it.
    const std::vector<zfoldbox> boxes = fold_boxes(design);
    const zfoldboxgrid box_grid = fold_box_grid(boxes);
    for (zface* f = design->faces; f; f = f->next) {
        // Frees the nodes alone: the outline still holds the items, and the next statement reads
        // them.
        if (f->tree)
            itemtree_free_nodes(&f->tree);
        zitem* lines = outline_arcs_to_lines(design->no_folds ? -1.0f : 0.0f, step, f->outline);
        itemlist_free(&f->outline);
        f->outline = lines;
        face_tree_rebuild(doc, f);
        int32_t chains = 0;
        if (fold_build_hooks.outline_and_holes) {
            chains = fold_build_hooks.outline_and_holes(ws, design, f, mode);
        } else {
            // Without the hook, the holes are built anew from the outline, which may itself be
            // replaced, and the tree is rebuilt to match.
            itemtree_free_nodes(&f->tree);
            face_holes_release(f);
            f->holes = face_outline_build(design->caliper, &f->outline);
            face_tree_rebuild(doc, f);
        }
        if (f->inner_items)
            face_inner_items_simplify(f);
        // The side items are given once the outline has been replaced by
        // its copy without arcs: given before, as on the old outline, they
        // would name items freed with it. They are items of the final outline.
        fold_sides_assign(box_grid, f);
        // More than 500 chains from the hook is too complex in every mode, while more than 500
        // holes counts just for modes above 0. The loop goes on, so the remaining faces are still
        // finished.
        if (chains > 500 || (looplist_count(f->holes) > 500 && mode > 0))
            status = FOLD_BUILD_COMPLEX;
    }
    if (status == FOLD_BUILD_OK)
        status = folddesign_check_complexity(design, mode);
    // A design without folds has no fold to lead to a base face, so the first face is taken.
    if (design->no_folds && !design->base_face)
        design->base_face = design->faces;
    folddesign_counts_update(design);
    if (ws && fold_build_hooks.presets_apply) {
        // The extra lines are still needed here, which is why they are freed at the end and not
        // after the folds are built.
        fold_build_hooks.presets_apply(doc, extra, design);
        fold_build_hooks.presets_apply(doc, tears, design);
    }
    // The dropped folds are kept until now because the contours are applied with them.
    if (ws && contours && fold_build_hooks.apply_contours)
        fold_build_hooks.apply_contours(ws, contours, dropped, design);
    // Runs after the hooks, so it spreads the bend angles as they stand at the end of the build.
    if (ws && model && model->built)
        folds_share_face_pair_angle(design);
    // The bends are read by the fold set-up, the one caller, once it has
    // kept the design and read its fold variables (fold_read_bends there).
    foldlist_free(&dropped);
    itemlist_free(&extra);
    return status;
}
