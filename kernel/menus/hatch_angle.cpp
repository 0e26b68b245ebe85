// Hatch angles as the attribute commands and the hatch reader keep them.

#include "kernel/menus/hatch_angle.h"

#include <cmath>

float hatch_angle_degrees(float radians)
{
    double d = static_cast<double>(radians) * 180.0 / 3.14159265358979323846;
    if (d < 0.0)
        d += 180.0;
    if (std::fabs(d) < 0.005)
        return 0.0f;
    return static_cast<float>(std::round(d * 100.0) / 100.0);
}
