// "bezierarcs": one cubic bezier given as eight numbers turned by the kernel
// into the lines and arcs that approximate it, returned as an array of small
// arrays and printed one line per piece.
#pragma once

#include "platform/zvlshr/zvlshr.h"

// The builtin: (x0, y0, x3, y3, x1, y1, x2, y2): start, end, first control,
// second control. zbltin_bad_args for another count, an argument that is not
// a number, or one that is not finite (nothing is made then).
zvlobj ckr_bezierarcs(std::int32_t argc, zvlobj* argp);
