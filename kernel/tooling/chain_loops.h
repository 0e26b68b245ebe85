// Small services of the tooling passes shared with the contour code: the
// flag the tooling commands raise around their own passes, and the cutting
// of an item list into loops wherever it returns to the start of its loop.

#pragma once

#include <cstdint>

struct zitem;
struct zloop;

// Set and tested by the tooling commands around their passes; every
// double-line pass sets it to 1 and leaves it so.
extern uint8_t tooling_pass_flag;

// Cuts the list into loop records (appended to *out in order): a new loop
// begins after every item whose end returns to the start of the current
// loop (within 0.005). The items move into the loops; the list is consumed.
void chain_split_loops(zitem* list, zloop** out);
