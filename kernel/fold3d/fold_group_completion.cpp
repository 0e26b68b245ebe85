// Completion of the fold groups of a folded design after the fold-order walk
// and the angle coupling of their folds. Angles are copied as whole triples
// (bend angle and the two fold-angle values) unless only the bend angle is
// named; a fold counts as flat within the tolerance of each step.

#include "kernel/fold3d/fold_group_completion.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"

namespace {

// Adds further groups to a design's fold_groups chain and then makes the angles of grouped folds
// agree. The steps feed one another: the kind-0 groups made for parallel folds are where the
// triangle copies look up a partner fold, and the hinge state 2 set while arranging can serve the
// trial fold as its reference. Settling the tubes turns some of them into kind 3, whose slot pairs
// 0/1 and 2/3 the angle sync then equalises. The folds are shared between groups, so an angle
// written for one group is seen by its neighbours.
constexpr float flat_limit = 3.1415827f;

bool group_holds(const zfoldgroup* g, const zfold* f)
{
    for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
        if (g->folds[i] == f) return true;
    return false;
}

bool has_face(const zfold* f, const zface* face)
{
    return face && (f->face1 == face || f->face2 == face);
}

// The right normal of the fold's curve at its mid point.
zcoord_tag right_normal(const zfold* f)
{
    // The tangent at the mid point of the curve through end1, mid, end2 is
    // parallel to the chord when mid lies as far from end1 as from end2 (a
    // line, or an arc with mid at its middle); the tube groups this serves
    // hold no curved fold (the loop search makes none with one).
    zcoord_tag t{f->end2.x - f->end1.x, f->end2.y - f->end1.y};
    const float l = point_distance(f->end1, f->end2);
    if (l > 1e-7f) t = {t.x / l, t.y / l};
    return {t.y, -t.x};
}

// Signed distance along n from the middle of each fold to the middle of the next, the last step
// wrapping back to fold 0, so the four add up to zero. Fold middles at 0, 30, 50 and 20 along n
// give 30, 20, -30, -20. The group must have four folds.
void steps_of(const zfoldgroup* g, zcoord_tag n, float s[4])
{
    for (int k = 0; k < 4; k++) {
        const zcoord_tag a = g->folds[k]->mid, b = g->folds[(k + 1) % 4]->mid;
        s[k] = (b.x - a.x) * n.x + (b.y - a.y) * n.y;
    }
}

// Slot k receives the fold from slot k + by, so by = 1 brings old fold 1 to the front. The face
// slots stay as they are; code that needs the folds of a face looks them up with has_face instead
// of by slot number.
void rotate_folds(zfoldgroup* g, int by)
{
    zfold* f[4] = {g->folds[0], g->folds[1], g->folds[2], g->folds[3]};
    for (int k = 0; k < 4; k++) g->folds[k] = f[(k + by) % 4];
}

void group_unlink(zfolddesign* design, zfoldgroup* g)
{
    for (zfoldgroup** at = &design->fold_groups; *at; at = &(*at)->next)
        if (*at == g) {
            *at = g->next;
            // Cut off from the chain before it is freed, so that the freed group no longer leads
            // to groups still in use.
            g->next = nullptr;
            foldgroup_free(&g);
            return;
        }
}

// The areas are signed, so the sum depends on the direction in which the outlines run; a missing
// face adds nothing.
float faces_area(const zfold* f)
{
    double a = 0;
    if (f->face1) a += path_signed_area(f->face1->outline);
    if (f->face2) a += path_signed_area(f->face2->outline);
    return static_cast<float>(a);
}

}  // namespace

void xform_mirror_line(const zcoord_tag* a, const zcoord_tag* b, ztransform_tag* out)
{
    double ux = b->x - a->x, uy = b->y - a->y;
    const double l = std::hypot(ux, uy);
    if (l > 1e-12) {
        ux /= l;
        uy /= l;
    } else {
        // Two coinciding points give no direction, and the mirror line is then taken as horizontal
        // through a.
        ux = 1;
        uy = 0;
    }
    // With u = (cos t, sin t) these are cos 2t and sin 2t, the entries of a reflection matrix.
    const double c = ux * ux - uy * uy, s = 2 * ux * uy;
    out->a = static_cast<float>(c);
    out->b = static_cast<float>(s);
    out->c = static_cast<float>(s);
    out->d = static_cast<float>(-c);
    // The shift is chosen so that a maps to itself. For a = (0,5) and b = (10,5), c = 1 and s = 0
    // give tx = 0 and ty = 10, and the point (3,7) goes to (3,3).
    out->tx = static_cast<float>(a->x - (c * a->x + s * a->y));
    out->ty = static_cast<float>(a->y - (s * a->x - c * a->y));
}

