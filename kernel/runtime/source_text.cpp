// A command file held in memory: loading it from its channel, reading its
// lines as the text channel would, and moving to a line through the table of
// line starts; closed texts kept for a later open of the unchanged file.

#include "kernel/runtime/source_text.h"

#include <cstring>
#include <ctime>

#include "kernel/runtime/read_memo.h"
#include "kernel/runtime/stmt_cache.h"
#include "platform/tessoranio/file_watch.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

size_t source_text_kept_max_count = SOURCE_TEXT_KEPT_COUNT;
size_t source_text_kept_max_bytes = SOURCE_TEXT_KEPT_BYTES;
long source_text_kept_hits = 0;
long source_text_watched_hits = 0;

namespace {

constexpr int32_t LOAD_CHUNK = 65536;

struct zkepttext {
    zsourcetext* text;
    size_t bytes;
};

// The closed texts kept, the most recently closed last. Never destroyed: the
// kept texts are freed by source_text_kept_release, not at exit.
std::vector<zkepttext>* kept_texts = new std::vector<zkepttext>();
size_t kept_total = 0;

void text_delete(zsourcetext* t)
{
    iofilewatch_release(t->watch);
    stmt_cache_release(t);
    read_memo_free(t);
    delete t;
}

size_t text_bytes(const zsourcetext* t)
{
    return sizeof *t + t->bytes.capacity() + t->line_starts.capacity() * sizeof(int32_t) +
           t->compiled_lines.capacity() + t->read_lines.capacity() + stmt_cache_bytes(t->compiled) +
           read_memo_bytes(t);
}

bool same_file(const iofileident& a, const iofileident& b)
{
    return a.device == b.device && a.inode == b.inode;
}

bool same_version(const iofileident& a, const iofileident& b)
{
    return same_file(a, b) && a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

void kept_erase(size_t i)
{
    kept_total -= (*kept_texts)[i].bytes;
    kept_texts->erase(kept_texts->begin() + static_cast<std::ptrdiff_t>(i));
}

// The kept text of this version of the file, taken out of the kept ones;
// kept texts of other versions of the same file are freed.
zsourcetext* kept_take(const iofileident& id, unsigned codepage)
{
    zsourcetext* found = nullptr;
    for (size_t i = kept_texts->size(); i-- > 0;) {
        zsourcetext* t = (*kept_texts)[i].text;
        if (!same_file(t->ident, id))
            continue;
        kept_erase(i);
        if (found == nullptr && same_version(t->ident, id) && t->codepage == codepage)
            found = t;
        else
            text_delete(t);
    }
    return found;
}

int64_t clock_now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

size_t source_text_kept_count()
{
    return kept_texts->size();
}

size_t source_text_kept_bytes()
{
    return kept_total;
}

void source_text_kept_release()
{
    while (!kept_texts->empty()) {
        zsourcetext* t = kept_texts->back().text;
        kept_erase(kept_texts->size() - 1);
        text_delete(t);
    }
}

zsourcetext* source_text_reopen(const char* name)
{
    if (kept_texts->empty())
        return nullptr;
    const unsigned codepage = GetACP();
    // A text kept under this name whose file is watched: the events queued
    // since tell whether the file may have changed, without a stat. A
    // changed one is left to the stat below.
    bool polled = false;
    for (size_t i = kept_texts->size(); i-- > 0;) {
        zsourcetext* t = (*kept_texts)[i].text;
        if (t->watch == 0 || t->codepage != codepage || t->watch_name != name)
            continue;
        if (!polled) {
            iofilewatch_poll();
            polled = true;
        }
        if (iofilewatch_unchanged(t->watch)) {
            kept_erase(i);
            t->pos = 0;
            ++source_text_kept_hits;
            ++source_text_watched_hits;
            return t;
        }
        iofilewatch_release(t->watch);
        t->watch = 0;
        t->watch_name.clear();
    }
    iofileident id;
    if (!iofilestat(name, &id))
        return nullptr;
    zsourcetext* kept = kept_take(id, codepage);
    if (kept != nullptr) {
        kept->pos = 0;
        ++source_text_kept_hits;
        // From now on the file is watched where it can be: the next open by
        // this name needs no stat while nothing happens to it.
        if (kept->watch == 0) {
            kept->watch = iofilewatch_add(name, id);
            if (kept->watch != 0)
                kept->watch_name = name;
        }
    }
    return kept;
}

zsourcetext* source_text_load(iostat* stream)
{
    if (stream == nullptr || !ioreadsfile(stream))
        return nullptr;
    // One stat of the open file, before anything of it is read: the text
    // read is never older than what the stat tells.
    iofileident id;
    bool known = iofileidentify(stream, &id);
    unsigned codepage = GetACP();
    if (known) {
        zsourcetext* kept = kept_take(id, codepage);
        if (kept != nullptr) {
            kept->pos = 0;
            ++source_text_kept_hits;
            return kept;
        }
    }
    int64_t read_at = clock_now_ns();
    auto* t = new zsourcetext();
    t->ident = id;
    t->codepage = codepage;
    t->keepable = known && id.mtime_ns < read_at - SOURCE_TEXT_RACY_NS && id.ctime_ns < read_at - SOURCE_TEXT_RACY_NS;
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
    zsourcetext* t = *text;
    *text = nullptr;
    if (!t->keepable || source_text_kept_max_count == 0) {
        text_delete(t);
        return;
    }
    stmt_cache_place_forget(t);
    t->pos = 0;
    // One kept text a version: a second open of the same file that closes
    // later replaces the first.
    for (size_t i = kept_texts->size(); i-- > 0;) {
        zsourcetext* other = (*kept_texts)[i].text;
        if (same_file(other->ident, t->ident)) {
            kept_erase(i);
            text_delete(other);
        }
    }
    size_t bytes = text_bytes(t);
    if (bytes > source_text_kept_max_bytes) {
        text_delete(t);
        return;
    }
    kept_texts->push_back(zkepttext{t, bytes});
    kept_total += bytes;
    while (kept_texts->size() > source_text_kept_max_count || kept_total > source_text_kept_max_bytes) {
        zsourcetext* oldest = kept_texts->front().text;
        kept_erase(0);
        text_delete(oldest);
    }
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
