// The copy engine: options read, the selected items collected once through a
// processed scan into one bracketed item list (section items open, null
// items close), room found for the new lines, and the list placed once per
// repetition under a transform that moves on by one step (and turns by the
// per-repetition rotation) each time.

#include "kernel/commands/copy_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/commands/copy_refs.h"
#include "kernel/draw/dim_cmds.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/section_delete_lines.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/layout/ruletypes_paste.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/model/line_queries.h"

namespace {

// section_unique_name's mode that raises trailing characters 1..9, A..Z.
constexpr int SECTION_NAME_BUMP = 1;
constexpr int CMD_COPY = 56;
constexpr int CMD_DIMENSION = 76;
constexpr int CMD_DUPLICATE = 91;
constexpr int CMD_KERF = 149;
constexpr int CMD_TRANSFORM = 349;

constexpr int KW_BY = 22;
constexpr int KW_COORD = 50;
constexpr int KW_CONVLP5 = 49;
constexpr int KW_CP = 54;
constexpr int KW_EXTEND = 101;
constexpr int KW_FILE = 107;
constexpr int KW_FONT = 114;
constexpr int KW_FROM = 119;
constexpr int KW_GROUP = 128;
constexpr int KW_ITEMS = 138;
constexpr int KW_ITEMREF = 140;
constexpr int KW_OFFSET = 179;
constexpr int KW_PIPE = 197;
constexpr int KW_POSITION = 204;
constexpr int KW_PROCESS = 206;
constexpr int KW_REGROUP = 213;
constexpr int KW_REVERSE = 216;
constexpr int KW_SECTION = 224;
constexpr int KW_STRETCH = 242;
constexpr int KW_STROKE = 243;
constexpr int KW_TIMES = 263;

constexpr int LEVELS_MAX = 50;           // section levels a copy may reach
constexpr int RESTART_ABOVE = 10000;     // deeper levels restart at 100 above this line
constexpr double STRETCH_TOL = 1e-5;

// Working state of one run.
struct zcopyrun {
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    int command = 0;
    bool transform = false;   // TRAnsform and KERf: in place
    bool duplicate = false;
    bool dimension = false;
    bool itemref = false;
    bool times = false;
    bool file = false;
    bool reverse = false;
    bool selective = false;
    int specs = 0;
    float offset = 0.0f;

    int16_t start_line = 0;
    int16_t start_step = 100;
    int16_t next_line = LINE_NONE_AFTER;
    bool at_end = false;
    int16_t begin_line = 0;       // where the copies were to begin
    zitemref holder{};            // with ITEMREF: the section holding the labelled one
    zitemtree* labelled = nullptr;
    zitemref target{};
    zitemtree* base_section = nullptr;   // the section the copies go into
    int target_depth = 0;

    // Transform mode: the range replaced.
    int16_t range_first = 0;
    int16_t range_last = 0;
    bool range_to_end = false;

    zitem* collected = nullptr;
    zitem* reversed = nullptr;
    int top_count = 0;
    int max_depth = 0;
    int16_t first_source = LINE_NONE_AFTER;
    int16_t last_relative = 0;
    bool plain = false;
    bool keep_includes = false;

    long items_copied = 0;
    long sections_copied = 0;
    // Lines of the entries the copies made in the section copied into:
    // lines of that section that were there before may stand between them.
    std::vector<int16_t> made_lines;
    int repetitions = 1;

    ztransform_tag T{};
    ztransform_tag S{};
    bool stretch = false;
    zcoord_tag p0{}, p1{}, v{}, q{};

