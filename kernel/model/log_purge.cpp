// Purge of references to temporary sections: every command line of the log
// is looked at for item references (an ITEMREF section path, the references
// that a parse of a keyword statement records, the reference lists of the
// commands that edit referenced items, the line numbers of MOVEPOINT and
// FOLlow); those that lead into a temporary top section are blanked, and a
// line left without references is removed with its step when that empties it.
// The interpreter's command text and token state are kept around the purge.

#include "kernel/model/upper_calls.h"
#include "kernel/model/log_purge.h"

#include <array>
#include <cstring>
#include <string>

#include "kernel/lang/command_reader.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/model/undo_pools.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"

using namespace cmdno;

namespace {

constexpr int TEXT_MAX = 4096;

bool temporary_class(int c)
{
    return c == 11 || c == 13;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_of(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        c = upper(c);
    return u;
}

// The entry's command text; false for a text longer than a command text,
// which is left as it is.
bool entry_text(const zundoline* entry, std::string* text)
{
    static char buffer[TEXT_MAX + 1];
    text->clear();
    int length = textblk_length(entry->text);
    if (length <= 0 || length > TEXT_MAX)
        return false;
    int32_t n = 0;
    textblk_get_len(entry->text, buffer, &n);
    if (n < 0 || n > TEXT_MAX)
        return false;
    text->assign(buffer, static_cast<size_t>(n));
    return true;
}

void entry_text_set(zundoline* entry, const std::string& text)
{
    textblk_set(&entry->text, text.data(), static_cast<int>(text.size()));
}

// The top section of a section node: the named ancestor directly below the
// root; null for the root itself.
zitemtree* top_section(zitemtree* s)
{
    if (s == nullptr || s->header == nullptr || s->header->parent == nullptr)
        return nullptr;
    for (int guard = 0; guard < 10000; ++guard) {
        zitemtree* parent = s->header->parent;
        if (parent->header == nullptr || parent->header->parent == nullptr)
            return s;
        s = parent;
    }
    return nullptr;
}

// The text from start up to the next ":" or "," (looked for from the second
// character on) is temporary.
// Blanks the reference text[p..e) when it names a temporary section, counting
// it as removed, else as kept.
void blank_if_temporary(std::string& text, size_t p, size_t e, bool temporary, int* removed, int* kept)
{
    if (!temporary) {
        ++*kept;
        return;
    }
    for (size_t i = p; i < e; ++i)
        text[i] = ' ';
    ++*removed;
}

bool path_text_is_temporary(const std::string& text, size_t start)
{
    size_t end = start + 1;
    while (end < text.size() && text[end] != ':' && text[end] != ',')
        ++end;
    if (start >= text.size())
        return false;
    size_t n = (end > text.size() ? text.size() : end) - start;
    return itemref_text_is_temporary(text.data() + start, static_cast<int>(n)) == 1;
}

// Deletes each blank of text that another blank follows, or that stands at
// the list start; seps also treats commas so.
std::string squeeze(const std::string& text, size_t list_start, bool commas)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool sep = c == ' ' || (commas && c == ',');
        if (sep && ((i + 1 < text.size() && text[i + 1] == ' ') || i == list_start))
            continue;
        out += c;
    }
    return out;
}

// The position after the first word-start occurrence of keyword in the
// upper-cased text and the rest of that word; npos when absent.
size_t after_keyword(const std::string& up, const char* keyword)
{
    size_t k = std::strlen(keyword);
    for (size_t p = up.find(keyword); p != std::string::npos; p = up.find(keyword, p + 1)) {
        if (p > 0 && static_cast<unsigned char>(up[p - 1]) > ' ')
            continue;
        size_t e = p + k;
        while (e < up.size() && up[e] >= 'A' && up[e] <= 'Z')
            ++e;
        return e;
    }
    return std::string::npos;
}

// The start of the options: after the command word and its blanks.
size_t options_start(const std::string& text)
{
    size_t p = 0;
    while (p < text.size() && text[p] == ' ')
        ++p;
    while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ')
        ++p;
    return p;
}

