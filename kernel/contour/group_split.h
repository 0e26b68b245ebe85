// Splitting a graphic group into one sub-group per outline: the items of a
// group (an include record, an optional inner group record, the items and
// the end markers) are built into loops with bridged holes, and each outline
// with its holes becomes a sub-group "P1", "P2", ... of the group.
#pragma once

struct zitem;

// The list starts with the group item and ends with its end marker (an
// inner group item may follow the first, with a second end marker). With a
// single loop the list stays as it is.
void group_split_loops(zitem** list);
