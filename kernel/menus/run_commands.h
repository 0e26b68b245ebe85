// Run and environment commands: EXEcute, GOSUB and REAd run a command file, a
// compiled routine or a subroutine of the current source on an execution
// level of their own, which the main loop then reads until it ends; MACro
// keeps the macro list, SEArch the file search list, DIRectory the working
// directory, UNIts the input unit of the current document and SNAPPOINT the
// named snap points of the current view.

#pragma once

// EXEcute (level kind 0, under the transform of the options), GOSUB (kind 5,
// a subroutine of the current source) and REAd (kind 2), by command code.
// Codes of the option access and of the level push are passed on.
void run_file_cmd();

// True when a run of the file is replaced by an action of the kernel: the
// name "UTSTDRECVY" runs nothing, and when no code is set and a saved code
// is held, the saved code becomes the message code. name is zero-terminated.
bool run_name_intercept(const char* name);

// MACro: with a name and a text, defines the macro or gives an existing one
// of that name the new text (it keeps its place in the list); without, lists
// the macros on the console. "UIDINV" for a name of more than 10 characters.
void macro_cmd();

// SEArch: without arguments shows the current search list; with them makes a
// new list of the directories given, each with its list kind. "UIFLNG" for a
// directory of more than 260 characters, and the codes of opening a library;
// on a code the old list stays. The block-file cache is flushed either way.
void search_cmd();

// DIRectory: changes the working directory to the text given ("UFAVOL" when
// refused, "UITBUF" for more than 132 characters) and shows the working
// directory, except after a change made inside a routine.
void directory_cmd();

// UNIts: Inches (1) or Mm (2) set the current document's unit factor to 25.4
// or 1; without a word, or at level 0, the input unit is shown. The point
// tolerance follows the factor. "UWSCUR" without a current document.
void units_cmd();

// SNAPPOINT: with POSition and a text, appends a text item (the TYPe value or
// the document's default type) naming that point to the view's snap points;
// otherwise frees them. "UITBUF" for a text of 133 characters or more;
// "UWSCUR" without a current document and view.
void snappoint_cmd();
