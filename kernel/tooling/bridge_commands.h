// The older line commands of the die layout that work on a picked line:
// NICK draws a short nick mark across a cutting rule.
#pragma once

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
