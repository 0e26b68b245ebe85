// Test fixture of the drawing tests: the scan fixture's state and designs,
// plus a current view on the document's root and text items.

#pragma once

#include "kernel/model/scan_test_fixture.h"

class DrawTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        view_reset(&view_);
        filter_reset(&view_.display.filter);
        ScanTest::TearDown();
    }

    static zitem* text_item(int line, float x, float y, float w, float h, float angle, int just)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->line = static_cast<int16_t>(line);
        t->size = h;
        t->angle = angle;
        t->pos = {x, y};
        t->width = w;
        t->height = h;
        t->just = static_cast<int16_t>(just);
        t->expansion = 1.0f;
        return it;
    }

    // Puts a criterion with one integer range in front of the filter's list.
    static void add_criterion(zseldata* f, int32_t key, int16_t lo, int16_t hi)
    {
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        c->next_range = nullptr;
        c->v.i.lo = lo;
        c->v.i.hi = hi;
        c->next = f->criteria;
        f->criteria = c;
    }

    zview_tag view_{};
};
