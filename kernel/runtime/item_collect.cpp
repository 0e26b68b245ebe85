// Item collection for the copy and move commands: a scan over the referenced
// lines hands out the items level by level; each level renumbers, dissolves
// single-entry groups, reverses mirrored groups and converts items as the
// options ask, and the whole becomes one item stream in the holder.

#include "kernel/runtime/item_collect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/geom/arc_lines.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/ruletype_records.h"

namespace {

constexpr int KW_BRIDGES = 14;
constexpr int KW_CONVLP5 = 49;
constexpr int KW_COORD = 50;
constexpr int KW_FONT = 114;
constexpr int KW_GAP = 121;
constexpr int KW_JOIN = 141;
constexpr int KW_KEEP = 143;
constexpr int KW_REGROUP = 213;
constexpr int KW_STRETCH = 242;
constexpr int KW_STROKE = 243;
constexpr int KW_WIDTHS = 284;

constexpr float DEFAULT_GAP = 0.0635f;       // 0.0025 inch
constexpr float STRETCH_TOLERANCE = 0.0508f;
constexpr float JOIN_ALIGN = 0.99999f;
constexpr int RUNNING_LIMIT = 29899;
constexpr int GROUP_CLASS = 1000;
constexpr int32_t RTK_SIDE_RULE = 14;   // rules drawn on one side of their direction

struct zcollect {
    zitemref ref{};
    bool plain = false;
    zargholder* holder = nullptr;
    zscandata* scan = nullptr;
    int32_t command = 0;
    ztransform_tag xform{};
    bool regroup = false;
    int16_t rclass = 0;
    bool font = false, stroke = false, convlp5 = false, stretch = false, widths = false;
    bool whole = false;
    bool keep = false;
    bool mirrored = false;
    int join = 0;               // 0 none, 1 mirror in x, 2 mirror in y
    zcoord_tag axis{};
    float gap = DEFAULT_GAP;
    int16_t bridges = 0;
    float widths_width = 0.0f;
    bool ended = false;
    zscandata* expansion = nullptr;   // CONVLP5: state of the special-rule expansion
};

struct zstream {
    zitem* head = nullptr;
    zitem* tail = nullptr;
    void add(zitem* it)
    {
        it->link = nullptr;
        itemlist_append_tail(it, &head, &tail);
    }
    void add_list(zitem* list)
    {
        while (list) {
            zitem* next = list->link;
            add(list);
            list = next;
        }
    }
};

int16_t view_step()
{
    int16_t s = view_line_step();
    return s > 0 ? s : 100;
}

zitem* scan_entry(zcollect& st)
{
    zitem* it = nullptr;
    if (st.ended || !st.scan)
        return nullptr;
    zscandata* s = st.plain ? scan_next(&st.scan, &it) : proc_scan_next(&st.scan, &it);
    if (!s && !it) {
        st.ended = true;
        st.scan = nullptr;
    } else if (!s) {
        st.ended = true;
        st.scan = nullptr;
    }
    return it;
}

// The line's end on the mirror axis: 1 start, 2 end, 3 both (a straight
// line lying on the axis), 0 none or an arc on it.
int collect_join_test(const zcollect& st, const zitem* item)
{
    if (item->kind != TLINE)
        return 0;
    const zgeomline_tag& g = item_as_line(item)->seg;
    auto off = [&](const zcoord_tag& p) {
        return st.join == 1 ? std::fabs(p.x - st.axis.x) : std::fabs(p.y - st.axis.y);
    };
    bool s_on = off(g.start) <= geom_tol, e_on = off(g.end) <= geom_tol;
    if (s_on && e_on)
        return g.radius < 0.0f ? 3 : 0;
    if (!s_on && !e_on)
        return 0;
    zcoord_tag dir{};
    float len = 0.0f;
    if (g.radius < 0.0f) {
        point_unit_dir(&g.start, &g.end, &dir, &len);
    } else {
        // The tangent at the end on the axis.
        const zcoord_tag& p = s_on ? g.start : g.end;
        float rx = p.x - g.centre.x, ry = p.y - g.centre.y;
        float r = std::hypot(rx, ry);
        if (r <= 0.0f)
            return 0;
        dir = {-ry / r, rx / r};
    }
    float along = st.join == 1 ? dir.x : dir.y;
    if (std::fabs(along) <= JOIN_ALIGN)
        return 0;
    return s_on ? 1 : 2;
}

// Extends the line in the document: the end on the axis moves to the mirror
// image of the other end. An arc stays an arc of its circle (its centre lies
// on the axis, so it now runs symmetric about it) with its sense kept. The
// line is found by the number it has in the document (source_line): the copy
// may already carry its new number, which can name another line there.
void collect_join_move(zcollect& st, int16_t source_line, int which)
{
    zdoc_tag* doc = current_doc_get();
    zitemref at{};
    itemref_copy(st.plain ? &st.scan->pos : &st.ref, &at);
    zitemtree* leaf = at.section ? section_find_line(at.section, source_line) : nullptr;
    if (!leaf || !leaf->item || leaf->item->kind != TLINE)
        return;
    change_note_old_item(doc, &at, leaf->item);
    zgeomline_tag& g = item_as_line(leaf->item)->seg;
    zcoord_tag& moved = which == 1 ? g.start : g.end;
    const zcoord_tag& other = which == 1 ? g.end : g.start;
    if (st.join == 1)
        moved = {2.0f * st.axis.x - other.x, other.y};
    else
        moved = {other.x, 2.0f * st.axis.y - other.y};
    const float old_length = g.length;
    seg_recompute(&g);
    bridge_layout(1, old_length, leaf->item);
    item_extent(leaf->item, &leaf->extent);
    itemtree_update_up(leaf);
    area_note_item_if_recording(doc, leaf->item);
}

// A direction-sensitive rule drawn mirrored is turned end for end.
void collect_rule_reverse(zitem* item)
{
    zdoc_tag* doc = current_doc_get();
    const zruletype* t = doc ? rule_type_find(doc, item->type) : nullptr;
    if (t && t->kind == RTK_SIDE_RULE && t->p3.half[0] != 0)
        item_reverse(item);
}

int count_top(const zitem* s)
{
    return itemlist_count_top(s);
}

void renumber(zitem* stream, int first, int step)
{
    item_stream_number(stream, step, first);
}

// When the numbers do not fit: renumbered 1, 2, 3 and wrapped in a section of
// their own on the running line (past the lines the scan numbered, not the
// view's step, which is a line the section may well hold), or moved into the
// free lines around the range. True when they were wrapped.
bool collect_renumber_fallback(zcollect& st, zstream& out, int n, int running)
{
    zargholder* h = st.holder;
    zitemtree* section = st.ref.section;
    int p = section ? line_find_before(section, h->first - 1) : 0;
    int q = section ? line_find_from(section, h->last + 1) : LINE_NONE_AFTER;
    if (q - p - 1 < n) {
        int first_line = out.head ? out.head->line : 0;
        renumber(out.head, 1, 1);
        char name[SECTION_NAME_LEN + 1];
        std::snprintf(name, sizeof name, "S%-9d", first_line);
        section_unique_name(2, &st.ref, name);
        msgcode_clear();
        int digits = 0;
        std::sscanf(name + 1, "%d", &digits);
        zitem* list = out.head;
        itemlist_wrap_section('S', digits, static_cast<int16_t>(running > LINE_LAST ? LINE_LAST : running), &list);
        out.head = list;
        itemlist_tail(list, &out.tail);
        return true;
    }
    if (q < h->first + n)
        h->first = static_cast<int16_t>(q - n);
    h->last = static_cast<int16_t>(h->first + n - 1);
    renumber(out.head, h->first, 1);
    return false;
}

bool collect_level(int depth, int16_t parent_class, int16_t key, bool mode, zstream& out,
                   bool* reversed, zcollect& st);

// Takes the content of a sub-section from the scan (through its closing null).
void sub_collect(int depth, zitem* section_item, int16_t cls, int16_t key, bool mode, bool regroup,
                 zstream& out, bool rev, bool* dissolved, bool* reversed_last, zcollect& st)
{
    bool saved = st.regroup;
    st.regroup = regroup;
    zstream sub;
    bool sub_rev = false;
    collect_level(depth + 1, cls, key, mode, sub, &sub_rev, st);
    st.regroup = saved;
    // The entries of the content (the closing null is not one of them).
    const int entries = count_top(sub.head);
    // R's own section item (depth 0) is the wrapper, which collect_items
    // takes off whole: dissolving it here as well would make a single group
    // of the range look like the wrapper and lose its section, and would
    // renumber the range's one entry away from its line.
    if (st.regroup && entries <= 1 && depth > 0) {
        item_free(&section_item);
        zitem* list = sub.head;
        zitem* last = sub.tail;
        if (last && last->kind == TNULL) {
            zitem* prev = nullptr;
            for (zitem* it = list; it != last; it = it->link)
                prev = it;
            if (prev)
                prev->link = nullptr;
            else
                list = nullptr;
            item_free(&last);
        }
        out.add_list(list);
        *dissolved = true;
        return;
    }
    if (rev && !sub_rev && entries > 1) {
        zitem* reversed_list = nullptr;
        zitem* body = sub.head;
        // Reverse the content inside the closing null.
        zitem* closing = sub.tail && sub.tail->kind == TNULL ? sub.tail : nullptr;
        if (closing) {
            zitem* prev = nullptr;
            for (zitem* it = body; it != closing; it = it->link)
                prev = it;
            if (prev)
                prev->link = nullptr;
        }
        itemlist_reverse_nested(&body, true, false, &reversed_list);
        sub.head = reversed_list;
        sub.tail = nullptr;
        if (sub.head)
            itemlist_tail(sub.head, &sub.tail);
        if (closing)
            sub.add(closing);
        *reversed_last = true;
    } else {
        *reversed_last = rev && sub_rev;
    }
    out.add(section_item);
    out.add_list(sub.head);
}

// CONVLP5: a line through the special-rule expansion (mode 101); what comes
// out (the pieces of a chain the line ended, or the line) is appended.
void collect_expand(zcollect& st, zitem* it, zstream& out)
{
    zdoc_tag* doc = st.ref.doc ? st.ref.doc : current_doc_get();
    if (!st.expansion) {
        st.expansion = scan_new_doc(doc, st.xform);
        st.expansion->doc = doc;
        st.expansion->default_placement = st.xform;
    }
    bool expanded = false;
    zitem* pre = ruletype_calls.special_expand(doc, st.expansion, &it, &expanded);
    out.add_list(pre);
    if (it)
        out.add(it);
}

// CONVLP5 with WIDths: a piece of a bezier that has bridges takes the given
// width as its common bridge width.
void piece_bridge_width_set(zitem* piece, float width)
{
    if (piece->kind != TLINE)
        return;
    zbridgework work{};
    bridge_pattern_of_item(piece, &work);
    if (work.count <= 0)
        return;
    work.width = width;
    item_bridge_pattern_set(&work, piece);
}

// CONVLP5: the chain the expansion still holds goes out.
void collect_expand_flush(zcollect& st, zstream& out)
{
    if (!st.expansion || !st.expansion->sr_chain)
        return;
    zitem* none = nullptr;
    bool expanded = false;
    out.add_list(ruletype_calls.special_expand(st.expansion->sr_doc, st.expansion, &none, &expanded));
}

// One level of the scan: everything up to the null item that closes it.
bool collect_level(int depth, int16_t parent_class, int16_t key, bool mode, zstream& out,
                   bool* reversed, zcollect& st)
{
    zargholder* h = st.holder;
    zdoc_tag* doc = current_doc_get();
    bool r1 = depth == 1 && st.command != COLLECT_CMD_GROUP && !st.keep;
    int running = 100, step = 100;
    if (r1) {
        running = h->first > view_step() ? h->first : view_step();
        step = view_step();
    } else {
        zview_tag* v = current_view_get();
        step = v && v->default_step > 0 ? v->default_step : 100;
        running = doc && doc->first_line > 0 ? doc->first_line : 100;
    }
    bool number = !mode && (st.command != COLLECT_CMD_TRANSFORM ||
                            (depth < 1 && (st.regroup || st.stroke)));
    int pending_includes = 0;
    int position = 0;
    bool dissolved = false, expanded = false, reversed_last = false;
    for (;;) {
        zitem* it = scan_entry(st);
        if (!it) {
            if (st.ended)
                break;
            continue;
        }
        position++;
        const int16_t source_line = it->line;
        if (number) {
            it->line = static_cast<int16_t>(running);
            running += step;
            if (running > RUNNING_LIMIT)
                step = 0;
        }
        if (it->kind == TNULL) {
            collect_expand_flush(st, out);
            out.add(it);
            if (pending_includes > 0) {
                pending_includes--;
                continue;
            }
            break;
        }
        if (it->kind == TSECTION) {
            zsectitem* s = item_as_section(it);
            if (s->include) {
                if (st.stroke || st.font || st.command == COLLECT_CMD_COPYC ||
                    st.command == COLLECT_CMD_COPYD) {
                    s->include = 0;
                    s->sclass = 0;
                    std::memset(s->path, 0, sizeof s->path);
                    sub_collect(depth, it, 0, s->stroke, mode, st.regroup, out, false, &dissolved,
                                &reversed_last, st);
                } else {
                    // The copy places the same file; its content comes from
                    // there. Taken from a processed scan as well, it was
                    // numbered on with this level (past the last line, all
                    // on one number) and put into the placed copy.
                    if (st.scan)
                        scan_skip_section(st.scan);
                    out.add(it);
                    pending_includes++;
                }
                continue;
            }
            int16_t u = s->sclass, w = s->stroke;
            bool rev = st.mirrored && (w >= 10 || u == 991);
            int16_t pass = u;
            if (depth == 0) {
                if (st.command != COLLECT_CMD_TRANSFORM && w >= 10)
                    st.keep = true;
                pass = st.command == COLLECT_CMD_GROUP ? GROUP_CLASS : st.rclass;
            } else if (st.font && u == GROUP_CLASS && std::memcmp(s->name, "CHAR      ", 10) == 0) {
                char digits[8];
                int n = std::snprintf(digits, sizeof digits, "%d", position);
                std::memcpy(s->name + 4, digits, static_cast<size_t>(n > 6 ? 6 : n));
                s->stroke = 10;
                if (parent_class >= 1001 && parent_class <= 1999)
                    s->sclass = parent_class;
            }
            bool child_regroup = (u == 903 || u == 907) ? false : st.regroup;
            bool child_mode = mode || u == 908 || u == 909;
            sub_collect(depth, it, pass, w, child_mode, child_regroup, out, rev, &dissolved,
                        &reversed_last, st);
            continue;
        }
        if (st.regroup && it->kind == TCONLINE) {
            item_free(&it);
            continue;
        }
        if (st.convlp5) {
            if (it->kind == TLINE) {
                collect_expand(st, it, out);
                if (!msgcode_ok())
                    break;
                expanded = true;
                continue;
            }
            if (it->kind == TBEZIER) {
                const zbezier* b = static_cast<const zbezier*>(it);
                zitem* pieces = bezier_to_arcs(doc, st.gap, st.bridges, it->pointage, it->type,
                                               it->subtype, &b->start, &b->control1, &b->control2,
                                               &b->end);
                for (zitem* p = pieces; p; p = p->link) {
                    p->line = it->line;
                    if (st.widths)
                        piece_bridge_width_set(p, st.widths_width);
                }
                item_free(&it);
                while (pieces && msgcode_ok()) {
                    zitem* p = pieces;
                    pieces = p->link;
                    p->link = nullptr;
                    collect_expand(st, p, out);
                }
                itemlist_free(&pieces);
                expanded = true;
                continue;
            }
            if (it->kind == TIMAGE || it->kind == TFILEWIN) {
                item_free(&it);
                continue;
            }
            out.add(it);
            continue;
        }
        if (st.stretch) {
            if (it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f) {
                int16_t line = it->line;
                // Both scans hand the arc out transformed; the pieces are
                // made from the arc as drawn.
                lineitem_unapply_xform(&st.xform, it);
                float sx = std::hypot(st.xform.a, st.xform.c);
                float sy = std::hypot(st.xform.b, st.xform.d);
                arc_to_lines_scaled(&st.xform, sx, sy, STRETCH_TOLERANCE, true, &it);
                if (!it)
                    continue;
                item_stream_number(it, 100, 100);
                itemlist_wrap_section('A', line, line, &it);
                out.add_list(it);
                continue;
            }
            out.add(it);
            continue;
        }
        if (st.join) {
            int which = collect_join_test(st, it);
            if (which == 1 || which == 2) {
                collect_join_move(st, source_line, which);
                item_free(&it);
                continue;
            }
            if (which == 3) {
                item_free(&it);
                continue;
            }
        }
        if (st.mirrored && it->kind == TLINE)
            collect_rule_reverse(it);
        // A scaled dimension shows its new measure. A layout that finds no
        // room for the text (a scale of 0 leaves none) keeps the measured
        // points; the copy goes on. Its code left set would end the scan
        // there and pass for a lack of line numbers below.
        if (it->kind >= TDISTANCE && it->kind <= TDIAMETER && st.scan != nullptr &&
            std::fabs(scan_scale(st.scan) - 1.0f) > 1e-4f && msgcode_ok()) {
            ruletype_calls.dimension_text_remeasure(current_doc_get(), it);
            msgcode_clear();
        }
        out.add(it);
    }

    // The end of the level.
    collect_expand_flush(st, out);
    if (!out.head)
        return reversed_last;
    int count = count_top(out.head);
    if (count == 1 && st.regroup && depth > 0 && out.head->kind == TSECTION &&
        !item_as_section(out.head)->include) {
        const zsectitem* s = item_as_section(out.head);
        int16_t u = s->sclass, w = s->stroke;
        bool outside = u < 900 || u > 1999;
        bool nested = u != 903 && u != 907 && depth >= 2 && (w == 0 || w == key) && u == parent_class;
        if (outside || nested) {
            zitem* first = out.head;
            out.head = first->link;
            item_free(&first);
            if (out.tail && out.tail->kind == TNULL && out.head) {
                zitem* prev = nullptr;
                for (zitem* x = out.head; x != out.tail; x = x->link)
                    prev = x;
                if (prev) {
                    prev->link = nullptr;
                    item_free(&out.tail);
                    out.tail = prev;
                }
            }
            if (!out.head)
                out.tail = nullptr;
            dissolved = true;
        }
    }
    if (dissolved || expanded)
        count = count_top(out.head);
    // A group dissolved during the walk also renumbers the level: its entry
    // kept the number it had inside the group, which another entry of this
    // level may already hold.
    // A code set during the walk (the scan's, or the expansion's) ends the
    // collection as it stands: only a lack of line numbers found here is
    // taken up by the fallback.
    if (msgcode_ok() && (step == 0 || expanded || (!st.whole && dissolved))) {
        int from = 0, to = 0;
        if (r1) {
            if (h->first == 0) {
                int dflt = doc && doc->first_line > 0 ? doc->first_line : 100;
                h->first = static_cast<int16_t>(count < h->last - dflt ? dflt : 1);
            }
            from = h->first;
            to = h->last + 1;
        } else {
            from = doc && doc->first_line > 0 ? doc->first_line : 100;
            to = 30000;
        }
        int16_t s = 0;
        line_step_choose(from, to, count, 0, &s);
        if (!msgcode_ok() || s == 0) {
            msgcode_clear();
            // The view's next line follows the wrapping section, as it
            // follows any entry numbered on the running line.
            if (r1 && collect_renumber_fallback(st, out, count, running))
                running += view_step();
        } else {
            renumber(out.head, r1 ? from : s, s);
            // The view's next line follows the renumbered entries, not the
            // count of the scan's entries (fewer when lines or beziers were
            // expanded into several): it stood on one of the copies.
            if (r1 && number)
                running = from + count * s;
        }
    }
    if (!st.plain && r1) {
        zview_tag* v = current_view_get();
        if (v)
            v->cur_line = static_cast<int16_t>(running > LINE_LAST ? LINE_LAST : running);
    }
    *reversed = reversed_last;
    return reversed_last;
}

void stream_free(zitem** s)
{
    itemlist_free(s);
}

// The commands that leave the referenced lines where they are.
bool command_copies(int32_t command)
{
    return command == COLLECT_CMD_COPYC || command == COLLECT_CMD_COPYD || command == COLLECT_CMD_DUPLICATE ||
           command == COLLECT_CMD_GEOMTOOL;
}

// True when inner's section lies below a line first..last of outer's section
// (through the same placements), so that cutting that range takes it away.
bool ref_inside_range(const zitemref* outer, int16_t first, int16_t last, const zitemref* inner)
{
    if (outer->section == nullptr || inner->section == nullptr || inner->placed_count < outer->placed_count)
        return false;
    for (int i = 0; i < outer->placed_count; i++)
        if (outer->placed[static_cast<size_t>(i)] != inner->placed[static_cast<size_t>(i)])
            return false;
    const zitemtree* child = inner->placed_count == outer->placed_count
                                 ? inner->section
                                 : inner->placed[static_cast<size_t>(outer->placed_count)];
    for (int guard = 0; child != nullptr && guard < 100000; guard++) {
        const zitemtree* parent = child->header ? child->header->parent : nullptr;
        if (parent == nullptr)
            return false;
        if (parent == outer->section)
            return child->first >= first && child->first <= last;
        child = parent;
    }
    return false;
}

}  // namespace

