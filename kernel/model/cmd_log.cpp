// The command log and the program lines of a document in its workspace file.
// The log reader walks the undo steps oldest first and the entries of each
// step in the order they were entered; the save recodes the place codes so
// that every stored step opens with a first-line code, and the restore opens
// a new step at every such code.

#include "kernel/model/upper_calls.h"
#include "kernel/model/cmd_log.h"
#include "kernel/core/text_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/model/undo_pools.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/model/log_compact.h"
#include "kernel/model/log_purge.h"
#include "kernel/model/rebuild.h"
#include "kernel/model/var_access.h"
#include "kernel/model/stdv_convert.h"
#include "kernel/core/textchain.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int TEXT_LEN = 4096;
constexpr int MESSAGE_LEN = 132;

zprogline*& program_lines(zdoc_tag* doc)
{
    return reinterpret_cast<zprogline*&>(doc->journal.program_lines);
}

// Steps of the log last started, oldest first, so that a reader finds the
// next newer step without walking the list from its head every time. Only a
// hint: when it does not fit the reader's position the list is walked.
struct step_order {
    const zundostep* head = nullptr;
    std::vector<zundostep*> steps;
    size_t at = 0;   // where the last step looked up stood
};
step_order& order()
{
    static step_order o;
    return o;
}

void step_order_make(zundostep* head)
{
    step_order& o = order();
    o.head = head;
    o.steps.clear();
    for (zundostep* s = head; s != nullptr; s = s->next)
        o.steps.push_back(s);
    std::reverse(o.steps.begin(), o.steps.end());
    o.at = 0;
}

// The step newer than `step` (the one whose older link is it); null for the head.
zundostep* step_newer(zundostep* head, zundostep* step)
{
    step_order& o = order();
    if (o.head == head && !o.steps.empty()) {
        size_t i = o.at < o.steps.size() && o.steps[o.at] == step ? o.at : o.steps.size();
        if (i == o.steps.size() && o.at + 1 < o.steps.size() && o.steps[o.at + 1] == step)
            i = o.at + 1;
        if (i < o.steps.size()) {
            o.at = i + 1 < o.steps.size() ? i + 1 : i;
            zundostep* newer = i + 1 < o.steps.size() ? o.steps[i + 1] : nullptr;
            if (newer == nullptr ? step == head : newer->next == step)
                return newer;
        }
    }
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
    if (text == nullptr)
        return;
    char reason[MESSAGE_TEXT_MAX + 1] = {0};
    int16_t n = 0;
    runtime_calls.message_text(zstate->msgcode.data(), reason, &n);
    reason[n < 0 ? 0 : n > MESSAGE_TEXT_MAX ? MESSAGE_TEXT_MAX : n] = '\0';
    char note[MESSAGE_LEN * 2];
    text_format(note, sizeof note, "%s - \"%s\"", reason, line);
    std::strncpy(text, note, MESSAGE_LEN - 1);
    text[MESSAGE_LEN - 1] = '\0';
}

}  // namespace

stored_parse_scope::stored_parse_scope() : reading_(new zstmt_reading), replay_(zstate->replay_mode)
{
    stmt_reading_keep(reading_.get());
    zstate->replay_mode = 1;
}

stored_parse_scope::~stored_parse_scope()
{
    stmt_reading_put_back(*reading_);
    zstate->replay_mode = replay_;
}

int log_reader_start(zdoc_tag* doc, zlogreader* reader)
{
    *reader = zlogreader{};
    // A log replays without references to sections that exist for a while.
    log_purge_temporary_refs(doc);
    reader->head = doc->journal.undo;
    reader->step_count = doc->journal.undo_count;
    step_order_make(reader->head);
    zundostep* oldest = reader->head;
    while (oldest != nullptr && oldest->next != nullptr)
        oldest = oldest->next;
    // Steps without entries are passed over.
    while (oldest != nullptr && oldest->entries == nullptr)
        oldest = step_newer(reader->head, oldest);
    if (oldest == nullptr) {
        // An empty log whose newest undone step has lines is still a log:
        // the reader starts at its end.
        const zundostep* redo = doc->journal.redo;
        return redo != nullptr && redo->entries != nullptr ? 1 : 0;
    }
    reader->step = oldest;
    reader->entry = entry_oldest(oldest);
    return 1;
}

