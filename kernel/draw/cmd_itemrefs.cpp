// Removal of the lines named by a command's positional item references.

#include "kernel/draw/cmd_itemrefs.h"

#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"

bool positional_refs_takeable()
{
    const zmsgcode before = zstate->msgcode;
    if (!msgcode_ok_or_warning())
        return false;
    // The earlier code is cleared so that the test after the check sees only what the check itself
    // raises.
    msgcode_clear();
    opt_positional_refs_check(0);
    if (!msgcode_ok())
        return false;
    zstate->msgcode = before;
    return true;
}

void cmd_itemrefs_check()
{
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts <= 0)
        return;
    // Holders are read from index 1, so three references need four entries.
    std::vector<zargholder> holders(static_cast<size_t>(texts) + 1);
    // Starting at 0 keeps the freeing loop from running if the evaluation stops before it sets the
    // count.
    int count = 0;
    opt_get_positional_refs(true, 0, &xform_identity, holders.data(), static_cast<int>(holders.size()), &count);
    for (int i = 1; i <= count; i++)
        itemlist_free(&holders[static_cast<size_t>(i)].items);
}
