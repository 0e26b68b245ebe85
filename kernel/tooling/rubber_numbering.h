// Label numbers of rubber pieces: pieces of equal outline (shifted, turned
// by half a turn, or mirrored where the type allows it) share one number;
// numbers run through the rubber types and the cover, largest outline
// first. Piece names pass from "R%dN%d" through the mark "R%dZ%d" back to
// "R%dN%d", keeping a trailing capital letter.

#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zwasteregion;

// One distinct piece outline.
struct zrubpiecerec {
    int16_t type_index;    // the cover's records carry the cover type's index
    zitemtree* section;    // the piece that stands for the outline
    float width;
    float height;
};

// Numbers every piece; the records in number order.
std::vector<zrubpiecerec> rubber_pieces_renumber(zdoc_tag* doc);
// Renumbers when some piece of a type section or of the cover lacks a label
// number; does nothing without "RUBBER".
void rubber_numbering_ensure(zdoc_tag* doc);
// Renames the entry at the line: from its first "N" or "Z" on (else after
// the name), "Z%d" with k
// and the trailing capital letter, blank-padded to 10 characters.
void rubber_piece_mark(zitemtree* section, int line, int k);
// Turns the marks of the records' pieces into label numbers first + 1, ...
void rubber_piece_numbers_assign(zitemtree* section, int first, const zrubpiecerec* records, int count);
// 0 without cover pieces; 1 when no cover piece lies inside a one-up (and
// one lies outside); else 3 when the pieces fill more than 0.9 of the
// cover's box, 2 otherwise.
int rubber_cover_kind(zdoc_tag* doc, zwasteregion* oneups);
// The cover kind of the one-ups placed in ":L1".
int rubber_cover_context(zdoc_tag* doc);

// Label number of a piece name "R%dN%d"; -1 when it does not read so.
int rubber_piece_label(const zitemtree* piece);
