// Word and text builtins: finding words in word lists by minimum
// abbreviation, hashing, replacing strings and words, lower case, taking item
// reference texts apart, texts to numbers and numbers to texts, completing
// system-variable names, rewriting variable uses in expression texts, file
// times and layer states. Handlers of the builtin dispatch table; they follow
// the stack protocol of the other builtins (arguments in call order, the last
// text on top; results replace their arguments).
#pragma once

void builtin_fword(int);       // FWOrd
void builtin_fwords(int);      // FWORDS
void builtin_hash(int);        // HASH
void builtin_lowercase(int);   // LOWERcase
void builtin_rstring(int);     // RSTring, RVSTring (by the builtin number)
void builtin_rword(int);       // RWORD
void builtin_inumber(int);     // INUMBER
void builtin_isecname(int);    // ISECNAME
void builtin_number(int);      // NUMber
void builtin_numtext(int);     // NUMTEXT
void builtin_intsysvar(int);   // INTSYSVAR
void builtin_repvar(int);      // REPVAR
void builtin_regdir(int);      // REGDIR
void builtin_modtime(int);     // MODTIME
void builtin_layerexist(int);  // LAYEREXIST
void builtin_itemrefs(int);    // ITEMREFs

// HASH's number of a text: the sum of its bytes (signed) weighted by the 40
// smallest primes above 10000 in turn, wrapping at 32 bits, taken modulo n
// in 0..n-1, plus 1. n must be 1 or more.
int word_hash(const char* text, int length, int n);
