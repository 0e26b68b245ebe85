// System variables: one routine per kind (number, text) switches on the
// variable's number and pushes its value. The values are read from the
// interpreter state, the menu state, the current document and view, the
// layout record and the design measures; nothing here changes any of them.

#include "kernel/builtins/sysvars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/design_measure.h"
#include "kernel/files/fs_services.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/labels.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/draw/displist.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/oneup_outline.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/tooling/crease_width.h"
#include "kernel/tooling/knife_paths.h"
#include "kernel/menus/pulldowns.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/output/dupitem_source.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Radians in one degree. Angles are held in radians, so the variables divide by this before they
// push: 3.14159 / 0.01745329 gives 180.
constexpr float DEG = 0.01745329f;
constexpr float ANGLE_UNSET = 1e10f;
constexpr float OPTION_DEFAULT = 1e21f;
constexpr int KERNEL_VERSION_NUMBER = 10020;
// The grid search gives up at the 301st one-up and reports no grid, rather than measuring part of
// the layout.
constexpr int GRID_ONEUPS_MAX = 300;
constexpr float GUTTER_TOL = 0.05f;
constexpr double OUTLINES_APART = 1e10;  // the outline gap's "no facing pieces"
// Turns pounds per 1000 square feet into grams per square metre: a 42 lb board is 42 * 4.8824 =
// 205.06 g/m2. G_M2_PER_LB below is a thousand times as large because the metric weight variable
// holds a thousand times the g/m2 figure.
constexpr float LB_1000FT2_TO_G_M2 = 4.882427734375f;
constexpr float SQFT_IN_SQM = 0.09290304f;
constexpr float G_M2_PER_LB = 4882.4277f;

// ---- Context

zdoc_tag* layout_doc()
{
    // This asks for no layout record, unlike layout_record_doc. When the context document has no
    // record, the two can return different documents, so sheet sizes and record figures need not
    // come from the same one.
    return zstate->layout_context_doc ? zstate->layout_context_doc : current_doc_get();
}

// The document whose layout record the layout values read: the
// layout-context document, the print-item document, else the current
// document, the first of them that has a record.
zdoc_tag* layout_record_doc()
{
    for (zdoc_tag* d : {zstate->layout_context_doc, zstate->printitem_doc, current_doc_get()})
        if (d != nullptr && d->layout != nullptr)
            return d;
    return nullptr;
}

zlayout* layout_record()
{
    zdoc_tag* d = layout_record_doc();
    return d != nullptr ? d->layout : nullptr;
}

// Millimetres in one unit of the document. A null document or a unit that is not positive gives 1,
// so callers can divide by the result without a test. Elsewhere a result other than 1 is taken to
// mean an inch document.
float unit_of(const zdoc_tag* doc)
{
    return doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;
}

// A document variable read without leaving a code; false when missing.
bool doc_real(zdoc_tag* doc, const char* name, float* value)
{
    *value = 0.0f;
    if (doc == nullptr)
        return false;
    // The result has to be judged before the kept code is put back, because msgcode_ok would
    // otherwise look at the caller's code instead of the one left by this read.
    const zmsgcode kept = zstate->msgcode;
    const int ok = var_get_real(doc, name, value);
    const bool found = ok && msgcode_ok();
    zstate->msgcode = kept;
    // Cleared again in case the failed read wrote something. board_figure relies on this: it
    // ignores the result and uses the value as it stands.
    if (!found)
        *value = 0.0f;
    return found;
}

bool view_has_position(const zview_tag* v)
{
    return v != nullptr && v->cur.section != nullptr;
}

void push(float x)
{
    vstack_push_real(x);
}

// Takes millimetres. A value that has already been divided by unit_of, such as the sheet sizes and
// trims, goes through push instead.
void push_length(float mm)
{
    vstack_push_length(mm);
}

// ---- Board weight and cost

float board_figure(int n)
{
    zdoc_tag* doc = layout_doc();
    if (doc == nullptr)
        return 0.0f;
    float w = 0.0f, c = 0.0f;
    doc_real(doc, "WGHARA", &w);
    doc_real(doc, "CSTARA", &c);
    const bool inch = unit_of(doc) != 1.0f;
    // A cost per kilogram or pound of a board without a weight reads 0
    // rather than the infinity the plain quotient would give.
    auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    // In an inch document the weight is in pounds per 1000 square feet and the cost is for the
    // same area; in a metric one the weight is 1000 times the g/m2 figure and the cost is for 1000
    // square metres. With metric w = 300000 and c = 450, 121 gives 300, 125 gives 450 / 300 = 1.5
    // a kilogram, and 126 gives 41.81 / 61.44 = 0.68 a pound.
    switch (n) {
    case 121: return inch ? w * LB_1000FT2_TO_G_M2 : w / 1000.0f;             // BRDWTG
    case 122: return inch ? w : w / G_M2_PER_LB;                               // BRDWTLBS
    case 123: return inch ? c / SQFT_IN_SQM : c;                               // BRDCSTM
    case 124: return inch ? c : c * SQFT_IN_SQM;                               // BRDCSTFT
    case 125: return inch ? div(c / SQFT_IN_SQM, w * LB_1000FT2_TO_G_M2) : div(c, w / 1000.0f);  // BRDCSTKG
    default: return inch ? div(c, w) : div(c * SQFT_IN_SQM, w / G_M2_PER_LB);  // BRDCSTLBS
    }
}

// ---- Print-item quantities and number up

// The layout's current item and its record; null without. The item is the
// state's print item (from 1) while one is set, else the current item index
// (from 0) of the document that holds the record.
const zlayitem* current_layout_item(const zlayout* l)
{
    if (l == nullptr || l->items == nullptr)
        return nullptr;
    const zdoc_tag* owner = layout_record_doc();
    // The two sources count differently: a print item index of 3 means slot 2, while an item_index
    // of 2 is slot 2 already. Zero or less in printitem_index means that none is set.
    const int slot = zstate->printitem_index > 0 ? zstate->printitem_index - 1 : owner ? owner->item_index : 0;
    // The slot is checked against the array size as well as item_count, so a count larger than the
    // array cannot lead to a read past its end. The slot itself may still hold null, which callers
    // test for.
    if (slot < 0 || slot >= l->item_count || slot >= LAYOUT_ITEMS_MAX)
        return nullptr;
    return l->items[slot];
}

