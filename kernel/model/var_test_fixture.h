// Test fixture of the variable tests: a zero-filled interpreter state of
// their own (blank message code, level 0 as a reset leaves it), so that the
// codec, the store and the access routines run without the full start-up.

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kernel/lang/zstate.h"

class VarStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = zstate;
        state_.reset(new zstate_rec{});
        zstate = state_.get();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        level_zero_init(&zstate->levels[0]);
    }
    void TearDown() override { zstate = saved_; }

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
    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};
