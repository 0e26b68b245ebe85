// Benchmarks of shared pictures and of carried tables: registering 200
// distinct 5 MB pictures in the shared list (equal size and name, so every
// earlier record is a candidate), and merging 39 rule types and 30 fonts of
// a source document carried by a million items.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_fixture.h"
#include "kernel/core/item.h"
#include "kernel/model/var_access.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletypes_merge.h"

namespace {

constexpr int PICTURES = 200;
constexpr int32_t PICTURE_BYTES = 5 * 1024 * 1024;

// 200 picture items of equal size and name whose stored bytes differ only
// in their last byte: the worst case for comparing bytes.
std::vector<zitem*> pictures_make()
{
    std::vector<zitem*> items;
    for (int i = 0; i < PICTURES; ++i) {
        zitem* item = nullptr;
        image_alloc(16, 16, 24, 300, 0, &item);
        zimage* raster = image_of_item(item);
        raster->data = static_cast<uint8_t*>(std::malloc(PICTURE_BYTES));
        std::memset(raster->data, 0x5A, PICTURE_BYTES);
        raster->data[PICTURE_BYTES - 1] = static_cast<uint8_t>(i);
        raster->data_size = PICTURE_BYTES;
        raster->data_kind = IMGDATA_JPEG;
        image_item_init(item_as_image(item), 0, "PICTURE.JPG", 16, 16);
        items.push_back(item);
    }
    return items;
}

void BM_PictureRegister200Distinct5MB(benchmark::State& state)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<zitem*> items = pictures_make();
        state.ResumeTiming();
        for (zitem* item : items)
            benchmark::DoNotOptimize(picture_register(true, 0, item));
        state.PauseTiming();
        if (picture_list_count() != PICTURES)
            state.SkipWithError("pictures were taken for equal");
        for (zitem* item : items)
            image_item_free(&item);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PictureRegister200Distinct5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void types_set(zdoc_tag* d, const std::string& name, const std::string& value)
{
    var_define(d, "TYPES.");
    msgcode_clear();
    var_define(d, name.substr(0, name.find('.', 6) + 1).c_str());
    msgcode_clear();
    var_define(d, name.c_str());
    msgcode_clear();
    if (name.back() == '$')
        var_set_string(d, name.c_str(), value.c_str());
    else
        var_set_real(d, name.c_str(), std::stof(value));
    msgcode_clear();
}

constexpr int TYPES = 39;
constexpr int FONTS = 30;
constexpr int ITEM_SECTIONS = 34;
constexpr int ITEMS_PER_SECTION = 29412;   // 34 x 29,412 = 1,000,008 items

// Every one of the 39 rule types and 30 fonts is used by the carried lines
// and texts, and every item gets a new code: the source numbers its rule
// types downwards (type i has code 80 - i), so the copies, numbered upwards
// in the order of their definitions, map code c to 120 - c; the destination
// has a font of its own at 41, so source font c becomes c + 1.
void BM_RuleTypesMerge39Types30FontsMillionItems(benchmark::State& state)
{
    kernel_start_once();
    zdoc_tag* source = bench_design_new();
    for (int i = 1; i <= TYPES; ++i) {
        const std::string p = "TYPES.TP" + std::to_string(i) + ".";
        types_set(source, p + "NAME$", "TYPE" + std::to_string(i));
        types_set(source, p + "GENTP", "5");
        types_set(source, p + "TCODE", std::to_string(80 - i));
        types_set(source, p + "CUT", std::to_string(i));
        types_set(source, p + "GAP", "1");
        types_set(source, "TYPES.NTYPE", std::to_string(i));
    }
    for (int i = 1; i <= FONTS; ++i) {
        const std::string p = "TYPES.F" + std::to_string(i) + ".";
        types_set(source, p + "NAME$", "Face" + std::to_string(i));
        types_set(source, p + "WNAME$", "FACE" + std::to_string(i) + ".FT");
        types_set(source, p + "TCODE", std::to_string(40 + i));
    }
    zitemtree* carried = itemtree_node_new();
    section_name_insert(carried, "CARRIED", 100, source->root);
    std::vector<zitem*> items;
    int n = 0;
    for (int s = 0; s < ITEM_SECTIONS; ++s) {
        zitemtree* section = itemtree_node_new();
        const std::string name = "S" + std::to_string(s + 1);
        section_name_insert(section, name.c_str(), (s + 1) * 100, carried);
        for (int i = 1; i <= ITEMS_PER_SECTION; ++i, ++n) {
            zitem* it = nullptr;
            const bool text = n % 2 == 1;
            item_new(&it, text ? TPLOTTEXT : TLINE);
            it->line = static_cast<int16_t>(i);
            it->type = static_cast<int16_t>(text ? 41 + (n / 2) % FONTS : 41 + (n / 2) % TYPES);
            if (!text) {
                zgeomline_tag& g = item_as_line(it)->seg;
                g.start = {0.0f, static_cast<float>(i)};
                g.end = {1.0f, static_cast<float>(i)};
                g.radius = -1.0f;
                g.length = 1.0f;
            }
            items.push_back(it);
            itemtree_insert_item(source, &it, section);
        }
    }
    std::vector<int16_t> codes;
    for (zitem* it : items)
        codes.push_back(it->type);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->type = codes[i];
        zdoc_tag* dest = doc_new();
        dest->in_use = 1;
        dest->unit = 1.0f;
        dest->root = section_node_new("");
        itemref_init(dest, dest->root, &dest->pos);
        types_set(dest, "TYPES.F1.NAME$", "Own face");
        types_set(dest, "TYPES.F1.WNAME$", "OWN.FT");
        types_set(dest, "TYPES.F1.TCODE", "41");
        zitemref ref{};
        itemref_init(dest, carried, &ref);
        state.ResumeTiming();
        ruletypes_merge(source, 0, &ref);
        state.PauseTiming();
        bool renumbered = msgcode_ok();
        for (size_t i = 0; i < items.size() && renumbered; ++i)
            renumbered = items[i]->type == (items[i]->kind == TLINE ? 120 - codes[i] : codes[i] + 1);
        if (!renumbered)
            state.SkipWithError("merge failed or left an item unchanged");
        ruletypes_table_free(dest);
        doc_free(dest);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_RuleTypesMerge39Types30FontsMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
