// File kinds from the first block of a file: signature tests in a fixed
// order, the first that succeeds deciding, then the line-based text tests of
// DXF, CFF2 and ELCEDE and the command score of HPGL.

#include "kernel/exchange/file_kind.h"

#include <cstring>
#include <string>

#include "kernel/exchange/hpgl_command.h"

namespace {

// Decides which format a file has from its first block, and translates between format codes, names
// and variable prefixes. file_sniff_magic tries binary signatures at fixed offsets, then shifts
// leading blanks away, then tries text signatures and the line-based tests, and returns at the
// first match, so the order of the tests is part of the result. The block is changed on the way:
// it may be shifted, and its last byte becomes the zero that the text tests stop at. 3D models are
// told by file extension alone, without looking at content.
constexpr int SNIFF_LINES = 100;   // lines looked at by the CFF2 and ELCEDE tests
constexpr int LEAD_BLANKS = 20;    // leading bytes looked at for the blank shift

// Makes no length check, so the block must be at least as long as the text. In a short file the
// zeros behind its end simply fail to match.
bool starts(const uint8_t* block, const char* text)
{
    return std::memcmp(block, text, std::strlen(text)) == 0;
}

bool starts(const char* line, int len, const char* text)
{
    int n = static_cast<int>(std::strlen(text));
    return len >= n && std::memcmp(line, text, static_cast<size_t>(n)) == 0;
}

// Walks the non-empty lines of a text (split at CR and LF).
struct line_walk {
    // The text must end in a zero byte. line points into it and is not terminated itself, so it is
    // valid only together with len.
    const char* p;
    const char* line = nullptr;
    int len = 0;
    bool next()
    {
        // Runs of CR and LF are skipped together, so CR LF pairs and empty lines do not produce
        // lines of their own.
        while (*p == '\r' || *p == '\n')
            ++p;
        if (*p == '\0')
            return false;
        line = p;
        while (*p != '\0' && *p != '\r' && *p != '\n')
            ++p;
        len = static_cast<int>(p - line);
        return true;
    }
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// An integer with blanks around it; false for anything else.
bool line_integer(const char* line, int len, long* out)
{
    int i = 0;
    while (i < len && is_blank(line[i]))
        ++i;
    bool neg = false;
    if (i < len && (line[i] == '-' || line[i] == '+'))
        neg = line[i++] == '-';
    int digits = 0;
    long v = 0;
    while (i < len && line[i] >= '0' && line[i] <= '9') {
        // Digits beyond the ninth are checked but no longer added, which keeps v from overflowing:
        // "1234567890" gives 123456789.
        if (v < 100000000)
            v = v * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    while (i < len && is_blank(line[i]))
        ++i;
    // Anything left over behind the trailing blanks refuses the line, so "0 x" is not an integer.
    if (digits == 0 || i != len)
        return false;
    *out = neg ? -v : v;
    return true;
}

// A real number filling the whole token: sign, digits with one point, exponent.
bool token_real(const char* t, int len)
{
    int i = 0;
    if (i < len && (t[i] == '-' || t[i] == '+'))
        ++i;
    int digits = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < len && t[i] == '.') {
        ++i;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // At least one digit is needed on either side of the point: "5." and "-.5" pass, "." and "-"
    // do not.
    if (digits == 0)
        return false;
    if (i < len && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < len && (t[i] == '-' || t[i] == '+'))
            ++i;
        int exp = 0;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++exp;
        }
        // An exponent letter without digits, as in "1e", refuses the token.
        if (exp == 0)
            return false;
    }
    return i == len;
}

// An empty parameter text counts as numeric, so a command without parameters passes.
bool params_numeric(const char* params)
{
    const char* p = params;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char* t = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        if (!token_real(t, static_cast<int>(p - t)))
            return false;
    }
    return true;
}

}  // namespace

bool dxf_text_sniff(const char* text)
{
    line_walk w{text};
    while (w.next()) {
        long code = 0;
        if (!line_integer(w.line, w.len, &code))
            return false;
        // Lines are taken in pairs of group code and value. Comment groups (999) may come first,
        // but the first other group must be 0 with the value SECTION: "999", "made by me", "0",
        // "SECTION" is accepted, while a leading "8" is refused.
        if (code != 999 && code != 0)
            return false;
        if (!w.next())
            return false;
        if (code == 999)
            continue;
        int i = 0;
        while (i < w.len && (is_blank(w.line[i])))
            ++i;
        return starts(w.line + i, w.len - i, "SECTION");
    }
    return false;
}

