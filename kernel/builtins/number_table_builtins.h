// Number, vector and table builtins: tangent and cotangent, vector
// arithmetic on points, the choice between a metric and an inch value, step
// functions, one- and two-dimensional tables, the average speed over speed
// steps, the next strip point along a direction and the text-size query.
// Each handler works on the real (and text) stack as the dispatcher left it.

#pragma once

void builtin_tangent(int number);    // TAN, COTAN
void builtin_vector(int number);     // VECADD, VECSUB, VECSCALE, VECBYANG, VECROTATE
void builtin_units_choice(int);      // UNITS, BUNITS
void builtin_step(int number);       // STEp, STEPI, STEPM, STEPUP
void builtin_table(int);             // TABLE
void builtin_table2(int);            // TABLE2
void builtin_speedstep(int);         // SPEEDSTEP
void builtin_strippt(int);           // STRIPPT
void builtin_textsize(int);          // TEXTSIZE

// Table sizes: the one-dimensional table holds TABLE_PAIRS_MAX pairs, the
// two-dimensional one TABLE2_AXIS_MAX values on each axis and
// TABLE2_VALUES_MAX table values. A larger or malformed table gives "UIDVAL".
constexpr int TABLE_PAIRS_MAX = 100;
constexpr int TABLE2_AXIS_MAX = 100;
constexpr int TABLE2_VALUES_MAX = 996;
