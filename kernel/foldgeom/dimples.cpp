// Dimple spots of a curved mechanism panel: where they go (the scatter, once
// per fold pass, seeded so that a rebuild places them again where they were)
// and the depth and normal they give a mapped point of the panel.

#include "kernel/foldgeom/dimples.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/dimple_jitter.h"
#include "kernel/geom/point.h"
#include "kernel/geom/item_measure.h"

namespace {

// One side of the panel: the flat points at the two ends of a fold's bend profile.
// Each side ends at the last entry of its own fold's profile: taking the second
// side's end at the first fold's entry count would read past a shorter profile.
struct dimple_side {
    zcoord_tag a;
    zcoord_tag b;
};

bool side_of_fold(const zfold* fold, dimple_side* side)
{
    const zfoldbend* bend = fold->bend;
    if (!bend || !bend->entries || bend->nentries < 1) return false;
    const zbendentry& first = bend->entries[0];
    const zbendentry& last = bend->entries[bend->nentries - 1];
    side->a = {first.point.x, first.point.y};
    side->b = {last.point.x, last.point.y};
    return true;
}

// Spot count from the panel's area: clamped while still a float, so that a
// spot size of 0 or a NaN never reaches the integer.
int32_t spot_count(float dimple_fraction, float w, float h, float s)
{
    const float n = std::floor((dimple_fraction + 1.0f) * 1.5f * w * h / (s * s));
    if (!(n >= 1.0f)) return 1;
    if (n >= static_cast<float>(dimple_spots_max)) return dimple_spots_max;
    return static_cast<int32_t>(n);
}

}  // namespace

int mechanism_fold_in_hinge_slots(const zmechanism* mechanism, const zfold* fold)
{
    if (!mechanism || !fold) return 0;
    if (mechanism->glue_area1 && mechanism->glue_fold1 == fold) return 1;
    for (const zmechanismarm& arm : mechanism->arms)
        if (arm.folds[1] == fold || arm.folds[2] == fold) return 1;
    return 0;
}

