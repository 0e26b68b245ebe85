// The refresh of a folded design copy from its source. The copy's faces are
// made anew from the source's (sharing their outline sections), its folds
// are the source's work chain matched onto its own by mid point, and its
// crease paths, curved faces, fold groups and glue areas are copied with
// every pointer turned to the copy's counterpart. The copy keeps its frames,
// fold angles and bend parameters, paired by geometry.

#include "kernel/fold3d/design_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/curved_rulings.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_seams.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"

namespace {

// Length of a bend parameter block. Allocation, copying and comparison of the blocks all rely on
// it, so a block passed to bend_params_copy must hold at least this many floats.
constexpr int bend_param_count = 5;
// Tolerance shared by the pairing of linked folds, the test for a moved design and the first two
// bend parameters; changing it affects all three.
constexpr float same_point = 0.005f;
// Start value of the minimum searches. A fold at this distance or beyond is not found by them, and
// folds_min_corner leaves it in both coordinates for an empty chain.
constexpr float far_away = 1e10f;

float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Index by pointer identity, -1 when the item is null or not in the chain. at_position turns that
// -1 into null, so the two can be chained without a test between them.
template <typename T>
int position_in(const T* chain, const T* item)
{
    int i = 0;
    for (const T* p = chain; p; p = p->next, i++)
        if (p == item) return i;
    return -1;
}

template <typename T>
T* at_position(T* chain, int n)
{
    // A negative n is the "not found" of position_in. An n past the end of the chain gives null as
    // well.
    if (n < 0) return nullptr;
    for (T* p = chain; p; p = p->next, n--)
        if (n == 0) return p;
    return nullptr;
}

// The face of the copy at the place the source's face holds in its chain.
zface* same_place(const zfolddesign* source, zfolddesign* copy, const zface* face)
{
    // Holds only while both face chains have the same order, which folddesign_faces_copy sets up.
    // Before that call the result would name an unrelated face or none.
    return face ? at_position(copy->faces, position_in<zface>(source->faces, face)) : nullptr;
}

zfoldgroup* group_same_place(zfoldgroup* from, zfoldgroup* to, const zfoldgroup* g)
{
    if (!g) return nullptr;
    // i becomes the index of g in the first chain and is then counted down to 0 along the second.
    // For the third group i is 2, and the third group of the other chain is returned.
    int i = 0;
    for (const zfoldgroup* p = from; p; p = p->next, i++)
        if (p == g) break;
    for (zfoldgroup* p = to; p; p = p->next, i--)
        if (i == 0) return p;
    return nullptr;
}

// The fold of the chain whose mid point lies nearest the fold's (the first
// of equals), or null for an empty chain.
zfold* chain_nearest_mid(zfold* chain, const zfold* fold)
{
    zfold* best = nullptr;
    float bd = 0;
    for (zfold* f = chain; f; f = f->next) {
        // The first fold is taken whatever its distance, so there is no upper limit: a caller that
        // needs a true match has to check the distance itself.
        const float d = dist(f->mid, fold->mid);
        if (!best || d < bd) best = f, bd = d;
    }
    return best;
}

// Nearest linked fold at whatever distance. The callers that need the same fold compare the mid
// points with same_point afterwards.
zfold* linked_nearest(const zfolddesign* design, const zfold* fold)
{
    return chain_nearest_mid(design->glue_folds, fold);
}

bool is_linked_of(const zfolddesign* design, const zfold* fold)
{
    for (const zfold* g = design->glue_folds; g; g = g->next)
        if (g == fold) return true;
    return false;
}

// The result is a malloc block owned by the caller; null for a null text or when the allocation
// fails.
char* text_copy(const char* s)
{
    if (!s) return nullptr;
    const size_t n = std::strlen(s) + 1;
    char* t = static_cast<char*>(std::malloc(n));
    if (t) std::memcpy(t, s, n);
    return t;
}

void items_translate(zitem* list, const ztransform_tag& t)
{
    for (zitem* it = list; it; it = it->link) {
        // Only lines and Bezier items are moved; an item of another kind in the list stays where
        // it is.
        if (it->kind == TLINE)
            lineitem_apply_xform(&t, it);
        else if (it->kind == TBEZIER)
            bezier_apply_xform(&t, item_as_bezier(it));
    }
}

// The folds of a restructured copy: made from the source's work chain.
void fold_copy_record(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t)
{
    // The two chain links belong to the chains t already stands in. The plain assignment below
    // would overwrite them with links into the source's chains, so they are saved and put back.
    zfold* next = t->next;
    zfold* work_next = t->work_next;
    // Must come before the assignment, which overwrites the pointers to what t held until now.
    fold_contents_free(t);
    *t = *f;
    t->next = next;
    t->work_next = work_next;
    // After the assignment the pointers of t still name the source's data. From here on they are
    // cleared, replaced by copies or turned to the copy's faces, so that two folds do not hold the
    // same lists.
    t->label_line = nullptr;
    t->side_item1 = t->side_item2 = nullptr;
    t->name = nullptr;
    t->line_item = itemlist_copy(f->line_item);
    t->items2 = itemlist_copy(f->items2);
    t->merged_line = itemlist_copy(f->merged_line);
    t->line_left = itemlist_copy(f->line_left);
    t->line_right = itemlist_copy(f->line_right);
    t->loops_left = itemchain_list_copy(f->loops_left);
    t->loops_right = itemchain_list_copy(f->loops_right);
    t->side_list1 = itemchain_list_copy(f->side_list1);
    t->side_list2 = itemchain_list_copy(f->side_list2);
    // The crease-path record is left out here; fold_copy_contents makes it later through
    // fold_paths_copy.
    t->bend = nullptr;
    t->mechanism = nullptr;
    // These four go by place in the face chain, so a face that is not in the source's chain gives
    // null. The four after them go by geometry and take the nearest face.
    t->side_face1 = same_place(source, copy, f->side_face1);
    t->side_face2 = same_place(source, copy, f->side_face2);
    t->common_face = same_place(source, copy, f->common_face);
    t->other_face = same_place(source, copy, f->other_face);
    t->face1 = face_match_in(f->face1, copy->faces);
    t->face2 = face_match_in(f->face2, copy->faces);
    t->face1_orig = face_match_in(f->face1_orig, copy->faces);
    t->face2_orig = face_match_in(f->face2_orig, copy->faces);
    // linked_fold still names the source's fold at this point. A kept fold gets its own back in
    // folddesign_folds_copy, and folddesign_copy_refresh turns it for a new one.
    t->design = copy;
}

}  // namespace

