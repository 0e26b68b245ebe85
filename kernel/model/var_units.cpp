// Unit-dependent variables. The document keeps lengths in its own unit, so a
// change of unit divides every length variable by the factor; weights per
// area and costs per area and weight have their own conversion factors.

#include "kernel/model/var_units.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/model/document.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

// The table has two roles in var_units_rescale: entries marked 1 are divided directly, and every
// name here is skipped in the later menu pass. GRAIN, marked 0, is therefore left alone by both
// passes.
constexpr zstdvarname UNIT_TABLE[] = {
    {"DSEC", 1}, {"CAL", 1},   {"IL", 1},    {"OG", 1},    {"CRRV", 1},   {"HRRV", 1},
    {"SRRV", 1}, {"DA", 1},    {"DB", 1},    {"HGHT", 1},  {"CREPOI", 1}, {"GRAIN", 0},
    {"ASIZE", 1}, {"DSIZE", 1}, {"TSIZE", 1}, {"L", 1},    {"W", 1},      {"D", 1},
    {"CHGT", 1}, {"CRECHD", 1}, {"CHAMFD", 1}, {"CHWWG", 1}, {"CHWXG", 1},
};
constexpr zstdvarname TABLE1[] = {{"L", 1}, {"W", 1}, {"D", 1}, {"DSEC", 1},
                                  {"CAL", 1}, {"IL", 1}, {"OG", 1}, {"CRRV", 1}};
constexpr zstdvarname TABLE2[] = {{"CAL", 1},  {"IL", 1},    {"OG", 1},    {"CRRV", 1},  {"HRRV", 1},
                                  {"SRRV", 1}, {"ASIZE", 1}, {"DSIZE", 1}, {"TSIZE", 1}, {"GRAIN", 0}};
constexpr zstdvarname TABLE3[] = {{"CAL", 1}, {"IL", 1}, {"OG", 1}, {"CRRV", 1}, {"HRRV", 1}, {"SRRV", 1}};
// These are the first 15 entries of UNIT_TABLE, used by var_unit_kind for names no menu holds. L,
// W and D are absent, so outside a menu they come out as 4.
constexpr zstdvarname TABLE4[] = {
    {"DSEC", 1}, {"CAL", 1}, {"IL", 1},   {"OG", 1},     {"CRRV", 1},  {"HRRV", 1},  {"SRRV", 1}, {"DA", 1},
    {"DB", 1},   {"HGHT", 1}, {"CREPOI", 1}, {"GRAIN", 0}, {"ASIZE", 1}, {"DSIZE", 1}, {"TSIZE", 1},
};

// Variables that are no lengths but depend on the unit, with their divisors
// from millimetres to inches and back.
struct zunitfactor {
    const char* name;
    double to_inch;
    double to_metric;
};
// The two divisors of a row are reciprocals, so a change to inches and back restores the value up
// to rounding: a CSTARA of 10.76391 becomes 1, and 1 / 0.09290304 gives 10.76391 again.
constexpr zunitfactor FACTOR_TABLE[] = {
    {"WGHARA", 4882.4277, 0.00020481614},   {"CSTARA", 10.76391, 0.09290304},
    {"CSTWGH", 1.1023114, 0.90718466},      {"BRD.ADWHT", 4882.4277, 0.00020481614},
    {"BRD.ADCST", 10.76391, 0.09290304},
};

constexpr float INCH = 25.4f;
constexpr float INCH_TOLERANCE = 0.005f;

// N is deduced from the array, so the returned count follows the table when entries are added;
// TABLE3 gives 6.
template <size_t N>
int table_of(const zstdvarname (&t)[N], const zstdvarname** entries)
{
    *entries = t;
    return static_cast<int>(N);
}

// The entry of the table whose name is `name`, else null.
const zstdvarname* table_find(int table, const char* name)
{
    const zstdvarname* t = nullptr;
    int n = stdvar_table_get(table, &t);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(t[i].name, name) == 0)
            return &t[i];
    return nullptr;
}

