// OKNIFE: whether the included designs (one-ups) of a section lie on one
// another, overlap or cross, at the coincidence tolerance of the knife
// searches. The options fill one parameter block that the double-line
// pass's include check compares, reports and stores.
#pragma once

#include <cstdint>

constexpr int CMD_OKNIFE = 238;
constexpr int oknife_ranges_max = 800;

// ITEms (pairs of numbers, each value x 100; a "to" above 300 runs to the
// end) or else LAYERs (the first line of each section path found; a path not
// found is skipped and its code cleared) as line ranges; returns the count.
int oknife_ranges_collect(int16_t* from, int16_t* to);
// OKNIFE: "UIDVAL" for KEEp 100 or more.
void oknife_cmd();
