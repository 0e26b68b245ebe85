// AREa, FOLlow and LOOK: areas of outlines, loops and coloured graphics;
// paths traced along connected lines and inserted as new lines; the first
// item a ray meets from a point.

#include "kernel/draw/area_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/contour/outer_outline.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/path_state.h"
#include "kernel/draw/arc_follow.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/point_marks.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_attrs.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Measures areas, traces paths along existing lines and finds the first item on a ray, for four
// commands that read their input from the statement's options. The area functions gather curves
// into chains and sum them; the follow commands join the pieces from path_follow into one chain,
// clean or offset it and put it into the document. They share the filter in seldata_global, which
// is reset after use, and the gap in zdispfmt, which both follow commands put back. Failure
// travels in the message code, so msgcode_ok() has to be tested before a result is used.
constexpr float min_gap = 0.005f;
// The starting value for the nearest hit in look_cmd. A distance still this large after the scan
// means that the ray met nothing.
constexpr float far_away = 1e11f;
// The sine below which a construction line counts as parallel to the look
// ray. A construction line stores its direction as a single-precision unit
// vector, so one at 90 degrees is off the axis by about 4e-8: intersecting it
// with a ray along the same axis gave a "hit" some ten million units away.
constexpr double conline_parallel_sine = 1e-6;
// A loop is too thin when its area is below this share of gap times length: with a gap of 0.1 and
// a length of 40 the limit is 0.2 * 0.1 * 40 = 0.8.
constexpr float thin_loop = 0.2f;
constexpr int insert_limit = 29900;
constexpr int text_out_max = PICK_TEXT_MAX;
constexpr int levels_max = 64;
constexpr int mfollow_pieces_max = 50;
// Tried in this order for a traced piece of MFOLLOW, so a wider gap is used only where the
// narrower ones gave no path.
constexpr float mfollow_gaps[] = {0.0254f, 0.0508f, 0.127f, 0.254f, 0.508f};
constexpr int mfollow_layers_max = 200;       // sections named by LAYERs
constexpr float doubles_tol = 0.005f;         // lines along the traced path

// Without GAP the fallback comes back as it is. A given gap is raised to at least 0.005, so 0 or a
// negative length becomes 0.005. Reading the option can fail, so the message code must be checked
// before the gap is used.
float gap_option(float f, float fallback)
{
    if (!opt_given(kwno::K_GAP)) return fallback;
    const float g = opt_get_length(kwno::K_GAP, f);
    return g < min_gap ? min_gap : g;
}

// One open section level of the graphics walk.
struct zgfxlevel {
    bool colour;      // this level set the colours
    bool fill;        // this level opened a fill
    bool stroke;      // this level opened a stroke
};

}  // namespace

// Fills the chain with copies of the section's curves in the order of the scan; whatever the
// pointer held before is overwritten. The caller owns the copies. A section without curves leaves
// the chain null and sets WILNON, unless another code is already set.
void section_line_copies(zitemtree* section, zitem** chain)
{
    *chain = nullptr;
    zitem* tail = nullptr;
    zscandata* scan = nullptr;
    scan_start_section(current_doc_get(), section, nullptr, geom_tol, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
        if (it == nullptr) continue;
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);  // made by the scan for its caller
            continue;
        }
        if (item_is_curve(it)) {
            zitem* c = item_copy(it);
            itemlist_append_tail(c, chain, &tail);
        }
    }
    if (scan != nullptr) scan_end(&scan);
    if (*chain == nullptr && msgcode_ok()) msgcode_set("WILNON");
}

// Takes the section's own curves with DN, and otherwise the outline that itemref_outer_outline
// walks. The area keeps the sign that path_signed_area gives it and stays 0 when there is no
// chain.
void area_outline(float* area)
{
    *area = 0;
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return;
    zitem* chain = nullptr;
    if (opt_given(kwno::K_DN)) {
        section_line_copies(ref.section, &chain);
    } else {
        // The kinds are narrowed in a copy, so the shared filter keeps what the options chose.
        zseldata f = seldata_global;
        f.kinds.fill(0);
        f.kinds[FK_STRAIGHT] = 1;
        f.kinds[FK_ARC] = 1;
        f.kinds[FK_BEZIER] = 1;
        // The search walks a displayed view's cursor round the outline: the
        // view gets its current point and direction back, and its mark.
        zdoc_tag* doc = current_doc_get();
        zview_tag* view = current_view_get();
        const bool shown = doc != nullptr && doc->displayed && view != nullptr;
        const zcoord_tag point = shown ? view->cur_point : zcoord_tag{};
        const float dir = shown ? view->cur_dir : 0.0f;
        chain = itemref_outer_outline(&ref, &f, zdispfmt->gap);
        if (shown) {
            view->cur_point = point;
            view->cur_dir = dir;
            view_cursor_update();
        }
    }
    itemref_release_doc(&ref);
    if (chain != nullptr) *area = static_cast<float>(path_signed_area(chain));
    itemlist_free(&chain);
}

