// Tool paths of the output stream: runs collected item by item from the
// drawing order, finished into output path records, and the small list
// operations of the output stages.

#include "kernel/output/rule_path_runs.h"

#include "kernel/contour/output_paths.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/draw/rule_chains.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

// Both ends are inclusive. Only codes 41 to 79 are looked up in the document's rule types; any
// other code leaves rule_path_finish without an entry and so counts as plain.
constexpr int16_t USER_RULE_FIRST = 41;
constexpr int16_t USER_RULE_LAST = 79;

// Used only for comparing, so a slit and an edge may share a run while each item keeps its own
// type.
int16_t rubber_as_one(int16_t code)
{
    return code == RULE_RUBBER_SLIT ? RULE_RUBBER_EDGE : code;
}

bool is_edge(int16_t code)
{
    return code == RULE_LOWER_EDGE || code == RULE_UPPER_EDGE;
}

// The run collection: the open run and the records of the finished ones.
struct run_builder {
    zdoc_tag* doc;
    zscandata* scan;
    const zrulepathopts* opts;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zoutpath* paths = nullptr;
    int16_t code = 0;        // the run's code as the next item sees it
    // Valid only while end_known is true.
    zcoord_tag end{};
    bool end_known = false;

    // Passes the open run on to rule_path_finish, which takes over its items, so head and tail
    // must be cleared. The old code and end may stay, as add() ignores them while no run is open.
    void finish()
    {
        if (head == nullptr)
            return;
        zoutpath* p = rule_path_finish(doc, scan, opts, head);
        if (p != nullptr)
            outpathlist_append(p, &paths);
        head = tail = nullptr;
    }
    // Whether the item may not join the open run; *code_out is the code it
    // carries in the run when it joins.
    bool breaks(const zitem* item, int16_t* code_out) const
    {
        const zitem* prev = tail;
        *code_out = item->type;
        if (rubber_as_one(item->type) != rubber_as_one(code)) {
            const bool size_only_joins = opts->stripping_kind == 1;
            // A size-only item takes on the run's code: after lower edge and size-only, an upper
            // edge is still compared with lower edge and breaks. A run that opens with size-only
            // instead takes the code of the edge that follows.
            if (item->type == RULE_SIZE_ONLY && (size_only_joins || is_edge(code)))
                *code_out = code;
            else if (!(code == RULE_SIZE_ONLY && (size_only_joins || is_edge(item->type))))
                return true;
        }
        // An item that is not a curve gets a run to itself: it cannot join, and it clears
        // end_known for its successor.
        if (!item_is_curve(item) || !end_known)
            return true;
        zcoord_tag s = item_start_point_val(item);
        if (!point_same(&s, &end))
            return true;
        // rule_path_finish writes the first item's pointage to the whole chain, so a mixed run
        // would lose the others.
        if (item->pointage != prev->pointage)
            return true;
        return opts->builder_kind == 3 && item->subtype != prev->subtype;
    }
    void add(zitem* item)
    {
        int16_t c = item->type;
        if (head != nullptr && breaks(item, &c))
            finish();
        // breaks() may have lent the item the old run's code before finding that the ends do not
        // meet, so a new run must start from the item's own type.
        if (head == nullptr)
            c = item->type;
        itemlist_append_tail(item, &head, &tail);
        code = c;
        end_known = item_is_curve(item);
        if (end_known)
            end = item_end_point_val(item);
    }
};

const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

// Takes ownership of the run: its items are freed or end up in the returned path. Null means that
// nothing was left to output.
zoutpath* rule_path_finish(zdoc_tag* doc, zscandata* scan, const zrulepathopts* opts, zitem* run)
{
    if (run == nullptr)
        return nullptr;
    itemlist_beziers_to_arcs(doc, &run);
    if (run == nullptr)
        return nullptr;
    // Kept because the loop below frees split lines and turns a pointage of 0 into 1; the final
    // pass puts this value back on every piece.
    const int16_t pointage = run->pointage;
    const zruletype* rt = nullptr;
    if (run->type >= USER_RULE_FIRST && run->type <= USER_RULE_LAST && doc != nullptr)
        rt = rule_type_find(doc, run->type);
    // Plain rule types (and codes without an entry) are cut at their bridges;
    // the other kinds carry a pattern of their own.
    const bool cut = (opts->bridging == 2 || opts->bridging == 3) &&
                     (rt == nullptr || rt->kind == RTK_INCOMPLETE || rt->kind == RTK_PLAIN);
    // Such items are never split here, since this kind rules out cut; they go on whole as type 1.
    const bool as_cut = rt != nullptr && rt->kind == RTK_SIDE_BEVEL;

    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = run; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        if (as_cut)
            it->type = 1;
        if (it->pointage == 0)
            it->pointage = 1;
        zitem* pieces = nullptr;
        if (it->kind == TLINE && cut && rule_type_class_mfg(it->type) == 1) {
            line_split_at_bridges(it, 0, &pieces);
            // Needs the original line as well as its pieces, so it must come before the line is
            // freed.
            if (opts->path_building != 0)
                line_nicks_mark(it, pieces);
            item_free(&it);
        } else {
            pieces = it;
        }
        itemlist_join_tail(pieces, &head, &tail);
        it = next;
    }
    // Splitting needs bridging 2 or 3, so no run is both split and expanded here. Without a scan,
    // bridging 1 falls through to the other branch.
    if (opts->bridging == 1 && scan != nullptr) {
        special_rules_expand_list(doc, scan, &head);
    } else {
        const int m = opts->output_mode;
        if (m == 0 || m == 7 || m == 8 || m == 9 || m == 11)
            itemchain_set_gen_type(doc, head);
    }
    if (head == nullptr)
        return nullptr;
    for (zitem* it = head; it != nullptr; it = it->link)
        it->pointage = pointage;
    zoutpath* p = outpath_from_chain(head);
    p->tool_value1 = opts->plot_optimisation != 0 ? 1 : 0;
    return p;
}

