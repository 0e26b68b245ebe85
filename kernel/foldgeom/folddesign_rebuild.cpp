// Rebuild of folded designs: the driver that makes the derived 3D data of a
// list of designs again after their faces or folds changed, and places the
// copies of the model's chain from their rebuilt sources; the bend-segment
// counts it lays the bends out with, and the re-posing of four-fold groups.

#include "kernel/foldgeom/folddesign_rebuild.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/design_copy.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_hinges.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_refresh.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mechanism_string.h"
#include "kernel/foldgeom/rebuild_faces.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

constexpr float step_limit = 80.0f;
constexpr float smooth_limit = 0.04f;
constexpr float share_slack = 1.1f;
constexpr float max_step = 30.0f;
constexpr int mechanism_segments = 8;
constexpr int min_segments = 4;
constexpr int max_segments = 60;
constexpr int relax_rounds = 100;
constexpr float radians_per_degree = 0.01745329f;

bool stopped(const zdoc_tag* doc) { return doc && doc->fold && doc->fold->stop; }

// The list's distinct sources when one of its designs is another's copy
// (a new array the caller frees), else null.
zfolddesign** sources_of_copies(zfolddesign** designs, int count, int* n)
{
    bool copy = false;
    for (int i = 0; i < count && designs[i]->source_design; i++)
        if (designs[i]->source_design != designs[i]) copy = true;
    if (!copy) return nullptr;
    return folddesigns_distinct_sources(designs, count, n);
}

// Steps 1 to 4 of one design: bend-mesh flags, meshes released, cut edges
// forced and hinges given back, outlines shared, fold pass, segment counts.
void design_prepare(zdoc_tag* doc, zfolddesign* d)
{
    for (zfold* f = d->folds; f; f = f->next)
        if (f->fold_kind == 3 || f->fold_kind == 4) {
            f->no_bend_mesh = 0;
            f->bend_kind = 0;
        }
    int32_t corrugated = 0;
    board_is_corrugated(d, &corrugated);
    if (!d->solids) {
        for (zface* f = d->faces; f; f = f->next) face_mesh_release(doc, d, f);
        folddesign_mesh_release(doc, d, false);
        if (!d->solids && corrugated) faces_mark_torn(d);
    }
    faces_force_cut_edges(doc, d);
    if (corrugated) faces_hold_flat(d);
    face_outlines_share_to_copies(doc, d);
    folddesign_curved_faces_update(doc, d);
    fold_bend_segment_counts(d);
}

// The shares of the items of the chain for count segments (stored in each
// item's line word, at least 1 each); returns their sum.
int items_share(zitem* chain, int count)
{
    const float unit = share_slack * itemlist_length(chain) / static_cast<float>(count);
    int sum = 0;
    for (zitem* it = chain; it; it = it->link) {
        const int n = unit > 0 ? std::max(1, static_cast<int>(item_length(it) / unit)) : 1;
        it->line = static_cast<int16_t>(std::min(n, 32767));
        sum += n;
    }
    return sum;
}

// The stretch of the fold's line (its right band line for kinds 1 and 3)
// between the entry's points (each located by its nearest point on the
// line), short runs smoothed. Null without a line.
zitem* entry_chain(const zfold* f, const zbendprofile& e)
{
    const zitem* base = f->fold_kind == 1 || f->fold_kind == 3 ? f->line_right : f->line_item;
    if (!base) return nullptr;
    zitem* chain = contour_cut_between(base, &e.start, &e.end);
    if (chain) chain_smooth_short_runs(smooth_limit, smooth_limit, &chain);
    return chain;
}

