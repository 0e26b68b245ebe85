// The record stream of a workspace file: the items of a design written as a
// delta-encoded stream of variable-length records (part 11) with the section
// table (part 12), the include table or names (part 13 or 18) and the two
// bridge-pattern tables (parts 21 and 32); and the reader that decodes one
// record at the read cursor into the record buffer of the descriptor.
//
// Operand layout of each form in `zwsrecord` (b, u16, r in order of use):
//   0 code only; 1 b0; 2 u16[0]; 3 code 225: u16[0] b0 b1, code 211: u32, else r0;
//   4..8 r0..r1 .. r0..r5; 9 b0 r0..r5; 10 r0..r7 of which r2..r7 are written
//   (r0, r1 the start point, the pen position); 11 b0 b1 r0 b2 b3 r1 b4 u32 r2..r5;
//   12 text records: 213 b0 r0 r1 text, 224/254 r0 r1 b0 text, 255 r0 r1 b0
//   r2..r12 u16[0] text, others text; 13 r0..r5 u16[0..3] b0 b1 r6..r14 u16[4];
//   14 form 13 then b2 u32.
//
// Item fields in the records: texts 254/224 (x, y, justification); text extra
// 242 (the text's measuring value as a real, expansion); report file number
// 220 from the text's spare word; dimensions 255 (text position, kind - 5,
// p1..p4, end lengths 1 and 2, the measured value; the number format), 240
// its shaft width, 225 (second format, unit type, text position type), 227
// head type, 210 head size, 215 rounding, 214 suffix mode; arrows 237 head
// size, 240 second size, 227 flags; file windows 219 (file number, position,
// scale, orientation, subtype, first value, 0, the second value's bits,
// window); images 247/218 (placement a b c d, tx ty; width, height, depth
// with the pixel format in its high byte, resolution; colour mode, corners
// flag; eight corner values, scale; image number; storage kind and size).

#pragma once

#include <cstdint>

#include "kernel/files/block_access.h"

struct zdoc_tag;
struct zitem;
struct ztextstrblk_tag;

constexpr int WS_SECTION_RECORD = 35;   // a record of part 12
// The largest real a record carries: no coordinate or size of a drawing
// comes near it. The reader refuses a record with a larger one as damaged,
// so the writer refuses to write one ("UILSIZ"): a save never makes a file
// that does not open again.
constexpr float WS_REAL_LIMIT = 1.0e9f;
constexpr int WS_INCLUDE_RECORD = 20;   // a record of part 13

// Temporary section-table and include files of a save: made in the
// temporary directory with unpredictable names, deleted when closed.
void wsfile_temp_files_open(zwsfile* ws);
void wsfile_temp_files_close(zwsfile* ws);
// Gives back the uses the writer's bridge-pattern tables hold (at the close).
void wsfile_patterns_release(zwsfile* ws);

// A real as a record holds it: magnitudes below 1e-10 are stored as 0.
float ws_stored_real(float v);
// The end point of an arc record (246) as it is rebuilt from the pen position
// (its start), its centre and its sweep: the reader makes the arc's end and
// the next pen position from it, and the writer follows the same pen, so that
// an item that starts off that point gets its own move record.
zcoord_tag ws_arc_end(const zcoord_tag& pen, float cx, float cy, float sweep);

// Writes one record at the output position, reserved so that it lies in one block.
void emit_icode_record(const zwsrecord* rec);
// Writes one item of a scan (section items open an include, null items
// close it). Nothing unless the descriptor is open and writing. The null
// item that closes the outermost include ends part 11 and writes parts 12
// and 13 or 18. Deferred "UILEXT" when a line number does not increase
// (the item gets the last number plus 1); "UILSPA" when an include or a
// per-width bridge-pattern table is full.
void item_write(zdoc_tag* doc, zplacedlist* list, const zitem* item, zwsfile* ws);
// Writes the rest of a text, from byte `written` of `total`, as 223 records.
void long_text_write(const char* text, int total, int written);
// A "Calc text" (221) or "Report text desc" (222) record when the text
// differs from the current one.
void text_record_write(const ztextstrblk_tag* text, int code, zwsfile* ws);
// Writes part 21 (table 1) or part 32 (table 2).
void bridge_tables_write(zplacedlist* list, zwsfile* ws, int table);

// Decodes the record at the read cursor into ws->rec and moves past it. Zero
// bytes before it move to the next block; at the end of part 11 the record
// code is 0. "UIFWSP" for a record that does not fit its block or is shorter
// than its code needs; "NICODW" for a code this reader cannot skip.
void record_read(zwsfile* ws);
// Appends the text of the following 223 records to text (length in and out,
// kept at most WS_TEXT_MAX; further bytes are read and dropped).
void long_text_read(zwsfile* ws, char* text, int* length);
// The length of a record whose code this reader does not know, from the
// file's record-name table; notes the code (deferred "NICODW"); 0 with
// "NICODW" when the table does not know it either.
void record_unknown_skip(zwsfile* ws, int32_t block, int index, int* length);
