// The face contour build: edge runs from the work outline, their profiles,
// bands and corner joints, the band contours and notches, the inner polygon
// and the slot creases of the fold-side loops; a curved face's inner
// contours are divided along its bend lines.

#include "kernel/fold3d/face_contours.h"

#include <array>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/fold3d/band_contours.h"
#include "kernel/fold3d/bend_line_split.h"
#include "kernel/fold3d/bend_lines.h"
#include "kernel/fold3d/edge_run.h"
#include "kernel/fold3d/edgerun_joints.h"
#include "kernel/fold3d/face_loops.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/inner_polygon.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/model/item_tree.h"

namespace {

// Everything the division into runs decides an item by.
struct zrunwalk {
    const zface* face;
    // Set when the caller supplies type 107 chains; without them an item of type 107 counts as a
    // fold item.
    bool has107;
};

// Whatever is not a cut here goes to a fold stretch. Types 4 and 9 change sides with the face: cut
// when side_mode is above 0, fold otherwise.
bool cut_type(const zrunwalk& w, int16_t t)
{
    if (t == 1 || t == 102 || t == 105 || t == 261 || t == 99)
        return true;
    if ((t == 4 || t == 9) && w.face->side_mode > 0)
        return true;
    return t == 107 && w.has107;
}

void join_cut_list(zitem* list)
{
    // The first item decides for the whole list: one that starts with type 107 keeps its items
    // unjoined.
    if (list && list->type != 107)
        chain_join_tangent(list, geom_tol, false);
}

int face_count(const zfolddesign* design)
{
    int n = 0;
    for (const zface* f = design->faces; f; f = f->next)
        ++n;
    return n;
}

// Fallback result when no runs can be used. It works on a copy, because the contour takes over the
// items it is given while the caller keeps the outline.
zcontour* plain_polygon(bool dense, const zitem* outline)
{
    return contour_from_items(dense, itemlist_copy(outline));
}

void set_extents(zcontour* list)
{
    for (zcontour* c = list; c; c = c->next)
        itemlist_extent(c->items, &c->box);
}

// The outline items are split where the lines cross them.
void outline_split_at_lines(const zitem* lines, zitem** outline)
{
    if (!*outline)
        return;
    // The lines go in as a copy that is given up together with line_tree, while the outline's tree
    // gives up only its nodes, so the outline items live on with their new splits.
    zitem* copy = itemlist_copy(lines);
    zitemtree* line_tree = nullptr;
    chain_to_temp_tree(copy, &line_tree);
    zitemtree* tree = nullptr;
    chain_to_temp_tree(*outline, &tree);
    itemtree_split_crossings(tree, line_tree);
    itemtree_free_nodes(&tree);
    itemtree_free(&line_tree);
    chain_unmark_types(*outline);
}

// Every item of every loop longer than the step is cut into equal pieces.
void loops_subdivide(float step, zloop* loops)
{
    if (!(step > 0.0f))
        return;
    for (zloop* lp = loops; lp; lp = lp->next) {
        // The tree was built on the undivided items, so its nodes are dropped before the items
        // change.
        if (lp->tree)
            itemtree_free_nodes(&lp->tree);
        items_subdivide(step, lp->items);
    }
}

void join_all(float x, zedgerun* runs, int n, zitem** outline)
{
    // Each pass trims the end of run i and the start of the run after it, so a band has its final
    // length only once both of its corners are done; run 0 gets its start in the last pass. A
    // single run is joined to itself.
    for (int i = 0; i < n; ++i)
        edgerun_join_next(x, &runs[i], &runs[(i + 1) % n], outline);
}

}  // namespace

// Takes ownership of the items. Tidying comes first, so that the box is measured on the final
// geometry.
zcontour* contour_from_items(bool dense, zitem* items)
{
    if (dense)
        dense_outline_tidy(items);
    zcontour* c = contour_new();
    c->items = items;
    c->kind = 0;
    itemlist_extent(items, &c->box);
    return c;
}

bool fold_end_near_point(const zfolddesign* design, const zface* face, const zcoord_tag& point,
                         float threshold)
{
    float best = 1e10f;
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        best = std::fmin(best, std::fmin(point_gap(point, f->end1), point_gap(point, f->end2)));
    }
    // With no fold on this face, best is still 1e10 and the answer is false for any ordinary
    // threshold.
    return best < threshold;
}

