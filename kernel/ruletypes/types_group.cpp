// The "TYPES." record of a document: defined on demand with its count of
// rule types, and found through the document's variable index.

#include "kernel/ruletypes/types_group.h"

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

void types_group_define(zdoc_tag* doc)
{
    var_define(doc, "TYPES.");
    msgcode_clear();
    var_define(doc, "TYPES.NTYPE");
    msgcode_clear();
    doc->in_use = 1;
}

zvarindex* types_group_get(zdoc_tag* doc)
{
    zvarindex* record = var_get_record(doc, "TYPES.");
    msgcode_clear();
    return record;
}
