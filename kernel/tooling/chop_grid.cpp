// The frame of a stripping-grid run: its parameters, the sheet frame, the die
// lines, the checks made before anything changes, the removal of the last
// run's grid from "STRIP", the order of the build's stages, the writing of
// the new grid as ":STRIP:CHOP" and the CHOP command.

#include "kernel/tooling/chop_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_lines.h"
#include "kernel/tooling/chop_marks.h"
#include "kernel/tooling/chop_pieces.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

// Carries one stripping-grid run from the command to the written section. chop_command checks the
// document, fills one parameter record from the defaults, the options and the variables, and hands
// it with the sheet frame to chop_grid_build. The build clears the last grid, sends the waste
// pieces and the chop lines through the cutting stages, and passes one joined list of lines to the
// writer. Results travel in the shared message code: steps whose failure is tolerated clear it, so
// the order of clearing and testing matters. The record owns the die lines and the thin regions
// until they are freed.
constexpr int KW_AT = 6;
constexpr int KW_OFFSET = 179;
constexpr int KW_RADIUSS = 208;
constexpr int KW_SLANT = 231;
constexpr int KW_STEP = 240;
constexpr float CHOP_DEG_TO_RAD = 0.01745329f;
constexpr int CHOP_LINE_GAP = 100;
constexpr int GRID_LINE_FIRST = 100;
constexpr int GRID_LINE_STEP = 10;
constexpr int16_t CLASS_GROUP = 1000;
constexpr int ITEM_LINE_STEP = 100;

// Compares the first n characters only. The blank that callers put at the end makes it a
// whole-name test, as names are padded with blanks: "GEOM " does not match a section called
// "GEOMX".
bool name_is(const zitemtree* node, const char* name, size_t n)
{
    return node->header != nullptr && std::memcmp(node->header->name, name, n) == 0;
}

// Sections the clear never removes.
bool clear_keeps(const zitemtree* section)
{
    return name_is(section, "GEOM ", 5) || name_is(section, "STRIP ", 6);
}

bool grid_line_is(const zitemtree* node)
{
    return node->kind == TREE_LEAF && node->item != nullptr && node->item->kind == TLINE &&
           node->item->type == CHOP_GRID_TYPE;
}

bool named_section_is(const zitemtree* node)
{
    // A branch without a header fails this test, so clear_plan counts it as foreign content and
    // keeps the section around it.
    return node->kind != TREE_LEAF && node->header != nullptr;
}

// The entries to remove from one section.
struct zclearplan {
    // Both lists hold direct entries of this section. They are gathered during the walk and
    // removed after it, so the walk does not run over entries that are being unlinked.
    zitemtree* section;
    std::vector<zitemtree*> leaves;
    std::vector<zitemtree*> sections;
};

// Plans the removal below the section. True when everything in it goes and
// it may go itself (its parent then takes it whole); otherwise what goes
// here is added to the plan.
bool clear_plan(zitemtree* section, std::vector<zclearplan>* plan)
{
    zclearplan here{section, {}, {}};
    bool all = true;
    section_entries_each(section, [&](zitemtree* n) {
        // The recursive call comes last in its condition, so it runs only for named sections that
        // are not placed. When it returns false it has already added what goes below n to the
        // plan, and n itself stays.
        if (grid_line_is(n))
            here.leaves.push_back(n);
        else if (named_section_is(n) && n->kind != TREE_PLACED && clear_plan(n, plan))
            here.sections.push_back(n);
        else
            all = false;
        return true;
    });
    // An empty section gives any = false and is not taken here. With "Y" holding only "Z", and "Z"
    // holding only grid lines, "Z" returns true, "Y" then has nothing else and returns true too,
    // and "STRIP" removes "Y" whole.
    const bool any = !here.leaves.empty() || !here.sections.empty();
    if (any && all && !clear_keeps(section))
        return true;
    // A section in the plan has returned false, which makes its parent keep it as well. So no plan
    // names a section that another plan frees.
    if (any)
        plan->push_back(std::move(here));
    return false;
}

