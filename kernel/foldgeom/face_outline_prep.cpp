// Face outline and fold preset services of the fold-model build. The face's item trees are
// rebuilt from its lists whenever a list is replaced, so that the trees and
// lists the build keeps in the face never disagree.

#include "kernel/foldgeom/face_outline_prep.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_inner_lines.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/label_anchor.h"
#include "kernel/foldgeom/outline_repair.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/section_build.h"

namespace {

constexpr int32_t INNER_CHAINS_MAX = 500;

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

void outline_straighten(zitem** outline)
{
    zloop* none = chain_extract_loops(outline, true, false);
    looplist_free(&none);
}

void face_outline_straighten(zfolddesign* design)
{
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->outline)
            continue;
        // The tree owns the items: work on the threaded list and give the
        // tree the list again only when something was cut out.
        const int before = itemlist_count(f->outline);
        zitem* outline = f->outline;
        outline_straighten(&outline);
        if (outline == f->outline && itemlist_count(outline) == before)
            continue;
        if (f->tree)
            itemtree_free_nodes(&f->tree);
        f->outline = outline;
        face_tree_rebuild(nullptr, f);
    }
}

namespace {

constexpr float OUTLINE_GAP = 0.025f;
constexpr float SHRINK_MARGIN = 0.1f;
constexpr float INNER_SPLIT_TOL = 0.1f;
constexpr float LOOP_ENDS = 0.1f;
constexpr float LOOP_FLAT = 0.005f;
constexpr float CURVE_CHORD = 0.5f;

zitem* last_item(zitem* c)
{
    while (c && c->link)
        c = c->link;
    return c;
}

bool has_curves(const zitem* list)
{
    for (const zitem* it = list; it; it = it->link)
        if (it->kind == TBEZIER || (it->kind == TLINE && item_as_line(it)->seg.radius > 0))
            return true;
    return false;
}

// Print-free regions: items marked 3 or 6 only, none of line type 1 or 3.
// The mark is read from the 16-bit pointage, the word these rules call the
// item's subtype: the fold preparation clears the 8-bit subtype byte of
// every line and gives the copies of tear-labelled lines (labels 3 and 6)
// that label as their pointage, so the byte could never hold it here.
bool print_free_item(const zitem* it)
{
    return it->pointage == 3 || it->pointage == 6;
}

bool print_free_only(const zitem* list)
{
    bool any = false;
    for (const zitem* it = list; it; it = it->link) {
        if (it->type == 1 || it->type == 3)
            return false;
        if (print_free_item(it))
            any = true;
        else
            return false;
    }
    return any;
}

bool all_of_type(const zitem* list, int16_t type)
{
    for (const zitem* it = list; it; it = it->link)
        if (it->type != type)
            return false;
    return list != nullptr;
}

// The spikes of the outline: closed runs whose first item ends where their
// last starts lose that item; it goes to *extra (line type 99 is freed).
void outline_spikes_take(const zitem* outline, zitem** extra)
{
    zitem* copy = itemlist_copy(outline);
    zloop* runs = chain_extract_loops(&copy, true, true);
    for (zloop* l = runs; l; l = l->next)
        while (l->items && l->items->link) {
            const zcoord_tag e = item_end_point_val(l->items);
            const zcoord_tag s = item_start_point_val(last_item(l->items));
            if (!point_same(&e, &s))
                break;
            zitem* first = l->items;
            l->items = first->link;
            first->link = nullptr;
            if (first->type == 99)
                item_free(&first);
            else
                itemlist_append(extra, first);
        }
    looplist_free(&runs);
    itemlist_free(&copy);
}

// The outline chain of a face whose clean outline lost part of its extent:
// the largest contour of the kept copy, joined and closed.
zitem* outline_from_largest_contour(zitem* kept, float caliper, zloop** loops)
{
    zcontour* contours = chain_follow(nullptr, kept, CHAIN_ANY, 0.0f, 0.01f);
    while (contours_join_nearest(OUTLINE_GAP, &contours)) {
    }
    zcontour* big = contour_largest_by_box(&contours);
    contourlist_free(&contours);
    if (!big)
        return nullptr;
    big->next = nullptr;
    zitem* chain = contourlist_join_chains(&big);
    contour_close_gaps(chain, OUTLINE_GAP);
    if (path_signed_area(chain) > 0)
        chain_reverse(&chain);
    *loops = face_outline_build(caliper, &chain);
    chain_reverse(&chain);
    return chain;
}

// Steps of the outline: spikes to *extra, gaps closed, line type 99 left
// out, the clean outline with its inner loops, slits cut out of them.
void face_outline_clean(zfolddesign* design, zface* face, zitem** extra)
{
    outline_spikes_take(face->outline, extra);
    zitem* work = itemlist_copy(face->outline);
    contour_close_gaps(work, OUTLINE_GAP);
    zsize_tag b1;
    itemlist_extent(work, &b1);
    itemlist_delete_type(99, &work);
    zitem* kept = itemlist_copy(work);
    zloop* loops = face_outline_build(design->caliper, &work);
    zsize_tag b2;
    itemlist_extent(work, &b2);
    if (!extent_is_empty(&b1) &&
        (extent_is_empty(&b2) || b2.xmax - b2.xmin < b1.xmax - b1.xmin - SHRINK_MARGIN ||
         b2.ymax - b2.ymin < b1.ymax - b1.ymin - SHRINK_MARGIN)) {
        // The loop search consumes what it is given: it gets a copy, so that
        // the kept items are still there for the largest contour.
        const zcoord_tag p{b1.xmin - 1.0f, 0.5f * (b1.ymin + b1.ymax)};
        zitem* probe = itemlist_copy(kept);
        zitem* around = chain_loop_around_point(&probe, p);
        zloop* new_loops = nullptr;
        zitem* chain = nullptr;
        if (around) {
            chain = around;
            new_loops = face_outline_build(design->caliper, &chain);
        } else {
            chain = outline_from_largest_contour(kept, design->caliper, &new_loops);
            kept = nullptr;
        }
        if (chain) {
            itemlist_free(&work);
            looplist_free(&loops);
            work = chain;
            loops = new_loops;
        }
    }
    itemlist_free(&kept);
    loops_cut_slits(loops, extra);
    for (zloop* l = loops; l;) {
        zloop* next = l->next;
        const double area = std::fabs(path_signed_area(l->items));
        if (area < 0.01 * itemlist_length(l->items)) {
            itemlist_concat(loop_take_items(l), extra);
            looplist_remove(l, &loops);
        }
        l = next;
    }
    if (face->tree && face->node) {
        // The outline section hangs in the design's tree under the face's
        // section: it is emptied and refilled in place, so the tree keeps a
        // live node.
        itemtree_clear(face->tree);
        extent_init(&face->tree->extent);
        face->tree->noextent = 0;
        face->outline = nullptr;
        section_append_items(nullptr, work, face->tree, 29900);
        section_item_list(face->tree, &face->outline);
    } else {
        if (face->tree)
            itemtree_free_nodes(&face->tree);
        itemlist_free(&face->outline);
        face->outline = work;
        face_tree_rebuild(nullptr, face);
    }
    face->holes = loops;
}

// A closed contour becomes an inner loop of the face (closed by a straight
// item, counter-clockwise) unless its items stay loose: true when it did.
bool inner_contour_to_loop(zcontour* c, zloop** loops)
{
    if (!c->items)
        return false;
    zitem* last = last_item(c->items);
    const zcoord_tag s = item_start_point_val(c->items), e = item_end_point_val(last);
    const float gap = dist_pp(s, e);
    const float length = itemlist_length(c->items);
    if (gap > LOOP_ENDS || gap > 0.1f * length)
        return false;
    if (all_of_type(c->items, 206) || print_free_only(c->items))
        return false;
    double area = path_signed_area(c->items);
    if (std::fabs(area) < LOOP_FLAT * length)
        return false;
    if (gap > geom_tol)
        last->link = item_new_line_typed(&e, &s, last->type, last->pointage);
    if (area < 0)
        chain_reverse(&c->items);
    zloop* l = nullptr;
    loop_new(&l);
    l->items = c->items;
    c->items = nullptr;
    looplist_append(l, loops);
    return true;
}

// Loops of print-free items that the loose items close among themselves
// join the face's loops; their items leave the loose items.
bool print_free_loops_take(zitem** loose, zloop** loops)
{
    bool any_print_free = false;
    for (const zitem* it = *loose; it; it = it->link)
        any_print_free = any_print_free || print_free_item(it);
    if (!any_print_free)
        return false;
    zitemtree* work = loop_work_tree(itemlist_copy(*loose));
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* built = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(8, geom_tol, &work, &rest, &a, &b, &open, &built, &count, &stroke);
    itemlist_free(&rest);
    if (work)
        itemtree_free(&work);
    bool taken = false;
    for (zloop* l = built; l;) {
        zloop* next = l->next;
        if (l->kind != LOOP_OPEN && print_free_only(l->items)) {
            for (const zitem* li = l->items; li; li = li->link)
                for (zitem* it = *loose; it;) {
                    zitem* n = it->link;
                    if (item_same(it, li))
                        itemlist_delete(loose, &it);
                    it = n;
                }
            if (l->tree)
                itemtree_free_nodes(&l->tree);
            looplist_unlink(l, &built);
            l->next = nullptr;
            looplist_append(l, loops);
            taken = true;
        }
        l = next;
    }
    looplist_free(&built);
    return taken;
}

}  // namespace

