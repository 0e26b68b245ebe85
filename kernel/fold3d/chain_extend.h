// Lengthening open chains at both ends along their own end items, as the band
// edges of edge runs and the channels of the stripping tools need.
#pragma once

struct zitem;

// When the chain is open (its start and end do not meet within 0.005), the
// start of its first item moves back by d and the end of its last item on by
// d along their own segments (an arc along its circle); a closed chain, and
// a chain whose end items are not lines or arcs, stay as they are.
void chain_extend_ends(float d, zitem* chain);
