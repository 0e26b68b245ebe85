// Numeric builtins: integer part, rounding to a step, modulo, powers,
// extremes, clamping, step tables, modifier chains, speed caps and unit
// conversions. Each works on the real stack of zstate; the variadic ones find
// their argument count on top. Handlers of the builtin dispatch table.
#pragma once

void builtin_integer(int);
// number 212 ROUnd, 213 ROUNDDown, 214 ROUNDUp
void builtin_round(int number);
void builtin_mod(int);
void builtin_power(int);
// number 162 MAXimum, 165 MINimum
void builtin_extreme(int number);
void builtin_minmax(int);
void builtin_linestep(int);
void builtin_modify(int);
void builtin_runspeed(int);
// number 149 LENUNIT, 12 AREAUNIT
void builtin_unit_convert(int number);
void builtin_inch(int);
void builtin_mm(int);
