// Sheet and tool sections of a layout.

#include "kernel/layout/sheet_sections.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/xform.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/layout_scan.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {
// Turns the sheet variables into line geometry in the document's section tree, then answers size,
// margin and transform questions from the extents of those sections. sheet_build has to run before
// the readers, since they look only at the stored boxes and not at the size and margin variables.
// The "SIDE" variable is read at query time, so turning the sheet needs no rebuild. Tool sizes
// take another path: they scan the current document's items by type and do not use a section's
// stored extent.
float real0(zdoc_tag* doc, const char* name)
{
    float v = 0.0f;
    if (!var_get_real(doc, name, &v)) v = 0.0f;
    msgcode_clear();
    return v;
}

// A closed rectangle of four lines of the type, numbered 100 upward.
void rectangle_add(zdoc_tag* doc, zitemtree* section, float x0, float y0, float x1, float y1, int type)
{
    // The first corner is repeated at the end, so side k runs from corner k to k + 1 and the
    // fourth side closes the rectangle.
    const float xs[5] = {x0, x1, x1, x0, x0};
    const float ys[5] = {y0, y0, y1, y1, y0};
    for (int k = 0; k < 4; ++k) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(100 * (k + 1));
        it->type = static_cast<int16_t>(type);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {xs[k], ys[k]};
        s.end = {xs[k + 1], ys[k + 1]};
        s.radius = -1.0f;
        s.length = std::hypot(xs[k + 1] - xs[k], ys[k + 1] - ys[k]);
        itemtree_insert_item(doc, &it, section);
    }
}

// Copies the stored extent and reports whether it holds anything. A null node leaves the box
// unwritten, so a caller that may pass one must fill the box itself or ignore it on false.
bool node_box(zitemtree* node, zsize_tag* box)
{
    if (!node) return false;
    *box = node->extent;
    return !extent_is_empty(box);
}
}  // namespace

void sheet_build(zdoc_tag* doc)
{
    zitemtree* sheet = doc_section(doc, ":SHEET");
    msgcode_clear();
    if (!sheet) return;
    // Emptying the section first keeps a repeated build from adding a second "EDGE" and "USABLE".
    itemtree_clear(sheet);
    extent_init(&sheet->extent);
    itemtree_update_up(sheet);
    float u = doc->unit;
    float w = real0(doc, "LAY.SHT1.SIZEX") * u;
    float h = real0(doc, "LAY.SHT1.SIZEY") * u;
    float left = real0(doc, "LAY.SHT1.LEFT") * u;
    float right = real0(doc, "LAY.SHT1.RIGHT") * u;
    float top = real0(doc, "LAY.SHT1.TOP") * u;
    float bottom = real0(doc, "LAY.SHT1.BOTTOM") * u;
    zitemtree* edge = itemtree_node_new();
    section_name_insert(edge, "EDGE", 100, sheet);
    rectangle_add(doc, edge, 0.0f, 0.0f, w, h, 98);
    zitemtree* usable = itemtree_node_new();
    section_name_insert(usable, "USABLE", 200, sheet);
    // Right and top margins count inward from the far edges. With unit 1, size 1000 x 700 and left
    // 10, right 20, top 30, bottom 40, the rectangle runs from (10, 40) to (980, 670).
    rectangle_add(doc, usable, left, bottom, w - right, h - top, 97);
}

int sheet_size_get(zdoc_tag* doc, float* width, float* length)
{
    *width = 0.0f;
    *length = 0.0f;
    zitemtree* sheet = doc_section(doc, ":SHEET");
    if (!sheet) return 0;
    zsize_tag box;
    // An existing but empty section still returns 1, with both sizes left at 0.
    if (node_box(sheet, &box)) {
        *width = box.xmax - box.xmin;
        *length = box.ymax - box.ymin;
    }
    return 1;
}

int sheet_size_for_layout(zdoc_tag* doc, float* width, float* length)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (l && l->quantity_count > 1 && l->quantities) {
        zlayquantity* q = layout_quantity_at(l, l->shown_index);
        // A null quantity falls through to the size of the ":SHEET" section.
        if (q) {
            *width = q->sheet_width;
            *length = q->sheet_length;
            return 1;
        }
    }
    return sheet_size_get(doc, width, length);
}

int sheet_size_query(zdoc_tag* doc, float* width, float* length)
{
    *width = 0.0f;
    *length = 0.0f;
    if (!doc || doc->kind != DOC_LAYOUT) return -1;
    sheet_size_get(doc, width, length);
    // The result rests on the width alone, so a missing section and an empty one both give 0.
    return *width != 0.0f ? 1 : 0;
}