    zitemref source{};
    zchainnode* pipeline = nullptr;
    zscandata* scan = nullptr;
};

// Number of section levels from the node up to its document's root.
int node_depth(const zitemtree* node)
{
    int d = 0;
    while (node && node->header && node->header->parent) {
        node = node->header->parent;
        d++;
    }
    return d;
}

void echo_fail(int keyword, const char* code)
{
    cmdecho_append_keyword(keyword, doc_unit_factor());
    msgcode_set(code);
}

// Moves the view's current section (and the target) to node.
void target_set(zcopyrun& r, zitemtree* node)
{
    r.target.section = node;
    r.view->cur.section = node;
}

// Steps 1 to 10: options, room markers, transform and pipeline.
void engine_prepare(zcopyrun& r)
{
    zview_tag* v = r.view;
    r.file = opt_given(KW_FILE);
    r.reverse = opt_given(KW_REVERSE);
    bool coord = opt_given(KW_COORD);
    (void)coord;
    bool processing = opt_given(KW_PIPE) || opt_given(KW_PROCESS);
    if (v) {
        r.start_line = v->cur_line;
        r.start_step = v->line_step;
    }
    opt_item_filter_level(r.doc, r.command == CMD_COPY ? 1 : 0);
    if (!msgcode_ok())
        return;
    zstate->dim_extend = opt_given(KW_EXTEND) ? 1 : 0;
    opt_range_count(&r.selective, &r.specs);
    float unit = r.doc ? r.doc->unit : 1.0f;
    if (opt_given(KW_OFFSET))
        r.offset = opt_get_length(KW_OFFSET, unit);
    if (!msgcode_ok())
        return;

    // 2: a current workspace and line; the next line in the way.
    current_line_check();
    if (!msgcode_ok())
        return;
    view_line_find_from(v->cur_line, &r.next_line);
    r.at_end = r.next_line > LINE_LAST;

    // 3: with ITEMREF the copies go into a new labelled section.
    if (r.itemref) {
        itemref_copy(&v->cur, &r.holder);
        view_new_labelled_line(r.times ? "CT" : "C");
        if (!msgcode_ok())
            return;
        // The labelled section sits one shown number before the new current line.
        r.labelled = section_find_line(v->cur.section, v->cur_line - 100);
        if (!r.labelled || !r.labelled->header) {
            msgcode_set("USNNOT");
            return;
        }
        itemref_copy(&v->cur, &r.holder);
        target_set(r, r.labelled);
        v->cur_line = 100;
        // The new section is empty: nothing stands in the way of the copies.
        r.next_line = LINE_NONE_AFTER;
        r.at_end = true;
    }

    // 4: the target.
    itemref_copy(&v->cur, &r.target);
    r.base_section = r.target.section;
    r.target_depth = node_depth(r.target.section);

    // 5: the range replaced in place.
    if (r.transform) {
        if (r.specs >= 2)
            r.selective = true;
        bool values = opt_given(OPTARG_POSITIONAL) && opt_value_count(OPTARG_POSITIONAL) > 0;
        if (values && opt_text_count(OPTARG_POSITIONAL) > 0)
            msgcode_set("UITLIM");
        if (r.selective)
            msgcode_set("UITLIM");
        else if (v->cur_line == 0)
            msgcode_set("UIDPOS");
        else if (opt_given(KW_SECTION))
            echo_fail(KW_SECTION, "UIKCON");
        if (!msgcode_ok())
            return;
        zitemtree* sec = v->cur.section;
        int k = values ? OPTARG_POSITIONAL : (opt_given(KW_ITEMS) ? KW_ITEMS : -1);
        if (k >= 0 && opt_value_count(k) > 0) {
            int n = opt_first_value(k);
            float first = optval(n);
            r.range_first = first == 0.0f ? line_find_from(sec, LINE_FIRST) : optval_get_line(n);
            r.range_last = opt_value_count(k) >= 2 ? optval_get_line(n + 1) : line_last(sec);
            if (!msgcode_ok())
                return;
        } else {
            r.range_first = line_find_from(sec, LINE_FIRST);
            r.range_last = line_last(sec);
        }
        r.range_to_end = line_after_range(sec, r.range_first, r.range_last) > LINE_LAST;
    }

    // 6, 7
    if (r.dimension || opt_given(KW_OFFSET) || processing)
        r.selective = true;
    if (r.times) {
        int n = opt_get_int(KW_TIMES);
        if (!msgcode_ok())
            return;
        if (n < 1) {
            echo_fail(KW_TIMES, "UIDVAL");
            return;
        }
        r.repetitions = n;
    }

    // 8: the transform; a stretch is applied by the scan itself.
    opt_get_transform(&r.T, &r.p0, &r.p1, &r.v, &r.q);
    if (!msgcode_ok())
        return;
    // FROm with BY (and no POSition) names the from-point moved by BY: the
    // copies start from it, not from the point BY already reached.
    if (opt_given(KW_FROM) && !opt_given(KW_POSITION))
        r.q = r.p0;
    double c1 = std::fabs(r.T.a) + std::fabs(r.T.c);
    double c2 = std::fabs(r.T.b) + std::fabs(r.T.d);
    r.stretch = std::fabs(c1 - c2) > STRETCH_TOL * (c1 + c2);
    if (r.stretch) {
        if (opt_given(KW_POSITION)) {
            zcoord_tag at{};
            xform_apply_point(r.p0.x, r.p0.y, &r.T, &at);
            r.T.tx += r.q.x - at.x;
            r.T.ty += r.q.y - at.y;
        }
        if (r.repetitions >= 2) {
            echo_fail(KW_TIMES, "UIKCON");
            return;
        }
    } else {
        r.T.tx -= r.v.x;
        r.T.ty -= r.v.y;
        double det = std::fabs(static_cast<double>(r.T.a) * r.T.d - static_cast<double>(r.T.b) * r.T.c);
        double sc = std::sqrt(det);
        if (sc <= 0.0)
            sc = 1.0;
        r.S.a = static_cast<float>(r.T.a / sc);
        r.S.b = static_cast<float>(r.T.b / sc);
        r.S.c = static_cast<float>(r.T.c / sc);
        r.S.d = static_cast<float>(r.T.d / sc);
        r.S.tx = r.p1.x - (r.S.a * r.p1.x + r.S.b * r.p1.y);
        r.S.ty = r.p1.y - (r.S.c * r.p1.x + r.S.d * r.p1.y);
    }

    // 9: the pipeline.
    proc_scan_pipeline_parse(r.doc, &r.pipeline);
    if (!msgcode_ok())
        return;
    if (r.dimension) {
        scan_step_insert(STEP_DIMENSION, &r.pipeline);
        if (zstate->dim_extend)
            opt_get_point(KW_EXTEND, unit, &zstate->dim_extend_point);
    } else if (opt_given(KW_OFFSET)) {
        scan_step_insert(STEP_OFFSET, &r.pipeline);
        pipeline_offset_set(r.pipeline, r.offset);
    }
    if (!msgcode_ok())
        return;

    // 10: the plain duplicate form.
    bool reshaping = opt_given(KW_PIPE) || opt_given(KW_PROCESS) || opt_given(KW_STRETCH) ||
                     opt_given(KW_OFFSET);
    r.keep_includes = r.duplicate && !r.selective && !reshaping;
    r.plain = r.keep_includes && r.specs < 2;
}

// The copied sub-sections take names made unique where they go, by
// raising trailing characters through 1..9, A..Z: a section without a
// name (its blank name stands for the section it is in, which always
// exists) becomes "1", or the first of "2".."Z", "11".. that is free, and a
// group "G90" copied beside itself becomes "G901". A name for which no
// candidate is left is refused here, before anything is placed: found
// halfway through the copies, it left those already placed in the design
// with no undo note. Below the first level the copies go into new sections,
// where every name can be made.
void copy_names_check(const zcopyrun& r)
{
    int depth = 0;
    for (const zitem* e = r.collected; e != nullptr && msgcode_ok(); e = e->link) {
        if (e->kind == TNULL) {
            depth--;
            continue;
        }
        if (e->kind != TSECTION)
            continue;
        depth++;
        if (depth != 2)
            continue;   // the source section itself, or a section inside a new copy
        char name[SECTION_NAME_LEN];
        std::memcpy(name, item_as_section(e)->name, SECTION_NAME_LEN);
        section_unique_name(SECTION_NAME_BUMP, &r.target, name);
    }
}

// Steps 11 to 14: the collected list.
void engine_collect(zcopyrun& r)
{
    opt_get_section(false, &r.source);
    if (!msgcode_ok())
        return;
    proc_scan_start(&r.source, &seldata_global, 1, r.stretch ? r.T : xform_identity, r.pipeline,
                    opt_given(KW_COORD) ? 5 : 2, &r.scan);
    if (!msgcode_ok() || !r.scan)
        return;
    if (r.itemref && r.labelled)
        itemrefs_trim_before_line(r.labelled, r.scan->ref_set);
    r.begin_line = r.view->cur_line;

    zitem* tail = nullptr;
    int depth = 0;
    bool first = true;
    for (;;) {
        zitem* it = nullptr;
        zscandata* s = proc_scan_next(&r.scan, &it);
        if (it && it->kind == TNULL && depth <= 1) {
            // A line number of 0 among the values makes the scan close a
            // level that it never opened; the source's own level is closed
            // once, at the end, so that the list's brackets pair up for the
            // walk.
            item_free(&it);
        }
        if (it) {
            if (it->kind == TNULL) {
                depth--;
            } else {
                // The source's own section item comes first; it is not an entry.
                bool own = first && it->kind == TSECTION;
                if (!own && (r.duplicate ? depth == 1 : true))
                    r.top_count++;
                if (r.plain && depth == 1) {
                    if (r.first_source == LINE_NONE_AFTER) {
                        r.first_source = it->line;
                        it->line = 0;
                    } else {
                        it->line = static_cast<int16_t>(it->line - r.first_source);
                    }
                    r.last_relative = std::max(r.last_relative, it->line);
                }
                if (it->kind == TSECTION) {
                    zsectitem* sec = item_as_section(it);
                    if (sec->include && !own) {
                        if (r.keep_includes) {
                            if (r.scan)
                                scan_skip_section(r.scan);
                        } else {
                            sec->include = 0;
                            std::memset(sec->path, 0, sizeof sec->path);
                        }
                    }
                    depth++;
                } else if (r.scan) {
                    it->link = nullptr;
                    ruletypes_map_pasted(&r.scan->pos, it);
                }
                r.max_depth = std::max(r.max_depth, depth);
            }
            first = false;
            it->link = nullptr;
            itemlist_append_tail(it, &r.collected, &tail);
        }
        if (!s || !msgcode_ok())
            break;
    }
    if (r.scan)
        scan_end(&r.scan);
    if (!msgcode_ok())
        return;
    for (; depth > 0; depth--)
        itemlist_append_tail(item_new_end(), &r.collected, &tail);

    // 13
    if (r.top_count == 0 && r.command != CMD_TRANSFORM) {
        msgcode_set("WILNON");
        return;
    }
    if (r.max_depth + r.target_depth > LEVELS_MAX) {
        msgcode_set("UWSLEV");
        return;
    }
    // 14
    if (r.selective)
        itemlist_drop_empty_sections(&r.collected);
    if (r.duplicate) {
        copy_names_check(r);
        if (!msgcode_ok())
            return;
    }
    if (r.reverse) {
        if (r.repetitions == 1) {
            itemlist_reverse_nested(&r.collected, true, false, &r.reversed);
        } else {
            itemlist_reverse_nested(&r.collected, false, false, &r.reversed);
        }
    }
}

// Step 15: room for the new lines; false with "UILSPA" when none.
bool engine_room(zcopyrun& r)
{
    zview_tag* v = r.view;
    int step = v->line_step > 0 ? v->line_step : 100;
    bool choose = false;
    if (r.plain) {
        if (line_last(r.target.section) == 0 && r.first_source != LINE_NONE_AFTER)
            v->cur_line = r.first_source;
        long need = static_cast<long>(v->cur_line) + static_cast<long>(step + r.last_relative) * r.repetitions - step;
        if (r.next_line <= need) {
            r.plain = false;
            choose = true;
        }
    } else {
        if (r.transform) {
            r.next_line = line_after_range(v->cur.section, r.range_first, r.range_last);
            v->cur_line = r.range_first;
        }
        long need = static_cast<long>(v->cur_line) + static_cast<long>(step) * r.repetitions * r.top_count;
        choose = r.next_line <= need;
    }
    if (choose) {
        long count = static_cast<long>(r.repetitions) * std::max(r.top_count, 1);
        int16_t s = 0;
        line_step_choose(v->cur_line, r.next_line, static_cast<int>(std::min(count, 100000L)), step, &s);
        if (!msgcode_ok() || s <= 0) {
            if (msgcode_ok())
                msgcode_set("UILSPA");
            return false;
        }
        v->line_step = s;
    }
    r.begin_line = v->cur_line;
    return true;
}

// One placed copy: numbering, transform, insertion. Returns the new node.
zitemtree* place_copy(zcopyrun& r, zitem* copy)
{
    zitemtree* sec = r.target.section;
    int16_t last = line_last(sec);
    // In a section this copy made, entries follow its last line; in the
    // section copied into, only a line already taken moves the copy there.
    bool made = sec != r.base_section;
    if (last >= copy->line && (made || section_find_line(sec, copy->line) != nullptr)) {
        if (last >= LINE_LAST) {
            // No line is left after the last one of the section.
            item_free(&copy);
            msgcode_set("UILSPA");
            return nullptr;
        }
        copy->line = static_cast<int16_t>(last + 1);
        r.view->cur_line = copy->line;
    }
    bool section = copy->kind == TSECTION;
    const int16_t line = copy->line;
    zitemtree* node = itemtree_insert_item(r.doc, &copy, sec);
    if (node && sec == r.base_section)
        r.made_lines.push_back(line);
    if (section && node)
        target_set(r, node);
    return node;
}

// Step 18: one repetition's walk over the list.
void engine_walk(zcopyrun& r, zitem* list, const ztransform_tag& M, int16_t start_line, bool mirrored,
                 std::array<int16_t, LEVELS_MAX + 2>& level_lines, int16_t kept_step, int16_t* top_line)
{
    zview_tag* v = r.view;
    int16_t first_line = r.doc->first_line > 0 ? r.doc->first_line : 100;
    int16_t mirror_line = static_cast<int16_t>(start_line + r.last_relative);
    int depth = 0;
    int prev_depth = 0;
    std::array<zitemtree*, LEVELS_MAX + 2> opened{};
    for (zitem* e = list; e && msgcode_ok(); e = e->link) {
        if (!r.duplicate) {
            // In place the sub-sections of the range stay where they are
            // (see engine_run): only the range's own items are replaced.
            if (e->kind == TSECTION || e->kind == TNULL) {
                depth += e->kind == TSECTION ? 1 : -1;
                continue;
            }
            if (r.transform && depth > 1)
                continue;
            zitem* copy = item_copy(e);
            copy->line = v->cur_line;
            if (!r.stretch)
                xform_apply_item(&M, copy);
            r.items_copied++;
            if (!place_copy(r, copy))
                break;
            view_line_advance();
            continue;
        }
        if (e->kind == TNULL) {
            int left = depth;
            depth--;
            if (depth >= 1 && left >= 2) {
                zitemtree* gone = opened[static_cast<size_t>(left)];
                if (!r.plain && gone && itemtree_is_empty(gone) && gone->kind != TREE_PLACED) {
                    int s = kept_step > 0 ? kept_step : 100;
                    level_lines[static_cast<size_t>(depth)] =
                        static_cast<int16_t>(level_lines[static_cast<size_t>(depth)] + s);
                }
                zitemtree* parent = r.target.section && r.target.section->header
                                        ? r.target.section->header->parent : nullptr;
                if (parent)
                    target_set(r, parent);
            }
            continue;
        }
        int entry_depth = depth;
        zitem* copy = item_copy(e);
        if (r.plain) {
            // Top-level entries keep their distances, deeper ones their own lines.
            if (depth == 1) {
                v->cur_line = static_cast<int16_t>(mirrored ? mirror_line - e->line : start_line + e->line);
                copy->line = v->cur_line;
            }
        } else {
            if (depth != prev_depth && depth >= 1) {
                if (depth > prev_depth)
                    level_lines[static_cast<size_t>(prev_depth)] = v->cur_line;
                else
                    level_lines[static_cast<size_t>(prev_depth)] = first_line;
                v->cur_line = level_lines[static_cast<size_t>(depth)];
                if (depth == 1) {
                    v->line_step = kept_step;
                } else {
                    v->line_step = v->default_step > 0 ? v->default_step : 100;
                    if (v->cur_line > RESTART_ABOVE)
                        v->cur_line = 100;
                    int16_t s = 0;
                    line_step_choose(v->cur_line, LINE_NONE_AFTER, itemlist_count_top(e), 0, &s);
                    msgcode_clear();
                    if (s > 0 && s < v->line_step)
                        v->line_step = s;
                }
            }
            copy->line = v->cur_line;
        }
        prev_depth = depth;
        if (!r.stretch)
            xform_apply_item(&M, copy);
        if (copy->kind == TSECTION) {
            depth++;
            if (depth == 1) {
                item_free(&copy);   // the source section itself
                continue;
            }
            r.sections_copied++;
            zsectitem* s = item_as_section(copy);
            section_unique_name(SECTION_NAME_BUMP, &r.target, s->name);
            if (!msgcode_ok()) {
                item_free(&copy);
                break;
            }
            if (s->include)
                workspace_load_referenced(r.doc, s->path, true);
            if (!msgcode_ok()) {
                item_free(&copy);
                break;
            }
        } else {
            r.items_copied++;
        }
        if (line_last(r.target.section) == 0 && copy->line > RESTART_ABOVE && depth >= 1 && !r.plain) {
            copy->line = 100;
            v->cur_line = 100;
        }
        bool section = copy->kind == TSECTION;
        zitemtree* node = place_copy(r, copy);
        if (!node)
            break;
        if (section && depth >= 0 && depth <= LEVELS_MAX + 1)
            opened[static_cast<size_t>(depth)] = node;
        if (!r.plain) {
            // The line after a sub-section's own line belongs to the level it sits in.
            if (section) {
                zitemtree* inner = r.target.section;
                zitemtree* outer = inner->header ? inner->header->parent : nullptr;
                if (outer)
                    r.view->cur.section = outer;
                view_line_advance();
                r.view->cur.section = inner;
            } else {
                view_line_advance();
            }
            if (entry_depth == 1)
                *top_line = v->cur_line;
        }
    }
}

void engine_place(zcopyrun& r)
{
    zview_tag* v = r.view;
    int16_t first_line = r.doc->first_line > 0 ? r.doc->first_line : 100;
    std::array<int16_t, LEVELS_MAX + 2> level_lines{};
    ztransform_tag Tn = r.T;
    int16_t start = v->cur_line;
    int16_t top_line = v->cur_line;
    zitemref base_target = r.target;
    for (int n = 1; n <= r.repetitions && msgcode_ok(); ++n) {
        // 18.1
        top_line = v->cur_line;
        int16_t kept_step = v->line_step;
        level_lines.fill(first_line);
        level_lines[1] = top_line;
        // 18.2
        ztransform_tag M = Tn;
        zcoord_tag base{0.0f, 0.0f};
        if (opt_given(KW_FROM) || opt_given(KW_POSITION)) {
            zcoord_tag at{};
            xform_apply_point(r.p0.x, r.p0.y, &Tn, &at);
            base = {-at.x, -at.y};
            M.tx = Tn.tx + base.x + n * r.v.x + r.q.x;
            M.ty = Tn.ty + base.y + n * r.v.y + r.q.y;
        } else {
            M.tx = Tn.tx + n * r.v.x + r.q.x;
            M.ty = Tn.ty + n * r.v.y + r.q.y;
        }
        // 18.3, 18.4
        bool mirrored = r.reverse && (n % 2 == 1);
        zitem* list = mirrored ? r.reversed : r.collected;
        r.target = base_target;
        v->cur.section = base_target.section;
        engine_walk(r, list, M, start, mirrored, level_lines, kept_step, &top_line);
        r.target = base_target;
        v->cur.section = base_target.section;
        if (!msgcode_ok())
            break;
        // 18.5
        if (r.plain) {
            if (mirrored)
                v->cur_line = static_cast<int16_t>(start + r.last_relative);
            else
                v->cur_line = static_cast<int16_t>(start + r.last_relative);
            view_line_advance();
            start = v->cur_line;
        } else if (r.duplicate) {
            v->cur_line = top_line;
            v->line_step = kept_step;
        }
        // 18.6
        if (n < r.repetitions)
            xform_compose(Tn, r.S, &Tn);
    }
}

void engine_report(const zcopyrun& r)
{
    if (zstate->depth > 0)
        return;
    char line[96];
    if (r.items_copied > 0) {
        std::snprintf(line, sizeof line, "  %ld %s%s %s", r.items_copied, r.dimension ? "dimension" : "item",
                      r.items_copied >= 2 ? "s" : "", r.dimension ? "created." : "copied.");
        console_write_line(line);
    }
    if (r.sections_copied > 0) {
        std::snprintf(line, sizeof line, "  %ld section%s copied.", r.sections_copied,
                      r.sections_copied >= 2 ? "s" : "");
        console_write_line(line);
    }
    if (r.items_copied == 0 && r.sections_copied == 0)
        message_display("WILNON");
}

void engine_run(zcopyrun& r)
{
    engine_prepare(r);
    if (!msgcode_ok())
        return;
    engine_collect(r);
    if (!msgcode_ok())
        return;
    zview_tag* v = r.view;
    if (!engine_room(r))
        return;
    // 16: the range is replaced in place.
    // Its sub-sections stay as they are, with their lines: copies would
    // flatten them into the section and lose the sections themselves (the
    // standard sections and groups among them).
    if (r.transform && r.range_first > 0 && r.range_first <= r.range_last) {
        change_note_old_range_ref(&v->cur, r.range_first, r.range_last);
        zitemtree* sec = v->cur.section;
        for (int line = line_find_from(sec, r.range_first); line > 0 && line <= r.range_last && msgcode_ok();
             line = line_find_from(sec, line + 1)) {
            const zitemtree* at = section_find_line(sec, line);
            if (at && at->header == nullptr)
                section_delete_lines(&v->cur, line, line);
        }
        if (!msgcode_ok())
            return;
        // The sub-sections kept in the range stay on their lines, so the
        // transformed items cannot go back between them: they follow the
        // section's last line.
        v->cur_line = static_cast<int16_t>(line_last(sec) + v->line_step);
    }
    // 17: pictures of a design loaded for FILe outlive its release.
    if (r.file) {
        images_adjust_use(1);
        itemref_release_doc(&r.source);
    }
    engine_place(r);
    if (r.file)
        images_adjust_use(-1);

    // 20
    if (r.transform && r.start_line >= v->cur_line) {
        v->cur_line = r.range_first;
        v->line_step = r.start_step;
    } else if (r.items_copied == 0 && r.sections_copied == 0) {
        v->cur_line = r.begin_line;
    }
}

}  // namespace

