// I-code emission: the primitives through which every compiler of the front
// end writes I-code (opcodes, integer, real and text constants, spans of the
// command text, variable references) into the pages of the I-code writer, and
// the variable-slot tables that give short slot numbers to variable keys.
// A record never straddles a 1024-byte page; only texts longer than 255 bytes
// are split into several records.

#pragma once

#include <cstdint>

#include "kernel/core/varname.h"

// The runtime's I-code writer and reader that the compilers write through:
// the block cache's slot for a block of an I-code file, the writer's reset
// and the room for a record (memory pages or file blocks), and the reader's
// seek and next record. Filled by kernel/runtime (icode_store_hooks_install,
// from kernel_hooks_install, and by the programs that compile without the
// kernel's start-up).
struct zicode_store_hooks {
    void (*block_get)(int code, int32_t block, int* slot_out);
    void (*buf_reset)();
    void (*buf_reserve)(int n);
    void (*read_seek)(int file, int32_t position, int size);
    void (*record_next)();
};
extern zicode_store_hooks icode_store_hooks;

// Fixed opcodes written by the compilers of the front end.
enum : int {
    OP_END = 1,            // end of a compiled expression
    OP_RUN_VALUE = 3,      // run the built text as a value statement
    OP_RUN_COND = 4,       // ... as a condition
    OP_RUN_COMMAND = 5,    // ... as a command
    OP_RECORD_SET = 7,
    OP_RECORD_SET2 = 8,
    OP_INT0 = 9,
    OP_INT1 = 10,
    OP_INT2 = 11,
    OP_NOVALUE = 12,       // omitted number, open upper end of a line range
    OP_SINGLE_LINE = 13,   // a single line number in a list of lines
    OP_EMPTY_TEXT = 14,
    OP_TCONCAT = 16,       // builtin token of TCONcat
    OP_MULT = 31,          // builtin token of MULt
    OP_ADD = 29,           // builtin token of ADD
    OP_CONCATINT = 35,     // builtin token of CONCATINT
    OP_PACK = 46,          // builtin token of PACk
    OP_VAR_BY_NAME = 56,   // value of the variable named by the top text
    OP_SET_BY_NAME = 57,
    OP_SET_BY_NAME2 = 58,
    OP_REF_BY_NAME = 59,   // reference to the variable named by the top text
    OP_POSITIONAL = 61,    // keyword token of the positional-argument slot
    OP_SYSVALUE = 130,     // byte n: system value n, or loop variable n - 200
    OP_SYSTEXT = 131,      // byte n: system text n, or loop-variable text n - 200
    OP_INT_BYTE = 132,     // byte v: integer 3..255
    OP_LOCAL_SLOT = 135,   // u16 slot: 135..138 through the local slot table
    OP_GLOBAL_SLOT = 139,  // u16 slot: 139..142 through the global slot table
    OP_HUNDREDTHS = 143,   // u16 h: real h / 100
    OP_INT_U16 = 144,      // u16 v: integer 256..32767
    OP_VAR_VALUE = 155,    // u32 key: numeric value of a one-part name
    OP_VAR_TEXT = 156,     // text value
    OP_VAR_STORE = 157,
    OP_VAR_STORE2 = 158,
    OP_VAR_REF = 159,      // the variable as a reference (target)
    OP_REAL = 160,         // f32
    OP_TEXT_MORE = 168,    // text: continuation chunk of a long text
    OP_TEXT = 169,         // text constant
    OP_TEXT_PHRASE = 170,  // text constant translated through the phrase dictionary
    OP_FILE_NAME = 172,    // follows a file-name operand
    OP_MULTI_VALUE = 175,  // byte c, keys: multi-part name, value forms
    OP_MULTI_STORE = 176,
    OP_MULTI_STORE3 = 177,
    OP_MULTI_REF = 178,
    OP_MULTI_STORE4 = 179,
    OP_UNNAMED_DOC = 256,  // two-byte opcode of the assignment statement
};