// ITEMORD (129), ITEMDEL (130), NCOLOR (131) and ITEMSCRAP (132), numbered
// as the name table has them.
float item_quantity(int n)
{
    const zlayout* l = layout_record();
    if (l == nullptr)
        return 0.0f;
    // The colour count belongs to the layout as a whole, so it is answered before the item lookup
    // and can be read when there is no current item.
    if (n == 131)
        return static_cast<float>(l->colour_count);
    const zlayitem* it = current_layout_item(l);
    if (it == nullptr)
        return 0.0f;
    switch (n) {
    case 129: return static_cast<float>(it->order);
    case 130: return it->usable;
    default: return static_cast<float>(it->excess);
    }
}

float number_up(int n)
{
    zdoc_tag* doc = layout_doc();
    // The count of all one-ups needs just the document. 116 and 117 also need a layout record with
    // a current item, whose design gives the name to count.
    if (n == 118)
        return doc ? static_cast<float>(l1_count_oneups(doc)) : 0.0f;
    const zlayout* l = layout_record();
    const zlayitem* it = current_layout_item(l);
    if (it == nullptr || it->design == nullptr || it->design->doc == nullptr)
        return 0.0f;
    const zmsgcode kept = zstate->msgcode;
    // 117 passes the item's id along with the design name, 116 passes 0 in its place. A code set
    // by the count is dropped by the restore that follows, so the variable gives a number without
    // disturbing the caller's code.
    const int refs = l1_count_design_refs(doc, it->design->doc->name, n == 117 ? it->id : 0);
    zstate->msgcode = kept;
    return static_cast<float>(refs);
}

// ---- The job

// The cost centre whose job the run figures describe: the centre being
// costed, else the first used centre of type 2 (the press); null without.
const zcostcentre* job_centre()
{
    zlayout* l = layout_record();
    if (l == nullptr)
        return nullptr;
    // While a centre is being costed its lookup is final: if the index is not found the result is
    // null, and the press is not used instead.
    if (zstate->costcentre_index > 0)
        return costcentre_find(l, zstate->costcentre_index);
    for (const zcostcentre* c = l->centres; c; c = c->next)
        if (c->type == 2 && c->used)
            return c;
    return nullptr;
}

float job_figure(int n)
{
    const zcostcentre* c = job_centre();
    if (c == nullptr)
        return 0.0f;
    switch (n) {
    case 119: return c->rates[RATE_MKRT].value;
    case 120: return c->rates[RATE_MKRTA].value;
    // The remaining number, 140, is the run divided by the speed: a run of 12000 at a speed of
    // 6000 gives 2. A speed of zero or a missing record gives 0 instead of a division by zero.
    default: {
        const zlayout* l = layout_record();
        const float speed = c->rates[RATE_SPD].value;
        return speed > 0.0f && l != nullptr ? static_cast<float>(l->run) / speed : 0.0f;
    }
    }
}

// Items of every selection entry and highlight list (key 0), or of the
// document's check list with that key.
float selection_count(int key)
{
    int count = 0;
    displist_item_count(key, &count);
    // Entries are numbered from 1, and the limit SEL_ENTRIES_MAX holds even if the count is
    // larger. The loop adds to what displist_item_count has put in count, so that call has to come
    // first.
    if (key == 0)
        for (int e = 1; e <= zstate->selection.count && e <= SEL_ENTRIES_MAX; ++e)
            for (const zitem* it = zstate->selection.entries[static_cast<size_t>(e)].items; it; it = it->link)
                ++count;
    return static_cast<float>(count);
}

// ---- The found line

// FLINETYPE .. FLINEFIN (95..100) of the found line; false with "UILDAT"
// for a direction of an item that is no curve.
bool found_line_value(int n, float* value)
{
    *value = 0.0f;
    zitem* item = nullptr;
    // Having no found line is not an error: the value stays 0, and true makes the caller push it.
    if (!scratch_item_load(&item) || item == nullptr)
        return true;
    zdoc_tag* doc = current_doc_get();
    const float unit = unit_of(doc);
    const bool curve = item_is_curve(item);
    bool ok = true;
    switch (n) {
    case 95: *value = curve ? static_cast<float>(item->type) : 0.0f; break;
    // The pointage is scaled to millimetres and then to document units: 2 points are 0.7112 in a
    // metric document and 0.028 in an inch one.
    case 96: *value = curve ? item->pointage * 0.3556f / unit : 0.0f; break;
    case 97: *value = curve ? item_length(item) / unit : 0.0f; break;
    case 98:
        // The radius takes the sign of the sweep, so an arc with a negative sweep reads as a
        // negative radius. A segment without a radius, or an item that is not a TLINE, leaves 0.
        if (item->kind == TLINE) {
            const zgeomline_tag& seg = item_as_line(item)->seg;
            if (seg.radius > 0.0f)
                *value = (seg.sweep < 0.0f ? -seg.radius : seg.radius) / unit;
        }
        break;
    default:
        if (curve) {
            zcoord_tag dir{};
            // Number 99 takes the direction at the start of the curve, parameter 0, and number 100
            // the direction at its end, parameter 1.
            item_dir_at_param(item, n == 99 ? 0.0f : 1.0f, &dir);
            float length = 0.0f, angle = 0.0f;
            vec_polar(dir.x, dir.y, &length, &angle);
            *value = angle / DEG;
        } else {
            msgcode_set("UILDAT");
            ok = false;
        }
        break;
    }
    // The loaded item is released here on the refused path as well, which is why the UILDAT case
    // sets a flag instead of returning at once.
    item_free(&item);
    return ok;
}

// ---- One-up grid of :L1

struct oneup_box {
    // Copies of what the grid search needs from a placed one-up, so that sorting rearranges these
    // and leaves the section's own entries in their order.
    zsize_tag box;
    int line;
    ztransform_tag xform;
};

