// Test fixture of the drawing commands that report on the console: the
// command fixture with the console bound to a temporary file whose text a
// test takes with console().

#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"

class DrawConsoleTest : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        char tmpl[] = "/tmp/kvd_console_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        console_path_ = tmpl;
        console_capture_start(console_path_, &console_, &saved_channel_, &saved_active_);
    }
    void TearDown() override
    {
        console_capture_stop(&console_, saved_channel_, saved_active_);
        std::remove(console_path_.c_str());
        DrawCmdTest::TearDown();
    }

    std::string console() { return console_file_take(console_, console_path_); }

    std::string console_path_;
    iostat* console_ = nullptr;
    iostat* saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
};