void clear_apply(zdoc_tag* doc, zclearplan& p)
{
    // Leaves sharing a line number follow each other, so comparing with the last number notes such
    // a line once.
    int noted = 0;
    for (zitemtree* leaf : p.leaves) {
        const int line = leaf->item->line;
        if (line != noted)
            change_note_old_section_line(doc, p.section, line);
        noted = line;
    }
    // The leaves are deleted only after their lines have been noted, as the undo note is about the
    // old content.
    if (!p.leaves.empty())
        section_leaves_delete(p.section, p.leaves);
    for (zitemtree* node : p.sections) {
        change_note_old_section_line(doc, p.section, node->first);
        itemtree_unlink(node);
        itemtree_free(&node);
    }
}

}  // namespace

void chop_params_default(zchopparams* params)
{
    *params = zchopparams{};
    params->step_x = 76.2f;
    params->step_y = 76.2f;
    params->corner_offset = 6.35f;
    params->corner_radius = 12.7f;
    params->slant = 6.35f;
    params->thin_length = 101.6f;
    params->thin_width = 19.05f;
    params->bend = 30.0f * CHOP_DEG_TO_RAD;
    params->slen = {25.4f, 38.1f, 50.8f, 76.2f};
    params->hook_length = 6.35f;
    params->hook_radius = 3.175f;
}

void chop_params_options(zdoc_tag* doc, zchopparams* params)
{
    const float f = doc ? doc->unit : 1.0f;
    // Value n sits n - 1 places after the option's first value, so AT with 1, 2, 3 sets the
    // stagger to 3 and AT with two values leaves it alone. Once a code is set, the remaining
    // fields are not read.
    auto value = [&](int k, int n, float* field) {
        if (msgcode_ok() && opt_given(k) && opt_value_count(k) >= n)
            *field = optval_get_length(opt_first_value(k) + n - 1, f);
    };
    value(KW_STEP, 1, &params->step_x);
    value(KW_STEP, 2, &params->step_y);
    value(KW_AT, 3, &params->stagger);
    value(KW_OFFSET, 1, &params->corner_offset);
    value(KW_RADIUSS, 1, &params->corner_radius);
    value(KW_SLANT, 1, &params->slant);
}

void chop_params_variables(zdoc_tag* doc, zchopparams* params)
{
    // The current field value is passed as the fallback, so an undefined variable gives the
    // default back; a value that is not finite is ignored.
    auto length = [&](const char* name, float* field) {
        const float v = var_get_length_or(doc, name, *field);
        if (std::isfinite(v))
            *field = v;
    };
    length("STRIP.GRID.THINL", &params->thin_length);
    length("STRIP.GRID.THINW", &params->thin_width);
    length("STRIP.GRID.HKLEN", &params->hook_length);
    length("STRIP.GRID.HKRAD", &params->hook_radius);
    const float bend = var_get_angle_or(doc, "STRIP.GRID.BEND", 30.0f);
    if (std::isfinite(bend))
        params->bend = bend;
    for (int k = 0; k < 4; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "STRIP.GRID.SLEN%d", k + 1);
        length(name, &params->slen[static_cast<size_t>(k)]);
        std::snprintf(name, sizeof name, "STRIP.GRID.USE%d", k + 1);
        float v = 0.0f;
        const bool got = var_get_real(doc, name, &v) != 0;
        // The test is made on the truncated value and stored as 0 or 1: 1.9 counts as used and 0.9
        // does not. A direct cast to the byte field would lose values such as 256.
        const double t = std::trunc(static_cast<double>(v));
        params->use[static_cast<size_t>(k)] = (got && std::isfinite(v) && t != 0.0) ? 1 : 0;
    }
    msgcode_clear();
}

void chop_params_release(zchopparams* params)
{
    // chop_grid_build has freed the thin regions before this runs, so the second free relies on
    // the first having reset the pointer.
    itemlist_free(&params->die_lines);
    wasteregion_list_free(&params->thin);
}

