// ASHL field codec: every value of an ASHL drawing is read through
// `vtlFormat`, a scanf-like reader whose format letters name the encodings
// (variable-length integers, compact reals, escaped 8-bit strings) and the
// structured fields (shared references, object lists, layers, symbols).
#pragma once

#include <cstdint>

struct io_buf;

// The five characters an escape pair 0xFF c (c = 1..5) stands for.
extern const unsigned char vtlEscapeChars[5];

// Decoders over any byte source: next() gives a byte (0..255) or -1 past
// the end of the data.
template <typename Next>
int32_t vtlDecodeLong(Next&& next)
{
    int lead = next();
    // The lead is read as a signed byte; past the end it reads as -1.
    int32_t v = lead < 0 ? -1 : static_cast<int8_t>(static_cast<uint8_t>(lead));
    int more = 0;
    switch ((static_cast<uint32_t>(v) >> 4) & 0x0F) {
    case 0x4: case 0xB: v ^= 0x40; more = 1; break;
    case 0x5: case 0xA: v ^= 0x50; more = 2; break;
    case 0x6: case 0x9: v ^= 0x60; more = 3; break;
    case 0x7: case 0x8: v ^= 0x70; more = 4; break;
    default: break;
    }
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < more; i++)
        u = u * 256u + static_cast<uint32_t>(next());   // -1 past the end, in 32 bits
    return static_cast<int32_t>(u);
}

// The binary64 bit pattern of a compact real; past the end a byte reads 0xFF.
template <typename Next>
uint64_t vtlDecodeRealBits(Next&& next)
{
    static constexpr uint64_t constants[16] = {
        0x0000000000000000ull, 0x3FF0000000000000ull, 0x4000000000000000ull, 0, 0,
        0x3FD0000000000000ull, 0x3FE0000000000000ull, 0x3FE8000000000000ull,
        0x8000000000000000ull, 0xBFF0000000000000ull, 0xC000000000000000ull, 0, 0,
        0xBFD0000000000000ull, 0xBFE0000000000000ull, 0xBFE8000000000000ull};
    auto byte = [&next]() { return static_cast<uint64_t>(static_cast<uint8_t>(next())); };
    uint64_t lead = byte();
    uint64_t bits = 0;
    switch (lead >> 4) {
    case 0x0:
        return constants[lead & 0x0F];
    case 0x1: case 0x9:
        bits = ((lead & 0x80) << 56) | (((lead & 0x0F) + 1016u) << 52);
        bits |= byte() << 44;
        return bits;
    case 0x8:
        for (int i = 0; i < 8; i++)
            bits = (bits << 8) | byte();
        return bits;
    default: {
        int n = static_cast<int>((lead >> 4) & 7);
        bits = (lead & 0x8F) << 56;
        for (int i = 0; i < n; i++)
            bits |= byte() << (48 - 8 * i);
        return bits + (static_cast<uint64_t>(0x3800) << 48);
    }
    }
}

// One byte of the file, or -1 past its end (or after a failure).
int vtlGetByte(io_buf* f);
// One variable-length integer (lead byte, 0 to 4 more bytes), kept to 32 bits.
// Past the end of the file a lead reads as -1 and a following byte adds -1.
int getlong(io_buf* f);
// One compact real into *out (its binary64 bit pattern, exactly).
void getreal(io_buf* f, double* out);
// A compact real read as the older real layout (the letter `D`).
double vtlLegacyReal(double decoded);

// Reads the fields `format` names into the pointer arguments, in order.
// Returns -1 when the stream's error indicator is set after the call, when
// the read has already failed (the status of `f` is not 0) or when a `Y`
// field fails; otherwise 0. Reading past the end of the file is no error.
int vtlFormat(io_buf* f, const char* format, ...);
