// Test fixture of the front end's vocabulary tests: a fresh interpreter state
// and display-format record with a blank message code and no error column, and
// a helper that places a statement in the command text.
#pragma once

#include "kernel/lang/zstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

class VocabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_state_ = zstate;
        saved_fmt_ = zdispfmt;
        state_.reset(new zstate_rec{});
        fmt_.reset(new zdispfmt_rec{});
        zstate = state_.get();
        zdispfmt = fmt_.get();
        msgcode_clear();
        zstate->msgcol = 4095;
        zstate->command = 376;
        zdispfmt->inch_format = 'F';
        zdispfmt->inch_decimals = 3;
        zdispfmt->metric_format = 'D';
        zdispfmt->metric_decimals = 2;
    }
    void TearDown() override
    {
        zstate = saved_state_;
        zdispfmt = saved_fmt_;
    }

    // Places text in the command text (positions from 1) and sets its end.
    static void set_cmdtext(const std::string& text)
    {
        std::memcpy(zstate->cmdtext.data() + 1, text.data(), text.size());
        zstate->cmdlen = static_cast<int16_t>(text.size());
    }
    static std::string cmdtext()
    {
        return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen > 0 ? zstate->cmdlen : 0));
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

private:
    std::unique_ptr<zstate_rec> state_;
    std::unique_ptr<zdispfmt_rec> fmt_;
    zstate_rec* saved_state_ = nullptr;
    zdispfmt_rec* saved_fmt_ = nullptr;
};
