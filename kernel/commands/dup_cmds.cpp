// DUPITEM and the default ITEMREF of the duplicating commands: the view's
// current position text "(path:C5,3)" is split at its last comma into the
// section path and the line value that ITEMREF would carry.

#include "kernel/commands/dup_cmds.h"

#include <cstdio>
#include <cstring>

#include "kernel/model/item.h"
#include "kernel/output/dupitem_source.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/zstate.h"

namespace {
constexpr int KW_ITEMREF = 140;
constexpr int REF_TEXT_MAX = 131;
constexpr const char* DUP_LABEL = "DUP";
}  // namespace

void itemref_default_current()
{
    if (opt_given(KW_ITEMREF))
        return;
    static char text[TEXT_AREA_LEN + 8];
    text[0] = '\0';
    if (!position_text(-1, false, text)) {
        msgcode_clear();
        return;
    }
    const char* open = std::strchr(text, '(');
    const char* comma = std::strrchr(text, ',');
    if (open == nullptr || comma == nullptr || comma < open)
        return;
    int len = static_cast<int>(comma - open - 1);
    if (len > REF_TEXT_MAX)
        len = REF_TEXT_MAX;
    float value = 0.0f;
    if (std::sscanf(comma + 1, "%f", &value) != 1)
        return;
    textstack_push(open + 1, len);
    optval_push_real(value);
    optarg_record(KW_ITEMREF);
}

void dupitem_cmd()
{
    itemref_default_current();
    if (!msgcode_ok())
        return;
    zitem* item = nullptr;
    if (!dupitem_source_get(&item))
        return;
    line_insert_item_copy(DUP_LABEL, false, item);
}
