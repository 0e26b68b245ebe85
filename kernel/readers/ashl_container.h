// ASHL file container: opening a drawing, its 64-byte header, the class and
// long-length tables, the framing of tagged records and the library's error
// exit. A failure sets the status of the open-file context; every reader
// returns as soon as it is set, and the document reader then closes the file
// and frees everything read so far.
#pragma once

#include <cstdint>
#include <cstdio>

struct vtlDoc;
struct vtlObject;

struct vtlClassEntry {
    int32_t typeId;     // registered type of the class name, 0 when unknown
    uint16_t version;   // class version, 0 in format version 0
    char name[28];      // class name cut to 27 characters
};

// Status codes of a read.
constexpr int VTL_NO_NAME = -100;
constexpr int VTL_CANNOT_OPEN = -101;
constexpr int VTL_SHORT_HEADER = -102;
constexpr int VTL_BAD_MAGIC = -103;
constexpr int VTL_BAD_VERSION = -104;
constexpr int VTL_TRUNCATED = -105;
constexpr int VTL_BAD_DATA = -108;
constexpr int VTL_READ_ERROR = -1;

constexpr uint32_t VTL_MAX_CLASSES = 2048;
constexpr int32_t VTL_LONG_LENGTH_BIT = 0x100000;
// Groups, hatches, texts and companion splines nest at most this deep.
constexpr int VTL_MAX_DEPTH = 64;

// The open-file context of one read.
struct io_buf {
    char mode;                 // 'r' once the header has passed
    char* path;                // owned copy of the file name
    uint16_t formatVersion;
    FILE* file;
    uint32_t classCapacity, classCount;
    vtlClassEntry* classes;
    uint32_t longCount, longCapacity;
    int32_t* longLengths;
    int32_t status;            // 0, or the status of the first failure
    int32_t openFlags;         // 1 = read
    vtlObject** refs;          // shared references, numbered from 1
    uint32_t refCapacity, refCount;
    int32_t refDepth;
    uint8_t flavour;
    vtlDoc* doc;
    int64_t pos;               // file position, kept as bytes are read
    int64_t size;              // file size
    int32_t depth;             // nesting of records read inside records
    bool ownsFile;             // false for a stream the caller opened
};

// Opens `path` (UTF-8) for reading, checks the header, fills the document's
// creation time, format version and metric flag, reads the side sections and
// leaves the file at the data segment. Returns 0 with the context in *out;
// -100 (and null) without a name; any other failure returns its status with
// the context in *out still to be released by vtlReleaseContext.
int ioOpen(io_buf** out, const char* path, int pathLength, int flags, vtlDoc* doc);
// The same over a stream the caller opened and keeps (binary, seekable).
int ioOpenStream(io_buf** out, FILE* file, const char* name, vtlDoc* doc);
// A bare context over a stream positioned anywhere, without a header: for
// reading single fields (the codec's tests use it).
io_buf* vtlStreamContext(FILE* file, vtlDoc* doc);
// Releases the sections' tables, closes the file (when the context opened
// it) and frees the context. Returns 0, or -1 when the stream's error
// indicator was set.
int vtlCloseFile(io_buf* f);
// Closes and frees without reporting; safe on null.
void vtlReleaseContext(io_buf* f);
// Records a failure: shows `message` through vtlAlert when it is not null and
// sets the context's status unless a failure was already recorded.
void vtlFail(io_buf* f, int status, const char* message, const char* arg);
// Shows a library message; its first letter is the severity (I, W, T, F, S).
void vtlAlert(const char* message, const char* arg);
// The warnings "Error reading object of type" shown in this run; the first
// ten are shown, later ones counted only.
int vtlObjectWarningCount();
void vtlObjectWarningReset();

// A record length as stored, or the long-length entry it names. A length
// that names an entry outside the table, is negative, or runs past the end
// of the file fails the read (-108, "Bad data in file") and yields 0.
int vtlResolveLength(io_buf* f, int length);
// Bytes from the current position to the end of the file.
int64_t vtlBytesLeft(const io_buf* f);
// True when n items of at least one byte each can still be in the file;
// otherwise fails the read (-108) and returns false.
bool vtlCountFits(io_buf* f, int64_t n);
// Moves to an absolute position; false when the seek fails.
bool vtlSeek(io_buf* f, int64_t position);
// Reads one object record; null for an unknown class, a dropped object or
// the end of the data (then *endOfData = -1).
vtlObject* vtlReadObject(io_buf* f, int* endOfData);
// The version of the class of a type in this file (0 when not listed).
unsigned vtlClassVersion(io_buf* f, int typeId);
// Skips tag-0 records up to and including the one named "$END".
void vtlSkipToEnd(io_buf* f);
