// Variable-name codec: packs the parts of dotted names into signed keys
// (base 37 for the first five symbols, base 39 for the sixth, which also
// carries the "$" or "." suffix) and writes keys back as text. Names without
// "&" get negative keys, so indexes that keep |key| see A and &A alike.

#include "kernel/core/varname.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/zstate.h"

namespace {

// Turns each dot-separated part of a name into one number and back. pack_part is the general
// packer, fed from cmdtext positions or from separate text; varname_parse splits a name at its
// dots and packs part by part, while varname_parse_plain does the same sum itself in one pass.
// Failures travel as a message code in zstate, and varname_parse and varname_with_part go on only
// while none is set, so a code left from earlier makes them fail.
constexpr int SYM_DOLLAR = 37;
constexpr int SYM_DOT = 38;

// Symbol of one character: 1..26 letters, 27..36 digits, 0 for anything else.
struct symbol_table {
    uint8_t sym[256];
    constexpr symbol_table() : sym()
    {
        for (int c = 0; c < 256; ++c)
            sym[c] = c >= 'a' && c <= 'z'   ? static_cast<uint8_t>(c - 'a' + 1)
                     : c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 1)
                     : c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0' + 27)
                                            : 0;
    }
};
constexpr symbol_table SYMBOLS{};

int char_symbol(unsigned char c)
{
    return SYMBOLS.sym[c];
}

char symbol_char(int s)
{
    if (s >= 1 && s <= 26)
        return static_cast<char>('A' + s - 1);
    if (s >= 27 && s <= 36)
        return static_cast<char>('0' + s - 27);
    if (s == SYM_DOLLAR)
        return '$';
    if (s == SYM_DOT)
        return '.';
    return '?';
}

// Packs text[0..len-1]; returns false with a code set on failure.
bool pack_part(const char* text, int len, int32_t* key)
{
    *key = 0;
    bool amp = len > 0 && text[0] == '&';
    if (amp) {
        ++text;
        --len;
    }
    int suffix = 0;
    // The suffix counts towards the six characters, since it takes the place of s6: "ABCDE$" fits,
    // "ABCDEF$" does not. The & was taken off above and does not count.
    if (len > 0 && (text[len - 1] == '$' || text[len - 1] == '.'))
        suffix = text[len - 1] == '$' ? SYM_DOLLAR : SYM_DOT;
    if (len > VARNAME_PART_LEN) {
        msgcode_set("UIVLNG");
        return false;
    }
    int body = len - (suffix ? 1 : 0);
    if (body <= 0) {
        msgcode_set("UIDMIS");
        return false;
    }
    int sym[7] = {0, 0, 0, 0, 0, 0, 0};  // s1..s6 at 1..6
    bool bad = false;
    for (int i = 0; i < body; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int s = char_symbol(c);
        if (s == 0 || (i == 0 && s >= 27))
            bad = true;  // the rest is still examined, the code stays the first one
        sym[i + 1] = s;
    }
    if (bad) {
        msgcode_set("UIVNAM");
        return false;
    }
    if (suffix)
        sym[6] = suffix;
    // Unused places stay 0, so "A$" gives 37^4 * 39 + 37 = 73092316, negated for want of an &. The
    // largest value, from "Z9999.", is 1973491532, which still fits in 32 bits.
    int64_t k = sym[1];
    for (int i = 2; i <= 5; ++i)
        k = k * 37 + sym[i];
    k = k * 39 + sym[6];
    *key = amp ? static_cast<int32_t>(k) : -static_cast<int32_t>(k);
    return true;
}

// Position of a character of cmdtext (1-based); out of range reads as NUL.
char cmd_char(int pos)
{
    if (pos < 1 || pos > CMDTEXT_LEN)
        return '\0';
    return zstate->cmdtext[pos];
}

}  // namespace

