// Plotting styles: the records of a named style (its entries pair a pen or a
// style kind and a tool with an item filter) and of one entry. The style list
// hangs in the interpreter state; records are recycled through the free
// lists of the colour table (kernel/ruletypes/colour_table.h). The look-up of
// the entry that gives an item its output, with its per-style cache, is in
// kernel/runtime/plot_style_lookup.h.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/filter.h"

struct zstyleentry;

constexpr int PLOT_STYLE_NAME_LEN = 260;
constexpr int PLOT_STYLE_CACHE = 6;

struct zplotstyle {
    std::array<char, PLOT_STYLE_NAME_LEN> name;       // zero-terminated
    int16_t rule;                                     // RULE value
    int16_t flag;                                     // 1 when created
    uint8_t mark;
    std::array<int32_t, PLOT_STYLE_CACHE> cache;      // item-class keys of the cached matches
    int32_t cache_pos;                                // slot the cache fills next (0..5)
    std::array<zstyleentry*, PLOT_STYLE_CACHE> cache_entry;  // entry matched per key; null = empty slot
    zstyleentry* entries;
    zplotstyle* next;
};

struct zstyleentry {
    int32_t code;         // kind * 100 + pen: kind 0..100 pen, 101 actual, 102 burn, 103 generic
    float width;          // pen width in millimetres
    zseldata filter;      // owns its criterion lists
    int16_t tool;         // -1 for none
    zstyleentry* next;
};
