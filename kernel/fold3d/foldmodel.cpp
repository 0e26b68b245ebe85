// The fold model of a 3D workspace: making it with its defaults and section
// tree, the chain of folded designs it owns, deleting designs with their
// sections, and releasing the whole model with its document.

#include "kernel/fold3d/foldmodel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/printitem_filter.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/image_record.h"

// Builds, edits and releases the fold model that hangs on a document as doc->fold, and keeps the
// section tree under the document's root in step with it. A new workspace gets its sections first
// and then a model with default values. Designs join at the tail of the model's chain and leave it
// by having the chain cut, so a cut takes the design and all its followers; folddesigns_delete
// then expects such a detached chain. This record is shared by all models: making any model
// refills its profile tables, and last_designs marks where the latest conversion starts in a
// chain.
zfoldglobals fold_globals{};

namespace {

// Crease cross-sections of solid board (15 wide) and of corrugated board
// (7.5 wide), from fully folded one way (-180) to the other (180).
constexpr zfoldsettings solid_profiles = {{
    {{1.495f, -2.003f}, {0.12f, 2.858f}, {-3.3f, 6.486f}, {-7.316f, 8.583f}, {-11.214f, 9.672f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-15.462f, -0.235f}, {-15.853f, -0.575f}, {-16.151f, -1.0f}, {-16.337f, -1.484f}, {-16.401f, -1.999f}},   // -180 degrees
    {{1.403f, 3.444f}, {-0.79f, 6.472f}, {-4.053f, 8.306f}, {-7.573f, 9.41f}, {-11.234f, 9.858f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-15.241f, -0.652f}, {-15.37f, -1.335f}, {-15.386f, -2.031f}, {-15.286f, -2.719f}, {-15.075f, -3.381f}},   // -135 degrees
    {{-2.152f, 2.853f}, {-4.268f, 5.114f}, {-6.233f, 7.512f}, {-8.605f, 9.206f}, {-11.635f, 9.858f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-14.76f, -1.516f}, {-14.311f, -2.983f}, {-13.663f, -4.374f}, {-12.827f, -5.661f}, {-11.82f, -6.82f}},   // -90 degrees
    {{-1.573f, 1.203f}, {-4.29f, 2.915f}, {-6.571f, 5.443f}, {-8.372f, 8.429f}, {-11.099f, 10.096f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-13.503f, -2.054f}, {-11.767f, -3.911f}, {-9.818f, -5.543f}, {-7.686f, -6.926f}, {-5.401f, -8.04f}},   // -45 degrees
    {{0.0f, 3.5f}, {-3.312f, 4.08f}, {-6.165f, 5.72f}, {-8.077f, 8.895f}, {-11.477f, 10.433f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-12.511f, -2.255f}, {-9.687f, -4.074f}, {-6.606f, -5.41f}, {-3.348f, -6.226f}, {0.0f, -6.5f}},   // 0 degrees
    {{-0.408f, 5.984f}, {-3.652f, 5.603f}, {-6.451f, 6.842f}, {-8.682f, 9.233f}, {-11.861f, 10.0f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-11.691f, -1.525f}, {-8.163f, -2.42f}, {-4.533f, -2.656f}, {-0.923f, -2.228f}, {2.547f, -1.15f}},   // 45 degrees
    {{-4.443f, 9.443f}, {-6.245f, 8.582f}, {-8.377f, 9.011f}, {-10.382f, 9.819f}, {-12.681f, 10.145f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-11.485f, 0.0f}, {-7.971f, 0.0f}, {-4.345f, 0.021f}, {-0.956f, 0.854f}, {2.071f, 2.929f}},   // 90 degrees
    {{-5.743f, 8.224f}, {-7.107f, 7.049f}, {-8.852f, 7.458f}, {-10.633f, 8.823f}, {-12.731f, 9.699f}, {-15.0f, 10.0f}, {-15.0f, 0.0f}, {-11.485f, 0.0f}, {-7.97f, 0.0f}, {-4.084f, 0.652f}, {-0.57f, 2.263f}, {1.946f, 5.039f}},   // 135 degrees
    {{-13.855f, 11.249f}, {-13.907f, 10.893f}, {-14.059f, 10.564f}, {-14.304f, 10.288f}, {-14.626f, 10.092f}, {-15.003f, 10.0f}, {-15.0f, 0.0f}, {-11.196f, 0.258f}, {-7.26f, 1.337f}, {-3.16f, 3.416f}, {0.07f, 6.728f}, {1.495f, 11.249f}},   // 180 degrees
}};
// In each row of both tables the first six points run along the upper face from the crease out to
// the left end, and the last six return along the lower face from that end. The row index gives
// the angle: row 6 is -180 + 45 * 6 = 90 degrees. Rows and points must keep this order.
constexpr zfoldsettings corrugated_profiles = {{
    {{3.481f, 0.0f}, {2.438f, 4.369f}, {0.099f, 7.5f}, {-3.872f, 9.386f}, {-5.712f, 9.861f}, {-7.5f, 9.966f}, {-7.506f, 0.0f}, {-6.426f, 0.0f}, {-5.352f, 0.0f}, {-4.278f, 0.0f}, {-3.204f, 0.0f}, {-2.13f, 0.0f}},   // -180 degrees
    {{3.672f, 4.337f}, {1.804f, 7.098f}, {-1.059f, 8.754f}, {-4.236f, 9.636f}, {-5.908f, 9.884f}, {-7.512f, 10.0f}, {-7.5f, 0.0f}, {-6.376f, 0.571f}, {-5.253f, 1.143f}, {-4.129f, 1.714f}, {-2.963f, 2.195f}, {-1.622f, 2.145f}},   // -135 degrees
    {{2.071f, 7.071f}, {0.0f, 8.66f}, {-2.412f, 9.659f}, {-5.0f, 10.0f}, {-6.25f, 10.0f}, {-7.5f, 10.0f}, {-7.5f, 0.0f}, {-6.323f, 0.116f}, {-5.19f, 0.459f}, {-3.913f, 1.327f}, {-2.774f, 2.488f}, {-1.465f, 3.536f}},   // -90 degrees
    {{0.269f, 5.65f}, {-1.244f, 7.637f}, {-2.972f, 9.193f}, {-4.765f, 9.844f}, {-6.241f, 10.0f}, {-7.5f, 10.0f}, {-7.5f, 0.0f}, {-6.25f, 0.052f}, {-5.0f, 0.21f}, {-3.522f, 0.714f}, {-2.399f, 1.286f}, {-1.183f, 2.137f}},   // -45 degrees
    {{0.0f, 5.0f}, {-1.667f, 6.667f}, {-3.333f, 8.333f}, {-5.0f, 9.458f}, {-6.25f, 9.869f}, {-7.5f, 10.0f}, {-7.5f, 0.0f}, {-6.25f, 0.052f}, {-5.0f, 0.21f}, {-3.333f, 0.59f}, {-1.667f, 0.944f}, {0.0f, 1.06f}},   // 0 degrees
    {{0.0f, 5.0f}, {-1.667f, 6.667f}, {-3.333f, 8.333f}, {-5.0f, 9.458f}, {-6.25f, 9.869f}, {-7.5f, 10.0f}, {-7.5f, 0.0f}, {-6.25f, 0.0f}, {-5.0f, 0.0f}, {-2.772f, 0.146f}, {-0.649f, 0.834f}, {1.31f, 1.836f}},   // 45 degrees
    {{-1.465f, 6.464f}, {-2.714f, 7.572f}, {-3.867f, 8.784f}, {-5.19f, 9.541f}, {-6.323f, 9.884f}, {-7.5f, 10.0f}, {-7.5f, 0.0f}, {-6.25f, 0.0f}, {-5.0f, 0.0f}, {-2.412f, 0.341f}, {0.0f, 1.34f}, {2.071f, 2.929f}},   // 90 degrees
    {{-1.724f, 7.608f}, {-2.879f, 8.086f}, {-4.035f, 8.565f}, {-5.19f, 9.043f}, {-6.345f, 9.522f}, {-7.5f, 10.0f}, {-7.502f, 0.0f}, {-5.908f, 0.116f}, {-4.236f, 0.364f}, {-1.255f, 1.037f}, {1.528f, 2.493f}, {3.57f, 5.415f}},   // 135 degrees
    {{-2.13f, 10.0f}, {-3.205f, 10.0f}, {-4.28f, 10.0f}, {-5.355f, 10.0f}, {-6.43f, 10.0f}, {-7.506f, 10.0f}, {-7.502f, 0.0f}, {-5.712f, 0.139f}, {-3.872f, 0.614f}, {0.099f, 2.5f}, {2.438f, 5.631f}, {3.48f, 10.0f}},   // 180 degrees
}};

constexpr int unfolded_order = 300;
constexpr int folded_order = 200;
constexpr int first_design_order = 10;

}  // namespace

