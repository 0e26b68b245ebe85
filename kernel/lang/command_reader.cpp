// Command-line tokens and command words: finding and classifying the command
// word of a statement, stepping through its tokens, the span lookups of option
// keywords, and the text values of parsed options.

#include "kernel/lang/command_reader.h"

#include "kernel/lang/cmd_echo.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/zstate.h"

#include <cstring>

namespace {

constexpr int TEXT_MAX = 4096;   // positions of the command text

// Keywords that may lead a statement (a keyword statement, command 375).
constexpr int LEADING_KEYWORDS[] = {
    4, 6, 14, 15, 22, 25, 26, 28, 29, 30, 31, 36, 55, 73, 104, 106, 111, 119, 149, 150, 168,
    199, 200, 208, 209, 222, 251, 252, 259, 260, 264, 265, 266, 269, 270, 275, 284, 285,
};

bool is_leading_keyword(int k)
{
    for (int v : LEADING_KEYWORDS)
        if (v == k)
            return true;
    return false;
}

// The text end, bounded to the command text.
int text_end()
{
    int end = zstate->cmdlen;
    return end < 0 ? 0 : (end > TEXT_MAX ? TEXT_MAX : end);
}

// Bytes of the character at position p of the command text.
int char_len_at(int p, int end)
{
    return cp_char_len(zstate->cmdtext.data() + p, end - p + 1);
}

// Upper-cases the span first..last (2 to 9 characters) of the command text
// into a 10-character blank-padded word.
void span_word(int first, int last, char* word)
{
    std::memset(word, ' ', 10);
    for (int p = first; p <= last; ++p)
        word[p - first] = ascii_upper(zstate->cmdtext[p]);
}

// Span of text value t of the text stack; false when t or its bounds are out of
// range.
bool text_value_span(int t, int* start, int* end)
{
    if (t < 1 || t > VALUE_STACK_MAX)
        return false;
    int s = zstate->text_bounds[t];
    int e = zstate->text_bounds[t + 1];
    if (s < 0 || e < s || e > TEXT_AREA_LEN)
        return false;
    *start = s;
    *end = e;
    return true;
}

} // namespace

// ---- Keyword lookups on the command text ------------------------------------

void keyword_find_span(int first, int last, int* result)
{
    int d = last - first;
    if (d < 1 || d > 8 || first < 1 || last > TEXT_MAX) {
        *result = KW_NONE;
        return;
    }
    char word[10];
    span_word(first, last, word);
    *result = keyword_find(word);
}

bool keyword_match(int first, int last, const char* entry)
{
    int n = last - first + 1;
    if (first < 1 || n < 1 || n > 10 || last > TEXT_MAX)
        return false;
    const char* typed = zstate->cmdtext.data() + first;
    for (int i = 0; i < n;) {
        int w = cp_char_len(typed + i, n - i);
        if (w == 1) {
            if (cp_upper(typed[i]) != cp_upper(entry[i]))
                return false;
        } else if (std::memcmp(typed + i, entry + i, static_cast<std::size_t>(w)) != 0) {
            return false;
        }
        i += w;
    }
    if (n == 10)
        return true;
    char after = entry[n];
    return after == ' ' || (after >= 'a' && after <= 'z');
}

bool token_is_keyword(const char* entry)
{
    int start = zstate->args_start;
    if (start == 0)
        return false;
    int last = zstate->arg_cursor - 1;
    if (last - start + 1 > 10)
        return false;
    return keyword_match(start, last, entry);
}

// ---- Command word -------------------------------------------------------------

void cmdline_next_token()
{
    zstate_rec* z = zstate;
    int end = text_end();
    z->cmdlen = static_cast<int16_t>(end);
    int start = 1;
    while (start <= end && z->cmdtext[start] == ' ')
        ++start;
    int wend = start;
    while (wend <= end && z->cmdtext[wend] != ' ')
        wend += char_len_at(wend, end);
    if (wend > end + 1)
        wend = end + 1;
    z->tok_start = static_cast<int16_t>(start);
    z->tok_end = static_cast<int16_t>(wend);
    z->args_start = 0;
    z->arg_cursor = static_cast<int16_t>(end + 1);
    z->tok_len = static_cast<int16_t>(wend - start);
    if (z->tok_len < 1)
        return;
    while (end > 0 && z->cmdtext[end] == ' ')
        --end;
    z->cmdlen = static_cast<int16_t>(end);
    z->arg_cursor = static_cast<int16_t>(end + 1);
    if (end > wend) {
        int p = wend;
        while (p <= end && z->cmdtext[p] == ' ')
            ++p;
        z->args_start = static_cast<int16_t>(p);
        z->arg_cursor = static_cast<int16_t>(p);
    }
}

