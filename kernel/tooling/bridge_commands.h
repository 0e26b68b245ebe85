// The older line commands of the die layout that work on a picked line:
// NICK draws a short nick mark across a cutting rule.
#pragma once

#include <cstdint>

struct zitem;

// The mark of a nick at distance along the line/arc or bezier: a line of
// rule type 17 and pointage 2 of the given length across the item, centred
// on it. Null for other kinds and for rule types other than 1, 93, 94 and 96.
zitem* nick_mark_make(const zitem* item, float distance, float length);
// Adds the marks at the view's current line and moves the line on past them.
void nick_mark_insert(zitem* marks);
// NICK: the mark on the picked item, "LENgth" long (1.5875), "OFFset" from
// the start (3.175; a negative offset counts back from the end), or at the
// item's point nearest "POSition" (nothing when it lies farther than 0.0508).
void nick_mark_command();

constexpr int bridge_run_max = 250;          // bridges of one run
constexpr int16_t piece_code_over_start = 252;
constexpr int16_t piece_code_over_end = 253;

// One piece of a rewritten run: its end along the picked line's carrier,
// its code (0 none, n evenly spaced bridges, 252/253 one bridge hanging over
// its start/end), its bridge width and, for 252/253, the bridge's centre
// along the carrier.
struct zbridgepiece {
    float end;
    int16_t code;
    float width;
    float centre = 0;
};

// The pieces of a run from start to end carrying bridges at the centres with
// the widths (ascending); equal neighbouring pieces are merged, except pieces
// of the codes 252 and 253. Returns the piece count, at most 251; -1 when
// there are more bridges than a run holds.
int bridge_run_pieces(float start, float end, const float* centres, const float* widths, int count,
                      zbridgepiece* pieces);
// BRIdge: the run of collinear lines through the picked line is rewritten
// with regular bridges.
void bridge_run_command();
// SPLIT: the picked line or arc is cut at the point of "POSition" when it
// lies inside the line (or anywhere with "ITEMREF"); the part after it goes
// to the next free line.
void split_line_command();
