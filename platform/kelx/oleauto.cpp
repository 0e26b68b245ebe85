// Length-prefixed UTF-16 strings and variants of the automation calls.

#include "platform/kelx/oleauto.h"

#include <cstdlib>
#include <cstring>

#include "platform/kelx/dispatch.h"

namespace {

// The length in bytes sits in the four bytes before the characters; the
// block is kept 8-byte aligned.
constexpr size_t PREFIX = 8;

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, unsigned int len)
{
    // The zeroed block supplies the terminator, and len zero characters when text is null. With
    // two-byte characters, len 3 takes 8 + 4 * 2 = 16 bytes.
    char* block = static_cast<char*>(std::calloc(1, PREFIX + (static_cast<size_t>(len) + 1) * sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    uint32_t bytes = len * static_cast<uint32_t>(sizeof(OLECHAR));
    // The count is in bytes and leaves out the terminator: 3 characters store 6. SysStringLen
    // reads it from the same place, so embedded zeros don't shorten a string.
    std::memcpy(block + PREFIX - 4, &bytes, 4);
    BSTR s = reinterpret_cast<BSTR>(block + PREFIX);
    if (text != nullptr)
        std::memcpy(s, text, static_cast<size_t>(len) * sizeof(OLECHAR));
    return s;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
        return nullptr;
    unsigned int n = 0;
    while (text[n] != 0)
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    // Callers hold a pointer 8 bytes into the block, so step back to the address that calloc
    // returned.
    if (text != nullptr)
        std::free(reinterpret_cast<char*>(text) - PREFIX);
}

unsigned int SysStringLen(BSTR text)
{
    if (text == nullptr)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
    return bytes / sizeof(OLECHAR);
}

BSTR bstr_from_utf8(const char* text)
{
    if (text == nullptr)
        text = "";
    int len = static_cast<int>(std::strlen(text));
    // The first conversion only measures. Empty text skips it, because a zero length is an error
    // to MultiByteToWideChar.
    int n = len == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, text, len, nullptr, 0);
    BSTR s = SysAllocStringLen(nullptr, static_cast<unsigned int>(n));
    if (s != nullptr && n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, len, s, n);
    return s;
}

void bstr_to_utf8(BSTR text, char** out)
{
    int len = static_cast<int>(SysStringLen(text));
    int n = len == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, text, len, nullptr, 0, nullptr, nullptr);
    char* s = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (s == nullptr) {
        *out = nullptr;
        return;
    }
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, len, s, n, nullptr, nullptr);
    // Conversions given an explicit length write no terminator, so malloc left room for this one.
    s[n] = '\0';
    *out = s;
}

void VariantInit(VARIANT* v)
{
    std::memset(v, 0, sizeof *v);
}

void VariantClear(VARIANT* v)
{
    // Exact comparisons leave VT_BYREF variants alone: their pointers lead to the caller's
    // storage.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if (v->vt == VT_DISPATCH && v->pdispVal != nullptr)
        v->pdispVal->Release();
    // Back at VT_EMPTY, the variant owns nothing, so clearing it again frees nothing twice.
    VariantInit(v);
}
