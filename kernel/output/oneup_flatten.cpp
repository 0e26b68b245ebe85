// Flattened one-ups of an output build: the placed designs made into output
// documents, their placements in the output's "L1" (grouped by the output
// group of their document, optionally sequenced in rows), the layout paths
// moved beside the placement they belong to, and unique document names.

#include "kernel/output/oneup_flatten.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/item.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/output/box_rows.h"
#include "kernel/output/copy_by_tool.h"
#include "kernel/output/crease_ends.h"
#include "kernel/output/path_sections.h"
#include "kernel/output/rule_path_runs.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_labels.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
// Types above this are rejected before rule_type_class is asked, so they never count as class 1 or
// 8.
constexpr int16_t RULE_TYPE_LAST = 272;
// Line numbers are written to int16_t fields, so this limit keeps them below 32767. With
// placements ten lines apart from 100, the last one that fits is number 2991: 100 + 10 * 2990 =
// 30000.
constexpr int LINE_MAX_ENTRY = 30000;
// A path's extent is grown by this much before it is compared with the placement boxes, so a path
// running just outside a box can still belong to it.
constexpr float BOX_MARGIN = 10.0f;

// The entries of a section (items and sub-sections) in line order.
void entries_walk(zitemtree* node, bool top, std::vector<zitemtree*>* out)
{
    if (node == nullptr)
        return;
    // The section itself has a header too, so top lets the walk get past its node. A sub-section
    // found below is taken as one entry and not entered.
    if (!top && (node->kind == TREE_LEAF || node->header != nullptr)) {
        out->push_back(node);
        return;
    }
    // Left before right gives ascending lines, which front() and back() in section_line_range and
    // the GROUP run in oneup_placements_build rely on.
    entries_walk(node->left, false, out);
    entries_walk(node->right, false, out);
}

std::vector<zitemtree*> entries_of(zitemtree* section)
{
    std::vector<zitemtree*> v;
    entries_walk(section, true, &v);
    return v;
}

// Section names are padded with blanks to a fixed length, so only the prefix is compared: "GROUP"
// matches "GROUP1" and "GROUP12" alike.
bool entry_named(const zitemtree* n, const char* prefix)
{
    return n->header != nullptr && std::strncmp(n->header->name, prefix, std::strlen(prefix)) == 0;
}

// The first and last line of the entries of a section; false when empty.
bool section_line_range(zitemtree* section, int* lo, int* hi)
{
    const std::vector<zitemtree*> e = entries_of(section);
    // On an empty section *lo and *hi keep the caller's values.
    if (e.empty())
        return false;
    *lo = e.front()->first;
    *hi = e.back()->first;
    return true;
}

// The path is copied at its full field length and ended here, so buf must hold section_path_len +
// 1 characters.
void placed_path(const zitem* it, char* buf)
{
    std::memcpy(buf, item_as_section(it)->path, section_path_len);
    buf[section_path_len] = '\0';
}

// Two print types match when the design gives the same section orders, in the same sequence, for
// both. A message raised by either lookup is cleared, since the comparison is only a question and
// must not fail the command; any message pending before the call goes with it.
bool same_orders(zdoc_tag* design, int a, int b)
{
    if (design == nullptr)
        return false;
    int16_t oa[PRINTITEM_ORDERS_MAX], ob[PRINTITEM_ORDERS_MAX];
    int16_t na = 0, nb = 0;
    printitem_overlay_orders(design, a, oa, &na);
    printitem_overlay_orders(design, b, ob, &nb);
    msgcode_clear();
    return na == nb && std::equal(oa, oa + na, ob);
}

zsize_tag section_item_box(const zitem* it)
{
    return item_as_section(it)->extent;
}

// The first item decides for the whole path; an empty path is neither.
bool cuts_or_class8(const zoutpath* p)
{
    const zitem* first = p->chain;
    if (first == nullptr || first->type > RULE_TYPE_LAST)
        return false;
    const int cls = rule_type_class(first->type);
    return cls == 1 || cls == 8;
}

// ---- The placements of "L1" and an index of their boxes ----------------------------------------

struct zplacerec {
    // The entry's line in "L1"; the "K" section of this placement goes in at the line after it.
    int line;
    zsize_tag box;
    // Range of group numbers (line / 100) in the placed document's "S"; a path fits only if its
    // tool lies within it, both ends included.
    int first;
    int last;
    // Centre of the box, the point from which distances to path starts are measured.
    float cx;
    float cy;
};

