// Test fixture for the commands of the workspace model run as command lines:
// the started kernel with one current design document (no view), and small
// helpers to put lines and sections into its tree.

#pragma once

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

class CommandDocTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }

    static zitem* line_item(int line, float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.centre = {0, 0};
        s.radius = -1.0f;
        s.sweep = 0.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    // Inserts a line at `line` into the section.
    zitemtree* add_line(zitemtree* section, int line, float x0, float y0, float x1, float y1)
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
    float real(const char* name)
    {
        float v = -12345.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
};
