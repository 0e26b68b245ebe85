// Design overlays: the layer table of a design read from its variables and
// top-level sections, the view filter's line criterion written from it, and
// the plotting order of the overlays, and going to a layer's work section.
// Missing variables and sections are no errors: the codes of the failed
// look-ups are cleared.

#include "kernel/layout/overlays.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/xform.h"
#include "kernel/files/load_refs.h"
#include "kernel/core/text_format.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/print_items.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/model/line_queries.h"

namespace {

// Returns a detached node that the caller must link in: through next_range behind another line
// range, or through next among the filter's criteria. Passing the same line twice selects that one
// line.
zcriterion* line_range(int16_t lo, int16_t hi)
{
    zcriterion* c = criterion_node_alloc();
    c->key = CK_LINES;
    c->v.i.lo = lo;
    c->v.i.hi = hi;
    return c;
}

// The name buffer must hold 8 bytes. Number 0 is the base section S, so overlay numbering proper
// starts at O1.
void overlay_name(int n, char* name)
{
    if (n == 0)
        std::snprintf(name, 8, "S");
    else
        std::snprintf(name, 8, "O%d", n);
}

// The top flag is true just for the starting node, which may carry a header of its own and must
// still be entered. Below it, a node with a header ends the descent, so sections nested inside a
// section are not listed.
void top_walk(zitemtree* node, bool top, int lo, int hi, zitemtree** out, int max, int* count)
{
    // Once out is full the rest of the tree is passed over, so the count cannot exceed max.
    if (node == nullptr || *count >= max)
        return;
    if (!top && node->header != nullptr) {
        if (node->first >= lo && node->first <= hi)
            out[(*count)++] = node;
        return;
    }
    if (node->kind == TREE_LEAF || node->kind == TREE_ITEMS)
        return;
    // An inner node's first and last span the lines beneath it, so a subtree that misses lo to hi
    // is skipped whole.
    if (!top && (node->last < lo || node->first > hi))
        return;
    top_walk(node->left, false, lo, hi, out, max, count);
    top_walk(node->right, false, lo, hi, out, max, count);
}

// The first top-level section in line order with the padded name.
zitemtree* top_find_named(zitemtree* node, bool top, const char* padded)
{
    if (node == nullptr)
        return nullptr;
    if (!top && node->header != nullptr)
        return field_equal(node->header->name, padded, SECTION_NAME_LEN) ? node : nullptr;
    if (node->kind == TREE_LEAF || node->kind == TREE_ITEMS)
        return nullptr;
    // Going left before right makes the lowest line win when several sections bear the name.
    zitemtree* found = top_find_named(node->left, false, padded);
    return found != nullptr ? found : top_find_named(node->right, false, padded);
}

// The section at the line among the node's top-level sections.
zitemtree* top_section_at(zitemtree* root, int line)
{
    // With room for one result, the first section in tree order is returned when several share the
    // line.
    zitemtree* found[1];
    return top_sections_list(root, line, line, found, 1) == 1 ? found[0] : nullptr;
}

// Whether the section of overlay n holds an item that the test accepts.
template <class Test>
int overlay_holds(zdoc_tag* doc, int n, Test accepts)
{
    // Scans the section until the first accepted item and gives 1, or 0 when there is none or the
    // section is missing. Each item handed out by the scan is freed here before the next one is
    // fetched.
    zitemtree* section = overlay_section_find(doc, n);
    if (section == nullptr)
        return 0;
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, xform_identity, 1, &scan);
    int hit = 0;
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        // Null items and section heads are ruled out before the test runs, so a kind range that
        // spans them still gives no hit.
        hit = item->kind != TNULL && item->kind != TSECTION && accepts(item) ? 1 : 0;
        item_free(&item);
        if (hit)
            break;
    }
    // Leaving the loop on a hit leaves the scan open, so it has to be ended here.
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    return hit;
}