int sheet_trim_margins(zdoc_tag* doc, float* left, float* right, float* bottom, float* top)
{
    *left = *right = *bottom = *top = 0.0f;
    if (!doc || doc->kind != DOC_LAYOUT) return -1;
    zitemtree* sheet = doc_section(doc, ":SHEET");
    if (!sheet) return 0;
    zsize_tag s;
    zsize_tag u;
    node_box(sheet, &s);
    zitemtree* usable = doc_section(doc, ":SHEET:USABLE");
    // Without a usable box the whole sheet counts as usable, which makes all four margins 0.
    if (!node_box(usable, &u)) u = s;
    *left = u.xmin - s.xmin;
    *right = s.xmax - u.xmax;
    *bottom = u.ymin - s.ymin;
    *top = s.ymax - u.ymax;
    if (var_get_int_trunc(doc, "SIDE") >= 1) {
        float t = *left;
        *left = *right;
        *right = t;
    }
    msgcode_clear();
    return 1;
}

int sheet_transform(zdoc_tag* doc, ztransform_tag* out)
{
    *out = xform_identity;
    zitemtree* sheet = doc_section(doc, ":SHEET");
    zsize_tag box;
    extent_init(&box);
    bool has_box = sheet && node_box(sheet, &box);
    int32_t side = var_get_int_trunc(doc, "SIDE");
    msgcode_clear();
    // A design without a sheet of its own that a one-up of its owner places
    // takes the owner's side, turned over when that one-up mirrors it; one
    // that no one-up places keeps its own side.
    if (!sheet && doc && doc->head) {
        zdoc_tag* owner = doc->head;
        bool placed = false;
        bool mirrored = false;
        section_entries_each(l1_section(owner), [&](zitemtree* n) {
            // The first one-up found to place this design decides; its transform tells whether the
            // design is mirrored.
            if (n->header && n->header->placement && n->header->placement->doc == doc) {
                placed = true;
                mirrored = xform_is_mirrored(&n->header->placement->xform);
                return false;
            }
            return true;
        });
        msgcode_clear();
        if (placed) {
            side = var_get_int_trunc(owner, "SIDE");
            msgcode_clear();
            // An owner side of -1 becomes 1 and turns the sheet over, while 1 becomes -1 and
            // leaves it as drawn.
            if (mirrored) side = -side;
        }
    }
    // A side of 1 or more turns the sheet over about its right edge, the same
    // threshold at which the trim margins exchange left and right; any side
    // below 1 (-1 included) keeps it as drawn, from its left edge.
    float origin = 0.0f;
    if (side < 1) {
        if (has_box) origin = box.xmin;
    } else {
        out->a = -1.0f;
        if (has_box) origin = box.xmax;
    }
    // The origin goes through the transform after the mirroring is set, and its image is then
    // taken off tx, so the chosen edge lands at x = 0. For a box from 0 to 1000 and side 1, 1000
    // maps to -1000, tx becomes 1000, and x = 900 ends at 100.
    zcoord_tag p;
    xform_apply_point(origin, 0.0f, out, &p);
    out->tx -= p.x;
    return sheet ? 1 : 0;
}

float tool_section_size(int tool, char axis)
{
    static const struct {
        const char* section;
        const char* laser;
        const char* expand;
    } tools[] = {{":DIE", "DIE.LASER", "DIE.EXPAND"},
                 {":FSTRIP", "FSTR.WOOD.LASER", "FSTR.WOOD.EXPAND"},
                 {":MSTRIP", "MSTRP.LASER", "MSTRP.EXPAND"},
                 {":GUILL", "SEP.LASER", "SEP.LASO"},
                 {":VARNISH", nullptr, nullptr}};
    // Tool numbers outside 1 to 4 use the last row, whose null names skip the laser step.
    int k = (tool >= 1 && tool <= 4) ? tool - 1 : 4;
    zsize_tag box;
    section_extent_by_types(tools[k].section, tool == 5 ? "0.." : "1..", &box);
    float size = axis == 'X' ? box.xmax - box.xmin : box.ymax - box.ymin;
    zdoc_tag* doc = current_doc_get();
    if (tools[k].laser && doc) {
        float laser = 0.0f;
        if (var_get_real(doc, tools[k].laser, &laser) && laser == 1.0f) {
            float cut = 2.0f * real0(doc, tools[k].expand) * doc->unit;
            // A cut larger than the size is not applied, so the result is not driven below 0. With
            // unit 1 and expansion 100 the cut is 200: a size of 200 becomes 0, but 80 stays 80.
            if (size - cut >= 0.0f) size -= cut;
        }
        msgcode_clear();
    }
    return size;
}

void section_extent_by_types(const char* path, const char* types, zsize_tag* box)
{
    extent_init(box);
    zdoc_tag* doc = current_doc_get();
    zitemtree* section = doc_section(doc, path);
    msgcode_clear();
    if (section) {
        zseldata filter{};
        filter_init(&filter);
        filter.criteria = range_list_parse(types, CK_GENTYPE);
        section_scan_extent(doc, section, &filter, false, box);
        criteria_release(&filter.criteria);
    }
    // Zeros replace the empty box so that callers can subtract its limits and get a size of 0.
    if (extent_is_empty(box)) *box = zsize_tag{0.0f, 0.0f, 0.0f, 0.0f};
}
