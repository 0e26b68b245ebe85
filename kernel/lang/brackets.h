// Bracket substitution: a command line, a variable name or a value may hold
// parts in square brackets that are evaluated when the code runs and put into
// the text in their place. Such text is compiled into code that builds the
// text (literal pieces and evaluated brackets joined by concatenation); the
// caller decides what is done with the text. The scanners that find brackets
// and quoted texts, and the variable-name reading that allows brackets, are here.

#pragma once

#include "kernel/core/varname.h"

// Position of the first "[" in start..end of the command text that is not
// inside a quoted text; end + 1 when there is none.
int text_find_bracket(int start, int end);
// Position of the "]" matching the "[" at open. A "[" at or past end gives
// end; a "[" still open at the end gives "UITCLO" (column at the position
// reached).
int bracket_match(int open, int end);
// Compiles start..end into code that builds its text at run time.
void expr_compile_bracketed(int start, int end);
// Compiles what stands between the "[" at open and the "]" at close.
void bracket_content_compile(int close, int open);
// Parses a variable name; a name with brackets (computed at run time) is
// accepted when its other characters may stand in a name, and "#W." is the
// whole document as a record. bracketed is set when the span holds "[" or "]".
void varname_classify(int start, int end, bool* bracketed, zvarname* name);
