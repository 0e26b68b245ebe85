// Rulings of the strips of curved faces, the equalising of crease-path
// vertex counts across strips and the copy of main-fold vertex data into the
// paths of collinear folds. Ruling arrays belong to their strips; their
// vertices point into the crease paths.

#include "kernel/fold3d/curved_rulings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bend_lines.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }
float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
zcoord_tag sub(const zcoord_tag& a, const zcoord_tag& b) { return {a.x - b.x, a.y - b.y}; }

// The direction starts as (1, 0) so that the result is defined even when point_unit_dir leaves it
// unwritten; the distance it reports is dropped.
zcoord_tag unit(const zcoord_tag& a, const zcoord_tag& b)
{
    zcoord_tag u{1.0f, 0.0f};
    float d = 0.0f;
    point_unit_dir(&a, &b, &u, &d);
    return u;
}

// A null chain counts as 1e10 away, so callers that test for "near" get no hit and callers that
// test for "too far" must check the chain for null themselves.
float chain_dist(const zitem* chain, const zcoord_tag& p) { return chain ? itemlist_min_dist(&p, chain) : 1e10f; }

void line_set(zgeomline_tag* seg, const zcoord_tag& a, const zcoord_tag& b) { seg_set_line(seg, &a, &b); }

// The face's side of the fold's record: side 1 when the face is its face 1.
bool side1_of(const zfold* fold, const zface* face) { return fold->mechanism && fold->mechanism->face1 == face; }

// A vertex holds one ruling for each side of its fold. The flag comes from side1_of, so the faces
// on the two sides of a fold write different fields and do not overwrite each other.
void vertex_ruling_set(zcurvedvertex* v, bool side1, const zcoord_tag& r)
{
    if (side1)
        v->ruling1 = r;
    else
        v->ruling2 = r;
}

// With from_end, k counts back from the last vertex: in a path of 5, k = 0 gives index 4. An index
// out of range or an empty path gives null instead of a stray pointer.
zcurvedvertex* path_vertex(zcurvedpath* p, int k, bool from_end)
{
    if (!p || !p->vertices || p->count <= 0) return nullptr;
    const int i = from_end ? p->count - 1 - k : k;
    return i >= 0 && i < p->count ? &p->vertices[i] : nullptr;
}

// Frees the strip's former array, so no pointer into it may be used afterwards. The new rulings
// are zeroed, with null vertices; a count of zero or less leaves a null array and a count of 0.
void rulings_alloc(zcurvedstrip* st, int count)
{
    std::free(st->rulings);
    st->rulings = count > 0 ? static_cast<zruling*>(std::calloc(static_cast<size_t>(count), sizeof(zruling))) : nullptr;
    st->nrulings = count > 0 ? count : 0;
}

zcoord_tag ruling_mid(const zruling& r) { return point_mid(r.line.start, r.line.end); }

// Vertices and line ends are swapped together so that first still belongs to line.start. The
// length needs no change, since turning a line does not alter it.
void ruling_turn(zruling* r)
{
    std::swap(r->first, r->second);
    std::swap(r->line.start, r->line.end);
}

// Rulings between the two paths of a strip; false after a failure.
bool rulings_two_paths(zdoc_tag* doc, zfolddesign* design, zface* face, int pass, bool main1, zcurvedstrip* st)
{
    // Both folds are resolved to their sections first. Each fold may have one or two, and the
    // number of sections walked is taken from fold1 alone.
    zpathpick a{}, b{};
    fold_paths_pick(st->fold1, main1, st, &a);
    const bool main2 = pass >= 1 && st->fold2->fold_kind >= 1 && st->fold1->fold_kind <= 2;
    fold_paths_pick(st->fold2, main2, st, &b);
    const int sections = a.first == a.last ? 1 : 2;
    const bool s1 = side1_of(st->fold1, face);
    const bool s2 = side1_of(st->fold2, face);
    int base = 0;
    for (int sec = 0; sec < sections; sec++) {
        // The second path runs opposite to the first, so unreversed paths pair a.first with b.last
        // and then a.last with b.first. A set rev flag exchanges the sections of its own fold
        // only.
        zcurvedpath* p1 = ((sec == 1) == (st->rev1 != 0)) ? a.first : a.last;
        zcurvedpath* p2 = ((sec == 1) == (st->rev2 != 0)) ? b.last : b.first;
        // Vertices are paired by number, so both sections need equal counts, which
        // folddesign_path_counts_equalise works towards. A mismatch is recorded as a model error
        // and ends the strip with the rulings set so far.
        if (!p1 || !p2 || p1->count != p2->count) {
            foldmodel_error_set(doc, design, face);
            return false;
        }
        const int n = p1->count;
        for (int k = 0; k < n; k++) {
            const int idx = base + k;
            if (idx >= st->nrulings) break;
            zcurvedvertex* v1 = path_vertex(p1, k, st->rev1 != 0);
            // The index on the second path runs backwards: with n = 4 and no reversal, vertex 0 of
            // p1 meets vertex 3 of p2. With rev2 set, the two reversals cancel and k is used
            // directly.
            zcurvedvertex* v2 = path_vertex(p2, n - 1 - k, st->rev2 != 0);
            if (!v1 || !v2) continue;
            zruling& r = st->rulings[idx];
            r.first = v1;
            r.second = v2;
            line_set(&r.line, v1->point, v2->point);
            // The direction runs from path 1 to path 2. The far vertex gets the negated vector, so
            // that each vertex's ruling starts at its own path and points across the strip.
            const zcoord_tag u = unit(v1->point, v2->point);
            vertex_ruling_set(v1, s1, u);
            vertex_ruling_set(v2, s2, {-u.x, -u.y});
        }
        // The joint between two sections is one ruling, hence n - 1. Sections of 5 and 4 vertices
        // fill indices 0 to 4 and 4 to 7, eight in all, and the second section rewrites index 4.
        base += n - 1;
    }
    return true;
}

