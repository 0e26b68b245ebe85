// Command and option-keyword tables: the design language's fixed vocabulary of
// 375 command words and 290 option keywords, each known everywhere by its number
// (its index here), with the per-letter start indexes and the lookups that apply
// the minimum-abbreviation rule. The tables are constant data defined once
// (the command words in command_words.h).
#pragma once

#include <array>
#include <cstdint>

#include "kernel/lang/command_words.h"

// First command / keyword beginning with each letter A..Z (CMD_NONE / KW_NONE
// for a letter that begins none).
extern const int32_t command_letter_start[26];
extern const int32_t keyword_letter_start[26];
// Command numbers 0..374 and keyword numbers 0..289 in the order of their
// words (the characters before the first blank, compared as unsigned bytes, a
// word before the longer words it begins); equal words keep table order.
extern const std::array<uint16_t, CMD_COUNT> command_word_order;
extern const std::array<uint16_t, KW_COUNT> keyword_word_order;

// word: 10 characters, upper case, blank-padded, 2 to 9 before the first
// blank. Returns 0..375, or 376 when no command matches. Sets no code.
int command_find(const char* word);
// The same for keywords: 0..289, or 290.
int keyword_find(const char* word);
// Zero-terminated text of 2 to 9 characters (else 290 at once), upper-cased
// (multibyte-aware) and looked up as by keyword_find.
int keyword_find_cstr(const char* text);
// Looks up positions first..last (1-based, inclusive) of the command text of
// zstate; stores 290 when the length is outside 2 to 9.
void keyword_find_span(int first, int last, int* result);
// True when the span first..last of the command text (1 to 10 characters)
// matches the 10-character entry by the test rule: equal ignoring case and
// then the entry's next character is a blank or a lower-case letter (or all 10
// were typed). Also used with builtin-name entries.
bool keyword_match(int first, int last, const char* entry);
// The same test on the current token of the command text; false without a
// token or for a token longer than 10 characters.
bool token_is_keyword(const char* entry);
