// Character steps of the process code page for the front end's text routines:
// the byte length of the character at a position and single-byte upper-casing.
// Kept in one place so that every routine steps over double-byte characters
// the same way.
#pragma once

// Upper-cases an ASCII letter; every other byte is returned unchanged.
inline char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Bytes of the character at p, with at most avail bytes left: 2 for a lead
// byte of the process's double-byte code page followed by a trail byte, else 1.
int cp_char_len(const char* p, int avail);
// Upper-cases a single-byte character by the rules of the process code page.
char cp_upper(char c);
