// Gusset groups solved by the half rule. A side fold's bend is half the main
// fold's, measured from flat; the converse doubles it and wraps below -pi.
// Side folds that are straight doubled creases carry no bent crease shape
// to measure, so they take the half rule as it is.

#include "kernel/fold3d/fold_gusset.h"

#include <cmath>

#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"

int foldgroup_solve_gusset(zdoc_tag* doc, zfolddesign* design, zfoldgroupentry* entry, float* out)
{
    (void)doc;
    (void)design;
    zfoldgroup* group = entry ? entry->group : nullptr;
    if (!group || group->nfolds < 3) return 0;
    for (int i = 0; i < 3; i++)
        if (!entry->slots[i] || !group->folds[i]) return 0;
    for (int i = 0; i < 3; i++) out[i] = entry->slots[i]->target;
    float a = out[0];
    int known = 0, source = 0;
    for (int i = 0; i < 3; i++)
        if (entry->slots[i]->state != 0) {
            known++;
            if (i > 0) source = i;
        }
    if (known == 0 || known == 3) return 0;
    float e;
    if (source > 0) {
        e = out[source];
        a = 2.0f * e - geom_pi;
        if (a < -geom_pi) a += 2.0f * geom_pi;
    } else {
        e = fold_angle_half(a);
    }
    if (group->folds[0]->changed) {
        group->folds[1]->changed = 1;
        group->folds[2]->changed = 1;
    }
    out[0] = a;
    out[1] = e;
    out[2] = e;
    return 1;
}
