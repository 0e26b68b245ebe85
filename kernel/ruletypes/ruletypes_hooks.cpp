// The rule-type subsystem's answers to calls from lower folders: the
// document's bridge table and tack-bridge types for curve conversion, and the
// view's text fix-up with the dimension text check for transforms.

#include "kernel/ruletypes/ruletypes_hooks.h"

#include "kernel/core/current_context.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

bool tack_bridge_generic(zdoc_tag* doc, int16_t type, int16_t* generic)
{
    const zruletype* entry = rule_type_find(doc, type);
    if (entry == nullptr || entry->kind != RTK_TACK_BRIDGE)
        return false;
    *generic = entry->gentp;
    return true;
}

bool view_text_fixup_wanted()
{
    const zview_tag* view = current_view_get();
    return view != nullptr && view->fixup_texts;
}

void dim_upright(zdimitem* dim)
{
    dim_text_upright_check(current_doc_get(), dim);
}

} // namespace

void ruletypes_hooks_install()
{
    curve_bridge_hooks.size_by_length = bridge_size_by_length;
    curve_bridge_hooks.count_by_length = bridge_count_by_length;
    curve_bridge_hooks.item_auto = item_bridges_auto;
    curve_bridge_hooks.tack_bridge_generic = tack_bridge_generic;
    xform_text_hooks.fixup_wanted = view_text_fixup_wanted;
    xform_text_hooks.dim_upright = dim_upright;
}
