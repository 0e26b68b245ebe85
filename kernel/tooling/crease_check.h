// The crease cutback check: every crease end with an end gap is measured
// against the cuts and the other creases, and the cutback it needs is drawn
// beside the one it has (marks and a value text, by the outcome).
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zseldata;

// Output switches of the check.
constexpr uint32_t ccann_bridge_compare = 0x100;
constexpr uint32_t ccann_marks = 0x200;
constexpr uint32_t ccann_from_end_point = 0x400;
constexpr uint32_t ccann_text_cuts = 0x1000;
constexpr uint32_t ccann_text_half_cut = 0x2000;
constexpr uint32_t ccann_text_crease = 0x4000;
constexpr uint32_t ccann_text_short = 0x8000;

// Copies of the line/arc items (and beziers when asked) under the root
// reference whose rule type lies in the range text and whose line numbers
// pass the filter's line ranges (the filter may be null); with_windows also
// limits them to the filter's window boxes.
zitem* rule_set_collect(zdoc_tag* doc, const zseldata* filter, const zitemref* root, const char* types,
                        bool with_beziers, bool with_windows = false);

// The annotation of the crease's start end (end flag 1 when the crease was
// reversed for its other end; it orders the marks' corners only): nothing
// unless the crease's pattern has a nick gap starting at its start.
zitem* crease_end_annotate(zdoc_tag* doc, const zitem* crease, zitemtree* cuts, zitemtree* creases, int end,
                           uint32_t switches, float text_size);

// Both ends of every crease of the document tested against the cuts and the
// other creases; the annotation items (null without a document).
zitem* cutcrease_annotate(zdoc_tag* doc, const zseldata* filter, const zitemref* root, uint32_t switches,
                          float text_size);