int entry_segments(const zfold* f, const zbendprofile& e, int role)
{
    zitem* chain = entry_chain(f, e);
    if (!chain) return e.segments;
    float limit = step_limit;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->type != 0) continue;
        const int16_t p = it->pointage == 255 ? 1 : it->pointage;
        if (p > 0) limit = std::min(limit, 2.0f * item_length(it) / p);
    }
    // Pieces shorter than the smoothing limit would only be smoothed away;
    // a tiny item must not split the whole line into thousands.
    limit = std::max(limit, smooth_limit);
    chain_subdivide(chain, limit);
    const float step = chain_bend_step(chain, limit);
    // A degenerate curve of no length asks for no step; the count is then
    // left to the item count and the bounds.
    const double by_step = step > 0 ? std::min<double>(itemlist_length(chain) / step, max_segments) : 0.0;
    int count = role != 0 ? mechanism_segments : static_cast<int>(by_step);
    count = std::max(count, itemlist_count(chain));
    count = std::max(std::min(count, max_segments), min_segments);
    itemlist_free(&chain);

    chain = entry_chain(f, e);
    if (chain) {
        int sum = items_share(chain, count);
        if (sum > count) {
            count = sum;
            sum = items_share(chain, count);
            count = std::max(count, sum);
        }
        itemlist_free(&chain);
    }
    return count;
}

// The count of each bend entry is kept in the entry for folds of every
// counted kind, kind 0 included: the profile resampling and the bend relax
// read it there, and without it a kind-0 fold's count would be worked out
// and then thrown away.
void folds_segment_counts(zfolddesign* design, zfold* chain)
{
    for (zfold* f = chain; f; f = f->next) {
        if (!f->bend || (f->fold_kind != 0 && f->fold_kind != 1 && f->fold_kind != 3)) continue;
        const int role = glue_mechanism_role(design, 0, f);
        for (int32_t k = 0; k < f->bend->nprofiles; k++) {
            zbendprofile& e = f->bend->profiles[k];
            e.segments = entry_segments(f, e, role);
        }
    }
}

// Segments a bezier needs by the spread of its control points.
int bezier_segments(const zbezier* b)
{
    const double l = std::hypot(b->end.x - b->start.x, b->end.y - b->start.y);
    double o, m;
    if (l > 1) {
        const double ux = (b->end.x - b->start.x) / l, uy = (b->end.y - b->start.y) / l;
        o = (b->control1.x - b->start.x) * uy - (b->control1.y - b->start.y) * ux;
        m = (b->control2.x - b->start.x) * uy - (b->control2.y - b->start.y) * ux;
    } else {
        o = std::hypot(b->control1.x - b->start.x, b->control1.y - b->start.y);
        m = std::hypot(b->end.x - b->control2.x, b->end.y - b->control2.y);
    }
    const double r = std::sqrt(4.0 * (std::fabs(o) + 0.5 * l + std::fabs(m)));
    return 1 + static_cast<int>(0.5 * r);
}

// Segments an arc needs by its sweep and radius (1 for a line).
int arc_segments(const zgeomline_tag& s)
{
    if (s.radius <= 0.1f) return 1;
    double c = std::sqrt(static_cast<double>(s.radius));
    if (c > 10) c = 0.4 * c + 6;
    return static_cast<int>(std::fabs(s.sweep) * (1.3 * c + 2)) + 1;
}

// The longest of the group's first four folds by the length of its line.
zfold* group_longest(const zfoldgroup* g)
{
    zfold* best = nullptr;
    float most = -1;
    for (int k = 0; k < std::min<int32_t>(g->nfolds, 4); k++) {
        zfold* f = g->folds[k];
        const float l = f ? itemlist_length(f->line_item) : -1;
        if (f && l > most) {
            most = l;
            best = f;
        }
    }
    return best;
}

}  // namespace

void folddesigns_rebuild(zdoc_tag* doc, zfolddesign** designs, int count, zfolddesign* chain, bool copies)
{
    int n = count;
    zfolddesign** sources = designs && count > 0 ? sources_of_copies(designs, count, &n) : nullptr;
    zfolddesign** list = sources ? sources : designs;
    if (!list) n = 0;
    auto finish = [&]() { std::free(sources); };

    for (int i = 0; i < n; i++) design_prepare(doc, list[i]);
    for (int round = 0; round < relax_rounds; round++) {
        bool changed = false;
        for (int i = 0; i < n; i++)
            if (folddesign_bend_relax(list[i], 1)) changed = true;
        if (!changed) break;
    }
    for (int i = 0; i < n; i++) {
        design_crease_profiles_rebuild(doc, list[i]);
        face_outlines_share_to_copies(doc, list[i]);
        folddesign_hinges_refresh(doc, list[i]);
        if (stopped(doc)) return finish();
    }
    for (int i = 0; i < n; i++) folddesign_update_linked_folds(list[i]);
    for (int i = 0; i < n; i++) {
        zfolddesign* d = list[i];
        mechanisms_reset_state(d);
        folddesign_pose_reset(doc, d);
        if (stopped(doc)) return finish();
        folddesign_build_meshes(doc, d);
        mechanism_strings_place_if_placed(d);
    }
    finish();
    if (!copies) return;
    for (zfolddesign* d = chain; d; d = d->next)
        if (d->source_design && d->source_design != d) folddesign_copy_refresh(doc, d->source_design, d);
}