// Treats nested sections as a stack: a TSECTION item pushes a level and a TNULL item pops one.
// Lines go into the open fill or stroke chain, and a chain is measured when the level that opened
// it closes. A fill adds its signed area, a stroke its length times its width.
void area_graphics(float* area)
{
    *area = 0;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) return;
    font_table_reload(doc);
    msgcode_clear();
    const bool by_colour = opt_given(kwno::K_COLOR);
    const int wanted = by_colour ? opt_get_int(kwno::K_COLOR) : 0;
    if (!msgcode_ok()) return;
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return;
    zscandata* scan = nullptr;
    proc_scan_start(&ref, &seldata_global, 1, xform_identity, nullptr, opt_given(kwno::K_POSITIONAL) ? 2 : 0,
                    &scan);
    // Texts, arrows and dimensions count by the lines they are drawn with.
    if (scan != nullptr) scan->dimtext_mode = 2;
    // Every section entered gets a level here, coloured or not, so that pushes and pops stay
    // paired. The chains and colours below are shared by all levels; the flags of a level tell
    // which of them end with it.
    std::vector<zgfxlevel> levels;
    bool colour_set = false, fill_open = false, stroke_open = false;
    int fill_colour = 0, stroke_colour = 0;
    float width = 0;
    zitem* fill_chain = nullptr;
    zitem* fill_tail = nullptr;
    zitem* stroke_chain = nullptr;
    zitem* stroke_tail = nullptr;
    double total = 0;
    auto close_level = [&]() {
        if (levels.empty()) return;
        const zgfxlevel l = levels.back();
        levels.pop_back();
        // Has to be taken before the colour reset at the end of this function, which would make it
        // false.
        const bool equal = colour_set && fill_colour == stroke_colour;
        if (l.fill) {
            total += path_signed_area(fill_chain);
            itemlist_free(&fill_chain);
            fill_tail = nullptr;
            fill_open = false;
        }
        if (l.stroke) {
            const double len = itemlist_length(stroke_chain);
            // Half of a stroke drawn along the edge of a fill lies on the fill, so in the same
            // colour only the outer half is new. Round a 10 by 10 square a width of 2 adds 0.5 *
            // 40 * 2 = 40, and 80 when the colours differ.
            total += (equal ? 0.5 : 1.0) * len * width;
            itemlist_free(&stroke_chain);
            stroke_tail = nullptr;
            stroke_open = false;
        }
        if (l.colour) {
            colour_set = false;
            fill_colour = stroke_colour = 0;
        }
    };
    zitem* it = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &it) != nullptr) {
        if (it == nullptr) continue;
        if (it->kind == TNULL) {
            close_level();
            item_free(&it);
            continue;
        }
        if (it->kind == TSECTION) {
            zgfxlevel l{false, false, false};
            const int cls = it->sclass;
            // Classes 1001 to 1999 carry a colour in their last three digits, so 1005 is colour 5.
            // With 64 levels open a deeper section no longer changes colours or opens chains, but
            // its level is still pushed to match its end.
            if (cls > 1000 && cls <= 1999 && static_cast<int>(levels.size()) < levels_max) {
                const int s = item_as_section(it)->stroke;
                const int c = cls % 1000;
                if (!colour_set) {
                    colour_set = true;
                    l.colour = true;
                }
                // With class 1005, a stroke value of 0 sets both colours to 5, 10 sets the fill
                // colour only and 1 the stroke colour only. A value of 11 sets the stroke colour,
                // and the tests below then open both a fill and a stroke.
                if (s <= 0) fill_colour = stroke_colour = c;
                else if (s % 10 == 0) fill_colour = c;
                else stroke_colour = c;
                // A chain that is already open is not opened again: lines of inner levels join it,
                // and it is measured once, by the level that opened it.
                if (s >= 10 && !fill_open) {
                    fill_open = true;
                    l.fill = true;
                }
                if (s % 10 >= 1 && !stroke_open) {
                    stroke_open = true;
                    l.stroke = true;
                    width = item_as_section(it)->stroke_width;
                }
            }
            levels.push_back(l);
            item_free(&it);
            continue;
        }
        bool taken = false;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            const bool in_fill = fill_open && (!by_colour || fill_colour == wanted);
            // An item of type 99 can bound a fill but adds nothing to a stroke.
            const bool in_stroke = stroke_open && it->type != 99 && (!by_colour || stroke_colour == wanted);
            if (in_fill && in_stroke) {
                // An item has one link and can sit in one chain only, so the stroke gets a copy
                // and the fill takes the item itself.
                zitem* c = item_copy(it);
                itemlist_append_tail(c, &stroke_chain, &stroke_tail);
            }
            if (in_fill) {
                it->link = nullptr;
                itemlist_append_tail(it, &fill_chain, &fill_tail);
                taken = true;
            } else if (in_stroke) {
                it->link = nullptr;
                itemlist_append_tail(it, &stroke_chain, &stroke_tail);
                taken = true;
            }
        }
        if (!taken) {
            item_free(&it);
            // An item that no chain takes ends the section early while a fill or stroke is open.
            // With COLOR 5 and only a fill in colour 7 open, the first line does this. The level
            // is popped here because the scan is made to leave the section at this point.
            if ((fill_open || stroke_open) && scan != nullptr) {
                scan_leave_section(scan);
                close_level();
            }
        }
    }
    // Levels still open when the scan stops are closed next, so that their chains count in the
    // total too.
    if (scan != nullptr) scan_end(&scan);
    while (!levels.empty()) close_level();
    itemlist_free(&fill_chain);
    itemlist_free(&stroke_chain);
    itemref_release_doc(&ref);
    *area = static_cast<float>(total);
}

