// Change watches on kept files through one inotify descriptor shared by all
// watches. A watch holds a watch on the file itself, on its folder (for
// entries of its name coming, going or being renamed over) and on each
// folder above (renamed or removed). The process-wide table is small: the
// callers keep a handful of files.
//
// A look at a quiet descriptor costs no system call where signals can say
// that events came: the descriptor raises SIGIO at the thread that looks
// (F_SETOWN_EX, F_SETSIG), and the handler notes it in a flag and stops the
// signals until the next read (O_ASYNC off). The event is queued, and the
// signal sent to the looking thread, inside the system call that makes the
// change, so it is delivered before that call (or, for another process's
// change, any later system call of this thread) returns: a change made
// before a look is always seen. The descriptor is read while the flag is
// up, and now and then anyway, to find a handler or a signal mask that
// someone else has changed since.

#include "platform/tessoranio/file_watch.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr uint32_t FILE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t ENTRY_EVENTS = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr uint32_t SELF_EVENTS = IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t GONE_EVENTS = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;

// File systems whose changes all pass through this machine's kernel, so
// that every change raises its event (a network file system changed by
// another machine raises none).
constexpr std::array<unsigned long, 6> LOCAL_FILE_SYSTEMS = {
    0xEF53,       // ext2, ext3, ext4
    0x58465342,   // xfs
    0x9123683E,   // btrfs
    0x01021994,   // tmpfs
    0xF2F52010,   // f2fs
    0x858458F6,   // ramfs
};

struct zfilewatch {
    bool used = false;
    bool changed = false;
    int file_wd = -1;
    int folder_wd = -1;
    std::string leaf;              // the file's name in its folder
    std::vector<int> above;        // the folders above its folder
};

struct zwatchuse {
    int wd;
    int uses;
};

// Quiet looks between two reads that the signals would have made needless;
// the read among them checks that the signals still arrive.
constexpr unsigned QUIET_LOOKS_MAX = 64;

int notify_fd = -1;
bool notify_failed = false;
bool forked = false;
bool atfork_set = false;
std::vector<zfilewatch>* watches = new std::vector<zfilewatch>();   // number n at n - 1
std::vector<zwatchuse>* wd_uses = new std::vector<zwatchuse>();

// The signal side. signal_fd is the descriptor the handler may switch off
// (-1 while there is none); events_may_wait is up from the first signal
// after a read until the next read, and while the signals are not armed.
std::atomic<int> signal_fd{-1};
std::atomic<bool> events_may_wait{true};
bool signals_usable = false;       // the handler is in place and the descriptor signals
unsigned long owner_generation = 1;
thread_local unsigned long owner_seen = 0;   // owner_generation when this thread took the signals
unsigned quiet_looks = 0;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler touches only lock-free atomics");

void on_sigio(int, siginfo_t* info, void*)
{
    events_may_wait.store(true, std::memory_order_relaxed);
    const int fd = signal_fd.load(std::memory_order_relaxed);
    if (info != nullptr && fd >= 0 && info->si_fd == fd) {
        // One signal is enough until the next read arms them again.
        const int saved = errno;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        errno = saved;
    }
}

bool handler_is_ours(const struct sigaction& sa)
{
    return (sa.sa_flags & SA_SIGINFO) != 0 && sa.sa_sigaction == on_sigio;
}

// Puts the handler in place, unless SIGIO already has one of someone
// else's (or is ignored): then every look reads.
bool handler_install()
{
    struct sigaction old {};
    if (::sigaction(SIGIO, nullptr, &old) != 0)
        return false;
    if (handler_is_ours(old))
        return true;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
        return false;
    struct sigaction sa {};
    sa.sa_sigaction = on_sigio;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return ::sigaction(SIGIO, &sa, nullptr) == 0;
}

bool sigio_blocked_here()
{
    sigset_t mask;
    sigemptyset(&mask);
    return pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, SIGIO) == 1;
}

// The signals go to this thread from now on, when it lets SIGIO through.
bool signals_take()
{
    if (sigio_blocked_here())
        return false;
    f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::gettid())};
    if (::fcntl(notify_fd, F_SETOWN_EX, &owner) != 0)
        return false;
    owner_seen = ++owner_generation;
    events_may_wait.store(true, std::memory_order_relaxed);
    return true;
}

void signals_stop()
{
    signals_usable = false;
    ++owner_generation;
    if (notify_fd >= 0)
        ::fcntl(notify_fd, F_SETFL, O_NONBLOCK);
}

// True when a look by this thread may trust the flag.
bool signals_here()
{
    return signals_usable && owner_seen == owner_generation;
}

