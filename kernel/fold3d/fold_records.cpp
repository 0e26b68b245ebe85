// Pools of the fold-model records: each kind has one free list; a record is
// handed out zeroed and goes back to its list with what it owns released.
// The lists are process-wide, as the kernel is single-threaded.

#include "kernel/fold3d/fold_records.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>
#include <new>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/item_tree.h"

namespace {

// Each list is threaded through the records' own next field, so a record can wait on its list or
// be part of a caller's chain, but not both. The _new functions take the head of a list or a fresh
// block and clear it; the _free functions release what the record owns, push it and clear the
// caller's pointer. The list variants walk a chain and must read next before each record is freed,
// because the push rewrites it.
zfolddesign* design_pool = nullptr;
zface* face_pool = nullptr;
zfold* fold_pool = nullptr;
zgluearea* gluearea_pool = nullptr;
zlinknode* linknode_pool = nullptr;
zsidewall* sidewall_pool = nullptr;
zfoldpose* foldpose_pool = nullptr;
zposedesign* posedesign_pool = nullptr;
zposefold* posefold_pool = nullptr;
zfoldconfig* foldconfig_pool = nullptr;
// The live counters rise in the _new function of their kind and fall when a record goes back, so
// they tell records still in use from those waiting on a list.
int live_configs = 0;
int live_pose_designs = 0;
int live_pose_folds = 0;
int live_ws_fold_recs = 0;
zregion* tearregion_pool = nullptr;
zwspairrec* wspairrec_pool = nullptr;
zwsfoldrec* wsfoldrec_pool = nullptr;

// The head of the free list, else a block from the heap; not yet zeroed.
template <typename T>
T* pool_take(T** pool)
{
    // A reused record still holds its old values, including a next that points into the free list,
    // and a fresh block is uninitialised. Callers must therefore clear the record before using it.
    T* r = *pool;
    if (r) {
        *pool = r->next;
        return r;
    }
    return static_cast<T*>(std::malloc(sizeof(T)));
}

// The push overwrites r->next, so a caller walking a chain must have read it already. The list is
// last in, first out: after pushing A and then B, the next take returns B.
template <typename T>
void pool_push(T** pool, T* r)
{
    r->next = *pool;
    *pool = r;
}

// Frees the blocks only. What a record owned has to be released before it was pushed, since
// nothing here looks inside it.
template <typename T>
void pool_purge(T** pool)
{
    while (*pool) {
        T* next = (*pool)->next;
        std::free(*pool);
        *pool = next;
    }
}

// Counts by walking the whole list, so the cost grows with the number of waiting records.
template <typename T>
int pool_waiting(const T* pool)
{
    int n = 0;
    for (; pool; pool = pool->next)
        n++;
    return n;
}

// Zero-fills a record with plain 16-byte stores: for records of a few hundred
// bytes this is several times quicker than the string store a compiler
// emits for a fixed-size memset.
template <typename T>
void record_zero(T* r)
{
    // Storing raw zero bytes skips constructors and default member values. The assertion stops the
    // build if the record type gains a member that needs either.
    static_assert(std::is_trivial_v<T>, "a pooled record is zeroed bytewise");
    auto* bytes = reinterpret_cast<unsigned char*>(r);
    // Whole 16-byte blocks are cleared first and the remaining bytes singly. A record of 200 bytes
    // would give wide = 12, covering bytes 0 to 191, and the tail loop would clear 192 to 199. The
    // stores are the unaligned kind, so the record needs no 16-byte alignment.
    constexpr size_t wide = sizeof(T) / 16;
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 32
    for (size_t i = 0; i < wide; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * i), zero);
    for (size_t i = wide * 16; i < sizeof(T); ++i)
        bytes[i] = 0;
}

// Takes a record of the kind and zero-fills it.
template <typename T>
T* pool_take_zeroed(T** pool)
{
    T* r = pool_take(pool);
    *r = T{};
    return r;
}

// Frees the two buffers of each entry before the array that holds their pointers. Pointer and
// count are reset together, so a second call finds a null array, skips the loop and does nothing.
void entries_free(zmeshentry** entries, int32_t* count)
{
    if (*entries)
        for (int32_t i = 0; i < *count; i++) {
            std::free((*entries)[i].buffer);
            std::free((*entries)[i].buffer2);
        }
    std::free(*entries);
    *entries = nullptr;
    *count = 0;
}

constexpr uint32_t default_board_colour = 0xA9E6FE;

}  // namespace

