// Special rules and stroke outlines: 100,000 perforated 100-long lines
// (period 8, about 1.2 million pieces) expanded into their pieces, the same
// lines met by a processed scan as 50 placed one-ups of a 2,000-line design,
// and 1,000 stroked chains of 100 segments turned into band outlines.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/segment.h"
#include "kernel/core/zstate.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/ruletypes/stroke_outline.h"
#include "kernel/runtime/level.h"

namespace {

// Times three operations on special rules and strokes: expanding perforated lines in a list,
// collecting a sheet of one-ups through a processed scan, and joining stroked chains. zbenchdoc is
// the light fixture, with a rule type table held in document variables; zoneupdoc adds a section
// tree and a current document and reuses define_perforation(). Both point the global zstate at
// their own record and null it on destruction, so they must not overlap. Input is built and
// results are freed outside the timed parts.
struct zbenchdoc {
    std::unique_ptr<zstate_rec> st;
    std::unique_ptr<zdoc_tag> doc;
    zbenchdoc() : st(new zstate_rec{}), doc(new zdoc_tag{})
    {
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        doc->in_use = 1;
        doc->unit = 1.0f;
        varstore_init(&doc->vars);
        define_perforation(doc.get());
    }
    // Writes one rule type, TP1, into the document's variables, parents before members:
    // TYPES.TP1.TCODE gets 41, the type given to the perforated lines. NTYPE is 1 to match the
    // single entry.
    static void define_perforation(zdoc_tag* doc)
    {
        // CUT 6 and GAP 2 make the period of 8, so a line of 100 spans 12.5 periods.
        const char* members[][2] = {{"TCODE", "41"}, {"GENTP", "3"}, {"RULHT", "23.8"},
                                    {"CUT", "6"},    {"GAP", "2"},   {"LAND", "3"}};
        var_define(doc, "TYPES.");
        var_define(doc, "TYPES.TP1.");
        char name[64];
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP1.%s", m[0]);
            var_define(doc, name);
            var_set_real(doc, name, std::strtof(m[1], nullptr));
        }
        var_define(doc, "TYPES.TP1.NAME$");
        var_set_string(doc, "TYPES.TP1.NAME$", "PERF");
        var_define(doc, "TYPES.NTYPE");
        var_set_real(doc, "TYPES.NTYPE", 1.0f);
        // Drops any message the definitions left, so that later msgcode_ok() tests do not see it.
        msgcode_clear();
    }
    ~zbenchdoc()
    {
        // Table and variables go while the document still exists; the unique_ptr members delete
        // the records after this body, so zstate is nulled before its record goes.
        ruletypes_table_free(doc.get());
        varstore_release(&doc->vars);
        zstate = nullptr;
    }
};