std::unique_ptr<zoverlaysused> table_of_view(zdoc_tag* doc, zview_tag* view)
{
    // The table is value-initialised because overlays_used_get returns without writing to it for a
    // null document or a kind other than 0, 1 and 4.
    auto table = std::make_unique<zoverlaysused>();
    overlays_used_get(doc, view != nullptr ? &view->filter : nullptr, table.get());
    return table;
}

} // namespace

// The root itself is not listed, even when it has a header. A result equal to max may mean that
// the list was cut short.
int top_sections_list(zitemtree* root, int lo, int hi, zitemtree** out, int max)
{
    int count = 0;
    top_walk(root, true, lo, hi, out, max, &count);
    return count;
}

// The name is put into a field of the stored length first, so the whole field is compared and a
// mere prefix does not match.
zitemtree* top_section_named(zitemtree* root, const char* name)
{
    char padded[SECTION_NAME_LEN];
    field_set(padded, SECTION_NAME_LEN, name);
    return top_find_named(root, true, padded);
}

void overlay_section_path_top(int n, char* path)
{
    if (n == 0)
        std::snprintf(path, 16, ":S");
    else
        std::snprintf(path, 16, ":O%d", n);
}

// Differs from overlay_section_path_top just for number 0, where the path leads on to U inside S.
// The buffer must hold 16 bytes.
void overlay_section_path(int n, char* path)
{
    if (n == 0)
        std::snprintf(path, 16, ":S:U");
    else
        std::snprintf(path, 16, ":O%d", n);
}

// The count is not clamped, so callers that index by it must limit it themselves. A missing ZNOL
// counts as no overlays.
int overlay_count(zdoc_tag* doc)
{
    if (doc == nullptr)
        return 0;
    float n = 0.0f;
    if (var_get_real(doc, "ZNOL", &n) == 0) {
        msgcode_clear();
        return 0;
    }
    return static_cast<int>(n);
}

bool filter_plots_section(zdoc_tag* doc, const zseldata* filter, const char* name)
{
    // Without a line criterion the filter does not restrict sections, so the answer is true even
    // before the document is looked at.
    if (filter_find_key(filter, CK_LINES) == nullptr)
        return true;
    if (doc == nullptr || doc->root == nullptr)
        return false;
    return filter_lines_name_match(doc->root, filter, name);
}

// Fills entry 0 for the base section S and entry n for overlay On. It can also change the
// document, since ZNOL is lowered when a section turns out to be missing.
void overlays_used_get(zdoc_tag* doc, const zseldata* filter, zoverlaysused* table)
{
    if (doc == nullptr || !(doc->kind == 0 || doc->kind == 1 || doc->kind == 4))
        return;
    table->count = 0;
    std::snprintf(table->names[0], KVD_OVERLAY_NAME_LEN, "S");
    table->classes[0] = 0;
    // Without a filter the entries are marked as not plotted, here and for the overlays below.
    table->plotted[0] = filter != nullptr && filter_plots_section(doc, filter, "S") ? 1 : 0;
    float znol = 0.0f;
    if (var_get_real(doc, "ZNOL", &znol) == 0) {
        msgcode_clear();
        return;
    }
    int total = static_cast<int16_t>(znol);
    // The limit protects the table's arrays, which are indexed by overlay number.
    if (total > KVD_OVERLAYS_MAX)
        total = KVD_OVERLAYS_MAX;
    int filled = 0;
    for (int n = 1; n <= total; ++n) {
        char var[16];
        std::snprintf(var, sizeof var, "O%dN$", n);
        char text[4097];
        // An overlay without a name variable still counts and gets an empty name; what decides is
        // whether its section exists.
        if (var_get_string(doc, var, text) == 0)
            text[0] = '\0';
        msgcode_clear();
        text_format(table->names[n], KVD_OVERLAY_NAME_LEN, "%s", text);
        zitemtree* section = overlay_section_find(doc, n);
        msgcode_clear();
        // The first gap ends the table. With ZNOL at 5 and O3 missing, ZNOL becomes 2 and so does
        // the count, even if O4 exists.
        if (section == nullptr) {
            var_set_real(doc, "ZNOL", static_cast<float>(n - 1));
            msgcode_clear();
            break;
        }
        table->classes[n] = section->header != nullptr ? section->header->sclass : 0;
        char name[8];
        overlay_name(n, name);
        table->plotted[n] = filter != nullptr && filter_plots_section(doc, filter, name) ? 1 : 0;
        filled = n;
    }
    table->count = static_cast<short>(filled);
}

