// The automatic-bridge table of a document: gap widths by rule length and
// the length limits at which straight lines and arcs get one more bridge.
// New cutting rules take their bridges from it while automatic bridging is on.

#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;

constexpr int AUTOBRIDGE_LIMITS = 5;

struct zautobridge {
    std::array<float, AUTOBRIDGE_LIMITS> widths;       // gap width from the matching length limit on
    std::array<float, AUTOBRIDGE_LIMITS> lengths;      // length limits; a 0 ends the list
    int32_t mode;                                      // 1: counts from the count limits
    uint8_t on;                                        // automatic bridging switched on
    std::array<float, AUTOBRIDGE_LIMITS> line_limits;  // one more bridge at each limit reached
    std::array<float, AUTOBRIDGE_LIMITS> arc_limits;
};

// Sets the defaults of the document's table.
void doc_bridge_table_init(zdoc_tag* doc);
