// Stand-in for the I/O library TessoranIOShared: text channels bound to files,
// logical names or caller-given reading functions; binary block files;
// search-directory lists; file-name services; and environment wrappers.
// Names may use "/" or "\\", match the disk without regard to case, and
// logical names ("ERRORFILE" and the others) resolve through environment
// variables with defaults under the data folder. Failures are reported as
// six-character message codes written into the status the caller passes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int io_path_max = 260;    // path buffers of the callers
constexpr int io_line_max = 4096;   // longest line a text channel hands out at once

// ---- Binary files (block files) ----

// Open flags, with the values the callers pass (770 = read/write, create, truncate).
constexpr int pas_o_rdonly = 0x0000;
constexpr int pas_o_wronly = 0x0001;
constexpr int pas_o_rdwr = 0x0002;
constexpr int pas_o_append = 0x0008;
constexpr int pas_o_creat = 0x0100;
constexpr int pas_o_trunc = 0x0200;
constexpr int pas_o_excl = 0x0400;
constexpr int pas_o_binary = 0x8000;

// A handle above 0, or 0 / negative on failure (the system error is kept for syserrcode).
int64_t pasopen(const char* path, int flags, int permission);
// Bytes moved, or -1.
int32_t pasread(int64_t handle, void* buffer, int32_t count);
int32_t paswrite(int64_t handle, const void* buffer, int32_t count);
// Seek (whence 0 absolute, 1 relative, 2 from the end); the new offset or -1.
int64_t paslseek(int64_t handle, int64_t offset, int whence);
int pasclose(int64_t handle);
// Removes a file; 0 on success.
int pasunlink(const char* path);

// URLs are recognised but never fetched: urlopen fails and leaves the code "UFAURL".
bool IsURL(const char* path);
int64_t urlopen(const char* path, int read_only);
int32_t urlread(int64_t handle, void* buffer, int32_t count);
int64_t urllseek(int64_t handle, int64_t offset, int whence);
int urlclose(int64_t handle);

// The system error `number` (0: the last error of this library) as a
// six-character message code; the name becomes the file named by file messages.
void syserrcode(int number, char* code6, const char* name);
// The last system error number recorded by this library (0 when none).
int paslasterror();

// ---- Search directories ----

// Kinds of search-list nodes.
constexpr int32_t search_text = 0;      // "T" text sources
constexpr int32_t search_icode = 1;     // "I" compiled files
constexpr int32_t search_work = 2;      // "W" workspaces and templates
constexpr int32_t search_library = 3;   // "L" libraries

struct searchlistnode {
    char dir[io_path_max];     // directory path, zero-terminated
    char name[io_path_max];    // name text, zero-terminated
    int32_t kind;
    int32_t filecode;          // for a library, the open file code of the library file
    searchlistnode* next;
};

void newsearchlistnode(searchlistnode** out);
void freesearchlistnode(searchlistnode** node);
// The current list (owned by the library), null when searching is off.
searchlistnode* getsearchdirs();
// Replaces the current list; null switches searching off. Frees nothing: the
// nodes stay with the caller that made them, so a list may be saved, replaced
// for a lookup and put back, and the caller frees its nodes with
// freesearchlistnode once they are no longer in use.
void setsearchdirs(searchlistnode* list);
// True when the name is looked up through the search directories (no directory part).
bool usesearch(const char* name);
// The path of a name in a directory (buffer of io_path_max).
void catdirfile(const searchlistnode* dir, const char* name, char* path);
bool fileexists(const char* name);
bool fileexistsconst(const char* path);
// Found in the search directories of that kind (any kind when kind < 0): the path out.
bool fileexistsinsearch(const char* name, int32_t kind, char* path);
bool writeable(const char* name);
// True when the name is a regular file; otherwise false with code6 set:
// "UFANEX" missing, "UFADIR" a folder, "UFANOR" a device, pipe or socket.
bool fileregular(const char* name, char* code6);
// The file a save to the name replaces (buffer of io_path_max): symbolic
// links are followed to the file they name, which need not exist yet; any
// other name comes back as given. False with code6 set when that file is a
// folder ("UFADIR"), a device, pipe or socket ("UFANOR"), or the links loop.
bool filesavetarget(const char* name, char* out, char* code6);
// Writes what the system holds of the file, or of the folder's entries, to
// the disk; false with code6 set when it cannot.
bool filesync(const char* name, char* code6);

// ---- File names ----

// The name normalised (trimmed, "\\" as "/", logical name resolved) with the
// default extension added when it has none (buffers of io_path_max).
void strfilename1(const char* name, const char* default_ext, char* out);
// The name in file-name form (trailing blanks cut, resolved); flag unused (0).
void strfilename(const char* name, int flag, char* out);
// Maps a path in place (buffer of io_path_max) to the path under which the file is opened.
void CheckDirMap(char* path);
// The 19-character blank-padded form of a file name; "UFANAM" when it does not fit.
void make19charfile(const char* name, char* out19, char* code6);
// The full path back from a 19-character name (buffer of io_path_max).
void conv19charfile(const char* name19, char* path);
// The file name that the next file message names.
void setfilenamerr(const char* name);
void getfilenamerr(char* name);
// Removes an existing file; renames; a code on failure.
void purgefile(const char* name, char* code6);
void renamefile(const char* old_name, const char* new_name, char* code6);
// True for a folder that holds a project marker file "PROJECT.KVP".
bool IsProjectFolder(const char* path);