// FILL or SELECTION builds and classifies loops, POSITIONAL or COLOR measures the graphics, and
// anything else measures an outline. The result is written to the console, or with VARIABLE into
// the listed variables.
void area_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    const float f = doc_unit_factor();
    const bool loop = opt_given(kwno::K_FILL) || opt_given(kwno::K_SELECTION);
    const float gap = gap_option(f, zdispfmt->gap);
    if (!msgcode_ok()) return;
    float area = 0, area2 = 0;
    int32_t errors = 0;
    if (loop) {
        zitemref ref{};
        opt_get_section(false, &ref);
        if (!msgcode_ok()) return;
        zitemtree* tree = nullptr;
        doc_items_collect(&ref, &tree);
        if (msgcode_ok() && tree != nullptr) {
            zitem* show = nullptr;
            loops_build_classify(
                zloopbuildargs{static_cast<int16_t>(opt_given(kwno::K_SELECTION) ? 6 : 5), gap, tree, &show, &area,
                               &area2, &errors});
            if (show != nullptr) displist_add_items(show);
        } else if (tree != nullptr) {
            // The tree is freed here only when no loops are built. Once it has been passed to
            // loops_build_classify, this function does not free it.
            itemtree_free(&tree);
        }
        itemref_release_doc(&ref);
    } else {
        opt_item_filter_level(doc, 0);
        if (msgcode_ok()) {
            if (opt_given(kwno::K_POSITIONAL) || opt_given(kwno::K_COLOR)) area_graphics(&area);
            else area_outline(&area);
        }
        // Runs after a failure as well, so that the filter built from this command's options does
        // not stay in force for the next one.
        filter_reset(&seldata_global);
    }
    if (!msgcode_ok()) return;
    // An area scales with the square of the length factor: with f = 10, an area of 250 becomes
    // 2.5.
    area /= f * f;
    area2 /= f * f;
    if (!opt_given(kwno::K_VARIABLE)) {
        console_end_line();
        console_write_text("Area = ");
        console_write_real(area, f);
        if (loop) {
            console_write_text("  Area-holes = ");
            console_write_real(area2, f);
        }
        if (errors > 0) console_write_text(" (follow loop error - try changing gap)");
        console_end_line();
        return;
    }
    vars_declare_listed(doc);
    if (!msgcode_ok()) return;
    const int n = zstate->stmt_name_count;
    // The names count from 1, and fewer than three may be listed. Without loops the second and
    // third variables are set to 0 rather than left alone.
    if (n >= 1) var_set_real_packed(doc, &zstate->stmt_names[1], true, area);
    if (n >= 2) var_set_real_packed(doc, &zstate->stmt_names[2], true, loop ? area2 : 0.0f);
    if (n >= 3) var_set_real_packed(doc, &zstate->stmt_names[3], true, loop ? static_cast<float>(errors) : 0.0f);
    if (msgcode_is("UIVDEF")) msgcode_clear();
}

// ---- FOLlow

