// A started kernel, a temporary folder and a current design document for
// tests that run real command files through the fetch and the dispatcher.

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel/runtime/exec_levels.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

class CommandFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvd_cmdfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        doc_ = doc_new();
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        current_doc_set(doc_);
        msgcode_clear();
    }
    void TearDown() override
    {
        levels_unwind();
        current_doc_set(nullptr);
        doc_free(doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }

    // Ends every level above 0 and clears the structure state they left.
    static void levels_unwind()
    {
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        msgcode_clear();
        zstate->skip_state = 0;
        zstate->act_depth = 0;
        zstate->aer_depth = 0;
        zstate->label_count = 0;
    }
    // Pushes the file as a REAd level and steps it as the interpreter does,
    // at most limit steps, until its level has ended or a code is set; the code.
    static std::string step_file(const std::string& path, int limit)
    {
        int32_t pos = 0;
        level_push(LEVEL_READ, nullptr, path.c_str(), "", &pos);
        if (!msgcode_ok())
            return std::string(zstate->msgcode.data(), 6);
        for (int i = 0; i < limit && zstate->depth > 0 && msgcode_ok(); i++) {
            uint8_t replay = 0;
            command_fetch(&replay);
            if (msgcode_ok() && zstate->fetch_kind != 1)
                command_dispatch();
        }
        return std::string(zstate->msgcode.data(), 6);
    }
    float real(const char* name)
    {
        float v = -99;
        var_get_real(doc_, name, &v);
        return v;
    }

    std::string dir_;
    zdoc_tag* doc_ = nullptr;
};
