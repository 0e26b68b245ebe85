// Reading a hatch group back into a hatch description: the name and pattern
// file from the texts of TEXT, the fill from GFX, the outline flag from OL,
// the angles, spacing and cross lines from the lines of IL (or, for a
// pattern hatch, from its angle lines or angle texts), and the line style
// from the IL or OL header or from the first hatch line. The distinct hatches
// of a document are listed once and kept for it.

#include "kernel/draw/hatch_read.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/draw/hatch_angle.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/model/scan.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

// Also the least spacing that counts as hatch lines: line_hatch sets no_hatch_lines when the
// measured spacing is below it.
constexpr float SAME_LINE_TOL = 0.005f;  // pieces of one hatch line
constexpr float CROSS_TOL = 0.01f;       // degrees: cross lines parallel to the hatch lines
// An outline of this type reads as not shown, and a line of this type is reported with rule type
// 0.
constexpr int HIDDEN_TYPE = 99;

// A null node gives null, so lookups can be chained without testing each level.
zitemtree* child(zdoc_tag* doc, zitemtree* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    // The message code is put back because a group may lack any of these sections. A code left by
    // a failed lookup would otherwise reach the caller, and hatch_list_get stops its scan on one.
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
    // A result below 0 or from LINE_NONE_AFTER up means that the section has no entry.
    const int line = line_find_from(section, 0);
    if (line < 0 || line >= LINE_NONE_AFTER)
        return nullptr;
    zitemtree* node = section_find_line(section, line);
    return node ? node->item : nullptr;
}

// The text of the first item of TEXT/<name> when it is a text item.
bool group_text(zdoc_tag* doc, zitemtree* texts, const char* name, char* out, int cap, const zplottext** item)
{
    // Terminated before the lookup, so a missing text leaves an empty string and not old buffer
    // contents.
    out[0] = '\0';
    const zitem* it = first_item(child(doc, texts, name));
    if (it == nullptr || it->kind != TPLOTTEXT)
        return false;
    int16_t n = 0;
    // One byte is held back for the terminator written at out[n], so a longer text is cut to cap -
    // 1 characters.
    textblk_get_max(item_as_text(it)->text, out, cap - 1, &n);
    out[n] = '\0';
    if (item)
        *item = item_as_text(it);
    return true;
}

// Uses the direction at the segment's start. A negative angle is folded by 180, so a line at -30
// degrees reads as 150.
float line_direction_deg(const zitem* it)
{
    return angle_deg_round(seg_start_angle(&item_as_line(it)->seg));
}

// Class 1000 + n stands for colour n of the document's colour table. Callers pass only classes
// from 1001 up.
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
    // Returns before touching the description when HATA is missing, so that hatch_read can turn to
    // the angle texts. CROSSA counts only beside a HATA line.
    const zitem* hata = first_item(child(doc, il, "HATA"));
    if (hata == nullptr || hata->kind != TLINE)
        return false;
    desc->hatch_angle = line_direction_deg(hata);
    // The length of the angle line carries the pattern scale.
    desc->scale = item_as_line(hata)->seg.length;
    desc->no_hatch_lines = 0;
    const zitem* crossa = first_item(child(doc, il, "CROSSA"));
    if (crossa && crossa->kind == TLINE) {
        desc->cross_angle = line_direction_deg(crossa);
        desc->has_cross = 1;
    }
    return true;
}

