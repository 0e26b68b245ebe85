// The face-mesh pass: runs the hole, fold-side, contour, band and strip
// steps of one face in their fixed order, numbers the flat vertices through
// a point tree and hands the mesh record its points, strips and triangles.

#include "kernel/fold3d/fold_compute_pass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_contours.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/facemesh_bands.h"
#include "kernel/fold3d/facemesh_fit.h"
#include "kernel/fold3d/facemesh_folds.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_holes.h"
#include "kernel/fold3d/facemesh_inner.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/facemesh_sides.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

int contour_items(const zcontour* list)
{
    int n = 0;
    for (const zcontour* c = list; c; c = c->next)
        n += itemlist_count(c->items);
    return n;
}

int contour_items_max(const zcontour* list)
{
    int n = 0;
    for (const zcontour* c = list; c; c = c->next)
        n = std::max(n, itemlist_count(c->items));
    return n;
}

void contours_append(zcontour* more, zcontour** list)
{
    zcontour** slot = list;
    while (*slot)
        slot = &(*slot)->next;
    *slot = more;
}

// Start points of the outline items in order.
std::vector<zcoord_tag> outline_starts(const zitem* outline)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = outline; it; it = it->link)
        pts.push_back(item_start_point_val(it));
    return pts;
}

// The start of every contour item goes into the tree unless a point lies there.
void tree_add_contour_starts(zpointtree* tree, const zcontour* contours)
{
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            pointtree_find_or_add(tree, item_start_point_val(it));
}

// Outline items (not of type 99) on which a contour vertex lies away from
// their ends are split there; returns the number of splits.
int outline_split_at_contour_vertices(const zcontour* contours, zitem* outline)
{
    if (!outline)
        return 0;
    zitemgrid grid;
    itemgrid_build(&grid, outline, itemlist_count(outline) + contour_items(contours));
    int splits = 0;
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            const zcoord_tag p = item_start_point_val(it);
            zcoord_tag foot;
            float dist = 0.0f;
            zitem* near = itemgrid_nearest(&grid, p, geom_tol, &foot, &dist);
            if (!near || near->type == 99 || point_gap(foot, p) > geom_tol)
                continue;
            if (point_gap(foot, item_start_point_val(near)) <= geom_tol ||
                point_gap(foot, item_end_point_val(near)) <= geom_tol)
                continue;
            zitem* copy = item_split_at_point(near, &foot);
            if (copy) {
                itemgrid_add(&grid, copy);
                ++splits;
            }
        }
    return splits;
}

// The longest item of type 1, 261 or 102 (the first of equal lengths).
zitem* outline_longest_cut(zitem* outline)
{
    zitem* best = nullptr;
    float len = -1.0f;
    for (zitem* it = outline; it; it = it->link)
        if ((it->type == 1 || it->type == 261 || it->type == 102) && item_length(it) > len) {
            best = it;
            len = item_length(it);
        }
    return best;
}

// The mesh arrays a pass writes, freed before a new pass fills them.
void mesh_pass_arrays_free(zfacemesh* m)
{
    std::free(m->quads);
    std::free(m->thick);
    std::free(m->triangles);
    std::free(m->points);
    std::free(m->band_strips);
    std::free(m->bend_strips);
    std::free(m->line_strips);
    std::free(m->pervertex);
    std::free(m->fold_anchors);
    m->fold_anchors = nullptr;
    m->quads = nullptr;
    m->thick = nullptr;
    m->triangles = nullptr;
    m->points = nullptr;
    m->band_strips = m->bend_strips = m->line_strips = nullptr;
    m->pervertex = nullptr;
    m->nquads = m->nthick = m->ntriangles = m->nflat = m->nvertices = m->noutline = 0;
    m->nband = m->nbend = m->nline = 0;
}

template <typename T>
T* exact_copy(const T* src, int32_t n)
{
    if (!src || n <= 0)
        return nullptr;
    T* out = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
    std::memcpy(out, src, sizeof(T) * static_cast<size_t>(n));
    return out;
}

// The first item of a section in line order (nullptr when it holds none).
const zitem* section_first_item(const zitemtree* n)
{
    while (n) {
        if (n->item)
            return n->item;
        if (const zitem* first = section_first_item(n->left))
            return first;
        n = n->right;
    }
    return nullptr;
}

}  // namespace

