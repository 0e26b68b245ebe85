// Big-endian accessors of the interpreter state's 1024-byte pages, and the
// pages themselves: every reader and writer of I-code and block files goes
// through them.

#include "kernel/core/block_pages.h"

#include <cmath>
#include <cstring>

#include "kernel/core/zstate.h"

void be_get_i32(int page, int pos, int32_t* out, const uint8_t* base)
{
    const uint8_t* p = base + (page - 1) * ICODE_PAGE_SIZE + (pos - 1);
    uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    *out = static_cast<int32_t>(v);
}

void be_get_real(int page, int pos, float* out, const uint8_t* base)
{
    int32_t bits = 0;
    be_get_i32(page, pos, &bits, base);
    std::memcpy(out, &bits, 4);
}

void be_get_i16(int page, int pos, int16_t* out, const uint8_t* base)
{
    const uint8_t* p = base + (page - 1) * ICODE_PAGE_SIZE + (pos - 1);
    *out = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

void be_put_i32(int page, int pos, int32_t value, uint8_t* base)
{
    uint8_t* p = base + (page - 1) * ICODE_PAGE_SIZE + (pos - 1);
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void be_put_real(int page, int pos, float value, uint8_t* base)
{
    int32_t bits = 0;
    if (!(std::fabs(value) < 1e-10f))
        std::memcpy(&bits, &value, 4);
    be_put_i32(page, pos, bits, base);
}

void be_put_i16(int page, int pos, int32_t value, uint8_t* base)
{
    uint8_t* p = base + (page - 1) * ICODE_PAGE_SIZE + (pos - 1);
    p[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(value & 0xFF);
}

uint8_t* icode_pages_base()
{
    return zstate->icode_pages[1].bytes.data();
}

uint8_t* icode_page(int k)
{
    return zstate->icode_pages[k].bytes.data();
}