void fold_paths_copy(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t)
{
    // The old record goes first, even when f has none to copy. t must own its record: a pointer
    // still shared with the source would free the source's.
    curvedfold_free(&t->mechanism);
    const zcurvedfold* c = f->mechanism;
    if (!c) return;
    zcurvedfold* n = curvedfold_new();
    *n = *c;
    n->face1 = same_place(source, copy, c->face1);
    n->face2 = same_place(source, copy, c->face2);
    for (int i = 0; i < 3; i++) {
        zcurvedpath& p = n->path[i];
        p.vertices = nullptr;
        // The strips of the copy may not exist yet, so both stay null until
        // fold_paths_strips_remap runs after the curved faces are copied.
        p.strip1 = p.strip2 = nullptr;
        // The main path counts as used whatever path_count says. With path_count 1, path 0 and the
        // main path are kept and a path that is neither is emptied.
        const bool used = i < c->path_count || i == curvedfold_main_path;
        if (!used || !c->path[i].vertices || c->path[i].capacity < 1) {
            if (!used) p.count = p.capacity = 0;
            continue;
        }
        // The whole capacity is copied, not just the vertices in use, so the capacity taken over
        // from the source still describes the new buffer.
        const size_t cap = static_cast<size_t>(c->path[i].capacity);
        p.vertices = static_cast<zcurvedvertex*>(std::calloc(cap, sizeof(zcurvedvertex)));
        if (p.vertices) std::memcpy(p.vertices, c->path[i].vertices, cap * sizeof(zcurvedvertex));
        else p.count = p.capacity = 0;
    }
    t->mechanism = n;
}


void fold_copy_contents(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t)
{
    // A fold whose source has no crease paths keeps the record it has; only an existing record is
    // replaced.
    if (f->mechanism) fold_paths_copy(source, copy, f, t);
    // Serves folds just made and linked folds kept from before: the old lists are freed and copied
    // afresh. t must therefore own these lists, never share them with f.
    itemlist_free(&t->line_item);
    itemlist_free(&t->items2);
    itemlist_free(&t->merged_line);
    looplist_free(&t->side_list1);
    looplist_free(&t->side_list2);
    t->line_item = itemlist_copy(f->line_item);
    t->items2 = itemlist_copy(f->items2);
    t->merged_line = itemlist_copy(f->merged_line);
    t->side_list1 = itemchain_list_copy(f->side_list1);
    t->side_list2 = itemchain_list_copy(f->side_list2);
    t->side_face1 = same_place(source, copy, f->side_face1);
    t->side_face2 = same_place(source, copy, f->side_face2);
}


// Second half of copying the crease paths. It needs the record made by fold_paths_copy and the
// strips made by face_curved_copy, since it only looks up strips that already exist.
void fold_paths_strips_remap(const zfolddesign* source, zfolddesign* copy, const zfold* f, zfold* t)
{
    const zcurvedfold* c = f->mechanism;
    zcurvedfold* n = t->mechanism;
    if (!c || !n) return;
    for (int i = 0; i < 3; i++) {
        // The same choice of paths as in fold_paths_copy; the others keep the null strips given
        // there.
        if (i >= c->path_count && i != curvedfold_main_path) continue;
        n->path[i].strip1 = strip_match_in(source, copy, c->path[i].strip1);
        n->path[i].strip2 = strip_match_in(source, copy, c->path[i].strip2);
    }
}

