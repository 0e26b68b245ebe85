// Character steps of the process code page, used by the front end's text
// routines.

#include "kernel/lang/code_chars.h"

// The process code page is Windows-1252, which has no lead bytes.
int cp_char_len(const char* p, int avail)
{
    (void)p;
    (void)avail;
    return 1;
}

char cp_upper(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return static_cast<char>(u - 32);
    // Windows-1252 letters with an upper-case partner.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
        return static_cast<char>(u - 32);
    switch (u) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
    }
}
