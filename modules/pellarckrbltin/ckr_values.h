// Values the double-line and bezier builtins compute without the kernel: the
// batch limit and the output pass's gap from their environment texts, and
// the rounding of a bezier's coordinates to four decimals and the printing of
// its pieces' coordinates.
#pragma once

// Batch limit when "MAX_CKR_LINES" is not set.
constexpr int ckr_default_batch_limit = 27000;
// Smallest gap of the output pass when a large gap is asked for.
constexpr double ckr_large_gap = 20.0;
// Gap of the output pass without a large gap.
constexpr double ckr_small_gap = 0.001;

// The batch limit of a "MAX_CKR_LINES" text: its leading integer, clamped to
// the range of int; a text that is not a number reads as 0; null (the
// variable unset) gives the default.
int ckr_batch_limit(const char* text);

// The gap of the output pass. Without a large gap it is ckr_small_gap,
// whatever the rest. With one it is the larger of ckr_large_gap and the
// value: the leading number of the "PELLAR_CKR_GAPTOLERANCE" text when set
// (not a number: 0.0; clamped to the range of float), else the options'
// default.
double ckr_gap(const char* text, double default_value, bool large_gap);

// Rounds to four decimals, halves away from zero, into a float. False for a
// value that is not finite or whose rounded value a float cannot hold.
bool ckr_round4(double value, float* out);

// Room enough for any double written by ckr_fixed6, with its NUL.
constexpr int ckr_fixed6_room = 320;

// Writes the value as "%.6f" does (in the default rounding mode, exact halves
// to even) into out, which holds at least ckr_fixed6_room bytes, and returns
// the length. Values below 2^63 millionths, nearly all coordinates, are
// written from exact integer arithmetic without the library's big-number
// formatting; the rest go through snprintf.
int ckr_fixed6(double value, char* out);
