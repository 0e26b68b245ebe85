// A command file held in memory: loading it from its channel, reading its
// lines as the text channel would, and moving to a line through the table of
// line starts.

#include "kernel/runtime/source_text.h"

#include <cstring>

#include "kernel/runtime/read_memo.h"
#include "kernel/runtime/stmt_cache.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace {

constexpr int32_t LOAD_CHUNK = 65536;

}  // namespace

zsourcetext* source_text_load(iostat* stream)
{
    if (stream == nullptr || !ioreadsfile(stream))
        return nullptr;
    auto* t = new zsourcetext();
    for (;;) {
        size_t have = t->bytes.size();
        if (have > SOURCE_TEXT_MAX) {
            // Too large to hold: the channel reads it from where it is.
            ioresettext(stream);
            delete t;
            return nullptr;
        }
        t->bytes.resize(have + LOAD_CHUNK);
        int32_t got = ioreadbuf(stream, t->bytes.data() + have, LOAD_CHUNK);
        t->bytes.resize(have + static_cast<size_t>(got > 0 ? got : 0));
        if (got < LOAD_CHUNK)
            break;
    }
    // A command file in UTF-8 (with or without a byte-order mark) is read
    // in the document's code page, as typed commands are.
    int kept = codepage_text_from_utf8(t->bytes.data(), static_cast<int>(t->bytes.size()));
    t->bytes.resize(static_cast<size_t>(kept));
    t->bytes.shrink_to_fit();
    size_t n = t->bytes.size();
    size_t start = 0;
    while (start < n) {
        t->line_starts.push_back(static_cast<int32_t>(start));
        const void* nl = std::memchr(t->bytes.data() + start, '\n', n - start);
        size_t end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - t->bytes.data()) : n;
        if (end - start > static_cast<size_t>(io_line_max))
            t->long_lines = true;
        start = end + 1;
    }
    return t;
}

void source_text_free(zsourcetext** text)
{
    if (text == nullptr || *text == nullptr)
        return;
    stmt_cache_release(*text);
    read_memo_free(*text);
    delete *text;
    *text = nullptr;
}

bool source_text_readln(zsourcetext* t, char* buf, int16_t* length, int cap, int* status)
{
    *length = 0;
    *status = 0;
    if (source_text_eof(t))
        return false;
    if (cap > io_line_max)
        cap = io_line_max;
    if (cap < 0)
        cap = 0;
    const char* p = t->bytes.data() + t->pos;
    size_t left = t->bytes.size() - t->pos;
    const void* nl = std::memchr(p, '\n', left);
    size_t n = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - p) : left;
    if (n > static_cast<size_t>(cap)) {
        // The line goes on in the next read, as the channel's does.
        if (buf != nullptr)
            std::memcpy(buf, p, static_cast<size_t>(cap));
        *length = static_cast<int16_t>(cap);
        *status = 3;
        t->pos += static_cast<size_t>(cap);
        return true;
    }
    if (buf != nullptr && n > 0)
        std::memcpy(buf, p, n);
    t->pos += n + (nl != nullptr ? 1 : 0);
    if (n > 0 && p[n - 1] == '\r')
        --n;
    *length = static_cast<int16_t>(n);
    return true;
}

void source_text_rewind(zsourcetext* t)
{
    t->pos = 0;
}

bool source_text_seek_line(zsourcetext* t, int line, char* buf, int16_t* length, int cap, int* count)
{
    *length = 0;
    *count = 0;
    t->pos = 0;
    if (line <= 0)
        return true;
    int status = 0;
    if (!t->long_lines) {
        // Every line is one read: the table gives the line directly.
        int lines = static_cast<int>(t->line_starts.size());
        if (line > lines) {
            // The last line is the one read last, as on a channel.
            if (lines > 0) {
                t->pos = static_cast<size_t>(t->line_starts[static_cast<size_t>(lines - 1)]);
                source_text_readln(t, buf, length, cap, &status);
            }
            t->pos = t->bytes.size();
            *count = lines;
            return false;
        }
        t->pos = static_cast<size_t>(t->line_starts[static_cast<size_t>(line - 1)]);
        source_text_readln(t, buf, length, cap, &status);
        *count = line;
        return true;
    }
    while (*count < line && source_text_readln(t, buf, length, cap, &status))
        ++*count;
    return *count == line;
}
