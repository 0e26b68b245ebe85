// File-kind detection by name: opens the file read-only through the I/O
// library, reads at most its first block (a shorter file's block is zero
// behind its end) and hands the block to the signature tests.

#include "kernel/exchange/file_detect.h"

#include <array>
#include <cstdint>

#include "platform/tessoranio/tessoranio.h"

namespace {

int64_t open_in(const searchlistnode* dirs, const char* path)
{
    if (dirs != nullptr && usesearch(path)) {
        for (const searchlistnode* d = dirs; d != nullptr; d = d->next) {
            char full[io_path_max];
            catdirfile(d, path, full);
            if (fileexistsconst(full))
                return pasopen(full, pas_o_rdonly | pas_o_binary, 0);
        }
    }
    return pasopen(path, pas_o_rdonly | pas_o_binary, 0);
}

} // namespace

int file_detect_type(const searchlistnode* dirs, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return WSFMT_UNKNOWN;
    int64_t handle = open_in(dirs, path);
    if (handle <= 0)
        return WSFMT_UNKNOWN;
    std::array<uint8_t, FILE_KIND_BLOCK> block{};
    int32_t got = 0;
    while (got < FILE_KIND_BLOCK) {
        int32_t n = pasread(handle, block.data() + got, FILE_KIND_BLOCK - got);
        if (n <= 0)
            break;
        got += n;
    }
    pasclose(handle);
    if (got <= 0)
        return WSFMT_UNKNOWN;
    return file_sniff_magic(block.data());
}
