// The rule-type subsystem's answers to calls from lower folders: the
// document's bridge table and tack-bridge types for curve conversion, and the
// view's text fix-up with the dimension text check for transforms, and the
// rule types, special rules, dimension texts, plotting styles and pictures
// the runtime uses.

#include "kernel/ruletypes/ruletypes_hooks.h"

#include "kernel/core/current_context.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/upper_calls.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/picture.h"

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

// A special rule expanded while the runtime collects items.
zitem* special_expand_collect(zdoc_tag* doc, zscandata* scan, zitem** item, bool* expanded)
{
    return special_rule_try_expand(doc, scan, SR_MODE_EXPAND, false, item, expanded, 0, nullptr);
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
    runtime_ruletype_hooks.rule_type_find = rule_type_find;
    runtime_ruletype_hooks.tables_free = ruletypes_table_free;
    runtime_ruletype_hooks.special_expand = special_expand_collect;
    runtime_ruletype_hooks.dimension_text_remeasure = dimension_text_remeasure;
    runtime_ruletype_hooks.style_filter_cacheable = style_filter_cacheable;
    runtime_ruletype_hooks.style_record_free = style_record_free;
    runtime_ruletype_hooks.picture_use = picture_use;
    runtime_ruletype_hooks.picture_release = picture_release;
}
