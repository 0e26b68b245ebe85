// Design measures: the sizes of a design or layout that the size settings,
// the standard-variable menus and the numeric system variables read.

#pragma once

struct zdoc_tag;
struct zseldata;

// The larger of the width and height of the design, in document units: the
// extent of the whole design, or for a layout workspace the larger side of
// the extent of its :L1 lines. 0 without a document or for an empty design.
float design_larger_size(zdoc_tag* doc);

// The area inside the closed outlines of the design's items that the filter
// passes, and that area less the holes, in square millimetres. With a print
// item above 0 only the sections that print item prints on are measured.
// The loops are built with a tolerance of 0.254.
void design_area_measure(zdoc_tag* doc, const zseldata* filter, int print_item, float* area,
                         float* area_less_holes);
