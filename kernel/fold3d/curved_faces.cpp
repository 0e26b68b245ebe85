// The update pass of curved faces: collecting the folds around each face,
// deciding which faces bend, repeating the pairing pass until it settles and
// then building the strips once, and tying the crease paths to the strips.

#include "kernel/fold3d/curved_faces.h"

#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/contour/loop.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_entries.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

// A document without a fold model comes back unchanged with nothing recorded, so a non-null return
// does not prove that a failure is held. A null document also gives null.
zdoc_tag* foldmodel_error_set(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    if (!doc || !doc->fold) return doc;
    if (doc->fold->fail_fold) return doc;
    // The field takes a face, and the first one recorded stays: the check above returns before a
    // later failure can overwrite it or touch the second design's flag.
    doc->fold->fail_fold = face;
    if (design) design->bend_meshes_on = 0;
    return nullptr;
}

bool foldmodel_failed(const zdoc_tag* doc)
{
    return doc && doc->fold && doc->fold->fail_fold;
}

namespace {

float point_chain_dist(const zitem* chain, const zcoord_tag& p)
{
    return itemlist_min_dist(&p, chain);
}

// One curve item whose middle lies within 0.1 of the outline is enough, so a fold made of several
// pieces passes when a single piece touches. Otherwise both end points must lie within 0.1, which
// also covers a fold that has no line items.
bool fold_on_outline(const zfold* f, const zitem* outline)
{
    for (const zitem* it = f->line_item; it; it = it->link) {
        if (!item_is_curve(it)) continue;
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (point_chain_dist(outline, m) < 0.1f) return true;
    }
    return point_chain_dist(outline, f->end1) < 0.1f && point_chain_dist(outline, f->end2) < 0.1f;
}

// The foot on the chain nearest to p and the unit direction of the item there
// (and the item, when asked for).
bool chain_foot_dir(const zitem* chain, const zcoord_tag& p, zcoord_tag* foot, zcoord_tag* dir, float* dist,
                    const zitem** item = nullptr)
{
    float along = 0.0f;
    const zitem* it = chain_nearest_point(chain, &p, foot, &along);
    if (item) *item = it;
    // On failure dist and dir stay unwritten while item, when asked for, is set to null, so
    // callers must test the result before using them.
    if (!it) return false;
    *dist = point_dist(p.x, p.y, foot->x, foot->y);
    if (it->kind == TLINE) {
        // A line item can be an arc, whose direction changes along it, so the direction is taken
        // at the foot. Other kinds use the chord between their ends as an approximation.
        seg_dir_at(&item_as_line(it)->seg, foot, dir);
    } else {
        zcoord_tag a{}, b{};
        item_end_points(it, &a, &b);
        float l = 0.0f;
        point_unit_dir(&a, &b, dir, &l);
    }
    return true;
}

// End points of the runs of cut items (rule type 1) along the closed outline.
std::vector<zcoord_tag> cut_run_ends(const zitem* outline)
{
    std::vector<const zitem*> items;
    for (const zitem* it = outline; it; it = it->link)
        if (item_is_curve(it)) items.push_back(it);
    std::vector<zcoord_tag> ends;
    const size_t n = items.size();
    for (size_t i = 0; i < n; i++) {
        if (items[i]->type != 1) continue;
        // The neighbours wrap round, so a run of cuts that passes the point where the item list
        // begins is not broken there.
        const zitem* prev = items[(i + n - 1) % n];
        const zitem* next = items[(i + 1) % n];
        zcoord_tag a{}, b{}, pe{}, ns{};
        item_end_points(items[i], &a, &b);
        item_end_point(prev, &pe);
        item_start_point(next, &ns);
        // An end counts when the neighbour is no cut or lies more than 0.005 away. Two cuts from 0
        // to 20 and from 20 to 40 between folds give the ends 0 and 40, and the joint at 20 is
        // left out.
        if (prev->type != 1 || !point_within(&pe, &a, 0.005f)) ends.push_back(a);
        if (next->type != 1 || !point_within(&ns, &b, 0.005f)) ends.push_back(b);
    }
    return ends;
}

// Signed offset of p to the right of the outline direction at its nearest item.
float outline_right_offset(const zitem* outline, const zcoord_tag& at, const zcoord_tag& p)
{
    zcoord_tag foot{}, dir{};
    float d = 0.0f;
    // Zero stands for no nearest item, and it fails the caller's test for more than 0.005.
    if (!chain_foot_dir(outline, at, &foot, &dir, &d)) return 0.0f;
    // The direction (1, 0) gives the right side (0, -1). The foot belongs to the point at, not to
    // p: with the foot at (50, 3), the point (20, 0.5) has the offset 2.5.
    const zcoord_tag right{dir.y, -dir.x};
    return (p.x - foot.x) * right.x + (p.y - foot.y) * right.y;
}

// Finds the cut-run end nearest to e and accepts it when it lies within h of both e and the
// reference line. A farther end is not tried if the nearest one fails, and without any ends the
// start value 1e10 makes the test fail.
bool end_passes(const std::vector<zcoord_tag>& ends, const zitem* ref, const zcoord_tag& e, float h, zcoord_tag* hit)
{
    float best = 1e10f;
    for (const zcoord_tag& c : ends) {
        const float d = point_dist(c.x, c.y, e.x, e.y);
        if (d < best) {
            best = d;
            *hit = c;
        }
    }
    return best < h && point_chain_dist(ref, *hit) < h;
}

// Index of the candidate to drop of a parallel double, -1 when none.
int parallel_double_find(const std::vector<zfold*>& folds, const zitem* outline,
                         const std::vector<zcoord_tag>& ends, float h)
{
    // A later pair overwrites an earlier mark, so one call names one fold at most. The caller
    // erases it and calls again, because the remaining pairs have to be judged without it.
    int marked = -1;
    const int n = static_cast<int>(folds.size());
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            zfold* a = folds[i];
            zfold* b = folds[j];
            if (!a->line_item || !b->line_item) continue;
            // The longer line is the reference and the shorter one the candidate; at equal length
            // the earlier fold in the list stays.
            const bool a_ref = itemlist_length(a->line_item) >= itemlist_length(b->line_item);
            const zfold* ref = a_ref ? a : b;
            const int cand = a_ref ? j : i;
            const zfold* c = folds[cand];
            zcoord_tag foot{}, rdir{};
            float g = 0.0f;
            const zitem* at = nullptr;
            if (!chain_foot_dir(ref->line_item, c->mid, &foot, &rdir, &g, &at)) continue;
            // Off the carrier of the reference item there: its line, or for
            // an arc its circle (also past the arc's ends).
            float perp = std::fabs((c->mid.x - foot.x) * rdir.y - (c->mid.y - foot.y) * rdir.x);
            // A radius of zero or more marks an arc, measured from its centre. A fold that
            // continues a circle of radius 50 may have its middle 0.873 from the arc's end, yet
            // its distance off the circle is 0.
            if (at->kind == TLINE && item_as_line(at)->seg.radius >= 0.0f) {
                const zgeomline_tag& seg = item_as_line(at)->seg;
                perp = std::fabs(point_dist(c->mid.x, c->mid.y, seg.centre.x, seg.centre.y) - seg.radius);
            }
            bool possible = false;
            // With h = 1.005, a middle 1.0 off the reference makes a possible double here, while
            // one 1.02 off is left to the test of its ends below.
            if (g < h && perp > 0.005f && perp < h) {
                possible = true;
            } else if (g < h && perp <= 0.005f) {
                // The candidate is near but on the same carrier, so it continues the reference
                // rather than doubling it.
                possible = false;
            } else {
                zcoord_tag h1{}, h2{};
                // A fold that bows away in the middle can still be a double by its ends. With h =
                // 1.005, a fold from (20, 0.5) to (80, 0.5) bowing up to y = 3 beside a straight
                // fold on y = 0 passes when cut runs end at those two points: they lie 0.5 from
                // the straight fold and 2.5 to the right of the outline.
                if (end_passes(ends, ref->line_item, c->end1, h, &h1) &&
                    end_passes(ends, ref->line_item, c->end2, h, &h2) &&
                    outline_right_offset(outline, c->mid, h1) > 0.005f &&
                    outline_right_offset(outline, c->mid, h2) > 0.005f)
                    possible = true;
            }
            if (!possible) continue;
            zcoord_tag cfoot{}, cdir{};
            float cd = 0.0f;
            if (!chain_foot_dir(c->line_item, c->mid, &cfoot, &cdir, &cd)) continue;
            // The absolute value makes the drawing direction of either fold irrelevant. The limit
            // 0.99 below allows an angle of about 8 degrees.
            const float cosine = std::fabs(rdir.x * cdir.x + rdir.y * cdir.y);
            // A candidate with both ends within 0.1 of the reference line lies on it and is kept,
            // even when it runs parallel.
            const bool on_ref = point_chain_dist(ref->line_item, c->end1) < 0.1f &&
                                point_chain_dist(ref->line_item, c->end2) < 0.1f;
            if (cosine > 0.99f && !on_ref) marked = cand;
        }
    return marked;
}

