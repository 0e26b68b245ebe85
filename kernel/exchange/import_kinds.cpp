// Import kinds: the kinds of 3D-model files from their extension, and the
// format names, variable prefixes and tuning columns of the import kinds.

#include "kernel/exchange/import_kinds.h"

#include <cstring>
#include <string>

#include "KVDLib/kvdlib_filekind.h"

namespace {

// Constant tables drive the lookups here: one ties each import kind to its name and variable
// prefix, the other maps file extensions to 3D-model kinds. Each search runs from the top and
// returns the first match, with case ignored where text is compared. Nothing is modified, so the
// functions can be called in any order.
struct kind_name {
    int kind;
    const char* name;
    const char* prefix;
};

// The prefix cannot be derived from the name: TOSKEL shares "DDES." with DDES, and ELCEDE uses
// "ELC.".
constexpr kind_name import_kinds[] = {
    {WSFMT_EPSF, "EPSF", "EPSF."},   {WSFMT_DXF, "DXF", "DXF."},       {WSFMT_DDES, "DDES", "DDES."},
    {WSFMT_TOSKEL, "TOSKEL", "DDES."}, {WSFMT_HPGL, "HPGL", "HPGL."},  {WSFMT_CFF2, "CFF2", "CFF2."},
    {WSFMT_ELCEDE, "ELCEDE", "ELC."}, {WSFMT_DDES3, "DDES3", "DDES3."}, {WSFMT_PDF, "PDF", "PDF."},
    {WSFMT_ODA, "ODA", "ODA."},
};

// The extension keeps its dot because it is compared with the file name's tail from the last dot
// on.
struct model_ext {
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

// Folds only a to z, independent of the locale. The loop stops at the shorter string's end, so the
// final comparison rejects a mere prefix such as ".x" against ".x_t".
bool same_nocase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

}  // namespace

// Returns 0 for a null name or an unknown extension.
int file_3d_model_kind(const char* name)
{
    if (name == nullptr)
        return 0;
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    const char* bslash = std::strrchr(name, '\\');
    // A dot before the last separator belongs to a directory, as in "a.b/part", and a name whose
    // only dot comes first has no extension.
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
    std::string ext = upper.substr(static_cast<size_t>(dot - name));
    // For "part.prt.12" ext is ".12" and ".PRT.12" is found, giving 43, the same kind as a plain
    // ".prt".
    if (upper.find(".ASM" + ext) != std::string::npos || upper.find(".PRT" + ext) != std::string::npos)
        return 43;
    return 0;
}

const char* import_format_name(int kind)
{
    for (const kind_name& k : import_kinds)
        if (k.kind == kind)
            return k.name;
    return "";
}

int import_format_code(const char* name)
{
    // The longest table name has 6 characters, so the length limit turns away no valid name.
    if (name == nullptr || std::strlen(name) > 19)
        return -1;
    for (const kind_name& k : import_kinds)
        if (same_nocase(name, k.name))
            return k.kind;
    return -1;
}

// An unknown kind gives an empty string, never null, and a known one's prefix already ends in its
// dot.
const char* import_var_prefix(int kind)
{
    for (const kind_name& k : import_kinds)
        if (k.kind == kind)
            return k.prefix;
    return "";
}

// Kinds not listed, unknown ones included, get 2. The 3 for DXF equals the count the fixture test
// passes when it reads its "DXF" tuning.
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
    default:
        return 2;
    }
}
