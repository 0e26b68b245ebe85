// 3D vertex arrays of a face from its flat mesh. Plain vertices sit at half
// the caliper on either side of the face; the vertices that crease bands,
// bend strips and cut walls claim take the bent cross-section of their fold
// instead, so that the board's two skins meet the crease where it bends.

#include "kernel/fold3d/face_vertices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_mapping.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"

namespace {

constexpr float preset_min = 1e-5f;
constexpr float side_layer = 0.2f;       // a one-sided layer sits this far from the mid-surface
constexpr float unit_min = 1e-7f;

// A null fold counts as having no preset, so callers can pass a slot of the fold table without a
// check of their own.
bool has_preset(const zfold* f)
{
    return f && std::fabs(f->preset) > preset_min;
}

// The sum is formed in double and narrowed once per coordinate, so small offsets lose little when
// added to large positions.
zcoord3 add_scaled(const zcoord3& p, const zcoord3& v, double s)
{
    return {static_cast<float>(p.x + s * v.x), static_cast<float>(p.y + s * v.y), static_cast<float>(p.z + s * v.z)};
}

// unit(a*u + b*w), left as it is when shorter than unit_min.
zcoord3 unit_mix(double a, const zcoord3& u, double b, const zcoord3& w)
{
    zcoord3 r{static_cast<float>(a * u.x + b * w.x), static_cast<float>(a * u.y + b * w.y),
              static_cast<float>(a * u.z + b * w.z)};
    const double l = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    // A sum near zero has no usable direction; dividing by its length would blow up rounding noise
    // or give NaN.
    if (l > unit_min)
        r = {static_cast<float>(r.x / l), static_cast<float>(r.y / l), static_cast<float>(r.z / l)};
    return r;
}

// The index counts vertices, not floats: vertex 7 fills a[21] to a[23].
void put3(float* a, int32_t i, const zcoord3& p)
{
    a[3 * i] = p.x;
    a[3 * i + 1] = p.y;
    a[3 * i + 2] = p.z;
}

// The strip claiming a vertex by its per-vertex number: band strips first,
// then bend strips, then line-and-wall strips. kind 0 band, 1 bend, 2 line.
zstrip* strip_of(zfacemesh* m, int32_t d, int* kind)
{
    // The number runs on through the three strip arrays. With 4 band, 3 bend and 2 line strips, 5
    // is bend strip 1, 8 is line strip 1 and 9 belongs to none. A negative number marks an
    // unclaimed vertex. kind is written as soon as the range is known, even if that array is null
    // and the result is null too.
    if (d < 0)
        return nullptr;
    if (d < m->nband) {
        *kind = 0;
        return m->band_strips ? &m->band_strips[d] : nullptr;
    }
    d -= m->nband;
    if (d < m->nbend) {
        *kind = 1;
        return m->bend_strips ? &m->bend_strips[d] : nullptr;
    }
    d -= m->nbend;
    if (d < m->nline) {
        *kind = 2;
        return m->line_strips ? &m->line_strips[d] : nullptr;
    }
    return nullptr;
}

// The end point of the face's type-107 inner items nearest the point, by
// |offset across the item| + 3 |distance along it|; false when there is none.
bool face_type107_end_nearest(const zface* face, zcoord_tag q, zcoord_tag* out)
{
    bool found = false;
    double best = 0;
    for (const zitem* it = face->inner_items; it; it = it->link) {
        if (it->type != 107 || it->kind != TLINE)
            continue;
        const zcoord_tag s = item_start_point_val(it);
        const zcoord_tag e = item_end_point_val(it);
        const double dx = double(e.x) - s.x, dy = double(e.y) - s.y;
        const double l = std::hypot(dx, dy);
        // An item of zero length has no direction, so the x axis stands in and the score stays
        // defined.
        const double ux = l > 0 ? dx / l : 1.0, uy = l > 0 ? dy / l : 0.0;
        for (const zcoord_tag& p : {s, e}) {
            const double ax = double(p.x) - q.x, ay = double(p.y) - q.y;
            // For an item from (0, 0) to (10, 0) and q = (1, 2), the start scores 2 + 3 * 1 = 5
            // and the end 2 + 3 * 9 = 29, so the start wins. Distance along the item costs three
            // times as much, which favours the end lying straight across from q. On a tie the end
            // met first stays.
            const double score = std::fabs(ax * uy - ay * ux) + 3.0 * std::fabs(ax * ux + ay * uy);
            if (!found || score < best) {
                found = true;
                best = score;
                *out = p;
            }
        }
    }
    return found;
}

// Offsets of one vertex of a line-and-wall strip. c is its slot in S.v; slots 3 to 5 mirror 2 to
// 0, so j runs 0, 1, 2, 2, 1, 0. Side A is the front skin and side B the back: each gets a flat
// point, a distance along the face normal and the sine by which its normal leans along the strip.
// False leaves the vertex to the plain placement.
bool line_strip_offsets(zfolddesign* design, zface* face, const zfacemesh* m, const zstrip& S, zcoord_tag q,
                        int c, zcoord_tag* pA, float* offA, float* sinA, zcoord_tag* pB, float* offB, float* sinB)
{
    const int16_t tau = S.type;
    const bool pair = tau == 105 || tau == 106;
    const int L = pair ? 1 : tau;
    const int j = c < 3 ? c : 5 - c;
    *pA = *pB = q;
    // The outermost slots 0 and 5 keep the plain position, which joins the strip to the
    // undisturbed face around it.
    if (c < 0 || j == 0 || tau == 206)
        return false;
    const float cal = design->caliper;
    if (tau == 107) {
        *offA = cal / 2;
        *offB = -cal / 2;
        *sinA = *sinB = 0.0f;
        // pB already holds q, so it stays there when the face has no such item.
        if (c == 2)
            face_type107_end_nearest(face, q, pB);
        return true;
    }
    // The strip's own value serves as its width, but a pair type measures the width between its
    // vertices 0 and 2 when both indexes are valid.
    float lambda = S.value;
    if (pair && S.v[0] >= 0 && S.v[2] >= 0 && S.v[0] < m->nflat && S.v[2] < m->nflat)
        lambda = std::hypot(m->points[S.v[0]].x - m->points[S.v[2]].x, m->points[S.v[0]].y - m->points[S.v[2]].y);
    // Written as a negated test so that NaN is refused along with zero and negative widths; the
    // width is a divisor below.
    if (!(lambda > 0.0f))
        return false;
    const bool beta = L == 2 || L == 8;
    float f1 = beta ? 0.2f * cal : std::min(0.16f * cal, 0.32f);
    // The depth is capped at 0.15 of the width, so sigma cannot pass 4 * 0.15 = 0.6 and remains a
    // valid sine. With caliper 1 and width 2, a type outside 2 and 8 gets depth 0.16 and sigma
    // 0.32.
    f1 = std::min(f1, 0.15f * lambda);
    float sigma = 4.0f * f1 / lambda;
    if (beta)
        sigma = std::max(sigma, 0.5f);
    const float U = cal / 2;
    float sb = 0.0f;
    if (pair) {
        *offB = -U;
        // Slot 1 or 4 of type 105 moves 0.4 of the width along the strip direction on both sides
        // and keeps an upright normal; the lean sits on slots 2 and 3 instead.
        if (tau == 105 && j == 1) {
            sb = 0.0f;
            *pA = *pB = {q.x + 0.4f * lambda * S.dir.x, q.y + 0.4f * lambda * S.dir.y};
        } else {
            sb = tau == 105 ? sigma : 0.0f;
        }
    } else if (j == 1) {
        *offB = (beta ? 0.75f * f1 : 0.25f * f1) - U;
        sb = sigma / 2;
    } else {
        *offB = f1 - U;
        sb = beta ? 0.0f : sigma;
    }
    // The far half of the strip leans the other way. This must come before the sines are set, as
    // both are taken from sb.
    if (c > 2)
        sb = -sb;
    *offA = -*offB;
    *sinA = *sinB = -sb;
    // These types are finished here, with both skins mirrored about the mid-surface. The others go
    // on to have one side recomputed from the other.
    if (pair || beta)
        return true;
    int32_t corrugated = 0;
    const bool thick_solid = board_is_corrugated(design, &corrugated);
    const bool thin = !corrugated && !thick_solid;
    const bool fl = design->has_flute >= 1;
    const float gamma = (tau == 4 || tau == 9) ? (thin ? 0.35f : 0.2f) : (thin ? 0.58f : 0.52f);
    // Side B is recomputed for type 9 when has_flute is at least 1, and for the other types when
    // it is not; otherwise side A is. The side left alone is the source of the new values, and the
    // recomputed normal leans the opposite way, scaled by gamma.
    if ((tau == 9) == fl) {
        *offB = -U - (U - *offA) / 2;
        *sinB = -gamma * *sinA;
    } else {
        *offA = U - (U + *offB) / 2;
        *sinA = -gamma * *sinB;
    }
    return true;
}

}  // namespace

