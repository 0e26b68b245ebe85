// Text search, selection, date and control-sequence builtins: finding one
// text in another, comparing a text with a list, choosing a value by
// conditions, one-byte texts, numbers appended to texts, date conversion, and
// the short byte sequences that the text screen and the drawing input read
// (cursor positioning, colour blocks, angle and arc references). Handlers of
// the builtin dispatch table; arguments arrive in call order, the last on top.
#pragma once

// The 1-based position in t (n bytes) of the first (backwards false) or the
// last (backwards true) occurrence of s (m bytes); 0 when s is empty, longer
// than t or does not occur. Byte by byte, lengths exact.
int text_find(const char* s, int m, const char* t, int n, bool backwards);

// Long date forms of DATECONV's outputs 2 and 4, built from the locale's day
// and month names (the C library ignores the alternate-form flag of %x and %c).
constexpr const char* DATE_LONG_FORMAT = "%A %d %B %Y";
constexpr const char* DATE_TIME_LONG_FORMAT = "%A %d %B %Y %X";

void builtin_fstring(int);     // FSTring (s, t): first position of s in t
void builtin_bstring(int);     // BSTRing (s, t): last position of s in t
void builtin_fstrings(int);    // FSTRINGS (words, t): first word of the list found in t
// COMpare (t0, t1, .., n): 1 when t0 equals one of t1 .. t(n-1). A count
// above the texts stacked, or below 0, is "CICODE".
void builtin_compare(int);
// CASE and BCASE (w1, c1, w2, c2, .., [d], n): the first wi whose ci is above
// 0, else the default d (n odd) or the last wi (n even). A count above the
// values stacked, or below 1, is "CICODE".
void builtin_case(int);
void builtin_chr(int);         // CHR (n): the one-byte text of n's low 8 bits
// CONCATINT (text, n): appends the decimal digits of the integer n (0 to
// 99999) to the top text: "UIDVAL" out of range, "UIDINT" not whole (within
// 0.01 below 100, 0.1 from 100 on), "UITBUF" past the text area.
void builtin_concatint(int);
// DATECONV (date, in, out): in 1 "month/day/year", 2 "year-month-day", 3
// milliseconds since 1970 UTC; out 1 short date, 2 long date, 3 date and
// time, 4 long date and time, in the time locale. "UIDARG" for a date that
// cannot be read or placed in local time and for any other in or out.
void builtin_dateconv(int);
// ANGLEREF (n 1..8) and ARCREF (n 1..2): bytes 6, 'A'-1+n or 'L'+n, 128;
// "UIDARG" otherwise.
void builtin_reference(int number);
// DCA (column, row): bytes 148, column+8, row+8; "UIDARG" for a row outside
// 0..60 or a column outside 0 .. the screen width (or past one byte).
void builtin_dca(int);
// COLORBLOCK (c, m, y, k): byte 149 and the model's red, green and blue
// percentages of the ink mix, each held to 0..100, rounded and raised by 8.
void builtin_colorblock(int);