// Tests each pair of work folds with edge_kind 2 that share a face p. The pair makes a group when
// p has no further fold and the shorter fold, mirrored in the line midway between the two, falls
// on the other one.
void folddesign_strip_groups(zfolddesign* design)
{
    for (zfold* q = design->fold_work; q; q = q->work_next)
        for (zfold* s = q->work_next; s; s = s->work_next) {
            if (q->edge_kind != 2 || s->edge_kind != 2) continue;
            const float lq = itemlist_length(q->line_item), ls = itemlist_length(s->line_item);
            // The lengths may differ by less than a twentieth of their sum: 100 and 110 pass (10
            // against 10.5), 100 and 112 do not (12 against 10.6).
            if (!(std::fabs(lq - ls) < 0.05f * (lq + ls))) continue;
            zface* p = has_face(s, q->face1) ? q->face1 : (has_face(s, q->face2) ? q->face2 : nullptr);
            if (!p) continue;
            zface* qo = q->face1 == p ? q->face2 : q->face1;
            zface* so = s->face1 == p ? s->face2 : s->face1;
            int touching = 0;
            for (zfold* f = design->fold_work; f; f = f->work_next)
                if (has_face(f, p)) touching++;
            // A strip is bordered by q and s and by no other work fold; a third fold on p would
            // make it an ordinary panel.
            if (touching != 2) continue;
            const float h = point_distance(q->end2, s->end2) + point_distance(q->end1, s->end1);
            const float i = point_distance(q->end1, s->end2) + point_distance(q->end2, s->end1);
            // The two folds may run in opposite directions, so the ends are paired the way that
            // gives the smaller total distance. That total is also the width test: two folds of
            // length 100 must stay below 25.
            const bool straight = h <= i;
            if (!((straight ? h : i) < (lq + ls) * 0.1f + 5.0f)) continue;
            bool slotted = false;
            for (zfoldgroup* g = design->fold_groups; g; g = g->next)
                for (int k = 1; k <= 2 && k < g->nfolds; k++)
                    if (g->folds[k] == q || g->folds[k] == s) slotted = true;
            if (slotted) continue;
            const zcoord_tag s1 = straight ? s->end1 : s->end2, s2 = straight ? s->end2 : s->end1;
            const zcoord_tag m1{(q->end1.x + s1.x) / 2, (q->end1.y + s1.y) / 2};
            const zcoord_tag m2{(q->end2.x + s2.x) / 2, (q->end2.y + s2.y) / 2};
            ztransform_tag mirror;
            xform_mirror_line(&m1, &m2, &mirror);
            // The shorter fold is the one mirrored, since its points can all find a counterpart on
            // the longer one, while the overhang of the longer fold would fail the distance test.
            const zfold* shorter = ls > lq ? q : s;
            const zfold* other = shorter == q ? s : q;
            zitem* copy = itemlist_copy(shorter->line_item);
            itemlist_transform(&mirror, copy);
            bool match = copy != nullptr;
            for (const zitem* it = copy; it && match; it = it->link) {
                zcoord_tag m;
                item_mid_point(it, &m);   // t = 0.5 of a bezier crease as well
                if (!(itemlist_min_dist(&m, other->line_item) <= 0.4f)) match = false;
            }
            itemlist_free(&copy);
            if (!match) continue;
            zfold* folds[2] = {q, s};
            // Slot 0 is the strip itself and slots 1 and 2 are the faces outside it.
            // fold_faces_resolved relies on this order to step across the strip.
            zface* faces[3] = {p, qo, so};
            zfoldgroup* g = foldgroup_new(design, nullptr, 4, folds, faces, 2, 0);
            g->nfaces = 3;
            g->faces[2] = so;
            // To the head of the chain.
            for (zfoldgroup** at = &design->fold_groups; *at; at = &(*at)->next)
                if (*at == g) {
                    *at = g->next;
                    break;
                }
            // At the head of the chain, this group is the one fold_group_partner meets first,
            // since that search stops at its first match.
            g->next = design->fold_groups;
            design->fold_groups = g;
        }
}

