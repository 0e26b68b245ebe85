// Item lists cut to a window box, as the output and the labels of a scan
// with a window need them: plain items are cut to the box, the content of a
// filled section stays whole, since it stands for a region.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// Cuts every item of the list to the box (items wholly outside disappear);
// section and null items stay, and so does everything inside a filled
// section (class above 999 with a stroke code above 9). Keeps the list's
// order. Sets no message code.
void itemlist_clip_window(const zsize_tag* box, zitem** list);
