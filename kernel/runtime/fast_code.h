// A kept statement's code decoded once for the in-place steps: when every
// operation of the code is one they run (constants, arithmetic without
// division, comparisons, plain real reads and sets by key or by a one-part
// name) and the code ends in its end operation on the page it starts on,
// the statement runs from the decoded steps with the operands taken out,
// the stack depths known before it starts and the variables' cells found
// once. It gives exactly what the in-place steps give for the same bytes;
// whatever they would leave to the general step, the decoded run refuses
// before it changes anything, and the caller runs the bytes as before.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

union zvarcell;
struct zvarstore;
struct zvarindex;

struct zfaststep {
    uint8_t kind = 0;
    uint8_t cell = 0;     // reads and sets: the variable's number in `keys`
    float value = 0.0f;   // constants: the value pushed
};

struct zfastcode {
    std::vector<zfaststep> steps;   // the operations, the end last
    std::vector<int32_t> keys;      // the variables' keys, each once
    int16_t min_top = 0;            // the value-stack tops at the start for which
    int16_t max_top = 0;            // no operation lacks operands or room
    bool reads = false;             // a variable is read (refused while a document is named)
    // The cells of `keys` in the current document's store, found while the
    // variable index stood at this generation with this first block.
    mutable std::vector<zvarcell*> cells;
    mutable uint32_t generation = 0;   // 0: not found yet
    mutable const zvarstore* store = nullptr;
    mutable const zvarindex* root = nullptr;
};

// Decodes the n bytes of code that will run from the in-memory writer
// position pos; false when some operation is not one of the decoded kinds or
// the code does not end in its end operation on pos's page.
bool fast_code_make(const uint8_t* code, size_t n, int32_t pos, zfastcode* out);
// Bytes the decoded code takes besides its record.
size_t fast_code_bytes(const zfastcode& c);
// Runs the decoded code on the value stack and the current document's
// variables: true when it ran to its end, as the in-place steps would have
// run the code's bytes; false with nothing changed when they would have
// stopped before the end (the bytes are then run as usual).
bool fast_code_run(const zfastcode& c);
