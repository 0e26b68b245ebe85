// Parse-only mode of the front end: a stored command text is parsed as if it
// were to run, but nothing compiled survives; what remains are the analysis
// records of the parse (the object references met, with their text spans, the
// span of a HANDLE or HANDLE1 name, the presence flags of the keywords) for
// the routines that examine or rewrite stored command lines.

#pragma once

#include <cstdint>

constexpr int PARSE_HANDLE_TEXT_MAX = 255;   // bytes of a HANDLE name parsed again

// Makes the zero-terminated text the command text, classifies its command
// word and parses its options with the analysis mode on. The I-code writer
// and its current page are put back afterwards, and the analysis mode is off
// again. When the parse met a HANDLE or HANDLE1 call, the call's name text is
// parsed once more as the item references of a COPY, and the spans recorded
// there are moved to where the name stands in the stored text; the stored
// text is then parsed a last time. The spans are in expr_analysis, the
// keyword flags in option_analysis and line_analysis.
//
// Returns the parser's result word: the last line or integer value recorded
// while the keyword-value recording of the analysis is on, -1 when none.
// Codes: "UITBUF" for a text over 4,096 bytes or a HANDLE name over 255
// bytes (nothing parsed again); the parser's own codes stay set.
int32_t cmdtext_parse_options(const char* text);
