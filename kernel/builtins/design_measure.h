// Design measures: the sizes, areas, board weights and waste of a design or
// layout that the size settings, the standard-variable menus and the numeric
// system variables read, and the rule lengths of a tool's sections that pass
// a type filter (LENTYPE, RULELEN and the rule-length system variables).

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

// The summed areas (with and without holes, square millimetres) of the
// one-ups of a layout's :L1: each distinct pair of placed design and section
// class is measured once and counted as often as it is placed. False (and
// zeros) when the document has no :L1.
bool layout_oneup_areas(zdoc_tag* layout, float* area, float* area_less_holes);

// Measure selectors of design_measure and print_item_measure.
enum zmeasure : int {
    MEASURE_WIDTH = 1,
    MEASURE_HEIGHT = 2,
    MEASURE_WITH_GRAIN = 3,
    MEASURE_ACROSS_GRAIN = 4,
    MEASURE_AREA_A = 5,
    MEASURE_AREA_B = 6,
    MEASURE_WEIGHT_KG = 7,
    MEASURE_WEIGHT_LB = 8,
    MEASURE_WASTE_A = 9,
    MEASURE_WASTE_B = 10,
    MEASURE_APERTURE_HEIGHT = 11,
    MEASURE_APERTURE_WIDTH = 12,
    MEASURE_LARGER = 13,
    MEASURE_STORED = 14
};

// One measure of a design or layout in document units (areas in square
// document units, weights in kg or lb, waste in percent). A layout
// workspace measured outside a costing run takes its sizes from the :L1
// lines and its areas from the one-ups against the sheet. 0 for a null
// document. second_area, when given, receives area B beside area A.
float design_measure(zdoc_tag* doc, int selector, float* second_area);
// The measure of the outline of one print item of the document (the
// costing context's, else the document's own for the whole design).
float print_item_measure(zdoc_tag* doc, int selector);

// Pushes the total length, in document units, of the rules of a tool's
// sections (selectors 1..10: design, design expanded, strip, design with
// tools expanded, die, female strip, male strip, male strip by tool types,
// guillotine, varnish) that pass the filter text (the tool's default filter
// when null). A filter that does not parse or a missing section gives 0 and
// no message code; the caller's stacks are kept as they were.
void rule_length_by_tool(int tool, const char* filter_text);

void builtin_lentype(int);   // LENTYPE
void builtin_rulelen(int);   // RULELEN
