// Command option parser: one scan over the rest of the command line finds the
// option keywords that the current command accepts (by the option groups),
// lays the value-separator marks, and hands each region to the keyword
// argument compilers. Loop variables written after "#" make the line compile
// a second time behind a prefix that sets them up; a failing RADius or
// DIAmeter line is compiled again as a keyword statement.

#include "kernel/lang/option_parser.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/statement_compiler.h"
#include "kernel/lang/token_tables.h"
#include "kernel/lang/valuespan.h"
#include "kernel/core/zstate.h"

using namespace cmdno;
using namespace kwno;

namespace {

// The parser writes a sentinel at len + 1, so cmdtext and sepmarks must be valid up to index
// TEXT_MAX + 1 for the longest accepted line.
constexpr int TEXT_MAX = 4096;

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_alnum(char c)
{
    return is_letter(c) || (c >= '0' && c <= '9');
}

bool groups_empty(const zgroupset& g)
{
    return (g.words[0] | g.words[1] | g.words[2]) == 0;
}

// Group numbers must lie in 0..95, since the set is three 32-bit words: group 42 is word 1 (42 >>
// 5), bit 10 (42 & 31).
void group_clear(zgroupset* g, int group)
{
    g->words[group >> 5] &= ~(1u << (group & 31));
}

void group_add(zgroupset* g, int group)
{
    g->words[group >> 5] |= 1u << (group & 31);
}

// The keyword statements' words that stay argument text in the region of the
// current keyword: after PROcess or PIPe MASk, BRIdge, BRIdges and FILL; after
// SECtion FILL; after LEVel ALL.
bool stays_argument(int current, int k)
{
    if (current == K_PROCESS || current == K_PIPE)
        return k == K_MASK || k == K_BRIDGE || k == K_BRIDGES || k == K_FILL;
    if (current == K_SECTION)
        return k == K_FILL;
    if (current == K_LEVEL)
        return k == K_ALL;
    return false;
}

// Keyword of the candidate word h..e for the current command: 290 when none.
// *unaccepted becomes e when the word abbreviates keywords that the command
// does not accept.
int keyword_of_word(int h, int e, int current, const zoptparse& ctx, int* unaccepted)
{
    int k = KW_NONE;
    keyword_find_span(h, e, &k);
    while (k != KW_NONE) {
        if (!groupsets_meet(keyword_groups[k], ctx.accepted)) {
            // One short word can abbreviate several neighbouring table entries, so the walk goes
            // on to the next entry as long as it still matches. This relies on such keywords
            // standing next to each other in the table.
            if (k + 1 < KW_COUNT && keyword_match(h, e, keyword_table[k + 1].word)) {
                ++k;
                continue;
            }
            // A command with no option groups at all never reports an unaccepted keyword; its
            // words are plain argument text.
            if (!groups_empty(ctx.accepted))
                *unaccepted = e;
            return KW_NONE;
        }
        if (stays_argument(current, k))
            return KW_NONE;
        return k;
    }
    return KW_NONE;
}

// Region end without its trailing blanks.
int trimmed(int start, int end)
{
    // A region of blanks only comes back as start - 1 (blanks at 5..7 give 4), so start > end is
    // the test for an empty region.
    while (end >= start && cmd_char(end) == ' ')
        --end;
    return end;
}

}  // namespace

bool sepmark_at(int p)
{
    // Positions outside the mark array count as separators, so a value touching either edge is
    // closed without a bounds check by the caller.
    if (p < 1 || p >= static_cast<int>(zstate->sepmarks.size()))
        return true;
    return zstate->sepmarks[static_cast<size_t>(p)] != 0;
}

int loopvar_name_register(int hash, int last, int* result)
{
    zstate_rec* z = zstate;
    *result = 0;
    // The "#" is not counted: hash 5 and last 7 give a name of 2 characters, taken from positions
    // 6 and 7.
    int len = last - hash;
    if (len < 2 || len > 10) {
        msgcode_set("UIDINV");
        z->msgcol = static_cast<int16_t>(last);
        return 0;
    }
    // Blank padding and upper case make the whole-array comparison below an exact,
    // case-insensitive name match.
    std::array<char, 10> name;
    name.fill(' ');
    for (int i = 0; i < len; ++i)
        name[static_cast<size_t>(i)] = ascii_upper(cmd_char(hash + 1 + i));
    int count = z->loopvar_count < 0 ? 0 : z->loopvar_count;
    if (count > LOOPVAR_MAX)
        count = LOOPVAR_MAX;
    // Table entries count from 1, so 0 can mean "not found". A name already present gets its old
    // index back, and repeated uses share one variable.
    int index = 0;
    for (int i = 1; i <= count && index == 0; ++i)
        if (z->loopvar_names[static_cast<size_t>(i)] == name)
            index = i;
    if (index == 0) {
        // The table has room for ten names; the byte operand 200 + index
        // of the loop-variable operations stays below 256.
        if (count >= LOOPVAR_MAX) {
            msgcode_set("UILSPA");
            z->msgcol = static_cast<int16_t>(last);
            return 0;
        }
        index = count + 1;
        z->loopvar_names[static_cast<size_t>(index)] = name;
        z->loopvar_count = static_cast<int16_t>(index);
    }
    *result = LOOPVAR_BASE + index;
    // A successful result lies in 201..210; 0 is returned, and stored in *result, only on failure.
    return *result;
}