// The values sit in the text items' own attributes: the angle in radians and, for HATANG, the size
// as the scale. A HATANG item at 0.5236 radians with size 2 gives 30 degrees and scale 2. The
// wording of the text lands in scratch and is not used.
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
    // One hatch line may be cut into several pieces where it crosses the outline, so the second
    // item need not be the next line. The loop goes on in line order until a piece lies off the
    // first one.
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
                // Projects the start of the first line onto the later one, and the size of the
                // offset is the distance between them. With pieces at offsets 0, 0 and 2, the
                // collinear second piece is passed over and the spacing becomes 2.
                seg_project_point(&s, &item_as_line(first)->seg.start, &foot, &along, &offset);
                if (std::fabs(offset) >= SAME_LINE_TOL) {
                    spacing = std::fabs(offset);
                    break;
                }
            }
        }
    }
    // Without any line, the angles and the spacing keep their initial values and IL is not
    // searched for a cross line.
    if (first == nullptr) {
        desc->no_hatch_lines = 1;
        return;
    }
    desc->hatch_angle = line_direction_deg(first);
    desc->spacing = spacing;
    // Cross lines follow the hatch lines, so the highest line of IL itself is tested, even when
    // the hatch lines came from HATL. If that entry is not a line, the cross fields stay as they
    // were.
    const int last_line = line_last(il);
    zitemtree* last_node = section_find_line(il, last_line);
    const zitem* last = last_node ? last_node->item : nullptr;
    if (last != nullptr && last->kind == TLINE) {
        desc->cross_angle = line_direction_deg(last);
        const float d = std::fabs(desc->cross_angle - desc->hatch_angle);
        // Without cross lines the last item is just another hatch line, so parallel directions do
        // not count. A difference of 180 is the same line drawn backwards. Directions 30 and 120
        // differ by 90 and give a cross hatch.
        desc->has_cross = (d < CROSS_TOL || std::fabs(d - 180.0f) < CROSS_TOL) ? 0 : 1;
    }
    // Spacing is still 0 when no second line was found off the first. The angle is kept, but the
    // hatch then counts as having no hatch lines.
    desc->no_hatch_lines = spacing < SAME_LINE_TOL ? 1 : 0;
}

}  // namespace

// Overwrites the whole description and returns the same pointer. The fresh flag marks one that has
// not been read from a group; hatch_read clears it.
zhatchdesc* hatchdesc_init(zhatchdesc* desc)
{
    *desc = zhatchdesc{};
    desc->scale = 1.0f;
    desc->outline_shown = 1;
    desc->fresh = 1;
    desc->extra_a = 5;
    return desc;
}

// Returns 1 even when sections are missing, since each absent part keeps its default. The class of
// the group is not tested here but in hatch_record_read.
int hatch_read(zdoc_tag* doc, zitemtree* group, zhatchdesc* desc)
{
    if (doc == nullptr || group == nullptr || desc == nullptr)
        return 0;
    // The reset comes first because hatch_list_get reuses one record for group after group; values
    // of the previous group would otherwise show through.
    hatchdesc_init(desc);
    desc->fresh = 0;
    zitemtree* texts = child(doc, group, "TEXT");
    group_text(doc, texts, "NAME", desc->name.data(), HATCH_NAME_MAX + 1, nullptr);
    zitemtree* ol = child(doc, group, "OL");
    const zitem* outline = first_item(ol);
    // Only the first outline item decides. An empty OL, or a first item that is not a curve,
    // leaves the outline marked as shown.
    if (outline && item_is_curve(outline))
        desc->outline_shown = outline->type != HIDDEN_TYPE ? 1 : 0;
    if (group_text(doc, texts, "PFILE", desc->pattern_file.data(), HATCH_PATTERN_LEN, nullptr) &&
        desc->pattern_file[0] != '\0')
        desc->pattern = 1;
    // The presence of the FILL section alone makes a fill. Its colour is read only for classes
    // from 1001 up, otherwise the default colour stays.
    zitemtree* fill = child(doc, child(doc, group, "GFX"), "FILL");
    if (fill != nullptr) {
        desc->has_fill = 1;
        if (fill->header->sclass >= 1001)
            colour_of_class(doc, fill->header->sclass, &desc->fill_colour);
    }
    zitemtree* il = child(doc, group, "IL");
    zitemtree* hatl = child(doc, il, "HATL");
    // When IL has a HATL section, the hatch lines are taken from there, otherwise directly from
    // IL.
    zitemtree* lines = hatl ? hatl : il;
    const zitem* first_line = nullptr;
    if (lines != nullptr) {
        // Unlike first_item, this passes over entries without an item, such as sub-sections, and
        // takes the first real item as the source of the line style.
        for (int line = line_find_from(lines, 0); line >= 0 && line < LINE_NONE_AFTER;
             line = line_next(lines, line)) {
            zitemtree* node = section_find_line(lines, line);
            if (node && node->item) {
                first_line = node->item;
                break;
            }
        }
    }
    // Assumed until lines or angles are found; the readers below clear it. This has to precede
    // them.
    desc->no_hatch_lines = 1;
    if (desc->pattern) {
        if (!pattern_angle_lines(doc, il, desc))
            pattern_angle_texts(doc, texts, desc);
    } else if (lines != nullptr) {
        line_hatch(lines, il, desc);
    }
    // IL decides the style and OL stands in when there is no IL. With neither, the hatch is marked
    // as styled and the style fields keep their defaults.
    zitemtree* styled_by = il ? il : ol;
    desc->styled = styled_by == nullptr ? 1 : (styled_by->header->sclass != 0 ? 1 : 0);
    // Class 0 in the header means that the items carry the line attributes themselves, so they
    // come from the first hatch line or, failing that, from the outline.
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
        // The last digit of the stroke, 1 to 9, packs both values as 3 * cap + join + 1. A stroke
        // of 16 has digit 6, which becomes 5 and gives cap 1 and join 2.
        const int stroke = h->stroke % 10 - 1;
        desc->cap = stroke / 3;
        desc->join = stroke % 3;
    }
    return 1;
}

