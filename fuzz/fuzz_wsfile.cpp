// Fuzz target of workspace files read from outside: the input is a block
// file reached through a caller stream. The header is checked, the directory
// read, and for the main workspace and each directory entry the parts are
// looked up and the record stream decoded to its end; then the stored
// commands, the use lines and the variable records are read.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/files/block_access.h"
#include "kernel/runtime/block_file.h"
#include "kernel/files/cmd_store.h"
#include "kernel/files/record_stream.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "fuzz/memory_blockio.h"
#include "kernel/core/varname.h"

namespace {

using memory_blockio::g_at;
using memory_blockio::g_bytes;
using memory_blockio::g_io;

constexpr int STEPS_MAX = 200000;

void read_pass(zwsfile* ws, zwsdir* dir)
{
    msgcode_clear();
    if (wsfile_begin(ws, dir) != 1)
        return;
    for (int n = 0; n < STEPS_MAX && msgcode_ok() && ws->rec.code != 0; ++n) {
        if (wscursor()->pos >= ws->parts.end[WSPART_STREAM])
            break;
        record_read(ws);
    }
    msgcode_clear();
    if (wsfile_seek_section(ws, dir) == 1) {
        uint32_t key = 0;
        char text[256];
        for (int n = 0; n < STEPS_MAX && wsfile_next_record(&key, ws) == 1; ++n) {
            int kind = varname_part_kind(static_cast<int32_t>(key));
            if (kind == VARKIND_STRING) {
                int len = 0;
                wsfile_read_text(ws, text, &len);
            } else if (kind == VARKIND_RECORD) {
                int16_t c = 0;
                wsfile_read_short(ws, &c);
            } else {
                int32_t v = 0;
                wsfile_read_long(ws, &v);
            }
            if (!msgcode_ok())
                break;
        }
    }
    msgcode_clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    g_bytes.assign(data, data + size);
    g_at = 0;
    std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate_rec* saved = zstate;
    zstate = state.get();
    block_files_reset();
    icode_store_hooks_install();
    builtin_hooks_install();
    exec_menu_hooks_install();
    icode_buf_reset();
    msgcode_clear();
    code_clear(zstate->deferred_code);
    level_zero_init(&zstate->levels[0]);
    wsfile_startup_reset();

    zwsfile* ws = nullptr;
    wsfile_open(nullptr, false, &g_io, nullptr, &ws, 0);
    if (ws != nullptr) {
        zwsdir dir{};
        read_pass(ws, &dir);
        for (int i = 0; i < dir.count && i < 8; ++i) {
            zwsdir one{};
            std::memcpy(one.name.data(), dir.entries[i].name.data(), one.name.size());
            read_pass(ws, &one);
        }
        wsdir_free(&dir);
        static char line[CMDLINE_MAX + 1];
        if (cmdpart_seek(ws) == 1)
            for (int n = 0; n < STEPS_MAX && cmdline_read(ws, line) > 0; ++n) {
            }
        msgcode_clear();
        if (usepart_seek(ws) == 1)
            for (int n = 0; n < STEPS_MAX && useline_read(ws, line) > 0; ++n) {
            }
        msgcode_clear();
        wsfile_close(&ws);
    }
    msgcode_clear();
    filecode_close_all();
    wsfile_startup_reset();
    zstate = saved;
    return 0;
}
