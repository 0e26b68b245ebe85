// Seams and corner welds of face meshes. Anchors are found once per mesh
// fold and kept; moves are computed in design space and turned into each
// face's frame before they touch its vertex arrays.

#include "kernel/fold3d/face_seams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// Brings the folded faces of a design together where they meet, in two separate passes. The seam
// pass finds the point where each of a fold's two faces meets the fold's middle, shifts the second
// face's frame so both points coincide, and on curved faces pulls paired band strips together. The
// weld pass first collects groups of mesh places that share one flat point, then moves each
// group's vertices to a common target. Collected groups stay on the design as strip or vertex
// indices, so collecting must come before applying, and applying checks each index against the
// current mesh.
constexpr float anchor_middle_tol = 0.005f;
// Tested on each axis separately, not on the length of the gap; a larger gap makes the seam pass
// rebuild both faces before it measures again.
constexpr float seam_move_tol = 0.02f;
constexpr float strip_pair_tol = 0.02f;
// The wider limit for pairing strips applies when the first face's strip carries a mark. Both
// limits are exclusive: a distance equal to the limit gives no pair.
constexpr float strip_pair_tol_marked = 0.42f;
constexpr float preset_min = 1e-5f;

zcoord3 vsub(const zcoord3& a, const zcoord3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

zcoord3 vscale(const zcoord3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float vlen(const zcoord3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// R^T v: a design-space vector in the frame's own axes.
zcoord3 to_local(const ztransform3d& f, const zcoord3& v)
{
    // The transpose stands in for the inverse because the frame's axes are taken as orthonormal.
    // The translation is left out, so this suits moves and normals, not positions.
    return {vec3_dot(&f.X, &v), vec3_dot(&f.Y, &v), vec3_dot(&f.Z, &v)};
}

zcoord3 get3(const float* a, int32_t i)
{
    // Three floats per vertex. Callers reach the back layer by passing nflat + i, which is why
    // they test for that layer first.
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

void add3(float* a, int32_t i, const zcoord3& d)
{
    a[3 * i] += d.x;
    a[3 * i + 1] += d.y;
    a[3 * i + 2] += d.z;
}

void set3(float* a, int32_t i, const zcoord3& d)
{
    a[3 * i] = d.x;
    a[3 * i + 1] = d.y;
    a[3 * i + 2] = d.z;
}

// The face's vertex arrays hold a back layer for every flat vertex.
bool has_back_layer(const zface* face)
{
    const zfacevertices* v = face->vertices;
    // The back vertex of flat vertex i sits at nflat + i, so the arrays need room for twice the
    // flat count. With 100 flat vertices, a capacity of 199 counts as having no back layer.
    return v && face->mesh && v->thickness > 0.0f && v->capacity >= 2 * face->mesh->nflat;
}

bool usable(const zface* face)
{
    // The shared precondition for reading or moving vertices: one position for every flat vertex.
    // Callers skip a face that fails it.
    return face && face->mesh && face->vertices && face->vertices->positions &&
           face->vertices->capacity >= face->mesh->nflat;
}

// Design-space position of layer vertex i of the face.
zcoord3 world_of(const zface* face, int32_t i)
{
    const zcoord3 p = get3(face->vertices->positions, i);
    zcoord3 w;
    // The full frame, translation included, is applied here, so positions of different faces can
    // be compared and subtracted. Differences must go through to_local before they are added to a
    // face's array.
    matrix3x4_apply_point(&p, &face->frame, &w);
    return w;
}

// Position of a flat point along the fold line from its start.
float along_line(const zitem* line, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0;
    chain_nearest_point(line, &p, &foot, &along);
    return along;
}

// A fold whose line switches profiles and has a perforated (103) piece at
// its middle anchors on the nearest piece of another type instead: the
// middle moves to halfway between that piece's start and its middle point.
void anchor_middle_off_perforation(const zitem* line, zcoord_tag* mid, float* half)
{
    zcoord_tag foot{};
    float along = 0;
    const zitem* at = chain_nearest_point(line, mid, &foot, &along);
    if (!at || at->type != 103)
        return;
    const zitem* best = nullptr;
    float best_d = 0;
    for (const zitem* it = line; it; it = it->link) {
        // Type 0 pieces are passed over along with the perforated ones. If nothing else is on the
        // line, the caller's middle and half length stay as they were.
        if (it->type == 0 || it->type == 103)
            continue;
        float d = 0;
        item_nearest_point(mid, it, &foot, &along, &d);
        if (!best || d < best_d) {
            best = it;
            best_d = d;
        }
    }
    if (!best)
        return;
    zcoord_tag s = item_start_point_val(best), c{};
    item_mid_point(best, &c);
    *mid = {(s.x + c.x) / 2.0f, (s.y + c.y) / 2.0f};
    *half = along_line(line, *mid);
}

bool anchor_compute(zfacemesh* m, int32_t k, zfoldanchor* a)
{
    const zfold* f = m->folds ? m->folds[k] : nullptr;
    // Set before the first early return, so a failed search leaves -1 behind. The caller then sees
    // the fold as tried and does not search again.
    a->first = -1;
    a->second = -1;
    a->weight = 1.0f;
    if (!f || !f->line_item)
        return false;
    const zitem* L = f->line_item;
    float half = itemlist_length(L) / 2.0f;
    zcoord_tag mid{};
    chain_point_at(L, half, &mid);
    if (f->profile_switch)
        anchor_middle_off_perforation(L, &mid, &half);
    zcoord_tag s = item_start_point_val(L);
    const zitem* last = L;
    while (last->link)
        last = last->link;
    // The direction runs from the start of the first item to the end of the last. It only sorts
    // strips to either side of the middle; the weight further down uses lengths along the line.
    const zcoord_tag e = item_end_point_val(last);
    zcoord_tag u{};
    float len = 0;
    point_unit_dir(&s, &e, &u, &len);
    auto first_vertex = [&](const zstrip& st) { return m->points[st.v[0]]; };
    auto valid = [&](const zstrip& st) { return st.v[0] >= 0 && st.v[0] < m->nflat; };
    int before = 0, after = 0;
    for (int32_t i = 0; i < m->nband; ++i) {
        const zstrip& st = m->band_strips[i];
        if (!valid(st) || st.fold != k || st.fold2 >= 0)
            continue;
        const zcoord_tag p = first_vertex(st);
        ((p.x - mid.x) * u.x + (p.y - mid.y) * u.y < 0 ? before : after)++;
    }
    // With own strips on both sides, corner strips shared with a second fold may serve as anchors
    // too. With own strips on one side only, or none at all, corner strips are refused, so a fold
    // that has nothing but corner strips gets no anchor.
    const bool one_side = before == 0 || after == 0;
    auto accepted = [&](const zstrip& st) {
        if (!valid(st))
            return false;
        return one_side ? (st.fold == k && st.fold2 < 0) : (st.fold == k || st.fold2 == k);
    };
    float best = 0;
    for (int32_t i = 0; i < m->nband; ++i) {
        const zstrip& st = m->band_strips[i];
        if (!accepted(st))
            continue;
        const zcoord_tag p = first_vertex(st);
        const float d = std::hypot(p.x - mid.x, p.y - mid.y);
        // Nearest in the flat wins, and on equal distances the earlier strip is kept.
        if (a->first < 0 || d < best) {
            a->first = i;
            best = d;
        }
    }
    if (a->first < 0)
        return false;
    const float delta = along_line(L, first_vertex(m->band_strips[a->first])) - half;
    // If the nearest strip misses the middle by more than the tolerance, a second strip is sought
    // on the other side, so that the anchor can be interpolated to the middle itself.
    if (std::fabs(delta) > anchor_middle_tol) {
        float nearest = 0;
        for (int32_t i = 0; i < m->nband; ++i) {
            const zstrip& st = m->band_strips[i];
            if (!accepted(st))
                continue;
            const float d = along_line(L, first_vertex(st)) - half;
            // A negative product means the two offsets have opposite signs, so the second strip is
            // never the first one and the divisor of the weight cannot be zero.
            if (d * delta < 0 && (a->second < 0 || std::fabs(d) < nearest)) {
                a->second = i;
                nearest = std::fabs(d);
            }
        }
        if (a->second >= 0) {
            const float d = along_line(L, first_vertex(m->band_strips[a->second])) - half;
            // The weight belongs to the first strip. With the first at -1 and the second at 3 from
            // the middle, it is 3 / (3 + 1) = 0.75, and 0.75 * -1 + 0.25 * 3 = 0, the middle.
            // Without a second strip it stays 1 and the first strip is used as it is.
            a->weight = d / (d - delta);
        }
    }
    return true;
}

int32_t mesh_fold_index(const zfacemesh* m, const zfold* fold)
{
    // Folds are matched by their middle point, not by pointer, and the last match wins. A result
    // of -1 is refused by the anchor functions.
    int32_t k = -1;
    for (int32_t i = 0; i < m->nfolds; ++i)
        if (m->folds[i] && point_same(&m->folds[i]->mid, &fold->mid))
            k = i;
    return k;
}

// Outline-box width of a face.
float face_width(const zface* face)
{
    zsize_tag box{};
    itemlist_extent(const_cast<zitem*>(face->outline), &box);
    // Only the x extent counts. The weld pass uses it to decide which of two faces the other is
    // moved to.
    return box.xmax - box.xmin;
}

void group_add(std::vector<zweldgroup>& groups, zcoord_tag point)
{
    zweldgroup g{};
    // The group starts zeroed, so the first pair_add hands realloc a null pointer, which makes it
    // a plain allocation.
    g.point = point;
    groups.push_back(g);
}

void pair_add(zweldgroup& g, zface* face, int32_t index)
{
    if (g.count == g.capacity) {
        // Capacity grows 4, 8, 16 and so on. If the allocation fails, the old array is still owned
        // by the group and the new pair is left out.
        const int32_t cap = g.capacity ? 2 * g.capacity : 4;
        zweldpair* p = static_cast<zweldpair*>(std::realloc(g.pairs, cap * sizeof(zweldpair)));
        if (!p)
            return;
        g.pairs = p;
        g.capacity = cap;
    }
    g.pairs[g.count++] = {face, index};
}

// The position of the fold's own band strip (no second fold) whose word-0
// vertex lies nearest to the flat point, within tol; false when none does.
bool band_point_near(const zfacemesh* m, int32_t k, const zface* face, zcoord_tag at, float tol, zcoord3* out3)
{
    if (k < 0 || !m || !m->band_strips || !usable(face))
        return false;
    int32_t c = -1;
    // Starting from the tolerance makes it an inclusive limit, and with <= the later of two
    // equally near strips is taken.
    float best = tol;
    for (int32_t i = 0; i < m->nband; ++i) {
        const zstrip& st = m->band_strips[i];
        if (st.fold != k || st.fold2 >= 0 || st.v[0] < 0 || st.v[0] >= m->nflat)
            continue;
        const float d = std::hypot(m->points[st.v[0]].x - at.x, m->points[st.v[0]].y - at.y);
        if (d <= best) {
            best = d;
            c = st.v[0];
        }
    }
    if (c < 0)
        return false;
    const zcoord3 P = get3(face->vertices->positions, c);
    matrix3x4_apply_point(&P, &face->frame, out3);
    return true;
}

}  // namespace

bool face_fold_anchor(zfolddesign* design, int32_t k, zface* face, zcoord3* out3, zcoord_tag* outflat)
{
    (void)design;
    zfacemesh* m = face ? face->mesh : nullptr;
    if (k < 0 || !m || k >= m->nfolds || !m->band_strips || !usable(face))
        return false;
    // One anchor per mesh fold, zeroed, so that two zeros mark an entry not yet computed.
    if (!m->fold_anchors) {
        m->fold_anchors = static_cast<zfoldanchor*>(std::calloc(m->nfolds, sizeof(zfoldanchor)));
        if (!m->fold_anchors)
            return false;
    }
    zfoldanchor& a = m->fold_anchors[k];
    // No computed entry can hold two zeros: the second strip is either -1 or a different strip
    // from the first, and a failed search stores -1 in both.
    if (a.first == 0 && a.second == 0) {
        if (!anchor_compute(m, k, &a))
            return false;
    }
    if (a.first < 0 || a.first >= m->nband)
        return false;
    const int32_t c = m->band_strips[a.first].v[0];
    // Only strip indices and the weight are kept. Positions are read afresh on each call, so the
    // anchor follows vertices that were rebuilt or moved since.
    zcoord3 P = get3(face->vertices->positions, c);
    zcoord_tag flat = m->points[c];
    if (a.second >= 0 && a.second < m->nband) {
        const int32_t c2 = m->band_strips[a.second].v[0];
        const zcoord3 P2 = get3(face->vertices->positions, c2);
        const float w = a.weight;
        // Blended in the face's own frame and carried into design space once. The flat point gets
        // the same blend, so the caller can check that two faces were measured at the same place.
        P = {(1 - w) * P2.x + w * P.x, (1 - w) * P2.y + w * P.y, (1 - w) * P2.z + w * P.z};
        flat = {(1 - w) * m->points[c2].x + w * flat.x, (1 - w) * m->points[c2].y + w * flat.y};
    }
    matrix3x4_apply_point(&P, &face->frame, out3);
    *outflat = flat;
    return true;
}

void strip_vertices_displace(bool thick, zface* face, const zcoord3* d1, const zcoord3* d2, const zstrip* strip,
                             bool by_profile, const zcreaseprofile* offsets)
{
    if (!usable(face))
        return;
    const zfacemesh* m = face->mesh;
    const int32_t V = m->nflat;
    // The back layer is written only if the caller asks for it and the arrays have room for it.
    thick = thick && has_back_layer(face);
    float* P = face->vertices->positions;
    // Both moves arrive in design space: d1 for the front layer, d2 for the back.
    const zcoord3 e1 = to_local(face->frame, *d1);
    const zcoord3 e2 = to_local(face->frame, *d2);
    auto ok = [&](int j) { return strip->v[j] >= 0 && strip->v[j] < V; };
    if (!by_profile || !offsets || !(offsets->w > 0.0f)) {
        for (int j = 0; j < 5; ++j) {
            if (!ok(j))
                continue;
            // The move fades across the strip: 1, 0.8, 0.6, 0.4 and 0.2 of it for words 0 to 4. A
            // move of 0.1 shifts word 0 by 0.1 and word 4 by 0.02. Words without a valid vertex
            // are skipped, but the factors of the others do not change.
            const float g = 1.0f - 0.2f * j;
            add3(P, strip->v[j], vscale(e1, g));
            if (thick)
                add3(P, V + strip->v[j], vscale(e2, g));
        }
        return;
    }
    const float* o = offsets->o;
    const float w = offsets->w;
    const float g[5] = {1 - o[0] / w, 1 - o[1] / w, 1 - o[1] / w, 1 - o[3] / w, 1 - o[4] / w};
    float D1 = 0, D2 = 0;
    if (ok(1) && ok(2)) {
        // Both gaps are measured before any vertex moves; measured inside the loop below, they
        // would already include the shift of word 1.
        D1 = vlen(vsub(get3(P, strip->v[2]), get3(P, strip->v[1])));
        if (thick)
            D2 = vlen(vsub(get3(P, V + strip->v[2]), get3(P, V + strip->v[1])));
    }
    for (int j = 0; j < 5; ++j) {
        if (!ok(j))
            continue;
        // Words 0 and 1 move on each layer present. From word 2 on, only the layer with the
        // shorter gap between words 1 and 2 moves, the back one on a tie. With gaps of 0.2 in
        // front and 0.5 behind, the front layer moves.
        const bool front = j < 2 || D2 > D1;
        const bool back = thick && (j < 2 || D2 <= D1);
        if (front)
            add3(P, strip->v[j], vscale(e1, g[j]));
        if (back)
            add3(P, V + strip->v[j], vscale(e2, g[j]));
    }
}

void fold_seam_close(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    zface* F1 = fold->face1;
    zface* F2 = fold->face2;
    if (!usable(F1) || !usable(F2) || F1->mesh->nband <= 0 || F2->mesh->nband <= 0)
        return;
    zfacemesh* M1 = F1->mesh;
    zfacemesh* M2 = F2->mesh;
    const int32_t k1 = mesh_fold_index(M1, fold);
    const int32_t k2 = mesh_fold_index(M2, fold);
    // How far apart in the flat the two anchors may lie and still count as the same place on the
    // fold; a fold with a nonzero edge_kind gets four times the room.
    const float tol = fold->edge_kind != 0 ? 0.4f : 0.1f;
    // The two anchors of the fold. A band that ends in a corner with another
    // fold at one end and free at the other has its own strips only at the
    // free end on one face, while the other face may anchor it in its middle:
    // then both faces are measured at the one face's anchor, where each has a
    // strip of the fold, so the band still closes.
    zcoord3 A1, A2;
    auto anchors = [&]() {
        zcoord_tag a1, a2;
        if (!face_fold_anchor(design, k1, F1, &A1, &a1) || !face_fold_anchor(design, k2, F2, &A2, &a2))
            return false;
        if (std::hypot(a1.x - a2.x, a1.y - a2.y) <= tol)
            return true;
        zcoord3 B;
        if (band_point_near(M2, k2, F2, a1, tol, &B)) {
            A2 = B;
            return true;
        }
        if (band_point_near(M1, k1, F1, a2, tol, &B)) {
            A1 = B;
            return true;
        }
        return false;
    };
    if (!anchors())
        return;
    // Only a fold without a mechanism slot shifts the second face. For the others the frames stay,
    // and just the bands of curved faces are drawn together below.
    if (mechanism_fold_slot_of(design, fold) == -1) {
        zcoord3 d = vsub(A1, A2);
        // A gap in z alone does not cause a rebuild when edge_kind is 2 or more. The shift further
        // down still applies the whole difference, z included.
        if (std::fabs(d.x) > seam_move_tol || std::fabs(d.y) > seam_move_tol ||
            (std::fabs(d.z) > seam_move_tol && fold->edge_kind < 2)) {
            // Rebuilding replaces the vertex positions the anchors were read from, so they must be
            // measured again before the difference is used.
            face_vertices_build(doc, design, F1, F1->vertices);
            face_vertices_build(doc, design, F2, F2->vertices);
            if (!anchors())
                return;
            d = vsub(A1, A2);
        }
        // Vertices are stored in the face's own frame, so changing the translation carries the
        // whole second face while the first stays put. It has to precede the strip pairing below,
        // which measures the gaps that remain.
        F2->frame.T = {F2->frame.T.x + d.x, F2->frame.T.y + d.y, F2->frame.T.z + d.z};
    }
    // Two flat faces are done once the frames agree; only curved ones can still gap along the
    // fold.
    if (!F1->curved && !F2->curved)
        return;
    const int16_t L = fold->line_item ? fold->line_item->type : 0;
    const bool by_profile = L == 4 || L == 9 || std::fabs(fold->preset) > preset_min;
    zcreaseprofile O{};
    if (by_profile)
        crease_profile_offsets(design, L, fold, &O);
    // Both faces need a back layer, since each back vertex is moved toward its partner on the
    // other face.
    const bool thick = has_back_layer(F1) && has_back_layer(F2);
    const int32_t V1 = M1->nflat, V2 = M2->nflat;
    const ztransform3d& R1 = F1->frame;
    const ztransform3d& R2 = F2->frame;
    for (int32_t i = 0; i < M1->nband; ++i) {
        const zstrip& s1 = M1->band_strips[i];
        // Only the fold's own strips are paired. Corner strips belong to two folds and are left to
        // the weld pass, and perforated strips of the first face are not drawn together.
        if (s1.fold != k1 || s1.fold2 >= 0 || s1.type == 103 || s1.v[0] < 0 || s1.v[0] >= V1)
            continue;
        const zcoord_tag q = M1->points[s1.v[0]];
        const zstrip* s2 = nullptr;
        float h = 0;
        for (int32_t j = 0; j < M2->nband; ++j) {
            const zstrip& c = M2->band_strips[j];
            if (c.fold != k2 || c.fold2 >= 0 || c.v[0] < 0 || c.v[0] >= V2)
                continue;
            // Flat points of different meshes share one set of coordinates, so partners are found
            // in the flat whatever the folded gap is.
            const float d = std::hypot(M2->points[c.v[0]].x - q.x, M2->points[c.v[0]].y - q.y);
            if (!s2 || d < h) {
                s2 = &c;
                h = d;
            }
        }
        if (!s2 || h >= (s1.mark ? strip_pair_tol_marked : strip_pair_tol))
            continue;
        const int32_t i1 = s1.v[0], i2 = s2->v[0];
        // All four positions are read before either strip moves, so each side's half is taken from
        // the same gap.
        const zcoord3 W1 = world_of(F1, i1), W2 = world_of(F2, i2);
        zcoord3 B1{}, B2{};
        if (thick) {
            B1 = world_of(F1, V1 + i1);
            B2 = world_of(F2, V2 + i2);
        }
        // Each side takes half the gap. With word-0 vertices at x = 0 and x = 0.1 the moves are
        // +0.05 and -0.05, and with the linear factors, where word 0 takes the full move, both end
        // at 0.05.
        const zcoord3 d1 = vscale(vsub(W2, W1), 0.5f), b1 = vscale(vsub(B2, B1), 0.5f);
        const zcoord3 d2 = vscale(vsub(W1, W2), 0.5f), b2 = vscale(vsub(B1, B2), 0.5f);
        strip_vertices_displace(thick, F1, &d1, &b1, &s1, by_profile, &O);
        strip_vertices_displace(thick, F2, &d2, &b2, s2, by_profile, &O);
        zcoord3 n1, n2;
        const zcoord3 l1 = get3(F1->vertices->normals, i1), l2 = get3(F2->vertices->normals, i2);
        matrix3x4_apply_vector(&l1, &R1, &n1);
        matrix3x4_apply_vector(&l2, &R2, &n2);
        // Both vertices get the averaged normal, so shading runs on across the seam. If the two
        // normals cancel, the sum is left unscaled to avoid dividing by almost zero.
        zcoord3 n = {n1.x + n2.x, n1.y + n2.y, n1.z + n2.z};
        const float len = vlen(n);
        if (len > 1e-7f)
            n = vscale(n, 1.0f / len);
        // The common normal is in design space, so each face stores it turned into its own axes.
        set3(F1->vertices->normals, i1, to_local(R1, n));
        set3(F2->vertices->normals, i2, to_local(R2, n));
        if (thick) {
            // The back layer faces the other way, so it takes the same normal reversed.
            const zcoord3 m = vscale(n, -1.0f);
            set3(F1->vertices->normals, V1 + i1, to_local(R1, m));
            set3(F2->vertices->normals, V2 + i2, to_local(R2, m));
        }
    }
}

int folddesign_weld_collect(zfolddesign* design)
{
    folddesign_special_free(design);
    if (!design->folds)
        return 0;
    std::vector<zweldgroup> groups;
    for (zface* f = design->faces; f; f = f->next) {
        const zfacemesh* m = f->mesh;
        if (!m || !m->band_strips || !m->folds)
            continue;
        for (int32_t i = 0; i < m->nband; ++i) {
            const zstrip& st = m->band_strips[i];
            // A strip with two folds marks a corner where two bands meet. A corner is left out if
            // either fold has hinge_state 1.
            if (st.fold2 < 0 || st.fold < 0 || st.fold >= m->nfolds || st.fold2 >= m->nfolds || st.v[0] < 0 ||
                st.v[0] >= m->nflat)
                continue;
            const zfold* a = m->folds[st.fold];
            const zfold* b = m->folds[st.fold2];
            if (!a || !b || a->hinge_state == 1 || b->hinge_state == 1)
                continue;
            const zcoord_tag p = m->points[st.v[0]];
            bool known = false;
            // Several faces meet at the same corner, so its point is entered once and the faces
            // are gathered in the next pass.
            for (const zweldgroup& g : groups)
                known = known || point_same(&g.point, &p);
            if (!known)
                group_add(groups, p);
        }
    }
    for (zweldgroup& g : groups)
        for (zface* f = design->faces; f; f = f->next) {
            const zfacemesh* m = f->mesh;
            if (!m || !m->band_strips)
                continue;
            for (int32_t i = 0; i < m->nband; ++i) {
                const int32_t v = m->band_strips[i].v[0];
                // Any strip starting at the point joins, those with a single fold included, so a
                // face whose band merely ends at the corner is welded with the rest. The stored
                // index is a strip index.
                if (v >= 0 && v < m->nflat && point_same(&m->points[v], &g.point))
                    pair_add(g, f, i);
            }
        }
    // Corner groups come first in the array. This count is what later tells them from the edge
    // groups, whose index is a flat vertex, so the order must be kept.
    const int32_t corners = static_cast<int32_t>(groups.size());
    for (zfold* f = design->fold_work; f; f = f->work_next) {
        if (!f->line_item || f->line_item->type != 101 || !f->face1 || !f->face2)
            continue;
        zface* A = f->face1;
        zface* B = f->face2;
        // A becomes the wider face. It is entered first in each edge group, and the first entry is
        // the one that stays fixed when the weld is applied.
        if (face_width(B) > face_width(A))
            std::swap(A, B);
        if (!A->mesh || !B->mesh || !A->mesh->points || !B->mesh->points)
            continue;
        // Copies are taken so that the two item types can be joined into one chain without
        // touching B's outline; the chain is freed after the scan.
        zitem* edges = itemlist_copy_type(102, B->outline);
        zitem* more = itemlist_copy_type(101, B->outline);
        if (edges)
            itemlist_concat(more, &edges);
        else
            edges = more;
        // A's flat vertices in a point tree: each of B's vertices on the
        // fold's edges finds its partner without a scan of A's mesh.
        zpointtree tree = point_boxtree_build(A->mesh->points, edges ? A->mesh->nflat : 0, A->mesh->nflat);
        for (int32_t i = 0; edges && i < B->mesh->nflat; ++i) {
            const zcoord_tag p = B->mesh->points[i];
            // Vertices of B away from the 102 and 101 edges are passed over, even if A has a
            // vertex at the same flat point.
            if (itemlist_min_dist(&p, edges) > geom_tol)
                continue;
            // The last of coincident vertices, as a scan in order would find.
            int32_t second = -1;
            const int32_t match = std::max(pointtree_find_two(&tree, p, &second), second);
            if (match < 0)
                continue;
            group_add(groups, p);
            // The order matters: A's vertex is the target and B's is the one moved. Each match
            // forms a group of two.
            pair_add(groups.back(), A, match);
            pair_add(groups.back(), B, i);
        }
        pointtree_free(&tree);
        itemlist_free(&edges);
    }
    if (!groups.empty()) {
        design->weld_groups = static_cast<zweldgroup*>(std::malloc(groups.size() * sizeof(zweldgroup)));
        if (!design->weld_groups) {
            for (zweldgroup& g : groups)
                std::free(g.pairs);
            return 0;
        }
        // Only the group records are copied. The pair arrays now belong to the design and must not
        // be freed here.
        std::copy(groups.begin(), groups.end(), design->weld_groups);
    }
    design->weld_edge_groups = static_cast<int16_t>(corners);
    design->weld_ngroups = static_cast<int16_t>(groups.size());
    design->weld_mode = 2;
    return 2;
}

int folddesign_weld_apply(zdoc_tag* doc, zfolddesign* design)
{
    if (!design->weld_groups || design->weld_ngroups <= 0 || !design->bend_meshes_on)
        return 0;
    // The farthest a vertex may be moved: 1.25 for caliper 0.5, and never less than 0.5, since
    // calipers under 0.2 count as 0.2.
    const float reach = 2.5f * std::max(design->caliper, 0.2f);
    const bool shown = folddesign_thickness_shown(doc, design);
    for (int gi = 0; gi < design->weld_ngroups; ++gi) {
        zweldgroup& g = design->weld_groups[gi];
        const bool corner = gi < design->weld_edge_groups;
        bool ok = g.count > 0;
        bool thick = shown;
        for (int p = 0; ok && p < g.count; ++p) {
            zface* f = g.pairs[p].face;
            // The thick mesh is built before the size and index tests, so these see the arrays
            // that will be moved. One failing pair makes the whole group be skipped.
            ok = f && face_mesh_build_thick(doc, design, f) && usable(f);
            if (ok && corner)
                ok = g.pairs[p].index >= 0 && g.pairs[p].index < f->mesh->nband;
            if (ok && !corner)
                ok = g.pairs[p].index >= 0 && g.pairs[p].index < f->mesh->nflat;
            // The back layer is welded only if every face of the group has one; otherwise the
            // whole group is welded on the front layer alone.
            thick = thick && ok && has_back_layer(f);
        }
        if (!ok || (!corner && g.count < 2))
            continue;
        auto vertex_of = [&](const zweldpair& pr) {
            return corner ? pr.face->mesh->band_strips[pr.index].v[0] : pr.index;
        };
        zcoord3 target{}, target2{};
        // The mean is complete before any vertex moves. For three faces at x = 0, 0.3 and 0.6 the
        // target is 0.3, and the moves are +0.3, 0 and -0.3.
        if (corner) {
            for (int p = 0; p < g.count; ++p) {
                const int32_t v = vertex_of(g.pairs[p]);
                const zcoord3 w = world_of(g.pairs[p].face, v);
                target = {target.x + w.x, target.y + w.y, target.z + w.z};
                if (thick) {
                    const zcoord3 b = world_of(g.pairs[p].face, g.pairs[p].face->mesh->nflat + v);
                    target2 = {target2.x + b.x, target2.y + b.y, target2.z + b.z};
                }
            }
            target = vscale(target, 1.0f / g.count);
            target2 = vscale(target2, 1.0f / g.count);
        } else {
            const zweldpair& pr = g.pairs[0];
            target = world_of(pr.face, pr.index);
            if (thick)
                target2 = world_of(pr.face, pr.face->mesh->nflat + pr.index);
        }
        // Edge groups start at 1 because entry 0 is the target itself.
        for (int p = corner ? 0 : 1; p < g.count; ++p) {
            zface* f = g.pairs[p].face;
            const int32_t v = vertex_of(g.pairs[p]);
            const int32_t V = f->mesh->nflat;
            // Read after the earlier pairs have moved, so when two strips of one face share a
            // vertex, the second finds it already at the target and does not move it twice.
            zcoord3 d = vsub(target, world_of(f, v));
            // A vertex out of reach stays where it is instead of being pulled partway. Front and
            // back are judged separately, so one layer may move without the other.
            if (vlen(d) > reach)
                d = {};
            zcoord3 d2{};
            if (thick) {
                d2 = vsub(target2, world_of(f, V + v));
                if (vlen(d2) > reach)
                    d2 = {};
            }
            if (corner) {
                // At a corner the move fades across the strip with the linear factors, so the band
                // bends toward the target. Along an edge just the one vertex is moved.
                strip_vertices_displace(thick, f, &d, &d2, &f->mesh->band_strips[g.pairs[p].index], false, nullptr);
            } else {
                add3(f->vertices->positions, v, to_local(f->frame, d));
                if (thick)
                    add3(f->vertices->positions, V + v, to_local(f->frame, d2));
            }
        }
    }
    // Counts all groups held, those skipped above included.
    return design->weld_ngroups;
}