int log_reader_start_after(zdoc_tag* doc, zlogreader* reader, zundostep* after)
{
    *reader = zlogreader{};
    reader->head = doc->journal.undo;
    reader->step_count = doc->journal.undo_count;
    if (reader->head == nullptr || reader->head->entries == nullptr)
        return 0;
    step_order_make(reader->head);
    bool known = false;
    for (zundostep* s = reader->head; s != nullptr && !known; s = s->next)
        known = s == after;
    zundostep* first = nullptr;
    if (known) {
        first = step_newer(reader->head, after);
    } else {
        first = reader->head;
        while (first->next != nullptr)
            first = first->next;
    }
    while (first != nullptr && first->entries == nullptr)
        first = step_newer(reader->head, first);
    reader->step = first;
    reader->entry = first != nullptr ? entry_oldest(first) : nullptr;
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
        int16_t n = 0;
        textblk_get_max(e->text, text, TEXT_LEN - 1, &n);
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
    files_calls.cmdpart_begin(ws);
    bool group_open = false;
    int place;
    while (msgcode_ok() && (place = log_reader_next(&r, text)) != LOG_END) {
        if (text[0] == '\0') {
            // An empty line is not stored; as the last line of its step it
            // still ends the group. Were the group left open, the last line
            // of a next step whose first line is empty as well would be
            // stored as the end of this one, and the rebuild would replay
            // the two steps as one.
            if (place == LOG_LAST || place == LOG_ONLY)
                group_open = false;
            continue;
        }
        files_calls.cmdline_write(ws, files_calls.cmdline_kind_adjust(place, &group_open), text);
    }
    files_calls.cmdpart_end(ws);
    return 1;
}

int use_lines_write(zdoc_tag* doc, zwsfile* ws)
{
    zprogline* p = program_lines(doc);
    if (p == nullptr)
        return 0;
    static char text[TEXT_LEN];
    files_calls.usepart_begin(ws);
    for (; p != nullptr && msgcode_ok(); p = p->next) {
        int16_t n = 0;
        textblk_get_max(p->text, text, TEXT_LEN - 1, &n);
        text[n] = '\0';
        files_calls.useline_write(ws, text);
    }
    files_calls.usepart_end(ws);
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
        runtime_calls.cmdtext_parse_options(repaired.c_str());
    }
    return msgcode_ok() ? 1 : 0;
}

int logline_command_code(const char* line)
{
    stored_parse_scope scope;
    zstate_rec* z = zstate;
    const size_t n = strnlen(line, CMDTEXT_LEN - 1);
    std::memcpy(z->cmdtext.data() + 1, line, n);
    z->cmdtext[n + 1] = ' ';
    z->cmdlen = static_cast<int16_t>(n);
    cmdline_next_token();
    command_word_classify();
    if (!msgcode_ok()) {
        msgcode_clear();
        z->msgcol = ERRCOL_NONE;
        return -1;
    }
    return z->command;
}

