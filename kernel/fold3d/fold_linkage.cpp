// Linkages of fold loops. The bars are laid out from the first bar without a
// glue area: each later bar's design is placed in the common frame through
// the glue transforms met on the way round, and each panel's width is taken
// across the mean direction of its two folds.

#include "kernel/fold3d/fold_linkage.h"

#include <cmath>

#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/plane_vectors.h"

namespace {

ztransform_tag xform_identity()
{
    ztransform_tag t{};
    t.a = 1.0f;
    t.d = 1.0f;
    return t;
}

zcoord_tag xform_point(const ztransform_tag& t, zcoord_tag p)
{
    return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
}

zcoord_tag xform_vec(const ztransform_tag& t, zcoord_tag v)
{
    return {t.a * v.x + t.b * v.y, t.c * v.x + t.d * v.y};
}

// first, then second: out(p) = second(first(p)).
ztransform_tag xform_then(const ztransform_tag& first, const ztransform_tag& second)
{
    ztransform_tag o;
    o.a = second.a * first.a + second.b * first.c;
    o.b = second.a * first.b + second.b * first.d;
    o.c = second.c * first.a + second.d * first.c;
    o.d = second.c * first.b + second.d * first.d;
    o.tx = second.a * first.tx + second.b * first.ty + second.tx;
    o.ty = second.c * first.tx + second.d * first.ty + second.ty;
    return o;
}

bool fold_has_face(const zfold* f, const zface* face)
{
    return f && face && (f->face1 == face || f->face2 == face);
}

bool worklist_holds(const zfolddesign* d, const zfold* fold)
{
    for (const zfold* f = d ? d->fold_work : nullptr; f; f = f->work_next)
        if (f == fold) return true;
    return false;
}

}  // namespace

zgluearea* glue_area_by_fold(const zfolddesign* design, const zfold* fold)
{
    zgluearea* found = nullptr;
    for (zgluearea* g = design ? design->glue_areas : nullptr; g; g = g->next) {
        if (g->state != 1) continue;
        if (g->attached && g->hinge == fold) found = g;
        if (g->partner && g->partner->attached && g->partner->hinge == fold) found = g->partner;
    }
    return found;
}

