// The command log and the program lines of a document in its workspace file.
// The log reader walks the undo steps oldest first and the entries of each
// step in the order they were entered; the save recodes the place codes so
// that every stored step opens with a first-line code, and the restore opens
// a new step at every such code.

#include "kernel/model/cmd_log.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/files/cmd_store.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/kernel_startup.h"
#include "kernel/lang/messages.h"
#include "kernel/lang/parse_only.h"
#include "kernel/lang/undo_journal.h"
#include "kernel/lang/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/log_purge.h"
#include "kernel/model/textchain.h"

namespace {

constexpr int TEXT_LEN = 4096;
constexpr int MESSAGE_LEN = 132;

zprogline*& program_lines(zdoc_tag* doc)
{
    return reinterpret_cast<zprogline*&>(doc->journal.program_lines);
}

// The step newer than `step` (the one whose older link is it); null for the head.
zundostep* step_newer(zundostep* head, zundostep* step)
{
    for (zundostep* s = head; s != nullptr; s = s->next)
        if (s->next == step)
            return s;
    return nullptr;
}

zundoline* entry_newer(zundostep* step, zundoline* entry)
{
    for (zundoline* e = step->entries; e != nullptr; e = e->next)
        if (e->next == entry)
            return e;
    return nullptr;
}

zundoline* entry_oldest(zundostep* step)
{
    zundoline* e = step->entries;
    while (e != nullptr && e->next != nullptr)
        e = e->next;
    return e;
}

// Appends the reason of a refused line to the message text when it still fits.
void message_note(char* text, const char* line)
{
    char reason[MESSAGE_TEXT_MAX + 1] = {0};
    int16_t n = 0;
    message_text(zstate->msgcode.data(), reason, &n);
    reason[n < 0 ? 0 : n > MESSAGE_TEXT_MAX ? MESSAGE_TEXT_MAX : n] = '\0';
    char note[MESSAGE_LEN * 2];
    std::snprintf(note, sizeof note, "%s - \"%s\"", reason, line);
    std::strncpy(text, note, MESSAGE_LEN - 1);
    text[MESSAGE_LEN - 1] = '\0';
}

}  // namespace

int log_reader_start(zdoc_tag* doc, zlogreader* reader)
{
    *reader = zlogreader{};
    // A log replays without references to sections that exist for a while.
    log_purge_temporary_refs(doc);
    reader->head = doc->journal.undo;
    reader->step_count = doc->journal.undo_count;
    zundostep* oldest = reader->head;
    while (oldest != nullptr && oldest->next != nullptr)
        oldest = oldest->next;
    // Steps without entries are passed over.
    while (oldest != nullptr && oldest->entries == nullptr)
        oldest = step_newer(reader->head, oldest);
    if (oldest == nullptr)
        return 0;
    reader->step = oldest;
    reader->entry = entry_oldest(oldest);
    return 1;
}

int log_reader_next(zlogreader* reader, char* text)
{
    if (text != nullptr)
        text[0] = '\0';
    zundoline* e = reader->entry;
    zundostep* s = reader->step;
    if (e == nullptr || s == nullptr)
        return LOG_END;
    if (text != nullptr && e->text != nullptr && !e->saved_value) {
        int32_t n = 0;
        textblk_get_len(e->text, text, &n);
        if (n >= TEXT_LEN)
            n = TEXT_LEN - 1;
        text[n] = '\0';
    }
    bool oldest = e->next == nullptr;
    bool newest = s->entries == e;
    int place = oldest && newest ? LOG_ONLY : oldest ? LOG_FIRST : newest ? LOG_LAST : LOG_MIDDLE;
    if (!newest) {
        reader->entry = entry_newer(s, e);
    } else {
        zundostep* n = step_newer(reader->head, s);
        while (n != nullptr && n->entries == nullptr)
            n = step_newer(reader->head, n);
        reader->step = n;
        reader->entry = n != nullptr ? entry_oldest(n) : nullptr;
    }
    return place;
}

bool stored_commands_present(zdoc_tag* doc)
{
    zlogreader r;
    if (log_reader_start(doc, &r) == 0)
        return false;
    static char text[TEXT_LEN];
    while (log_reader_next(&r, text) != LOG_END)
        if (text[0] != '\0')
            return true;
    return false;
}

bool use_lines_present(zdoc_tag* doc)
{
    return program_lines(doc) != nullptr;
}

int stored_commands_write(zdoc_tag* doc, zwsfile* ws)
{
    zlogreader r;
    if (log_reader_start(doc, &r) == 0)
        return 0;
    static char text[TEXT_LEN];
    cmdpart_begin(ws);
    bool group_open = false;
    int place;
    while (msgcode_ok() && (place = log_reader_next(&r, text)) != LOG_END) {
        if (text[0] == '\0') {
            // An empty line is not stored; it still ends a group.
            if (place == LOG_LAST || place == LOG_ONLY)
                group_open = false;
            continue;
        }
        cmdline_write(ws, cmdline_kind_adjust(place, &group_open), text);
    }
    cmdpart_end(ws);
    return 1;
}

int use_lines_write(zdoc_tag* doc, zwsfile* ws)
{
    zprogline* p = program_lines(doc);
    if (p == nullptr)
        return 0;
    static char text[TEXT_LEN];
    usepart_begin(ws);
    for (; p != nullptr && msgcode_ok(); p = p->next) {
        int32_t n = 0;
        textblk_get_len(p->text, text, &n);
        if (n >= TEXT_LEN)
            n = TEXT_LEN - 1;
        text[n] = '\0';
        useline_write(ws, text);
    }
    usepart_end(ws);
    return 1;
}