// Consumes items, even when opts is null. The list is copied for the scan, then emptied item by
// item into the run builder, whose finished paths are returned.
zoutpath* rule_paths_build(zdoc_tag* doc, const zrulepathopts* opts, zitem* items, zcodegroups* groups)
{
    if (items == nullptr || opts == nullptr) {
        itemlist_free(&items);
        return nullptr;
    }
    const bool rubber = items->type == RULE_RUBBER_EDGE || items->type == RULE_RUBBER_SLIT;
    // The first item alone decides whether the list counts as rubber.
    if (opts->builder_kind != 2 && !rubber)
        rule_paths_prepare(&items);

    // The scan of special-rule expansion sees a copy of the whole list, so
    // that joints met by lines of other paths are found.
    zitemtree* tree = section_build_sequential(doc, itemlist_copy(items));
    zscandata* scan = nullptr;
    // Without a tree there is no scan, the extent in groups stays as it was, and the paths are
    // still built.
    if (tree != nullptr) {
        if (groups != nullptr)
            groups->extent = tree->extent;
        scan_start_section(doc, tree, nullptr, geom_tol, identity, &scan);
        if (scan != nullptr) {
            scan->doc = doc;
            special_rule_cache_reset(scan);
        }
    }

    run_builder b{doc, scan, opts};
    for (zitem* it = items; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        // A dropped item does not close the open run, so its neighbours can still join if their
        // ends meet.
        if (it->type == RULE_DROPPED)
            item_free(&it);
        else
            b.add(it);
        it = next;
    }
    // No later item closes the last run, and finishing it may use the scan, so this comes before
    // scan_end.
    b.finish();

    if (scan != nullptr) {
        itemlist_free(&scan->sr_chain);
        scan_end(&scan);
    }
    // Freed after the scan that was started on it.
    itemtree_free(&tree);
    return b.paths;
}

// Unlike run_builder, this ignores whether ends meet and compares with the run's first item: types
// 1, 1, 2, 1 with equal subtype and pointage give three paths.
zoutpath* paths_by_runs(zitem* items)
{
    zoutpath* paths = nullptr;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = items; it != nullptr;) {
        zitem* next = it->link;
        if (head != nullptr &&
            (it->type != head->type || it->subtype != head->subtype || it->pointage != head->pointage)) {
            outpathlist_append(outpath_from_chain(head), &paths);
            head = tail = nullptr;
        }
        itemlist_append_tail(it, &head, &tail);
        it = next;
    }
    if (head != nullptr)
        outpathlist_append(outpath_from_chain(head), &paths);
    return paths;
}

zitem* outpaths_to_items(zoutpath* paths)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    while (paths != nullptr) {
        zoutpath* p = paths;
        paths = p->next;
        if (p->chain != nullptr)
            itemlist_join_tail(p->chain, &head, &tail);
        // The items now belong to the joined list, so the path must let go of them before it is
        // released.
        p->chain = nullptr;
        outpath_release(&p);
    }
    return head;
}

void items_drop_nicks(zitem* items)
{
    static zbridgework w;
    for (zitem* it = items; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        bridge_pattern_of_item(it, &w);
        if (w.value_count <= 0)
            continue;
        // Only the count is cleared; the rest of the pattern goes back to the line as it was read.
        w.value_count = 0;
        bridge_pattern_intern(&w, it);
    }
}

// Splits the list in two, each part in its original order. The caller owns both, and *items
// becomes null when every item is a text.
zitem* items_take_texts(zitem** items)
{
    zitem* texts = nullptr;
    zitem* ttail = nullptr;
    zitem* keep = nullptr;
    zitem* ktail = nullptr;
    for (zitem* it = *items; it != nullptr;) {
        zitem* next = it->link;
        if (it->kind == TPLOTTEXT)
            itemlist_append_tail(it, &texts, &ttail);
        else
            itemlist_append_tail(it, &keep, &ktail);
        it = next;
    }
    *items = keep;
    return texts;
}
