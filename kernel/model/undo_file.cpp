// Undo file: written from the log reader, read back line by line with one
// line of look-ahead to learn where each command line stands in its step,
// and loaded in two passes so that a file with one bad line changes nothing.

#include "kernel/model/upper_calls.h"
#include "kernel/model/undo_file.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/lang/command_reader.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/undo_pools.h"
#include "kernel/core/zstate.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

constexpr char BEGIN_MARK[] = "!BEGINUNDO";
constexpr size_t BEGIN_MARK_LEN = 10;

// Closes the file when the scope ends.
struct file_closer {
    FILE* f;
    ~file_closer()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

enum line_kind { LINE_END, LINE_LONG, LINE_SKIP, LINE_BEGIN, LINE_COMMAND };

// Reads one physical line without its end into buf (UNDO_FILE_LINE_MAX + 1
// bytes) and classifies it. A line that does not fit is read to its end and
// reported as long, never split.
line_kind line_read(FILE* f, char* buf)
{
    buf[0] = '\0';
    size_t n = 0;
    bool any = false;
    bool long_line = false;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < static_cast<size_t>(UNDO_FILE_LINE_MAX))
            buf[n++] = static_cast<char>(c);
        else if (c != '\r')
            long_line = true;
    }
    if (!any)
        return LINE_END;
    if (n > 0 && buf[n - 1] == '\r')
        --n;
    buf[n] = '\0';
    if (long_line)
        return LINE_LONG;
    if (n == 0)
        return LINE_SKIP;
    if (std::strncmp(buf, BEGIN_MARK, BEGIN_MARK_LEN) == 0)
        return LINE_BEGIN;
    return buf[0] == '!' ? LINE_SKIP : LINE_COMMAND;
}

// The next line that is not passed over; line counts every physical line.
line_kind line_next(FILE* f, char* buf, int32_t* line, bool* begun)
{
    for (;;) {
        line_kind k = line_read(f, buf);
        if (k == LINE_END)
            return k;
        ++*line;
        if (k == LINE_BEGIN) {
            if (begun != nullptr)
                *begun = true;
            continue;
        }
        if (k != LINE_SKIP)
            return k;
    }
}

// Frees the document's undo and redo steps; nothing may keep naming them.
void log_steps_free(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    undo_redo_discard(doc, &j);
    while (j.undo != nullptr) {
        zundostep* s = j.undo;
        j.undo = s->next;
        undostep_free(doc, s);
    }
    j.undo_count = 0;
    j.remembered = nullptr;
    runtime_calls.undo_merge_reset(&j);
    doc->compact_mark = nullptr;
}

// Enters the command line as the newest entry of the newest step, with the
// command code of its command word.
void log_line_enter(zdoc_tag* doc, const char* text, bool new_step)
{
    zundojournal& j = doc->journal;
    if (new_step || j.undo == nullptr) {
        zundostep* s = undostep_new();
        s->next = j.undo;
        j.undo = s;
    }
    zstate_rec* z = zstate;
    const size_t n = std::strlen(text);
    std::memcpy(z->cmdtext.data() + 1, text, n);
    z->cmdlen = static_cast<int16_t>(n);
    cmdline_next_token();
    command_word_classify();
    msgcode_clear();
    zundoline* e = undoline_new();
    textblk_new(text, static_cast<int>(n), &e->text);
    e->command = z->command;
    e->loaded = 1;   // replayed as text from a file, never as the user's own
    e->next = j.undo->entries;
    j.undo->entries = e;
}

}  // namespace

int undo_file_write(zdoc_tag* doc, const char* file)
{
    FILE* f = fopen_utf8(file, "w");
    if (f == nullptr)
        return 0;
    zlogreader reader;
    bool ok = doc != nullptr && log_reader_start(doc, &reader) == 1;
    if (ok) {
        static char text[UNDO_FILE_LINE_MAX + 2];
        int place;
        while (ok && (place = log_reader_next(&reader, text)) != LOG_END) {
            if (place == LOG_FIRST || place == LOG_ONLY)
                ok = std::fprintf(f, "%s\n", BEGIN_MARK) > 0;
            if (ok && text[0] != '\0')
                ok = std::fprintf(f, "%s\n", text) > 0;
        }
        ok = ok && std::fprintf(f, "!EOF\n") > 0;
        ok = ok && std::fflush(f) == 0 && std::ferror(f) == 0;
    }
    // A close that fails may have lost what was buffered.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 1 : 0;
}

int undo_file_read(FILE* file, int32_t* line, char* text, int* place)
{
    *place = LOG_END;
    bool begun = false;
    line_kind k = line_next(file, text, line, &begun);
    if (k == LINE_END) {
        text[0] = '\0';
        return 0;
    }
    if (k == LINE_LONG) {
        text[0] = '\0';
        return -1;
    }
    // One line of look-ahead tells whether the step goes on.
    const long after = std::ftell(file);
    static char ahead[UNDO_FILE_LINE_MAX + 1];
    int32_t ahead_line = *line;
    bool next_begins = false;
    line_kind next = line_next(file, ahead, &ahead_line, &next_begins);
    std::fseek(file, after, SEEK_SET);
    const bool step_ends = next == LINE_END || next_begins;
    if (begun)
        *place = step_ends ? LOG_ONLY : LOG_FIRST;
    else
        *place = step_ends ? LOG_LAST : LOG_MIDDLE;
    return 1;
}

int undo_file_load(zdoc_tag* doc, const char* file, int32_t* failing_line)
{
    *failing_line = 0;
    if (doc == nullptr)
        return 0;
    file_closer f{fopen_utf8(file, "r")};
    if (f.f == nullptr)
        return 0;
    // One pass over the file keeps every command line with whether a
    // "!BEGINUNDO" came before it; a line is parsed only the first time its
    // text is met, since parsing without running changes nothing that a later
    // parse of the same text could see.
    struct loaded_line {
        std::string text;
        bool begins;
    };
    std::vector<loaded_line> lines;
    std::unordered_set<std::string> passed;
    static char text[UNDO_FILE_LINE_MAX + 2];
    stored_parse_scope scope;
    const zmsgcode before = zstate->msgcode;
    msgcode_clear();
    int32_t line = 0;
    for (;;) {
        bool begun = false;
        const line_kind k = line_next(f.f, text, &line, &begun);
        if (k == LINE_END)
            break;
        if (k == LINE_COMMAND) {
            std::string t(text);
            if (passed.count(t) == 0) {
                runtime_calls.cmdtext_parse_options(text);
                if (msgcode_ok())
                    passed.insert(t);
            }
            lines.push_back({std::move(t), begun});
        }
        if (k == LINE_LONG || !msgcode_ok()) {
            *failing_line = line;
            msgcode_clear();
            zstate->msgcol = ERRCOL_NONE;
            zstate->msgcode = before;
            return 2;
        }
    }
    log_steps_free(doc);
    for (const loaded_line& l : lines)
        log_line_enter(doc, l.text.c_str(), l.begins);
    doc->journal.undo_count = 0;
    doc->journal.step_open = 0;
    zstate->msgcode = before;
    return 1;
}
