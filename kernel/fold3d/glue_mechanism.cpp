// The glue mechanism records of a folded design and the queries on them:
// slots and roles of folds, shared faces, bend radii, and the update the
// fold model runs after a driving fold moved (solving through the hooks).

#include "kernel/fold3d/glue_mechanism.h"

#include <cstdlib>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"

// Finds which mechanism a fold belongs to and in which slot, and derives roles, shared faces and
// bend radii from that. mechanism_fold_slot is the lookup behind those queries, and
// folddesign_mechanisms_update uses the resulting role to decide whether glue areas are attached
// and mechanisms solved. Solving, attaching and rebuilding go through mechanism_hooks, where each
// hook is tested before its call. Kinds up to 3 use the arms and the solve hook, higher kinds the
// corners and tube_solve.
zmechanismhooks mechanism_hooks = {};

// Zeroed memory gives null links and kind and active of 0, so a new record counts as inactive. It
// comes from calloc and must be released with free, as mechanismlist_free does.
zmechanism* mechanism_new()
{
    return static_cast<zmechanism*>(std::calloc(1, sizeof(zmechanism)));
}

void mechanismlist_free(zmechanism** chain)
{
    // The next pointer is read before its record is freed, and *chain ends up null. Glue areas and
    // folds the records point to are not freed.
    while (*chain) {
        zmechanism* next = (*chain)->next;
        std::free(*chain);
        *chain = next;
    }
}

int mechanism_fold_slot(const zfolddesign* design, const zfold* fold, zmechanism** mechanism)
{
    // This return comes before *mechanism is reset, so callers set their pointer to null
    // beforehand.
    if (!design || !design->mechanisms || !fold) return -1;
    if (mechanism) *mechanism = nullptr;
    int slot = -1;
    for (zmechanism* m = design->mechanisms; m && slot < 0; m = m->next) {
        // A glue fold is reported as slot 1 before the arms or corners are looked at, even if it
        // also sits in one of them.
        if ((m->glue_area1 && m->glue_area1->glue_fold == fold) || (m->glue_area2 && m->glue_area2->glue_fold == fold)) {
            slot = 1;
        } else if (m->kind <= 3) {
            // Slots 17 and 18 hold partners and are not looked at; a later
            // match wins.
            for (const zmechanismarm& arm : m->arms)
                for (int k = 0; k <= 16; k++)
                    if (arm.folds[k] == fold) slot = k;
        } else {
            for (const zmechanismcorner& c : m->corners)
                for (int k = 0; k < 5; k++)
                    if (c.folds[k] == fold) slot = k;
        }
        if (slot >= 0 && mechanism) *mechanism = m;
    }
    return slot;
}

int mechanism_fold_slot_of(const zfolddesign* design, const zfold* fold)
{
    return mechanism_fold_slot(design, fold, nullptr);
}

int glue_mechanism_role(const zfolddesign* design, int mode, const zfold* fold)
{
    zmechanism* m = nullptr;
    const int slot = mechanism_fold_slot(design, fold, &m);
    if (slot < 0 || !m) return 0;
    // Decided before the activity test, so mechanisms of these kinds give a role in every mode,
    // active or not.
    if (m->kind > 3) return slot == 1 || slot == 4 ? 3 : 1;
    // Only modes 1 and 2 ignore inactive mechanisms; other modes still report their folds.
    if ((mode == 1 || mode == 2) && m->active == 0) return 0;
    switch (slot) {
    case 16: return mode == 2 ? 4 : 0;
    case 14: return 1;
    case 11: case 12: case 13: case 15: return 3;
    case 3: case 4: return 2;
    default: return 1;
    }
}

bool mechanism_face_shared(const zfolddesign* design, const zmechanism* mechanism, const zface* face)
{
    if (!design || !design->mechanisms || !mechanism || mechanism->active == 0) return false;
    int count = 0;
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face) continue;
        zmechanism* m = nullptr;
        // A fold counts for the first mechanism in the chain that holds it, so one also used by an
        // earlier mechanism does not count here.
        if (mechanism_fold_slot(design, f, &m) >= 0 && m == mechanism) count++;
    }
    return count >= 2;
}

