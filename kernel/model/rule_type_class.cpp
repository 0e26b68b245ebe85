// Rule-type classes: one constant table, filled at start-up and read by the
// filters, bridges, stripping, tooling output, folding and processed scans.

#include "kernel/model/rule_type_class.h"

#include <cstddef>

#include "kernel/core/item.h"
#include "kernel/model/ruletype_records.h"

// Sorts rule-type codes into classes through a table indexed by code, and replaces user rule types
// by the fixed code that governs them. rule_type_class_init must run before the lookups, since the
// table holds only zeros until then. The user-code functions do not use the table; they ask the
// document's rule-type entries through rule_type_find.
std::array<int32_t, RULE_TYPE_CODES> rule_type_class_table{};

namespace {

// Both ends belong to the range, so a single code is written with first equal to last.
struct class_range {
    int16_t first;
    int16_t last;
    int8_t cls;
};

// Every code not listed has class 0.
constexpr class_range class_ranges[] = {
    {1, 9, 1}, {13, 13, 1}, {15, 16, 1}, {19, 19, 1}, {41, 79, 1}, {93, 94, 1},
    {96, 96, 1}, {186, 186, 1}, {218, 218, 1}, {223, 224, 1}, {251, 256, 1}, {261, 261, 1},
    {12, 12, 2}, {173, 173, 2}, {179, 179, 2}, {194, 194, 2}, {202, 202, 2}, {230, 230, 2},
    {234, 234, 2}, {238, 238, 2},
    {171, 172, 3}, {176, 177, 3}, {180, 182, 3}, {185, 185, 3}, {187, 187, 3}, {191, 192, 3},
    {196, 196, 3}, {199, 200, 3}, {216, 217, 3}, {228, 229, 3}, {232, 233, 3}, {236, 237, 3},
    {170, 170, 4}, {174, 175, 4}, {183, 184, 4}, {195, 195, 4}, {198, 198, 4}, {220, 221, 4},
    {227, 227, 4}, {231, 231, 4}, {235, 235, 4},
    {18, 18, 5}, {178, 178, 5}, {193, 193, 5}, {197, 197, 5}, {201, 201, 5}, {222, 222, 5},
    {100, 113, 6},
    {120, 138, 7}, {225, 226, 7}, {265, 266, 7},
    {140, 169, 8},
};

} // namespace

// Writes without a bounds check, so every listed range must stay below RULE_TYPE_CODES. The
// highest code listed is 266, against a limit of 273.
void rule_type_class_init()
{
    rule_type_class_table.fill(0);
    for (const class_range& r : class_ranges)
        for (int code = r.first; code <= r.last; ++code)
            rule_type_class_table[static_cast<size_t>(code)] = r.cls;
}

// A result of 0 does not tell an unlisted code from one outside the table.
int rule_type_class(int code)
{
    if (code < 0 || code >= RULE_TYPE_CODES)
        return 0;
    return rule_type_class_table[static_cast<size_t>(code)];
}

// Code 103, for example, gives 4 here but 6 from rule_type_class. Negative codes reach the default
// branch and get 0 there.
int rule_type_class_mfg(int code)
{
    if (code >= RULE_TYPE_CODES)
        return 0;
    switch (code) {
    case 100: case 101: case 108: case 110: case 111: case 112:
        return 3;
    case 103:
        return 4;
    case 102: case 104: case 105: case 106: case 107: case 109: case 113:
        return 2;
    default:
        return rule_type_class(code);
    }
}

namespace {
bool is_user_code(int code)
{
    return code >= RULETYPE_USER_FIRST && code <= RULETYPE_USER_LAST;
}
}  // namespace

int16_t ruletype_plain_code(zdoc_tag* doc, const zitem* item)
{
    if (item == nullptr || (item->kind != TLINE && item->kind != TBEZIER))
        return 0;
    if (!is_user_code(item->type))
        return item->type;
    const zruletype* e = rule_type_find(doc, item->type);
    return e != nullptr ? e->gentp : 0;
}

// Only the first item decides: the rest of the chain takes the same code whatever type it had, so
// a chain must hold pieces of one rule.
void itemchain_set_gen_type(zdoc_tag* doc, zitem* chain)
{
    if (chain == nullptr || !is_user_code(chain->type))
        return;
    int16_t code = 1;
    if (doc != nullptr) {
        const zruletype* e = rule_type_find(doc, chain->type);
        if (e != nullptr)
            code = e->gentp;
    }
    for (zitem* it = chain; it != nullptr; it = it->link)
        it->type = code;
}
