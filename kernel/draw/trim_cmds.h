// Trimming and intersecting: TRIM cuts one line or bezier at its first
// crossing with a set of cutting items, or cuts a set of items by a cutting
// path and keeps the pieces on one side; TRIMP cuts an item at given points;
// INTersect moves the ends of two lines to their intersection.
#pragma once

#include <vector>

#include "kernel/model/itemref.h"

struct zitem;
struct zrefset;

// One collected item: a copy and the section it came from.
struct ztrimentry {
    zitem* item;
    zitemref ref;
};

// Copies of the lines and beziers named by the set (lines shorter than 0.005
// skipped; one construction line when conline_ok, "UINPTH" for a second one),
// leaving out the entries of exclude (same section and line). Entries inside
// named sections are taken too.
void trim_items_collect(const zrefset* set, bool conline_ok, const std::vector<ztrimentry>* exclude,
                        std::vector<ztrimentry>* out);
void trim_entries_free(std::vector<ztrimentry>* list);

void trim_cmd();
void trimp_cmd();
void intersect_cmd();
