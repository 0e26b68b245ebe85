// Fuzz target of the layer names a layout reads from its design files: the
// input is a workspace file reached through a caller stream, whose variable
// part is read for the overlay count and names without loading the design.

#include <cstdint>
#include <memory>

#include "fuzz/memory_blockio.h"
#include "kernel/files/block_access.h"
#include "kernel/runtime/block_file.h"
#include "kernel/layout/layer_list.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    memory_blockio::g_bytes.assign(data, data + size);
    memory_blockio::g_at = 0;
    std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate_rec* saved = zstate;
    zstate = state.get();
    block_files_reset();
    icode_store_hooks_install();
    builtin_hooks_install();
    exec_menu_hooks_install();
    icode_buf_reset();
    msgcode_clear();
    level_zero_init(&zstate->levels[0]);
    wsfile_startup_reset();

    auto file = std::make_unique<zlayerfile>();
    zwsfile* ws = nullptr;
    wsfile_open(nullptr, false, &memory_blockio::g_io, nullptr, &ws, 0);
    if (ws != nullptr) {
        file_overlay_names_read(ws, "FUZZ.KVD", file.get());
        msgcode_clear();
        wsfile_close(&ws);
    }
    msgcode_clear();
    filecode_close_all();
    wsfile_startup_reset();
    zstate = saved;
    return 0;
}
