// Code-page layer: the process's ANSI code page (Windows-1252 unless the
// environment variable KVD_CODEPAGE names another) and the multibyte-aware
// character routines the kernel's text code calls. Knows the lead bytes of
// the double-byte code pages 932, 936, 949 and 950 and the case pairs of 1252.
#pragma once

#include <cstddef>

// The process code page.
unsigned int GetACP();
// Chooses the code page (tests and settings); 0 goes back to the default.
void codepage_set(unsigned int cp);
bool IsDBCSLeadByte(unsigned char c);

// Byte tables of the current code page, for text code that steps through
// characters a byte at a time: lead[b] is 1 for a lead byte of a double-byte
// character, upper[b] the single-byte upper case of b. The record stays at one
// address; codepage_set fills it again for the new page.
struct codepage_tables {
    unsigned char lead[256];
    unsigned char upper[256];
};
const codepage_tables* codepage_char_tables();

// Length in bytes (1 or 2) of the character at c.
int _mbclen(const unsigned char* c);
int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t count);
int _mbsnicmp(const unsigned char* a, const unsigned char* b, size_t count);
int _mbsicmp(const unsigned char* a, const unsigned char* b);
unsigned int _mbctoupper(unsigned int c);
unsigned int _mbctolower(unsigned int c);
int _ismbcupper(unsigned int c);
int _ismbclower(unsigned int c);
int _ismbcdigit(unsigned int c);
int _ismbcalnum(unsigned int c);
int _ismbcalpha(unsigned int c);
int _ismbcspace(unsigned int c);

// Single-byte conversions of the current code page (double-byte pages convert
// only ASCII; other bytes become "?"). The number of bytes written, -1 when
// the output does not fit; the output is zero-terminated when cap > 0.
int codepage_to_utf8(const char* in, int len, char* out, int cap);
int codepage_from_utf8(const char* in, char* out, int cap);

// Command text arrives as UTF-8 or in the code page. Drops a leading UTF-8
// byte-order mark; when the rest holds bytes above 0x7F, all of them form
// well-formed UTF-8 and the code page is Windows-1252, converts it in place to
// the code page (a character the page lacks becomes "?"). Text that is not
// well-formed UTF-8 is taken to be in the code page already and stays as it
// is. Returns the new length (never more than len).
int codepage_text_from_utf8(char* text, int len);

// Text in the code page cp (CP_UTF8, 1252, or another Windows code page the
// C library's converters know) as Unicode code points, at most cap of them.
// A byte or sequence the page does not define gives U+FFFD. Returns the
// number of code points; -1 when the page is unknown.
int codepage_decode(unsigned int cp, const char* in, int len, unsigned int* out, int cap);
// The byte of the process code page for a code point; -1 when the page has
// no single byte for it.
int codepage_byte_of(unsigned int code);

// ---- Wide characters (UTF-16) ----
typedef char16_t WCHAR;
constexpr unsigned int CP_ACP = 0;
constexpr unsigned int CP_UTF8 = 65001;

// UTF-16 to the code page (CP_ACP: the process's page; CP_UTF8) as the
// KERNEL32 call does: wlen -1 converts through the terminator, which is then
// counted and written. With cap 0 the bytes needed are returned; otherwise
// the bytes written, or 0 when they do not fit (out then holds what fitted,
// never half a character). A character the page lacks becomes "?"; flags,
// default character and its flag are not read.
int WideCharToMultiByte(unsigned int cp, unsigned long flags, const WCHAR* in, int wlen, char* out, int cap,
                        const char* default_char, int* used_default);
// The code page (CP_ACP or CP_UTF8) to UTF-16, the same way round.
int MultiByteToWideChar(unsigned int cp, unsigned long flags, const char* in, int len, WCHAR* out, int cap);
