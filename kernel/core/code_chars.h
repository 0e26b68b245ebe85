// Character steps of the process code page for the front end's text routines:
// the byte length of the character at a position and single-byte upper-casing.
// Kept in one place so that every routine steps over double-byte characters
// the same way. Both read byte tables that the code-page layer fills once per
// code page, so a character costs a table look-up, not a call.
#pragma once

#include "platform/win/codepage.h"

// The code page's tables, asked for at the first use.
extern const codepage_tables* cp_tables_held;
const codepage_tables& cp_tables_load();

inline const codepage_tables& cp_tables()
{
    return cp_tables_held != nullptr ? *cp_tables_held : cp_tables_load();
}

// Upper-cases an ASCII letter; every other byte is returned unchanged.
inline char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Bytes of the character at p, with at most avail bytes left: 2 for a lead
// byte of the process's double-byte code page followed by a trail byte, else 1.
inline int cp_char_len(const char* p, int avail)
{
    return (avail >= 2 && p[1] != '\0' && cp_tables().lead[static_cast<unsigned char>(p[0])] != 0) ? 2 : 1;
}

// Upper-cases a single-byte character by the rules of the process code page.
inline char cp_upper(char c)
{
    return static_cast<char>(cp_tables().upper[static_cast<unsigned char>(c)]);
}