bool cff2_text_sniff(const char* text)
{
    line_walk w{text};
    bool on = false;
    for (int n = 0; n < SNIFF_LINES && w.next(); ++n) {
        // Lines before "$BOF" cannot decide anything; a line starting with MAIN or ORDER counts
        // only after it. Matching is case-sensitive and starts at the first column.
        if (starts(w.line, w.len, "$BOF"))
            on = true;
        else if (on && (starts(w.line, w.len, "MAIN") || starts(w.line, w.len, "ORDER")))
            return true;
    }
    return false;
}

bool elcede_text_sniff(const char* text)
{
    line_walk w{text};
    bool down = false;
    for (int n = 0; n < SNIFF_LINES && w.next(); ++n) {
        // A "U]" line counts only once a "D]" line has been seen.
        if (starts(w.line, w.len, "D]"))
            down = true;
        else if (down && starts(w.line, w.len, "U]"))
            return true;
    }
    return false;
}

bool hpgl_text_sniff(const char* text)
{
    int score = 0;
    int good = 0;
    char params[HPGL_PARAM_MAX + 1];
    const char* p = text;
    for (;;) {
        int n = hpgl_next_command(&p, params, '\x03');
        if (n == -2)
            break;
        // A label carries free text, so its parameters are not checked for numbers. For other
        // commands a known code with non-numeric parameters scores as badly as an unknown one.
        if (n == HPGL_LB || (n >= 0 && params_numeric(params))) {
            ++score;
            ++good;
        } else {
            score -= 2;
        }
    }
    // A bad command outweighs two good ones. Three good and one bad give score 1 and pass; two
    // good and one bad give 0 and fail; a single good command is too little evidence.
    return score > 6 || (score >= 1 && good >= 2);
}

int file_sniff_magic(uint8_t* block)
{
    // The text alone settles that no other test is tried: with a different byte at offset 15 the
    // answer is unknown straight away.
    if (starts(block, "I-code "))
        return block[15] == 15 ? WSFMT_WORKSPACE : WSFMT_UNKNOWN;
    // This test and the next rely on fixed offsets and on bytes below 33, so they must run before
    // the shift, which would drop such bytes from the front.
    if (block[1] == 0x01 && block[2] == 0x00 && block[3] == 0x03)
        return WSFMT_PAGESTORE;
    // Only the high half of the fourth byte is compared, so 0xE0 to 0xEF all match.
    if (block[0] == 0x00 && block[1] == 0xAB && block[2] == 0xCD && (block[3] & 0xF0) == 0xE0)
        return WSFMT_ASHL;
    for (int p = 0; p < LEAD_BLANKS; ++p) {
        // Any byte up to 32 counts as blank here, zeros and line ends included. If the first 20
        // bytes hold nothing higher, the block stays where it is.
        if (block[p] > 32) {
            if (p > 0) {
                std::memmove(block, block + p, static_cast<size_t>(FILE_KIND_BLOCK - p));
                // The bytes freed at the end are cleared; otherwise a shift by 3 would leave the
                // last 3 bytes in the block twice.
                std::memset(block + FILE_KIND_BLOCK - p, 0, static_cast<size_t>(p));
            }
            break;
        }
    }
    // The PDF test comes before the search below, since a PDF may contain "%!PS" further in and
    // would then be taken for PostScript.
    if (block[0] == '%') {
        if (std::memcmp(block + 1, "PDF", 3) == 0)
            return WSFMT_PDF;
        if (std::memcmp(block + 1, "!PS", 3) == 0)
            return WSFMT_EPSF;
    }
    // PostScript may sit behind a binary header, so the mark is accepted anywhere in the block.
    // The bound keeps the four compared bytes inside it.
    for (int i = 0; i + 4 <= FILE_KIND_BLOCK; ++i)
        if (block[i] == '%' && std::memcmp(block + i, "%!PS", 4) == 0)
            return WSFMT_EPSF;
    // The text tests run until a zero byte, and a file that fills the block has none. This waits
    // until the raw search is done because it overwrites a byte.
    block[FILE_KIND_BLOCK - 1] = 0;
    const char* text = reinterpret_cast<const char*>(block);
    if (dxf_text_sniff(text))
        return WSFMT_DXF;
    if (starts(block, "DDES2"))
        return WSFMT_DDES;
    if (starts(block, "DDES3.0"))
        return WSFMT_DDES3;
    if (starts(block, "TOSKEL"))
        return WSFMT_TOSKEL;
    if (cff2_text_sniff(text))
        return WSFMT_CFF2;
    if (elcede_text_sniff(text))
        return WSFMT_ELCEDE;
    // Scoring commands is looser evidence than a fixed signature, so the stricter text formats get
    // their turn first.
    if (hpgl_text_sniff(text))
        return WSFMT_HPGL;
    // DWG files begin with a version mark such as "AC1015"; they share one kind with binary DXF.
    if (starts(block, "AC10") || starts(block, "AutoCAD Binary DXF"))
        return WSFMT_ODA;
    return WSFMT_UNKNOWN;
}

