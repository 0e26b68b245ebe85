// Attribute setters over item lists and the codes kept in item headers.

#include "kernel/geom/item_attr_set.h"

#include <cstdio>

#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Walks linked item lists to overwrite header codes, and converts pointage and sac codes to and
// from numbers and names. The list setters change items in place and accept a null list; those
// that set type for a whole list also pass a null bridge pattern for TLINE items.
void drop_bridges(zitem* item)
{
    if (item->kind == TLINE)
        item_bridge_pattern_set(nullptr, item);
}

}  // namespace

void itemlist_set_type(zitem* list, int16_t pointage, int16_t type, bool clear_subtype)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->type = type;
        it->pointage = pointage;
        if (clear_subtype)
            it->subtype = 0;
        drop_bridges(it);
    }
}

void itemlist_set_type_clear(zitem* list, int16_t pointage, int16_t type)
{
    itemlist_set_type(list, pointage, type, true);
}

void itemlist_set_type_keep99(zitem* list, int16_t pointage, int16_t type, bool clear_subtype)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        // Items of type 99 keep type, pointage and subtype, yet still go through drop_bridges.
        if (it->type != 99) {
            it->type = type;
            it->pointage = pointage;
            if (clear_subtype)
                it->subtype = 0;
        }
        drop_bridges(it);
    }
}

void itemlist_clear_bridges(zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link)
        drop_bridges(it);
}

// Writes the whole subtype field, replacing its old value.
void itemlist_set_flags(zitem* list, uint8_t value)
{
    for (zitem* it = list; it != nullptr; it = it->link)
        it->subtype = value;
}

// Unlike itemlist_set_type, leaves bridge patterns alone.
void itemlist_set_attrs(zitem* list, int16_t pointage, int16_t type, uint8_t subtype)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->pointage = pointage;
        it->type = type;
        it->subtype = subtype;
    }
}

float pointage_to_mm(int16_t code)
{
    // 255 is a special code worth 1.5 steps, not a multiple.
    if (code == 255)
        return 0.5334f;
    return static_cast<float>(code) * 0.3556f;
}

int sac_code_split(int code, int* a)
{
    // Out of range returns 0 and leaves *a unset.
    if (code < sac_code_first || code > sac_code_last)
        return 0;
    *a = (code - sac_code_first) / 7 + 1;
    return (code - sac_code_first) % 7 + 4;
}

int sac_code_make(int s, int a)
{
    // Keep s within 4 to 10: s 11, a 1 would give 227, just as s 4, a 2 does.
    return s + 7 * a + 209;
}

void sac_name_format(int s, int a, int n, char* out, int out_size)
{
    if (out == nullptr || out_size <= 0)
        return;
    // The name carries s - 1: s 4, a 2 gives "S3A2C", or "S3A2C3" with n 3.
    if (n < 1)
        std::snprintf(out, static_cast<size_t>(out_size), "S%dA%dC", s - 1, a);
    else
        std::snprintf(out, static_cast<size_t>(out_size), "S%dA%dC%d", s - 1, a, n);
}

int sac_name_parse(const char* text, int* a)
{
    // Testing in order stops at the terminator of a short string; text after the C is ignored.
    if (text == nullptr || text[0] != 'S' || text[1] < '2' || text[1] > '9' || text[2] != 'A' ||
        text[3] < '1' || text[3] > '9' || text[4] != 'C')
        return 0;
    *a = text[3] - '0';
    return text[1] - '0' + 1;
}

void itemlist_replace_type(zitem* list, int16_t from, int16_t to)
{
    for (zitem* it = list; it; it = it->link)
        if (it->type == from)
            it->type = to;
}