// A caliper of 0.1 or less is treated as a single sheet even when the document asks for thickness.
// This decides whether a record holds one or two vertices per mesh point.
bool folddesign_thickness_shown(const zdoc_tag* doc, const zfolddesign* design)
{
    return doc && doc->fold && doc->fold->show_thickness && design->caliper > 0.1f;
}

// Caliper 3 gives m1 = 0.3 and a result of 0.06; caliper 0.5 gives 0.05 for both. The result never
// exceeds m1.
float side_wall_margins(float caliper, float* m1)
{
    *m1 = std::min(caliper / 10.0f, 0.4f);
    return std::min(*m1, 0.06f);
}

// Finds the strip that claims a vertex and reads its place on the fold's cross-section. On false
// the vertex is to be placed plainly and the outputs ignored, since some may already be written.
// position is the slot in the strip, or -1 for a bend strip. record->profiles must be filled
// beforehand, which face_bend_data_build does for the face's own record.
bool bend_vertex_offsets(zdoc_tag* doc, zfolddesign* design, zface* face, zfacevertices* record, zcoord_tag q,
                         int32_t vertex, zcoord_tag* pA, float* offA, float* sinA, zcoord_tag* pB, float* offB,
                         float* sinB, int32_t* position)
{
    (void)doc;
    zfacemesh* m = face->mesh;
    *position = -1;
    if (!m || !m->pervertex || vertex < 0 || vertex >= m->nflat)
        return false;
    int kind = 0;
    const zstrip* S = strip_of(m, m->pervertex[vertex], &kind);
    if (!S)
        return false;
    // Band and line strips list their vertices in six slots, and the slot tells the station. A
    // bend strip carries its station as a number in value, so no slot is looked up.
    int c = -1;
    if (kind != 1)
        for (int w = 0; w < 6; ++w)
            if (S->v[w] == vertex) {
                c = w;
                break;
            }
    if (kind == 2) {
        *position = c;
        return line_strip_offsets(design, face, m, *S, q, c, pA, offA, sinA, pB, offB, sinB);
    }
    const int k = S->fold;
    if (k < 0 || k >= m->nfolds || !m->folds || !m->folds[k])
        return false;
    const zfold* f = m->folds[k];
    // Where a strip lies between two folds, a preset on the second one takes precedence if the
    // first has none.
    if (design->has_edge_folds && !has_preset(f) && S->fold2 >= 0 && S->fold2 < m->nfolds && m->folds[S->fold2] &&
        has_preset(m->folds[S->fold2]))
        f = m->folds[S->fold2];
    if (!f->line_item)
        return false;
    const int16_t L = f->line_item->type;
    // own lives on the stack and X may point to it, so X must not outlive this call.
    zcreasesection own{};
    const zcreasesection* X = nullptr;
    if (L == 206 || L == 101) {
        crease_profile(design, f, f->bend_angle, design->caliper, &own);
        X = &own;
    } else if (L == 108 || L == 109) {
        tear_profile(design, f, f->bend_angle, design->caliper, &own);
        X = &own;
    } else if (f->profile_switch && S->type == 103) {
        crease_profile_alt(design, f, f->bend_angle, design->caliper, &own);
        X = &own;
    } else if (f->profile_switch && S->type == 3) {
        crease_profile(design, f, f->bend_angle, design->caliper, &own);
        X = &own;
    } else if (record->profiles && k < record->nprofiles) {
        X = &record->profiles[k];
    } else {
        return false;
    }
    zcreaseprofile offsets{};
    if (L == 4 || L == 9)
        offsets = m->board_offsets;
    else if (has_preset(f) || f->edge_kind == 5 || (f->edge_kind == 2 && L == 206) || L == 108 || L == 109)
        crease_profile_offsets(design, L, f, &offsets);
    else
        offsets = m->crease_offsets;
    // One offset for each of the stations 0 to 5; the sixth comes from w rather than from the o
    // array.
    const float O[6] = {offsets.o[0], offsets.o[1], offsets.o[2], offsets.o[3], offsets.o[4], offsets.w};
    const bool shaped = L == 4 || L == 9 || has_preset(f);
    zcoord_tag b = q;
    const zcoord_tag u = S->dir;
    if (kind == 1) {
        // Bend strip: between two stations of the section. A position past
        // the last station is held at it.
        const float n = std::clamp(S->value, 0.0f, 5.0f);
        // The station is split into two neighbours and weights: 2.3 gives stations 2 and 3 with
        // weights 0.7 and 0.3. Exactly 5 would need a station 6, so it becomes stations 4 and 5
        // with all the weight on 5.
        int c0 = static_cast<int>(n);
        float wc = c0 + 1 - n;
        if (c0 >= 5) {
            c0 = 4;
            wc = 0.0f;
        }
        int c1 = c0 + 1;
        // Shaped sections do not use stations 0 and 1 here: a station such as 1.4 is held at 2.
        if (shaped && c0 <= 1) {
            c0 = 2;
            c1 = 3;
            wc = 1.0f;
        }
        const float wc1 = 1.0f - wc;
        const float ob = O[c1] * wc1 + O[c0] * wc;
        const float x2 = X->p[c1].x * wc1 + X->p[c0].x * wc + ob;
        *pB = {b.x + x2 * u.x, b.y + x2 * u.y};
        *offB = -(X->p[c0].y * wc + X->p[c1].y * wc1);
        *sinB = X->n[c1].x * wc1 + X->n[c0].x * wc;
        // The section's twelve points run along side B as 0 to 5 and return along side A as 11 to
        // 6, so station c pairs with point 11 - c. Stations 2 and 3 therefore read points 9 and 8
        // here, with the same weights.
        const int p = 11 - c0;
        const float x1 = X->p[p - 1].x * wc1 + X->p[p].x * wc + ob;
        *pA = {b.x + x1 * u.x, b.y + x1 * u.y};
        *offA = -(X->p[p].y * wc + X->p[p - 1].y * wc1);
        *sinA = X->n[p - 1].x * wc1 + X->n[p].x * wc;
        return true;
    }
    *position = c;
    if (c < 0)
        return false;
    // value is a scale on the distance from the fold for a band strip, whereas it is a station for
    // a bend strip and a width for a line strip.
    const float e = S->value;
    int o = c;
    // The point is measured from the neighbour in slot 1 with that slot's offset, while the
    // section point itself is still that of station 2.
    if (shaped && c == 2 && S->v[1] >= 0 && S->v[1] < m->nflat) {
        b = m->points[S->v[1]];
        o = 1;
    }
    const float xb = (X->p[c].x + O[o]) * e;
    *pB = {b.x + xb * u.x, b.y + xb * u.y};
    *offB = -X->p[c].y;
    *sinB = X->n[c].x;
    const int p = 11 - c;
    const float xa = (X->p[p].x + O[o]) * e;
    *pA = {b.x + xa * u.x, b.y + xa * u.y};
    *offA = -X->p[p].y;
    *sinA = X->n[p].x;
    return true;
}

