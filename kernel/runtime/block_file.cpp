// Block files over the I/O library: local files through pasopen and its
// relatives, URLs read only, or a caller's three-callback stream. Blocks are
// 1024 bytes at offset (n - 1) * 1024; only the low 24 bits of n count.

#include "kernel/runtime/block_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int OPEN_READ = 0;
constexpr int OPEN_CREATE = 770;   // read and write, create, truncate
constexpr int OPEN_MODE = 436;

// Blocks count from 1, so block 3 starts at byte 2048. The top 8 bits are masked off first:
// 0x01000002 is block 2, at 1024. Block 0 gives -1024, which seek_to refuses.
int64_t block_offset(int32_t block)
{
    int32_t n = block & 0xFFFFFF;
    return (static_cast<int64_t>(n) - 1) * BLOCKFILE_BLOCK;
}

// Low half of a handle for the callbacks, which take it in two 32-bit parts: 0x100000002 splits
// into 2 here and 1 in hi.
int32_t lo(int64_t h)
{
    return static_cast<int32_t>(h & 0xFFFFFFFF);
}

int32_t hi(int64_t h)
{
    return static_cast<int32_t>(h >> 32);
}

// Copies exactly six characters and adds no terminator, so the text must have at least six. Six
// blanks mean no error, which is why callers test only code6[0].
void code_put(char* code6, const char* text)
{
    std::memcpy(code6, text, 6);
}

// Seeks to the block; false when the seek fails.
bool seek_to(zblockfile* f, int32_t block)
{
    int64_t off = block_offset(block);
    if (off < 0)
        return false;
    if (f->callbacks != nullptr)
        return f->callbacks->seek(lo(f->handle), hi(f->handle), static_cast<int32_t>(off), 0) >= 0;
    if (f->url)
        return urllseek(f->handle, off, 0) >= 0;
    // A local file already at the offset (sequential blocks) needs no seek.
    if (f->at == off)
        return true;
    // The position is forgotten before the seek, so a failed one cannot leave a stale offset that
    // lets a later call skip its seek.
    f->at = -1;
    if (paslseek(f->handle, off, 0) < 0)
        return false;
    f->at = off;
    return true;
}

// Notes where a transfer of n bytes left a local file.
void moved(zblockfile* f, int32_t n)
{
    if (f->callbacks != nullptr || f->url)
        return;
    // Only a full block leaves a known position: after block 1 it is 1024, so block 2 needs no
    // seek. After a short or failed transfer -1 forces the next call to seek.
    f->at = n == BLOCKFILE_BLOCK && f->at >= 0 ? f->at + n : -1;
}

}  // namespace

void blockfile_open(const char* name, bool create, const char* default_ext, const zblockio* callbacks,
                    zblockfile** out, char* code6)
{
    code_put(code6, "      ");
    *out = nullptr;
    if (callbacks != nullptr) {
        auto* f = static_cast<zblockfile*>(std::calloc(1, sizeof(zblockfile)));
        // A stream record keeps handle -1, so the other routines must test callbacks before taking
        // -1 to mean that nothing is open.
        f->handle = -1;
        f->at = -1;
        f->callbacks = callbacks;
        *out = f;
        return;
    }
    char normal[io_path_max] = {0};
    strfilename1(name, default_ext != nullptr ? default_ext : "", normal);
    char path[io_path_max] = {0};
    std::strncpy(path, normal, io_path_max - 1);
    searchlistnode* dirs = getsearchdirs();
    // Only files opened for reading are searched for. The first directory holding the file wins;
    // if none does, the normalized name is tried as it stands.
    if (dirs != nullptr && !create && usesearch(name)) {
        for (searchlistnode* d = dirs; d != nullptr; d = d->next) {
            char candidate[io_path_max] = {0};
            catdirfile(d, normal, candidate);
            if (fileexistsconst(candidate)) {
                std::strncpy(path, candidate, io_path_max - 1);
                break;
            }
        }
    }
    int64_t handle = -1;
    bool is_url = IsURL(path);
    if (is_url) {
        if (create)
            code_put(code6, "UIFACC");
        else
            handle = urlopen(path, 1);
    } else {
        handle = pasopen(path, create ? OPEN_CREATE : OPEN_READ, OPEN_MODE);
    }
    // Only the refusal to create a URL has set a code by now. It goes on to make a record with
    // handle -1, while a failed open returns below with a null record.
    if (code6[0] != ' ') {
        setfilenamerr(name);
        handle = -1;
    } else if (handle <= 0) {
        syserrcode(-299, code6, name);
        if (code6[0] == ' ')
            code_put(code6, "UFANEX");
        return;
    }
    auto* f = static_cast<zblockfile*>(std::calloc(1, sizeof(zblockfile)));
    f->at = -1;
    std::strncpy(f->path, path, BLOCKFILE_PATH_LEN - 1);
    f->handle = handle;
    f->url = is_url ? 1 : 0;
    *out = f;
}

// Success leaves code6 untouched, so the caller must pass it in blank.
void blockfile_read(zblockfile* f, int32_t block, uint8_t* buffer, char* code6)
{
    if (f == nullptr || (f->handle == -1 && f->callbacks == nullptr)) {
        code_put(code6, "UIFEOF");
        return;
    }
    // Starting at -1 makes a failed seek take the same path as a failed read.
    int32_t n = -1;
    if (seek_to(f, block)) {
        if (f->callbacks != nullptr)
            n = f->callbacks->read(lo(f->handle), hi(f->handle), buffer, BLOCKFILE_BLOCK);
        else if (f->url)
            n = urlread(f->handle, buffer, BLOCKFILE_BLOCK);
        else
            n = pasread(f->handle, buffer, BLOCKFILE_BLOCK);
        moved(f, n);
    }
    if (n >= BLOCKFILE_BLOCK)
        return;
    // The system error is asked for first and UIFEOF only fills in when it gives no code. A short
    // count, say 1000 bytes, goes straight to UIFEOF.
    if (n < 0) {
        syserrcode(-299, code6, "");
        if (code6[0] == ' ')
            code_put(code6, "UIFEOF");
        return;
    }
    code_put(code6, "UIFEOF");
}

void blockfile_write(zblockfile* f, int32_t block, const uint8_t* buffer, char* code6)
{
    int32_t n = -1;
    // A URL is turned away before any seek, leaving n at -1 and so reporting an error.
    if (f != nullptr && !f->url && (f->handle != -1 || f->callbacks != nullptr) && seek_to(f, block)) {
        if (f->callbacks != nullptr)
            n = f->callbacks->write(lo(f->handle), hi(f->handle), buffer, BLOCKFILE_BLOCK);
        else
            n = paswrite(f->handle, buffer, BLOCKFILE_BLOCK);
        moved(f, n);
    }
    // A partial write counts as a failure too, since the block on file is then incomplete.
    if (n >= BLOCKFILE_BLOCK)
        return;
    syserrcode(-299, code6, "");
    if (code6[0] == ' ')
        code_put(code6, "UIFACC");
}

void blockfile_close(zblockfile** file, uint8_t keep)
{
    zblockfile* f = *file;
    if (f == nullptr)
        return;
    if (f->callbacks != nullptr) {
        // A stream belongs to the caller, so it is rewound rather than closed, and keep has no
        // effect on it.
        f->callbacks->seek(lo(f->handle), hi(f->handle), 0, 0);
    } else if (f->handle != -1) {
        if (f->url)
            urlclose(f->handle);
        else
            pasclose(f->handle);
        if (keep == 0)
            pasunlink(f->path);
    }
    std::free(f->buffer);
    std::free(f);
    *file = nullptr;
}
