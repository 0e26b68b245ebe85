// Hinges of a folded design made again: outline types along the folds, the
// folds' hinge data from their lines, bend densities of collinear sets
// evened out, and the pose set back before the meshes are built again.

#include "kernel/fold3d/fold_hinges.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/geom_types.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_band.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

// Brings a folded design's hinge data back in step with its line geometry. The refresh runs in two
// passes: cut items of the face outlines that lie on a fold take the type of the line under them,
// then each fold's ends and mid point and the design's counts are taken again. The bend step
// raises segment counts in the bend records, and the pose step clears frames; neither depends on
// the refresh having run. Nothing is kept between calls, as results go straight into the design's
// own records.
constexpr int16_t type_cut = 1;
constexpr float on_line = 0.01f;
constexpr float bent_ratio = 1.0001f;
constexpr float bent_slack = 0.02f;
constexpr float bent_reach = 1.5f;
constexpr int min_segments = 4;
constexpr int max_segments = 60;

// A null document or one without a fold model counts as not stopped, so the work then runs to its
// end.
bool stopped(const zdoc_tag* doc) { return doc && doc->fold && doc->fold->stop; }

bool listed(const zitem* item, zitem* const* items, int count)
{
    for (int k = 0; k < count; k++)
        if (items[k] == item) return true;
    return false;
}

float gap(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The item of the line under the outline item when the item lies on it.
const zitem* item_under(const zitem* it, const zitem* line)
{
    if (!line) return nullptr;
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    // Both ends are measured against the whole line list, so they may lie on different items of
    // it. The mid point is tested as well because the chord of a bent line touches it at both ends
    // yet runs off it between.
    if (itemlist_min_dist(&s, line) > on_line || itemlist_min_dist(&e, line) > on_line) return nullptr;
    zcoord_tag m{}, foot{};
    item_mid_point(it, &m);
    float along = 0, d = 1e10f;
    const zitem* under = itemlist_nearest_foot(line, &m, &foot, &along, &d);
    return under && d <= on_line ? under : nullptr;
}

// The fold-type item of a band loop under the outline item.
const zitem* band_side_under(const zitem* it, const zitem* loop)
{
    const zitem* under = item_under(it, loop);
    // A band loop also has cross lines that close it at its ends; a cut edge lying on one of these
    // must stay a cut.
    return under && item_is_fold_line(under) ? under : nullptr;
}

void outline_along_fold(zitem* const* items, int count, const zfold* fold, zface* face)
{
    if (!face) return;
    for (zitem* it = face->outline; it; it = it->link) {
        // Items that already have another type are left alone, so a second run does not overwrite
        // types given by the first.
        if (it->type != type_cut || (items && !listed(it, items, count))) continue;
        const zitem* under = item_under(it, fold->line_item);
        if (!under) under = item_under(it, fold->line_left);
        if (!under) under = item_under(it, fold->line_right);
        // The far side of a bend band: the band loops' fold-type sides.
        for (const zloop* l = fold->loops_left; l && !under; l = l->next) under = band_side_under(it, l->items);
        for (const zloop* l = fold->loops_right; l && !under; l = l->next) under = band_side_under(it, l->items);
        if (under) it->type = under->type;
    }
}

// Segments per unit of length of a bend entry (0 for an entry of no length).
double entry_density(const zbendprofile& p)
{
    const double l = gap(p.start, p.end);
    return l > geom_tol ? p.segments / l : 0.0;
}

// The main fold's density: its band points between the fold's band indexes
// (mode 2), else its first entry.
double main_density(const zfolddesign* design, zfold* fold, const zfold* main, int mode)
{
    if (mode == 2) {
        const zbendprofile* band = nullptr;
        int32_t a = 0, b = 0;
        // The indexes may come in either order, hence the absolute difference: 3 and 11 with their
        // points 16 apart give 8 / 16 = 0.5. Missing or equal indexes, or points that coincide,
        // fall through to the first entry, which the caller has checked to exist.
        if (fold_band_indexes(design, fold, &band, &a, &b) && a != b) {
            const double l = gap(band->points[a].point, band->points[b].point);
            if (l > geom_tol) return std::abs(b - a) / l;
        }
    }
    return entry_density(main->bend->profiles[0]);
}

}  // namespace

void fold_hinge_build(zdoc_tag*, zfolddesign*, zitem* const* items, int count, zfold* fold)
{
    if (!fold || !fold->line_item) return;
    outline_along_fold(items, count, fold, fold->face1);
    // A fold with the same face on both sides has one outline to walk, not two.
    if (fold->face2 != fold->face1) outline_along_fold(items, count, fold, fold->face2);
}

void fold_hinge_refresh(zfold* fold)
{
    if (!fold || !fold->line_item) return;
    // The ends must be set first, since the chord is measured between them.
    fold_set_ends(fold);
    const float chord = gap(fold->end1, fold->end2);
    const float length = itemlist_length(fold->line_item);
    // With a chord of 10 the limits are 10.021 and 11.5: a length of 10.05 counts as bent, while
    // 11.66 is a detour and takes the half-way point.
    if (length > bent_ratio * chord + bent_slack && length < chord + bent_reach)
        fold_set_mid(fold);
    else
        fold->mid = {0.5f * (fold->end1.x + fold->end2.x), 0.5f * (fold->end1.y + fold->end2.y)};
}

void folddesign_hinges_refresh(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    for (zfold* f = design->folds; f; f = f->next) {
        if (stopped(doc)) return;
        fold_hinge_build(doc, design, nullptr, 0, f);
    }
    int16_t nfolds = 0, nfaces = 0;
    for (zfold* f = design->folds; f; f = f->next, nfolds++) fold_hinge_refresh(f);
    for (zface* f = design->faces; f; f = f->next) nfaces++;
    design->nfolds = nfolds;
    design->nfaces = nfaces;
}

bool folddesign_bend_relax(zfolddesign* design, int mode)
{
    if (!design) return false;
    bool changed = false;
    for (zfold* f = design->folds; f; f = f->next) {
        if ((f->fold_kind != 2 && f->fold_kind != 4) || !f->bend) continue;
        const zfold* main = fold_nearest_main(design, f);
        if (!main || main == f || !main->bend || main->bend->nprofiles < 1) continue;
        const double density = main_density(design, f, main, mode);
        if (density <= 0) continue;
        for (int32_t k = 0; k < f->bend->nprofiles; k++) {
            zbendprofile& p = f->bend->profiles[k];
            // The small deduction stops rounding noise from adding a segment. A density of 0.5
            // over a length of 20 wants 10, and a product of 10.0000001 would otherwise be rounded
            // up to 11.
            const double want = std::ceil(density * gap(p.start, p.end) - 1e-6);
            const int32_t n = static_cast<int32_t>(std::clamp<double>(want, min_segments, max_segments));
            // Counts only rise, so an entry already finer than the main fold keeps its own.
            if (n > p.segments) {
                p.segments = n;
                changed = true;
            }
        }
    }
    return changed;
}

void folddesign_pose_reset(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    for (zface* f = design->faces; f; f = f->next) {
        zcurvedface* c = f->curved;
        // The bound is inclusive, so slot_frames must hold nslots + 1 frames.
        for (int32_t k = 0; c && c->slot_frames && k <= c->nslots; k++) matrix3x4_identity(&c->slot_frames[k]);
    }
    if (stopped(doc)) return;
    for (zface* f = design->faces; f; f = f->next)
        if (f != design->base_face) matrix3x4_identity(&f->frame);
}
