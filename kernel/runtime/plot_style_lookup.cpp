// Plotting-style look-up. Output asks for every item which entry of the
// current style applies; entries whose filters test only the rule-type code,
// subtype and pointage give the same answer for every item of one class, so
// each style remembers its six most recent classes with their entries.

#include "kernel/runtime/plot_style_lookup.h"

#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/upper_calls.h"
#include "platform/win/codepage.h"

namespace {

constexpr int16_t MARKED_FIRST = 140;   // rule-type codes whose number is code - 139
constexpr int16_t MARKED_LAST = 169;
// Codes above this, and negative ones, skip the cache but are still matched against the entries.
constexpr int16_t CACHED_CODE_MAX = 263;
constexpr int16_t USER_TYPE_FIRST = 41;
constexpr int16_t USER_TYPE_LAST = 79;
constexpr int16_t USER_TYPE_AS = 20;

// The class key of an item: pointage byte, subtype and the whole rule-type
// code in separate bit fields, so that codes 256 to 263 never meet 0 to 7.
int32_t class_key(int16_t type, int16_t pointage, uint8_t subtype)
{
    // Type fills bits 0 to 11, subtype 12 to 19 and pointage 20 to 27: type 5, pointage 2, subtype
    // 3 gives 0x203005. The mask keeps a negative pointage out of the higher bits.
    return (int32_t(pointage & 255) << 20) | (int32_t(subtype) << 12) | int32_t(type);
}

}  // namespace

zplotstyle* plotstyle_named(const char* name)
{
    if (name == nullptr) name = "";
    // The first match in list order wins; without an interpreter state the list counts as empty.
    for (zplotstyle* s = zstate ? zstate->style_list : nullptr; s != nullptr; s = s->next)
        if (_mbsnicmp(reinterpret_cast<const unsigned char*>(s->name.data()),
                      reinterpret_cast<const unsigned char*>(name), PLOT_STYLE_NAME_LEN) == 0)
            return s;
    return nullptr;
}

zplotstyle* plotstyle_find(const char* name, int16_t* number_out)
{
    zplotstyle* s = plotstyle_named(name);
    *number_out = s ? s->rule : 0;
    if (s == nullptr) {
        cmdecho_append_keyword(kwno::K_STYLE, doc_unit_factor());
        msgcode_set("UIDSTY");
    }
    return s;
}

void style_cache_clear(zplotstyle* style)
{
    style->cache.fill(0);
    // The null entry is what marks a slot empty, since key 0 is itself a valid class: type 0,
    // pointage 0, subtype 0.
    style->cache_entry.fill(nullptr);
    style->cache_pos = 0;
}

// Reduces the item to its class, tries the cache, then walks the entries in order. A cache hit
// tests no filter again, so a stale slot would go on giving the old entry after the list has
// changed.
const zstyleentry* style_rule_match(const zitem* item, zdoc_tag* doc, zplotstyle* style,
                                    int32_t* kind_out, float* value_out, int16_t* number_out)
{
    *kind_out = 1;
    *value_out = 0.0f;
    *number_out = 0;
    if (item == nullptr || item->kind == TIMAGE || item->kind == TFILEWIN) {
        *number_out = 1;
        return nullptr;
    }
    int16_t type = item->type;
    int16_t pointage = 0;
    uint8_t subtype = 0;
    bool marked = false;
    const zitem* tested = item;
    zitem* as_type20 = nullptr;
    if (item->kind == TLINE || item->kind == TBEZIER) {
        pointage = item->pointage;
        subtype = item->subtype;
        // Only lines and beziers get here: a line of code 150 reports 150 - 139 = 11 whatever its
        // entry's tool, while another kind of item with that code reports the tool.
        marked = type >= MARKED_FIRST && type <= MARKED_LAST;
    } else if (type >= USER_TYPE_FIRST && type <= USER_TYPE_LAST) {
        // The filters read the type from the item, which is const here, so a copy carries type 20.
        // It is freed below, ahead of the returns that follow the search.
        as_type20 = item_copy(item);
        as_type20->type = USER_TYPE_AS;
        tested = as_type20;
        type = USER_TYPE_AS;
    }
    const bool keyed = type >= 0 && type <= CACHED_CODE_MAX;
    const int32_t key = keyed ? class_key(type, pointage, subtype) : 0;

    zstyleentry* found = nullptr;
    if (keyed && style != nullptr) {
        for (int k = 0; k < PLOT_STYLE_CACHE; ++k)
            if (style->cache_entry[k] != nullptr && style->cache[k] == key) {
                found = style->cache_entry[k];
                break;
            }
    }
    if (found == nullptr && style != nullptr) {
        bool cacheable = true;
        // Filters are judged only up to the match, as later ones cannot change which entry comes
        // first. With a length filter of 20 to 30 ahead of a catch-all, lines of length 10 and 25
        // share a class but get different entries, so neither result may be cached.
        for (zstyleentry* e = style->entries; e != nullptr; e = e->next) {
            if (cacheable && !ruletype_calls.style_filter_cacheable(&e->filter))
                cacheable = false;
            if (item_filter_match(doc, e->filter, tested)) {
                found = e;
                break;
            }
        }
        if (!cacheable) {
            style_cache_clear(style);
        } else if (keyed && found != nullptr) {
            // Slots are filled in turn: the seventh class overwrites slot 0 and leaves the
            // position at 1. Classes without a match are not stored and walk the entries each
            // time.
            int pos = style->cache_pos;
            if (pos < 0 || pos >= PLOT_STYLE_CACHE) pos = 0;
            style->cache[pos] = key;
            style->cache_entry[pos] = found;
            style->cache_pos = (pos + 1) % PLOT_STYLE_CACHE;
        }
    }
    if (as_type20 != nullptr)
        item_free(&as_type20);
    if (found == nullptr)
        return nullptr;
    *kind_out = found->code;
    *value_out = found->width;
    *number_out = marked ? int16_t(type - (MARKED_FIRST - 1)) : found->tool;
    // The entry still belongs to the style, so the pointer is good only while the style keeps it.
    return found;
}

void plotstyle_free(zplotstyle** style)
{
    if (*style == nullptr)
        return;
    // A selection kept with this style loses it.
    if (zstate != nullptr && zstate->selection.style == *style)
        zstate->selection.style = nullptr;
    // The selection is compared first because a released record can be handed out again at the
    // same address, where an old pointer would meet another style.
    ruletype_calls.style_record_free(*style);
    *style = nullptr;
}

void pen_code_split(int32_t code, int32_t* a, int32_t* b, int32_t* c)
{
    // 250 gives h = 2, t = 500, so a = 502; 1234 gives h = 12, t = 340, so a = 340, b = 2, c = 1.
    const int32_t h = code / 100;
    const int32_t t = (code % 100) * 10;
    if (h < 4) {
        *a = h + t;
        *b = 0;
        *c = 0;
    } else {
        *a = t;
        *b = h % 10;
        *c = code / 1000;
    }
}

bool rule_code_in_output_set(int32_t code)
{
    // The unit test counts 16 members between -1 and 300, so a change to this set must change that
    // count too.
    switch (code) {
    case 0: case 10: case 11: case 85: case 98:
    case 207: case 208: case 209: case 210: case 212: case 213: case 215:
    case 219: case 220: case 221: case 222:
        return true;
    default:
        return false;
    }
}
