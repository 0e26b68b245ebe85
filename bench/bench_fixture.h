// Fixtures the command benchmarks share: an empty design made current (open or not),
// a design opened under a layout, named sections, straight lines and closed
// outlines put into a section, sections of short lines, a view at the root, the design and its
// view freed again, one-ups placed in a layout, a command line timed over
// fresh designs, a bare document for the writers, and the peak and present resident sizes.

#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"

struct zbenchdoc {
    zdoc_tag* doc = nullptr;
    zview_tag view{};
};

// A new design in use (unit 1) with an empty root section, its position at
// the root, made the current document.
inline zdoc_tag* bench_current_doc_new()
{
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    doc->unit = 1.0f;
    doc->root = section_node_new("");
    itemref_init(doc, doc->root, &doc->pos);
    current_doc_set(doc);
    return doc;
}

// The same design open, with its bridge table.
inline zdoc_tag* bench_design_new()
{
    zdoc_tag* doc = bench_current_doc_new();
    doc->open = 1;
    doc_bridge_table_init(doc);
    return doc;
}

// A straight line item of the rule type from (x0, y0) to (x1, y1).
inline zitem* bench_line_new(float x0, float y0, float x1, float y1, int type)
{
    const zcoord_tag p{x0, y0}, q{x1, y1};
    return item_new_line_typed(&p, &q, static_cast<int16_t>(type), 0);
}

// Puts a straight line of the rule type (2 points) from (x0, y0) to (x1, y1),
// with the length given, into the section at the line number.
inline void bench_line_put(zdoc_tag* doc, zitemtree* section, int line, int type, float x0, float y0, float x1,
                           float y1, float length)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = static_cast<int16_t>(type);
    it->pointage = 2;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {x0, y0};
    g.end = {x1, y1};
    g.radius = -1.0f;
    g.length = length;
    itemtree_insert_item(doc, &it, section);
}

// The same line with its length taken from its ends.
inline void bench_line_put(zdoc_tag* doc, zitemtree* section, int line, int type, float x0, float y0, float x1,
                           float y1)
{
    bench_line_put(doc, section, line, type, x0, y0, x1, y1, std::hypot(x1 - x0, y1 - y0));
}

// A closed outline of rule type through the n points, one line from each
// point to the next and from the last back to the first, at lines first,
// first + step, ...
inline void bench_outline_put(zdoc_tag* doc, zitemtree* section, int first, int step, int type,
                              const float (*pts)[2], int n)
{
    for (int i = 0; i < n; ++i) {
        const float* a = pts[i];
        const float* b = pts[(i + 1) % n];
        bench_line_put(doc, section, first + i * step, type, a[0], a[1], b[0], b[1]);
    }
}

// The axis-aligned box from (x0, y0) to (x1, y1) as a closed outline.
inline void bench_box_put(zdoc_tag* doc, zitemtree* section, int first, int step, int type, float x0, float y0,
                          float x1, float y1)
{
    const float p[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    bench_outline_put(doc, section, first, step, type, p, 4);
}

// A new section of the name at the line under parent, of the class.
inline zitemtree* bench_section_add(zitemtree* parent, const char* name, int line, int sclass = 0)
{
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    s->header->sclass = static_cast<int16_t>(sclass);
    return s;
}

// The design file of the name opened under the layout: open and in use,
// unit 1, with a root section and the rule-type group defined.
inline zdoc_tag* bench_layout_design(zdoc_tag* layout, const char* name)
{
    zdoc_tag* d = doc_open_named(layout, name);
    d->kind = DOC_DESIGN;
    d->open = 1;
    d->unit = 1.0f;
    d->in_use = 1;
    if (!d->root)
        d->root = section_node_new("");
    types_group_define(d);
    msgcode_clear();
    return d;
}

// Sections "S1".."S<sections>" at lines 100, 200, .. under the root, each
// holding per_section short lines of rule type 1 (lines 1..per_section) laid
// out 500 to a row, each section 60 rows above the one before.
inline void bench_sections_fill(zdoc_tag* doc, int sections, int per_section)
{
    for (int s = 0; s < sections; ++s) {
        char name[12];
        std::snprintf(name, sizeof name, "S%d", s + 1);
        zitemtree* section = itemtree_node_new();
        section_name_insert(section, name, (s + 1) * 100, doc->root);
        for (int i = 1; i <= per_section; ++i) {
            float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500 + s * 60);
            bench_line_put(doc, section, i, 1, x, y, x + 0.8f, y + 0.5f, 0.9433981f);
        }
    }
}

