// Double-line deletion. A merged run is written back onto the run's own
// lines from its first one on; the lines the run no longer needs go.

#include "kernel/contour/double_lines.h"

#include <cstddef>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/chain_join.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/undo_record.h"

namespace {

constexpr char deletion_classes[] = "0..2,1000..";
constexpr char deletion_types[] = "1..9,13,15,16,93..94,96,203..204";
constexpr float join_tolerance = 0.005f;
constexpr int join_mode = 5;

bool places_design(const zitemtree* n)
{
    return n->header != nullptr && n->header->placement != nullptr;
}

// A sub-section's runs are looked at only when the section passes the
// selection filter as a scan with it would enter it: its class in the
// filter's classes at every level, and, directly below the root, its line
// in the filter's line list.
bool section_entered(const zitemtree* sub, int depth, const zseldata* filter)
{
    if (filter == nullptr)
        return true;
    if (!filter_section_class_ok(filter, sub))
        return false;
    return depth > 1 || filter_has_line(filter, sub->first);
}

void section_runs_join(zdoc_tag* doc, zitemtree* section, const zseldata* filter, int depth)
{
    std::vector<zitemtree*> entries;
    section_entries_collect(section, LINE_FIRST, LINE_LAST, &entries);
    std::vector<zitemtree*> run;
    std::vector<std::vector<zitemtree*>> runs;
    auto close = [&]() {
        if (run.size() >= 2 && (filter == nullptr || item_filter_match(doc, *filter, run.front()->item)))
            runs.push_back(run);
        run.clear();
    };
    std::vector<zitemtree*> subsections;
    for (zitemtree* e : entries) {
        if (e->kind == TREE_LEAF && e->item != nullptr && e->item->kind == TLINE) {
            run.push_back(e);
            continue;
        }
        close();
        if (e->header != nullptr && !places_design(e) && section_entered(e, depth + 1, filter))
            subsections.push_back(e);
    }
    close();
    // Later runs first: a write-back only removes lines of its own run.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) tangent_run_record(doc, section, *it);
    for (zitemtree* sub : subsections) section_runs_join(doc, sub, filter, depth + 1);
}

}  // namespace

void double_lines_filter_make(zdoc_tag* doc, zseldata* filter)
{
    filter_init(filter);
    filter_from_texts(deletion_classes, deletion_types, filter);
    if (doc == nullptr || doc->root == nullptr) return;
    // The line numbers of the class 0 to 2 sections directly below the root
    // name the first-level sections compared: the content of a section is
    // not looked at, so a nested section never names a first-level one that
    // happens to share its line number. Included designs are not listed.
    bool first = true;
    std::vector<zitemtree*> entries;
    section_entries_collect(doc->root, LINE_FIRST, LINE_LAST, &entries);
    for (const zitemtree* n : entries) {
        if (n->header == nullptr || places_design(n) || n->header->sclass > 2) continue;
        if (first) filter_set_value(CK_LINES, n->first, filter);
        else filter_add_value(CK_LINES, n->first, filter);
        first = false;
    }
}

bool tangent_run_record(zdoc_tag* doc, zitemtree* section, const std::vector<zitemtree*>& run)
{
    if (run.size() < 2) return false;
    zitem* copies = nullptr;
    zitem* tail = nullptr;
    for (zitemtree* leaf : run) itemlist_append_tail(item_copy(leaf->item), &copies, &tail);
    chain_join_tangent_ex(copies, join_tolerance, join_mode);
    const std::size_t merged = static_cast<std::size_t>(itemlist_count(copies));
    if (merged >= run.size()) {
        itemlist_free(&copies);
        return false;
    }
    zitemref ref;
    itemref_init(doc, section, &ref);
    const int first = run.front()->first;
    const int last = run.back()->first;
    if (doc != nullptr) change_note_old_range_ref(&ref, first, last);
    std::vector<int16_t> gone;
    zitem* m = copies;
    for (std::size_t k = 0; k < run.size(); ++k) {
        zitemtree* leaf = run[k];
        if (k >= merged) {
            gone.push_back(leaf->first);
            continue;
        }
        zitem* next = m->link;
        m->link = nullptr;
        m->line = leaf->item->line;
        zitem* old = leaf->item;
        leaf->item = m;
        item_free(&old);
        item_extent(m, &leaf->extent);
        itemtree_update_up(leaf);
        m = next;
    }
    const int last_kept = run[merged - 1]->first;
    for (int16_t line : gone) section_delete_line(section, line);
    if (doc != nullptr) change_note_new_range_ref(&ref, first, last_kept);
    return true;
}

void tangent_runs_join(zdoc_tag* doc, zitemtree* root, const zseldata* filter)
{
    if (root == nullptr) return;
    section_runs_join(doc, root, filter, 0);
}

void double_lines_delete(zdoc_tag* doc, float tolerance)
{
    if (doc == nullptr || doc->root == nullptr) return;
    zseldata filter;
    double_lines_filter_make(doc, &filter);
    tangent_runs_join(doc, doc->root, &filter);
    doubles_pass_run(nullptr, doc, doc->root, doc->root, &filter, tolerance, true);
    filter_reset(&filter);
}

void chain_dedupe_all(float tolerance, zitem** list)
{
    if (list == nullptr || *list == nullptr) return;
    chain_dedupe(tolerance, list);
}
