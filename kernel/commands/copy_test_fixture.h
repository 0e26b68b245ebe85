// Test fixture of the copy and measuring commands run as command lines: the
// workspace fixture's started kernel, scratch folder and console, plus a
// current view on the root section placing new items from line 100, and
// helpers to read a section's entries back.

#pragma once

#include <string>
#include <vector>

#include "kernel/files/ws_io_fixture.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

class CopyCmdTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    void SetUp() override
    {
        WsIoTest::SetUp();
        doc_->unit = 1.0f;
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        view_.line_mode = 1;
        view_.cur_line = 100;
        view_.line_step = 100;
        view_.default_step = 100;
        current_view_set(&view_);
    }
    void TearDown() override
    {
        current_view_set(nullptr);
        view_reset(&view_);
        WsIoTest::TearDown();
    }

    // Runs a line; "" for success (a blank code).
    std::string cmd(const std::string& text)
    {
        std::string c = run(text);
        return c[0] == ' ' ? std::string() : c;
    }

    float real(const char* name)
    {
        float v = -12345.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
    void put(zitemtree* section, zitem* it) { insert(doc_, section, it); }
    void put_line(zitemtree* section, int ln, float x0, float y0, float x1, float y1, int type = 1)
    {
        insert(doc_, section, line(ln, type, x0, y0, x1, y1));
    }
    zitemtree* sub(zitemtree* parent, const char* name, int ln, int cls = 0)
    {
        return add_section(doc_, parent, name, ln, cls);
    }
    // Section A at line 100 of the root holding three unit lines at 100, 200
    // and 300 (y 0, 1 and 2).
    zitemtree* source()
    {
        zitemtree* a = sub(doc_->root, "A", 100);
        put_line(a, 100, 0, 0, 1, 0);
        put_line(a, 200, 0, 1, 1, 1);
        put_line(a, 300, 0, 2, 1, 2);
        return a;
    }

    // The entries directly in a section, in line order (items and section nodes).
    struct Entry {
        int line;
        bool section;
        std::string name;
        const zitem* item;
        zitemtree* node;
    };
    static std::vector<Entry> entries(zitemtree* section)
    {
        std::vector<Entry> out;
        if (!section)
            return out;
        for (int l = line_find_from(section, 1); l <= LINE_LAST; l = line_next(section, l)) {
            zitemtree* n = section_find_line(section, l);
            if (!n)
                break;
            Entry e{l, n->header != nullptr, "", n->item, n};
            if (n->header) {
                std::string nm(n->header->name, SECTION_NAME_LEN);
                nm.erase(nm.find_last_not_of(' ') + 1);
                e.name = nm;
            }
            out.push_back(e);
        }
        return out;
    }
    static std::vector<int> lines(zitemtree* section)
    {
        std::vector<int> out;
        for (const Entry& e : entries(section))
            out.push_back(e.line);
        return out;
    }
    static const zgeomline_tag& seg_at(zitemtree* section, int ln)
    {
        static zgeomline_tag none{};
        zitemtree* n = section_find_line(section, ln);
        return n && n->item && n->item->kind == TLINE ? item_as_line(n->item)->seg : none;
    }

    zview_tag view_{};
};
