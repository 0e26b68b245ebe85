// Compaction of a document's command log. Passes over the steps newer than
// the compaction mark repeat until one merges nothing: each pass gathers a
// run of one-line steps of the same kind on the same item part and merges it
// as soon as a line ends it, then starts again after the merged step.

#include "kernel/model/upper_calls.h"
#include "kernel/model/log_compact.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/lang/command_tables.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/undo_pools.h"
#include "kernel/core/zstate.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"

using namespace cmdno;

namespace {

// Shortens a document's undo journal by folding repeated moves or attribute changes of the same
// items into one recorded command. log_compact flattens the journal into a step_index, reads it
// line by line, and lets logline_item_part and the option parsers decide whether a line extends
// the compact_run being gathered. When a run ends, its newer steps are freed and the text of its
// oldest step is rewritten with the summed or combined options. The journal's list leads from
// newest to oldest, so the walk reverses it, while the freeing works on the links themselves.
constexpr int TEXT_LEN = 4096;
constexpr double ANGLE_TOLERANCE = 0.005;

// Half-open range of offsets into the whole text, not relative to from, so they can serve directly
// as cut positions.
struct word_span {
    size_t start, end;
};

// Blank-separated words from a position.
std::vector<word_span> blank_words(const std::string& t, size_t from)
{
    std::vector<word_span> out;
    size_t p = from;
    while (p < t.size()) {
        while (p < t.size() && t[p] == ' ')
            ++p;
        if (p >= t.size())
            break;
        size_t s = p;
        while (p < t.size() && t[p] != ' ')
            ++p;
        out.push_back({s, p});
    }
    return out;
}

// Words of a change line: a quoted string ('...', "...", and `...` when the
// backquote follows a blank) is part of its word.
std::vector<word_span> quoted_words(const std::string& t, size_t from)
{
    std::vector<word_span> out;
    size_t p = from;
    while (p < t.size()) {
        while (p < t.size() && t[p] == ' ')
            ++p;
        if (p >= t.size())
            break;
        size_t s = p;
        while (p < t.size() && t[p] != ' ') {
            char c = t[p];
            // The character before is tested while p still stands on c, so a backquote inside a
            // word is ordinary, whereas the other two quotes open a string anywhere.
            bool opens = c == '\'' || c == '"' || (c == '`' && p > 0 && t[p - 1] == ' ');
            ++p;
            if (opens) {
                // Blanks inside the string are passed over here; without a closing quote the word
                // runs to the end of the text.
                while (p < t.size() && t[p] != c)
                    ++p;
                if (p < t.size())
                    ++p;
            }
        }
        out.push_back({s, p});
    }
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Both parentheses must be in one word: (A,1) counts, while (A, 1) splits at the blank into two
// words that each fail.
bool has_parens(const std::string& w)
{
    return w.find('(') != std::string::npos && w.find(')') != std::string::npos;
}

// The limit of 10 also means that a recognised keyword fits zchangeopt::word with its terminator.
int keyword_of(const std::string& w)
{
    if (w.size() > 10)
        return KW_NONE;
    return keyword_find_cstr(w.c_str());
}

bool is_justification(int kw)
{
    // Looked up once, on the first call. A name the table does not know gives KW_NONE, which the
    // loop skips so that an unknown word is not taken for a justification.
    static const int words[] = {keyword_find_cstr("BOTTOM"), keyword_find_cstr("CENTER"), keyword_find_cstr("LEFT"),
                                keyword_find_cstr("RIGHT"), keyword_find_cstr("TOP")};
    for (int w : words)
        if (w != KW_NONE && w == kw)
            return true;
    return false;
}

// Options that keep a change line out of every merge: change_line_parse refuses the whole line,
// which then ends the open run and opens none.
bool refused_in_merge(int kw)
{
    static const int words[] = {keyword_find_cstr("BNUMDEF"), keyword_find_cstr("BWIDDEF"),
                                keyword_find_cstr("PARALLEL"), keyword_find_cstr("WINDOW")};
    for (int w : words)
        if (w != KW_NONE && w == kw)
            return true;
    return false;
}

std::string entry_text(const zundoline* e)
{
    if (e->text == nullptr)
        return std::string();
    std::vector<char> buf(TEXT_LEN);
    int16_t n = 0;
    textblk_get_max(e->text, buf.data(), TEXT_LEN - 1, &n);
    return std::string(buf.data(), static_cast<size_t>(n));
}

void entry_text_set(zundoline* e, const std::string& t)
{
    // log_compact checks the length before it gets here, so the cut matters for
    // log_merge_move_lines and log_merge_change_lines, which do not.
    std::string cut = t.size() > static_cast<size_t>(TEXT_LEN - 1) ? t.substr(0, TEXT_LEN - 1) : t;
    textblk_free(&e->text);
    textblk_new(cut.data(), static_cast<int>(cut.size()), &e->text);
}

// Frees the steps newer than first up to next (exclusive; to the newest
// step without next) and links first in their place.
void run_steps_free(zdoc_tag* doc, zundostep* first, zundostep* next)
{
    zundojournal& j = doc->journal;
    // Links lead from newer to older, so the steps to free begin right behind next, or at the head
    // without it. first must be reachable from there, otherwise the loop frees everything to the
    // end of the list.
    zundostep** link = next != nullptr ? &next->next : &j.undo;
    // Every step between stays reachable from *link until first.
    while (*link != nullptr && *link != first) {
        zundostep* s = *link;
        *link = s->next;
        s->next = nullptr;
        undostep_free(doc, s);
    }
}

const char* unit_mark(const zdoc_tag* doc)
{
    return doc->unit == 1.0f ? "#M" : "#I";
}

// A run of lines being gathered.
struct compact_run {
    // 0 means no run is open; a merge needs at least 2.
    int lines = 0;
    int kind = 0;                 // 1 TRAnsform, 2 CHAnge, 3 MOVELASSO
    zundostep* first = nullptr;
    size_t first_index = 0;       // place of first in the walk's step list
    // Compared character by character, so the same items in another order or spelling end the run.
    std::string items;
    // Offsets into the first line's text, where the merged text is cut. first_value >= 0 also
    // tells a BY run from a polar one.
    int first_value = -1, angle_pos = -1, length_pos = -1, first_option = -1;
    // dx, dy and length add up over the run; angle stays that of the first line.
    float dx = 0, dy = 0, angle = 0, length = 0;
    int count = 0;
    zchangeopt table[CHANGE_TABLE_MAX];
};

}  // namespace

bool text_starts_startp(const char* text, int pos)
{
    const char* p = text + pos;
    while (*p == ' ')
        ++p;
    static const char word[] = "STARTP";
    for (int i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != word[i])
            return false;
    return true;
}

int logline_item_part(const char* text, char* part)
{
    // Emptied up front so that each return of 0 leaves an empty part, which is what log_compact
    // tests.
    part[0] = '\0';
    const std::string t = text;
    const auto words = blank_words(t, 0);
    if (words.size() < 2)
        return 0;
    auto word = [&](size_t i) { return t.substr(words[i].start, words[i].end - words[i].start); };
    size_t end = 0;
    // The first word is the command, so items start at the second. "TRAnsform (A,1) (B,2) BY 1 2"
    // gives the part "(A,1) (B,2)" and returns 21, the offset just behind it.
    size_t begin = words[1].start;
    size_t i = 1;
    while (i < words.size() && has_parens(word(i)))
        end = words[i++].end;
    if (end == 0 && upper(word(0)) == "MOVELASSO") {
        // Up to two groups opened by STARTP... or ENDPT, each with the
        // parenthesised words that follow it.
        i = 1;
        for (int group = 0; group < 2 && i < words.size(); ++group) {
            std::string w = word(i);
            if (!text_starts_startp(w.c_str(), 0) && upper(w.substr(0, 5)) != "ENDPT")
                break;
            end = words[i++].end;
            while (i < words.size() && has_parens(word(i)))
                end = words[i++].end;
        }
        // The part now starts at the beginning of the text, command word included, unlike the
        // plain item list above.
        begin = 0;
    }
    if (end == 0)
        return 0;
    std::string p = t.substr(begin, end - begin);
    // Only the copy is limited to the caller's 4,096 bytes; the returned offset still refers to
    // the full text, so the options are parsed from the right place.
    if (p.size() > static_cast<size_t>(TEXT_LEN - 1))
        p.resize(static_cast<size_t>(TEXT_LEN - 1));
    std::memcpy(part, p.c_str(), p.size() + 1);
    return static_cast<int>(end);
}

namespace {

// move_line_parse that also counts the words it passed over before the
// values (other than GROUP).
int move_words_parse(const char* text, int start, int* first_value, float* dx, float* dy, int* angle_pos,
                     float* angle, int* length_pos, float* length, int* skipped)
{
    *skipped = 0;
    *dx = *dy = *angle = *length = 0.0f;
    *first_value = *angle_pos = *length_pos = -1;
    const std::string t = text;
    if (start < 0 || static_cast<size_t>(start) > t.size())
        return 0;
    // Which value the next word must be. BY 1 2 goes through DX, DY and back to NONE; each polar
    // keyword asks for a single value.
    enum { NONE, DX, DY, ANGLE, LENGTH } expect = NONE;
    bool by_value = false, angle_seen = false, length_seen = false;
    char message[MESSAGE_TEXT_MAX + 1];
    for (const word_span& s : blank_words(t, static_cast<size_t>(start))) {
        std::string w = t.substr(s.start, s.end - s.start);
        // Outputs filled before a refusal keep their values, so callers must go by the return
        // value.
        if (w.size() > 25)
            return 0;
        std::string u = upper(w);
        // Tested before the expected value, so GROUP neither counts as skipped nor takes the place
        // of a number.
        if (u == "GROUP")
            continue;
        if (u == "BY") {
            expect = DX;
            continue;
        }
        if (u == "BYANGLE") {
            *angle_pos = static_cast<int>(s.start);
            expect = ANGLE;
            continue;
        }
        if (u == "BYLENGTH") {
            *length_pos = static_cast<int>(s.start);
            expect = LENGTH;
            continue;
        }
        if (expect != NONE) {
            // A parenthesis may only open the expression: (1+1) is evaluated, A(1) refuses the
            // line without evaluation.
            size_t paren = w.find('(');
            if (paren != std::string::npos && paren != 0)
                return 0;
            float v = runtime_calls.expr_eval_text(w.c_str(), message);
            // A value that cannot be evaluated only means that the line does not merge, so the
            // message code is cleared and does not reach the running command.
            if (message[0] != '\0') {
                msgcode_clear();
                return 0;
            }
            switch (expect) {
            case DX:
                *dx = v;
                *first_value = static_cast<int>(s.start);
                // Set with the first value already, which makes dy optional: BY 1 is complete with
                // dy 0.
                by_value = true;
                expect = DY;
                break;
            case DY:
                *dy = v;
                expect = NONE;
                break;
            case ANGLE:
                *angle = v;
                angle_seen = true;
                expect = NONE;
                break;
            default:
                *length = v;
                length_seen = true;
                expect = NONE;
                break;
            }
            continue;
        }
        // Once the values are complete, a stray word refuses the line, as in BY 1 2 EXTRA; before
        // that it is only counted.
        if (by_value || (angle_seen && length_seen))
            return 0;
        ++*skipped;
    }
    return by_value || (angle_seen && length_seen) ? 1 : 0;
}

}  // namespace

// Drops the count of skipped words: ITEMS BY 1 2 is accepted here, whereas log_compact keeps such
// a line out of its runs.
int move_line_parse(const char* text, int start, int* first_value, float* dx, float* dy, int* angle_pos,
                    float* angle, int* length_pos, float* length)
{
    int skipped = 0;
    return move_words_parse(text, start, first_value, dx, dy, angle_pos, angle, length_pos, length, &skipped);
}

int change_line_parse(const char* text, int start, int* count, zchangeopt* table, int* first_option)
{
    const std::string t = text;
    if (start < 0 || static_cast<size_t>(start) > t.size())
        return 0;
    const auto words = quoted_words(t, static_cast<size_t>(start));
    size_t i = 0;
    // TO must be a word of its own. Quoted strings stay whole, so a TO inside one is not taken for
    // the separator.
    while (i < words.size() && upper(t.substr(words[i].start, words[i].end - words[i].start)) != "TO")
        ++i;
    if (i >= words.size())
        return 0;
    ++i;
    struct option {
        int kw;
        size_t word_start, word_end, value_start, value_end;
    };
    std::vector<option> opts;
    for (; i < words.size(); ++i) {
        std::string w = t.substr(words[i].start, words[i].end - words[i].start);
        int kw = keyword_of(w);
        if (kw != KW_NONE) {
            opts.push_back({kw, words[i].start, words[i].end, 0, 0});
        } else if (!opts.empty()) {
            // value_end 0 means no value yet. The value spans the first to the last word before
            // the next keyword, with the blanks between them.
            if (opts.back().value_end == 0)
                opts.back().value_start = words[i].start;
            opts.back().value_end = words[i].end;
        }
    }
    // The sum is tested before duplicates are folded: with 4 entries held, a line of 3 options is
    // refused even if it would only replace existing ones.
    if (opts.empty() || opts.size() > 10 || *count + static_cast<int>(opts.size()) > CHANGE_TABLE_MAX)
        return 0;
    const int format = keyword_find_cstr("FORMAT");
    bool justification = false;
    for (const option& o : opts) {
        // The refusals all come before the table is touched, so a refused line leaves the gathered
        // run intact and ready to merge.
        if (refused_in_merge(o.kw))
            return 0;
        size_t n = o.value_end > o.value_start ? o.value_end - o.value_start : 0;
        // A longer value refuses the line instead of being cut by the copy into zchangeopt::value.
        if (n > 255)
            return 0;
        if (o.kw == format && t.substr(o.value_start, n).find('`') != std::string::npos)
            return 0;
        justification = justification || is_justification(o.kw);
    }
    // Justifications of earlier lines give way to this line's.
    int n = *count;
    if (justification) {
        int k = 0;
        // Survivors move down in place and keep their order. With COLor 3 and LEFt held, the line
        // RIGht COLor 4 removes LEFt, adds RIGht and turns COLor 3 into COLor 4, giving COLor 4
        // RIGht.
        for (int e = 0; e < n; ++e)
            if (!is_justification(table[e].keyword))
                table[k++] = table[e];
        n = k;
    }
    for (const option& o : opts) {
        zchangeopt entry{};
        entry.keyword = o.kw;
        std::string w = t.substr(o.word_start, o.word_end - o.word_start);
        std::strncpy(entry.word, w.c_str(), sizeof entry.word - 1);
        if (o.value_end > o.value_start) {
            std::string v = t.substr(o.value_start, o.value_end - o.value_start);
            std::strncpy(entry.value, v.c_str(), sizeof entry.value - 1);
        }
        int slot = -1;
        // A repeated option takes over its old slot, so the order of first appearance stays.
        // Justifications are not searched for: older ones are gone, and several in one line are
        // all appended.
        if (!is_justification(o.kw))
            for (int e = 0; e < n; ++e)
                if (table[e].keyword == o.kw)
                    slot = e;
        if (slot >= 0)
            table[slot] = entry;
        else
            table[n++] = entry;
    }
    *count = n;
    *first_option = static_cast<int>(opts.front().word_start);
    return 1;
}

namespace {

// The rewritten first line of a merged run of moves.
std::string move_merge_text(const zdoc_tag* doc, const std::string& t, int first_value, float dx, float dy,
                            int angle_pos, float angle, int length_pos, float length)
{
    const char* mark = unit_mark(doc);
    std::vector<char> out(t.size() + 256);
    if (first_value >= 0) {
        // Cut right before the first value, so BY and its blank stay and the format adds a second
        // blank. Whatever followed the values, such as GROUP, is dropped.
        std::string cut = t.substr(0, std::min(static_cast<size_t>(first_value), t.size()));
        std::snprintf(out.data(), out.size(), "%s %6.4f*%s %6.4f*%s", cut.c_str(), static_cast<double>(dx), mark,
                      static_cast<double>(dy), mark);
    } else {
        // The two keywords may come in either order, so the earlier one marks the cut; the output
        // puts BYANGLE first in both cases.
        int at = angle_pos < 0 ? length_pos : length_pos < 0 ? angle_pos : std::min(angle_pos, length_pos);
        std::string cut = t.substr(0, std::min(static_cast<size_t>(at < 0 ? 0 : at), t.size()));
        std::snprintf(out.data(), out.size(), "%s BYANGLE %6.4f BYLENGTH %6.4f*%s", cut.c_str(),
                      static_cast<double>(angle), static_cast<double>(length), mark);
    }
    return out.data();
}

// The rewritten first line of a merged run of changes.
std::string change_merge_text(std::string t, int first_option, int count, const zchangeopt* table)
{
    // Keeps the text through TO. Everything behind it is rebuilt from the table, which must
    // therefore hold the first line's own options too.
    t = t.substr(0, std::min(static_cast<size_t>(first_option < 0 ? 0 : first_option), t.size()));
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    for (int i = 0; i < count; ++i) {
        t += " ";
        t += table[i].word;
        if (table[i].value[0] != '\0') {
            t += " ";
            t += table[i].value;
        }
    }
    return t;
}

}  // namespace

void log_merge_move_lines(zdoc_tag* doc, zundostep* first, zundostep* next, int first_value, float dx, float dy,
                          int angle_pos, float angle, int length_pos, float length)
{
    // The values must already be totals for the run, the first line's included; nothing is added
    // up here.
    run_steps_free(doc, first, next);
    zundoline* e = first->entries;
    if (e == nullptr)
        return;
    entry_text_set(e, move_merge_text(doc, entry_text(e), first_value, dx, dy, angle_pos, angle, length_pos, length));
}

void log_merge_change_lines(zdoc_tag* doc, zundostep* first, zundostep* next, int first_option, int count,
                            const zchangeopt* table)
{
    run_steps_free(doc, first, next);
    zundoline* e = first->entries;
    if (e == nullptr)
        return;
    entry_text_set(e, change_merge_text(entry_text(e), first_option, count, table));
}

namespace {

// The steps of the journal, oldest first, with a walk over their lines that
// survives merges: the steps a merge frees are blanked in place, so a pass
// restarts after the merged step without walking the journal again.
struct step_index {
    // A null slot stands for a step freed by a merge. The vector keeps its size, so indexes taken
    // earlier stay valid.
    std::vector<zundostep*> steps;
    size_t step = 0;                  // step of the next line
    std::vector<zundoline*> lines;    // its lines, oldest first
    size_t line = 0;

