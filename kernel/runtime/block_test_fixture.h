// Test fixture of the block-cache, I-code buffer and executor tests: a
// zero-filled interpreter state of their own with the cache and file codes
// reset, a scratch folder for block files, and an in-memory block stream
// reached through an operations table (its writes are recorded in order).

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/runtime/block_file.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/filecode_test_util.h"

// An in-memory stream of blocks behind a zblockio table.
struct MemStream {
    std::vector<uint8_t> bytes;
    int64_t at = 0;
    std::vector<int32_t> written_blocks;  // block numbers in write order
    bool fail_writes = false;
    int reads = 0;

    static MemStream*& current()
    {
        static MemStream* s = nullptr;
        return s;
    }
    static int32_t read(int32_t, int32_t, void* buf, int32_t n)
    {
        MemStream* s = current();
        ++s->reads;
        int64_t avail = static_cast<int64_t>(s->bytes.size()) - s->at;
        int32_t k = static_cast<int32_t>(avail < n ? (avail < 0 ? 0 : avail) : n);
        if (k > 0)
            std::memcpy(buf, s->bytes.data() + s->at, static_cast<size_t>(k));
        s->at += k;
        return k;
    }
    static int32_t write(int32_t, int32_t, const void* buf, int32_t n)
    {
        MemStream* s = current();
        if (s->fail_writes)
            return -1;
        if (static_cast<int64_t>(s->bytes.size()) < s->at + n)
            s->bytes.resize(static_cast<size_t>(s->at + n));
        std::memcpy(s->bytes.data() + s->at, buf, static_cast<size_t>(n));
        s->written_blocks.push_back(static_cast<int32_t>(s->at / 1024 + 1));
        s->at += n;
        return n;
    }
    static int32_t seek(int32_t, int32_t, int32_t off, int32_t)
    {
        current()->at = off;
        return 0;
    }
    static const zblockio* ops()
    {
        static const zblockio io{&MemStream::read, &MemStream::write, &MemStream::seek};
        return &io;
    }
};

class BlockStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter();
        block_files_reset();
        icode_buf_reset();
        code_clear(zstate->deferred_code);
        char tmpl[] = "/tmp/kvd_blocksXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        MemStream::current() = &stream_;
    }
    void TearDown() override
    {
        filecodes_close_everything();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        MemStream::current() = nullptr;
        state_.leave();
    }

    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    static std::string mcode() { return code(); }  // where a local `code` hides code()
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Writes a file of whole blocks; block 1 gets the I-code header with the
    // format and, at offset 14, the header part table.
    void write_file(const std::string& p, const std::vector<std::vector<uint8_t>>& blocks)
    {
        std::ofstream out(p, std::ios::binary);
        for (const auto& b : blocks) {
            std::vector<uint8_t> page(1024, 0);
            std::memcpy(page.data(), b.data(), b.size() < 1024 ? b.size() : 1024);
            out.write(reinterpret_cast<const char*>(page.data()), 1024);
        }
    }
    static std::vector<uint8_t> header(int format, bool magic = true)
    {
        std::vector<uint8_t> b(1024, 0);
        if (magic)
            std::memcpy(b.data(), "I-code ", 7);
        b[12] = static_cast<uint8_t>(format >> 8);
        b[13] = static_cast<uint8_t>(format & 0xFF);
        return b;
    }
    // Puts a part-table entry at offset (from 0) of a block image.
    static void part(std::vector<uint8_t>& b, int offset, int kind, int32_t v1, int32_t v2)
    {
        b[offset] = static_cast<uint8_t>(kind >> 8);
        b[offset + 1] = static_cast<uint8_t>(kind);
        for (int i = 0; i < 4; ++i) {
            b[offset + 2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(v1) >> (24 - 8 * i));
            b[offset + 6 + i] = static_cast<uint8_t>(static_cast<uint32_t>(v2) >> (24 - 8 * i));
        }
    }

    // Slots of the cache list from head to tail.
    static std::vector<int> cache_order()
    {
        std::vector<int> out;
        const zblockfiles& c = zstate->blockfiles;
        int k = c.head;
        for (int n = 0; n < BLOCK_CACHE_SLOTS; ++n) {
            out.push_back(k);
            k = c.slots[k].next;
        }
        return out;
    }

    MemStream stream_;
    std::string dir_;

private:
    TestState state_;
};

// Block state with the execution levels at rest: the identity transform,
// level 0 and the bottom action record, no command and no error column.
// Levels a test leaves open give their units back before the files close.
class LevelStateTest : public BlockStateTest {
protected:
    void SetUp() override
    {
        BlockStateTest::SetUp();
        xform_identity_init();
        level_zero_init(&zstate->levels[0]);
        act_sentinel_init(&zstate->act_stack[0]);
        zstate->depth = 0;
        zstate->command = CMD_NONE;
        zstate->msgcol = 4095;
        msgcode_clear();
    }
    void TearDown() override
    {
        msgcode_clear();
        level_unwind_all(1, 0, 0);
        msgcode_clear();
        BlockStateTest::TearDown();
    }
};
