// Etch codes of the tool sections: the rule type in which texts and marks of
// a tool are etched, chosen by the top-level section that holds them.
#pragma once

#include <cstdint>

struct zitemref;

constexpr int16_t ETCH_DIE = 18;          // also any section that names no tool
constexpr int16_t ETCH_LOWER = 178;       // "FSTRIP"
constexpr int16_t ETCH_UPPER = 193;       // "MSTRIP"
constexpr int16_t ETCH_FRONT_WASTE = 197; // "GUILL"
constexpr int16_t ETCH_BLANKER = 201;     // "BLANK"
constexpr int16_t ETCH_NAME_TOOL = 107;   // "COUNTER" or a section of class 9

// The etch code of the top-level section (directly under the document's
// root) that holds the reference, compared over all 10 blank-padded
// characters; 18 for the root itself or a section that names no tool. A
// reference inside placed designs is judged by the outermost placing entry.
int16_t tool_etch_code(const zitemref* ref);
