// Output channels and prompts: the eight numbered text channels through which
// programs write (OPEn with OUTput or APPend, PUT, CLOse) and read (OPEn with
// GET) files, the redirection of the console output to a file for the time of
// a listing command, and the yes/no prompt of the delete commands. The channel
// records live in zstate (channels 1 to 8); failures set the message code.

#pragma once

#include <cstdint>

// Channel states.
constexpr int16_t CHANNEL_CLOSED = 0;
constexpr int16_t CHANNEL_READING = 1;
constexpr int16_t CHANNEL_WRITING = 2;

// OPEn with OUTput or APPend opens a numbered channel for writing (channel 2,
// or with FILe the first free of 3..8, whose number goes into the variable
// named with the command); any other command redirects the console output to
// the named file. Codes: "UIFOPN", "UFCFUL", the I/O library's own.
void output_open();
// OPEn with GET: a numbered channel for reading (channel 1, or as above).
void input_open();
// CLOse with OUTput or APPend closes a writing channel ("UFWOPN" when it is
// not open for writing); any other command ends the console redirection.
void output_close();
// Closes the reading channel of FILe (default 1); "UFROPN" when it is not
// open for reading.
void input_channel_close();

// The channel for opening: with FILe the lowest closed one of 3..8
// ("UFCFUL" when none), else n ("UIFOPN" when it is not closed).
void output_channel_pick(int n, int16_t* channel);
// The channel of FILe (1..8, else "UIDVAL" with FILe echoed), or `expected`
// without FILe; "UFROPN" (expected 1) or "UFWOPN" when its state is not
// `expected`.
void output_channel_get(int16_t expected, int16_t* channel);
// Closes channel n (1..8) and frees its stream; a document's undo journal
// written to it loses its channel.
void output_channel_close(int16_t n);
// PUT: writes the text as one line to the writing channel. "UITBUF" for
// 4,096 bytes or more; FILe=0 writes nothing and leaves no code.
void output_put(const char* text, int length);

// Asks for Y or N; blank or end of line gives the default. Without a text
// screen of more than one row, or without a key source, the answer comes at
// once (yes, or the default).
void prompt_yes_no(bool default_answer, bool* answer);