    void build(const zundojournal& j)
    {
        steps.clear();
        for (zundostep* s = j.undo; s != nullptr; s = s->next)
            steps.push_back(s);
        std::reverse(steps.begin(), steps.end());
    }
    // Positions the walk after `after` (at the oldest step when it is null
    // or not in the journal). `hint` is where `after` is expected, so that a
    // restart after a merge costs no search.
    void start_after(const zundostep* after, size_t hint)
    {
        step = 0;
        if (after != nullptr) {
            // Used only when the slot really holds the step; SIZE_MAX on the first pass fails the
            // range test and leads to the search.
            if (hint < steps.size() && steps[hint] == after) {
                step = hint + 1;
            } else {
                for (size_t i = steps.size(); i-- > 0;)
                    if (steps[i] == after) {
                        step = i + 1;
                        break;
                    }
            }
        }
        lines.clear();
        line = 0;
    }
    // Index of the step of the line next() gave last.
    size_t current() const { return step; }
    // The next line with its step and place code; LOG_END at the end.
    int next(zundostep** s_out, zundoline** e_out)
    {
        while (line >= lines.size()) {
            // Right after start_after no lines are loaded and step already names the step to read,
            // so it must not advance then.
            if (line > 0 || !lines.empty())
                ++step;
            lines.clear();
            line = 0;
            // Steps without lines are passed over like freed ones, so they do not end a run.
            while (step < steps.size() && (steps[step] == nullptr || steps[step]->entries == nullptr))
                ++step;
            if (step >= steps.size())
                return LOG_END;
            for (zundoline* e = steps[step]->entries; e != nullptr; e = e->next)
                lines.push_back(e);
            std::reverse(lines.begin(), lines.end());
        }
        *s_out = steps[step];
        *e_out = lines[line];
        const size_t n = lines.size();
        const size_t i = line++;
        return n == 1 ? LOG_ONLY : i == 0 ? LOG_FIRST : i + 1 == n ? LOG_LAST : LOG_MIDDLE;
    }
    // Blanks the steps after the one at `first` up to `next` (to the end
    // without it).
    void merged(size_t first, const zundostep* next)
    {
        // Covers the same range that run_steps_free releases, so no slot keeps a pointer to a
        // freed step.
        for (size_t i = first + 1; i < steps.size() && steps[i] != next; ++i)
            steps[i] = nullptr;
    }
};

}  // namespace

int log_compact(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    const int32_t start_count = j.undo_count;
    int merges = 0;
    int merged_away = 0;
    // Values are evaluated through the command text: the statement being
    // run is kept and put back, and nothing evaluated may touch files.
    auto reading = std::make_unique<zstmt_reading>();
    stmt_reading_keep(reading.get());
    const uint8_t replay = zstate->replay_mode;
    zstate->replay_mode = 1;
    std::string text;
    std::vector<char> part(TEXT_LEN);
    step_index walk;
    walk.build(j);
    size_t mark_index = SIZE_MAX;
    bool any = true;
    while (any) {
        any = false;
        // No pass is made when the newest step has no lines, yet the mark still moves to it at the
        // end.
        if (j.undo == nullptr || j.undo->entries == nullptr)
            break;
        walk.start_after(doc->compact_mark, mark_index);
        compact_run run;
        // Merges the run unless its rewritten line would not fit a command
        // text; true when merged.
        auto merge = [&](zundostep* next) {
            // The new text is built and measured before anything is freed, so a refusal leaves the
            // journal as it was.
            const std::string first_text = entry_text(run.first->entries);
            const std::string merged =
                run.kind == 2 ? change_merge_text(first_text, run.first_option, run.count, run.table)
                              : move_merge_text(doc, first_text, run.first_value, run.dx, run.dy, run.angle_pos,
                                                run.angle, run.length_pos, run.length);
            if (merged.size() > static_cast<size_t>(TEXT_LEN - 1))
                return false;
            run_steps_free(doc, run.first, next);
            walk.merged(run.first_index, next);
            entry_text_set(run.first->entries, merged);
            // The next pass starts behind the merged step, at the line that ended the run, which
            // can then open a run of its own.
            doc->compact_mark = run.first;
            mark_index = run.first_index;
            ++merges;
            // Three lines folded into one count as one merge but two steps fewer.
            merged_away += run.lines - 1;
            any = true;
            return true;
        };
        for (;;) {
            zundostep* step = nullptr;
            zundoline* entry = nullptr;
            int place = walk.next(&step, &entry);
            if (place == LOG_END)
                break;
            // A line with a saved value reads as empty, keeps kind 0 and so ends the open run.
            text = entry->saved_value ? std::string() : entry_text(entry);
            int kind = 0;
            if (place == LOG_ONLY && !text.empty() && entry->text != nullptr) {
                int c = entry->command;
                if (c == C_TRANSFORM || c == C_CHANGE || c == C_MOVELASSO) {
                    // Such a line gets its own command code here and, as kind stays 0, joins no
                    // run.
                    if (std::strncmp(text.c_str(), "GEOMTOOL", 8) == 0)
                        entry->command = C_GEOMTOOL;
                    else
                        kind = c == C_TRANSFORM ? 1 : c == C_CHANGE ? 2 : 3;
                }
            }
            int after = 0;
            if (kind != 0) {
                after = logline_item_part(text.c_str(), part.data());
                // A line that names no items could move anything: it joins
                // no run.
                if (part[0] == '\0')
                    kind = 0;
            }
            // Does the line continue the run?
            int fv = -1, ap = -1, lp = -1, fo = -1, skipped = 0;
            float dx = 0, dy = 0, an = 0, len = 0;
            bool moved = false;
            if (kind == 1 || kind == 3) {
                moved = move_words_parse(text.c_str(), after, &fv, &dx, &dy, &ap, &an, &lp, &len, &skipped) == 1;
                // Words before the values (a rotation, a copy) would be
                // replayed once for the whole run: such a line joins none.
                if (skipped > 0)
                    kind = 0;
            }
            // Both lines must use BY, or both be polar with angles close to the run's first one.
            // As that angle does not move, 30, 30.004 and 30.008 do not drift into one run. The
            // 1e-6 leaves room for float rounding.
            bool same_form = run.lines >= 1 && (fv >= 0) == (run.first_value >= 0) &&
                             (fv >= 0 || std::fabs(static_cast<double>(an) - static_cast<double>(run.angle)) <=
                                             ANGLE_TOLERANCE + 1e-6);
            bool continues = false;
            if (run.lines >= 1 && kind != 0 && kind == run.kind && run.items == part.data()) {
                // For changes the parse does the joining: on success the options are already in
                // the run's table, on refusal the table is as before.
                if (kind == 2)
                    continues = change_line_parse(text.c_str(), after, &run.count, run.table, &fo) == 1;
                else
                    continues = moved && same_form;
            }
            if (continues) {
                ++run.lines;
                // Change lines leave all three at 0, so one set of sums serves every kind.
                run.dx += dx;
                run.dy += dy;
                run.length += len;
                continue;
            }
            // A merge moves the mark, so the pass ends and a new one starts. If the merged text is
            // too long, the run is given up and the walk goes on with this line.
            if (run.lines >= 2 && merge(step))
                break;
            // The line may open a new run.
            const bool was_open = run.lines >= 1;
            compact_run next;
            // A move in another form or at another angle than the open run starts nothing: after
            // BYANGLE 30, a line at 30.01 is passed by and only the line after it can open a run.
            if ((kind == 1 || kind == 3) && moved && !(was_open && !same_form)) {
                next.lines = 1;
                next.kind = kind;
                next.first = step;
                next.first_index = walk.current();
                next.items = part.data();
                next.first_value = fv;
                next.angle_pos = ap;
                next.length_pos = lp;
                next.dx = dx;
                next.dy = dy;
                next.angle = an;
                next.length = len;
            } else if (kind == 2 && change_line_parse(text.c_str(), after, &next.count, next.table, &fo) == 1) {
                next.lines = 1;
                next.kind = 2;
                next.first = step;
                next.first_index = walk.current();
                next.items = part.data();
                next.first_option = fo;
            }
            // An empty next closes the run, so lines behind a foreign one cannot join what came
            // before it.
            run = next;
        }
        // The walk reached the end with a run still open. If this merge succeeds, any is set and
        // one more pass follows.
        if (!any && run.lines >= 2)
            merge(nullptr);
    }
    if (merged_away >= 1)
        j.undo_count = start_count - merged_away > 0 ? start_count - merged_away : 0;
    // Set even when nothing merged, so the next call reads only steps added later and no run spans
    // two calls.
    doc->compact_mark = j.undo;
    // Both restores depend on control getting here, so the loop above must be left by break, not
    // by return.
    stmt_reading_put_back(*reading);
    zstate->replay_mode = replay;
    return merges;
}
