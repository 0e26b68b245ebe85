// The design layer ":L1" of a layout and the placed designs' lines.

#include "kernel/layout/design_layer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/draw/refset.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/geom/xform.h"
#include "kernel/core/text_format.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/layout_scan.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {
// Upper bound on the entries l1_renumber_oneups accepts: with 601 it still runs, with 602 it
// leaves the layer as it was.
constexpr int L1_ENTRIES_MAX = 601;

bool placed_name_is(const zitemtree* n, const char* name)
{
    if (!n->header || !n->header->placement || !n->header->placement->doc) return false;
    char have[DOC_NAME_LEN];
    // The stored name is a fixed-width field that may be filled to its last byte, so it is copied
    // and terminated before the string compare.
    std::memcpy(have, n->header->placement->doc->name, DOC_NAME_LEN);
    have[DOC_NAME_LEN - 1] = '\0';
    return str_equal_nocase(have, name);
}

bool is_knife(const zitemtree* n)
{
    // Only the first five characters are compared, so a section named "KNIFE2" counts too. A
    // section with a placement is a one-up and never a knife, whatever its name.
    return n->header && n->header->placement == nullptr && std::memcmp(n->header->name, "KNIFE", 5) == 0;
}

// In a tooling document (kind 6) the tool lines count in sections of any
// class: lines, arcs and beziers of the tool types 100..111.
void lines_extent_with(zdoc_tag* doc, zitemtree* section, const char* types, zsize_tag* box)
{
    zseldata filter{};
    if (doc && doc->kind == 6) filter_key10_range(false, &filter);
    else filter_from_texts("0..", types, &filter);
    // The scan adds to the box rather than starting it afresh, so callers run extent_init first.
    section_scan_extent(doc, section, &filter, true, box);
    criteria_release(&filter.criteria);
}

bool narrow(const zsize_tag& b)
{
    return extent_is_empty(&b) || b.xmax - b.xmin < 0.005f || b.ymax - b.ymin < 0.005f;
}
}  // namespace

int l1_find_placement(const char* name, ztransform_tag* out)
{
    *out = xform_identity;
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    if (!l1) {
        // Only a missing layer sets this code. A name that no one-up carries gives 0 with no code
        // set here.
        msgcode_set("USNNOT");
        return 0;
    }
    int found = 0;
    section_entries_each(l1, [&](zitemtree* n) {
        // Returning true from the callback goes on to the next entry and false ends the walk,
        // which is how the first match wins.
        if (!placed_name_is(n, name)) return true;
        *out = n->header->placement->xform;
        found = 1;
        return false;
    });
    return found;
}

int l1_design_list(zdoc_tag* doc, bool by_key, zdoc_tag** designs, int16_t* keys, int* counts, int cap)
{
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    int n = 0;
    section_entries_each(l1, [&](zitemtree* node) {
        if (!node->header || !node->header->placement) return true;
        zdoc_tag* d = node->header->placement->doc;
        int16_t key = node->header->sclass;
        int k = 0;
        while (k < n && !(designs[k] == d && (!(by_key || k == 0) || keys[k] == key))) ++k;
        if (k == n) {
            // With the table full, a one-up of an unlisted design is passed over, but the walk
            // goes on so that the counts of the listed designs stay complete.
            if (n >= cap) return true;
            designs[n] = d;
            keys[n] = key;
            counts[n] = 0;
            ++n;
        }
        // New and known entries both pass here, so a new one starts at 0 above and leaves with a
        // count of 1.
        counts[k]++;
        return true;
    });
    return n;
}

int l1_line_extent(zdoc_tag* doc, zsize_tag* box)
{
    // Set before the layer is looked up, so the caller gets an empty box rather than an undefined
    // one along with a 0.
    extent_init(box);
    zitemtree* l1 = l1_section(doc);
    if (!l1) return 0;
    section_lines_extent(doc, l1, box);
    return extent_is_empty(box) ? 0 : 1;
}

int l1_oneup_lines(zdoc_tag* doc, const int16_t* ranges, int range_count, int16_t* lines, int cap)
{
    int n = 0;
    section_entries_each(l1_section(doc), [&](zitemtree* node) {
        if (!node->header || !node->header->placement) return true;
        int line = node->first;
        for (int r = 0; r < range_count; ++r) {
            int lo = ranges[2 * r];
            // Only the upper bound is capped. A range 30001 to 32000 becomes 30001 to 30000 and
            // matches nothing.
            int hi = ranges[2 * r + 1] > L1_LINE_LIMIT ? L1_LINE_LIMIT : ranges[2 * r + 1];
            if (line >= lo && line <= hi) {
                // Matches beyond the cap are dropped silently and are not in the return value, so
                // a result equal to the cap may be incomplete.
                if (n < cap) lines[n++] = static_cast<int16_t>(line);
                // Stops at the first matching range, so overlapping ranges don't list a one-up
                // twice.
                break;
            }
        }
        return true;
    });
    return n;
}

