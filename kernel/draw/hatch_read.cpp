// Reading a hatch group back into a hatch description: the name and pattern
// file from the texts of TEXT, the fill from GFX, the outline flag from OL,
// the angles, spacing and cross lines from the lines of IL (or, for a
// pattern hatch, from its angle lines or angle texts), and the line style
// from the IL or OL header or from the first hatch line.

#include "kernel/draw/hatch_read.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/draw/hatch_angle.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float SAME_LINE_TOL = 0.005f;  // pieces of one hatch line
constexpr float CROSS_TOL = 0.01f;       // degrees: cross lines parallel to the hatch lines
constexpr int HIDDEN_TYPE = 99;

zitemtree* child(zdoc_tag* doc, zitemtree* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    const zmsgcode kept = zstate->msgcode;
    zitemtree* found = section_find_child(doc, node, name);
    zstate->msgcode = kept;
    return found;
}

// The item of the first entry of a section in line order (null for a
// sub-section or an empty section).
const zitem* first_item(zitemtree* section)
{
    if (section == nullptr)
        return nullptr;
    const int line = line_find_from(section, 0);
    if (line < 0 || line >= LINE_NONE_AFTER)
        return nullptr;
    zitemtree* node = section_find_line(section, line);
    return node ? node->item : nullptr;
}

// The text of the first item of TEXT/<name> when it is a text item.
bool group_text(zdoc_tag* doc, zitemtree* texts, const char* name, char* out, int cap, const zplottext** item)
{
    out[0] = '\0';
    const zitem* it = first_item(child(doc, texts, name));
    if (it == nullptr || it->kind != TPLOTTEXT)
        return false;
    int16_t n = 0;
    textblk_get_max(item_as_text(it)->text, out, cap - 1, &n);
    out[n] = '\0';
    if (item)
        *item = item_as_text(it);
    return true;
}

float line_direction_deg(const zitem* it)
{
    return angle_deg_round(seg_start_angle(&item_as_line(it)->seg));
}

void colour_of_class(zdoc_tag* doc, int cls, std::array<int32_t, 4>* out)
{
    int16_t cmyk[4];
    colour_get_cmyk(doc, cls - 1000, cmyk);
    for (int i = 0; i < 4; ++i)
        (*out)[static_cast<size_t>(i)] = cmyk[i];
}

// Angle lines of a pattern hatch (HATA, CROSSA); false without a HATA line.
bool pattern_angle_lines(zdoc_tag* doc, zitemtree* il, zhatchdesc* desc)
{
    const zitem* hata = first_item(child(doc, il, "HATA"));
    if (hata == nullptr || hata->kind != TLINE)
        return false;
    desc->hatch_angle = line_direction_deg(hata);
    desc->scale = item_as_line(hata)->seg.length;
    desc->no_hatch_lines = 0;
    const zitem* crossa = first_item(child(doc, il, "CROSSA"));
    if (crossa && crossa->kind == TLINE) {
        desc->cross_angle = line_direction_deg(crossa);
        desc->has_cross = 1;
    }
    return true;
}

void pattern_angle_texts(zdoc_tag* doc, zitemtree* texts, zhatchdesc* desc)
{
    char scratch[16];
    const zplottext* t = nullptr;
    if (group_text(doc, texts, "HATANG", scratch, sizeof scratch, &t)) {
        desc->hatch_angle = angle_deg_round(t->angle);
        desc->scale = t->size;
        desc->no_hatch_lines = 0;
    }
    if (group_text(doc, texts, "CRSANG", scratch, sizeof scratch, &t)) {
        desc->cross_angle = angle_deg_round(t->angle);
        desc->has_cross = 1;
    }
}

