// Console commands of the design language that talk to the console, write to
// a channel, wait, set the input and pick modes of the interpreter, or leave a
// procedure. Where a command hands something to the host, the library's host
// hook does nothing and the command's effect is what the kernel keeps.

#pragma once

// EXIt [code or text]: "ZZEXIT" without an argument; a six-character word of
// upper-case letters, digits and "-" becomes the message code; any other text
// becomes the exit text (at most 80 characters) with the code "ZMEXIT".
void exit_cmd();

// DO text: flushes the text screen and the console line; the text goes to the
// host (nothing in the library) and the console row becomes 0.
void do_cmd();

// PRInt text: writes the text as one console line; its leading control bytes
// (0x89, 0x8A, 0x92, 0x93, and 0x94 with its two position bytes) are sent
// and flushed on their own before the rest.
void print_cmd();

// PUT [text] [FILe n]: the text as one line on channel n (2 without FILe).
// "UIDVAL" for n outside 1..8 (FILe 0 writes nothing and sets no code),
// "UFWOPN" for a channel not open for writing, "UITBUF" for 4,096 bytes or more.
void put_cmd();

// PAUSE n: waits (n + 0.5) truncated seconds, in slices of at most 100 ms; the
// host's stop request ends the wait with "ZZSTOP". A negative or undefined
// wait does nothing.
void pause_cmd();

// The sleep behind PAUSE, one slice in milliseconds. Tests replace it.
extern void (*pause_sleep_hook)(int milliseconds);

// INPut n: the input device (0, or 1 and 2 when the document is drawn, else
// "UIPNOC") or, for n above 10, the input mode of the level by n modulo 10
// (1, 2, or 3 for 3..9). 10 and multiples of 10 give "UDGDEV"; 3..9 do
// nothing. "UIDMIS" without a value.
void input_cmd();

// POINTSEL [ENDPT] [MIDPT] [DIVPT] [OFFset d]: the document's point-selection
// flags are those given; OFFset sets the offset length (times the unit factor).
void pointsel_cmd();

// PICKUP: ROTate sets the pick-up angle, else STRetch the two stretch
// factors, else the transform options give the from- and to-point ("UIDMIS"
// when they cannot be read).
void pickup_cmd();

// XPENDINIT [LOOp]: nothing to do in the library.
void xpendinit_cmd();
// SCRoll: the text screen's scroll line count (taken above 8 on a screen
// wider than one column); a displayed view's window is shown again.
void scroll_cmd();
