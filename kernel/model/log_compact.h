// Compaction of a document's command log: a run of consecutive one-line steps
// that move the same items (TRAnsform, MOVELASSO) becomes one step whose
// displacement is the sum, and a run of CHAnge steps on the same items one
// step whose options combine theirs. Only the steps newer than the
// document's compaction mark are looked at; afterwards the mark is the
// newest step.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zundostep;

constexpr int CHANGE_TABLE_MAX = 6;

// One option of a change line: keyword number, keyword as written, value.
struct zchangeopt {
    int32_t keyword;
    char word[11];
    char value[257];
};

// Compacts the log from the compaction mark; the number of merges made.
int log_compact(zdoc_tag* doc);

// The item part of a line into part (at least 4,096 bytes); the position
// after it, 0 when there is none (part empty).
int logline_item_part(const char* text, char* part);

// 1 when the text from start is a complete move option part ("BY" dx [dy],
// or "BYANGLE" angle and "BYLENGTH" length); positions are character
// offsets into text, -1 when absent, values 0 when absent.
int move_line_parse(const char* text, int start, int* first_value, float* dx, float* dy, int* angle_pos,
                    float* angle, int* length_pos, float* length);

// Adds the options after "TO" of a change line to the table (at most
// CHANGE_TABLE_MAX entries); 1 when the line can join a merge (the table is
// changed and first_option is the offset of its first option), 0 when it
// cannot (the table is unchanged).
int change_line_parse(const char* text, int start, int* count, zchangeopt* table, int* first_option);

// Free the run's steps newer than first up to next (exclusive; with next
// null up to the newest step) and rewrite the first step's line.
void log_merge_move_lines(zdoc_tag* doc, zundostep* first, zundostep* next, int first_value, float dx, float dy,
                          int angle_pos, float angle, int length_pos, float length);
void log_merge_change_lines(zdoc_tag* doc, zundostep* first, zundostep* next, int first_option, int count,
                            const zchangeopt* table);

// True when, after the blanks at pos, the text begins with the letters
// STARTP in any case.
bool text_starts_startp(const char* text, int pos);
