// Test fixture of the drawing commands run as command lines: a started kernel,
// one current design with a root section and a current view placing new
// items from line 1, and helpers to run a line and to read the section back.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/runtime/command_test_helpers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/auto_bridge.h"

class DrawCmdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        doc_ = doc_new();
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        doc_->root = section_node_new("");
        doc_bridge_table_init(doc_);
        itemref_init(doc_, doc_->root, &doc_->pos);
        current_doc_set(doc_);
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        view_.line_mode = 1;
        view_.cur_line = 100;
        view_.cur_point = {0.0f, 0.0f};
        current_view_set(&view_);
        msgcode_clear();
    }
    void TearDown() override
    {
        msgcode_clear();
        current_view_set(nullptr);
        view_reset(&view_);
        current_doc_set(nullptr);
        doc_free(doc_);
    }

    // Runs one command line; the code it ends with (blank "" for success).
    std::string run(const char* text)
    {
        return command_line_code(text);
    }

    // The items of a section in line order (owned by the tree).
    static std::vector<zitem*> items_of(zitemtree* section)
    {
        return section_items(section);
    }
    std::vector<zitem*> items() { return items_of(doc_->root); }

    static const zgeomline_tag& seg(const zitem* it) { return item_as_line(it)->seg; }

    // Puts a line or arc item at a line of the root section.
    zitem* put_line(int line, float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        zitem* keep = it;
        itemtree_insert_item(doc_, &it, doc_->root);
        return keep;
    }
    // A new section of the name at the line under parent, of the class and
    // stroke code.
    static zitemtree* add_section(zitemtree* parent, const char* name, int line, int cls = 0, int stroke = 0)
    {
        zitemtree* node = section_node_new(name);
        section_name_insert(node, name, line, parent);
        node->header->sclass = static_cast<int16_t>(cls);
        node->header->stroke = static_cast<int16_t>(stroke);
        return node;
    }
    // Puts a straight line of type 1 (pointage left 0) at a line of section.
    void put_line_in(zitemtree* section, int line, float x0, float y0, float x1, float y1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        itemtree_insert_item(doc_, &it, section);
    }
    zitem* put_arc(int line, float cx, float cy, float r, float a0, float sweep)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        s.length = std::fabs(sweep) * r;
        zitem* keep = it;
        itemtree_insert_item(doc_, &it, doc_->root);
        return keep;
    }
    // Puts an item that is neither a line nor an arc (a mask) at a line.
    void put_mask(int line)
    {
        zitem* it = nullptr;
        item_new(&it, TMASK);
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &it, doc_->root);
    }

    zdoc_tag* doc_ = nullptr;
    zview_tag view_{};
};

// Two points agree within the drawing tolerance.
#define EXPECT_PT(p, px, py)                                  \
    do {                                                       \
        EXPECT_NEAR((p).x, (px), 0.005) << "x of " #p;         \
        EXPECT_NEAR((p).y, (py), 0.005) << "y of " #p;         \
    } while (0)
