// The arithmetic and comparison operators of the language on two reals:
// shared by the builtins and by the executor's in-place steps, so that both
// give the same results and refuse the same divisions.

#pragma once

#include <cmath>

constexpr float COMPARE_TOL = 1e-4f;   // reals closer than this compare equal
constexpr double DIV_LIMIT = 1e10;     // a / b is refused when |a| >= |b| * DIV_LIMIT

// Builtin numbers of the operators.
constexpr int BUILTIN_EQ = 301;
constexpr int BUILTIN_GE = 306;
constexpr int BUILTIN_ADD = 310;
constexpr int BUILTIN_SUB = 311;
constexpr int BUILTIN_MUL = 312;
constexpr int BUILTIN_DIV = 313;
constexpr int BUILTIN_USUB = 315;

// True when a / b may be taken.
inline bool arith_div_allowed(float a, float b)
{
    return std::fabs(static_cast<double>(a)) < std::fabs(static_cast<double>(b)) * DIV_LIMIT;
}

// a + b, a - b or a * b for ADD, SUB, MULt; a for another number.
inline float arith_apply(int number, float a, float b)
{
    switch (number) {
    case BUILTIN_ADD: return a + b;
    case BUILTIN_SUB: return a - b;
    case BUILTIN_MUL: return a * b;
    default: return a;
    }
}

// 1 or 0: EQ, NE, LT, LE, GT, GE (301 to 306) of a and b within COMPARE_TOL.
inline float compare_apply(int number, float a, float b)
{
    bool r = false;
    switch (number) {
    case 301: r = std::fabs(b - a) < COMPARE_TOL; break;
    case 302: r = !(std::fabs(b - a) < COMPARE_TOL); break;
    case 303: r = a < b - COMPARE_TOL; break;
    case 304: r = !(a > b + COMPARE_TOL); break;
    case 305: r = a > b + COMPARE_TOL; break;
    case 306: r = !(a < b - COMPARE_TOL); break;
    default: break;
    }
    return r ? 1.0f : 0.0f;
}