bool fold_has_face(const zfold* f, const zface* face)
{
    return f->face1 == face || f->face2 == face;
}

}  // namespace

int face_folds_collect(const zfolddesign* design, zface* face, zfold** out)
{
    if (!design || !face || !out) return 0;
    // The measurements below use this copy, which must live until the last double is searched and
    // is then freed. The folds handed out still belong to the design.
    zitem* outline = itemlist_copy(face->outline);
    std::vector<zfold*> folds;
    for (zfold* f = design->folds; f; f = f->next) {
        if (!fold_has_face(f, face)) continue;
        if (f->hinge_state == 1 && f->fold_kind != 4 && face->kind == 4) continue;
        if ((f->fold_kind == 2 || f->fold_kind == 4) && (f->common_face == face || f->other_face == face)) {
            // A member without any main fold falls back to itself; it is
            // kept, as nothing else would stand for it on this face.
            const zfold* main = fold_nearest_main(design, f);
            // The member gives way when a different main fold also has this face.
            if (main && main != f && fold_has_face(main, face)) continue;
        }
        if (!fold_on_outline(f, outline)) continue;
        // Folds beyond the limit are left out without an error, in chain order. The bound must
        // hold because callers pass arrays of exactly this size.
        if (static_cast<int>(folds.size()) < face_max_fold_entries) folds.push_back(f);
    }
    // Linked folds skip the outline test and come after the design's own folds, so they get
    // whatever room is left.
    for (zfold* f = design->glue_folds; f; f = f->next)
        if (f->face1 == face && static_cast<int>(folds.size()) < face_max_fold_entries) folds.push_back(f);

    if (folds.size() > 1) {
        float h = 2.0f * design->caliper + 0.005f;
        const float len = itemlist_length(outline);
        if (len > 0.0f) {
            // Area over outline length is roughly half the width of a long narrow face: 100 x 1
            // gives 100 / 202, about 0.495. Capping h there keeps folds on the two opposite long
            // sides, 1 apart, from passing as doubles by distance.
            const float t = static_cast<float>(std::fabs(path_signed_area(outline))) / len;
            if (t < h) h = t;
        }
        const std::vector<zcoord_tag> ends = cut_run_ends(outline);
        for (;;) {
            // Each round removes one fold, so the loop ends at the latest when no pair is left.
            const int k = parallel_double_find(folds, outline, ends, h);
            if (k < 0) break;
            folds.erase(folds.begin() + k);
        }
    }
    itemlist_free(&outline);
    for (size_t i = 0; i < folds.size(); i++) out[i] = folds[i];
    return static_cast<int>(folds.size());
}

