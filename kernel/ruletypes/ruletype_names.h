// Names of a document's user rule types: whether a name is taken, and the
// renaming that leaves no two rule types with one name. Loading an older
// workspace, merging rule-type tables and pasting rule types all end with it.

#pragma once

struct zdoc_tag;

// Rule types with equal names: all but the highest-numbered get "Copy%d of %s".
void ruletype_names_unique(zdoc_tag* doc);
// True when some rule type of "TYPES.NTYPE" carries the name.
bool ruletype_name_exists(zdoc_tag* doc, const char* name);
