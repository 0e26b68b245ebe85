// Text and name routines: the shared helpers for fixed, blank-padded fields
// (pad, compare with a length, trim) and the small text routines that many
// subsystems share (squeezing, searching, file-name parts, quoting, words,
// wildcard patterns, syntax checks of section paths and message-code patterns)
// together with the constant answers of the user-interface hooks.
#pragma once

#include <array>
#include <cstddef>

// ---- Blank-padded fields ------------------------------------------------
// A field is n bytes, padded with blanks, usually without a terminator.

// Fills the n-byte field with src (zero-terminated, or at most srclen bytes),
// cut at n bytes, and blanks up to n. Writes no terminator.
void field_set(char* field, std::size_t n, const char* src);
void field_set_span(char* field, std::size_t n, const char* src, std::size_t srclen);

// Length of the field without its trailing blanks (and without anything from
// a zero byte on).
std::size_t field_len(const char* field, std::size_t n);

// Compares the first n bytes of two fields: <0, 0 or >0 as memcmp does.
int field_compare(const char* a, const char* b, std::size_t n);
bool field_equal(const char* a, const char* b, std::size_t n);
// Same, ignoring the case of single-byte letters.
bool field_equal_nocase(const char* a, const char* b, std::size_t n);

// Copies the field without its trailing blanks into dst as a zero-terminated
// text of at most dstsize-1 bytes; returns the length written.
std::size_t field_get(char* dst, std::size_t dstsize, const char* field, std::size_t n);

// Convenience forms for std::array fields.
template <std::size_t N>
inline void field_set(std::array<char, N>& field, const char* src) { field_set(field.data(), N, src); }
template <std::size_t N>
inline std::size_t field_len(const std::array<char, N>& field) { return field_len(field.data(), N); }
template <std::size_t N>
inline bool field_equal(const std::array<char, N>& field, const char* other) { return field_equal(field.data(), other, N); }

// ---- Filling, trimming and cutting ---------------------------------------

// Writes blanks from the end of the zero-terminated text up to length n, over
// its terminator: the result is an n-byte field without terminator. A text of n
// or more characters is left unchanged.
void str_pad_blanks(char* text, int n);

// Copies src into dst (unless they are the same), fills with fill up to length
// n and ends the text there; a longer text is not cut. dst must hold
// max(strlen(src), n) + 1 bytes.
void str_copy_pad(char* dst, const char* src, int n, char fill);

// Positions are 1-based as in the texts of zstate: buffer[p] is position p.
// Within positions first to last of buffer removes leading and trailing blanks
// and collapses inner runs of blanks to one; *last receives the new end
// (first - 1 when only blanks were there).
void text_squeeze_blanks(char* buffer, int first, int* last);

// Copies positions from to to of src (src[p] is position p), cuts after the
// last character of code 33 or more, drops leading blanks; dst is
// zero-terminated and must hold to - from + 2 bytes. Returns the length.
int text_copy_trimmed(const char* src, int from, int to, char* dst);

// Removes trailing white space.
void str_trim_right(char* text);
// Removes leading occurrences of ch. The text must be shorter than 4096 bytes
// (a longer text is left unchanged).
void text_trim_leading(char* text, char ch);
// Ends the text after n characters; n must be below 132 (otherwise nothing).
void text_truncate(int n, char* text);
// Removes the first n characters (all when n is at least the length); the rest
// must be shorter than 300 characters (otherwise nothing changes).
void text_drop_head(int n, char* text);
// Copies src up to the first ch (whole characters), or all of it; dst must
// hold strlen(src) + 1 bytes. Returns the length.
int str_copy_until(char* dst, const char* src, char ch);

void str_upper(char* text);
bool str_equal_nocase(const char* a, const char* b);

// ---- Searching -------------------------------------------------------------

// 0-based position of needle in text; -1 when absent or needle is longer.
int text_find(const char* needle, const char* text);
// 1-based position of needle at or after start; 0 when absent, start < 1 or
// needle empty.
int text_find_from(const char* text, const char* needle, int start);

// ---- File names -------------------------------------------------------------

// Copies the extension (from the last ".", multibyte-aware) into ext (which
// must hold 260 bytes) and returns its 0-based position; -1 and an empty ext
// without a dot; a leading dot is no extension (empty ext, result 0).
int path_get_extension(const char* name, char* ext);
void path_strip_ext(char* name);
// Removes everything up to the last "\" or "/"; the rest must be shorter than
// 260 characters (otherwise the name is left unchanged).
void path_strip_dir(char* name);
// Copies src into dst (dst holds strlen(src) + 1) and cuts ".KVD" or ".MFG" in
// any case.
void filename_strip_kvd_ext(char* dst, const char* src);

// ---- Quoting and words ------------------------------------------------------

// Replaces text by quote + text with every quote doubled + quote. The result
// must be shorter than 4096 bytes and text must hold 4096 bytes; a longer
// result leaves the text unchanged and returns false.
bool text_quote(char* text, char quote);

// From 0-based pos skips bytes below 33; 0 when none remains before end. A
// quoted word ("'" or double quote) is copied without its quotes, a doubled
// quote standing for one: result 2. Otherwise the run of bytes of 33 and more:
// result 1. *next is the position after the word. word must hold
// end - pos + 1 bytes.
int text_next_word(const char* src, int end, int pos, int* next, char* word);

// ---- Wildcard patterns -------------------------------------------------------

struct zwildcard {
    const char* pattern;
    int pattern_len;
    const char* text;
    int text_len;
    char wildcard;
};
// True when the whole text matches the pattern ("?" one character, the
// wildcard character any run).
bool text_match_wildcard(const zwildcard* context);
// Upper-cases both in place; true when text matches one of the blank-separated
// patterns.
bool text_match_patterns(char wildcard, char* patterns, int patterns_len, char* text, int text_len);

// ---- Syntax checks ------------------------------------------------------------

// Checks the section name or path at first..last of the command text; sets
// "UISNAM", "UISCOM" or "USNLNG" and the error column.
void section_path_check(bool allow_path, int first, int last);
// Each of the 6 characters "?" or a letter or digit, else "UIEINV".
void msgcode_pattern_check(const char* code);

// ---- User-interface hooks (no on-screen front end in the library) ----------
void ui_noop();
int ui_stub_false();
bool ui_query_false2(int a, int b);
double ui_query_zero_real();
void int_set_zero(int* out);
void ui_text_empty(char* out);
void ui_screen_size(int* width, int* height);