void follow_loop_check(float gap, zitem** chain)
{
    if (*chain == nullptr) return;
    // The absolute value makes the test the same for both running senses. A path that goes out and
    // comes back along the same lines encloses almost nothing and is turned down here.
    if (std::fabs(path_signed_area(*chain)) < thin_loop * gap * itemlist_length(*chain)) {
        itemlist_free(chain);
        msgcode_set("UINPTH");
    }
}

void offset_fail_code(int kind)
{
    msgcode_set(kind == 1 ? "UKLOOP" : kind == 2 ? "UKFEND" : "UIKNON");
}

// Inserts the chain's lines and arcs from the view's current line on. The chain stays the
// caller's. An insertion that fails ends the loop, and the lines inserted before it are not taken
// back here.
void chain_insert_lines(zitem* chain)
{
    zview_tag* view = current_view_get();
    if (view == nullptr) return;
    const int16_t saved = view->line_step;
    int16_t step = 0;
    line_step_choose(view->cur_line, insert_limit, itemlist_count(chain), 0, &step);
    if (!msgcode_ok()) return;
    // The chosen step is used only when it is smaller than the view's own, which leaves room for a
    // long chain. The view's step is put back after the loop, also when an insertion failed.
    if (step > 0 && step < view->line_step) view->line_step = step;
    for (zitem* it = chain; it != nullptr && msgcode_ok(); it = it->link) {
        // Other kinds are passed over, which is why follow_cmd turns Beziers into arcs before it
        // calls this.
        if (it->kind != TLINE) continue;
        seg_item_insert(it, &item_as_line(it)->seg);
    }
    view->line_step = saved;
}