void folddesign_parallel_groups(zfolddesign* design)
{
    for (zfold* r = design->fold_work; r; r = r->work_next) {
        if (!r->face1 || !r->face2) continue;
        zfold* members[64];
        int n = 0, count = 0;
        // Flat is the default when no fold between the two faces has an angle yet; otherwise the
        // last non-flat fold in the work chain decides.
        float x = geom_pi;
        for (zfold* f = design->fold_work; f; f = f->work_next) {
            const bool same = (f->face1 == r->face1 && f->face2 == r->face2) ||
                              (f->face1 == r->face2 && f->face2 == r->face1);
            if (!same) continue;
            count++;
            if (n < 64) members[n++] = f;
            if (std::fabs(std::fabs(f->bend_angle) - geom_pi) > 1e-5f) x = f->bend_angle;
        }
        zface* faces[2] = {r->face1, r->face2};
        // The lookup ignores the order of the faces, so when r reaches the second fold of the same
        // pair it finds the group made for the first and does not make another.
        if (count < 2 || fold_group_find_by_faces(design, faces, 2)) continue;
        // A group holds 16 folds: the first 16 of the work chain are kept.
        const int kept = n < foldgroup_max_folds ? n : foldgroup_max_folds;
        zfoldgroup* g = foldgroup_new(design, nullptr, 0, members, nullptr, kept, 0);
        g->nfaces = 2;
        g->faces[0] = faces[0];
        g->faces[1] = faces[1];
        // The angle also goes to folds beyond the 16 kept in the group, up to the 64 collected.
        // Just the bend angle is written here, not the triple.
        for (int i = 0; i < n; i++) members[i]->bend_angle = x;
    }
}

void foldgroups_copy_triangles(zfolddesign* design)
{
    // Copies are gathered on a chain of their own and appended at the end, so the loop below does
    // not come across them and copy a copy.
    zfoldgroup* copies = nullptr;
    zfoldgroup** tail = &copies;
    int ncopies = 0;
    for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
        if (g->kind != 5 || g->nfolds < 3) continue;
        const zfold* o = g->folds[0];
        zfoldgroup* pair = nullptr;
        for (zfoldgroup* h = design->fold_groups; h; h = h->next)
            if (h->kind == 0 && group_holds(h, o)) pair = h;
        if (!pair) continue;
        zfold* c = nullptr;
        float best = 0;
        // Among the other folds of the kind-0 group, the one whose middle lies nearest to the
        // middle of the triangle's fold 1 is chosen.
        for (int i = 0; i < pair->nfolds; i++) {
            zfold* f = pair->folds[i];
            if (f == o) continue;
            const float d = point_distance(f->mid, g->folds[1]->mid);
            if (!c || d < best) {
                c = f;
                best = d;
            }
        }
        // A partner that already has edge_kind 4 was marked by a triangle group, so this test also
        // keeps it from being used again.
        if (!c || c->edge_kind > 1) continue;
        // Room for 40 copies a call; the rest are not copied.
        if (ncopies >= foldgroup_max_copies) break;
        c->edge_kind = 4;
        zfoldgroup* copy = foldgroup_new(nullptr, g->glued_design, 5, g->folds, g->faces, 3, 0);
        copy->folds[0] = c;
        const zfold* f1 = g->folds[1];
        // The copy has its vertex at the other end of fold 1: whichever end lies farther from the
        // vertex of the original group.
        copy->vertex = point_distance(f1->end2, g->vertex) > point_distance(f1->end1, g->vertex) ? f1->end2 : f1->end1;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
        ncopies++;
    }
    zfoldgroup** end = &design->fold_groups;
    while (*end) end = &(*end)->next;
    *end = copies;
}

void foldgroups_arrange(zfoldgroup* groups)
{
    for (zfoldgroup* g = groups; g; g = g->next) {
        if (g->kind != 1 || g->nfolds != 4) continue;
        float s[4];
        steps_of(g, right_normal(g->folds[0]), s);
        // Steps 0 and 1 with equal signs mean that the section runs straight on through fold 1,
        // and the group then starts there. Steps 30, 20, -30, -20 give b = 1 and, once rotated,
        // 20, -30, -20, 30.
        int b = s[0] * s[1] > 0 ? 1 : 0;
        // Fold b and the fold opposite it satisfy the sign rule alike, so the one whose two faces
        // have the larger summed area goes first. b is at most 1 before this, which keeps b + 2
        // within the four slots.
        if (faces_area(g->folds[b + 2]) > faces_area(g->folds[b])) b += 2;
        rotate_folds(g, b);
    }
    // This pass covers groups of every kind, not just tubes. folds_touching_face leaves out folds
    // of state 1, so the change also lets later searches see them.
    for (zfoldgroup* g = groups; g; g = g->next)
        for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
            if (g->folds[i] && g->folds[i]->hinge_state == 1) g->folds[i]->hinge_state = 2;
}