int dimples_scatter(zfolddesign* design, zface* face)
{
    if (!design || !face || !design->mechanisms) return 0;
    zmechanism* m = mechanism_find_active_kind1(design);
    const zcurvedface* cf = face->curved;
    if (!m || !cf || !cf->slots) return 0;

    // The panel's folds: the filled slots of its curved record, in slot order.
    zfold* f1 = nullptr;
    zfold* f2 = nullptr;
    for (int i = 0; i <= cf->nslots && !f2; i++) {
        if (!cf->slots[i]) continue;
        if (!f1) f1 = cf->slots[i];
        else f2 = cf->slots[i];
    }
    if (!f1 || !f2) return 0;
    if (glue_mechanism_role(design, 1, f1) <= 0 || glue_mechanism_role(design, 1, f2) <= 0) return 0;
    if (m->arms[1].folds[14] == f1 || m->arms[1].folds[14] == f2) return 0;
    if (m->dimple_face == face) return 1;

    if (face == m->face2 && m->glue_fold1 == f2) std::swap(f1, f2);
    dimple_side s1;
    dimple_side s2;
    if (!side_of_fold(f1, &s1) || !side_of_fold(f2, &s2)) return 0;
    zfold* side1_fold = f1;

    auto direction = [](const dimple_side& s, zcoord_tag* u, float* l) {
        const float dx = s.b.x - s.a.x;
        const float dy = s.b.y - s.a.y;
        *l = std::sqrt(dx * dx + dy * dy);
        if (*l > 0.0f) *u = {dx / *l, dy / *l};
        else *u = {0.0f, 0.0f};
    };
    zcoord_tag u1;
    zcoord_tag u2;
    float l1;
    float l2;
    direction(s1, &u1, &l1);
    direction(s2, &u2, &l2);
    // A fold of no length bounds no panel.
    if (!(l1 > geom_tol) || !(l2 > geom_tol)) return 0;

    // The panel's shape.
    int nhinge = 0;
    for (int i = 0; i <= cf->nslots; i++)
        if (cf->slots[i] && mechanism_fold_in_hinge_slots(m, cf->slots[i])) nhinge++;
    int32_t kind;
    if (nhinge > 0 || face == m->face2) {
        kind = face == m->face2 ? 2 : 1;
    } else {
        const float dot = std::fabs(u1.x * u2.x + u1.y * u2.y);
        if (dot > 0.99f) {
            kind = 3;
        } else {
            const bool touching = point_same(&s1.b, &s2.a) || point_same(&s1.b, &s2.b);
            const bool square = dot < 0.1f;
            if (!square && l1 > l2) {
                std::swap(s1, s2);
                std::swap(u1, u2);
                std::swap(l1, l2);
                side1_fold = f2;
            }
            if (square == touching) {
                std::swap(s1.a, s1.b);
                u1 = {-u1.x, -u1.y};
            }
            kind = square ? 4 : 5;
        }
    }

    dimple_random_seed(folddesign_face_index(design, face), 0);

    auto across = [&](const zcoord_tag& p) {
        return std::fabs(u1.x * (p.y - s1.a.y) - u1.y * (p.x - s1.a.x));
    };
    float w = across(s2.a);
    if (w < 0.1f) w = across(s2.b);
    const float h = l1;

    float s = m->spot_base;
    if (!(s > 0.0f)) s = mechanism_bend_radius(design, face);
    const float dimple_fraction = static_cast<float>(design->dimple_percent) / 100.0f;
    const int32_t n = spot_count(dimple_fraction, w, h, s);
    const float extent = std::min(w, h);
    float jitter = dimple_fraction * 0.35f * extent;
    float p = std::min(0.6f * extent, 1.3f * s);
    if (kind >= 4) {
        p *= 0.4f;
        jitter *= 0.5f;
    }
    if (!(p >= 0.0f)) p = 0.0f;

    zdimpleblock& block = m->dimples;
    const float r = p / 2.0f;
    const float min_gap2 = 0.36f * p * p;
    int32_t placed = 0;
    for (int32_t i = 0; i < n; i++) {
        bool accepted = false;
        float x = 0.0f;
        float y = 0.0f;
        for (int attempt = 0; attempt < 24 && !accepted; attempt++) {
            x = dimple_random(h - 2.0f * r) + r;
            y = dimple_random(w - 2.0f * r) + r;
            if (kind >= 4 && x + y > extent) continue;
            accepted = true;
            for (int32_t j = 0; j < placed && accepted; j++) {
                const float dx = block.spots[j].x - x;
                const float dy = block.spots[j].y - y;
                if (dx * dx + dy * dy < min_gap2) accepted = false;
            }
        }
        if (!accepted) break;
        block.spots[placed] = {x, y};
        block.offsets[placed] = dimple_random(jitter) - jitter / 2.0f;
        placed++;
    }

    block.count = placed;
    block.size = p;
    block.origin = s1.a;
    block.direction = u1;
    block.length = l1;
    block.width = w;
    block.kind = kind;
    block.base_y = s1.a.y;
    block.bound_fold = side1_fold;
    m->dimple_face = face;
    return 1;
}

