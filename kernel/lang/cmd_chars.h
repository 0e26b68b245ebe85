// Reading the command text of the interpreter state by column: the character at
// a column, its upper case, the digit and letter tests of the front end, the
// failure that records a message code together with the column it points at,
// and the undoing of a failed attempt before another reading is tried.
// Every compiler of the front end reads the command text through these.
#pragma once

#include "kernel/core/code_chars.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/core/zstate.h"

#include <cstdint>

// The character at column p of zstate->cmdtext (numbered from 1).
inline char cmd_char(int p)
{
    return zstate->cmdtext[p];
}

// The character at column p, ASCII letters upper-cased.
inline char cmd_upper(int p)
{
    return ascii_upper(cmd_char(p));
}

// Sets the message code and the column the message points at.
inline void cmd_fail(const char* code, int column)
{
    msgcode_set(code);
    zstate->msgcol = static_cast<int16_t>(column);
}

// Forgets a failed compile attempt so that another reading can be tried: the
// message code and its column are cleared and the I-code rewound to mark.
inline void compile_attempt_undo(int32_t mark)
{
    msgcode_clear();
    zstate->msgcol = ERRCOL_NONE;
    icode_rewind(mark);
}

inline bool char_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A letter that may start or continue a name: ASCII letters and every byte of
// the upper half of the code page.
inline bool char_is_name_letter(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// One name=value item of a WITh list from column p: it runs up to a blank
// outside quoted texts (up to end at most). Returns the column after it and
// sets *eq to the column of its first "=" (0 without one); -1 when a quoted
// text is not closed (the message code is set).
inline int name_value_item_scan(int p, int end, int* eq)
{
    int e = p;
    *eq = 0;
    while (e <= end && cmd_char(e) != ' ') {
        char c = cmd_char(e);
        if (c == '=' && *eq == 0)
            *eq = e;
        if (c == '\'' || c == '"' || c == '`') {
            int q = e;
            text_quote_skip(zstate->cmdtext.data(), end, &q);
            if (!msgcode_ok())
                return -1;
            e = q;
        }
        ++e;
    }
    return e;
}
