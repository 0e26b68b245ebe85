// Crease profiles of a folded design's board. The flat crease of the board
// tables (filled with the fold-model defaults) gives the usual band; thick
// solid board, edge folds, perforations and preset folds take their shapes
// from the cross-section builders here.

#include "kernel/fold3d/crease_profile.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float thick_solid_caliper = 6.5f;
constexpr float preset_min = 1e-5f;
// Matches the indexing in table_section, where a deviation of 0 degrees gives (0 + 180) / 45 = 4.
constexpr int flat_profile = 4;    // the table's section of a flat crease

// The floor of 0.2 keeps a section from collapsing when the caliper is zero or negative, and keeps
// table_section from dividing by zero.
float caliper_scaled(const zfolddesign* d)
{
    return std::max(d->caliper, 0.2f);
}

// The magnitude is tested, so a negative preset counts as well; crease_profile_bent reads its sign
// to choose the side.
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

// Sections run from the crease at x = 0 towards negative x, with points 0 to 5 on the top line
// from tip to band edge. Negating x turns them into growing distances from the crease, the last
// being the band width.
void offsets_from_section(const zcreasesection& s, zcreaseprofile* out)
{
    for (int i = 0; i < 5; ++i)
        out->o[i] = -s.p[i].x;
    out->w = -s.p[5].x;
}

}  // namespace

// The return value and the flag answer different questions. True means solid board thicker than
// 6.5, which takes the board edge shapes; corrugated board returns false with the flag set to 1.
// False with the flag at 0 leaves ordinary solid board, or a design with use_base_transform set,
// which is tested first and so overrides the rest.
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

// Gives the distance from the crease to the outer edge of the band when flat. Thick board yields
// 0.5 whatever its caliper, because board_edge_profile caps the width at 0.5 and half the caliper
// is already above 3.25.
float board_fold_offset(const zfolddesign* design)
{
    int32_t corrugated = 0;
    if (board_is_corrugated(design, &corrugated)) {
        zcreasesection s{};
        board_edge_profile(design, &s);
        return -s.p[5].x;
    }
    // The tables are drawn for board ten units thick, hence the factor 0.1: at caliper 0.5 a table
    // x of -8 becomes an offset of 0.4.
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
    // The order of these tests decides between overlapping cases. Types 4, 9 and 103 take the
    // board edge even with a preset, and a preset in turn outranks the shapes of 101, 206, 108 and
    // 109.
    if ((thick && !own_shape && !has_preset(fold)) || type == 4 || type == 9 || type == 103) {
        board_edge_profile(design, &s);
    } else if (has_preset(fold)) {
        // The offsets are read from the bottom line, which runs from edge to tip and so is taken
        // backwards from point 11. At caliper 1 and a preset of 45 degrees they are 0, 0.06, 0.12,
        // 0.94 and 1.0, with width 1.06.
        crease_profile_preset(design, fold->preset, 0, &s);
        for (int i = 0; i < 5; ++i)
            out->o[i] = -s.p[11 - i].x;
        out->w = -s.p[6].x;
        return;
    } else if (type == 206 || type == 101) {
        // An angle of pi is the unfolded state, and without a fold no bulge is applied, so these
        // are the flat positions.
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

// Builds a board whose top is cut away at the preset angle, in radians, from the band edge down to
// the fold line. The corrugated flag changes just the depth of that cut; crease_profile_bent
// passes 1 when the fold lacks one of its two faces.
void crease_profile_preset(const zfolddesign* design, float preset, int32_t corrugated,
                           zcreasesection* out)
{
    const float b = caliper_scaled(design);
    // d is the material left under the cut at the fold line, a tenth of the caliper and at most
    // 0.4. mu is a small step that places extra points next to the corners, and it can't exceed d.
    const float d = std::min(0.1f * b, 0.4f);
    const float mu = std::min(d, 0.06f);
    const float o = b / 2.0f;
    const double phi = std::fabs(static_cast<double>(preset));
    const float t = static_cast<float>(std::sin(phi) / std::cos(phi));
    // The slanted face covers t * b horizontally over the full caliper, and mu adds a short level
    // stretch before the band edge. At caliper 1 and 45 degrees, m = 1.06.
    const float m = t * b + mu;
    // Height of the cut at x = 0: with the flag set it reaches the bottom face, otherwise it stops
    // d above it. Caliper 1 gives -0.5 or -0.4.
    const float s = corrugated ? -o : d - o;
    // y of a point on the slanted face at x. A preset beyond a right angle
    // has a negative tangent and slants the face the other way. With t = 0
    // (no slant at all) the quotient would be infinite and points 2 and 3
    // would drop to minus infinity: the face is taken upright instead, at o.
    auto slant = [&](float x) { return t != 0.0f ? std::min(o, s - x / t) : o; };
    zcoord_tag* p = out->p;
    p[0] = {0.0f, s};
    p[1] = {-mu, t != 0.0f ? std::min(o, s + mu / t) : o};
    p[2] = {3 * mu - m, slant(3 * mu - m)};
    p[3] = {2 * mu - m, slant(2 * mu - m)};
    p[4] = {mu - m, o};
    p[5] = {-m, o};
    const float lower[6] = {-m, mu - m, 2 * mu - m, -2 * mu, -mu, 0.0f};
    for (int i = 0; i < 6; ++i)
        p[6 + i] = {lower[i], -o};
    // Perpendicular to the slanted face, which rises along (-sin, cos) of the preset angle.
    const zcoord_tag side = {static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi))};
    out->n[0] = out->n[5] = {0.0f, 1.0f};
    for (int i = 1; i <= 4; ++i)
        out->n[i] = side;
    for (int i = 6; i < 12; ++i)
        out->n[i] = {0.0f, -1.0f};
}

