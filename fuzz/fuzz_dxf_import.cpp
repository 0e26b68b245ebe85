// Fuzz target of the whole DXF import: the input's first byte picks the
// layout choice (design, layout or detection) and the kept one-up level, the
// rest is a drawing restored through caller-given functions into an import
// chain, mapped by a tuning that sends every attribute to the cut layer, and
// finished (flattening, distribution, scaling) as the import manager does;
// the documents made are freed.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/memory_text.h"
#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/model/document.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/readers/dxf_tables.h"
#include "kernel/runtime/kernel_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    zstate->interrupt = 0;
    dxf_item_limit = 200000;
    zimporttune* tune = tuning_new();
    if (tune == nullptr)
        return 0;
    std::snprintf(tune->format, sizeof tune->format, "%s", "DXF");
    tune->columns = import_match_columns(WSFMT_DXF);
    tune->option_count = 8;
    tune->option[3] = 2;                 // millimetres
    tune->option[6] = (data[0] >> 2) & 3;  // the one-up level a layout keeps
    tune->option[7] = data[0] & 3;       // design, layout, detection
    for (int i = 0; i < tune->option_count; ++i)
        tune->option_real[i] = static_cast<float>(tune->option[i]);
    ztunemapentry& e = tune->entry[0];
    for (auto& c : e.column)
        std::snprintf(c, sizeof c, "%s", "*");
    std::snprintf(e.target, sizeof e.target, "%s", "1");
    e.rule_type = 1;
    e.pointage = 2;
    tune->entry_count = 1;

    memory_text::input in{data + 1, size - 1, 0};
    iofnptrs fns{&in, memory_text::read, memory_text::seek, memory_text::tell};
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", "fuzz.dxf");
    current_doc_set(doc);
    import_restore_cad(doc, WSFMT_DXF, &fns, "", 0);
    if (msgcode_ok())
        import_complete(doc, WSFMT_DXF, tune, 1.0f);
    msgcode_clear();
    current_doc_set(nullptr);
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    tuning_free(&tune);
    return 0;
}