void section_lines_extent(zdoc_tag* doc, zitemtree* section, zsize_tag* box)
{
    extent_init(box);
    lines_extent_with(doc, section, "1..16", box);
}

void design_lines_extent(zdoc_tag* doc, zitemtree* section, zsize_tag* box)
{
    section_lines_extent(doc, section, box);
    // In kind 6 the filter ignores the type list, so a second scan would find the same lines. A
    // narrow box is therefore returned as it is there, without falling back to the section's own
    // extent.
    if (!narrow(*box) || (doc && doc->kind == 6)) return;
    // The first result must be cleared because the second scan would otherwise only grow it.
    extent_init(box);
    lines_extent_with(doc, section, "1..19", box);
    if (narrow(*box) && section) *box = section->extent;
}

void layout_side_set(zdoc_tag* layout, int side)
{
    var_set_real(layout, "SIDE", static_cast<float>(side));
    zitemtree* l1 = l1_section(layout);
    // The embedded designs hang on the layout's next chain. Each one is looked up in the layer by
    // pointer, not by name.
    for (zdoc_tag* d = layout->next; d; d = d->next) {
        bool found = false;
        bool mirrored = false;
        section_entries_each(l1, [&](zitemtree* n) {
            if (n->header && n->header->placement && n->header->placement->doc == d) {
                found = true;
                mirrored = xform_is_mirrored(&n->header->placement->xform);
                // The first placement decides for the whole design: with side 1 and a mirrored
                // first placement the design gets -1, even if later placements are not mirrored.
                return false;
            }
            return true;
        });
        // A design in the chain without a placement in the layer keeps the "SIDE" it had.
        if (found) var_set_real(d, "SIDE", static_cast<float>(mirrored ? -side : side));
    }
    msgcode_clear();
}

void l1_renumber_oneups()
{
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    if (!l1 || itemtree_is_empty(l1)) return;
    // The entries are gathered first because the steps below unlink and reinsert nodes, which must
    // not happen while the tree is being walked.
    std::vector<zitemtree*> entries;
    int oneups = 0;
    section_entries_each(l1, [&](zitemtree* n) {
        entries.push_back(n);
        if (n->header && n->header->placement) ++oneups;
        return true;
    });
    // Both limits are tested before the first unlink, so the layer is either renumbered as a whole
    // or not touched.
    if (oneups > LAYOUT_ONEUPS_MAX || static_cast<int>(entries.size()) > L1_ENTRIES_MAX) return;

    std::vector<zitemtree*> kept;
    zitem* loose = nullptr;
    for (zitemtree* n : entries) {
        itemtree_unlink(n);
        if ((n->header && n->header->placement) || is_knife(n)) {
            kept.push_back(n);
            continue;
        }
        // Any other entry gives up (copies of) its items and goes.
        zitem* items = nullptr;
        if (n->kind == TREE_LEAF) {
            items = n->item;
            // Cut so that the copy loop below sees this one item and does not run on into whatever
            // it was linked to.
            if (items) items->link = nullptr;
        } else {
            section_item_list(n, &items);
        }
        for (zitem* it = items; it; it = it->link) {
            // Section and null items are structure rather than drawing content, so they are not
            // carried over.
            if (it->kind == TSECTION || it->kind == TNULL) continue;
            zitem* copy = item_copy(it);
            // Each copy goes to the front, so the loose items are added back in reverse: a, b, c
            // return as c, b, a.
            copy->link = loose;
            loose = copy;
        }
        // The copies are complete by now, so the entry can be freed along with what it owns.
        itemtree_free(&n);
    }
    int d = 0;
    int line = 0;
    for (zitemtree* n : kept) {
        // The header needs no null test here, since both ways into the kept list require one.
        if (n->header->placement) {
            ++d;
            // A one-up, its knife and another one-up get 100, 101 and 200. A knife ahead of the
            // first one-up gets 1. The 300 one-ups allowed end at 30000, which still fits the
            // 16-bit line number.
            line = 100 * d;
            char name[SECTION_NAME_LEN + 1];
            text_format(name, sizeof name, "N%d", d);
            // The header name is a fixed-width field filled with blanks, so all of its bytes must
            // be set before the copy below.
            str_copy_pad(name, name, SECTION_NAME_LEN, ' ');
            std::memcpy(n->header->name, name, SECTION_NAME_LEN);
        } else {
            ++line;
        }
        n->first = n->last = static_cast<int16_t>(line);
        itemtree_insert(n, l1);
    }
    // At this point the line is still that of the last kept entry, so the noted range covers the
    // renumbered sections and not the loose items.
    if (line > 0) change_note_new_node_range(doc, l1, 1, line);
    // The loose items follow the last entry.
    while (loose) {
        zitem* it = loose;
        loose = it->link;
        it->link = nullptr;
        // Numbers go on from the last entry, so after 205 come 206 and 207. Once the limit is
        // reached, the remaining items share one line number.
        if (line < L1_LINE_LIMIT) ++line;
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc, &it, l1);
    }
}

