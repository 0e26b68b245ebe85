// Stored command lines and use lines: byte-stream writers of parts 17 and 20,
// the rewrites of command texts for older save modes, and the line readers.

#include "kernel/files/cmd_store.h"

#include <cstring>

#include "kernel/core/zstate.h"

namespace {

constexpr int KIND_MAX = 4;

void part_begin(zwsfile* ws, int32_t* first)
{
    (void)ws;
    *first = wsout_end_pos();
}

void part_end(int kind, int32_t first)
{
    int32_t saved = wsout_record_pos();
    wsout_set_record_pos(first);
    part_mark(nullptr, kind, 0);
    part_mark(nullptr, kind, 1);
    wsout_set_record_pos(saved);
}

int part_seek(zwsfile* ws, int kind)
{
    int32_t table = wsfile_part_table(ws);
    if (!msgcode_ok())
        return 0;
    int32_t first = 0, end = 0;
    part_lookup_optional(ws, table, kind, &first, &end);
    if (!msgcode_ok())
        return 0;
    ws->parts.first[kind] = first;
    ws->parts.end[kind] = end;
    if (end <= first)
        return 0;
    wscursor_seek(ws->file, first);
    return 1;
}

// The next byte of the part, -1 at its end (with "UIFWSP" when required).
int part_byte(zwsfile* ws, int kind, bool required)
{
    if (wscursor()->pos >= ws->parts.end[kind]) {
        if (required)
            msgcode_set("UIFWSP");
        return -1;
    }
    return wsfile_read_byte(ws);
}

// Reads a length and that many bytes (at most CMDLINE_MAX kept).
bool line_body_read(zwsfile* ws, int kind, char* text)
{
    int hi = part_byte(ws, kind, true);
    int lo = hi < 0 ? -1 : part_byte(ws, kind, true);
    if (lo < 0)
        return false;
    int len = (hi << 8) | lo;
    int kept = 0;
    for (int i = 0; i < len; ++i) {
        int b = part_byte(ws, kind, true);
        if (b < 0)
            return false;
        if (kept < CMDLINE_MAX)
            text[kept++] = static_cast<char>(b);
    }
    text[kept] = '\0';
    return true;
}

void line_write(const char* text, int kind_byte)
{
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(CMDLINE_MAX))
        n = CMDLINE_MAX;
    uint8_t head[3];
    int h = 0;
    if (kind_byte >= 0)
        head[h++] = static_cast<uint8_t>(kind_byte);
    head[h++] = static_cast<uint8_t>(n >> 8);
    head[h++] = static_cast<uint8_t>(n);
    wsout_stream(head, h);
    wsout_stream(text, static_cast<int32_t>(n));
}

// Replaces n bytes at pos by rep, keeping the text within CMDLINE_MAX.
void text_replace(char* text, size_t pos, size_t n, const char* rep)
{
    size_t len = std::strlen(text);
    size_t r = std::strlen(rep);
    if (len - n + r > static_cast<size_t>(CMDLINE_MAX))
        return;
    std::memmove(text + pos + r, text + pos + n, len - pos - n + 1);
    std::memcpy(text + pos, rep, r);
}

}  // namespace

void cmdpart_begin(zwsfile* ws)
{
    part_begin(ws, &ws->cmd_first);
}

void usepart_begin(zwsfile* ws)
{
    part_begin(ws, &ws->use_first);
}

void cmdline_write(zwsfile* ws, int kind, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    static char buf[CMDLINE_MAX + 1];
    std::strncpy(buf, text, CMDLINE_MAX);
    buf[CMDLINE_MAX] = '\0';
    if (ws->save_mode >= 1 && ws->save_mode <= 4)
        cmdline_downgrade_size(buf);
    if (ws->save_mode >= 1 && ws->save_mode <= 6)
        cmdline_downgrade_horiz(buf);
    line_write(buf, kind);
}

void useline_write(zwsfile* ws, const char* text)
{
    (void)ws;
    if (text == nullptr)
        return;
    line_write(text, -1);
}

void cmdpart_end(zwsfile* ws)
{
    part_end(WSPART_COMMANDS, ws->cmd_first);
}

void usepart_end(zwsfile* ws)
{
    part_end(WSPART_USE_LINES, ws->use_first);
}

int cmdline_kind_adjust(int kind, bool* group_open)
{
    // A step whose first lines were not stored (saved values have no text)
    // opens with its first stored line: a middle line recoded to 1 opens the
    // group like any first line, so the step stays one step. Left closed,
    // every further middle line of the step would be recoded to 1 as well
    // and its end to 3, and the rebuild would replay one step as several
    // (an UNDO after it would take back only a part of the command).
    if (!*group_open) {
        if (kind == 2)
            kind = 3;
        else if (kind == 4)
            kind = 1;
    }
    if (kind == 1 || kind == 3)
        *group_open = true;
    if (kind == 2 || kind == 3)
        *group_open = false;
    return kind;
}

void cmdline_downgrade_size(char* text)
{
    static const char* const from = "#MSIZE";
    static const char* const to = "LIBRARY(TEXTSIZE)*78";
    size_t at = 0;
    for (;;) {
        char* hit = std::strstr(text + at, from);
        if (hit == nullptr)
            break;
        size_t pos = static_cast<size_t>(hit - text);
        size_t before = std::strlen(text);
        text_replace(text, pos, 6, to);
        if (std::strlen(text) == before)
            break;   // no room left: the rest stays as it is
        at = pos + std::strlen(to);
    }
    char* key = std::strstr(text, "EXTLEN");
    if (key == nullptr)
        key = std::strstr(text, "extlen");
    if (key == nullptr)
        return;
    size_t start = static_cast<size_t>(key - text);
    size_t len = std::strlen(text);
    size_t end = start + 7;
    while (end < len && text[end] != ' ')
        ++end;
    if (end > len)
        end = len;
    std::memmove(text + start, text + end, len - end + 1);
}

void cmdline_downgrade_horiz(char* text)
{
    static const char* const starts[] = {"group", "GROUP", "trans", "TRANS", "dup", "DUP"};
    bool match = false;
    for (const char* s : starts)
        match = match || std::strncmp(text, s, std::strlen(s)) == 0;
    if (!match)
        return;
    char* hit = std::strstr(text, " HORIZ");
    if (hit == nullptr)
        hit = std::strstr(text, " horiz");
    if (hit == nullptr || hit == text)
        return;
    std::memmove(hit, hit + 6, std::strlen(hit + 6) + 1);
}

int cmdpart_seek(zwsfile* ws)
{
    return part_seek(ws, WSPART_COMMANDS);
}

int usepart_seek(zwsfile* ws)
{
    return part_seek(ws, WSPART_USE_LINES);
}

int cmdline_read(zwsfile* ws, char* text)
{
    text[0] = '\0';
    int kind = part_byte(ws, WSPART_COMMANDS, false);
    if (kind <= 0)
        return 0;
    if (kind > KIND_MAX) {
        msgcode_set("UIFWSP");
        return 0;
    }
    return line_body_read(ws, WSPART_COMMANDS, text) ? kind : 0;
}

int useline_read(zwsfile* ws, char* text)
{
    text[0] = '\0';
    if (wscursor()->pos >= ws->parts.end[WSPART_USE_LINES])
        return 0;
    return line_body_read(ws, WSPART_USE_LINES, text) ? 1 : 0;
}
