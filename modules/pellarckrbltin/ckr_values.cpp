// Environment settings of the double-line builtin and the four-decimal
// rounding of the bezier builtin: plain arithmetic on texts and numbers,
// kept apart from the calls into the kernel and the contour database.

#include "modules/pellarckrbltin/ckr_values.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

int ckr_batch_limit(const char* text)
{
    if (text == nullptr)
        return ckr_default_batch_limit;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double ckr_gap(const char* text, double default_value, bool large_gap)
{
    if (!large_gap)
        return ckr_small_gap;
    double value = default_value;
    if (text != nullptr) {
        char* end = nullptr;
        value = std::strtod(text, &end);
        if (end == text || std::isnan(value))
            value = 0.0;
        // The options keep the gap as a float.
        if (value > FLT_MAX)
            value = FLT_MAX;
        else if (value < -FLT_MAX)
            value = -FLT_MAX;
    }
    return value > ckr_large_gap ? value : ckr_large_gap;
}

bool ckr_round4(double value, float* out)
{
    if (!std::isfinite(value))
        return false;
    double r = value * 10000.0;
    r = r > 0.0 ? r + 0.5 : r - 0.5;
    // Below 2^31 the value goes through a 32-bit integer; above, it is
    // truncated in double, which gives the same for every value both can hold.
    constexpr double limit = 2147483648.0;
    if (std::fabs(r) < limit)
        r = static_cast<double>(static_cast<int>(r));
    else
        r = std::trunc(r);
    r /= 10000.0;
    if (!std::isfinite(r) || std::fabs(r) > FLT_MAX)
        return false;
    *out = static_cast<float>(r);
    return true;
}
