// The automatic-bridge table of a document: its defaults, bridge counts and
// gap widths by rule length, and the automatic bridges of cutting rules.

#include "kernel/ruletypes/auto_bridge.h"

#include <cmath>

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"

// Works out how many bridges a rule gets and how wide their gaps are, and stores the result as the
// item's bridge pattern. The list functions walk the items and hand each line or arc to
// item_bridges_auto, which either clears the pattern or passes the document's table on to be
// applied. Applying reads the old pattern into a work record, refills count and width from the
// rule's length, and interns the record again. Lengths are compared with a tolerance of 0.005, and
// a limit of 0 ends its list.
void doc_bridge_table_init(zdoc_tag* doc)
{
    autobridge_defaults(&doc->bridge_table);
}

int16_t bridge_count_standard(float length, bool arc)
{
    static constexpr float line_limits[AUTOBRIDGE_LIMITS] = {20.0f, 80.0f, 300.0f, 0.0f, 0.0f};
    static constexpr float arc_limits[AUTOBRIDGE_LIMITS] = {60.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float* limits = arc ? arc_limits : line_limits;
    int e = 0;
    // e ends as the number of limits reached: 19.996 counts as reaching 20 and gives 1, while 100
    // passes 20 and 80 and gives 2.
    while (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f && !(limits[e] > length + 0.005f))
        ++e;
    if (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f)
        return static_cast<int16_t>(e);
    if (e <= 1 || arc)
        return static_cast<int16_t>(e);
    float a = limits[e - 1], b = limits[e - 2];
    if (a >= length)
        return static_cast<int16_t>(e);
    // Past 300 each further 300 - 80 = 220 adds a bridge: 519 gives 3 + 0, 521 gives 3 + 1 and
    // 2000 gives 3 + 7.
    double more = std::floor((static_cast<double>(length) + 0.005 - a) / (a - b));
    double count = e + more;
    // Unbounded in principle, but the record field is 16 bits: a count past
    // it saturates rather than wrapping to a negative count.
    return static_cast<int16_t>(count > 32767.0 ? 32767.0 : count);
}

int bridge_count_from_table(const zautobridge* table, float length, bool arc)
{
    constexpr float tol = 0.005f;
    constexpr int count_max = 100;
    const std::array<float, AUTOBRIDGE_LIMITS>& limits = arc ? table->arc_limits : table->line_limits;
    // Stays at this value when the length reaches every limit of a full list, so limits[e] may
    // only be read after e is checked.
    int e = AUTOBRIDGE_LIMITS;
    for (int i = 0; i < AUTOBRIDGE_LIMITS; ++i) {
        if (limits[i] == 0.0f || limits[i] > length + tol) {
            e = i;
            break;
        }
    }
    if (e < AUTOBRIDGE_LIMITS && limits[e] != 0.0f)
        return e;
    // A single limit has no second one to take a step from, so the count stays at 1 however long
    // the rule is.
    if (e <= 1)
        return e;
    float a = limits[e - 1];
    float b = limits[e - 2];
    // Limits that do not rise give no step to extrapolate by: a zero step
    // would give the cap of 100 for any length past them and a falling one a
    // count below the limits reached, so such a table gives that count.
    if (a >= length || a - b <= 0.0f)
        return e;
    double more = (static_cast<double>(length) + tol - a) / (a - b);
    // The cap is tested before the conversion, since a double too large for int has no defined
    // result; the sum with e is capped once more below.
    double n = e + (more > count_max ? count_max : static_cast<int>(more));
    return n > count_max ? count_max : static_cast<int>(n);
}

int bridge_count_by_length(const zdoc_tag* doc, float length, bool arc)
{
    if (doc == nullptr)
        return 0;
    return bridge_count_from_table(&doc->bridge_table, length, arc);
}

float bridge_size_from_table(const zautobridge* table, float length)
{
    // The first width holds from length 0 up, so lengths[0] is never read.
    float w = table->widths[0];
    for (int k = 1; k < AUTOBRIDGE_LIMITS; ++k) {
        if (table->lengths[k] == 0.0f || table->lengths[k] > length + 0.005f)
            break;
        w = table->widths[k];
    }
    return w;
}

float bridge_size_by_length(const zdoc_tag* doc, float length)
{
    if (doc == nullptr)
        return 0.0f;
    return bridge_size_from_table(&doc->bridge_table, length);
}

void bridge_work_auto_fill(const zautobridge* table, float length, bool arc, bool clear_nicks,
                           zbridgework* work)
{
    work->side = 0;
    // Without the flag these fields keep what the caller loaded, which is how nicks survive a
    // refill.
    if (clear_nicks) {
        work->value_count = 0;
        work->flip = 0;
        work->width2 = 0.0f;
        work->per_width = 0;
    }
    int count = bridge_count_from_table(table, length, arc);
    work->count = static_cast<int16_t>(count);
    if (count < 1) {
        work->kind = 0;
        work->width = 0.0f;
        return;
    }
    work->kind = 1;
    work->width = bridge_size_from_table(table, length);
}

void item_bridges_auto_apply(const zautobridge* table, zitem* item)
{
    if (item->kind != TLINE)
        return;
    // A radius of 0 or more marks an arc and selects the arc limits; straight lines carry a
    // negative radius.
    const zgeomline_tag& s = item_as_line(item)->seg;
    zbridgework work;
    bridge_pattern_of_item(item, &work);
    bridge_work_auto_fill(table, s.length, s.radius >= 0.0f, false, &work);
    bridge_pattern_intern(&work, item);
}

void item_bridges_auto(zdoc_tag* doc, zitem* item)
{
    if (item->kind != TLINE)
        return;
    const int code = item->type;
    // The order matters: the null test must come before the read of bridge_table, and none then
    // keeps rule_type_find from running without a document.
    bool none = code > 272 || rule_type_class(code) != 1 || doc == nullptr || doc->bridge_table.on == 0;
    if (!none && code >= 41 && code <= 79) {
        // A code from 41 to 79 without an entry in the document's table is still bridged; only a
        // tear-tape entry rules it out.
        const zruletype* entry = rule_type_find(doc, static_cast<int16_t>(code));
        none = entry != nullptr && entry->kind == RTK_TEAR_TAPE;
    }
    if (none) {
        item_bridge_pattern_set(nullptr, item);
        return;
    }
    item_bridges_auto_apply(&doc->bridge_table, item);
}

void itemlist_set_type_auto(zdoc_tag* doc, zitem* list, int16_t pointage, int16_t type)
{
    const bool automatic = doc != nullptr && doc->bridge_table.on != 0;
    for (zitem* it = list; it != nullptr; it = it->link) {
        // Has to be set before item_bridges_auto, which decides by the item's type. Items of other
        // kinds get type, pointage and subtype too.
        it->type = type;
        it->pointage = pointage;
        it->subtype = 0;
        if (it->kind != TLINE)
            continue;
        if (automatic)
            item_bridges_auto(doc, it);
        else
            item_bridge_pattern_set(nullptr, it);
    }
}

void itemlist_bridges_auto(zdoc_tag* doc, zitem* list)
{
    // With bridging switched off this strips the patterns, because item_bridges_auto clears any
    // line it does not bridge.
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TLINE)
            item_bridges_auto(doc, it);
}
