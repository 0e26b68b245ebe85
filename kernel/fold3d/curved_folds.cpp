// Curved folds of a folded design: the fold-level checks around the crease
// bending of kernel/fold, the repair of flat rulings, linked folds taking the
// bent crease of the fold they are glued to, and the nearest crease vertex.

#include "kernel/fold3d/curved_folds.h"

#include <algorithm>
#include <cmath>

#include "kernel/fold/curved_bend.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_rulings.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"

namespace {

// A flat ruling shorter than this (squared) is missing.
constexpr float ruling_missing_sq = 0.1f;
// An end ruling turned further than this from its neighbour's is replaced.
constexpr float ruling_agree_cos = 0.9f;
// A 3D ruling whose squared length is off by more is not a unit ruling.
constexpr float unit_ruling_tol = 0.01f;
// The farthest a crease vertex may lie from the point it is found for.
constexpr float nearest_vertex_reach = 1.0f;

float dot2(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
bool missing(const zcoord_tag& r) { return dot2(r, r) < ruling_missing_sq; }

// An end ruling takes its neighbour's when missing or turned away from it.
void end_ruling_repair(zcoord_tag* end, const zcoord_tag& neighbour)
{
    if (missing(*end) || dot2(*end, neighbour) < ruling_agree_cos) *end = neighbour;
}

void path_rulings_repair(zcurvedpath* path)
{
    zcurvedvertex* v = path->vertices;
    const int n = path->count;
    if (n < 1) return;
    if (n >= 2) {
        end_ruling_repair(&v[0].ruling1, v[1].ruling1);
        end_ruling_repair(&v[0].ruling2, v[1].ruling2);
        end_ruling_repair(&v[n - 1].ruling1, v[n - 2].ruling1);
        end_ruling_repair(&v[n - 1].ruling2, v[n - 2].ruling2);
    }
    // The perpendicular (dy, -dx) of the chord, turned to the missing side.
    const float dx = v[n - 1].point.x - v[0].point.x, dy = v[n - 1].point.y - v[0].point.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    const zcoord_tag perp = len > 0 ? zcoord_tag{dy / len, -dx / len} : zcoord_tag{0, 0};
    const zcoord_tag neg{-perp.x, -perp.y};
    for (int k = 0; k < n; k++) {
        if (missing(v[k].ruling1))
            v[k].ruling1 = dot2(perp, v[0].ruling2) > 0 ? neg : perp;
        else if (missing(v[k].ruling2))
            v[k].ruling2 = dot2(perp, v[0].ruling1) > 0 ? neg : perp;
    }
}

bool unit_ruling(const zcoord3& r) { return std::fabs(vec3_dot(&r, &r) - 1.0f) <= unit_ruling_tol; }

// An end vertex whose 3D rulings are not unit takes both of its neighbour's.
void end_rulings_fix(zcurvedpath* path, int end, int neighbour)
{
    if (!path->vertices || path->count < 2) return;
    zcurvedvertex& v = path->vertices[end];
    if (unit_ruling(v.ruling1_3d) && unit_ruling(v.ruling2_3d)) return;
    v.ruling1_3d = path->vertices[neighbour].ruling1_3d;
    v.ruling2_3d = path->vertices[neighbour].ruling2_3d;
}

// Copies the bent crease of linked into fold's path, each vertex's two 3D
// rulings exchanged when the sides are swapped.
void path_copy_bent(const zcurvedpath& from, zcurvedpath* to, bool swapped)
{
    const int n = std::min({from.count, to->count, to->capacity});
    for (int k = 0; k < n; k++) {
        const zcurvedvertex& s = from.vertices[k];
        zcurvedvertex& t = to->vertices[k];
        t.position = s.position;
        t.ruling1_3d = swapped ? s.ruling2_3d : s.ruling1_3d;
        t.ruling2_3d = swapped ? s.ruling1_3d : s.ruling2_3d;
    }
}

}  // namespace

void curvedfold_bend(zfolddesign* design, zfold* fold)
{
    if (!fold || !fold->mechanism || fold->fold_kind == 2 || fold->fold_kind == 4) return;
    if (fold->edge_kind == 0 || fold->edge_kind == 4) curvedfold_rulings_repair(fold);
    // A fold held in a glue mechanism's slot has its rulings repaired whether
    // or not the mechanism is erected; one that places the fold's faces
    // places its crease too.
    if (mechanism_fold_slot_of(design, fold) >= 0) {
        curvedfold_rulings_repair(fold);
        if (glue_mechanism_role(design, 2, fold) > 0) return;
    }
    curvedfold_bend_paths(fold->mechanism, fold->bend_angle);
}

void folddesign_bend_curved_folds(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    folddesign_rulings_build(doc, design, true);
    if (foldmodel_failed(doc)) return;
    for (zfold* f = design->folds; f; f = f->next) curvedfold_bend(design, f);
    folddesign_fix_curved_end_rulings(design);
    folddesign_paths_copy_from_main(design);
}

void curvedfold_rulings_repair(zfold* fold)
{
    if (!fold || !fold->mechanism || fold->fold_kind >= 2) return;
    for (zcurvedpath& path : fold->mechanism->path) {
        if (!path.vertices) break;
        path_rulings_repair(&path);
    }
}

void folddesign_update_linked_folds(zfolddesign* design)
{
    for (zfold* f = design ? design->glue_folds : nullptr; f; f = f->next) {
        curvedfold_rulings_repair(f);
        zfold* linked = f->linked_fold;
        if (!linked || !f->mechanism) continue;
        if (!linked->mechanism) {
            curvedfold_bend(design, f);
            continue;
        }
        zgluearea* glue = glue_area_by_fold(design, linked);
        if (glue && glue->face != f->face1) glue = glue->partner;
        if (!glue) continue;
        f->hinge_frame = linked->hinge_frame;
        const zcurvedfold* from = linked->mechanism;
        zcurvedfold* to = f->mechanism;
        const int npaths = std::clamp(from->path_count, 0, 3);
        for (int i = 0; i < npaths; i++) {
            const zcurvedpath& lp = from->path[i];
            zcurvedpath& fp = to->path[i];
            if (!lp.vertices || !fp.vertices || lp.count < 1 || fp.count < 1) continue;
            // The glue maps this fold's side 1 into the linked fold's design:
            // pointing against the linked fold's side 1 it is its side 2.
            zcoord_tag mapped;
            xform_apply_vector(&fp.vertices[0].ruling1, &glue->to_partner, &mapped);
            const bool swapped = !(dot2(lp.vertices[0].ruling1, mapped) > 0);
            path_copy_bent(lp, &fp, swapped);
        }
    }
}

void folddesign_fix_curved_end_rulings(zfolddesign* design)
{
    for (zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        zcurvedfold* c = f->mechanism;
        if (!c || f->fold_kind >= 2) continue;
        end_rulings_fix(&c->path[0], 0, 1);
        zcurvedpath* last = c->path_count == 2 ? &c->path[1] : &c->path[0];
        end_rulings_fix(last, last->count - 1, last->count - 2);
    }
}

zcurvedvertex* curvedfold_nearest_vertex(const zfolddesign* design, zfold* fold, zcurvedvertex* vertex)
{
    if (!design || !fold || !vertex) return nullptr;
    const zfold* main = fold_nearest_main(design, fold);
    const zcurvedfold* c = main ? main->mechanism : nullptr;
    if (!c || !c->path[0].vertices) return nullptr;
    float best = 1e10f;
    zcurvedvertex* found = nullptr;
    const int npaths = std::clamp(c->path_count, 1, 2);
    for (int i = 0; i < npaths; i++) {
        const zcurvedpath& p = c->path[i];
        for (int k = 0; p.vertices && k < p.count; k++) {
            const float dx = p.vertices[k].point.x - vertex->point.x;
            const float dy = p.vertices[k].point.y - vertex->point.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                found = &p.vertices[k];
            }
        }
    }
    if (!found || best > nearest_vertex_reach) return nullptr;
    vertex->ruling1 = found->ruling1;
    vertex->ruling2 = found->ruling2;
    vertex->position = found->position;
    vertex->ruling1_3d = found->ruling1_3d;
    vertex->ruling2_3d = found->ruling2_3d;
    vertex->line_type = found->line_type;
    return found;
}
