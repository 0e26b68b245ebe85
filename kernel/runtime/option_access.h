// Option access: typed reading of the current command's options. The front end
// (or the executor, for compiled commands) leaves the option set, one argument
// descriptor per keyword and the raw values and texts in zstate; these
// accessors scale, range-check and convert them for the command handlers.
//
// k is a keyword number (0..289, 290 for the positional arguments), n a value or
// text number (from 1), f the unit factor (millimetres per document unit).
// None of the keyword accessors tests whether k was given. On a bad value an
// accessor sets a message code (after echoing the option alone into the command
// text where the table says so) and returns; it never clears a code already set.

#ifndef KVD_KERNEL_RUNTIME_OPTION_ACCESS_H
#define KVD_KERNEL_RUNTIME_OPTION_ACCESS_H

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/item_tree.h"

struct ztextstrblk_tag;

// Limits of the accessors.
constexpr float OPT_LENGTH_MAX = 1000000.0f;   // millimetres
constexpr float OPT_ANGLE_MAX = 12.566371f;    // 4 pi
constexpr float OPT_DEG_TO_RAD = 0.01745329f;
constexpr float LINE_VALUE_NONE = 1e10f;       // option values from here name no line
constexpr int OPT_PATH_LEN = 260;              // path and file-name fields
constexpr int OPT_TEXT132_MAX = 132;
constexpr int OPT_WITH_NAME_MAX = 19;          // longest formatted WITh name

// ---- The option state
bool opt_given(int k);
int opt_value_count(int k);
int opt_text_count(int k);
// Value number of the first value / text number of the first text of k.
int opt_first_value(int k);
int opt_first_text(int k);
// Value n (0 when n is outside 1..value_top).
float optval(int n);

// ---- Numbers
float opt_get_length(int k, float f);                 // "UILSIZ"
float optval_get_length(int n, float f);              // "UILSIZ"
void opt_get_point(int k, float f, zcoord_tag* out);  // "UILSIZ", echo
// Corners p1, p2 from four values; with ordered, p1 holds the minima.
void opt_get_box(int k, float f, bool ordered, zcoord_tag* p1, zcoord_tag* p2);  // "UILSIZ", echo
float opt_get_angle(int k, float f);                  // radians; "UIDVAL", echo
int16_t opt_get_int(int k);                           // 0..30000; "UIDVAL", "UIDINT"
int16_t optval_get_int(int n);
int32_t opt_get_long(int k);
int16_t opt_get_signed_int(int k, float f);           // -30000..30000; echo
int16_t optval_get_signed_int(int n);
int16_t opt_get_pointage();                           // 0..250, 255 for 1.5
bool optval_get_flag(int n);
uint32_t opt_get_raw(int k);                          // the value's 32 bits
int16_t optval_get_line(int n);                       // 1..30000 or 30001; "UILINV"
int16_t optval_get_line_bound(int n);                 // 0..30000 or 30001; "UILINV"
// First and last line of k (last 0 when k has one value); "UILINV", echo.
void opt_get_line_range(int k, float f, int16_t* first, int16_t* last);
float opt_get_gap(float f);

// ---- Texts
// dst must hold 4,096 bytes; "UITBUF" for 4,096 or more (len 0).
void opt_get_text(int k, char* dst, int* len);
// dst must hold 133 bytes; "UITBUF" and len 0 for 133 bytes or more.
void opt_get_text132(int k, char* dst, int* len);
// Zero-terminated path in a 260-byte dst; "UITBUF" for 260 bytes or more.
void opt_get_path(int k, char* dst);
// 260-byte field, upper-cased unless LOWercase is given, zero-filled after the
// text; "UITBUF" (field all zero) for 260 bytes or more.
void opt_get_filename(int k, char* dst);
// Zero-terminated in a 260-byte dst, upper-cased unless LOWercase is given;
// "UITBUF" (dst empty) for 260 bytes or more.
void opt_get_name(int k, char* dst);
// 10-character blank-padded name (a lone "*" repeats an earlier text) and its
// length; "UITBUF" (name blank, len 0) for more than 10 characters.
void opt_get_name10(int k, char* name10, int* len);
// Text n as it stands; dst must hold 4,096 bytes.
void optstr_get(int n, char* dst, int* len);
// Text n; a lone "*" is replaced by the nearest earlier text not beginning with "*".
void optstr_get_repeat(int n, char* dst, int* len);
// Bytes and length of text n without copying (a lone "*" not resolved).
const char* optstr_ptr(int n, int* len);
// Zero-filled 260-byte field, every byte upper-cased; at most 260 bytes copied.
void optstr_get_upper260(int n, char* dst);
// Zero-terminated, every byte upper-cased; dst must hold 4,096 bytes.
void optstr_get_upper(int n, char* dst);
// Stores the first text of k into a text chain.
void opt_get_string_obj(int k, ztextstrblk_tag** chain);

// ---- Named arguments of WITh
// Look the name up among the command's variable-name arguments of the wanted
// kind. Not found: dst empty (out 0) and false.
bool optarg_with_text(const char* name, char* dst);
bool optarg_with_number(const char* name, uint32_t* out);

// ---- Number format
// The 16-bit display number format of the unit system (inch format unless f is
// 1), with width 1; FORmat, when given, is unpacked into that format first.
int16_t opt_number_format(float f);
// Unpacks code into the display format of the unit system.
void dispfmt_set(float f, int16_t code);
// Saves the unit system's display format as a number-format code (inch unless
// f is 1), then applies FORmat when given; restore with dispfmt_set(f, saved).
int16_t opt_numfmt_push(float f);

// ---- Building the option state
void optval_push_raw(uint32_t bits);
void optval_push_real(float v);
void optval_push_point(const zcoord_tag* p);   // divided by the unit factor
void optval_push_length(float x);              // divided by the current document's factor
// Records keyword k with the values and texts added since the last keyword.
void optarg_record(int k);

// ---- Multibyte characters (process code page)
unsigned char char_upper(unsigned char c);
int mbtext_copy_upper(char* dst, const char* src, int n);
int mbchar_code(const char* p);
int mbchar_prev_width(const char* p);
int mbtext_word_length(const char* s, int max);
void text_replace_char(char* s, char a, char b);

#endif
