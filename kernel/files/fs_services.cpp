// File-system services over the I/O library and the UTF-8 file library:
// copy, search, current and temporary directories, file times as text,
// unique temporary files and the short process number.

#include "kernel/files/fs_services.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// Path, file and time services for the kernel. Both searches try a name that has a directory as it
// stands first and then go on with its bare name, but they differ in the search entries they skip
// and in when they try the current directory. Callers own the output buffers: paths are written up
// to FS_PATH_MAX bytes, time texts up to 32. Failure shows as a status, a false or zero result, an
// empty text or a six-character code.
constexpr int SECONDS_PER_DAY = 86400;
constexpr int TEMP_TRIES = 100;

// strncpy writes no terminator when the input fills the buffer, so the last byte is set by hand; a
// longer path is cut.
void copy_path(char* out, const char* in)
{
    std::strncpy(out, in, FS_PATH_MAX - 1);
    out[FS_PATH_MAX - 1] = '\0';
}

// The directory part of the path the document was opened or saved under.
// A document of the exported API keeps that path beside a display name
// without directory; a document of the kernel alone has only the first.
void doc_dir_part(const zdoc_tag* doc, char* dir)
{
    dir[0] = '\0';
    if (doc == nullptr)
        return;
    char full[DOC_NAME_LEN];
    std::memcpy(full, doc->name2[0] != '\0' ? doc->name2 : doc->name, DOC_NAME_LEN);
    // The name fields have a fixed length and may be full, so the copy is terminated here before
    // it is scanned.
    full[DOC_NAME_LEN - 1] = '\0';
    path_dir_part(full, dir);
}

}  // namespace

// Any failure becomes 2; the cause is not passed on.
int16_t file_copy(const char* source, const char* target)
{
    return CopyFile_utf8(source, target, 0) != 0 ? 0 : 2;
}

// path serves as scratch space for each candidate and is not cleared at the end, so it is valid
// only when the result is 1.
int file_find_beside(const zdoc_tag* doc, const char* name, char* path)
{
    path[0] = '\0';
    char bare[FS_PATH_MAX];
    copy_path(bare, name);
    path_strip_dir(bare);
    // The bare name is shorter only if a directory was removed. A name without one skips this
    // block, so the document's folder is not tried for it.
    if (std::strlen(bare) < std::strlen(name)) {
        copy_path(path, name);
        if (fileexists(path))
            return 1;
        char dir[FS_PATH_MAX] = {0};
        doc_dir_part(doc, dir);
        if (dir[0] != '\0' && std::strlen(dir) + std::strlen(bare) < static_cast<size_t>(FS_PATH_MAX)) {
            std::strcpy(path, dir);
            std::strcat(path, bare);
            if (fileexists(path))
                return 1;
        }
    }
    for (const searchlistnode* d = getsearchdirs(); d != nullptr; d = d->next) {
        if (d->kind != search_text)
            continue;
        // The entry ".\" stands for the current directory and is resolved through a local node,
        // leaving the shared list unchanged. If the directory can't be read, the entry is passed
        // over.
        if (std::strcmp(d->dir, ".\\") == 0) {
            searchlistnode here{};
            if (pasgetcwd(here.dir) != 0)
                continue;
            catdirfile(&here, bare, path);
        } else {
            catdirfile(d, bare, path);
        }
        if (fileexists(path))
            return 1;
    }
    return 0;
}

namespace {

// dir + bare into path when it fits; true when that file exists.
bool exists_in_dir(const char* dir, const char* bare, char* path)
{
    // An empty directory is refused, as the bare name alone would be looked up in the current
    // directory. The >= leaves room for the terminator.
    if (dir[0] == '\0' || std::strlen(dir) + std::strlen(bare) >= static_cast<size_t>(FS_PATH_MAX))
        return false;
    std::strcpy(path, dir);
    std::strcat(path, bare);
    return fileexists(path);
}

bool exists_beside(const zdoc_tag* doc, const char* bare, char* path)
{
    if (doc == nullptr)
        return false;
    char dir[FS_PATH_MAX] = {0};
    doc_dir_part(doc, dir);
    return exists_in_dir(dir, bare, path);
}

}  // namespace

int file_find_in_search_dirs(const zdoc_tag* doc, const char* name, const zdoc_tag* source, char* path)
{
    path[0] = '\0';
    if (name == nullptr || name[0] == '\0')
        return 0;
    char bare[FS_PATH_MAX];
    copy_path(bare, name);
    path_strip_dir(bare);
    if (std::strlen(bare) < std::strlen(name)) {
        copy_path(path, name);
        if (fileexists(path))
            return 1;
    }
    // A name ending in a separator has no bare part, and joining nothing to a directory would test
    // the directory itself.
    if (bare[0] == '\0')
        return 0;
    // The folder of doc is tried before that of source; a null document just counts as not found.
    if (exists_beside(doc, bare, path) || exists_beside(source, bare, path))
        return 1;
    for (const searchlistnode* d = getsearchdirs(); d != nullptr; d = d->next) {
        // The ".\" entry is skipped here because the current directory is tried after the whole
        // list, wherever the entry stands in it.
        if (d->kind == search_library || std::strcmp(d->dir, ".\\") == 0)
            continue;
        catdirfile(d, bare, path);
        if (fileexists(path))
            return 1;
    }
    searchlistnode here{};
    if (pasgetcwd(here.dir) == 0) {
        catdirfile(&here, bare, path);
        if (fileexists(path))
            return 1;
    }
    path[0] = '\0';
    return 0;
}

