// Section trees from item lists: numbering the items and inserting them into
// a new section node, which the caller names and places, and the splits of
// long lists into named sub-sections.

#include "kernel/model/section_build.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/line_queries.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int ROOM_TOP = 29900;          // upper line used for room
constexpr int SEQUENTIAL_CHUNK = 2990;   // items per sub-section of a long sequential list
constexpr int CHAIN_RUN_MIN = 100;       // items before a run may end at a break
constexpr int SPLIT_THRESHOLD = 1000;    // lists up to this size stay in one section
constexpr int GRID_PASSES = 5;

int step_for_count(int n)
{
    if (n <= 299)
        return 100;
    return n <= 2999 ? 10 : 1;
}

int automatic_step(const zitem* list)
{
    return step_for_count(itemlist_count(list));
}

// True when the list has fewer than n items; walks at most n of them.
bool list_shorter_than(const zitem* list, int n)
{
    for (int k = 0; k < n; k++, list = list->link)
        if (!list)
            return true;
    return false;
}

void free_rest(zitem* list)
{
    while (list) {
        zitem* next = list->link;
        list->link = nullptr;
        item_free(&list);
        list = next;
    }
}

// Moves the items into a new tree from line `first` by `step`; with keep they
// keep their lines. A list that would run past the last line number of a
// section (more than 29901 items at step 1) is not wrapped round the 16-bit
// line number: "UILSPA" is set and the items not yet inserted are freed.
void build(zdoc_tag* doc, zitem* list, int first, int step, bool keep, zitemtree** out)
{
    *out = nullptr;
    int line = first;
    while (list) {
        zitem* item = list;
        list = list->link;
        item->link = nullptr;
        if (!keep) {
            if (line > LINE_LAST) {
                msgcode_set("UILSPA");
                item_free(&item);
                free_rest(list);
                return;
            }
            item->line = static_cast<int16_t>(line);
            line += step;
        }
        if (!*out)
            *out = section_node_new("");
        itemtree_insert_item(doc, &item, *out);
    }
}

// Inserts the items one by one into an existing section from `first` by `step`.
void insert_numbered(zdoc_tag* doc, zitem* list, zitemtree* section, int first, int step)
{
    int line = first;
    while (list) {
        zitem* item = list;
        list = list->link;
        item->link = nullptr;
        item->line = static_cast<int16_t>(line);
        line += step;
        itemtree_insert_item(doc, &item, section);
    }
}

// Cuts the first n items off *list and returns them.
zitem* list_cut(zitem** list, int n)
{
    zitem* head = *list;
    zitem* last = nullptr;
    zitem* it = head;
    for (int i = 0; i < n && it; i++) {
        last = it;
        it = it->link;
    }
    if (last)
        last->link = nullptr;
    *list = it;
    return last ? head : nullptr;
}

void sub_insert(zitemtree* sub, const char* prefix, int number, int line, zitemtree* parent)
{
    if (!sub)
        return;
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", prefix, number);
    section_name_insert(sub, name, line, parent);
}

int16_t step_between(int count)
{
    int16_t s = 0;
    line_step_choose(100, ROOM_TOP, count, 100, &s);
    return s;
}

// An item with its extent, so that the passes over a long list read each
// item's memory once: lists of many items are scattered over the heap and
// every walk along their links costs a cache miss per item.
struct zboxed {
    zitem* item;
    zsize_tag box;
};

// Every item of the list with its extent, and the extent of them all.
void list_boxes(zitem* list, std::vector<zboxed>* out, zsize_tag* total)
{
    extent_init(total);
    for (; list; list = list->link) {
        zboxed b{list, {}};
        extent_init(&b.box);
        item_extent(list, &b.box);
        extent_union(&b.box, total);
        out->push_back(b);
    }
}

// Links the items in the order given; returns the head.
zitem* boxed_link(const std::vector<zboxed>& items, size_t from, size_t to)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t k = from; k < to; k++) {
        zitem* it = items[k].item;
        it->link = nullptr;
        if (tail)
            tail->link = it;
        else
            head = it;
        tail = it;
    }
    return head;
}

int cell_index(float v, float origin, float size, int n)
{
    if (size <= 0.0f)
        return 0;
    int i = static_cast<int>((v - origin) / size);
    if (i < 0)
        return 0;
    return i >= n ? n - 1 : i;
}

int cell_reach(float v, float origin, float size, int n)
{
    if (size <= 0.0f)
        return 0;
    int i = static_cast<int>((v - origin) / size);
    return i < n ? i : n;
}

}  // namespace

void section_build(zdoc_tag* doc, zitem* list, int step, zitemtree** out)
{
    build(doc, list, LINE_FIRST * 100, step > 0 ? step : automatic_step(list), false, out);
}

void section_build_cur(zitem* list, int step, zitemtree** out)
{
    section_build(current_doc_get(), list, step, out);
}

void section_build_keep_lines(zdoc_tag* doc, zitem* list, zitemtree** out)
{
    build(doc, list, 0, 0, true, out);
}

