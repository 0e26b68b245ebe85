// Command-text services on expression texts.

#include "kernel/builtins/cmdtext_services.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/builtins/builtin_services.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/text_routines.h"
#include "kernel/lang/valuespan.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"

namespace {

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Builtin numbers of a list of names.
template <size_t N>
std::array<int, N> numbers_of(const char* const (&names)[N])
{
    // The lookup gets each name with its length and the numbers keep the order of the names, so
    // the sets can be searched by number alone.
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = builtin_lookup_text(names[i], static_cast<int>(std::strlen(names[i])));
    return out;
}

// Builtins that take an item operand: their calls stay whole.
const char* const ITEM_CALLS[] = {
    "AT",       "BRIdges", "CALCEXPr", "CENter",   "CENtre",   "CLAss",   "CONextend", "CONTROL1", "CONTROL2",
    "CORner",   "DESC",    "END",      "EXPAND",   "FILENAMe", "FILENEG", "FILENUM",   "FILEPOS",  "FILEROT",
    "FILESCAle", "FINish", "FORmat",   "ITEMTYPE", "JUStify",  "LENgth",  "LINECon",   "LINEPcon", "MIDPT",
    "NEXt",     "NEXTINC", "ORIent",   "POIntage", "POSition", "PRINTID", "RADius",    "SECtion",  "SIZe",
    "SLAnt",    "STArt",   "STROKE",   "SUBTYPE",  "SWIDTH",   "TEXt",    "TYPe",      "VALue",    "WIDth",
    "WSCALE"};
// Reference builtins that keep their first argument.
const char* const FIRST_ARGUMENT_CALLS[] = {"ANCHORREF", "DIVide", "HANDLEPT", "RADIAL"};
const char* const INTERSECT_CALL[] = {"INTERsect"};

template <size_t N>
bool is_one_of(const std::array<int, N>& set, int number)
{
    for (int k : set)
        if (k == number)
            return true;
    return false;
}

// The position of the ")" that closes the bracket at open, or past the end.
int closing_bracket(const char* t, int open, int end)
{
    // The character at open must be the "(" itself, so that depth starts at 1. When the text ends
    // first, as in "FOO(1", the result is end + 1; callers can still use close - 1 as the last
    // position inside the call, but must test close before writing to it.
    int depth = 0;
    for (int q = open; q <= end; ++q) {
        if (t[q] == '(')
            ++depth;
        else if (t[q] == ')' && --depth == 0)
            return q;
    }
    return end + 1;
}

void blank(char* t, int from, int to)
{
    for (int q = from; q <= to; ++q)
        t[q] = ' ';
}

// Removes positions from..to, closing the text up; *end shrinks.
void cut(char* t, int from, int to, int* end)
{
    if (to < from)
        return;
    // Only the characters up to the old *end move, without a terminator. After a cut the text is
    // valid up to the new *end and must be handled by length, not as a zero-terminated string.
    std::memmove(t + from, t + to + 1, static_cast<size_t>(*end - to));
    *end -= to - from + 1;
}

// A line range keeps its first number: 1.05..1.10 becomes 1.05, 5.. and ..7
// become 5 and 7, two dots without a number on either side become blanks.
void ranges_reduce(char* t, int* end)
{
    // After a cut p stays where it is, because the text that closed up to p has not been looked at
    // yet. The bound p < *end keeps t[p + 1] inside the text.
    for (int p = 1; p < *end;) {
        if (t[p] != '.' || t[p + 1] != '.') {
            ++p;
            continue;
        }
        bool before = false;
        // The scan goes back over the whole number, dots included, but only a digit counts as a
        // number, so a run of dots alone leaves before false.
        for (int q = p - 1; q >= 1 && (is_digit(t[q]) || t[q] == '.'); --q)
            before = before || is_digit(t[q]);
        int after_end = p + 1;
        bool after = false;
        while (after_end + 1 <= *end && (is_digit(t[after_end + 1]) || t[after_end + 1] == '.')) {
            ++after_end;
            after = after || is_digit(t[after_end]);
        }
        if (before && after) {
            // For "1.05..1.10" p is 5 and after_end is 10: positions 5 to 10 go and "1.05"
            // remains. With a number on one side only the two dots go, so "5.." and "..7" leave
            // "5" and "7".
            cut(t, p, after_end, end);
        } else if (before || after) {
            cut(t, p, p + 1, end);
        } else {
            blank(t, p, p + 1);
            p += 2;
        }
    }
}

// What parsing a command line in the middle of a run would disturb: the
// front end's command text and tokens, the run's stacks and option set, the
// code writer. Taken before the parse and put back after it.
// Every member is set by take(): the record is not cleared first.
struct zfrontend_snapshot {
    zstmttokens tokens;
    std::array<char, CMDTEXT_LEN + 1> cmdtext;
    decltype(zstate_rec::sepmarks) sepmarks;
    decltype(zstate_rec::zoptset) optset;
    decltype(zstate_rec::loopvar_names) loopvar_names;
    int16_t loopvar_count;
    int16_t value_top, text_top, value_mark, text_mark, stmt_name_count, msgcol;
    zicodewriter writer;