// A grid over the placement boxes: each cell lists the placements whose
// boxes meet it, so that a path looks only at the placements near it.
struct zplacegrid {
    zsize_tag box{};
    int nx = 1;
    int ny = 1;
    float cw = 1.0f;
    float ch = 1.0f;
    // Row by row: cell (x, y) is at y * nx + x. Stays empty when there is nothing to index, and
    // candidates then finds nothing.
    std::vector<std::vector<int>> cells;
    // For each placement, the number of the query that last listed it. A placement lying in
    // several cells is thus reported once, without clearing the table between queries.
    std::vector<unsigned> stamp;
    unsigned now = 0;

    // The grid is square with about as many cells as placements: 100 placements give 10 by 10.
    // Each placement is entered in every cell its box touches. Called once on a fresh grid, as box
    // and cells are built up from their initial state.
    void build(const std::vector<zplacerec>& recs)
    {
        extent_init(&box);
        for (const zplacerec& r : recs)
            extent_union(&r.box, &box);
        stamp.assign(recs.size(), 0);
        if (recs.empty() || extent_is_empty(&box))
            return;
        const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(recs.size()))));
        nx = ny = side;
        // The lower bound keeps the division in span from a zero width when all boxes lie on one
        // vertical line; the next line does the same for the height.
        cw = std::max((box.xmax - box.xmin) / static_cast<float>(nx), 1e-3f);
        ch = std::max((box.ymax - box.ymin) / static_cast<float>(ny), 1e-3f);
        cells.assign(static_cast<size_t>(nx * ny), {});
        for (size_t i = 0; i < recs.size(); ++i) {
            int x0, x1, y0, y1;
            span(recs[i].box, &x0, &x1, &y0, &y1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    cells[static_cast<size_t>(y * nx + x)].push_back(static_cast<int>(i));
        }
    }
    void span(const zsize_tag& b, int* x0, int* x1, int* y0, int* y1) const
    {
        // Cell index of a coordinate, clamped to the grid. With lo 0, w 10 and n 10, the value 100
        // on the upper edge gives 10 and becomes 9, and -5 gives -1 and becomes 0. The clamp is
        // done on the float, before the conversion to int.
        auto cell = [](float v, float lo, float w, int n) {
            const float f = std::floor((v - lo) / w);
            return f < 0.0f ? 0 : (f >= static_cast<float>(n) ? n - 1 : static_cast<int>(f));
        };
        *x0 = cell(b.xmin, box.xmin, cw, nx);
        *x1 = cell(b.xmax, box.xmin, cw, nx);
        *y0 = cell(b.ymin, box.ymin, ch, ny);
        *y1 = cell(b.ymax, box.ymin, ch, ny);
    }
    // The placements whose boxes may meet the query box, in ascending order.
    void candidates(const zsize_tag& q, std::vector<int>* out)
    {
        out->clear();
        // This test must come before span, whose clamping would otherwise put a far away query
        // into the border cells.
        if (cells.empty() || q.xmax < box.xmin || q.xmin > box.xmax || q.ymax < box.ymin || q.ymin > box.ymax)
            return;
        // Raised before the first use, so the initial stamps of 0 do not look like placements
        // already listed.
        ++now;
        int x0, x1, y0, y1;
        span(q, &x0, &x1, &y0, &y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int i : cells[static_cast<size_t>(y * nx + x)])
                    if (stamp[static_cast<size_t>(i)] != now) {
                        stamp[static_cast<size_t>(i)] = now;
                        out->push_back(i);
                    }
        // Cells are visited by position, so the order is restored here; the caller settles equal
        // distances in favour of the earlier placement.
        std::sort(out->begin(), out->end());
    }
};


// The squared distance is enough, as it is only compared with others of its kind.
float centre_dist2(const zplacerec& r, const zcoord_tag& p)
{
    const float dx = r.cx - p.x, dy = r.cy - p.y;
    return dx * dx + dy * dy;
}

// An empty path starts at (0, 0).
zcoord_tag path_start(const zoutpath* p)
{
    zcoord_tag s{0, 0};
    if (p->chain != nullptr)
        item_start_point(p->chain, &s);
    return s;
}

