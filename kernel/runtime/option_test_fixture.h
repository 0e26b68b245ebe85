// Test fixtures for the option accessors and the objects and transforms built
// from options: a fresh interpreter state and display format, and helpers
// that give options to the current command through the same routines the
// executor uses (values and texts pushed, then the keyword recorded).

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"

// Option helpers on top of a fixture that has made zstate.
template <class Base>
class OptionHelpers : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        saved_fmt_ = zdispfmt;
        fmt_ = std::make_unique<zdispfmt_rec>();
        zdispfmt = fmt_.get();
        zdispfmt->gap = 0.254f;
        test_display_format_init();
        zstate->command = 376;
        reset();
    }
    void TearDown() override
    {
        zdispfmt = saved_fmt_;
        Base::TearDown();
    }

    // Empties the option state and the message code.
    void reset()
    {
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        msgcode_clear();
    }
    // Gives keyword k with numeric values.
    void give(int k, std::initializer_list<float> values)
    {
        for (float v : values)
            optval_push_real(v);
        optarg_record(k);
    }
    // Gives keyword k with texts.
    void give_texts(int k, std::initializer_list<std::string> texts)
    {
        for (const std::string& t : texts)
            textstack_push(t.data(), static_cast<int>(t.size()));
        optarg_record(k);
    }
    // Gives keyword k with a text and values (an item reference and the like).
    void give_ref(int k, const std::string& text, std::initializer_list<float> values)
    {
        textstack_push(text.data(), static_cast<int>(text.size()));
        for (float v : values)
            optval_push_real(v);
        optarg_record(k);
    }
    void command_text(const char* text)
    {
        int n = static_cast<int>(std::strlen(text));
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(n));
        zstate->cmdlen = static_cast<int16_t>(n);
    }
    std::string command_text_get() const
    {
        return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen));
    }
    void expect_code(const char* code)
    {
        if (code)
            EXPECT_TRUE(msgcode_is(code)) << "expected " << code << " got "
                                          << std::string(zstate->msgcode.data(), 6);
        else
            EXPECT_TRUE(msgcode_ok()) << "unexpected " << std::string(zstate->msgcode.data(), 6);
    }
    // The command text now shows the option alone.
    void expect_echo_of(const char* keyword)
    {
        std::string t = command_text_get();
        EXPECT_EQ(t.rfind(keyword, 0), 0u) << t;
    }

private:
    std::unique_ptr<zdispfmt_rec> fmt_;
    zdispfmt_rec* saved_fmt_ = nullptr;
};

// A bare interpreter state with level 0.
class OptionStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter();
        level_zero_init(&zstate->levels[0]);
        act_sentinel_init(&zstate->act_stack[0]);
        msgcode_clear();
    }
    void TearDown() override { state_.leave(); }

private:
    TestState state_;
};

using OptionFixture = OptionHelpers<OptionStateTest>;
