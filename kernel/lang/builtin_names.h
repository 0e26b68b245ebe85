// Builtin name table: the 318 builtins of the design language's expressions,
// numbered by their index, with their minimum-abbreviation names, their I-code
// tokens and the per-letter start indexes used to resolve a name. Entries 0 to
// 293 are the named functions in alphabetical order, 294 to 296 are blank, 297
// to 317 are the operators, reached only through their tokens.
#pragma once

#include <array>
#include <cstdint>

// One entry: the name in 10 characters, blank-padded, and a terminating zero.
// Upper-case letters spell the minimum abbreviation.
struct zbuiltinname {
    char name[11];
};
static_assert(sizeof(zbuiltinname) == 11, "builtin name entries are 11 bytes");

constexpr int BUILTIN_COUNT = 318;
// Entries from here on are never found by name; also the "no builtin" number.
constexpr int BUILTIN_NAMED_END = 294;
constexpr int BUILTIN_FIRST_OPERATOR = 297;

extern const zbuiltinname builtin_names[BUILTIN_COUNT];
// I-code token of each builtin; 0 for those never compiled (COOrd, STRing,
// UADD and the three blank entries).
extern const int16_t builtin_tokens[BUILTIN_COUNT];
// Builtin tokens lie below this (16..52, 259..499, 1300..1334).
constexpr int BUILTIN_TOKEN_END = 1335;
// The builtin of each token, -1 for none; of builtins that share a token the
// later one. Built at compile time.
extern const std::array<int16_t, BUILTIN_TOKEN_END> builtin_token_numbers;
// First builtin beginning with each letter A..Z; 294 when none does.
extern const int32_t builtin_letter_start[26];