void loopvar_prefix_emit()
{
    zstate_rec* z = zstate;
    int count = z->loopvar_count > LOOPVAR_MAX ? LOOPVAR_MAX : z->loopvar_count;
    for (int i = 1; i <= count && msgcode_ok(); ++i) {
        icode_emit_int(i);
        char text[10];
        int n = 0;
        // Drops the blanks that pad the stored name. The buffer needs no bounds check because a
        // name has exactly 10 characters.
        for (char c : z->loopvar_names[static_cast<size_t>(i)])
            if (static_cast<unsigned char>(c) > ' ')
                text[n++] = c;
        icode_emit_text(text, n, false);
        icode_emit_op(command_tokens[C_LPVAREXE]);
        icode_emit_op(command_tokens[C_LPVARSET]);
    }
}

void keyword_args_compile(int keyword, int start, int end)
{
    zstate_rec* z = zstate;
    // Cleared first so that, after a failure, it shows whether the argument compiler set a column
    // of its own; if not, the region start is used below.
    z->msgcol = ERRCOL_NONE;
    end = trimmed(start, end);
    bool empty = start > end;
    int token_keyword = keyword;
    bool no_argument = false;
    if (keyword == KW_NONE)
        positional_args_compile(start, end);
    else
        keyword_rule_compile(keyword, start, end, &token_keyword, &no_argument);
    if (no_argument && !empty && msgcode_ok()) {
        msgcode_set("UIKNAM");
        z->msgcol = static_cast<int16_t>(start);
    }
    if (msgcode_ok()) {
        // The token comes after the argument code, because at run time it assigns what was pushed
        // before it. It belongs to token_keyword, which the rule may have changed, while the value
        // spans below are recorded under the original keyword.
        if (keyword != KW_NONE && token_keyword >= 0 && token_keyword < KW_NONE &&
            keyword_tokens[token_keyword] > 0)
            icode_emit_op(keyword_tokens[token_keyword]);
    } else if (z->msgcol == ERRCOL_NONE) {
        z->msgcol = static_cast<int16_t>(start);
    }
    if (valuespan_state.mode > 0 && msgcode_ok())
        value_spans_record(keyword, start, end);
}

void keyword_args_process(int* keyword, int next_keyword, int start, int end, int word_start, int word_end,
                          zoptparse* ctx)
{
    msgcode_clear();
    // Code position and span count are saved as a pair and must be taken back as a pair, or spans
    // of an abandoned attempt would remain.
    int32_t mark = icode_position();
    int16_t spans_mark = exprspan_state.count;
    keyword_args_compile(*keyword, start, end);
    if (*keyword == KW_NONE) {
        // The positional values are closed off only when there are some and a keyword follows. A
        // failing positional region is not retried, since it has no keyword word to reinterpret.
        if (msgcode_ok() && next_keyword != KW_NONE && trimmed(start, end) >= start)
            icode_emit_op(OP_POSITIONAL);
        ctx->positional_done = true;
    } else {
        // A keyword whose arguments fail is tried as the next table entries
        // that its word abbreviates and the command accepts; the code of the
        // failed attempt is taken back first.
        int k = *keyword;
        while (!msgcode_ok()) {
            int next = k + 1;
            // Passes over entries that the word abbreviates but the command does not accept. The
            // loop stops at an accepted match, or at the first entry that no longer matches, which
            // ends the retries.
            while (next < KW_COUNT && keyword_match(word_start, word_end, keyword_table[next].word) &&
                   !groupsets_meet(keyword_groups[next], ctx->accepted))
                ++next;
            if (next >= KW_COUNT || !keyword_match(word_start, word_end, keyword_table[next].word)) {
                // No candidate is left: the message of the last attempt stays set and is what the
                // caller sees.
                k = KW_NONE;
                break;
            }
            k = next;
            msgcode_clear();
            icode_rewind(mark);
            exprspan_state.count = spans_mark;
            keyword_args_compile(k, start, end);
        }
        *keyword = k;
    }
    // Runs after the retries, so the keyword that finally compiled is compared, not the first one
    // the word suggested.
    if (msgcode_ok() && *keyword != K_COORD) {
        for (int i = 0; i < ctx->seen_count; ++i) {
            if (ctx->seen[i] == *keyword) {
                msgcode_set("UIKDUP");
                zstate->msgcol = static_cast<int16_t>(word_start);
                break;
            }
        }
    }
    if (ctx->seen_count < SEEN_KEYWORDS_MAX)
        ctx->seen[ctx->seen_count++] = *keyword;
}

