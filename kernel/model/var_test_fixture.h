// Test fixture of the variable tests: a zero-filled interpreter state of
// their own (blank message code, level 0 as a reset leaves it), so that the
// codec, the store and the access routines run without the full start-up.

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/level.h"

class VarStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        level_zero_init(&zstate->levels[0]);
    }
    void TearDown() override { state_.leave(); }

    // Puts text at the start of cmdtext and returns its length.
    static int put_cmd(const char* text)
    {
        int n = static_cast<int>(std::strlen(text));
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(n));
        zstate->cmdlen = static_cast<int16_t>(n);
        return n;
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

private:
    TestState state_;
};

#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"

// A state plus one open document whose variables the tests use.
class VarDocTest : public VarStateTest {
protected:
    void SetUp() override
    {
        VarStateTest::SetUp();
        doc_ = new zdoc_tag{};
        doc_->open = 1;
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        varstore_init(&doc_->vars);
    }
    void TearDown() override
    {
        for (zlevel& lv : zstate->levels)
            varindex_free(doc_, false, &lv.amp_index);
        varstore_release(&doc_->vars);
        delete doc_;
        VarStateTest::TearDown();
    }
    zdoc_tag* doc() { return doc_; }

    // Parses a name (the test fails on a code).
    zvarname name(const char* text)
    {
        zvarname n{};
        int len = put_cmd(text);
        varname_parse(1, len, &n);
        EXPECT_TRUE(msgcode_ok()) << text;
        return n;
    }

private:
    zdoc_tag* doc_ = nullptr;
};
