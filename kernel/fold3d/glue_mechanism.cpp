// The glue mechanism records of a folded design, and the roles of folds in
// them. Nothing sets up mechanisms yet, so both queries answer 0 and the
// callers place every fold through its hinge.

#include "kernel/fold3d/glue_mechanism.h"

#include <cstdlib>

#include "kernel/fold3d/fold_records.h"

zmechanism* mechanism_new()
{
    return static_cast<zmechanism*>(std::calloc(1, sizeof(zmechanism)));
}

void mechanismlist_free(zmechanism** chain)
{
    while (*chain) {
        zmechanism* next = (*chain)->next;
        std::free(*chain);
        *chain = next;
    }
}

int glue_mechanism_role(const zfolddesign* design, int mode, const zfold* fold)
{
    (void)design;
    (void)mode;
    (void)fold;
    return 0;
}

int fold_mechanism_role_update(zdoc_tag* doc, zfolddesign* design, const zfold* fold)
{
    (void)doc;
    return glue_mechanism_role(design, 2, fold);
}

int glue_mechanism_slot(const zfolddesign* design, const zfold* fold)
{
    if (!design || !fold) return -1;
    int slot = -1;
    for (const zmechanism* m = design->mechanisms; m && slot < 0; m = m->next) {
        if ((m->glue_area1 && m->glue_fold1 == fold) || (m->glue_area2 && m->glue_fold2 == fold)) {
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
    }
    return slot;
}

namespace {

bool mechanism_holds(const zmechanism* m, const zfold* f)
{
    if (m->glue_fold1 == f || m->glue_fold2 == f) return true;
    for (const zmechanismarm& arm : m->arms)
        for (const zfold* g : arm.folds)
            if (g == f) return true;
    for (const zmechanismcorner& c : m->corners)
        for (const zfold* g : c.folds)
            if (g == f) return true;
    return false;
}

}  // namespace

bool glue_mechanism_holds_pair(const zfolddesign* design, const zfold* a, const zfold* b)
{
    if (!design || !a || !b) return false;
    for (const zmechanism* m = design->mechanisms; m; m = m->next)
        if (mechanism_holds(m, a) && mechanism_holds(m, b)) return true;
    return false;
}
