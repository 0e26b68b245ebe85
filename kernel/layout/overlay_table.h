// The item table of an overlay: the designs and sections an overlay of a
// layout selects, in parallel arrays, as the layout code fills it.
#pragma once

#include <array>
#include <cstdint>

constexpr int OVERLAY_ENTRIES = 301;
constexpr int OVERLAY_DESIGN_LEN = 260;
constexpr int OVERLAY_SECTION_LEN = 132;

struct zoverlaytable {
    // Zero-terminated within their arrays; an empty design name means the
    // section text is resolved in the layout itself.
    std::array<std::array<char, OVERLAY_DESIGN_LEN>, OVERLAY_ENTRIES> design;
    std::array<std::array<char, OVERLAY_SECTION_LEN>, OVERLAY_ENTRIES> section;
    std::array<uint8_t, OVERLAY_ENTRIES> selected;
    int16_t count;
};