namespace {

// The copy's path for the source strip's path p of source fold f, through
// fold t, the counterpart of f.
zcurvedpath* path_counterpart(const zcurvedpath* p, const zfold* f, zfold* t)
{
    // Paths are stored inside the fold's record, so comparing addresses finds the index, and the
    // same index is used in the counterpart. A path that belongs to another fold gives null.
    if (!p || !f || !t || !f->mechanism || !t->mechanism) return nullptr;
    for (int i = 0; i < 3; i++)
        if (p == &f->mechanism->path[i]) return &t->mechanism->path[i];
    return nullptr;
}

}  // namespace

// Each strip path of the copy is the counterpart fold's path at the same
// place (path 0, 1 or the main path) for path1 and path2 alike, the first
// bounding fold that owns it deciding. A strip between two paths of one
// fold, or along a main path, so keeps both its paths in the copy; taking
// path2 only from a fold that does not own path1 would leave it without one.
void face_curved_copy(const zfolddesign* source, zfolddesign* copy, const zface* sf, zface* cf)
{
    face_curved_free(cf);
    const zcurvedface* s = sf->curved;
    if (!s) return;
    zcurvedface* n = curvedface_new();
    *n = *s;
    n->free_next = nullptr;
    // Reads the copy's group chain, so folddesign_groups_copy has to run before this.
    n->gusset_group = group_same_place(source->fold_groups, copy->fold_groups, s->gusset_group);
    n->bend_fold1 = fold_counterpart(source, copy, s->bend_fold1);
    n->bend_fold2 = fold_counterpart(source, copy, s->bend_fold2);
    n->slots = nullptr;
    n->slot_frames = nullptr;
    // Both arrays hold nslots + 1 entries: with nslots 3 four are copied, and with nslots 0 still
    // one. They are kept or dropped together, and nslots becomes 0 when they are dropped.
    if (s->slots && s->slot_frames && s->nslots >= 0) {
        const size_t count = static_cast<size_t>(s->nslots) + 1;
        n->slots = static_cast<zfold**>(std::calloc(count, sizeof(zfold*)));
        n->slot_frames = static_cast<ztransform3d*>(std::calloc(count, sizeof(ztransform3d)));
        if (!n->slots || !n->slot_frames) {
            std::free(n->slots);
            std::free(n->slot_frames);
            n->slots = nullptr;
            n->slot_frames = nullptr;
            n->nslots = 0;
        } else {
            for (size_t i = 0; i < count; i++) {
                n->slots[i] = fold_counterpart(source, copy, s->slots[i]);
                n->slot_frames[i] = s->slot_frames[i];
            }
        }
    } else {
        n->nslots = 0;
    }
    // Runs over the full fixed array, not just the strips in use, because the plain assignment
    // above also brought the source's pointers into the unused places. Those are reset to an empty
    // strip.
    for (int k = 0; k < curvedface_max_strips; k++) {
        const zcurvedstrip& ss = s->strips[k];
        zcurvedstrip& cs = n->strips[k];
        // Still the source's pointers until here. The outline and its tree are made again below
        // from a copied chain; the rulings stay empty until folddesign_copy_refresh calls
        // folddesign_rulings_build.
        cs.rulings = nullptr;
        cs.nrulings = 0;
        cs.items = nullptr;
        cs.tree = nullptr;
        cs.path1 = cs.path2 = nullptr;
        if (k >= s->nstrips) {
            cs = zcurvedstrip{};
            continue;
        }
        cs.fold1 = fold_counterpart(source, copy, ss.fold1);
        cs.fold2 = fold_counterpart(source, copy, ss.fold2);
        cs.rfold1 = fold_counterpart(source, copy, ss.rfold1);
        cs.rfold2 = fold_counterpart(source, copy, ss.rfold2);
        if (ss.items) strip_items_set(&cs, itemlist_copy(ss.items));
        // The two arrays run in parallel: entry j of the second is the counterpart of entry j of
        // the first. The search below ends at the first empty source entry, so fold2 is looked at
        // only when fold1 is set.
        const zfold* sfolds[4] = {ss.fold1, ss.fold2, ss.rfold1, ss.rfold2};
        zfold* cfolds[4] = {cs.fold1, cs.fold2, cs.rfold1, cs.rfold2};
        for (int j = 0; j < 4 && sfolds[j]; j++) {
            // The null test keeps the first hit, so a later fold cannot replace a path already
            // found.
            if (!cs.path1) cs.path1 = path_counterpart(ss.path1, sfolds[j], cfolds[j]);
            if (!cs.path2) cs.path2 = path_counterpart(ss.path2, sfolds[j], cfolds[j]);
        }
    }
    cf->curved = n;
}