// The outline direction at the point of the outline nearest to p.
zcoord_tag outline_dir_at(const zitem* outline, const zcoord_tag& p)
{
    // Without a nearest item, or when that item is not a TLINE, the result stays (1, 0).
    zcoord_tag foot{};
    float along = 0.0f;
    const zitem* it = chain_nearest_point(outline, &p, &foot, &along);
    zcoord_tag d{1.0f, 0.0f};
    if (it && it->kind == TLINE) seg_dir_at(&item_as_line(it)->seg, &foot, &d);
    return d;
}

// The chain split at its crossings with the lines, marks taken off and arcs
// turned into lines (chord tolerance 0.5).
zitem* chain_split_by_lines(zitem* chain, zitem* lines)
{
    // Without a chain or without lines, the chain itself comes back, not a copy. Otherwise the
    // split shows in the chain's own list, which is copied out before the two trees are freed, so
    // callers pass copies they do not need again.
    if (!chain || !lines) return chain;
    zitemtree* a = loop_tree_build(chain);
    zitemtree* b = loop_tree_build(lines);
    itemtree_split_crossings(a, b);
    zitem* out = itemlist_copy(chain);
    itemtree_free(&a);
    itemtree_free(&b);
    chain_unmark_types(out);
    itemlist_arcs_to_lines_ex(&out, 0.0f, 0.5f);
    return out;
}

// The face outline (with the outline flag) and the strip outline are split
// where the division lines cross them.
// The faces of the design's copies that show the same outline section take
// the new outline, whose section refill freed the old items.
void division_lines_apply(zdoc_tag* doc, zfolddesign* design, zface* face, zcurvedstrip* st, const zitem* lines,
                          bool outline)
{
    if (!lines) return;
    // A face that only shows another design's outline section leaves the
    // section to the design that owns it.
    if (outline && !face->outline_shared) {
        // The split copy is finished before the old outline goes, because both branches below
        // release the items it is made from.
        zitem* copy = chain_split_by_lines(itemlist_copy(face->outline), itemlist_copy(lines));
        if (face->tree) {
            // With a tree, face->outline only points at items of the section. It is set to null as
            // the section is cleared and fetched again after the refill; without a tree the face
            // frees its own list.
            itemtree_clear(face->tree);
            face->outline = nullptr;
            section_append_items(doc, copy, face->tree, 29900);
            section_item_list(face->tree, &face->outline);
            face_props_propagate(doc, design, face);
        } else {
            itemlist_free(&face->outline);
            face->outline = copy;
        }
    }
    // The strip's own outline is split whatever the outline flag says. The lines are copied afresh
    // because the caller still owns them and frees them itself.
    zitem* items = chain_split_by_lines(itemlist_copy(st->items), itemlist_copy(lines));
    strip_items_set(st, items);
}

