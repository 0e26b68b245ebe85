// Housekeeping of the fold model's records. Walls and hinge meshes may be
// reached through several designs, so a release leaves the record itself to
// its owner and only clears what it held.

#include "kernel/foldgeom/fold_housekeeping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>

#include "kernel/fold3d/board_flutes.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/model/document.h"

namespace {

// Entry buffers go before the array, since the pointers to them live in it. With buffers clear
// they stay allocated for whoever else holds them. Afterwards the pointer is null and the count 0,
// so a second call frees nothing.
void entries_release(zmeshentry** entries, int32_t* count, bool buffers)
{
    if (*entries && buffers)
        for (int32_t i = 0; i < *count; i++) {
            std::free((*entries)[i].buffer);
            std::free((*entries)[i].buffer2);
        }
    std::free(*entries);
    *entries = nullptr;
    *count = 0;
}

// The result tells whether a slot held memory before the call, which the side-wall release needs
// to decide on detaching; once the slots are null it can no longer be found out.
bool buffers_release(float* buffers[6], int32_t counts[6])
{
    bool held = false;
    for (int i = 0; i < 6; i++) {
        held = held || buffers[i];
        std::free(buffers[i]);
        buffers[i] = nullptr;
        counts[i] = 0;
    }
    return held;
}

}  // namespace

void fold_configs_release(zdoc_tag* doc)
{
    if (!doc || !doc->fold)
        return;
    zfoldmodel* model = doc->fold;
    while (zfoldconfig* c = model->configs) {
        foldposelist_free(&c->start_poses);
        foldposelist_free(&c->end_poses);
        // The head moves on before its record is freed, because next cannot be read afterwards.
        model->configs = c->next;
        foldconfig_free(&c);
    }
    foldposelist_free(&model->poses);
    model->nconfigs = 0;
}

zfoldconfig* fold_config_find(zdoc_tag* doc, bool reserved)
{
    if (!doc || !doc->fold)
        return nullptr;
    // There is no early exit, so a later match replaces an earlier one: with OPEN, CLOSED and the
    // reserved name in the list, a search with reserved clear ends on CLOSED.
    zfoldconfig* found = nullptr;
    for (zfoldconfig* c = doc->fold->configs; c; c = c->next) {
        const bool is_reserved = std::strncmp(c->name, foldconfig_reserved_name, sizeof c->name) == 0;
        if (is_reserved == reserved)
            found = c;
    }
    return found;
}

void sidewall_buffers_release(zdoc_tag* doc, zsidewall* wall, bool release)
{
    if (!wall || !release)
        return;
    bool held = buffers_release(wall->buffers, wall->counts);
    // Looked at before entries_release clears the pointer. A wall with nothing but entries still
    // counts as holding something; one that held nothing stays linked in its designs.
    held = held || wall->entries;
    entries_release(&wall->entries, &wall->nentries, true);
    if (!held || !doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d->side_walls == wall)
            d->side_walls = nullptr;
        // The slot is the link that points at the wall, be it the list head or a neighbour's next,
        // so both cases unlink alike.
        for (zsidewall** slot = &d->side_walls_shared; *slot; slot = &(*slot)->next)
            if (*slot == wall) {
                *slot = wall->next;
                wall->next = nullptr;
                // Leaving here also keeps the loop step from reading through *slot, which is null
                // when the wall was last in the chain.
                break;
            }
    }
}

void hinge_buffers_release(zhingemesh* mesh, bool release)
{
    if (!mesh)
        return;
    if (release)
        buffers_release(mesh->buffers, mesh->counts);
    entries_release(&mesh->entries, &mesh->nentries, release);
}

void tear_folds_reset(zfolddesign* design)
{
    if (!design)
        return;
    for (zfold* f = design->folds; f; f = f->next)
        if (f->fold_kind == 3 || f->fold_kind == 4) {
            f->no_bend_mesh = 0;
            f->bend_kind = 0;
        }
}

namespace {

double length2(const zcoord3& v)
{
    return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
}

// The unit vector of v; a zero vector stays zero.
zcoord3 unit(double x, double y, double z)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    if (n <= 0.0)
        return {0.0f, 0.0f, 0.0f};
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

// The order of the arguments sets the side: +x with +y gives +z, swapped it gives -z.
zcoord3 unit_cross(const zcoord3& a, const zcoord3& b)
{
    return unit(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y,
                static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z,
                static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x);
}

// Compared with squared lengths: 0.94 squared is 0.8836 and counts as short, 0.95 squared is
// 0.9025 and does not.
constexpr double short_length2 = 0.9;

}  // namespace