bool mechanism_solve_for_folds(zdoc_tag* doc, zfolddesign* design, const zfold* a, const zfold* b)
{
    if (!design || !design->mechanisms) return false;
    zmechanism* mb = nullptr;
    zmechanism* ma = nullptr;
    // True from this function means both folds share a mechanism; it is returned even if that was
    // solved before or no hook is set.
    if (mechanism_fold_slot(design, b, &mb) < 0 || mechanism_fold_slot(design, a, &ma) < 0 || ma != mb) return false;
    if (ma->solved) return true;
    if (ma->kind > 3) {
        if (mechanism_hooks.tube_solve) mechanism_hooks.tube_solve(design, ma);
    } else if (mechanism_hooks.solve) {
        mechanism_hooks.solve(doc, design, ma);
    }
    return true;
}

zmechanism* mechanism_find_active_kind1(const zfolddesign* design)
{
    zmechanism* found = nullptr;
    if (!design) return nullptr;
    // The search runs to the end, so the last match in the chain is returned.
    for (zmechanism* m = design->mechanisms; m; m = m->next)
        if (m->kind == 1 && m->active != 0) found = m;
    return found;
}

float mechanism_bend_radius(const zfolddesign* design, const zface* face)
{
    const zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf || !cf->slots) return 0.0f;
    // The face's folds are its filled slots, in slot order.
    const zfold* first[2] = {nullptr, nullptr};
    int nfolds = 0;
    // The bound is inclusive: nslots acts as the highest index. All filled slots are counted
    // though only two are kept, so the later test for 2 means exactly two folds.
    for (int i = 0; i <= cf->nslots; i++) {
        if (!cf->slots[i]) continue;
        if (nfolds < 2) first[nfolds] = cf->slots[i];
        nfolds++;
    }
    zmechanism* m = nullptr;
    // The second fold is tried only if the first is in no mechanism. A missing fold is null, which
    // the lookup answers with -1.
    if (mechanism_fold_slot(design, first[0], &m) < 0) mechanism_fold_slot(design, first[1], &m);
    if (!m) return 0.0f;
    if (m->kind > 3) return static_cast<float>(0.25 * static_cast<double>(m->corners[0].length));
    // For an arm length of 40 the radius is 20 when the face has exactly two folds and one is in
    // slot 14, otherwise 8.
    if (nfolds == 2 &&
        (mechanism_fold_slot_of(design, first[0]) == 14 || mechanism_fold_slot_of(design, first[1]) == 14))
        return static_cast<float>(0.5 * static_cast<double>(m->arms[0].arm_length));
    return static_cast<float>(0.2 * static_cast<double>(m->arms[0].arm_length));
}

namespace {

// Attaches a glue area of a mechanism to its partner, choosing the side that
// moves; whatever the attach gives, the area counts as attached now.
bool area_attach(zdoc_tag* doc, zgluearea* area)
{
    // An area already attached gives false, so it does not by itself cause another solve.
    if (!area || area->attached || !mechanism_hooks.glue_attach) return false;
    mechanism_hooks.glue_attach(doc, area);
    return true;
}

}  // namespace

int folddesign_mechanisms_update(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    if (!design || !design->mechanisms) return 0;
    const int role = glue_mechanism_role(design, 2, fold);
    // Other roles are returned to the caller without attaching or solving anything.
    if (role != 3 || !design->state_flag) return role;
    bool attached = false;
    for (zmechanism* m = design->mechanisms; m; m = m->next) {
        // Both areas are attached, whatever the first gave.
        const bool a1 = area_attach(doc, m->glue_area1);
        const bool a2 = area_attach(doc, m->glue_area2);
        attached = attached || a1 || a2;
        // attached carries over from earlier mechanisms, so after one attachment this and the
        // following ones are solved even with solve_cache set.
        if (m->solve_cache && !attached) continue;
        m->solve_cache = fold;
        if (m->kind > 3) {
            if (mechanism_hooks.tube_solve) mechanism_hooks.tube_solve(design, m);
        } else if (mechanism_hooks.solve) {
            mechanism_hooks.solve(doc, design, m);
        }
    }
    // Runs once, after the loop, so the rebuild sees all the attachments and solves of this
    // update.
    if (attached && mechanism_hooks.design_rebuild) mechanism_hooks.design_rebuild(doc, design);
    return role;
}

// Unlike the update, this solves each mechanism regardless of solve_cache and leaves that field
// alone.
void folddesign_mechanisms_rebuild(zdoc_tag* doc, zfolddesign* design)
{
    if (!design || !design->mechanisms || !design->bend_meshes_on) return;
    for (zmechanism* m = design->mechanisms; m; m = m->next) {
        if (m->kind > 3) {
            if (mechanism_hooks.tube_solve) mechanism_hooks.tube_solve(design, m);
        } else if (mechanism_hooks.solve) {
            mechanism_hooks.solve(doc, design, m);
        }
    }
}
