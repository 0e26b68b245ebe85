// Score ends and crease boxes. A crease box is the stadium of a given
// half-width around one crease, with the crease's own frame; lines are split
// at the stadiums and their pieces inside or outside kept. A score end is the
// place where a crease ends on a cut or on the die outline: the short piece
// of that cut within reach of the crease, widened across it, which the CC4
// stage hands to tool 3.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zchannelstage;
struct zdoc_tag;
struct zitem;

struct zcreasebox {
    zsize_tag extent;        // the crease's extent grown by the margin
    ztransform_tag frame;    // x' across the crease (right positive), y' along it from its start
    float length;            // start to end (an arc by its chord)
    zcreasebox* next;
};

struct zscoreend {
    zitem* chain;            // the channel piece
    zcoord_tag start;
    zcoord_tag end;
    zitem* crease1;          // the crease, with its end at the piece (near) and its other end (far)
    uint8_t reversed1;
    zcoord_tag near1;
    zcoord_tag far1;
    zitem* crease2;          // the crease closing the angle on the other side (crease1 when alone)
    uint8_t reversed2;
    zcoord_tag near2;
    zcoord_tag far2;
    zitem* base;             // the chain item the crease meets, then the source item carrying the piece
    uint8_t single;          // exactly one straight crease ends here
    uint8_t axis;            // the crease continues the cut; for pairs: the paired-straight flag
    float pair_offset;
    uint8_t uturn;           // first and last items run back along one line
    zscoreend* partner;
    zscoreend* next;
};

// Pushes the box of the crease segment with the margin at the head of the list.
void channel_box_add(const zgeomline_tag* crease, float margin, zcreasebox** boxes);
// Replaces every line/arc item of the list by its pieces inside (keep_inside)
// or outside the stadiums of half-width margin around the boxes' creases;
// pieces shorter than 0.0127 are dropped.
void items_split_by_boxes(const zcreasebox* boxes, float margin, bool keep_inside, zitem** items);
void channel_box_list_free(zcreasebox** boxes);
// The four sides of a box's stadium in the crease frame: the right line, the
// far half circle, the left line and the near half circle.
void box_stadium_sides(float length, float margin, zgeomline_tag sides[4]);

// Builds the score ends of the source list (mode 0: the inner cuts, mode 1:
// the outline) against the creases of the stage's crease section; the source
// list is not changed. Draws nothing; a rotation of the pieces of a closed
// source stops once every piece has moved.
void score_ends_build(zdoc_tag* doc, zchannelstage* stage, int mode, const zitem* source, zscoreend** out);
// Frees every score end with its chain and clears the head.
void score_ends_free(zscoreend** list);