// Fills the record's positions and normals with V front vertices followed, when thickness is
// shown, by V back ones, so the back of vertex i is V + i. With 100 points that makes 200 vertices
// and 600 floats per array. Without a mesh or points the record is left as it was.
void face_vertices_build(zdoc_tag* doc, zfolddesign* design, zface* face, zfacevertices* record)
{
    zfacemesh* m = face ? face->mesh : nullptr;
    if (!m || !record || !m->points || m->nflat <= 0)
        return;
    const int32_t V = m->nflat;
    const bool thick = folddesign_thickness_shown(doc, design);
    const float R = thick ? design->caliper / 2 : 0.0f;
    const int32_t need = thick ? 2 * V : V;
    // A record serves one thickness setting and one vertex count.
    if (record->positions && (record->thickness != R || record->capacity < need)) {
        std::free(record->positions);
        std::free(record->normals);
        record->positions = record->normals = nullptr;
    }
    if (!record->positions || !record->normals) {
        std::free(record->positions);
        std::free(record->normals);
        record->positions = static_cast<float*>(std::calloc(3 * static_cast<size_t>(need), sizeof(float)));
        record->normals = static_cast<float*>(std::calloc(3 * static_cast<size_t>(need), sizeof(float)));
        // Capacity 0 marks a failed allocation. If just one array was obtained it stays in the
        // record, and the next call frees it before trying again.
        record->capacity = (record->positions && record->normals) ? need : 0;
        if (!record->capacity)
            return;
    }
    record->thickness = R;
    record->mesh = m;
    // A curved face is prepared for mapping (interior point, reference
    // normal, flip flag); a mechanism panel among them may carry dimples.
    if (face->curved) curved_face_prepare(design, face, nullptr);
    // The scatter hook runs once for the face, ahead of the loop, and its result decides whether
    // the apply hook is called for the plain vertices.
    const bool dimpled = face->curved && mechanism_hooks.dimples_scatter && mechanism_hooks.dimples_apply &&
                         mechanism_hooks.dimples_scatter(design, face) != 0;
    const bool simple_curved = face->curved && face->curved->simple;
    // Must come before the loop, which reads the strips' dir3 and the section profiles. It fills
    // face->vertices, so the profiles reach the loop through record when the two are the same
    // object.
    face_bend_data_build(design, face);
    const float t = std::max(design->caliper, 0.2f);
    float box[6];
    box3_set_empty(box);
    // Collects the displaced skin points, not the mid-surface, so the bounds include the thickness
    // and the bent sections.
    auto take = [&](const zcoord3& p) {
        const float c[3] = {p.x, p.y, p.z};
        for (int j = 0; j < 3; ++j) {
            box[j] = std::min(box[j], c[j]);
            box[j + 3] = std::max(box[j + 3], c[j]);
        }
    };
    float* P = record->positions;
    float* N = record->normals;
    for (int32_t i = 0; i < V; ++i) {
        const zcoord_tag q = m->points[i];
        const int32_t D = m->pervertex ? m->pervertex[i] : -1;
        zcoord_tag pA{}, pB{};
        float offA = 0, sinA = 0, offB = 0, sinB = 0;
        int32_t pos = -1;
        // Strip claims count just when both skins are built in full; a thin view or a one-sided
        // layer places claimed vertices like the rest.
        if (D >= 0 && thick && face->side_mode == 0 &&
            bend_vertex_offsets(doc, design, face, record, q, i, &pA, &offA, &sinA, &pB, &offB, &sinB, &pos)) {
            int kind = 0;
            // Cannot be null here: the call above succeeded on the same strip number.
            const zstrip* S = strip_of(m, D, &kind);
            const zcoord3 dS{S->dir3[0], S->dir3[1], S->dir3[2]};
            // The clamp keeps the root defined if a sine goes slightly beyond 1.
            const double cA = std::sqrt(std::max(0.0, 1.0 - double(sinA) * sinA));
            const double cB = std::sqrt(std::max(0.0, 1.0 - double(sinB) * sinB));
            zcoord3 posA, posB, NA, NB;
            // The partner vertex gives the direction across the strip, so it must differ from the
            // vertex itself: slot 0 looks to slot 1, the others to slot 0. If the two nearly
            // coincide the direction is unreliable and the ordinary mapping is used.
            const int32_t r = pos == 0 ? S->v[1] : S->v[0];
            const bool local = simple_curved && pos >= 0 && r >= 0 && r < V &&
                               std::hypot(m->points[r].x - q.x, m->points[r].y - q.y) > 0.1f * t;
            if (local) {
                // Across a simple curved face: the offsets along the strip
                // laid out in the tangent plane at the vertex.
                const zcoord_tag rho = m->points[r];
                zcoord3 Pq, Nq, Q, Nr;
                design_point_to_world(design, face, q.x, q.y, &Pq, &Nq);
                design_point_to_world(design, face, rho.x, rho.y, &Q, &Nr);
                zcoord3 uu, ww;
                vec3_unit_between(&Pq, &Q, &uu);
                vec3_cross_unit(&Nq, &uu, &ww);
                const double dl = std::hypot(rho.x - q.x, rho.y - q.y);
                const double dx = (rho.x - q.x) / dl, dy = (rho.y - q.y) / dl;
                auto lay = [&](zcoord_tag p, float off) {
                    // a and b are the flat offset along and across the direction to the partner.
                    // With that direction along x, a point 3 right and 1 up of q gives a = 3, b =
                    // 1, laid out as 3 uu + 1 ww from the vertex.
                    const double a = (p.x - q.x) * dx + (p.y - q.y) * dy;
                    const double b = (p.x - q.x) * -dy + (p.y - q.y) * dx;
                    return add_scaled(add_scaled(add_scaled(Pq, uu, a), ww, b), Nq, off);
                };
                posA = lay(pA, offA);
                posB = lay(pB, offB);
                NA = NB = Nq;
            } else {
                zcoord3 PA, PB;
                // Each side's shifted point is mapped by itself and so takes the surface normal
                // found there, not the one at the vertex.
                design_point_to_world(design, face, pA.x, pA.y, &PA, &NA);
                design_point_to_world(design, face, pB.x, pB.y, &PB, &NB);
                posA = add_scaled(PA, NA, offA);
                posB = add_scaled(PB, NB, offB);
            }
            put3(P, i, posA);
            put3(P, V + i, posB);
            put3(N, i, unit_mix(sinA, dS, cA, NA));
            // The negative cosine turns the back normal away from the board, while its lean along
            // the strip keeps its own sign.
            put3(N, V + i, unit_mix(sinB, dS, -cB, NB));
            take(posA);
            take(posB);
            continue;
        }
        zcoord3 Pq, Nq;
        design_point_to_world(design, face, q.x, q.y, &Pq, &Nq);
        if (dimpled) mechanism_hooks.dimples_apply(design, face, &q, &Pq, &Nq);
        // A one-sided face becomes a layer 0.2 thick against one skin. With caliper 1, R is 0.5:
        // mode 2 puts the front at -0.3 and the back at -0.5, mode 1 the front at 0.5 and the back
        // at 0.3.
        const float g = face->side_mode == 2 ? side_layer - R : R;
        const zcoord3 front = add_scaled(Pq, Nq, g);
        put3(P, i, front);
        put3(N, i, Nq);
        take(front);
        // Without thickness the arrays hold V vertices, so a back vertex would be written past
        // their end.
        if (thick) {
            const float g2 = face->side_mode == 1 ? side_layer - R : R;
            const zcoord3 back = add_scaled(Pq, Nq, -g2);
            put3(P, V + i, back);
            put3(N, V + i, {-Nq.x, -Nq.y, -Nq.z});
            take(back);
        }
    }
    double diag = 0;
    for (int j = 0; j < 3; ++j) {
        // The bounding sphere is centred on the box with half its diagonal as radius. Glue strips
        // are laid afterwards and do not enter it.
        record->centre[j] = 0.5f * (box[j] + box[j + 3]);
        diag += double(box[j + 3] - box[j]) * (box[j + 3] - box[j]);
    }
    record->radius = static_cast<float>(0.5 * std::sqrt(diag));
    for (zgluearea* g = design->glue_areas; g; g = g->next)
        if (g->face == face && g->kind == 2 && g->strip_triangles)
            glue_strip_vertices(design, face, g);
}

