// Conversion between the Windows-1252 code page of the kernel and the HP
// Roman-8 character set of older workspaces, compiled code, phrase
// dictionaries and stroke fonts: byte for byte through two fixed tables.

#ifndef KVD_KERNEL_CORE_ROMAN8_H
#define KVD_KERNEL_CORE_ROMAN8_H

#include <cstdint>

// Convert length bytes from in to out (which may be the same buffer); a byte
// without a counterpart becomes "*". No terminator is written; a length of 0
// or less does nothing.
void charset_ansi_to_roman8(const char* in, int length, char* out);
void charset_roman8_to_ansi(const char* in, int length, char* out);

// One byte of each conversion.
uint8_t ansi_to_roman8(uint8_t c);
uint8_t roman8_to_ansi(uint8_t c);

// The code-page character without its accent, through its Roman-8 form: an
// accented letter gives its plain letter, the inverted marks "!" and "?";
// any other character gives its Roman-8 byte.
unsigned char char_strip_accent(unsigned char c);

#endif
