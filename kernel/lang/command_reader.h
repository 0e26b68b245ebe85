// Command-line tokens and command words: finds the command word of the
// statement in the command text of zstate and classifies it into a command
// number, and walks the rest of the statement token by token for the option
// and statement parsers. The statement is read in by command_read_next
// (kernel/runtime/source_file.h).
//
// The token state lives in zstate (positions are 1-based byte positions of
// cmdtext): cmdlen is the text end; tok_start, tok_end and tok_len are the
// command word's start, end (its first blank, or the text end plus one) and
// length; args_start is the current token's start (0 for none) and arg_cursor
// the next position, just after the current token.
#pragma once

#include <cstdint>

// Finds the command word of the command text and the start of the rest; trims
// trailing blanks from the text end.
void cmdline_next_token();
// Turns the command word into the command number: a command 0..374, 375 for a
// statement that begins with one of the keywords that can lead a statement, or
// 376 with "UICNAM" (no code for a macro call or a word holding "[").
void command_word_classify();
// The command number of the command text's word as command_word_classify
// gives it, read without changing the token state, the command number or the
// message code.
int command_word_peek();
// Makes the next blank-delimited word after the next position the current
// token (token start 0 when none is left).
void token_next();
// Empties the option state of the current command: the option set, the value
// and text tops and their marks, and the variable names given with it.
void tokens_reset();
// Copies the first text value of option keyword n into a 10-character blank
// field. A text longer than 10 characters sets "UIDINV" and replaces the
// command text by the echo of the option (unit_factor chooses its number
// format); the field stays blank.
void token_text(int n, float unit_factor, char* field);
// Copies the first text value of option keyword n upper-cased into a
// 260-byte buffer: at most 259 characters, zero-filled after them.
void token_text_upper(int n, char* buffer);