// A list of paths kept with its last record, so that appending does not walk it.
struct pathbucket {
    zoutpath* head = nullptr;
    zoutpath* last = nullptr;
};

// The path's next link is overwritten, so a caller walking a list must have read it beforehand.
void bucket_push(zoutpath* p, pathbucket* b)
{
    p->next = nullptr;
    if (b->last != nullptr)
        b->last->next = p;
    else
        b->head = p;
    b->last = p;
}

}  // namespace

zdoc_tag* outdoc_find_same(const zseldata* filter, const char* name, int print_type, zdoc_tag* chain)
{
    (void)filter;
    for (zdoc_tag* d = chain; d != nullptr; d = d->next) {
        if (std::strcmp(d->name, name) != 0)
            continue;
        // Equal print types are settled without a lookup; only differing ones compare the section
        // orders of the document's source design.
        if (d->print_type == print_type || same_orders(d->source, d->print_type, print_type))
            return d;
    }
    return nullptr;
}

// Walking the links by address treats an empty chain like any other: the document is then written
// to *chain itself.
void outdoc_list_append(zdoc_tag* doc, zdoc_tag** chain)
{
    doc->next = nullptr;
    zdoc_tag** slot = chain;
    while (*slot != nullptr)
        slot = &(*slot)->next;
    *slot = doc;
}

// The design is scanned on the orders of its print type, the items are split into geometry and
// texts, both are prepared (crease ends, rule labels, exploded texts), and outdoc_new turns them
// into the document. Both lists are owned here until they are handed to outdoc_new or freed.
zdoc_tag* placed_design_flatten(zdoc_tag* cur, const char* name, int print_type, const zprocoptparams* process,
                                const zsampleoptparams* sample, bool mirror_differs, zcodegroups* groups)
{
    zdoc_tag* source = doc_find_by_name(cur, name);
    // A document placed in itself is refused as well.
    if (source == nullptr || source->root == nullptr || source == cur)
        return nullptr;
    zseldata filter{};
    // The scan sees what the current view shows; the filter is this function's own copy and is
    // reset once the scan has ended.
    if (const zview_tag* view = current_view_get())
        filter_copy(&view->filter, &filter);
    else
        filter_init(&filter);
    zitemref ref{};
    itemref_init(source, source->root, &ref);
    zscandata* scan = nullptr;
    proc_scan_setup(&ref, &filter, nullptr, 0, identity_xform, nullptr, 2, &scan);
    if (scan != nullptr) {
        int16_t orders[PRINTITEM_ORDERS_MAX];
        int16_t count = 0;
        printitem_overlay_orders(source, print_type, orders, &count);
        msgcode_clear();
        // The count is cut to what the scan's order table holds before anything is copied into it.
        count = static_cast<int16_t>(std::min<int>(count, SCAN_ORDER_MAX));
        std::copy(orders, orders + count, scan->order.begin());
        scan->order_count = count;
    }
    zitem* geometry = nullptr;
    zitem* geometry_tail = nullptr;
    zitem* texts = nullptr;
    zitem* texts_tail = nullptr;
    zitem* it = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        // Only drawable items are kept. Section brackets and the null items closing them carry no
        // geometry for the flat lists, so they are freed here.
        if (it->kind == TSECTION || it->kind == TNULL || it->kind == TCONLINE)
            item_free(&it);
        else if (it->kind == TPLOTTEXT)
            itemlist_append_tail(it, &texts, &texts_tail);
        else
            itemlist_append_tail(it, &geometry, &geometry_tail);
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&filter);
    // A failed scan would give a partial design, so the collected items are dropped and the
    // message is left standing for the caller.
    if (!msgcode_ok()) {
        itemlist_free(&geometry);
        itemlist_free(&texts);
        return nullptr;
    }
    if (geometry != nullptr && process->crease_end_length > 0.005f)
        crease_ends_open(source, geometry, process->crease_end_length, process->crease_end_threshold);
    // Labels are made only for real output, not for samples. Each item is unlinked from the list
    // first, because the label call gets its address and may change it; what comes back is joined
    // to the kept list, the labels to the texts.
    if (sample == nullptr && process->rule_labels != 0) {
        const float height = zdispfmt != nullptr ? zdispfmt->label_real : 5.08f;
        zitem* kept = nullptr;
        zitem* kept_tail = nullptr;
        while (geometry != nullptr) {
            zitem* g = geometry;
            geometry = g->link;
            g->link = nullptr;
            if (g->type >= 41 && g->type <= 79) {
                zitem* labels = ruletype_labels_for_output(cur, source, height, &g);
                itemlist_join_tail(labels, &texts, &texts_tail);
            }
            itemlist_join_tail(g, &kept, &kept_tail);
        }
        geometry = kept;
    }
    int16_t code = OUTPUT_TEXT_CODE;
    if (sample != nullptr) {
        const int entry = sample->tool_map[13];
        // Such an entry in the sample's tool map drops the texts altogether; otherwise the entry
        // chooses the rule code they are drawn with.
        if (entry >= 8)
            itemlist_free(&texts);
        code = sample_tool_rule_code(entry);
    }
    if (texts != nullptr) {
        texts = annotations_explode(source, texts, process->plot_text, code, mirror_differs);
        // In this mode the exploded texts are treated as geometry and take part in path building.
        // The pointer is cleared because outdoc_new consumes both lists and must not get the same
        // items twice.
        if (process->plot_text == 2) {
            itemlist_concat(texts, &geometry);
            texts = nullptr;
        }
    }
    if (geometry == nullptr && texts == nullptr)
        return nullptr;
    return outdoc_new(cur, source, name, print_type, geometry, texts, process, sample != nullptr, mirror_differs,
                      groups);
}

