// Character steps of the process code page, used by the front end's text
// routines; they ask the code-page layer.

#include "kernel/lang/code_chars.h"

#include "platform/win/codepage.h"

int cp_char_len(const char* p, int avail)
{
    if (avail >= 2 && p[1] != '\0' && IsDBCSLeadByte(static_cast<unsigned char>(p[0])))
        return 2;
    return 1;
}

char cp_upper(char c)
{
    return static_cast<char>(_mbctoupper(static_cast<unsigned char>(c)) & 0xFF);
}
