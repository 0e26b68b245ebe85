// Design overlays: the layer table of a design read from its variables and
// top-level sections, the view filter's line criterion written from it, and
// the plotting order of the overlays. Missing variables and sections are no
// errors: the codes of the failed look-ups are cleared.

#include "kernel/layout/overlays.h"

#include <cstdio>
#include <cstring>

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

zcriterion* line_range(int16_t lo, int16_t hi)
{
    zcriterion* c = criterion_node_alloc();
    c->key = CK_LINES;
    c->v.i.lo = lo;
    c->v.i.hi = hi;
    return c;
}

void overlay_name(int n, char* name)
{
    if (n == 0)
        std::snprintf(name, 8, "S");
    else
        std::snprintf(name, 8, "O%d", n);
}

} // namespace

void overlay_section_path(int n, char* path)
{
    if (n == 0)
        std::snprintf(path, 16, ":S:U");
    else
        std::snprintf(path, 16, ":O%d", n);
}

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
    if (filter_find_key(filter, CK_LINES) == nullptr)
        return true;
    if (doc == nullptr || doc->root == nullptr)
        return false;
    return filter_lines_name_match(doc->root, filter, name);
}

void overlays_used_get(zdoc_tag* doc, const zseldata* filter, zoverlaysused* table)
{
    if (doc == nullptr || !(doc->kind == 0 || doc->kind == 1 || doc->kind == 4))
        return;
    table->count = 0;
    std::snprintf(table->names[0], KVD_OVERLAY_NAME_LEN, "S");
    table->classes[0] = 0;
    table->plotted[0] = filter != nullptr && filter_plots_section(doc, filter, "S") ? 1 : 0;
    float znol = 0.0f;
    if (var_get_real(doc, "ZNOL", &znol) == 0) {
        msgcode_clear();
        return;
    }
    int total = static_cast<int16_t>(znol);
    if (total > KVD_OVERLAYS_MAX)
        total = KVD_OVERLAYS_MAX;
    int filled = 0;
    for (int n = 1; n <= total; ++n) {
        char var[16];
        std::snprintf(var, sizeof var, "O%dN$", n);
        char text[4097];
        if (var_get_string(doc, var, text) == 0)
            text[0] = '\0';
        msgcode_clear();
        std::snprintf(table->names[n], KVD_OVERLAY_NAME_LEN, "%s", text);
        zitemtree* section = overlay_section_find(doc, n);
        msgcode_clear();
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
    filter_remove_key(CK_LINES, filter);
    zcriterion* c = filter_lines_from_overlays(doc, table, lines_10_20);
    if (c != nullptr) {
        c->next = filter->criteria;
        filter->criteria = c;
    }
}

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
        if (section == nullptr)
            return 0;
        numbers[n] = static_cast<int16_t>(n);
        lines[n] = section->first;
    }
    // A stable exchange sort by line number.
    for (int i = 1; i <= total; ++i) {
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