// The spans the parse of a keyword statement recorded.
bool parsed_refs_temporary(const std::string& up)
{
    runtime_calls.cmdtext_parse_options(up.c_str());
    if (!msgcode_ok()) {
        msgcode_clear();
        return false;
    }
    // The analysis records are kept: resolving the paths parses names.
    std::array<int16_t, OBJREF_MAX + OBJTAB_MAX + 1> starts{};
    int n = 0;
    for (int i = 0; i < expr_analysis.objref_count && i < OBJREF_MAX; ++i)
        starts[static_cast<size_t>(n++)] = expr_analysis.objref_start[static_cast<size_t>(i)];
    for (int i = 0; i < line_analysis.objects && i < OBJTAB_MAX; ++i)
        starts[static_cast<size_t>(n++)] = line_analysis.obj_start[i];
    if (line_analysis.ref_start > 0)
        starts[static_cast<size_t>(n++)] = line_analysis.ref_start;
    for (int i = 0; i < n; ++i) {
        int s = starts[static_cast<size_t>(i)];
        if (s >= 1 && static_cast<size_t>(s) <= up.size() && path_text_is_temporary(up, static_cast<size_t>(s - 1)))
            return true;
    }
    return false;
}

bool listed_command(int c)
{
    switch (c) {
    case C_ADJUST: case C_ADJUSTARC: case C_ADJUSTBEZ: case C_AREA: case C_BRIDGE: case C_CHANGE:
    case C_CHOP: case C_COLOR: case C_COPYC: case C_COPYD: case C_DELETE: case C_DIMENSION: case C_DL:
    case C_FOLLOW: case C_HOLES: case C_HOOK: case C_INTERSECT: case C_KERF: case C_LENGTH: case C_LOOPADD:
    case C_LOOPHATCH: case C_LOOPSUB: case C_LOOPWIN: case C_MATE: case C_MOVELASSO: case C_MOVEPOINT:
    case C_NICK: case C_PARAGRAPH: case C_REBRIDGE: case C_REPLACE: case C_SIZE: case C_SMOOTH:
    case C_SPLIT: case C_STRAIGHT: case C_STROKE: case C_TRANSFORM: case C_TRIMP: case C_UNGROUP:
    case C_UNGROUPALL: case C_UNGROUPM:
        return true;
    default:
        return false;
    }
}

// Whether the entry is to be removed.
bool entry_purge(zdoc_tag* doc, zundoline* entry)
{
    zstate_rec* z = zstate;
    std::string text;
    if (!entry_text(entry, &text))
        return false;
    std::string up = upper_of(text);
    size_t at = up.find("ITEMREF (");
    if (at != std::string::npos)
        return path_text_is_temporary(up, at + 9);

    std::memcpy(z->cmdtext.data() + 1, up.data(), up.size());
    z->cmdlen = static_cast<int16_t>(up.size());
    cmdline_next_token();
    command_word_classify();
    int command = z->command;
    msgcode_clear();
    if (command == C_KEYWORD_STATEMENT)
        return parsed_refs_temporary(up);
    if (!listed_command(command))
        return false;
    int removed = 0;
    int kept = 0;
    if (command == C_MOVEPOINT) {
        logline_purge_numbered_refs(doc, entry, "ITEM", &removed, &kept);
    } else if (command == C_FOLLOW) {
        logline_purge_numbered_refs(doc, entry, "ITE", &removed, &kept);
    } else {
        logline_purge_item_refs(entry, nullptr, &removed, &kept);
        if (command == C_MOVELASSO) {
            logline_purge_item_refs(entry, "STARTPT", &removed, &kept);
            logline_purge_item_refs(entry, "ENDPT", &removed, &kept);
        }
    }
    return removed > 0 && kept == 0;
}

// The interpreter state that the purge's parses change.
struct kept_state {
    zstmt_reading reading;
    int16_t msgcol, loopvar_count;
    zmsgcode msgcode;
};

