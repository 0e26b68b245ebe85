// Joined offset of item chains: every item offset on its own, a join item
// (an arc about the corner or a mitre) where the offsets separate, the chain
// cut into runs where they would overlap or vanish, each run closed into an
// outline (the closed offset curve, or the band between an open run and its
// offset), and the union of the outlines taken as the offset. The robust
// fallback of the closed-chain offset.
#pragma once

#include <cstdint>

struct zitem;
struct zregionnode;

// The work record of one joined offset, shared with the closing of runs.
struct zjoinoffset {
    bool region;
    zitem* cur;            // the current input item (null after the last)
    zitem* scratch;
    zitem* prev;           // the input item before cur
    zregionnode* outlines;     // closed outlines made so far, in order
    zregionnode* outlines_tail;
    zregionnode* newest;
    bool right;            // distance > 0
    zitem* run_start;      // first input item of the current run
    zitem* pieces;         // offset pieces and join items of the current run
    int32_t runs;
};

// Rule type of join items while the offset runs.
constexpr int16_t joinitem_type = 299;

// The offset of the chain (not changed) by distance, positive to the right of
// travel; mitre joins instead of arcs when asked; closed joins every run's
// first item to its last. *out is cleared first and receives the result
// (null when nothing remains). The region mode (distance -R of the work
// area, the chain prepared on a copy) builds the typed tool outlines around
// the work area's rules; it refuses a work area whose lengths are not finite
// and positive, or W not above M, with "UIDVAL", *out staying null.
void chain_offset_joined(float distance, bool region, bool mitre, bool closed, const zitem* chain, zitem** out);
// Turns the run from run_start to prev and its pieces into one closed
// outline appended to the outlines; nothing when there are no pieces.
void offsetrun_close(zjoinoffset* work);
// Bends a straight band connector (region mode) into a shallow arc: its
// centre c chord lengths to the left of the chord's middle, c = 5, or
// l*4.5/h + 0.5 for a chord l shorter than h = R/2.
void connector_bend(zitem* connector);
// Removes neighbouring pairs of which the second retraces the first; a list
// that would become empty becomes one zero-length line at its start.
void chain_drop_backtracks(zitem** list);
// Join items (type 299) take the type of a neighbour they continue
// tangentially (the longer of two), otherwise the saved type.
void joinitems_retype(zitem* list, int16_t saved_type);
