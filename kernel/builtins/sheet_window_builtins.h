// Sheet, waste and window builtins: the sheet size and the waste figures of
// the context layout for a quantity, the edges of the current view's window
// and the blanking-tool rule lengths.

#pragma once

void builtin_sheet_size(int number);    // SHTSIZEX, SHTSIZEY
void builtin_waste(int number);         // WASTEMKRY, WASTESHT, WASTESO, WASTETOT
void builtin_window_edge(int number);   // WLEFt, WRIGht, WBOTtom, WTOP
void builtin_uppblen(int);              // UPPBLEN
