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

// The code point of the well-formed UTF-8 sequence at p (at most n bytes)
// and its length; 0 when the bytes there are no such sequence.
int utf8_next(const unsigned char* p, size_t n, unsigned int* code)
{
    unsigned char b = p[0];
    int extra;
    unsigned int u, least;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, u = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, u = b & 0x0Fu, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, u = b & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<size_t>(extra) >= n)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        u = (u << 6) | (p[k] & 0x3Fu);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0;
    *code = u;
    return extra + 1;
}

// The small letter of a code point for matching names without regard to
// case: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic, which hold the
// letters of the code pages the design uses; any other stands for itself.
unsigned int fold_case(unsigned int u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return u + 0x20;
    if (u == 0x178)
        return 0xFF;
    if (u >= 0x100 && u <= 0x17F && u != 0x130 && u != 0x131 && u != 0x138 && u != 0x149) {
        // Pairs start even below U+0138 and odd from U+0139 to U+0148 and from U+0179.
        bool odd_pairs = (u >= 0x139 && u <= 0x148) || u >= 0x179;
        if (u == 0x17F)
            return u;
        return (u % 2 == 0) != odd_pairs ? u + 1 : u;
    }
    if ((u >= 0x391 && u <= 0x3AB && u != 0x3A2) || (u >= 0x410 && u <= 0x42F))
        return u + 0x20;
    if (u >= 0x400 && u <= 0x40F)
        return u + 0x50;
    return u;
}

// Whether two names are the same without regard to case. Names in UTF-8
// fold the letters above; a byte that starts no well-formed sequence is
// compared as it stands.
bool same_nocase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    size_t nx = std::strlen(a), ny = std::strlen(b);
    while (nx > 0 && ny > 0) {
        unsigned int u = 0, v = 0;
        int wx = utf8_next(x, nx, &u), wy = utf8_next(y, ny, &v);
        if (wx == 0) {
            u = 0x110000u + *x;
            wx = 1;
        }
        if (wy == 0) {
            v = 0x110000u + *y;
            wy = 1;
        }
        if (fold_case(u) != fold_case(v))
            return false;
        x += wx, nx -= static_cast<size_t>(wx);
        y += wy, ny -= static_cast<size_t>(wy);
    }
    return nx == 0 && ny == 0;
}

// Whether the bytes are wholly well-formed UTF-8 and hold a character past ASCII.
bool utf8_wide(const std::string& s)
{
    bool wide = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        unsigned int u = 0;
        int w = utf8_next(p + i, s.size() - i, &u);
        if (w == 0)
            return false;
        wide = wide || w > 1;
        i += static_cast<size_t>(w);
    }
    return wide;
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

// The design's texts, file names among them, are in the process code page,
// while the names of the file system are UTF-8. A name of the code page that
// holds a character past ASCII is never well-formed UTF-8 but for odd runs
// of symbols ("Ã©"), so the two are told apart as command text is: well-formed
// UTF-8 stays, anything else is converted from the code page. Without that,
// "café.kvd" from the design would be looked for as the bytes "caf\xE9.kvd",
// and a name given in UTF-8 would be converted twice ("cafÃ©.kvd").
std::string name_utf8(const std::string& name)
{
    bool ascii = true;
    for (char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || utf8_wide(name))
        return name;
    std::string out(name.size() * 3 + 1, '\0');
    int n = codepage_to_utf8(name.data(), static_cast<int>(name.size()), &out[0], static_cast<int>(out.size()));
    if (n < 0)
        return name;
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string map_path(const char* name)
{
    std::string s = name_utf8(name != nullptr ? name : "");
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

int utf8fs_name_utf8(const char* name, char* out, int cap)
{
    if (name == nullptr || out == nullptr || cap <= 0)
        return -1;
    std::string n = name_utf8(name);
    if (n.size() >= static_cast<size_t>(cap)) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, n.c_str(), n.size() + 1);
    return static_cast<int>(n.size());
}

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
    std::string p = name_utf8(pattern);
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
