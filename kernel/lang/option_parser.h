// Command option parser: splits the rest of a classified command line into
// the positional region and one region per option keyword of the current
// command, has each region compiled, and ends the statement's code with the
// keyword tokens and the command token. Nothing is evaluated here: when the
// code runs, each keyword token assigns what was pushed since the previous
// token to its keyword in zoptset and zoptarg.

#pragma once

#include <cstdint>

#include "kernel/lang/option_groups.h"

constexpr int SEEN_KEYWORDS_MAX = 20;
constexpr int LOOPVAR_MAX = 10;       // names in the loop-variable table
constexpr int LOOPVAR_BASE = 200;     // operand of 130 / 131: 200 + index

// The parser's context of one command line, shared with keyword_args_process.
struct zoptparse {
    bool positional_done;              // the positional region has been compiled
    zgroupset accepted;                // option groups the command accepts (narrowed after TO)
    int32_t seen[SEEN_KEYWORDS_MAX];   // keywords in the order compiled, 290 included
    int16_t seen_count;
};

// Compiles the options and arguments of the current command (command number,
// command text and token state of zstate) at the writer's end. Sets the
// separator marks of the text and the loop-variable table. On failure the
// message code and its column stay set.
void command_options_parse();

// Compiles one region (start..end) of keyword *keyword with
// keyword_args_compile; a failing keyword is retried with the next table
// entries that the keyword word (word_start..word_end) abbreviates and the
// command accepts (the code of the failed attempt is taken back first). Then
// the duplicate check ("UIKDUP", COOrd excepted) and the seen list.
void keyword_args_process(int* keyword, int next_keyword, int start, int end, int word_start, int word_end,
                          zoptparse* ctx);

// Compiles the argument text start..end of one keyword (290: the positional
// arguments) and appends the keyword's token. "UIKNAM" when the keyword takes
// no argument with the command but text was given.
void keyword_args_compile(int keyword, int start, int end);

// Registers the loop-variable name after the "#" at hash (name up to last) in
// the table and returns 200 + its index, also through result. "UIDINV" for a
// name of other than 2 to 10 characters, "UILSPA" for an eleventh name.
int loopvar_name_register(int hash, int last, int* result);

// Emits the loop-variable prefix: per name its index, the name as a text,
// the tokens of LPVAREXE and LPVARSET.
void loopvar_prefix_emit();

// True when the separator mark at position p (1..cmdlen + 1) is set.
bool sepmark_at(int p);
