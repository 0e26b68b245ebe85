// Defaults, records and variable commands: DEFAULT derives a form field's
// default from a menu table of defaults and the field definitions, LDEfault
// shows or sets the document's default line type and pointage, RECORD sets or
// lists the current records of the execution level, DV deletes variables by
// name and by pattern, COLORTABle reads a text file line by line into a record.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zdoc_tag;
struct zvarindex;

constexpr int DEFAULT_DEFINITIONS_MAX = 16;  // definitions DEFAULT compares

// DEFAULT: "DEFNOT" without a field record or usable data text, "UIDMIS" for
// a data text that ends too early, "UIDVAL" for a seventeenth definition or
// an &RNDTYP outside 0..2; results as members of the VARiable record.
void default_cmd();
// LDEfault: TYPe and POIntage set the document's defaults; alone it lists them.
void ldefault_cmd();
// RECORD: names (at most eight) become the level's current records; alone it
// lists them.
void record_cmd();
// DV: deletes the named variables and those matching the plain argument's
// patterns ("&..." level, "...." record members, others document); "WIVSEL"
// when nothing was deleted, "UWSCUR" for document patterns without a document
// in use.
void dv_cmd();
// COLORTABle: every non-empty line of the file becomes "L<n>$" of the
// VARiable record ("UIDMIS" without it, "UIVTYP" when it is no record), and
// "NRECS" their count.
void colortable_cmd();

// Sorts the texts of DV's plain argument into three pattern lists, each text
// preceded by a blank: those beginning with "&" (level variables), with "."
// (members of the current record), and the others (document variables).
void dv_patterns_split(std::string* level, std::string* record, std::string* doc);
// Deletes the variables of the index whose names match one of the
// blank-separated patterns ("=" any run, "?" one character): mode 0 level
// variables, 1 members of the record named by the first current record,
// 2 document variables. The index is read once; the matches are deleted
// after the walk. Adds the deletions to *count.
void vars_delete_matching(zdoc_tag* doc, const std::string& patterns, zvarindex* index, int mode, int* count);
