// Chain offsets: a chain of lines and arcs moved by a signed distance
// (positive to the right of travel, so a counter-clockwise closed chain
// grows), cut into pieces at its breaks, each piece offset with corner joins,
// the pieces joined again. Around that core: retries as two half steps,
// closed chains with halving, fallbacks and a shrink test, and the band
// outline around a chain. Beziers are offset as the lines and arcs that
// follow them (tolerance 0.0635). Sets no message code: failure is a null
// chain.
#pragma once

#include <cstdint>

#include "kernel/contour/offset_piece.h"

struct zitem;
struct zdoc_tag;

// Result codes of chain_offset_core.
constexpr int OFFSET_OK = 0;
constexpr int OFFSET_LOOPED = 1;      // the join kept starting from the same points
constexpr int OFFSET_GAP = 2;         // a gap where none was allowed, or a traced path was lost
constexpr int OFFSET_NOTHING = 3;     // nothing resulted

// Offsets the chain in place: it is consumed and replaced by the offset
// chain, or by null on failure. gaps allows gaps between pieces.
int chain_offset_core(float d, int mode, bool gaps, zitem** chain);
// A new offset chain made from a copy, or null; a plain copy for |d| <= 0.005.
// An outward offset of closed outlines that does not grow is redone as two
// half steps.
zitem* chain_offset(float d, int mode, bool gaps, const zitem* chain);
// An offset copy of the chain in the document: its beziers follow their
// curves as lines and arcs within the tolerance (at least 0.005) before the
// copy is offset as chain_offset does it with gaps allowed; mode is its
// corner mode. Null when nothing results; the chain is not touched.
zitem* chain_offset_cur(zdoc_tag* doc, const zitem* chain, float d, int mode, float tolerance);
// A new chain offset by d/2 twice, or null; a plain copy for |d| <= 0.005.
zitem* chain_offset_halves(float d, int mode, bool gaps, const zitem* chain);
// Open chain: chain_offset_core without gaps, its code. Closed chain: the
// message code is cleared, chain_offset_closed runs; 1 when nothing resulted.
int chain_offset_auto(float d, int mode, zitem** chain);
// Replaces the closed chain by its offset (null when there is none).
void chain_offset_closed(float d, int mode, zitem** chain);
// Offset of a copy of p, halving the distance (depth 1 at the top, up to 32
// parts) while the result is missing or not longer than min_length; keep > 0
// keeps closed runs of the result by that rule. *half tells that only half
// the distance was reached.
void chain_offset_halving(float d, int mode, int depth, float min_length, int keep, const zitem* p,
                          zitem** q, bool* half);
// Rule 1 keeps the longest closed run (none: all freed) followed by the
// closed runs of the other orientation inside it, its holes; rule 2 keeps
// the chain when every run is closed, else frees it.
void chain_keep_longest_loop(int rule, zitem** chain);
// Replaces the chain by the closed outline of the band of half-width |d|
// around it: offset, cap, offset of the reversed chain, cap.
void chain_offset_band(float d, zitem** chain);
// Merges open pieces that continue each other.
void offsetpieces_merge(zoffsetpiece** pieces);
// Frees every piece's chain and tree and recycles the pieces.
void offsetpieces_free(zoffsetpiece** pieces);