void contour_close_joints(zitem* items)
{
    for (zitem* q = items; q; q = q->link) {
        // The last item is compared with the first, as the contour is closed; a single item has no
        // neighbour and ends the loop.
        zitem* r = q->link ? q->link : items;
        if (r == q)
            break;
        const zcoord_tag qe = item_end_point_val(q);
        const zcoord_tag rs = item_start_point_val(r);
        if (point_same(&qe, &rs))
            continue;
        bool fq = ruletype_is_fold(q->type);
        const bool fr = ruletype_is_fold(r->type);
        // A fold item holds its place and its neighbour gives way. If both or neither are folds,
        // the longer one holds: with lengths 8 and 3 the start of the second moves to the end of
        // the first. On equal lengths the end of the first moves.
        if (fq == fr)
            fq = item_length(q) > item_length(r);
        if (fq) {
            item_set_start(&qe, r);
        } else {
            const zcoord_tag qs = item_start_point_val(q);
            item_set_ends(&qs, &rs, q);
        }
    }
}

// Consumes the work list and returns the number of closed runs, or -1 when they exceed
// edgerun_max. The last, still open stretch is not counted but handed out through fold_out and
// cut_out. The order fold, fold, cut, fold, cut gives one run of two folds and a cut, and leaves
// the last fold and cut to the caller.
int edgeruns_divide(const zfolddesign* design, const zface* face, zitem* work, bool has107, zedgerun* runs,
                    zitem** fold_out, zitem** cut_out)
{
    int n = 0;
    const zrunwalk walk = {face, has107};
    zitem* fold_list = nullptr;
    zitem* cut_list = nullptr;
    zitem* fold_tail = nullptr;
    zitem* cut_tail = nullptr;
    zitem* leading = nullptr;
    zitem* prev = nullptr;
    bool prev_cut = false;
    bool too_many = false;
    auto close_run = [&]() {
        if (n > 0 || fold_list) {
            if (n == edgerun_max) {
                too_many = true;
                // The lists that no longer fit are hung on the leading list, so that the cleanup
                // after the loop frees them too.
                itemlist_concat(fold_list, &leading);
                itemlist_concat(cut_list, &leading);
            } else {
                runs[n] = zedgerun{};
                runs[n].fold_items = fold_list;
                join_cut_list(cut_list);
                runs[n].cut_items = cut_list;
                ++n;
            }
        } else {
            // Cuts before the first fold item belong to no run yet. The outline is closed, so they
            // follow its last fold stretch and are appended there at the end.
            leading = cut_list;
        }
        fold_list = nullptr;
        cut_list = nullptr;
        fold_tail = nullptr;
        cut_tail = nullptr;
    };
    while (work && !too_many) {
        zitem* it = work;
        work = it->link;
        it->link = nullptr;
        const int16_t t = it->type;
        const bool cut = cut_type(walk, t);
        if (prev) {
            const bool is103 = t == 103;
            const bool prev103 = prev->type == 103;
            if (prev_cut && !cut) {
                close_run();
            } else if (is103 != prev103 && (prev->type == 2 || t == 2)) {
                // This is the change between type 2 and type 103, in either order; both are fold
                // types here, yet they may not share a run.
                close_run();
            } else if (!cut) {
                // A bend between two fold items starts a new run only if a fold of this face ends
                // nearby, and a sharper bend allows more distance: a dot product of 0.8 needs an
                // end within 0.25, one of 0.3 an end within 1.
                const float dot = vec_dot(item_end_dir(prev, true), item_end_dir(it, false));
                if (dot < 0.92f &&
                    fold_end_near_point(design, face, item_end_point_val(prev), dot < 0.6f ? 1.0f : 0.25f))
                    close_run();
            }
        }
        if (cut)
            itemlist_append_tail(it, &cut_list, &cut_tail);
        else
            itemlist_append_tail(it, &fold_list, &fold_tail);
        prev = it;
        prev_cut = cut;
    }
    if (too_many) {
        itemlist_free(&work);
        itemlist_free(&fold_list);
        itemlist_free(&cut_list);
        itemlist_free(&leading);
        edgeruns_free_lists(runs, n);
        *fold_out = *cut_out = nullptr;
        return -1;
    }
    itemlist_concat(leading, &cut_list);
    *fold_out = fold_list;
    *cut_out = cut_list;
    return n;
}

