// Clipping to boxes and outlines: the fill lists of processed scans cut to
// outlines; the clipping of single items to an axis-parallel box is the
// workspace model's (kernel/model/item_clip.h, included here for the callers
// of both).
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/item_clip.h"

struct zitem;

// Replaces the fill list (runs of items inside sections) by new sections
// holding each run cut to the outlines of the outline list: the regions of a
// filled run (class above 1000) inside each outline as "F" sections with
// stroke 10, the lines of any other run outside each outline as "L"
// sections; *number counts the sections made.
void fills_clip_to_outlines(const zitem* outlines, int* number, zitem** fills);
