// Test fixture of the item tree, section and document tests: an interpreter
// state of their own (blank message code, level 0), one current document
// with a root section, and helpers that make line and section items and
// sections below the root.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/level.h"

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = zstate;
        state_.reset(new zstate_rec{});
        zstate = state_.get();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        level_zero_init(&zstate->levels[0]);
        xform_identity_init();
        doc_ = doc_new();
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        current_doc_set(doc_);
        current_view_set(nullptr);
    }
    void TearDown() override
    {
        current_doc_set(nullptr);
        current_view_set(nullptr);
        if (doc_) doc_free(doc_);
        itemtree_nodes_release();
        section_pools_release();
        zstate = saved_;
    }

    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

    static zitem* line_item(int line, float x0, float y0, float x1, float y1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.centre = {0, 0};
        s.radius = -1.0f;
        s.sweep = 0.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }

    // Inserts a line at `line` into the section; returns its leaf.
    zitemtree* add_line(zitemtree* section, int line, float x0 = 0, float y0 = 0, float x1 = 1,
                        float y1 = 1)
    {
        zitem* it = line_item(line, x0, y0, x1, y1);
        return itemtree_insert_item(doc_, &it, section);
    }

    // A new sub-section named `name` at `line` of the parent.
    static zitemtree* add_section(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }

    zdoc_tag* doc_ = nullptr;

private:
    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};
