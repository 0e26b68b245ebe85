// Dispatch overhead: one command with ten options of mixed kinds is put into
// the option state the way the executor records it, dispatched, and its ten
// options read through the accessors, a million times.

#include <benchmark/benchmark.h>

#include <memory>

#include "kernel/commands/command_table.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_AT = 6;
constexpr int KW_FILE = 107;
constexpr int KW_GAP = 121;
constexpr int KW_ITEM = 139;
constexpr int KW_LENGTH = 150;
constexpr int KW_POINTAGE = 200;
constexpr int KW_POSITION = 204;
constexpr int KW_SECTION = 224;
constexpr int KW_SIZE = 228;
constexpr int KW_WINDOW = 286;
constexpr int CMD_ZOOM = 374;

void give(int k, std::initializer_list<float> values)
{
    for (float v : values)
        optval_push_real(v);
    optarg_record(k);
}

void give_text(int k, const char* text, int len)
{
    textstack_push(text, len);
    optarg_record(k);
}

void BM_DispatchWithTenOptions(benchmark::State& state)
{
    auto z = std::make_unique<zstate_rec>();
    auto f = std::make_unique<zdispfmt_rec>();
    zstate = z.get();
    zdispfmt = f.get();
    zdispfmt->gap = 0.254f;
    level_zero_init(&zstate->levels[0]);
    // The start-up installs the table of handlers; this state is made without it.
    command_table_install();
    msgcode_clear();
    float sink = 0.0f;
    for (auto _ : state) {
        // What the executor leaves for the dispatcher.
        zstate->zoptset.reset();
        zstate->value_top = zstate->text_top = 0;
        zstate->value_mark = zstate->text_mark = 0;
        give(KW_SIZE, {12.0f});
        give(KW_LENGTH, {25.5f});
        give(KW_AT, {45.0f});
        give(KW_POSITION, {10.0f, 20.0f});
        give(KW_WINDOW, {0.0f, 0.0f, 100.0f, 50.0f});
        give(KW_ITEM, {1.5f, 3.0f});
        give(KW_POINTAGE, {1.5f});
        give(KW_GAP, {0.5f});
        give_text(KW_SECTION, "DIE", 3);
        give_text(KW_FILE, "box.kvd", 7);
        zstate->command = CMD_ZOOM;
        command_dispatch();
        // The handler's reading of its options.
        zcoord_tag p{}, b1{}, b2{};
        int16_t l1 = 0, l2 = 0;
        char name[10];
        int nlen = 0;
        char file[OPT_PATH_LEN];
        sink += opt_get_int(KW_SIZE);
        sink += opt_get_length(KW_LENGTH, 25.4f);
        sink += opt_get_angle(KW_AT, 25.4f);
        opt_get_point(KW_POSITION, 25.4f, &p);
        opt_get_box(KW_WINDOW, 25.4f, true, &b1, &b2);
        opt_get_line_range(KW_ITEM, 25.4f, &l1, &l2);
        sink += opt_get_pointage();
        sink += opt_get_gap(25.4f);
        opt_get_name10(KW_SECTION, name, &nlen);
        opt_get_filename(KW_FILE, file);
        sink += p.x + b2.y + l1 + l2 + nlen + file[0];
    }
    benchmark::DoNotOptimize(sink);
    if (!msgcode_ok())
        state.SkipWithError("a code was set");
    zstate = nullptr;
    zdispfmt = nullptr;
}
BENCHMARK(BM_DispatchWithTenOptions)->Iterations(1000000);

}  // namespace

BENCHMARK_MAIN();