void bend_normals_repair(const zcoord3& axis, zfold* fold)
{
    if (!fold || !fold->bend || !fold->bend->entries || fold->bend->nentries <= 0)
        return;
    zbendentry* e = fold->bend->entries;
    const int32_t n = fold->bend->nentries;
    // Only the first entry is measured, and the result holds for the whole profile. A short
    // direction alone gets past the return below, but then neither flag is set and the final loop
    // writes nothing.
    const bool short1 = length2(e[0].normal1) < short_length2;
    const bool short2 = length2(e[0].normal2) < short_length2;
    if (!short1 && !short2 && length2(e[0].dir1) >= short_length2 && length2(e[0].dir2) >= short_length2)
        return;
    const zcoord3& a = e[0].point;
    const zcoord3& b = e[n - 1].point;
    // With one entry, or with both ends at the same point, the run is zero, and the normals built
    // from it are zero too.
    const zcoord3 s = unit(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y,
                           static_cast<double>(b.z) - a.z);
    zcoord3 n1 = e[0].normal1, n2 = e[0].normal2;
    if (short1 && short2) {
        n1 = unit_cross(axis, s);
        n2 = {-n1.x, -n1.y, -n1.z};
    } else if (length2(n1) >= length2(n2)) {
        // Crossing with s twice gives the part of n1 perpendicular to s, turned round: for s = (0,
        // 1, 0) and n1 = (0, 0.6, 0.8) the first cross scales to (1, 0, 0) and the second is (0,
        // 0, -1).
        n2 = unit_cross(s, unit_cross(s, n1));
    } else {
        n1 = unit_cross(s, unit_cross(s, n2));
    }
    for (int32_t i = 0; i < n; i++) {
        // The flags are tested per side so that a sound normal keeps its own value in each entry.
        if (short1)
            e[i].normal1 = n1;
        if (short2)
            e[i].normal2 = n2;
    }
}

void folddesign_release_buffers(zdoc_tag* doc, zfolddesign* design)
{
    if (!design || design->solids)
        return;
    for (zface* f = design->faces; f; f = f->next)
        face_mesh_release(doc, design, f);
    folddesign_mesh_release(doc, design, false);
}

namespace {

constexpr int16_t face_mark_stop = 99;
constexpr int group_check_faces = 20;
constexpr float flute_length_min = 0.01f;

// A design without a source is its own source, so designs count as one family when this gives the
// same pointer.
const zfolddesign* source_of(const zfolddesign* d) { return d->source_design ? d->source_design : d; }

}  // namespace

void face_group_check(zfolddesign* design, zface* face)
{
    if (!design || !face) return;
    zfaceswalk first;
    faces_walk_start(design, face, nullptr, 0, &first);
    std::vector<zface*> found;
    for (zfold* f : first.folds_seen) {
        zface* g = f->face1 && f->face1->kind < face_mark_stop ? f->face1 : nullptr;
        if (!g && f->face2 && f->face2->kind < face_mark_stop) g = f->face2;
        // Several folds can name the same face; it is counted once, and a repeat does not run into
        // the limit below.
        if (!g || std::find(found.begin(), found.end(), g) != found.end()) continue;
        if (static_cast<int>(found.size()) >= group_check_faces) break;
        found.push_back(g);
    }
    if (found.size() < 2) return;
    zfaceswalk second;
    faces_walk_start(design, found[0], first.faces_seen.data(), static_cast<int32_t>(first.faces_seen.size()),
                     &second);
    for (zface* g : found)
        if (std::find(second.faces_seen.begin(), second.faces_seen.end(), g) == second.faces_seen.end()) {
            // One face out of reach is enough. The marks are cleared on the whole first walk, not
            // just on the faces found.
            for (zface* h : first.faces_seen) h->kind = 0;
            return;
        }
}

void folddesign_flute_length_fix(zfolddesign* design)
{
    if (!design || design->pattern_length >= flute_length_min) return;
    zfolddesign* src = design->source_design ? design->source_design : design;
    board_flute_geometry(src);
    float a = flute_common_length(src);
    if (a < flute_length_min) a = src->flute_pitch_max;
    if (a < flute_length_min) a = 1.0f;
    // The length found is kept as the flute length of both designs too, so
    // that the next look at the source finds it without a board to ask.
    src->flute_pitch_max = design->flute_pitch_max = a;
    // The value is at least 0.01 by now, so the next call for this design returns at once. Without
    // a source, src is the design itself.
    src->pattern_length = design->pattern_length = a;
}

void folddesign_release_mesh_variants(zfolddesign* design)
{
    if (!design) return;
    for (zface* f = design->faces; f; f = f->next) {
        face_vertices_drop(f);
        // The face's own array is dropped first, since it may be part of the chain. A face with a
        // shared outline leaves the chain to the owner.
        if (f->mesh && !f->mesh->released && !f->outline_shared) facemesh_variants_free(f->mesh);
    }
}

