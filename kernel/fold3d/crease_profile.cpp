// Crease profiles of a folded design's board. The flat crease of the board
// tables (filled with the fold-model defaults) gives the usual band; thick
// solid board, edge folds, perforations and preset folds take their shapes
// from the cross-section builders here.

#include "kernel/fold3d/crease_profile.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float thick_solid_caliper = 6.5f;
constexpr float preset_min = 1e-5f;
constexpr int flat_profile = 4;    // the table's section of a flat crease

float caliper_scaled(const zfolddesign* d)
{
    return std::max(d->caliper, 0.2f);
}

bool has_preset(const zfold* fold)
{
    return fold && std::fabs(fold->preset) > preset_min;
}

// The flat crease section of the table the corrugation flag chooses.
const float (*table_flat(int32_t corrugated))[2]
{
    const zfoldsettings& t = corrugated ? fold_globals.corrugated : fold_globals.solid;
    return t.profile[flat_profile];
}

void offsets_from_section(const zcreasesection& s, zcreaseprofile* out)
{
    for (int i = 0; i < 5; ++i)
        out->o[i] = -s.p[i].x;
    out->w = -s.p[5].x;
}

}  // namespace

bool board_is_corrugated(const zfolddesign* design, int32_t* corrugated)
{
    *corrugated = 0;
    if (design->use_base_transform)
        return false;
    if (design->nmediums > 0) {
        *corrugated = 1;
        return false;
    }
    if (design->flute[0] != '\0' && design->flute[0] != ' ' && design->caliper > 0.1f) {
        *corrugated = 1;
        return false;
    }
    return design->caliper > thick_solid_caliper;
}

float board_fold_offset(const zfolddesign* design)
{
    int32_t corrugated = 0;
    if (board_is_corrugated(design, &corrugated)) {
        zcreasesection s{};
        board_edge_profile(design, &s);
        return -s.p[5].x;
    }
    return -0.1f * caliper_scaled(design) * table_flat(corrugated)[5][0];
}

void crease_profile_offsets(const zfolddesign* design, int16_t type, const zfold* fold,
                            zcreaseprofile* out)
{
    int32_t corrugated = 0;
    const bool thick = board_is_corrugated(design, &corrugated);
    const float a = caliper_scaled(design);
    const bool own_shape = type == 101 || type == 108 || type == 109 || type == 206;
    zcreasesection s{};
    if ((thick && !own_shape && !has_preset(fold)) || type == 4 || type == 9 || type == 103) {
        board_edge_profile(design, &s);
    } else if (has_preset(fold)) {
        crease_profile_preset(design, fold->preset, 0, &s);
        for (int i = 0; i < 5; ++i)
            out->o[i] = -s.p[11 - i].x;
        out->w = -s.p[6].x;
        return;
    } else if (type == 206 || type == 101) {
        crease_profile(design, nullptr, geom_pi, a, &s);
    } else if (type == 108 || type == 109) {
        tear_profile(design, fold, geom_pi, a, &s);
    } else {
        const float (*flat)[2] = table_flat(corrugated);
        for (int i = 0; i < 5; ++i)
            out->o[i] = -0.1f * a * flat[i][0];
        out->w = -0.1f * a * flat[5][0];
        return;
    }
    offsets_from_section(s, out);
}

void crease_profile_preset(const zfolddesign* design, float preset, int32_t corrugated,
                           zcreasesection* out)
{
    const float b = caliper_scaled(design);
    const float d = std::min(0.1f * b, 0.4f);
    const float mu = std::min(d, 0.06f);
    const float o = b / 2.0f;
    const double phi = std::fabs(static_cast<double>(preset));
    const float t = static_cast<float>(std::sin(phi) / std::cos(phi));
    const float m = t * b + mu;
    const float s = corrugated ? -o : d - o;
    // y of a point on the slanted face at x (an upright face when t is 0).
    auto slant = [&](float x) { return t > 0.0f ? std::min(o, s - x / t) : o; };
    zcoord_tag* p = out->p;
    p[0] = {0.0f, s};
    p[1] = {-mu, t > 0.0f ? std::min(o, s + mu / t) : o};
    p[2] = {3 * mu - m, slant(3 * mu - m)};
    p[3] = {2 * mu - m, slant(2 * mu - m)};
    p[4] = {mu - m, o};
    p[5] = {-m, o};
    const float lower[6] = {-m, mu - m, 2 * mu - m, -2 * mu, -mu, 0.0f};
    for (int i = 0; i < 6; ++i)
        p[6 + i] = {lower[i], -o};
    const zcoord_tag side = {static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi))};
    out->n[0] = out->n[5] = {0.0f, 1.0f};
    for (int i = 1; i <= 4; ++i)
        out->n[i] = side;
    for (int i = 6; i < 12; ++i)
        out->n[i] = {0.0f, -1.0f};
}