// Overwrites the whole design, next and owned pointers included, without releasing anything. It is
// meant for a raw record or one whose contents were already released; on a design in use it would
// lose them.
void folddesign_init(zfolddesign* design)
{
    *design = zfolddesign{};
    design->base_face_number = -1;
    // Only the outside colour is computed; the inside takes a copy, so both sides of a new design
    // start out alike.
    material_colour_set(default_board_colour, &design->outside_colour);
    design->inside_colour = design->outside_colour;
    design->flags[1] = 0;
    design->grain = 2;
    matrix3x4_identity(&design->frame);
}

zfolddesign* folddesign_new()
{
    zfolddesign* d = pool_take(&design_pool);
    folddesign_init(d);
    return d;
}

// Releases what the design record itself holds, but not its folds, faces, glue areas, mechanisms,
// fold groups or section. Those are released by folddesignlist_free before it calls this, so a
// caller freeing a single design has to deal with them first.
void folddesign_free(zfolddesign** design)
{
    if (!design || !*design) return;
    zfolddesign* d = *design;
    itemlist_free(&d->outline);
    itemlist_free(&d->labels);
    itemlist_free(&d->profile_items);
    itemlist_free(&d->texture);
    folddesign_pieces_free(d);
    std::free(d->closing_text);
    d->closing_text = nullptr;
    designstore_free(&d->store);
    // The side walls and their shared mesh belong to the source design;
    // copies only let go of them.
    d->side_walls = nullptr;
    // A design without a source, or one that is its own source, owns the walls and the mesh. For
    // any other design the block is skipped and the pointers are merely cleared below.
    if (!d->source_design || d->source_design == d) {
        while (d->side_walls_shared) {
            // The head is moved on before the wall is freed, because the push to the pool rewrites
            // the wall's next.
            zsidewall* w = d->side_walls_shared;
            d->side_walls_shared = w->next;
            sidewall_free(&w);
        }
        hingemesh_free(&d->side_wall_mesh);
    }
    d->side_wall_mesh = nullptr;
    d->side_walls_shared = nullptr;
    pool_push(&design_pool, d);
    *design = nullptr;
}

// Frees a whole chain of designs together with their folds, faces and other parts. The parts go
// first, since folddesign_free puts the record on the free list and its pointers may not be used
// after that.
void folddesignlist_free(zfolddesign** chain, int release_section)
{
    if (!chain) return;
    zfolddesign* d = *chain;
    while (d) {
        zfolddesign* next = d->next;
        folddesign_special_free(d);
        foldlist_free(&d->folds);
        foldlist_free(&d->glue_folds);
        facelist_free(&d->faces);
        gluearealist_free(&d->glue_areas);
        mechanismlist_free(&d->mechanisms);
        foldgrouplist_free(&d->fold_groups);
        // With release_section 0 the section trees outlive the designs, and the caller must still
        // hold another pointer to them.
        if (release_section) itemtree_free(&d->section);
        folddesign_free(&d);
        d = next;
    }
    *chain = nullptr;
}

zface* face_new()
{
    zface* f = pool_take(&face_pool);
    *f = zface{};
    return f;
}

void face_curved_free(zface* face)
{
    if (face) curvedface_free(&face->curved);
}

void face_free(zface** face)
{
    if (!face || !*face) return;
    zface* f = *face;
    face_curved_free(f);
    std::free(f->bend_params);
    f->bend_params = nullptr;
    face_holes_release(f);
    itemlist_free(&f->outline2);
    face_mesh_drop(f);
    pool_push(&face_pool, f);
    *face = nullptr;
}

// Holes marked as shared belong to someone else, so only the pointer is dropped; otherwise the
// loops are freed.
void face_holes_release(zface* face)
{
    if (face->holes_shared)
        face->holes = nullptr;
    else
        looplist_free(&face->holes);
    // With the flag reset, holes stored in the face later count as its own unless they are marked
    // as shared again.
    face->holes_shared = 0;
}

void facelist_free(zface** chain)
{
    if (!chain) return;
    zface* f = *chain;
    while (f) {
        zface* next = f->next;
        face_free(&f);
        f = next;
    }
    *chain = nullptr;
}

zfold* fold_new()
{
    zfold* f = pool_take(&fold_pool);
    record_zero(f);
    return f;
}