zfolddesign** folddesign_chain_array(zfolddesign* design, bool sources_only, int* count)
{
    std::vector<zfolddesign*> list;
    for (zfolddesign* d = design; d; d = d->next)
        if (!sources_only || !d->source_design || d->source_design == d) list.push_back(d);
    if (count) *count = static_cast<int>(list.size());
    if (list.empty()) return nullptr;
    auto* out = static_cast<zfolddesign**>(std::malloc(list.size() * sizeof(zfolddesign*)));
    std::copy(list.begin(), list.end(), out);
    return out;
}

void folddesign_rebuild_one(zdoc_tag* doc, zfolddesign* design, bool sources_only)
{
    if (!doc || !doc->fold || !design) return;
    zfolddesign* next = design->next;
    design->next = nullptr;
    int n = 0;
    zfolddesign** list = folddesign_chain_array(design, sources_only, &n);
    design->next = next;
    if (list) folddesigns_rebuild(doc, list, n, doc->fold->designs, true);
    std::free(list);
}

int32_t folddesign_rebuild_chain(zdoc_tag* doc, zfolddesign* design, bool sources_only)
{
    int n = 0;
    zfolddesign** list = folddesign_chain_array(design, sources_only, &n);
    if (list) {
        folddesigns_rebuild(doc, list, n, design, false);
        if (sources_only)
            for (int i = 0; i < n; i++) design_copies_refresh(doc, design, list[i]);
    }
    std::free(list);
    return stopped(doc) ? 0 : foldgroups_repose(doc);
}

void fold_bend_segment_counts(zfolddesign* design)
{
    if (!design) return;
    folds_segment_counts(design, design->folds);
    folds_segment_counts(design, design->glue_folds);
}

float chain_bend_step(const zitem* chain, float start)
{
    float result = start;
    for (const zitem* it = chain; it; it = it->link) {
        int a;
        if (it->kind == TBEZIER)
            a = bezier_segments(item_as_bezier(it));
        else if (it->kind == TLINE)
            a = arc_segments(item_as_line(it)->seg);
        else
            continue;
        const int b = curve_pieces_by_tol(false, 0.5f, it);
        if (a < b) a = (a + b) / 2;
        if (a > 1) {
            const float s = std::min(item_length(it) / static_cast<float>(a), max_step);
            result = std::min(result, s);
        }
    }
    return result;
}

int32_t foldgroups_repose(zdoc_tag* doc)
{
    zfoldmodel* model = doc ? doc->fold : nullptr;
    if (!model) return 0;
    int reposed = 0;
    for (zfolddesign* d = model->designs; d; d = d->next)
        for (zfoldgroup* g = d->fold_groups; g; g = g->next) {
            if (g->kind != 1) continue;
            zfold* fold = group_longest(g);
            if (!fold) continue;
            // The one-node chain stands in for the model's link chain only
            // for this plan; the chain it replaced is put back afterwards, so
            // that the links of a fold already under way are not lost.
            zlinknode* kept = model->links;
            model->links = linknode_new(d, fold);
            zfoldplan plan{};
            foldall_plan(doc, 0, fold_signed_angle(fold, fold->bend_angle) / radians_per_degree, &plan);
            for (int i = 0; plan.steps && i < plan.nsteps; i++) {
                const zfoldstep& s = plan.steps[i];
                if (s.state <= 0 || !s.fold) continue;
                if (s.fold->bend_angle != s.target) fold_mark_changed(s.fold);
                s.fold->bend_angle = s.target;
            }
            foldall_plan_free(&plan);
            foldmodel_refresh(doc, true);
            linked_designs_release(doc, &model->links);
            model->links = kept;
            reposed++;
        }
    return reposed ? foldmodel_build_all_meshes(doc) : 0;
}