int32_t face_outline_prepare(zdoc_tag* doc, zfolddesign* design, zface* face, bool keep_many)
{
    if (face->holes || !doc)
        return 0;
    zitem* extra = nullptr;
    face_outline_clean(design, face, &extra);

    // The inner items: open cut lines, the spikes and the slits.
    zitem* inner = face_inner_take(face);
    if (!inner && !extra)
        return 0;
    zitem* work = itemlist_copy(inner);
    itemlist_concat(extra, &work);
    bool changed = items_along_chain_remove(design, face->outline, &work);
    const bool curves = has_curves(work);
    const int before = itemlist_count(work);
    zitemtree* tree = nullptr;
    section_build(nullptr, work, 0, &tree);
    work = nullptr;
    if (tree) {
        itemtree_split_crossings_tol(tree, tree, INNER_SPLIT_TOL);
        section_item_list(tree, &work);
        itemtree_free_nodes(&tree);
    }
    changed = changed || itemlist_count(work) > before;
    zcontour* contours = chain_follow(nullptr, work, CHAIN_ANY, 0.0f, geom_tol);
    contourlist_drop_empty(&contours);
    const int followed = contourlist_count(contours);
    contourlist_drop_short(0.2f * design->caliper + 0.1f, &contours);
    int32_t result = contourlist_count(contours);
    changed = changed || result < followed;

    zloop* new_loops = nullptr;
    zcontour* loose = nullptr;
    while (contours) {
        zcontour* c = contours;
        contourlist_unlink(c, &contours);
        if (inner_contour_to_loop(c, &new_loops)) {
            contourlist_free(&c);
            changed = true;
        } else {
            contourlist_append(c, &loose);
        }
    }
    // Curved inner loops keep their arcs unless their lines would not fit
    // the mesh budget.
    if (curves)
        loops_arcs_to_lines_budget(new_loops);
    result = std::max(result, contourlist_count(loose));
    zitem* loose_items = nullptr;
    for (zcontour* c = loose; c; c = c->next) {
        itemlist_concat(c->items, &loose_items);
        c->items = nullptr;
    }
    contourlist_free(&loose);
    const int loose_before = itemlist_count(loose_items);
    itemlist_delete_type(206, &loose_items);
    changed = changed || itemlist_count(loose_items) < loose_before;
    changed = items_in_loops_remove(face->holes, &loose_items) || changed;
    changed = items_in_loops_remove(new_loops, &loose_items) || changed;
    zloop* print_free = nullptr;
    changed = print_free_loops_take(&loose_items, &print_free) || changed;

    // Too many inner chains: the count becomes 0 and the loose cut lines are
    // left out. The inner loops closed above stay with the face; the fold
    // build's complexity check lets the smallest of them go. This holds also
    // when nothing changed the inner items: a face of more than 500 untouched
    // cut lines gives 0 and loses them, as the count's contract says, rather
    // than handing the build a count that refuses the design.
    const bool too_many = result > INNER_CHAINS_MAX && !keep_many;
    if (too_many)
        result = 0;
    int16_t nloops = 0;
    looplist_append_list(new_loops, &face->holes, &nloops);
    looplist_append_list(print_free, &face->holes, &nloops);
    if (curves)
        itemlist_arcs_to_lines(&loose_items, CURVE_CHORD);
    if (!changed) {
        itemlist_free(&loose_items);
        loose_items = inner;
        inner = nullptr;
    }
    itemlist_free(&inner);
    if (too_many)
        itemlist_free(&loose_items);
    face_inner_give(face, loose_items);
    return result;
}

int32_t face_outline_and_holes_build(zdoc_tag* ws, zfolddesign* design, zface* face, int32_t mode)
{
    if (ws) {
        face_holes_release(face);
        return face_outline_prepare(ws, design, face, mode != 0);
    }
    // Without a workspace the face carries no inner items: its outline only.
    zitem* extra = nullptr;
    face_holes_release(face);
    face_outline_clean(design, face, &extra);
    itemlist_free(&extra);
    return 0;
}

int32_t designs_by_number(const zdoc_tag* doc, std::vector<zsetdesign>* sets)
{
    sets->clear();
    if (!doc || !doc->fold)
        return 0;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d->tear_set == 0)
            continue;
        const bool seen = std::any_of(sets->begin(), sets->end(),
                                      [d](const zsetdesign& e) { return e.value == d->tear_set; });
        if (!seen)
            sets->push_back({d->tear_set, d});
    }
    return static_cast<int32_t>(sets->size());
}

void fold_pass_start(zdoc_tag* doc, zdoc_tag* a, zlabelanchor* b)
{
    if (!doc || !doc->fold)
        return;
    foldmodel_refresh(doc, true);
    if (b)
        design_label_anchor(a, doc->fold->designs, 0, true, b);
}