void folddesign_release_face_meshes(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    for (zface* f = design->faces; f; f = f->next) {
        zfacemesh* m = f->mesh;
        if (!m) continue;
        // The mesh was freed earlier through another holder and its variants went with it, so the
        // pointers are cleared without dropping anything.
        if (m->released) {
            f->vertices = nullptr;
            f->mesh = nullptr;
            continue;
        }
        // The copies' faces showing this outline let go first: the mesh's
        // variant chain goes with it.
        for (zfolddesign* p = doc && doc->fold ? doc->fold->designs : nullptr; p; p = p->next) {
            if (p == design || source_of(p) != source_of(design)) continue;
            for (zface* g = p->faces; g; g = g->next) {
                if (g->tree != f->tree || !g->mesh) continue;
                if (g->mesh == m || g->outline_shared) {
                    face_vertices_drop(g);
                    g->mesh = nullptr;
                } else {
                    face_mesh_drop(g);
                }
            }
        }
        face_vertices_drop(f);
        facemesh_free(&f->mesh);
    }
}

namespace {

// The meshes of the designs the test picks: face meshes (with
// release_face_meshes), every face's mesh variant and the mesh buffer
// records; then the mesh variants, the shared side walls, the hinge buffers
// and the special-mode records.
template <class Pick>
void designs_release_meshes(zdoc_tag* doc, bool release_face_meshes, Pick pick)
{
    zfoldmodel* model = doc->fold;
    // Two passes are needed: first every picked design lets go of its vertex arrays, and only then
    // does the second pass free the variants those arrays may belong to.
    for (zfolddesign* p = model->designs; p; p = p->next) {
        if (!pick(p)) continue;
        if (release_face_meshes) folddesign_release_face_meshes(doc, p);
        for (zface* f = p->faces; f; f = f->next) face_mesh_release(doc, p, f);
        folddesign_mesh_release(doc, p, true);
    }
    for (zfolddesign* p = model->designs; p; p = p->next) {
        if (!pick(p)) continue;
        folddesign_release_mesh_variants(p);
        while (zsidewall* w = p->side_walls_shared) {
            p->side_walls_shared = w->next;
            w->next = nullptr;
            // sidewall_buffers_release detaches a wall only when it held something, so without
            // this loop an empty wall would leave side_walls pointing at a freed record. All
            // designs are searched, not just the picked ones.
            for (zfolddesign* d = model->designs; d; d = d->next)
                if (d->side_walls == w) d->side_walls = nullptr;
            sidewall_buffers_release(doc, w, true);
            sidewall_free(&w);
        }
        hinge_buffers_release(p->side_wall_mesh, true);
        folddesign_special_free(p);
    }
}

}  // namespace

void foldmodel_release_meshes(zdoc_tag* doc, bool release_face_meshes)
{
    if (!doc || !doc->fold) return;
    designs_release_meshes(doc, release_face_meshes, [](const zfolddesign*) { return true; });
}

void source_family_meshes_release(zdoc_tag* doc, zfolddesign* design)
{
    if (!doc || !doc->fold || !design) return;
    const zfolddesign* source = source_of(design);
    designs_release_meshes(doc, true, [source](const zfolddesign* p) { return source_of(p) == source; });
}

void face_params_set(const float* values, float** block)
{
    if (!block) return;
    if (!values) {
        std::free(*block);
        *block = nullptr;
        return;
    }
    // An existing block must have room for five floats and is reused. If the allocation fails, the
    // holder stays null and the copy is skipped.
    if (!*block) *block = static_cast<float*>(std::malloc(5 * sizeof(float)));
    if (*block) std::memcpy(*block, values, 5 * sizeof(float));
}

void foldmodel_records_drop_design(zfoldmodel* model, zfolddesign* design)
{
    if (!model || !design) return;
    for (zfoldmodelrec** p = &model->design_records; *p;) {
        zfoldmodelrec* r = *p;
        if (r->design == design) {
            *p = r->next;
            delete r;
        } else {
            // The link steps on only past a kept record. After an unlink *p already names the next
            // one, so two matches in a row are both removed.
            p = &r->next;
        }
    }
    design->record_count = 0;
}

void foldmodel_count_update(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    zfoldmodel* model = doc->fold;
    if (!model->designs) {
        model->set_count = 0;
        return;
    }
    std::vector<zsetdesign> sets;
    // Only the returned count is kept, the list is thrown away. Set numbers 0, 2, 3 and 2 give 2,
    // as 0 is not counted.
    model->set_count = designs_by_number(doc, &sets);
}
