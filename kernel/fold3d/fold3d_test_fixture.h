// Test fixture of the folded model: a started kernel with a new 3D workspace
// as the current document, and helpers that make lines, designs with faces
// and folds, and read sections back by name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/kernel_startup.h"

class Fold3dTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        fold_globals_reset();
        doc_ = fold3d_workspace_new();
        current_doc_set(doc_);
        msgcode_clear();
    }
    void TearDown() override
    {
        msgcode_clear();
        current_doc_set(nullptr);
        // Face trees that were never hung into the workspace belong to no one;
        // faces of copies may share one, which is freed once.
        if (doc_ && doc_->fold) {
            std::vector<zitemtree*> loose;
            for (zfolddesign* d = doc_->fold->designs; d; d = d->next)
                for (zface* f = d->faces; f; f = f->next)
                    if (f->tree && !f->tree->parent && !f->outline_shared &&
                        std::find(loose.begin(), loose.end(), f->tree) == loose.end())
                        loose.push_back(f->tree);
            for (zitemtree* t : loose)
                itemtree_free(&t);
            for (zfolddesign* d = doc_->fold->designs; d; d = d->next)
                for (zface* f = d->faces; f; f = f->next)
                    if (std::find(loose.begin(), loose.end(), f->tree) != loose.end())
                        f->tree = nullptr;
        }
        doc_free(doc_);
        fold_globals_reset();
    }

    static zitem* line_item(float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = static_cast<int16_t>(type);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    // A counter-clockwise w by h rectangle at (x, y) as an item list.
    static zitem* rect(float x, float y, float w, float h, int type = 1)
    {
        zitem* list = nullptr;
        itemlist_append(&list, line_item(x, y, x + w, y, type));
        itemlist_append(&list, line_item(x + w, y, x + w, y + h, type));
        itemlist_append(&list, line_item(x + w, y + h, x, y + h, type));
        itemlist_append(&list, line_item(x, y + h, x, y, type));
        return list;
    }
    zitemtree* child(zitemtree* parent, const char* name)
    {
        return parent ? section_find_child(doc_, parent, name) : nullptr;
    }
    zitemtree* unfolded() { return child(doc_->root, "UNFOLDED"); }
    // The line at which a named child sits in its parent (0 when absent).
    int order_of(zitemtree* parent, const char* name)
    {
        zitemtree* c = child(parent, name);
        return c ? c->first : 0;
    }
    // Adds an empty section "D<n>" at line under UNFOLDED.
    zitemtree* add_design_section(int n, int line)
    {
        char name[16];
        std::snprintf(name, sizeof name, "D%d", n);
        zitemtree* node = itemtree_node_new();
        section_name_insert(node, name, line, unfolded());
        return node;
    }
    // A design of `faces` faces (rectangles 10 wide side by side, each
    // outline in its own tree) appended to the model.
    zfolddesign* add_design(int faces)
    {
        zfolddesign* d = folddesign_new();
        zface** slot = &d->faces;
        for (int k = 0; k < faces; k++) {
            zface* f = face_new();
            section_build(doc_, rect(10.0f * k, 0, 10, 20), 0, &f->tree);
            section_item_list(f->tree, &f->outline);
            *slot = f;
            slot = &f->next;
        }
        foldmodel_design_append(doc_, d);
        return d;
    }

    zdoc_tag* doc_ = nullptr;
};

// A folded design of the test's own, released after it, with helpers that
// append a face of a given outline and a fold between two faces.
class FoldDesignTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        folddesign_build_release(&d_);
        Fold3dTest::TearDown();
    }
    zface* face_of(zitem* outline)
    {
        zface* f = face_new();
        f->outline = outline;
        face_append(f, &d_->faces);
        return f;
    }
    zfold* fold_between(zface* a, zface* b)
    {
        zfold* f = fold_new();
        f->face1 = a;
        f->face2 = b;
        fold_append(f, &d_->folds);
        return f;
    }
    zfolddesign* d_ = folddesign_new();
};