int layout_design_load(zdoc_tag* doc, const char* file)
{
    // Loading goes only into a document without a root or with an empty one, so existing items are
    // never mixed with loaded ones.
    if (!doc || (doc->root && !itemtree_is_empty(doc->root))) return 0;
    std::snprintf(doc->name, DOC_NAME_LEN, "%s", file);
    zrestorereq req;
    file_open_by_name(doc, file, req);
    // The directory is dropped after the opening and before the result is tested, so the document
    // carries the bare file name after a failure too.
    path_strip_dir(doc->name);
    if (!msgcode_ok()) return 0;
    if (doc->root) itemref_init(doc, doc->root, &doc->pos);
    return 1;
}

bool tree_places_design(zitemtree* node, zdoc_tag* design)
{
    if (!node || !node->header) return false;
    // The node itself is tested before its entries, so passing the placing section directly also
    // gives true.
    if (node->header->placement && node->header->placement->doc == design) return true;
    bool found = false;
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header && tree_places_design(n, design)) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

void chain_left_to_right(zitem** chain)
{
    if (!chain || !*chain) return;
    std::vector<zitem*> items;
    for (zitem* it = *chain; it; it = it->link) items.push_back(it);
    // Whatever is not a bezier is read through item_as_line, so the chain must hold only items for
    // which that access is valid.
    auto start_x = [](const zitem* it) {
        if (it->kind == TBEZIER) return item_as_bezier(it)->start.x;
        return item_as_line(it)->seg.start.x;
    };
    size_t lo = 0;
    size_t hi = 0;
    for (size_t i = 1; i < items.size(); ++i) {
        // The strict comparisons keep the first item among equal start values. If all start at the
        // same x, both indices stay 0 and the result is one copy.
        if (start_x(items[i]) < start_x(items[lo])) lo = i;
        if (start_x(items[i]) > start_x(items[hi])) hi = i;
    }
    zitem* head = nullptr;
    zitem** tail = &head;
    size_t i = lo;
    for (;;) {
        zitem* copy = item_copy(items[i]);
        copy->type = 1;
        copy->pointage = 2;
        copy->link = nullptr;
        *tail = copy;
        tail = &copy->link;
        // Tested after copying, so the item with the largest start is included. With starts 9, 7,
        // 0, 5 the walk begins at index 2, wraps after index 3 and ends at index 0, giving 0, 5,
        // 9.
        if (i == hi) break;
        i = (i + 1) % items.size();
    }
    // The old items are freed only after the last copy, since the vector just points at them. The
    // caller's pointer then takes the new chain.
    itemlist_free(chain);
    *chain = head;
}

namespace {
// The filter of the items an L1 extent takes: in a document of kind 6 the
// lines, arcs and beziers of the tool types 103..104 in sections of any
// class, as the one-up outline of a tooling design takes them; else type 1
// in classes 0..2 and 100 upwards.
void l1_extent_filter(const zdoc_tag* doc, zseldata* filter)
{
    if (doc->kind == 6) filter_key10_range(true, filter);
    else filter_from_texts("0..2,100..", "1", filter);
}
}  // namespace

int l1_extent_by_key(int key, zsize_tag* box)
{
    extent_init(box);
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    if (!l1) return 0;
    zseldata filter{};
    l1_extent_filter(doc, &filter);
    section_entries_each(l1, [&](zitemtree* n) {
        if (n->header && n->header->placement && n->header->sclass == key)
            section_scan_extent(doc, n, &filter, true, box);
        return true;
    });
    criteria_release(&filter.criteria);
    return extent_is_empty(box) ? 0 : 1;
}