// The two item lists are freed before the assignment, which would otherwise drop their last
// pointers. The design pointers are just forgotten, not freed. The profile tables become zero too,
// and stay so until fold_defaults_init fills them again.
void fold_globals_reset()
{
    itemlist_free(&fold_globals.design_lines);
    itemlist_free(&fold_globals.error_markers);
    fold_globals = zfoldglobals{};
}

void fold3d_sections_create(zdoc_tag* doc, bool first_design)
{
    if (!doc) return;
    itemtree_free(&doc->root);
    zitemtree* root = section_node_new(" ");
    zitemtree* folded = itemtree_node_new();
    section_name_insert(folded, "FOLDED", folded_order, root);
    zitemtree* unfolded = itemtree_node_new();
    section_name_insert(unfolded, "UNFOLDED", unfolded_order, root);
    if (first_design) {
        zitemtree* d1 = itemtree_node_new();
        section_name_insert(d1, "D1", first_design_order, unfolded);
    }
    doc->root = root;
    // The position is set from the new root, replacing one that may still refer to the tree freed
    // above.
    itemref_init(doc, root, &doc->pos);
    doc->in_use = 1;
    var_define(doc, "FOLD.");
    var_define(doc, "FOLD.NBASES");
}

// Overwrites the whole record without releasing anything, so the model must not own lists or
// arrays yet.
void fold_defaults_init(zfoldmodel* model)
{
    *model = zfoldmodel{};
    model->show_thickness = 1;
    // Zero-filling would leave a box holding the origin; the view has to start as an empty box
    // instead.
    box3_set_empty(model->view);
    // These tables are global, so making a model for one document also resets them for the models
    // of all others.
    fold_globals.solid = solid_profiles;
    fold_globals.corrugated = corrugated_profiles;
}

