// Fuzz target of compiled I-code read from outside: the input is a block
// file (padded to whole blocks) reached through an operations table. The
// header and part table are looked up, the line and label tables read, the
// instruction lengths walked and the routine run. The stop request is set,
// so every jump ends the run and no input can loop; no document is current,
// so variable operations fail instead of keeping values.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/commands/command_table.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/block_file.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/file_open_hook.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"
#include "fuzz/memory_blockio.h"

using memory_blockio::g_at;
using memory_blockio::g_bytes;
using memory_blockio::g_io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    g_bytes.assign(data, data + size);
    g_bytes.resize((size + 1023) / 1024 * 1024 + 1024, 0);
    g_at = 0;
    std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate_rec* saved = zstate;
    zstate = state.get();
    block_files_reset();
    icode_store_hooks_install();
    builtin_hooks_install();
    exec_menu_hooks_install();
    icode_buf_reset();
    tokentab_init();
    // The menu state exists in a started kernel; form operations in the code use it.
    menustate_create();
    softkeys_init();
    // So does the dispatcher's table of handlers, for commands the code runs.
    command_table_install();
    // And the open of a workspace file that a variable read names: here no
    // file is opened, the open fails as for a file that does not exist.
    runtime_file_open = [](zdoc_tag*, const char*, const zrestorereq&) { msgcode_set("UFANEX"); };
    msgcode_clear();
    code_clear(zstate->deferred_code);
    level_zero_init(&zstate->levels[0]);
    act_sentinel_init(&zstate->act_stack[0]);

    int file = filecode_open_ops(&g_io, "", FOPEN_BLOCK, CFILEREAD);
    if (file != 0) {
        zstate->levels[0].file_code = static_cast<uint8_t>(file);
        zstate->levels[0].routine = 1038;
        for (int kind = 1; kind <= 8; ++kind) {
            int32_t a = 0, b = 0;
            icode_table_lookup(file, 1038, kind, &a, &b);
            msgcode_clear();
        }
        int32_t line = 0;
        icode_line_of_position(file, 1038, 2048 + static_cast<int32_t>(size % 4096), &line);
        msgcode_clear();
        int32_t where = 0;
        label_position(static_cast<int16_t>(size % 50), static_cast<uint8_t>(file), 1038, &where);
        msgcode_clear();
        int32_t entry = 0;
        icode_entry_read(file, 1038, static_cast<int32_t>(size % 300) + 1, false, &entry);
        msgcode_clear();
        zstate->interrupt = 1;
        int32_t pos = 0;
        for (int run = 0; run < 64 && msgcode_ok(); ++run) {
            int32_t before = pos;
            icode_execute(static_cast<uint8_t>(file), 1038, &pos, 0);
            if (pos == before)
                break;
        }
        msgcode_clear();
        filecode_release(file);
    }
    msgcode_clear();
    filecode_close_all();
    zstate = saved;
    return 0;
}
