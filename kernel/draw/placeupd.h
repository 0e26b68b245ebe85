// PLACEUPD: changes the texts, fonts, sizes, colours, orientation, numbers
// and symbol of existing dynamic-art placeholders (sections of class 909).
#pragma once

// Every placeholder among the positional item references (none: those of
// the current view's section) is read, changed by the options given and laid
// out again. A font file name over 19 characters or a face name over 50 is
// refused with "UITBUF" before anything changes.
void placeupd_cmd();
