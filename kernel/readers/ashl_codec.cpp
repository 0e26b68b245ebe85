// ASHL field codec: the byte encodings of an ASHL drawing and the format
// language that every record reader is written in. Fields are decoded
// straight from the buffered stream a byte at a time.

#include "kernel/readers/ashl_codec.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "kernel/readers/ashl_container.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"

// Decodes the fields of a drawing from a buffered stream, driven by a format string. vtlFormat
// walks the letters, takes the matching arguments and hands each value to an integer, real, string
// or object reader; the readers in this unit draw their bytes through vtlGetByte. The io_buf is
// the shared state: its position advances with each byte, and a nonzero status makes further byte
// reads yield -1 and later vtlFormat calls return at once. Because fields carry no names, formats
// must list them in exactly the stored order.
const unsigned char vtlEscapeChars[5] = {0xFF, 0xB0, 0xB1, 0xD8, 0xAD};

int vtlGetByte(io_buf* f)
{
    // After a failure no byte is consumed, so pos stays where reading stopped.
    if (f->status != 0)
        return -1;
    int c = getc_unlocked(f->file);
    if (c == EOF)
        return -1;
    f->pos++;
    return c;
}

int getlong(io_buf* f)
{
    // The lead byte's high bits select the length. For example 0x41 0x2C leaves 1 after the marker
    // is removed, then gives 1 * 256 + 44 = 300; a lead such as 0x05 stands alone as 5.
    return vtlDecodeLong([f]() { return vtlGetByte(f); });
}

void getreal(io_buf* f, double* out)
{
    uint64_t bits = vtlDecodeRealBits([f]() { return vtlGetByte(f); });
    std::memcpy(out, &bits, sizeof bits);
}

double vtlLegacyReal(double decoded)
{
    // Rebuilds the value from the top 16 and low 32 bits; the 16 bits between are dropped. A top
    // part of 0x3FFF with a low part of 0x80000000 gives the high word 0x3FF80000, which is 1.5.
    uint64_t bits;
    std::memcpy(&bits, &decoded, sizeof bits);
    uint32_t h = static_cast<uint32_t>(bits >> 48);
    uint32_t l = static_cast<uint32_t>(bits);
    // At 0x3C00 the rebased exponent would be zero and below it would wrap, so such values become
    // 0.
    if ((h & 0x3FFF) <= 0x3C00)
        return 0.0;
    uint32_t high = ((h + 0x400u) << 20) | (l >> 12);
    uint32_t low = l << 20;
    uint64_t out = (static_cast<uint64_t>(high) << 32) | low;
    double d;
    std::memcpy(&d, &out, sizeof d);
    return d;
}

namespace {

// The character an escape pair 0xFF c stands for.
unsigned char escape_char(int c)
{
    if (c >= 1 && c <= 5)
        return vtlEscapeChars[c - 1];
    // Codes 6 to 25 give the letters G to Z, as 0x41 + 6 is 0x47.
    if (c >= 6 && c <= 25)
        return static_cast<unsigned char>(0x41 + c);
    return 0xA5;
}

// A counted string into a caller's buffer of *cap characters.
void read_c_string(io_buf* f, uint16_t* cap, char* buf)
{
    int n = getlong(f);
    unsigned capacity = *cap;
    unsigned stored = 0;
    while (n > 0) {
        int b = vtlGetByte(f);
        if (b < 0)
            break;
        n--;
        unsigned char ch = static_cast<unsigned char>(b);
        // A 0xFF that is the last counted byte has no partner and is kept as it is; reading on
        // would take a byte of the next field.
        if (b == 0xFF && n > 0) {
            int c = vtlGetByte(f);
            n--;
            ch = escape_char(c < 0 ? 0 : c);
        }
        // Characters beyond the capacity are still read, which keeps the stream at the start of
        // the next field.
        if (stored < capacity)
            buf[stored++] = static_cast<char>(ch);
    }
    // A text that fills the buffer gets no terminator, so callers must rely on the returned count.
    if (stored < capacity)
        buf[stored] = '\0';
    *cap = static_cast<uint16_t>(stored);
}

// n counted bytes into a new pool string (escapes as for `S` and `T`).
char* read_pool_string(io_buf* f, int n)
{
    // Limits the allocation to what the file can still supply, so a corrupt length cannot request
    // gigabytes. Escapes only shorten the text, so the encoded size is always enough.
    int64_t room = vtlBytesLeft(f);
    int64_t size = n < room ? n : room;
    char* s = static_cast<char*>(vtlAlloc(static_cast<size_t>(size) + 1));
    if (!s) {
        vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
        return nullptr;
    }
    int64_t k = 0;
    while (n > 0) {
        int b = vtlGetByte(f);
        if (b < 0)
            break;
        n--;
        unsigned char ch = static_cast<unsigned char>(b);
        if (b == 0xFF && n > 0) {
            int c = vtlGetByte(f);
            n--;
            ch = escape_char(c < 0 ? 0 : c);
        }
        if (k < size)
            s[k++] = static_cast<char>(ch);
    }
    s[k] = '\0';
    return s;
}

// Frees the previous string first, so a target must hold null or a pool string before it is passed
// to vtlFormat.
void replace_string(char** target, char* s)
{
    if (*target)
        vtlPoolFree(*target);
    *target = s;
}

} // namespace

