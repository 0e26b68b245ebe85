// Fuzz target of the workspace restore: the input is a workspace file (padded
// to whole blocks) read through an operations table into a new document by
// the open of REStore, with its stored commands, placed designs, images,
// bridge patterns and variables, and then freed. Placed designs that the
// input names are looked for by their bare names in the current folder.

#include <cstdint>
#include <cstring>

#include "fuzz/memory_blockio.h"
#include "kernel/files/block_access.h"
#include "kernel/files/open_file.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using memory_blockio::g_at;
using memory_blockio::g_bytes;
using memory_blockio::g_io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    kernel_start_once();
    g_bytes.assign(data, data + size);
    g_bytes.resize((size + 1023) / 1024 * 1024 + 1024, 0);
    g_at = 0;
    block_files_reset();
    icode_buf_reset();
    wsfile_startup_reset();
    msgcode_clear();
    code_clear(zstate->deferred_code);
    zstate->interrupt = 0;

    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    uint8_t old_format = 0;
    zrestorereq req;
    req.stream = &g_io;
    req.rebuild = (size & 1) != 0;
    req.message = message;
    req.status = &status;
    req.old_format = &old_format;
    if (size > 3 && data[size - 1] == 'S')
        req.section = "S:U";
    file_open_by_name(doc, "FUZZ.KVD", req);
    msgcode_clear();
    code_clear(zstate->deferred_code);
    current_doc_set(nullptr);
    doc_free(doc);
    filecode_close_all();
    msgcode_clear();
    return 0;
}
