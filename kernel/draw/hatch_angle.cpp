// Hatch angles as the attribute commands and the hatch reader keep them and
// compare them.

#include "kernel/draw/hatch_angle.h"

#include <cmath>

namespace {

constexpr float ANGLE_TOL = 0.001f;

}  // namespace

float angle_deg_round(float radians)
{
    float a = radians / 0.01745329f;
    if (a < 0.0f)
        a = static_cast<float>(static_cast<double>(a) + 180.0);
    if (std::fabs(a) < 0.005f)
        a = 0.0f;
    float q = a / 0.01f;
    double i = 0.0;
    double f = std::modf(static_cast<double>(q), &i);
    if (f >= 0.5)
        return static_cast<float>((i + 1.0) * 0.01);
    if (f <= -0.5)
        return static_cast<float>((i - 1.0) * 0.01);
    return static_cast<float>(i * 0.01);
}

bool angles_equal_deg(float a, float b)
{
    if (a < 0.0f)
        a += 360.0f;
    if (b < 0.0f)
        b += 360.0f;
    return std::fabs(a - b) < ANGLE_TOL;
}
