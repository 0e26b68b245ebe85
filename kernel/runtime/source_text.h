// A command file held in memory: the whole text of a file opened for reading
// as a text source, read once when its file code is opened, with the starts of
// its lines, so that reading a statement, GOTo and the labels move an offset in
// memory instead of the file. A file changed on disk meanwhile is not read
// again. The open-file slot owns the record and frees it when it closes.
//
// A closed text is kept for a later open of the same file: a few of the most
// recently closed texts stay, with their kept statements and remembered
// reads, and an open takes one back only when one stat of the open file shows
// it unchanged (device, inode, size, modification and change times to the
// nanosecond, read in the same code page). A text taken back so is watched
// from then on where the platform can (platform/tessoranio/file_watch.h):
// while no event has been noted for its file, the next open by the same name
// takes it back without the stat. A file written less than
// SOURCE_TEXT_RACY_NS before its text was read is not kept, since a rewrite
// within the file system's clock tick could leave its times as they were.
// The kept texts are bounded in number and bytes, and released at start-up
// and at the interpreter's reset.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tessoranio/tessoranio.h"

struct iostat;
struct zstmtcache;
struct zreadmemo;

struct zsourcetext {
    std::vector<char> bytes;            // the file as read at the open
    std::vector<int32_t> line_starts;   // offset of the first byte of each line
    bool long_lines = false;            // a line is longer than one read delivers
    size_t pos = 0;                     // offset of the next byte to read
    zstmtcache* compiled = nullptr;     // statements compiled once, by position
    std::vector<uint8_t> compiled_lines;  // 1 for a line a statement was compiled from
    zreadmemo* reads = nullptr;         // statements read once, by place
    std::vector<uint8_t> read_lines;    // 1 for a line a statement was read after
    bool keepable = false;              // the file's identity below may serve a later open
    iofileident ident;
    unsigned codepage = 0;              // the code page the text was read in
    int watch = 0;                      // change watch on the file, 0 when none
    std::string watch_name;             // the name the watched file was opened by
};

// The most a held text may be; a larger file is read from its channel.
constexpr size_t SOURCE_TEXT_MAX = 64u * 1024u * 1024u;

// Reads the rest of the channel into a new record, the position at its start;
// nullptr for a channel that reads no file on disk or a text past the bound.
zsourcetext* source_text_load(iostat* stream);
// The kept text of the file a text channel bound to name would open, when
// one stat shows the file as it was read; nullptr otherwise (open and load
// it). The file is not opened.
zsourcetext* source_text_reopen(const char* name);
// Closes the record: keeps it for a later open of the unchanged file, or
// frees it and what it keeps; clears the pointer.
void source_text_free(zsourcetext** text);

// The bounds of the closed texts kept (tests make them small), how many are
// kept and the bytes they hold (text, kept statements, remembered reads).
constexpr size_t SOURCE_TEXT_KEPT_COUNT = 8;
constexpr size_t SOURCE_TEXT_KEPT_BYTES = 16u * 1024u * 1024u;
constexpr int64_t SOURCE_TEXT_RACY_NS = 100000000;
extern size_t source_text_kept_max_count;
extern size_t source_text_kept_max_bytes;
size_t source_text_kept_count();
size_t source_text_kept_bytes();
// Opens that took a kept text back, since the count was last set to 0, and
// those of them that took it on the file's watch without a stat.
extern long source_text_kept_hits;
extern long source_text_watched_hits;
// Frees every closed text kept.
void source_text_kept_release();

// True when every line has been read.
inline bool source_text_eof(const zsourcetext* t)
{
    return t->pos >= t->bytes.size();
}

// The next line without its end of line ("\n", or "\r\n") into buf (room for
// cap bytes), as the text channel reads it: a longer line gives its first cap
// bytes and status 3, and the rest comes with the next read. Status 0 for a
// whole line; false at the end of the text.
bool source_text_readln(zsourcetext* t, char* buf, int16_t* length, int cap, int* status);
// Back to the first line.
void source_text_rewind(zsourcetext* t);
// Moves past the first `line` lines and gives the last of them as
// source_text_readln would (length 0 when line is 0); false when the text has
// fewer lines, after moving to its end. count is the number of lines passed.
bool source_text_seek_line(zsourcetext* t, int line, char* buf, int16_t* length, int cap, int* count);