// Replaces the list with five pieces whose ends follow the profile, stretched to the length of the
// line. Reverse measures from the far end. For offsets 0, 1, 2, 4, 6, width 8 and a line of 16,
// the scale is 2: forward the pieces end at 2, 4, 8, 12, 16, and in reverse at 4, 8, 12, 14, 16.
void line_split_by_profile(const zcreaseprofile* profile, int reverse, zitem** list)
{
    // Written as a negated comparison so that a NaN width is turned away too, before the division
    // by it; the list is then left as it was.
    if (!*list || !(profile->w > 0.0f))
        return;
    chain_join_tangent(*list, geom_tol, false);
    const float len = itemlist_length(*list);
    const float e = len / profile->w;
    float station[5];
    if (reverse) {
        // The last station is the line's end just when o[0] is 0, as it is for a section whose tip
        // lies at x = 0.
        for (int k = 0; k < 5; ++k)
            station[k] = len - profile->o[4 - k] * e;
    } else {
        for (int k = 0; k < 4; ++k)
            station[k] = profile->o[k + 1] * e;
        station[4] = profile->w * e;
    }
    zitem* pieces = nullptr;
    zcoord_tag prev = item_start_point_val(*list);
    // Pieces are copied from the first item and so carry its attributes. Each starts where the
    // previous one ended, and the old chain must stay alive until the loop is done because the
    // points are measured along it.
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
    // The old items are gone after this, so pointers into the former list must not be kept by the
    // caller.
    itemlist_free(list);
    *list = pieces;
}

// Turns the section upside down. The index order is reversed along with the sign of y, so 0 to 5
// remain the top line from tip to edge and 6 to 11 the bottom line from edge to tip. Mirroring
// twice restores the section.
void crease_profile_mirror(zcreasesection* section)
{
    // A copy is needed because entry k is read from 11 - k, which the loop would already have
    // overwritten in its second half.
    zcreasesection old = *section;
    for (int k = 0; k < 12; ++k) {
        section->p[k] = {old.p[11 - k].x, -old.p[11 - k].y};
        section->n[k] = {old.n[11 - k].x, -old.n[11 - k].y};
    }
}