void folddesign_faces_copy(const zfolddesign* source, zfolddesign* copy)
{
    // Starts at the head of the copy's chain and overwrites it, so the caller must have taken the
    // old chain away first. Appending in source order is what same_place and strip_match_in build
    // on.
    zface** at = &copy->faces;
    for (const zface* s = source->faces; s; s = s->next) {
        zface* f = face_new();
        f->id = s->id;
        // Tree and outline are the source's own, not copies; outline_shared marks that. A face and
        // its copy thus have the same extent, which lets face_match_in pair them at distance 0.
        f->tree = s->tree;
        f->outline = s->outline;
        f->outline_shared = 1;
        f->node = s->node;
        f->print = s->print;
        f->backprint = s->backprint;
        f->inner_tree = s->inner_tree;
        f->inner_items = s->inner_items;
        f->outline2 = itemlist_copy(s->outline2);
        f->outline2_state = s->outline2_state;
        f->holes = itemchain_list_copy(s->holes);
        f->state = s->state;
        f->kind = s->kind;
        f->side_mode = s->side_mode;
        f->frame = s->frame;
        // Takes the source's values for now; folddesign_copy_refresh puts the copy's former ones
        // back where they differ.
        bend_params_copy(s->bend_params, &f->bend_params);
        if (s->vertices) {
            f->vertices = s->vertices;
            // The vertices are shared, so the new user has to be counted.
            f->vertices->uses++;
        }
        *at = f;
        at = &f->next;
    }
    copy->nfaces = source->nfaces;
}


void folddesign_folds_copy(zfolddesign* source, zfolddesign* copy, bool restructured, int keep_mode,
                           zface* old_faces, zfold* old_folds)
{
    // The old folds are only detached here. The caller still holds them in old_folds, reads them
    // for angles and names, and frees them at the end.
    if (restructured) {
        copy->folds = nullptr;
        copy->fold_work = nullptr;
    }
    zfold** tail = &copy->folds;
    zfold** work_tail = &copy->fold_work;
    // The work chain is preferred and the plain chain is used only when there is none. The step
    // expression makes the same choice, so the walk stays in one chain.
    for (zfold* f = source->fold_work ? source->fold_work : source->folds; f;
         f = source->fold_work ? f->work_next : f->next) {
        zfold* t = nullptr;
        if (restructured) {
            t = fold_new();
        } else {
            t = fold_match_in(copy, true, false, f);
            // A source fold without a match in a kept chain is passed over; the copy gets no new
            // fold for it.
            if (!t) continue;
        }
        // A shallow copy. fold_copy_record frees the contents of t, so only the links, linked_fold
        // and the angles may be read from it afterwards, not its item lists.
        const zfold saved = *t;
        fold_copy_record(source, copy, f, t);
        if (restructured) {
            t->next = nullptr;
            t->work_next = nullptr;
            *tail = t;
            tail = &t->next;
            *work_tail = t;
            work_tail = &t->work_next;
        } else {
            // What the copy keeps as its own: its place in both chains, its linked fold and its
            // angles. The rest now comes from the source.
            t->next = saved.next;
            t->work_next = saved.work_next;
            t->linked_fold = saved.linked_fold;
            t->bend_angle = saved.bend_angle;
            t->angle_f = saved.angle_f;
            t->angle_s = saved.angle_s;
        }
        // A fold made anew takes the angles of the old fold between the same
        // faces; a fold kept keeps its own.
        if (!restructured || !old_folds) continue;
        // The new faces are looked up among the old ones, and an old fold fits when it has the
        // same two faces in the same order. If several do, the last in the chain decides.
        const zface* o1 = face_match_in(t->face1, old_faces);
        const zface* o2 = face_match_in(t->face2, old_faces);
        const zfold* old = nullptr;
        for (const zfold* g = old_folds; g; g = g->next)
            if (g->face1 == o1 && g->face2 == o2) old = g;
        // Fallback for keep_mode 0 only; folddesign_copy_refresh passes 1 and so leaves a fold
        // without a fitting predecessor at the source's angles.
        if (!old && keep_mode == 0) old = fold_nearest_in_chain(t, old_folds);
        if (!old) continue;
        t->bend_angle = old->bend_angle;
        t->angle_f = old->angle_f;
        t->angle_s = old->angle_s;
        if (!t->name) t->name = text_copy(old->name);
        if (keep_mode == 0) fold_orient(t);
    }
    // The next refresh compares this count with the source's to decide whether the folds must be
    // made anew.
    copy->nfolds = source->nfolds;
}

namespace {

// Every entry of the current curve record that names the old fold names t.
void curve_entries_retarget(zdoc_tag* doc, const zfold* old, zfold* t)
{
    // Entries are found by the address of the old fold, so this has to run before the old folds
    // are freed.
    if (!doc || !doc->fold || !doc->fold->current_curve) return;
    for (zcurvemember* m : doc->fold->current_curve->members)
        for (; m; m = m->next)
            for (zcurveentry* e = m->entries; e; e = e->next)
                if (e->fold == old) e->fold = t;
}

}  // namespace

