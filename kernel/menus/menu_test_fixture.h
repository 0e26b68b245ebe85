// Test fixture of the menu subsystem: the kernel started once for the whole
// program, then for each test the interpreter put back to level 0, a fresh
// document made current, the menu state put back to its start and the
// console bound to a temporary file whose bytes a test can read.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/menus/menu_state.h"
#include "kernel/runtime/command_test_helpers.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_store.h"
#include "platform/tessoranio/tessoranio.h"

class MenuFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }

    void SetUp() override
    {
        interp_reset();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        zstate->command = 376;
        zstate->skip_state = 0;
        zstate->act_depth = 0;
        zstate->aer_depth = 0;
        zstate->label_count = 0;
        zstate->depth = 0;
        if (menustate == nullptr)
            menustate_create();
        softkeys_init();
        menustate->screen_width = 80;
        menustate->screen_height = 24;
        doc_ = new zdoc_tag{};
        doc_->open = 1;
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        varstore_init(&doc_->vars);
        saved_doc_ = current_doc_get();
        current_doc_set(doc_);
        console_path_ = temp_path("menucon");
        console_capture_start(console_path_, &console_, &saved_channel_, &saved_active_);
    }

    void TearDown() override
    {
        // Form levels and their fields go back to the pools.
        softkeys_init();
        console_capture_stop(&console_, saved_channel_, saved_active_);
        std::remove(console_path_.c_str());
        current_doc_set(saved_doc_);
        for (zlevel& lv : zstate->levels)
            varindex_free(doc_, false, &lv.amp_index);
        varstore_release(&doc_->vars);
        delete doc_;
        zstate->depth = 0;
        zstate->act_depth = 0;
        zstate->skip_state = 0;
        msgcode_clear();
    }

    // The option state of a command: number cmd, positional text, and
    // keywords with values.
    void command(int32_t cmd)
    {
        zstate->command = cmd;
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        zstate->stmt_name_count = 0;
    }
    void give_text(int k, const std::string& text)
    {
        textstack_push(text.data(), static_cast<int>(text.size()));
        optarg_record(k);
    }
    void give(int k, std::initializer_list<float> values)
    {
        for (float v : values)
            optval_push_real(v);
        optarg_record(k);
    }
    // A number slot of the test document holding v.
    zvarslot number_slot(float v)
    {
        zvarslot s = 0;
        var_slot_alloc(doc_, &s);
        var_slot_page_ensure(doc_, s);
        zvarcell c{};
        c.real = v;
        var_slot_set(doc_, s, c);
        return s;
    }

    // Appends a selectable field of the kind to the current form, valid, with
    // its variable slot and type (1 text, else number).
    zmenuentry* add_field(int32_t kind, zvarslot slot, int32_t type)
    {
        zmenulevel* lv = menulevel_current();
        zmenuentry* e = nullptr;
        menuentry_new(&e);
        e->kind = kind;
        e->selectable = 1;
        e->valid = 1;
        e->var_slot = slot;
        e->var_type = type;
        lv->field_count++;
        lv->fields[static_cast<size_t>(lv->field_count)] = e;
        return e;
    }

    // Opens a new form level without the definition commands.
    void open_form()
    {
        zmenustate* m = menustate;
        m->level++;
        zmenulevel*& lv = m->levels[static_cast<size_t>(m->level)];
        if (lv == nullptr)
            lv = new zmenulevel();
    }

    // Everything written to the console since the last call: the file is
    // closed, read, and opened again empty.
    std::string console_output()
    {
        return console_file_take(console_, console_path_);
    }

    static std::string temp_path(const char* stem)
    {
        std::string templ = std::string(::testing::TempDir()) + stem + "XXXXXX";
        int fd = mkstemp(templ.data());
        if (fd >= 0)
            close(fd);
        return templ;
    }

    static std::string code() { return std::string(zstate->msgcode.data(), MSGCODE_LEN); }
    void expect_code(const char* c)
    {
        if (c)
            EXPECT_EQ(code(), c);
        else
            EXPECT_TRUE(msgcode_ok()) << "unexpected " << code();
    }

    zdoc_tag* doc_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    iostat* console_ = nullptr;
    iohandle saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
    std::string console_path_;
};