void optarg_line_range(int n, int16_t* first, int16_t* last)
{
    *first = 0;
    *last = LINE_LAST;
    if (n <= 0 || opt_value_count(OPTARG_POSITIONAL) < 2 * n)
        return;
    int base = opt_first_value(OPTARG_POSITIONAL);
    float a = optval(base + 2 * n - 2);
    float b = optval(base + 2 * n - 1);
    auto line_of = [](float v) {
        double l = std::floor(static_cast<double>(v) * 100.0 + 0.5);
        if (l < 0) l = 0;
        if (l > LINE_LAST) l = LINE_LAST;
        return static_cast<int16_t>(l);
    };
    *first = line_of(a);
    *last = b >= 1e10f ? LINE_LAST : line_of(b);
}

namespace {

using line_ranges = std::vector<std::pair<int16_t, int16_t>>;

// Lines first..last without those of the skipped ranges, as the ranges
// that remain, in line order.
line_ranges lines_without(int16_t first, int16_t last, const line_ranges& skip)
{
    line_ranges out{{first, last}};
    for (const auto& k : skip) {
        line_ranges next;
        for (const auto& r : out) {
            if (k.second < r.first || k.first > r.second) {
                next.push_back(r);
                continue;
            }
            if (k.first > r.first)
                next.emplace_back(r.first, static_cast<int16_t>(k.first - 1));
            if (k.second < r.second)
                next.emplace_back(static_cast<int16_t>(k.second + 1), r.second);
        }
        out.swap(next);
    }
    return out;
}

// opt_collect_items, leaving out of a range collection the lines of the
// skipped ranges (lines another reference of the same command takes).
void collect_items(const zitemref* ref, bool whole, bool mode, const ztransform_tag* xform, bool range,
                   const line_ranges& skip, zargholder* holder)
{
    const line_ranges lines = range ? lines_without(holder->first, holder->last, skip) : line_ranges{};
    if (range && lines.empty()) {
        filter_reset(&seldata_global);
        return;
    }
    zcollect st;
    itemref_copy(ref, &st.ref);
    st.holder = holder;
    st.command = zstate->command;
    st.xform = xform ? *xform : xform_identity;
    st.whole = whole;
    zdoc_tag* doc = current_doc_get();
    float unit = doc ? doc->unit : 1.0f;
    if (!whole) {
        st.font = opt_given(KW_FONT);
        st.convlp5 = opt_given(KW_CONVLP5);
        st.stretch = opt_given(KW_STRETCH);
        st.widths = opt_given(KW_WIDTHS);
        st.stroke = opt_given(KW_STROKE);
    }
    st.regroup = whole || opt_given(KW_REGROUP) || st.command == COLLECT_CMD_GROUP || st.font;
    if (st.convlp5 && opt_given(KW_GAP))
        st.gap = opt_get_length(KW_GAP, unit);
    if (!whole && opt_given(KW_JOIN)) {
        const ztransform_tag& t = st.xform;
        bool pure = t.b == 0.0f && t.c == 0.0f && std::fabs(t.a) == 1.0f &&
                    std::fabs(t.d) == 1.0f && (t.a < 0.0f) != (t.d < 0.0f);
        if (pure) {
            st.join = t.a < 0.0f ? 1 : 2;
            st.axis = {t.tx * 0.5f, t.ty * 0.5f};
        }
    }
    if (!whole && opt_given(KW_BRIDGES))
        st.bridges = optval_get_int(opt_first_value(KW_BRIDGES));
    else if (st.widths)
        st.bridges = 1;
    if (st.widths) {
        st.widths_width = opt_get_length(KW_WIDTHS, unit);
        if (msgcode_ok() && std::fabs(st.widths_width) > 1000000.0f)
            msgcode_set("UILSIZ");
    }
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    if (whole) {
        filter_init(&seldata_global);
        seldata_global.kinds[FK_CONLINE] = 0;
        seldata_global.kinds[FK_MASK] = 0;
        seldata_global.kinds[FK_FILEWIN] = 0;
        filter_classes_standard(&seldata_global);
        st.plain = true;
        scan_start(&st.ref, nullptr, geom_tol, &seldata_global, 0, st.xform, 1, &st.scan);
    } else if (range) {
        st.plain = true;
        scan_start(&st.ref, nullptr, geom_tol, nullptr, 0, st.xform, 1, &st.scan);
        if (st.scan) {
            st.scan->line_count = 0;
            for (const auto& r : lines)
                if (!scan_lines_append(st.scan, r.first, r.second))
                    break;
            st.mirrored = scan_is_mirrored(st.scan);
        }
    } else {
        opt_item_filter_level(doc, 0);
        if (msgcode_ok())
            proc_scan_start(&st.ref, &seldata_global, 1, st.xform, nullptr,
                            opt_given(KW_COORD) ? 5 : 2, &st.scan);
        if (st.scan)
            st.scan->stroke = st.stroke ? 1 : 0;
    }
    if (!msgcode_ok() || !st.scan) {
        if (st.scan)
            scan_end(&st.scan);
        filter_reset(&seldata_global);
        return;
    }
    st.rclass = st.ref.section && st.ref.section->header ? st.ref.section->header->sclass : 0;
    zstream out;
    bool reversed = false;
    collect_level(0, st.rclass, 0, mode, out, &reversed, st);
    if (st.scan)
        scan_end(&st.scan);
    if (st.expansion) {
        itemlist_free(&st.expansion->sr_chain);
        scan_release(&st.expansion);
    }
    // Copies out of a placed design take the current document's codes for
    // their user rule types (COPYC, and DUPlicate in a layout).
    layout_calls.ruletypes_map_pasted(&st.ref, out.head);
    if (opt_given(KW_KEEP) && st.rclass == GROUP_CLASS)
        st.keep = true;
    bool wrapped = out.head && out.head->kind == TSECTION && out.tail && out.tail->kind == TNULL &&
                   !item_as_section(out.head)->include;
    if (wrapped && !st.keep) {
        zitem* first = out.head;
        out.head = first->link;
        item_free(&first);
        zitem* prev = nullptr;
        for (zitem* x = out.head; x && x != out.tail; x = x->link)
            prev = x;
        if (prev) {
            prev->link = nullptr;
            item_free(&out.tail);
            out.tail = prev;
        } else {
            stream_free(&out.head);
            out.tail = nullptr;
        }
    } else if (wrapped && out.head) {
        zview_tag* v = current_view_get();
        if (v) {
            out.head->line = v->cur_line;
            v->cur_line = static_cast<int16_t>(v->cur_line + v->line_step);
        }
    }
    // Appended after anything already in the holder.
    zitem* tail = nullptr;
    if (holder->items) {
        itemlist_tail(holder->items, &tail);
        tail->link = out.head;
    } else {
        holder->items = out.head;
    }
    filter_reset(&seldata_global);
}

}  // namespace

