// Plain geometry records shared by the whole kernel: the point, the extent
// box, the 2D affine transform and the line/arc segment (defined with the
// library's public records, which hosts see too), with the tolerances and
// angle constants every geometric routine uses. The routines on them live
// in point.h, segment.h, xform.h and kernel/model/extent.h.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

// Kernel-wide tolerances and angle constants, in float as the geometry uses them.
constexpr float geom_tol = 0.005f;          // two points closer than this are the same point
constexpr float geom_angle_tol = 1e-5f;     // angles and direction components
constexpr float geom_pi = 3.1415927f;
constexpr float geom_2pi = 6.2831855f;
constexpr float geom_half_pi = 1.5707964f;
constexpr double geom_pi_d = 3.14159265358979323846;
constexpr double geom_2pi_d = 6.28318530717958647692;

// The empty extent box and the limit above which a box counts as empty for transforms.
constexpr float extent_empty_lo = 1e11f;
constexpr float extent_empty_hi = -1e11f;
constexpr float extent_empty_limit = 1e10f;