void folddesign_linked_folds_copy(zfolddesign* source, zfolddesign* copy, zface* old_faces)
{
    // Linked folds kept from before point at the old faces: turn them to the new.
    for (zfold* k = copy->glue_folds; k; k = k->next) {
        // Only faces in the old chain are turned. The match reads the old face's tree, so the old
        // faces must still be alive here.
        if (k->face1 && position_in<zface>(old_faces, k->face1) >= 0) k->face1 = face_match_in(k->face1, copy->faces);
        if (k->face2 && position_in<zface>(old_faces, k->face2) >= 0) k->face2 = face_match_in(k->face2, copy->faces);
    }
    for (zfold* q = source->glue_folds; q; q = q->next) {
        zfold* k = linked_nearest(copy, q);
        // The nearest linked fold counts as the same one up to 0.005: at 0.004 it is reused, at
        // 0.01 a new one is made.
        if (!k || dist(k->mid, q->mid) > same_point) {
            k = fold_new();
            *k = *q;
            k->line_item = itemlist_copy(q->line_item);
            // fold_copy_contents below frees several of these lists before refilling them. Without
            // the clearing it would free the source's lists through the pointers just copied; the
            // same goes for mechanism.
            k->items2 = k->merged_line = k->line_left = k->line_right = nullptr;
            k->loops_left = k->loops_right = k->side_list1 = k->side_list2 = nullptr;
            k->bend = nullptr;
            k->mechanism = nullptr;
            k->name = nullptr;
            k->label_line = nullptr;
            k->side_item1 = k->side_item2 = nullptr;
            // Needs the copy's folds in place, so folddesign_folds_copy has to come first.
            k->linked_fold = fold_counterpart(source, copy, q->linked_fold);
            k->design = copy;
            // The new fold belongs to the copy: its face is the copy's.
            k->face1 = face_match_in(q->face1, copy->faces);
            k->face2 = face_match_in(q->face2, copy->faces);
            k->side_face1 = k->side_face2 = k->common_face = k->other_face = nullptr;
            k->work_next = nullptr;
            k->next = nullptr;
            zfold** at = &copy->glue_folds;
            while (*at) at = &(*at)->next;
            *at = k;
        }
        // Reused and new folds both pass through here, so a reused one also gets the source's
        // current lines and crease paths.
        fold_copy_contents(source, copy, q, k);
    }
}


void folddesign_groups_copy(const zfolddesign* source, zfolddesign* copy)
{
    // The old chain is set aside, not freed, because the copy's glue areas still point into it and
    // their groups are found by position in it.
    zfoldgroup* old = copy->fold_groups;
    copy->fold_groups = nullptr;
    for (const zfoldgroup* g = source->fold_groups; g; g = g->next) {
        // Only the source's own groups and unowned ones: a group that
        // belongs to another design stays with it.
        if (g->glued_design && g->glued_design != source) continue;
        zface* faces[foldgroup_max_folds] = {};
        bool lacks = false;
        const int nf = std::min(g->nfaces, foldgroup_max_faces);
        for (int i = 0; i < nf; i++) {
            faces[i] = same_place(source, copy, g->faces[i]);
            // An empty place in the source's group is no lack. A face that has no place in the
            // copy is one, and then the whole group is left out.
            if (g->faces[i] && !faces[i]) lacks = true;
        }
        if (lacks) continue;
        zfold* folds[foldgroup_max_folds] = {};
        const int n = std::min(g->nfolds, foldgroup_max_folds);
        for (int i = 0; i < n; i++) folds[i] = fold_counterpart(source, copy, g->folds[i]);
        // A group owned by the source becomes one owned by the copy; an unowned group stays
        // unowned.
        zfolddesign* owner = g->glued_design == source ? copy : nullptr;
        zfoldgroup* c = foldgroup_new(copy, owner, g->kind, folds, faces, n, 0);
        if (!c) continue;
        c->nfaces = g->nfaces;
        for (int i = 0; i < nf; i++) c->faces[i] = faces[i];
        c->vertex = g->vertex;
    }
    // Glue areas of the copy keep their groups by place in the chain.
    for (zgluearea* a = copy->glue_areas; a; a = a->next)
        for (int i = 0; i < a->ngroups && i < 6; i++) a->groups[i] = group_same_place(old, copy->fold_groups, a->groups[i]);
    // Only now, after the loop above has turned the glue areas to the new groups by walking this
    // chain.
    foldgrouplist_free(&old);
}


// Folds are paired by their counterparts, not by walking both chains in
// step: the copy's chain follows the source's work order (or its own order
// when it kept its folds), so chain positions would pair different folds and
// give a fold another fold's line.
void folddesign_copy_links_remap(zfolddesign* source, zfolddesign* copy)
{
    // Paths point to strips and strips point to paths, so the copy takes two rounds. This loop
    // makes the fold records with empty strip pointers, the faces then get strips that point to
    // those paths, and the last loop fills in the strips.
    for (zfold* f = source->folds; f; f = f->next)
        if (zfold* t = fold_counterpart(source, copy, f)) fold_copy_contents(source, copy, f, t);
    // Groups first: the curved faces point at their gusset group.
    folddesign_groups_copy(source, copy);
    // Faces, unlike folds, may be walked in step, because the copy's chain was made in the
    // source's order.
    for (zface *f = source->faces, *t = copy->faces; f && t; f = f->next, t = t->next)
        if (f->curved) face_curved_copy(source, copy, f, t);
    for (zfold* f = source->folds; f; f = f->next)
        if (zfold* t = f->mechanism ? fold_counterpart(source, copy, f) : nullptr)
            fold_paths_strips_remap(source, copy, f, t);
}


