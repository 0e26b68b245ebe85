// NEWLTYPE: defines or updates a rule type of the current document from the
// words of its command line (name, help, special-rule class by name and the
// rule type's fields), handing them to the rule-type definition.
#pragma once

// The class code of a special-rule class name, compared byte for byte; 0 for
// a name outside the table. Negative codes are the special rules.
int special_rule_code(const char* name);

// Every blank-separated word of text (upper-cased) that holds a letter is
// evaluated as a real expression and, when that succeeds, replaced by its
// value written with "%8.6f"; the text is then rebuilt from its words joined
// by single blanks (unchanged when no word was replaced). An evaluation error
// shows its message and clears the code. "UITBUF" for a word over 131
// characters or a result that would not fit in cap bytes (nothing changed).
void numbers_eval_in_text(char* text, int cap);

// NEWLTYPE name help class w4 w5 w6 w7 w8 TYPe code.
void newltype_cmd();