// The linked-design list keeps only designs still in the model's chain.
static void linked_designs_prune(zfoldmodel* model)
{
    // Compacts the array in place: kept never passes i, so no unread entry is overwritten. With
    // entries A, B, C and B gone from the chain, A and C move to slots 0 and 1, slots 2 and 3
    // become null and the count is 2. The entries are only compared, never followed, so they may
    // point to designs already freed.
    int16_t kept = 0;
    for (int16_t i = 0; i < model->nlinked_designs; i++) {
        zfolddesign* d = model->designs;
        while (d && d != model->linked_designs[i]) d = d->next;
        if (d) model->linked_designs[kept++] = d;
    }
    for (int16_t i = kept; i < 4; i++) model->linked_designs[i] = nullptr;
    model->nlinked_designs = kept;
}

void foldmodel_designs_clear(zfoldmodel* model)
{
    folddesignlist_free(&model->designs, 0);
    model->ndesigns = 0;
    model->unfolded_section = nullptr;
    model->fail_fold = nullptr;   // its face went with the designs
    linked_designs_prune(model);
}

// With a null document the model is returned unattached and the caller has to keep it.
zfoldmodel* foldmodel_new(zdoc_tag* doc)
{
    zfoldmodel* model = new zfoldmodel;
    fold_defaults_init(model);
    if (doc) {
        // The old model must go before the new one is hung on the document, because
        // foldmodel_release deletes whatever doc->fold points to and then clears it.
        foldmodel_release(doc);
        doc->fold = model;
    }
    return model;
}

// Passing false leaves out "D1", so UNFOLDED starts without a design section, matching the model's
// empty design chain.
zdoc_tag* fold3d_workspace_new()
{
    zdoc_tag* doc = doc_new();
    doc->use_count = 1;
    fold3d_sections_create(doc, false);
    foldmodel_new(doc);
    return doc;
}

// Walking the links rather than the designs lets an empty chain and a filled one take the same
// path. The design's own next is left alone, so designs already linked behind it come along.
// ndesigns is not changed here.
void foldmodel_design_append(zdoc_tag* doc, zfolddesign* design)
{
    if (!doc || !doc->fold || !design) return;
    zfolddesign** slot = &doc->fold->designs;
    while (*slot) slot = &(*slot)->next;
    *slot = design;
}

// From A, B, C, detaching B leaves A in the model while B still leads to C. The caller must hold
// the pointer, since the model no longer reaches the removed part. A design that is not in the
// chain changes nothing, unless the chain is empty.
void foldmodel_design_detach(zdoc_tag* doc, zfolddesign* design)
{
    if (!doc || !doc->fold) return;
    zfoldmodel* model = doc->fold;
    if (!model->designs || model->designs == design) {
        model->designs = nullptr;
    } else {
        for (zfolddesign* d = model->designs; d; d = d->next)
            if (d->next == design) {
                d->next = nullptr;
                break;
            }
    }
    // The designs that just left must not stay listed for outline rebuilding.
    linked_designs_prune(model);
}

// Appending and detaching leave ndesigns as it was, so call this after changing the chain.
int foldmodel_count_designs(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return 0;
    int n = 0;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) n++;
    doc->fold->ndesigns = n;
    return n;
}

