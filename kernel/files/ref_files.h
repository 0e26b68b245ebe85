// Files a design refers to: the standard it was made from and its frame and
// companion files, files its logged commands include or place, and libraries
// its parameter formulas call, each listed file followed in turn. A save
// with EMBED stores them. Also the standard-origin record ("CFN.") that the
// restore of a workspace writes and reads.

#pragma once

#include <cstdint>

#include "kernel/model/listing_rows.h"

struct zdoc_tag;

constexpr int CFN_TEXT_LEN = 260;

// Standard-origin record: the standard a design was made from.
struct zcfnrec {
    char file[CFN_TEXT_LEN];
    int32_t type;
    char frame[CFN_TEXT_LEN];
    char dir[CFN_TEXT_LEN];
    char resource[CFN_TEXT_LEN];
    int32_t old_menu;
};

// Mode 1 reads the record from "CFN.STD." (or "CFN.DSTD." with second):
// 0 when one of its text members or STYPE is undefined, else 1. Any other
// mode defines "CFN." and the subgroup and sets every member: 1. Texts are
// cut to their fields.
int cfn_record_access(zdoc_tag* doc, int mode, bool second, zcfnrec* rec);
// Fills the list with every file the design refers to, following each listed
// file (opened read-only into a scratch document, nothing in it run); at
// most max entries. The count; 0 without a document. Codes are cleared.
int design_referenced_files(zdoc_tag* doc, int max, zfoundfile* list);
// Adds the files the command log names: LOOPHATCH includes, GEOMtool and
// IGEOMtool designs, LIBRARY and TLIBRARY calls.
void log_referenced_files(zdoc_tag* doc, int* count, int max, zfoundfile* list);
// Adds the files that library calls in the formulas of the standard-variable
// menus name.
void stdv_referenced_files(zdoc_tag* doc, int* count, int max, zfoundfile* list);
// Adds the first argument of every call of the function word in the text
// (quoted strings skipped; the word must begin a word of the text).
void text_library_references(const char* text, const char* function, int* count, int max, zfoundfile* list);
// When the command word of the line has the code: its first argument (a
// quoted string's content or the word after the command word) into argument
// (CFN_TEXT_LEN bytes); otherwise empty.
void logline_command_argument(const char* line, int code, char* argument);
// The same for the argument after the first word INCLUDE (any case).
void logline_include_argument(const char* line, int code, char* argument);