void divide(zdoc_tag* doc, const char* name, double divisor)
{
    float v = 0.0f;
    // The value is written back only if the read returned 1. The quotient is formed in double and
    // then narrowed, e.g. 254 / 25.4 stores 10.
    if (var_get_real(doc, name, &v) == 1)
        var_set_real(doc, name, static_cast<float>(v / divisor));
}

}  // namespace

// The entries stay owned by this file and live as long as the program; entries must not be null,
// as it is written unconditionally.
int stdvar_table_get(int table, const zstdvarname** entries)
{
    switch (table) {
    case 1:
        return table_of(TABLE1, entries);
    case 2:
        return table_of(TABLE2, entries);
    case 3:
        return table_of(TABLE3, entries);
    case 4:
        return table_of(TABLE4, entries);
    default:
        return table_of(UNIT_TABLE, entries);
    }
}

void var_units_rescale(zdoc_tag* doc, float factor)
{
    // A zero factor would divide every length by zero, so nothing is touched.
    if (doc == nullptr || factor == 0.0f)
        return;
    zstate_rec* z = zstate;
    // A copy of the caller's code is kept, because the passes below clear the shared message code
    // and it must be put back at the end.
    const zmsgcode before = z->msgcode;
    for (const zstdvarname& e : UNIT_TABLE)
        if (e.length == 1 && var_exists(doc, e.name))
            divide(doc, e.name, factor);
    msgcode_clear();
    // The factor is a float, so it is compared within a tolerance. Going back to millimetres it is
    // about 0.03937, which selects to_metric.
    const bool to_inch = std::fabs(factor - INCH) < INCH_TOLERANCE;
    for (const zunitfactor& f : FACTOR_TABLE)
        if (var_exists(doc, f.name))
            divide(doc, f.name, to_inch ? f.to_inch : f.to_metric);
    msgcode_clear();
    if (doc->kind != DOC_LAYOUT) {
        static char name[2001];
        const int menus = stdv_menu_count(doc);
        for (int m = 1; m <= menus; ++m) {
            const int count = stdv_menu_nvar(doc, m);
            for (int k = 1; k <= count; ++k) {
                // Names in the unit table are skipped because the first pass has handled them;
                // dividing again would turn 254 mm into about 0.39 instead of 10.
                if (stdv_item_value(doc, m, k, name) == 0 || table_find(0, name) != nullptr)
                    continue;
                int type = 0;
                stdv_var_type(doc, m, k, &type);
                if (type != 0 && type != 3)
                    continue;
                // A missing variable reads as 0 here.
                float v = 0.0f;
                var_get_real(doc, name, &v);
                // Type 0 is divided whatever its sign, type 3 only when negative: with factor 25.4
                // a type-3 value of -254 becomes -10, while 254 stays.
                if (type == 0 || v < 0.0f)
                    var_set_real(doc, name, v / factor);
            }
        }
    }
    msgcode_clear();
    z->msgcode = before;
}

int var_unit_kind(zdoc_tag* doc, const char* name)
{
    zstate_rec* z = zstate;
    // The whole command text is copied, not referenced, so that it can be restored after the
    // lookups.
    const auto kept_text = z->cmdtext;
    const int16_t kept_len = z->cmdlen;
    int kind = 4;
    int entry = 0;
    int menu = 0;
    static char upper[2001];
    if (stdv_find_var(doc, name, &entry, &menu, upper) == 1) {
        int type = 0;
        // Menu kind 2 overrides the entry's type. Otherwise type 0 gives 1, type 4 gives 3, other
        // types 0, and a failed type lookup 4.
        if (stdv_menu_kind(doc, menu) == 2)
            kind = 0;
        else if (stdv_var_type(doc, menu, entry, &type) == 0)
            kind = 4;
        else
            kind = type == 0 ? 1 : type == 4 ? 3 : 0;
    } else {
        // The search uses the text in upper rather than name, since the comparison is
        // case-sensitive. GRAIN is found but yields 0, which differs from the 4 of an unlisted
        // name.
        const zstdvarname* e = table_find(4, upper);
        kind = e != nullptr ? e->length : 4;
    }
    z->cmdtext = kept_text;
    z->cmdlen = kept_len;
    return kind;
}