void line_split_by_profile(const zcreaseprofile* profile, int reverse, zitem** list)
{
    if (!*list || !(profile->w > 0.0f))
        return;
    chain_join_tangent(*list, geom_tol, false);
    const float len = itemlist_length(*list);
    const float e = len / profile->w;
    float station[5];
    if (reverse) {
        for (int k = 0; k < 5; ++k)
            station[k] = len - profile->o[4 - k] * e;
    } else {
        for (int k = 0; k < 4; ++k)
            station[k] = profile->o[k + 1] * e;
        station[4] = profile->w * e;
    }
    zitem* pieces = nullptr;
    zcoord_tag prev = item_start_point_val(*list);
    for (float d : station) {
        zcoord_tag p{};
        chain_point_at(*list, d, &p);
        zitem* piece = item_copy(*list);
        if (piece->kind == TLINE)
            seg_set_line(&item_as_line(piece)->seg, &prev, &p);
        piece->pointage = 2;
        itemlist_append(&pieces, piece);
        prev = p;
    }
    itemlist_free(list);
    *list = pieces;
}

void crease_profile_mirror(zcreasesection* section)
{
    zcreasesection old = *section;
    for (int k = 0; k < 12; ++k) {
        section->p[k] = {old.p[11 - k].x, -old.p[11 - k].y};
        section->n[k] = {old.n[11 - k].x, -old.n[11 - k].y};
    }
}

void crease_profile(const zfolddesign* /*design*/, const zfold* /*fold*/, float angle, float caliper,
                    zcreasesection* out)
{
    static constexpr float frac[6] = {0.0f, 0.14f, 0.28f, 0.52f, 0.76f, 1.0f};
    const bool negative = angle < 0.0f;
    const float b = std::fabs(angle);
    const float r1 = 0.5f * caliper;
    const float r2 = 0.75f * caliper;
    const float h = b / 2.0f;
    const float beta = geom_half_pi - h;
    zcoord_tag* p = out->p;
    zcoord_tag* n = out->n;
    n[5] = {0.0f, 1.0f};
    n[6] = {0.0f, -1.0f};
    p[5] = {-r2, r1};
    p[6] = {-r2, -r1};
    const float g = static_cast<float>(r2 * std::cos(beta) / std::sin(beta));
    auto unit_normal = [](zcoord_tag from, zcoord_tag to) {
        const double ux = to.x - from.x;
        const double uy = to.y - from.y;
        const double l = std::sqrt(ux * ux + uy * uy);
        if (l <= 0.0)
            return zcoord_tag{0.0f, 1.0f};
        return zcoord_tag{static_cast<float>(uy / l), static_cast<float>(-ux / l)};
    };
    if (b < 1.5707864f) {
        const float q = b / geom_half_pi;
        const float t = std::fabs(0.5f - q);
        const float len = (t * t - 0.25f) * 0.9f * caliper + (r2 - r1) * q + caliper;
        for (int i = 1; i <= 5; ++i) {
            const double phi = frac[i] * beta;
            p[6 + i] = {static_cast<float>(-r2 + len * std::sin(phi)),
                        static_cast<float>((len - r1) - len * std::cos(phi))};
            n[6 + i] = {static_cast<float>(std::sin(phi)), static_cast<float>(-std::cos(phi))};
        }
        const float d = static_cast<float>(std::hypot(p[5].x - p[11].x, p[5].y - p[11].y));
        const float e = d - 0.4f * caliper;
        const zcoord_tag x = {static_cast<float>(p[11].x - e * std::cos(h)),
                              static_cast<float>(p[11].y + e * std::sin(h))};
        p[0] = x;
        for (int k = 1; k <= 4; ++k) {
            const float f = 1.0f - frac[5 - k];
            p[k] = {x.x + (p[5].x - x.x) * f, x.y + (p[5].y - x.y) * f};
        }
        const zcoord_tag nu = unit_normal(x, p[5]);
        for (int k = 0; k <= 4; ++k)
            n[k] = nu;
    } else if (beta >= 1e-5f) {
        const float r = g + r1;
        for (int i = 1; i <= 5; ++i) {
            const double phi = frac[i] * beta;
            p[6 + i] = {static_cast<float>(-r2 + r * std::sin(phi)),
                        static_cast<float>(g - r * std::cos(phi))};
            n[6 + i] = {static_cast<float>(std::sin(phi)), static_cast<float>(-std::cos(phi))};
        }
        const float s = 0.6f - 0.4f * r1 / p[11].y;
        p[0] = {-s * p[11].x, -s * p[11].y};
        for (int i = 1; i <= 4; ++i) {
            const float w = 1.0f - frac[i];
            const float v = static_cast<float>((1.0 - std::cos(w * geom_pi)) / 2.0);
            p[i] = {(1.0f - w) * (-r2) + w * p[0].x, (1.0f - v) * r1 + v * p[0].y};
        }
        for (int k = 0; k <= 3; ++k)
            n[k + 1] = unit_normal(p[k], p[k + 2]);
    } else {
        for (int k = 0; k <= 5; ++k) {
            p[k] = {-r2 + frac[5 - k] * r2, r1};
            n[k] = {0.0f, 1.0f};
            p[6 + k] = {-r2 + frac[k] * r2, -r1};
            n[6 + k] = {0.0f, -1.0f};
        }
    }
    n[0] = {static_cast<float>(-std::cos(h)), static_cast<float>(std::sin(h))};
    n[11] = {static_cast<float>(std::cos(h)), static_cast<float>(-std::sin(h))};
    if (negative)
        crease_profile_mirror(out);
}

