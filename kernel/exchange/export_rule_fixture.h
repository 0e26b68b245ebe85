// Test helper of the export tests: an arc item, a perforation rule type
// written into a document's TYPES. variables, and the pieces the special-rule
// expansion makes of a list of lines (what an export must write in their
// place).

#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/core/zstate.h"

// An arc of rule type `type` about (cx, cy) of radius r, from angle a0
// (radians) through the sweep (counter-clockwise when positive).
inline zitem* arc_item(float cx, float cy, float r, float a0, float sweep, int type = 1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = static_cast<int16_t>(type);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.centre = {cx, cy};
    s.radius = r;
    s.sweep = sweep;
    s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
    s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
    s.length = std::fabs(sweep) * r;
    return it;
}

// Rule type `code` (41..79) as a perforation of cuts, gaps and lands.
inline void define_perforation(zdoc_tag* doc, int code, float cut, float gap, float land)
{
    const std::vector<std::pair<std::string, std::string>> members = {
        {"TCODE", std::to_string(code)}, {"GENTP", "3"}, {"NAME$", "PERF"}, {"RULHT", "23.8"},
        {"CUT", std::to_string(cut)}, {"GAP", std::to_string(gap)}, {"LAND", std::to_string(land)},
        {"GAPTP", "0"}};
    char name[64];
    var_define(doc, "TYPES.");
    std::snprintf(name, sizeof name, "TYPES.TP%d.", code - 40);
    var_define(doc, name);
    for (const auto& m : members) {
        std::snprintf(name, sizeof name, "TYPES.TP%d.%s", code - 40, m.first.c_str());
        var_define(doc, name);
        if (m.first.back() == '$')
            var_set_string(doc, name, m.second.c_str());
        else
            var_set_real(doc, name, std::stof(m.second));
    }
    float n = 0.0f;
    var_get_real(doc, "TYPES.NTYPE", &n);
    var_define(doc, "TYPES.NTYPE");
    if (n < code - 40)
        var_set_real(doc, "TYPES.NTYPE", static_cast<float>(code - 40));
    msgcode_clear();
    ruletypes_table_free(doc);
}

// The expansion of copies of the lines (the list is left as it is).
inline zitem* expanded_copies(zdoc_tag* doc, const std::vector<const zitem*>& lines)
{
    zitem* list = nullptr;
    for (const zitem* l : lines) {
        itemlist_append(&list, item_copy(l));
    }
    special_rules_expand_backend(doc, true, &list);
    ruletypes_table_free(doc);
    return list;
}
