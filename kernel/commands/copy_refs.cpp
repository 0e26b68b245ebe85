// Copies by item references and by section, COPYC into the paste area, and
// the routines the reference copies share: entry filtering and renumbering,
// construction-line removal, placeholder names and picture use counts.

#include "kernel/commands/copy_refs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/commands/paste_copy.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/ruletypes/dim_straighten.h"
#include "kernel/model/picture.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int CMD_DUPLICATE = 91;
constexpr int CMD_GROUP = 132;
constexpr int KW_FILE = 107;
constexpr int KW_HORIZONTAL = 131;
constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;
constexpr int KW_LAYOUT = 147;
constexpr int KW_ONEUP = 183;

constexpr int ENTRY_LINE_LO = 100;
constexpr int ENTRY_LINE_HI = 29900;
constexpr int PLACEHOLDER_CLASS = 909;
constexpr int GROUP_CLASS = 1000;

int16_t view_step()
{
    zview_tag* v = current_view_get();
    return v && v->line_step > 0 ? v->line_step : 100;
}

// One holder per positional reference (holders[0] without any).
std::vector<zcopyentry> refs_collect(int kind, const ztransform_tag& xform)
{
    std::vector<zcopyentry> entries;
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts < 0)
        return entries;
    std::vector<zargholder> holders(static_cast<size_t>(texts) + 2);
    int count = 0;
    opt_get_positional_refs(false, kind, &xform, holders.data(), static_cast<int>(holders.size()), &count);
    if (texts == 0) {
        entries.push_back(zcopyentry{0, holders[0].items, holders[0].first, holders[0].last});
        return entries;
    }
    for (int i = 1; i <= count; ++i)
        entries.push_back(zcopyentry{0, holders[static_cast<size_t>(i)].items, holders[static_cast<size_t>(i)].first,
                                     holders[static_cast<size_t>(i)].last});
    return entries;
}

// True when every positional reference names lines within 0.00 to 300.00
// (a last value of "no line" reaches the end). The reading of the references
// clamps a value beyond them to the first or last line, so a reference to
// nothing would otherwise make an empty section without a word.
bool positional_lines_valid()
{
    const int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts <= 0 || opt_value_count(OPTARG_POSITIONAL) < 2 * texts)
        return true;
    const int base = opt_first_value(OPTARG_POSITIONAL);
    for (int i = 0; i < 2 * texts; ++i) {
        const float v = optval(base + i);
        if (i % 2 == 1 && v >= LINE_VALUE_NONE)
            continue;
        const double line = std::floor(static_cast<double>(v) * 100.0 + 0.5);
        if (line < 0.0 || line > LINE_LAST)
            return false;
    }
    return true;
}

// The top-level lines of the entries' lists, in order; false when one lies
// outside the lines a section can hold or on a line the section already
// holds.
bool entries_lines(const std::vector<zcopyentry>& entries, zitemtree* section, std::vector<int16_t>* lines)
{
    for (const zcopyentry& e : entries) {
        int depth = 0;
        for (const zitem* it = e.items; it; it = it->link) {
            // The collector may hand an end of a section whose start lies
            // before the range (CONVLP5 through a placed design): it closes
            // nothing here, and the lines after it are still at the top.
            if (it->kind == TNULL) {
                if (depth > 0)
                    depth--;
                continue;
            }
            if (depth == 0) {
                if (it->line < 1 || it->line > LINE_LAST || (section && line_find_from(section, it->line) == it->line))
                    return false;
                lines->push_back(it->line);
            }
            if (it->kind == TSECTION)
                depth++;
        }
    }
    return true;
}

void entries_free(std::vector<zcopyentry>& entries)
{
    for (zcopyentry& e : entries)
        itemlist_free(&e.items);
}

// The number after the first letter of a section name ("B12" gives 12).
int name_number(const char* name10)
{
    int n = 0;
    for (int i = 1; i < SECTION_NAME_LEN && name10[i] >= '0' && name10[i] <= '9'; ++i)
        n = n * 10 + (name10[i] - '0');
    return n;
}

void highest_placeholder(const zitemtree* node, int* highest)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF)
        return;
    if (node->header && node->header->sclass == PLACEHOLDER_CLASS) {
        const zitemtree* at = section_find_line(const_cast<zitemtree*>(node), 500);
        if (at && at->header) {
            int n = name_number(at->header->name);
            if (n > *highest)
                *highest = n;
        }
    }
    if (node->kind == TREE_PLACED)
        return;
    highest_placeholder(node->left, highest);
    highest_placeholder(node->right, highest);
}

void set_name(char* name10, const char* text)
{
    std::memset(name10, ' ', SECTION_NAME_LEN);
    size_t n = std::strlen(text);
    std::memcpy(name10, text, n > SECTION_NAME_LEN ? SECTION_NAME_LEN : n);
}

}  // namespace

void copies_note_new(zdoc_tag* doc, zitemtree* section, std::vector<int16_t> lines)
{
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j + 1 < lines.size() && line_next(section, lines[j]) == lines[j + 1])
            j++;
        change_note_new_node_range(doc, section, lines[i], lines[j]);
        i = j + 1;
    }
}