// Moves the crease tip along the bisector of the fold and fades the move out towards the band
// edge. Top and bottom points of the same index distance get the same shift, which keeps the
// vector between them. Normals are left alone, so crease_profile_alt computes its own after this
// call.
void crease_profile_bulge(const zfolddesign* design, int32_t sel, const zcreasebulge* arg, int16_t type,
                          float caliper, float angle, zcreasesection* out)
{
    if (!design || !(caliper > 0.0f))
        return;
    // rho is the deviation from flat in degrees. The weight k is 0 for flat board, 1 at 90 degrees
    // and 0 again when folded shut.
    const double rho = ((angle < 0.0f ? -geom_pi : geom_pi) - double(angle)) / 0.01745329;
    const double k = 1.0 - std::fabs(std::fabs(rho) - 90.0) / 90.0;
    const double h = arg ? 0.5 * arg->spread : 0.0;
    const double side = arg ? std::sqrt(0.5) * (caliper / 2.0) * arg->side : 0.0;
    // Half the caliper, less the spread and the liner, projected by the square root of 2. With
    // caliper 1, liner 0.1, no arg and a right angle, s = 0.283 and the tip moves by (0.2, 0.2).
    const double s = ((0.5 - h) * caliper - design->liner_caliper) / (std::sqrt(2.0) * caliper) * (k * caliper);
    const double c = std::cos(angle / 2.0), sn = std::sin(angle / 2.0);
    double dx = s * c, dy = s * sn;
    // A sideways shift needs a nonzero side, which exists only with an arg; that makes the read of
    // arg->sel below valid for a null arg.
    if (std::fabs(side) > 1e-4) {
        const bool plus = ((design->has_flute < 1) != (type == 8 || type == 9)) != (sel == arg->sel);
        const double l = plus ? side : -side;
        dx -= l * sn;
        dy += l * c;
    }
    if (!(std::hypot(dx, dy) > 1e-4))
        return;
    for (int i = 0; i <= 5; ++i) {
        // Full shift at the tips 0 and 11, none at the band edges 5 and 6, so the join to the flat
        // board stays put.
        const double g = 1.0 - i / 5.0;
        const zcoord_tag m = {static_cast<float>(dx * g), static_cast<float>(dy * g)};
        out->p[i] = {out->p[i].x + m.x, out->p[i].y + m.y};
        out->p[11 - i] = {out->p[11 - i].x + m.x, out->p[11 - i].y + m.y};
    }
}

// Adjusts points 4 and 7, the neighbours of the band edges, so that the profile leaves the edge at
// right angles to the edge normal. The normals of points 5 and 6 must have unit length for the
// projection to hold.
void crease_profile_edge_tidy(float x, zcreasesection* out)
{
    for (const auto& [a, b] : {std::pair<int, int>{4, 5}, std::pair<int, int>{7, 6}}) {
        const zcoord_tag B = out->p[b];
        const zcoord_tag N = out->n[b];
        zcoord_tag& A = out->p[a];
        const double t = (double(B.x) - A.x) * N.x + (double(B.y) - A.y) * N.y;
        const double ax = A.x + t * N.x, ay = A.y + t * N.y;
        const double ux = ax - B.x, uy = ay - B.y;
        const double d = std::hypot(ux, uy);
        // Under 0.005 the direction is too short to rely on, so the point is merged with the edge.
        // Longer distances are raised to 0.01 or capped at 0.02 * x: with x = 1, 0.007 becomes
        // 0.01 and 0.3 becomes 0.02.
        if (d < 0.005) {
            A = B;
            continue;
        }
        const double len = d < 0.01 ? 0.01 : std::min(d, 0.02 * double(x));
        A = {static_cast<float>(B.x + ux / d * len), static_cast<float>(B.y + uy / d * len)};
    }
}

namespace {

// Rule type of a fold's line, 0 without a fold.
int16_t fold_line_type(const zfold* fold)
{
    return fold && fold->line_item ? fold->line_item->type : 0;
}

// Point spacing from the band edge at 0 to the crease tip at 1; the top line, which starts at the
// tip, reads it backwards.
constexpr float profile_fractions[6] = {0.0f, 0.14f, 0.28f, 0.52f, 0.76f, 1.0f};

}  // namespace