namespace {

struct kind_name {
    int kind;
    const char* name;
    const char* prefix;
};

// Lists only kinds that can be imported. TOSKEL uses the DDES prefix, so a prefix does not lead
// back to a single kind.
constexpr kind_name import_kinds[] = {
    {WSFMT_EPSF, "EPSF", "EPSF."},   {WSFMT_DXF, "DXF", "DXF."},       {WSFMT_DDES, "DDES", "DDES."},
    {WSFMT_TOSKEL, "TOSKEL", "DDES."}, {WSFMT_HPGL, "HPGL", "HPGL."},  {WSFMT_CFF2, "CFF2", "CFF2."},
    {WSFMT_ELCEDE, "ELCEDE", "ELC."}, {WSFMT_DDES3, "DDES3", "DDES3."}, {WSFMT_PDF, "PDF", "PDF."},
    {WSFMT_ODA, "ODA", "ODA."},
};

struct model_ext {
    // Includes the dot, since it is compared with the name from its last dot onwards.
    const char* ext;
    int kind;
};

// In the order they are tried.
constexpr model_ext model_exts[] = {
    {".MSH", 31},     {".WRL", 30},        {".sat", 38},        {".asat", 38},     {".sab", 38},
    {".asab", 38},    {".stp", 39},        {".step", 39},       {".igs", 40},      {".iges", 40},
    {".MODEL", 41},   {".EXP", 41},        {".session", 41},    {".CATPart", 42},  {".CATProduct", 42},
    {".prt", 43},     {".asm", 43},        {".sldprt", 45},     {".sldasm", 45},   {".dae", 57},
    {".zae", 58},     {".bag", 60},        {".obj", 59},        {".eoc", 59},      {".xcgm", 62},
    {".x_t", 63},     {".xmt_txt", 63},    {".x_b", 63},        {".xmt_bin", 63},  {".ipt", 64},
    {".iam", 64},
};

bool same_nocase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    // True only when both strings ended together, so ".st" does not match ".stp". Only ASCII
    // letters are folded.
    return *a == *b;
}

}  // namespace

int file_3d_model_kind(const char* name)
{
    if (name == nullptr)
        return 0;
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    const char* bslash = std::strrchr(name, '\\');
    // A dot inside a directory name is no extension: "parts.prt/readme" gives 0, as does a name
    // whose only dot is its first character.
    if (dot == nullptr || dot == name || (slash != nullptr && slash > dot) || (bslash != nullptr && bslash > dot))
        return 0;
    for (const model_ext& m : model_exts)
        if (same_nocase(dot, m.ext))
            return m.kind;
    // A numbered version: "part.prt.12" has the extension ".12".
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    // Folding letters in place keeps the length, so the offset of the dot in name also holds in
    // upper. For "part.prt.12" the text looked for is ".PRT.12".
    std::string ext = upper.substr(static_cast<size_t>(dot - name));
    if (upper.find(".ASM" + ext) != std::string::npos || upper.find(".PRT" + ext) != std::string::npos)
        return 43;
    return 0;
}

// Unlisted kinds give an empty string, not null; import_var_prefix does the same.
const char* import_format_name(int kind)
{
    for (const kind_name& k : import_kinds)
        if (k.kind == kind)
            return k.name;
    return "";
}

int import_format_code(const char* name)
{
    // Gives -1 for a null, overlong or unlisted name, which keeps it apart from every listed code.
    if (name == nullptr || std::strlen(name) > 19)
        return -1;
    for (const kind_name& k : import_kinds)
        if (same_nocase(name, k.name))
            return k.kind;
    return -1;
}

const char* import_var_prefix(int kind)
{
    for (const kind_name& k : import_kinds)
        if (k.kind == kind)
            return k.prefix;
    return "";
}

int import_match_columns(int kind)
{
    switch (kind) {
    case WSFMT_DXF:
    case WSFMT_CFF2:
    case WSFMT_ELCEDE:
    case WSFMT_PDF:
    case WSFMT_ODA:
        return 3;
    case WSFMT_DDES3:
        return 4;
    // Kinds that are not importable also end up here, so the result is at least 2 whatever is
    // passed in.
    default:
        return 2;
    }
}