    void take()
    {
        const zstate_rec* z = zstate;
        stmt_tokens_save(&tokens);
        cmdtext = z->cmdtext;
        sepmarks = z->sepmarks;
        optset = z->zoptset;
        loopvar_names = z->loopvar_names;
        loopvar_count = z->loopvar_count;
        value_top = z->value_top;
        text_top = z->text_top;
        value_mark = z->value_mark;
        text_mark = z->text_mark;
        stmt_name_count = z->stmt_name_count;
        msgcol = z->msgcol;
        writer = z->writer;
    }
    void put_back() const
    {
        zstate_rec* z = zstate;
        // The rewind is made while zstate still holds the writer as the parse left it; the saved
        // record then replaces it.
        icode_rewind(writer.pos);
        z->writer = writer;
        stmt_tokens_restore(tokens);
        z->cmdtext = cmdtext;
        z->sepmarks = sepmarks;
        z->zoptset = optset;
        z->loopvar_names = loopvar_names;
        z->loopvar_count = loopvar_count;
        z->value_top = value_top;
        z->text_top = text_top;
        z->value_mark = value_mark;
        z->text_mark = text_mark;
        z->stmt_name_count = stmt_name_count;
        z->msgcol = msgcol;
    }
};

// Parses the line held in the command text with expression recording on and
// returns the expressions found, in line order, without overlaps.
std::vector<zexprspan> option_expressions_record()
{
    zstate_rec* z = zstate;
    z->loopvar_count = 0;
    cmdline_next_token();
    command_word_classify();
    // Recording starts after the command word has been read and classified, so only what the
    // option parse meets is recorded. If the command word already failed, the parse is skipped and
    // the list stays empty.
    exprspan_state.recording = true;
    exprspan_state.count = 0;
    if (msgcode_ok())
        command_options_parse();
    exprspan_state.recording = false;
    std::vector<zexprspan> spans(exprspan_state.spans, exprspan_state.spans + exprspan_state.count);
    // The recorder is shared state, so its spans are copied out first and the count is set back to
    // 0 for the next user.
    exprspan_state.count = 0;
    // The code of the parse is not wanted: only what was recorded.
    msgcode_clear();
    // Spans are recorded in parse order, which need not be line order. The sort is stable, so of
    // two spans with the same start the one recorded first comes first and is the one kept below.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const zexprspan& a, const zexprspan& b) { return a.start < b.start; });
    std::vector<zexprspan> out;
    int last_end = 0;
    // Of the spans 5-9, 7-8 and 12-14 the second is dropped, as it starts before last_end 9. The
    // caller relies on this: with rising, separate spans inside the line, its substring lengths
    // cannot become negative.
    for (const zexprspan& e : spans)
        if (e.start > last_end && e.end >= e.start && e.end <= z->cmdlen) {
            out.push_back(e);
            last_end = e.end;
        }
    return out;
}

void copy_bounded(char* to, int to_size, const std::string& from)
{
    // A null or empty destination is skipped, so a caller that wants no note may pass none. Longer
    // text is cut to leave room for the terminator.
    if (to == nullptr || to_size <= 0)
        return;
    size_t n = std::min(from.size(), static_cast<size_t>(to_size - 1));
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

int cmdline_units_rewrite(int mode, char* line, int line_size, char* note, int note_size, cmdline_rewriter rewriter,
                          void* extra)
{
    zstate_rec* z = zstate;
    zfrontend_snapshot saved;
    // The snapshot has to come before tokens_reset and the overwriting of the command text, which
    // destroy the state it keeps.
    saved.take();
    std::string source(line, std::min(std::strlen(line), static_cast<size_t>(CMDLINE_REWRITE_MAX)));
    tokens_reset();
    std::memset(z->cmdtext.data(), 0, z->cmdtext.size());
    // Command text positions count from 1, so the line is copied to index 1 and the recorded spans
    // are 1-based too, while source is 0-based.
    std::memcpy(z->cmdtext.data() + 1, source.data(), source.size());
    z->cmdlen = static_cast<int16_t>(source.size());
    std::vector<zexprspan> spans = option_expressions_record();
    // The state goes back before the first rewriter call, so rewriters run with the interpreter's
    // own stacks and command text. The spans are a separate copy and survive this.
    saved.put_back();
    if (spans.empty())
        return 0;

    std::string rebuilt;
    std::string kept_note;
    bool note_kept = false;
    int rewrites = 0;
    int result = 0;
    int previous_end = 0;   // 1-based end of the previous expression
    std::array<char, CMDLINE_REWRITE_MAX + 1> output;
    std::array<char, CMDLINE_REWRITE_MAX + 1> rewriter_note;
    for (const zexprspan& e : spans) {
        // Copies the text between two expressions unchanged. With "X 5+3 B" and a span 3 to 5,
        // this appends 2 characters from index 0, the expression is 3 characters from index 2, and
        // the rest follows from index 5, which is previous_end.
        rebuilt.append(source, static_cast<size_t>(previous_end), static_cast<size_t>(e.start - 1 - previous_end));
        std::string expression = source.substr(static_cast<size_t>(e.start - 1), static_cast<size_t>(e.end - e.start + 1));
        output[0] = '\0';
        rewriter_note[0] = '\0';
        result = rewriter(expression.c_str(), e.kind, mode, extra, output.data(), CMDLINE_REWRITE_MAX + 1,
                          rewriter_note.data(), CMDLINE_REWRITE_MAX + 1);
        // A failure drops everything rebuilt so far; line and note have not been written yet and
        // stay as they were.
        if (result > 2)
            break;
        if (result == 1 || result == 2)
            ++rewrites;
        // Each later note replaces the earlier one, so the caller gets the last.
        if (result == 2) {
            kept_note = rewriter_note.data();
            note_kept = true;
        }
        // The output text decides what goes into the line; the result code only feeds the count
        // and the note.
        if (output[0] != '\0')
            rebuilt.append(output.data());
        else
            rebuilt.append(expression);
        previous_end = e.end;
    }
    if (result > 2)
        return result;
    rebuilt.append(source, static_cast<size_t>(previous_end), std::string::npos);
    if (rebuilt.size() > static_cast<size_t>(CMDLINE_REWRITE_MAX))
        rebuilt.resize(static_cast<size_t>(CMDLINE_REWRITE_MAX));
    copy_bounded(line, line_size, rebuilt);
    if (note_kept) {
        copy_bounded(note, note_size, kept_note);
        return 2;
    }
    return rewrites > 0 ? 1 : 0;
}

int expression_item_refs(const char* text, char* out, int out_size)
{
    // The name lists are looked up once, on the first call, and the numbers are reused afterwards.
    static const auto item_calls = numbers_of(ITEM_CALLS);
    static const auto first_argument_calls = numbers_of(FIRST_ARGUMENT_CALLS);
    static const auto intersect_call = numbers_of(INTERSECT_CALL);
    zstate_rec* z = zstate;
    int n = static_cast<int>(std::strlen(text));
    if (n > ITEMREFS_TEXT_MAX)
        n = ITEMREFS_TEXT_MAX;
    // The work is done in the command text because cmdtext_arg_end is given only a position there.
    // Positions therefore count from 1, and the previous command text is lost.
    char* t = z->cmdtext.data();
    for (int i = 0; i < n; ++i)
        t[i + 1] = to_upper(text[i]);
    t[n + 1] = '\0';
    z->cmdlen = static_cast<int16_t>(n);
    int result = ITEMREFS_NO_CALL;
    // Calls.
    for (int p = 2; p <= n; ++p) {
        // A call needs a letter directly before its bracket. The brackets of a reference such as
        // (:S,1) follow a blank, a comma or another bracket and are left alone.
        if (t[p] != '(' || !is_upper(t[p - 1]))
            continue;
        int start = p - 1;
        while (start > 1 && (is_upper(t[start - 1]) || is_digit(t[start - 1])))
            --start;
        // A name that is no builtin is a call like any other: its name and
        // brackets go and its arguments stay.
        const int number = builtin_lookup_text(t + start, p - start);
        const bool known = number != ITEMREFS_NO_CALL;
        // An unknown name leaves result at ITEMREFS_NO_CALL, so a later builtin can still set it:
        // "ABC(...) + LENGTH(...)" returns the number of LENGTH.
        if (result == ITEMREFS_NO_CALL)
            result = number;
        // The closing bracket must be found before blanking starts, as the count needs the "(" at
        // p still in place.
        int close = closing_bracket(t, p, n);
        if (known && is_one_of(item_calls, number)) {
            // The call stays whole; the walk goes on behind it.
            p = close;
            continue;
        }
        blank(t, start, p - 1);
        // Only the tail after the first argument is blanked. The walk then continues inside the
        // kept argument, so calls nested there are reduced as well, while those in the blanked
        // tail are no longer seen.
        if (known && is_one_of(first_argument_calls, number)) {
            blank(t, cmdtext_arg_end(p + 1), close - 1);
        } else if (known && is_one_of(intersect_call, number)) {
            // INTERSECT((:A,1),(:B,2),1) becomes (:A,1) (:B,2): the comma after the first argument
            // turns into a blank and everything from the end of the second up to the closing
            // bracket goes. With a single argument there is nothing to drop.
            int first_end = cmdtext_arg_end(p + 1);
            if (first_end < close) {
                t[first_end] = ' ';
                blank(t, cmdtext_arg_end(first_end + 1), close - 1);
            }
        }
        t[p] = ' ';
        if (close <= n)
            t[close] = ' ';
    }
    // Words: operators and punctuation go, names and numbers stay.
    for (int p = 1; p <= n;) {
        if (t[p] == ' ') {
            ++p;
            continue;
        }
        int first = p;
        while (p <= n && t[p] != ' ')
            ++p;
        char c0 = t[first];
        if (c0 == '(' || c0 == ')')
            continue;
        // A word of one character gets a blank as c1, so the test does not reach into what
        // follows. Thus "12" stays, while "+", "7" and "+B" go; "FOO(1)+B" ends up empty.
        char c1 = first + 1 < p ? t[first + 1] : ' ';
        if (!is_upper(c0) && !is_digit(c1))
            blank(t, first, p - 1);
    }
    // Ranges are reduced before the squeeze because this may leave new blanks; n shrinks with each
    // cut.
    ranges_reduce(t, &n);
    int last = n;
    text_squeeze_blanks(t, 1, &last);
    int length = last < 1 ? 0 : last;
    // One byte is reserved for the terminator, so out_size must be at least 1.
    if (length > out_size - 1)
        length = out_size - 1;
    std::memcpy(out, t + 1, static_cast<size_t>(length));
    out[length] = '\0';
    // The command length is that of the whole squeezed text, even when out received a shorter, cut
    // copy.
    z->cmdlen = static_cast<int16_t>(last < 0 ? 0 : last);
    return result;
}