// Rulings from the one path of a strip to its far line.
void rulings_one_path(zdoc_tag* doc, zfolddesign* design, zface* face, int pass, bool main1, bool outline,
                      zcurvedstrip* st)
{
    zitem* lines = nullptr;
    zpathpick pk{};
    fold_paths_pick(st->fold1, main1, st, &pk);
    const zcoord_tag od = outline_dir_at(face->outline, st->fold1->mid);
    // A path against the outline is walked from its end, so that rulings are
    // numbered in outline order and vertex i meets the far line at i.
    const bool against = dot(sub(pk.range_end, pk.range_start), od) < 0.0f;
    if (against) {
        std::swap(pk.range_start, pk.range_end);
        std::swap(pk.full_start, pk.full_end);
    }
    zcoord_tag dir{};
    zstripframe frame{};
    zgeomline_tag chord{}, far{};
    // The far line is the chord of the range moved across the strip, and w is the distance moved.
    // The clip below then narrows the usable part of that line to the distances c to dd.
    const float w = strip_far_line(design, st, pass, st->fold1, pk.range_start, pk.range_end, pk.full_start,
                                   pk.full_end, &dir, &frame, &chord, &far);
    float c = 0.0f, dd = far.length;
    far_line_clip_range(st, far, w, frame, &c, &dd);
    const bool s1 = side1_of(st->fold1, face);
    const int n_total = st->nrulings;
    zcurvedpath* sections[2] = {pk.first, pk.last != pk.first ? pk.last : nullptr};
    // For a fold with one section this leaves the null entry in front, which the loop below skips,
    // so the order of the array matters only when there are two.
    if (against) std::swap(sections[0], sections[1]);
    int base = 0;
    for (zcurvedpath* p : sections) {
        if (!p || p->count <= 0 || !p->vertices) continue;
        const int n = p->count;
        auto at = [p, n, against](int k) { return &p->vertices[against ? n - 1 - k : k]; };
        const zcoord_tag v0 = at(0)->point, vn = at(n - 1)->point;
        const int i0 = base, i1 = base + n - 1;
        for (int k = 0; k < n; k++) {
            const int idx = base + k;
            if (idx >= n_total) break;
            zcurvedvertex* v = at(k);
            const float d1 = dist(v->point, v0), d2 = dist(v->point, vn);
            // The position in the section is measured by distance, not by index: 0 at the first
            // vertex, 1 at the last and 0.5 where both are equally far. If all three points
            // coincide, the sum is zero and t is 0.
            const float t = d1 + d2 > 0.0f ? d1 / (d1 + d2) : 0.0f;
            const float denom = n_total > 1 ? static_cast<float>(n_total - 1) : 1.0f;
            // Spreads the section over its share of the whole ruling range. With sections of 5 and
            // 4 vertices and 8 rulings, the first covers 0 to 4/7 and the second 4/7 to 1; t = 0.5
            // in the first gives 2/7.
            const float frac = (1.0f - t) * static_cast<float>(i0) / denom + t * static_cast<float>(i1) / denom;
            // Maps the fraction onto the clipped part of the far line: c = 2, dd = 10 and frac =
            // 0.5 give 6. This variable hides the lambda of the same name, so the vertex has to be
            // fetched before it.
            const float at = frac * (dd - c) + c;
            zcoord_tag fp{};
            seg_point_at(&far, at, &fp);
            zruling& r = st->rulings[idx];
            r.first = v;
            // On a main path the ruling refers to the fold's nearest vertex where one is found,
            // while its line still starts at the main path's own point.
            if (main1) {
                zcurvedvertex* mv = curvedfold_nearest_vertex(design, st->fold1, v);
                if (mv) r.first = mv;
            }
            // A null second vertex marks a ruling that ends on the far line and not on a path;
            // rulings_borrowed relies on this.
            r.second = nullptr;
            line_set(&r.line, v->point, fp);
            if (strip_line_keep(face->curved, st, v->point, fp)) itemlist_append(&lines, item_new_line(&v->point, &fp));
            // Main-path vertices are left alone here, because folddesign_paths_copy_from_main
            // gives them their rulings later.
            if (!main1) vertex_ruling_set(v, s1, unit(v->point, fp));
        }
        base += n - 1;
    }
    division_lines_apply(doc, design, face, st, lines, outline);
    itemlist_free(&lines);
}

