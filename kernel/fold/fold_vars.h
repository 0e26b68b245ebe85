// The fold variables of a flat design ("FOLDA." for design 1, "FOLDA.D<n>."
// for design n): the number of fold entries, the values of a fold entry
// found by its label, the list of every fold label, and the labelled line a
// label names.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

// Longest fold name and label the readers take; longer ones match nothing.
constexpr int FOLD_NAME_MAX = 255;
// Longest path and value part of a label.
constexpr int FOLD_LABEL_PART_MAX = 131;
constexpr int FOLD_PREFIX_LEN = 24;

// "FOLDA." for design 0 or 1, "FOLDA.D<n>." otherwise.
void foldangle_prefix(int design_no, char* out);

// The number of fold entries of the design: the integer part of
// "<prefix>NFOLDS" + 0.1; 0 when missing.
int32_t foldangle_nfolds(zdoc_tag* doc, int design_no);

// The values of one fold entry.
struct zfoldentry {
    float angle;     // radians, pi flat
    float f;
    float s;
    int16_t order;
};

// Searches entries 1..count of the design for the name: an exact match of
// "<prefix>I<i>$" wins; failing that, the last entry whose label cut at its
// last "#" equals the name, provided its order is above 0. An entry without
// "<prefix>A<i>" does not count. False (out untouched) when nothing is
// found, and for a name of 256 characters or more.
bool foldangle_vars_find(zdoc_tag* doc, int design_no, int count, const char* name, int16_t name_length,
                         zfoldentry* out);

// One text item (TPLOTTEXT) per existing "<prefix>I<i>$" of designs 1, 2,
// ... up to the first design whose NFOLDS is missing, entries 1 to the
// integer part of NFOLDS. The item's line holds the design number, its type
// the entry number. The caller owns the list.
zitem* fold_labels_collect(zdoc_tag* doc);

// The first text item of the list whose text equals the label; the _base
// form compares each text cut at its last "#" (not its first character).
// Labels longer than 255 characters match nothing.
zitem* fold_label_find(const char* label, zitem* list);
zitem* fold_label_find_base(const char* label, zitem* list);

// The item a label "(path,value)" names: line value x 100 of the section
// the path names below the document's root (the root itself for an empty
// path). Null when the label is malformed, a part is longer than 131
// characters, or the section or line is missing.
zitem* fold_label_parse(zdoc_tag* doc, const char* label);

struct zseldata;

// The print-item overlay filter of a rule type (resets the filter, then one
// line-number criterion with the orders the rule type prints on). Filled by
// fold3d_hooks_install of kernel/fold3d, called by kernel_hooks_install.
extern void (*printitem_overlay_filter_hook)(zdoc_tag* doc, int rule_type, zseldata* filter);

// The identifier of the current print item: the integer part of
// "TYPES.CITEM" + 0.5 when it and "TYPES.NITEMS" both give at least 1,
// else 1.
int32_t printitem_current(zdoc_tag* doc);
// Adds the line of every mate section ("<prefix>MI<n>$" of every design:
// the name after its first character up to ":" or ",", a child of the root)
// as a range to the filter's line-number criterion, unless a range already
// holds it. Without a line-number criterion nothing is added; names of 10 or
// more characters name no section.
void filter_add_mates(zdoc_tag* doc, zseldata* filter);
// The overlays a fold prints: the filter (initialised, its lists released)
// gets the line ranges of a non-empty "STATE.OVSON$" (numbers and n..m
// ranges), else the overlay filter of the print item.
void fold_overlay_filter(zdoc_tag* doc, int print_item, zseldata* filter);
// Puts the current print item's overlay criterion (fold_overlay_filter),
// with the mate sections added, in front of the filter's criteria.
void filter_add_print_item(zdoc_tag* doc, zseldata* filter);
// Section classes the fold set-up collects design geometry from; the flag
// chooses the short set.
constexpr const char* FOLDSETUP_CLASSES = "0..2,8,12,17,23..25,100..899,908..909,991..";
constexpr const char* FOLDSETUP_CLASSES_SHORT = "0,19..21,100..899,991..";
// A filter (initialised here) with the set-up's section classes and the
// current print item's overlay criteria in front of them.
void foldsetup_section_filter(zdoc_tag* doc, int print_item, int flag, zseldata* filter);
