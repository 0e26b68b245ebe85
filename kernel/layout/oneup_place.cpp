// One-ups of a layout: counting and walking the placing sections of "L1",
// and placing a design as a new one-up.

#include "kernel/layout/oneup_place.h"

#include <cstring>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/text_format.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

#include <cstdio>

namespace {
// Builds a blank-padded copy of the name and compares all SECTION_NAME_LEN bytes, because header
// names are fixed-width fields without a terminator. The first match wins.
zitemtree* root_child(zdoc_tag* doc, const char* name)
{
    // Every L1 look-up in this file comes through here, so a missing document or root ends as a
    // null section.
    if (!doc || !doc->root) return nullptr;
    char want[SECTION_NAME_LEN + 1];
    str_copy_pad(want, name, SECTION_NAME_LEN, ' ');
    zitemtree* found = nullptr;
    section_entries_each(doc->root, [&](zitemtree* n) {
        if (n->header && std::memcmp(n->header->name, want, SECTION_NAME_LEN) == 0) {
            found = n;
            // Returning false ends the walk; true goes on to the next entry.
            return false;
        }
        return true;
    });
    return found;
}
}  // namespace

zitemtree* l1_section(zdoc_tag* doc) { return root_child(doc, "L1"); }

int section_last_line(zitemtree* section)
{
    int last = 0;
    section_entries_each(section, [&](zitemtree* n) {
        last = n->first;
        return true;
    });
    return last;
}

int l1_count_design_refs(zdoc_tag* doc, const char* name, int cls)
{
    int count = 0;
    section_entries_each(l1_section(doc), [&](zitemtree* n) {
        // Entries come in line order, so the first one past the limit ends the count.
        if (n->first > L1_LINE_LIMIT) return false;
        if (!n->header || !n->header->placement || !n->header->placement->doc) return true;
        char have[DOC_NAME_LEN];
        // The stored name may fill its whole field, so the comparison uses a local copy whose last
        // byte is forced to a terminator.
        std::memcpy(have, n->header->placement->doc->name, DOC_NAME_LEN);
        have[DOC_NAME_LEN - 1] = '\0';
        if (str_equal_nocase(have, name) && (cls == 0 || n->header->sclass == cls)) ++count;
        return true;
    });
    return count;
}

// Counts an entry as soon as it has a placement, even one whose document is null;
// l1_count_design_refs and layout_step_repeat also require the document.
int l1_count_oneups(zdoc_tag* doc)
{
    int count = 0;
    section_entries_each(l1_section(doc), [&](zitemtree* n) {
        if (n->first > L1_LINE_LIMIT) return false;
        if (n->header && n->header->placement) ++count;
        return true;
    });
    return count;
}

void design_drop_paste_sections(zdoc_tag* doc)
{
    for (const char* name : {"PASTE", "REBUILD"}) {
        // Each name is looked up in the tree as it stands after the previous deletion, so no node
        // pointer is kept across a change.
        zitemtree* s = root_child(doc, name);
        if (s) section_delete_line(doc->root, s->first);
    }
}

void layout_release_run_fixed(zdoc_tag* layout)
{
    zlayout* l = layout ? layout->layout : nullptr;
    if (!l || l->current_index <= 0) return;
    zlayquantity* q = layout_quantity_at(l, l->current_index);
    if (q) q->run_fixed = 0;
}

