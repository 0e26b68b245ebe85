// Benchmarks of the command vocabulary: command and keyword lookups of random
// abbreviations (every prefix between an entry's minimum abbreviation and its
// full word) and the number formatter with its letters.

#include "kernel/lang/command_tables.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <memory>
#include <random>
#include <vector>

namespace {

using word10 = std::array<char, 10>;

// Builds a pool of upper-case, blank-padded abbreviations from the table and draws n of them with
// replacement. For "MATrix", min is 3 and full is 6, so the pool gets MAT, MATR, MATRI and MATRIX.
// A fixed seed repeats the same draw from run to run. The table must yield at least one word,
// because the draw's upper bound is all.size() - 1.
template <typename Entry>
std::vector<word10> abbreviations(const Entry* table, int count, size_t n, unsigned seed)
{
    std::vector<word10> all;
    for (int i = 0; i < count; ++i) {
        const char* w = table[i].word;
        int min = 0, full = 0;
        // Stops at the first lower-case letter, at a blank or after ten characters. A word without
        // lower-case letters therefore has min equal to full and adds only its full spelling.
        while (min < 10 && w[min] != ' ' && !std::islower(static_cast<unsigned char>(w[min])))
            ++min;
        while (full < 10 && w[full] != ' ')
            ++full;
        // The limit of 9 keeps at least one trailing blank in the ten-character array, so a
        // ten-letter word never enters the pool in full.
        for (int len = min; len <= full && len <= 9; ++len) {
            word10 a;
            // Words are blank-padded to ten characters and carry no terminating null, so the
            // lookups must not treat them as C strings.
            a.fill(' ');
            for (int p = 0; p < len; ++p)
                a[static_cast<size_t>(p)] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[p])));
            all.push_back(a);
        }
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    std::vector<word10> out(n);
    for (auto& w : out)
        w = all[pick(rng)];
    return out;
}

constexpr size_t LOOKUPS = 1000000;

void BM_CommandFind(benchmark::State& state)
{
    // The words are prepared before the timed loop, so only the lookups are measured.
    auto words = abbreviations(command_table, CMD_COUNT, LOOKUPS, 1);
    for (auto _ : state) {
        int sum = 0;
        for (const auto& w : words)
            sum += command_find(w.data());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LOOKUPS));
}
BENCHMARK(BM_CommandFind)->Unit(benchmark::kMillisecond);

void BM_KeywordFind(benchmark::State& state)
{
    auto words = abbreviations(keyword_table, KW_COUNT, LOOKUPS, 2);
    for (auto _ : state) {
        int sum = 0;
        for (const auto& w : words)
            sum += keyword_find(w.data());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LOOKUPS));
}
BENCHMARK(BM_KeywordFind)->Unit(benchmark::kMillisecond);

void BM_RealFormat(benchmark::State& state)
{
    // The formatter reports overflow through the message code and reads the
    // twentieths setting of the display format.
    auto st = std::make_unique<zstate_rec>();
    // The two globals only borrow these records, which the unique_ptrs own. Both are set before
    // the first real_format call.
    auto fmt = std::make_unique<zdispfmt_rec>();
    zstate = st.get();
    zdispfmt = fmt.get();
    msgcode_clear();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> val(-2000.0, 2000.0);
    std::vector<double> values(LOOKUPS);
    // The products round to whole numbers within 32000 of zero. Dividing by 16 gives exact binary
    // fractions, while dividing by 7 mostly gives endless ones and reaches about 4571, so short
    // and long fractions are mixed.
    for (auto& v : values)
        v = std::round(val(rng) * 16.0) / (rng() % 2 ? 16.0 : 7.0);
    static constexpr char letters[] = {'D', '.', 'F', 'Q', '`', 'f'};
    char buf[NUMFMT_BUFFER_MAX];
    for (auto _ : state) {
        int total = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            int16_t len = 0;
            // As 3 divides 6, a letter keeps the same third argument throughout: 'D' goes with 0,
            // '.' with 1, 'F' with 2, then 'Q' with 0 again.
            real_format(values[i], letters[i % 6], static_cast<int>(i % 3), 3, buf, 0, &len);
            total += len;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LOOKUPS));
    // Cleared before the unique_ptrs free the records, so that neither global is left dangling.
    zstate = nullptr;
    zdispfmt = nullptr;
}
BENCHMARK(BM_RealFormat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
