// Test fixture for routines that report through the interpreter's message
// code but need no started kernel: each test gets a zero-filled state record
// of its own, and the one before it is put back afterwards, so the test runs
// the same whichever test ran before it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kernel/core/zstate.h"

class StateScopedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<zstate_rec>();
        saved_ = zstate;
        zstate = state_.get();
        msgcode_clear();
    }
    void TearDown() override { zstate = saved_; }

private:
    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};
