// UTF-8 file library: file operations on UTF-8 names. A name may use "\\"
// or "/", may begin with a drive letter (taken as the root), and matches the
// disk without regard to case, component by component.

#include "platform/utf8fs/utf8fs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win/codepage.h"

namespace {

bool same_nocase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

bool exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Copies the bytes and the permission bits of a regular file over an
// existing file; false when either cannot be read or written whole.
bool copy_contents(const char* source, const char* target)
{
    int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    int out = ::open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
    ::close(in);
    return ::close(out) == 0 && ok;
}

std::string map_path(const char* name)
{
    std::string s = name != nullptr ? name : "";
    for (char& c : s)
        if (c == '\\')
            c = '/';
    bool absolute = false;
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
        s.erase(0, 2);
        absolute = true;
    }
    if (!s.empty() && s[0] == '/')
        absolute = true;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos)
            j = s.size();
        if (j > i)
            parts.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    std::string cur = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string exact = cur + part;
        std::string chosen = part;
        if (part != "." && part != ".." && !exists(exact)) {
            DIR* d = ::opendir(cur.empty() ? "." : cur.c_str());
            if (d != nullptr) {
                while (struct dirent* e = ::readdir(d)) {
                    if (same_nocase(e->d_name, part.c_str())) {
                        chosen = e->d_name;
                        break;
                    }
                }
                ::closedir(d);
            }
        }
        cur += chosen;
        if (k + 1 < parts.size())
            cur += "/";
    }
    if (cur.empty())
        cur = absolute ? "/" : ".";
    return cur;
}

struct find_state {
    DIR* dir;
    std::string folder;
    std::string pattern;
};

// Wildcard match of * and ? without regard to case, as the Windows file
// search has it: a "[" stands for itself.
bool wild_match(const char* pat, const char* s)
{
    std::string p;
    for (const char* c = pat; *c != '\0'; ++c) {
        if (*c == '[')
            p += "[[]";
        else
            p += *c;
    }
    return ::fnmatch(p.c_str(), s, FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

bool fill_next(find_state* fs, find_data_utf8* data)
{
    while (struct dirent* e = ::readdir(fs->dir)) {
        if (!wild_match(fs->pattern.c_str(), e->d_name))
            continue;
        std::memset(data, 0, sizeof *data);
        std::string full = fs->folder + "/" + e->d_name;
        struct stat st;
        if (::stat(full.c_str(), &st) == 0) {
            data->attributes = S_ISDIR(st.st_mode) ? file_attribute_directory : file_attribute_normal;
            uint64_t size = static_cast<uint64_t>(st.st_size);
            data->size_high = static_cast<uint32_t>(size >> 32);
            data->size_low = static_cast<uint32_t>(size & 0xFFFFFFFFu);
            data->write_time = static_cast<int64_t>(st.st_mtime);
        } else {
            data->attributes = file_attribute_normal;
        }
        std::strncpy(data->name, e->d_name, sizeof data->name - 1);
        return true;
    }
    return false;
}

}  // namespace

void utf8fs_map_path(const char* name, char* out, int cap)
{
    if (cap <= 0)
        return;
    std::string p = map_path(name);
    std::strncpy(out, p.c_str(), static_cast<size_t>(cap - 1));
    out[cap - 1] = '\0';
}

FILE* fopen_utf8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(map_path(path).c_str(), mode);
}

FILE* freopen_utf8(const char* path, const char* mode, FILE* file)
{
    if (path == nullptr || mode == nullptr || file == nullptr)
        return nullptr;
    return std::freopen(map_path(path).c_str(), mode, file);
}

int creat_utf8(const char* path, int permission)
{
    if (path == nullptr)
        return -1;
    return ::open(map_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, permission & 0777);
}

int remove_utf8(const char* path)
{
    if (path == nullptr)
        return -1;
    return std::remove(map_path(path).c_str());
}

int rename_utf8(const char* old_path, const char* new_path)
{
    if (old_path == nullptr || new_path == nullptr)
        return -1;
    return std::rename(map_path(old_path).c_str(), map_path(new_path).c_str());
}

int stat32_utf8(const char* path, stat32_utf8_rec* out)
{
    if (path == nullptr || out == nullptr)
        return -1;
    struct stat st;
    if (::stat(map_path(path).c_str(), &st) != 0)
        return -1;
    out->mode = static_cast<uint32_t>(st.st_mode);
    out->size = static_cast<int32_t>(st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st.st_size);
    out->mtime = static_cast<int32_t>(st.st_mtime);
    out->ctime = static_cast<int32_t>(st.st_ctime);
    out->atime = static_cast<int32_t>(st.st_atime);
    return 0;
}

// Copies through a temporary file in the target's folder renamed over the
// target, so a failed copy leaves an existing target as it was.
int CopyFile_utf8(const char* source, const char* target, int fail_if_exists)
{
    if (source == nullptr || target == nullptr)
        return 0;
    std::string src = map_path(source), dst = map_path(target);
    if (fail_if_exists && exists(dst))
        return 0;
    struct stat st;
    if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // The copy goes to a new file beside the target and is renamed over it,
    // so a failed copy leaves the target as it was.
    std::string folder = ".";
    size_t slash = dst.rfind('/');
    if (slash != std::string::npos)
        folder = slash == 0 ? "/" : dst.substr(0, slash);
    std::string tmpl = folder + "/.copyXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return 0;
    ::close(fd);
    bool ok = copy_contents(src.c_str(), name.data()) && std::rename(name.data(), dst.c_str()) == 0;
    if (!ok)
        ::unlink(name.data());
    return ok ? 1 : 0;
}

find_handle FindFirstFile_utf8(const char* pattern, find_data_utf8* data)
{
    if (pattern == nullptr || data == nullptr)
        return invalid_find_handle;
    std::string p = pattern;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::string folder = ".", pat = p;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        folder = p.substr(0, slash);
        pat = p.substr(slash + 1);
        if (folder.empty())
            folder = "/";
    }
    std::string mapped = map_path(folder.c_str());
    DIR* d = ::opendir(mapped.c_str());
    if (d == nullptr)
        return invalid_find_handle;
    find_state* fs = new find_state{d, mapped, pat.empty() ? "*" : pat};
    if (!fill_next(fs, data)) {
        ::closedir(d);
        delete fs;
        return invalid_find_handle;
    }
    return fs;
}

int FindNextFile_utf8(find_handle handle, find_data_utf8* data)
{
    if (handle == invalid_find_handle || data == nullptr)
        return 0;
    return fill_next(static_cast<find_state*>(handle), data) ? 1 : 0;
}

int FindClose(find_handle handle)
{
    if (handle == invalid_find_handle)
        return 0;
    find_state* fs = static_cast<find_state*>(handle);
    ::closedir(fs->dir);
    delete fs;
    return 1;
}

const char* getenv_utf8(const char* name)
{
    return name != nullptr ? std::getenv(name) : nullptr;
}

int UTF8ToLocalEncoding(const char* in, char* out, int cap)
{
    if (in == nullptr || out == nullptr)
        return -1;
    return codepage_from_utf8(in, out, cap);
}

int LocalEncodingToUTF8(const char* in, char* out, int cap)
{
    if (in == nullptr || out == nullptr)
        return -1;
    return codepage_to_utf8(in, static_cast<int>(std::strlen(in)), out, cap);
}
