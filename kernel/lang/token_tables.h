// I-code token tables: the token under which compiled code stores each command
// and option keyword (the builtins' tokens are in builtin_names.h), and the
// inverse tables through which the executor and the listings turn a token back
// into a command, keyword or builtin number. Tokens are part of stored I-code.
#pragma once

#include <cstdint>

// Token of each command 0..376 (0: no token form) and keyword 0..290.
extern const int16_t command_tokens[377];
extern const int16_t keyword_tokens[291];

// Resets the command reader (current command 376, empty control stack with its
// sentinel entry, empty command text, blank message code, no error column) and
// builds the inverse token tables.
void tokentab_init();

// The command number of an I-code token: clears the message code first; tokens
// 100..128 and 700..1041 that name a command give it; any other token gives
// "AICODE" and 376.
int command_of_token(int token);
// The keyword (0..290) or builtin (0..317) number of a token; -1 when no entry
// has that token. Keyword token 69 decodes as 28 "CENter", builtin token 38 as
// 45 "CENtre".
int keyword_of_token(int token);
int builtin_of_token(int token);