void (*foldstep_hook)(zdoc_tag* doc, int mode, float degrees) = nullptr;

zfold* tubegroup_trial_fold(zdoc_tag* doc, zfolddesign* design, zfoldgroup* group)
{
    if (group->kind != 1 || group->nfolds != 4) return nullptr;
    int flat = 0, flat_slot = -1, closing = 0, closing_slot = -1;
    for (int k = 0; k < 4; k++) {
        // The limit is about 1e-5 below pi and the test is one-sided: a fold at -pi does not count
        // as flat here.
        if (group->folds[k]->bend_angle >= flat_limit) {
            flat++;
            flat_slot = k;
        }
        if (group->folds[k]->hinge_state == 2) {
            closing++;
            closing_slot = k;
        }
    }
    int g = -1;
    // A single flat fold is the reference whatever the hinge states are. State 2 is considered
    // when no fold is flat, and then exactly one fold must have it; two or more candidates leave
    // the group without a reference.
    if (flat == 1)
        g = flat_slot;
    else if (flat == 0 && closing == 1)
        g = closing_slot;
    if (g < 0) return nullptr;
    zfold* h = group->folds[(g + 1) % 4];
    zfoldmodel* model = doc ? doc->fold : nullptr;
    if (!model || !foldstep_hook) return h;
    linknodelist_free(&model->links);
    model->links = linknode_new(design, h);
    zfoldgroup* const saved_chain = design->fold_groups;
    zfoldgroup* const saved_next = group->next;
    // The design's chain is reduced to this one group for the step. Both saved pointers must be
    // put back afterwards, or the rest of the chain is lost.
    design->fold_groups = group;
    group->next = nullptr;
    // The divisor is the number of radians in a degree: a bend angle of 1.5708 is passed as 90.
    foldstep_hook(doc, 2, h->bend_angle / 0.01745329f);
    linknodelist_free(&model->links);
    group->next = saved_next;
    design->fold_groups = saved_chain;
    return h;
}

