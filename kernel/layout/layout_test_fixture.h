// Test fixture of the layout tests: a manufacturing layout document made
// through the exported application, with helpers that embed designs in its
// chain, place one-ups of them in "L1" and draw lines into a design.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/types_group.h"

// Each test gets a fresh application and document. d_ and l1_ are plain pointers into that
// document, so they are valid from SetUp until doc_ goes. Tests build on them with embed for the
// designs and place for the one-ups that refer to a design by name.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
        d_ = doc_->GetZDoc();
        // The document is created as a design and turned into a layout here.
        d_->kind = DOC_LAYOUT;
        d_->unit = 1.0f;
        current_doc_set(d_);
        // The section is added only when the new document lacks it, so tests can rely on l1_.
        l1_ = l1_section(d_);
        if (!l1_) l1_ = add_section(d_->root, "L1", 100);
        for (const char* rec : {"LAYP.", "LAYP.SHT.", "LAYP.DIE.", "LAY.", "LAY.SHT1."}) var_define(d_, rec);
        // Clears what the setup calls may have left, so a test that checks code() sees its own
        // result.
        msgcode_clear();
    }
    void TearDown() override
    {
        // Runs while the document still exists, since doc_ is destroyed after TearDown.
        zlayout_release(d_);
        msgcode_clear();
    }

    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

    static zitemtree* add_section(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }

    // Makes a free item that belongs to no section yet. The length has to agree with the end
    // points, so it is computed here: (0,0) to (3,4) gives 5.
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

    static void add_line(zdoc_tag* doc, zitemtree* section, int line, float x0, float y0, float x1, float y1,
                         int type = 1)
    {
        zitem* it = line_item(line, x0, y0, x1, y1, type);
        itemtree_insert_item(doc, &it, section);
    }

    // An embedded design of the layout's chain with a main section "S" that
    // holds a closed w x h rectangle of rule type 1 at the origin.
    zdoc_tag* embed(const char* name, float w = 100.0f, float h = 50.0f, int items = 0)
    {
        zdoc_tag* d = doc_open_named(d_, name);
        d->kind = DOC_DESIGN;
        d->open = 1;
        d->unit = 1.0f;
        // The helper adds its section below the root, so a design opened without one gets an empty
        // node first.
        if (!d->root) d->root = section_node_new("");
        msgcode_clear();
        d->in_use = 1;
        types_group_define(d);
        msgcode_clear();
        zitemtree* s = add_section(d->root, "S", 100);
        // Each side starts where the one before ended, and the last returns to the origin, which
        // closes the outline.
        add_line(d, s, 100, 0, 0, w, 0);
        add_line(d, s, 200, w, 0, w, h);
        add_line(d, s, 300, w, h, 0, h);
        add_line(d, s, 400, 0, h, 0, 0);
        if (items > 0) {
            var_set_real(d, "TYPES.NITEMS", static_cast<float>(items));
            // Items count from 1, and the record is defined before its fields are set: k = 2 fills
            // "TYPES.I2.ID" with 2 and "TYPES.I2.NAME$" with "Item 2".
            for (int k = 1; k <= items; ++k) {
                char var[40];
                std::snprintf(var, sizeof var, "TYPES.I%d.", k);
                var_define(d, var);
                std::snprintf(var, sizeof var, "TYPES.I%d.ID", k);
                var_set_real(d, var, static_cast<float>(k));
                std::snprintf(var, sizeof var, "TYPES.I%d.NAME$", k);
                char name2[40];
                std::snprintf(name2, sizeof name2, "Item %d", k);
                var_set_string(d, var, name2);
            }
        }
        msgcode_clear();
        return d;
    }

    // A one-up "N<line/100>" in L1 placing the design file at (x, y).
    zitemtree* place(const char* name, int line, float x, float y, int cls = 1,
                     const ztransform_tag* linear = nullptr)
    {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(line);
        sec->sclass = static_cast<int16_t>(cls);
        char nm[16];
        std::snprintf(nm, sizeof nm, "N%-9d", line / 100);
        std::memcpy(item_as_section(sec)->name, nm, 10);
        item_as_section(sec)->include = 1;
        std::snprintf(item_as_section(sec)->path, section_path_len, "%s", name);
        ztransform_tag t = linear ? *linear : xform_identity;
        // The position replaces whatever shift the given transform holds; its linear part is kept.
        t.tx = x;
        t.ty = y;
        item_as_section(sec)->placement = t;
        return itemtree_insert_item(d_, &sec, l1_);
    }

    // Declared before doc_, so the document is destroyed first and the application outlives it.
    KVDLib::CCadApp app_;
    std::unique_ptr<KVDLib::CCadDoc> doc_;
    zdoc_tag* d_ = nullptr;
    zitemtree* l1_ = nullptr;
};
