// Offset of one piece of a chain (a run of lines and arcs meeting end to
// start) item by item, with the repair of every joint: overlapping offsets
// are trimmed to their crossing, gaps on the outer side of a corner are
// closed by trimming within an allowance, an arc about the corner, or a
// straight extension with an arc. Offset pieces are pooled records.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

// One piece of a chain under offset.
struct zoffsetpiece {
    zitem* items;        // the piece's chain; after the offset, the offset chain
    zitemtree* tree;     // an item tree over the offset chain (for the join)
    uint8_t closed;      // the piece ends where it starts
    zcoord_tag start;
    zcoord_tag end;
    uint8_t inside;      // closed: positive signed area; open: the distance is negative
    zoffsetpiece* next;
};

// Corner modes of an offset.
constexpr int OFFSET_CORNER_ARC = 0;      // outside corners get an arc of radius |d|
constexpr int OFFSET_CORNER_EXTEND = 1;   // outside corners are extended to meet

constexpr int offset_collapsed_max = 20;

// The working record of one offset_piece call.
struct zoffsetcorner {
    float dist;
    uint8_t mode;
    uint8_t closedpiece;
    zitem* a;
    zitem* b;
    zitem* aoff;
    zitem* boff;
    zitem* extra1;
    zitem* extra2;
    zitem* extra3;
    zitem* result;
    zcoord_tag ta;
    zcoord_tag tb;
    uint8_t outside;
    uint8_t first;
    uint8_t last;
    uint8_t p1b, p1a, p2b, p2a;
    float far;
    float near;
    float dot;
    float cross;
    zcoord_tag corner;
    zcoord_tag aend;
    zcoord_tag bstart;
    float turntol;
    float snaptol;
    int16_t count;
    uint8_t selfclosed;
    zitem* collapsed[offset_collapsed_max];
};

// A cleared piece from the pool (else the heap).
zoffsetpiece* offsetpiece_new();
// Pushes the piece on the pool; its chain and tree must be gone already.
void offsetpiece_recycle(zoffsetpiece* piece);

// Replaces the piece's chain by its offset by d (positive to the right of
// travel); the given items are consumed and the result may be empty. Returns
// 1 when an open piece's offset closed on itself. Sets no message code.
int offset_piece(float d, zoffsetpiece* piece, int mode, bool closed);

// The joint steps, over the working record.
void offset_corner_analyse(zoffsetcorner* c);
void offset_corner_mend(zoffsetcorner* c);
// Trims A' and B' to their crossing nearest A''s end; the allowance is how
// far beyond A''s end and before B''s start the crossing may lie. An item
// reduced to nothing is freed and its pointer cleared.
void offset_corner_trim(float allowance, zitem** aoff, zitem** boff, bool* met, zoffsetcorner* c);
void offset_corner_arc(zoffsetcorner* c);
void offset_corner_extend(zoffsetcorner* c);
void offset_corner_flush(zoffsetcorner* c);
// Removes recorded lines that came from collapsed arcs where their
// neighbours cross.
void offset_drop_collapsed(zitem** lines, int count, zitem** result);
