// Menu try points: MTRY marks a recovery point of a menu dialogue (the view's
// position and line, sections made under a name pattern) and MRECOVER goes
// back to it; the error trap search runs MRECOVER when an error reaches a
// menu level with a mark.

#pragma once

// MTRY with the options SELection, LN, SN and SNAmes. A mark already set at
// or above the current structure depth is recovered first; one below it
// gives "UICCON".
void cmd_mtry();
// MRECOVER: deletes the sections named by the saved pattern, puts the view's
// position back and, with a saved line, its line, step and current point when
// that line is still free ("UILEXT" when something took it); clears the mark.
void cmd_mrecover();
// Frees the saved texts of the try point and clears the mark (interpreter
// reset).
void menu_try_clear();
