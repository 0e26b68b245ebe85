// The rule-type subsystem's answers to calls from lower folders: the
// document's bridge table and tack-bridge types for curve conversion, and the
// view's text fix-up with the dimension text check for transforms, and the
// rule types, special rules, dimension texts, plotting styles and pictures
// the runtime uses.

#include "kernel/ruletypes/types_group.h"
#include "kernel/ruletypes/special_shapes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/ruletypes/ruletypes_hooks.h"

#include "kernel/core/current_context.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/upper_calls.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/model/picture.h"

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
    ruletype_table_builder = rule_type_table_build;
    ruletype_calls.plottext_measure = plottext_measure;
    ruletype_calls.text_measure = text_measure;
    ruletype_calls.font_get_by_code = font_get_by_code;
    ruletype_calls.font_names_get = font_names_get;
    ruletype_calls.font_table_reload = font_table_reload;
    ruletype_calls.colour_get_cmyk = colour_get_cmyk;
    ruletype_calls.special_rule_try_expand = special_rule_try_expand;
    ruletype_calls.special_rule_cache_reset = special_rule_cache_reset;
    ruletype_calls.lines_cut_at_bridges = lines_cut_at_bridges;
    ruletype_calls.types_group_define = types_group_define;
    ruletype_calls.tables_free = ruletypes_table_free;
    ruletype_calls.special_expand = special_expand_collect;
    ruletype_calls.dimension_text_remeasure = dimension_text_remeasure;
    ruletype_calls.style_filter_cacheable = style_filter_cacheable;
    ruletype_calls.style_record_free = style_record_free;
}
