// Board side and grain: variables "SIDE", "DSIDE" and "GRAIN" of a design,
// their accessors and the SIDE and GRAIN commands. Turning the design over in
// every one-up of a layout (ROTate, NEGate) is the layout edit's work.

#include "kernel/layout/layout_edit.h"
#include "kernel/commands/side_grain.h"

#include <cmath>
#include <cstring>

#include "kernel/commands/edit_common.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

constexpr int KW_NEGATE = 170;
constexpr int KW_ROTATE = 220;
constexpr int CMD_GRAIN = 131;
constexpr int CMD_SIDE = 330;

bool real_of(zdoc_tag* doc, const char* name, float* value)
{
    *value = 0.0f;
    if (!doc)
        return false;
    return var_get_real(doc, name, value) != 0;
}

int sign_of(zdoc_tag* doc, const char* name)
{
    float v = 0.0f;
    return real_of(doc, name, &v) && v < 0.0f ? -1 : 1;
}

float raw_real(int n)
{
    return optval(n);
}

// Keeps the variable's old value in the open undo step; a variable that does
// not exist yet leaves nothing to keep.
void undo_keep(zdoc_tag* doc, const char* name)
{
    if (doc && doc->journal.recording)
        undo_save_variable_text(doc, name);
    msgcode_clear();
}

}  // namespace

int grain_get(zdoc_tag* doc)
{
    float v = 0.0f;
    if (!real_of(doc, "GRAIN", &v))
        return 1;
    return static_cast<int>(v + 0.5f) != 1 ? 2 : 1;
}

int side_get(zdoc_tag* doc) { return sign_of(doc, "SIDE"); }
int dside_get(zdoc_tag* doc) { return sign_of(doc, "DSIDE"); }

bool side_exists(zdoc_tag* doc)
{
    float v;
    return real_of(doc, "SIDE", &v);
}

bool dside_exists(zdoc_tag* doc)
{
    float v;
    return real_of(doc, "DSIDE", &v);
}

bool grain_exists(zdoc_tag* doc)
{
    float v;
    return real_of(doc, "GRAIN", &v);
}

void grain_set(zdoc_tag* doc, int value)
{
    if (doc)
        var_set_real(doc, "GRAIN", static_cast<float>(value));
}

void dside_set(zdoc_tag* doc, int value)
{
    if (doc)
        var_set_real(doc, "DSIDE", static_cast<float>(value));
}

void grain_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (opt_value_count(KW_NONE) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    float value = raw_real(opt_first_value(KW_NONE));
    if (opt_given(KW_ROTATE))
        layout_apply_edit(doc, current_view_get(), CMD_GRAIN);
    if (!msgcode_ok() || !doc)
        return;
    undo_keep(doc, "GRAIN");
    var_set_real(doc, "GRAIN", value);
}

void side_cmd()
{
    zdoc_tag* doc = current_doc_get();
    bool negate = opt_given(KW_NEGATE);
    if (negate)
        layout_apply_edit(doc, current_view_get(), CMD_SIDE);
    if (!msgcode_ok() || !doc)
        return;
    int count = opt_value_count(KW_NONE);
    if (count > 0) {
        int first = opt_first_value(KW_NONE);
        undo_keep(doc, "SIDE");
        if (count >= 2)
            undo_keep(doc, "DSIDE");
        var_set_real(doc, "SIDE", raw_real(first));
        if (count >= 2)
            var_set_real(doc, "DSIDE", raw_real(first + 1));
    }
    float n = 0.0f;
    if (negate && real_of(doc, "TYPES.NTYPE", &n))
        ruletypes_flip_widths(doc);
}