// Lays a glue strip on the face as a low arch. The points come in rows of four across the strip,
// and at least two rows are needed to give a direction. Existing arrays are reused without
// resizing, so nstrip_points must not grow while they are kept.
void glue_strip_vertices(zfolddesign* design, zface* face, zgluearea* area)
{
    const int32_t np = area->nstrip_points;
    if (np < 8 || !area->strip_points)
        return;
    if (!area->strip_positions)
        area->strip_positions = static_cast<zcoord3*>(std::calloc(np, sizeof(zcoord3)));
    if (!area->strip_normals)
        area->strip_normals = static_cast<zcoord3*>(std::calloc(np, sizeof(zcoord3)));
    if (!area->strip_positions || !area->strip_normals)
        return;
    const int32_t n = np / 4;
    std::vector<zcoord3> Pk(n), Nk(n);
    for (int32_t k = 0; k < n; ++k) {
        const zcoord_tag& q = area->strip_points[4 * k];
        design_point_to_world(design, face, q.x, q.y, &Pk[k], &Nk[k]);
    }
    for (int32_t k = 0; k < n; ++k) {
        zcoord3 d, s;
        // The first row has no predecessor and borrows the direction towards the second.
        if (k == 0)
            vec3_unit_between(&Pk[0], &Pk[1], &d);
        else
            vec3_unit_between(&Pk[k - 1], &Pk[k], &d);
        vec3_cross_unit(&d, &Nk[k], &s);
        const zcoord_tag& a = area->strip_points[4 * k];
        const zcoord_tag& b = area->strip_points[4 * k + 3];
        const float E = std::hypot(b.x - a.x, b.y - a.y);
        // Widths above 1.8 no longer raise the arch: width 3.6 gives F = 0.5, so H = 0.9, the same
        // as at width 1.8, while the normals' tilt G halves to 0.3.
        const float F = E > 1.8f ? 1.8f / E : 1.0f;
        const float G = 0.6f * F;
        const float H = 0.5f * E * F;
        for (int i = 0; i < 4; ++i) {
            const double I = i / 3.0 - 0.5;
            zcoord3 p = Pk[k], nn = Nk[k];
            if (i > 0) {
                const zcoord_tag& q = area->strip_points[4 * k + i];
                design_point_to_world(design, face, q.x, q.y, &p, &nn);
            }
            // Flipped before both uses below, so that the strip moves to the other skin and its
            // normals face outward from there.
            if (area->side == 1)
                nn = {-nn.x, -nn.y, -nn.z};
            area->strip_normals[4 * k + i] = unit_mix(I * G, s, 1.0, nn);
            area->strip_positions[4 * k + i] = add_scaled(p, nn, (0.25 - I * I) * H + design->caliper / 2);
        }
    }
}

