// The U-section of a layer that receives new items: "U1", "U2", ... at lines
// 15000, 15100, ... of the layer section, each filled up to line 29499
// before the next is started.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitemtree;

constexpr int USECTION_BASE_LINE = 14900;   // "U%d" sits at 14900 + 100 k
constexpr int USECTION_LAST_LINE = 29499;   // a U-section takes lines up to this
constexpr int USECTION_MAX = 150;           // 14900 + 100 k stays within 30000

// The U-section of the layer section that takes the next item, made when
// missing; *line := its last line + 1. Null when every U-section is full.
// Sets no message code.
zitemtree* dest_usection_find(zdoc_tag* doc, zitemtree* layer, int16_t* line);