// A strip without paths borrows two end rulings of its ruled neighbours.
void rulings_borrowed(zcurvedface* cf, zcurvedstrip* st)
{
    zcoord_tag q{};
    strip_interior_point(st->items, st->tree, &q);
    // The entries point into the rulings of other strips. The strip being filled is skipped below,
    // so reallocating its array does not disturb them.
    struct zend {
        const zcurvedstrip* strip;
        const zruling* r;
        int index;
    };
    zend ends[curvedface_max_strips]{};
    int n = 0;
    for (int s = 0; s < cf->nstrips; s++) {
        const zcurvedstrip& o = cf->strips[s];
        if (&o == st || !o.path1 || o.nrulings <= 0 || !o.rulings) continue;
        const zruling* f = &o.rulings[0];
        const zruling* l = &o.rulings[o.nrulings - 1];
        // Of a neighbour's two end rulings, the one whose midpoint is nearer to the interior point
        // q is taken as the side facing this strip; on a tie the first wins.
        const bool first = dist(ruling_mid(*f), q) <= dist(ruling_mid(*l), q);
        ends[n++] = {&o, first ? f : l, first ? 0 : o.nrulings - 1};
    }
    // Allocated before the test for neighbours, so that a strip with none still ends up with two
    // zeroed rulings.
    rulings_alloc(st, 2);
    if (n == 0) return;
    int nearest = 0;
    for (int i = 1; i < n; i++)
        if (dist(ruling_mid(*ends[i].r), q) < dist(ruling_mid(*ends[nearest].r), q)) nearest = i;
    int pa = -1, pb = -1;
    // Looks for the two rulings that lie most nearly opposite each other as seen from q, which is
    // the pair with the smallest cosine. Starting at 2, above any cosine, lets the first pair win:
    // directions (1, 0), (0, 1) and (-1, 0) give the first and third.
    float best_cos = 2.0f;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const float c = dot(unit(q, ruling_mid(*ends[i].r)), unit(q, ruling_mid(*ends[j].r)));
            if (c < best_cos) {
                best_cos = c;
                pa = i;
                pb = j;
            }
        }
    zend e1{}, e2{};
    // A cosine of 0.8 is about 37 degrees. If no pair opens wider than that, the nearest end
    // ruling is used with the next one inside the same strip: index 0 goes with 1, and index 4 of
    // 5 with 3. A strip with a single ruling supplies it twice.
    if (pa >= 0 && best_cos < 0.8f) {
        e1 = ends[pa];
        e2 = ends[pb];
    } else {
        e1 = ends[nearest];
        const zcurvedstrip* o = e1.strip;
        const int inner = e1.index == 0 ? std::min(1, o->nrulings - 1) : std::max(0, o->nrulings - 2);
        e2 = {o, &o->rulings[inner], inner};
    }
    // These are copies, so turning them below leaves the neighbours' rulings as they are; only the
    // vertices they point to are shared.
    st->rulings[0] = *e1.r;
    st->rulings[1] = *e2.r;
    zruling& r0 = st->rulings[0];
    zruling& r1 = st->rulings[1];
    bool turned0 = false, turned1 = false, met = false;
    // Only rulings that end on a path at both sides are put in order. One that ends on a far line
    // has no second vertex to swap with.
    if (r0.second && r1.second) {
        const float dd[4] = {dist(r0.line.start, r1.line.start), dist(r0.line.start, r1.line.end),
                             dist(r0.line.end, r1.line.start), dist(r0.line.end, r1.line.end)};
        // The index names the closest pair of ends: 0 start to start, 1 start to end, 2 end to
        // start, 3 end to end. Case 2 is already in order, case 0 turns the first ruling, case 3
        // the second and case 1 both.
        int k = 0;
        for (int i = 1; i < 4; i++)
            if (dd[i] < dd[k]) k = i;
        if (dd[k] < 8.0f) {
            met = true;
            // Make the first ruling end where the second starts.
            if (k == 0 || k == 1) {
                ruling_turn(&r0);
                turned0 = true;
            }
            if (k == 1 || k == 3) {
                ruling_turn(&r1);
                turned1 = true;
            }
        } else if (dot(unit(r0.line.start, r0.line.end), unit(r1.line.start, r1.line.end)) < 0.0f) {
            ruling_turn(&r1);
            turned1 = true;
        }
    }
    // The folds follow their rulings: a turned ruling starts on what was the neighbour's second
    // fold. fold1 and fold2 belong to ruling 0, rfold1 and rfold2 to ruling 1.
    st->fold1 = turned0 ? e1.strip->fold2 : e1.strip->fold1;
    st->fold2 = turned0 ? e1.strip->fold1 : e1.strip->fold2;
    st->rfold1 = turned1 ? e2.strip->fold2 : e2.strip->fold1;
    st->rfold2 = turned1 ? e2.strip->fold1 : e2.strip->fold2;
    st->chain_ruled = met ? 1 : 0;
}

}  // namespace

// Growing beyond the capacity moves the vertices, so rulings that point into the path become
// invalid; counts must be settled before rulings are built. Newly allocated slots are zeroed.
// Shrinking keeps the storage, and growing again within the capacity brings back whatever those
// slots held.
void curvedpath_count_set(zcurvedpath* path, int count)
{
    if (!path || count < 0) return;
    if (count > path->capacity) {
        auto* v = static_cast<zcurvedvertex*>(std::calloc(static_cast<size_t>(count), sizeof(zcurvedvertex)));
        if (path->vertices && path->count > 0)
            std::memcpy(v, path->vertices, sizeof(zcurvedvertex) * static_cast<size_t>(std::min(path->count, count)));
        std::free(path->vertices);
        path->vertices = v;
        path->capacity = count;
    }
    path->count = count;
}

// Returns the number of sections picked: 0 without a mechanism, otherwise 1 or 2. The full range
// keeps the ends of the whole fold, while the plain range shrinks to the section that is used.
int fold_paths_pick(zfold* fold, bool main, const zcurvedstrip* strip, zpathpick* out)
{
    *out = zpathpick{};
    zcurvedfold* m = fold ? fold->mechanism : nullptr;
    if (!m) return 0;
    if (main || m->path_count < 2) {
        zcurvedpath* p = main ? &m->path[curvedfold_main_path] : &m->path[0];
        out->first = out->last = p;
        out->count = p->count;
        out->range_start = out->full_start = p->start;
        out->range_end = out->full_end = p->end;
        return 1;
    }
    zcurvedpath* p0 = &m->path[0];
    zcurvedpath* p1 = &m->path[1];
    out->range_start = out->full_start = p0->start;
    out->range_end = out->full_end = p1->end;
    const zitem* items = strip ? strip->items : nullptr;
    const float d0 = chain_dist(items, p0->start), d1 = chain_dist(items, p1->end);
    // A fold end more than 0.5 from the strip outline means that the fold reaches past this strip,
    // and the section at the farther end is dropped. With d0 = 4 and d1 = 0.1, path 1 is kept and
    // the range starts at the joint, p0->end. Without items the distances are 1e10 and prove
    // nothing, hence the first test.
    if (items && (d0 > 0.5f || d1 > 0.5f)) {
        out->off_strip = true;
        out->first_off = d0 > d1;
        if (out->first_off) {
            out->range_start = p0->end;
            out->first = out->last = p1;
            out->count = p1->count;
        } else {
            out->range_end = p0->end;
            out->first = out->last = p0;
            out->count = p0->count;
        }
        return 1;
    }
    out->first = p0;
    out->last = p1;
    // The joint vertex belongs to both sections and is counted once: 5 and 4 make 8.
    out->count = p0->count + p1->count - 1;
    return 2;
}