// The scan runs one keyword ahead of compilation: finding a keyword ends the region of the
// previous one, which is compiled then, and the new keyword becomes current. What is still open
// when the text ends is compiled after the loop.
void command_options_parse()
{
    zstate_rec* z = zstate;
    // A nonzero count on entry marks the second pass, whose prefix is already emitted. The count
    // is then reset and the names are registered again in the same order, so they get the same
    // indices as in the prefix.
    bool reparse = z->loopvar_count > 0;
    z->loopvar_count = 0;
    int32_t start_pos = icode_position();
    int16_t spans_mark = exprspan_state.count;
    int len = z->cmdlen < 0 ? 0 : (z->cmdlen > TEXT_MAX ? TEXT_MAX : z->cmdlen);
    std::memset(z->sepmarks.data(), 0, static_cast<size_t>(len) + 1);
    // Sentinels one past the text: a set mark closes the last value, and a blank ends the last
    // word.
    z->sepmarks[static_cast<size_t>(len) + 1] = 1;
    z->cmdtext[static_cast<size_t>(len) + 1] = ' ';

    zoptparse ctx{};
    int command = z->command;
    if (command >= 0 && command < CMD_TABLE_SIZE)
        ctx.accepted = command_groups[command];
    int current = KW_NONE;
    int current_h = 0;
    int current_e = 0;
    bool word_start = true;
    int depth = 0;
    int unaccepted = 0;
    // True while a keyword has been found whose region is not yet compiled.
    bool pending = false;

    int d = z->arg_cursor;
    if (d < 1)
        d = 1;
    // Example with len 8, "5 BY 2,3" from position 1 and BY accepted: the positional region is
    // 1..2, trimmed to 1..1; the region of BY starts at 5 and moves to 6. Marks are set at 2, 5, 7
    // and 9.
    int region_start = d;
    if (d <= len) {
        while (msgcode_ok()) {
            int found = KW_NONE;
            int found_h = 0;
            int found_e = 0;
            int region_end = 0;
            // Reset for each region, so after the loop it still tells about the last region
            // scanned, which the RADius and DIAmeter fallback reads.
            unaccepted = 0;
            bool ended = false;
            while (!ended && msgcode_ok()) {
                if (d > len) {
                    region_end = len;
                    ended = true;
                    break;
                }
                char c = cmd_char(d);
                if (c == ' ') {
                    int run = d;
                    while (d <= len && cmd_char(d) == ' ')
                        ++d;
                    word_start = true;
                    // Moves the region start past leading blanks, but only when the region begins
                    // within this run; blanks between values leave it alone.
                    if (region_start >= run && region_start < d)
                        region_start = d;
                    // A run of blanks gets a single mark, on its last blank. Runs inside
                    // parentheses and at the end of the line get none.
                    if (depth == 0 && d <= len)
                        z->sepmarks[static_cast<size_t>(d - 1)] = 1;
                    continue;
                }
                // Quoted text is skipped whole, so commas, parentheses and keywords in it have no
                // effect. A backtick opens a quote too, except as the last character or directly
                // after a digit or colon of the same region, where it is ordinary text.
                if (c == '\'' || c == '"' ||
                    (c == '`' && d < len &&
                     !(d > region_start && ((cmd_char(d - 1) >= '0' && cmd_char(d - 1) <= '9') || cmd_char(d - 1) == ':')))) {
                    int q = d;
                    text_quote_skip(z->cmdtext.data(), len, &q);
                    if (!msgcode_ok())
                        break;
                    d = q + 1;
                    word_start = false;
                    continue;
                }
                if (c == '(') {
                    ++depth;
                    word_start = false;
                    ++d;
                    continue;
                }
                if (c == ')') {
                    --depth;
                    if (depth < 0) {
                        msgcode_set("UIDOPN");
                        z->msgcol = static_cast<int16_t>(d);
                        break;
                    }
                    word_start = false;
                    ++d;
                    continue;
                }
                // Inside parentheses commas set no marks and words are not looked up as keywords.
                if (depth > 0) {
                    d += cp_char_len(z->cmdtext.data() + d, len - d + 1);
                    continue;
                }
                if (c == ',') {
                    z->sepmarks[static_cast<size_t>(d)] = 1;
                    ++d;
                    continue;
                }
                if (is_letter(c) && word_start) {
                    int e = d;
                    while (e + 1 <= len && is_alnum(cmd_char(e + 1)))
                        ++e;
                    // Only a word followed by a blank or the end of the line can be a keyword; one
                    // that runs into "(", "," or an operator is part of an expression.
                    if (e + 1 > len || cmd_char(e + 1) == ' ') {
                        int k = keyword_of_word(d, e, current, ctx, &unaccepted);
                        if (k != KW_NONE) {
                            found = k;
                            found_h = d;
                            found_e = e;
                            region_end = d - 1;
                            d = e + 1;
                            ended = true;
                            break;
                        }
                    }
                    d = e + 1;
                    continue;
                }
                word_start = false;
                d += cp_char_len(z->cmdtext.data() + d, len - d + 1);
            }
            if (!msgcode_ok())
                break;
            // A keyword at position 1 gives region_end 0: there is no text before it, and the
            // empty positional region is made up for after the loop.
            if (region_end > 0) {
                int remembered = unaccepted;
                keyword_args_process(&current, found, region_start, region_end, current_h, current_e, &ctx);
                pending = false;
                if (!msgcode_ok()) {
                    // A word that the command does not accept as a keyword is the likelier cause
                    // than the compile error it led to, so it replaces that message. A duplicate
                    // keyword keeps its own.
                    if (remembered > 0 && !msgcode_is("UIKDUP")) {
                        msgcode_set("UIKCON");
                        z->msgcol = static_cast<int16_t>(remembered);
                    }
                    break;
                }
            }
            if (found == KW_NONE)
                break;
            // The changed set applies to the words that follow, and also to retries of this
            // keyword, since its own region is compiled later.
            if (found == K_TO2) {
                group_clear(&ctx.accepted, 7);
                group_clear(&ctx.accepted, 42);
                group_add(&ctx.accepted, 9);
            }
            current = found;
            current_h = found_h;
            current_e = found_e;
            region_start = found_e + 1;
            pending = true;
            word_start = false;
            // The keyword was the last word, so its region is empty; it stays pending and is
            // compiled after the loop.
            if (d > len)
                break;
        }
    }

    if (msgcode_ok()) {
        // Happens when the line has no text left or begins with a keyword at position 1. The empty
        // region len + 1..len still goes through the positional compiler, which may have to handle
        // missing arguments.
        if (!ctx.positional_done) {
            int k = KW_NONE;
            keyword_args_process(&k, pending ? current : KW_NONE, len + 1, len, 0, 0, &ctx);
        }
        if (msgcode_ok() && pending)
            keyword_args_process(&current, KW_NONE, len + 1, len, current_h, current_e, &ctx);
        // Read again from zstate, so that the token is that of the command as it stands after all
        // regions are compiled.
        command = z->command;
        if (msgcode_ok() && command >= 0 && command < CMD_TABLE_SIZE && command_tokens[command] > 0 &&
            command != C_DICTIONARY)
            icode_emit_op(command_tokens[command]);
    }

    // The names are known only after a full pass, yet their setup must run before the code that
    // uses them. So the first pass's code is dropped, the prefix written in its place and the line
    // parsed again. The count is still above 0 on that call, which limits the recursion to one
    // level.
    if (msgcode_ok() && z->loopvar_count > 0 && !reparse) {
        icode_rewind(start_pos);
        exprspan_state.count = spans_mark;
        loopvar_prefix_emit();
        if (!msgcode_ok())
            return;
        cmdline_next_token();
        command_word_classify();
        if (msgcode_ok())
            command_options_parse();
        return;
    }

    if (!msgcode_ok() && (command == C_RADIUS || command == C_DIAMETER) &&
        (unaccepted > 0 || msgcode_is("UIKNAM") || msgcode_is("UILINV"))) {
        msgcode_clear();
        z->msgcol = ERRCOL_NONE;
        icode_rewind(start_pos);
        exprspan_state.count = spans_mark;
        // Moves the cursor back onto the command word, so that it is now scanned as the first word
        // and can be found as an option keyword. The changed command number keeps this branch from
        // being taken a second time.
        z->args_start = z->tok_start;
        z->arg_cursor = z->tok_start;
        z->command = C_KEYWORD_STATEMENT;
        command_options_parse();
    }
}
