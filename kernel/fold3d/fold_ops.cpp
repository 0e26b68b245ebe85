// Chains, lookups and small edits of the fold model's records, and the
// release of the 3D data a design derives from its folds (weld groups,
// curved faces and folds) before it is rebuilt.

#include "kernel/fold3d/fold_ops.h"
#include "kernel/ruletypes/colour_convert.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold/surface_colour.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

// Edits and searches the fold model's singly linked chains, where positions count from 1 and an
// index of 0 means absent. It also drops the data derived from folds: folddesign_clear_derived
// works through folddesign_release_meshes_of_source and so reaches the other designs of the same
// source, while folddesign_geometry_release stays within one design. The last functions split
// items and replace outlines, with face_outline_replace passing its result through
// face_props_propagate to the faces that share a section tree.
void material_colour_set(uint32_t rgb, zsurfacecolour* colour)
{
    colour->colour = rgb;
    colour->ambient = rgb_scale(rgb, 0.3f);
    // Shininess is read here and not set, so it must hold its value before the call: 50 scales
    // white by 0.5.
    colour->specular = rgb_scale(0xFFFFFF, colour->shininess / 100);
    colour->emission = 0;
    for (float& w : colour->cmyk) w = 0;
}

namespace {

// Walking the address of each next pointer lets an empty chain take the same path as a full one.
// The record's own next is left as it is, so a record that still has a tail brings the tail along.
template <typename T>
T* chain_append(T* record, T** chain)
{
    T** slot = chain;
    while (*slot) slot = &(*slot)->next;
    *slot = record;
    return record;
}

// Position 3 takes two steps from the head, and a chain that is too short gives null. A position
// of 0 or less gives the head, so an index of 0 from chain_index has to be tested before it is
// passed here.
template <typename T>
T* chain_at(T* head, int n)
{
    T* r = head;
    for (int i = 1; r && i < n; i++) r = r->next;
    return r;
}

template <typename T>
int chain_index(const T* head, const T* record)
{
    int i = 1;
    for (const T* r = head; r; r = r->next, i++)
        if (r == record) return i;
    return 0;
}

}  // namespace

zfold* fold_append(zfold* fold, zfold** chain) { return chain_append(fold, chain); }

zface* face_append(zface* face, zface** chain) { return chain_append(face, chain); }

void glue_area_append(zgluearea* area, zgluearea** chain) { chain_append(area, chain); }

// Linked through face_next and not next, so an area can be in its face's chain and in a glue area
// chain at the same time.
void face_glue_area_append(zgluearea* area, zface* face)
{
    zgluearea** slot = &face->glue_area;
    while (*slot) slot = &(*slot)->face_next;
    *slot = area;
}

// Frees the fold only when it is found in the chain; a fold from elsewhere is left untouched. The
// pointer here is the function's own copy, so the caller's pointer must not be used after a
// removal.
void fold_remove(zfold* fold, zfold** chain)
{
    for (zfold** slot = chain; *slot; slot = &(*slot)->next)
        if (*slot == fold) {
            *slot = fold->next;
            fold->next = nullptr;
            fold_free(&fold);
            return;
        }
}

// Every group owns its pair array, the fold-101 groups after the corner
// groups as well, so all of them are freed.
void folddesign_special_free(zfolddesign* design)
{
    // The pointer and counts are cleared with the arrays, so a repeated call finds no groups and
    // only resets the mode.
    if (design->weld_groups) {
        for (int i = 0; i < design->weld_ngroups; i++) std::free(design->weld_groups[i].pairs);
        std::free(design->weld_groups);
        design->weld_groups = nullptr;
        design->weld_edge_groups = 0;
        design->weld_ngroups = 0;
    }
    design->weld_mode = 0;
}

void folddesign_counts_update(zfolddesign* design)
{
    int16_t n = 0;
    for (zfold* f = design->folds; f; f = f->next) n++;
    design->nfolds = n;
    n = 0;
    for (zface* f = design->faces; f; f = f->next) n++;
    design->nfaces = n;
}