float strip_far_line(zfolddesign* design, const zcurvedstrip* strip, int pass, zfold* fold, const zcoord_tag& a,
                     const zcoord_tag& b, const zcoord_tag& s, const zcoord_tag& e, zcoord_tag* dir,
                     zstripframe* frame, zgeomline_tag* chord, zgeomline_tag* far)
{
    line_set(chord, a, b);
    *dir = unit(a, b);
    const zcoord_tag u = unit(s, e);
    // The left-hand normal of the fold's full direction; the width is measured towards this side.
    const zcoord_tag nrm{-u.y, u.x};
    zcoord_tag off = nrm;
    float h = 1.0f;
    if (pass == 2 && fold) {
        zfold* main = fold_nearest_main(design, fold);
        // The main fold's rulings are repaired first because its first vertex is read just below
        // to get the direction of the offset.
        if (main && main != fold) curvedfold_rulings_repair(main);
        const zcurvedfold* mm = main ? main->mechanism : nullptr;
        if (mm && mm->path[0].count > 0 && mm->path[0].vertices) {
            const zcurvedvertex& v = mm->path[0].vertices[0];
            // Takes whichever ruling points to the side of the normal, falling back on ruling2. h
            // is then the part of a unit step along that ruling that goes straight across.
            off = dot(v.ruling1, nrm) > 0.0f ? v.ruling1 : v.ruling2;
            h = dot(nrm, off);
        }
    }
    *frame = {s, u};
    // The outline's extent in the frame: turned about S so that u runs
    // along x, the extent of every item (an arc's or bezier's bulge too).
    ztransform_tag turn{};
    xform_rotation_about(-std::atan2(u.y, u.x), 1.0f, &s, &turn);
    zsize_tag box{};
    itemlist_extent_xform(strip->items, &turn, &box);
    // The turn leaves s in place, so subtracting s.y makes the extent relative to the fold line. A
    // strip without items or with an inverted box gets width 0, which puts the far line on the
    // chord.
    float ymin = box.ymin - s.y, ymax = box.ymax - s.y;
    if (!strip->items || ymax < ymin) ymin = ymax = 0.0f;
    float w = ymax;
    if (pass == 2) {
        // Going along a slanted ruling takes a longer way to the same height: w = 10 with h = 0.5
        // becomes 20. A ruling almost parallel to the fold is left undivided, as h is then close
        // to zero.
        if (std::fabs(h) > 1e-6f) w /= h;
    } else if (ymax - ymin > w) {
        // A strip that also reaches below the fold line gets its full height: ymin = -2 and ymax =
        // 10 give 12.
        w = ymax - ymin;
    }
    line_set(far, {a.x + w * off.x, a.y + w * off.y}, {b.x + w * off.x, b.y + w * off.y});
    return w;
}

void far_line_clip_range(const zcurvedstrip* strip, const zgeomline_tag& far, float width,
                         const zstripframe& frame, float* c, float* d)
{
    *c = 0.0f;
    *d = far.length;
    // A split strip keeps the whole far line.
    if (strip->split) return;
    const float half = 0.5f * far.length;
    for (const zitem* it = strip->items; it; it = it->link) {
        if (it->kind != TLINE) continue;
        const zgeomline_tag& seg = item_as_line(it)->seg;
        const int16_t t = it->type;
        // The crossing below treats the item as straight from start to end, so items with a radius
        // of zero or more are passed over.
        if (seg.radius >= 0.0f) continue;
        if (!(ruletype_is_fold(t) || t == 101 || t == 103 || t == 108 || t == 109 || t == 14)) continue;
        const zcoord_tag fu = unit(far.start, far.end);
        const zcoord_tag su = unit(seg.start, seg.end);
        zcoord_tag x{};
        if (!line_line_intersect(&far.start, &fu, &seg.start, &su, &x)) continue;
        const float f = dot(sub(x, far.start), fu);
        const float along_seg = dot(sub(x, seg.start), su);
        // The lines are crossed as if endless, so a crossing counts only within one strip width of
        // both the segment and the far line.
        if (along_seg < -width || along_seg > seg.length + width || f < -width || f > far.length + width) continue;
        const zcoord_tag rs = sub(seg.start, frame.origin), re = sub(seg.end, frame.origin);
        // The cross products give the heights of the segment's ends above the fold line. A segment
        // that runs downwards can bound the end of the far line, one that runs upwards its start.
        // With a length of 20, a falling one at 17 sets d to 17 and a rising one at 3 sets c to 3.
        const float ys = frame.u.x * rs.y - frame.u.y * rs.x;
        const float ye = frame.u.x * re.y - frame.u.y * re.x;
        if (ys > ye) {
            if (f > half) *d = std::min(*d, f);
        } else if (f < half) {
            *c = std::max(*c, f);
        }
        // The first segment that passes the tests ends the search even if it clipped nothing, so a
        // call changes at most one of c and d.
        break;
    }
}

