// Test fixture of the workspace-file tests: an interpreter state of their
// own with the block cache reset, a scratch folder that is also the
// temporary directory, one open document for the variables, and helpers that
// write a workspace file the way a save does (header, part table, item
// stream, parts) and open it again for reading.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kernel/files/block_access.h"
#include "kernel/files/record_stream.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/filecode_test_util.h"

class WsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = zstate;
        state_.reset(new zstate_rec{});
        zstate = state_.get();
        block_files_reset();
        icode_buf_reset();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        level_zero_init(&zstate->levels[0]);
        char tmpl[] = "/tmp/kvd_wsfilesXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        const char* old = std::getenv("TEMP");
        had_temp_ = old != nullptr;
        if (had_temp_)
            old_temp_ = old;
        setenv("TEMP", dir_.c_str(), 1);
        wsfile_startup_reset();
        doc_ = new zdoc_tag{};
        doc_->open = 1;
        doc_->in_use = 1;
        doc_->unit = 1.0f;
        varstore_init(&doc_->vars);
    }
    void TearDown() override
    {
        if (ws_ != nullptr)
            wsfile_close(&ws_);
        filecodes_close_everything();
        for (zlevel& lv : zstate->levels)
            varindex_free(doc_, false, &lv.amp_index);
        varstore_release(&doc_->vars);
        delete doc_;
        wsfile_startup_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        if (had_temp_)
            setenv("TEMP", old_temp_.c_str(), 1);
        else
            unsetenv("TEMP");
        zstate = saved_;
    }

    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    static std::vector<uint8_t> read_bytes(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write_bytes(const std::string& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Opens an output workspace file the way a save does: block 1, directory
    // and the part table of the kinds given; ready for items and parts.
    zwsfile* create(const std::string& p, int save_mode, std::initializer_list<int16_t> kinds,
                    int16_t format = WS_FORMAT_CURRENT)
    {
        int file = 0;
        filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
        EXPECT_NE(file, 0) << code();
        zwsfile* ws = wsfile_take();
        ws->file = static_cast<uint8_t>(file);
        ws->writing = true;
        ws->open = true;
        ws->save_mode = save_mode;
        wsout_begin_file(file);
        wsheader_begin(save_mode, format);
        wsheader_write("MAIN.KVD", save_mode, format, nullptr);
        std::vector<int16_t> k(kinds);
        int32_t table = 0;
        part_table_write(k.data(), static_cast<int>(k.size()), &table);
        wsfile_temp_files_open(ws);
        wsfile_begin(ws, nullptr);
        EXPECT_EQ(code(), "      ");
        return ws;
    }

    // Opens a file for reading and prepares the pass (the test fails on a code).
    zwsfile* open_read(const std::string& p)
    {
        zwsfile* ws = nullptr;
        wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
        EXPECT_NE(ws, nullptr) << code();
        if (ws != nullptr)
            wsfile_begin(ws, nullptr);
        return ws;
    }

    zdoc_tag* doc() { return doc_; }

    std::string dir_;
    zwsfile* ws_ = nullptr;

private:
    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
    zdoc_tag* doc_ = nullptr;
    bool had_temp_ = false;
    std::string old_temp_;
};

// The standard part table of a design without placed designs.
#define WS_DESIGN_PARTS                                                                                     \
    {                                                                                                       \
        WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES, WSPART_COMMANDS, \
            WSPART_USE_LINES, WSPART_PATTERNS, WSPART_EMBEDDED, WSPART_WIDTH_PATTERNS                       \
    }