// Releases what the fold owns but keeps the record itself, with its next and plain values
// untouched. It does not check for null, so f must point to a fold.
void fold_contents_free(zfold* f)
{
    // Most folds own few of these; the tests here keep a bare record's free
    // to a handful of loads.
    if (f->line_item) itemlist_free(&f->line_item);
    if (f->items2) itemlist_free(&f->items2);
    if (f->line_left) itemlist_free(&f->line_left);
    if (f->line_right) itemlist_free(&f->line_right);
    if (f->merged_line) itemlist_free(&f->merged_line);
    if (f->loops_left) looplist_free(&f->loops_left);
    if (f->loops_right) looplist_free(&f->loops_right);
    if (f->side_list1) looplist_free(&f->side_list1);
    if (f->side_list2) looplist_free(&f->side_list2);
    if (f->bend) {
        std::free(f->bend->a);
        std::free(f->bend->b);
        std::free(f->bend->c);
        std::free(f->bend->entries);
        // The point arrays hang off the profiles array, so they must be freed before it.
        for (int32_t i = 0; i < f->bend->nprofiles; i++)
            std::free(f->bend->profiles[i].points);
        std::free(f->bend->profiles);
        std::free(f->bend);
        f->bend = nullptr;
    }
    if (f->mechanism) curvedfold_free(&f->mechanism);
    if (f->name) {
        std::free(f->name);
        f->name = nullptr;
    }
}

void fold_free(zfold** fold)
{
    if (!fold || !*fold) return;
    zfold* f = *fold;
    fold_contents_free(f);
    pool_push(&fold_pool, f);
    *fold = nullptr;
}

void foldlist_free(zfold** chain)
{
    if (!chain) return;
    zfold* f = *chain;
    while (f) {
        zfold* next = f->next;
        fold_free(&f);
        f = next;
    }
    *chain = nullptr;
}

zgluearea* glue_area_new()
{
    zgluearea* g = pool_take(&gluearea_pool);
    *g = zgluearea{};
    return g;
}

void glue_area_free(zgluearea** area)
{
    if (!area || !*area) return;
    zgluearea* g = *area;
    itemlist_free(&g->items);
    itemlist_free(&g->outline);
    itemlist_free(&g->contour);
    itemlist_free(&g->labels);
    std::free(g->strip_points);
    std::free(g->strip_triangles);
    std::free(g->strip_positions);
    std::free(g->strip_normals);
    pool_push(&gluearea_pool, g);
    *area = nullptr;
}

void gluearealist_free(zgluearea** chain)
{
    if (!chain) return;
    zgluearea* g = *chain;
    while (g) {
        zgluearea* next = g->next;
        glue_area_free(&g);
        g = next;
    }
    *chain = nullptr;
}

// The node only refers to the design and the fold; freeing the node leaves both alone.
zlinknode* linknode_new(zfolddesign* design, zfold* fold)
{
    zlinknode* n = pool_take(&linknode_pool);
    *n = zlinknode{};
    n->design = design;
    n->fold = fold;
    return n;
}

void linknode_free(zlinknode** node)
{
    if (!node || !*node) return;
    pool_push(&linknode_pool, *node);
    *node = nullptr;
}

// The chain has two directions: next leads from one head node to the next, and next_fold leads
// from a head to the nodes below it. Each row is freed before its head, and both links are read
// before the node holding them is pushed.
void linknodelist_free(zlinknode** chain)
{
    if (!chain) return;
    zlinknode* d = *chain;
    while (d) {
        zlinknode* next = d->next;
        zlinknode* f = d->next_fold;
        while (f) {
            zlinknode* after = f->next_fold;
            linknode_free(&f);
            f = after;
        }
        linknode_free(&d);
        d = next;
    }
    *chain = nullptr;
}

zsidewall* sidewall_new()
{
    return pool_take_zeroed(&sidewall_pool);
}

// Mesh records are plain heap blocks without a pool. The caller's pointer is cleared before
// anything is freed, and null is accepted at both levels.
void profilemesh_free(zprofilemesh** mesh)
{
    zprofilemesh* m = mesh ? *mesh : nullptr;
    if (!m) return;
    *mesh = nullptr;
    std::free(m->indexes);
    std::free(m);
}

void profilevertices_free(zprofilevertices** vertices)
{
    zprofilevertices* v = vertices ? *vertices : nullptr;
    if (!v) return;
    *vertices = nullptr;
    std::free(v->positions);
    std::free(v->normals);
    std::free(v);
}

void hingemesh_free(zhingemesh** mesh)
{
    zhingemesh* m = mesh ? *mesh : nullptr;
    if (!m) return;
    *mesh = nullptr;
    profilemesh_free(&m->profile);
    for (int i = 0; i < 6; i++) std::free(m->buffers[i]);
    entries_free(&m->entries, &m->nentries);
    std::free(m->bottom_triangles);
    std::free(m->top_triangles);
    std::free(m->wall_triangles);
    std::free(m);
}