void folddesign_folds_from_worklist(zfolddesign* design)
{
    int16_t n = 0;
    // The fold chain is rebuilt in work list order by copying work_next into next. A fold that is
    // not on the work list drops out of the design's chain without being freed.
    design->folds = design->fold_work;
    for (zfold* f = design->fold_work; f; f = f->work_next) {
        f->next = f->work_next;
        n++;
    }
    design->nfolds = n;
}

namespace {

// A design without a source counts as its own source, so an original and the designs made from it
// compare equal.
const zfolddesign* design_source(const zfolddesign* d)
{
    return d->source_design ? d->source_design : d;
}

}  // namespace

zfoldopshooks fold_ops_hooks;

void folddesign_release_meshes_of_source(zdoc_tag* doc, zfolddesign* design)
{
    // With a document that has a fold model, an installed hook replaces the whole release below,
    // the weld groups of the related designs included.
    if (fold_ops_hooks.family_meshes_release && doc && doc->fold) {
        fold_ops_hooks.family_meshes_release(doc, design);
        return;
    }
    for (zface* f = design->faces; f; f = f->next) {
        face_mesh_drop(f);
    }
    if (!doc || !doc->fold) return;
    const zfolddesign* source = design_source(design);
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        // The design itself is skipped because its meshes went in the loop above. Its own weld
        // groups are not touched here; folddesign_clear_derived frees them before it calls this.
        if (d == design || design_source(d) != source) continue;
        for (zface* f = d->faces; f; f = f->next) {
            face_mesh_drop(f);
        }
        folddesign_special_free(d);
    }
}

void folddesign_clear_derived(zdoc_tag* doc, zfolddesign* design)
{
    folddesign_special_free(design);
    folddesign_release_meshes_of_source(doc, design);
    for (zface* f = design->faces; f; f = f->next) facevertices_arrays_release(f->vertices);
    if (!doc || !doc->fold) return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        // Only designs made directly from this one lose their curved faces and fold mechanisms;
        // the design's own are kept.
        if (d->source_design != design) continue;
        for (zface* f = d->faces; f; f = f->next) face_curved_free(f);
        for (zfold* f = d->folds; f; f = f->next) curvedfold_free(&f->mechanism);
        d->bend_meshes_on = 0;
    }
}

void folddesign_geometry_release(zdoc_tag* doc, zfolddesign* design)
{
    (void)doc;
    // A design that moves by its base transform is left as it is.
    if (!design || design->use_base_transform) return;
    folddesign_special_free(design);
    for (zface* f = design->faces; f; f = f->next) {
        face_mesh_drop(f);
        face_curved_free(f);
        std::free(f->bend_params);
        // Cleared after the free, so that a second release does not free the array again.
        f->bend_params = nullptr;
        itemlist_free(&f->outline2);
        f->outline2_state = 0;
    }
    for (zfold* f = design->folds; f; f = f->next) curvedfold_free(&f->mechanism);
}

zfolddesign* foldmodel_design_at(zdoc_tag* doc, int n)
{
    if (!doc || !doc->fold) return nullptr;
    return chain_at(doc->fold->designs, n);
}

int folddesign_index(zdoc_tag* doc, const zfolddesign* design)
{
    if (!doc || !doc->fold) return 0;
    return chain_index<zfolddesign>(doc->fold->designs, design);
}

zfolddesign* foldmodel_design_of_fold(zdoc_tag* doc, const zfold* fold)
{
    if (!doc || !doc->fold) return nullptr;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next)
        if (chain_index<zfold>(d->folds, fold)) return d;
    return nullptr;
}

zface* folddesign_face_at(const zfolddesign* design, int n)
{
    return design ? chain_at(design->faces, n) : nullptr;
}

int16_t folddesign_face_index(const zfolddesign* design, const zface* face)
{
    return design ? static_cast<int16_t>(chain_index<zface>(design->faces, face)) : 0;
}

// Follows work_next, so the position can differ from the fold's place in the design's own chain.
int fold_worklist_index(const zfolddesign* design, const zfold* fold)
{
    if (!design) return 0;
    int i = 1;
    for (const zfold* f = design->fold_work; f; f = f->work_next, i++)
        if (f == fold) return i;
    return 0;
}