// Checks the options, traces one piece per target with path_follow, joins the pieces, cleans them
// unless KEEP is given, offsets the path if asked and inserts it. The document is marked as
// changed only when all of this went through.
void follow_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    const float f = doc_unit_factor();
    const bool at_given = opt_given(kwno::K_AT);
    const bool keep = opt_given(kwno::K_KEEP);
    const bool loop = opt_given(kwno::K_LOOP);
    const bool about = opt_given(kwno::K_ABOUT);
    const bool left = opt_given(kwno::K_LEFT), right = opt_given(kwno::K_RIGHT);
    if (left && right) {
        msgcode_set("UIKCON");
        return;
    }
    // RIGHT gives side 1, LEFT or a bare ABOUT side 0, and none of them side 2. LOOP alone does
    // not choose a side, so it is refused with side 2.
    const int16_t side = right ? 1 : (left || about) ? 0 : 2;
    if (loop && side == 2) {
        msgcode_set("UIDMIS");
        return;
    }
    const float saved_gap = zdispfmt->gap;
    const float gap = gap_option(f, saved_gap);
    if (!msgcode_ok()) return;
    current_line_check();
    if (!msgcode_ok()) return;
    // From here on every return has to put saved_gap back, because the tracing reads a gap that
    // other commands share.
    zdispfmt->gap = gap;
    const int16_t first_line = view->cur_line;

    zcoord_tag start = view->cur_point;
    if (about) opt_get_point(kwno::K_ABOUT, f, &start);
    else if (opt_given(kwno::K_FROM)) opt_get_point(kwno::K_FROM, f, &start);
    std::vector<zcoord_tag> targets;
    if (opt_given(kwno::K_TO)) {
        const int n = opt_value_count(kwno::K_TO) / 2;
        const int v = opt_first_value(kwno::K_TO);
        for (int i = 0; i < n; ++i)
            targets.push_back({optval_get_length(v + 2 * i, f), optval_get_length(v + 2 * i + 1, f)});
    }
    float angle = at_given ? opt_get_angle(kwno::K_AT, 1.0f) : 0.0f;
    const float offset = opt_given(kwno::K_OFFSET) ? opt_get_length(kwno::K_OFFSET, f) : 0.0f;
    const bool extend = opt_given(kwno::K_EXTEND);
    if (!msgcode_ok()) {
        zdispfmt->gap = saved_gap;
        return;
    }
    bool is_loop = loop || about;
    // A loop is a path whose last target is its own start. A TO list that ends within geom_tol of
    // the start is treated as a loop as well.
    if (is_loop) targets.push_back(start);
    else if (!targets.empty() && std::hypot(targets.back().x - start.x, targets.back().y - start.y) <= geom_tol)
        is_loop = true;
    // Without AT or ABOUT the first target gives the direction, so there must be one, and with
    // side 0 or 1 at least two. LOOP alone has only its start as a target and fails; LOOP with one
    // TO point has two and passes.
    if ((targets.empty() && !at_given && !about) ||
        (side != 2 && targets.size() <= 1 && !at_given && !about)) {
        zdispfmt->gap = saved_gap;
        msgcode_set("UIDMIS");
        return;
    }
    if (!at_given && !targets.empty())
        angle = std::atan2(targets.front().y - start.y, targets.front().x - start.x);

    opt_item_filter_build(doc);
    zitem* path = nullptr;
    zitemref ref = doc->pos;
    ref.section = view->cur.section != nullptr ? view->cur.section : doc->pos.section;
    const int16_t mode = about ? PATH_TYPE_AROUND : PATH_TYPE_PLAIN;
    // Only AT can lead here: ABOUT and LOOP have added a target, and a call with none of them has
    // been refused above.
    if (targets.empty()) {
        zcoord_tag target = start;
        path = path_follow(ref, &seldata_global, start, angle, &target, side, PATH_TYPE_START_ITEM, gap);
    } else {
        for (size_t i = 0; i < targets.size() && msgcode_ok(); ++i) {
            zcoord_tag target = targets[i];
            zitem* piece = path_follow(ref, &seldata_global, start, angle, &target, side, mode, gap);
            if (piece == nullptr) continue;
            zitem* last = piece;
            while (last->link != nullptr) last = last->link;
            itemlist_concat(piece, &path);
            if (i + 1 < targets.size()) {
                // The next piece sets off from where this one really ended, in the direction the
                // trace had there, and not from the target asked for. A target that gave no piece
                // leaves start and angle as they were.
                start = item_end_point_val(last);
                angle = zpathstate.direction;
            }
        }
    }
    filter_reset(&seldata_global);
    if (!msgcode_ok()) {
        itemlist_free(&path);
        zdispfmt->gap = saved_gap;
        return;
    }
    if (path == nullptr) {
        zdispfmt->gap = saved_gap;
        msgcode_set("UINPTH");
        return;
    }
    if (!keep) {
        // A document with the marking flag (the flag seg_intersection_mark
        // reads) takes backtracks off the head as well and marks long runs.
        if (doc->flag2 != 0) chain_remove_backtracks_marked(&path);
        else chain_remove_backtracks(path);
        if (path == nullptr) {
            // Nothing but backtracks: no path.
            zdispfmt->gap = saved_gap;
            msgcode_set("UINPTH");
            return;
        }
        if (about && path->link != nullptr) chain_rotate_to_corner(&path);
        chain_join_tangent(path, geom_tol, true);
        // A thin loop sets the message code, which skips the offset and the insertion below; the
        // steps that free the path and restore the gap still run.
        if (is_loop) follow_loop_check(gap, &path);
    }
    if (msgcode_ok() && std::fabs(offset) > 0.0f) {
        itemlist_beziers_to_arcs(doc, &path);
        const int kind = chain_offset_auto(offset, extend ? OFFSET_CORNER_EXTEND : OFFSET_CORNER_ARC, &path);
        if (path == nullptr) offset_fail_code(kind);
        else itemlist_flat_arcs_to_lines(path);
    }
    if (msgcode_ok() && path != nullptr) {
        // Needed again for a path without an offset, whose Beziers have not been converted yet.
        itemlist_beziers_to_arcs(doc, &path);
        chain_insert_lines(path);
    }
    itemlist_free(&path);
    zdispfmt->gap = saved_gap;
    if (msgcode_ok()) {
        // The range runs from the current line saved before the trace to the one the insertion
        // left behind.
        change_note_new_node_range(doc, view->cur.section, first_line, view->cur_line);
        change_flag_set(doc);
    }
}

// ---- LOOK

int ray_item_hits(const zcoord_tag* start, float direction, const zitem* item, zcoord_tag* points)
{
    // Instead of the endless ray, a short probe line near the item is intersected with it, which
    // keeps the single-precision coordinates small in span. An item with an empty extent gives no
    // hits.
    zsize_tag b;
    item_extent(const_cast<zitem*>(item), &b);
    if (extent_is_empty(&b)) return 0;
    const double ux = std::cos(direction), uy = std::sin(direction);
    const double cx = 0.5 * (b.xmin + b.xmax), cy = 0.5 * (b.ymin + b.ymax);
    const double t = (cx - start->x) * ux + (cy - start->y) * uy;
    // No point of the box is farther from its centre than half its width plus height, so the probe
    // spans every crossing. For a box from (10, -1) to (14, 1) and a ray along x from the origin,
    // half is 0.5 * (4 + 2) + 1 = 4 and the probe runs from x = 8 to 16.
    const double half = 0.5 * ((b.xmax - b.xmin) + (b.ymax - b.ymin)) + 1.0;
    const double mx = start->x + t * ux, my = start->y + t * uy;
    const zcoord_tag a{static_cast<float>(mx - half * ux), static_cast<float>(my - half * uy)};
    const zcoord_tag e{static_cast<float>(mx + half * ux), static_cast<float>(my + half * uy)};
    zitem* probe = item_new_line_typed(&a, &e, 1, 0);
    int16_t n = 0;
    zisectresult r[isect_result_max];
    item_intersect(item, probe, &n, r);
    item_free(&probe);
    int k = 0;
    // The array passed in must hold isect_result_max points. The probe can reach behind the ray's
    // start, so the caller has to sort out hits that lie there.
    for (int i = 0; i < n && i < isect_result_max; ++i) points[k++] = {r[i].x, r[i].y};
    return k;
}