// Writes an opcode: 0..220 as one byte, 256 and above as two bytes
// (220 + op / 256, op % 256). 221..255 cannot be written.
void icode_emit_op(int op);
// Integer constant 0..32767 in its smallest form (9..11, 132 + byte, 144 + u16).
void icode_emit_int(int v);
// An opcode followed by one byte (130, 131, 132) or by a u16 (135..144).
void icode_emit_op_byte(int op, int b);
void icode_emit_op_u16(int op, int v);
// Real constant: 160 and the big-endian single; magnitudes below 1e-10 become 0.
void icode_emit_real(float x);
// Text constant of 0..255 bytes: 170 when translatable and the phrase
// translation is switched on, else 169; then the length and the bytes.
void icode_emit_text(const char* bytes, int length, bool translatable);
// Text constant of any length: chunks of 255 bytes, the first 169, the others 168.
void icode_emit_text_long(const char* bytes, int length);
// The command-text span start..end verbatim as one text constant.
void icode_emit_span(int start, int end);
// The span as a text constant, upper-cased in place first when asked; a span
// holding "[" is compiled as a substitution instead; an empty span (end < start)
// emits 14.
void icode_emit_span_text(int start, int end, bool upper);
// As icode_emit_span_text, but a span in apostrophes or double quotes loses
// its quotes and every doubled quote character is written once.
void icode_emit_quoted(int start, int end, bool upper);
// A name of at most 10 characters beginning with a letter as a text constant.
// "UITBUF" (column start + 10) when longer, "UIDINV" (column start) when the
// first character is not a letter.
void icode_emit_name(int start, int end, bool upper);
// Variable by its keys: a one-part name as op and the key; a multi-part name,
// a leading-dot name or op 177/179 as 175/176/178/177/179, the count byte
// (4 x parts, + 128 for a leading dot) and one key per part.
void icode_emit_varkeys(int op, const zvarname* name);
// Variable reference (op 155..159) through the slot tables when the slot forms
// are on, else by its keys; reports the name to the variable-use recorder
// first when that is on.
void icode_emit_varref(int op, const zvarname* name, int position);
// Looks the key up in the local (global false) or global slot table. Mode 0:
// the key must be present ("UIVUND", slot 0 when absent); mode 1: a missing key
// is added as the next slot; mode 2: the key must be absent ("UIVDEF").
void varslot_find(int32_t key, bool global, int mode, int* slot);
// Moves the writer back to an absolute position, zeroing what lay after it.
void icode_rewind(int32_t position);
// Absolute position of the writer's end (the next free byte).
int32_t icode_position();
// The position (1-based, in text[1..length]) stands on an opening quote; moves
// it to the matching closing quote, passing doubled quotes. "UIQMIS" with the
// error column at length when the quote is not closed.
void text_quote_skip(const char* text, int length, int* position);

// Upper-cases the characters first..last (1-based) of the command text in place.
void cmdtext_upper(int first, int last);

// The variable-slot tables of the compiled code being written, the switch of
// the slot forms, and the switches of the phrase dictionary that decide how
// text constants are written. Process-wide, reset by the front end's reset.
struct zicode_emit_state {
    bool slot_forms;          // variable references go through the slot tables
    uint8_t local_file;       // file code of the local slot table
    int16_t local_count;      // entries of the local table
    uint8_t global_file;      // file code of the global slot table
    int16_t global_count;     // entries of the global table
    bool translate_texts;     // translatable text constants are written as 170
    bool record_var_use;      // the assignment statement records variable uses
};
extern zicode_emit_state icode_emit_state;

// Puts the switches above back to their start values (all off, no tables).
void icode_emit_reset();

// Hook: offers a translatable text constant compiled into a file to the phrase
// dictionary, which adds it when a dictionary is named (file name, line of the
// statement, the text's bytes). Filled by kernel/runtime (phrase_dict_hooks_install,
// from kernel_hooks_install); the phrase dictionary lives above the compiler
// because it reads its file and reports through the console.
extern void (*icode_phrase_collect)(const char* file_name, int16_t line, const char* text, int length);

// Called for every variable reference written while record_var_use is on;
// the assignment statement's recorder sets it. Null: nothing is recorded.
using varuse_recorder = void (*)(int op, const zvarname* name, int position);
extern varuse_recorder icode_varuse_recorder;
