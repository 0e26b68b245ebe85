// Test fixture of the fold-model readers: a started kernel with a plain flat
// design (an empty root section) as the current document, and helpers that
// set its variables and make straight lines, sections and labelled lines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/kernel_startup.h"

// Gives each test a fresh document with unit 1 and an empty-named root section, makes it current,
// and takes it down again afterwards. The kernel is started once per suite, while the document
// lives for one test. The variable helpers write into that document and fail the test when a set
// returns zero. The geometry helpers build items and hang them in sections of its tree.
class FlatDesignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        doc_ = doc_new();
        doc_->unit = 1.0f;
        doc_->open = 1;
        doc_->in_use = 1;
        doc_->root = section_node_new("");
        current_doc_set(doc_);
        msgcode_clear();
    }
    void TearDown() override
    {
        msgcode_clear();
        // The current document is unset before the free, so the kernel state is not left pointing
        // at a released document.
        current_doc_set(nullptr);
        doc_free(doc_);
    }

    // Sets a variable, defining the records its name runs through first.
    static void records_define(zdoc_tag* doc, const std::string& name)
    {
        // Each dot ends a record name, so "FOLDA.D2.NFOLDS" defines "FOLDA." and then "FOLDA.D2.",
        // outermost first.
        for (size_t p = name.find('.'); p != std::string::npos; p = name.find('.', p + 1))
            var_define(doc, name.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void real(const std::string& name, float v)
    {
        records_define(doc_, name);
        // A fatal assertion leaves only this helper; the calling test body runs on.
        ASSERT_NE(var_set_real(doc_, name.c_str(), v), 0) << name;
    }
    void text(const std::string& name, const std::string& v)
    {
        records_define(doc_, name);
        ASSERT_NE(var_set_string(doc_, name.c_str(), v.c_str()), 0) << name;
    }

    static zitem* line_item(float x0, float y0, float x1, float y1, int type = 1, int line = 0)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = static_cast<int16_t>(type);
        it->line = static_cast<int16_t>(line);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        // The length is stored beside the end points and must change with them: (0,0) to (3,4)
        // stores 5.
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    zitemtree* add_section(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }
    void add_line(zitemtree* section, int line, float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = line_item(x0, y0, x1, y1, type, line);
        itemtree_insert_item(doc_, &it, section);
    }

    zdoc_tag* doc_ = nullptr;
};