// Keeps the nearest crossing beyond the gap while it scans the view's current section, or the
// document's position without a view. It then stores the item's reference text and the point in
// the variables named in the statement.
void look_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    // The text goes to the last text variable, the point to the last pair of
    // number variables.
    int text_var = 0, x_var = 0;
    // Later names replace earlier ones. Three number variables in a row give the pair 2 and 3,
    // since number 3 has no partner behind it.
    for (int i = 1; i <= zstate->stmt_name_count; ++i) {
        if (zstate->stmt_names[static_cast<size_t>(i)].kind == VARKIND_STRING) text_var = i;
        else if (i + 1 <= zstate->stmt_name_count && zstate->stmt_names[static_cast<size_t>(i)].kind == VARKIND_REAL &&
                 zstate->stmt_names[static_cast<size_t>(i) + 1].kind == VARKIND_REAL)
            x_var = i;
    }
    if (text_var == 0 && x_var == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    zcoord_tag start = view != nullptr ? view->cur_point : zcoord_tag{0, 0};
    if (opt_given(kwno::K_FROM)) opt_get_point(kwno::K_FROM, f, &start);
    if (opt_given(kwno::K_GAP)) zdispfmt->gap = gap_option(f, zdispfmt->gap);
    if (!msgcode_ok()) return;
    const float gap = zdispfmt->gap;
    if (!opt_given(kwno::K_AT)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float angle = opt_get_angle(kwno::K_AT, 1.0f);
    if (!msgcode_ok()) return;
    opt_item_filter_build(doc);
    const double ux = std::cos(angle), uy = std::sin(angle);
    double best = far_away;
    // Stays at the start when nothing is hit, so the number variables then receive the start point
    // and the text variable an empty text.
    zcoord_tag hit = start;
    char text[text_out_max] = {0};
    int16_t text_len = 0;
    zitemref from = view != nullptr ? view->cur : doc->pos;
    zscandata* scan = nullptr;
    scan_start(&from, nullptr, gap, &seldata_global, 1, xform_identity, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
        if (it == nullptr) continue;
        zcoord_tag pts[isect_result_max];
        int n = 0;
        if (it->kind == TCONLINE) {
            const zconline* c = static_cast<const zconline*>(it);
            const double det = ux * c->vector.y - uy * c->vector.x;
            if (std::fabs(det) > conline_parallel_sine) {
                const double dx = c->point.x - start.x, dy = c->point.y - start.y;
                // The distance t along the ray solves start + t * u = point + s * vector. For a
                // ray along x from the origin and a vertical line at x = 10, det is 1 and t is 10.
                const double t = (dx * c->vector.y - dy * c->vector.x) / det;
                pts[n++] = {static_cast<float>(start.x + t * ux), static_cast<float>(start.y + t * uy)};
            }
        } else if (it->kind == TLINE || it->kind == TBEZIER) {
            n = ray_item_hits(&start, angle, it, pts);
        }
        for (int i = 0; i < n; ++i) {
            const double along = (pts[i].x - start.x) * ux + (pts[i].y - start.y) * uy;
            // A hit behind the start has a negative distance, and one within the gap belongs to
            // something the start already touches, so both are dropped. Of equal distances the
            // first found wins.
            if (along > gap && along < best) {
                best = along;
                hit = pts[i];
                char path[ITEMREF_PATH_MAX];
                int len = 0;
                itemref_path(&scan->pos, path, &len, ITEMREF_PATH_MAX);
                text_len = 0;
                pick_ref_text(text, &text_len, path, len, it->line, true);
                // A code left over from building the text would otherwise end the command at the
                // check after the scan.
                msgcode_clear();
            }
        }
        item_free(&it);
    }
    if (scan != nullptr) scan_end(&scan);
    filter_reset(&seldata_global);
    if (!msgcode_ok()) return;
    if (best >= far_away) text_len = 0;
    vars_declare_listed(doc);
    if (!msgcode_ok()) return;
    if (text_var > 0) var_set_string_packed(doc, &zstate->stmt_names[static_cast<size_t>(text_var)], true, text, text_len);
    if (x_var > 0) {
        var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(x_var)], true, hit.x / f);
        var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(x_var) + 1], true, hit.y / f);
    }
    if (msgcode_is("UIVDEF")) msgcode_clear();
}

