// Option keyword arguments: the shape in which each option keyword's argument
// is compiled, for some keywords depending on the command it is given with.
// The rules are rows of (keyword, commands, action); the first row of the
// keyword whose command set holds the current command applies, else the
// keyword's row without commands.

#pragma once

#include <cstdint>

// Compiles the region start..end (trailing blanks removed) of the keyword.
// *token_keyword is the keyword whose token is to follow (BY X becomes BYX,
// CENter Y CENTERY, TO X TOX); *no_argument is set when the keyword takes no
// argument with the current command.
void keyword_rule_compile(int keyword, int start, int end, int* token_keyword, bool* no_argument);

// Presence flags of the analysis of a stored command line: set while the
// analysis mode is on; they change nothing in the code.
struct zoption_analysis {
    uint8_t arc;
    uint8_t by;
    uint8_t center;
    uint8_t cp;
    uint8_t move;
    uint8_t to;
    uint8_t copy_item;        // during the ITEm of COPYC and COPYD
    uint8_t paste;            // during the positional value of PASTE
    uint8_t single_operand;   // DIStance with one reference or value
};
extern zoption_analysis option_analysis;
void option_analysis_reset();

// The first command or keyword name of the rows that the tables do not hold
// (empty when all resolve); checked by the tests.
const char* keyarg_wordsets_check();
