// Layout variables: loading into the layout record and writing back.

#include "kernel/layout/layout_vars.h"

#include <cstring>

#include "kernel/layout/layout_record.h"
#include "kernel/model/document.h"
#include "kernel/model/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/zstate.h"

namespace {
constexpr int VAR_TEXT_MAX = 4096;

// Reads a real; false (and the code cleared) when it does not exist.
bool real_get(zdoc_tag* doc, const char* name, float* value)
{
    if (var_get_real(doc, name, value)) return true;
    msgcode_clear();
    return false;
}

float real_or(zdoc_tag* doc, const char* name, float fallback)
{
    float v = fallback;
    if (!real_get(doc, name, &v)) v = fallback;
    return v;
}

int32_t int_or(zdoc_tag* doc, const char* name, int32_t fallback)
{
    float v = 0.0f;
    if (!real_get(doc, name, &v)) return fallback;
    return static_cast<int32_t>(v);
}
}  // namespace

// Sets the run-dependent flag when the upper-cased text names one of the
// run-dependent macros.
void ratetext_scan(const char* text, zratetext* rate)
{
    static const char* const marks[] = {"#RUN", "#NUP", "#MKRT", "#SHTSIZE", "RULELEN"};
    char up[VAR_TEXT_MAX + 1];
    size_t n = std::strlen(text);
    if (n > VAR_TEXT_MAX) n = VAR_TEXT_MAX;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    up[n] = '\0';
    rate->run_dependent = 0;
    for (const char* m : marks)
        if (std::strstr(up, m)) rate->run_dependent = 1;
}

int layout_sheet_params_load(zdoc_tag* doc)
{
    msgcode_clear();
    zlayout* l = layout_get(doc);
    if (!l) return 0;
    float w = 0.0f;
    float h = 0.0f;
    if (!real_get(doc, "LAYP.SHT.MAXW", &w)) {
        l->max_height = 0.0f;
        l->run = 0;
        return 0;
    }
    if (!real_get(doc, "LAYP.SHT.MAXH", &h)) {
        l->run = 0;
        return 0;
    }
    l->max_width = w;
    l->max_height = h;
    l->min_width = real_or(doc, "LAYP.SHT.MINW", 0.0f);
    l->min_height = real_or(doc, "LAYP.SHT.MINH", 0.0f);
    l->overrun_width = real_or(doc, "LAYP.SHT.ORUNW", 0.0f);
    l->overrun_height = real_or(doc, "LAYP.SHT.ORUNH", 0.0f);
    l->use_overrun_width = int_or(doc, "LAYP.SHT.IUSEW", 0);
    l->use_overrun_height = int_or(doc, "LAYP.SHT.IUSEH", 0);
    float unit = doc->unit;
    l->margin_left = real_or(doc, "LAY.SHT1.LEFT", 0.0f) * unit;
    l->margin_bottom = real_or(doc, "LAY.SHT1.BOTTOM", 0.0f) * unit;
    l->margin_right = real_or(doc, "LAY.SHT1.RIGHT", 0.0f) * unit;
    l->margin_top = real_or(doc, "LAY.SHT1.TOP", 0.0f) * unit;
    l->run = int_or(doc, "LAY.RUN", 0);
    l->alignment = int_or(doc, "LAYP.ALIGN", 0);
    bool die_m = real_get(doc, "LAYP.DIE.CMM", &l->die_cost_m);
    bool die_sqm = real_get(doc, "LAYP.DIE.CSQM", &l->die_cost_sqm);
    char text[VAR_TEXT_MAX + 1] = "";
    if (!var_get_string(doc, "LAYP.DIE.EXP$", text)) text[0] = '\0';
    msgcode_clear();
    textblk_set(&l->die_expression.text, text, static_cast<int>(std::strlen(text)));
    l->die_expression.value = 0.0f;
    l->die_expression.run_dependent = 1;
    if (!die_m || !die_sqm) return 0;
    if (!real_get(doc, "LAYP.BRDC", &l->board_cost)) return 0;
    layout_sheet_derive(l);
    return 1;
}

void layout_sheet_derive(zlayout* l)
{
    int a = l->alignment;
    l->grain_across = (a == 1 || a == 3) ? 1 : 0;
    float w;
    float h;
    if (a <= 1) {
        l->margin_across_start = l->margin_left;
        l->margin_across_end = l->margin_right;
        l->margin_along_start = l->margin_bottom;
        l->margin_along_end = l->margin_top;
        w = l->max_width;
        h = l->max_height;
        if (l->use_overrun_width) w = l->overrun_width + l->max_width;
        if (l->use_overrun_height) h = l->overrun_height + l->max_height;
        l->minimum_width = l->min_width;
        l->minimum_length = l->min_height;
        l->orientation = 1;
    } else {
        l->margin_across_start = l->margin_top;
        l->margin_across_end = l->margin_bottom;
        l->margin_along_start = l->margin_left;
        l->margin_along_end = l->margin_right;
        w = l->max_height + (l->use_overrun_height ? l->overrun_height : 0.0f);
        h = l->max_width + (l->use_overrun_width ? l->overrun_width : 0.0f);
        l->minimum_width = l->min_height;
        l->minimum_length = l->min_width;
        l->orientation = 3;
    }
    l->sheet_width = w;
    l->sheet_length = h;
    l->usable_width = w - l->margin_across_start - l->margin_across_end;
    l->usable_length = h - l->margin_along_start - l->margin_along_end;
    l->sheet_area = w * h;
}