void dir_current(char* out, int16_t* length)
{
    char buf[io_path_max] = {0};
    // On failure the caller gets an empty text and length 0.
    if (pasgetcwd(buf) != 0)
        buf[0] = '\0';
    copy_path(out, buf);
    *length = static_cast<int16_t>(std::strlen(out));
}

void path_dir_part(const char* path, char* out)
{
    out[0] = '\0';
    if (path == nullptr)
        return;
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            last = p;
    if (last == nullptr)
        return;
    // The separator is kept, so a bare name can be appended directly: "C:\dir\a.kvd" gives
    // "C:\dir\" and "C:a" gives "C:".
    size_t n = static_cast<size_t>(last - path) + 1;
    if (n >= static_cast<size_t>(FS_PATH_MAX))
        n = FS_PATH_MAX - 1;
    std::memcpy(out, path, n);
    out[n] = '\0';
}

// Returns the status of stat32_utf8, 0 for success; out stays empty otherwise.
int file_mtime_text(const char* name, char* out)
{
    out[0] = '\0';
    stat32_utf8_rec st{};
    int status = stat32_utf8(name, &st);
    if (status == 0)
        std::snprintf(out, 32, "%ld", static_cast<long>(st.mtime));
    return status;
}

// Days, hours, minutes and seconds separated by ":". The fixed layout puts
// the separators at offsets 5, 8 and 11, which only fits days written in
// five characters (" %d" below 10000 from 1000 on); fewer days would leave
// a terminator inside the text, so the fields follow the days directly.
void time_text_format(int64_t seconds, char* out)
{
    // 100000 seconds are 1 day and 13600 seconds over, which gives " 1:03:46:40".
    int64_t days = seconds / SECONDS_PER_DAY;
    int64_t s = seconds - SECONDS_PER_DAY * days;
    // Below 10000 days the text starts with a blank, so a reader must allow for it before the day
    // number.
    if (days >= 10000)
        std::snprintf(out, 32, "%" PRId64 ":%02d:%02d:%02d", days, static_cast<int>(s / 3600),
                      static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    else
        std::snprintf(out, 32, " %" PRId64 ":%02d:%02d:%02d", days, static_cast<int>(s / 3600),
                      static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
}

int file_time_text(const char* name, int mode, char* out)
{
    out[0] = '\0';
    stat32_utf8_rec st{};
    int status = stat32_utf8(name, &st);
    if (status != 0)
        return status;
    // A mode above 0 gives the plain seconds, any other the text with days.
    if (mode > 0)
        std::snprintf(out, 32, "%ld", static_cast<long>(st.mtime));
    else
        time_text_format(st.mtime, out);
    return status;
}

// The result may be null or empty when TEMP is not set, so it has to be checked as
// temp_file_create does.
const char* temp_dir()
{
    return pasgetenv("TEMP");
}

bool temp_file_create(const char* stem, char* path)
{
    path[0] = '\0';
    const char* dir = temp_dir();
    if (dir == nullptr || dir[0] == '\0')
        dir = pasgetenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0')
        dir = ".";
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    for (int i = 0; i < TEMP_TRIES; ++i) {
        unsigned long long r = gen();
        // The mask keeps 48 bits, which are exactly the 12 hex digits of the name.
        int n = std::snprintf(path, FS_PATH_MAX, "%s/%s%012llx.TMP", dir, stem, r & 0xFFFFFFFFFFFFULL);
        // A name cut by the buffer would lose its random part or suffix, and since a retry would
        // be just as long, it gives up at once.
        if (n <= 0 || n >= FS_PATH_MAX) {
            path[0] = '\0';
            return false;
        }
        // Exclusive creation makes the test for an existing name and the creation one step, so two
        // processes can't both get the same file. Mode 0600 limits it to its owner.
        int64_t h = pasopen(path, pas_o_rdwr | pas_o_creat | pas_o_excl, 0600);
        if (h > 0) {
            // Only the name is handed back: the empty file stays on disk to hold it, and the
            // caller opens and later removes it.
            pasclose(h);
            return true;
        }
    }
    path[0] = '\0';
    return false;
}

void dir_change(const char* path, int16_t length, char* code6)
{
    if (length < 0 || length >= FS_PATH_MAX || path == nullptr) {
        std::memcpy(code6, "UFAVOL", 6);
        return;
    }
    char buf[FS_PATH_MAX];
    // path need not be zero-terminated: length bounds the read, and an earlier zero byte ends it
    // sooner.
    size_t n = strnlen(path, static_cast<size_t>(length));
    std::memcpy(buf, path, n);
    buf[n] = '\0';
    // Failure writes all six characters without a terminator, success only blanks the first, so
    // callers test code6[0].
    if (paschdir(buf) != 0)
        std::memcpy(code6, "UFAVOL", 6);
    else
        code6[0] = ' ';
}

int32_t process_id_of(int64_t pid)
{
    // Keeps the last five decimal digits, 1234567 becoming 34567, so two running processes can
    // share a number.
    return static_cast<int32_t>(pid % 100000);
}

void process_id(int32_t* out)
{
    *out = process_id_of(pasgetpid());
}