// Builds one single-line range for each plotted entry, the base section included, chained through
// next_range behind the optional range 10 to 20. The result is null when nothing is plotted and
// that range is not asked for; otherwise the caller takes over the chain.
zcriterion* filter_lines_from_overlays(zdoc_tag* doc, const zoverlaysused* table, bool lines_10_20)
{
    zcriterion* head = lines_10_20 ? line_range(10, 20) : nullptr;
    zcriterion* tail = head;
    int count = table->count < 0 ? 0 : (table->count > KVD_OVERLAYS_MAX ? KVD_OVERLAYS_MAX : table->count);
    for (int n = 0; n <= count; ++n) {
        if (!table->plotted[n])
            continue;
        zitemtree* section = overlay_section_find(doc, n);
        int16_t line = section != nullptr ? section->first : 100;
        zcriterion* c = line_range(line, line);
        if (tail == nullptr)
            head = c;
        else
            tail->next_range = c;
        tail = c;
    }
    return head;
}

void overlays_used_set(zdoc_tag* doc, const zoverlaysused* table, zseldata* filter, bool lines_10_20)
{
    var_set_real(doc, "ZNOL", static_cast<float>(table->count));
    msgcode_clear();
    // The old line criterion must go before the new chain is put in, or the filter would hold two
    // under the same key.
    filter_remove_key(CK_LINES, filter);
    zcriterion* c = filter_lines_from_overlays(doc, table, lines_10_20);
    if (c != nullptr) {
        // The head of the chain becomes the filter's first criterion. Its further ranges hang on
        // next_range, so next is free to lead to the other keys.
        c->next = filter->criteria;
        filter->criteria = c;
    }
}

// The result is the highest index filled, not the number of entries: numbers[0] to numbers[total]
// are set, with 0 for the base section. The caller's array therefore needs KVD_OVERLAYS_MAX + 1
// places.
int overlays_in_plot_order(zdoc_tag* doc, int16_t* numbers)
{
    float znol = 0.0f;
    if (doc == nullptr || var_get_real(doc, "ZNOL", &znol) == 0) {
        msgcode_clear();
        return 0;
    }
    int total = static_cast<int16_t>(znol);
    if (total < 0)
        return 0;
    if (total > KVD_OVERLAYS_MAX)
        total = KVD_OVERLAYS_MAX;
    int16_t lines[KVD_OVERLAYS_MAX + 1];
    for (int n = 0; n <= total; ++n) {
        zitemtree* section = overlay_section_find(doc, n);
        // One missing section abandons the whole order, and numbers may by then be partly filled.
        if (section == nullptr)
            return 0;
        numbers[n] = static_cast<int16_t>(n);
        lines[n] = section->first;
    }
    // A stable exchange sort by line number.
    for (int i = 1; i <= total; ++i) {
        // The strict comparison leaves sections on equal lines in number order. With S at 100, O1
        // at 300 and O2 at 200, the last two change places and numbers becomes 0, 2, 1.
        for (int j = i; j > 0 && lines[j - 1] > lines[j]; --j) {
            int16_t t = lines[j];
            lines[j] = lines[j - 1];
            lines[j - 1] = t;
            t = numbers[j];
            numbers[j] = numbers[j - 1];
            numbers[j - 1] = t;
        }
    }
    return total;
}

