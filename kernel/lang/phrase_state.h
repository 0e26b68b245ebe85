// The translation state of the design language's texts: the phrase
// dictionary named by the DICtionary command, whether translation is on, and
// the phrases each execution level used. The compiler switches translation
// while it compiles into a file; the phrase dictionary (kernel/runtime) reads
// and keeps the rest.

#pragma once

#include <cstdint>

constexpr int PHRASE_NAME_LEN = 260;      // context and dictionary file names
constexpr int PHRASE_LEVELS = 40;         // execution levels 1..40 keep lists
constexpr int PHRASE_HISTORY = 5;         // released lists kept readable

struct zphrase;

// Dictionary state of the interpreter: set by the DICtionary command, read by
// the translation services.
struct zphrase_state {
    char dict_name[PHRASE_NAME_LEN];   // NUL-padded; empty = no dictionary
    uint8_t translate;                 // 1 while translation is on
    zphrase* levels[PHRASE_LEVELS + 1];  // 1..40
    zphrase* history[PHRASE_HISTORY];    // released lists, most recent first
};
inline zphrase_state phrase_state{};
