// Automatic tack placement: tacks (short uncut bridges that hold a part in
// the sheet) chosen along the lines of a design at a given spacing, long
// lines and lines near one spacing from the last tack preferred. One
// algorithm serves the TACK command (bridge patterns on the design's lines)
// and the TACK stage of processed scans (the chosen lines, or equal pieces of
// long ones, take the tack rule type).
#pragma once

#include <cstdint>

#include "kernel/output/tack_state.h"

struct zchainnode;
struct zitemref;

// What the command asks for.
struct ztackparams {
    int16_t tack_type;   // code word of the tacks (TACKTYPE)
    int16_t side;        // 0 none, 1 left, 2 right
    float width;         // tack width
    float spacing;       // distance wanted between tacks
};

constexpr int TACK_MAX_PER_LINE = 100;

// Places tacks on the lines (rule type above 0) of the referenced section:
// every such line gets a bridge pattern of tacks (code word tack type + 10 x
// side, the tack width) or loses its pattern. Contours of two tacks facing
// each other across the part are balanced afterwards.
void tack_auto_place(const zitemref* section, const ztackparams* params);

// The TACK stage: lines go to the placement, sections and everything else
// are copied on; a group is flushed when its outermost section closes.
void tack_stage_item(zchainnode* stage, zitem* item);

// The steps of the placement, open for tests.
void tack_add_line(const zitem* line, ztackstate* state);
void tack_flush(ztackstate* state);
// The pending line that best takes the next tack; null when none qualifies.
zitem* tack_pick_line(ztackstate* state);
void tack_commit(ztackstate* state, int n, zitem* line);
void tack_split_line(ztackstate* state, zitem* line, int n);