// Returns the new overlay's number, or -1 without a document or when the numbers are used up. The
// section, ZNOL, the name variable, the view's filter and the lock entry are all brought up to
// date here.
int overlay_add(zdoc_tag* doc, zview_tag* view, const char* name, int layer_type, bool make_current)
{
    if (doc == nullptr || doc->root == nullptr)
        return -1;
    // Reading the table first also corrects ZNOL, so the new number follows the last overlay of an
    // unbroken run.
    auto table = table_of_view(doc, view);
    const int n = table->count + 1;
    if (n > OVERLAY_NUMBER_MAX)
        return -1;
    char section_name[8];
    overlay_name(n, section_name);
    // When the document reuses overlays, a section already bearing this name is taken with its
    // contents; otherwise a new one goes 100 past the last line below the limit.
    zitemtree* section = doc->reuse_overlay ? top_section_named(doc->root, section_name) : nullptr;
    if (section == nullptr) {
        const int line = line_find_before(doc->root, OVERLAY_LINE_LIMIT) + 100;
        section = itemtree_node_new();
        section_name_insert(section, section_name, line, doc->root);
    }
    msgcode_clear();
    if (section != nullptr && section->header != nullptr)
        section->header->sclass = static_cast<int16_t>(layer_type);
    // ZNOL has to be raised before the table is read again below, because overlays_used_get looks
    // no further than that number.
    var_set_real(doc, "ZNOL", static_cast<float>(n));
    if (make_current) {
        var_set_real(doc, "CUROL", static_cast<float>(n));
        doc->current_overlay = static_cast<int16_t>(n);
    }
    char var[16];
    std::snprintf(var, sizeof var, "O%dN$", n);
    var_set_string(doc, var, name != nullptr ? name : "");
    msgcode_clear();
    overlays_used_get(doc, view != nullptr ? &view->filter : nullptr, table.get());
    // The view's existing line criterion need not admit the new section's line, so the overlay is
    // marked plotted by hand before the filter is rewritten from the table.
    table->plotted[n] = 1;
    var_set_real(doc, "ZNOL", static_cast<float>(table->count));
    msgcode_clear();
    if (view != nullptr)
        overlays_used_set(doc, table.get(), &view->filter, view->lines_10_20 != 0);
    // A lock left behind by an earlier overlay of the same number must not carry over.
    doc->layer_locks[static_cast<size_t>(n)] = 0;
    return n;
}

zitemtree* overlay_find_by_name(zdoc_tag* doc, const char* name, int* number)
{
    *number = -1;
    if (doc == nullptr || name == nullptr)
        return nullptr;
    int total = overlay_count(doc);
    if (total > OVERLAY_NUMBER_MAX)
        total = OVERLAY_NUMBER_MAX;
    // Counting down makes the highest number win among equal names. An overlay whose name fits but
    // whose section is missing is passed over.
    for (int n = total; n >= 1; --n) {
        char var[16];
        std::snprintf(var, sizeof var, "O%dN$", n);
        char text[4097];
        if (var_get_string(doc, var, text) == 0 || std::strcmp(text, name) != 0) {
            msgcode_clear();
            continue;
        }
        zitemtree* section = overlay_section_find(doc, n);
        msgcode_clear();
        if (section != nullptr) {
            *number = n;
            return section;
        }
    }
    return nullptr;
}

// Resets the current overlay to 0 when its section has class 99. The document's field takes
// precedence, and CUROL is consulted just when that field is 0.
void overlay_current_check(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    int current = doc->current_overlay;
    if (current == 0) {
        float curol = 0.0f;
        if (var_get_real(doc, "CUROL", &curol) != 0)
            current = static_cast<int>(curol);
        msgcode_clear();
    }
    auto table = table_of_view(doc, current_view_get());
    // The range test comes first because current indexes the classes. A number outside the table
    // is left as it is.
    if (current < 1 || current > table->count || table->classes[current] != 99)
        return;
    var_set_real(doc, "CUROL", 0.0f);
    msgcode_clear();
    doc->current_overlay = 0;
}