zdoc_tag* outdoc_new(zdoc_tag* cur, zdoc_tag* source, const char* name, int print_type, zitem* geometry,
                     zitem* texts, const zprocoptparams* process, bool sample, bool mirror_differs,
                     zcodegroups* groups)
{
    (void)mirror_differs;
    zdoc_tag* d = doc_new();
    std::snprintf(d->name, sizeof d->name, "%s", name);
    d->head = doc_chain_head(cur);
    d->root = section_node_new("");
    d->root->header->sclass = 0;
    d->open = 1;
    workspace_refs_reset(d, nullptr);
    d->unit = source->unit;
    d->kind = DOC_OUTPUT_ONEUP;
    d->print_type = static_cast<uint16_t>(print_type);
    d->source = source;

    // The sections are built with the new document as the current one. The saved document is put
    // back further down, so a return added in between would leave the output document current.
    zdoc_tag* saved = current_doc_get();
    current_doc_set(d);
    zitemtree* s = section_node_new("S");
    section_name_insert(s, "S", 100, d->root);
    if (!sample) {
        zrulepathopts opts{};
        opts.bridging = process->bridging;
        opts.path_building = process->path_building;
        opts.builder_kind = 3;
        opts.plot_optimisation = process->plot_optimization;
        zoutpath* paths = rule_paths_build(source, &opts, geometry, groups);
        zoutpath* text_paths = outpaths_from_items(texts, 0);
        if (text_paths != nullptr) {
            // Text paths go behind the rule paths, so the list is walked to its end before they
            // are linked on.
            zoutpath** tail = &paths;
            while (*tail != nullptr)
                tail = &(*tail)->next;
            *tail = text_paths;
        }
        output_paths_to_sections(paths, s, process->plot_optimization != 0 ? PATHS_GROUPS : PATHS_PLAIN);
    } else {
        if (geometry != nullptr) {
            zitemtree* g = section_build_sequential(d, geometry);
            if (g != nullptr)
                section_name_insert(g, "GROUP1", 100, s);
        }
        if (texts != nullptr) {
            zitemtree* t = section_build_sequential(d, texts);
            if (t != nullptr)
                section_name_insert(t, "T", 200, d->root);
        }
    }
    current_doc_set(saved);

    // The variables of the design, without its line count and print items.
    if (source->vars.root != nullptr)
        d->vars.root = varindex_copy(source, source->vars.root, d, true);
    // Noted before the two variables are set: a message raised by setting them is cleared, while
    // one raised earlier in the build is kept.
    const bool ok = msgcode_ok();
    var_set_real(d, "ZNOL", 0.0f);
    var_set_real(d, "TYPES.NITEMS", 0.0f);
    if (ok)
        msgcode_clear();
    return d;
}