// Returns 0 for a section that is not a hatch group, leaving the description untouched. A
// reference without a document is read against the current one.
int hatch_record_read(const zitemref* section, zhatchdesc* desc)
{
    if (section == nullptr || section->section == nullptr || section->section->header == nullptr)
        return 0;
    if (section->section->header->sclass != HATCH_GROUP_CLASS)
        return 0;
    zdoc_tag* doc = section->doc ? section->doc : current_doc_get();
    return hatch_read(doc, section->section, desc);
}

// ---- The hatch list of a document

namespace {

constexpr float HATCH_SPACING_TOL = 0.005f;

// Holds the list of one document at a time, recognised by its owner pointer. It is not rebuilt
// while that document stays current, so changed hatches show only after a release.
zhatchlist* hatch_list = nullptr;

bool text_equal_nocase(const char* a, const char* b)
{
    // Equal lengths are required first, which lets the loop index both strings without looking for
    // a terminator.
    const size_t la = std::strlen(a);
    if (la != std::strlen(b))
        return false;
    for (size_t i = 0; i < la; ++i)
        if (char_upper(static_cast<unsigned char>(a[i])) != char_upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// For such hatches the spacing and the angles have no meaning, so hatch_record_equal leaves them
// out.
bool solid_fill(const zhatchdesc* d)
{
    return d->no_hatch_lines && !d->has_cross && !d->pattern;
}

}  // namespace

// Scale is not compared, so two pattern hatches that differ only in scale are equal.
bool hatch_record_equal(const zhatchdesc* a, const zhatchdesc* b, bool extras)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (!text_equal_nocase(a->name.data(), b->name.data()))
        return false;
    if (a->has_cross != b->has_cross || a->outline_shown != b->outline_shown || a->styled != b->styled ||
        a->no_hatch_lines != b->no_hatch_lines || a->pattern != b->pattern || a->has_fill != b->has_fill)
        return false;
    // Testing one side is enough, here and for the pattern below, because the flags were found
    // equal above.
    if (!solid_fill(a)) {
        if (std::fabs(a->spacing - b->spacing) > HATCH_SPACING_TOL ||
            !angles_equal_deg(a->hatch_angle, b->hatch_angle) ||
            !angles_equal_deg(a->cross_angle, b->cross_angle))
            return false;
    }
    if (a->pattern) {
        if (!text_equal_nocase(a->pattern_file.data(), b->pattern_file.data()) ||
            a->pointage != b->pointage || a->subtype != b->subtype)
            return false;
    } else {
        // Line style and fill colour are compared for line hatches and solid fills only; pattern
        // hatches are told apart by file, pointage and subtype.
        if (std::strcmp(a->rule_type.data(), b->rule_type.data()) != 0 || a->pointage != b->pointage ||
            a->subtype != b->subtype || a->line_colour != b->line_colour || a->join != b->join ||
            a->cap != b->cap || std::fabs(a->stroke_width - b->stroke_width) > HATCH_SPACING_TOL ||
            a->fill_colour != b->fill_colour)
            return false;
    }
    if (extras) {
        if (a->extra_flag != b->extra_flag || !text_equal_nocase(a->extra_name.data(), b->extra_name.data()) ||
            a->extra_a != b->extra_a || a->extra_b != b->extra_b || a->extra_flag2 != b->extra_flag2 ||
            a->extra_c != b->extra_c || a->extra_d != b->extra_d)
            return false;
    }
    return true;
}

// The list belongs to this module and the pointer is good only until the list is freed, which a
// call for another current document also does. Null means no current document or no root.
const zhatchlist* hatch_list_get()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    if (hatch_list && hatch_list->owner == doc)
        return hatch_list;
    hatch_list_free();
    zhatchlist* list = new zhatchlist{};
    list->owner = doc;
    list->records = new zhatchdesc[HATCH_LIST_MAX];
    zseldata filter{};
    zview_tag* view = current_view_get();
    // The list follows the filter of the current view, so what the view filters out does not reach
    // it.
    if (view)
        filter_copy(&view->filter, &filter);
    else
        filter_init_sections_std(&filter);
    zitemref from{};
    itemref_init(doc, doc->root, &from);
    zscandata* scan = nullptr;
    scan_start(&from, nullptr, 0.005, &filter, 0, xform_identity, 1, &scan);
    std::unique_ptr<zhatchdesc> record(new zhatchdesc);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION) {
            zitemtree* node = scan_section(scan, nullptr);
            // An empty extent on either the item or its node drops the section with everything
            // below it, hatch groups included.
            if (extent_is_empty(&item_as_section(item)->extent) ||
                (node != nullptr && extent_is_empty(&node->extent))) {
                scan_skip_section(scan);
            } else if (item->sclass == HATCH_GROUP_CLASS && node != nullptr) {
                zitemref group{};
                itemref_init(doc, node, &group);
                if (hatch_record_read(&group, record.get())) {
                    bool known = false;
                    // Linear search against the records kept so far. hatch_read leaves the extras
                    // at their initial values, so comparing them does not separate records here.
                    for (int i = 0; i < list->count && !known; ++i)
                        known = hatch_record_equal(&list->records[i], record.get(), true);
                    // Only a new hatch needs room; duplicates still pass when the list is full.
                    // The code set here ends the scan at the check below, and the records gathered
                    // so far are still kept and returned.
                    if (!known && list->count >= HATCH_LIST_MAX) {
                        msgcode_set("UILSPA");
                    } else if (!known) {
                        list->records[list->count++] = *record;
                    }
                }
            }
        }
        // The loop owns each item handed out by the scan and frees it before the next step.
        item_free(&item);
        if (!msgcode_ok())
            break;
    }
    // The scan pointer may already be null after a complete run; an early break leaves it open and
    // it must be ended here.
    if (scan)
        scan_end(&scan);
    filter_reset(&filter);
    hatch_list = list;
    return list;
}

// Clearing the pointer makes a second call do nothing and makes the next hatch_list_get build a
// new list.
void hatch_list_free()
{
    if (hatch_list == nullptr)
        return;
    delete[] hatch_list->records;
    delete hatch_list;
    hatch_list = nullptr;
}

// Null releases the list whatever its owner; a document releases only its own. Needed before a
// document goes away, since a later one at the same address would match the owner pointer.
void hatch_list_release(const zdoc_tag* doc)
{
    if (hatch_list && (doc == nullptr || hatch_list->owner == doc))
        hatch_list_free();
}