void command_word_classify()
{
    zstate_rec* z = zstate;
    int len = z->tok_len;
    int start = z->tok_start;
    if (len <= 0) {
        z->command = CMD_NONE;
        return;
    }
    // A command word has 2 to 9 characters: a 10-character command is typed
    // with at most 9 (CHANGETEX for CHANGETEXt).
    if (len >= 2 && len <= 9) {
        char word[10];
        span_word(start, start + len - 1, word);
        z->command = command_find(word);
        if (z->command != CMD_NONE)
            return;
        int k = keyword_find(word);
        if (is_leading_keyword(k)) {
            z->command = CMD_KEYWORD_STMT;
            z->arg_cursor = static_cast<int16_t>(start);
            return;
        }
    }
    msgcode_set("UICNAM");
    z->command = CMD_NONE;
    // A word holding "[" is bracket substitution, "MAC..." a macro call: the
    // fetch expands both.
    int last = start + len - 1;
    if (last > TEXT_MAX)
        last = TEXT_MAX;
    for (int p = start; p <= last; ++p)
        if (z->cmdtext[p] == '[')
            msgcode_clear();
    if (len >= 4 && ascii_upper(z->cmdtext[start]) == 'M' && ascii_upper(z->cmdtext[start + 1]) == 'A' &&
        ascii_upper(z->cmdtext[start + 2]) == 'C')
        msgcode_clear();
}

void token_next()
{
    zstate_rec* z = zstate;
    int end = text_end();
    int p = z->arg_cursor;
    if (p < 1)
        p = 1;
    while (p <= end && z->cmdtext[p] == ' ')
        ++p;
    if (p > end) {
        z->args_start = 0;
        z->arg_cursor = static_cast<int16_t>(p);
        return;
    }
    z->args_start = static_cast<int16_t>(p);
    while (p <= end && z->cmdtext[p] != ' ')
        p += char_len_at(p, end);
    z->arg_cursor = static_cast<int16_t>(p);
}

// ---- Option state -------------------------------------------------------------

int command_word_peek()
{
    zstate_rec* z = zstate;
    const int32_t command = z->command;
    const int16_t length = z->cmdlen;
    const int16_t tok_start = z->tok_start;
    const int16_t tok_end = z->tok_end;
    const int16_t tok_len = z->tok_len;
    const int16_t args_start = z->args_start;
    const int16_t arg_cursor = z->arg_cursor;
    const zmsgcode code = z->msgcode;
    const int16_t column = z->msgcol;
    cmdline_next_token();
    command_word_classify();
    const int result = z->command;
    z->command = command;
    z->cmdlen = length;
    z->tok_start = tok_start;
    z->tok_end = tok_end;
    z->tok_len = tok_len;
    z->args_start = args_start;
    z->arg_cursor = arg_cursor;
    z->msgcode = code;
    z->msgcol = column;
    return result;
}

void tokens_reset()
{
    zstate_rec* z = zstate;
    z->zoptset.reset();
    z->value_top = 0;
    z->text_top = 0;
    z->value_mark = 0;
    z->text_mark = 0;
    z->stmt_name_count = 0;
}

void token_text(int n, float unit_factor, char* field)
{
    std::memset(field, ' ', 10);
    if (n < 0 || n >= OPTARG_COUNT)
        return;
    int s = 0, e = 0;
    if (!text_value_span(zstate->zoptarg[n].first_text, &s, &e))
        return;
    if (e - s > 10) {
        msgcode_set("UIDINV");
        cmdecho_append_keyword(n, unit_factor);
        return;
    }
    std::memcpy(field, zstate->text_area.data() + s, static_cast<std::size_t>(e - s));
}

void token_text_upper(int n, char* buffer)
{
    std::memset(buffer, 0, 260);
    if (n < 0 || n >= OPTARG_COUNT)
        return;
    int s = 0, e = 0;
    if (!text_value_span(zstate->zoptarg[n].first_text, &s, &e))
        return;
    int len = e - s < 259 ? e - s : 259;
    for (int i = 0; i < len; ++i)
        buffer[i] = cp_upper(zstate->text_area[static_cast<std::size_t>(s + i)]);
}