void BM_ExpandPerforations(benchmark::State& state)
{
    zbenchdoc b;
    int64_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* list = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < 100000; ++i) {
            zcoord_tag p{0.0f, static_cast<float>(i)}, q{100.0f, static_cast<float>(i)};
            zitem* l = item_new_line(&p, &q);
            l->type = 41;
            itemlist_append_tail(l, &list, &tail);
        }
        state.ResumeTiming();
        // The list is passed by address so that expansion can replace its head; the count taken
        // afterwards is of pieces, not of the 100,000 lines.
        special_rules_expand_backend(b.doc.get(), false, &list);
        state.PauseTiming();
        pieces += itemlist_count(list);
        itemlist_free(&list);
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(pieces) / state.iterations();
}
BENCHMARK(BM_ExpandPerforations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A document of 50 one-ups of 2,000 perforated 100-long lines each, collected
// by a processed scan into a tree with bridge sections (mode 10): every line
// is replaced by a section holding it and its pieces, and the chain of each
// line is looked up at its ends by a clip scan.
struct zoneupdoc {
    std::unique_ptr<zstate_rec> st{new zstate_rec{}};
    zdoc_tag* sheet = nullptr;

    zoneupdoc()
    {
        zstate = st.get();
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        xform_identity_init();
        rule_type_class_init();
        filter_global_reset();
        sheet = new zdoc_tag{};
        // doc_init comes first, so the fields set below are not overwritten by it.
        doc_init(sheet);
        std::strncpy(sheet->name, "SHEET.KVD", DOC_NAME_LEN - 1);
        sheet->open = 1;
        sheet->use_count = 1;
        sheet->in_use = 1;
        sheet->unit = 1.0f;
        sheet->root = section_node_new("");
        itemref_init(sheet, sheet->root, &sheet->pos);
        zbenchdoc::define_perforation(sheet);
        current_doc_set(sheet);
        msgcode_clear();
    }
    // The one-ups as sections of the sheet.
    void fill()
    {
        for (int u = 0; u < 50; ++u) {
            zitem* it = item_new_section();
            zsectitem* s = item_as_section(it);
            s->line = static_cast<int16_t>(100 * (u + 1));
            std::memset(s->name, ' ', SECTION_NAME_LEN);
            std::memcpy(s->name, "ONEUP", 5);
            // The placement is the identity because the coordinates below already contain each
            // one-up's offset.
            s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
            // The returned node is the new section's, and the lines go in under it.
            zitemtree* oneup = itemtree_insert_item(sheet, &it, sheet->root);
            // Ten one-ups to a row, 110 by 2010 apart, so lines of 100 in 2,000 rows never touch a
            // neighbour: u = 23 gives (330, 4020).
            const float x0 = static_cast<float>(110 * (u % 10)), y0 = static_cast<float>(2010 * (u / 10));
            for (int i = 0; i < 2000; ++i) {
                zcoord_tag p{x0, y0 + static_cast<float>(i)}, q{x0 + 100.0f, y0 + static_cast<float>(i)};
                zitem* l = item_new_line(&p, &q);
                l->type = 41;
                // The largest number is 100 + 10 * 1999 = 20,090, which fits int16_t.
                l->line = static_cast<int16_t>(100 + 10 * i);
                itemtree_insert_item(sheet, &l, oneup);
            }
        }
        msgcode_clear();
    }
    ~zoneupdoc()
    {
        // The sheet is withdrawn as current document before it is torn down, and zstate stays set
        // until the last release.
        current_doc_set(nullptr);
        itemtree_free(&sheet->root);
        ruletypes_table_free(sheet);
        doc_release_contents(sheet);
        delete sheet;
        zstate = nullptr;
    }
};

// Items of a collected tree other than sections.
int64_t tree_leaves(const zitemtree* node)
{
    if (!node) return 0;
    // A section, or a node without an item, adds nothing itself, but both its branches are still
    // counted.
    int64_t n = node->item && node->item->kind != TSECTION ? 1 : 0;
    return n + tree_leaves(node->left) + tree_leaves(node->right);
}

void BM_ProcessedScanOfPerforatedOneUps(benchmark::State& state)
{
    zoneupdoc doc;
    doc.fill();
    int64_t leaves = 0;
    for (auto _ : state) {
        zitemref ref;
        itemref_init(doc.sheet, doc.sheet->root, &ref);
        // Each pass needs a new scan, so its setup is timed together with the collection.
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, ztransform_tag{0, 0, 1, 0, 0, 1}, nullptr, 0, &s);
        zitemtree* tree = nullptr;
        scan_collect_tree(10, &s, &tree, doc.sheet);
        if (!msgcode_ok() || !tree) {
            state.SkipWithError("the scan failed");
            return;
        }
        state.PauseTiming();
        // Assigned, not summed: the counter shows the last pass.
        leaves = tree_leaves(tree);
        itemtree_free(&tree);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(leaves);
}
BENCHMARK(BM_ProcessedScanOfPerforatedOneUps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StrokedChains(benchmark::State& state)
{
    zbenchdoc b;
    for (auto _ : state) {
        state.PauseTiming();
        zitem* stream = nullptr;
        zitem* tail = nullptr;
        // Each chain is a section item, 100 lines and a closing TNULL, so the stream holds 102,000
        // items.
        for (int c = 0; c < 1000; ++c) {
            zitem* sec = item_new_section();
            zsectitem* s = item_as_section(sec);
            s->sclass = 1000;
            s->stroke = 5;
            s->stroke_width = 0.5f;
            std::memset(s->name, ' ', section_name_len);
            s->name[0] = 'G';
            itemlist_append_tail(sec, &stream, &tail);
            // A gentle wave of 100 segments.
            zcoord_tag p{0.0f, static_cast<float>(10 * c)};
            for (int i = 1; i <= 100; ++i) {
                // Waves stay within 1 of their base line and the bases are 10 apart, so bands 0.5
                // wide do not meet.
                zcoord_tag q{static_cast<float>(i), static_cast<float>(10 * c + std::sin(i * 0.3))};
                zitem* l = item_new_line(&p, &q);
                l->type = 1;
                itemlist_append_tail(l, &stream, &tail);
                // The next segment starts exactly where this one ended, which keeps the chain
                // connected.
                p = q;
            }
            zitem* n = nullptr;
            item_new(&n, TNULL);
            itemlist_append_tail(n, &stream, &tail);
        }
        state.ResumeTiming();
        section_items_join_chains(&stream);
        state.PauseTiming();
        itemlist_free(&stream);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StrokedChains)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