// Arguments are untyped: each one must match its letter's pointer type, and a wrong or missing one
// shifts all that follow.
int vtlFormat(io_buf* f, const char* format, ...)
{
    if (f->status != 0)
        return -1;
    va_list ap;
    va_start(ap, format);
    int result = 0;
    int count = 1;
    bool counted = false;
    for (const char* p = format; *p; p++) {
        char letter = *p;
        if (letter >= '0' && letter <= '9') {
            if (!counted)
                count = 0;
            counted = true;
            count = count * 10 + (letter - '0');
            // Capping at each digit keeps the next multiplication by ten within an int.
            if (count > 1000000)
                count = 1000000;
            continue;
        }
        // A count serves one letter only. With a count of 0 nothing is read, but the letter's
        // argument is still taken.
        int n = counted ? count : 1;
        counted = false;
        count = 1;
        switch (letter) {
        // Takes the count for the next letter from the arguments, so "*i" with 3 reads three
        // integers; a negative count reads none.
        case '*': case 'A':
            count = va_arg(ap, int);
            if (count < 0)
                count = 0;
            counted = true;
            break;
        case 'i': case 'l': {
            int32_t* t = va_arg(ap, int32_t*);
            for (int k = 0; k < n; k++)
                t[k] = getlong(f);
            break;
        }
        case 's': {
            int16_t* t = va_arg(ap, int16_t*);
            // Narrowing follows a full integer read, so the stream advances by the encoded length,
            // not by the width of the target.
            for (int k = 0; k < n; k++)
                t[k] = static_cast<int16_t>(getlong(f));
            break;
        }
        case 'b': {
            int8_t* t = va_arg(ap, int8_t*);
            for (int k = 0; k < n; k++)
                t[k] = static_cast<int8_t>(getlong(f));
            break;
        }
        case 'c': {
            char* t = va_arg(ap, char*);
            // Raw bytes, without escape handling.
            for (int k = 0; k < n; k++)
                t[k] = static_cast<char>(vtlGetByte(f));
            break;
        }
        case 'f': {
            float* t = va_arg(ap, float*);
            for (int k = 0; k < n; k++) {
                double d;
                getreal(f, &d);
                // Beyond single precision a value rounds as IEEE 754 has it:
                // to the largest float up to half a unit past it, else to
                // an infinity.
                constexpr double overflow = 0x1.ffffffp127;
                double m = std::fabs(d);
                // Converting an out-of-range double to float is undefined in C++, so these cases
                // are settled by hand; infinities and NaN take the plain cast.
                if (std::isfinite(d) && m > FLT_MAX)
                    t[k] = std::copysign(m >= overflow ? HUGE_VALF : FLT_MAX, d > 0 ? 1.0f : -1.0f);
                else
                    t[k] = static_cast<float>(d);
            }
            break;
        }
        case 'd': case 'R': case 'x': case 'E': {
            double* t = va_arg(ap, double*);
            for (int k = 0; k < n; k++)
                getreal(f, &t[k]);
            break;
        }
        case 'D': {
            double* t = va_arg(ap, double*);
            for (int k = 0; k < n; k++) {
                double d;
                getreal(f, &d);
                t[k] = vtlLegacyReal(d);
            }
            break;
        }
        case 'C': {
            uint16_t* cap = va_arg(ap, uint16_t*);
            char* buf = va_arg(ap, char*);
            read_c_string(f, cap, buf);
            break;
        }
        case 'S': {
            char** t = va_arg(ap, char**);
            int len = getlong(f);
            // The stored length is one more than the bytes that follow: 0 gives null, 1 an empty
            // string and 4 three bytes.
            replace_string(t, len <= 0 ? nullptr : read_pool_string(f, len - 1));
            break;
        }
        case 'T': {
            char** t = va_arg(ap, char**);
            int len = getlong(f);
            // Unlike `S`, the length is exact, and a length of 0 gives an empty string instead of
            // null.
            replace_string(t, read_pool_string(f, len < 0 ? 0 : len));
            break;
        }
        case '.': {
            int mask = va_arg(ap, int);
            // The width letter is consumed here, or the loop would take it for a field of its own.
            // At the end of the format, and for letters other than s, i and l, the target is a
            // byte.
            char width = p[1] ? *++p : 'b';
            void* target = va_arg(ap, void*);
            // The field is a whole integer of which only zero or nonzero matters; just the mask's
            // bits change and the target's other flags survive.
            bool set = getlong(f) != 0;
            if (width == 's') {
                int16_t* t = static_cast<int16_t*>(target);
                *t = static_cast<int16_t>(set ? (*t | mask) : (*t & ~mask));
            } else if (width == 'i' || width == 'l') {
                int32_t* t = static_cast<int32_t*>(target);
                *t = set ? (*t | mask) : (*t & ~mask);
            } else {
                uint8_t* t = static_cast<uint8_t*>(target);
                *t = static_cast<uint8_t>(set ? (*t | mask) : (*t & ~mask));
            }
            break;
        }
        case 'Q': {
            vtlObject** t = va_arg(ap, vtlObject**);
            *t = vtlReadSharedRef(f);
            break;
        }
        case 'G': {
            vtlObject** t = va_arg(ap, vtlObject**);
            vtlReadObjectList(t, f);
            break;
        }
        case 'L': {
            vtlObject* obj = va_arg(ap, vtlObject*);
            obj->layer = static_cast<int16_t>(getlong(f));
            break;
        }
        case 'Y': {
            vtlInstance* first = va_arg(ap, vtlInstance*);
            // A failure here is remembered, but the remaining fields are still read unless the
            // status was set too.
            if (symbFormatIO(f, n, first) < 0)
                result = -1;
            break;
        }
        // Other characters take no argument, though they do use up a pending count.
        default:
            break;
        }
        // Targets of the letters not reached keep their earlier values.
        if (f->status != 0)
            break;
    }
    va_end(ap);
    if (result < 0 || f->status != 0 || ferror(f->file))
        return -1;
    return 0;
}