// Each text[i] goes to cmdtext[i + 1]. A part followed by another takes at most six characters
// with its dot, so no more than 36 are written before the pass stops. On a refusal *len is the
// number copied, not the full length.
bool varname_parse_plain(const char* text, zvarname* name, int* len)
{
    char* out = zstate->cmdtext.data() + 1;
    std::array<int32_t, VARNAME_PARTS> keys{};
    int count = 0;
    int i = 0;
    for (;;) {
        // One part: symbols s1..s6 (s6 may be the suffix).
        int64_t k = 0;
        int body = 0;
        char c = text[i];
        int s = char_symbol(static_cast<unsigned char>(c));
        if (s == 0 || s >= 27 || count == VARNAME_PARTS)
            break;  // empty part, a digit first, a seventh part or another sign
        while (s != 0 && body < VARNAME_PART_LEN) {
            out[i++] = c;
            k = body < 5 ? k * 37 + s : k * 39 + s;
            ++body;
            c = text[i];
            s = char_symbol(static_cast<unsigned char>(c));
        }
        if (s != 0)
            break;  // a seventh symbol
        int suffix = c == '.' ? SYM_DOT : c == '$' ? SYM_DOLLAR : 0;
        if (suffix != 0 && body == VARNAME_PART_LEN)
            break;  // six symbols and a suffix: too long
        // A short part is padded with zero symbols to give pack_part's key: "AB" is 1 * 37 + 2 =
        // 39, then three times 37. A sixth symbol has already brought the factor 39.
        for (int b = body; b < 5; ++b)
            k *= 37;
        if (body < VARNAME_PART_LEN)
            k = k * 39 + suffix;
        keys[static_cast<size_t>(count++)] = -static_cast<int32_t>(k);
        if (suffix != 0)
            out[i++] = c;
        c = text[i];
        // The end is tested before the loop looks for another part, so a final dot, as in "R.",
        // makes a record name and no empty part.
        if (c == '\0') {
            *len = i;
            *name = zvarname{};
            name->keys = keys;
            name->count = static_cast<int16_t>(count);
            name->kind = suffix == SYM_DOT ? VARKIND_RECORD : suffix == SYM_DOLLAR ? VARKIND_STRING : VARKIND_REAL;
            return true;
        }
        if (suffix != SYM_DOT)
            break;  // "$" or another sign inside the name
    }
    *len = i;
    return false;
}

// Positions are cut to the bounds of cmdtext before the text is read; a range that ends before it
// begins counts as empty and gives "UIDMIS". The column is the cut last, not the place of the bad
// sign.
void varname_part_pack(int first, int last, int32_t* key)
{
    *key = 0;
    if (first < 1)
        first = 1;
    if (last > CMDTEXT_LEN)
        last = CMDTEXT_LEN;
    int len = last - first + 1;
    if (len < 0)
        len = 0;
    const char* text = zstate->cmdtext.data() + first;
    if (!pack_part(text, len, key))
        zstate->msgcol = static_cast<int16_t>(last);
}

void varname_part_pack_text(const char* text, int len, int32_t* key)
{
    pack_part(text, len, key);
}

// Relies on s6 being the lowest place, in base 39: 73092316 % 39 = 37 makes "A$" a string.
// Letters, digits and an unused s6 leave 0 to 36 and count as real.
int32_t varname_part_kind(int32_t key)
{
    // Unsigned, so that the remainder is a multiplication, not a division.
    uint32_t a = key < 0 ? 0u - static_cast<uint32_t>(key) : static_cast<uint32_t>(key);
    uint32_t r = a % 39u;
    if (r == SYM_DOLLAR)
        return VARKIND_STRING;
    if (r == SYM_DOT)
        return VARKIND_RECORD;
    return VARKIND_REAL;
}

int32_t varname_parse(int first, int last, zvarname* name)
{
    *name = zvarname{};
    int pos = first;
    if (cmd_char(pos) == '.') {
        name->lead_dot = 1;
        ++pos;
    }
    int count = 0;
    while (msgcode_ok() && pos <= last) {
        int end = pos;
        // The dot stays with the part before it: "A.B$" is packed as positions 1 to 2 and 3 to 4.
        while (end < last && cmd_char(end) != '.')
            ++end;
        ++count;
        if (count > VARNAME_PARTS) {
            msgcode_set("UIVLNG");
            zstate->msgcol = static_cast<int16_t>(end);
            break;
        }
        if (cmd_char(pos) == '&' && (count > 1 || name->lead_dot)) {
            msgcode_set("UIDINV");
            zstate->msgcol = static_cast<int16_t>(pos);
            break;
        }
        varname_part_pack(pos, end, &name->keys[count - 1]);
        pos = end + 1;
    }
    if (count == 0 && msgcode_ok()) {
        // Nothing but a leading dot, or an empty range.
        msgcode_set("UIDMIS");
        zstate->msgcol = static_cast<int16_t>(last);
    }
    // A seventh part was counted before it was refused, so the count is brought back to the size
    // of keys.
    name->count = static_cast<int16_t>(count > VARNAME_PARTS ? VARNAME_PARTS : count);
    if (msgcode_ok())
        name->kind = varname_part_kind(name->keys[name->count - 1]);
    else
        name->kind = 0;
    return name->kind;
}

