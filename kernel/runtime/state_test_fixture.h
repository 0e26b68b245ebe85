// Interpreter state of a test's own: the fixtures of the kernel's tests point
// zstate (and, where the test formats numbers, zdispfmt) at zero-filled
// records in SetUp and put the previous ones back in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "kernel/core/zstate.h"

class TestState {
public:
    // Points zstate at a zero-filled record; with_format also zdispfmt.
    void enter(bool with_format = false)
    {
        saved_state_ = zstate;
        state_.reset(new zstate_rec{});
        zstate = state_.get();
        if (with_format) {
            saved_fmt_ = zdispfmt;
            fmt_.reset(new zdispfmt_rec{});
            zdispfmt = fmt_.get();
        }
    }
    // Puts back the records that were current at enter().
    void leave()
    {
        zstate = saved_state_;
        if (fmt_)
            zdispfmt = saved_fmt_;
    }

private:
    std::unique_ptr<zstate_rec> state_;
    std::unique_ptr<zdispfmt_rec> fmt_;
    zstate_rec* saved_state_ = nullptr;
    zdispfmt_rec* saved_fmt_ = nullptr;
};

// The display formats the tests format numbers with: inches as fractions to
// three places, millimetres as decimals to two.
inline void test_display_format_init()
{
    zdispfmt->inch_format = 'F';
    zdispfmt->inch_decimals = 3;
    zdispfmt->metric_format = 'D';
    zdispfmt->metric_decimals = 2;
}

// Fixture of tests that call routines reporting through the message code
// without a started kernel: each test has a state record of its own, so it
// runs the same whichever test ran before it.
class StateScopedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter();
        msgcode_clear();
    }
    void TearDown() override { state_.leave(); }

private:
    TestState state_;
};