zitemtree* section_build_from_1(zdoc_tag* doc, zitem* list)
{
    zitemtree* t = nullptr;
    build(doc, list, 1, 1, false, &t);
    return t;
}

zitemtree* section_build_sequential(zdoc_tag* doc, zitem* list)
{
    if (itemlist_count(list) <= ROOM_TOP)
        return section_build_from_1(doc, list);
    zitemtree* top = section_node_new("");
    for (int k = 1; list; k++) {
        zitemtree* sub = nullptr;
        section_build(doc, list_cut(&list, SEQUENTIAL_CHUNK), 0, &sub);
        sub_insert(sub, "S", k, k, top);
    }
    return top;
}

zitemtree* section_build_sqrt(zdoc_tag* doc, zitem* list)
{
    int n = itemlist_count(list);
    zitemtree* t = nullptr;
    if (n < 300) {
        section_build(doc, list, 100, &t);
        return t;
    }
    int b = static_cast<int>(std::sqrt(static_cast<double>(n)));
    int s = step_between(b);
    zitemtree* top = section_node_new("");
    for (int i = 0; i < b && list; i++) {
        long long from = static_cast<long long>(i) * n / b;
        long long to = static_cast<long long>(i + 1) * n / b;
        int take = static_cast<int>(to - from);
        if (take < 1)
            take = 1;
        zitemtree* sub = nullptr;
        section_build(doc, list_cut(&list, take), 0, &sub);
        sub_insert(sub, "S", i + 1, (i + 1) * s, top);
    }
    free_rest(list);
    return top;
}

zitemtree* section_build_chains(zdoc_tag* doc, zitem* list)
{
    zitemtree* t = nullptr;
    if (itemlist_count(list) <= SPLIT_THRESHOLD) {
        section_build(doc, list, 0, &t);
        return t;
    }
    std::vector<zitem*> runs;
    while (list) {
        zitem* start = list;
        zitem* it = list;
        int count = 0;
        for (;;) {
            count++;
            zitem* next = it->link;
            if (!next)
                break;
            if (count >= CHAIN_RUN_MIN) {
                zcoord_tag end{}, begin{};
                item_end_point(it, &end);
                item_start_point(next, &begin);
                if (!point_same(&end, &begin))
                    break;
            }
            it = next;
        }
        list = it->link;
        it->link = nullptr;
        runs.push_back(start);
    }
    if (runs.size() == 1)
        return section_build_sqrt(doc, runs[0]);
    int s = step_between(static_cast<int>(runs.size()));
    zitemtree* top = section_node_new("");
    for (size_t k = 0; k < runs.size(); k++)
        sub_insert(section_build_sqrt(doc, runs[k]), "S", static_cast<int>(k + 1),
                   static_cast<int>(k + 1) * s, top);
    return top;
}

namespace {

// One grid pass over the boxed items (see section_grid_bucket); *items keeps
// the items left over, in the order section_grid_bucket returns them.
void grid_bucket(zdoc_tag* doc, std::vector<zboxed>* items, const zsize_tag* box, int nx, int ny,
                 zitemtree** out)
{
    *out = nullptr;
    float cw = (box->xmax - box->xmin) / static_cast<float>(nx);
    float ch = (box->ymax - box->ymin) / static_cast<float>(ny);
    const size_t ncells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    std::vector<int> cell_of(items->size());
    std::vector<int> counts(ncells + 1, 0);   // the last slot counts the items that span cells
    int placed = 0;
    for (size_t k = 0; k < items->size(); k++) {
        const zsize_tag& e = (*items)[k].box;
        int u = cell_index(e.xmin, box->xmin, cw, nx);
        int v = cell_index(e.ymin, box->ymin, ch, ny);
        int c = static_cast<int>(ncells);
        if (cell_reach(e.xmax, box->xmin, cw, nx) - u <= 1 && cell_reach(e.ymax, box->ymin, ch, ny) - v <= 1) {
            c = v * nx + u;
            placed++;
        }
        cell_of[k] = c;
        counts[static_cast<size_t>(c)]++;
    }
    // Stable order: the spanning items first, then cell by cell.
    std::vector<size_t> begin(ncells + 1);
    size_t at = 0;
    begin[ncells] = at;
    at += static_cast<size_t>(counts[ncells]);
    for (size_t c = 0; c < ncells; c++) {
        begin[c] = at;
        at += static_cast<size_t>(counts[c]);
    }
    std::vector<zboxed> sorted(items->size());
    std::vector<size_t> fill = begin;
    for (size_t k = 0; k < items->size(); k++)
        sorted[fill[static_cast<size_t>(cell_of[k])]++] = (*items)[k];
    const size_t spanning = static_cast<size_t>(counts[ncells]);
    if (placed > nx * ny / 2) {
        zitemtree* top = section_node_new("");
        int row_line = 100;
        for (int v = 0; v < ny; v++) {
            zitemtree* row = nullptr;
            int cell_line = 100;
            for (int u = 0; u < nx; u++) {
                size_t c = static_cast<size_t>(v) * nx + u;
                if (counts[c] == 0)
                    continue;
                if (!row)
                    row = section_node_new("");
                zitemtree* sub = nullptr;
                section_build(doc, boxed_link(sorted, begin[c], begin[c] + counts[c]), step_for_count(counts[c]),
                              &sub);
                sub_insert(sub, "S", u, cell_line, row);
                cell_line += 100;
            }
            if (row) {
                sub_insert(row, "S", v, row_line, top);
                row_line += 100;
            }
        }
        *out = top;
        sorted.resize(spanning);
    }
    items->swap(sorted);
}

}  // namespace

