// Clipping of items to an axis-parallel box: lines and arcs are cut exactly,
// beziers at the box edges by parameter, construction lines and circles
// become real lines and arcs, texts pass or are dropped whole, other kinds
// pass whole. The box includes its boundary. Window clipping of processed
// scans and the collectors that turn them into trees go through here.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zchainnode;

// Cuts one item to the box; *result receives the kept piece or chain of
// pieces, null when nothing lies inside. The item is consumed: freed, or
// reused as the first piece. Sets no message code.
void item_clip_to_box(zitem* item, const zsize_tag* box, zitem** result);
// Clips every item of the list; returns the pieces in list order. The list is consumed.
zitem* items_clip_to_box(zitem* list, const zsize_tag* box);
void line_clip_to_box(zitem* item, const zsize_tag* box, zitem** result);
void arc_clip_to_box(zitem* item, const zsize_tag* box, zitem** result);
void bezier_clip_to_box(zitem* item, const zsize_tag* box, zitem** result);
// A text whose box (not full) overlaps the clip box strictly is kept whole.
void text_clip_to_box(zitem* item, const zsize_tag* box, zitem** result);

// Clip stage of a processed scan: its box and the pair of include depths
// (where whole copying started, 0 for none; the current depth).
struct zclipstage {
    zsize_tag box;
    int16_t* depths;
};

// Allocates the zeroed pair of depths of the stage.
void clipstage_counters_new(zclipstage* stage);
// Frees the pair of depths.
void clipstage_counters_free(zclipstage* stage);
// Passes a copy of the item, clipped or whole, to the output sequence. An
// included design lying wholly inside the box below the top level is copied
// whole down to its end.
void clipstage_item(zclipstage* stage, zchainnode* out, const zitem* item);
