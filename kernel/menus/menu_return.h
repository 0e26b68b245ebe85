// Menu returns: what a form does when the level that ran one of its blocks
// returns with a choice pending (a field or a soft key that the block left to
// be pressed): run the chosen field's action, put the saved field values back,
// leave the form or show it again; the typed text of a prompt field stored
// into its variable; and the pull-down forms closed when execution levels
// unwind past the form count they began with.
//
// A form here is the current form level of the menu state: its fields are the
// entries 1 to the field count, a field is enabled when selectable, visible
// when shown, required when mandatory, set when a value was typed into it and
// confirmed when its last check passed; the saved values of MVARiable are the
// form's value records, and a form that holds them applies values on return.

#pragma once

#include <cstdint>

// Soft keys with a meaning on return.
constexpr int16_t MENU_KEY_CANCEL = 202;  // put the saved values back and leave
constexpr int16_t MENU_KEY_RESET = 206;   // put the saved values back and stay
constexpr int16_t MENU_KEY_LEAVE = 207;   // leave without applying anything

// Decides what a returning form does with entry (a field, 0 = none) and key
// (a field up to 200, a soft key above). ask: typed values are to be taken.
// *again: the form is shown again; *done: the choice is taken (the field's
// action runs); *carry_on: the caller resumes the form.
void menu_return_action(uint8_t ask, int16_t entry, int16_t key, uint8_t* again, uint8_t* done,
                        uint8_t* carry_on);
// The first field that can take the cursor becomes *entry, its key *key, and
// both the form's current field and key; 0 and 0 when there is none.
void menu_default_entry(int16_t* entry, int16_t* key);
// CANCEL (202): the forms opened above this one are closed and the saved values
// put back, *again := 1. RESET (206): the saved values put back without a
// redraw, *again := 0, and when the form applies values on return its
// pending-apply flag is set.
void menu_key_action(int16_t key, uint8_t* again);
// Sets the variables of the current form's value records (texts and reals);
// with redraw, a form that applies values on return is drawn again.
void menu_values_apply(uint8_t redraw);
// Stores the typed text of the current field into its variable: texts take
// the field's letter case and blank squeezing; a real that cannot be read
// leaves its code in the form's message code, not in msgcode. The typed text
// is cleared.
void menu_typed_value();
// Closes the pull-down forms opened above the form count with which the
// innermost program level began; the count itself is left to the caller.
void menu_count_unwind();
