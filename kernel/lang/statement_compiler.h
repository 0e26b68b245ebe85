// Statement compiler: the positional arguments of every command (the text
// between the command word and the first option keyword) compiled in the
// shape the command asks for, and the statements that are compiled whole:
// assignments, declarations, section ranges, search lists, trace and
// journal lists, device, unit, option, macro and tune statements.

#pragma once

#include <bitset>
#include <cstdint>

// Compiles the positional region start..end (trailing blanks removed) of
// the current command. "UITUSE" for the structured commands, which the
// fetch runs itself; "UIKNAM" for text given to a command that takes none.
void positional_args_compile(int start, int end);

// The statements compiled whole; they read the rest of the line.
void assignment_compile();
void setcoord_args_compile();
void declaration_compile();
void section_range_compile(int start, int end);
void search_list_compile(int start, int end);

// A set of commands (or keywords) named by their table words, written as in
// the table and separated by blanks; resolved to numbers on first use.
struct zwordset {
    const char* names = nullptr;
    bool keywords = false;  // names are option keywords, else commands
    bool built = false;
    std::bitset<377> bits{};
};
bool wordset_has(zwordset& set, int number);
// Writes the table numbers the set has, rising, to numbers (at most capacity of
// them) and returns how many it wrote.
int wordset_numbers(zwordset& set, int* numbers, int capacity);

// The first name of the positional forms' word sets that the tables do not
// hold (empty when all resolve); checked by the tests.
const char* positional_wordsets_check();
// Number of commands that no positional form names (they take none).
int positional_unlisted_count();
