// Test fixture of the undo, area and collection tests: a started kernel, one
// current document with a root section and a current view on its root.

#pragma once

#include <gtest/gtest.h>

#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

class UndoDocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        doc_ = doc_new();
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        current_doc_set(doc_);
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
        msgcode_clear();
    }
    void TearDown() override
    {
        msgcode_clear();
        current_view_set(nullptr);
        current_doc_set(nullptr);
        doc_free(doc_);
    }

    zdoc_tag* doc_ = nullptr;
    zview_tag view_{};
};