void chop_sheet_frame(zdoc_tag* doc, zchopframe* frame)
{
    *frame = zchopframe{};
    zitemref ref{};
    // The second path is tried only when the first does not resolve. A first section that resolves
    // with an empty box (xmin above xmax) gives the zero frame without a look at "SHEET".
    if (doc == nullptr || (!doc_path_resolve(doc, ":L1:TEMP:SHEET", &ref) && !doc_path_resolve(doc, "SHEET", &ref)) ||
        ref.section == nullptr || ref.section->extent.xmin > ref.section->extent.xmax) {
        msgcode_clear();
        return;
    }
    frame->xmin = ref.section->extent.xmin;
    frame->xmax = ref.section->extent.xmax;
    frame->ymin = ref.section->extent.ymin;
    frame->ymax = ref.section->extent.ymax;
}

zitem* chop_die_lines(zdoc_tag* doc)
{
    zitemref ref{};
    if (doc == nullptr || !doc_path_resolve(doc, ":DIE", &ref) || ref.section == nullptr) {
        msgcode_clear();
        return nullptr;
    }
    // The chain holds copies, so the caller owns it and must free it; chop_command does so through
    // chop_params_release.
    zitem* out = section_curves_kept(ref.section, [](zitem* it) {
        return (it->kind == TLINE || it->kind == TBEZIER) && it->type == CHOP_DIE_TYPE;
    });
    itemlist_beziers_to_arcs(doc, &out);
    msgcode_clear();
    return out;
}

bool chop_grid_check(zdoc_tag* doc)
{
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return false;
    }
    zitemref ref{};
    // Only the existence of the two sections counts; ref is overwritten by the second lookup and
    // not used afterwards.
    if (!doc_path_resolve(doc, ":STRIP", &ref) || !doc_path_resolve(doc, ":L1", &ref) ||
        layout_root_section(doc, "SHEET") == nullptr) {
        msgcode_set("USNNOT");
        return false;
    }
    return true;
}

void chop_grid_clear(zdoc_tag* doc)
{
    zitemtree* strip = layout_root_section(doc, "STRIP");
    if (strip == nullptr)
        return;
    std::vector<zclearplan> plan;
    // The result can be ignored: clear_keeps holds "STRIP" back, so its own removals are always in
    // the plan and never left to a parent.
    clear_plan(strip, &plan);
    for (zclearplan& p : plan)
        clear_apply(doc, p);
    // Named sections left empty directly in "STRIP" go too.
    std::vector<zitemtree*> empty;
    // This also takes sections that were empty before the run, not only those the plan emptied.
    // They are collected first and unlinked after the walk.
    section_entries_each(strip, [&](zitemtree* n) {
        if (named_section_is(n) && n->kind != TREE_PLACED && !name_is(n, "GEOM ", 5) && itemtree_is_empty(n))
            empty.push_back(n);
        return true;
    });
    for (zitemtree* node : empty) {
        change_note_old_section_line(doc, strip, node->first);
        itemtree_unlink(node);
        itemtree_free(&node);
    }
}