// Angles, spacing and cross lines of a line hatch from the lines of IL.
void line_hatch(zitemtree* lines, zitemtree* il, zhatchdesc* desc)
{
    const zitem* first = nullptr;
    float spacing = 0.0f;
    for (int line = line_find_from(lines, 0); line >= 0 && line < LINE_NONE_AFTER;
         line = line_next(lines, line)) {
        zitemtree* node = section_find_line(lines, line);
        const zitem* it = node ? node->item : nullptr;
        if (it != nullptr && it->kind == TLINE) {
            if (first == nullptr) {
                first = it;
            } else {
                const zgeomline_tag& s = item_as_line(it)->seg;
                zcoord_tag foot{};
                float along = 0.0f;
                float offset = 0.0f;
                seg_project_point(&s, &item_as_line(first)->seg.start, &foot, &along, &offset);
                if (std::fabs(offset) >= SAME_LINE_TOL) {
                    spacing = std::fabs(offset);
                    break;
                }
            }
        }
    }
    if (first == nullptr) {
        desc->no_hatch_lines = 1;
        return;
    }
    desc->hatch_angle = line_direction_deg(first);
    desc->spacing = spacing;
    const int last_line = line_last(il);
    zitemtree* last_node = section_find_line(il, last_line);
    const zitem* last = last_node ? last_node->item : nullptr;
    if (last != nullptr && last->kind == TLINE) {
        desc->cross_angle = line_direction_deg(last);
        const float d = std::fabs(desc->cross_angle - desc->hatch_angle);
        desc->has_cross = (d < CROSS_TOL || std::fabs(d - 180.0f) < CROSS_TOL) ? 0 : 1;
    }
    desc->no_hatch_lines = spacing < SAME_LINE_TOL ? 1 : 0;
}

}  // namespace

zhatchdesc* hatchdesc_init(zhatchdesc* desc)
{
    *desc = zhatchdesc{};
    desc->scale = 1.0f;
    desc->outline_shown = 1;
    desc->fresh = 1;
    desc->extra_a = 5;
    return desc;
}

int hatch_read(zdoc_tag* doc, zitemtree* group, zhatchdesc* desc)
{
    if (doc == nullptr || group == nullptr || desc == nullptr)
        return 0;
    hatchdesc_init(desc);
    desc->fresh = 0;
    zitemtree* texts = child(doc, group, "TEXT");
    group_text(doc, texts, "NAME", desc->name.data(), HATCH_NAME_MAX + 1, nullptr);
    zitemtree* ol = child(doc, group, "OL");
    const zitem* outline = first_item(ol);
    if (outline && item_is_curve(outline))
        desc->outline_shown = outline->type != HIDDEN_TYPE ? 1 : 0;
    if (group_text(doc, texts, "PFILE", desc->pattern_file.data(), HATCH_PATTERN_LEN, nullptr) &&
        desc->pattern_file[0] != '\0')
        desc->pattern = 1;
    zitemtree* fill = child(doc, child(doc, group, "GFX"), "FILL");
    if (fill != nullptr) {
        desc->has_fill = 1;
        if (fill->header->sclass >= 1001)
            colour_of_class(doc, fill->header->sclass, &desc->fill_colour);
    }
    zitemtree* il = child(doc, group, "IL");
    zitemtree* hatl = child(doc, il, "HATL");
    zitemtree* lines = hatl ? hatl : il;
    const zitem* first_line = nullptr;
    if (lines != nullptr) {
        for (int line = line_find_from(lines, 0); line >= 0 && line < LINE_NONE_AFTER;
             line = line_next(lines, line)) {
            zitemtree* node = section_find_line(lines, line);
            if (node && node->item) {
                first_line = node->item;
                break;
            }
        }
    }
    desc->no_hatch_lines = 1;
    if (desc->pattern) {
        if (!pattern_angle_lines(doc, il, desc))
            pattern_angle_texts(doc, texts, desc);
    } else if (lines != nullptr) {
        line_hatch(lines, il, desc);
    }
    zitemtree* styled_by = il ? il : ol;
    desc->styled = styled_by == nullptr ? 1 : (styled_by->header->sclass != 0 ? 1 : 0);
    if (!desc->styled) {
        const zitem* from = first_line ? first_line : outline;
        if (from != nullptr) {
            const int type = from->type == HIDDEN_TYPE ? 0 : from->type;
            std::snprintf(desc->rule_type.data(), desc->rule_type.size(), "%d", type);
            desc->pointage = from->pointage;
            desc->subtype = from->subtype;
        }
    } else if (styled_by != nullptr) {
        const zsection_header* h = styled_by->header;
        desc->stroke_width = h->stroke_width;
        if (h->sclass - 1000 > 0)
            colour_of_class(doc, h->sclass, &desc->line_colour);
        const int stroke = h->stroke % 10 - 1;
        desc->cap = stroke / 3;
        desc->join = stroke % 3;
    }
    return 1;
}

int hatch_record_read(const zitemref* section, zhatchdesc* desc)
{
    if (section == nullptr || section->section == nullptr || section->section->header == nullptr)
        return 0;
    if (section->section->header->sclass != HATCH_GROUP_CLASS)
        return 0;
    zdoc_tag* doc = section->doc ? section->doc : current_doc_get();
    return hatch_read(doc, section->section, desc);
}