// Does for the linked folds what the last loop of folddesign_copy_links_remap does for the others,
// and like it needs the copied curved faces.
void folddesign_linked_paths_remap(zfolddesign* source, zfolddesign* copy)
{
    for (zfold* q = source->glue_folds; q; q = q->next) {
        zfold* k = linked_nearest(copy, q);
        // The same limit as when the linked folds were paired, so a fold farther off is not given
        // another fold's strips.
        if (k && k->mechanism && dist(k->mid, q->mid) <= same_point) fold_paths_strips_remap(source, copy, q, k);
    }
}

namespace {

// Null for an empty array and when the allocation fails. The elements are copied as bytes, so T
// must be a plain type.
template <typename T>
T* array_copy(const T* a, int n)
{
    if (!a || n <= 0) return nullptr;
    T* c = static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
    if (c) std::memcpy(c, a, sizeof(T) * static_cast<size_t>(n));
    return c;
}

}  // namespace

void folddesign_glue_areas_copy(const zfolddesign* source, zfolddesign* copy)
{
    // Writes over the head of the copy's chain; folddesign_copy_refresh calls this only when the
    // copy has no glue areas.
    zgluearea** at = &copy->glue_areas;
    for (const zgluearea* s = source->glue_areas; s; s = s->next) {
        zgluearea* g = glue_area_new();
        *g = *s;
        g->items = itemlist_copy(s->items);
        g->outline = itemlist_copy(s->outline);
        g->contour = itemlist_copy(s->contour);
        g->labels = itemlist_copy(s->labels);
        g->strip_points = array_copy(s->strip_points, s->nstrip_points);
        g->strip_positions = array_copy(s->strip_positions, s->nstrip_points);
        g->strip_normals = array_copy(s->strip_normals, s->nstrip_points);
        // Three entries per triangle: 4 triangles make an array of 12.
        g->strip_triangles = array_copy(s->strip_triangles, 3 * s->nstrip_triangles);
        // The tie to a partner is not carried over; the copied area starts unattached.
        g->partner = nullptr;
        g->partner_design = nullptr;
        g->attached = 0;
        g->stored_word = 0;
        g->design = copy;
        g->face = face_match_in(s->face, copy->faces);
        g->hinge = fold_nearest_by_mid(copy, s->hinge);
        for (int i = 0; i < 6; i++) g->groups[i] = group_same_place(source->fold_groups, copy->fold_groups, s->groups[i]);
        g->face_next = nullptr;
        g->next = nullptr;
        *at = g;
        at = &g->next;
        // An area stands in two chains: the design's through next and its face's through
        // face_next. Both are appended to, which keeps the source's order.
        if (g->face) {
            zgluearea** fa = &g->face->glue_area;
            while (*fa) fa = &(*fa)->face_next;
            *fa = g;
        }
    }
}


void bend_params_copy(const float* source, float** target)
{
    // A null source means no parameters, so the target's block is freed and cleared. Otherwise an
    // existing block is reused, which is why the target must own its block.
    if (!source) {
        std::free(*target);
        *target = nullptr;
        return;
    }
    if (!*target) *target = static_cast<float*>(std::calloc(bend_param_count, sizeof(float)));
    if (*target) std::memcpy(*target, source, bend_param_count * sizeof(float));
}

bool bend_params_equal(const float* a, const float* b)
{
    // Missing parameters equal only missing ones.
    if (!a || !b) return !a && !b;
    // The first two values may differ by 0.005, the rest by just 0.00001. A difference of 0.004 is
    // therefore no change in the first value but is one in the third.
    for (int i = 0; i < 2; i++)
        if (std::fabs(a[i] - b[i]) > same_point) return false;
    for (int i = 2; i < bend_param_count; i++)
        if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
}