// At this stage an item's type still holds its print type, which selects the document together
// with the path. An item without a document keeps the box it had.
void oneup_boxes_set(const zseldata* filter, zdoc_tag* chain, zitem* items)
{
    char path[section_path_len + 1];
    for (zitem* it = items; it != nullptr; it = it->link) {
        placed_path(it, path);
        zdoc_tag* d = outdoc_find_same(filter, path, static_cast<uint16_t>(it->type), chain);
        if (d != nullptr && d->root != nullptr)
            extent_transform(&item_as_section(it)->placement, &d->root->extent, &item_as_section(it)->extent);
    }
}

zitemtree* oneup_placements_build(const zseldata* filter, zdoc_tag* chain, zitem* items,
                                  const zprocoptparams* process, const ztransform_tag* xform, zitemtree* root)
{
    char path[section_path_len + 1];
    // Rows are sorted as they lie on the output, so a copy of the items is moved there by xform,
    // given fresh boxes, sorted, and moved back by the inverse. The boxes have to be set after the
    // move, since they are derived from the placements and the sort reads them.
    if (process->oneup_seq_mode > 0 && items != nullptr) {
        const ztransform_tag t = xform != nullptr ? *xform : identity_xform;
        zitem* seq = itemlist_copy(items);
        itemlist_free(&items);
        itemlist_transform(&t, seq);
        oneup_boxes_set(filter, chain, seq);
        boxes_sort_rows(process->oneup_seq_mode, process->oneup_seq_order, section_item_box, &seq);
        ztransform_tag back{};
        xform_invert(t, &back);
        itemlist_transform(&back, seq);
        items = seq;
    }

    // Placements grouped by the first output group of their document.
    std::vector<zitem*> buckets(ONEUP_GROUPS, nullptr);
    for (zdoc_tag* d = chain; d != nullptr; d = d->next) {
        zitemtree* s = d->root != nullptr ? section_find_child(d, d->root, "S") : nullptr;
        msgcode_clear();
        if (s == nullptr)
            continue;
        // The entries are gathered before any is changed, because unlinking and inserting below
        // alters the tree being walked. Only the unbroken run of "GROUP" entries at the start
        // counts.
        std::vector<zitemtree*> run;
        for (zitemtree* e : entries_of(s)) {
            if (e->first >= LINE_MAX_ENTRY || !entry_named(e, "GROUP"))
                break;
            run.push_back(e);
        }
        if (run.empty())
            continue;
        for (size_t i = 1; i < run.size(); ++i) {
            const int n = run[i]->first / 100;
            char name[32];
            std::snprintf(name, sizeof name, "GROUP%d", n);
            if (run[i]->first != 100 * n && n > 0 && 100 * n <= LINE_MAX_ENTRY) {
                itemtree_unlink(run[i]);
                section_name_insert(run[i], name, 100 * n, s);
            } else {
                str_copy_pad(run[i]->header->name, name, SECTION_NAME_LEN, ' ');
            }
        }
        const int group = run.front()->first / 100;
        // Placements of such a document stay in items and still get their entry in "L1".
        if (group < 0 || group >= ONEUP_GROUPS)
            continue;
        zitem** slot = &items;
        // Items are taken out through the address of the link that points to them, so after a
        // removal slot already refers to the next item and must not advance.
        while (*slot != nullptr) {
            zitem* it = *slot;
            placed_path(it, path);
            if (outdoc_find_same(filter, path, static_cast<uint16_t>(it->type), chain) == d) {
                *slot = it->link;
                it->link = nullptr;
                // The line field carries the group number for now; it goes into the "N%dG%d" name
                // below and is then replaced by the real line.
                it->line = static_cast<int16_t>(group);
                itemlist_append(&buckets[static_cast<size_t>(group)], it);
            } else {
                slot = &it->link;
            }
        }
    }
    for (zitem* b : buckets)
        itemlist_concat(b, &items);

    zitemtree* node = section_node_new("L1");
    int k = 0;
    while (items != nullptr) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        ++k;
        // Lines run 100, 110, 120 and so on; the gaps leave room for the "K" sections that
        // oneup_paths_assign inserts at line + 1. An item without a document uses up its number
        // too, so lines can be skipped.
        const int line = 100 + 10 * (k - 1);
        placed_path(it, path);
        zdoc_tag* d = outdoc_find_same(filter, path, static_cast<uint16_t>(it->type), chain);
        if (d != nullptr && line <= LINE_MAX_ENTRY) {
            char name[32];
            std::snprintf(name, sizeof name, "N%dG%d", k, it->line);
            str_copy_pad(item_as_section(it)->name, name, SECTION_NAME_LEN, ' ');
            // The type was the print type needed by the lookup above, so it may be reset only
            // after that.
            it->type = 0;
            it->line = static_cast<int16_t>(line);
            section_place_doc(it, node, d);
        } else if (line > LINE_MAX_ENTRY) {
            // The loop goes on after the message so that the remaining items are freed.
            msgcode_set("UILSPA");
        }
        item_free(&it);
    }
    section_name_insert(node, "L1", 100, root);
    return node;
}

