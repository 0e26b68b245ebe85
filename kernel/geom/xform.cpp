// Transforms: constructors and tests of the affine placement record, and
// their application to points, segments, every item kind and item lists.
// A transform that mirrors negates arc sweeps and text sizes; one that
// changes a line's length re-lays its bridges.

#include "kernel/geom/xform.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/point.h"
#include "kernel/geom/extent.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/text_fixup.h"

// Both hooks are null until a program sets them. Set them together: fixup_wanted is tested for
// null, but dim_upright is called without a test as soon as fixup_wanted answers true.
zxform_text_hooks xform_text_hooks{};

namespace {

// Unset only in programs that never start the kernel: there is no view then.
bool text_fixup_wanted()
{
    return xform_text_hooks.fixup_wanted != nullptr && xform_text_hooks.fixup_wanted();
}

}  // namespace

// The fields stand in the order tx, ty, a, b, c, d. A point maps to x' = a*x + b*y + tx and y' =
// c*x + d*y + ty, so (a, c) is the image of the x axis and (b, d) that of the y axis.
ztransform_tag xform_identity = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// The identity is a writable global from which xform_mirror_code, xform_invert and itemlist_scale
// take their values, so a stray change to it would show up in their results until this resets it.
void xform_identity_init()
{
    xform_identity = ztransform_tag{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
}

// Code 1 negates x, 2 negates y and 3 does both, which is a half turn and does not count as
// mirrored. Other codes give the identity.
void xform_mirror_code(int code, ztransform_tag* out)
{
    *out = xform_identity;
    if (code == 1 || code == 3)
        out->a = -1.0f;
    if (code == 2 || code == 3)
        out->d = -1.0f;
}

void xform_mirror_x(ztransform_tag* out)
{
    *out = ztransform_tag{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f};
}

// A positive angle turns counter-clockwise: a quarter turn takes (1, 0) to (0, 1).
void xform_rotation(float angle, ztransform_tag* out)
{
    float c = std::cos(angle), s = std::sin(angle);
    *out = ztransform_tag{0.0f, 0.0f, c, -s, s, c};
}

void xform_rotation_d(double angle, ztransform_tag* out)
{
    // The angle stays in double until the cosine and sine are known, and rounding to float happens
    // just once.
    float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    *out = ztransform_tag{0.0f, 0.0f, c, -s, s, c};
}

void xform_rotation_about(float angle, float scale, const zcoord_tag* centre, ztransform_tag* out)
{
    float c = scale * std::cos(angle), s = scale * std::sin(angle);
    out->a = c;
    out->b = -s;
    out->c = s;
    out->d = c;
    // The translation is the centre minus its rotated and scaled image, so the centre maps to
    // itself. With a quarter turn, scale 2 and centre (1, 0), tx is 1 and ty is -2, and (1, 0)
    // goes to (0 + 1, 2 - 2).
    out->tx = centre->x - (c * centre->x - s * centre->y);
    out->ty = centre->y - (s * centre->x + c * centre->y);
}

// The result applies t1 first and t2 after it. Moving by 1 in x and then doubling gives tx = 2,
// while the other order gives tx = 1. Both inputs are taken by value, so out may be the record
// that one of them came from, as in xform_apply_item.
void xform_compose(ztransform_tag t1, ztransform_tag t2, ztransform_tag* out)
{
    ztransform_tag r;
    r.tx = t2.a * t1.tx + t2.b * t1.ty + t2.tx;
    r.ty = t2.c * t1.tx + t2.d * t1.ty + t2.ty;
    r.a = t2.a * t1.a + t2.b * t1.c;
    r.b = t2.a * t1.b + t2.b * t1.d;
    r.c = t2.c * t1.a + t2.d * t1.c;
    r.d = t2.c * t1.b + t2.d * t1.d;
    *out = r;
}

void xform_invert(ztransform_tag t, ztransform_tag* out)
{
    float det = t.a * t.d - t.b * t.c;
    // A nearly singular map yields the identity with no sign to the caller. The determinant goes
    // with the square of the scale, so a uniform scale below 1e-4 already counts as singular here.
    if (std::fabs(det) < 1e-8f) {
        *out = xform_identity;
        return;
    }
    ztransform_tag r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    // The translation is the inverse linear part applied to (tx, ty) and negated, so that the old
    // translation is undone.
    r.tx = (t.b * t.ty - t.d * t.tx) / det;
    r.ty = (t.c * t.tx - t.a * t.ty) / det;
    *out = r;
}

// The translation is left alone, so the image of the origin stays where it was and the rest scales
// about that image.
void xform_scale_linear(float factor, ztransform_tag* t)
{
    t->a *= factor;
    t->b *= factor;
    t->c *= factor;
    t->d *= factor;
}

float xform_scale(const ztransform_tag* t)
{
    // This is the square root of the area factor. It is exact for uniform scales and a mean for
    // others: factors 4 and 1 give 2.
    return std::sqrt(std::fabs(t->a * t->d - t->b * t->c));
}

bool xform_is_mirrored(const ztransform_tag* t)
{
    // A singular map has determinant 0 and counts as not mirrored.
    return t->a * t->d - t->b * t->c < 0.0f;
}

bool xform_is_identity(const ztransform_tag* t)
{
    return std::fabs(t->tx) < geom_tol && std::fabs(t->ty) < geom_tol && t->a == 1.0f &&
           t->d == 1.0f && t->c == 0.0f;
}

bool xform_is_identity_tol(const ztransform_tag* t)
{
    return std::fabs(t->tx) < geom_tol && std::fabs(t->ty) < geom_tol &&
           std::fabs(t->a - 1.0f) < 1e-4f && std::fabs(t->d - 1.0f) < 1e-4f &&
           std::fabs(t->b) < 1e-4f;
}

bool xform_is_mirror_x(const ztransform_tag* t)
{
    // The translation plays no part in this test.
    return std::fabs(t->a + 1.0f) < geom_angle_tol && std::fabs(t->b) < geom_angle_tol &&
           std::fabs(t->c) < geom_angle_tol && std::fabs(t->d - 1.0f) < geom_angle_tol;
}

bool xform_is_nonuniform(const ztransform_tag* t)
{
    float sum = std::fabs(t->a) + std::fabs(t->b) + std::fabs(t->c) + std::fabs(t->d);
    if (sum == 0.0f)
        return false;
    // The absolute sums of the two matrix columns are compared. Rotation with a uniform scale
    // gives |cos| + |sin| times the scale in both, so the difference vanishes. Factors 2 and 1
    // give 1 / 3. The all-zero matrix has returned before this, which keeps the division defined.
    float diff = std::fabs(std::fabs(t->a) + std::fabs(t->c) - std::fabs(t->b) - std::fabs(t->d));
    return diff / sum > geom_angle_tol;
}

// All six values are compared: leaving d out would make the identity equal
// to a mirror in y.
bool xform_equal(const ztransform_tag* t1, const ztransform_tag* t2)
{
    return point_same_xy(t1->tx, t1->ty, t2->tx, t2->ty) &&
           std::fabs(t1->a - t2->a) < geom_angle_tol && std::fabs(t1->b - t2->b) < geom_angle_tol &&
           std::fabs(t1->c - t2->c) < geom_angle_tol && std::fabs(t1->d - t2->d) < geom_angle_tol;
}

void xform_rotation_angle(const ztransform_tag* t, bool* mirrored, float* degrees)
{
    *mirrored = xform_is_mirrored(t);
    float len, ang;
    vec_polar(t->a, t->c, &len, &ang);
    // For a mirrored map the first column points to pi minus the turn. A 30 degree turn built by
    // xform_rot_scale with mirror has the column (-0.866, 0.5) at 150 degrees, and 180 - 150 gives
    // back 30.
    if (*mirrored)
        ang = geom_pi - ang;
    ang = angle_norm_pi(ang);
    *degrees = static_cast<float>(ang * (180.0 / geom_pi_d));
}

void xform_map_angle(const ztransform_tag* t, float* angle)
{
    // Values from 1e10 upward are passed through unchanged and are not treated as angles.
    if (*angle >= 1e10f)
        return;
    float c = std::cos(*angle), s = std::sin(*angle);
    float len, ang;
    // The unit vector of the angle is mapped without the translation and its new direction read
    // off. Under factors 2 and 1, an angle of 45 degrees becomes about 26.6.
    vec_polar(t->a * c + t->b * s, t->c * c + t->d * s, &len, &ang);
    *angle = ang;
}

void xformmap_init(const ztransform_tag* t, zxformmap* out)
{
    out->xform = *t;
    double a = t->a, b = t->b, c = t->c, d = t->d;
    // The two sigmas are the largest and smallest stretch of the map. Their squares add up to e
    // and their product is det, so g is the square of the difference of the squares. For factors 2
    // and 1, e = 5, det = 2 and g = 9; e then becomes 8, sigma1 is 2 and sigma2 is 1.
    double e = a * a + b * b + c * c + d * d;
    double det = a * d - b * c;
    double g = e * e - 4.0 * det * det;
    // For a uniform scale g is zero up to rounding and may come out slightly negative, so the root
    // is taken only of a positive value.
    if (g > 0.0)
        e += std::sqrt(g);
    double s1 = std::sqrt(e / 2.0);
    out->sigma1 = static_cast<float>(s1);
    // Dividing the determinant by sigma1 keeps its sign, so sigma2 is negative for a mirrored map
    // and users of it as a size must take the absolute value.
    out->sigma2 = s1 > 0.0 ? static_cast<float>(det / s1) : 0.0f;
    out->tolerance = 0.0508f;
    // This direction stays for modes 0 and 1. It also stays in mode 2 when a and b are both nearly
    // 0: x then collapses and lengths survive along y.
    out->dir = zcoord_tag{0.0f, 1.0f};
    float q = out->sigma1 > 0.0f ? std::fabs(out->sigma2 / out->sigma1) : 0.0f;
    if (q >= 1e-4f) {
        // Mode 0 keeps circles round, mode 1 turns them into ellipses, and mode 2, below a ratio
        // of 1e-4, flattens them to a line.
        out->mode = q < 0.9999f ? 1 : 0;
        return;
    }
    out->mode = 2;
    double k;
    if (std::fabs(t->a) > 1e-5f)
        k = -c / a;
    else if (std::fabs(t->b) > 1e-5f)
        k = -d / b;
    else
        return;
    if (k >= 1e20)
        return;
    double n = std::sqrt(1.0 + k * k);
    out->dir = zcoord_tag{static_cast<float>(1.0 / n), static_cast<float>(k / n)};
}

void xform_rot_scale(float s, float a, bool mirror, ztransform_tag* out)
{
    float c = std::cos(a), sn = std::sin(a);
    out->tx = 0.0f;
    out->ty = 0.0f;
    out->a = s * c;
    out->b = -s * sn;
    out->c = s * sn;
    out->d = s * c;
    // Negating the first row mirrors x after the rotation. The second row is unchanged, so (d, c)
    // still gives the angle, which textplace_map_size_angle relies on.
    if (mirror) {
        out->a = -s * c;
        out->b = s * sn;
    }
}

// ---- Points and segments ----

void xform_apply_point(float x, float y, const ztransform_tag* t, zcoord_tag* out)
{
    // The coordinates come by value, so out may be the very point they were read from, as map_pt
    // does.
    float nx = t->a * x + t->b * y + t->tx;
    float ny = t->c * x + t->d * y + t->ty;
    out->x = nx;
    out->y = ny;
}

void xform_unapply_point(float x, float y, const ztransform_tag* t, zcoord_tag* out)
{
    float det = t->a * t->d - t->b * t->c;
    if (det == 0.0f) {
        *out = zcoord_tag{x, y};  // a singular map has no inverse: the point stays
        return;
    }
    // The translation is removed first, then the inverse of the linear part is applied. With a = d
    // = 2 and tx = 4, x = 10 gives 2 * 6 / 4 = 3.
    float px = x - t->tx, py = y - t->ty;
    out->x = (t->d * px - t->b * py) / det;
    out->y = (t->a * py - t->c * px) / det;
}

static inline void map_pt(const ztransform_tag* t, zcoord_tag* p)
{
    xform_apply_point(p->x, p->y, t, p);
}

// A negative radius marks a line, which needs just its ends and length. An arc stays an arc: its
// radius is measured again from the mapped centre to the mapped start and the size of its sweep is
// kept. That is true only for uniform scales, so other maps go through itemlist_xform_split_arcs.
void xform_apply_seg(const ztransform_tag* t, zgeomline_tag* seg)
{
    map_pt(t, &seg->start);
    map_pt(t, &seg->end);
    if (seg->radius < 0.0f) {
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    map_pt(t, &seg->centre);
    seg->radius = point_dist(seg->centre.x, seg->centre.y, seg->start.x, seg->start.y);
    if (xform_is_mirrored(t))
        seg->sweep = -seg->sweep;
    seg->length = std::fabs(seg->sweep) * seg->radius;
}

void xform_unapply_seg(const ztransform_tag* t, zgeomline_tag* seg)
{
    xform_unapply_point(seg->start.x, seg->start.y, t, &seg->start);
    xform_unapply_point(seg->end.x, seg->end.y, t, &seg->end);
    if (seg->radius < 0.0f) {
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    xform_unapply_point(seg->centre.x, seg->centre.y, t, &seg->centre);
    seg->radius = point_dist(seg->centre.x, seg->centre.y, seg->start.x, seg->start.y);
    // The inverse has a determinant of the same sign as the map, so testing the forward map is
    // enough to know whether the sense flips.
    if (xform_is_mirrored(t))
        seg->sweep = -seg->sweep;
    seg->length = std::fabs(seg->sweep) * seg->radius;
}

// ---- Bridge patterns under transforms ----

void lineitem_mirror_bridges(zitem* item)
{
    if (item->kind != TLINE || item_as_line(item)->bridges == nullptr)
        return;
    // The pattern is unpacked into a work record, changed there and interned again for the item,
    // here and in the other bridge functions.
    zbridgework w;
    bridge_pattern_of_item(item, &w);
    bool changed = false;
    // The tens digit of the side changes between 1 and 2 and the units digit stays, so 13 becomes
    // 23 and 25 becomes 15. Sides outside 10 to 29 are left as they are.
    if (w.side >= 10 && w.side <= 29) {
        int t = w.side / 10, u = w.side % 10;
        w.side = static_cast<int16_t>(10 * (3 - t) + u);
        changed = true;
    }
    if (w.value_count > 0) {
        w.flip = static_cast<int16_t>(1 - w.flip);
        changed = true;
    }
    if (changed)
        bridge_pattern_intern(&w, item);
}

// After a length change: explicit positions (kind 3) follow any change,
// even and first-offset bridges only a shortening.
static void relayout_after(zitem* item, float old_length)
{
    zlineitem* l = item_as_line(item);
    if (l->bridges == nullptr)
        return;
    // A line going from 10 to 12 is laid out again when relayout is 3, but not for other values,
    // which need it to get shorter.
    float diff = l->seg.length - old_length;
    if (l->relayout == 3 ? std::fabs(diff) > geom_tol : l->seg.length < old_length - geom_tol)
        bridge_layout(6, old_length, item);
}

void lineitem_apply_xform(const ztransform_tag* t, zitem* item)
{
    zlineitem* l = item_as_line(item);
    // The old length has to be read before the segment is mapped, since the mapping overwrites it
    // and the layout compares the two.
    float l0 = l->seg.length;
    xform_apply_seg(t, &l->seg);
    if (l->bridges == nullptr)
        return;
    // The pattern changes sides before the layout, so the layout works on the pattern the item
    // will keep.
    if (xform_is_mirrored(t))
        lineitem_mirror_bridges(item);
    relayout_after(item, l0);
}

void lineitem_unapply_xform(const ztransform_tag* t, zitem* item)
{
    zlineitem* l = item_as_line(item);
    float l0 = l->seg.length;
    xform_unapply_seg(t, &l->seg);
    if (l->bridges == nullptr)
        return;
    if (xform_is_mirrored(t))
        lineitem_mirror_bridges(item);
    relayout_after(item, l0);
}

// Sizes in the pattern are multiplied by the factor, in contrast to bridge_layout, which places
// bridges anew for a changed length. Items other than lines, and patterns with neither bridges nor
// values, are left alone.
void lineitem_scale_bridges(float factor, float /*old_length*/, zitem* item)
{
    if (item->kind != TLINE || item_as_line(item)->bridges == nullptr)
        return;
    zbridgework w;
    bridge_pattern_of_item(item, &w);
    if (w.count <= 0 && w.value_count <= 0)
        return;
    if (w.count > 0) {
        w.width *= factor;
        // Kind 3 holds a position for each bridge, kind 2 only a first offset in pos[0]. Other
        // kinds have no position to scale. The loops also stop at the array sizes, whatever the
        // counts say.
        if (w.kind == 3) {
            for (int i = 0; i < w.count && i < bridge_max; ++i) {
                w.pos[i] *= factor;
                if (w.per_width)
                    w.widths[i] *= factor;
            }
        } else if (w.kind == 2) {
            w.pos[0] *= factor;
        }
        if (w.side > 29)
            w.width2 *= factor;
    }
    if (w.value_count > 0) {
        if (!w.per_width) {
            for (int i = 0; i < w.value_count && i < nick_max; ++i)
                w.value_widths[i] = w.width2;
            // The common width has been scaled above, so these copies must not be multiplied
            // again.
            for (int i = 0; i < w.count && i < bridge_max; ++i)
                w.widths[i] = w.width;
        }
        for (int i = 0; i < w.value_count && i < nick_max; ++i) {
            w.values[i] *= factor;
            w.value_widths[i] *= factor;
        }
        // The width arrays are filled by now, and this flag makes readers use them in place of the
        // common widths.
        w.per_width = 1;
    }
    bridge_pattern_intern(&w, item);
}

void seg_reverse(zgeomline_tag* seg)
{
    // Centre, radius and length are the same in both directions. Only an arc has a sense to turn
    // round.
    std::swap(seg->start, seg->end);
    if (seg->radius >= 0.0f)
        seg->sweep = -seg->sweep;
}

void lineitem_reverse(zitem* item)
{
    zlineitem* l = item_as_line(item);
    seg_reverse(&l->seg);
    if (l->bridges == nullptr)
        return;
    zbridgework w;
    bridge_pattern_of_item(item, &w);
    // Running the other way exchanges the left and right of the line, so a sided pattern is
    // mirrored to stay on the same side in the plane. It must then be read again, because w still
    // holds the pattern from before.
    if (w.side > 0 || w.value_count > 0) {
        lineitem_mirror_bridges(item);
        bridge_pattern_of_item(item, &w);
    }
    if (w.kind != 3 && w.value_count <= 0)
        return;
    float len = l->seg.length;
    // The loops write r while reading w from the far end. Working in one record would overwrite
    // entries that are still to be read.
    zbridgework r = w;
    if (w.kind == 3) {
        int n = w.count < bridge_max ? w.count : bridge_max;
        for (int i = 0; i < n; ++i) {
            // Distances are now counted from the other end, and taking them in reverse keeps them
            // ascending: on a length of 10, positions 2 and 7 become 3 and 8.
            r.pos[i] = len - w.pos[n - 1 - i];
            r.widths[i] = w.per_width ? w.widths[n - 1 - i] : w.width;
        }
    }
    int m = w.value_count < nick_max ? w.value_count : nick_max;
    for (int i = 0; i < m; ++i) {
        r.values[i] = len - w.values[m - 1 - i];
        r.value_widths[i] = w.per_width ? w.value_widths[m - 1 - i] : w.width2;
    }
    bridge_pattern_intern(&r, item);
}

// ---- Fast placement of line items ----

int xform_placement_class(const ztransform_tag* t)
{
    // The comparisons are exact. A quarter turn whose cosine is not quite 0 falls into the general
    // class, which gives the right result with more arithmetic. Mirrors along an axis belong to
    // the axis scale class.
    if (t->a == 1.0f && t->d == 1.0f && t->b == 0.0f && t->c == 0.0f)
        return (t->tx == 0.0f && t->ty == 0.0f) ? placement_identity : placement_translation;
    if (t->b == 0.0f && t->c == 0.0f)
        return placement_axis_scale;
    if (t->a == 0.0f && t->d == 0.0f)
        return placement_axis_swap;
    return placement_general;
}

void lineitem_apply_placement(const zitem* source, const ztransform_tag* t, int cls, float scale,
                              bool scale_bridges, zitem* out)
{
    // For the identity and for unknown classes out is not written, so it must already be a copy of
    // the source. Its bridges are also taken as found, since just the segment is copied. The class
    // and the scale must both belong to t.
    if (cls <= placement_identity || cls > placement_general)
        return;
    // The segment is copied by value, so source and out may be the same item.
    const zgeomline_tag src = item_as_line(source)->seg;
    zgeomline_tag* seg = &item_as_line(out)->seg;
    *seg = src;
    seg->length = src.length * scale;
    bool arc = src.radius >= 0.0f;
    bool mirror = false;
    switch (cls) {
    case placement_translation:
        seg->start.x += t->tx; seg->start.y += t->ty;
        seg->end.x += t->tx; seg->end.y += t->ty;
        if (arc) {
            seg->centre.x += t->tx;
            seg->centre.y += t->ty;
        }
        break;
    case placement_axis_scale:
        seg->start = zcoord_tag{t->a * src.start.x + t->tx, t->d * src.start.y + t->ty};
        seg->end = zcoord_tag{t->a * src.end.x + t->tx, t->d * src.end.y + t->ty};
        if (arc)
            seg->centre = zcoord_tag{t->a * src.centre.x + t->tx, t->d * src.centre.y + t->ty};
        // With b and c zero the determinant is a * d.
        mirror = t->a * t->d < 0.0f;
        break;
    case placement_axis_swap:
        seg->start = zcoord_tag{t->b * src.start.y + t->tx, t->c * src.start.x + t->ty};
        seg->end = zcoord_tag{t->b * src.end.y + t->tx, t->c * src.end.x + t->ty};
        if (arc)
            seg->centre = zcoord_tag{t->b * src.centre.y + t->tx, t->c * src.centre.x + t->ty};
        // With a and d zero the determinant is -b * c, so a positive product means a mirror: b = c
        // = 1 exchanges x and y.
        mirror = t->b * t->c > 0.0f;
        break;
    default:
        xform_apply_point(src.start.x, src.start.y, t, &seg->start);
        xform_apply_point(src.end.x, src.end.y, t, &seg->end);
        if (arc)
            xform_apply_point(src.centre.x, src.centre.y, t, &seg->centre);
        mirror = xform_is_mirrored(t);
        break;
    }
    if (!arc) {
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
    } else {
        // The radius comes from the scale and is not measured again, so an arc needs a map with a
        // uniform scale here.
        seg->radius = src.radius * scale;
        if (mirror)
            seg->sweep = -src.sweep;
        if (cls == placement_axis_scale)
            seg->length = std::fabs(seg->sweep) * seg->radius;
    }
    // Moving a line leaves its bridges valid. This test, like the range test at the top, depends
    // on the numeric order of the placement classes.
    if (cls < placement_axis_scale || item_as_line(out)->bridges == nullptr)
        return;
    if (mirror)
        lineitem_mirror_bridges(out);
    // Either the pattern grows with the line or it keeps its own sizes and is laid out again,
    // which is needed only when the scale is noticeably different from 1.
    if (scale_bridges)
        lineitem_scale_bridges(scale, src.length, out);
    else if (std::fabs(scale - 1.0f) > geom_angle_tol)
        bridge_layout(6, src.length, out);
}

// ---- Texts ----

void textplace_map_size_angle(const ztransform_tag* t, float* size, float* angle)
{
    float r, phi;
    // The second row gives length and turn both with and without a mirror in x. A mirror shows in
    // the result as a negative size and a negated angle: a text of size 2 at 30 degrees under a
    // plain mirror in x gets size -2 and angle -30.
    vec_polar(t->d, t->c, &r, &phi);
    bool mirror = xform_is_mirrored(t);
    *size = *size * r;
    if (mirror)
        *size = -*size;
    *angle = angle_norm_pi(static_cast<double>(*angle) + phi);
    if (mirror)
        *angle = -*angle;
}

void textplace_apply_xform(const ztextplace* place, const ztransform_tag* t, ztextplace* out)
{
    // Work is done on a copy, so place and out may be the same record, as for dimensions.
    ztextplace r = *place;
    map_pt(t, &r.pos);
    textplace_map_size_angle(t, &r.size, &r.angle);
    float s = xform_scale(t);
    r.width *= s;
    r.height *= s;
    *out = r;
}

// A mirrored text (negative size) is made positive with its justification
// column mirrored, so left and right swap.
void plottext_apply_xform(const ztransform_tag* t, zplottext* text)
{
    map_pt(t, &text->pos);
    textplace_map_size_angle(t, &text->size, &text->angle);
    float s = xform_scale(t);
    text->width *= s;
    text->height *= s;
    if (text->size < 0.0f) {
        text->size = -text->size;
        // Codes 0 to 8 are three rows of three columns. The row j / 3 stays and the column is
        // reflected: 3 becomes 5, 5 becomes 3 and 4 stays.
        int j = text->just;
        if (j >= 0 && j <= 8)
            text->just = static_cast<int16_t>(3 * (j / 3) - j % 3 + 2);
    }
    if (text_fixup_wanted()) {
        // The fix-up works on a placement record, so one is filled from the text, and only the
        // angle and the justification are taken back. It runs after the size was made positive and
        // so sees the mirrored justification.
        ztextplace p{text->size, text->angle, text->slant, text->pos, text->width, text->height};
        int j = text->just;
        text_justify_on_rotate(&p, &j);
        text->angle = p.angle;
        text->just = static_cast<int16_t>(j);
    }
}

void plottext_copy(const zplottext* source, zplottext* out)
{
    // The target keeps its own link and so its place in a list. The three text blocks are
    // duplicated so that the two records do not share them. The old block pointers of out are
    // overwritten, so it must not own blocks when it comes in.
    zitem* link = out->link;
    *out = *source;
    out->link = link;
    out->text = textblk_copy(source->text);
    out->text2 = textblk_copy(source->text2);
    out->text3 = textblk_copy(source->text3);
}

void bezier_apply_xform(const ztransform_tag* t, zbezier* bezier)
{
    // An affine map of the four control points maps the whole curve exactly, so beziers need no
    // splitting under uneven scales.
    map_pt(t, &bezier->start);
    map_pt(t, &bezier->control1);
    map_pt(t, &bezier->control2);
    map_pt(t, &bezier->end);
}

// ---- File windows ----

void filewin_apply_xform(const ztransform_tag* t, zitem* item)
{
    zfilewinitem* w = item_as_filewin(item);
    // Two opposite corners are enough for an upright box under quarter turns and axis mirrors.
    // Such maps can exchange the corners, so the lower and upper limits are sorted again below.
    zcoord_tag p0{w->window.x0, w->window.y0}, p1{w->window.x1, w->window.y1};
    map_pt(t, &p0);
    map_pt(t, &p1);
    w->window.x0 = std::fmin(p0.x, p1.x);
    w->window.y0 = std::fmin(p0.y, p1.y);
    w->window.x1 = std::fmax(p0.x, p1.x);
    w->window.y1 = std::fmax(p0.y, p1.y);
    int u;
    // The turn is rounded to quarter turns by the axis nearest to the image (a, c) of the x axis:
    // 0 right, 1 up, 2 left, 3 down.
    if (std::fabs(t->a) >= std::fabs(t->c))
        u = t->a >= 0.0f ? 0 : 2;
    else
        u = t->c >= 0.0f ? 1 : 3;
    // The ring lists the eight outer places of a three by three grid in order, and a quarter turn
    // moves two places on: position 0 with u = 1 becomes 6. The centre, 4, is not in the ring and
    // must be kept out, or the search would not end.
    static constexpr int ring[8] = {0, 3, 6, 7, 8, 5, 2, 1};
    if (w->position != 4 && w->position >= 0 && w->position <= 8) {
        int at = 0;
        while (ring[at] != w->position)
            ++at;
        w->position = ring[(at + 2 * u) % 8];
    }
    int o = w->orientation;
    // Orientations 0 to 3 count quarter turns and wrap round. Codes 5 and 6 exchange on an odd
    // number of quarter turns, since 11 - 5 = 6.
    if (o >= 0 && o <= 3)
        w->orientation = (o + u) % 4;
    else if ((o == 5 || o == 6) && (u % 2) == 1)
        w->orientation = 11 - o;
    float s = xform_scale(t);
    w->scale *= s;
    if (w->pointage == 6) {
        w->value1 *= s;
        w->value2 *= s;
    }
}

// ---- Items by kind ----

void xform_apply_item(const ztransform_tag* t, zitem* item)
{
    switch (item->kind) {
    case TNULL:
        break;
    case TLINE:
        lineitem_apply_xform(t, item);
        break;
    case TSECTION: {
        zsectitem* s = item_as_section(item);
        // An included section carries its own placement, so t is applied after it and the extent
        // is mapped along. Otherwise only a stroke width can change, and only when the last digit
        // of the stroke code is not 0.
        if (s->include) {
            extent_transform(t, &s->extent, &s->extent);
            xform_compose(s->placement, *t, &s->placement);
        } else if (s->stroke % 10 > 0) {
            s->stroke_width *= xform_scale(t);
        }
        break;
    }
    case TPLOTTEXT:
        plottext_apply_xform(t, item_as_text(item));
        break;
    case TARROW: {
        zarrowitem* a = item_as_arrow(item);
        map_pt(t, &a->start);
        map_pt(t, &a->end);
        float s = xform_scale(t);
        a->head_size *= s;
        a->size2 *= s;
        break;
    }
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: {
        zdimitem* d = item_as_dim(item);
        float s = xform_scale(t);
        map_pt(t, &d->p1);
        map_pt(t, &d->p2);
        map_pt(t, &d->p3);
        map_pt(t, &d->p4);
        d->length1 *= s;
        d->length2 *= s;
        textplace_apply_xform(&d->place, t, &d->place);
        // A value of 0 or less is kept as it is and not scaled as a length.
        if (d->length3 > 0.0f)
            d->length3 *= s;
        // A mirror leaves the size negative. Here the sign is simply dropped, without the change
        // of justification that plottext_apply_xform makes.
        d->place.size = std::fabs(d->place.size);
        if (text_fixup_wanted())
            xform_text_hooks.dim_upright(d);
        break;
    }
    case TCONLINE: {
        zconline* c = item_as_conline(item);
        map_pt(t, &c->point);
        // The vector is a direction, so the translation is left out.
        zcoord_tag v{t->a * c->vector.x + t->b * c->vector.y, t->c * c->vector.x + t->d * c->vector.y};
        // A line's vector is brought back to unit length unless the map collapsed it to zero. For
        // circles the length carries the radius and must stay scaled. A mirror reverses their
        // sense, which exchanges modes 1 and 2.
        if (c->mode == 0) {
            float len = point_dist(0.0f, 0.0f, v.x, v.y);
            if (len > 0.0f)
                v = zcoord_tag{v.x / len, v.y / len};
        } else if (xform_is_mirrored(t)) {
            c->mode = static_cast<int16_t>(3 - c->mode);
        }
        c->vector = v;
        break;
    }
    case TMASK: {
        zmaskitem* m = item_as_mask(item);
        float s = xform_scale(t);
        map_pt(t, &m->origin);
        zcoord_tag v{t->a * m->direction.x + t->b * m->direction.y,
                     t->c * m->direction.x + t->d * m->direction.y};
        // Dividing by the scale keeps the length of the direction under uniform scales. A singular
        // map has scale 0 and skips the division.
        if (s > 0.0f)
            v = zcoord_tag{v.x / s, v.y / s};
        m->direction = v;
        m->length1 *= s;
        m->length2 *= s;
        break;
    }
    case TBEZIER:
        bezier_apply_xform(t, item_as_bezier(item));
        break;
    case TIMAGE: {
        zimageitem* p = item_as_image(item);
        xform_compose(p->placement, *t, &p->placement);
        // The corners are stored beside the placement and must be mapped too, or the two would
        // disagree.
        for (zcoord_tag& c : p->corners)
            map_pt(t, &c);
        break;
    }
    case TFILEWIN:
        filewin_apply_xform(t, item);
        break;
    default:
        break;
    }
}

void itemlist_transform(const ztransform_tag* t, zitem* list)
{
    for (; list != nullptr; list = list->link)
        xform_apply_item(t, list);
}

void itemlist_scale(float factor, zitem* list)
{
    // The scaling is about the origin. A negative factor is a half turn with scaling and not a
    // mirror, because the determinant is the square of the factor.
    ztransform_tag t = xform_identity;
    t.a = factor;
    t.d = factor;
    itemlist_transform(&t, list);
}

void itemlist_rotate(float angle, zitem* list)
{
    ztransform_tag t;
    xform_rotation(angle, &t);
    for (; list != nullptr; list = list->link) {
        // Only lines and arcs are turned; other kinds in the list stay where they are. A rotation
        // about the origin leaves length, radius, sweep and bridges valid, so just the points are
        // mapped.
        if (list->kind != TLINE)
            continue;
        zgeomline_tag* s = &item_as_line(list)->seg;
        map_pt(&t, &s->start);
        map_pt(&t, &s->end);
        if (s->radius > 0.0f)
            map_pt(&t, &s->centre);
    }
}

// ---- Lists whose arcs are cut under non-similar maps ----

namespace {

zcoord_tag arc_point_at_angle(const zgeomline_tag* s, float a)
{
    return zcoord_tag{s->centre.x + s->radius * std::cos(a), s->centre.y + s->radius * std::sin(a)};
}

// Cuts the arc item into n pieces of equal angle, each mapped as the arc
// through its three mapped points; the pieces replace the item in place.
// Returns the last piece.
zitem* split_arc(const zxformmap* map, zitem* item, int n, float step)
{
    zlineitem* l = item_as_line(item);
    // The first piece is the item itself, so its segment is overwritten in the first pass. The
    // later pieces still need the original arc, hence the copy.
    const zgeomline_tag src = l->seg;
    float len0, a0;
    point_polar_to(&src.centre, &src.start, &len0, &a0);
    // The rest of the list is remembered here and joined to the last piece at the end. That also
    // holds when a copy fails and the loop stops early. The caller must pass n of at least 1, or
    // there is no last piece.
    zitem* after = item->link;
    zitem* prev = nullptr;
    zcoord_tag s = src.start;
    for (int i = 1; i <= n; ++i) {
        zitem* piece = (i == 1) ? item : item_copy(item);
        if (piece == nullptr)
            break;
        // The middle point lies half a step before the piece's end: with a step of 0.5, piece 2
        // runs from a0 + 0.5 to a0 + 1.0 with its middle at a0 + 0.75. The step must carry the
        // sign of the sweep.
        zcoord_tag m = arc_point_at_angle(&src, a0 + (i - 0.5f) * step);
        // The last piece takes the stored end of the arc, so rounding in the angles cannot open a
        // gap to the next item.
        zcoord_tag e = (i == n) ? src.end : arc_point_at_angle(&src, a0 + i * step);
        zcoord_tag ms = s, mm = m, me = e;
        map_pt(&map->xform, &ms);
        map_pt(&map->xform, &mm);
        map_pt(&map->xform, &me);
        seg_arc_3points(&ms, &mm, &me, &item_as_line(piece)->seg);
        if (prev != nullptr)
            prev->link = piece;
        prev = piece;
        // The unmapped end is handed on, so neighbouring pieces start and end on exactly the same
        // mapped point.
        s = e;
    }
    prev->link = after;
    return prev;
}

// Mode 2: the arc becomes the straight line across its extent along the
// collapsing direction, then is mapped like any line.
void flatten_arc(const zxformmap* map, zitem* item)
{
    zgeomline_tag* s = &item_as_line(item)->seg;
    // This rotation lays the direction dir along the x axis, so that the extent along it can be
    // read as xmin and xmax.
    ztransform_tag rot{0.0f, 0.0f, map->dir.x, map->dir.y, -map->dir.y, map->dir.x};
    xform_apply_seg(&rot, s);
    zsize_tag box;
    seg_extent(s, &box);
    // The side nearer to the old start becomes the new start, which keeps the direction of travel.
    bool start_low = std::fabs(s->start.x - box.xmin) <= std::fabs(s->start.x - box.xmax);
    float y = s->centre.y;
    zcoord_tag lo{box.xmin, y}, hi{box.xmax, y};
    s->start = start_low ? lo : hi;
    s->end = start_low ? hi : lo;
    s->radius = -1.0f;
    s->sweep = 0.0f;
    s->length = point_dist(s->start.x, s->start.y, s->end.x, s->end.y);
    xform_unapply_seg(&rot, s);
    // The line goes through the item transform and not the segment one, so that its bridges are
    // laid out for the changed length.
    xform_apply_item(&map->xform, item);
}

}  // namespace

void itemlist_xform_split_arcs(const zxformmap* map, zitem** head)
{
    // The walk holds the address of the link that leads to the current item, so an item can be
    // replaced or removed, the head included, without tracking the one before it.
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        bool arc = it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f;
        if (map->mode > 0 && arc) {
            if (map->mode == 1) {
                // The pattern is cleared before the cut, because the pieces are copies of the item
                // and its positions along the whole arc would not fit them.
                item_bridge_pattern_set(nullptr, it);
                const zgeomline_tag& s = item_as_line(it)->seg;
                float step;
                int n;
                // The sign of sigma2 marks only a mirror, and the step count needs its size.
                ellipse_arc_steps(s.radius, s.sweep, map->sigma1, std::fabs(map->sigma2),
                                  map->tolerance, &step, &n);
                if (n <= 0) {
                    *link = it->link;
                    item_free(&it);
                    continue;
                }
                zitem* last = split_arc(map, it, n, step);
                // The walk goes on behind the last piece. The new pieces are already mapped and
                // must not be mapped again.
                link = &last->link;
                continue;
            }
            flatten_arc(map, it);
            link = &it->link;
            continue;
        }
        // In a collapsing map texts and the other kinds from TPLOTTEXT to TDIAMETER are removed
        // from the list and freed. The range depends on the numeric order of the kind codes, so a
        // kind inserted between them would be dropped too.
        if (map->mode == 2 && it->kind >= TPLOTTEXT && it->kind <= TDIAMETER) {
            *link = it->link;
            item_free(&it);
            continue;
        }
        xform_apply_item(&map->xform, it);
        link = &it->link;
    }
}