zitemtree* design_rules_for_layers(zdoc_tag* design, int print_item)
{
    if (!design || !design->root) return nullptr;
    zseldata filter{};
    filter_for_layers(design, &filter);
    if (print_item > 0) {
        int16_t orders[PRINTITEM_ORDERS_MAX];
        int16_t count = 0;
        printitem_overlay_orders(design, printitem_type_at(design, print_item), orders, &count);
        // An item without orders must end here: going on would scan with the layer filter alone
        // and return lines of every section it passes.
        if (count < 1) {
            filter_reset(&filter);
            return nullptr;
        }
        filter_set_value(CK_LINES, orders[0], &filter);
        for (int i = 1; i < count; ++i) filter_add_value(CK_LINES, orders[i], &filter);
    }
    zitemref ref{};
    itemref_init(design, design->root, &ref);
    zscandata* scan = nullptr;
    proc_scan_start(&ref, &filter, 1, xform_identity, nullptr, 0, &scan);
    zitem* list = nullptr;
    zitem** tail = &list;
    zitem* item = nullptr;
    while (scan && proc_scan_next(&scan, &item)) {
        if (!item) continue;
        // A kept item passes to the list, and the pointer is cleared so the next scan step cannot
        // reuse it. A rejected one is freed at once, so each item has one owner.
        if (item_is_curve(item) && item_length(item) > 0.005f) {
            *tail = item;
            tail = &item->link;
            item->link = nullptr;
            item = nullptr;
        } else {
            item_free(&item);
        }
    }
    if (scan) scan_end(&scan);
    filter_reset(&filter);
    if (!list) return nullptr;
    return section_build_sequential(design, list);
}

int l1_extent_at(int depth, zsize_tag* box)
{
    extent_init(box);
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    if (!l1) return 0;
    zseldata filter{};
    l1_extent_filter(doc, &filter);
    // Negative depths are raised to 0, which means no limit.
    filter.depth_limit = static_cast<int16_t>(depth < 0 ? 0 : depth);
    section_scan_extent(doc, l1, &filter, true, box);
    criteria_release(&filter.criteria);
    return extent_is_empty(box) ? 0 : 1;
}

namespace {
// Walks the sections recursively and gathers its results through the pointers, which all levels
// share. A placing section is judged by its own transform and not entered; only plain sections are
// descended into.
void orientation_walk(zitemtree* section, const ztransform_tag* reference, const char* name, int* count,
                      float* first_angle, bool* first_mirror, bool* angle_differs, bool* mirror_differs)
{
    section_entries_each(section, [&](zitemtree* n) {
        if (!n->header) return true;
        if (n->header->placement) {
            if (!placed_name_is(n, name)) return true;
            ztransform_tag t = n->header->placement->xform;
            bool mirrored = xform_is_mirrored(&t);
            // The mirror flag is read before this step, so composing with the reference changes
            // the angle but not the reported mirroring.
            if (mirrored && reference) {
                ztransform_tag c;
                xform_compose(t, *reference, &c);
                t = c;
            }
            double a = std::atan2(t.c, t.a);
            if (a < 0.0) a += 2.0 * M_PI;
            // Treats directions half a turn apart as equal: -90 became 270 above and folds to 90.
            // The tolerance takes values just short of 180 to about 0, and 359.9999 needs both
            // passes to get there.
            for (int k = 0; k < 2 && a >= M_PI - 0.00001; ++k) a -= M_PI;
            float deg = static_cast<float>(a * 180.0 / M_PI);
            if (*count == 0) {
                *first_angle = deg;
                *first_mirror = mirrored;
            } else {
                if (mirrored != *first_mirror) *mirror_differs = true;
                // Later placements are compared with the first, not with their predecessor. The
                // tolerance also absorbs the rounding from keeping the first angle as float
                // degrees.
                if (std::fabs(a - *first_angle * M_PI / 180.0) > 0.00001) *angle_differs = true;
            }
            ++*count;
            return true;
        }
        orientation_walk(n, reference, name, count, first_angle, first_mirror, angle_differs, mirror_differs);
        return true;
    });
}
}  // namespace

int l1_design_orientation(const ztransform_tag* reference, const char* name, bool* angle_differs, float* angle,
                          bool* mirror_differs, bool* mirrored)
{
    *angle_differs = *mirror_differs = *mirrored = false;
    *angle = 0.0f;
    zitemtree* l1 = l1_section(current_doc_get());
    if (!l1) return 0;
    int count = 0;
    orientation_walk(l1, reference, name, &count, angle, mirrored, angle_differs, mirror_differs);
    return count;
}

