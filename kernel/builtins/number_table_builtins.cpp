// Number, vector and table builtins. Arguments lie on the real stack in the
// order they are written; builtins with a variable number of arguments find
// the count on top. The result takes the place of the first argument and the
// others are dropped, also when a code is set, so the stack stays in step.

#include "kernel/builtins/number_table_builtins.h"

#include <cmath>
#include <cstring>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/builtin_units.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float DEG = 0.01745329f;
constexpr float PI_F = 3.1415927f;
constexpr float TRIG_LIMIT = 720.0f;
constexpr float POLE_TOL = 1e-5f;        // nearness to a pole, in units of pi
constexpr float STEP_TOL = 1e-4f;
constexpr float SPEED_MIN = 0.005f;
constexpr float STRIP_ORDER_TOL = 0.001f;
constexpr float NO_THRESHOLD = -1e10f;

enum : int {
    B_COTAN = 74, B_SPEEDSTEP = 241, B_STEP = 244, B_STEPI = 245, B_STEPM = 246, B_STEPUP = 247,
    B_TAN = 256, B_VECADD = 274, B_VECBYANG = 275, B_VECROTATE = 276, B_VECSCALE = 277, B_VECSUB = 278
};

int rounded(float x)
{
    return std::fabs(x) < 1e9f ? static_cast<int>(std::floor(x + 0.5f)) : 0;
}

// Pops the argument count of a builtin with a variable number of arguments;
// a count below 1 cannot come from the compiler: "CICODE".
bool pop_arg_count(int* c)
{
    if (!vstack_pop_count(c))
        return false;
    if (*c >= 1)
        return true;
    msgcode_set("CICODE");
    return false;
}

// The count of a table builtin: false with "UIDVAL" when it holds fewer
// values than the table needs; the arguments are then dropped but the first.
bool table_refused(int n)
{
    msgcode_set("UIDVAL");
    vstack_drop_reals(n - 1);
    return false;
}

}  // namespace

// TAN and COTAN: an angle above 720 degrees in size, or one at a pole
// (90 + k x 180 for the tangent, k x 180 for the cotangent, within 1e-5 in
// units of pi), gives "UIDARG" and stays in place.
void builtin_tangent(int number)
{
    if (!vstack_check_reals(1))
        return;
    const float a = vstack_real_at(0);
    if (!(std::fabs(a) <= TRIG_LIMIT)) {
        msgcode_set("UIDARG");
        return;
    }
    const float radians = a * DEG;
    const float turns = radians / PI_F - (number == B_TAN ? 0.5f : 0.0f);
    if (std::fabs(turns - std::nearbyint(turns)) < POLE_TOL) {
        msgcode_set("UIDARG");
        return;
    }
    const double c = std::cos(static_cast<double>(radians));
    const double s = std::sin(static_cast<double>(radians));
    vstack_real_at(0) = static_cast<float>(number == B_TAN ? s / c : c / s);
}

void builtin_vector(int number)
{
    const int n = number == B_VECBYANG ? 2 : number == B_VECSCALE ? 3 : 4;
    if (!vstack_check_reals(n))
        return;
    switch (number) {
    case B_VECADD:
    case B_VECSUB: {
        const float sign = number == B_VECADD ? 1.0f : -1.0f;
        vstack_real_at(3) += sign * vstack_real_at(1);
        vstack_real_at(2) += sign * vstack_real_at(0);
        vstack_drop_reals(2);
        break;
    }
    case B_VECSCALE: {
        const float s = vstack_real_at(2);
        vstack_real_at(2) = s * vstack_real_at(1);
        vstack_real_at(1) = s * vstack_real_at(0);
        vstack_drop_reals(1);
        break;
    }
    case B_VECBYANG: {
        const double length = vstack_real_at(1);
        const double a = static_cast<double>(vstack_real_at(0) * DEG);
        vstack_real_at(1) = static_cast<float>(length * std::cos(a));
        vstack_real_at(0) = static_cast<float>(length * std::sin(a));
        break;
    }
    default: {  // VECROTATE: angle, mirror, point; the mirror negates x first
        const float a = vstack_real_at(3) * DEG;
        const bool mirror = static_cast<int>(vstack_real_at(2) + 0.5f) != 0;
        const float x = mirror ? -vstack_real_at(1) : vstack_real_at(1);
        ztransform_tag t{};
        xform_rot_scale(1.0f, a, false, &t);
        zcoord_tag p{};
        xform_apply_point(x, vstack_real_at(0), &t, &p);
        vstack_real_at(3) = p.x;
        vstack_real_at(2) = p.y;
        vstack_drop_reals(2);
        break;
    }
    }
}