// Finds for each of the mesh's folds its counterpart in the given design. out needs room for
// nfolds pointers and is untouched when null is returned. An entry ends up null if the mesh's slot
// is null or the design has no folds.
zfold** face_folds_in_design(const zfolddesign* design, zfacemesh* mesh, zfold** out)
{
    if (!mesh || mesh->nfolds <= 0 || !mesh->folds)
        return nullptr;
    const int n = mesh->nfolds;
    // The mesh was made for this very design, so its own pointers are valid and no search is
    // needed.
    if (mesh->design == design) {
        for (int i = 0; i < n; ++i)
            out[i] = mesh->folds[i];
        return out;
    }
    for (int i = 0; i < n; ++i) {
        zfold* g = mesh->folds[i];
        out[i] = nullptr;
        if (!g)
            continue;
        for (zfold* f = design->folds; f; f = f->next)
            if (point_same(&f->mid, &g->mid)) {
                out[i] = f;
                break;
            }
        if (out[i])
            continue;
        zcoord_tag m = g->mid;
        if (g->line_item) {
            // With no identical midpoint, the search point becomes the middle of the fold's line,
            // or the start of an item within 0.05 of it; the last such start wins.
            zcoord_tag half = m;
            chain_point_at(g->line_item, itemlist_length(g->line_item) / 2.0f, &half);
            m = half;
            // Starts are measured from the middle itself, not from a start
            // taken before.
            for (const zitem* it = g->line_item; it; it = it->link) {
                const zcoord_tag a = item_start_point_val(it);
                if (std::hypot(a.x - half.x, a.y - half.y) <= 0.05f)
                    m = a;
            }
        }
        // The new midpoint is stored in the mesh's fold, so later calls compare against it.
        g->mid = m;
        float best = 0.0f;
        for (zfold* f = design->folds; f; f = f->next) {
            // A fold without a line gets a huge distance and loses to one with a line. The first
            // fold is accepted whatever its distance, so the initial best is never compared.
            const float d = f->line_item ? itemlist_min_dist(&m, f->line_item) : 1e30f;
            if (!out[i] || d < best) {
                out[i] = f;
                best = d;
            }
        }
    }
    return out;
}