zitem* section_grid_bucket(zdoc_tag* doc, zitem* list, const zsize_tag* box, int nx, int ny,
                           zitemtree** out)
{
    std::vector<zboxed> items;
    zsize_tag all{};
    list_boxes(list, &items, &all);
    grid_bucket(doc, &items, box, nx, ny, out);
    return boxed_link(items, 0, items.size());
}

zitemtree* section_build_grid(zdoc_tag* doc, zitem* list, zitemtree* section)
{
    if (!list)
        return section;
    if (list_shorter_than(list, SPLIT_THRESHOLD)) {
        if (section) {
            section_append_items(doc, list, section, ROOM_TOP);
            return section;
        }
        zitemtree* t = nullptr;
        section_build(doc, list, 0, &t);
        return t;
    }
    zsize_tag box{};
    std::vector<zboxed> items;
    list_boxes(list, &items, &box);
    double w = static_cast<double>(box.xmax) - box.xmin;
    double h = static_cast<double>(box.ymax) - box.ymin;
    int nx = 3, ny = 3;
    if (w + h > 0.0) {
        nx = 3 + static_cast<int>(90.0 * w / (w + h));
        ny = 3 + static_cast<int>(90.0 * h / (w + h));
    }
    std::vector<zitemtree*> trees;
    for (int pass = 1; !items.empty() && pass <= GRID_PASSES; pass++) {
        zitemtree* t = nullptr;
        grid_bucket(doc, &items, &box, nx, ny, &t);
        if (t)
            trees.push_back(t);
        if (items.empty())
            break;
        int cx = nx / 3 > 2 ? nx / 3 : 2;
        int cy = ny / 3 > 2 ? ny / 3 : 2;
        if ((cx == nx && cy == ny) || pass == GRID_PASSES) {
            zitemtree* last = nullptr;
            section_build(doc, boxed_link(items, 0, items.size()), step_for_count(static_cast<int>(items.size())),
                          &last);
            items.clear();
            if (last)
                trees.push_back(last);
            break;
        }
        nx = cx;
        ny = cy;
    }
    if (trees.size() == 1 && !section)
        return trees[0];
    zitemtree* top = section ? section : section_node_new("");
    for (size_t j = 0; j < trees.size(); j++)
        sub_insert(trees[j], "B", static_cast<int>(j + 1), static_cast<int>(j + 1) * 100, top);
    return top;
}

void section_append_items(zdoc_tag* doc, zitem* list, zitemtree* section, int limit)
{
    if (!list)
        return;
    int n = itemlist_count(list);
    int last = line_last(section);
    int room = (limit - last) / n;
    if (room < 1) {
        msgcode_set("UILSPA");
        free_rest(list);
        return;
    }
    int step = 0;
    int preferred = view_line_step();
    if (preferred > 0 && preferred < room)
        step = preferred;
    else
        step = step_from_gap(0, room, 1);
    int first = last + step > 100 ? last + step : 100;
    if (first + static_cast<long long>(n - 1) * step > LINE_LAST) {
        msgcode_set("UILSPA");
        free_rest(list);
        return;
    }
    insert_numbered(doc, list, section, first, step);
}

bool section_renumber_room(zitemtree* section, int extra)
{
    zitem* threaded = nullptr;
    section_item_list(section, &threaded);
    int n = itemlist_count(threaded) + extra;
    for (zitem* it = threaded; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        it = next;
    }
    return n == 0 || step_from_gap(100, ROOM_TOP, n) >= 1;
}

void section_renumber_append(zdoc_tag* doc, zitem* list, zitemtree* section)
{
    zitem* threaded = nullptr;
    section_item_list(section, &threaded);
    int n = itemlist_count(threaded) + itemlist_count(list);
    if (n == 0)
        return;
    int step = step_from_gap(100, ROOM_TOP, n);
    if (step < 1) {
        // Nothing of the section changes when the lines would not fit.
        for (zitem* it = threaded; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            it = next;
        }
        msgcode_set("UILSPA");
        free_rest(list);
        return;
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = threaded; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        zitem* c = item_copy(it);
        c->link = nullptr;
        if (tail)
            tail->link = c;
        else
            head = c;
        tail = c;
        it = next;
    }
    itemtree_clear(section);
    extent_init(&section->extent);
    section->noextent = 0;
    if (tail)
        tail->link = list;
    else
        head = list;
    insert_numbered(doc, head, section, 100, step);
}
