// Variable groups: loading a record variable (a group of parameters such as
// the standard-variable menus "STDV.") out of a workspace file on disk into a
// record of a document, without opening the file as a document.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zvarindex;

// Loads the group named source (a record name; "#W." for every top-level
// variable of the file) from the workspace file into the record target of
// the document: target is deleted and defined anew, holding copies of the
// source's members. The file is found through the search directories of
// workspaces. A target "#W." replaces every top-level variable of the
// document (which must be in use). Returns 1 loaded; 3 the source group is
// not in the file; 2 any other failure; 0 a name that does not parse or is
// no record name. Every code is cleared
// before returning; an earlier code is kept.
int var_group_load_file(zdoc_tag* doc, const char* file, const char* source, const char* target);

// Copies the group named source (a record name; "#W." for the document's
// top level) into the record target of the same document: target's old
// members are released (or target is defined) and it receives a deep copy of
// the source's members. A target "#W." replaces every top-level variable of
// the document by the copy (numbered as top-level variables); "#W." needs a
// document in use. Copying a group onto itself does nothing. Returns 1, or 0
// with every code cleared when a name does not parse or the source is
// missing.
int var_group_copy(zdoc_tag* doc, const char* source, const char* target);
// The same from the document `from` into the document `to`.
int var_group_copy_docs(zdoc_tag* from, zdoc_tag* to, const char* source, const char* target);

// Copies the rule-type record of the type code (41..79) of `from` as a new
// record at the end of the rule-type table of `to` ("TYPES." and
// "TYPES.NTYPE" are made when missing); "TYPES.NTYPE" and the new record's
// "TCODE" become its number and code. Returns 1 with the new code in
// new_code; 0 (new code 0) on failure, codes cleared.
int types_group_copy(zdoc_tag* from, int type_code, zdoc_tag* to, int* new_code);

// Reads the members of the top-level record with the packed key (every
// top-level variable for key 0) of a workspace file (through the search
// directories with `search`) into a new member index of the document that no
// name holds; the caller owns *index. "UIVUND" with the message for the key
// when the file has no such record; codes of the file layer pass through.
void var_record_load_file(zdoc_tag* doc, int32_t key, bool search, const char* file, zvarindex** index);
