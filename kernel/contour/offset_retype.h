// Closed chains offset and retyped: the offset with extended corners, the
// distance turned by the chain's orientation so that a positive one enlarges
// it, and the items given a new type. Older workspaces are upgraded through
// it, and the section outline offset of the tooling outputs builds on it.

#pragma once

struct zitem;

// True for a non-empty chain of lines only whose end returns to its start.
bool chain_is_closed_lines(const zitem* chain);

// Offsets the chain (taken over; closed tells whether it is a closed chain of
// lines) by distance and retypes it, then appends it to *out. A closed chain
// is offset (positive distance enlarges it); with upgrade set a closed chain
// of which no offset is left is kept as it was, otherwise nothing is appended
// for it. Items of type old_type get new_code (and the pointage unless it is
// -1); with old type 92 type 95 becomes 177, with old type 12 and new code 171
// type 4 becomes 171. An open chain is retyped the same way with upgrade set,
// otherwise every item gets new_code and the pointage.
void chain_offset_retyped(zitem* chain, bool closed, int old_type, int new_code, int pointage, float distance,
                          bool upgrade, zitem** out);

// Appends to *out the chain offset by distance (a positive distance enlarges
// a closed chain, a negative one shrinks it, whatever its orientation) and
// retyped: old_type becomes new_code, and with old type 92 type 95 becomes
// 177, with old type 12 and new code 171 type 4 becomes 171. An open chain
// is copied and retyped only; so is a closed chain of which no offset is
// left, so that nothing vanishes from an upgraded workspace. Pointages stay.
// The chain itself is left as it is.
void chain_offset_retype(const zitem* chain, int old_type, int new_code, int unused1, float distance, int unused2,
                         zitem** out);