void chop_grid_write(zdoc_tag* doc, zcontour** lines)
{
    zitemref ref{};
    if (!doc_path_resolve(doc, ":STRIP", &ref) || ref.section == nullptr) {
        msgcode_set("USNNOT");
        contourlist_free(lines);
        return;
    }
    zitemtree* strip = ref.section;
    int count = 0;
    int longest = 0;
    for (const zcontour* c = *lines; c; c = c->next) {
        ++count;
        int n = 0;
        for (const zitem* it = c->items; it; it = it->link)
            ++n;
        longest = std::max(longest, n);
    }
    // With the last line of "STRIP" at 500 the grid goes to 600; with it at 29950 the result is
    // 30050, which is past the last line number.
    const int at = itemtree_last_line(strip) + CHOP_LINE_GAP;
    // All limits are tested before the first node is made, so a refusal leaves the tree as it was.
    // With 30000 as the last line, 2991 grid lines end exactly at 100 + 10 * 2990 = 30000 and one
    // more is refused.
    if (at > LINE_LAST || (count > 0 && GRID_LINE_FIRST + GRID_LINE_STEP * (count - 1) > LINE_LAST) ||
        longest > LINE_LAST) {
        msgcode_set("UILSPA");
        contourlist_free(lines);
        return;
    }
    zitemtree* chop = itemtree_node_new();
    section_name_insert(chop, "CHOP", at, strip);
    int i = 1;
    for (zcontour* c = *lines; c; c = c->next, ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%d", i);
        const int line = GRID_LINE_FIRST + GRID_LINE_STEP * (i - 1);
        zitemtree* node = itemtree_node_new();
        section_name_insert(node, name, line, chop);
        node->header->sclass = CLASS_GROUP;
        int n = 0;
        for (const zitem* it = c->items; it; it = it->link)
            ++n;
        // Up to 300 items keep the spacing of 100; 400 items get 30000 / 400 = 75. The check on
        // the longest chain above keeps the step at 1 or more.
        const int step = n > 0 ? std::min(ITEM_LINE_STEP, LINE_LAST / n) : ITEM_LINE_STEP;
        int l = step;
        for (zitem* it = c->items; it;) {
            // The successor is saved and the link cut before the insertion, because the tree takes
            // the item over.
            zitem* next = it->link;
            it->link = nullptr;
            it->line = static_cast<int16_t>(l);
            l += step;
            itemtree_insert_item(doc, &it, node);
            it = next;
        }
        // The items belong to the tree now; without this the contourlist_free below would free
        // them a second time.
        c->items = nullptr;
    }
    contourlist_free(lines);
    // One note on the filled "CHOP" node stands for the whole new grid.
    change_note_new_node(doc, chop);
}

void chop_grid_build(zdoc_tag* doc, zchopparams* params, const zchopframe* frame)
{
    chop_grid_clear(doc);
    zchopctx ctx{};
    chop_context_init(doc, params, frame, &ctx);
    zwasteregion* pieces = region_build(doc, WASTE_BUILD_CHOP, -1.0f, 0);
    msgcode_clear();
    thin_regions_find(doc, params);
    zcontour* lines = chop_regions(&ctx, &pieces);
    pieces_rejoin(&ctx, &pieces, &lines);
    pieces_neck_chops(&ctx, &pieces, &lines);
    pieces_order(&pieces);
    zcontour* grid = pieces_grid_lines(&ctx, pieces);
    // The overflow report of pieces_grid_lines must be saved here, because the code is cleared on
    // the next line and again before the writing.
    const bool full = !msgcode_ok();
    msgcode_clear();
    wasteregion_list_free(&pieces);
    // The regular lines are split against the chop lines first and then against each other; only
    // after that do both become one list for the die lines, bridges and hooks.
    grid_split_at_crossings(grid, lines);
    grid_split_at_crossings(grid, grid);
    contourlist_append(grid, &lines);
    grid_split_at_die_lines(&ctx, lines);
    grid_bridges_set(&ctx, lines);
    grid_hooks_add(&ctx, lines);
    wasteregion_list_free(&params->thin);
    msgcode_clear();
    chop_grid_write(doc, &lines);
    // A piece that needed more keep-outs or positions than the lists hold
    // went without regular lines; the rest of the grid stands.
    if (full && msgcode_ok())
        msgcode_set("UILSPA");
}

void chop_command()
{
    zdoc_tag* doc = current_doc_get();
    if (!chop_grid_check(doc))
        return;
    zchopparams params{};
    chop_params_default(&params);
    chop_params_options(doc, &params);
    // A bad option value ends the command here, before the old grid is touched and before the
    // record owns any list.
    if (!msgcode_ok())
        return;
    zchopframe frame{};
    chop_sheet_frame(doc, &frame);
    // From here on the record owns a list, so every path has to reach the release at the end.
    params.die_lines = chop_die_lines(doc);
    chop_params_variables(doc, &params);
    chop_grid_build(doc, &params, &frame);
    chop_params_release(&params);
}