void overlay_move_first(zdoc_tag* doc, int n)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    int total = overlay_count(doc);
    if (total > OVERLAY_NUMBER_MAX)
        total = OVERLAY_NUMBER_MAX;
    if (total < 0)
        total = 0;
    zitemtree* moved = overlay_section_find(doc, n);
    msgcode_clear();
    if (moved == nullptr || moved->header == nullptr)
        return;
    const int from_line = moved->first;
    // The sections before it, by line: each is taken out by its line, since
    // taking out one may hand another's place to a copy.
    zitemtree* before[TOP_SECTIONS_MAX];
    const int k = top_sections_list(doc->root, 100, from_line - 1, before, TOP_SECTIONS_MAX);
    int16_t lines[TOP_SECTIONS_MAX];
    for (int i = 0; i < k; ++i)
        lines[i] = before[i]->first;
    // The header serves as the section's identity, since the node pointer may not survive the
    // unlinking below.
    zsection_header* moved_header = moved->header;
    for (int i = 0; i < k; ++i) {
        before[i] = top_section_at(doc->root, lines[i]);
        itemtree_unlink(before[i]);
    }
    // The overlay's node may have moved while the others were taken out.
    zitemtree* candidates[TOP_SECTIONS_MAX];
    const int m = top_sections_list(doc->root, from_line, from_line, candidates, TOP_SECTIONS_MAX);
    moved = nullptr;
    for (int i = 0; i < m; ++i)
        if (candidates[i]->header == moved_header)
            moved = candidates[i];
    if (moved != nullptr) {
        itemtree_unlink(moved);
        // Lines are changed while the node is out of the tree, and insertion then places it by its
        // new line. First and last are set together because a section takes up one line of its
        // parent.
        moved->first = moved->last = 100;
        itemtree_insert(moved, doc->root);
    }
    for (int i = 0; i < k; ++i) {
        before[i]->first = before[i]->last = static_cast<int16_t>((i + 2) * 100);
        itemtree_insert(before[i], doc->root);
    }
    // The map leads from old to new positions in line order, counted from 1. In the example with
    // three sections, 1 goes to 2, 2 to 3 and 3 to 1; positions without a section keep the drop
    // mark.
    int16_t map[PRINTITEM_MAP_LEN];
    for (int p = 0; p < PRINTITEM_MAP_LEN; ++p)
        map[p] = PRINTITEM_MAP_DROP;
    for (int p = 1; p <= k && p + 1 < PRINTITEM_MAP_LEN; ++p)
        map[p] = static_cast<int16_t>(p + 1);
    if (k + 1 < PRINTITEM_MAP_LEN)
        map[k + 1] = 1;
    // Sections behind the moved one keep their positions. The limit is total + 1 because the base
    // section takes a position too.
    for (int p = k + 2; p <= total + 1 && p < PRINTITEM_MAP_LEN; ++p)
        map[p] = static_cast<int16_t>(p);
    printitems_remap_overlays(doc, map);
}

int overlay_has_item_kind(zdoc_tag* doc, int n, int lo, int hi)
{
    return overlay_holds(doc, n, [lo, hi](const zitem* item) { return item->kind >= lo && item->kind <= hi; });
}

int overlay_has_rule_type(zdoc_tag* doc, int n, int rule_type)
{
    return overlay_holds(doc, n, [rule_type](const zitem* item) {
        return (item->kind == TLINE || item->kind == TBEZIER) && item->type == rule_type;
    });
}

// Climbs the parent links to the section directly below the root: from U1 inside O2 it arrives at
// O2. Just the section of out is replaced after the copy, and a reference to the root or to no
// section stays as copied.
void itemref_top_section(const zitemref* ref, zitemref* out)
{
    itemref_copy(ref, out);
    zitemtree* node = ref->section;
    if (node == nullptr || node->header == nullptr || node->header->parent == nullptr)
        return;
    // The bound ends the climb even if the parent links should form a ring.
    for (int guard = 0; guard < 100000; ++guard) {
        zitemtree* up = node->header != nullptr ? node->header->parent : nullptr;
        if (up == nullptr || up->header == nullptr || up->header->parent == nullptr)
            break;
        node = up;
    }
    out->section = node;
}

// Gives 0 when the reference has no section or stands at the root, as there is no top-level
// section to ask.
int section_top_class(const zitemref* ref)
{
    zitemref top;
    itemref_top_section(ref, &top);
    if (top.section == nullptr || top.section->header == nullptr || top.section->header->parent == nullptr)
        return 0;
    return top.section->header->sclass;
}