// The outline stays with the caller but is split and retyped on the way, so its items differ
// afterwards even though the returned contours are separate.
zcontour* face_contours_build(zdoc_tag* doc, zfolddesign* design, zface* face, zitem** outline,
                              zcontour* sidecontours, zloop* holes, zloop** sideloops,
                              const zcontour* chains107, float stretch, bool dense, zitem** walls)
{
    zitem* work = itemlist_copy(*outline);
    // The division runs straight through the list. Starting inside a fold stretch would spread it
    // over the first run and the last one.
    chain_rotate_to_longest_cut(&work);
    const double area = path_signed_area(work);
    const float perimeter = itemlist_length(work);
    // With a perimeter of 400 and a caliper of 5 the product is 3000, so a face with an area of
    // 2500 counts as narrow.
    bool narrow = perimeter * 1.5f * design->caliper > area;
    if (fold_build_hooks.torn_texture_setup)
        fold_build_hooks.torn_texture_setup(doc, design);

    // Division into runs.
    std::vector<zedgerun> store(edgerun_max);
    zedgerun* runs = store.data();
    zitem* fold_list = nullptr;
    zitem* cut_list = nullptr;
    int n = edgeruns_divide(design, face, work, chains107 != nullptr, runs, &fold_list, &cut_list);
    if (n < 0)
        return plain_polygon(dense, *outline);
    bool whole = false;
    // No fold item was found at all. Normally the cut list becomes the single contour; with edge
    // crush, or a tear set on a one-face design, the cuts stand in as the fold stretch of one run
    // that goes all the way round.
    if (!fold_list && n == 0) {
        const bool single_tear = design->tear_set > 0 && face_count(design) == 1;
        if (!design->edge_crush && !single_tear)
            return contour_from_items(dense, cut_list);
        join_cut_list(cut_list);
        fold_list = cut_list;
        cut_list = nullptr;
        whole = true;
        narrow = true;
    }
    // The store holds exactly edgerun_max runs, so there is no slot left for the open last
    // stretch.
    if (n == edgerun_max) {
        itemlist_free(&fold_list);
        itemlist_free(&cut_list);
        edgeruns_free_lists(runs, n);
        return plain_polygon(dense, *outline);
    }
    runs[n] = zedgerun{};
    runs[n].fold_items = fold_list;
    join_cut_list(cut_list);
    runs[n].cut_items = cut_list;
    ++n;
    // The count before merging and splitting is kept, because the respacing of the bend lines
    // takes this one and not the final n.
    const int nfirst = n;

    edgeruns_merge_short(design, design->caliper, stretch, runs, &n);
    if (n == 0)
        return plain_polygon(dense, *outline);
    if (!whole && !narrow)
        narrow = edgeruns_split_cut_stretches(doc, design, face, chains107, runs, &n);
    float x = 0.0f;
    float u = 0.0f;
    edgeruns_set_profiles(design, runs, n, &x, &u);
    bool touch = false;
    if (whole) {
        if (!runs[0].band_ext) {
            edgeruns_free_lists(runs, n);
            return plain_polygon(dense, *outline);
        }
    } else {
        // The bands would take more than the face offers: u = 6 and a perimeter of 400 give 2400
        // against an area of 2000. They are fitted before the joins, which trim the bands to their
        // corners.
        if (n <= 2 && u * perimeter > area) {
            if (n == 2)
                touch = edgeruns_fit_two_bands(runs);
            else
                edgerun_fit_band_depth(&runs[0], u);
        }
        join_all(x, runs, n, outline);
        const int merges = edgeruns_merge_blocked(design, runs, &n);
        if (n == 0)
            return plain_polygon(dense, *outline);
        // After a merge the runs have new neighbours, so the old joints are dropped and profiles
        // and corners are built again; filling comes last, as it only adds joints that are still
        // null.
        if (merges > 0) {
            for (int i = 0; i < n; ++i) {
                itemlist_free(&runs[i].joint_end);
                itemlist_free(&runs[i].joint_next);
            }
            edgeruns_set_profiles(design, runs, n, &x, &u);
            join_all(x, runs, n, outline);
            edgeruns_fill_missing_joints(runs, n);
        }
    }
    for (int i = 0; i < n; ++i)
        edgerun_align_band_vertices(design, &runs[i]);
    if (design->has_edge_folds == 1)
        edgerun_match_joint_vertices(runs, n);
    if (narrow && !whole)
        edgeruns_split_cut_ends(design, runs, n);

    // Band contours and notches.
    const float xb = 0.22f * u + 0.01f;
    zcontour* result = nullptr;
    zcontour* notches = nullptr;
    // The notches gathered here are needed later, when they are cut into the inner polygon, and
    // are freed only after that.
    for (int i = 0; i < n; ++i)
        contourlist_append(edgerun_band_contours(design, runs, xb, i, n, outline, &notches, walls), &result);
    set_extents(result);
    outline_split_at_straight_joints(result, outline);

    // Inner polygon.
    zitem* inner = inner_outline_build(runs, n, outline, sidecontours, u, dense);
    zitem* extra = nullptr;
    if (inner && touch)
        extra = outline_split_two(&inner);
    else
        inner_repair_crossings(&inner);
    zitem* cutoff = polygon_insert_notches(notches, &inner);
    // Only one second piece is kept, the longer of the split-off half and the part cut off by
    // notches: with 30 and 45 the cut-off part stays and the half is freed.
    if (itemlist_length(cutoff) > itemlist_length(extra)) {
        itemlist_free(&extra);
        extra = cutoff;
    } else {
        itemlist_free(&cutoff);
    }
    if (extra) {
        // The second piece is notched as well, but what falls off it is discarded.
        zitem* more = polygon_insert_notches(notches, &extra);
        itemlist_free(&more);
    }
    contourlist_free(&notches);

    // Slot creases of the fold-side loops.
    const int m0 = sideloops ? looplist_count(*sideloops) : 0;
    if (sideloops) {
        contourlist_append(slot_crease_contours(design, sideloops), &result);
        loops_snap_to_contours(result, *sideloops);
        // Duplicates are looked for only when the slot creases added loops to a list that was not
        // empty before.
        if (m0 > 0 && m0 < looplist_count(*sideloops))
            looplist_drop_duplicates(sideloops);
    }

    edgeruns_free_lists(runs, n);
    zcontour* inner_contours = nullptr;
    if (inner) {
        // The contour gets a copy because inner is still needed for the bend lines; extra is not
        // used again and is handed over itself.
        contourlist_append(contour_from_items(false, itemlist_copy(inner)), &inner_contours);
        if (extra)
            contourlist_append(contour_from_items(false, extra), &inner_contours);
    } else {
        itemlist_free(&extra);
    }
    outline_split_at_contour_vertices(result, *outline);

    // Bend lines of a curved face: the inner contours are divided along them.
    zitem* bends = face_bend_lines(design, face, inner);
    zitem* saved = nullptr;
    float step = bend_step_default;
    if (bends) {
        curved_face_step(design, face);
        if (face->curved)
            step = face->curved->bend_line_step;
        if (face->curved && face->curved->simple) {
            // The lines as they were before respacing go along into the contour split; if
            // respacing fails they are dropped, since the bends then serve alone.
            saved = itemlist_copy(bends);
            if (bend_lines_respace(design, inner, nfirst, &step, &bends)) {
                // The tolerance is capped here: u = 5 gives xb = 1.11, so 0.7 is used, whereas the
                // branch without respacing takes the full 1.11.
                bend_lines_tidy(inner, std::fmin(xb, 0.7f), &bends);
                if (bends)
                    outline_split_at_lines(bends, outline);
            } else {
                itemlist_free(&saved);
            }
        } else {
            bend_lines_tidy(inner, xb, &bends);
        }
    }
    bend_lines_attach_to_contours(bends, result);
    itemlist_free(&inner);
    if (bends) {
        contours_split_along_bend_lines(design, bends, saved, step, inner_contours);
        contours_align_joint_vertices(*outline, step, inner_contours);
        joint_polygons_rung_split(design, step, inner_contours);
        bend_lines_split_cut_bands(bends, &result, *outline);
        // Beyond the four steps above: the cut bands are also cut into rungs
        // where an end of a bend line lies on their third side (the face
        // pass's ladder cut, installed by the fold geometry). It is done
        // here, where the bend lines and the cut bands are both at hand; it
        // changes only bands of mesh role 5 and the tiling they give.
        if (fold_build_hooks.ladder_rungs_cut)
            fold_build_hooks.ladder_rungs_cut(bends, &result, *outline);
    }
    itemlist_free(&saved);
    loops_split_at_bend_lines(bends, holes, sideloops ? *sideloops : nullptr);
    itemlist_free(&bends);
    // Subdividing follows the split at the bend lines, so the pieces between those splits are what
    // the step divides. It depends on the curved record alone and also runs when there are no bend
    // lines.
    if (face->curved) {
        loops_subdivide(face->curved->bend_line_step, holes);
        loops_subdivide(face->curved->bend_line_step, sideloops ? *sideloops : nullptr);
    }

    // The steps above may have moved or split vertices, so gaps are closed last. The inner
    // contours are appended afterwards and are therefore left untouched by it.
    for (zcontour* c = result; c; c = c->next)
        contour_close_joints(c->items);
    contourlist_append(inner_contours, &result);
    return result;
}
