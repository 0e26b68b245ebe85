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