void opt_collect_items(const zitemref* ref, bool whole, bool mode, const ztransform_tag* xform,
                       bool range, zargholder* holder)
{
    collect_items(ref, whole, mode, xform, range, {}, holder);
}

namespace {

// The range of reference n (0: the current section) in the holder, with the
// section it lies in; nothing is taken out of the document yet. The lines of
// the skipped ranges are left out. False when the range is not to be cut
// afterwards (kind 2, a failure, a copying command).
bool ref_items_collect(bool mode, int kind, int n, const ztransform_tag* xform, const line_ranges& skip,
                       zargholder* holder, zitemref* cut)
{
    holder->arg = n;
    holder->items = nullptr;
    optarg_line_range(n, &holder->first, &holder->last);
    zitemref ref{};
    int32_t command = zstate->command;
    if (kind == 2) {
        opt_section_by_path_up(opt_item_ref_text(OPTARG_POSITIONAL, n), &ref);
        if (!msgcode_ok() || !ref.section)
            return false;
        zitem* tail = nullptr;
        for (int line = line_find_from(ref.section, holder->first);
             line <= holder->last && line < LINE_NONE_AFTER; line = line_next(ref.section, line)) {
            zitem* it = nullptr;
            section_line_item_get(&ref, line, &it);
            if (!msgcode_ok())
                return false;
            itemlist_append_tail(it, &holder->items, &tail);
            zitem* end = nullptr;
            item_new(&end, TNULL);
            itemlist_append_tail(end, &holder->items, &tail);
        }
        return false;
    }
    if (n == 0) {
        zview_tag* v = current_view_get();
        zdoc_tag* doc = current_doc_get();
        if (v)
            itemref_copy(&v->cur, &ref);
        else if (doc)
            itemref_copy(&doc->pos, &ref);
    } else {
        opt_section_by_path_up(opt_item_ref_text(OPTARG_POSITIONAL, n), &ref);
    }
    if (!msgcode_ok() || !ref.section) {
        if (msgcode_ok())
            msgcode_set("USNNOT");
        return false;
    }
    if (kind == 0 && ref.placed_count > 0)
        msgcode_set("WILNON");
    if (msgcode_ok() && command != COLLECT_CMD_DELETE)
        collect_items(&ref, false, mode, xform, true, skip, holder);
    if (!msgcode_ok() || command_copies(command))
        return false;
    itemref_copy(&ref, cut);
    return true;
}

// Takes the collected range of the holder out of its section.
void ref_range_cut(zitemref* ref, const zargholder* holder)
{
    if (zstate->command == COLLECT_CMD_GROUP)
        change_note_old_quiet(current_doc_get(), ref, holder->first, holder->last);
    draw_calls.section_delete_lines(ref, holder->first, holder->last);
}

}  // namespace

