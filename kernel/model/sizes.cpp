// Size settings: ASIZE, DSIZE and TSIZE keep their value in a document
// variable of the same name and, for DSIZE and TSIZE, in fields of the
// document. With the relative-sizing flag the extension and stroke sizes are
// also kept relative to the design's size, so that a later DSIZE rescales
// them to the design as it is then.

#include "kernel/model/upper_calls.h"
#include "kernel/model/sizes.h"

#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/builtin_calls.h"

namespace {

// Keeps the variable's old value in the open undo step, then sets it to
// value 1 of the command, defining it when missing.
void size_variable_set(zdoc_tag* doc, const char* name)
{
    // A variable not yet defined has no old value to keep: that code is
    // cleared by the save.
    if (doc->journal.step_open)
        runtime_calls.undo_save_variable_text(doc, name);
    const float value = runtime_calls.optval(1);
    var_set_real(doc, name, value);
}

float unit_of(const zdoc_tag* doc)
{
    return doc->unit > 0.0f ? doc->unit : 1.0f;
}

// Step one of DSIZE: the length and the relative value from the variable's
// value; with the relative-sizing flag the relative value becomes the design
// scale. Returns the ratio of the relative value to the length (1 without
// a scale).
float dsize_fields_set(zdoc_tag* doc, float value)
{
    const float length = value * unit_of(doc);
    doc->dsize_length = length;
    doc->dsize_relative = length;
    float ratio = 1.0f;
    float scale = 0.0f;
    if (doc->size_relative && design_scale_for_size(doc, length, &scale) == 1) {
        doc->dsize_relative = scale;
        if (length != 0.0f)
            ratio = scale / length;
    }
    return ratio;
}

}  // namespace

int design_scale_for_size(zdoc_tag* doc, float length, float* scale)
{
    *scale = 0.0f;
    if (doc == nullptr)
        return 0;
    const float larger = model_builtin_hooks.design_larger_size(doc);
    if (!(larger > 0.0f))
        return 0;
    const float value = length / unit_of(doc) / larger;
    const float s = (value * 1000.0f / 0.254f) * 0.254f;
    if (!(s > 0.0f))
        return 0;
    *scale = s;
    return 1;
}

void cmd_asize(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    size_variable_set(doc, "ASIZE");
}

void cmd_tsize(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    size_variable_set(doc, "TSIZE");
    if (msgcode_ok())
        tsize_refresh(doc);
}

void cmd_dsize(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    size_variable_set(doc, "DSIZE");
    if (!msgcode_ok())
        return;
    const float unit = unit_of(doc);
    const float ratio = dsize_fields_set(doc, runtime_calls.optval(1));
    float inverse = 1.0f;
    if (doc->size_relative) {
        const float larger = model_builtin_hooks.design_larger_size(doc) * unit;
        if (larger > 0.0f)
            inverse = 1000.0f / larger;
    }
    struct {
        int keyword;
        float* length;
        float* relative;
    } const fields[] = {
        {kwno::K_EXTGAP, &doc->ext_gap, &doc->ext_gap_rel},
        {kwno::K_EXTLEN, &doc->ext_len, &doc->ext_len_rel},
        {kwno::K_SWIDTH, &doc->stroke_width, &doc->stroke_width_rel},
    };
    for (const auto& f : fields) {
        if (runtime_calls.opt_given(f.keyword)) {
            const float length = runtime_calls.opt_get_length(f.keyword, unit);
            if (!msgcode_ok())
                return;
            *f.length = length;
            *f.relative = length * ratio;
        } else {
            *f.length = *f.relative / inverse;
        }
    }
}

void dsize_refresh(zdoc_tag* doc)
{
    float value = 0.0f;
    if (doc == nullptr || var_get_real(doc, "DSIZE", &value) != 1)
        return;
    dsize_fields_set(doc, value);
}

void tsize_refresh(zdoc_tag* doc)
{
    float value = 0.0f;
    if (doc == nullptr || var_get_real(doc, "TSIZE", &value) != 1)
        return;
    doc->text_size = unit_of(doc) * value;
}