// Returns 1 when the wall went back to its pool, and 0 for a null pointer or a wall already
// released. The caller's pointer is cleared in both wall cases.
int sidewall_free(zsidewall** wall)
{
    if (!wall || !*wall) return 0;
    zsidewall* w = *wall;
    *wall = nullptr;
    // The mark stays set while the record waits on its list, so freeing the same wall through a
    // second pointer does not push it twice. This holds only until the record is handed out again,
    // as taking it clears the mark.
    if (w->released) return 0;
    for (int i = 0; i < 6; i++) {
        std::free(w->buffers[i]);
        w->buffers[i] = nullptr;
        w->counts[i] = 0;
    }
    entries_free(&w->entries, &w->nentries);
    // A borrowed profile is only let go of; its owner frees it.
    if (w->profile_owned) profilevertices_free(&w->profile);
    w->profile = nullptr;
    w->profile_owned = 0;
    w->released = 1;
    pool_push(&sidewall_pool, w);
    return 1;
}

zfoldpose* foldpose_new()
{
    return pool_take_zeroed(&foldpose_pool);
}

zposedesign* posedesign_new()
{
    live_pose_designs++;
    return pool_take_zeroed(&posedesign_pool);
}

zposefold* posefold_new()
{
    live_pose_folds++;
    return pool_take_zeroed(&posefold_pool);
}

// Pose faces come straight from the heap, which is why foldpose_free hands them to std::free and
// not to a pool.
zposeface* poseface_new()
{
    return static_cast<zposeface*>(std::calloc(1, sizeof(zposeface)));
}

// Empties the pose but leaves the record with the caller. The final reset also wipes the pose's
// own next, so a pose inside a chain must have its next read beforehand, as foldposelist_free
// does.
void foldpose_free(zfoldpose* pose)
{
    if (!pose) return;
    while (zposedesign* d = pose->designs) {
        pose->designs = d->next;
        pool_push(&posedesign_pool, d);
        live_pose_designs--;
    }
    while (zposefold* f = pose->folds) {
        pose->folds = f->next;
        pool_push(&posefold_pool, f);
        live_pose_folds--;
    }
    while (zposeface* f = pose->faces) {
        pose->faces = f->next;
        std::free(f);
    }
    *pose = zfoldpose{};
}

// Empties the pose and also returns the record to its pool, unlike foldpose_free, which suits a
// pose that stays in use.
void foldpose_free_push(zfoldpose** pose)
{
    if (!pose || !*pose) return;
    foldpose_free(*pose);
    pool_push(&foldpose_pool, *pose);
    *pose = nullptr;
}

void foldposelist_free(zfoldpose** chain)
{
    if (!chain) return;
    zfoldpose* p = *chain;
    while (p) {
        zfoldpose* next = p->next;
        foldpose_free_push(&p);
        p = next;
    }
    *chain = nullptr;
}

zwspairrec* wspairrec_new()
{
    return pool_take_zeroed(&wspairrec_pool);
}

void wspairreclist_free(zwspairrec** chain)
{
    if (!chain) return;
    // The caller's head pointer itself is the cursor: it moves on before each push and is null
    // when the loop ends.
    while (zwspairrec* r = *chain) {
        *chain = r->next;
        pool_push(&wspairrec_pool, r);
    }
}

zwsfoldrec* wsfoldrec_new()
{
    live_ws_fold_recs++;
    return pool_take_zeroed(&wsfoldrec_pool);
}

void wsfoldreclist_free(zwsfoldrec** chain)
{
    if (!chain) return;
    while (zwsfoldrec* r = *chain) {
        *chain = r->next;
        pool_push(&wsfoldrec_pool, r);
        live_ws_fold_recs--;
    }
}

zfoldconfig* foldconfig_new()
{
    live_configs++;
    return pool_take_zeroed(&foldconfig_pool);
}

// The start and end poses go back to their pools along with the designs and folds they hold; the
// points are a plain heap array.
void foldconfig_free(zfoldconfig** config)
{
    if (!config || !*config) return;
    zfoldconfig* c = *config;
    foldposelist_free(&c->start_poses);
    foldposelist_free(&c->end_poses);
    std::free(c->points);
    c->points = nullptr;
    c->npoints = 0;
    pool_push(&foldconfig_pool, c);
    live_configs--;
    *config = nullptr;
}

void foldconfiglist_free(zfoldconfig** chain)
{
    if (!chain) return;
    zfoldconfig* c = *chain;
    while (c) {
        zfoldconfig* next = c->next;
        foldconfig_free(&c);
        c = next;
    }
    *chain = nullptr;
}