void doc_duplicate(zdoc_tag* source, zdoc_tag* target, bool keep_layout, const zrefholder* record)
{
    doc_copy(source, target);
    float oneups = 0.0f;
    // A source counts as a layout only if this variable exists and is above 0.
    bool layout = var_get_real(source, "LAY.N1UPS", &oneups) && oneups > 0.0f;
    msgcode_clear();
    if (source->root) {
        if (record) {
            target->kind = DOC_DESIGN;
            target->use_count = 1;
            target->in_use = 1;
            target->root = section_node_new("");
            zitemtree* main = itemtree_node_new();
            section_name_insert(main, "S", 100, target->root);
            zitemtree* design = section_build_sequential(target, itemref_set_items(record, false, false));
            // If the picked items give no section, an empty one stands in, so the path ":S:D"
            // exists in the target either way.
            if (!design) design = itemtree_node_new();
            section_name_insert(design, "D", 100, main);
        } else {
            zitemref ref;
            itemref_init(source, source->root, &ref);
            zseldata accept;
            filter_init(&accept);
            zscandata* scan = nullptr;
            proc_scan_setup(&ref, &accept, nullptr, 0, xform_identity, nullptr, 0, &scan);
            zitemtree* tree = nullptr;
            if (scan) scan_collect_tree(3, &scan, &tree, nullptr);
            // A scan that yields nothing still leaves the target with an empty root section
            // instead of null.
            target->root = tree ? tree : section_node_new("");
            msgcode_clear();
        }
    }
    workspace_refs_reset(target, nullptr);
    target->vars.root = source->vars.root ? varindex_copy(source, source->vars.root, target, true) : nullptr;
    ruletypes_reload(target);
    msgcode_clear();
    if (keep_layout && layout) {
        target->kind = DOC_LAYOUT;
        target->next = source->next;
        // The chain is moved, not copied: the source lets go of it so that the embedded designs
        // belong to one layout, and the loop below makes the target their head.
        source->next = nullptr;
        for (zdoc_tag* d = target->next; d; d = d->next) d->head = target;
    }
}


namespace {
// Points the placements of one design under the node at another, moving
// their uses; placed designs are not entered.
void placements_repoint(zitemtree* node, zdoc_tag* from, zdoc_tag* to)
{
    // Recurses over the left and right links of the tree; a leaf holds an item and has no
    // placement to change.
    if (!node || node->kind == TREE_LEAF) return;
    if (node->kind == TREE_PLACED) {
        zplacement* p = node->header ? node->header->placement : nullptr;
        if (p && p->doc == from) {
            p->doc = to;
            // The use moves along with each placement, so both counts keep matching the number of
            // placements pointing at them.
            to->use_count++;
            from->use_count--;
        }
        return;
    }
    placements_repoint(node->left, from, to);
    placements_repoint(node->right, from, to);
}

bool same_name(const zdoc_tag* a, const zdoc_tag* b)
{
    char x[DOC_NAME_LEN];
    char y[DOC_NAME_LEN];
    std::memcpy(x, a->name, DOC_NAME_LEN);
    std::memcpy(y, b->name, DOC_NAME_LEN);
    x[DOC_NAME_LEN - 1] = y[DOC_NAME_LEN - 1] = '\0';
    return str_equal_nocase(x, y);
}
}  // namespace

zdoc_tag* layout_designs_dedupe(zdoc_tag* layout, zdoc_tag* last)
{
    zdoc_tag* head = doc_chain_head(layout);
    if (!head) return last;
    zdoc_tag* survivor = last;
    for (zdoc_tag* q = head->next; q; q = q->next) {
        // There is no break in the search below, so the last other match in the chain is taken,
        // whether it lies before or after q.
        zdoc_tag* r = nullptr;
        for (zdoc_tag* d = head->next; d; d = d->next)
            if (d != q && same_name(d, q)) r = d;
        if (r) {
            // Starts at the head, so the layout's own tree is repointed as well as those of the
            // embedded designs. The design about to be freed is left out.
            for (zdoc_tag* d = head; d; d = d->next) {
                if (d == r) continue;
                placements_repoint(d->root, r, q);
                // The placements may now show a different design, so the boxes that depend on
                // embedded designs are brought up to date.
                if (d->root) itemtree_refresh_embed_boxes(d->root);
            }
            // For a chain A, B, A with the second A as last, the first A takes over its placements
            // and is returned.
            if (r == last) survivor = q;
            // Worked out before the free, because r must not be used afterwards. Once last is
            // gone, the end test below could never match, so the loop has to stop here.
            bool stop = r == last;
            doc_free(r);
            if (stop) break;
        }
        if (q == last) break;
    }
    return survivor;
}