// Shapes a soft crease by pulling both lines away from their flat heights with smooth weights. The
// work is done on the absolute angle and mirrored at the end for a negative one. beta is half the
// deviation: 0 when flat, a right angle when folded shut.
void crease_profile_alt(const zfolddesign* design, const zfold* fold, float angle, float caliper,
                        zcreasesection* out)
{
    const float* F = profile_fractions;
    const bool negative = angle < 0.0f;
    const double b = std::fabs(angle);
    const double r1 = 0.5 * caliper, r2 = 0.75 * caliper;
    const double h = b / 2.0;
    const double beta = geom_half_pi - h;
    double k1 = std::cos(h);
    // Past 1.2 the factor falls in a straight line to 0 at full closure; it equals sin(1.2) at the
    // changeover, so the shape does not jump.
    if (beta > 1.2)
        k1 = std::sin(1.2) * (1.0 - (beta - 1.2) / (geom_half_pi - 1.2));
    const double e = 0.62 * r1 * k1;
    const double o = 0.8 * e + 0.18 * r1;
    double k2 = std::cos(h);
    // Three ranges that join without a jump: both changeovers give sin(0.4). In the middle range a
    // cosine lowers the factor to a fifth of that at beta = 45 degrees.
    if (beta > geom_half_pi - 0.4) {
        k2 = std::sin(geom_half_pi - beta);
    } else if (beta > 0.4) {
        k2 = std::sin(0.4);
        const double psi = (0.785398 - beta) * geom_pi / (0.785398 - 0.4);
        if (std::fabs(psi) < geom_pi)
            k2 = (0.6 - 0.4 * std::cos(psi)) * std::sin(0.4);
    }
    const double t = 0.5 * r1 * k2 - 0.18 * r1;
    // Flat board uses the fourth power of f, which keeps the dent close to the tip; from beta =
    // 0.5 on it is the plain square. At caliper 1 the flat tip is dented by 0.09 from both sides.
    const double r = std::max(1.0 - 2.0 * beta, 0.0);
    auto weight = [r](double f) { return f * f * (1.0 - r + r * f * f); };
    zcoord_tag* p = out->p;
    zcoord_tag* n = out->n;
    for (int i = 0; i <= 5; ++i)
        p[6 + i] = {static_cast<float>(-r2 + F[i] * r2), static_cast<float>(-r1 - weight(F[i]) * t)};
    for (int k = 0; k <= 5; ++k) {
        const double f = F[5 - k];
        p[k] = {static_cast<float>(-r2 * (1.0 - f) - e * f), static_cast<float>(r1 - weight(f) * o)};
    }
    crease_profile_bulge(design, crease_bulge_alt, nullptr, fold_line_type(fold), caliper, static_cast<float>(b),
                         out);
    // Normals of each line by central differences.
    for (int first : {0, 6}) {
        for (int i = first; i < first + 6; ++i) {
            const zcoord_tag a = p[i > first ? i - 1 : i];
            const zcoord_tag c = p[i < first + 5 ? i + 1 : i];
            const double ux = double(c.x) - a.x, uy = double(c.y) - a.y;
            const double l = std::hypot(ux, uy);
            n[i] = l > 0.0 ? zcoord_tag{static_cast<float>(uy / l), static_cast<float>(-ux / l)}
                           : zcoord_tag{0.0f, first == 0 ? 1.0f : -1.0f};
        }
    }
    // Close to flat the tip normals are leaned 1.3 times further; y is recomputed to keep unit
    // length, and the clamp keeps the square root real. An x of 0.5 becomes 0.65 with y at 0.76.
    if (beta < 0.3) {
        n[0].x = std::clamp(1.3f * n[0].x, -1.0f, 1.0f);
        n[0].y = std::sqrt(1.0f - n[0].x * n[0].x);
        n[11].x = std::clamp(1.3f * n[11].x, -1.0f, 1.0f);
        n[11].y = -std::sqrt(1.0f - n[11].x * n[11].x);
    }
    // The band edge has to meet the flat board exactly, whereas the one-sided differences above
    // could leave its normals tilted.
    p[5] = {static_cast<float>(-r2), static_cast<float>(r1)};
    p[6] = {static_cast<float>(-r2), static_cast<float>(-r1)};
    n[5] = {0.0f, 1.0f};
    n[6] = {0.0f, -1.0f};
    if (negative)
        crease_profile_mirror(out);
}

