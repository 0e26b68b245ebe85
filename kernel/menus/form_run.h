// Form run: when a form definition ends the form is drawn and run. The cursor
// starts on a field or soft key, and each key the user picks runs the ACTion
// block of a field, the form's own ACTion or its MINIt block once the field
// values have passed their CHEck blocks. The form input step of the runtime
// reads the keys and calls these operations; like all form display, a run
// happens only in run modes 2 and 3.

#pragma once

#include <cstdint>

struct zexeccontext;

void form_start_cursor();
// True when level n is not drawn and its parent has OVERview with its chosen
// field below its field under the cursor.
bool parent_overview(int level);
void form_apply_preset();
void form_choose(int key);
void field_action_run(int field);
void form_action_run(int key);
void form_init_run();
// Runs the CHEck block at the address; its values are left in the value stack.
void check_block_run(int32_t address);
// Checks one field (see the file); true when it has a CHEck block.
bool field_check(int field);
// Checks fields 1, 2, ... up to the first failing one; 0 when all pass.
int fields_check_all();

// ENDMENu of a text source (the block-command step calls it).
void form_definition_end();
// Executor operation 6: the end of a compiled form block.
void menu_op_end(zexeccontext* ctx);

// The cursor keys of a running form: NEXT and Down move the cursor to the next
// field that can take it, PREV and Up to the one before; a key used here
// becomes 0, any other key is left for the caller.
void form_key_move(int16_t* key);