// NCROSS, NBACK, GUTTERX, GUTTERY (the gutters in millimetres) of the
// one-ups of :L1; false when they do not form a grid of one design.
bool oneup_grid(float* across, float* back, float* gutter_x, float* gutter_y)
{
    *across = *back = *gutter_x = *gutter_y = 0.0f;
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = doc ? l1_section(doc) : nullptr;
    if (l1 == nullptr)
        return false;
    std::vector<oneup_box> boxes;
    zdoc_tag* design = nullptr;
    bool mixed = false;
    section_entries_each(l1, [&](zitemtree* node) {
        if (node->first > L1_LINE_LIMIT)
            return false;
        // Entries that place nothing are passed over. The first placement fixes the design; a
        // later one of another design marks the set as mixed, and the caller then gets false with
        // all four figures at 0.
        if (!node->header || !node->header->placement)
            return true;
        zdoc_tag* d = node->header->placement->doc;
        if (design == nullptr)
            design = d;
        if (d != design || boxes.size() >= static_cast<size_t>(GRID_ONEUPS_MAX)) {
            mixed = true;
            return false;
        }
        boxes.push_back({node->extent, node->first, node->header->placement->xform});
        return true;
    });
    if (mixed || boxes.empty())
        return false;
    // Rows from the bottom up, each from the left.
    std::stable_sort(boxes.begin(), boxes.end(), [](const oneup_box& a, const oneup_box& b) {
        // The first test asks whether the bottom of b lies above the middle of a. With a from 0 to
        // 100, a box that starts at 60 belongs to a higher row and sorts later, while one that
        // starts at 40 shares the row and is ordered by its left edge. The second test is the same
        // with the boxes exchanged.
        const float ha = a.box.ymax - a.box.ymin;
        if (b.box.ymin > a.box.ymax - 0.5f * ha)
            return true;
        if (a.box.ymin > b.box.ymax - 0.5f * (b.box.ymax - b.box.ymin))
            return false;
        return a.box.xmin < b.box.xmin;
    });
    // Only the first row is counted. It ends at a box whose top is more than half a height above
    // the top of the one before, or whose right edge does not move further right. After a box from
    // 0 to 100 the limit for the next top is 1.5 * 100 - 0.5 * 0 = 150.
    int n_across = 1;
    for (size_t i = 1; i < boxes.size(); ++i) {
        const zsize_tag& p = boxes[i - 1].box;
        const zsize_tag& q = boxes[i].box;
        if (q.ymax > 1.5f * p.ymax - 0.5f * p.ymin || !(q.xmax > p.xmax + DOC_TOLERANCE))
            break;
        ++n_across;
    }
    const int count = static_cast<int>(boxes.size());
    *across = static_cast<float>(n_across);
    *back = static_cast<float>(count / n_across);
    // An incomplete last row still yields the counts but no gutters: seven one-ups with three
    // across give 3 across, 7 / 3 = 2 back and both gutters 0.
    if (count % n_across != 0)
        return true;
    // Gaps between the design's outlines as placed; between the placed boxes
    // when the design has no outline or two outlines do not face each other.
    zitem* outline = nullptr;
    {
        // A design without an outline is an ordinary case here, so the code its lookup may set is
        // discarded and the null outline sends the gaps to the boxes.
        const zmsgcode kept = zstate->msgcode;
        oneup_outline_get(design, 0.0f, &outline);
        zstate->msgcode = kept;
    }
    // Direction 1 measures from i to its right neighbour, 0 from i to the one above. Between
    // boxes, one that ends at 100 and one that starts at 103 are 3 apart; overlapping boxes give a
    // negative gap.
    auto gap = [&](int i, int j, int direction) {
        if (outline != nullptr) {
            const double g = oneup_outline_gap(outline, &boxes[i].xform, &boxes[j].xform, direction);
            if (g < OUTLINES_APART)
                return static_cast<float>(g);
        }
        return direction == 1 ? boxes[j].box.xmin - boxes[i].box.xmax : boxes[j].box.ymin - boxes[i].box.ymax;
    };
    bool have_x = false, have_y = false;
    for (int i = 0; i < count; ++i) {
        // The index test skips the last one-up of a row, whose successor starts the next row. With
        // four one-ups, two across, the sideways pairs are 0-1 and 2-3 and the upward pairs are
        // 0-2 and 1-3.
        if ((i + 1) % n_across != 0 && i + 1 < count) {
            const float g = gap(i, i + 1, 1);
            if (!have_x) {
                *gutter_x = g;
                // The first gap is the reference for the rest. Gaps of 3.00 and 3.04 keep 3.00;
                // 3.00 and 3.10 differ by more than the tolerance and set the gutter to 0. No
                // later gap can bring it back, because the flag stays set and the other branch
                // writes nothing but 0.
                have_x = true;
            } else if (std::fabs(g - *gutter_x) > GUTTER_TOL) {
                *gutter_x = 0.0f;
            }
        }
        if (i + n_across < count) {
            const float g = gap(i, i + n_across, 0);
            if (!have_y) {
                *gutter_y = g;
                have_y = true;
            } else if (std::fabs(g - *gutter_y) > GUTTER_TOL) {
                *gutter_y = 0.0f;
            }
        }
    }
    // The outline list belongs to this function. The earlier returns come before it is fetched, so
    // this is the one place that has to free it.
    itemlist_free(&outline);
    return true;
}

// ---- The error position

// ELINE: the line of the kept error. An error in a compiled routine names
// its source unit, routine and code position; its line is worked out from
// them and kept in the record. Without a kept error the record's line is
// cleared and 0 read.
float error_line()
{
    // This is a reference to the live record, so reading the variable also rewrites the line
    // stored there.
    zerror_place& place = zstate->error_place;
    if (!zstate->saved_code_flag) {
        place.line = 0;
        return 0.0f;
    }
    if (place.routine != 0 && zstate->error_unit != 0) {
        const zmsgcode kept = zstate->msgcode;
        int32_t line = 0;
        icode_line_of_position(zstate->error_unit, place.routine, place.position, &line);
        zstate->msgcode = kept;
        // The record keeps the line in 16 bits. Clamping before the cast turns 40000 into 32767
        // and a negative line into 0, where a plain cast could wrap.
        place.line = static_cast<int16_t>(std::clamp<int32_t>(line, 0, INT16_MAX));
    }
    return static_cast<float>(place.line);
}

// ---- Numbers