// ---- MFOLLOW

void mfollow_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    if (!opt_given(kwno::K_POSITIONAL) || opt_value_count(kwno::K_POSITIONAL) < 2) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    const float offset = opt_given(kwno::K_OFFSET) ? opt_get_length(kwno::K_OFFSET, f) : 0.0f;
    const bool extend = opt_given(kwno::K_EXTEND);
    const bool typed = opt_given(kwno::K_TYPE);
    const int16_t type = typed ? opt_get_signed_int(kwno::K_TYPE, 1.0f) : 1;
    const int16_t pointage = opt_given(kwno::K_POINTAGE) ? opt_get_pointage() : 0;
    if (!msgcode_ok()) return;
    // The values are a start point followed by pieces, each a code k with its numbers: 3 is a line
    // to a point, 4 an arc through a middle point to an end, 5 and up a given line followed to a
    // point, and lower codes a traced path to a point.
    const int v0 = opt_first_value(kwno::K_POSITIONAL);
    const int vend = v0 + opt_value_count(kwno::K_POSITIONAL);
    int text = opt_text_count(kwno::K_POSITIONAL) > 0 ? opt_first_text(kwno::K_POSITIONAL) : 0;
    // The pieces are counted before anything is traced.
    int pieces = 0;
    // Has to step over the values just as the tracing loop does. A start point, a line (3, x, y)
    // and an arc (4 and two points) make 2 + 3 + 5 = 10 values and two pieces.
    for (int i = v0 + 2; i < vend;) {
        const int k = static_cast<int>(optval(i));
        i += 1 + (k == 4 ? 4 : k >= 5 ? 3 : 2);
        ++pieces;
    }
    if (pieces > mfollow_pieces_max) {
        msgcode_set("UIDINV");
        return;
    }
    opt_line_filter_build(doc);
    if (doc->kind == DOC_LAYOUT) {
        // A layout follows only the one-up layer classes its view shows.
        // Kind 3 is the layout (manufacturing documents are kind 2): the
        // one-up layer classes this takes over exist only in a layout.
        uint8_t classes[LAYER_CLASS_FLAGS_MAX];
        filter_layer_classes_get(&view->filter, classes, LAYER_CLASS_FLAGS_MAX);
        filter_layer_classes_set(&seldata_global, classes, LAYER_CLASS_FLAGS_MAX);
    }
    const float saved_gap = zdispfmt->gap;
    auto point_at = [&](int i) { return zcoord_tag{optval(i) * f, optval(i + 1) * f}; };
    zcoord_tag cur = point_at(v0);
    float dir = 0;
    bool first_piece = true;
    zitem* path = nullptr;
    zitem* tail = nullptr;
    zitemref ref = view->cur;
    for (int i = v0 + 2; i < vend && msgcode_ok();) {
        const int k = static_cast<int>(optval(i++));
        zitem* piece = nullptr;
        if (k == 3) {
            const zcoord_tag end = point_at(i);
            i += 2;
            piece = item_new_line_typed(&cur, &end, type, pointage);
        } else if (k == 4) {
            const zcoord_tag mid = point_at(i), end = point_at(i + 2);
            i += 4;
            item_new(&piece, TLINE);
            piece->type = type;
            piece->pointage = pointage;
            seg_arc_3points(&cur, &mid, &end, &item_as_line(piece)->seg);
        } else if (k >= 5) {
            const int v = i;
            const zcoord_tag end = point_at(i + 1);
            i += 3;
            // Code 5 keeps an arc's own running sense, 6 and above turn it round.
            piece = line_arc_follow(&cur, &end, v, text, k >= 6);
            ++text;
            if (piece != nullptr) {
                piece->type = type;
                piece->pointage = pointage;
            }
        } else {
            const zcoord_tag end = point_at(i);
            i += 2;
            // Only a path that opens with a traced piece needs this; later pieces go on in the
            // direction the piece before them left.
            if (first_piece) dir = std::atan2(end.y - cur.y, end.x - cur.x);
            for (float g : mfollow_gaps) {
                zdispfmt->gap = g;
                // Set afresh for each gap, since path_follow gets its address and may move it.
                zcoord_tag target = end;
                // Codes 1 and 2 become side 0 and 1, the same values that LEFT and RIGHT have in
                // follow_cmd.
                piece = path_follow(ref, &seldata_global, cur, dir, &target, static_cast<int16_t>(k - 1),
                                    PATH_TYPE_PLAIN, g);
                // Only a missing path without a message code leads to the next gap; a real failure
                // stops at once and ends the outer loop too.
                if (piece != nullptr || !msgcode_ok()) break;
            }
            if (piece != nullptr) dir = zpathstate.direction;
        }
        first_piece = false;
        if (piece == nullptr) continue;
        zitem* last = piece;
        while (last->link != nullptr) last = last->link;
        if (k >= 3 && last->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(last)->seg;
            // For an arc this is the direction of its chord, from start to end, and a traced piece
            // after it sets off that way.
            dir = std::atan2(g.end.y - g.start.y, g.end.x - g.start.x);
        }
        cur = item_end_point_val(last);
        // Items are unlinked one by one and appended at the tail, so the chain keeps the running
        // order and need not be walked again for each piece.
        while (piece != nullptr) {
            zitem* it = piece;
            piece = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &path, &tail);
        }
    }
    zdispfmt->gap = saved_gap;
    filter_reset(&seldata_global);
    if (!msgcode_ok()) {
        itemlist_free(&path);
        return;
    }
    if (path == nullptr) {
        msgcode_set("UINPTH");
        return;
    }
    // DELete: the lines the traced path runs along go (the copy is taken
    // before any offset). The double-line pass is asked for by option
    // keyword 65, which is DELete in the option table; the name CREate
    // belongs to the command table's entry 65 and is no option of this
    // command, so the keyword's number decides, and the word says what the
    // pass does to the lines.
    zitem* traced = opt_given(kwno::K_DELETE) ? itemlist_copy(path) : nullptr;
    if (std::fabs(offset) > 0.0f) {
        itemlist_beziers_to_arcs(doc, &path);
        const int kind = chain_offset_auto(offset, extend ? OFFSET_CORNER_EXTEND : OFFSET_CORNER_ARC, &path);
        if (path == nullptr) {
            if (kind == 1 || kind == 2) offset_fail_code(kind);
            else msgcode_set("WILNON");
            // The path is already null here, so the copy is all that is left to free.
            itemlist_free(&traced);
            return;
        }
    }
    if (typed) itemlist_set_attrs(path, pointage, type, 0);
    // BNUMDEF sets automatic bridges, BRIDGE alone keeps those the pieces brought with them, and
    // without either all bridges are removed.
    if (opt_given(kwno::K_BNUMDEF)) itemlist_bridges_auto(doc, path);
    else if (!opt_given(kwno::K_BRIDGE)) itemlist_clear_bridges(path);
    if (traced != nullptr) {
        zitemtree* along = nullptr;
        // From here the copied path is held by the temporary tree, and freeing that tree is the
        // only release it gets.
        chain_to_temp_tree(traced, &along);
        zitemtree* sections[mfollow_layers_max];
        const int n = opt_layer_sections(doc, sections, mfollow_layers_max);
        // This pass runs before the new path is put into the document, so the path's own lines
        // cannot be taken for doubles of the trace.
        for (int i = 0; i < n && msgcode_ok(); ++i)
            doubles_pass_run(nullptr, doc, sections[i], along, nullptr, doubles_tol, true);
        itemtree_free(&along);
        if (!msgcode_ok()) {
            itemlist_free(&path);
            return;
        }
    }
    view_new_labelled_line("F");
    // Making the labelled line moves the current line on by LABELLED_LINE_ADVANCE, so the section
    // just made is looked up that far back.
    zitemtree* section = msgcode_ok() && view->cur.section != nullptr
                             ? section_find_line(view->cur.section, view->cur_line - LABELLED_LINE_ADVANCE)
                             : nullptr;
    if (section == nullptr || section->header == nullptr) {
        itemlist_free(&path);
        return;
    }
    // Class 1000 marks a group and lies just below the colour classes, so area_graphics does not
    // take it for a colour.
    section->header->sclass = static_cast<int16_t>(opt_given(kwno::K_GROUP) ? 1000 : 0);
    // The path is handed to the section and not freed here. The tree above is updated next, before
    // the change is noted, so that it takes in the new items.
    section_append_items(doc, path, section, LINE_LAST);
    itemtree_update_up(section);
    change_note_new_node(doc, section);
    change_flag_set(doc);
}