// The view set up at the design's root section and made the current view.
inline void bench_view_at_root(zdoc_tag* doc, zview_tag* view)
{
    view_init(view);
    itemref_init(doc, doc->root, &view->cur);
    current_view_set(view);
}

// Makes neither the view nor the design current and frees both.
inline void bench_design_free(zbenchdoc* b)
{
    current_view_set(nullptr);
    view_reset(&b->view);
    current_doc_set(nullptr);
    doc_free(b->doc);
    b->doc = nullptr;
}

// Times one command line, run on a fresh design each iteration: build(&b)
// makes it outside the timing, and it is freed outside the timing. A command
// that fails skips the benchmark with its code. Counts items per iteration.
template <typename Build>
void bench_command_time(benchmark::State& state, const char* command, long items, Build build)
{
    kernel_start_once();
    for (auto _ : state) {
        state.PauseTiming();
        zbenchdoc b;
        build(&b);
        state.ResumeTiming();
        char code[7] = {0};
        command_run_entry(command, code);
        state.PauseTiming();
        if (code[0] != ' ' && code[0] != '\0')
            state.SkipWithError(code);
        bench_design_free(&b);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}

// A bare document named "BENCH.KVD", made once after the kernel has started,
// for writers that need a document but no design.
inline zdoc_tag* bench_doc()
{
    static zdoc_tag* doc = nullptr;
    if (doc == nullptr) {
        kernel_start_once();
        doc = doc_new();
        std::strcpy(doc->name, "BENCH.KVD");
    }
    return doc;
}

// The peak resident size of the process so far, in kB.
inline long peak_rss_kb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Starts the peak resident size over from the present size, so that a later
// peak_rss_kb gives the peak of what ran since; false where the system
// cannot (the peak then stays the process's).
inline bool peak_rss_restart()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr)
        return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

// The resident size of the process now, in kB (0 when it cannot be read).
inline long current_rss_kb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A one-up of the layout: the section item "N<line/100>" under l1 at the
// line, of the class, placing the design file by the placement.
inline void bench_oneup_add(zdoc_tag* layout, zitemtree* l1, int line, int sclass, const char* path,
                            const ztransform_tag& placement)
{
    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(line);
    sec->sclass = static_cast<int16_t>(sclass);
    char name[16];
    std::snprintf(name, sizeof name, "N%-9d", line / 100);
    std::memcpy(item_as_section(sec)->name, name, 10);
    item_as_section(sec)->include = 1;
    std::snprintf(item_as_section(sec)->path, section_path_len, "%s", path);
    item_as_section(sec)->placement = placement;
    itemtree_insert_item(layout, &sec, l1);
}

// Drains a processed scan of the section through the steps, placed by the
// placement; the number of items handed out. A scan that ended with a code
// counts in *failed when given; the code is cleared.
inline long bench_scan_drain(zdoc_tag* doc, zitemtree* section, zchainnode* steps, const ztransform_tag& placement,
                             int* failed = nullptr)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, placement, steps, 0, &s);
    long n = 0;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it) continue;
        ++n;
        item_free(&it);
    }
    if (s) scan_end(&s);
    if (failed != nullptr && !msgcode_ok()) ++*failed;
    msgcode_clear();
    return n;
}
