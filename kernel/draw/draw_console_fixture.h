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
        newiostat(&console_);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(console_path_.c_str(), 1, console_, status);
        openio(0, 1, 1, 0, console_, status);
        saved_channel_ = zstate->console.channel;
        saved_active_ = zstate->console.active;
        zstate->console.channel = console_;
        zstate->console.active = 1;
        zstate->console.len = 0;
    }
    void TearDown() override
    {
        zstate->console.len = 0;
        zstate->console.channel = saved_channel_;
        zstate->console.active = saved_active_;
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        closeio(console_, status);
        deliostat(&console_);
        std::remove(console_path_.c_str());
        DrawCmdTest::TearDown();
    }

    std::string console() { return console_file_take(console_, console_path_); }

    std::string console_path_;
    iostat* console_ = nullptr;
    iostat* saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
};
