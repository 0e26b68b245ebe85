// The parsed variable name `zvarname` and its limits: every dot-separated part
// of a name packed into one 32-bit key. The interpreter state and the level
// records hold such names; the codec that parses and formats them is in
// kernel/core/varname.h.

#pragma once

#include <array>
#include <cstdint>

constexpr int VARNAME_PARTS = 6;     // at most six parts in a name
constexpr int VARNAME_PART_LEN = 6;  // at most six characters in a part (without "&")
constexpr int32_t VARKEY_WHOLE_DOC = 1;  // key of "#W.": the document as one record

// Kinds of a key and of a name (the kind of its last part).
enum : int32_t {
    VARKIND_REAL = 0,
    VARKIND_STRING = 1,
    VARKIND_RECORD = 2,
};

// A parsed variable name.
struct zvarname {
    std::array<int32_t, VARNAME_PARTS> keys;  // packed key of each part, first first
    int16_t count;                            // number of parts, 1..6
    uint8_t lead_dot;                         // 1: member of the current record
    int32_t kind;                             // kind of the last part
};
