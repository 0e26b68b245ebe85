// The import tuning of a DDES3 file.

#include "kernel/exchange/ddes3_tuning.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/exchange/import_tune.h"
#include "kernel/readers/ddes3_read.h"

// Turns what the DDES3 reader collects from a file into an import-tuning record.
// ddes3_read_rule_types clears the record and fills its type names and mapping entries;
// ddes3_read_tuning_options comes after it, because the clearing would wipe the options and their
// count.
void ddes3_read_rule_types(const char* file, zimporttune* tune)
{
    std::snprintf(tune->format, sizeof tune->format, "%s", "DDES3");
    tune->columns = 4;
    tune->option_count = 0;
    for (int i = 0; i < TUNE_OPTIONS; ++i) {
        tune->option[i] = 0;
        tune->option_real[i] = 0.0f;
    }
    tune->entry_count = 0;
    tune->type_count = 0;
    tuning_types_doc_reset(tune);
    auto list = std::make_unique<zddes3tunelist>();
    // The collector works on the record's own document, which therefore has to be reset before
    // this.
    list->types_doc = tune->types_doc;
    ddes3_collect_tuning(file, list.get());
    for (int i = 0; i < list->type_count && i < TUNE_ENTRIES; ++i)
        std::snprintf(tune->type_name[i], TUNE_TYPE_NAME_LEN, "%s", list->type_name[i]);
    // Names past TUNE_ENTRIES are dropped, and the count is cut to match those copied.
    tune->type_count = list->type_count < TUNE_ENTRIES ? list->type_count : TUNE_ENTRIES;
    for (int i = 0; i < list->count && tune->entry_count < TUNE_ENTRIES; ++i) {
        const zddes3tuneentry& from = list->entry[i];
        ztunemapentry& to = tune->entry[tune->entry_count++];
        to = ztunemapentry{};
        for (int c = 0; c < 4; ++c)
            std::snprintf(to.column[c], TUNE_COLUMN_LEN, "%s", from.column[c]);
        std::snprintf(to.target, TUNE_TARGET_LEN, "%s", from.target);
        to.make_type = from.make_type;
        to.rule_type = from.rule_type;
        to.pointage = from.pointage;
        to.set = 0;
    }
}

void ddes3_read_tuning_options(const char* file, zimporttune* tune)
{
    // The reader hands over the layout first, but it is stored last, as option[3]. A value left
    // negative keeps the option's earlier setting.
    int32_t v[4] = {-1, -1, -1, -1};   // c1, c2, c3, layout
    ddes3_read_header_flags(file, &v[3], &v[0], &v[1], &v[2]);
    for (int i = 0; i < 4; ++i)
        if (v[i] >= 0) {
            tune->option[i] = v[i];
            tune->option_real[i] = static_cast<float>(v[i]);
        }
    tune->option_count = 4;
}
