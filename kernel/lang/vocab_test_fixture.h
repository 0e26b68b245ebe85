// Test fixture of the front end's vocabulary tests: a fresh interpreter state
// and display-format record with a blank message code and no error column, and
// a helper that places a statement in the command text.
#pragma once

#include "kernel/core/zstate.h"
#include "kernel/runtime/state_test_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

class VocabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter(true);
        msgcode_clear();
        zstate->msgcol = 4095;
        zstate->command = 376;
        test_display_format_init();
    }
    void TearDown() override { state_.leave(); }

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
    TestState state_;
};