// The inch value in an inch document (unit factor above 1), else the metric
// value; without a document the metric value.
void builtin_units_choice(int)
{
    if (!vstack_check_reals(2))
        return;
    const zdoc_tag* doc = current_doc_get();
    if (doc && doc->unit > 1.0f)
        vstack_real_at(1) = vstack_real_at(0);
    vstack_drop_reals(1);
}

// Step function over x, r1, t1, r2, t2, ..., r(k+1): r(i) while x lies below
// t(i) (STEPUP: at or below), r(k+1) past the last threshold. Thresholds
// that do not rise give "UIRERR". STEPI reads the values as inches in a
// metric document, STEPM as millimetres in an inch document.
void builtin_step(int number)
{
    int c = 0;
    if (!pop_arg_count(&c))
        return;
    if (c < 2) {
        msgcode_set("UIDVAL");
        vstack_drop_reals(c - 1);
        return;
    }
    const zdoc_tag* doc = current_doc_get();
    const bool inch_doc = doc && doc->unit > 1.0f;
    auto value = [&](int i) {
        const float v = vstack_real_at(c - 1 - i);
        if (doc && number == B_STEPI && !inch_doc)
            return mm_rounded_from_inch(v);
        if (doc && number == B_STEPM && inch_doc)
            return inch_rounded_from_mm(v);
        return v;
    };
    const float x = vstack_real_at(c - 1);
    const float tol = number == B_STEPUP ? -STEP_TOL : STEP_TOL;
    float previous = NO_THRESHOLD;
    float result = x;
    bool failed = false;
    for (int i = 1; i < c; i += 2) {
        const float d = value(i);
        if (i + 1 >= c) {
            result = d;
            break;
        }
        const float t = value(i + 1);
        if (t < previous + STEP_TOL) {
            msgcode_set("UIRERR");
            failed = true;
            break;
        }
        if (t > x + tol) {
            result = d;
            break;
        }
        previous = t;
    }
    vstack_drop_reals(c - 1);
    if (!failed)
        vstack_real_at(0) = result;
}

// TABLE(x, mode, x1..xn, y1..yn): mode 0 interpolates linearly between the
// pairs that bracket x; mode 1 takes the y of the first x above x, other
// modes (above 0) that of the first x at or above x; outside the table the
// end values hold.
void builtin_table(int)
{
    int c = 0;
    if (!pop_arg_count(&c))
        return;
    const int n = (c - 2) / 2;
    if (c < 4 || (c - 2) % 2 != 0 || n > TABLE_PAIRS_MAX) {
        table_refused(c);
        return;
    }
    const float* base = &vstack_real_at(c - 1);
    const float x = base[0];
    const int mode = rounded(base[1]);
    const float* xs = base + 2;
    const float* ys = base + 2 + n;
    int i = 0;
    for (; i < n; ++i) {
        const bool past = mode == 0 ? xs[i] >= x : mode == 1 ? xs[i] > x + STEP_TOL : xs[i] > x - STEP_TOL;
        if (past)
            break;
    }
    float result;
    if (i == n)
        result = ys[n - 1];
    else if (i == 0 || mode > 0)
        result = ys[i];
    else if (xs[i] - xs[i - 1] <= 0.0f)
        result = ys[i];
    else
        result = ((xs[i] - x) * ys[i - 1] + (x - xs[i - 1]) * ys[i]) / (xs[i] - xs[i - 1]);
    vstack_drop_reals(c - 1);
    vstack_real_at(0) = result;
}