// Finds the face of the chain that lies where the given one does. There is no upper limit, so null
// comes only from a null face, a missing tree or a chain without trees.
zface* face_match_in(const zface* face, zface* chain)
{
    if (!face || !face->tree) return nullptr;
    const zsize_tag& b = face->tree->extent;
    const zcoord_tag c{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
    zface* best = nullptr;
    float be = 0;
    bool have_in = false;
    zcoord_tag in{};
    for (zface* f = chain; f; f = f->next) {
        if (!f->tree) continue;
        const zsize_tag& o = f->tree->extent;
        float e = dist(c, {(o.xmin + o.xmax) / 2, (o.ymin + o.ymax) / 2});
        // Equal centres do not suffice for faces inside one another. Boxes from 0 to 10 and from 4
        // to 6 in both directions share the centre (5, 5), but their lower corners differ by 4 +
        // 4, so the error becomes 8.
        if (e < 2) e = std::fmax(e, std::fabs(o.xmin - b.xmin) + std::fabs(o.ymin - b.ymin));
        // Still close after the box test: points inside the two outlines are compared too, which
        // can tell apart faces with nearly the same box. The given face's own point is worked out
        // once, when first needed.
        if (e < 2) {
            if (!have_in) {
                itemtree_interior_point(face->tree, &in);
                have_in = true;
            }
            zcoord_tag other{};
            itemtree_interior_point(f->tree, &other);
            e = std::fmax(e, dist(in, other));
        }
        if (!best || e < be) best = f, be = e;
    }
    return best;
}

zcurvedstrip* strip_match_in(const zfolddesign* source, zfolddesign* copy, const zcurvedstrip* strip)
{
    if (!strip) return nullptr;
    int n = 0;
    for (const zface* f = source->faces; f; f = f->next, n++) {
        const zcurvedface* cf = f->curved;
        // The strips lie in a fixed array inside the curved face, so the address range tells whose
        // strip it is and the offset gives its index. The third strip of the second face becomes
        // strips[2] of the copy's second face.
        if (!cf || strip < cf->strips || strip >= cf->strips + curvedface_max_strips) continue;
        zface* t = at_position(copy->faces, n);
        return t && t->curved ? &t->curved->strips[strip - cf->strips] : nullptr;
    }
    return nullptr;
}

zfold* fold_match_in(const zfolddesign* design, bool use_folds, bool use_linked, const zfold* fold)
{
    if (!design || !fold) return nullptr;
    zfold* result = nullptr;
    float best = far_away;
    const float len = dist(fold->end1, fold->end2);
    if (use_folds)
        for (zfold* f = design->folds; f; f = f->next) {
            const float d = dist(f->mid, fold->mid);
            if (d < best && f->hinge_state == fold->hinge_state) {
                result = f;
                // The score is the larger of the mid point distance and the length difference. A
                // fold with the same mid point but 3 longer scores 3, so a later fold of equal
                // hinge_state whose mid point lies nearer than 3 replaces it.
                best = std::fmax(d, std::fabs(dist(f->end1, f->end2) - len));
            }
        }
    // Linked folds compete with the result found so far, by mid point alone: neither hinge_state
    // nor length is looked at.
    if (use_linked)
        for (zfold* f = design->glue_folds; f; f = f->next) {
            const float d = dist(f->mid, fold->mid);
            if (d < best) result = f, best = d;
        }
    return result;
}

zfold* fold_counterpart(const zfolddesign* source, const zfolddesign* copy, const zfold* fold)
{
    if (!fold) return nullptr;
    // Linked folds are sought only among the copy's linked folds, the others only among its folds.
    // Both searches go by position, so the two designs must lie at the same place in the flat.
    if (is_linked_of(source, fold)) return linked_nearest(copy, fold);
    return fold_match_in(copy, true, false, fold);
}

zfold* fold_nearest_by_mid(const zfolddesign* design, const zfold* fold)
{
    if (!design || !fold) return nullptr;
    // Unlike fold_match_in this ignores hinge_state and length and has no distance limit.
    return chain_nearest_mid(design->folds, fold);
}

zfold* fold_nearest_in_chain(zfold* fold, zfold* chain)
{
    // With nothing in reach the fold itself comes back, not null, so a caller that copies angles
    // from the result leaves them unchanged.
    zfold* best = fold;
    float bd = far_away;
    for (zfold* f = chain; f; f = f->next) {
        const float d = dist(f->mid, fold->mid);
        if (d < bd) best = f, bd = d;
    }
    return best;
}

void folds_min_corner(const zfold* chain, zcoord_tag* out)
{
    *out = {far_away, far_away};
    // Only the end points count, so the bulge of a curved fold line does not enter.
    for (const zfold* f = chain; f; f = f->next) {
        out->x = std::fmin(out->x, std::fmin(f->end1.x, f->end2.x));
        out->y = std::fmin(out->y, std::fmin(f->end1.y, f->end2.y));
    }
}

void folds_translate(const zcoord_tag* d, zfold* chain)
{
    ztransform_tag t{};
    // Unit scale and no rotation, so the items get the same pure shift as the points.
    t.a = t.d = 1;
    t.tx = d->x;
    t.ty = d->y;
    for (zfold* f = chain; f; f = f->next) {
        // End points, mid point, line_item and items2 move together; the fold's other lists are
        // not touched here.
        for (zcoord_tag* p : {&f->end1, &f->end2, &f->mid}) p->x += d->x, p->y += d->y;
        items_translate(f->line_item, t);
        items_translate(f->items2, t);
    }
}

void foldmodel_links_transform(zdoc_tag* doc, const ztransform3d* m, const zfolddesign* design)
{
    if (!doc || !doc->fold) return;
    for (zfoldcurve* c = doc->fold->curves; c; c = c->next)
        for (zcurvemember* m0 : c->members)
            for (zcurvemember* mm = m0; mm; mm = mm->next)
                for (zcurveentry* e = mm->entries; e; e = e->next) {
                    if (e->design != design) continue;
                    // The product goes into a local first because the entry's transform is also an
                    // input.
                    ztransform3d r;
                    matrix3x4_multiply(m, &e->transform, &r);
                    e->transform = r;
                }
}

int folddesign_copy_refresh(zdoc_tag* doc, zfolddesign* source, zfolddesign* copy)
{
    if (!source || !copy || source == copy) return 0;
    // The old faces and folds stay alive through most of the refresh: frames, angles, bend
    // parameters, curve entries and glue areas are all carried over by matching against them.
    zface* old_faces = copy->faces;
    zfold* old_folds = copy->folds;
    zface* old_base = copy->base_face;
    int nold = 0;
    for (const zfold* f = old_folds; f; f = f->next) nold++;
    // The folds are made anew when the copy has none or when its counted or stored number differs
    // from the source's. With 5 folds against 6 they are; with equal numbers the existing fold
    // objects stay.
    const bool restructured = !old_folds || nold != source->nfolds || copy->nfolds != source->nfolds;
    // Kept folds are matched by position, so a source moved in the flat is followed first. With
    // lower corners at (10, 0) in the source and (0, 0) in the copy, the copy's folds move by (10,
    // 0).
    if (source->folds && old_folds && !restructured) {
        zcoord_tag s, k;
        folds_min_corner(source->folds, &s);
        folds_min_corner(old_folds, &k);
        const zcoord_tag d{s.x - k.x, s.y - k.y};
        if (std::fabs(d.x) > same_point || std::fabs(d.y) > same_point) {
            folds_translate(&d, old_folds);
            ztransform3d m;
            matrix3x4_identity(&m);
            // The flat shift is turned through the base face's frame and applied negated to the
            // folded copy, to offset the move of its flat coordinates. Without a base face the
            // shift is used as it is.
            const ztransform3d* r = old_base ? &old_base->frame : nullptr;
            const zcoord3 v{d.x, d.y, 0};
            zcoord3 rv = v;
            if (r) matrix3x4_apply_vector(&v, r, &rv);
            m.T = {-rv.x, -rv.y, -rv.z};
            folddesign_move_rigid(&m, copy);
            foldmodel_links_transform(doc, &m, copy);
        }
    }
    // Glue areas of the copy still point into the old faces: unhook them.
    for (zface* f = old_faces; f; f = f->next) f->glue_area = nullptr;
    // folddesign_faces_copy writes from the head of the chain; the former faces remain reachable
    // through old_faces.
    copy->faces = nullptr;
    folddesign_faces_copy(source, copy);
    folddesign_folds_copy(source, copy, restructured, 1, old_faces, old_folds);
    // Old folds are freed below when new ones were made, so curve entries that name them have to
    // be turned to their successors here.
    if (restructured && old_folds && doc)
        for (zfold* t = copy->folds; t; t = t->next) {
            const zface* o1 = face_match_in(t->face1, old_faces);
            const zface* o2 = face_match_in(t->face2, old_faces);
            const zfold* old = nullptr;
            for (const zfold* g = old_folds; g; g = g->next)
                if (g->face1 == o1 && g->face2 == o2) old = g;
            if (old && old != t) curve_entries_retarget(doc, old, t);
        }
    folddesign_linked_folds_copy(source, copy, old_faces);
    // Folds made anew from the source's name the source's linked folds: the
    // copy's own counterparts stand for them.
    for (zfold* t = copy->folds; t; t = t->next)
        if (t->linked_fold && is_linked_of(source, t->linked_fold)) t->linked_fold = linked_nearest(copy, t->linked_fold);
    folddesign_copy_links_remap(source, copy);
    folddesign_linked_paths_remap(source, copy);
    // The base face is carried over by geometry, while the old face can still be read.
    copy->base_face = face_match_in(old_base, copy->faces);
    bool bend_changed = false;
    for (const zface* o = old_faces; o; o = o->next) {
        zface* n = face_match_in(o, copy->faces);
        if (!n) continue;
        // The faces are new, but the folded position is the copy's own, so the frame comes from
        // the old face at the same place.
        n->frame = o->frame;
        // The new face has the source's parameters by now; where they differ from the old face's,
        // the copy's own win and the curved faces are updated at the end.
        if (!bend_params_equal(o->bend_params, n->bend_params)) {
            bend_params_copy(o->bend_params, &n->bend_params);
            bend_changed = true;
        }
    }
    if (copy->glue_areas) {
        for (zgluearea* g = copy->glue_areas; g; g = g->next) {
            g->face_next = nullptr;
            // Hinges of remade folds would point at folds freed below. Kept folds are the same
            // objects, so their hinges stay valid.
            if (restructured) g->hinge = fold_counterpart(source, copy, g->hinge);
        }
        for (zgluearea* g = copy->glue_areas; g; g = g->next) {
            // g->face is still an old face here, so this must come before facelist_free. The
            // faces' own area chains are built again at the same time.
            g->face = face_match_in(g->face, copy->faces);
            if (!g->face) continue;
            zgluearea** fa = &g->face->glue_area;
            while (*fa) fa = &(*fa)->face_next;
            *fa = g;
        }
    } else {
        folddesign_glue_areas_copy(source, copy);
    }
    folddesign_rulings_build(doc, copy, false);
    // Only when the folds were made anew: otherwise old_folds is the chain the copy still uses.
    if (restructured) foldlist_free(&old_folds);
    // The last match against the old faces has been made by now; from here on nothing may read
    // them.
    facelist_free(&old_faces);
    if (bend_changed) folddesign_update_curved_faces(doc, copy);
    folddesign_weld_collect(copy);
    return folddesign_build_meshes(doc, copy);
}
