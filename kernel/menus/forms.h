// Forms: text-screen menus that a design-language program defines between
// MTITle and ENDMENu. Here the form levels are opened and closed, and the
// definition commands build the fields (buttons, check boxes, prompts, radio
// groups, submenu buttons), attach code blocks to them and set the soft keys.
// The kernel library runs in run mode 1, in which MTITle refuses every form
// ("GUIMTL") and the field commands then find none ("ABFORM").

#pragma once

#include <cstdint>

// Raises the form level by one (the level record is made zeroed on first use)
// with run state 0 and an empty form input text. "VFMNUM" beyond 15 levels
// (nothing is pushed).
void menulevel_push();
// Closes the current form level: its chosen key is kept, a message code is
// saved for the form run (CANCEL saves "ZZEXIT"), its fields and seeds go back
// to the pools and the parent form is marked for drawing; at level 0 the screen
// is flushed and the saved code is dropped. Nothing at form level 0.
void menulevel_pop();
// At the end of all execution levels: a form level still open is reported
// ("**Internal menu level error") and one level is popped.
void menulevel_check_empty();
// The level is marked drawn (display state 1 when it was drawn and waiting).
void menulevel_mark_drawn(int level);
// Starts a new form at the current level from the options of MTITle.
void menuform_begin();
// Puts the layout cursor, the soft keys and the field list of the current
// form back to their start.
void menuform_reinit();
// Width, height and left offset of the current form from the options of MTITle
// (WIDth, LENgth, PULldown): "UIDROW" above 46 rows, "UIDVAL" below 2.
void menuform_geometry();

// The address of a code block that begins after the current statement: a
// line and column of a text source (negated for a one-statement block unless
// skipping or for CHEck), or the code position of compiled code; GOSUB name
// gives the address of that subroutine ("UIFLNG", "UIDMIS", "UISNEX").
int32_t block_address_get();

// Command handlers, called by the dispatcher.
void form_title_cmd();      // MTITle, MPRInt, MSTAtus
void form_field_cmd();      // MBUTton, MCHEckbox, MPROmpt, MRADio, MSUBmenu
void form_endradio_cmd();   // ENDRADio
void form_block_cmd();      // ACTion, ASSist, CHEck, PREACTION, MINIt
void defsub_cmd();          // DEFSUBrout
void form_arrow_cmd();      // MDOWNARRow, MUPARRow
void form_word_cmd();       // MWORd
void form_step_cmd();       // MSTEp
void form_data_cmd();       // MDATa
void form_vars_cmd();       // MVARiable
void form_setinit_cmd();    // MSETINIT
void form_update_cmd();     // MUPDATE
void form_seed_cmd();       // MSEEd
void form_preact_cmd();     // MPREACT
void form_exit_cmd();       // MEXIT
void form_reprint_cmd();    // MREPrint
void form_setpreact_cmd();  // SETPREACT
void form_help_cmd();       // HELp
void form_dragprompt_cmd(); // DRAGPROMPt
