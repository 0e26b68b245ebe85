// Text chains: the texts that belong to items and to a few document fields,
// held as a singly linked chain of small fixed blocks (a head block with the
// total length and 8 characters, further blocks of 10 characters each).
// The empty text is the null chain; every chain has one owner and copies are deep.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_text.h"

// Builds a chain from the bytes; a length of 0 (or below) gives null.
void textblk_new(const char* bytes, int length, ztextstrblk_tag** out);
// Appends bytes to the text (textblk_new for a null chain); a total beyond 32767 is refused.
void textblk_append(const char* bytes, int length, ztextstrblk_tag** chain);
ztextstrblk_tag* textblk_copy(const ztextstrblk_tag* chain);
void textblk_free(ztextstrblk_tag** chain);
// Copies the characters into the buffer (no terminator) and gives the length;
// the caller provides room for the whole text (len bytes).
void textblk_get(const ztextstrblk_tag* chain, char* buffer, int16_t* length);
// The first cap characters at most (no terminator) and their number.
void textblk_get_max(const ztextstrblk_tag* chain, char* buffer, int cap, int16_t* length);
void textblk_get_len(const ztextstrblk_tag* chain, char* buffer, int32_t* length);
// Frees the old chain and builds a new one from the bytes.
void textblk_set(ztextstrblk_tag** chain, const char* bytes, int length);
// Number of characters of the text (0 for the null chain).
int textblk_length(const ztextstrblk_tag* chain);
