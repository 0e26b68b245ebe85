// Offsets of item chains used when older workspaces are upgraded: a closed
// chain of lines and arcs moved outward or inward by a distance, its corners
// joined again where the moved neighbours meet, and the result retyped.

#pragma once

struct zitem;

// Appends to *out the chain offset by distance (a positive distance enlarges
// a closed chain, a negative one shrinks it, whatever its orientation) and
// retyped: old_type becomes new_code, and with old type 92 type 95 becomes
// 177, with old type 12 and new code 171 type 4 becomes 171. An open chain
// is copied and retyped only. The chain itself is left as it is.
void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out);
