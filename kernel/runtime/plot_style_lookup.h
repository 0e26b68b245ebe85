// Plotting-style look-up: finding a style by name, the entry of the current
// style that gives an item its output (cached per style for the six most
// recent item classes), releasing a style, splitting pen codes and the set of
// rule-type codes the tooling output takes. The records are in
// kernel/runtime/plot_styles.h; the styles themselves are made by STYle.
#pragma once

#include <cstdint>

struct zitem;
struct zdoc_tag;
struct zplotstyle;
struct zstyleentry;

// The style of that name in the interpreter's style list (case ignored,
// multibyte-aware, over at most 260 characters) and its RULE number. Without
// one: null and 0, the STYle option echoed and "UIDSTY".
zplotstyle* plotstyle_find(const char* name, int16_t* number_out);
// The same search without a message: null when there is no such style.
zplotstyle* plotstyle_named(const char* name);

// The output of the first entry of the style whose filter accepts the item:
// its code (kind x 100 + pen), its width and its number (the tool, or the
// rule-type code - 139 for the codes 140 to 169 of lines and beziers).
// No item, a picture or a file window: 1, 0, 1. No match: 1, 0, 0. Returns
// the entry matched, null without one. Sets no message code.
const zstyleentry* style_rule_match(const zitem* item, zdoc_tag* doc, zplotstyle* style,
                                    int32_t* kind_out, float* value_out, int16_t* number_out);
// Empties the style's six cached matches; run whenever its entries change.
void style_cache_clear(zplotstyle* style);
// Returns the style and its entries to their free lists (each entry's filter
// reset) and clears the pointer. The caller unlinks it from any list first.
void plotstyle_free(zplotstyle** style);

// h = code / 100, t = (code mod 100) x 10: below 4 a = h + t, b = c = 0;
// else a = t, b = h mod 10, c = code / 1000.
void pen_code_split(int32_t code, int32_t* a, int32_t* b, int32_t* c);
// True for the rule-type codes 0, 10, 11, 85, 98, 207 to 210, 212, 213,
// 215 and 219 to 222.
bool rule_code_in_output_set(int32_t code);
