// The automatic-bridge table of a document: gap widths by rule length and the
// length limits at which straight lines and arcs get one more bridge. The
// record and its defaults; the bridge counts and widths taken from it are
// kernel/ruletypes' (auto_bridge.h).

#pragma once

#include <array>
#include <cstdint>

constexpr int AUTOBRIDGE_LIMITS = 5;

struct zautobridge {
    std::array<float, AUTOBRIDGE_LIMITS> widths;       // gap width from the matching length limit on
    std::array<float, AUTOBRIDGE_LIMITS> lengths;      // length limits; a 0 ends the list
    int32_t mode;                                      // 1: counts from the count limits
    uint8_t on;                                        // automatic bridging switched on
    std::array<float, AUTOBRIDGE_LIMITS> line_limits;  // one more bridge at each limit reached
    std::array<float, AUTOBRIDGE_LIMITS> arc_limits;
};

// Sets the table's defaults: widths 1.19, 1.5875, 3.175 and 4.7625 from the
// lengths 0, 3.175, 12.7 and 19.05; counts on, one more bridge at 19.05, 82.55
// and 304.8 for lines and at 63.5 for arcs.
void autobridge_defaults(zautobridge* table);