int log_restore_from_workspace(zdoc_tag* doc, zwsfile* ws, char* text)
{
    if (files_calls.cmdpart_seek(ws) == 0) {
        doc->open = 1;
        // Without a log no rebuild will renumber the user fonts: a table
        // grown to its fortieth entry is compacted now.
        if (var_exists(doc, "TYPES.F40.TCODE")) {
            zfontmap map{};
            fonts_compact_user(doc, &map, true);
        }
        return 0;
    }
    static char line[CMDLINE_MAX + 1];
    zundojournal& j = doc->journal;
    zstate_rec* z = zstate;
    // The stored lines are parsed, never run.
    stored_parse_scope scope;
    int result = 1;
    bool failed = false;
    // A dropped line that opened a step hands the opening to the next line kept.
    bool open_next = false;
    int kind;
    while (msgcode_ok() && (kind = files_calls.cmdline_read(ws, line)) != 0) {
        runtime_calls.cmdtext_parse_options(line);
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
    j.undo_count = 0;
    j.step_open = 0;
    doc->compact_mark = nullptr;
    if (msgcode_ok()) {
        log_compact(doc);
        // Old parameter menus of a log restored whole are converted.
        if (!failed && stdv_convert_old_menus(doc) == 1)
            result = 7;
    }
    return result;
}

namespace {

constexpr int PROGRAM_LINE_MAX = 4095;

bool ends_with_nocase(const char* name, const char* ext)
{
    size_t n = std::strlen(name), e = std::strlen(ext);
    if (n < e)
        return false;
    for (size_t i = 0; i < e; ++i)
        if (std::toupper(static_cast<unsigned char>(name[n - e + i])) != ext[i])
            return false;
    return true;
}

std::string trimmed(const std::string& t)
{
    size_t a = 0, b = t.size();
    while (a < b && static_cast<unsigned char>(t[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(t[b - 1]) <= ' ')
        --b;
    return t.substr(a, b - a);
}

// Splits a joined line of a program file into its statements.
void statements_split(const std::string& line, std::vector<std::string>* out)
{
    std::string t = trimmed(line);
    if (t.empty())
        return;
    if (t[0] == '!') {
        out->push_back(t);
        return;
    }
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            std::string s = trimmed(t.substr(start, i - start));
            if (!s.empty())
                out->push_back(s);
            start = i + 1;
        }
    }
    std::string s = trimmed(t.substr(start));
    if (!s.empty())
        out->push_back(s);
}

// Reads the statements of a program file; false when it cannot be opened.
// A line longer than a statement may be (after joining) ends the reading:
// *overflow is then the number of statements read before it, and its first
// PROGRAM_LINE_MAX characters are the last statement given; else -1.
bool program_file_read(const std::string& name, std::vector<std::string>* out, int* overflow)
{
    *overflow = -1;
    iostat* channel = nullptr;
    newiostat(&channel);
    char status[6];
    std::memset(status, ' ', sizeof status);
    setiodevice(name.c_str(), 1, channel, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, channel, status);
    if (status[0] != ' ') {
        deliostat(&channel);
        return false;
    }
    static char piece[io_line_max];
    std::string joined;
    std::string physical;
    bool continued = false;   // the previous read stopped inside a long line
    while (!ioeof(channel)) {
        int16_t len = 0;
        ioreadln(channel, piece, &len, io_line_max);
        int st = iostatus_(channel);
        if (st != 0 && st != 3)
            break;
        if (len > 0 && physical.size() <= static_cast<size_t>(PROGRAM_LINE_MAX))
            physical.append(piece, static_cast<size_t>(len));
        continued = st == 3;
        if (continued)
            continue;
        std::string line = physical;
        physical.clear();
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.pop_back();
        bool comment = joined.empty() && !trimmed(line).empty() && trimmed(line)[0] == '!';
        bool more = !comment && !line.empty() && line.back() == '&';
        if (more)
            line.pop_back();
        joined += line;
        if (joined.size() > static_cast<size_t>(PROGRAM_LINE_MAX)) {
            *overflow = static_cast<int>(out->size());
            out->push_back(joined.substr(0, static_cast<size_t>(PROGRAM_LINE_MAX)));
            joined.clear();
            break;
        }
        if (more)
            continue;
        statements_split(joined, out);
        joined.clear();
    }
    if (*overflow < 0 && !physical.empty())
        joined += physical;
    if (*overflow < 0 && joined.size() > static_cast<size_t>(PROGRAM_LINE_MAX)) {
        *overflow = static_cast<int>(out->size());
        out->push_back(joined.substr(0, static_cast<size_t>(PROGRAM_LINE_MAX)));
    } else if (*overflow < 0 && !joined.empty()) {
        statements_split(joined, out);
    }
    char close_status[6];
    closeio(channel, close_status);
    deliostat(&channel);
    return true;
}

}  // namespace

int program_lines_load(zdoc_tag* doc, zwsfile* ws, const char* design_name, char* text)
{
    doc_program_lines_free(doc);
    doc->journal.undo_count = 0;
    doc->journal.step_open = 0;
    std::vector<std::string> statements;
    int overflow = -1;
    int source = 0;
    if (ws != nullptr && files_calls.usepart_seek(ws) != 0) {
        static char line[CMDLINE_MAX + 1];
        while (msgcode_ok() && files_calls.useline_read(ws, line) != 0)
            statements.emplace_back(line);
        if (!msgcode_ok())
            return 0;
        source = 1;
    } else if (design_name != nullptr && design_name[0] != '\0' && !ends_with_nocase(design_name, ".KVD") &&
               !ends_with_nocase(design_name, ".MFG")) {
        if (!program_file_read(std::string(design_name) + ".$", &statements, &overflow))
            return 0;
        source = 2;
    }
    if (source == 0)
        return 0;
    stored_parse_scope scope;
    zprogline** tail = &program_lines(doc);
    for (size_t i = 0; i < statements.size(); ++i) {
        const std::string& s = statements[i];
        if (static_cast<int>(i) == overflow) {
            // A statement too long for a command text is refused, not cut.
            msgcode_set("UITBUF");
            message_note(text, s.c_str());
            msgcode_clear();
            return 4;
        }
        size_t first = 0;
        while (first < s.size() && static_cast<unsigned char>(s[first]) <= ' ')
            ++first;
        if (first < s.size() && s[first] != '!') {
            runtime_calls.cmdtext_parse_options(s.c_str());
            if (msgcode_is("UITUSE"))
                msgcode_clear();
            if (!msgcode_ok()) {
                message_note(text, s.c_str());
                msgcode_clear();
                zstate->msgcol = ERRCOL_NONE;
                return source + 2;
            }
        }
        auto* p = new zprogline{};
        textblk_new(s.data(), static_cast<int>(s.size()), &p->text);
        *tail = p;
        tail = &p->next;
    }
    return program_lines(doc) != nullptr ? source : 0;
}

void doc_program_lines_free(zdoc_tag* doc)
{
    journal_program_lines_free(&doc->journal);
}

namespace {

constexpr int PASTE_BUFFERS_MAX = 200;
constexpr int DESIGN_LINE_FIRST = 100;
constexpr int DESIGN_LINE_LAST = 10100;
constexpr int PLACEHOLDER_PIXELS = 8;
constexpr uint8_t PLACEHOLDER_GREY = 127;

// The document's PASTE section; codes of the lookup are cleared.
zitemtree* paste_section(zdoc_tag* doc)
{
    zitemref ref{};
    if (doc == nullptr || doc->root == nullptr || !doc_path_resolve(doc, ":PASTE", &ref)) {
        msgcode_clear();
        return nullptr;
    }
    msgcode_clear();
    return ref.section;
}

bool steps_hold_paste(const zundostep* steps)
{
    for (const zundostep* s = steps; s != nullptr; s = s->next)
        for (const zundoline* e = s->entries; e != nullptr; e = e->next)
            if (e->command == cmdno::C_PASTE || e->command == cmdno::C_PASTED)
                return true;
    return false;
}

// The only item of a paste buffer when it is a picture, else null.
zitem* buffer_single_image(zitemtree* buffer)
{
    zitem* head = nullptr;
    section_item_list(buffer, &head);
    return head != nullptr && head->link == nullptr && head->kind == TIMAGE ? head : nullptr;
}

// Replaces the picture of a paste buffer by an 8 x 8 grey placeholder that
// keeps its line, placement, size and corners.
bool buffer_image_shrink(zdoc_tag* doc, zitemtree* buffer, zitem* old)
{
    const zimageitem* o = item_as_image(old);
    zitem* fresh = nullptr;
    uint8_t* rows = image_alloc(PLACEHOLDER_PIXELS, PLACEHOLDER_PIXELS, 8, 0, 0, &fresh);
    if (rows == nullptr || fresh == nullptr)
        return false;
    const zimage* raster = image_of_item(fresh);
    std::memset(rows, PLACEHOLDER_GREY, static_cast<size_t>(raster->stride) * PLACEHOLDER_PIXELS);
    zimageitem* n = item_as_image(fresh);
    n->line = o->line;
    n->placement = o->placement;
    // The same size on the drawing: 8 pixels span what the old ones spanned.
    if (o->pixels.x > 0.0f && o->pixels.y > 0.0f) {
        n->dpi.x = o->dpi.x * PLACEHOLDER_PIXELS / o->pixels.x;
        n->dpi.y = o->dpi.y * PLACEHOLDER_PIXELS / o->pixels.y;
    }
    for (int i = 0; i < 4; ++i)
        n->corners[i] = o->corners[i];
    n->corners_set = o->corners_set;
    n->type = o->type;
    const int line = o->line;
    section_delete_line(buffer, line);
    msgcode_clear();
    itemtree_insert_item(doc, &fresh, buffer);
    return true;
}

}  // namespace

int log_has_paste(zdoc_tag* doc)
{
    zlogreader reader;
    if (log_reader_start(doc, &reader) == 0)
        return 0;
    static char line[TEXT_LEN];
    while (log_reader_next(&reader, line) != LOG_END) {
        if (line[0] == '\0')
            continue;
        const int code = logline_command_code(line);
        if (code < 0)
            return 8;
        if (code == cmdno::C_PASTE || code == cmdno::C_PASTED)
            return -1;
    }
    return 0;
}

int paste_section_in_log(zdoc_tag* doc)
{
    zitemtree* paste = paste_section(doc);
    if (paste == nullptr || line_last(paste) <= 0)
        return 0;
    if (steps_hold_paste(doc->journal.undo) || steps_hold_paste(doc->journal.redo))
        return 1;
    return log_has_paste(doc) == -1 ? 1 : 0;
}

int paste_line_delete(zdoc_tag* doc, int line)
{
    zitemtree* paste = paste_section(doc);
    if (paste == nullptr)
        return 0;
    bool deleted = false;
    if (line < 1) {
        zitemtree* parent = paste->header->parent;
        // The line at which PASTE stands in its parent.
        int at = -1;
        for (int l = line_last(parent); l > 0 && at < 0; --l)
            if (section_find_line(parent, l) == paste)
                at = l;
        deleted = at > 0 && section_delete_line(parent, at);
    } else {
        deleted = section_find_line(paste, line) != nullptr && section_delete_line(paste, line);
    }
    msgcode_clear();
    return deleted ? 1 : 0;
}

int paste_images_shrink_unused(zdoc_tag* doc)
{
    log_compact(doc);
    msgcode_clear();
    zitemtree* paste = paste_section(doc);
    const int last = paste != nullptr ? line_last(paste) : 0;
    if (last <= 0)
        return 0;
    // Candidates: buffers holding one picture and nothing else.
    std::vector<std::pair<zitemtree*, zitem*>> candidates;
    for (int n = 1; n <= std::min(last, PASTE_BUFFERS_MAX); ++n) {
        zitemtree* buffer = section_find_line(paste, n);
        zitem* image = buffer != nullptr && buffer->header != nullptr ? buffer_single_image(buffer) : nullptr;
        if (image != nullptr)
            candidates.emplace_back(buffer, image);
    }
    if (candidates.empty())
        return 0;
    // Pictures the design shows: the entries at lines 100 to 10100 of the
    // root and everything below them.
    std::vector<bool> used(candidates.size(), false);
    auto note = [&](const zitem* item) {
        if (item->kind != TIMAGE)
            return;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (item_as_image(item)->picture == item_as_image(candidates[i].second)->picture)
                used[i] = true;
    };
    for (int l = DESIGN_LINE_FIRST; l <= DESIGN_LINE_LAST; ++l) {
        zitemtree* entry = section_find_line(doc->root, l);
        if (entry == nullptr)
            continue;
        if (entry->header == nullptr) {
            if (entry->item != nullptr)
                note(entry->item);
            continue;
        }
        zscandata* scan = nullptr;
        scan_start_section(doc, entry, nullptr, geom_tol, xform_identity, &scan);
        while (scan != nullptr) {
            zitem* item = nullptr;
            if (scan_next(&scan, &item) == nullptr || item == nullptr)
                break;
            if (item->kind == TSECTION || item->kind == TNULL)
                item_free(&item);
            else
                note(item);
        }
        scan_end(&scan);
    }
    msgcode_clear();
    int shrunk = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (!used[i] && buffer_image_shrink(doc, candidates[i].first, candidates[i].second))
            ++shrunk;
    return shrunk;
}
