// Rule-type definitions between documents: reading one definition
// "TYPES.TP%d." of a document, comparing two definitions member by member,
// and copying a definition of one document into another as a new user rule
// type. Lines copied between documents keep their rule through these.

#pragma once

#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"

struct zdoc_tag;
struct zvarindex;

// One definition as read: its index, its name and its member record.
struct zruletypedef {
    int index;
    char name[RULETYPE_TEXT_MAX + 1];
    zvarindex* record;   // members of "TYPES.TP%d." (owned by the document)
};

// Reads definition index of the document into def; false (def cleared) when
// the document has no such record. Sets no message code.
bool ruletype_read(zdoc_tag* doc, int index, zruletypedef* def);
// True when the record of doc holds the same properties as the given
// definition of another document: the same members apart from the code
// "TCODE" and the name, numbers within 0.005 and texts byte for byte.
bool ruletype_same_properties(zdoc_tag* doc, zvarindex* record, zdoc_tag* given_doc, const zruletypedef* given);
// Adds the source's definition of the user rule type code to the target as
// its next definition, with its own code; 1 with the new code out, 0 (code
// -1, nothing changed) when the source has no such definition or the target
// has no room left among the user codes 41..79.
int ruletype_copy_into(zdoc_tag* source, int code, zdoc_tag* target, int* new_code);