void number_push(int n)
{
    // Where this function sets a code itself, it returns without pushing, so the caller must look
    // at the code before taking a value. A missing document, view or menu state otherwise mostly
    // reads as 0. The document and view fetched here may both be null.
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    switch (n) {
    case 1:
    case 2:
        if (!view_has_position(view)) {
            msgcode_set("UIDPOS");
            return;
        }
        push_length(n == 1 ? view->cur_point.x : view->cur_point.y);
        return;
    case 3:
        if (!view_has_position(view)) {
            msgcode_set("UILCUR");
            return;
        }
        // Written as a negated less-than so that a direction that is not a number is refused
        // together with the unset value.
        if (!(view->cur_dir < ANGLE_UNSET)) {
            msgcode_set("UIDANG");
            return;
        }
        push(angle_norm_pi(view->cur_dir) / DEG);
        return;
    case 4: {
        if (!view_has_position(view)) {
            msgcode_set("UILCUR");
            return;
        }
        int16_t line = 0;
        view_line_find_before(view->cur_line, &line);
        if (line < 1) {
            msgcode_set("UIDLIN");
            return;
        }
        // Line numbers are stored as hundredths, so a stored 1250 is pushed as 12.5. The current
        // line below is scaled the same way.
        push(static_cast<float>(line) / 100.0f);
        return;
    }
    case 5:
        if (!view_has_position(view)) {
            msgcode_set("UILCUR");
            return;
        }
        push(static_cast<float>(view->cur_line) / 100.0f);
        return;
    case 8: push(menustate ? static_cast<float>(menustate->screen_height32) : 0.0f); return;
    case 9:
        // The drawn flag is the document's: a view has none of its own that
        // says the design is drawn.
        push(doc && view && doc->displayed ? xform_scale(&view->window_xform1) : 0.0f);
        return;
    case 10:
        if (view && doc)
            push_length(doc->text_size);
        else
            push(0.0f);
        return;
    case 11: push_length(zdispfmt ? zdispfmt->gap : 0.0f); return;
    case 12: push(view && doc ? doc->line_type : 0.0f); return;
    case 13: push(view && doc ? doc->line_pointage : 0.0f); return;
    case 14: push(view && doc ? doc->bridge_type : 0.0f); return;
    case 15: push(view && doc ? doc->text_angle / DEG : 0.0f); return;
    case 16: push(view && doc ? doc->text_slant / DEG : 0.0f); return;
    case 17: push(view && doc ? doc->cdef_type : 0.0f); return;
    case 18:
    case 19:
        if (view && doc)
            push_length(n == 18 ? doc->cdef_width : doc->cdef_length);
        else
            push(0.0f);
        return;
    case 20: push(menustate ? menustate->key_chosen : 0.0f); return;
    // Each of these seven numbers tests for one key: 21 reads 1 when key_chosen is 201, and so on
    // up to 27 for 207.
    case 21: case 22: case 23: case 24: case 25: case 26: case 27:
        push(menustate && menustate->key_chosen == 180 + n ? 1.0f : 0.0f);
        return;
    case 28: push(static_cast<float>(zstate->levels[static_cast<size_t>(zstate->depth)].arg_count)); return;
    case 29: {
        int32_t pid = 0;
        process_id(&pid);
        // The remainder keeps at most four digits, so process 123456 reads 3456. Two running
        // processes can therefore share a value.
        push(static_cast<float>(pid % 10000));
        return;
    }
    case 30: {
        // Level 0 means no menu is open, and the slot of an open level is still tested for null.
        // Numbers 36 and 53 make the same lookup.
        const zmenulevel* f = menustate && menustate->level > 0 ? menustate->levels[menustate->level] : nullptr;
        push(f && f->minit != 0 && !f->initial ? 1.0f : 0.0f);
        return;
    }
    case 31: push(error_line()); return;
    case 32: push(zstate->saved_code_flag ? zstate->error_place.word : 0.0f); return;
    case 34: push(static_cast<float>(KERNEL_VERSION_NUMBER)); return;
    case 35: push(view ? view->rezoom : 0.0f); return;
    case 36: {
        const zmenulevel* f = menustate && menustate->level > 0 ? menustate->levels[menustate->level] : nullptr;
        push(f ? static_cast<float>(f->display) : 0.0f);
        return;
    }
    case 37:
    case 56: push(1.0f); return;
    case 39: push(menustate ? menustate->zoom_scale : 0.0f); return;
    case 40: push(selection_count(0)); return;
    case 41: push(selection_count(2)); return;
    case 42: push(selection_count(3)); return;
    case 43: push(doc ? static_cast<float>(doc->oneup_index) : 0.0f); return;
    case 44: push(doc ? static_cast<float>(doc->item_index) : 0.0f); return;
    case 45: push(zstate->delim_code); return;
    case 46: push(angle_norm_pi(zstate->follow_angle) / DEG); return;
    case 49: {
        const int key = menustate ? menustate->terminate : 0;
        push(key == 3 ? 1.0f : key == 10 ? 5.0f : key == 29 ? 2.0f : key == 30 ? 3.0f : key == 31 ? 4.0f : 6.0f);
        return;
    }
    case 50: push(doc ? static_cast<float>(doc->journal.undo_count) : 0.0f); return;
    case 51: push(doc ? static_cast<float>(doc->journal.redo_count) : 0.0f); return;
    case 53: {
        const zmenulevel* f = menustate && menustate->level > 0 ? menustate->levels[menustate->level] : nullptr;
        push(f ? f->seed_last : 0.0f);
        return;
    }
    case 55: push(OPTION_DEFAULT); return;
    case 95: case 96: case 97: case 98: case 99: case 100: {
        float value = 0.0f;
        // On false the code UILDAT is already set, and nothing is pushed.
        if (found_line_value(n, &value))
            push(value);
        return;
    }
    case 101: push(0.5f); return;
    case 102: push(kernel_run_mode() == 2 ? 1.0f : 0.0f); return;
    case 103: case 104: case 105: case 106: {
        zdoc_tag* d = layout_doc();
        float w = 0.0f, h = 0.0f;
        if (d) {
            const zmsgcode kept = zstate->msgcode;
            sheet_size_get(d, &w, &h);
            zstate->msgcode = kept;
        }
        // 105 and 106 are the sheet size turned by the grain, and become 103 and 104 once the
        // sides are in order. On a 700 x 500 sheet with GRAIN 1 the sides are exchanged, so 105
        // gives 500. With back_side at 1 the grain becomes 3 - 1 = 2 and they stay. A missing
        // GRAIN reads 0 and leads to no exchange on either side.
        if (n >= 105) {
            float grain = 0.0f;
            doc_real(d, "GRAIN", &grain);
            if (zstate->back_side == 1)
                grain = 3.0f - grain;
            if (grain == 1.0f)
                std::swap(w, h);
            n -= 2;
        }
        push((n == 103 ? w : h) / unit_of(d));
        return;
    }
    case 107:
    case 108: {
        zsize_tag box{};
        const zmsgcode kept = zstate->msgcode;
        const int found = doc ? l1_line_extent(doc, &box) : 0;
        zstate->msgcode = kept;
        push_length(found ? (n == 107 ? box.xmax - box.xmin : box.ymax - box.ymin) : 0.0f);
        return;
    }
    case 109: case 110: case 111: case 112: case 113: case 114:
        push(design_measure(doc, n - 108, nullptr));
        return;
    case 115: {
        const zlayout* l = layout_record();
        push(l ? static_cast<float>(l->run) : 0.0f);
        return;
    }
    case 116: case 117: case 118: push(number_up(n)); return;
    case 119: case 120: case 140: push(job_figure(n)); return;
    case 121: case 122: case 123: case 124: case 125: case 126: push(board_figure(n)); return;
    case 127: push(print_item_measure(doc, MEASURE_WEIGHT_KG)); return;
    case 128: push(print_item_measure(doc, MEASURE_WEIGHT_LB)); return;
    case 129: case 130: case 131: case 132: push(item_quantity(n)); return;
    case 133: push(0.45359236f); return;
    case 134: push(907.18475f); return;
    case 135: push(1016.04694f); return;
    case 136: push(SQFT_IN_SQM); return;
    case 137: push(4.8824277f); return;
    case 138: case 139: push(crease_width_dominant(n == 139 ? 1 : 0)); return;
    case 54: push_length(knife_measure()); return;   // DKNIFE: rule length the knife paths save
    case 141: push(print_item_measure(doc, MEASURE_APERTURE_HEIGHT)); return;
    case 142: push(print_item_measure(doc, MEASURE_APERTURE_WIDTH)); return;
    case 143: case 144: case 145: case 146: {
        zdoc_tag* d = layout_doc();
        zsize_tag box{};
        float w = 0.0f, h = 0.0f;
        const zmsgcode kept = zstate->msgcode;
        const int found = d ? l1_line_extent(d, &box) : 0;
        if (d)
            sheet_size_get(d, &w, &h);
        zstate->msgcode = kept;
        float trim = 0.0f;
        // The trims are the margins between the one-ups and the sheet edges, with the sheet
        // starting at 0. On a sheet 700 wide, one-ups from 10 to 680 leave 10 on the left and 20
        // on the right. Without an extent of some width the trim stays 0, not the full sheet size.
        if (found && box.xmax > box.xmin) {
            switch (n) {
            case 143: trim = box.xmin; break;
            case 144: trim = w - box.xmax; break;
            case 145: trim = h - box.ymax; break;
            default: trim = box.ymin; break;
            }
        }
        push(trim / unit_of(d));
        return;
    }
    case 147: case 148: case 149: case 150: case 151: case 152: case 153: case 154: case 155: case 156: {
        // The numbers run in pairs, X before Y, for tools 1 to 5: 147 is tool 1 in X, 148 tool 1
        // in Y, and 156 is (156 - 147) / 2 + 1 = 5 in Y.
        const int tool = (n - 147) / 2 + 1;
        const zmsgcode kept = zstate->msgcode;
        const float size = doc ? tool_section_size(tool, (n - 147) % 2 == 0 ? 'X' : 'Y') : 0.0f;
        zstate->msgcode = kept;
        push_length(size);
        return;
    }
    case 157: push(design_measure(doc, MEASURE_WASTE_A, nullptr)); return;
    case 158: push(design_measure(doc, MEASURE_WASTE_B, nullptr)); return;
    case 159: push(design_measure(doc, MEASURE_WEIGHT_KG, nullptr)); return;
    case 160: push(design_measure(doc, MEASURE_WEIGHT_LB, nullptr)); return;
    // rule_length_by_tool puts its result on the stack itself, so these cases must not push again.
    case 161: rule_length_by_tool(1, nullptr); return;
    case 162: rule_length_by_tool(2, nullptr); return;
    case 163: rule_length_by_tool(3, "TYPE 96"); return;
    case 164: rule_length_by_tool(3, "TYPE 93..94"); return;
    case 165: rule_length_by_tool(4, nullptr); return;
    case 166: rule_length_by_tool(5, "GENTYPE 218"); return;
    case 167: rule_length_by_tool(6, nullptr); return;
    case 168: rule_length_by_tool(9, nullptr); return;
    case 169: rule_length_by_tool(10, nullptr); return;
    case 170:
    case 171: {
        // In a layout both numbers count designs from :L1, told apart by the flag passed. The
        // three lists are needed by the call but not read afterwards. Outside a layout 171 counts
        // the document's print items and 170 reads 0.
        if (doc && doc->kind == DOC_LAYOUT) {
            constexpr int CAP = 1024;
            std::vector<zdoc_tag*> designs(CAP);
            std::vector<int16_t> keys(CAP);
            std::vector<int> counts(CAP);
            const zmsgcode kept = zstate->msgcode;
            const int k = l1_design_list(doc, n == 171, designs.data(), keys.data(), counts.data(), CAP);
            zstate->msgcode = kept;
            push(static_cast<float>(k));
        } else if (n == 171 && doc) {
            int16_t count = 0;
            const zmsgcode kept = zstate->msgcode;
            printitem_count_get(doc, &count);
            zstate->msgcode = kept;
            push(count);
        } else {
            push(0.0f);
        }
        return;
    }
    case 172:
    case 173: {
        float total = 0.0f;
        const zmsgcode kept = zstate->msgcode;
        if (doc && doc->kind == DOC_LAYOUT) {
            // The walk covers the documents chained after the layout. 172 counts them, while 173
            // adds up their print items and takes a design without any as one: designs with 0, 1
            // and 3 items give 3 for 172 and 1 + 1 + 3 = 5 for 173.
            for (zdoc_tag* d = doc->next; d; d = d->next) {
                int16_t count = 0;
                printitem_count_get(d, &count);
                total += n == 172 ? 1.0f : std::max<int16_t>(count, 1);
            }
        } else if (n == 173 && doc) {
            int16_t count = 0;
            printitem_count_get(doc, &count);
            total = count;
        }
        zstate->msgcode = kept;
        push(total);
        return;
    }
    case 174: case 175: case 176: case 177: {
        float v[4];
        // The result can be ignored because oneup_grid zeroes all four values before its first
        // test. The two counts are pushed plain; the gutters are in millimetres and go through
        // push_length.
        oneup_grid(&v[0], &v[1], &v[2], &v[3]);
        if (n <= 175)
            push(v[n - 174]);
        else
            push_length(v[n - 174]);
        return;
    }
    case 178: { const zlayout* l = layout_record(); push(l ? l->ink_count : 0.0f); return; }
    case 179: { const zlayout* l = layout_record(); push(l ? l->quantity_count : 0.0f); return; }
    case 180: case 181: case 182: case 183: {
        const zlayout* l = layout_record();
        int count = 0, first = 0, at = 0;
        // One walk serves all four numbers. 180 counts all centres, 181 those of type 2, 182 those
        // of type 1, and 183 gives the position from 1 of the first centre at or above
        // CENTRE_PER_DESIGN, or 0 when there is none.
        for (const zcostcentre* c = l ? l->centres : nullptr; c; c = c->next) {
            ++at;
            if (n == 180 || (n == 181 && c->type == 2) || (n == 182 && c->type == 1))
                ++count;
            if (first == 0 && c->type >= CENTRE_PER_DESIGN)
                first = at;
        }
        push(static_cast<float>(n == 183 ? first : count));
        return;
    }
    case 184: case 185: push(zstate->fold_window_scales[static_cast<size_t>(n - 184)]); return;
    case 186: push(design_larger_size(doc)); return;
    case 187: push(doc && doc->size40_set ? doc->size40 : 0.0f); return;
    case 188: push_length(zstate->pickup.from.x); return;
    case 189: push_length(zstate->pickup.from.y); return;
    case 190: push_length(zstate->pickup.to.x); return;
    case 191: push_length(zstate->pickup.to.y); return;
    case 192: push(zstate->pickup.angle / DEG); return;
    case 193: push(zstate->pickup.stretch_x); return;
    case 194: push(zstate->pickup.stretch_y); return;
    case 195: push(doc ? static_cast<float>(workspace_version(doc->file_version)) / 100.0f : 0.0f); return;
    default:
        // Two runs of numbers read as fixed values: 60 to 74 give 120 to 134, and 75 to 94 give
        // 140 to 159.
        if (n >= 60 && n <= 74) {
            push(static_cast<float>(120 + n - 60));
            return;
        }
        if (n >= 75 && n <= 94) {
            push(static_cast<float>(140 + n - 75));
            return;
        }
        if (n == 6 || n == 7) {
            zdoc_tag* d = layout_doc();
            push(d == nullptr ? 0.0f : (n == 6 ? 25.4f : 1.0f) / unit_of(d));
            return;
        }
        // Screen states the library does not have (ALIgned, XPENDING,
        // LPVARNEXE, MOUSEMOD, TEXTSIZE, the anomalies) read 0.
        push(0.0f);
        return;
    }
}

