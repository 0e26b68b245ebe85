// Item references of the editing commands: the references of an option,
// read as every command reads them.

#include "kernel/commands/edit_common.h"

#include "kernel/draw/refset.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"

zrefset* edit_refs_get(int k, const zitemref* base)
{
    if (!opt_given(k) || opt_value_count(k) < 2)
        return nullptr;
    return opt_get_item_refs(k, 0, base, nullptr);
}
