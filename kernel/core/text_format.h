// Formatting into fixed buffers where a cut text is the intended result: the
// design's names and fields have fixed lengths, and a longer text is cut at
// the field's end rather than refused.
#pragma once

#include <cstddef>

// Formats into a buffer of n bytes (terminator included), cutting the text at
// its end; true when the whole text fitted.
bool text_format(char* dst, std::size_t n, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
