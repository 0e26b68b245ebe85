// The ASHL import's view of the score tuning: the import (kernel/readers)
// asks for the tuning's settings and look-ups through ashl_tuning_hooks;
// here they are answered from a score-tuning record loaded for the import.

#include "kernel/exchange/ashl_tuning_bind.h"

#include <cstdio>
#include <new>

#include "kernel/exchange/score_tuning.h"
#include "kernel/files/import_hooks.h"
#include "kernel/readers/ashl_import.h"

namespace {

// Answers the ASHL import's tuning hooks from a score-tuning record kept on the heap.
// ashl_tuning_hooks_install puts the functions into the shared hook table; load then ties a record
// to a zashltuning and copies its flags, layer names and GDT factors there, and release gives the
// record back. The look-ups in between go through record_of, so a null tuning or one without a
// record is answered without calling the score tuning.
zscoretuning* record_of(const zashltuning* t)
{
    return t != nullptr ? t->record : nullptr;
}

bool load(const char* file, zashltuning* t)
{
    zscoretuning* st = new (std::nothrow) zscoretuning;
    if (st == nullptr)
        return false;
    scoretuning_init(st);
    // Until the load succeeds the record belongs to this function, so a failure frees it here and
    // leaves *t as the caller had it.
    if (!scoretuning_load(st, file)) {
        scoretuning_free(st);
        delete st;
        return false;
    }
    *t = zashltuning{};
    // From here t owns the record until release. The reset above drops an earlier pointer without
    // freeing it, so a loaded tuning has to be released before it is loaded again.
    t->record = st;
    t->side_from_file = st->side_from_file != 0;
    t->grain_from_file = st->grain_from_file != 0;
    t->other_models = st->other_models != 0;
    t->foldup = st->foldup != 0;
    std::snprintf(t->dimension_layer, sizeof t->dimension_layer, "%s", st->dimension_layer);
    std::snprintf(t->construction_layer, sizeof t->construction_layer, "%s", st->construction_layer);
    std::snprintf(t->gdt_font, sizeof t->gdt_font, "%s", st->gdt_font);
    t->gdt_size = static_cast<float>(st->gdt_size_factor);
    t->gdt_x_offset = static_cast<float>(st->gdt_x_offset_factor);
    t->gdt_y_offset = static_cast<float>(st->gdt_y_offset_factor);
    return true;
}

void release(zashltuning* t)
{
    if (t->record == nullptr)
        return;
    scoretuning_free(t->record);
    delete t->record;
    // Clearing the pointer makes a second release do nothing and turns later look-ups into their
    // answers for no record.
    t->record = nullptr;
}

}  // namespace

void ashl_tuning_hooks_install()
{
    zashltuninghooks& h = ashl_tuning_hooks;
    h.load = load;
    h.release = release;
    h.define_special_rules = [](const zashltuning* t, zdoc_tag* doc) {
        if (record_of(t) != nullptr)
            scoretuning_define_special_rules(t->record, doc);
    };
    h.main_model = [](const zashltuning* t, const vtlDoc* drawing) -> vtlModel* {
        return record_of(t) != nullptr ? scoretuning_find_main_model(t->record, drawing) : nullptr;
    };
    h.skip = [](const zashltuning* t, int list, const char* name) {
        const zscoretuning* st = record_of(t);
        if (st == nullptr)
            return false;
        // List 0 is the main layers, 1 the other models, and any other number falls to the other
        // layers.
        return list == 0 ? scoretuning_skip_main_layer(st, name)
                         : list == 1 ? scoretuning_skip_other_model(st, name) : scoretuning_skip_other_layer(st, name);
    };
    h.line_type = [](const zashltuning* t, const vtlObject* object, int16_t* type, int16_t* pointage,
                     uint8_t* subtype) {
        const zscoretuning* st = record_of(t);
        if (st == nullptr)
            return;
        // These values go out where the call sets nothing. An aux outside 0 to 255 becomes 0
        // instead of wrapping: 300 gives 0, not 44. Without a record the outputs stay untouched,
        // so the caller presets them.
        int rule = 0, code = 2, aux = 0;
        scoretuning_line_rule_type(st, object, &rule, &code, &aux);
        *type = static_cast<int16_t>(rule);
        *pointage = static_cast<int16_t>(code);
        *subtype = static_cast<uint8_t>(aux >= 0 && aux <= 255 ? aux : 0);
    };
    h.hatch_style = [](const zashltuning* t, const char* name, zashlhatchstyle* out) {
        const zscoretuning* st = record_of(t);
        if (st == nullptr)
            return false;
        double angle = 0.0, width = 0.0, cross_angle = 0.0;
        int cross = 0, no_type = 0, type = 0, code = 0;
        scoretuning_hatch_params(st, name, &angle, &width, &cross, &cross_angle, &no_type, &type, &code);
        out->angle = static_cast<float>(angle);
        out->spacing = static_cast<float>(width);
        out->cross = cross != 0;
        out->cross_angle = static_cast<float>(cross_angle);
        out->no_line_type = no_type != 0;
        out->type = static_cast<int16_t>(type);
        out->pointage = static_cast<int16_t>(code);
        // True says only that a record was there to ask, not that the name was found in it.
        return true;
    };
    h.font_map = [](const zashltuning* t, const char* name) -> const char* {
        return record_of(t) != nullptr ? scoretuning_map_font(t->record, name) : nullptr;
    };
    h.foldup_count = [](const zashltuning* t) {
        return record_of(t) != nullptr ? scoretuning_foldup_count(t->record) : 0;
    };
    h.foldup_entry = [](const zashltuning* t, int i, const char** model, const char** layer) {
        *model = record_of(t) != nullptr ? scoretuning_foldup_model(t->record, i) : nullptr;
        *layer = record_of(t) != nullptr ? scoretuning_foldup_layer(t->record, i) : nullptr;
    };
    import_hooks.ashl = ashl_import;
}