void opt_get_ref_items(bool mode, int kind, int n, const ztransform_tag* xform, zargholder* holder)
{
    zitemref cut{};
    if (ref_items_collect(mode, kind, n, xform, {}, holder, &cut))
        ref_range_cut(&cut, holder);
}

namespace {

// Resolves positional references 1..texts into refs and ranges (sized
// texts + 1); false with the code set when one does not resolve or, for a
// moving command, one lies inside another's range.
bool positional_refs_resolve(int kind, int texts, std::vector<zitemref>* refs_out,
                             std::vector<std::pair<int16_t, int16_t>>* ranges_out)
{
    // Every reference is resolved before any is collected: a move takes each
    // range out of its section as it collects it, and a later reference that
    // does not resolve would otherwise drop those ranges with the lists. A
    // later reference into a section that an earlier range takes away would
    // no longer resolve once that range is cut, so it fails here as well.
    const bool cuts = kind != 2 && !command_copies(zstate->command);
    std::vector<zitemref>& refs = *refs_out;
    std::vector<std::pair<int16_t, int16_t>>& ranges = *ranges_out;
    for (int n = 1; n <= texts; n++) {
        zitemref& ref = refs[static_cast<size_t>(n)];
        opt_section_by_path_up(opt_item_ref_text(OPTARG_POSITIONAL, n), &ref);
        if (!msgcode_ok())
            return false;
        if (kind != 2 && !ref.section) {
            msgcode_set("USNNOT");
            return false;
        }
        optarg_line_range(n, &ranges[static_cast<size_t>(n)].first, &ranges[static_cast<size_t>(n)].second);
        // Nor may an earlier reference lie inside this range: its lines
        // would come once on their own and again inside this range's copy.
        const auto& own = ranges[static_cast<size_t>(n)];
        for (int k = 1; cuts && k < n; k++) {
            const auto& r = ranges[static_cast<size_t>(k)];
            const zitemref& earlier = refs[static_cast<size_t>(k)];
            if (ref_inside_range(&earlier, r.first, r.second, &ref) ||
                ref_inside_range(&ref, own.first, own.second, &earlier)) {
                msgcode_set("USNNOT");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void opt_positional_refs_check(int kind)
{
    if (!msgcode_ok())
        return;
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts <= 0)
        return;
    std::vector<zitemref> refs(static_cast<size_t>(texts) + 1);
    std::vector<std::pair<int16_t, int16_t>> ranges(static_cast<size_t>(texts) + 1);
    positional_refs_resolve(kind, texts, &refs, &ranges);
}

void opt_get_positional_refs(bool mode, int kind, const ztransform_tag* xform,
                             zargholder* holders, int max_holders, int* count)
{
    *count = 0;
    if (!msgcode_ok() || max_holders < 1)
        return;
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts < 0)
        return;
    if (texts == 0) {
        holders[0] = zargholder{};
        opt_get_ref_items(mode, kind, 0, xform, &holders[0]);
        return;
    }
    if (texts >= max_holders) {
        msgcode_set("UILSPA");
        return;
    }
    const bool cuts = kind != 2 && !command_copies(zstate->command);
    std::vector<zitemref> refs(static_cast<size_t>(texts) + 1);
    std::vector<std::pair<int16_t, int16_t>> ranges(static_cast<size_t>(texts) + 1);
    if (!positional_refs_resolve(kind, texts, &refs, &ranges))
        return;
    // Every range is collected before any is cut: the copies may be
    // transformed and cannot go back, so a reference whose collection fails
    // (a stop request among them) leaves the document as it was. Lines that
    // an earlier reference into the same section already takes are left out
    // of a later one, so that each item is moved once, as it was when every
    // range was cut as soon as it was collected.
    std::vector<uint8_t> cut(static_cast<size_t>(texts) + 1, 0);
    for (int n = 1; n <= texts; n++) {
        holders[n] = zargholder{};
        zitemref& ref = refs[static_cast<size_t>(n)];
        line_ranges skip;
        for (int k = 1; cuts && k < n; k++)
            if (itemref_equal(&refs[static_cast<size_t>(k)], &ref))
                skip.push_back(ranges[static_cast<size_t>(k)]);
        cut[static_cast<size_t>(n)] = ref_items_collect(mode, kind, n, xform, skip, &holders[n], &ref) ? 1 : 0;
        if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
            for (int k = 1; k <= n; k++)
                itemlist_free(&holders[k].items);
            return;
        }
    }
    for (int n = 1; n <= texts; n++) {
        if (cut[static_cast<size_t>(n)])
            ref_range_cut(&refs[static_cast<size_t>(n)], &holders[n]);
    }
    *count = texts;
}