// Replaces the scan's line list with the lines of the plotted sections. Classes 11 and 13 are left
// out unless include_all is set, judged by the section's present class rather than the table's
// copy.
void scan_lines_of_plotted(zdoc_tag* doc, const zoverlaysused* table, bool include_all, zscandata* scan)
{
    scan->line_count = 0;
    int count = table->count < 0 ? 0 : (table->count > KVD_OVERLAYS_MAX ? KVD_OVERLAYS_MAX : table->count);
    for (int n = 0; n <= count; ++n) {
        if (!table->plotted[n])
            continue;
        zitemtree* section = overlay_section_find(doc, n);
        // A missing section ends the list; the lines appended before it remain.
        if (section == nullptr) {
            msgcode_clear();
            return;
        }
        const int cls = section->header != nullptr ? section->header->sclass : 0;
        if (!include_all && (cls == 11 || cls == 13))
            continue;
        scan_lines_append(scan, section->first, section->first);
    }
}

// Carries a line criterion over after sections have changed lines. If an overlay stood at 200 and
// now stands at 300, a filter that admitted 200 will admit 300. A filter without a line criterion
// stays as it is.
void filter_lines_remap(zdoc_tag* doc, const int16_t* old_lines, zseldata* filter)
{
    if (doc == nullptr || filter == nullptr || filter_find_key(filter, CK_LINES) == nullptr)
        return;
    int16_t now[OVERLAY_LINES_LEN] = {};
    overlay_lines_map(doc, now);
    const bool low = filter_has_line(filter, 10);
    bool plotted[OVERLAY_LINES_LEN] = {};
    for (int n = 0; n < OVERLAY_LINES_LEN; ++n)
        plotted[n] = old_lines[n] > 0 && now[n] > 0 && filter_has_line(filter, old_lines[n]);
    filter_remove_key(CK_LINES, filter);
    bool first = true;
    auto add = [&](int16_t lo, int16_t hi) {
        if (first) {
            // The first range creates the criterion from a single value, so its upper end is set
            // afterwards; later ranges join the existing one.
            filter_set_value(CK_LINES, lo, filter);
            filter_find_key(filter, CK_LINES)->v.i.hi = hi;
            first = false;
        } else {
            filter_add_range(CK_LINES, lo, hi, filter);
        }
    };
    if (low)
        add(10, 20);
    for (int n = 0; n < OVERLAY_LINES_LEN; ++n)
        if (plotted[n])
            add(now[n], now[n]);
}

// ---- Going to a layer

