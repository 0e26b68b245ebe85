// Crease ends of the output: a long crease whose end is free (not continued
// straight by a crease of its code) gets a bridge at that end, so that the
// crease stops short of the cut it would otherwise run into.
#pragma once

struct zdoc_tag;
struct zitem;

// For every line of the list longer than threshold whose governing code is a
// crease (2, 5 or 223), each open end gets a bridge: of the line's gap width
// W centred W/2 from the end (length - W/2 when length is below W), or, on a
// line without bridges, of width length centred length/2 from the end. An
// end is closed where the neighbouring item in the list has the same code,
// both are at least 0.005 long, they meet, and the first item starts on the
// carrier of the second, unless another rule within 2 of the joint crosses
// the first. The patterns change in place; the list keeps its items.
void crease_ends_open(zdoc_tag* doc, zitem* items, float length, float threshold);
