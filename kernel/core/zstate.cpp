// The interpreter state's globals and the message-code routines. The records
// themselves are allocated and filled by the kernel start-up.

#include "kernel/core/zstate.h"

#include <cstring>

zstate_rec* zstate = nullptr;
zdispfmt_rec* zdispfmt = nullptr;
zoutwords_rec* zoutwords = nullptr;

std::array<int32_t, COLOUR_TABLE_COUNT> colour_table{};
std::array<int32_t, COLOUR_ROLE_COUNT> colour_roles{};

// A shorter code is padded with blanks.
void msgcode_set(const char* code6)
{
    code_set(zstate->msgcode, code6);
}

bool msgcode_is(const char* code6)
{
    return code_equal(zstate->msgcode, code6);
}

void msgcode_clear()
{
    zstate->msgcode.fill(' ');
}

bool code_equal(const zmsgcode& code, const char* code6)
{
    zmsgcode other;
    code_set(other, code6);
    return code == other;
}

void code_set(zmsgcode& code, const char* code6)
{
    std::size_t n = strnlen(code6, MSGCODE_LEN);
    std::memcpy(code.data(), code6, n);
    for (std::size_t i = n; i < MSGCODE_LEN; ++i)
        code[i] = ' ';
}