// Before a read: the signals armed for this thread, so that every event
// queued after the read begins raises the flag.
void signals_arm()
{
    if (!signals_usable)
        return;
    if (owner_seen != owner_generation && !signals_take())
        return;
    if (!events_may_wait.load(std::memory_order_relaxed))
        return;
    events_may_wait.store(false, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (::fcntl(notify_fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        signals_stop();
        events_may_wait.store(true, std::memory_order_relaxed);
    }
}

// Events were read although no signal had come: either one is still on its
// way from another processor, or the handler, the mask or the descriptor's
// mode was changed behind our back. In the second case every look reads.
void signals_verify()
{
    struct sigaction sa {};
    const int flags = ::fcntl(notify_fd, F_GETFL);
    if (::sigaction(SIGIO, nullptr, &sa) != 0 || !handler_is_ours(sa) || sigio_blocked_here() || flags < 0 ||
        ((flags & O_ASYNC) == 0 && !events_may_wait.load(std::memory_order_relaxed)))
        signals_stop();
}

// A child made by fork shares the descriptor with its parent: events one
// reads, the other would never see. The child starts afresh.
void after_fork_in_child()
{
    forked = true;
}

void all_changed()
{
    for (zfilewatch& w : *watches)
        if (w.used)
            w.changed = true;
}

void fork_check()
{
    if (!forked)
        return;
    forked = false;
    if (notify_fd >= 0)
        ::close(notify_fd);
    signal_fd.store(-1, std::memory_order_relaxed);
    notify_fd = -1;
    signals_usable = false;
    ++owner_generation;
    events_may_wait.store(true, std::memory_order_relaxed);
    wd_uses->clear();
    for (zfilewatch& w : *watches) {
        if (w.used)
            w.changed = true;
        w.file_wd = w.folder_wd = -1;
        w.above.clear();
    }
}

bool notify_open()
{
    fork_check();
    if (notify_fd >= 0)
        return true;
    if (notify_failed)
        return false;
    if (!atfork_set) {
        atfork_set = pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
        if (!atfork_set) {
            notify_failed = true;
            return false;
        }
    }
    notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_fd < 0) {
        notify_failed = true;
        return false;
    }
    // Without the signals every look reads the descriptor.
    events_may_wait.store(true, std::memory_order_relaxed);
    signals_usable = handler_install() && ::fcntl(notify_fd, F_SETSIG, SIGIO) == 0;
    signal_fd.store(notify_fd, std::memory_order_relaxed);
    return true;
}

void wd_use(int wd)
{
    for (zwatchuse& u : *wd_uses)
        if (u.wd == wd) {
            ++u.uses;
            return;
        }
    wd_uses->push_back(zwatchuse{wd, 1});
}

void wd_unuse(int wd)
{
    if (wd < 0)
        return;
    for (size_t i = 0; i < wd_uses->size(); ++i) {
        zwatchuse& u = (*wd_uses)[i];
        if (u.wd != wd)
            continue;
        if (--u.uses == 0) {
            if (notify_fd >= 0)
                inotify_rm_watch(notify_fd, wd);
            wd_uses->erase(wd_uses->begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// A watch on path with the events of mask added to those it has (the same
// folder serves several files); -1 when it cannot be set.
int watch_path(const std::string& path, uint32_t mask)
{
    int wd = inotify_add_watch(notify_fd, path.c_str(), mask | IN_MASK_ADD | IN_DONT_FOLLOW);
    if (wd >= 0)
        wd_use(wd);
    return wd;
}

void watch_drop(zfilewatch& w)
{
    wd_unuse(w.file_wd);
    wd_unuse(w.folder_wd);
    for (int wd : w.above)
        wd_unuse(wd);
    w = zfilewatch{};
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_ident(const struct stat& st, const iofileident& id)
{
    return static_cast<uint64_t>(st.st_dev) == id.device && static_cast<uint64_t>(st.st_ino) == id.inode &&
           static_cast<int64_t>(st.st_size) == id.size &&
           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == id.mtime_ns &&
           static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec == id.ctime_ns;
}

bool local_file_system(const std::string& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    for (unsigned long t : LOCAL_FILE_SYSTEMS)
        if (static_cast<unsigned long>(fs.f_type) == t)
            return true;
    return false;
}

// The kernel has ended a watch (its file or folder is gone, or its file
// system unmounted): the watches that used it are changed, and no longer
// hold its number, which a later watch may get again.
void wd_ended(int wd)
{
    for (size_t i = 0; i < wd_uses->size(); ++i)
        if ((*wd_uses)[i].wd == wd) {
            wd_uses->erase(wd_uses->begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    for (zfilewatch& w : *watches) {
        if (!w.used)
            continue;
        if (w.file_wd == wd || w.folder_wd == wd) {
            w.changed = true;
            if (w.file_wd == wd)
                w.file_wd = -1;
            if (w.folder_wd == wd)
                w.folder_wd = -1;
        }
        for (int& a : w.above)
            if (a == wd) {
                w.changed = true;
                a = -1;
            }
    }
}

void event_note(const inotify_event& e)
{
    if ((e.mask & IN_Q_OVERFLOW) != 0) {
        all_changed();
        return;
    }
    if ((e.mask & IN_IGNORED) != 0) {
        wd_ended(e.wd);
        return;
    }
    for (zfilewatch& w : *watches) {
        if (!w.used || w.changed)
            continue;
        if (e.wd == w.file_wd) {
            w.changed = true;
        } else if (e.wd == w.folder_wd) {
            if ((e.mask & GONE_EVENTS) != 0 || (e.len > 0 && w.leaf == e.name))
                w.changed = true;
        } else if ((e.mask & GONE_EVENTS) != 0) {
            for (int wd : w.above)
                if (wd == e.wd)
                    w.changed = true;
        }
    }
}

}  // namespace

int iofilewatch_add(const char* name, const iofileident& expected)
{
    char plain[PATH_MAX];
    if (!iofile_plain_path(name, plain, sizeof plain) || !notify_open())
        return 0;
    const std::string path = plain;
    // Events queued before these watches go to the watches they were
    // queued for; later ones may touch this one too.
    iofilewatch_poll();
    const size_t slash = path.rfind('/');
    zfilewatch w;
    w.used = true;
    w.leaf = path.substr(slash + 1);
    bool ok = !w.leaf.empty();
    // Folders from the top down, then the file: a change made after a
    // watch is set raises an event, and the looks below come after all of
    // them. Each step must be a folder of its own, no symbolic link.
    for (size_t at = path.find('/', 1); ok && at != std::string::npos && at <= slash; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        const bool last = at == slash;
        int wd = watch_path(folder, last ? SELF_EVENTS | ENTRY_EVENTS | IN_ONLYDIR : SELF_EVENTS | IN_ONLYDIR);
        if (wd < 0) {
            ok = false;
            break;
        }
        if (last)
            w.folder_wd = wd;
        else
            w.above.push_back(wd);
        ok = is_folder(folder);
    }
    if (ok && slash == 0) {
        // A file in the root folder: the root's entries are watched.
        w.folder_wd = watch_path("/", ENTRY_EVENTS | IN_ONLYDIR);
        ok = w.folder_wd >= 0;
    }
    if (ok) {
        w.file_wd = watch_path(path, FILE_EVENTS);
        struct stat st {};
        ok = w.file_wd >= 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && same_ident(st, expected) &&
             local_file_system(path);
    }
    if (!ok) {
        watch_drop(w);
        return 0;
    }
    for (size_t i = 0; i < watches->size(); ++i)
        if (!(*watches)[i].used) {
            (*watches)[i] = w;
            return static_cast<int>(i) + 1;
        }
    watches->push_back(w);
    return static_cast<int>(watches->size());
}

void iofilewatch_poll()
{
    fork_check();
    if (notify_fd < 0)
        return;
    bool trusted = false;
    if (signals_here() && !events_may_wait.load(std::memory_order_relaxed)) {
        if (++quiet_looks < QUIET_LOOKS_MAX)
            return;
        trusted = true;   // a check: the read should find nothing
    }
    quiet_looks = 0;
    signals_arm();
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t got = ::read(notify_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                all_changed();   // the events cannot be read: nothing can be trusted
            return;
        }
        if (trusted && !events_may_wait.load(std::memory_order_relaxed))
            signals_verify();
        trusted = false;
        // Each event is followed by its NUL-padded name; the kernel keeps
        // them aligned in the buffer.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            event_note(*e);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

bool iofilewatch_unchanged(int watch)
{
    if (forked || watch <= 0 || static_cast<size_t>(watch) > watches->size())
        return false;
    const zfilewatch& w = (*watches)[static_cast<size_t>(watch - 1)];
    return w.used && !w.changed;
}

void iofilewatch_release(int watch)
{
    if (watch <= 0 || static_cast<size_t>(watch) > watches->size())
        return;
    fork_check();
    zfilewatch& w = (*watches)[static_cast<size_t>(watch - 1)];
    if (w.used)
        watch_drop(w);
}

int iofilewatch_count()
{
    int n = 0;
    for (const zfilewatch& w : *watches)
        n += w.used ? 1 : 0;
    return n;
}