// Works in three passes. Cutting and class 8 paths go to the nearest placement whose box and
// groups fit; the rest are collected by tool and go as a whole group to one placement or stay in
// the list; finally each placement's paths are sequenced and built into its "K" section.
void oneup_paths_assign(zitemtree* l1, zoutpath** paths, int32_t* first_group)
{
    *first_group = 1000;
    // Remembered in a flag and reported at the end, because the msgcode_clear in the loop below
    // would wipe out a message set at once.
    bool overflow = false;
    std::vector<zplacerec> recs;
    std::vector<zitemtree*> nodes;
    for (zitemtree* e : entries_of(l1)) {
        if (e->kind != TREE_PLACED || e->first > LINE_MAX_ENTRY || e->header == nullptr ||
            e->header->placement == nullptr || e->header->placement->doc == nullptr)
            continue;
        if (static_cast<int>(recs.size()) >= ONEUP_PLACEMENTS_MAX) {
            overflow = true;
            continue;
        }
        zdoc_tag* d = e->header->placement->doc;
        // A document without a usable "S" counts as having group 1 only.
        int lo = 100, hi = 100;
        zitemtree* s = d->root != nullptr ? section_find_child(d, d->root, "S") : nullptr;
        msgcode_clear();
        if (s == nullptr || !section_line_range(s, &lo, &hi))
            lo = hi = 100;
        zplacerec r{e->first, e->extent, lo / 100, hi / 100, 0.5f * (e->extent.xmin + e->extent.xmax),
                    0.5f * (e->extent.ymin + e->extent.ymax)};
        *first_group = std::min(*first_group, r.first);
        recs.push_back(r);
        nodes.push_back(e);
    }
    zplacegrid grid;
    grid.build(recs);

    std::vector<pathbucket> place_bucket(recs.size());
    std::vector<pathbucket> group_bucket(ONEUP_GROUPS);
    pathbucket left;
    std::vector<int> cand;
    zoutpath* list = *paths;
    *paths = nullptr;
    while (list != nullptr) {
        zoutpath* p = list;
        list = p->next;
        p->next = nullptr;
        if (p->chain == nullptr) {
            bucket_push(p, &left);
            continue;
        }
        int best = -1;
        // Only these paths are placed one by one by position; others go straight to the bucket of
        // their tool.
        if (cuts_or_class8(p)) {
            zsize_tag ext{};
            itemlist_extent(p->chain, &ext);
            zsize_tag grown{};
            extent_grow(&ext, BOX_MARGIN, &grown);
            const zcoord_tag start = path_start(p);
            float best_d = 0.0f;
            grid.candidates(grown, &cand);
            for (int i : cand) {
                const zplacerec& r = recs[static_cast<size_t>(i)];
                // The grid only narrows the choice to nearby cells, so the real overlap of the
                // boxes is still tested here.
                if (p->tool < r.first || p->tool > r.last || !extent_overlap(&r.box, &grown))
                    continue;
                const float dd = centre_dist2(r, start);
                // A strictly smaller distance is required, so of two equally near placements the
                // one earlier in "L1" wins.
                if (best < 0 || dd < best_d) {
                    best = i;
                    best_d = dd;
                }
            }
        }
        if (best >= 0)
            bucket_push(p, &place_bucket[static_cast<size_t>(best)]);
        else if (p->tool >= 0 && p->tool < ONEUP_GROUPS)
            bucket_push(p, &group_bucket[static_cast<size_t>(p->tool)]);
        else {
            overflow = true;
            bucket_push(p, &left);
        }
    }

    for (int g = 0; g < ONEUP_GROUPS; ++g) {
        zoutpath* b = group_bucket[static_cast<size_t>(g)].head;
        if (b == nullptr)
            continue;
        // Sequencing comes first because the path then at the head decides where the whole group
        // goes.
        path_sequence(true, nullptr, &b);
        int to = -1;
        if (b != nullptr && cuts_or_class8(b)) {
            const zcoord_tag start = path_start(b);
            float best_d = 0.0f;
            // Boxes are not considered in this pass: any placement that has the group qualifies,
            // and the nearest centre wins.
            for (size_t i = 0; i < recs.size(); ++i) {
                if (g < recs[i].first || g > recs[i].last)
                    continue;
                const float dd = centre_dist2(recs[i], start);
                if (to < 0 || dd < best_d) {
                    to = static_cast<int>(i);
                    best_d = dd;
                }
            }
            // When no placement has the group, the last one in "L1" whose first group is not above
            // it takes the paths. If there is none either, they stay in the list.
            if (to < 0)
                for (size_t i = 0; i < recs.size(); ++i)
                    if (recs[i].first <= g)
                        to = static_cast<int>(i);
        }
        pathbucket* dst = to >= 0 ? &place_bucket[static_cast<size_t>(to)] : &left;
        while (b != nullptr) {
            zoutpath* p = b;
            b = p->next;
            bucket_push(p, dst);
        }
    }

    zdoc_tag* doc = current_doc_get();
    for (size_t i = 0; i < recs.size(); ++i) {
        zoutpath* b = place_bucket[i].head;
        if (b == nullptr)
            continue;
        // A bucket can mix paths placed singly with whole groups added later, so it is sequenced
        // again as one list.
        path_sequence(true, nullptr, &b);
        zitem* items = outpaths_to_items(b);
        if (items == nullptr)
            continue;
        zitemtree* k = section_build_sequential(doc, items);
        if (k == nullptr)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "K%d", static_cast<int>(i) + 1);
        section_name_insert(k, name, recs[i].line + 1, l1);
    }
    *paths = left.head;
    if (overflow)
        msgcode_set("UILSPA");
}