// With nentries of 0 or less the chain has no entry array and a count of 0. The entries start
// zeroed, which foldchain_entry_set relies on when it frees the previous fold array.
zfoldchain* foldchain_new(int32_t nentries)
{
    zfoldchain* c = static_cast<zfoldchain*>(std::calloc(1, sizeof(zfoldchain)));
    if (nentries > 0) {
        c->entries = static_cast<zfoldchainentry*>(std::calloc(static_cast<size_t>(nentries), sizeof(zfoldchainentry)));
        c->nentries = nentries;
    }
    return c;
}

// Copies the array of fold pointers, not the folds, so folds and face stay with their owners. The
// old array is freed before the copy, so folds must not point to the entry's own array. A null
// point keeps the earlier point, and a null or empty folds leaves the entry with none.
void foldchain_entry_set(zfoldchainentry* entry, zface* face, zfold* const* folds, int32_t nfolds,
                         const zcoord_tag* point)
{
    std::free(entry->folds);
    entry->folds = nullptr;
    entry->nfolds = 0;
    entry->face = face;
    if (point) entry->point = *point;
    if (folds && nfolds > 0) {
        entry->folds = static_cast<zfold**>(std::malloc(sizeof(zfold*) * static_cast<size_t>(nfolds)));
        for (int32_t k = 0; k < nfolds; k++) entry->folds[k] = folds[k];
        entry->nfolds = nfolds;
    }
}

void foldchainlist_free(zfoldchain** chain)
{
    if (!chain) return;
    while (zfoldchain* c = *chain) {
        *chain = c->next;
        // Only the pointer arrays are freed here; the folds they name live on.
        for (int32_t k = 0; k < c->nentries; k++) std::free(c->entries[k].folds);
        std::free(c->entries);
        std::free(c);
    }
}

// Waiting numbers are counted from the free lists at the time of the call, while the live numbers
// are the running counters. A live number that stays above zero after everything was freed points
// to records not given back.
zfoldpoolcounts foldpools_counts()
{
    zfoldpoolcounts n{};
    n.designs = pool_waiting(design_pool);
    n.faces = pool_waiting(face_pool);
    n.folds = pool_waiting(fold_pool);
    n.glue_areas = pool_waiting(gluearea_pool);
    n.link_nodes = pool_waiting(linknode_pool);
    n.side_walls = pool_waiting(sidewall_pool);
    n.configs = pool_waiting(foldconfig_pool);
    n.poses = pool_waiting(foldpose_pool);
    n.pose_designs = pool_waiting(posedesign_pool);
    n.pose_folds = pool_waiting(posefold_pool);
    n.live_configs = live_configs;
    n.live_pose_designs = live_pose_designs;
    n.live_pose_folds = live_pose_folds;
    n.live_ws_fold_recs = live_ws_fold_recs;
    return n;
}

// Gives the waiting designs, faces and folds back to the heap. Records in use are not on these
// lists and are unaffected, and the other kinds keep their waiting records.
void foldpools_purge()
{
    pool_purge(&design_pool);
    pool_purge(&face_pool);
    pool_purge(&fold_pool);
}

zregion* tearregion_new()
{
    zregion* r = pool_take(&tearregion_pool);
    *r = zregion{};
    return r;
}

void tearregion_free(zregion** region)
{
    if (!region || !*region)
        return;
    zregion* r = *region;
    // The region owns its folds, so they return to the fold pool here and must not also be freed
    // through a design's fold list.
    foldlist_free(&r->folds);
    itemlist_free(&r->path);
    itemlist_free(&r->extra);
    pool_push(&tearregion_pool, r);
    *region = nullptr;
}

void tearregionlist_free(zregion** chain)
{
    if (!chain)
        return;
    while (*chain) {
        // tearregion_free pushes the record and sets *chain to null, so next is saved first and
        // then stored as the new head.
        zregion* next = (*chain)->next;
        tearregion_free(chain);
        *chain = next;
    }
}

// piece_regions is an array of piece_count list heads: each list is freed, then the array. The
// null pointer left behind makes a repeated call skip the loop, even though piece_count keeps its
// value.
void folddesign_pieces_free(zfolddesign* design)
{
    if (!design)
        return;
    if (design->piece_regions) {
        for (int k = 0; k < design->piece_count; k++)
            tearregionlist_free(&design->piece_regions[k]);
        std::free(design->piece_regions);
        design->piece_regions = nullptr;
    }
    // The tear contours are released whether or not the design was split into pieces.
    contourlist_free(&design->tear_contours);
}