void state_keep(kept_state* k)
{
    const zstate_rec* z = zstate;
    stmt_reading_keep(&k->reading);
    k->msgcol = z->msgcol;
    k->loopvar_count = z->loopvar_count;
    k->msgcode = z->msgcode;
}

void state_put_back(const kept_state& k)
{
    zstate_rec* z = zstate;
    stmt_reading_put_back(k.reading);
    z->msgcol = k.msgcol;
    z->loopvar_count = k.loopvar_count;
    z->msgcode = k.msgcode;
}

}  // namespace

int itemref_text_is_temporary(const char* text, int length)
{
    if (current_view_get() == nullptr || length <= 0)
        return 0;
    const zmsgcode before = zstate->msgcode;
    msgcode_clear();
    zitemref ref{};
    path_resolve_current(text, length, &ref);
    int result = 0;
    if (msgcode_ok()) {
        zitemtree* top = top_section(ref.section);
        result = top != nullptr && top->header != nullptr && temporary_class(top->header->sclass) ? 1 : 0;
    }
    msgcode_clear();
    zstate->msgcode = before;
    return result;
}

int logline_purge_item_refs(zundoline* entry, const char* keyword, int* removed, int* kept)
{
    std::string text;
    if (!entry_text(entry, &text))
        return 0;
    std::string up = upper_of(text);
    size_t start = 0;
    size_t keyword_at = std::string::npos;
    if (keyword != nullptr) {
        size_t k = std::strlen(keyword);
        keyword_at = up.find(keyword);
        if (keyword_at == std::string::npos)
            return 0;
        start = keyword_at + k;
    } else {
        start = options_start(up);
    }
    // INTersect with KEEP n: the n-th reference stays unexamined.
    int keep = 0;
    bool intersect = entry->command == C_INTERSECT;
    if (intersect) {
        size_t kp = after_keyword(up, "KEEP");
        if (kp != std::string::npos) {
            while (kp < up.size() && up[kp] == ' ')
                ++kp;
            if (kp < up.size() && up[kp] >= '0' && up[kp] <= '9')
                keep = up[kp] - '0';
        }
    }
    int here_removed = 0;
    int here_kept = 0;
    int number = 0;
    size_t list_start = std::string::npos;
    for (size_t p = start; p < up.size();) {
        while (p < up.size() && static_cast<unsigned char>(up[p]) < '!')
            ++p;
        if (p >= up.size())
            break;
        char c = up[p];
        if (!(c == '(' || c == '.' || (c >= '0' && c <= '9')))
            break;
        size_t e = p;
        while (e < up.size() && static_cast<unsigned char>(up[e]) >= '!')
            ++e;
        if (list_start == std::string::npos)
            list_start = p;
        ++number;
        bool examined = !intersect || keep == 0 || (number <= 2 && number != keep);
        if (!examined) {
            // A reference passed over stays in the line.
            ++here_kept;
        } else {
            size_t open = up.find('(', p);
            bool temporary = false;
            if (open != std::string::npos && open < e) {
                size_t comma = open + 1;
                while (comma < e && up[comma] != ',')
                    ++comma;
                temporary = itemref_text_is_temporary(up.data() + open + 1, static_cast<int>(comma - open - 1)) == 1;
            }
            blank_if_temporary(text, p, e, temporary, &here_removed, &here_kept);
        }
        p = e;
    }
    if (here_removed > 0) {
        if (here_kept == 0 && keyword != nullptr)
            for (size_t i = keyword_at; i < start; ++i)
                text[i] = ' ';
        entry_text_set(entry, squeeze(text, list_start, false));
    }
    *removed += here_removed;
    *kept += here_kept;
    return here_kept;
}