// When several slots hold the fold, the last of them is returned.
int curvedface_fold_slot(const zcurvedface* curved, const zfold* fold)
{
    if (!curved || !curved->slots) return -1;
    int found = -1;
    for (int i = 0; i <= curved->nslots; i++)
        if (curved->slots[i] == fold) found = i;
    return found;
}

// Marking a fold changed marks both of its faces for rebuilding as well:
// the face mark of a changed fold is what the refresh reads to place curved
// faces again, rebuild vertex arrays and close seams, and it is kept here
// in the face's rebuild flag beside its visited mark. Without it a fold
// moved outside any fold group (the plan marks only the folds it plans)
// would leave its faces' curved surfaces and vertex arrays in the old pose.
zcurvedfold* fold_mark_changed(zfold* fold)
{
    for (zface* f : {fold->face1, fold->face2})
        if (f) {
            f->visited = 1;
            f->rebuild = 1;
        }
    // A fold without a mechanism still has its faces marked, and the caller gets null.
    if (fold->mechanism) fold->mechanism->changed = 1;
    return fold->mechanism;
}

void fold_swap_sides(zfold* fold)
{
    std::swap(fold->face1, fold->face2);
    std::swap(fold->side_item1, fold->side_item2);
    std::swap(fold->end1, fold->end2);
    // The direction turns round together with the swap, so face1 stays on the same side as seen
    // along the fold. Two calls restore the fold.
    fold->dir.x = -fold->dir.x;
    fold->dir.y = -fold->dir.y;
}

namespace {

// Whether a group of kind 4 or 5 of the design holds the fold: such groups
// set their folds' angles themselves.
bool fold_in_strip_group(const zfolddesign* design, const zfold* fold)
{
    for (const zfoldgroup* g = design ? design->fold_groups : nullptr; g; g = g->next) {
        if (g->kind != 4 && g->kind != 5) continue;
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
            if (g->folds[i] == fold) return true;
    }
    return false;
}

}  // namespace

void foldplan_apply_free_folds(zdoc_tag* doc, const zfoldplan* plan)
{
    (void)doc;
    if (!plan || !plan->steps) return;
    for (int i = 0; i < plan->nsteps; i++) {
        const zfoldstep& step = plan->steps[i];
        // Steps without a positive state have no angle to apply, and folds in strip groups are
        // left to their group.
        if (step.state <= 0 || !step.fold || fold_in_strip_group(step.design, step.fold)) continue;
        // The angle has to be on the fold before the sync, which is handed the fold and no angle
        // of its own.
        step.fold->bend_angle = step.target;
        fold_group_sync_angle(step.design, step.fold);
    }
}

int looplist_reduce_101(zloop** list) { return looplist_reduce(101, list); }

bool ruletype_is_fold_or_marked(int16_t type)
{
    return ruletype_is_fold(type) || type == 101 || type == 103 || type == 108 || type == 109;
}

bool item_is_fold_or_marked(const zitem* item) { return ruletype_is_fold_or_marked(item->type); }

// Narrower than item_is_fold_or_marked: types 101 and 103 do not count here.
bool item_is_fold_or_tear(const zitem* item)
{
    return ruletype_is_fold(item->type) || item->type == 108 || item->type == 109;
}

bool item_is_fold_line(const zitem* item) { return ruletype_is_fold(item->type); }

void fold_line_filter_init(int mode, zseldata* filter)
{
    // Mode 1 leaves out types 1, 100, 108, 109 and 261, which the other modes accept.
    filter_from_texts(nullptr,
                      mode == 1 ? "2..6,8..9,15,205..206,223..224,251..256"
                                : "1..6,8..9,15,100,108..109,205..206,223..224,251..256,261",
                      filter);
    filter->graphics_mode = 2;
}

void box3_set_empty(float box[6])
{
    for (int i = 0; i < 3; i++) {
        box[i] = extent_empty_lo;
        box[i + 3] = extent_empty_hi;
    }
}