void strip_interior_point(const zitem* items, zitemtree* tree, zcoord_tag* out)
{
    *out = {0.0f, 0.0f};
    if (!tree) return;
    itemtree_interior_point_ex(tree, false, out);
    // A point within 0.1 of the outline is too close to the edge to serve, so a second attempt is
    // made with the flag set. The result of that attempt is not tested again.
    if (chain_dist(items, *out) < 0.1f) itemtree_interior_point_ex(tree, true, out);
}

// Drops a stunted first or last ruling. At least three are needed, so one always remains, and the
// middle one gives the reference length. The result reports only whether the last was dropped; the
// loss of the first shows only in the count.
bool strip_rulings_trim_ends(zcurvedstrip* st)
{
    const int n = st->nrulings;
    if (n < 3 || !st->rulings) return false;
    const float lm = st->rulings[n / 2].line.length;
    auto drop = [lm](const zruling& r, const zruling& next) {
        const float len = r.line.length;
        // Only a ruling shorter than 0.3 of the middle one is a candidate: with 100 in the middle,
        // 35 stays and 25 is examined. It goes if it has almost no length, turns sharply from its
        // neighbour or crosses it; without an intersection it stays.
        if (len >= 0.3f * lm) return false;
        if (len <= 0.1f) return true;
        const zcoord_tag u = unit(r.line.start, r.line.end);
        const zcoord_tag v = unit(next.line.start, next.line.end);
        if (dot(u, v) < 0.8f) return true;
        zcoord_tag x{};
        if (!line_line_intersect(&r.line.start, &u, &next.line.start, &v, &x)) return false;
        const float on_r = dot(sub(x, r.line.start), u);
        const float on_next = dot(sub(x, next.line.start), v);
        return on_r >= -0.005f && on_r <= len + 0.005f && on_next > -1.5f && on_next < next.line.length + 1.5f;
    };
    // Both ends are judged before anything moves, since the shift below would change the indices.
    const bool first = drop(st->rulings[0], st->rulings[1]);
    const bool last = drop(st->rulings[n - 1], st->rulings[n - 2]);
    int count = n;
    if (last) count--;
    if (first) {
        // The count already leaves out a dropped last ruling. With 5 rulings and both ends
        // dropped, count is 4, three entries move down and 3 remain.
        std::memmove(st->rulings, st->rulings + 1, sizeof(zruling) * static_cast<size_t>(count - 1));
        count--;
    }
    st->nrulings = count;
    return last;
}

void face_rulings_build(zdoc_tag* doc, zfolddesign* design, zface* face, int pass, bool outline)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf) return;
    for (int s = 0; s < cf->nstrips; s++) {
        if (foldmodel_failed(doc)) return;
        zcurvedstrip* st = &cf->strips[s];
        // A strip without items or tree, or whose fold has no mechanism, cuts the list here: it
        // and all strips after it are no longer counted as part of the face.
        if (!st->items || !st->tree || (st->fold1 && !st->fold1->mechanism)) {
            cf->nstrips = s;
            return;
        }
        zcurvedpath* p = st->path1;
        bool main1 = false;
        // From pass 1 on, strips on folds of kind 1 or 2 use the main path, and path1 is changed
        // to it for good.
        if (pass >= 1 && st->fold1 && (st->fold1->fold_kind == 1 || st->fold1->fold_kind == 2)) {
            p = &st->fold1->mechanism->path[curvedfold_main_path];
            st->path1 = p;
            main1 = true;
        }
        if (!p || !st->fold1) {
            // Strips are built in order, so this one can borrow from earlier strips, and from
            // later ones only if they still hold rulings.
            rulings_borrowed(cf, st);
            strip_rulings_trim_ends(st);
            continue;
        }
        zpathpick pk{};
        fold_paths_pick(st->fold1, main1, st, &pk);
        int count = pk.count;
        // Faces of another kind get room for the longer of the two counts. On a face of kind 0 the
        // path is cut to the picked count instead, so that path and rulings agree.
        if (face->kind != 0) {
            count = std::max(count, p->count);
        } else if (p->count > pk.count) {
            curvedpath_count_set(p, pk.count);
        }
        rulings_alloc(st, count);
        if (st->path2 && st->fold2 && st->fold2->mechanism) {
            if (!rulings_two_paths(doc, design, face, pass, main1, st)) return;
        } else {
            rulings_one_path(doc, design, face, pass, main1, outline, st);
        }
        strip_rulings_trim_ends(st);
    }
}