void itemlist_drop_empty_sections(zitem** list)
{
    if (!*list || (*list)->kind != TSECTION)
        return;
    zitem** at = list;
    while (*at) {
        zitem* it = *at;
        zitem* next = it->link;
        if (it->kind == TSECTION && !item_as_section(it)->include && next && next->kind == TNULL) {
            *at = next->link;
            item_free(&next);
            item_free(&it);
            // The section around may have become empty: look again from the start.
            at = list;
            if (!*list || (*list)->kind != TSECTION)
                return;
            continue;
        }
        at = &it->link;
    }
}

void itemrefs_trim_before_line(const zitemtree* section, zrefset* refs)
{
    if (!section || !section->header)
        return;
    const zitemtree* parent = section->header->parent;
    int line = section->first;
    for (zrefset* r = refs; r; r = r->next) {
        if (r->ref.section != parent)
            continue;
        for (zlinerange* g = r->ranges; g; g = g->next) {
            if (g->last >= line)
                g->last = line_prev(parent, line);
        }
    }
}

void copy_engine(bool itemref, bool times)
{
    zcopyrun r;
    r.doc = current_doc_get();
    r.view = current_view_get();
    r.command = zstate->command;
    r.transform = r.command == CMD_TRANSFORM || r.command == CMD_KERF;
    r.duplicate = r.command == CMD_DUPLICATE;
    r.dimension = r.command == CMD_DIMENSION;
    r.itemref = itemref;
    r.times = times;
    if (!r.doc || !r.view) {
        msgcode_set("UWSCUR");
        filter_reset(&seldata_global);
        return;
    }

    engine_run(r);

    // With ITEMREF the labelled section is made before the options, the
    // source and the room for the copies are known, and is noted only once
    // the copies are in: a run that fails, or copies nothing, takes it away
    // again (with any copies already in it) and leaves the design as it was.
    if (r.itemref && r.labelled && r.holder.section &&
        (!msgcode_ok() || (r.items_copied == 0 && r.sections_copied == 0))) {
        const zmsgcode code = zstate->msgcode;
        msgcode_clear();
        section_delete_line(r.holder.section, r.labelled->first);
        r.labelled = nullptr;
        r.view->cur.section = r.holder.section;
        r.view->cur_line = r.start_line;
        zstate->msgcode = code;
        if (msgcode_ok())
            msgcode_set("WILNON");
    }

    // 21: lists and pipeline go; numbering failures are reported as "no room".
    itemlist_free(&r.collected);
    itemlist_free(&r.reversed);
    if (r.scan)
        scan_end(&r.scan);
    pipeline_free(&r.pipeline);
    if (r.source.flag2)
        itemref_release_doc(&r.source);
    if (msgcode_is("WILNUM") || msgcode_is("UILSPA")) {
        msgcode_set("UILFUL");
        r.view->line_step = r.start_step;
    }
    if (r.itemref && !msgcode_ok() && r.holder.section)
        r.view->cur.section = r.holder.section;
    // A run that fails part way (no room for the next copy, UILFUL) takes the
    // copies it placed away again: they were left in the design without an
    // undo note, for a statement that failed.
    // (With ITEMREF the labelled section went with them above.)
    if (!msgcode_ok() && !r.transform && !r.itemref && r.base_section && !r.made_lines.empty()) {
        const zmsgcode code = zstate->msgcode;
        msgcode_clear();
        for (int16_t line : r.made_lines)
            if (line_find_from(r.base_section, line) == line)
                section_delete_line(r.base_section, line);
        r.made_lines.clear();
        r.view->cur_line = r.start_line;
        zstate->msgcode = code;
    }

    // 22
    if (msgcode_ok()) {
        zview_tag* v = r.view;
        bool copied = r.items_copied > 0 || r.sections_copied > 0;
        if (r.itemref && r.holder.section)
            v->cur.section = r.holder.section;
        if ((r.at_end || r.itemref) && copied) {
            int step = r.start_step > 0 ? r.start_step : 100;
            int last = line_last(v->cur.section);
            int next = (last / step + 1) * step;
            v->cur_line = static_cast<int16_t>(std::min(next, static_cast<int>(LINE_LAST)));
            v->line_step = r.start_step;
        }
        zitemtree* node = v->cur.section;
        if (r.itemref && r.labelled) {
            change_note_new_node_range(r.doc, node, r.labelled->first, r.labelled->first);
        } else if (r.transform) {
            int hi = r.range_to_end ? line_last(node) : r.range_last;
            change_note_new_node_range(r.doc, node, r.range_first, hi);
        } else if (copied) {
            copies_note_new(r.doc, r.base_section, std::move(r.made_lines));
        }
        engine_report(r);
        // 23
        if (!r.transform && !r.itemref && !opt_given(KW_CP))
            document_cp_update(v);
    }
    // 24
    filter_reset(&seldata_global);
}

