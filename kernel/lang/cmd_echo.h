// Command echo: when a command fails because of one of its options, the
// command text is replaced by that option as the user would type it: the
// keyword's minimum abbreviation followed by its values written back from the
// parsed form (numbers, pairs, ranges, item references, texts in typed form,
// variable names), chosen per keyword and per command.
#pragma once

#include <cstdint>

// What one echo writes: the keyword, its values and texts (from zoptarg) and
// the number format of the echo.
struct zechorec {
    int keyword;
    int first_value;
    int value_count;
    int first_text;
    int text_count;
    char letter;       // number-format letter
    int decimals;
};

// Replaces the command text with the echo of option keyword k (0..289) or, for
// 290, of the positional arguments of the current command. unit_factor 10 or
// more chooses the inch format of zdispfmt, otherwise the millimetre format.
// "UITBUF" when the echo would pass 4096 characters (it stops growing there);
// the message code is otherwise left as the caller set it.
void cmdecho_append_keyword(int keyword, float unit_factor);
// Appends the keyword's minimum abbreviation (a 4-character word whose fourth
// letter is lower case is written whole, upper-cased).
void echo_keyword_abbrev(const zechorec* rec);
// Appends a blank and the non-blank characters of a 10-character word,
// upper-cased.
void cmdtext_append_word(const char* word);
// Appends text (len bytes) in its typed form to buffer, which holds *buflen
// characters (buffer[0] is the first; at most 4096): printable runs in quotes,
// control bytes as "#" items, an empty text as two double quotes. "UITBUF"
// when it would not fit; *buflen stops at the limit.
void text_quote_echo(const char* text, int len, char* buffer, int16_t* buflen);