bool face_curved_update_if_needed(zdoc_tag* doc, zfolddesign* design, int pass, zface* face)
{
    zfold* folds[face_max_fold_entries];
    const int n = face_folds_collect(design, face, folds);
    // Bend parameters alone are enough, even for a face without folds.
    bool needed = face->bend_params != nullptr;
    for (int i = 0; i < n && !needed; i++) {
        const zfold* f = folds[i];
        if (!fold_has_face(f, face)) continue;
        if (f->edge_kind == 2 || f->edge_kind == 5 || glue_mechanism_role(design, 0, f) == 1) needed = true;
    }
    return needed && face_curved_divide(doc, design, pass, face);
}

int folddesign_curved_faces_update(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return 0;
    int passes = 0;
    // Pass 1 sweeps all faces again until a sweep changes nothing, then pass 2 runs once. A face
    // between two curved folds takes three sweeps: one that changes, one that does not, and pass
    // 2. A flat design takes two. There is no upper limit, so the division must stop reporting
    // changes in pass 1 at some point.
    for (int pass = 1;;) {
        passes++;
        bool changed = false;
        for (zface* f = design->faces; f; f = f->next) {
            if (foldmodel_failed(doc)) break;
            if (face_curved_update_if_needed(doc, design, pass, f)) changed = true;
        }
        if (pass == 2 || foldmodel_failed(doc)) break;
        if (!changed) pass = 2;
    }
    // After a failure the strips may be incomplete, so neither links nor side marks are made from
    // them.
    if (foldmodel_failed(doc)) return passes;
    folddesign_curved_links_update(design);
    folddesign_fold_lines_mark_sides(design);
    return passes;
}

void strip_paths_choose(zcurvedstrip* strip)
{
    if (!strip) return;
    auto choose = [strip](zfold* f, zcurvedpath** slot) {
        // With any path count other than two the slot keeps the path it already holds.
        if (!f || !f->mechanism || f->mechanism->path_count != 2) return;
        zcurvedfold* m = f->mechanism;
        float sum[2];
        for (int k = 0; k < 2; k++)
            sum[k] = point_chain_dist(strip->items, m->path[k].start) + point_chain_dist(strip->items, m->path[k].end);
        *slot = sum[0] < sum[1] ? &m->path[0] : &m->path[1];
    };
    choose(strip->fold1, &strip->path1);
    choose(strip->fold2, &strip->path2);
}