// The item keeps the part before the point and the copy, linked right after it, takes the part
// behind. items_subdivide relies on this when it splits the same item repeatedly.
zitem* item_split_at_point(zitem* item, const zcoord_tag* p)
{
    zitem* copy = item_copy(item);
    copy->link = item->link;
    item->link = copy;
    item_trim_at_point(1, p, item);
    item_trim_at_point(2, p, copy);
    return copy;
}

void items_subdivide(float step, zitem* list)
{
    if (step <= 0)
        return;
    for (zitem* it = list; it;) {
        // The successor is taken before any split, so the new pieces are not visited and divided
        // again.
        zitem* after = it->link;
        const float len = item_length(it);
        // Rounding down and adding one keeps each piece shorter than the step: length 10 with step
        // 3 gives 4 pieces of 2.5. An exact multiple gets one piece more, so step 5 gives 3 pieces
        // and not 2. Only straight lines are cut.
        const int n = static_cast<int>(len / step) + 1;
        if (n > 1 && it->kind == TLINE) {
            std::vector<zcoord_tag> cuts(static_cast<size_t>(n - 1));
            for (int k = 1; k < n; k++) {
                zitem* one = it->link;
                // Unlinked for the moment, so that the chain function measures along this item
                // alone and not into its successors.
                it->link = nullptr;
                chain_point_at(it, len * static_cast<float>(k) / static_cast<float>(n), &cuts[k - 1]);
                it->link = one;
            }
            // Cuts run from the far end back. With cuts at 2.5, 5 and 7.5, the one at 7.5 leaves
            // the item covering 0 to 7.5, which still holds the other two; starting at 2.5 would
            // leave them outside it.
            for (int k = n - 1; k >= 1; k--)
                item_split_at_point(it, &cuts[k - 1]);
        }
        it = after;
    }
}

void face_holes_share(const zface* face, zface* copy)
{
    // When both already point at the same holes there is nothing to do, and releasing the copy's
    // holes first could take them from the face as well.
    if (copy == face || copy->holes == face->holes)
        return;
    face_holes_release(copy);
    copy->holes = face->holes;
    // The flag marks holes that are borrowed from the other face; without holes there is nothing
    // to borrow and it stays 0.
    copy->holes_shared = face->holes ? 1 : 0;
}

void face_props_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!doc || !doc->fold || !face || !face->tree) return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        // With a design given, it is skipped and only designs with the same source are searched.
        // With null every design is searched, the face's own included, which is why the face
        // itself is excluded below.
        if (d == design || (design && d->source_design != design->source_design)) continue;
        for (zface* g = d->faces; g; g = g->next)
            if (g != face && g->tree == face->tree) {
                // The pointer is shared and not copied, so this has to run again whenever the
                // face's outline list is rebuilt.
                g->outline = face->outline;
                face_holes_share(face, g);
            }
    }
}

void face_outline_replace(zdoc_tag* doc, zface* face, zitem* outline)
{
    // An outline that encloses next to nothing (area below 0.005 of its
    // length) gives way to the old one without its code-0 items.
    const double length = itemlist_length(outline);
    // A strip 10 by 0.01 has length 20.02 and area 0.1, just below the limit of 0.1001, so it is
    // rejected. A face without an old outline keeps the new one however thin it is.
    if (std::fabs(path_signed_area(outline)) < 0.005 * length && face->outline) {
        itemlist_free(&outline);
        for (const zitem* it = face->outline; it; it = it->link)
            if (it->type != 0)
                itemlist_append(&outline, item_copy(it));
    }
    // Outlines are stored with positive signed area, so one running the other way is reversed.
    if (path_signed_area(outline) < 0)
        chain_reverse(&outline);
    if (face->tree) {
        itemtree_clear(face->tree);
        // The list is threaded afresh from the refilled tree, so the old pointer is dropped here
        // and not freed as in the branch without a tree.
        face->outline = nullptr;
        section_append_items(doc, outline, face->tree, 29900);
        section_item_list(face->tree, &face->outline);
        // Null as the design makes the search cover all of them, so other faces on this tree do
        // not keep a pointer to the old list.
        face_props_propagate(doc, nullptr, face);
    } else {
        itemlist_free(&face->outline);
        // Without a tree the face takes over the list itself, so the caller must not free it.
        face->outline = outline;
    }
}
