// Print items as the fold model reaches them: the number of the print item
// that prints a given identifier (rule type), read from the "TYPES.I%d.ID"
// variables of a design.

#pragma once

struct zdoc_tag;

// The number n of the first print item whose "TYPES.I%d.ID" equals the
// identifier, trying n = 1, 2, ... until the variable is missing; 0 when
// none or without a document. Sets no message code.
int printitem_index(zdoc_tag* doc, int identifier);