// Cuts the chain at the first design of the conversion, so designs appended after it are deleted
// as well. The pointer is first looked up in this document's chain, as it may belong to another
// document's model.
void foldmodel_drop_last_conversion(zdoc_tag* doc)
{
    zfolddesign* last = fold_globals.last_designs;
    if (!last || !doc || !doc->fold || !doc->fold->designs) return;
    zfolddesign** slot = &doc->fold->designs;
    while (*slot && *slot != last) slot = &(*slot)->next;
    if (!*slot) return;
    *slot = nullptr;
    // The cut comes first because folddesigns_delete frees the designs, and the model's chain must
    // not lead to them any more.
    folddesigns_delete(doc, last);
    fold_globals.last_designs = nullptr;
}

namespace {

// The design number n of a section named "D<n>"; 0 when it has none.
int design_section_number(const zitemtree* section)
{
    if (!section || !section->header) return 0;
    const char* name = section->header->name;
    if (name[0] != 'D') return 0;
    int n = 0;
    // Reads digits until the first other character: "D12" gives 1, then 12, while "D" alone gives
    // 0. The length limit stops the scan even if the name fills its field without an end mark.
    for (int i = 1; i < SECTION_NAME_LEN && name[i] >= '0' && name[i] <= '9'; i++) n = n * 10 + (name[i] - '0');
    return n;
}

}  // namespace

void folddesigns_delete(zdoc_tag* doc, zfolddesign* first)
{
    if (!doc) return;
    // Range of section numbers found in the chain, with lo 0 meaning none yet. Designs numbered 3
    // and 5 give 3 to 5, so an existing D4 is deleted too, even if no design in the chain uses it.
    int lo = 0, hi = 0;
    for (zfolddesign* d = first; d; d = d->next) {
        const int n = design_section_number(d->section);
        if (n < 1) continue;
        if (lo == 0 || n < lo) lo = n;
        if (n > hi) hi = n;
    }
    zitemtree* unfolded = doc->root ? section_find_child(doc, doc->root, "UNFOLDED") : nullptr;
    if (unfolded && lo > 0) {
        for (int n = lo; n <= hi; n++) {
            char name[16];
            std::snprintf(name, sizeof name, "D%d", n);
            zitemtree* s = section_find_child(doc, unfolded, name);
            if (!s) continue;
            // Unlinked before it is freed, so that the tree keeps no link to the freed section.
            itemtree_unlink(s);
            itemtree_free(&s);
        }
    }
    for (zfolddesign* d = first; d; d = d->next) d->section = nullptr;   // freed above or not ours
    // A failure recorded on a face of these designs goes with them.
    if (doc->fold && doc->fold->fail_fold)
        for (zfolddesign* d = first; d; d = d->next)
            for (zface* f = d->faces; f; f = f->next)
                if (f == doc->fold->fail_fold) doc->fold->fail_fold = nullptr;
    // Runs while the designs still exist, as their records are freed only by the next call. That
    // call clears just the local pointer; the caller's copy is left dangling.
    for (zfolddesign* d = first; d; d = d->next) folddesign_geometry_release(doc, d);
    folddesignlist_free(&first, 0);
}

void foldmodel_release(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    zfoldmodel* model = doc->fold;
    // The current model is remembered because this one takes its place during the release and the
    // former one is put back at the end.
    zfoldmodel* saved = current_foldmodel_get();
    current_foldmodel_set(model);
    folddesignlist_free(&model->designs, 0);
    model->unfolded_section = nullptr;
    model->ndesigns = 0;
    foldmodel_stored_release(model);
    foldmodel_curves_release(doc);
    linknodelist_free(&model->links);
    linknodelist_free(&model->link_designs);
    foldmodel_objects_release(&model->objects);
    foldconfiglist_free(&model->configs);
    model->nconfigs = 0;
    foldposelist_free(&model->poses);
    foldchainlist_free(&model->chains);
    // The head moves on before its record is deleted, so next is never read from freed memory.
    while (zfoldmodelrec* r = model->design_records) {
        model->design_records = r->next;
        delete r;
    }
    itemlist_free(&model->fold_labels);
    if (model->label_lines) {
        // Each line copy is freed on its own before the array, which came from malloc and
        // therefore needs free, not delete.
        for (int i = 0; i < model->nlabel_lines; i++) item_free(&model->label_lines[i]);
        std::free(model->label_lines);
    }
    delete model;
    doc->fold = nullptr;
    // Another document's model that was current stays current.
    current_foldmodel_set(saved == model ? nullptr : saved);
}

void fold3d_hooks_install()
{
    printitem_overlay_filter_hook = printitem_overlay_filter;
    fold_parts_hooks_install();
}