void tear_profile(const zfolddesign* design, const zfold* fold, float angle, float thickness,
                  zcreasesection* out)
{
    const bool negative = angle < 0.0f;
    const float h = geom_pi - std::fabs(angle);
    const float e = 0.5f * thickness;
    const float c = fold ? fold->radius_ratio : 0.0f;
    // A ratio of 1 would make the band endless; such a curl is drawn flat.
    const float ratio = c < 0.999f ? c : 0.999f;
    const float f = thickness * geom_half_pi / (1.0f - ratio);
    const float g = -f;
    const float liner = design && design->nliners > 0 ? design->liner1_caliper : 0.1f;
    const int16_t type = fold && fold->line_item ? fold->line_item->type : 108;
    const bool liner_on_bottom = (type == 109) != negative;
    const float top = liner_on_bottom ? e : e - liner;
    const float bottom = liner_on_bottom ? -(e - liner) : -e;
    zcoord_tag* p = out->p;
    zcoord_tag* n = out->n;
    p[5] = {g, e};
    n[5] = {0.0f, 1.0f};
    p[6] = {g, -e};
    n[6] = {0.0f, -1.0f};
    if (h < 1e-5f) {
        for (int i = 1; i <= 5; ++i) {
            p[5 - i] = {g + f * i / 5.0f, top};
            n[5 - i] = {0.0f, 1.0f};
            p[6 + i] = {g + f * i / 5.0f, bottom};
            n[6 + i] = {0.0f, -1.0f};
        }
    } else {
        const float q = h / geom_pi;
        const float r = q * ratio + 1.0f - q;
        float m = r * thickness / (1.0f - r);
        const float e2 = m + e;
        float o = m + thickness;
        if (liner_on_bottom)
            o -= liner;
        else
            m += liner;
        for (int i = 1; i <= 5; ++i) {
            const double t = i * h / 10.0;
            const float st = static_cast<float>(std::sin(t));
            const float ct = static_cast<float>(std::cos(t));
            p[5 - i] = {g + m * st, e2 - m * ct};
            n[5 - i] = {-st, ct};
            p[6 + i] = {g + o * st, e2 - o * ct};
            n[6 + i] = {st, -ct};
        }
    }
    if (negative)
        crease_profile_mirror(out);
}

void board_edge_profile(const zfolddesign* design, zcreasesection* out)
{
    const float k = caliper_scaled(design);
    const float h = 0.5f * k;
    float d = std::min(h, 0.5f);
    float e = 0.025f * k;
    if (e < 0.5f) {
        e = 0.5f;
        if (0.1f * k < 0.5f)
            e = 0.1f * k;
    }
    const float m = std::min(e, 0.05f);
    if (5 * m > d)
        d = 5 * m;
    zcoord_tag* p = out->p;
    p[0] = {0.0f, e - h};
    p[1] = {-m, m + e - h};
    p[2] = {-2 * m, h};
    p[3] = {-3 * m, h};
    p[4] = {-1.5f * m - 0.5f * d, h};
    p[5] = {-d, h};
    p[6] = {-d, -h};
    p[7] = {-1.5f * m - 0.5f * d, -h};
    p[8] = {-3 * m, -h};
    p[9] = {-2 * m, -h};
    p[10] = {-m, -h};
    p[11] = {0.0f, -h};
    out->n[0] = {0.0f, 1.0f};
    out->n[1] = {0.8f, 0.6f};
    for (int i = 2; i <= 5; ++i)
        out->n[i] = {0.0f, 1.0f};
    for (int i = 6; i < 12; ++i)
        out->n[i] = {0.0f, -1.0f};
}

float crease_band_width(const zfolddesign* design, int16_t type)
{
    int32_t corrugated = 0;
    if (board_is_corrugated(design, &corrugated))
        return 0.1f;
    float w = static_cast<float>(0.19 * design->caliper + 0.35);
    if (w > 0.8f)
        w = 0.8f;
    const float m = design->caliper * (corrugated ? 0.75f : 1.5f);
    if (type == 107)
        return w > 0.5f ? 0.5f : w;
    if (type == 2 || type == 8)
        return m > w ? m : w;
    return w;
}
