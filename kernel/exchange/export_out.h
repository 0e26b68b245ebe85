// Exporter output channel: the one output state that the DXF and PostScript
// exports and the PostScript import share (a text channel of the I/O
// library, the error letters met so far, text buffers), the line writers
// every exported line goes through, and small text and geometry utilities.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

#include <ctime>

struct iostat;
struct iofnptrs;

constexpr int out_error_slots = 5;
constexpr int32_t out_error_none = '[';   // an empty slot: the character after "Z"
constexpr int OUT_SCRATCH_LEN = 256;
constexpr int OUT_TEXT_LEN = 5096;
constexpr int OUT_REPLACE_LEN = 4095;
constexpr int OUT_LAYER_LEN = 31;
constexpr int OUT_NAME_LEN = 4096;
constexpr float OUT_DEGREES = 57.295788f;   // radians to degrees, as the files have always had it

struct zexportout {
    uint8_t mask;                       // characters are ANDed with it (255: every exporter writes whole bytes)
    char code_letter;                   // first letter of the message code
    char threshold;                     // an error at or below it stops all writing
    int32_t errors[out_error_slots];    // ascending, out_error_none = empty
    int32_t worst;                      // smallest letter recorded
    uint8_t end_of_input;               // an appended file is at its end
    iostat* channel;
    char status[7];
    char name[OUT_NAME_LEN];            // output name, empty while nothing is open
    char temp_name[OUT_NAME_LEN];       // the file written, renamed over name when clean
    // DXF export
    char layer[OUT_LAYER_LEN + 1];
    float scale;
    float degrees;
    // Buffers
    char scratch[OUT_SCRATCH_LEN];
    char text[OUT_TEXT_LEN];
    char replace[OUT_REPLACE_LEN];
};

// The one output state of the process.
extern zexportout zexport;

// Empties the error slots, the output name, the flags and the buffers, and
// sets the mask, the code letter, the threshold and the degree factor.
void out_state_reset(uint8_t mask, char code_letter, char threshold);
// Adds the letter to the sorted slots (no repeats; when all five are taken
// the largest of the six falls out) and lowers the worst error to it. The
// text is not used. Item allocation records its failures here too.
void out_error_note(int32_t letter, const char* text);
// Six blanks when nothing was recorded; else the code letter and the five
// slots, an empty slot written "-". code6 receives six characters, no NUL.
void out_message_code(char* code6);
// True while writes go through: the worst error above the threshold and no
// appended file at its end.
bool out_writable();

// Line writers; each does nothing while out_writable() is false.
void out_line(const char* text);
void out_line_raw(const char* text);
void out_line_with_ints(const char* text, int a, int b, int c, int d);
void out_line_with_text(const char* text, const char* more);
void out_line_with_time(const char* text);
// The clock of the dated lines: null restores the system clock (tests set
// a fixed time).
using out_clock_fn = std::time_t (*)();
void out_clock_set(out_clock_fn clock);

// Opens the channel for writing: with fns the caller's writing functions,
// else a new file with an unpredictable name beside name (its target kept in
// zexport.name) that out_channel_close renames over it. A failure notes
// "E", removes the new file and leaves the reason in status6.
void out_channel_open(const char* name, const char* comment, const iofnptrs* fns, char* status6);
// Closes the channel; the new file replaces the target when keep is true and
// no error letter stopped the writing, else it is removed ("C" for a failed
// close or rename).
void out_channel_close(bool keep);

// Copies a whole text file (by name or logical name) to the output, NUL bytes
// left out. Letters: "A" no channel record, "B" the file cannot be opened,
// "C" a failed read or write, threshold + 1 a failed close.
void out_append_file(const char* name);

// Copies up to n characters of text, each ANDed with the mask, into the
// shared buffer, stopping at a character that masks to zero and filling with
// blanks to n; copies the n characters to dest (no NUL) and gives the length
// without trailing blanks. n is cut to the buffer.
int out_text_masked(char* dest, const char* text, int n);
// The first n characters of text (n below OUT_TEXT_LEN - 1) without trailing
// blanks, in the shared buffer.
char* out_text_trimmed(const char* text, int n);
// Replaces the first (all false) or every occurrence of find in text, in
// place; the result keeps at most OUT_REPLACE_LEN - 1 characters and never
// grows past cap - 1 (the room of text). find must not be empty.
void out_text_replace(char* text, int cap, const char* find, const char* replacement, bool all);
// The first occurrence of find in text, or null.
const char* out_text_find(const char* text, const char* find);

// point + factor * vector.
void out_point_along(const zcoord_tag& point, const zcoord_tag& vector, float factor, zcoord_tag* out);
// Where the line p1-p2 meets the line p3-p4 (both outputs the same point; for
// parallel lines off each other p2 and p3; collinear lines a middle point).
void out_lines_meet(const zcoord_tag& p1, const zcoord_tag& p2, const zcoord_tag& p3, const zcoord_tag& p4,
                    zcoord_tag* out1, zcoord_tag* out2);

// A 16-bit length (19) followed by "MM/DD/YYYY-hh:mm:ss" of the local time.
struct zdatetime {
    int16_t length;
    char text[19];
};
void out_date_time(zdatetime* out);
