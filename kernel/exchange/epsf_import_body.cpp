// PostScript body tokenizer: the body of an Illustrator file cut into
// comments, names, numbers, strings, arrays, skipped procedures and operator
// words. Numbers go to the operand text, strings and names to the reader's
// buffers, and every operator word of the Illustrator subset to the operator
// switch. Procedures are passed over; nothing of the prolog is interpreted.

#include <cstring>
#include <string>

#include "kernel/core/import_skips.h"
#include "kernel/exchange/epsf_import.h"

namespace {

// A read value of 255 ends a word, name, number, comment or skipped procedure. Inside a string or
// an array it is stored like other bytes.
constexpr int END_PAUSE = 255;

// A zero byte ends a token only once the input has run out; before that it is part of the token,
// so a stray zero does not cut a word or name in two.
bool ends_token(int c, const zepsfinstate* s)
{
    return c == ' ' || c == '\n' || c == '\r' || c == END_PAUSE || (c == 0 && s->end_of_input);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_word_start(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '!' || c == '#' || c == '$' ||
           c == '&' || c == '*' || c == '^';
}

// Words handed to the operator switch; the others are passed over.
bool word_executed(const std::string& w)
{
    static constexpr const char* LONG_WORDS[] = {
        "To", "TO", "Tp", "TP", "Tm", "Td", "TM", "TR", "Tr", "Te", "Tf", "Ta", "Tl", "Tt", "TW", "Tw", "TC",
        "Tc", "Ts", "*u", "*U", "*w", "*W", "Ti", "Tz", "TA", "Tq", "TE", "TZ", "Tx", "Tj", "TX", "TS", "Tk",
        "TK", "T*", "T-", "T+", "XG", "Xh", "XI", "XH"};
    if (w.size() == 1)
        return std::strchr("AbBcCdDEfFgGhHiIjJkKlLmMnNOpPqQRsSuUvVwWxXyYZ`~-@&*^$!#[]zaeotT", w[0]) != nullptr;
    for (const char* l : LONG_WORDS)
        if (w == l)
            return true;
    return false;
}

}  // namespace

// Enters with the percent sign in c and reads to the end of the line, keeping the first 15
// characters, enough for the 13 of "%%PageTrailer".
void epsf_in_comment(zepsfinstate* s, int* c)
{
    char head[16];
    int n = 0;
    head[n++] = static_cast<char>(*c);
    for (int k = 0; k < EPSF_IN_TEXT_MAX * 1000; ++k) {
        *c = epsf_in_getc();
        if (*c == '\n' || *c == '\r' || *c == END_PAUSE || s->end_of_input)
            break;
        if (n < 15)
            head[n++] = static_cast<char>(*c);
    }
    head[n] = '\0';
    // Only the start of the line is compared, so text after the keyword does not matter. The tests
    // also run when the input ends inside the comment, so a trailer keyword read by then still
    // sets its flag and epsf_in_body reports no error.
    if (std::strncmp(head, "%%PageTrailer", 13) == 0)
        s->page_trailer = true;
    if (std::strncmp(head, "%%Trailer", 9) == 0)
        s->trailer = true;
}

void epsf_in_name(zepsfinstate* s, int* c)
{
    s->name.clear();
    *c = epsf_in_getc();
    // One leading underscore is dropped: "/_Abc" gives the name "Abc".
    if (*c == '_')
        *c = epsf_in_getc();
    // Only a separator ends a name, so brackets and slashes stay in it. Characters past
    // EPSF_IN_NAME_MAX are read but not stored; otherwise the rest of a long name would be taken
    // for new tokens.
    for (int k = 0; !ends_token(*c, s) && k < 10000000; ++k) {
        if (static_cast<int>(s->name.size()) < EPSF_IN_NAME_MAX)
            s->name.push_back(static_cast<char>(*c));
        *c = epsf_in_getc();
    }
}

void epsf_in_number(zepsfinstate* s, int* c)
{
    // A small state machine checks the form while the text is copied: "-12.5" passes SIGN,
    // INTEGER, POINT and FRACTION. A digit must follow the minus sign and the point, so "-.5" and
    // "5." fail with EPSF_ERR_CHAR.
    enum { SIGN, INTEGER, POINT, FRACTION } st = *c == '-' ? SIGN : INTEGER;
    char buf[EPSF_IN_BUF];
    int n = 0;
    buf[n++] = static_cast<char>(*c);
    for (;;) {
        *c = epsf_in_getc();
        const bool digit = is_digit(*c);
        bool add = false;
        if (st == SIGN) {
            if (!digit)
                return epsf_in_fail(EPSF_ERR_CHAR);
            st = INTEGER;
            add = true;
        } else if (st == INTEGER) {
            if (digit) {
                add = true;
            } else if (*c == '.') {
                st = POINT;
                add = true;
            } else if (*c == '(') {
                // A string may follow an integer without a space: the bracket is put back so that
                // epsf_in_body meets it as the start of the string.
                epsf_in_ungetc(*c);
                break;
            } else if (ends_token(*c, s) && *c != 0) {
                // A zero does not count as an end here: a number cut off by the end of the input
                // is an error, not an operand.
                break;
            } else {
                return epsf_in_fail(EPSF_ERR_CHAR);
            }
        } else if (st == POINT) {
            if (!digit)
                return epsf_in_fail(EPSF_ERR_CHAR);
            st = FRACTION;
            add = true;
        } else {
            if (digit)
                add = true;
            else if (ends_token(*c, s) && *c != 0)
                break;
            else
                return epsf_in_fail(EPSF_ERR_CHAR);
        }
        if (add && n < EPSF_IN_TEXT_MAX)
            buf[n++] = static_cast<char>(*c);
    }
    epsf_in_operand_add(buf, n);
}

namespace {

void string_put(std::string* work, char ch)
{
    if (static_cast<int>(work->size()) < EPSF_IN_TEXT_MAX)
        work->push_back(ch);
}

}  // namespace

void epsf_in_string(zepsfinstate* s, int* c)
{
    // The text is built apart and swapped into text_b at the closing bracket, so a failure leaves
    // the unfinished part out of it. An opening bracket without a backslash is stored like other
    // characters and does not nest.
    std::string work;
    bool reread = false;
    for (;;) {
        if (!reread)
            *c = epsf_in_getc();
        reread = false;
        if (*c == 0 && s->end_of_input)
            return epsf_in_fail(EPSF_ERR_CHAR);
        if (*c == ')')
            break;
        if (*c == '\n' || *c == '\r')
            continue;
        if (*c != '\\') {
            string_put(&work, static_cast<char>(*c));
            continue;
        }
        *c = epsf_in_getc();
        if (*c == '\n' || *c == '\r') {
            continue;
        } else if (*c == '(' || *c == ')' || *c == '\\') {
            string_put(&work, static_cast<char>(*c));
        } else if (*c == 't') {
            for (int k = 0; k < 8; ++k)
                string_put(&work, ' ');
        } else if (*c == 'r') {
            string_put(&work, '\n');
            // The line so far goes out through text_b at once. The swap leaves the old content of
            // text_b in work, hence the clear before the next line is gathered.
            s->text_b.swap(work);
            work.clear();
            epsf_in_text_emit();
            if (s->error != EPSF_ERR_NONE)
                return;
        } else if (*c >= '0' && *c <= '7') {
            // One to three octal digits: "\101" gives 1, then 8, then 65. After a third digit c
            // becomes -1, meaning that no character is left over. With fewer digits the character
            // that ended them is already read, so reread makes the loop use it: in "\53)" the
            // value is 43 and the bracket closes the string.
            int value = *c - '0';
            int digits = 1;
            for (;;) {
                *c = epsf_in_getc();
                if (digits < 3 && *c >= '0' && *c <= '7') {
                    value = value * 8 + (*c - '0');
                    ++digits;
                    if (digits == 3) {
                        *c = -1;
                        break;
                    }
                    continue;
                }
                break;
            }
            string_put(&work, static_cast<char>(value & 255));
            if (*c != -1)
                reread = true;
        } else {
            return epsf_in_fail(EPSF_ERR_CHAR);
        }
    }
    s->text_b.swap(work);
}

void epsf_in_array(zepsfinstate* s, int* c)
{
    std::string text;
    for (;;) {
        *c = epsf_in_getc();
        if (*c == ']')
            break;
        if (static_cast<int>(text.size()) >= EPSF_IN_TEXT_MAX || s->end_of_input)
            return epsf_in_fail(EPSF_ERR_TOO_LONG);
        text.push_back(static_cast<char>(*c));
    }
    do
        *c = epsf_in_getc();
    while (*c == ' ');
    bool number_followed = false;
    if (is_digit(*c)) {
        // The first digit of a number after an array is dropped; what
        // follows is read again unless a dash phase and its "d" end it.
        number_followed = true;
        std::string after;
        *c = epsf_in_getc();
        while ((is_digit(*c) || *c == '.') && after.size() < 20) {
            after.push_back(static_cast<char>(*c));
            *c = epsf_in_getc();
        }
        while (*c == ' ') {
            after.push_back(' ');
            *c = epsf_in_getc();
        }
        if (*c != 'd') {
            after.push_back(static_cast<char>(*c));
            const int n = static_cast<int>(after.size()) < EPSF_IN_PUSHBACK ? static_cast<int>(after.size())
                                                                        : EPSF_IN_PUSHBACK;
            // Put back last first, so that they are read again in their order.
            for (int k = n - 1; k >= 0; --k)
                epsf_in_ungetc(static_cast<unsigned char>(after[static_cast<size_t>(k)]));
        }
    }
    // A dash pattern: in "[3 2]0 d" the zero is dropped, the space skipped, and the "d" makes "3
    // 2" the dash.
    if (*c == 'd') {
        s->dash = text.substr(0, EPSF_IN_DASH_MAX);
        return;
    }
    // The look-ahead has already taken the operator letter, so epsf_in_word will not see it and
    // the operator is run from here.
    if (!number_followed && (*c == 'e' || *c == 'p' || *c == 'P')) {
        const char word[2] = {static_cast<char>(*c), '\0'};
        if (*c == 'e') {
            s->operands = text;
            s->operand_count = 6;
        }
        epsf_in_execute(word);
        return;
    }
    s->operands = text;
    s->operand_count = 6;
}

void epsf_in_skip_braces(zepsfinstate* s, int* c)
{
    // The opening brace was read by epsf_in_body, hence the start at one: the rest of "{a{b}c}"
    // counts 2, 1, 0. Braces in strings and comments count as well.
    int depth = 1;
    while (depth > 0) {
        *c = epsf_in_getc();
        if (*c == END_PAUSE || s->end_of_input)
            break;
        if (*c == '{')
            ++depth;
        else if (*c == '}')
            --depth;
    }
}

void epsf_in_word(zepsfinstate* s, int* c)
{
    std::string& w = s->word;
    w.clear();
    for (int k = 0; !ends_token(*c, s) && k < 10000000; ++k) {
        if (static_cast<int>(w.size()) < EPSF_IN_WORD_MAX)
            w.push_back(static_cast<char>(*c));
        *c = epsf_in_getc();
    }
    if (w.size() == 1) {
        if (word_executed(w))
            epsf_in_execute(w.c_str());
    } else if (w == "Ln") {
        s->text_a.clear();
        s->text_b.clear();
    } else if (w == "Ar" || w == "Ap" || w == "Lb" || w == "LB" || w == "Th") {
        // layer and art attributes: nothing to import
    } else if (w.size() == 2 && word_executed(w)) {
        epsf_in_execute(w.c_str());
    } else {
        // An operator of full PostScript ("moveto", "stroke") or another
        // word the Illustrator body does not use: counted by its name.
        import_skip_count(w.c_str());
    }
    // Done after each word, run or not, so that the operands of a passed-over word do not reach
    // the next operator.
    epsf_in_operands_clear();
}

void epsf_in_body()
{
    zepsfinstate* s = epsf_in_state();
    s->buffered = true;
    while (s->error == EPSF_ERR_NONE && !s->page_trailer && !s->trailer) {
        int c = epsf_in_getc();
        // The backquote and the tilde are tested before the skip flag; otherwise the tilde could
        // not end a skipped stretch. Comments are not parsed while skipping, so a trailer line in
        // there is not noticed.
        if (c == '`') {
            s->text_a.clear();
            s->text_b.clear();
            epsf_in_operands_clear();
            s->skip = true;
        } else if (c == '~') {
            s->skip = false;
        } else if (s->skip) {
            // passed over up to the tilde
        } else if (c == '\n' || c == '\r' || c == ' ' || c == END_PAUSE) {
            // separators
        } else if (is_word_start(c)) {
            epsf_in_word(s, &c);
        } else if (c == '%') {
            epsf_in_comment(s, &c);
        } else if (c == '(') {
            epsf_in_string(s, &c);
        } else if (c == '/') {
            epsf_in_name(s, &c);
        } else if (c == '[') {
            epsf_in_array(s, &c);
        } else if (c == '{') {
            epsf_in_skip_braces(s, &c);
        } else if (is_digit(c) || c == '-') {
            epsf_in_number(s, &c);
        } else {
            epsf_in_fail(EPSF_ERR_CHAR);
        }
        // Running into the end of the file before "%%Trailer" is an error
        // wherever it happens: inside a word, a name, a comment, a procedure
        // or a skipped stretch as much as between two tokens.
        if (s->end_of_input && !s->trailer && !s->page_trailer && s->error == EPSF_ERR_NONE)
            epsf_in_fail(EPSF_ERR_CHAR);
        // The token functions leave their last character in c, so a 255 that ended a word stops
        // the body here too.
        if (c == END_PAUSE || s->end_of_input)
            break;
    }
}
