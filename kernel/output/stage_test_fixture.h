// Test fixture of the manufacturing stages: a processed scan of a small
// design run through a pipeline of stage codes, the items handed out kept
// and described, and the document variables the stages read.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"

class StageRunTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        doc_->in_use = 1;  // variables can be defined
    }
    void TearDown() override
    {
        itemlist_free(&out_);
        varindex_free(doc_, false, &doc_->vars.root);
        varindex_free(doc_, false, &zstate->levels[zstate->depth].amp_index);
        varstore_release(&doc_->vars);
        ScanTest::TearDown();
    }
    static zchainnode* pipeline(std::vector<int> codes)
    {
        zchainnode* p = nullptr;
        for (int c : codes) scan_step_insert(static_cast<int16_t>(c), &p);
        return p;
    }
    // "S:NAME", "N", "L x,y>x,y" or "A x,y>x,y r" (to 0.01).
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
            if (g.radius < 0)
                std::snprintf(buf, sizeof buf, "L %.2f,%.2f>%.2f,%.2f", g.start.x + 0.0, g.start.y + 0.0,
                              g.end.x + 0.0, g.end.y + 0.0);
            else
                std::snprintf(buf, sizeof buf, "A %.2f,%.2f>%.2f,%.2f r%.2f", g.start.x + 0.0, g.start.y + 0.0,
                              g.end.x + 0.0, g.end.y + 0.0, g.radius + 0.0);
            return buf;
        }
        default: return "K" + std::to_string(it->kind);
        }
    }
    // Runs a processed scan of the section (the root by default) through the
    // pipeline (freed afterwards); the items handed out are kept in out_.
    std::vector<std::string> run(zchainnode* p, zitemtree* section = nullptr)
    {
        itemlist_free(&out_);
        zitemref ref;
        itemref_init(doc_, section != nullptr ? section : doc_->root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
        std::vector<std::string> got;
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            got.push_back(describe(it));
            it->link = nullptr;
            itemlist_append(&out_, it);
        }
        if (s) scan_end(&s);
        pipeline_free(&p);
        return got;
    }
    void set_var(const char* name, float v)
    {
        var_define(doc_, name);
        var_set_real(doc_, name, v);
        msgcode_clear();
    }
    // The items handed out between the opening of the named section and its close.
    std::vector<const zitem*> section_lines(const std::string& name) const
    {
        std::vector<const zitem*> v;
        int depth = 0;
        bool in = false;
        for (const zitem* it = out_; it; it = it->link) {
            if (it->kind == TSECTION) {
                if (!in && describe(it) == "S:" + name) {
                    in = true;
                    depth = 0;
                }
                ++depth;
            } else if (it->kind == TNULL) {
                if (in && --depth == 0) break;
            } else if (in && it->kind == TLINE) {
                v.push_back(it);
            }
        }
        return v;
    }
    std::vector<std::string> section_names() const
    {
        std::vector<std::string> v;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TSECTION) v.push_back(describe(it));
        return v;
    }
    zitem* out_ = nullptr;
};
