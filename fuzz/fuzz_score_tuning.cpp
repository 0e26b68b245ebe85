// Fuzz target of the score-tuning reader: the input is written as a tuning
// XML file and read into a record, whose look-ups are then asked once before
// it is freed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kernel/exchange/score_tuning.h"

namespace {

// A file of our own in the temporary directory, made once per process and
// removed at its exit; empty when it cannot be made.
char input_file[4096];

const char* input_path()
{
    static bool made = [] {
        const char* dir = std::getenv("TMPDIR");
        std::snprintf(input_file, sizeof input_file, "%s/kvd_fuzz_score_XXXXXX", dir && dir[0] ? dir : "/tmp");
        int fd = mkstemp(input_file);
        if (fd < 0) {
            input_file[0] = '\0';
            return false;
        }
        close(fd);
        std::atexit([] { std::remove(input_file); });
        return true;
    }();
    return made ? input_file : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024 || input_path()[0] == '\0')
        return 0;
    FILE* f = std::fopen(input_path(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    zscoretuning st{};
    scoretuning_init(&st);
    if (scoretuning_parse(&st, input_path())) {
        int type, aux, has_cross, no_type, pointage_code;
        double pointage, angle, width, cross;
        scoretuning_find_line_type(&st, 101, -1, -1, 2.0, 3, 4, 1, &type, &aux, &pointage);
        scoretuning_hatch_params(&st, "Brick", &angle, &width, &has_cross, &cross, &no_type, &type,
                                 &pointage_code);
        scoretuning_map_font(&st, "Arial");
        for (int i = 0; i < scoretuning_foldup_count(&st); i++)
            scoretuning_foldup_layer(&st, i);
        scoretuning_skip_main_layer(&st, "Foldup");
        scoretuning_find_main_model(&st, nullptr);
    }
    scoretuning_free(&st);
    return 0;
}
