// Line resequencing: puts lines and beziers into the order that draws them
// with the fewest and shortest pen-up moves. The pieces and their meeting
// points form a graph; nodes of odd degree are paired by pen-up moves
// (greedily while many are left, exactly for the last eight) and the graph
// is drawn by one Euler walk. Used on item lists, per rule code, and as the
// "RESEQ" stage of a processed scan.
#pragma once

#include <cstdint>

struct zitem;
struct zreseqchain;

// The state of one resequencing run (the caller's). In section mode the
// chains are the sections (and lines) directly inside the group and keep
// their inside order; otherwise chains are found where lines meet.
struct zreseqstate {
    int16_t level;          // nesting level of the input stream
    int16_t count;          // line items of the current group (saturates at 32767)
    uint8_t section_mode;
    uint8_t reverse;        // chains may be drawn against their direction
    zitem* items;           // geometric mode: copies of the group's lines
    zitem* items_tail;
    zreseqchain* chains;    // section mode: the chains of the group
    zreseqchain* current;   // section mode: the chain being filled
    int32_t chain_count;
    int32_t lines;          // line items of the group (not saturated)
    zitem* out;             // the output stream, in order
    zitem* out_tail;
};

// Modes of reseq_items: 2 and 4 section mode, others geometric; 0, 1, 2
// allow reversal; 0, 3, 4 give a plain list (1 and 2 keep the "LINES"
// sections of the result).
void reseq_items(int mode, float unit, zitem** list);
// Lines and beziers grouped by rule code (codes above 272 count as 0, other
// kinds are freed), each group resequenced geometrically with reversal, the
// groups concatenated in ascending code order.
void reseq_by_rule_code(float unit, zitem** list);
// The processed-scan stage: section mode when the current command has the
// option "TOP", reversal allowed.
void reseq_state_init(zreseqstate* state);
// Stream input: section items open, null items close, lines and beziers are
// copied in; closing level 0 resequences the group into state->out ("WILNON"
// when it held no lines). The item stays the caller's.
void reseq_feed(zreseqstate* state, const zitem* item, float unit);
// Frees what the state holds (output included) and clears it.
void reseq_state_free(zreseqstate* state);

// The "RESEQ" stage of a processed scan: feeds the item into the stage's
// record *data (made with reseq_state_init on the first item) and hands back
// what the record gives out at this item (the caller's list).
zitem* reseq_stage_item(void** data, const zitem* item, float unit);
// Frees the stage's record and clears *data.
void reseq_stage_release(void** data);
