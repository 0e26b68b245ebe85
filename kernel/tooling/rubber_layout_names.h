// Names of the rubber layout pieces: each piece of a rubber sheet ("RLAYOUT",
// "S%dRT%d") takes the label number of the rubber piece it is cut from,
// found by comparing flat outlines aligned by their longest item.

#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// One label number with its flat outline and box size after alignment.
struct zrubmatch {
    int label;
    zitem* outline;   // owned
    float width;
    float height;
};

// Renames the layout pieces of the type index and every higher type; with
// notes the renamed pieces are recorded for undo.
void rubber_layout_names_refresh(zdoc_tag* doc, int type_index, bool notes);
// The flat outline of a piece (a new list): a piece with slits is split
// along them and laid flat; turned is set when it was rotated or joined.
zitem* rubber_piece_flat_outline(zdoc_tag* doc, zitemtree* piece, bool* turned);
// Rotates the list about the origin so that its longest item runs along +x.
void chain_align_longest(zitem* list);
// Index of the first entry whose box and shape match the layout items once
// their boxes' lower-left corners meet; -1 when none does.
int rubber_piece_match(const zrubmatch* entries, int count, const zitem* items);
// Turns the list about the centre to its least box height (the search starts
// at the direction from the centre to the reference point, or at 0 without
// one) and hands back the rotation.
zitem* chain_turn_flattest(zitem* list, zcoord_tag centre, const zcoord_tag* reference, float half_range,
                           ztransform_tag* out);
