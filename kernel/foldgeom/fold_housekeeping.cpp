// Housekeeping of the fold model's records. Walls and hinge meshes may be
// reached through several designs, so a release leaves the record itself to
// its owner and only clears what it held.

#include "kernel/foldgeom/fold_housekeeping.h"

#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"

namespace {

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
    held = held || wall->entries;
    entries_release(&wall->entries, &wall->nentries, true);
    if (!held || !doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d->side_walls == wall)
            d->side_walls = nullptr;
        for (zsidewall** slot = &d->side_walls_shared; *slot; slot = &(*slot)->next)
            if (*slot == wall) {
                *slot = wall->next;
                wall->next = nullptr;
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
