// Test helper: builds hatch group sections (class 903) the way the hatch
// command leaves them - TEXT with its NAME, PFILE, HATANG and CRSANG texts,
// OL with the outline, IL with hatch lines and an optional cross line, and
// GFX with a FILL section - for the tests of the hatch reader and of the
// hatch lists of the builtins.

#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/draw/hatch_read.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"

struct hatch_group_spec {
    std::string name;         // NAME text; empty: none
    std::string pattern;      // PFILE text; empty: a line hatch
    float angle_deg = 30;     // hatch line direction
    float spacing = 2;        // 0: no hatch lines
    float cross_deg = -1;     // below 0: no cross line
    int fill_class = 0;       // above 0: GFX/FILL of this class
    int il_class = 0;         // the IL header's class (style)
    int il_stroke = 0;
    float il_width = 0;
    int line_type = 7;
    int outline_type = 5;
};

inline zitem* hatch_fixture_line(float x0, float y0, float x1, float y1, int type, int line)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(line);
    it->type = static_cast<int16_t>(type);
    it->pointage = 2;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.centre = {x0, y0};
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

inline void hatch_fixture_text(zdoc_tag* doc, zitemtree* texts, const char* name, int line,
                               const std::string& text, float angle, float size)
{
    zitemtree* sec = itemtree_node_new();
    section_name_insert(sec, name, line, texts);
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    it->line = 100;
    it->type = 99;
    item_as_text(it)->angle = angle;
    item_as_text(it)->size = size;
    textblk_new(text.data(), static_cast<int>(text.size()), &item_as_text(it)->text);
    itemtree_insert_item(doc, &it, sec);
}

// The group as the section `section_name` at `line` of parent.
inline zitemtree* hatch_group_build(zdoc_tag* doc, zitemtree* parent, const char* section_name, int line,
                                    const hatch_group_spec& spec)
{
    constexpr float RAD = 3.14159265f / 180.0f;
    zitemtree* group = itemtree_node_new();
    section_name_insert(group, section_name, line, parent);
    group->header->sclass = HATCH_GROUP_CLASS;
    zitemtree* gfx = itemtree_node_new();
    section_name_insert(gfx, "GFX", 40, group);
    if (spec.fill_class > 0) {
        zitemtree* fill = itemtree_node_new();
        section_name_insert(fill, "FILL", 100, gfx);
        fill->header->sclass = static_cast<int16_t>(spec.fill_class);
        fill->header->stroke = 10;
        zitem* l = hatch_fixture_line(0, 0, 10, 0, 14, 100);
        itemtree_insert_item(doc, &l, fill);
    }
    zitemtree* ol = itemtree_node_new();
    section_name_insert(ol, "OL", 100, group);
    const float box[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        zitem* l = hatch_fixture_line(box[i][0], box[i][1], box[i + 1][0], box[i + 1][1], spec.outline_type,
                                      100 * (i + 1));
        itemtree_insert_item(doc, &l, ol);
    }
    zitemtree* texts = itemtree_node_new();
    section_name_insert(texts, "TEXT", 200, group);
    if (!spec.name.empty())
        hatch_fixture_text(doc, texts, "NAME", 100, spec.name, 0, 1);
    if (!spec.pattern.empty()) {
        hatch_fixture_text(doc, texts, "PFILE", 200, spec.pattern, 0, 1);
        hatch_fixture_text(doc, texts, "HATANG", 300, "HATANG", spec.angle_deg * RAD, 2);
        if (spec.cross_deg >= 0)
            hatch_fixture_text(doc, texts, "CRSANG", 400, "CRSANG", spec.cross_deg * RAD, 1);
    }
    zitemtree* il = itemtree_node_new();
    section_name_insert(il, "IL", 300, group);
    il->header->sclass = static_cast<int16_t>(spec.il_class);
    il->header->stroke = static_cast<int16_t>(spec.il_stroke);
    il->header->stroke_width = spec.il_width;
    if (spec.pattern.empty() && spec.spacing > 0) {
        const float c = std::cos(spec.angle_deg * RAD), s = std::sin(spec.angle_deg * RAD);
        const float nx = -s * spec.spacing, ny = c * spec.spacing;
        // Two pieces of the first hatch line, then the next line.
        zitem* a = hatch_fixture_line(0, 0, 2 * c, 2 * s, spec.line_type, 100);
        zitem* b = hatch_fixture_line(3 * c, 3 * s, 5 * c, 5 * s, spec.line_type, 200);
        zitem* n = hatch_fixture_line(nx, ny, nx + 5 * c, ny + 5 * s, spec.line_type, 300);
        itemtree_insert_item(doc, &a, il);
        itemtree_insert_item(doc, &b, il);
        itemtree_insert_item(doc, &n, il);
    }
    if (spec.pattern.empty() && spec.cross_deg >= 0) {
        const float c = std::cos(spec.cross_deg * RAD), s = std::sin(spec.cross_deg * RAD);
        zitem* x = hatch_fixture_line(1, 1, 1 + 5 * c, 1 + 5 * s, spec.line_type, 15100);
        itemtree_insert_item(doc, &x, il);
    }
    return group;
}
