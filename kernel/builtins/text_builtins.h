// Text builtins: cutting, choosing, comparing, converting and formatting
// texts on the text stack of zstate. Handlers of the builtin dispatch table.
#pragma once

void builtin_substring(int);
void builtin_word(int);
void builtin_uppercase(int);
void builtin_tcase(int);
void builtin_tunits(int);
void builtin_tcompare(int);
void builtin_textiref(int);
void builtin_textval(int);
void builtin_textval1(int);
void builtin_textwid(int);