void varname_part_format(int32_t key, int position, int* end, char* buffer)
{
    int p = position;
    if (key >= 0)
        buffer[p++ - 1] = '&';
    int32_t a = std::abs(key);
    // The sign is ignored here, and the copy starts at position again, over an & written above.
    if (a == VARKEY_WHOLE_DOC) {
        std::memcpy(buffer + position - 1, "#W.", 3);
        *end = position + 2;
        return;
    }
    // Undoes the packing from the low end: 73092316 gives s6 = 37 and leaves 1874161, which is
    // 37^4, so s5 to s2 are 0 and s1 is 1: "A$".
    int s[7];
    s[6] = a % 39;
    a /= 39;
    for (int i = 5; i >= 2; --i) {
        s[i] = a % 37;
        a /= 37;
    }
    s[1] = a;
    int d = 0;
    for (int i = 1; i <= 5; ++i)
        if (s[i] != 0)
            d = i;
    int write_to = s[6] == 0 ? d : (s[6] >= SYM_DOLLAR ? d : 5);
    for (int i = 1; i <= write_to; ++i)
        if (s[i] != 0)
            buffer[p++ - 1] = symbol_char(s[i]);
    if (s[6] != 0)
        buffer[p++ - 1] = symbol_char(s[6]);
    *end = p - 1;
}

void varname_format(const zvarname* name, int position, int* end, char* buffer)
{
    int p = position;
    *end = position - 1;
    int n = name->count > VARNAME_PARTS ? VARNAME_PARTS : name->count;
    for (int i = 0; i < n; ++i) {
        int32_t key = name->keys[i];
        if (i == 0 && name->lead_dot) {
            buffer[p++ - 1] = '.';
            // The parser refuses an & after a leading dot, so the key is made negative to keep
            // that sign out of the text.
            key = -std::abs(key);
        }
        varname_part_format(key, p, end, buffer);
        p = *end + 1;
    }
    if (n == 0 && name->lead_dot)
        *end = p - 1;
}

// Keys are compared with their signs, so A and &A differ. The kind needs no test, as in a parsed
// name it follows from the last key.
bool varname_equal(const zvarname* a, const zvarname* b)
{
    if (a->count != b->count || a->lead_dot != b->lead_dot)
        return false;
    int n = a->count > VARNAME_PARTS ? VARNAME_PARTS : a->count;
    for (int i = 0; i < n; ++i)
        if (a->keys[i] != b->keys[i])
            return false;
    return true;
}

// The letter, the digits and "$" share six characters, so n from 0 to 9999 packs; 10000 gives
// "UIVLNG" and a minus sign "UIVNAM", both with key 0.
void varname_pack_lstr(int32_t n, int32_t* key)
{
    char text[24];
    int len = std::snprintf(text, sizeof text, "L%d$", static_cast<int>(n));
    pack_part(text, len, key);
}

int varname_group_part(char letter, int32_t n, char* buffer7)
{
    std::memset(buffer7, ' ', 7);
    char text[24];
    int len = std::snprintf(text, sizeof text, "%c%d", letter, static_cast<int>(n));
    if (len > 6)
        len = 6;  // the dot must still fit in the seven characters
    std::memcpy(buffer7, text, static_cast<size_t>(len));
    buffer7[len] = '.';
    return len;
}

// Overwrites the start of cmdtext, so a command held there is lost. A NUL also ends the text,
// being below blank.
int32_t varname_parse_member(const char* text, zvarname* name)
{
    int len = 0;
    while (len < 7 && static_cast<unsigned char>(text[len]) > ' ')
        ++len;
    std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(len));
    return varname_parse(1, len, name);
}

// The part is packed into a local key first, so on a false return out is a plain copy of base. A
// base without parts is refused without a code.
bool varname_with_part(const zvarname* base, const char* part, zvarname* out)
{
    *out = *base;
    if (base->count <= 0 || base->count >= VARNAME_PARTS)
        return false;
    int32_t key = 0;
    varname_part_pack_text(part, static_cast<int>(std::strlen(part)), &key);
    if (!msgcode_ok())
        return false;
    out->keys[base->count] = key;
    out->count = static_cast<int16_t>(base->count + 1);
    out->kind = varname_part_kind(key);
    return true;
}