namespace {

// The blank-separated words of a text as [start, end) spans; a quoted string
// ('...', "..." or `...`) is part of the word it stands in.
std::vector<std::pair<size_t, size_t>> text_words(const std::string& t)
{
    std::vector<std::pair<size_t, size_t>> words;
    size_t p = 0;
    while (p < t.size()) {
        while (p < t.size() && t[p] == ' ')
            ++p;
        if (p >= t.size())
            break;
        size_t start = p;
        while (p < t.size() && t[p] != ' ') {
            char c = t[p++];
            if (c == '\'' || c == '"' || c == '`') {
                while (p < t.size() && t[p] != c)
                    ++p;
                if (p < t.size())
                    ++p;
            }
        }
        words.emplace_back(start, p);
    }
    return words;
}

bool word_is_keyword(const std::string& t, std::pair<size_t, size_t> w)
{
    size_t n = w.second - w.first;
    if (n > 10)
        return false;
    return keyword_find_cstr(t.substr(w.first, n).c_str()) != KW_NONE;
}

// The interpreter's command text as a string.
std::string command_text_now()
{
    const zstate_rec* z = zstate;
    int n = z->cmdlen < 0 ? 0 : (z->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : z->cmdlen);
    return std::string(z->cmdtext.data() + 1, static_cast<size_t>(n));
}

}  // namespace

int logline_drop_unknown_options()
{
    zstate_rec* z = zstate;
    while (msgcode_is("UIKNAM") || msgcode_is("UIDSUR")) {
        const std::string t = command_text_now();
        const auto words = text_words(t);
        // The word at the message column, or the first one after it.
        const size_t column = z->msgcol >= 1 ? static_cast<size_t>(z->msgcol - 1) : t.size();
        size_t i = 0;
        while (i < words.size() && words[i].second <= column)
            ++i;
        // The command word itself is never removed.
        if (i == 0 || i >= words.size())
            return 0;
        size_t k = i + 1;
        while (k < words.size() && !word_is_keyword(t, words[k]))
            ++k;
        size_t cut = words[i].first;
        while (cut > 0 && t[cut - 1] == ' ')
            --cut;
        std::string repaired = t.substr(0, cut);
        if (k < words.size())
            repaired += " " + t.substr(words[k].first);
        msgcode_clear();
        z->msgcol = ERRCOL_NONE;
        cmdtext_parse_options(repaired.c_str());
    }
    return msgcode_ok() ? 1 : 0;
}

int log_restore_from_workspace(zdoc_tag* doc, zwsfile* ws, char* text)
{
    if (cmdpart_seek(ws) == 0) {
        doc->open = 1;
        return 0;
    }
    static char line[CMDLINE_MAX + 1];
    zundojournal& j = doc->journal;
    zstate_rec* z = zstate;
    // The statement being run keeps its text, tokens and command; the stored
    // lines are parsed in the replay mode and nothing of them runs.
    auto reading = std::make_unique<zstmt_reading>();
    stmt_reading_keep(reading.get());
    const uint8_t replay = z->replay_mode;
    z->replay_mode = 1;
    int result = 1;
    bool failed = false;
    // A dropped line that opened a step hands the opening to the next line kept.
    bool open_next = false;
    int kind;
    while (msgcode_ok() && (kind = cmdline_read(ws, line)) != 0) {
        cmdtext_parse_options(line);
        bool keep = true;
        if (!msgcode_ok()) {
            if (!failed)
                message_note(text, line);
            keep = logline_drop_unknown_options() == 1;
            msgcode_clear();
            z->msgcol = ERRCOL_NONE;
            if (!failed)
                result = keep ? 3 : 2;
            failed = true;
        }
        if (!keep) {
            if (kind == LOG_FIRST)
                open_next = true;
            else if (kind == LOG_LAST || kind == LOG_ONLY)
                open_next = false;
            continue;
        }
        if (kind == LOG_FIRST || kind == LOG_ONLY || open_next || j.undo == nullptr) {
            zundostep* s = undostep_new();
            s->next = j.undo;
            j.undo = s;
        }
        open_next = false;
        const std::string kept = command_text_now();
        zundoline* e = undoline_new();
        textblk_new(kept.data(), static_cast<int>(kept.size()), &e->text);
        e->command = z->command;
        e->next = j.undo->entries;
        j.undo->entries = e;
    }
    stmt_reading_put_back(*reading);
    z->replay_mode = replay;
    j.undo_count = 0;
    j.step_open = 0;
    return result;
}

int program_lines_load(zdoc_tag* doc, zwsfile* ws)
{
    doc_program_lines_free(doc);
    if (usepart_seek(ws) == 0)
        return 0;
    static char line[CMDLINE_MAX + 1];
    zprogline** tail = &program_lines(doc);
    int any = 0;
    while (msgcode_ok() && useline_read(ws, line) != 0) {
        auto* p = new zprogline{};
        textblk_new(line, static_cast<int>(std::strlen(line)), &p->text);
        *tail = p;
        tail = &p->next;
        any = 1;
    }
    return any;
}

void doc_program_lines_free(zdoc_tag* doc)
{
    zprogline* p = program_lines(doc);
    while (p != nullptr) {
        zprogline* next = p->next;
        textblk_free(&p->text);
        delete p;
        p = next;
    }
    program_lines(doc) = nullptr;
}
