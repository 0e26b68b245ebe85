// Bundles of folds between the same two faces, and the small clean-ups of
// fold lines before the fold order is rebuilt. A bundle that is not aligned
// is locked: all its folds become non-hinges except the one kept.

#include "kernel/fold3d/fold_bundles.h"

#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

bool same_pair(const zfold* a, const zfold* b)
{
    return (a->face1 == b->face1 && a->face2 == b->face2) || (a->face1 == b->face2 && a->face2 == b->face1);
}

zcoord_tag half_point(const zfold* f)
{
    zcoord_tag p = f->mid;
    if (f->line_item) chain_point_at(f->line_item, itemlist_length(f->line_item) / 2.0f, &p);
    return p;
}

float fold_weight(const zfold* f)
{
    const float len = itemlist_length(f->line_item);
    if (f->edge_kind != 2 || len <= 0.0f) return len;
    const double q = point_distance(f->end1, f->end2) / len;
    return static_cast<float>(0.5 * q * q * q * q * len);
}

bool keeps_type(const zfold* f)
{
    const int t = f->line_item ? f->line_item->type : 0;
    return t == 2 || t == 8 || t == 223;
}

bool aligned(const zfold* l, const zfold* e, zcoord_tag a, zcoord_tag ul)
{
    const zcoord_tag ue = vec_unit({e->end2.x - e->end1.x, e->end2.y - e->end1.y});
    const zcoord_tag me = half_point(e);
    const zcoord_tag v = vec_unit({me.x - a.x, me.y - a.y});
    const float c = std::fabs(ul.x * ue.x + ul.y * ue.y);
    const float d = std::fabs(ul.x * v.x + ul.y * v.y);
    if (c < 0.707f || d < 0.84f) return false;
    if (l->edge_kind != 2 && e->edge_kind != 2 && (c < 0.95f || d < 0.98f)) return false;
    if (l->line_item && e->line_item && l->line_item->type == 3 && e->line_item->type == 3 && c < 0.9f) return false;
    return true;
}

void worklist_append(zfolddesign* design, zfold* f)
{
    zfold** at = &design->fold_work;
    while (*at) at = &(*at)->work_next;
    *at = f;
    f->work_next = nullptr;
}

bool face_is_sliver(const zface* f)
{
    if (!f) return true;
    return itemlist_length(f->outline) * 0.1 > std::fabs(path_signed_area(f->outline));
}

}  // namespace

zfold* foldbundle_keep(zfold* first, zfold* const* bundle, int n)
{
    int typed = keeps_type(first) ? 1 : 0;
    zfold* typed_fold = keeps_type(first) ? first : nullptr;
    for (int i = 0; i < n; i++)
        if (keeps_type(bundle[i])) {
            typed++;
            typed_fold = bundle[i];
        }
    if (typed == 1) return typed_fold;
    zfold* keep = first;
    float best = fold_weight(first);
    for (int i = 0; i < n; i++) {
        const float w = fold_weight(bundle[i]);
        if (w > best) {
            best = w;
            keep = bundle[i];
        }
    }
    return keep;
}

void folddesign_merge_parallel_folds(zdoc_tag* doc, zfolddesign* design)
{
    (void)doc;
    int n = 0;
    for (zfold* f = design->fold_work; f; f = f->work_next) n++;
    if (n < 2 || design->bend_meshes_on) return;
    for (zfold* l = design->fold_work; l; l = l->work_next) {
        if (!l->face1 || !l->face2 || l->hinge_state == 1) continue;
        std::vector<zfold*> bundle;
        for (zfold** at = &l->work_next; *at;) {
            zfold* f = *at;
            if (f->hinge_state != 1 && same_pair(l, f)) {
                *at = f->work_next;
                f->work_next = nullptr;
                bundle.push_back(f);
            } else {
                at = &f->work_next;
            }
        }
        if (bundle.empty()) continue;
        const zcoord_tag a = half_point(l);
        const zcoord_tag ul = vec_unit({l->end2.x - l->end1.x, l->end2.y - l->end1.y});
        bool all_aligned = true;
        for (zfold* e : bundle) all_aligned = all_aligned && aligned(l, e, a, ul);
        if (!all_aligned) {
            for (zfold* e : bundle) {
                e->hinge_state = 1;
                e->no_hinge = 1;
            }
            l->hinge_state = 1;
            l->no_hinge = 1;
            zfold* keep = foldbundle_keep(l, bundle.data(), static_cast<int>(bundle.size()));
            keep->hinge_state = 0;
            keep->no_hinge = 0;
        }
        // An aligned bundle is left unmerged: its folds follow at the end.
        for (zfold* e : bundle) worklist_append(design, e);
    }
    folds_remove_kinks(design);
}

void folddesign_drop_sliver_overlaps(zfolddesign* design)
{
    std::vector<zfold*> marked;
    for (zfold* p = design->fold_work; p; p = p->work_next)
        for (zfold* r = p->work_next; r; r = r->work_next) {
            const bool p_shorter = itemlist_length(p->line_item) <= itemlist_length(r->line_item);
            zfold* s = p_shorter ? p : r;
            const zfold* l = p_shorter ? r : p;
            if (!(itemlist_min_dist(&s->mid, l->line_item) <= 0.1f)) continue;
            if (face_is_sliver(p->face1) || face_is_sliver(p->face2) || face_is_sliver(r->face1) ||
                face_is_sliver(r->face2)) {
                bool seen = false;
                for (zfold* m : marked) seen = seen || m == s;
                if (!seen) marked.push_back(s);
            }
        }
    for (zfold* f : marked) folddesign_fold_release(design, f);
}

void folds_remove_kinks(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->line_item || !f->line_item->link) continue;
        std::vector<zitem*> marks;
        for (zitem* a = f->line_item; a && a->link; a = a->link) {
            zitem* b = a->link;
            if (!(item_pair_turn_dot(a, b) < 0.7f)) continue;
            const float la = item_length(a), lb = item_length(b);
            if (3.0f * la <= lb && std::fmin(3.0f * la, 0.4f * lb) <= 5.0f) marks.push_back(a);
        }
        for (zitem* m : marks) {
            if (m == f->line_item) continue;
            zitem* prev = f->line_item;
            while (prev && prev->link != m) prev = prev->link;
            if (!prev) continue;
            zitem* next = m->link;
            zcoord_tag at;
            if (next)
                item_mid_point(m, &at);
            else
                item_end_point(m, &at);
            prev->link = next;
            m->link = nullptr;
            itemlist_free(&m);
            if (prev->kind == TLINE) {
                seg_move_end(1, &at, &item_as_line(prev)->seg);
            }
            if (next && next->kind == TLINE) seg_move_end(0, &at, &item_as_line(next)->seg);
        }
    }
}
