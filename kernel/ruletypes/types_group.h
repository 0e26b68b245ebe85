// The record variable "TYPES." of a document, which holds its rule types,
// fonts, colours and print items: making sure it exists and finding it.

#pragma once

struct zdoc_tag;
struct zvarindex;

// Makes sure "TYPES." and "TYPES.NTYPE" exist (an existing one is no
// error) and marks the document in use. Leaves no message code.
void types_group_define(zdoc_tag* doc);
// The "TYPES." record, or null when the document has none.
zvarindex* types_group_get(zdoc_tag* doc);