void folddesign_rulings_build(zdoc_tag* doc, zfolddesign* design, bool outline)
{
    if (!design) return;
    for (int pass = 0; pass < 3; pass++)
        for (zface* f = design->faces; f; f = f->next) {
            if (foldmodel_failed(doc)) return;
            // Pass 0 takes kinds 0 and 3, pass 1 kind 1 and pass 2 kind 2. The order matters
            // because strip_far_line reads the rulings of main folds in pass 2.
            const bool take = pass == 0 ? (f->kind == 0 || f->kind == 3) : f->kind == pass;
            if (take) face_rulings_build(doc, design, f, pass, outline);
        }
    if (foldmodel_failed(doc)) return;
    // The repair comes before the copy, so that the main paths receive the repaired rulings. A
    // failure returns earlier and leaves bend_meshes_on untouched.
    for (zfold* f = design->folds; f; f = f->next) curvedfold_rulings_repair(f);
    folddesign_paths_copy_from_main(design);
    design->bend_meshes_on = 1;
}

void folddesign_paths_copy_from_main(zfolddesign* design)
{
    if (!design) return;
    for (zfold* f = design->folds; f; f = f->next) {
        zcurvedfold* m = f->mechanism;
        if (!m || f->fold_kind < 1 || f->fold_kind > 3) continue;
        zfold* main = fold_nearest_main(design, f);
        const zcurvedfold* mm = main ? main->mechanism : nullptr;
        if (!mm) continue;
        // Kind 1 receives data on its main path only; kinds 2 and 3 also on path 0.
        zcurvedpath* paths[2] = {&m->path[curvedfold_main_path], f->fold_kind >= 2 ? &m->path[0] : nullptr};
        for (zcurvedpath* p : paths) {
            if (!p || !p->vertices) continue;
            for (int i = 0; i < p->count; i++) {
                zcurvedvertex& v = p->vertices[i];
                // Over the paths in order, the first of equally near vertices
                // wins: a main fold (its own main fold) thus gives its main
                // path the data of the coinciding vertices of path0.
                const zcurvedvertex* best = nullptr;
                float bd = 1e10f;
                for (int k = 0; k < 3; k++) {
                    const zcurvedpath& q = mm->path[k];
                    for (int j = 0; q.vertices && j < q.count; j++) {
                        const float d = dist(q.vertices[j].point, v.point);
                        if (d < bd) {
                            bd = d;
                            best = &q.vertices[j];
                        }
                    }
                }
                // A vertex with nothing within 1.0, or whose nearest match is itself, keeps its
                // data. The point is not copied, so the path keeps its own shape.
                if (!best || bd > 1.0f || best == &v) continue;
                v.ruling1 = best->ruling1;
                v.ruling2 = best->ruling2;
                v.position = best->position;
                v.ruling1_3d = best->ruling1_3d;
                v.ruling2_3d = best->ruling2_3d;
            }
        }
    }
}

// Kinds 2 and 4 measure against the nearest main fold, the others against themselves. a and b are
// the indices in that fold's path 0 nearest to the two ends of this fold's line; a is the larger
// when the line runs the other way.
void fold_main_path_init(zfolddesign* design, zfold* fold, int* a, int* b)
{
    *a = *b = 0;
    zcurvedfold* m = fold ? fold->mechanism : nullptr;
    if (!m) return;
    zfold* main = (fold->fold_kind == 2 || fold->fold_kind == 4) ? fold_nearest_main(design, fold) : fold;
    const zcurvedfold* mm = main ? main->mechanism : nullptr;
    if (!mm) return;
    zcurvedpath& mp = m->path[curvedfold_main_path];
    chain_end_points(fold->line_item, &mp.start, &mp.end);
    mp.strip1 = mm->path[0].strip1;
    zface* other = fold->other_face;
    mp.strip2 = other && other->curved && other->curved->nstrips > 0 ? &other->curved->strips[0] : nullptr;
    const zcurvedpath& p0 = mm->path[0];
    auto nearest = [&p0](const zcoord_tag& p) {
        int best = 0;
        float bd = 1e10f;
        for (int i = 0; p0.vertices && i < p0.count; i++) {
            const float d = dist(p0.vertices[i].point, p);
            if (d < bd) {
                bd = d;
                best = i;
            }
        }
        return best;
    };
    *a = nearest(mp.start);
    *b = nearest(mp.end);
    // Counts the vertices from a to b with both ends included, in either direction: a = 7 and b =
    // 3 give 5. Only the count is set here, not the points.
    curvedpath_count_set(&mp, std::abs(*b - *a) + 1);
    if (fold->fold_kind == 2) {
        zcurvedpath& q = m->path[0];
        q.start = mp.start;
        q.end = mp.end;
        q.strip1 = mp.strip1;
        q.strip2 = mp.strip2;
        curvedpath_count_set(&q, mp.count);
    }
}