void outdoc_names_unique(zdoc_tag* chain)
{
    // Each document in turn counts the documents of the whole chain that
    // carry its name as it stands then, so a name made by an earlier renaming
    // ("A" twice gives "A1") is made unique again against a design already
    // named "A1".
    std::vector<zdoc_tag*> docs;
    for (zdoc_tag* d = chain; d != nullptr; d = d->next)
        docs.push_back(d);
    // For "A", "A", "A1" the first turn gives "A1", "A2", "A1"; the third turn finds "A1" twice
    // and makes "A11" and "A12", leaving "A2" alone.
    for (size_t i = 0; i < docs.size(); ++i) {
        // The sharers are listed before any renaming, since docs[i] is itself among them and its
        // name changes in the loop below.
        std::vector<size_t> same;
        for (size_t j = 0; j < docs.size(); ++j)
            if (std::strcmp(docs[j]->name, docs[i]->name) == 0)
                same.push_back(j);
        if (same.size() < 2)
            continue;
        char stem[DOC_NAME_LEN];
        std::snprintf(stem, sizeof stem, "%s", docs[i]->name);
        size_t len = std::strlen(stem);
        // The name must be longer than the extension, so a bare ".KVD" counts as a plain name and
        // does not end up with an empty stem.
        const bool kvd = len > 4 && std::strcmp(stem + len - 4, ".KVD") == 0;
        if (kvd)
            stem[len -= 4] = '\0';
        int n = 0;
        // The first sharer is numbered as well: two documents "BOX.KVD" become "BOX1.KVD" and
        // "BOX2.KVD".
        for (size_t j : same) {
            ++n;
            char number[16];
            const int digits = std::snprintf(number, sizeof number, "%d", n);
            // The stem gives way so that the number and the extension fit.
            const size_t room = DOC_NAME_LEN - 1 - static_cast<size_t>(digits) - (kvd ? 4 : 0);
            // With a two-digit number and the extension, at most DOC_NAME_LEN - 7 characters of
            // the stem remain: one place for the end mark, two for the digits, four for ".KVD".
            const int keep = static_cast<int>(std::min(len, room));
            std::snprintf(docs[j]->name, DOC_NAME_LEN, "%.*s%s%s", keep, stem, number, kvd ? ".KVD" : "");
        }
    }
}