void folddesign_settle_tubes(zdoc_tag* doc, zfolddesign* design)
{
    for (zfoldgroup* t = design->fold_groups; t;) {
        // Read before the body runs, because group_unlink may free t.
        zfoldgroup* next = t->next;
        if (t->kind != 1 || t->nfolds != 4) {
            t = next;
            continue;
        }
        bool drop = false;
        for (zfoldgroup* g = design->fold_groups; g && !drop; g = g->next) {
            if (g->kind != 5) continue;
            int shared = 0;
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 4; k++)
                    if (g->faces[i] && g->faces[i] == t->faces[k]) shared++;
            // Three faces in common with a kind-5 group mean that the same panels are already held
            // by that group, so the tube goes.
            if (shared >= 3) drop = true;
        }
        if (!drop) {
            const zfold* f0 = t->folds[0];
            float w[4];
            steps_of(t, {f0->dir.y, -f0->dir.x}, w);
            for (float& v : w) v = std::fabs(v);
            // Steps 0 and 2 near zero mean that folds 0 and 1 lie on one line, and so do folds 2
            // and 3. That is the slot pairing foldgroups_sync_angles expects of kind 3.
            if (w[0] < 0.1f && w[2] < 0.1f) {
                t->kind = 3;
            } else if (w[1] < 0.1f && w[3] < 0.1f) {
                t->kind = 3;
                // Here the coinciding pairs are 1/2 and 3/0; turning the slots by one moves them
                // to 0/1 and 2/3.
                rotate_folds(t, 1);
            } else if (w[0] < 0.1f || w[1] < 0.1f || w[2] < 0.1f || w[3] < 0.1f) {
                drop = true;
            }
        }
        if (drop) group_unlink(design, t);
        t = next;
    }
    for (zfoldgroup* g = design->fold_groups; g; g = g->next) tubegroup_trial_fold(doc, design, g);
    // An angle given to a fold in one tube can be the source for a neighbouring tube, so the
    // passes repeat until nothing changes, at most five times.
    for (int pass = 0; pass < 5; pass++) {
        bool changed = false;
        for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
            if (g->kind != 1 || g->nfolds != 4) continue;
            float s[4], w[4];
            steps_of(g, right_normal(g->folds[0]), s);
            for (int k = 0; k < 4; k++) w[k] = std::fabs(s[k]);
            if (!(std::fabs(w[0] - w[2]) < 0.005f && std::fabs(w[1] - w[3]) < 0.005f)) continue;
            bool slot_changed = false;
            for (int j = 0; j < 4; j++) {
                zfold* fj = g->folds[j];
                const zfold* fo = g->folds[(j + 2) % 4];
                if (fj->bend_angle >= flat_limit && std::fabs(fo->bend_angle) < flat_limit) {
                    // The sign turns when the section runs straight on through fold j and through
                    // the fold opposite, in opposite directions. Steps 30, 20, -30, -20 negate for
                    // j = 1 (600, 600 and -400) but not for j = 0, where the first product is
                    // -600.
                    const bool negate = s[(j + 3) % 4] * s[j] > 0 && s[(j + 1) % 4] * s[(j + 2) % 4] > 0 &&
                                        s[(j + 2) % 4] * s[j] < 0;
                    fj->bend_angle = negate ? -fo->bend_angle : fo->bend_angle;
                    slot_changed = true;
                }
            }
            // With no opposite fold to copy from, the two neighbouring folds on the face with the
            // longest outline are tried, and the flat one takes the whole triple of the other.
            if (!slot_changed) {
                int longest = 0;
                float best = -1;
                for (int k = 0; k < 4; k++) {
                    const float l = g->faces[k] ? itemlist_length(g->faces[k]->outline) : 0.0f;
                    if (l > best) {
                        best = l;
                        longest = k;
                    }
                }
                const zface* face = g->faces[longest];
                int pair = -1;
                for (int k = 0; k < 4; k++)
                    if (has_face(g->folds[k], face) && has_face(g->folds[(k + 1) % 4], face)) pair = k;
                if (pair >= 0) {
                    zfold* a = g->folds[pair];
                    zfold* b = g->folds[(pair + 1) % 4];
                    if (a->bend_angle >= flat_limit && b->bend_angle < flat_limit) {
                        fold_take_angles(a, b);
                        slot_changed = true;
                    } else if (b->bend_angle >= flat_limit && a->bend_angle < flat_limit) {
                        fold_take_angles(b, a);
                        slot_changed = true;
                    }
                }
            }
            changed = changed || slot_changed;
        }
        if (!changed) break;
    }
}

void foldgroups_sync_angles(zfolddesign* design)
{
    // Both +pi and -pi count as flat here, unlike the one-sided test used for the tubes.
    auto flat = [](const zfold* f) { return std::fabs(std::fabs(f->bend_angle) - geom_pi) <= 1e-5f; };
    for (int pass = 0; pass < 10; pass++) {
        bool copied = false;
        for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
            if (g->kind == 3 && g->nfolds == 4) {
                for (int p = 0; p < 4; p += 2) {
                    zfold* a = g->folds[p];
                    zfold* b = g->folds[p + 1];
                    if (!(std::fabs(a->bend_angle - b->bend_angle) > 1e-5f)) continue;
                    // Fold b gives its angles just when a is flat; in all other cases a prevails,
                    // even if both have been folded.
                    if (flat(a))
                        fold_take_angles(a, b);
                    else
                        fold_take_angles(b, a);
                    copied = true;
                }
            } else if (g->kind == 0) {
                static const int rank[3] = {0, 2, 1};   // hinge state 0, 1, 2 ranked 0, 2, 1
                zfold* best = nullptr;
                int best_rank = 99;
                for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) {
                    zfold* f = g->folds[i];
                    if (flat(f)) continue;
                    // State 0 is the preferred source, then 2, then 1, then anything else. Among
                    // equals the first slot wins, because the comparison is strict.
                    const int r = f->hinge_state >= 0 && f->hinge_state <= 2 ? rank[f->hinge_state] : 3;
                    if (r < best_rank) {
                        best_rank = r;
                        best = f;
                    }
                }
                if (!best || g->nfolds < 2) continue;
                for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
                    if (g->folds[i] != best) fold_take_angles(g->folds[i], best);
                // Set without comparing the angles, so a kind-0 group with a folded member keeps
                // the passes going up to their limit.
                copied = true;
            }
        }
        if (!copied) break;
    }
}
