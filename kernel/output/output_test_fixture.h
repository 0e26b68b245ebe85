// Test fixture of the output build: a layout document (from the layout
// tests), lines and paths made from points, and the named sub-sections of a
// section listed with their line numbers.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/contour/output_paths.h"

class OutputTest : public LayoutTest {
protected:
    static zitem* line(float x0, float y0, float x1, float y1, int type = 1, int pointage = 1)
    {
        zitem* it = item_new_line_xy(x0, y0, x1, y1);
        it->type = static_cast<int16_t>(type);
        it->pointage = static_cast<int16_t>(pointage);
        return it;
    }
    // A chain of lines through the points.
    static zitem* polyline(std::initializer_list<std::pair<float, float>> pts, int type = 1)
    {
        const std::vector<std::pair<float, float>> v(pts);
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (size_t i = 0; i + 1 < v.size(); ++i)
            itemlist_append_tail(line(v[i].first, v[i].second, v[i + 1].first, v[i + 1].second, type), &head, &tail);
        return head;
    }
    static zoutpath* path(zitem* chain, int tool = 0, int value1 = 0)
    {
        zoutpath* p = outpath_from_chain(chain);
        p->tool = tool;
        p->tool_value1 = value1;
        return p;
    }

    static std::string name_of(const zitemtree* node)
    {
        std::string s(node->header->name, SECTION_NAME_LEN);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    static void children_walk(const zitemtree* node, bool top, std::vector<const zitemtree*>* out)
    {
        if (node == nullptr || node->kind == TREE_LEAF)
            return;
        if (!top && node->header != nullptr) {
            out->push_back(node);
            return;
        }
        children_walk(node->left, false, out);
        children_walk(node->right, false, out);
    }
    // The named sub-sections of the section in line order.
    static std::vector<const zitemtree*> children(const zitemtree* section)
    {
        std::vector<const zitemtree*> v;
        children_walk(section, true, &v);
        return v;
    }
    // "NAME@line NAME@line ..." of the sub-sections.
    static std::string listing(const zitemtree* section)
    {
        std::string s;
        for (const zitemtree* c : children(section))
            s += (s.empty() ? "" : " ") + name_of(c) + "@" + std::to_string(c->first);
        return s;
    }
    // The items of a section (all levels) in line order.
    static std::vector<zitem*> items_of(zitemtree* section)
    {
        zitem* head = nullptr;
        section_item_list(section, &head);
        std::vector<zitem*> v;
        for (zitem* it = head; it != nullptr;) {
            zitem* next = it->link;
            v.push_back(it);
            it = next;
        }
        return v;
    }
};
