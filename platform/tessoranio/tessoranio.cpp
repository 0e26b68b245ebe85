// I/O library: text channels, binary block files, search directories and
// file-name services over the Linux file system. Names are in the process
// code page (or already UTF-8); they are turned into UTF-8 and mapped without
// regard to case.
// Logical names resolve through environment variables, then the data folder.

#include "platform/tessoranio/tessoranio.h"
#include "platform/tessoranio/file_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/utf8fs/utf8fs.h"
#include "platform/win/codepage.h"

// Where the runtime files are kept, relative to the folder of this library
// (installed, or in the build tree, which has the installed layout).
#ifndef KVD_DATA_RELDIR
#define KVD_DATA_RELDIR "../share/KVDLib/data"
#endif

namespace {

int last_error = 0;
searchlistnode* search_list = nullptr;
char filename_err[io_path_max] = "";

void set_code(char* code6, const char* c)
{
    if (code6 != nullptr)
        std::memcpy(code6, c, 6);
}

// Trims blanks (and NULs of blank-padded fields) from both ends.
std::string trimmed(const char* name)
{
    if (name == nullptr)
        return std::string();
    std::string s = name;
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

bool has_dir_part(const std::string& s)
{
    return s.find_first_of("/\\:") != std::string::npos;
}

bool looks_logical(const std::string& s)
{
    if (s.empty() || has_dir_part(s))
        return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

// The logical names of the system and their default files under the data
// folder (none where the system ships no default). Only these names are looked
// up in the environment: any other bare word is a file name, so a variable
// that happens to share a file's name cannot send a save somewhere else.
struct logical_name {
    const char* name;
    const char* file;
};
constexpr logical_name logical_names[] = {
    {"ERRORFILE", "messages.txt"},
    {"RECDEFS", "RECDEFS"},
    {"DXFOUTDEF", nullptr},
    {"TBLFONT", nullptr},
    {"TBLSTYDF", nullptr},
    {"AI3PROLOG", "AI3PROLOG"},
    {"AI3SETUP", "AI3SETUP"},
    {"AI3TRAILER", "AI3TRAILER"},
};

const logical_name* logical_find(const std::string& upper_name)
{
    for (const logical_name& d : logical_names)
        if (upper_name == d.name)
            return &d;
    return nullptr;
}

// A name of the caller as the file system holds it. Names come in the
// process code page as the design's texts are, or in UTF-8 (paths the system
// gave back, names a host passed as typed); utf8fs_name_utf8 tells them apart,
// so that neither is converted twice.
std::string to_utf8(const std::string& s)
{
    std::string out(s.size() * 3 + 1, '\0');
    int n = utf8fs_name_utf8(s.c_str(), &out[0], static_cast<int>(out.size()));
    if (n < 0)
        return s;
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string map_utf8(const std::string& name)
{
    char buf[4096];
    utf8fs_map_path(name.c_str(), buf, sizeof buf);
    return buf;
}

bool is_file(const std::string& linux_path)
{
    struct stat st;
    return ::stat(linux_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The name with logical names resolved (still in the caller's form).
std::string resolve_logical(const std::string& name)
{
    if (!looks_logical(name))
        return name;
    std::string data = io_data_dir();
    if (const logical_name* d = logical_find(upper(name))) {
        if (const char* env = std::getenv(d->name); env != nullptr && *env != '\0')
            return env;
        if (d->file != nullptr)
            return data + "/" + d->file;
    }
    // A bare name that is no file here but a file of the data folder.
    if (!is_file(map_utf8(to_utf8(name)))) {
        std::string in_data = map_utf8(data + "/" + to_utf8(name));
        if (is_file(in_data))
            return in_data;
    }
    return name;
}

// The Linux path of a name given by a caller.
std::string linux_path(const char* name)
{
    std::string n = resolve_logical(trimmed(name));
    return map_utf8(to_utf8(n));
}

void copy_out(const std::string& s, char* out, size_t cap = io_path_max)
{
    std::strncpy(out, s.c_str(), cap - 1);
    out[cap - 1] = '\0';
}

// The code of a name that is no regular file, from its file mode.
const char* irregular_code(mode_t mode)
{
    return S_ISDIR(mode) ? "UFADIR" : "UFANOR";
}

// Opens a Linux path without waiting on a pipe or device and refuses what is
// no regular file (a folder, a pipe, a device, a socket): those block or
// never end. -1 with errno set on failure.
int open_regular(const std::string& linux_name, int flags, int permission)
{
    int fd = ::open(linux_name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, permission);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        errno = e;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}


}  // namespace

namespace {

// The data folder beside this library: KVD_DATA_RELDIR from the folder it
// was loaded from, made absolute and written without "." and ".." steps;
// "data" of the working folder when the library cannot name its own file.
std::string installed_data_dir()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&io_data_dir), &info) == 0 || info.dli_fname == nullptr)
        return "data";
    std::string lib = info.dli_fname;
    size_t slash = lib.rfind('/');
    std::string dir = (slash == std::string::npos ? std::string("./") : lib.substr(0, slash + 1)) + KVD_DATA_RELDIR;
    if (dir[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd == nullptr)
            return dir;
        dir = std::string(cwd) + "/" + dir;
        std::free(cwd);
    }
    std::string normal(dir.size() + 2, '\0');
    normal.resize(io_path_normal(dir.c_str(), &normal[0], normal.size()));
    return normal;
}

}  // namespace

size_t io_path_normal(const char* path, char* out, size_t cap)
{
    // The steps kept so far, as offsets into path; a ".." that nothing
    // before it cancels is kept only below no root.
    const size_t len = std::strlen(path);
    const bool rooted = len > 0 && path[0] == '/';
    std::vector<std::pair<size_t, size_t>> steps;
    auto is_dotdot = [&](const std::pair<size_t, size_t>& s) {
        return s.second == 2 && path[s.first] == '.' && path[s.first + 1] == '.';
    };
    // Whether the last name was one that leaves a separator behind it: an
    // empty name after a final slash, ".", or a ".." that removed a step.
    bool trailing = false;
    for (size_t i = 0; i <= len;) {
        size_t j = i;
        while (j < len && path[j] != '/')
            ++j;
        const size_t n = j - i;
        const bool last = j >= len;
        if (n == 0) {
            if (last && i > 0)
                trailing = true;
        } else if (n == 1 && path[i] == '.') {
            trailing = true;
        } else if (n == 2 && path[i] == '.' && path[i + 1] == '.') {
            if (!steps.empty() && !is_dotdot(steps.back())) {
                steps.pop_back();
                trailing = true;
            } else if (rooted) {
                trailing = true;
            } else {
                steps.emplace_back(i, n);
                trailing = false;
            }
        } else {
            steps.emplace_back(i, n);
            trailing = false;
        }
        i = j + 1;
    }
    std::string normal = rooted ? "/" : "";
    for (size_t k = 0; k < steps.size(); ++k) {
        if (k > 0)
            normal += '/';
        normal.append(path + steps[k].first, steps[k].second);
    }
    if (trailing && !steps.empty() && !is_dotdot(steps.back()))
        normal += '/';
    if (normal.empty() && len > 0)
        normal = ".";
    if (cap > 0) {
        const size_t m = std::min(normal.size(), cap - 1);
        std::memcpy(out, normal.data(), m);
        out[m] = '\0';
    }
    return normal.size();
}

const char* io_data_dir()
{
    const char* v = std::getenv("KVD_DATA");
    if (v != nullptr && *v != '\0')
        return v;
    // Looked up once: the library does not move while it is loaded.
    static const std::string beside = installed_data_dir();
    return beside.c_str();
}

// ---- Binary files ----

int64_t pasopen(const char* path, int flags, int permission)
{
    if (path == nullptr) {
        last_error = EINVAL;
        return -1;
    }
    int f = 0;
    switch (flags & 3) {
    case pas_o_wronly: f = O_WRONLY; break;
    case pas_o_rdwr: f = O_RDWR; break;
    default: f = O_RDONLY; break;
    }
    if (flags & pas_o_append) f |= O_APPEND;
    if (flags & pas_o_creat) f |= O_CREAT;
    if (flags & pas_o_trunc) f |= O_TRUNC;
    if (flags & pas_o_excl) f |= O_EXCL;
    int fd = open_regular(linux_path(path), f, permission & 0777);
    if (fd < 0) {
        last_error = errno;
        return -1;
    }
    if (fd == 0) {
        // Handles are above 0.
        int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (d < 0) {
            last_error = errno;
            return -1;
        }
        fd = d;
    }
    return fd;
}

int32_t pasread(int64_t handle, void* buffer, int32_t count)
{
    if (handle <= 0 || buffer == nullptr || count < 0)
        return -1;
    ssize_t n = ::read(static_cast<int>(handle), buffer, static_cast<size_t>(count));
    if (n < 0)
        last_error = errno;
    return static_cast<int32_t>(n);
}

int32_t paswrite(int64_t handle, const void* buffer, int32_t count)
{
    if (handle <= 0 || buffer == nullptr || count < 0)
        return -1;
    ssize_t n = ::write(static_cast<int>(handle), buffer, static_cast<size_t>(count));
    if (n < 0)
        last_error = errno;
    return static_cast<int32_t>(n);
}

int64_t paslseek(int64_t handle, int64_t offset, int whence)
{
    if (handle <= 0)
        return -1;
    int w = whence == 1 ? SEEK_CUR : (whence == 2 ? SEEK_END : SEEK_SET);
    off_t r = ::lseek(static_cast<int>(handle), static_cast<off_t>(offset), w);
    if (r < 0)
        last_error = errno;
    return r;
}

int pasclose(int64_t handle)
{
    if (handle <= 0)
        return -1;
    int r = ::close(static_cast<int>(handle));
    if (r != 0)
        last_error = errno;
    return r;
}

int pasunlink(const char* path)
{
    if (path == nullptr)
        return -1;
    int r = ::unlink(linux_path(path).c_str());
    if (r != 0)
        last_error = errno;
    return r;
}

bool IsURL(const char* path)
{
    if (path == nullptr)
        return false;
    std::string s = upper(trimmed(path));
    for (const char* p : {"HTTP://", "HTTPS://", "FTP://", "FILE://"})
        if (s.compare(0, std::strlen(p), p) == 0)
            return true;
    return false;
}

// Nothing is fetched from a network.
int64_t urlopen(const char* /*path*/, int /*read_only*/)
{
    last_error = EPROTONOSUPPORT;
    return -1;
}

int32_t urlread(int64_t, void*, int32_t) { return -1; }
int64_t urllseek(int64_t, int64_t, int) { return -1; }
int urlclose(int64_t) { return -1; }

int paslasterror()
{
    return last_error;
}

void syserrcode(int number, char* code6, const char* name)
{
    // A number of 0 or below (the kernel passes -299) stands for the last error.
    int e = number > 0 ? number : last_error;
    const char* c;
    switch (e) {
    case ENOENT:
    case ENOTDIR: c = "UFANEX"; break;
    case EACCES:
    case EPERM:
    case EROFS: c = "UIFACC"; break;
    case EEXIST: c = "UFAEXT"; break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        c = "UFADSK"; break;
    case EISDIR: c = "UFADIR"; break;
    case ENODEV:
    case ENXIO: c = "UFANOR"; break;
    case ENAMETOOLONG:
    case EINVAL: c = "UFANAM"; break;
    case EMFILE:
    case ENFILE: c = "UFCOPN"; break;
    case EPROTONOSUPPORT: c = "UFAURL"; break;
    case EIO: c = "UFAIOE"; break;
    default: c = "UFASYS"; break;
    }
    set_code(code6, c);
    if (name != nullptr)
        setfilenamerr(name);
}

// ---- Search directories ----

void newsearchlistnode(searchlistnode** out)
{
    *out = new searchlistnode();
}

void freesearchlistnode(searchlistnode** node)
{
    if (*node == nullptr)
        return;
    if (*node == search_list)
        search_list = (*node)->next;  // never leave the current list pointing at freed memory
    delete *node;
    *node = nullptr;
}

searchlistnode* getsearchdirs()
{
    return search_list;
}

void setsearchdirs(searchlistnode* list)
{
    search_list = list;
}

bool usesearch(const char* name)
{
    std::string s = trimmed(name);
    return !s.empty() && !has_dir_part(s);
}

void catdirfile(const searchlistnode* dir, const char* name, char* path)
{
    std::string d = dir != nullptr ? trimmed(dir->dir) : std::string();
    std::string n = trimmed(name);
    std::string r;
    if (d.empty())
        r = n;
    else if (d.back() == '/' || d.back() == '\\')
        r = d + n;
    else
        r = d + "/" + n;
    copy_out(r, path);
}

bool fileexistsconst(const char* path)
{
    if (path == nullptr)
        return false;
    return is_file(map_utf8(to_utf8(trimmed(path))));
}

bool fileexists(const char* name)
{
    if (name == nullptr || trimmed(name).empty())
        return false;
    return is_file(linux_path(name));
}

bool fileexistsinsearch(const char* name, int32_t kind, char* path)
{
    for (const searchlistnode* n = search_list; n != nullptr; n = n->next) {
        if (kind >= 0 && n->kind != kind)
            continue;
        char p[io_path_max];
        catdirfile(n, name, p);
        if (fileexistsconst(p)) {
            if (path != nullptr)
                copy_out(p, path);
            return true;
        }
    }
    return false;
}

bool writeable(const char* name)
{
    if (name == nullptr)
        return false;
    std::string p = linux_path(name);
    if (::access(p.c_str(), F_OK) == 0)
        return ::access(p.c_str(), W_OK) == 0;
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    return ::access(folder.c_str(), W_OK) == 0;
}


bool fileregular(const char* name, char* code6)
{
    struct stat st;
    if (name == nullptr || ::stat(linux_path(name).c_str(), &st) != 0) {
        set_code(code6, "UFANEX");
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    set_code(code6, irregular_code(st.st_mode));
    return false;
}

bool filesavetarget(const char* name, char* out, char* code6)
{
    if (name == nullptr) {
        set_code(code6, "UFANAM");
        return false;
    }
    std::string p = linux_path(name);
    bool linked = false;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0)
            break;  // a new file
        if (S_ISREG(st.st_mode))
            break;
        if (!S_ISLNK(st.st_mode)) {
            set_code(code6, irregular_code(st.st_mode));
            return false;
        }
        char link[4096];
        ssize_t n = hops < 40 ? ::readlink(p.c_str(), link, sizeof link - 1) : -1;
        if (n <= 0) {
            set_code(code6, "UFASYS");
            return false;
        }
        link[n] = '\0';
        if (link[0] == '/') {
            p = link;
        } else {
            size_t slash = p.rfind('/');
            p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
        }
        linked = true;
    }
    if (!linked) {
        copy_out(name, out);
        return true;
    }
    char back[io_path_max];
    if (p.size() >= static_cast<size_t>(io_path_max) ||
        codepage_from_utf8(p.c_str(), back, io_path_max) < 0) {
        set_code(code6, "UFANAM");
        return false;
    }
    copy_out(back, out);
    return true;
}

bool filesync(const char* name, char* code6)
{
    if (name == nullptr) {
        set_code(code6, "UFANAM");
        return false;
    }
    int fd = ::open(linux_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (!ok) {
        last_error = errno;
        syserrcode(errno, code6, name);
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// ---- File names ----

void strfilename1(const char* name, const char* default_ext, char* out)
{
    std::string s = trimmed(name);
    std::string ext = trimmed(default_ext);
    if (!ext.empty()) {
        size_t slash = s.find_last_of("/\\:");
        std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
        if (!last.empty() && last.find('.') == std::string::npos) {
            if (ext[0] != '.')
                s += ".";
            s += ext;
        }
    }
    copy_out(s, out);
}

void strfilename(const char* name, int /*flag*/, char* out)
{
    copy_out(trimmed(name), out);
}

void CheckDirMap(char* path)
{
    if (path == nullptr)
        return;
    std::string p = linux_path(path);
    copy_out(p, path);
}

void make19charfile(const char* name, char* out19, char* code6)
{
    std::string s = trimmed(name);
    size_t slash = s.find_last_of("/\\:");
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    if (s.size() > 19 || s.empty()) {
        set_code(code6, "UFANAM");
        std::memset(out19, ' ', 19);
        return;
    }
    std::memset(out19, ' ', 19);
    std::memcpy(out19, s.data(), s.size());
}

void conv19charfile(const char* name19, char* path)
{
    char n[20];
    std::memcpy(n, name19, 19);
    n[19] = '\0';
    std::string s = trimmed(n);
    if (usesearch(s.c_str()) && fileexistsinsearch(s.c_str(), -1, path))
        return;
    copy_out(s, path);
}

void setfilenamerr(const char* name)
{
    copy_out(trimmed(name), filename_err, sizeof filename_err);
}

void getfilenamerr(char* name)
{
    if (name != nullptr)
        copy_out(filename_err, name);
}

void purgefile(const char* name, char* code6)
{
    std::string p = linux_path(name);
    if (!is_file(p)) {
        set_code(code6, "UFANEX");
        setfilenamerr(name);
        return;
    }
    if (::unlink(p.c_str()) != 0) {
        last_error = errno;
        syserrcode(errno, code6, name);
    }
}

void renamefile(const char* old_name, const char* new_name, char* code6)
{
    std::string a = linux_path(old_name), b = linux_path(new_name);
    if (std::rename(a.c_str(), b.c_str()) != 0) {
        last_error = errno;
        syserrcode(errno, code6, old_name);
    }
}

bool IsProjectFolder(const char* path)
{
    if (path == nullptr)
        return false;
    std::string p = linux_path(path);
    struct stat st;
    std::string folder = p;
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        size_t slash = p.rfind('/');
        folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    }
    return is_file(map_utf8(folder + "/PROJECT.KVP"));
}

// ---- Process and environment ----

int pasgetcwd(char* buffer)
{
    if (buffer == nullptr)
        return -1;
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr || std::strlen(buf) >= io_path_max) {
        buffer[0] = '\0';
        return -1;
    }
    // The folder in the code page, as the design holds its texts; one with a
    // character the page lacks stays in UTF-8, which the file calls take too.
    char local[io_path_max];
    if (codepage_from_utf8(buf, local, io_path_max) >= 0 &&
        std::count(local, local + std::strlen(local), '?') == std::count(buf, buf + std::strlen(buf), '?'))
        copy_out(local, buffer);
    else
        copy_out(buf, buffer);
    return 0;
}

int paschdir(const char* path)
{
    if (path == nullptr)
        return -1;
    int r = ::chdir(linux_path(path).c_str());
    if (r != 0)
        last_error = errno;
    return r;
}

int pasgetpid()
{
    return static_cast<int>(::getpid());
}

const char* pasgetenv(const char* name)
{
    return name != nullptr ? std::getenv(name) : nullptr;
}

bool pasisatty_stdin()
{
    return ::isatty(STDIN_FILENO) != 0;
}

// ---- Text channels ----

struct iostat {
    int kind = 0;              // 0 unbound, 1 file, 2 console output, 3 console input, 4 functions
    std::string name;          // the name as bound, and its Linux path
    std::string path;
    std::string comment;
    FILE* fp = nullptr;
    bool own_fp = false;
    bool open = false;
    bool reading = false;
    bool writing = false;
    bool binary = false;
    iofnptrs fns{};
    std::string pending;       // bytes read ahead from caller functions
    size_t pending_at = 0;
    bool fn_end = false;
    bool fn_failed = false;    // the caller's read function reported an error
    int status = 0;
    char code[7] = "      ";
};

namespace {

void stream_fail(iostat* s, char* status6, const char* code)
{
    s->status = 1;
    std::memcpy(s->code, code, 6);
    set_code(status6, code);
}

// Next byte of a reading channel, or -1 at the end.
int stream_getc(iostat* s)
{
    if (s->kind == 4) {
        if (s->pending_at >= s->pending.size()) {
            if (s->fn_end || s->fns.read == nullptr)
                return -1;
            char buf[4096];
            int32_t n = s->fns.read(s->fns.user, buf, sizeof buf);
            if (n <= 0) {
                s->fn_end = true;
                s->fn_failed = n < 0;
                return -1;
            }
            s->pending.assign(buf, static_cast<size_t>(n));
            s->pending_at = 0;
        }
        return static_cast<unsigned char>(s->pending[s->pending_at++]);
    }
    if (s->fp == nullptr)
        return -1;
    // One channel, one thread: the stream lock is not needed per character.
    int c = getc_unlocked(s->fp);
    return c == EOF ? -1 : c;
}

// True when the last byte that could not be read failed rather than ended.
bool stream_failed(iostat* s)
{
    if (s->kind == 4)
        return s->fn_failed;
    return s->fp != nullptr && std::ferror(s->fp) != 0;
}

void stream_ungetc(iostat* s, int c)
{
    if (c < 0)
        return;
    if (s->kind == 4) {
        if (s->pending_at > 0)
            --s->pending_at;
        return;
    }
    if (s->fp != nullptr)
        std::ungetc(c, s->fp);
}

bool readable(iostat* s)
{
    return s != nullptr && s->open && s->reading;
}

bool writable(iostat* s)
{
    return s != nullptr && s->open && s->writing && s->fp != nullptr;
}

void bind_name(const char* name, iostat* stream, char* status6)
{
    if (stream == nullptr) {
        set_code(status6, "UFADEV");
        return;
    }
    if (stream->open)
        closeio(stream, nullptr);
    std::string n = trimmed(name);
    stream->name = n;
    stream->status = 0;
    std::memcpy(stream->code, "      ", 6);
    std::string up = upper(n);
    if (up == "CON" || up == "TT:" || up == "SYS$OUTPUT" || up == "CONOUT$") {
        stream->kind = 2;
        return;
    }
    if (up == "SYS$INPUT" || up == "CONIN$") {
        stream->kind = 3;
        return;
    }
    if (n.empty()) {
        stream->kind = 0;
        stream_fail(stream, status6, "UFANAM");
        return;
    }
    stream->kind = 1;
    stream->path = linux_path(n.c_str());
}

// The open flags of a text channel's fopen mode.
int open_flags(bool reading, bool writing, int append)
{
    if (!writing)
        return O_RDONLY;
    if (!reading)
        return O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
    return O_RDWR | (append ? O_CREAT | O_APPEND : 0);
}

void open_channel(int input, int output, int /*create*/, int append, iostat* s, char* status6)
{
    if (s == nullptr) {
        set_code(status6, "UFADEV");
        return;
    }
    if (s->open)
        closeio(s, nullptr);
    s->reading = input != 0;
    s->writing = output != 0;
    s->status = 0;
    switch (s->kind) {
    case 1: {
        const char* mode = "rb";
        if (s->reading && s->writing)
            mode = append ? "a+b" : "r+b";
        else if (s->writing)
            mode = append ? "ab" : "wb";
        // A bare name read is taken from the search directories when one
        // holds it, as block files are.
        if (s->reading && !s->writing && search_list != nullptr && usesearch(s->name.c_str())) {
            char found[io_path_max];
            if (fileexistsinsearch(s->name.c_str(), -1, found))
                s->path = linux_path(found);
        }
        FILE* f = nullptr;
        int fd = open_regular(s->path, open_flags(s->reading, s->writing, append), 0666);
        if (fd >= 0) {
            f = ::fdopen(fd, mode);
            if (f == nullptr)
                ::close(fd);
        }
        if (f == nullptr) {
            last_error = errno;
            char c[6];
            syserrcode(errno, c, s->name.c_str());
            stream_fail(s, status6, c);
            return;
        }
        s->fp = f;
        s->own_fp = true;
        break;
    }
    case 2:
        s->fp = stdout;
        s->own_fp = false;
        break;
    case 3:
        s->fp = stdin;
        s->own_fp = false;
        break;
    case 4:
        s->pending.clear();
        s->pending_at = 0;
        s->fn_end = false;
        s->fn_failed = false;
        break;
    default:
        stream_fail(s, status6, "UFADEV");
        return;
    }
    s->open = true;
}

void read_line(iostat* s, char* buf, int16_t* length, int cap)
{
    if (length != nullptr)
        *length = 0;
    if (cap > io_line_max)
        cap = io_line_max;  // lengths are 16-bit
    if (!readable(s)) {
        if (s != nullptr)
            stream_fail(s, nullptr, "UFROPN");
        return;
    }
    s->status = 0;
    int n = 0;
    int c = stream_getc(s);
    if (c < 0) {
        // A read that fails is told from the end of the input.
        stream_fail(s, nullptr, stream_failed(s) ? "UFAIOE" : "UIFEOF");
        return;
    }
    if (s->kind != 4 && buf != nullptr) {
        // A file channel: the characters come straight from the stream's
        // buffer (one channel, one thread, so no lock per character).
        FILE* fp = s->fp;
        while (c != EOF && c != '\n') {
            if (n >= cap) {
                stream_ungetc(s, c);
                s->status = 3;  // the line goes on in the next read
                break;
            }
            buf[n++] = static_cast<char>(c);
            c = getc_unlocked(fp);
        }
    } else {
        while (c >= 0 && c != '\n') {
            if (n >= cap) {
                stream_ungetc(s, c);
                s->status = 3;  // the line goes on in the next read
                break;
            }
            if (buf != nullptr)
                buf[n] = static_cast<char>(c);
            ++n;
            c = stream_getc(s);
        }
    }
    if (s->status != 3 && n > 0 && buf != nullptr && buf[n - 1] == '\r')
        --n;
    if (length != nullptr)
        *length = static_cast<int16_t>(n);
}

}  // namespace

void newiostat(iostat** handle)
{
    *handle = new iostat();
}

void deliostat(iostat** handle)
{
    if (handle == nullptr || *handle == nullptr)
        return;
    if ((*handle)->open)
        closeio(*handle, nullptr);
    delete *handle;
    *handle = nullptr;
}

void setiodevice(const char* name, int /*count*/, iostat* stream, char* status6)
{
    bind_name(name, stream, status6);
}

void setiodevicec(const char* name, int /*count*/, iostat* stream, char* status6)
{
    bind_name(name, stream, status6);
}

void setiofnptrs(iostat* stream, const iofnptrs* fns, int /*mode*/, char* status6)
{
    if (stream == nullptr || fns == nullptr || fns->read == nullptr) {
        set_code(status6, "UFADEV");
        return;
    }
    if (stream->open)
        closeio(stream, nullptr);
    stream->kind = 4;
    stream->fns = *fns;
    stream->name.clear();
    stream->path.clear();
}

void openio(int input, int output, int create, int append, iostat* stream, char* status6)
{
    open_channel(input, output, create, append, stream, status6);
}

void openioc(int input, int output, int create, int append, iostat* stream, char* status6)
{
    open_channel(input, output, create, append, stream, status6);
}

void setiobinary(iostat* stream)
{
    if (stream != nullptr)
        stream->binary = true;
}

void iosetcomment(iostat* stream, const char* comment)
{
    if (stream != nullptr)
        stream->comment = comment != nullptr ? comment : "";
}

void ioreadln(iostat* stream, char* buf, int16_t* length, int cap)
{
    read_line(stream, buf, length, cap);
}

void ioreadlnc(iostat* stream, char* buf, int16_t* length, int cap)
{
    read_line(stream, buf, length, cap);
}

int ioreadch(iostat* stream)
{
    if (!readable(stream))
        return -1;
    return stream_getc(stream);
}

int32_t ioreadbuf(iostat* stream, char* buf, int32_t n)
{
    if (!readable(stream) || buf == nullptr || n <= 0)
        return 0;
    if (stream->kind != 4 && stream->fp != nullptr)
        return static_cast<int32_t>(fread_unlocked(buf, 1, static_cast<size_t>(n), stream->fp));
    int32_t got = 0;
    while (got < n) {
        int c = stream_getc(stream);
        if (c < 0)
            break;
        buf[got++] = static_cast<char>(c);
    }
    return got;
}

bool ioeof(iostat* stream)
{
    if (!readable(stream))
        return true;
    int c = stream_getc(stream);
    if (c < 0)
        return true;
    stream_ungetc(stream, c);
    return false;
}

bool ioreadsfile(iostat* stream)
{
    return readable(stream) && stream->kind == 1 && stream->fp != nullptr;
}

namespace {

bool ident_from_stat(const struct stat& st, iofileident* out)
{
    if (!S_ISREG(st.st_mode))
        return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<int64_t>(st.st_size);
    out->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// An absolute path without "." or ".." steps, empty steps or a trailing
// "/": when it stats as it is, every step exists as named and the case-blind
// mapping of its steps gives it back unchanged.
bool plain_path(const std::string& p)
{
    if (p.empty() || p[0] != '/' || p.size() >= 4095 || p.back() == '/' || p.find('\\') != std::string::npos ||
        p.find("//") != std::string::npos)
        return false;
    for (size_t i = 1; i <= p.size();) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        if ((j - i == 1 && p[i] == '.') || (j - i == 2 && p[i] == '.' && p[i + 1] == '.'))
            return false;
        i = j + 1;
    }
    return true;
}

}  // namespace

bool iofileidentify(iostat* stream, iofileident* out)
{
    if (!ioreadsfile(stream) || out == nullptr)
        return false;
    struct stat st {};
    return fstat(fileno(stream->fp), &st) == 0 && ident_from_stat(st, out);
}

bool iofile_plain_path(const char* name, char* path, size_t cap)
{
    if (name == nullptr || path == nullptr || cap == 0)
        return false;
    std::string n = trimmed(name);
    // A name with a folder part is no logical name: it names itself.
    if (!has_dir_part(n))
        return false;
    std::string named = to_utf8(n);
    if (!plain_path(named) || named.size() >= cap)
        return false;
    std::memcpy(path, named.c_str(), named.size() + 1);
    return true;
}

bool iofilestat(const char* name, iofileident* out)
{
    if (name == nullptr || out == nullptr)
        return false;
    // Named as bind_name names it: device names are no files.
    std::string n = trimmed(name);
    std::string up = upper(n);
    if (n.empty() || up == "CON" || up == "TT:" || up == "SYS$OUTPUT" || up == "CONOUT$" || up == "SYS$INPUT" ||
        up == "CONIN$")
        return false;
    struct stat st {};
    std::string named = to_utf8(resolve_logical(n));
    if (plain_path(named) && ::stat(named.c_str(), &st) == 0)
        return ident_from_stat(st, out);
    return ::stat(map_utf8(named).c_str(), &st) == 0 && ident_from_stat(st, out);
}

bool ioeofc(iostat* stream)
{
    return ioeof(stream);
}

int iostatus_(iostat* stream)
{
    return stream != nullptr ? stream->status : 1;
}

const char* iostatcode(iostat* stream)
{
    return stream != nullptr ? stream->code : "UFADEV";
}

int64_t iotell(iostat* stream)
{
    if (stream == nullptr || !stream->open)
        return -1;
    if (stream->kind == 4) {
        if (stream->fns.tell == nullptr)
            return -1;
        return stream->fns.tell(stream->fns.user) -
               static_cast<int64_t>(stream->pending.size() - stream->pending_at);
    }
    if (stream->fp == nullptr)
        return -1;
    return std::ftell(stream->fp);
}

void ioseek(iostat* stream, int64_t pos)
{
    if (stream == nullptr || !stream->open || pos < 0)
        return;
    if (stream->kind == 4) {
        if (stream->fns.seek != nullptr && stream->fns.seek(stream->fns.user, pos) == 0) {
            stream->pending.clear();
            stream->pending_at = 0;
            stream->fn_end = false;
            stream->fn_failed = false;
        }
        return;
    }
    if (stream->fp != nullptr)
        std::fseek(stream->fp, static_cast<long>(pos), SEEK_SET);
}

void ioresettext(iostat* stream)
{
    ioseek(stream, 0);
}

void iowritebuf(iostat* stream, const char* buf, int32_t n)
{
    if (!writable(stream)) {
        if (stream != nullptr)
            stream_fail(stream, nullptr, "UFWOPN");
        return;
    }
    if (buf == nullptr || n <= 0)
        return;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), stream->fp) != static_cast<size_t>(n)) {
        char c[6];
        syserrcode(errno, c, stream->name.c_str());
        stream_fail(stream, nullptr, c);
    }
}

