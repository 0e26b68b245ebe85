// Solids of folded designs on their free lists (with live counts of solids
// and meshes, so a test sees each one come back), and the release of the
// fold model's curve records. The lists are process-wide, as the kernel is
// single-threaded.

#include "kernel/fold3d/fold_objects.h"

#include <cstdlib>

#include "kernel/core/item.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"

namespace {

// Hands out zeroed records from four free lists, going to the heap when a list is empty.
// solidlist_free takes a whole chain back: it frees what hangs off each solid, then pushes the
// records onto their lists, where they stay for reuse and never return to the heap. The two live
// counts rise in solid_new and solidmesh_new and fall there. Curve records are not pooled and are
// freed outright.
zsolid* solid_pool = nullptr;
zsolidpart* part_pool = nullptr;
zsolidpoint* point_pool = nullptr;
zsolidmesh* mesh_pool = nullptr;
int live_solids = 0;
int live_meshes = 0;

template <typename T>
T* take(T** pool)
{
    // The pool head moves on before the record is overwritten, and the assignment then wipes the
    // stale next and any pointers left from the record's last use.
    T* r = *pool;
    if (r)
        *pool = r->next;
    else
        r = static_cast<T*>(std::malloc(sizeof(T)));
    *r = T{};
    return r;
}

template <typename T>
void push(T** pool, T* r)
{
    r->next = *pool;
    *pool = r;
}

}  // namespace

zsolid* solid_new()
{
    live_solids++;
    return take(&solid_pool);
}

zsolidpart* solidpart_new() { return take(&part_pool); }

zsolidpoint* solidpoint_new() { return take(&point_pool); }

zsolidmesh* solidmesh_new()
{
    live_meshes++;
    zsolidmesh* m = take(&mesh_pool);
    m->shared = 1;
    return m;
}

void solidlist_free(zsolid** chain)
{
    if (!chain) return;
    zsolid* s = *chain;
    while (s) {
        zsolid* next = s->next;
        // Each record is unlinked from its solid before push, which overwrites its next pointer
        // with the pool's head.
        while (zsolidpart* p = s->parts) {
            s->parts = p->next;
            itemlist_free(&p->items);
            push(&part_pool, p);
        }
        while (zsolidpoint* p = s->spoints) {
            s->spoints = p->next;
            push(&point_pool, p);
        }
        if (s->points) std::free(s->points2);
        std::free(s->points);
        while (zsolidmesh* m = s->meshes) {
            s->meshes = m->next;
            std::free(m->vertices);
            std::free(m->normals);
            std::free(m->quads);
            std::free(m->index);
            push(&mesh_pool, m);
            live_meshes--;
        }
        std::free(s->buffer);
        push(&solid_pool, s);
        live_solids--;
        s = next;
    }
    *chain = nullptr;
}

int solids_live() { return live_solids; }

int solidmeshes_live() { return live_meshes; }

void foldmodel_objects_release(zsolid** chain) { solidlist_free(chain); }

void foldmodel_curves_release(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    zfoldmodel* model = doc->fold;
    while (zfoldcurve* c = model->curves) {
        model->curves = c->next;
        // A reference to the array slot, so that advancing list empties the curve record itself.
        // The designs and folds named by the entries are not freed here.
        for (zcurvemember*& list : c->members)
            while (zcurvemember* m = list) {
                list = m->next;
                while (zcurveentry* e = m->entries) {
                    m->entries = e->next;
                    std::free(e);
                }
                std::free(m);
            }
        std::free(c);
    }
    model->current_curve = nullptr;
}
