// Numeric builtins on the real stack, in single precision like the rest of
// the expression machine, and the unit roundings they share.

#include "kernel/builtins/numeric_builtins.h"

#include <cmath>

#include "kernel/builtins/builtin_units.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/model/document.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float TOL = 1e-4f;
constexpr float STEP_MIN = 1e-5f;
constexpr float ROUND_LIMIT = 2147483646.0f;
constexpr float POWER_LIMIT = 1e10f;
constexpr float POWER_SMALL = 1e-10f;
constexpr float EXP_LIMIT = 23.025851f;  // ln(1e10)
constexpr int MODIFIERS_MAX = 100;
constexpr int ROUND_DOWN = 213;
constexpr int ROUND_UP = 214;
constexpr int MINIMUM = 165;
constexpr int AREAUNIT = 12;

// a * d + 0.5 truncated, divided by d (a is not negative). The truncation is
// done in floating point, so a value beyond the range of an int (INCH of a
// hundred million inches) is rounded like any other instead of overflowing.
float truncate_half(float a, float d)
{
    return std::trunc(a * d + 0.5f) / d;
}

float unit_code_factor(float code)
{
    // Rounded in floating point first: a code far out of range is simply
    // another code (feet), not an overflow of the conversion to int.
    const float rounded = std::floor(code + 0.5f);
    const int u = rounded >= 0.0f && rounded <= 4.0f ? static_cast<int>(rounded) : 5;
    switch (u) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return 10.0f;
    case 3: return 1000.0f;
    case 4: return 25.4f;
    default: return 304.8f;
    }
}

}  // namespace

float inch_rounded_from_mm(float x)
{
    float a = std::fabs(x) / 25.4f;
    float r = a > 0.25f ? truncate_half(a, 16.0f) : a > 0.125f ? truncate_half(a, 32.0f) : truncate_half(a, 64.0f);
    return x < 0.0f ? -r : r;
}

float mm_rounded_from_inch(float x)
{
    float m = std::fabs(x) * 25.4f;
    float r = m > 10.0f ? truncate_half(m, 1.0f) : m > 0.35f ? truncate_half(m, 2.0f) : truncate_half(m, 10.0f);
    return x < 0.0f ? -r : r;
}

void builtin_integer(int)
{
    if (!vstack_check_reals(1))
        return;
    float x = vstack_real_at(0);
    float r = std::floor(x + 0.5f);
    if (r > x + TOL)
        r -= 1.0f;
    vstack_real_at(0) = r;
}

void builtin_round(int number)
{
    if (!vstack_check_reals(2))
        return;
    float step = vstack_real_at(0);
    vstack_drop_reals(1);
    if (!(step > STEP_MIN))
        return;
    float c = vstack_real_at(0) / step;
    float e = std::fabs(c) <= 10.0f ? 0.5f - 2e-5f : 0.5f - std::fabs(c) * 5e-6f;
    if (number == ROUND_DOWN)
        c -= e;
    else if (number == ROUND_UP)
        c += e;
    if (!(std::fabs(c) <= ROUND_LIMIT)) {
        msgcode_set("UIDVAL");
        return;
    }
    vstack_real_at(0) = std::floor(c + 0.5f) * step;
}

void builtin_mod(int)
{
    if (!vstack_check_reals(2))
        return;
    float b = vstack_real_at(0);
    vstack_drop_reals(1);
    if (!(b >= TOL)) {
        msgcode_set("UIDIVZ");
        return;
    }
    float a = vstack_real_at(0);
    float q = std::floor(a / b + 0.5f);
    float r = a - q * b;
    if (r < -TOL)
        r += b;
    else if (r < 0.0f)
        r = 0.0f;
    vstack_real_at(0) = r;
}

void builtin_power(int)
{
    if (!vstack_check_reals(2))
        return;
    float exponent = vstack_real_at(0);
    float base = vstack_real_at(1);
    vstack_drop_reals(1);
    float result = 0.0f;
    float r = std::floor(exponent + 0.5f);
    if (std::fabs(exponent - r) < STEP_MIN && std::fabs(r) <= 8.0f) {
        int times = static_cast<int>(std::fabs(r));
        float f = 1.0f;
        for (int k = 0; k < times && f < POWER_LIMIT; ++k)
            f = f >= POWER_SMALL ? f * std::fabs(base) : 0.0f;
        if (r < 0.0f) {
            if (!(f >= POWER_SMALL)) {
                msgcode_set("UIDIVZ");
                return;
            }
            f = 1.0f / f;
        }
        result = base < 0.0f && times % 2 == 1 ? -f : f;
    } else if (base < -STEP_MIN) {
        msgcode_set("UIDARG");
    } else if (base <= STEP_MIN) {
        if (exponent <= -STEP_MIN)
            msgcode_set("UIDARG");
    } else {
        float d = std::log(base) * exponent;
        if (d >= EXP_LIMIT)
            msgcode_set("UIDVAL");
        else if (d > -EXP_LIMIT)
            result = std::exp(d);
    }
    vstack_real_at(0) = result;
    if (std::fabs(result) > POWER_LIMIT)
        msgcode_set("UIDVAL");
}