// Builds the section in one of three ways: an arc below a straight top line for angles under a
// right angle, an arc below an eased top line up to nearly flat, and plain parallel lines when
// flat. Negative angles are built as positive and mirrored last.
void crease_profile(const zfolddesign* design, const zfold* fold, float angle, float caliper,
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
    // Height of the arc centre above x = -r2. It has no finite value for flat board, where beta is
    // 0, but only the middle branch reads it.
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
        // Radius of the outer arc. It is 1 caliper when shut, 0.9 at 45 degrees and 1.25 at a
        // right angle, the last agreeing with the radius of the next branch.
        const float len = (t * t - 0.25f) * 0.9f * caliper + (r2 - r1) * q + caliper;
        for (int i = 1; i <= 5; ++i) {
            const double phi = frac[i] * beta;
            p[6 + i] = {static_cast<float>(-r2 + len * std::sin(phi)),
                        static_cast<float>((len - r1) - len * std::cos(phi))};
            n[6 + i] = {static_cast<float>(std::sin(phi)), static_cast<float>(-std::cos(phi))};
        }
        const float d = static_cast<float>(std::hypot(p[5].x - p[11].x, p[5].y - p[11].y));
        // The inner corner is found by stepping back from the outer tip along the bisector, by 0.4
        // caliper less than the distance to the band edge; the top line is then straight.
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
        // The arc is tangent to the bottom face at the band edge. At caliper 1 and a right angle,
        // g = 0.75 and r = 1.25, which puts point 11 at (0.134, -0.134).
        const float r = g + r1;
        for (int i = 1; i <= 5; ++i) {
            const double phi = frac[i] * beta;
            p[6 + i] = {static_cast<float>(-r2 + r * std::sin(phi)),
                        static_cast<float>(g - r * std::cos(phi))};
            n[6 + i] = {static_cast<float>(std::sin(phi)), static_cast<float>(-std::cos(phi))};
        }
        // The inner tip lies opposite the outer one across the origin. p[11].y is negative here,
        // so s grows as the outer tip nears the origin: in the same example s = 2.09 and point 0
        // is (-0.28, 0.28).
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
    // Set after the branches so that both tip normals follow the bisector whichever branch ran;
    // for flat board they are (0, 1) and (0, -1).
    n[0] = {static_cast<float>(-std::cos(h)), static_cast<float>(std::sin(h))};
    n[11] = {static_cast<float>(std::cos(h)), static_cast<float>(-std::sin(h))};
    if (fold && fold->edge_kind != 5)
        crease_profile_bulge(design, crease_bulge_plain, nullptr, fold_line_type(fold), caliper, b, out);
    if (negative)
        crease_profile_mirror(out);
}

