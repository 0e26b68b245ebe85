// Cutting bridged rules into plain geometry: a rule becomes the pieces
// between its gaps, shaped gaps get their notch outline as short lines and
// arcs, a tangent-polygon rule becomes its polygon, and nick gaps are cut out
// of the output lines lying on a rule. The scans that explode items, the
// manufacturing output and the workspace writer call these.
#pragma once

struct zitem;
struct zlineitem;
struct zbridgework;
struct zcoord_tag;

// Cuts the line at its bridges into *out (a fresh list; the line itself is
// untouched). Mode 0 gives notch lines the line's rule type, mode -2 also
// emits the gaps as items of their own; extra_width widens shaped openings.
void line_split_at_gaps(const zitem* item, int mode, float extra_width, zitem** out);
// A copy of the line's data between two points on it (same circle and sense
// for an arc), without pattern and with the flags byte cleared; null when the
// two points coincide.
zitem* line_piece_between(const zlineitem* line, const zcoord_tag* p, const zcoord_tag* q);
// line_split_at_gaps without extra width.
void line_split_at_bridges(const zitem* item, int mode, zitem** out);
// The tangent polygon of an arc (start to the tangent corner(s) to the end,
// then the chord back); empty for anything but an arc of at most half a turn.
zitem* arc_tangent_polygon(const zlineitem* body, int mode);
// Replaces every bridged line of the list by its pieces (the replaced items
// are freed) and turns a closed ring to begin after its last break; 1 when
// any line was cut.
int bridges_cut_list(float extra_width, zitem** list);
// A closed chain is rotated so that it begins right after the last item
// whose end does not meet the next item's start; other chains stay.
void itemlist_start_after_break(zitem** list);
// Cuts the rule's nick gaps out of the output lines lying on it; the cut
// lines take the rule's bridges that fall on them.
void nicks_cut_from_list(const zitem* rule, zitem** out);
// Gives the piece the rule's bridges (explicit positions of the work record)
// that fall on it, clipped to its ends; without bridges in the work record
// the piece keeps its pattern, without one falling on it it loses it.
void bridge_pattern_carry_to_piece(const zitem* rule, const zbridgework* work, zitem* piece);
// Gives every piece of the list (lines cut from the line, in its direction)
// the line's nicks that fall on it, at positions from the piece's start; a
// piece that already has nicks, or is the line itself, is left alone.
void line_nicks_mark(const zitem* line, zitem* pieces);
