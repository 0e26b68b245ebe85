// Change watches on files whose contents a caller keeps in memory. Once a
// file is watched, whether it may have changed since is known from the
// non-blocking notification descriptor of all watches together (read only
// when its signal says events came), where a stat of each path would cost a
// path walk per file. Events are queued by
// the system call that makes the change, so a look after that call always
// sees it. Only plain absolute paths without symbolic links on local file
// systems are watched; for anything else iofilewatch_add answers 0 and the
// caller stats the file as before.

#pragma once

#include <cstddef>
#include <cstdint>

struct iofileident;

// The Linux path that a channel bound to name opens without a case-blind
// mapping or a logical-name look-up: the name in UTF-8 when it is absolute,
// without "." or ".." steps, empty steps or a trailing "/". False otherwise,
// or when it needs cap bytes or more. Makes no system call.
bool iofile_plain_path(const char* name, char* path, size_t cap);

// Starts watching the regular file that a channel bound to name would open
// (the name as iofilestat takes it), its entry in its folder and the folders
// on its path. The answer is a watch number above 0 when the watches are in
// place and the file, looked at after that, still has the identity expected;
// 0 when the file cannot be watched so (no notification support, no plain
// absolute path, a symbolic link on the way, a remote file system, another
// identity). Costs a few system calls, once.
int iofilewatch_add(const char* name, const iofileident& expected);
// Reads the events queued since the last look and marks the watches they
// touch as changed. While SIGIO has told of no event since the last read,
// the look makes no system call (but for one look in 64); without the
// signal (another handler of SIGIO, the signal blocked in the looking
// thread) every look reads. Installs a handler for SIGIO on the first
// watch when SIGIO has none.
void iofilewatch_poll();
// True while nothing has been noted for the watch since iofilewatch_add:
// no write, truncation, change of times or mode, rename, removal or
// replacement of the file, and no rename or removal of a folder on its
// path. Only what iofilewatch_poll read counts. False for an unknown number.
bool iofilewatch_unchanged(int watch);
// Ends the watch; 0 and unknown numbers are ignored.
void iofilewatch_release(int watch);
// Watches in use (tests).
int iofilewatch_count();
