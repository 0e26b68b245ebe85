// Unit roundings shared by the builtins: millimetres to inch fractions and
// inches to whole, half or tenth millimetres.
#pragma once

// x millimetres as inches rounded to 1/16 above 0.25 inch, to 1/32 above
// 0.125 inch, else to 1/64; the sign of x is kept.
float inch_rounded_from_mm(float x);
// x inches as millimetres rounded to 1 above 10 mm, to 0.5 above 0.35 mm,
// else to 0.1; the sign of x is kept.
float mm_rounded_from_inch(float x);