bool foldlinkage_build(const zfoldgroupentry* entry, zface* const* faces, int n, int start, zfoldlinkage* linkage,
                       int mode, zgluearea** glue)
{
    (void)mode;
    if (glue) *glue = nullptr;
    if (!entry || n < 1 || n > 5) return false;
    *linkage = zfoldlinkage{};
    linkage->n = n;
    zfold* substitute[5] = {};
    zgluearea* last_glue = nullptr;
    for (int i = 0; i < n; i++) {
        const zfoldstep* s = entry->slots[i];
        if (!s || !s->fold) return false;
        if (s->glue) {
            substitute[i] = s->glue->partner ? s->glue->partner->hinge : nullptr;
            last_glue = s->glue;
        }
    }
    if (glue) *glue = last_glue;
    const zface* partner_face = last_glue && last_glue->partner ? last_glue->partner->face : nullptr;
    for (int e = 0; e < n; e++) {
        const int g = (e + start) % n;
        const int h = (g + 1) % n;
        const zfoldstep* s = entry->slots[g];
        zfoldbar& bar = linkage->bars[e];
        zfold* f = s->fold;
        bar.fold = f;
        zface* face = faces ? faces[g] : (entry->group && g < foldgroup_max_faces ? entry->group->faces[g] : nullptr);
        if (s->glue && s->glue->face == face && s->glue->partner) face = s->glue->partner->face;
        bar.face = face;
        bar.side_fold = (!fold_has_face(f, face) && substitute[g]) ? substitute[g] : f;
        zfold* nf = entry->slots[h]->fold;
        bar.next_fold = (!fold_has_face(nf, face) && substitute[h]) ? substitute[h] : nf;
        bar.design = s->design;
        bar.glue = s->glue;
        bar.state = s->state;
        bar.group = fold_group_find(s->design, f);
        bar.hinge_point = f->mid;
        if (bar.group && bar.group->nfolds > 0) {
            zcoord_tag sum{0, 0};
            for (int k = 0; k < bar.group->nfolds; k++) {
                sum.x += bar.group->folds[k]->mid.x;
                sum.y += bar.group->folds[k]->mid.y;
            }
            bar.hinge_point = {sum.x / bar.group->nfolds, sum.y / bar.group->nfolds};
        }
        float a = s->target;
        if (bar.group && bar.group->kind != 5) a = a > 0 ? (a - geom_pi) * 2 + geom_pi : (a + geom_pi) * 2 - geom_pi;
        bar.angle = a;
    }
    int m = -1;
    for (int i = 0; i < n && i < 9; i++)
        if (!linkage->bars[i].glue) {
            m = i;
            break;
        }
    if (m < 0) return false;
    zfoldbar& ref = linkage->bars[m];
    ref.sense = 0;
    ref.dir = vec_unit({ref.fold->end2.x - ref.fold->end1.x, ref.fold->end2.y - ref.fold->end1.y});
    ref.plane = xform_identity();
    zcoord_tag normal{ref.dir.y, -ref.dir.x};
    bool one_design = true;
    for (int i = 0; i < n; i++)
        if (linkage->bars[i].design != ref.design) one_design = false;
    ztransform_tag t = xform_identity();
    zcoord_tag prev_point = ref.hinge_point;
    zcoord_tag prev_dir = ref.dir;
    for (int f = 1; f <= n; f++) {
        const int pos = (m + f) % n;
        const int prev = (m + f - 1) % n;
        zfoldbar& bar = linkage->bars[pos];
        const ztransform_tag before = t;
        if (bar.glue && bar.glue->state == 1) {
            const bool use_partner = one_design ? bar.face == partner_face : bar.glue->design == ref.design;
            const ztransform_tag& x =
                use_partner && bar.glue->partner ? bar.glue->partner->to_partner : bar.glue->to_partner;
            t = xform_then(t, x);
        }
        const bool placed_new = one_design ? bar.face != partner_face : bar.design != ref.design;
        const ztransform_tag placing = placed_new ? t : before;
        const zcoord_tag p = xform_point(placing, bar.hinge_point);
        const zcoord_tag v{p.x - prev_point.x, p.y - prev_point.y};
        const float s = v.x * normal.x + v.y * normal.y;
        if (f == 1 && s < 0) normal = {-normal.x, -normal.y};
        zcoord_tag d = xform_vec(placing, bar.fold->dir);
        if (prev_dir.x * d.x + prev_dir.y * d.y < 0) d = {-d.x, -d.y};
        const zcoord_tag u = vec_unit({d.x + prev_dir.x, d.y + prev_dir.y});
        linkage->bars[prev].length = std::fabs(v.x * u.y - v.y * u.x);
        zfoldbar& target = f == n ? linkage->bars[n] : bar;
        target.plane = placing;
        target.dir = d;
        prev_point = p;
        prev_dir = d;
    }
    return true;
}

bool foldlinkage_from_folds(zfolddesign* design, zfold* const* folds, zface* const* faces, int n,
                            zfoldlinkage* linkage)
{
    if (n < 1 || n > 5) return false;
    zfoldstep steps[5] = {};
    zfoldgroupentry entry{};
    for (int i = 0; i < n; i++) {
        steps[i].fold = folds[i];
        steps[i].glue = glue_area_by_fold(design, folds[i]);
        steps[i].design = steps[i].glue && steps[i].glue->design ? steps[i].glue->design : design;
        // The design whose work chain holds the fold: the design or one glued to it.
        if (!worklist_holds(steps[i].design, folds[i])) {
            zfolddesign* holder = worklist_holds(design, folds[i]) ? design : nullptr;
            for (zgluearea* g = design->glue_areas; g; g = g->next)
                if (g->state > 0 && g->partner && worklist_holds(g->partner->design, folds[i]))
                    holder = g->partner->design;
            if (holder) steps[i].design = holder;
        }
        entry.slots[i] = &steps[i];
    }
    return foldlinkage_build(&entry, faces, n, 0, linkage, 2, nullptr);
}