// Refreshes the angles and bent sections per fold and the world directions of the strips, and
// returns the fold count, or 0 without a mesh or vertex record. The directions are stored in the
// mesh itself, so they reflect the design of the latest call.
int face_bend_data_build(zfolddesign* design, zface* face)
{
    zfacemesh* mesh = face ? face->mesh : nullptr;
    zfacevertices* v = face ? face->vertices : nullptr;
    if (!mesh || !v)
        return 0;
    const int n = std::max<int>(mesh->nfolds, 0);
    // One spare entry keeps the array non-empty for a face without folds.
    std::vector<zfold*> folds(static_cast<size_t>(n) + 1, nullptr);
    face_folds_in_design(design, mesh, folds.data());
    if (!v->profiles) {
        v->profiles = static_cast<zcreasesection*>(std::calloc(n + 2, sizeof(zcreasesection)));
        v->nprofiles = static_cast<int16_t>(n);
    }
    if (!v->angles) {
        v->angles = static_cast<float*>(std::calloc(n + 2, sizeof(float)));
        v->nangles = static_cast<int16_t>(n);
    }
    // The arrays are allocated once and keep their first size; folds beyond it are skipped rather
    // than written past the end.
    const int nprof = std::min<int>(n, v->nprofiles);
    const int nang = std::min<int>(n, v->nangles);
    for (int i = 0; i < n; ++i) {
        const zfold* f = folds[i];
        if (!f)
            continue;
        if (i < nang)
            v->angles[i] = f->bend_angle;
        if (i < nprof && f->line_item)
            crease_profile_bent(design, f, face, f->bend_angle, f->line_item->type, &v->profiles[i]);
    }
    auto directions = [&](zstrip* strips, int32_t count, bool band, bool wall) {
        for (int32_t k = 0; k < count; ++k) {
            zstrip& st = strips[k];
            // A band strip's direction starts at slot 1, the others' at slot 0, and runs to the
            // foot point; for line strips it is then reversed.
            const int32_t va = band ? st.v[1] : st.v[0];
            if (va < 0 || va >= mesh->nflat)
                continue;
            const zcoord_tag a = mesh->points[va];
            zcoord3 pa, pb, na, nb;
            design_point_to_world(design, face, a.x, a.y, &pa, &na);
            design_point_to_world(design, face, st.foot.x, st.foot.y, &pb, &nb);
            double d[3] = {double(pb.x) - pa.x, double(pb.y) - pa.y, double(pb.z) - pa.z};
            if (wall)
                for (double& x : d)
                    x = -x;
            const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // When both points map to almost the same place the tiny difference is kept unscaled,
            // which avoids dividing by zero and barely tilts a normal.
            for (int j = 0; j < 3; ++j)
                st.dir3[j] = static_cast<float>(l >= 1e-6 ? d[j] / l : d[j]);
        }
    };
    directions(mesh->band_strips, mesh->nband, true, false);
    directions(mesh->bend_strips, mesh->nbend, false, false);
    directions(mesh->line_strips, mesh->nline, false, true);
    return n;
}
