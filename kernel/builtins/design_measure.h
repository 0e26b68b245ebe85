// Design measures: the sizes of a design or layout that the size settings,
// the standard-variable menus and the numeric system variables read.

#pragma once

struct zdoc_tag;

// The larger of the width and height of the design, in document units: the
// extent of the whole design, or for a layout workspace the larger side of
// the extent of its :L1 lines. 0 without a document or for an empty design.
float design_larger_size(zdoc_tag* doc);