float dimple_depth(const zfolddesign* design, const zmechanism* mechanism, const zcoord_tag* point)
{
    if (!design || !mechanism || !point) return 0.0f;
    const zdimpleblock& b = mechanism->dimples;
    const float s = b.size;
    if (!(s > 0.0f) || b.count <= 0 || design->dimple_percent == 0) return 0.0f;

    const float vx = point->x - b.origin.x;
    const float vy = point->y - b.origin.y;
    const float g = vx * b.direction.x + vy * b.direction.y;
    const float f = std::fabs(vx * b.direction.y - vy * b.direction.x);

    // Distance to the panel's edges; outside the panel there is no room at
    // all, whatever the spots give.
    float e;
    if (b.kind > 2) e = g < b.length / 2.0f ? g : b.length - g;
    else e = point->y - b.base_y;
    const float c = f < b.width / 2.0f ? f : b.width - f;
    e = std::min(e, c);
    if (b.kind > 3) e = std::min(e, std::max(0.0f, b.length - (f + g)));
    if (!(e > 0.0f)) return 0.0f;
    float cap = static_cast<float>(design->dimple_percent) * 8e-4f * e;
    if (b.kind == 2 && b.bound_fold) {
        const zitem* line = b.bound_fold->line_item;
        if (line && f < 1.95f * itemlist_length(line)) cap = std::min(cap, 0.001f * f);
    }
    if (!(cap > 0.0f)) return 0.0f;

    // Kernel of radius 2s on the spots: 1 - l^2/2 inside one s, (l - 2)^2 / 2
    // out to 2s. The weights of four spots at a time are worked out without
    // branching (which piece of the kernel a spot falls in is a coin toss to
    // the branch predictor), with a bit for each spot within reach; the sums
    // then take just those spots, in spot order.
    const int32_t count = std::min(b.count, static_cast<int32_t>(dimple_spots_max));
    alignas(16) float w[dimple_spots_max];
    uint32_t reach = 0;
    const __m128 inv_s2 = _mm_set1_ps(1.0f / (s * s));
    const __m128 pg = _mm_set1_ps(g), pf = _mm_set1_ps(f);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), four = _mm_set1_ps(4.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    static_assert(dimple_spots_max % 4 == 0, "spots are weighed four at a time");
    for (int32_t i = 0; i < dimple_spots_max; i += 4) {
        const __m128 lo = _mm_loadu_ps(&b.spots[i].x);      // x0 y0 x1 y1
        const __m128 hi = _mm_loadu_ps(&b.spots[i + 2].x);  // x2 y2 x3 y3
        const __m128 dx = _mm_sub_ps(pg, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128 dy = _mm_sub_ps(pf, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 l2 = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), inv_s2);
        const __m128 near = _mm_sub_ps(one, _mm_mul_ps(half, l2));
        const __m128 t = _mm_sub_ps(_mm_sqrt_ps(l2), two);
        const __m128 far = _mm_mul_ps(_mm_mul_ps(half, t), t);
        const __m128 in_one = _mm_cmple_ps(l2, one);
        _mm_store_ps(&w[i], _mm_or_ps(_mm_and_ps(in_one, near), _mm_andnot_ps(in_one, far)));
        reach |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(l2, four))) << i;
    }
    reach &= (count >= 32 ? ~0u : (1u << count) - 1u);
    float sum = 0.0f;
    float total = 0.0f;
    for (; reach; reach &= reach - 1) {
        const int i = __builtin_ctz(reach);
        sum += w[i];
        total += w[i] * b.offsets[i];
    }
    if (sum < 0.001f) return 0.0f;
    const float d = total / sum;
    if (std::fabs(d) <= cap) return d;
    return d < 0.0f ? -cap : cap;
}

void dimples_apply(zfolddesign* design, zface* face, const zcoord_tag* flat, zcoord3* point, zcoord3* normal)
{
    if (!design || !face || !flat || !point || !normal || !design->mechanisms) return;
    const zmechanism* m = mechanism_find_active_kind1(design);
    if (!m || m->dimple_face != face) return;

    const float d0 = dimple_depth(design, m, flat);
    // The dented surface one unit along flat x and along flat y.
    zcoord3 px;
    zcoord3 nx;
    zcoord3 py;
    zcoord3 ny;
    curved_face_point_smoothed(design, face, flat->x + 1.0f, flat->y, &px, &nx);
    curved_face_point_smoothed(design, face, flat->x, flat->y + 1.0f, &py, &ny);
    const zcoord_tag qx = {flat->x + 1.0f, flat->y};
    const zcoord_tag qy = {flat->x, flat->y + 1.0f};
    const float dx = dimple_depth(design, m, &qx);
    const float dy = dimple_depth(design, m, &qy);

    const zcoord3 p0 = {point->x + d0 * normal->x, point->y + d0 * normal->y, point->z + d0 * normal->z};
    const zcoord3 a = {px.x + dx * nx.x - p0.x, px.y + dx * nx.y - p0.y, px.z + dx * nx.z - p0.z};
    const zcoord3 b = {py.x + dy * ny.x - p0.x, py.y + dy * ny.y - p0.y, py.z + dy * ny.z - p0.z};
    zcoord3 n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    *point = p0;
    if (!(len > 1e-7f)) return;
    float k = 1.0f / len;
    if (n.x * normal->x + n.y * normal->y + n.z * normal->z < 0.0f) k = -k;
    *normal = {n.x * k, n.y * k, n.z * k};
}