// ---- Texts

// The text being built; pushed once at the end.
struct text_out {
    std::string s;
    bool overflow = false;

    void add(const char* p, size_t n) { s.append(p, n); }
    void add(const char* p) { s.append(p); }
    void add(const std::string& p) { s.append(p); }
    // Appends a name, one blank before every name but the first.
    void name(const char* p)
    {
        if (!s.empty())
            s.push_back(' ');
        s.append(p);
    }
    void push() const
    {
        // A text that does not fit is replaced by an empty one instead of being cut. The caller
        // still finds one text on the stack next to the code UITBUF.
        if (s.size() >= static_cast<size_t>(TEXT_AREA_LEN)) {
            msgcode_set("UITBUF");
            vstack_push_text("", 0);
            return;
        }
        vstack_push_text(s.data(), static_cast<int>(s.size()));
    }
};

const char* on_off(int flag)
{
    return flag ? "ON" : "OFF";
}

// A blank-padded name field without its trailing blanks.
std::string trimmed(const char* p, size_t n)
{
    // The length is bounded by the field size because a full field may have no closing zero. A
    // field of blanks alone gives an empty text.
    size_t len = strnlen(p, n);
    while (len > 0 && p[len - 1] == ' ')
        --len;
    return std::string(p, len);
}

void format_text(char letter, int decimals, text_out* out)
{
    if (letter == '.' || letter == 'F' || letter == 'Q' || letter == '`') {
        // Three decimals are the default and are left out before a letter: '.' with 3 gives "."
        // and with 2 gives "2.", while 'F' with 16 gives "16/". For other letters the number
        // stands alone, and 99 gives no text.
        if (decimals != 3)
            out->add(std::to_string(decimals));
        out->add(letter == 'F' ? "/" : letter == 'Q' ? "//" : std::string(1, letter));
        return;
    }
    if (decimals == 99)
        return;
    out->add(std::to_string(decimals));
}

