// Operations of the I-code executor on the value and text stacks, the
// statement's variable names and the structure records of the current level.
// They take the executor's context (code position, page, operand position,
// operation mode, variable index); the operation number is zstate->fetch_kind.

#ifndef KVD_KERNEL_RUNTIME_LEVEL_OPS_H
#define KVD_KERNEL_RUNTIME_LEVEL_OPS_H

#include <cstdint>

#include "kernel/runtime/executor.h"
#include "kernel/runtime/level.h"

// Operations 135..142: mode 0 push the slot's real, 1 push its text, 2 set the
// slot's real from the top value (popped), 3 set its text from the top text
// (popped; "UITBUF" beyond 4,095 bytes). The slot is ctx->var_index.
void variable_slot_op(zexeccontext* ctx);
// Operations 171, 173..179 on a variable whose packed name follows in the
// instruction (a count byte: 4 per part, plus 128 for a leading dot, then the
// 32-bit keys): 175 pushes its value or text, 177 defines and sets it, 179
// sets it and defines it when missing, 178 appends the name to the statement's
// names, the others set it. A set takes the top value or text (popped).
void variable_name_op(zexeccontext* ctx);
// Operations 154..159 on a one-part name given as one 32-bit key: 155 push
// real, 156 push text, 157 set real, 154 and 158 set text, 159 append the name.
void variable_word_op(zexeccontext* ctx);
// Operations 168..170: push the text operand (168 appends it to the top text);
// "UITBUF" when the texts would occupy more than 4,095 bytes.
void text_push(zexeccontext* ctx);
// Operations 9..15: 0.0, 1.0, 2.0, 1e11, a copy of the top value, an empty
// text; 15 gives "CICODE".
void constant_push();
// Operations 57 (define 0) and 58 (define 1): the top text names a variable;
// a name ending in "$" takes the next text as its value, else the top value.
void variable_by_text_op(uint8_t define);
// Operation 56: the top text names a variable; replaced by its value.
void variable_by_text_get();
// Operation 59: the top text names a variable; appended to the statement's names.
void variable_by_text_record();
// Operation 172: names the document whose variables the next copy or read uses.
void document_name_set(zexeccontext* ctx);
// Operations 3, 4, 5: runs the top text as a statement of the kind (323, 326,
// 294); with reset the option state is reset first.
void text_statement_run(int32_t kind, bool reset, zexeccontext* ctx);
// Operations 150, 151, 153: position += the signed 32-bit operand.
void jump_relative(zexeccontext* ctx);
// Compiled GOTo: "UIDVAL" for a label outside 0..32767, "ULBMIS" when the
// routine has none; otherwise the position becomes the label's.
void goto_label_run(zexeccontext* ctx);
// Opens a compiled structure governing the operand's count of bytes (for
// MTITle all code to the end); "ACTLEV" beyond 50.
void push_act_level(int32_t command, zexeccontext* ctx);
// Closes the structures whose code range does not hold the position.
void structures_unwind(zexeccontext* ctx);
// Operation 161: appends the operand's six characters to the trap codes;
// "AERLEV" beyond 50.
void push_aer_level(zexeccontext* ctx);
// DEFine: defines the statement's variables; "UIPUND" while parameters wait.
void definition_end(zexeccontext* ctx);

#endif