// A strip is matched only against the first strip of each face, so any other strip gives 0, as
// does one between two folds of kind 0.
int strip_face_kind(const zfolddesign* design, const zcurvedstrip* strip)
{
    if (!design || !strip) return 0;
    if (strip->fold1 && strip->fold2 && strip->fold1->fold_kind == 0 && strip->fold2->fold_kind == 0) return 0;
    for (const zface* f = design->faces; f; f = f->next) {
        const zcurvedface* cf = f->curved;
        if (cf && strip == &cf->strips[0]) return f->kind;
    }
    return 0;
}

namespace {

bool is_main_path_of_kind_above0(const zfolddesign* design, const zcurvedpath* e)
{
    for (const zfold* f = design->folds; f; f = f->next)
        if (f->fold_kind > 0 && f->mechanism && &f->mechanism->path[curvedfold_main_path] == e) return true;
    return false;
}

// Returns true when the counts differed and had to be changed, not when they matched. Both rise to
// the larger, 5 and 8 to 8, and neither is lowered.
bool counts_match(zcurvedpath* p, zcurvedpath* e)
{
    if (p->count == e->count) return false;
    const int c = std::max(p->count, e->count);
    curvedpath_count_set(p, c);
    curvedpath_count_set(e, c);
    return true;
}

}  // namespace

bool folddesign_path_counts_equalise(zfolddesign* design, int mode)
{
    if (!design) return false;
    if (mode == 2)
        for (zfold* f = design->folds; f; f = f->next)
            if (f->fold_kind > 0) {
                int a = 0, b = 0;
                fold_main_path_init(design, f, &a, &b);
            }
    bool any = false;
    // Raising one path can upset a strip handled earlier in the same round, so the rounds repeat
    // until one changes nothing, eleven at most.
    for (int round = 0; round < 11; round++) {
        bool changed = false;
        for (zfold* f = design->folds; f; f = f->next) {
            zcurvedfold* m = f->mechanism;
            if (!m || !(f->fold_kind == 0 || f->fold_kind == 1 || f->fold_kind == 3)) continue;
            bool main_handling = mode == 2 && f->fold_kind > 0;
            zcurvedpath* handled[3];
            int nh = 0;
            if (main_handling)
                handled[nh++] = &m->path[curvedfold_main_path];
            else
                for (int k = 0; k < std::max(1, std::min(m->path_count, 2)); k++) handled[nh++] = &m->path[k];
            for (int h = 0; h < nh; h++) {
                zcurvedpath* p = handled[h];
                for (zcurvedstrip* r : {p->strip1, p->strip2}) {
                    if (!r) continue;
                    // The path on the other side of the strip is found by comparing pointers, so
                    // it depends on path1 and path2 pointing at the folds' own path records.
                    zcurvedpath* e = r->path1 == p ? r->path2 : r->path1;
                    if (!e || e == p) continue;
                    const int d = strip_face_kind(design, r);
                    if (main_handling) {
                        if (d == 0 || d == 3) continue;
                        if (is_main_path_of_kind_above0(design, e)) {
                            // Main handling ends for the rest of this fold in this round, so its
                            // next strip follows the plain rule below. The flag is set afresh in
                            // the next round.
                            main_handling = false;
                        } else {
                            if (e->count != p->count - 1 || round == 0) {
                                if (e->count != p->count - 1) changed = true;
                                // Here the path across gets one vertex less than the main path: 6
                                // gives 5, and never below 0. Round 0 sets it even when it already
                                // fits, without reporting a change.
                                curvedpath_count_set(e, std::max(0, p->count - 1));
                            }
                            continue;
                        }
                    }
                    // Equal counts are imposed only across strips whose face kind is 0 or 3, or
                    // below 1.
                    if (d < 1 || d == 3) changed |= counts_match(p, e);
                }
            }
        }
        if (mode == 1)
            for (zfold* f = design->glue_folds; f; f = f->next) {
                zcurvedfold* a = f->mechanism;
                zcurvedfold* b = f->linked_fold ? f->linked_fold->mechanism : nullptr;
                // Glue folds are matched in pairs, and only when both sides consist of exactly one
                // path.
                if (!a || !b || a->path_count != 1 || b->path_count != 1) continue;
                changed |= counts_match(&a->path[0], &b->path[0]);
            }
        any |= changed;
        if (!changed) break;
    }
    return any;
}

void folddesign_curved_refresh(zdoc_tag* doc, zfolddesign* design)
{
    if (!design) return;
    // The faces are updated before the counts are equalised, because the equalising walks their
    // strips. The loop ends with the first call that changes nothing, so a settled design costs a
    // single call.
    folddesign_curved_faces_update(doc, design);
    // Each call settles within its own eleven rounds; a few calls are plenty.
    for (int i = 0; i < 8 && !foldmodel_failed(doc); i++)
        if (!folddesign_path_counts_equalise(design, 1)) break;
}