// The side (or die side) override, else the document variable; false when
// neither exists.
bool side_value(zdoc_tag* doc, const char* name, float* side)
{
    return doc_real(doc, name, side);
}

std::string name_without_ext(const char* name)
{
    // The buffer is filled with zeros and is eight bytes longer than the name. Going back through
    // c_str drops the unused zeros, which would otherwise count as part of the text.
    std::string buffer(std::strlen(name) + 8, '\0');
    filename_strip_kvd_ext(&buffer[0], name);
    return std::string(buffer.c_str());
}

void text_push(int n)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    // The cases fill this buffer and break to the single push at the end. Unlike number_push, a
    // case that sets a code and breaks therefore still leaves an empty text on the stack.
    text_out out;
    switch (n) {
    case 1:
        if (doc == nullptr || view == nullptr || view->cur.section == nullptr) {
            msgcode_set("UWSCUR");
            break;
        }
        {
            zitemref root{};
            itemref_init(doc, doc->root, &root);
            char path[ITEMREF_PATH_MAX + 1];
            int len = 0;
            itemref_path_relative(&view->cur, &root, path, &len, ITEMREF_PATH_MAX);
            out.add(":");
            // The colon has just been added, so one at the start of the path is skipped to avoid a
            // double one. When the path is empty the text is ":" alone.
            if (len > 0 && path[0] == ':')
                out.add(path + 1, static_cast<size_t>(len - 1));
            else
                out.add(path, static_cast<size_t>(std::max(len, 0)));
        }
        break;
    case 2:
    case 3:
        if (!zstate->saved_code_flag) {
            // Pushed here and followed by a return, since a break would reach the push at the end
            // and leave a second text.
            out.push();
            msgcode_set("UIENON");
            return;
        }
        if (n == 2) {
            out.add(zstate->saved_code.data(), MSGCODE_LEN);
        } else {
            std::string text(MESSAGE_TEXT_MAX, '\0');
            char code[MSGCODE_LEN + 1];
            // The saved code is a fixed-width field and is copied so that message_lookup gets it
            // with a closing zero.
            std::memcpy(code, zstate->saved_code.data(), MSGCODE_LEN);
            code[MSGCODE_LEN] = '\0';
            int16_t length = 0;
            message_lookup(code, &text[0], &length);
            out.add(text.data(), static_cast<size_t>(std::max<int16_t>(length, 0)));
        }
        break;
    case 4:
        if (doc)
            out.add(doc->name);
        break;
    case 5:
    case 6: {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        // The stamp has a fixed layout: characters 0 to 9 are the date, 10 is a blank and 11 to 18
        // are the time.
        out.add(n == 5 ? std::string(stamp, 10) : std::string(stamp + 11, 8));
        break;
    }
    case 7: out.add("MS"); break;
    case 8: out.add("WindowsNT"); break;
    case 9:
        if (view && view->print_style)
            out.add(view->print_style->name.data());
        break;
    case 10: out.add("EPSFOUTd"); break;
    case 11:
        for (const searchlistnode* d = getsearchdirs(); d; d = d->next) {
            const std::string dir(d->dir);
            // A directory name that contains a blank is put in quotes, as blanks also separate the
            // names in the list. The temporary string lives until the call ends, and name copies
            // the text before that.
            out.name(dir.find(' ') != std::string::npos ? ("\"" + dir + "\"").c_str() : dir.c_str());
        }
        break;
    case 12:
        if (zdispfmt) {
            if (doc && unit_of(doc) != 1.0f)
                format_text(zdispfmt->inch_format, zdispfmt->inch_decimals, &out);
            else
                format_text(zdispfmt->metric_format, zdispfmt->metric_decimals, &out);
        }
        break;
    case 13:
        if (doc) {
            char words[32];
            justify_words(doc->text_just, words);
            out.add(words);
        }
        break;
    case 14:
        if (doc)
            format_text(static_cast<char>(doc->text_format), doc->text_decimals, &out);
        break;
    case 15: out.add(on_off(doc ? doc->bridge_table.on : 0)); break;
    case 16: out.add(on_off(view ? view->switches.plot_follow : 0)); break;
    case 17: out.add(on_off(view ? view->switches.cp_follow : 0)); break;
    case 18: out.add(on_off(view ? view->switches.origin_follow : 0)); break;
    case 19: out.add("ON"); break;
    case 20: out.add(on_off(view ? view->switches.plot_complement : 0)); break;
    case 21: out.add(on_off(menustate ? menustate->seed_cursor : 0)); break;
    case 26: out.add(on_off(menustate ? menustate->menu_plot : 0)); break;
    case 22: out.add(on_off(zstate->console.bell)); break;
    case 24:
        out.add("BRI M MO");
        for (int k = 1;; ++k) {
            // Stages are asked for from 1 upward until there is no name or one that starts with an
            // asterisk.
            const char* stage = process_stage_name(k);
            if (stage == nullptr || stage[0] == '*')
                break;
            out.name(stage);
        }
        break;
    case 25:
        for (int d = 1; d <= zstate->depth && d < LEVEL_COUNT; ++d)
            out.name(zstate->levels[static_cast<size_t>(d)].source_name);
        break;
    case 27:
        if (zstate->saved_code_flag)
            out.add(zstate->error_place.source.data());
        break;
    case 28: out.add("X"); break;
    case 29:
        // The command text starts at index 1 of its buffer. A negative length is raised to 0,
        // since as a size_t it would become a huge count.
        if (zstate->saved_code_flag)
            out.add(zstate->cmdtext.data() + 1, static_cast<size_t>(std::max<int16_t>(zstate->cmdlen, 0)));
        break;
    case 30:
        if (zstate->saved_code_flag && zstate->undefined_var != 0) {
            char name[64];
            int end = 0;
            varname_part_format(zstate->undefined_var, 1, &end, name);
            out.add(name, static_cast<size_t>(std::max(end, 0)));
        }
        break;
    case 31: {
        char dir[io_path_max];
        if (pasgetcwd(dir) == 0)
            out.add(dir);
        break;
    }
    case 32:
        // The form input text; a first blank or zero marks it empty.
        if (menustate && menustate->input[0] != ' ' && menustate->input[0] != '\0')
            out.add(trimmed(menustate->input.data(), menustate->input.size()));
        break;
    case 33:
        if (doc == nullptr) {
            msgcode_set("UWSCUR");
            break;
        }
        for (zdoc_tag* d = doc->next; d; d = d->next)
            out.name(d->name);
        break;
    case 34:
        // Slots are read from 2 on and empty ones skipped. The names are parted by two blanks, not
        // by the single one that text_out::name puts.
        for (int k = 2; menustate && k <= zstate->pulldown_defs && k <= PULLDOWN_DEFS_MAX; ++k) {
            const zpulldowndef* p = menustate->pulldowns[static_cast<size_t>(k)];
            if (p == nullptr)
                continue;
            if (!out.s.empty())
                out.add("  ");
            const int len = std::min<int>(std::max<int>(p->name_len, 0), PULLDOWN_NAME_LEN);
            out.add(trimmed(p->name.data(), static_cast<size_t>(len)));
        }
        break;
    case 36:
    case 37:
        for (int d = 0; d <= zstate->depth && d < LEVEL_COUNT; ++d) {
            const zlevel& lv = zstate->levels[static_cast<size_t>(d)];
            if ((lv.kind == LEVEL_LIBRARY || lv.kind == LEVEL_READ) && lv.source_name[0] != '\0') {
                // Both numbers walk from the outermost level inward. 36 overwrites the text and so
                // ends with the innermost library or read source, while 37 collects them all:
                // sources A and then B give "B" and "A B".
                if (n == 36)
                    out.s = lv.source_name;
                else
                    out.name(lv.source_name);
            }
        }
        break;
    case 38:
        // In run mode 2 the name is the item text of the document, and it stays empty when there
        // is none. Otherwise it is the name of the current print item's type, or the document's
        // name without its extension when no type is found.
        if (doc && kernel_run_mode() == 2) {
            if (doc->lpvar.item_text) {
                std::string text(static_cast<size_t>(textblk_length(doc->lpvar.item_text)), '\0');
                int16_t length = 0;
                textblk_get(doc->lpvar.item_text, &text[0], &length);
                out.add(text.data(), static_cast<size_t>(std::max<int16_t>(length, 0)));
            }
        } else if (doc) {
            const int type = zstate->printitem_index > 0 ? printitem_type_at(doc, zstate->printitem_index) : 0;
            if (type > 0) {
                bool has_name = false;
                std::string text(PRINTITEM_TEXT_LEN + 1, '\0');
                int length = 0;
                printitem_name_of_type(doc, type, &has_name, &text[0], &length);
                out.add(text.data(), static_cast<size_t>(std::max(length, 0)));
            } else {
                out.add(name_without_ext(doc->name));
            }
        }
        break;
    case 39:
        if (doc && doc->head && doc->head->lpvar.item_text) {
            std::string text(static_cast<size_t>(textblk_length(doc->head->lpvar.item_text)), '\0');
            int16_t length = 0;
            textblk_get(doc->head->lpvar.item_text, &text[0], &length);
            out.add(text.data(), static_cast<size_t>(std::max<int16_t>(length, 0)));
        }
        break;
    case 40:
        if (doc)
            out.add(doc->head ? doc->head->name : doc->name);
        break;
    case 42: out.add(zstate->arg_file_name.data(), strnlen(zstate->arg_file_name.data(), zstate->arg_file_name.size())); break;
    case 43:
        if (doc == nullptr)
            msgcode_set("UWSCUR");
        else
            out.add(name_without_ext(doc->name));
        break;
    case 44: {
        float grain = 0.0f;
        if (doc_real(doc, "GRAIN", &grain))
            out.add(uilabel_get(grain == 2.0f ? 10 : 11));
        break;
    }
    case 45:
    case 46: {
        float side = 0.0f;
        // A side of 0 takes the second label for 45 and the first for 46, because each tests its
        // own sign: 0 gives labels 13 and 14, a positive side 12 and 14, a negative one 13 and 15.
        // Without the variable the text is empty.
        if (side_value(doc, "SIDE", &side)) {
            if (n == 45)
                out.add(uilabel_get(side > 0.0f ? 12 : 13));
            else
                out.add(uilabel_get(side < 0.0f ? 15 : 14));
        }
        break;
    }
    case 47:
        if (doc)
            out.add(uilabel_get(unit_of(doc) != 1.0f ? 17 : 16));
        break;
    case 48:
        if (doc)
            out.add(uilabel_get(unit_of(doc) != 1.0f ? 18 : 0));
        break;
    case 49:
    case 50: {
        std::string value;
        doc_text_var(doc, n == 49 ? "PPRS.NAME2$" : "DPRS.NAME2$", &value);
        out.add(value);
        break;
    }
    case 51: {
        std::string value;
        // The plain variable is tried when the one with the longer name cannot be read.
        if (!doc_text_var(doc, "CFN.STD.CFN$", &value))
            doc_text_var(doc, "CFN$", &value);
        out.add(name_without_ext(value.c_str()));
        break;
    }
    case 53:
    case 54:
        if (doc == nullptr) {
            msgcode_set("UWSCUR");
        } else {
            // The full path name the document was opened or saved under
            // (kept beside the display name), else the name alone.
            const char* full = doc->name2[0] != '\0' ? doc->name2 : doc->name;
            std::string name(full, strnlen(full, DOC_NAME_LEN));
            if (n == 53) {
                out.add(name);
                break;
            }
            const size_t dot = name.find_last_of('.');
            const size_t slash = name.find_last_of("/\\");
            // The dot must come after the last slash to count as an extension. "jobs.old/box.kvd"
            // becomes "jobs.old/box", but "jobs.old/box" stays whole, as its dot belongs to the
            // directory.
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                name.erase(dot);
            out.add(name);
        }
        break;
    case 55:
        if (doc == nullptr) {
            msgcode_set("UWSCUR");
        } else if (doc->file_version > 0) {
            char range[16];
            workspace_version_range(workspace_version(doc->file_version), range);
            out.add("Vextrel ");
            out.add(range);
        }
        break;
    case 56: {
        float side = 0.0f;
        if (side_value(doc, "DSIDE", &side))
            out.add(uilabel_get(side > 0.0f ? 24 : 23));
        break;
    }
    default:
        // Fields the library does not fill (punch, digitiser, projects, the
        // anomaly selection and the rest) are empty texts.
        break;
    }
    out.push();
}

}  // namespace

