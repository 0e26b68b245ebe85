// Fuzz target of the page-store reader: the input is an older workspace
// reached through a caller's stream. The header is checked, the root, the
// variable area and the long-text area are found, and the whole design and
// its variables are read into a document, which is freed again. Fault stops
// write to standard output and never wait: standard input is at its end.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/commands/doc_release.h"
#include "kernel/runtime/block_file.h"
#include "kernel/files/pagestore.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

std::vector<uint8_t> g_bytes;
int64_t g_at = 0;

int32_t mem_read(int32_t, int32_t, void* buf, int32_t n)
{
    int64_t avail = static_cast<int64_t>(g_bytes.size()) - g_at;
    int32_t k = static_cast<int32_t>(avail < n ? (avail < 0 ? 0 : avail) : n);
    if (k > 0)
        std::memcpy(buf, g_bytes.data() + g_at, static_cast<size_t>(k));
    g_at += k;
    return k;
}

int32_t mem_write(int32_t, int32_t, const void*, int32_t)
{
    return -1;
}

int32_t mem_seek(int32_t, int32_t, int32_t off, int32_t)
{
    g_at = off;
    return 0;
}

const zblockio g_io{&mem_read, &mem_write, &mem_seek};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512 * 1024)
        return 0;
    static bool quiet = std::freopen("/dev/null", "r", stdin) != nullptr &&
                        std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    g_bytes.assign(data, data + size);
    g_at = 0;
    std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate_rec* saved = zstate;
    zstate = state.get();
    msgcode_clear();
    level_zero_init(&zstate->levels[0]);
    xform_identity_init();

    // The document's release frees the records of higher folders as the
    // library's does.
    doc_hooks_install();
    zdoc_tag* doc = doc_new();
    doc->open = 1;
    doc->in_use = 1;
    doc->root = section_node_new("");
    int16_t stored = 0;
    oldws_open(nullptr, &g_io, &stored);
    if (msgcode_ok()) {
        oldws_read_begin();
        oldws_read_design(doc);
        if (msgcode_ok())
            oldws_read_variables(doc);
    }
    oldws_close();
    msgcode_clear();
    itemtree_free(&doc->root);
    doc_release_contents(doc);
    delete doc;
    pagestore_init();
    zstate = saved;
    return 0;
}