zfolddesign* fold_compute_pass(zdoc_tag* doc, zfolddesign* design, zface* face, zitem** outline)
{
    if (!design || !face || !outline)
        return design;
    if (!face->mesh)
        face->mesh = facemesh_new();
    zfacemesh* mesh = face->mesh;
    mesh_pass_arrays_free(mesh);
    // Vertex arrays made from the old mesh go with it.
    face_vertices_drop(face);
    facemesh_variants_free(mesh);
    facemesh_walls_free(mesh);
    mesh->hinges_taken = 0;
    mesh->design = design;

    const bool thick = doc && doc->fold && doc->fold->show_thickness && design->caliper > 0.1f;
    if (fold_build_hooks.torn_texture_setup)
        fold_build_hooks.torn_texture_setup(doc, design);
    const float stretch = face_min_fold_stretch(design, face);

    // The work outline. A face with holes starts from its second outline,
    // the outline without the holes. Only a change of base face gives faces
    // that second outline, yet this pass joins the holes into the face's
    // outline: met undecided and without one, the face takes its outline
    // as it is now, before any hole is joined in, so that a later pass (a
    // new caliper, the thickness shown) starts from it too and joins each
    // hole once instead of joining them into an outline that has them.
    // The decision at the end of the pass then keeps or drops it.
    if (face->holes && !face->outline2 && face->outline2_state == 0 && face->outline)
        face->outline2 = itemlist_copy(face->outline);
    if (face->outline2 && face->holes) {
        itemlist_free(outline);
        *outline = itemlist_copy(face->outline2);
    } else if (itemlist_count(face->outline) > itemlist_count(*outline)) {
        itemlist_free(outline);
        *outline = itemlist_copy(face->outline);
    }
    const bool dense = outline_is_dense(*outline);

    zloop* holes = itemchain_list_copy(face->holes);
    zitem* inner = itemlist_copy(face->inner_items);
    if (holes && holes_absorb_inner_items(holes, &inner))
        face_inner_items_set(doc, design, face, itemlist_copy(inner));
    zitem* lines107 = itemlist_extract_type(107, &inner);
    itemlist_replace_type(inner, 3, 1);
    zcontour* innerchains = inner ? chain_follow(doc, inner, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    zcontour* chains107 = lines107 ? chain_follow(doc, lines107, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    face->has_107_lines = chains107 ? 1 : 0;

    zloop* sideloops = nullptr;
    zcontour* sidecontours = nullptr;
    if (*outline) {
        facemesh_merge_fold_pieces(design, face, *outline);
        if (holes)
            facemesh_loops_split_outline(holes, *outline);
        if (innerchains) {
            zloop* joined = contours_copy_joined(innerchains);
            facemesh_loops_split_outline(joined, *outline);
            looplist_free(&joined);
        }
        facemesh_holes_prepare(design, &holes);
        sideloops = facemesh_fold_sides(design, face, outline, &sidecontours);
        if (chains107)
            outline_split_near_chain_ends(chains107, *outline);
    }
    facemesh_drop_short_cuts(outline);
    const int32_t nedge = facemesh_count_edge_folds(design, *outline);
    zitem* saved = itemlist_copy(*outline);
    if (sidecontours && holes)
        facemesh_fit_contours(design->caliper, face, &holes, &sidecontours, nullptr);
    facemesh_mark_cut_items(sideloops, *outline);

    zitem* walls = nullptr;
    zcontour* contours = face_contours_build(doc, design, face, outline, sidecontours, holes, &sideloops,
                                             chains107, stretch, dense, &walls);
    zloop* wallloops = nullptr;
    zcontour* wallcontours = facemesh_wall_contours(design, face, holes, &wallloops, &walls);
    zcontour* extracontours = nullptr;
    zloop* innerloops = nullptr;
    zitem* linepoints = nullptr;
    if (innerchains) {
        inner_lines_cut_contours(design, contours, holes, &innerchains);
        innerloops = inner_lines_loops(design, 1, &innerchains, &extracontours);
        linepoints = inner_loops_bridge_points(innerloops, holes);
    }

    facemesh_holes_split_at_faces(design, face, holes);
    facemesh_join_contours(design, face, *outline, contours);

    zloop* allloops = itemchain_list_copy(holes);
    looplist_append(itemchain_list_copy(sideloops), &allloops);
    looplist_append(innerloops, &allloops);
    innerloops = nullptr;
    const bool hasloops = allloops != nullptr;

    facemesh_fit_contours(design->caliper, face, &allloops, &contours, wallloops);
    facemesh_contours_snap(contours, extracontours);
    const int wallitems = contour_items(wallcontours);
    contours_append(wallcontours, &contours);
    wallcontours = nullptr;
    looplist_free(&wallloops);
    contours_prepare_triangulation(contours);
    cut_bands_split_long(contours, &walls);

    zcontour* edgecopy = nedge >= 1 ? contourlist_copy(contours) : nullptr;

    // Room for the flat points.
    const int sizeS = 2 * wallitems + contour_items(contours) + contour_items(sidecontours) +
                      contour_items(extracontours);
    int sizeL = contour_items(sidecontours) + contour_items(extracontours);
    for (const zloop* l = allloops; l; l = l->next)
        sizeL += itemlist_count(l->items) + 3;
    const int maxsize = std::max({2 * contour_items_max(contours), contour_items_max(sidecontours),
                                  contour_items_max(extracontours)}) +
                        12;
    (void)maxsize;
    int M = itemlist_count(*outline);
    int capacity = std::max({sizeL + 8 + sizeS, M + 12, M + sizeS});

    if (hasloops)
        facemesh_loops_into_outline(design, &holes, sideloops, sidecontours, outline);
    std::vector<zcoord_tag> pts = outline_starts(*outline);
    M = static_cast<int>(pts.size());
    // Every outline start and contour vertex has room, whatever the lists
    // counted above missed.
    capacity = std::max(capacity, M + contour_items(contours) + 8);
    zpointtree tree = point_boxtree_build(pts.data(), M, capacity);
    tree_add_contour_starts(&tree, contours);
    int32_t stripcap = 20;
    for (const zcontour* c = contours; c; c = c->next)
        if (c->kind >= 2)
            stripcap += 2;

    zedgerecord* edgerecs = nullptr;
    int32_t nedgerec = 0;
    if (hasloops) {
        if (face->tree && !face->outline_shared) {
            // A face whose section was built from its outline holds the
            // section's own items as its outline: clearing the section
            // frees them, so the face lets go of them first.
            if (face->outline && face->outline == section_first_item(face->tree))
                face->outline = nullptr;
            itemtree_clear(face->tree);
        }
        for (zitem* it = *outline; it; it = it->link)
            if (it->type == 14 || it->type == 102)
                it->type = 1;
        zitemtree* keep_tree = face->outline_shared ? nullptr : face->tree;
        face_outline_free(face);
        face->tree = keep_tree;
        face->outline = itemlist_copy(*outline);
        face_outline_merge_103_slivers(design, face);
        if (face->tree && face->outline) {
            section_append_items(doc, itemlist_copy(face->outline), face->tree, 29900);
            // The section owns what it holds: the face's outline becomes the
            // section's items, as for an outline built into a section.
            if (section_first_item(face->tree)) {
                itemlist_free(&face->outline);
                section_item_list(face->tree, &face->outline);
            }
        }
        facemesh_share_outline(doc, design, face);
        edgerecs = facemesh_edge_records(design, face, face->outline, saved, &nedgerec);
    }
    itemlist_free(&saved);

    int32_t U = tree.count;
    std::vector<zstrip> bandstrips(static_cast<size_t>(stripcap));
    std::vector<int32_t> pervertex(static_cast<size_t>(std::max(U, 1)), -1);
    int32_t nband =
        facemesh_band_records(contours, &tree, edgerecs, nedgerec, stripcap, bandstrips.data(), pervertex.data());

    if (hasloops) {
        // A curved face merges short pieces at its bend-line step, at least 1.
        const float step = face->curved && face->curved->bend_line_step >= 1.0f ? face->curved->bend_line_step : 1.0f;
        facemesh_curved_strips(design, step, allloops, &contours);
        looplist_free(&allloops);
        contours_split_at_points(linepoints, contours);
        if (nedge >= 1 && !design->has_edge_folds) {
            contourlist_free(&edgecopy);
            edgecopy = contourlist_copy(contours);
        }
        facemesh_side_offsets(design, contours, &sidecontours);
        contours_append(sidecontours, &contours);
        sidecontours = nullptr;
        contours_append(extracontours, &contours);
        extracontours = nullptr;
        facemesh_edge_contours(edgerecs, nedgerec, &contours);
        int capacity2 = std::max(sizeL + contour_items(contours), capacity);

        const int splits = outline_split_at_contour_vertices(contours, *outline);
        if (design->torn_state == 1)
            facemesh_torn_edges(design, *outline);
        if (splits > 0) {
            if (zitem* longest = outline_longest_cut(*outline))
                chain_rotate_to_item(longest, outline);
            facemesh_outline_tidy(contours, *outline);
        }
        if (design->corner_start_mode >= 2)
            facemesh_outline_start_at_corner(outline);

        // Renumbering: outline starts first again, then the contour
        // vertices, then the old points that are still missing.
        std::vector<zcoord_tag> pts2 = outline_starts(*outline);
        M = static_cast<int>(pts2.size());
        capacity2 = std::max(capacity2, M + contour_items(contours) + U + 8);
        zpointtree tree2 = point_boxtree_build(pts2.data(), M, capacity2);
        tree_add_contour_starts(&tree2, contours);
        std::vector<int32_t> map(static_cast<size_t>(U), -1);
        for (int32_t k = 0; k < U; ++k)
            map[static_cast<size_t>(k)] = pointtree_find_or_add(&tree2, tree.points[k]);
        pointtree_free(&tree);
        tree = tree2;
        for (int32_t s = 0; s < nband; ++s)
            for (int32_t& v : bandstrips[static_cast<size_t>(s)].v)
                if (v >= 0 && v < U)
                    v = map[static_cast<size_t>(v)];
        std::vector<int32_t> pv2(static_cast<size_t>(std::max(tree.count, 1)), -1);
        for (int32_t k = 0; k < U; ++k)
            if (pervertex[static_cast<size_t>(k)] >= 0 && map[static_cast<size_t>(k)] >= 0)
                pv2[static_cast<size_t>(map[static_cast<size_t>(k)])] = pervertex[static_cast<size_t>(k)];
        pervertex.swap(pv2);
        U = tree.count;
    }
    edgerecords_free(&edgerecs, nedgerec);
    itemlist_free(&linepoints);

    mesh->nband = nband;
    mesh->band_strips = exact_copy(bandstrips.data(), nband);
    mesh->pervertex = exact_copy(pervertex.data(), U);
    mesh->points = exact_copy(tree.points, U);
    mesh->nflat = U;
    mesh->nvertices = thick ? 2 * U : U;

    facemesh_fold_edges(design, face);

    int32_t nbend = 0;
    if (hasloops && U > 0) {
        std::vector<zstrip> bend(static_cast<size_t>(U));
        nbend = facemesh_bend_records(design, face, contours, &tree, *outline, bend.data());
        mesh->nbend = nbend;
        mesh->bend_strips = exact_copy(bend.data(), nbend);
    }
    looplist_free(&sideloops);

    const int32_t nlines = contourlist_count(innerchains);
    if (walls)
        walls_drop_unmeshed(&tree, &walls);
    const int32_t nwall = itemlist_count(walls);
    if (nlines + nwall > 0) {
        mesh->line_strips = static_cast<zstrip*>(std::calloc(static_cast<size_t>(nlines + nwall), sizeof(zstrip)));
        if (innerchains)
            facemesh_line_records(innerchains, &tree, nbend + mesh->nband, mesh->line_strips, mesh->pervertex);
        if (nwall > 0)
            facemesh_wall_records(walls, *outline, &tree, nbend + mesh->nband, nlines, mesh->line_strips,
                                  mesh->pervertex);
        mesh->nline = nlines + nwall;
    }
    contourlist_free(&innerchains);
    itemlist_free(&walls);

    int32_t tricap = 8;
    for (const zcontour* c = contours; c; c = c->next)
        tricap += std::max(itemlist_count(c->items) - 1, 0);
    int32_t* triangles = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * static_cast<size_t>(tricap)));

    int32_t nquad = 0;
    int32_t* quads = nedge >= 1 ? facemesh_edge_fold_quads(design, edgecopy, &tree, &nquad) : nullptr;
    contourlist_free(&edgecopy);

    // A second outline with as many items as the face's outline and the
    // outline just meshed adds nothing: it goes on the first pass.
    if (face->outline2_state == 0 && face->outline2) {
        const int32_t n2 = itemlist_count(face->outline2);
        if (n2 == itemlist_count(face->outline) && n2 == itemlist_count(*outline)) {
            itemlist_free(&face->outline2);
            face->outline2_state = 2;
        } else {
            face->outline2_state = 1;
        }
    }

    int32_t nthick = 0;
    zthickedge* thickedges = facemesh_thick_edges(thick, contours, &tree, &nthick);
    const int32_t ntri = facemesh_triangulate(design, contours, &tree, &triangles, &tricap);
    contourlist_free(&contours);
    pointtree_free(&tree);

    mesh->triangles = triangles;
    mesh->ntriangles = ntri;
    mesh->noutline = M;
    mesh->nflat = U;
    mesh->nvertices = thick ? 2 * U : U;
    mesh->nquads = nquad;
    mesh->quads = quads;
    mesh->thick = thickedges;
    mesh->nthick = nthick;

    itemlist_clear_bridges(*outline);
    itemlist_fill_pointage(*outline, 0);
    itemlist_clear_bridges(face->outline);
    itemlist_fill_pointage(face->outline, 0);
    design->weld_mode = 1;

    looplist_free(&holes);
    contourlist_free(&sidecontours);
    contourlist_free(&extracontours);
    contourlist_free(&chains107);
    return design;
}
