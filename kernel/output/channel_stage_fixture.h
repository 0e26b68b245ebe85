// Test fixture of the crease-channel stages: a design section built from
// lines and arcs of given rule types, the document's stage parameters, and
// one processed scan of the section through one stage, its output kept as a
// flat item list.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/level_records.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/output/proc_stages.h"

class ChannelStageTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        level_zero_init(&zstate->levels[0]);
        doc_->in_use = 1;
    }
    void TearDown() override
    {
        itemlist_free(&out_);
        ScanTest::TearDown();
    }
    // A new document and state for the next case of a table.
    void fresh()
    {
        itemlist_free(&out_);
        doc_ = new_doc("CASE.KVD");
        doc_->in_use = 1;
        current_doc_set(doc_);
        line_ = 0;
        msgcode_clear();
    }
    void vars(std::initializer_list<std::pair<const char*, float>> list)
    {
        for (const auto& v : list) {
            var_define(doc_, v.first);
            var_set_real(doc_, v.first, v.second);
        }
        msgcode_clear();
    }
    zitemtree* design() { return add_section(doc_->root, 100, "DIE"); }
    void line(zitemtree* s, float x1, float y1, float x2, float y2, int16_t type, int16_t pointage = 2)
    {
        zitem* it = line_item(++line_, x1, y1, x2, y2, type);
        it->pointage = pointage;
        add(s, it);
    }
    void arc(zitemtree* s, float cx, float cy, float r, float a0, float sweep, int16_t type, int16_t pointage = 2)
    {
        zitem* it = arc_item(++line_, cx, cy, r, a0, sweep, type);
        it->pointage = pointage;
        add(s, it);
    }
    // A closed polygon of cuts.
    void polygon(zitemtree* s, std::vector<zcoord_tag> v, int16_t type = 1)
    {
        for (size_t i = 0; i < v.size(); ++i) {
            const zcoord_tag& a = v[i];
            const zcoord_tag& b = v[(i + 1) % v.size()];
            line(s, a.x, a.y, b.x, b.y, type);
        }
    }
    // Runs the section through the stage; the output is kept in out_ (flat,
    // sections and null items included) and the message code returned.
    std::string run(int16_t code, zitemtree* section)
    {
        itemlist_free(&out_);
        zchainnode* p = nullptr;
        scan_step_insert(code, &p);
        zitemref ref;
        itemref_init(doc_, section, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            it->link = nullptr;
            itemlist_append(&out_, it);
        }
        if (s) scan_end(&s);
        pipeline_free(&p);
        return code_text();
    }
    static std::string code_text() { return std::string(zstate->msgcode.data(), 6); }
    // The output as short texts: "S:NAME", "N", "L t/p x1,y1>x2,y2", "A ...".
    std::vector<std::string> texts() const
    {
        std::vector<std::string> v;
        for (const zitem* it = out_; it; it = it->link) v.push_back(describe(it));
        return v;
    }
    static std::string describe(const zitem* it)
    {
        char buf[160];
        switch (it->kind) {
        case TSECTION: {
            std::string n(item_as_section(it)->name, 10);
            while (!n.empty() && n.back() == ' ') n.pop_back();
            return "S:" + n;
        }
        case TNULL: return "N";
        case TLINE: {
            const zgeomline_tag& g = item_as_line(it)->seg;
            std::snprintf(buf, sizeof buf, "%s %d/%d %.2f,%.2f>%.2f,%.2f", g.radius < 0 ? "L" : "A", it->type,
                          it->pointage, g.start.x + 0.0, g.start.y + 0.0, g.end.x + 0.0, g.end.y + 0.0);
            return buf;
        }
        default: return "K" + std::to_string(it->kind);
        }
    }
    // The line items of the output in order.
    std::vector<const zitem*> lines() const
    {
        std::vector<const zitem*> v;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TLINE) v.push_back(it);
        return v;
    }

    zitem* out_ = nullptr;
    int line_ = 0;
};
