// File-kind detection of a file by name: its first block read and given to
// the signature tests of file_kind.h.

#pragma once

#include "kernel/files/file_kind.h"

struct searchlistnode;

// The zwsfileformat of the named file; 0 when it cannot be opened or read.
// With a search list the name is looked for in its directories first (the
// I/O library's own list is not touched); without one it is opened as given.
int file_detect_type(const searchlistnode* dirs, const char* path);