// TABLE2(x, y, k, nx, ny, x values, y values, z values): bilinear
// interpolation in the grid; the z value of x index i and y index j is the
// (j + ny i)-th, a missing one counts as 0. k is not used.
void builtin_table2(int)
{
    int c = 0;
    if (!pop_arg_count(&c))
        return;
    if (c < 7) {
        table_refused(c);
        return;
    }
    const float* base = &vstack_real_at(c - 1);
    const float x = base[0];
    const float y = base[1];
    const int nx = rounded(base[3]);
    const int ny = rounded(base[4]);
    const int nz = c - 5 - nx - ny;
    if (nx < 1 || ny < 1 || nx > TABLE2_AXIS_MAX || ny > TABLE2_AXIS_MAX || nz < 0 || nz > TABLE2_VALUES_MAX) {
        table_refused(c);
        return;
    }
    const float* xs = base + 5;
    const float* ys = xs + nx;
    const float* zs = ys + ny;
    auto z = [&](int i, int j) {
        const int k = j + ny * i;
        return k < nz ? zs[k] : 0.0f;
    };
    auto bracket = [](const float* v, int count, float at, int* lo, int* hi) {
        int i = 0;
        while (i < count && !(at <= v[i]))
            ++i;
        *lo = i == count ? count - 1 : i == 0 ? 0 : i - 1;
        *hi = i == count ? count - 1 : i;
    };
    int xa = 0, xb = 0, ya = 0, yb = 0;
    bracket(xs, nx, x, &xa, &xb);
    bracket(ys, ny, y, &ya, &yb);
    auto along_x = [&](int j) {
        const float span = xs[xb] - xs[xa];
        if (!(span > 0.0f))
            return z(xb, j);
        const float w = (xs[xb] - x) / span;
        return z(xa, j) * w + z(xb, j) * (1.0f - w);
    };
    const float lower = along_x(ya);
    const float upper = along_x(yb);
    const float span = ys[yb] - ys[ya];
    float result = upper;
    if (span > 0.0f) {
        const float w = (ys[yb] - y) / span;
        result = lower * w + upper * (1.0f - w);
    }
    vstack_drop_reals(c - 1);
    vstack_real_at(0) = result;
}

// SPEEDSTEP(L, s1, d1, s2, d2, ..., s(k+1)): L over the time taken at speed
// s1 up to d1, s2 up to d2, ... and s(k+1) to L; 0 when that time is 0.
void builtin_speedstep(int)
{
    int c = 0;
    if (!pop_arg_count(&c))
        return;
    const float* base = &vstack_real_at(c - 1);
    const double length = base[0];
    double start = 0.0;
    double time = 0.0;
    for (int i = 1; i < c; i += 2) {
        const double speed = base[i];
        const bool limited = i + 1 < c && base[i + 1] < length;
        const double end = limited ? base[i + 1] : length;
        if (speed > SPEED_MIN)
            time += (end - start) / speed;
        if (!limited)
            break;
        start = end;
    }
    vstack_drop_reals(c - 1);
    vstack_real_at(0) = time > SPEED_MIN ? static_cast<float>(length / time) : 0.0f;
}

// STRIPPT(point, section path, angle): the point of the section's connected
// line and bezier ends next after the given one along the direction.
void builtin_strippt(int)
{
    if (!vstack_check_reals(3) || !vstack_check_texts(1))
        return;
    const float angle = vstack_real_at(0) * DEG;
    vstack_drop_reals(1);
    char path[TEXT_AREA_LEN + 1];
    int length = 0;
    vstack_copy_text_upper(path, &length);
    if (!msgcode_ok())
        return;
    textstack_pop();
    const float unit = doc_unit_factor();
    const zcoord_tag given{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    vstack_drop_reals(2);
    zview_tag* view = current_view_get();
    if (current_doc_get() == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemref section{};
    path_find_or_parent(path, length, &view->cur, &section);
    if (!msgcode_ok())
        return;
    zitem* points = point_segment_new(given);
    connected_points_collect(&section, &points);
    const double ux = std::cos(static_cast<double>(angle));
    const double uy = std::sin(static_cast<double>(angle));
    auto along = [&](const zitem* p) {
        const zcoord_tag& q = item_as_line(p)->seg.start;
        return q.x * ux + q.y * uy;
    };
    // Bubble sort on the links: neighbours change places only when the first
    // lies clearly further along the direction.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (zitem** at = &points; *at && (*at)->link; at = &(*at)->link) {
            zitem* first = *at;
            zitem* second = first->link;
            if (along(first) - along(second) > STRIP_ORDER_TOL) {
                first->link = second->link;
                second->link = first;
                *at = second;
                swapped = true;
            }
        }
    }
    const zitem* chosen = points->link ? points->link : points;
    const zcoord_tag result = item_as_line(chosen)->seg.start;
    while (points) {
        zitem* next = points->link;
        points->link = nullptr;
        item_free(&points);
        points = next;
    }
    vstack_push_point(result);
}

// The library has no screen whose text size it could report.
void builtin_textsize(int)
{
    if (!vstack_check_reals(2))
        return;
    vstack_drop_reals(1);
    vstack_real_at(0) = 0.0f;
}
