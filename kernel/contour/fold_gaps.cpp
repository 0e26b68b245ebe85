// Gap-closing lines for the fold model: the loop builder's bridging mode run
// over the design's fold and outline lines and again over its top-level cut
// lines; what bridges the gaps is kept, doubles and specks removed.

#include "kernel/contour/fold_gaps.h"

#include "kernel/contour/doubles.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t TOP_LINE_LIMIT = 10200;
// Serves both as the tolerance of the double-line passes and as the shortest bridge kept, so
// changing it moves both.
constexpr float SPECK = 0.005f;
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// With cut_only this also takes type 19, which the text filter in design_items_tree does not; the
// longer list is repeated there and must be changed in both places.
bool collected_type(int t, bool cut_only)
{
    if (cut_only)
        return t == 1 || t == 19;
    return (t >= 1 && t <= 9) || t == 13 || t == 15 || t == 16 || t == 223 || t == 224 || (t >= 251 && t <= 256);
}

// The bridges that mode 4 of the loop builder makes over the tree (consumed).
zitem* gap_bridges(zitemtree** tree, float gap)
{
    if (!*tree)
        return nullptr;
    zitem* bridges = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    // Only the bridges are wanted from this run. The loops that come with them are freed at once,
    // as is the input tree, so the caller must not use its tree afterwards and owns just the
    // returned list.
    loops_build(4, gap, tree, &bridges, &a, &b, &open, &loops, &count, &stroke);
    looplist_free(&loops);
    itemtree_free(tree);
    return bridges;
}

}  // namespace

zitemtree* doc_collect_top_items(zdoc_tag* doc, bool cut_only)
{
    if (!doc || !doc->root)
        return nullptr;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zseldata f;
    filter_init(&f);
    for (int16_t l = line_find_from(doc->root, LINE_FIRST); l < TOP_LINE_LIMIT; l = line_next(doc->root, l)) {
        zitemtree* n = section_find_line(doc->root, l);
        // Nodes without a header have no class to test and are passed over like those above class
        // 2.
        if (!n || !n->header || n->header->sclass > 2)
            continue;
        zitemref ref{};
        itemref_init(doc, n, &ref);
        zscandata* s = nullptr;
        scan_start(&ref, nullptr, SPECK, &f, 0, identity, 1, &s);
        zitem* got = nullptr;
        while (s && scan_next(&s, &got)) {
            if (!got)
                continue;
            // Each scanned item ends up either on the list or freed. The link is cleared first so
            // that nothing it still pointed to comes along.
            got->link = nullptr;
            if ((got->kind == TLINE || got->kind == TBEZIER) && collected_type(got->type, cut_only))
                itemlist_append_tail(got, &head, &tail);
            else
                item_free(&got);
        }
        if (s)
            scan_end(&s);
    }
    filter_reset(&f);
    if (!head)
        return nullptr;
    zitemtree* tree = nullptr;
    section_build(doc, head, 0, &tree);
    return tree;
}

zitemtree* design_items_tree(zdoc_tag* doc, bool cut_only)
{
    return design_items_tree_filtered(doc, "0..2,1000..", cut_only ? "1" : "1..9,13,15,16,223..224,251..256");
}

zitemtree* design_items_tree_filtered(zdoc_tag* doc, const char* class_text, const char* type_text)
{
    zseldata f;
    filter_init(&f);
    filter_from_texts(class_text, type_text, &f);
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, nullptr, 1, identity, nullptr, 0, &s);
    zitemtree* tree = nullptr;
    // The tree stays null when no scan was set up, and the filter is reset only once the scan has
    // finished with it.
    if (s)
        scan_collect_tree(0, &s, &tree, nullptr);
    filter_reset(&f);
    return tree;
}

zitem* fold_gap_lines_collect(zdoc_tag* doc, const zseldata* filter, float gap)
{
    if (!doc || !doc->root)
        return nullptr;
    zseldata f;
    filter_from_texts("0..2,1000..", "1..9,13,15,16,223..224,251..256,261", &f);
    // Only the line criterion is taken from the caller's filter; classes and types stay those of
    // the texts above.
    if (filter)
        filter_copy_criterion(filter, CK_LINES, &f);
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, nullptr, 1, identity, nullptr, 0, &s);
    zitemtree* tree = nullptr;
    if (s)
        scan_collect_tree(0, &s, &tree, nullptr);
    filter_reset(&f);
    // Doubles go before the gaps are looked for, so the loop builder does not meet the same
    // stretch twice.
    if (tree)
        itemtree_remove_doubles(tree, tree, SPECK);
    zitem* result = gap_bridges(&tree, gap);
    // The second run ignores the caller's filter. Type 1 lines can be in both inputs, so one gap
    // may be bridged twice.
    zitemtree* cuts = doc_collect_top_items(doc, true);
    zitem* more = gap_bridges(&cuts, gap);
    itemlist_concat(more, &result);
    // Specks go.
    zitem* kept = nullptr;
    zitem* tail = nullptr;
    while (result) {
        zitem* it = result;
        // The successor is read before the link is cleared, or the rest of the list would be lost.
        // A bridge of length 0.004 is freed, one of exactly SPECK stays.
        result = it->link;
        it->link = nullptr;
        if (item_length(it) < SPECK)
            item_free(&it);
        else
            itemlist_append_tail(it, &kept, &tail);
    }
    if (!kept)
        return nullptr;
    zitemtree* t = nullptr;
    section_build(doc, kept, 0, &t);
    if (!t)
        return nullptr;
    // Removes bridges that both runs made over the same gap, which is why the two results are put
    // into one tree first.
    itemtree_remove_doubles(t, t, SPECK);
    // The chain is taken before the tree is freed and passes to the caller.
    zitem* chain = section_curve_list(t);
    itemtree_free(&t);
    return chain;
}