// Bends the band as two concentric arcs, with one skin set back by the liner caliper. Without a
// fold the line counts as type 108 and the ratio as 0.
void tear_profile(const zfolddesign* design, const zfold* fold, float angle, float thickness,
                  zcreasesection* out)
{
    const bool negative = angle < 0.0f;
    const float h = geom_pi - std::fabs(angle);
    const float e = 0.5f * thickness;
    // A ratio of 1 or more (or none at all) would make the band endless or
    // turn it inside out: it counts as 0, the ratio of a tear line without
    // a fold.
    const float c = fold ? fold->radius_ratio : 0.0f;
    const float ratio = c < 1.0f ? c : 0.0f;
    // The band width equals the length of the outer arc over half the deviation, at whatever
    // angle: thickness 1 and ratio 0 give 1.571.
    const float f = thickness * geom_half_pi / (1.0f - ratio);
    const float g = -f;
    const float liner = design && design->nliners > 0 ? design->liner1_caliper : 0.1f;
    const int16_t type = fold && fold->line_item ? fold->line_item->type : 108;
    // The sign of the angle enters because the final mirroring swaps the sides; this way the
    // set-back skin stays on the same side of the board for both fold directions.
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
        // r is the inner radius divided by the outer one, going from 1 when flat to the given
        // ratio when shut. At a right angle with thickness 1 and ratio 0, r = 0.5, the inner
        // radius is 1 and the outer 2.
        const float r = q * ratio + 1.0f - q;
        float m = r * thickness / (1.0f - r);
        // The arc centre must be taken before the liner changes either radius, or both skins would
        // shift.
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

// A full-height board cut down from the top at the fold line, leaving a strip of height e at the
// bottom. At caliper 1 the strip is 0.1 and the band 0.5 wide.
void board_edge_profile(const zfolddesign* design, zcreasesection* out)
{
    const float k = caliper_scaled(design);
    const float h = 0.5f * k;
    float d = std::min(h, 0.5f);
    // e is 0.025 of the caliper but at least 0.5, a minimum itself limited to a tenth of the
    // caliper: 1 gives 0.1, 10 gives 0.5 and 40 gives 1.0.
    float e = 0.025f * k;
    if (e < 0.5f) {
        e = 0.5f;
        if (0.1f * k < 0.5f)
            e = 0.1f * k;
    }
    const float m = std::min(e, 0.05f);
    // With d no less than 5 * m, point 4, midway between points 3 and 5, keeps the x order of the
    // line.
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

// The width grows with the caliper up to 0.8. At caliper 0.5 it is 0.445; types 2 and 8 raise that
// to 0.75 on solid board, while on corrugated board their minimum of 0.375 has no effect.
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

float caliper_gap(float caliper)
{
    const float g = caliper * 0.03f;
    if (g < 0.08f)
        return 0.08f;
    if (g > 0.36f)
        return 0.36f;
    return g;
}

namespace {

constexpr double rad_to_deg = 57.29577951308232;
constexpr float tip_limit = 1e-4f;

struct zvec2 {
    double x, y;
};

zvec2 vsub(const zcoord_tag& a, const zcoord_tag& b)
{
    return {double(a.x) - b.x, double(a.y) - b.y};
}

double vlen(zvec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The point at arc length (1 - w) * a from s along the circle through s, m
// and e, a being the arc length from s to m; the straight line from s to m
// when the three points are collinear.
zcoord_tag arc_point_from(const zcoord_tag& s, const zcoord_tag& m, const zcoord_tag& e, double w)
{
    const double ax = s.x, ay = s.y, bx = m.x, by = m.y, cx = e.x, cy = e.y;
    // d is positive for a left turn and close to zero for collinear points, whose circle has no
    // usable centre.
    const double d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (std::fabs(d) < 1e-12)
        return {static_cast<float>(ax + (1.0 - w) * (bx - ax)), static_cast<float>(ay + (1.0 - w) * (by - ay))};
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
    const double uy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
    const double r = std::hypot(ax - ux, ay - uy);
    // Counter-clockwise when s, m, e turn left.
    const double sense = d > 0 ? 1.0 : -1.0;
    const double a0 = std::atan2(ay - uy, ax - ux);
    double sweep = sense * (std::atan2(by - uy, bx - ux) - a0);
    // Brings the sweep to a positive angle in the turning direction, so the arc runs from s to m
    // without passing e.
    while (sweep < 0)
        sweep += 2.0 * geom_pi;
    const double phi = a0 + sense * (1.0 - w) * sweep;
    return {static_cast<float>(ux + r * std::cos(phi)), static_cast<float>(uy + r * std::sin(phi))};
}

// The table sections interpolated at the deviation e (radians) in board ten
// units thick, the crease tip moved for the inner-liner depth and the F and
// S values, the skins spread after it, scaled to the board and given normals.
void table_section(const zfolddesign* design, const zfold* fold, const zface* face, int32_t corrugated,
                   bool mirrored, double e, zcreasesection* out)
{
    const zfoldsettings& table = corrugated ? fold_globals.corrugated : fold_globals.solid;
    const double t = caliper_scaled(design);
    const double c = std::cos(e / 2.0), s = std::sin(e / 2.0);
    // A deviation beyond +-180 degrees (a fold angle past a full turn) takes
    // the end section rather than extrapolating past the tables.
    const double g0 = (e * rad_to_deg + 180.0) / 45.0;
    const double g = std::isfinite(g0) ? std::clamp(g0, 0.0, double(fold_profile_count - 1)) : 4.0;
    // Stops one short of the last section so that i + 1 exists. A deviation of 60 degrees gives g
    // = 5.33, hence two thirds of section 5 and one third of section 6.
    const int i = std::min(static_cast<int>(g), fold_profile_count - 2);
    const double w = i + 1 - g;
    zcoord_tag* p = out->p;
    for (int k = 0; k < 12; ++k)
        p[k] = {static_cast<float>(w * table.profile[i][k][0] + (1 - w) * table.profile[i + 1][k][0]),
                static_cast<float>(w * table.profile[i][k][1] + (1 - w) * table.profile[i + 1][k][1])};
    // The tip follows an arc through three neighbouring sections instead of the chord between two;
    // the bounds keep i + 2 inside the table.
    if (i >= 1 && i <= 6) {
        auto tip = [&](int j) { return zcoord_tag{table.profile[j][11][0], table.profile[j][11][1]}; };
        p[11] = arc_point_from(tip(i), tip(i + 1), tip(i + 2), w);
    }
    // Crease tip: shifted most at a deviation of 90 degrees.
    const double m = 1.0 - std::fabs(std::fabs(e * rad_to_deg) - 90.0) / 90.0;
    const double f = fold ? fold->angle_f : 0.0;
    const double sigma = fold ? fold->angle_s : 0.0;
    double P = std::sqrt(0.5) * 5.0 * f;
    const double mu = (0.5 - sigma / 2.0) * t - design->liner_caliper;
    const double k10 = mu / (std::sqrt(2.0) * t) * 10.0 * m;
    const zvec2 D = {p[11].x + k10 * c, p[11].y + k10 * s};
    const bool twist = std::fabs(P) > tip_limit;
    // The sideways part changes sign between face2 and the fold's other face.
    if (twist && ((fold && face == fold->face2) == mirrored))
        P = -P;
    p[11] = twist ? zcoord_tag{static_cast<float>(D.x - P * s), static_cast<float>(D.y + P * c)}
                  : zcoord_tag{static_cast<float>(D.x), static_cast<float>(D.y)};
    // Spread both skins towards the moved tip.
    const zcoord_tag before[12] = {p[0], p[1], p[2], p[3],  p[4],  p[5],
                                   p[6], p[7], p[8], p[9], p[10], p[11]};
    const double d0 = (D.x - before[0].x) * c + (D.y - before[0].y) * s;
    auto spread = [&](int k, int ref, int end) {
        const double span = vlen(vsub(before[end], before[ref]));
        const double y = k == 0 ? 1.0 : span > 0.0 ? vlen(vsub(before[k], before[ref])) / span : 0.0;
        // A point moves in proportion to its distance from the band edge, but no further than
        // level with the moved tip D.
        const double along = std::min(y * d0, (D.x - before[k].x) * c + (D.y - before[k].y) * s);
        double x = before[k].x + along * c;
        double yy = before[k].y + along * s;
        if (twist) {
            const double q = std::min(1.21 * y, 1.0) * P;
            x -= q * s;
            yy += q * c;
        }
        p[k] = {static_cast<float>(x), static_cast<float>(yy)};
    };
    for (int k = 0; k <= 4; ++k)
        spread(k, 5, 0);
    for (int k = 7; k <= 10; ++k)
        spread(k, 6, 11);
    // Table heights run about a centre line at 5, so this centres the section on y = 0 before
    // scaling; at caliper 0.5 a height of 10 becomes 0.25.
    for (zcoord_tag& q : out->p)
        q = {static_cast<float>(q.x * t / 10.0), static_cast<float>((q.y - 5.0) * t / 10.0)};
    zcoord_tag* n = out->n;
    n[0] = {static_cast<float>(-s), static_cast<float>(c)};
    n[5] = {0.0f, 1.0f};
    n[6] = {0.0f, -1.0f};
    n[11] = {static_cast<float>(s), static_cast<float>(-c)};
    for (int k = 1; k <= 10; ++k) {
        if (k == 5 || k == 6)
            continue;
        const zvec2 d = vsub(p[k + 1], p[k - 1]);
        const double l = vlen(d);
        n[k] = l > 0 ? zcoord_tag{static_cast<float>(d.y / l), static_cast<float>(-d.x / l)} : zcoord_tag{0.0f, 1.0f};
    }
}

}  // namespace

// Picks the builder for a bent fold and tilts its end to the fold angle. When the fold is
// mirrored, the deviation is negated first and the finished section turned over last; the two
// steps belong together.
void crease_profile_bent(const zfolddesign* design, const zfold* fold, const zface* face, float theta,
                         int16_t type, zcreasesection* out)
{
    int32_t corrugated = 0;
    const bool thick = board_is_corrugated(design, &corrugated);
    double e = theta >= 0.0f ? geom_pi - double(theta) : -geom_pi - double(theta);
    const bool pair = type == 206 || type == 101;
    const bool torn = type == 108 || type == 109;
    const bool special = type == 4 || type == 9;
    const bool preset = !torn && !special && has_preset(fold);
    const bool board = (thick && !pair && !torn && !preset) || special;
    bool mirrored = !pair && !torn && ((design->has_flute >= 1) == (type == 8 || type == 9 || type == 109));
    bool one_face = false;
    if (!preset) {
        if (mirrored)
            e = -e;
    } else if (fold->face1 && fold->face2) {
        if (mirrored)
            e = -e;
    } else {
        // With a face absent there is no second side to decide by, so a negative preset forces the
        // mirrored form.
        one_face = true;
        if (fold->preset < 0.0f) {
            mirrored = true;
            e = -e;
        } else if (mirrored) {
            e = -e;
        }
    }
    const double h = e / 2.0, c = std::cos(h), s = std::sin(h);
    if (torn) {
        // A tear line takes the fold's own bend angle when there is a fold, and tear_profile does
        // its own mirroring, as mirrored is false for these types.
        tear_profile(design, fold, fold ? fold->bend_angle : theta, design->caliper, out);
    } else if (board || preset) {
        if (board)
            board_edge_profile(design, out);
        else
            crease_profile_preset(design, fold->preset, one_face ? 1 : 0, out);
        zcoord_tag* p = out->p;
        if (h < 0.0 || preset) {
            const double delta = double(p[0].y) - p[11].y;
            // Tilts the end face to half the deviation by moving the bottom tip. Past -45 degrees
            // the tangent would grow without limit, so x is held at -delta and the top tip is
            // lowered instead. With delta 0.1, h = -30 degrees gives x = -0.058.
            if (h >= -0.785398) {
                p[11].x = static_cast<float>(delta * s / c);
            } else {
                p[11].x = static_cast<float>(-delta);
                p[0].y = static_cast<float>(p[11].y - delta * c / s);
            }
            out->n[0] = {static_cast<float>(-s), static_cast<float>(c)};
            // Spreads the tip's move over the bottom line in quarters, with none at point 7, so
            // the points keep clear of the moved tip.
            for (int k = 7; k <= 10; ++k)
                p[k].x += 0.25f * (k - 7) * p[11].x;
            const float x = preset ? p[10].x : 0.5f * (p[9].x + p[10].x);
            p[9].x = p[10].x = x;
        }
    } else {
        table_section(design, fold, face, corrugated, mirrored, e, out);
    }
    if (mirrored)
        crease_profile_mirror(out);
}