namespace {

constexpr int OVERLAYS_MAX = 100;     // overlays are numbered 1..99
constexpr int ROOT_LINE_LIMIT = 29000;
constexpr int WORK_FIRST_LINE = 15000;
// A U section whose last line has reached this value takes no more items, and overlay_work_section
// starts the next one.
constexpr int WORK_FULL_LINE = 20000;
constexpr int NAME_MAX = 255;
constexpr int TEXT_ROOM = 4097;

// These kinds keep overlay names and their count under OLAY.SHT1 and name the sections L1O1, L1O2
// and so on.
bool is_layout(const zdoc_tag* doc) { return doc->kind == 3 || doc->kind == 6; }

int last_line(const zitemtree* node) { return line_find_before(node, LINE_LAST); }

// A new named section in parent at line, with a class.
zitemtree* section_make(zitemtree* parent, const char* name, int line, int cls)
{
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    if (s->header != nullptr)
        s->header->sclass = static_cast<int16_t>(cls);
    return s;
}

bool name_starts(const zitemtree* node, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return node->header != nullptr && std::strncmp(node->header->name, prefix, n) == 0;
}

// Defines the layout's overlay records that are missing.
void layout_overlay_records(zdoc_tag* doc, int e)
{
    // Each record is listed after the one that contains it, and existing ones are left alone.
    const char* records[] = {"OLAY.", "OLAY.SHT1.", "OLAY.SHT1.N", "OLAY.SHT2.", "OLAY.SHT2.N", "OLAY.SHT3.",
                             "OLAY.SHT3.N"};
    for (const char* r : records)
        if (!var_exists(doc, r))
            var_define(doc, r);
    char rec[32];
    std::snprintf(rec, sizeof rec, "OLAY.SHT1.O%d.", e);
    if (!var_exists(doc, rec))
        var_define(doc, rec);
    msgcode_clear();
}

// The number of the overlay named name (the last equal one), 0 when none.
int overlay_number_of(zdoc_tag* doc, const char* name, int count)
{
    // The buffer is static and shared by all calls, so the function must not run on two threads at
    // once.
    static char text[TEXT_ROOM];
    int found = 0;
    for (int i = 1; i <= count; ++i) {
        char var[40];
        if (is_layout(doc))
            std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", i);
        else
            std::snprintf(var, sizeof var, "O%dN$", i);
        text[0] = '\0';
        if (var_get_string(doc, var, text) != 0 && std::strcmp(text, name) == 0)
            found = i;
        msgcode_clear();
    }
    return found;
}

int layer_count(zdoc_tag* doc)
{
    float n = 0.0f;
    // A layout without its own count falls back on ZNOL.
    if (var_get_real(doc, is_layout(doc) ? "OLAY.SHT1.N" : "ZNOL", &n) == 0 && is_layout(doc))
        var_get_real(doc, "ZNOL", &n);
    msgcode_clear();
    return static_cast<int>(n);
}

bool layer_locked(zdoc_tag* doc, const zitemref* ref)
{
    // The layer class is the index into the locks; a class outside the array counts as unlocked.
    int cls = section_layer_class(doc, ref->section);
    return cls >= 0 && cls < DOC_LAYER_LOCKS && doc->layer_locks[static_cast<size_t>(cls)] != 0;
}

}  // namespace

// Returns the class less 2, so class 2 gives 0 and callers must test for a negative result. The
// name must begin with a colon.
int mfg_layer_class_index(const char* name)
{
    if (name == nullptr || name[0] != ':')
        return -1;
    for (int cls = 2; cls <= 21; ++cls) {
        const char* sect = mfg_layer_section_name(cls);
        if (sect == nullptr)
            continue;
        size_t n = std::strlen(sect);
        // Section names may be padded with blanks, which the name given does not carry. After
        // trimming the comparison is by prefix, so a path that continues past the section name
        // matches as well.
        while (n > 0 && sect[n - 1] == ' ')
            --n;
        if (n > 0 && std::strncmp(name + 1, sect, n) == 0)
            return cls - 2;
    }
    return -1;
}

int overlay_line_next(zdoc_tag* doc)
{
    int last = line_find_before(doc->root, ROOT_LINE_LIMIT - 1);
    return last > 100 ? last + 100 : 200;
}

// Finds the U section that new items of a layer go into, and creates it when there is none or the
// last is full. The call can therefore change the tree.
void overlay_work_section(const zitemref* layer, bool mfg, zitemref* out)
{
    *out = *layer;
    zitemtree* base = layer->section;
    // These layers keep their U sections one level deeper, in a GEOM or GEOM2 section that is made
    // here when missing.
    if (mfg) {
        const char* geom = name_starts(base, "FSTRIP ") ? "GEOM2" : "GEOM";
        zitemtree* g = section_find_child_cur(base, geom);
        msgcode_clear();
        if (g == nullptr)
            g = section_make(base, geom, last_line(base) + 100, 0);
        base = g;
    }
    zitemtree* last_u = nullptr;
    // The walk goes up by line, so the last match is the U section on the highest line.
    for (int l = line_find_from(base, LINE_FIRST); l <= LINE_LAST; l = line_next(base, l)) {
        zitemtree* n = section_find_line(base, l);
        if (n == nullptr)
            break;
        if (name_starts(n, "U"))
            last_u = n;
    }
    zitemtree* work = last_u;
    if (last_u == nullptr || last_line(last_u) >= WORK_FULL_LINE) {
        int number = 0;
        // Reads the digits after the U: U12 leads to U13. With no U section, or none with digits,
        // the new one is U1.
        for (int i = 1; last_u != nullptr && i < SECTION_NAME_LEN && number < 10000; ++i) {
            char ch = last_u->header->name[i];
            if (ch < '0' || ch > '9')
                break;
            number = number * 10 + (ch - '0');
        }
        char name[16];
        std::snprintf(name, sizeof name, "U%d", number + 1);
        int end = last_line(base) + 100;
        work = section_make(base, name, end >= WORK_FIRST_LINE ? end : WORK_FIRST_LINE, 0);
    }
    itemref_init(layer->doc, work, out);
    // The reference was set to a different section, so its transform has to be brought up to date.
    itemref_transform_update(0, out);
}

