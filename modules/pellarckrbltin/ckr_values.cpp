// Environment settings of the double-line builtin and the four-decimal
// rounding and the coordinate printing of the bezier builtin: plain arithmetic
// on texts and numbers,
// kept apart from the calls into the kernel and the contour database.

#include "modules/pellarckrbltin/ckr_values.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int ckr_fixed6(double value, char* out)
{
    // The value is m / 2^k exactly; its millionths m * 10^6 / 2^k are rounded
    // to the nearest integer, an exact half to even.
    constexpr std::uint64_t million = 1000000;
    if (!(std::fabs(value) < 9.2e12))   // also NaN and the infinities
        return std::snprintf(out, ckr_fixed6_room, "%.6f", value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((static_cast<std::uint64_t>(1) << 52) - 1);
    if (exponent != 0)
        m |= static_cast<std::uint64_t>(1) << 52;
    // Below 2^44 k is at least 9; from 127 up the millionths are below a
    // half (m * 10^6 < 2^73) and round to 0.
    const int k = exponent != 0 ? 1075 - exponent : 1074;
    std::uint64_t q = 0;
    if (m != 0) {
        const unsigned __int128 n = static_cast<unsigned __int128>(m) * million;
        if (k < 127) {
            q = static_cast<std::uint64_t>(n >> k);
            const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << k) - 1);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
            if (rest > half || (rest == half && (q & 1) != 0))
                ++q;
        }
    }
    char* p = out;
    if (std::signbit(value))
        *p++ = '-';
    char digits[24];
    int n = 0;
    std::uint64_t whole = q / million;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (n > 0)
        *p++ = digits[--n];
    *p++ = '.';
    std::uint64_t part = q % million;
    for (int i = 5; i >= 0; --i) {
        p[i] = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    p += 6;
    *p = '\0';
    return static_cast<int>(p - out);
}