// ---- Process and environment ----

int pasgetcwd(char* buffer);          // buffer of io_path_max; 0 on success
int paschdir(const char* path);       // 0 on success
int pasgetpid();
const char* pasgetenv(const char* name);
// True when standard input is an interactive terminal (a prompt may wait on it).
bool pasisatty_stdin();

// ---- Text channels ----

struct iostat;  // a channel record (opaque)

// Caller-given reading functions a channel can be bound to instead of a file.
struct iofnptrs {
    void* user;
    // Reads up to cap bytes into buf; the number read, 0 at the end, negative on error.
    int32_t (*read)(void* user, char* buf, int32_t cap);
    // Optional: absolute seek (0 on success) and position.
    int32_t (*seek)(void* user, int64_t pos);
    int64_t (*tell)(void* user);
};

void newiostat(iostat** handle);
// Frees the channel record (closing it when open) and clears the handle.
void deliostat(iostat** handle);
// Binds a channel to a file, logical name or device ("CON" the console);
// blank-padded names are trimmed. `count` is the number of names (1).
void setiodevice(const char* name, int count, iostat* stream, char* status6);
void setiodevicec(const char* name, int count, iostat* stream, char* status6);
void setiofnptrs(iostat* stream, const iofnptrs* fns, int mode, char* status6);
// Opens a bound channel: (1,0,0,0) for reading, (0,1,create,append) for writing.
void openio(int input, int output, int create, int append, iostat* stream, char* status6);
void openioc(int input, int output, int create, int append, iostat* stream, char* status6);
void setiobinary(iostat* stream);
void iosetcomment(iostat* stream, const char* comment);
// Reads one line without its end of line into buf (room for cap bytes). A
// longer line gives its first cap bytes and status 3; the rest follows on the next read.
void ioreadln(iostat* stream, char* buf, int16_t* length, int cap = io_line_max);
void ioreadlnc(iostat* stream, char* buf, int16_t* length, int cap = io_line_max);
// One byte (0..255), or -1 at the end.
int ioreadch(iostat* stream);
// Up to n bytes; the number read.
int32_t ioreadbuf(iostat* stream, char* buf, int32_t n);
// True when no more input is left.
bool ioeof(iostat* stream);
// True for an open channel that reads a file on disk (not the console nor
// caller-given functions): its whole text can be read at once.
bool ioreadsfile(iostat* stream);
// What tells the file a reading channel has open from its later or other
// versions, from one stat of the open file: device, inode, size, and the
// modification and change times in nanoseconds. False for a channel that
// reads no file on disk.
struct iofileident {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
};
bool iofileidentify(iostat* stream, iofileident* out);
// The same for the regular file a channel bound to name would open, from one
// stat of its path; false for a device name, a missing or irregular file.
bool iofilestat(const char* name, iofileident* out);
bool ioeofc(iostat* stream);
// 0, 3 for a line that goes on, or another status whose code iostatcode gives.
int iostatus_(iostat* stream);
const char* iostatcode(iostat* stream);
int64_t iotell(iostat* stream);
void ioseek(iostat* stream, int64_t pos);
// Puts a reading channel back to its start.
void ioresettext(iostat* stream);
void iowriteln(iostat* stream, const char* text, int length);
void iowritelnc(iostat* stream, const char* text);
void iowritebuf(iostat* stream, const char* buf, int32_t n);
void iowritech(iostat* stream, int ch);
void iowritechp(iostat* stream, const char* text);   // text without an end of line
void iowriteeol(iostat* stream);
void closeio(iostat* stream, char* status6);
// True when the channel is open.
bool ioisopen(const iostat* stream);
// Device kind of an open channel, read by the kernel's console: 0 not open,
// 2 the console device ("CON", written to standard output by the kernel),
// 3 a file or other device that takes iowritech / iowriteeol.
int iodevicekind(const iostat* stream);

// The data folder of the runtime files: KVD_DATA; else the data folder
// beside this library (share/KVDLib/data next to its lib folder, installed or
// in the build tree), whether or not it exists.
const char* io_data_dir();
// A path written without "." and ".." steps or repeated slashes, lexically
// (no link is followed), in the normal form of the C++ file-system library:
// "a/b/../c" is "a/c", "/.." is "/", "a/." is "a/", "a/.." is ".".
// out receives at most cap - 1 characters and a '\0'; returns the length of
// the normal form.
size_t io_path_normal(const char* path, char* out, size_t cap);
