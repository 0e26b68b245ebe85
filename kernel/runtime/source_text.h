// A command file held in memory: the whole text of a file opened for reading
// as a text source, read once when its file code is opened, with the starts of
// its lines, so that reading a statement, GOTo and the labels move an offset in
// memory instead of the file. A file changed on disk meanwhile is not read
// again. The open-file slot owns the record and frees it when it closes.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
};

// The most a held text may be; a larger file is read from its channel.
constexpr size_t SOURCE_TEXT_MAX = 64u * 1024u * 1024u;

// Reads the rest of the channel into a new record, the position at its start;
// nullptr for a channel that reads no file on disk or a text past the bound.
zsourcetext* source_text_load(iostat* stream);
// Frees the record and what it keeps; clears the pointer.
void source_text_free(zsourcetext** text);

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