namespace {

// The sheet-relative placement of a design beside the one-ups whose extent is
// `placed` (empty when xmin is 1e10 or more): turned a quarter when the
// layout's and the design's grains differ, mirrored when their sides differ,
// then at the margins, to the right, above, else parked left of the sheet.
// False when the design has no lines.
bool oneup_place_transform(zdoc_tag* layout, zdoc_tag* design, const zsize_tag& placed, float gap_across,
                           float gap_along, ztransform_tag* out)
{
    int32_t layout_grain = var_get_int_trunc(layout, "GRAIN");
    msgcode_clear();
    int32_t design_grain = doc_grain_get(design);
    msgcode_clear();
    // A grain of 0 or less on either document means no turn.
    bool grain = layout_grain > 0 && design_grain > 0 && layout_grain != design_grain;
    int32_t side_l = var_get_int_trunc(layout, "SIDE");
    int32_t side_d = var_get_int_trunc(design, "SIDE");
    msgcode_clear();
    // The product is negative only for opposite signs: 1 and -1 mirror, while a side of 0 on
    // either document does not.
    bool side = side_l * side_d < 0;

    zsize_tag box;
    design_lines_extent(design, design->root, &box);
    // The untouched extent marks a design without lines; out is not written, so callers must not
    // use it after false.
    if (box.xmin >= 1e10f) return false;

    auto real0 = [&](const char* name) {
        float v = 0.0f;
        // A missing sheet variable counts as 0 and its message code is cleared. Values are scaled
        // by the layout's unit, whereas the two gaps are used as passed.
        if (!var_get_real(layout, name, &v)) v = 0.0f;
        msgcode_clear();
        return v * layout->unit;
    };
    float left = real0("LAY.SHT1.LEFT");
    float bottom = real0("LAY.SHT1.BOTTOM");
    float right = real0("LAY.SHT1.RIGHT");
    float top = real0("LAY.SHT1.TOP");
    float size_x = real0("LAY.SHT1.SIZEX");
    float size_y = real0("LAY.SHT1.SIZEY");

    ztransform_tag t = xform_identity;
    if (grain) {
        t.a = 0.0f;
        t.b = 1.0f;
        // The plain turn has determinant 0*0 - 1*(-1) = 1, the mirrored one 0*0 - 1*1 = -1.
        // placed_design_side reads the side back from that sign.
        t.c = side ? 1.0f : -1.0f;
        t.d = 0.0f;
    } else if (side) {
        t.a = -1.0f;
    }
    // All fitting uses the box after turning: a 100 x 50 design turned a quarter needs 50 across
    // and 100 along.
    zsize_tag b;
    extent_transform(&t, &box, &b);
    float w = b.xmax - b.xmin;
    float h = b.ymax - b.ymin;

    const zsize_tag& e = placed;
    // Besides the empty sheet, this takes the case where the one-ups start far enough right to
    // leave the margin corner free: width 100, left margin 10 and gap 5 need xmin of 115, less
    // 0.005 for rounding. Subtracting b.xmin puts the box edge, not the design's origin, at the
    // target.
    if (e.xmin >= 1e10f || e.xmin >= w + left + gap_across - 0.005f) {
        t.tx = left - b.xmin;
        t.ty = bottom - b.ymin;
    } else if (size_x - right >= e.xmax + gap_across + w) {
        t.tx = e.xmax + gap_across - b.xmin;
        t.ty = bottom - b.ymin;
    } else if (size_y - top >= e.ymax + gap_along + h) {
        t.tx = left - b.xmin;
        t.ty = e.ymax + gap_along - b.ymin;
    } else {
        // The first parked one-up ends at x = 0; later ones end one gap left of the leftmost. With
        // xmin at -100 and a gap of 5, the right edge goes to -105.
        float x = e.xmin < 0.0f ? e.xmin - gap_across : 0.0f;
        t.tx = x - b.xmax;
        t.ty = bottom - b.ymin;
    }
    *out = t;
    return true;
}

}  // namespace

int layout_oneup_place(zdoc_tag* design, bool at_origin, float gap_across, float gap_along)
{
    zdoc_tag* layout = current_doc_get();
    // Done before the design is measured, so lines in these sections cannot widen its box. This
    // and the resets below take effect even when nothing gets placed.
    design_drop_paste_sections(design);
    var_set_real(design, "ZRERUN", -1.0f);
    msgcode_clear();
    design->rerun_mark = 0;
    char uni[4097] = "";
    if (var_get_string(design, "UNI$", uni)) design->unit = (uni[0] == 'I') ? 25.4f : 1.0f;
    msgcode_clear();

    zitemtree* l1 = l1_section(layout);
    if (!l1) {
        msgcode_set("USNNOT");
        return 0;
    }
    int last = section_last_line(l1);
    // One-ups stand 100 lines apart, which leaves numbers between them for other entries. With a
    // last line of 200 the new one gets 300 and the name "N3"; the limit also keeps the number
    // within int16_t.
    int line = last + 100;
    if (line > L1_LINE_LIMIT) {
        msgcode_set("UILSPA");
        return 0;
    }

    zsize_tag e;
    section_lines_extent(layout, l1, &e);
    ztransform_tag t = xform_identity;
    // Computed for at_origin too, since the result also tells whether the design has any lines.
    if (!oneup_place_transform(layout, design, e, gap_across, gap_along, &t)) return 1;

    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(line);
    float citem = 1.0f;
    if (!var_get_real(design, "TYPES.CITEM", &citem)) citem = 1.0f;
    msgcode_clear();
    sec->sclass = static_cast<int16_t>(citem);
    zsectitem* s = item_as_section(sec);
    char name[SECTION_NAME_LEN + 1];
    std::snprintf(name, sizeof name, "N%d", line / 100);
    str_copy_pad(name, name, SECTION_NAME_LEN, ' ');
    std::memcpy(s->name, name, SECTION_NAME_LEN);
    s->include = 1;
    std::snprintf(s->path, section_path_len, "%s", design->name);
    s->placement = at_origin ? xform_identity : t;
    itemtree_insert_item(layout, &sec, l1);
    change_note_new_node_range(layout, l1, line, line);
    layout_release_run_fixed(layout);
    return 1;
}