int workspace_version(int f)
{
    // Maps a file version to a hundredfold release number, which number 195 divides by 100: 10012
    // gives 441 and reads 4.41. Versions above 10020 follow the formula, so 10021 gives 1002 - 400
    // = 602. Zero or less means no version and gives 0.
    if (f <= 0)
        return 0;
    if (f < 10010)
        return 300;
    if (f == 10010)
        return 325;
    if (f == 10011 || f == 10012)
        return 441;
    if (f >= 10013 && f <= 10020)
        return 600;
    return f / 10 - 400;
}

void workspace_version_range(int v, char* out)
{
    // The caller's buffer must hold 16 characters, the size given to snprintf. Numbers outside the
    // four ranges are written as a single release, so 602 becomes "6.02".
    switch (v) {
    case 300: std::strcpy(out, "1.x-3.1x"); return;
    case 325: std::strcpy(out, "3.25-4.2x"); return;
    case 441: std::strcpy(out, "4.41-5.2x"); return;
    case 600: std::strcpy(out, "6.0-6.33"); return;
    default: std::snprintf(out, 16, "%d.%02d", v / 100 % 1000, v % 100); return;
    }
}

void justify_words(int code, char* out)
{
    out[0] = '\0';
    if (code < 0 || code > 8)
        return;
    // The code is row * 3 + column, counted from the top left. 8 gives "Bottom Right" and 4 gives
    // "Center". The middle row adds no row word, so 3 is "Left", and the middle column adds none
    // at the top or bottom, so 1 is "Top " with its blank. Codes outside 0 to 8 give an empty
    // text.
    const int row = code / 3;
    const int column = code % 3;
    if (row == 0)
        std::strcat(out, "Top ");
    else if (row == 2)
        std::strcat(out, "Bottom ");
    if (column == 0)
        std::strcat(out, "Left");
    else if (column == 2)
        std::strcat(out, "Right");
    else if (row == 1)
        std::strcat(out, "Center");
}

void sysvar_number_push(int n)
{
    // The unit factors are read in loops: answer them first.
    if (n == 6 || n == 7) {
        zdoc_tag* d = zstate->layout_context_doc ? zstate->layout_context_doc : current_doc_get();
        // Number 6 is an inch and number 7 a millimetre in document units: 25.4 and 1 in a metric
        // document, 1 and 0.03937 in an inch one. Without a document both read 0.
        vstack_push_real(d == nullptr ? 0.0f : (n == 6 ? 25.4f : 1.0f) / unit_of(d));
        return;
    }
    if (n < 1 || n > SYSVAR_NUMBERS) {
        msgcode_set("CICODE");
        return;
    }
    number_push(n);
}

void sysvar_text_push(int n)
{
    // A number out of range sets CICODE and pushes nothing, whereas an unfilled number inside the
    // range pushes an empty text.
    if (n < 1 || n > SYSVAR_TEXTS) {
        msgcode_set("CICODE");
        return;
    }
    text_push(n);
}