void images_adjust_use(int change)
{
    zpicture* p = picture_list_first();
    while (p) {
        zpicture* next = p->next;
        p->use_count += change;
        if (p->use_count < 1 && !p->locked && !p->keep)
            picture_free(p);
        p = next;
    }
}

void itemlist_drop_conlines(zitem** list)
{
    zitem** at = list;
    while (*at) {
        zitem* it = *at;
        if (it->kind == TCONLINE) {
            *at = it->link;
            item_free(&it);
            continue;
        }
        at = &it->link;
    }
}

void entry_filter_renumber(zitem** list)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    zseldata filter{};
    if (view)
        filter = view->filter;
    else
        filter_init(&filter);
    // 1: the filter.
    int depth = 0;
    int protected_from = 0;   // depth at which a protected level opened (0: none)
    zitem** at = list;
    while (*at) {
        zitem* it = *at;
        if (it->kind == TNULL) {
            if (protected_from > 0 && depth <= protected_from)
                protected_from = 0;
            depth--;
            at = &it->link;
            continue;
        }
        if (it->kind == TSECTION) {
            depth++;
            if (!item_filter_match(doc, filter, it)) {
                // The section goes with everything up to its closing null.
                int d = 0;
                zitem* end = it;
                while (end) {
                    if (end->kind == TSECTION)
                        d++;
                    else if (end->kind == TNULL && --d == 0)
                        break;
                    end = end->link;
                }
                *at = end ? end->link : nullptr;
                if (end)
                    end->link = nullptr;
                itemlist_free(&it);
                depth--;
                continue;
            }
            int cls = item_as_section(it)->sclass;
            bool graphic = cls >= 991 && cls <= 1999 && !(cls == GROUP_CLASS && item_as_section(it)->stroke <= 0);
            if (graphic && protected_from == 0)
                protected_from = depth;
            at = &it->link;
            continue;
        }
        if (protected_from == 0 && !item_filter_match(doc, filter, it)) {
            *at = it->link;
            item_free(&it);
            continue;
        }
        at = &it->link;
    }
    // 2: a step for the top-level entries.
    int count = 0;
    depth = 0;
    for (zitem* it = *list; it; it = it->link) {
        if (it->kind == TSECTION) {
            depth++;
            if (depth == 1)
                count++;
        } else if (it->kind == TNULL) {
            depth--;
        } else if (depth == 0) {
            count++;
        }
    }
    if (count == 0)
        return;
    int16_t step = 0;
    line_step_choose(ENTRY_LINE_LO, ENTRY_LINE_HI, count, view_step(), &step);
    if (!msgcode_ok() || step <= 0)
        return;
    // 3: the top level from 100.
    int line = ENTRY_LINE_LO;
    int sections = 0;
    depth = 0;
    for (zitem* it = *list; it; it = it->link) {
        if (it->kind == TSECTION) {
            if (depth == 0) {
                char name[16];
                std::snprintf(name, sizeof name, "S%d", ++sections);
                set_name(item_as_section(it)->name, name);
                if (item_as_section(it)->sclass < 100)
                    item_as_section(it)->sclass = 0;
                it->line = static_cast<int16_t>(line);
                line += step;
            }
            depth++;
        } else if (it->kind == TNULL) {
            depth--;
        } else if (depth == 0) {
            it->line = static_cast<int16_t>(line);
            line += step;
        }
    }
}

void placeholder_bnames_renumber(zdoc_tag* doc, zcopyentry* entries, int count)
{
    int found = 0;
    for (int i = 0; i < count; ++i)
        for (const zitem* it = entries[i].items; it; it = it->link)
            if (it->kind == TSECTION && item_as_section(it)->sclass == PLACEHOLDER_CLASS)
                found++;
    if (found == 0 || !doc)
        return;
    int highest = 0;
    highest_placeholder(doc->root, &highest);
    int k = highest + 1;
    for (int i = 0; i < count; ++i) {
        int depth = 0;
        int inside = 0;   // depth at which a placeholder section opened
        for (zitem* it = entries[i].items; it; it = it->link) {
            if (it->kind == TSECTION) {
                depth++;
                zsectitem* s = item_as_section(it);
                if (inside > 0 && s->name[0] == 'B') {
                    char name[16];
                    std::snprintf(name, sizeof name, "B%d", k++);
                    set_name(s->name, name);
                }
                if (inside == 0 && s->sclass == PLACEHOLDER_CLASS)
                    inside = depth;
            } else if (it->kind == TNULL) {
                if (inside == depth)
                    inside = 0;
                depth--;
            }
        }
    }
}