void folddesign_curved_links_update(zfolddesign* design)
{
    if (!design) return;
    for (zface* face = design->faces; face; face = face->next) {
        zcurvedface* cf = face->curved;
        if (!cf) continue;
        for (int s = 0; s < cf->nstrips; s++) {
            // The paths will point into the face's own strip array, so the links must be set again
            // after strips are sorted, dropped or moved.
            zcurvedstrip* st = &cf->strips[s];
            // The choice comes first because the links below are written through path1 and path2.
            strip_paths_choose(st);
            if (st->fold1 && st->fold1->mechanism && st->path1) {
                // A path has a strip on either side of its crease: strip1 belongs to the
                // mechanism's first face, strip2 to the other one.
                if (st->fold1->mechanism->face1 == face)
                    st->path1->strip1 = st;
                else
                    st->path1->strip2 = st;
            }
            if (st->fold2 && st->fold2->mechanism && st->path2) {
                if (st->fold2->mechanism->face1 == face)
                    st->path2->strip1 = st;
                else
                    st->path2->strip2 = st;
            }
        }
    }
    for (zfold* f = design->folds; f; f = f->next) {
        zcurvedfold* m = f->mechanism;
        // This must follow the loop over the faces, since an empty strip1 here means that no strip
        // claimed the fold's first path. Such a fold borrows the strip beside its main fold.
        if (f->fold_kind != 2 || !m || m->path[0].strip1) continue;
        zfold* main = fold_nearest_main(design, f);
        zcurvedstrip* strip = nullptr;
        if (m->face1 && m->face1->curved) {
            zcurvedface* cf = m->face1->curved;
            for (int s = 0; s < cf->nstrips && !strip; s++)
                if (cf->strips[s].fold1 == main || cf->strips[s].fold2 == main) strip = &cf->strips[s];
        }
        zcurvedpath& p0 = m->path[0];
        p0.strip1 = strip;
        chain_end_points(f->line_item, &p0.start, &p0.end);
        // The main path entry gets the same strip and ends as the first path, so the two agree for
        // such a fold.
        zcurvedpath& p2 = m->path[curvedfold_main_path];
        p2.strip1 = strip;
        p2.start = p0.start;
        p2.end = p0.end;
    }
}

namespace {

// Splits the line (its line or bezier item) at the point nearest p; the item
// holding the split keeps the part before. Nothing when p falls on an
// existing joint.
void line_split_near(zitem* line, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    zitem* it = chain_nearest_point(line, &p, &foot, &along);
    if (!it || !item_is_curve(it)) return;
    zcoord_tag a{}, b{};
    item_end_points(it, &a, &b);
    // Splitting at a joint would leave an item of almost no length. It also means that marking the
    // same line again adds no further splits.
    if (point_within(&foot, &a, 0.005f) || point_within(&foot, &b, 0.005f)) return;
    item_split_at_point(it, &foot);
}

float along_of(const zitem* chain, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    chain_nearest_point(chain, &p, &foot, &along);
    return along;
}

void line_mark_stretch(zitem* line, const zloop* sides)
{
    for (const zloop* l = sides; l; l = l->next) {
        if (!l->items) continue;
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        // Both splits come before the measuring, because the marks apply to whole items and a
        // stretch must therefore begin and end at joints.
        line_split_near(line, s);
        line_split_near(line, e);
        float a = along_of(line, s), b = along_of(line, e);
        // A side piece may run against the fold line, so its two positions are put in order.
        if (a > b) std::swap(a, b);
        float run = 0.0f;
        for (zitem* it = line; it; it = it->link) {
            const float len = item_length(it);
            const float mid = run + 0.5f * len;
            // Testing the item's middle keeps small errors at the joints from mattering. A line
            // from 0 to 30 split at 10 and 20 has the middles 5, 15 and 25, and only 15 lies
            // inside the stretch.
            if (mid > a && mid < b) it->pointage = 255;
            run += len;
        }
    }
}

}  // namespace

void folddesign_fold_lines_mark_sides(zfolddesign* design)
{
    if (!design) return;
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->line_item) continue;
        line_mark_stretch(f->line_item, f->side_list1);
        line_mark_stretch(f->line_item, f->side_list2);
    }
}

bool face_in_kind5_group(const zfolddesign* design, const zface* face)
{
    if (!design || !face) return false;
    // An empty group or an empty first place is passed over, and later folds of a group are not
    // looked at.
    for (const zfoldgroup* g = design->fold_groups; g; g = g->next)
        if (g->kind == 5 && g->nfolds > 0 && g->folds[0] && fold_has_face(g->folds[0], face)) return true;
    return false;
}
