// Tool classes of the manufacturing output options: each names, by a
// selection filter over rule types and subtypes, which rules one tool cuts
// and the width of that tool. Tooling steps that must leave room for a tool
// (the channels of the lower stripping board) look a tool up here by width.
#pragma once

#include "kernel/model/filter.h"

// One tool class: its filter (a type criterion under key 10 or 11, a subtype
// criterion under key 9) and the width it cuts. The list is the caller's.
struct ztoolclass {
    zseldata filter;
    float width;
    ztoolclass* next;
};

// The output options as the tooling steps read them.
struct zoutoptions {
    ztoolclass* tool_classes;
};