void iowriteln(iostat* stream, const char* text, int length)
{
    if (text != nullptr && length > 0)
        iowritebuf(stream, text, length);
    iowriteeol(stream);
}

void iowritelnc(iostat* stream, const char* text)
{
    iowriteln(stream, text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

void iowritech(iostat* stream, int ch)
{
    char c = static_cast<char>(ch);
    iowritebuf(stream, &c, 1);
}

void iowritechp(iostat* stream, const char* text)
{
    if (text != nullptr)
        iowritebuf(stream, text, static_cast<int32_t>(std::strlen(text)));
}

void iowriteeol(iostat* stream)
{
    iowritech(stream, '\n');
    if (writable(stream) && !stream->own_fp)
        std::fflush(stream->fp);
}

void closeio(iostat* stream, char* status6)
{
    if (stream == nullptr)
        return;
    if (stream->open && stream->fp != nullptr) {
        if (stream->own_fp) {
            if (std::fclose(stream->fp) != 0) {
                char c[6];
                syserrcode(errno, c, stream->name.c_str());
                stream_fail(stream, status6, c);
            }
        } else {
            std::fflush(stream->fp);
        }
    }
    stream->fp = nullptr;
    stream->own_fp = false;
    stream->open = false;
    stream->reading = false;
    stream->writing = false;
}

bool ioisopen(const iostat* stream)
{
    return stream != nullptr && stream->open;
}

// The kernel's console writes a line to standard output itself for the
// console device (2) and through iowritech / iowriteeol for everything else (3).
int iodevicekind(const iostat* stream)
{
    if (stream == nullptr || !stream->open)
        return 0;
    return stream->kind == 2 ? 2 : 3;
}