// Mode 0 just reports the layer's state and leaves document and view alone. Other modes create a
// missing overlay and move the current view there, and mode 2 also empties the layer first. The
// class is used just for a newly created overlay.
int overlay_goto(const char* name, int mode, int cls)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return OVL_FAILED;
    const bool layout = is_layout(doc);
    // Such a name is already a section path, so the search by overlay name is skipped.
    const bool mfg = mfg_layer_class_index(name) >= 0;
    char path[NAME_MAX + 2];
    if (mfg) {
        std::snprintf(path, sizeof path, "%s", name);
    } else {
        int count = layer_count(doc);
        int i = overlay_number_of(doc, name, count);
        if (i == 0) {
            if (mode == 0 || count >= OVERLAYS_MAX - 1)
                return OVL_FAILED;
            int e = count + 1;
            char var[40];
            if (layout) {
                layout_overlay_records(doc, e);
                std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", e);
                var_set_string(doc, var, name);
                std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.ON", e);
                var_set_real(doc, var, 1.0f);
                var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(e));
            } else {
                std::snprintf(var, sizeof var, "O%dN$", e);
                var_set_string(doc, var, name);
            }
            // ZNOL is raised for both kinds of document; a layout has its own count set above as
            // well.
            var_set_real(doc, "ZNOL", static_cast<float>(e));
            msgcode_clear();
            char sect[16];
            std::snprintf(sect, sizeof sect, layout ? "L1O%d" : "O%d", e);
            zitemtree* s = section_make(doc->root, sect, overlay_line_next(doc), cls);
            // The work section is made at once, so overlay_work_section finds U1 instead of
            // creating it.
            section_make(s, "U1", WORK_FIRST_LINE, 0);
            // The new overlay's section is a new line of the undo step.
            change_note_new_node(doc, s);
            i = e;
        }
        std::snprintf(path, sizeof path, layout ? ":L1O%d" : ":O%d", i);
    }
    zitemref ref{};
    if (!doc_path_resolve(doc, path, &ref) || ref.section == nullptr)
        return OVL_FAILED;
    bool locked = layer_locked(doc, &ref);
    if (mode == 0)
        return locked ? OVL_LOCKED : itemtree_is_empty(ref.section) ? OVL_ENTERED : OVL_HAS_ITEMS;
    // A locked layer keeps its items, yet the view still goes there and OVL_LOCKED tells the
    // caller.
    if (!locked && mode == 2) {
        // The old state must be noted before the clearing and the new one after it, so that the
        // undo step holds both.
        change_note_old_node(doc, ref.section);
        itemtree_clear(ref.section);
        // The stored extent still covers the removed items, so it is reset before the change is
        // passed up the tree.
        extent_init(&ref.section->extent);
        itemtree_update_up(ref.section);
        change_note_new_node(doc, ref.section);
    }
    zview_tag* v = current_view_get();
    if (v != nullptr) {
        zitemref work{};
        overlay_work_section(&ref, mfg, &work);
        v->cur = work;
        v->line_step = 100;
        // The next item goes 100 past the last line in use.
        v->cur_line = static_cast<int16_t>(last_line(work.section) + 100);
        v->line_mode = 1;
        document_cp_update(v);
    }
    return locked ? OVL_LOCKED : OVL_ENTERED;
}