void copy_cmd()
{
    bool itemref = opt_given(KW_ITEMREF);
    bool times = opt_given(KW_TIMES);
    bool grouping = opt_given(KW_GROUP) || opt_given(KW_REGROUP) || opt_given(KW_FONT) ||
                    opt_given(KW_STROKE) || opt_given(KW_CONVLP5);
    if (times || !(grouping || itemref)) {
        copy_engine(itemref, times);
        return;
    }
    ztransform_tag t = xform_identity;
    opt_get_transform_pos(&t);
    if (msgcode_ok())
        copy_refs_to_section(itemref, nullptr, nullptr, t);
}

void kerf_options_to_offset()
{
    zstate_rec* z = zstate;
    z->zoptarg[KW_OFFSET] = z->zoptarg[KW_BY];
    z->zoptset.reset(KW_BY);
    z->zoptset.set(KW_OFFSET);
    z->command = CMD_TRANSFORM;
}

void kerf_cmd()
{
    kerf_options_to_offset();
    copy_cmd();
}

void dimension_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const float size = doc->text_size, angle = doc->text_angle, slant = doc->text_slant, scale = doc->text_scale;
    const int16_t font = doc->text_font, just = doc->text_just, decimals = doc->text_decimals;
    const uint8_t format = doc->text_format;
    bdefault_apply(doc, true);
    if (msgcode_ok())
        copy_cmd();
    doc->text_size = size;
    doc->text_angle = angle;
    doc->text_slant = slant;
    doc->text_scale = scale;
    doc->text_font = font;
    doc->text_just = just;
    doc->text_decimals = decimals;
    doc->text_format = format;
}
