// Variable groups: loading a record variable (a group of parameters such as
// the standard-variable menus "STDV.") out of a workspace file on disk into a
// record of a document, without opening the file as a document.

#pragma once

struct zdoc_tag;

// Loads the group named source (a record name; "#W." for every top-level
// variable of the file) from the workspace file into the record target of
// the document: target is deleted and defined anew, holding copies of the
// source's members. The file is found through the search directories of
// workspaces. Returns 1 loaded; 3 the source group is not in the file; 2 any
// other failure (also a target of "#W.", which this loader does not take); 0
// a name that does not parse or is no record name. Every code is cleared
// before returning; an earlier code is kept.
int var_group_load_file(zdoc_tag* doc, const char* file, const char* source, const char* target);

// Copies the group named source (a record name; "#W." for the document's
// top level) into the record target of the same document: target's old
// members are released (or target is defined) and it receives a deep copy of
// the source's members. Copying a group onto itself does nothing. Returns 1,
// or 0 with every code cleared when a name does not parse, the source is
// missing, or target is "#W." (not taken by this copy).
int var_group_copy(zdoc_tag* doc, const char* source, const char* target);
