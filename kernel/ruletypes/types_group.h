// The record variable "TYPES." of a document, which holds its rule types,
// fonts, colours and print items: making sure it exists, finding it, and
// reaching its records and their members by packed keys, so that the tables
// built from them never go through the command text (they are read in the
// middle of commands).

#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"

struct zdoc_tag;

// Makes sure "TYPES." and "TYPES.NTYPE" exist (an existing one is no
// error) and marks the document in use. Leaves no message code.
void types_group_define(zdoc_tag* doc);
// The "TYPES." record, or null when the document has none.
zvarindex* types_group_get(zdoc_tag* doc);

// The packed key of one name part ("TYPES.", "TP3.", "CUT", "NAME$").
int32_t types_key(const char* part);
// The parsed name TYPES.<record> (member null) or TYPES.<record><member>;
// record is a part with its dot ("TP3.", "C12."), member a plain part.
zvarname types_name(const char* record, const char* member);
// Defines TYPES.<record><member> (member null: the record itself); an
// existing one is no error ("UIVDEF" cleared), other codes are left.
void types_name_define(const char* record, const char* member, zdoc_tag* doc);
// The "TYPES." record found straight in the document's index (no command
// text involved); null without one.
zvarindex* types_group_find(zdoc_tag* doc);
// The member index of the record TYPES.<record>; null when the record is
// missing or has no members. *found tells the two apart when given.
zvarindex* types_record_find(zdoc_tag* doc, const char* record, bool* found = nullptr);
// The slot of a member key in a record's index; 0 when absent.
zvarslot types_member_slot(zvarindex* record, int32_t key);
// A real member: true and its value when present, else false and 0.
bool types_member_real(zdoc_tag* doc, zvarindex* record, int32_t key, float* value);
// A text member copied into out (cap bytes, cut to fit): true when present;
// an absent member gives false and an empty text.
bool types_member_string(zdoc_tag* doc, zvarindex* record, int32_t key, char* out, size_t cap);