int layout_step_repeat(zdoc_tag* layout)
{
    zitemtree* l1 = l1_section(layout);
    if (!l1) {
        msgcode_set("USNNOT");
        return 0;
    }
    // Collected first, so that the change range is known before a placement is touched.
    std::vector<zitemtree*> oneups;
    section_entries_each(l1, [&](zitemtree* n) {
        if (n->first > L1_LINE_LIMIT) return false;
        if (n->header && n->header->placement && n->header->placement->doc) oneups.push_back(n);
        return true;
    });
    if (oneups.empty()) return 0;
    // The old range must be noted while the placements still hold their former transforms.
    change_note_old_node_range(layout, l1, oneups.front()->first, oneups.back()->first);
    zsize_tag placed;
    // Starting from an empty extent sends the first one-up to the margins; the earlier positions
    // have no influence. Only one-ups already laid out in this pass are added.
    extent_init(&placed);
    for (zitemtree* n : oneups) {
        zdoc_tag* design = n->header->placement->doc;
        ztransform_tag t = xform_identity;
        if (!oneup_place_transform(layout, design, placed, ONEUP_DEFAULT_GAP, ONEUP_DEFAULT_GAP, &t)) continue;
        n->header->placement->xform = t;
        zsize_tag box;
        zsize_tag b;
        design_lines_extent(design, design->root, &box);
        extent_transform(&t, &box, &b);
        extent_union(&b, &placed);
    }
    // The transforms were overwritten in place, so the boxes stored in the tree must be brought up
    // to date before the new range is noted.
    itemtree_refresh_embed_boxes(l1);
    change_note_new_node_range(layout, l1, oneups.front()->first, oneups.back()->first);
    layout_release_run_fixed(layout);
    // Includes one-ups skipped above because their design has no lines.
    return static_cast<int>(oneups.size());
}

void layout_renumber_groups(zitemtree* section, int count)
{
    zdoc_tag* layout = current_doc_get();
    zitemtree* l1 = l1_section(layout);
    if (!l1) {
        msgcode_set("USNNOT");
        return;
    }
    int b = l1_count_oneups(layout);
    // Checked before the first insertion, so a group that does not fit leaves L1 unchanged: 295 +
    // 6 is refused, 295 + 5 is accepted.
    if (b + count > LAYOUT_ONEUPS_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    zscandata* scan = nullptr;
    zitemref ref;
    itemref_init(layout, section, &ref);
    scan_start(&ref, nullptr, 0.005, nullptr, 0, xform_identity, 1, &scan);
    int first = 0;
    int last = 0;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        // The limit is tested again for each section, because count is the caller's figure and may
        // be lower than the number of sections in the buffer.
        if (item->kind == TSECTION && item_as_section(item)->include && b < LAYOUT_ONEUPS_MAX) {
            ++b;
            // The line follows from the number of one-ups, not from the last line, so the existing
            // ones are expected at 100, 200 and so on without gaps. The 300th gets 30000, exactly
            // the limit.
            int line = b * 100;
            zitem* copy = item;
            // Cleared so that the item_free at the end of the loop does not release the item now
            // handed to L1.
            item = nullptr;
            char name[SECTION_NAME_LEN + 1];
            text_format(name, sizeof name, "N%d", b);
            str_copy_pad(name, name, SECTION_NAME_LEN, ' ');
            std::memcpy(item_as_section(copy)->name, name, SECTION_NAME_LEN);
            copy->line = static_cast<int16_t>(line);
            itemtree_insert_item(layout, &copy, l1);
            if (!first) first = line;
            last = line;
            scan_skip_section(scan);
        }
        item_free(&item);
    }
    if (scan) scan_end(&scan);
    // Inserted lines start at 100 or above, so a first of 0 means nothing was added.
    if (first) change_note_new_node_range(layout, l1, first, last);
}

bool placed_design_side(zdoc_tag* layout, const zdoc_tag* design, float layout_side, float* side)
{
    bool found = false;
    section_entries_each(l1_section(layout), [&](zitemtree* n) {
        if (n->first > L1_LINE_LIMIT) return false;
        const zplacement* p = n->header ? n->header->placement : nullptr;
        if (!p || p->doc != design) return true;
        // The sign of the determinant tells a mirrored placement from a turned one; the shift
        // plays no part. Identity gives 1 and keeps the side, a = -1 with d = 1 gives -1 and
        // negates it.
        double det = static_cast<double>(p->xform.a) * p->xform.d - static_cast<double>(p->xform.b) * p->xform.c;
        *side = det <= 0.0 ? -layout_side : layout_side;
        found = true;
        // The first placement decides; further copies of the design are not looked at.
        return false;
    });
    return found;
}