void copy_refs_to_section(bool itemref, zitemtree* source, zitemtree* target, const ztransform_tag& xform)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // 1
    int16_t kept_line = view->cur_line;
    int16_t kept_next = LINE_NONE_AFTER;
    view_line_find_from(kept_line, &kept_next);
    bool horizontal = opt_given(KW_HORIZONTAL);
    // The labelled section's line is checked before anything is collected:
    // GROUP takes its lines out as it collects them, and a line that is no
    // line number or is taken, found only afterwards, would lose them.
    if (itemref && !source && !target && !itemref_option_line_check(doc))
        return;
    // So is a reference beyond every line, before any line is taken out.
    if (itemref && !source && !positional_lines_valid()) {
        msgcode_set("UILINV");
        return;
    }
    // 2
    zitemref src{};
    bool file = false;
    if (source) {
        itemref_init(doc, source, &src);
    } else {
        opt_get_section(false, &src);
        file = opt_given(KW_FILE) && src.flag2;
        if (!msgcode_ok())
            return;
    }
    std::vector<zcopyentry> entries;
    int command = zstate->command;
    if (!itemref || source) {
        // 3: one entry through the collector.
        zargholder h{0, nullptr, kept_line, kept_next};
        opt_collect_items(&src, source != nullptr, false, &xform, false, &h);
        for (zitem* it = h.items; it; it = it->link)
            if (it->kind == TSECTION && it->sclass >= 1 && it->sclass <= 99)
                it->sclass = 0;
        entries.push_back(zcopyentry{0, h.items, kept_line, kept_next});
    } else {
        // 4: one entry per reference.
        bool placed_ok = command == CMD_DUPLICATE || (command == CMD_GROUP && opt_given(KW_ONEUP));
        entries = refs_collect(placed_ok ? 1 : 0, xform);
        if (msgcode_ok())
            placeholder_bnames_renumber(doc, entries.data(), static_cast<int>(entries.size()));
    }
    // 5
    if (file) {
        images_adjust_use(1);
        itemref_release_doc(&src);
    }
    // References that hold nothing make no labelled section: the empty
    // section would be all the command left. As the copy engine does for a
    // copy of nothing, the warning says so.
    if (msgcode_ok() && itemref && !source && !target) {
        bool any = false;
        for (const zcopyentry& e : entries)
            any = any || e.items != nullptr;
        if (!any)
            msgcode_set("WILNON");
    }
    // 6, 7
    if (msgcode_ok()) {
        if (target) {
            view->cur.section = target;
            for (zcopyentry& e : entries) {
                section_add_items(target, e.items);
                e.items = nullptr;
            }
            change_note_new_node_range(doc, target, kept_line, kept_next - 1);
        } else if (itemref) {
            bool group = command == CMD_GROUP;
            view_new_labelled_line(group ? "G" : "C");
            zitemtree* parent = view->cur.section;
            zitemtree* made = msgcode_ok() ? section_find_line(parent, view->cur_line - 100) : nullptr;
            if (made && made->header) {
                if (group)
                    made->header->sclass = GROUP_CLASS;
                section_add_entries(made, entries.data(), static_cast<int>(entries.size()), 0);
                if (horizontal)
                    dims_straighten(doc, xform, made, 1, 30000);
                view->cur.section = parent;
                int line = made->first;
                view->cur_line = static_cast<int16_t>(line_last(parent) + view_step());
                change_note_new_node_range(doc, parent, line, line);
            }
        } else {
            // With more copies than lines between the current line and the
            // next, the collector numbers them on past the next line (among
            // the section's lines): each is noted where it lands. Copies
            // numbered past the last line, or onto a line the section holds,
            // are refused and change nothing.
            zitemtree* sec = view->cur.section;
            std::vector<int16_t> lines;
            if (!entries_lines(entries, sec, &lines)) {
                msgcode_set("UILSPA");
            } else {
                for (zcopyentry& e : entries) {
                    section_add_items(sec, e.items);
                    e.items = nullptr;
                }
                copies_note_new(doc, sec, std::move(lines));
            }
        }
    }
    entries_free(entries);
    if (src.flag2)
        itemref_release_doc(&src);
    if (file)
        images_adjust_use(-1);
}

void copyc_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // 1: the view's place, found again by its path afterwards.
    char text[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(&view->cur, text, &len, ITEMREF_PATH_MAX);
    std::string kept(text, static_cast<size_t>(len));
    int16_t kept_line = view->cur_line;
    // A reference beyond every line is refused before the paste section is
    // made, which would replace what that section held by nothing.
    if (!positional_lines_valid()) {
        msgcode_set("UILINV");
        return;
    }
    // 2
    int n = opt_get_int(KW_ITEM);
    zitemtree* paste = msgcode_ok() ? paste_buffer_new(doc, n) : nullptr;
    if (!paste && msgcode_ok())
        msgcode_set("UIDVAL");
    // 3, 4
    if (msgcode_ok()) {
        std::vector<zcopyentry> entries = refs_collect(opt_given(KW_LAYOUT) ? 2 : 1, xform_identity);
        if (msgcode_ok())
            section_add_entries(paste, entries.data(), static_cast<int>(entries.size()),
                                doc->kind == DOC_LAYOUT || doc->kind == DOC_MANUFACTURING ? 2 : 1);
        entries_free(entries);
    }
    // 5
    zmsgcode code = zstate->msgcode;
    msgcode_clear();
    zitemref back{};
    if (doc_path_resolve(doc, kept.empty() ? ":" : kept.c_str(), &back))
        itemref_copy(&back, &view->cur);
    msgcode_clear();
    view->cur_line = kept_line;
    zstate->msgcode = code;
}