void builtin_extreme(int number)
{
    int n = 0;
    if (!vstack_pop_count(&n) || n <= 1)
        return;
    float best = vstack_real_at(n - 1);
    for (int k = 0; k < n - 1; ++k) {
        float v = vstack_real_at(k);
        best = number == MINIMUM ? std::fmin(best, v) : std::fmax(best, v);
    }
    vstack_drop_reals(n - 1);
    vstack_real_at(0) = best;
}

void builtin_minmax(int)
{
    if (!vstack_check_reals(3))
        return;
    float hi = vstack_real_at(0);
    float lo = vstack_real_at(1);
    float x = vstack_real_at(2);
    vstack_drop_reals(2);
    vstack_real_at(0) = lo > x ? lo : std::fmin(x, hi);
}

// Values after x: y0, x1, y1, ..., xk, yk. The value is y0 up to x1, linear
// between thresholds, and yk beyond the last threshold. Two thresholds closer
// than 1e-5 give the value at the lower one, y(k-2), not the table's first
// value y0: a vanishing interval must not make the curve jump back to its
// start.
void builtin_linestep(int)
{
    int n = 0;
    if (!vstack_pop_count(&n) || n <= 1)
        return;
    const float* v = &zstate->value_stack[zstate->value_top - n + 1];  // v[0] = x
    float x = v[0];
    float result = v[n - 1];
    for (int k = 1; 2 * k < n; ++k) {
        float xk = v[2 * k];
        if (xk < x)
            continue;
        if (k == 1) {
            result = v[1];
        } else {
            float x0 = v[2 * k - 2];
            float y0 = v[2 * k - 3];
            float y1 = v[2 * k - 1];
            result = xk - x0 <= STEP_MIN ? y0 : y0 + (x - x0) / (xk - x0) * (y1 - y0);
        }
        break;
    }
    vstack_drop_reals(n - 1);
    vstack_real_at(0) = result;
}

void builtin_modify(int)
{
    int n = 0;
    if (!vstack_pop_count(&n))
        return;
    if (n <= 1)
        return;
    int m = (n - 1) / 3;
    if (m > MODIFIERS_MAX) {
        msgcode_set("UIDVAL");
        vstack_drop_reals(n - 1);
        return;
    }
    const float* v = &zstate->value_stack[zstate->value_top - n + 1];  // v[0] = a
    float a = v[0];
    for (int k = 0; k < m; ++k) {
        float flag = v[1 + 3 * k];
        // The operation truncated to an integer; a value beyond the codes
        // (however large) is another code that does nothing.
        const float op_value = std::trunc(v[2 + 3 * k]);
        const int op = op_value >= 0.0f && op_value <= 7.0f ? static_cast<int>(op_value) : -1;
        float value = v[3 + 3 * k];
        if (!(flag > 0.0f))
            continue;
        switch (op) {
        case 0: a *= 1.0f + value / 100.0f; break;
        case 1: a *= 1.0f - value / 100.0f; break;
        case 2: a += value; break;
        case 3: a -= value; break;
        case 4: a *= value; break;
        case 5: if (value > 0.0f) a /= value; break;
        case 6: if (a < value) a = value; break;
        case 7: if (a > value) a = value; break;
        default: break;
        }
    }
    vstack_drop_reals(n - 1);
    vstack_real_at(0) = a;
}

void builtin_runspeed(int)
{
    if (!vstack_check_reals(3))
        return;
    float t = vstack_real_at(0);
    float l = vstack_real_at(1);
    float s = vstack_real_at(2);
    vstack_drop_reals(2);
    if (t > 0.0f && l / t > 0.0f)
        vstack_real_at(0) = std::fmin(s, l / t);
}

void builtin_unit_convert(int number)
{
    if (!vstack_check_reals(2))
        return;
    float unit = unit_code_factor(vstack_real_at(0));
    vstack_drop_reals(1);
    if (unit == 0.0f)
        return;
    float ratio = doc_unit_factor() / unit;
    vstack_real_at(0) *= number == AREAUNIT ? ratio * ratio : ratio;
}

void builtin_inch(int)
{
    if (vstack_check_reals(1) && current_doc_get() && doc_unit_factor() < 10.0f)
        vstack_real_at(0) = mm_rounded_from_inch(vstack_real_at(0));
}

void builtin_mm(int)
{
    if (vstack_check_reals(1) && current_doc_get() && doc_unit_factor() > 10.0f)
        vstack_real_at(0) = inch_rounded_from_mm(vstack_real_at(0));
}