int logline_purge_numbered_refs(zdoc_tag* doc, zundoline* entry, const char* keyword, int* removed, int* kept)
{
    std::string text;
    if (!entry_text(entry, &text))
        return 0;
    std::string up = upper_of(text);
    size_t p = after_keyword(up, keyword);
    if (p == std::string::npos || doc == nullptr)
        return 0;
    int here_removed = 0;
    int here_kept = 0;
    size_t list_start = std::string::npos;
    while (p < up.size()) {
        while (p < up.size() && (up[p] == ' ' || up[p] == ','))
            ++p;
        if (p >= up.size() || up[p] < '0' || up[p] > '9')
            break;
        if (list_start == std::string::npos)
            list_start = p;
        size_t e = p;
        while (e < up.size() && up[e] != ' ' && up[e] != ',')
            ++e;
        // A decimal number: digits with an optional fraction.
        double v = 0.0;
        bool ok = true;
        bool dot = false;
        double scale = 0.1;
        for (size_t i = p; i < e && ok; ++i) {
            char c = up[i];
            if (c == '.' && !dot) {
                dot = true;
            } else if (c >= '0' && c <= '9') {
                if (dot) {
                    v += (c - '0') * scale;
                    scale /= 10.0;
                } else if (v < 1e6) {
                    v = v * 10.0 + (c - '0');
                }
            } else {
                ok = false;
            }
        }
        bool temporary = false;
        if (ok && v >= 0.009 && v <= 300.002 && doc->root != nullptr) {
            int line = static_cast<int>(v * 100.0 + 0.1);
            zitemtree* node = section_find_line(doc->root, line);
            temporary = node != nullptr && node->header != nullptr && temporary_class(node->header->sclass);
        }
        blank_if_temporary(text, p, e, temporary, &here_removed, &here_kept);
        p = e;
    }
    if (here_removed > 0)
        entry_text_set(entry, squeeze(text, list_start, true));
    *removed += here_removed;
    *kept += here_kept;
    return here_kept;
}

namespace {

bool range_in(const zundorange* list, const zundorange* range)
{
    for (; list != nullptr; list = list->next)
        if (list == range)
            return true;
    return false;
}

// Before an entry is freed: the journal's last ranges must not name its
// ranges, or the next hook would continue a freed range.
void entry_forget(zundojournal* j, const zundoline* entry)
{
    const zundorange* ranges[] = {j->last_old, j->last_new};
    for (const zundorange* r : ranges) {
        if (r != nullptr && (range_in(entry->old_ranges, r) || range_in(entry->new_ranges, r))) {
            runtime_calls.undo_merge_reset(j);
            return;
        }
    }
}

// Before a step is freed: the remembered step may not name it, and the
// compaction mark moves to the next older step (the steps newer than the
// mark stay the same).
void step_forget(zdoc_tag* doc, const zundostep* step, zundostep* older)
{
    if (doc->journal.remembered == step)
        doc->journal.remembered = nullptr;
    if (doc->compact_mark == step)
        doc->compact_mark = older;
}

}  // namespace

void log_purge_temporary_refs(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    kept_state kept;
    state_keep(&kept);
    zundojournal& j = doc->journal;
    zundostep** step_link = &j.undo;
    int32_t steps = 0;
    while (*step_link != nullptr) {
        zundostep* step = *step_link;
        zundoline** link = &step->entries;
        bool emptied = false;
        while (*link != nullptr) {
            zundoline* entry = *link;
            if (!entry->saved_value && entry->text != nullptr && entry_purge(doc, entry)) {
                *link = entry->next;
                entry->next = nullptr;
                entry_forget(&j, entry);
                undoline_list_free(doc, &entry);
                emptied = true;
                continue;
            }
            link = &entry->next;
        }
        if (emptied && step->entries == nullptr) {
            *step_link = step->next;
            step_forget(doc, step, step->next);
            step->next = nullptr;
            undostep_free(doc, step);
            continue;
        }
        ++steps;
        step_link = &step->next;
    }
    // The undoable steps cannot outnumber the steps left.
    if (j.undo_count > steps)
        j.undo_count = steps;
    state_put_back(kept);
}
