// Delete commands. DL walks the command's section with a processed scan and
// queues the selected items per scan level; a level's queue is set aside when
// the scan has climbed out of it, and the items set aside are noted for undo
// and deleted once the scan has ended without a code, so the scan never meets
// an entry that is gone and a DL that fails part-way (an include in the range
// of a plain value) deletes nothing and notes nothing. DS unlinks whole
// section nodes (or the include a path leads into), asking before each one of
// a range at the top level.

#include "kernel/layout/layout_edit.h"
#include "kernel/commands/delete_cmds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/draw/cursor_print.h"
#include "kernel/contour/congruent.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/files/load_refs.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/line_queries.h"

namespace {

constexpr int CMD_DL = 79;
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The items waiting for deletion in one section, in scan order: their
// leaves when the scan shows them (the scan's copies are dropped at once),
// else the copies the scan handed out.
struct zpending {
    zdoc_tag* doc;
    zitemtree* section;
    std::vector<zitemtree*> leaves;
    std::vector<zitem*> items;
};

struct zdelete_state {
    std::array<std::vector<zpending>, EDIT_LEVELS + 1> queue;
    std::vector<zpending> ready;      // levels the scan has left, in that order
    int count = 0;
    bool line_mode = false;
    zitemtree* view_section = nullptr;
    int first_line = 0;               // L: 0 until known
};

// Leaf lists keep their room from one command to the next: a large
// section would otherwise grow a fresh list, page by page, on every DL.
constexpr size_t LEAF_LISTS_KEPT = 8;

std::vector<std::vector<zitemtree*>>& leaf_lists_kept()
{
    static std::vector<std::vector<zitemtree*>> kept;
    return kept;
}

std::vector<zitemtree*> leaf_list_take()
{
    std::vector<std::vector<zitemtree*>>& kept = leaf_lists_kept();
    if (kept.empty())
        return {};
    std::vector<zitemtree*> list = std::move(kept.back());
    kept.pop_back();
    return list;
}

void leaf_list_give(std::vector<zitemtree*>* list)
{
    std::vector<std::vector<zitemtree*>>& kept = leaf_lists_kept();
    list->clear();
    if (list->capacity() > 0 && kept.size() < LEAF_LISTS_KEPT)
        kept.push_back(std::move(*list));
}

// The queue entry of the section at the level (the last one when it is
// the same section).
zpending& queue_entry(zdelete_state* st, int level, zdoc_tag* doc, zitemtree* section)
{
    std::vector<zpending>& q = st->queue[static_cast<size_t>(level)];
    if (q.empty() || q.back().section != section || q.back().doc != doc)
        q.push_back({doc, section, leaf_list_take(), {}});
    return q.back();
}

int plain_values()
{
    return opt_given(KW_NONE) ? opt_value_count(KW_NONE) : 0;
}

int plain_texts()
{
    return opt_given(KW_NONE) ? opt_text_count(KW_NONE) : 0;
}

// A name as a blank-padded upper-case 10-character field; "USNLNG" when longer.
bool name10_of(const std::string& name, char* name10)
{
    std::memset(name10, ' ', 10);
    if (name.size() > 10) {
        msgcode_set("USNLNG");
        return false;
    }
    for (size_t i = 0; i < name.size(); i++)
        name10[i] = static_cast<char>(char_upper(static_cast<unsigned char>(name[i])));
    return !name.empty();
}

void queue_drop(std::vector<zpending>* q)
{
    for (zpending& p : *q) {
        for (zitem*& it : p.items)
            item_free(&it);
        leaf_list_give(&p.leaves);
    }
    q->clear();
}

// Sets the queued items of one level aside for deletion.
void queue_hold(zdelete_state* st, int level)
{
    std::vector<zpending>& q = st->queue[static_cast<size_t>(level)];
    for (zpending& p : q)
        st->ready.push_back(std::move(p));
    q.clear();
}

// Deletes the items set aside from their sections, each noted for undo just
// before: the known leaves of a section leave together (one walk of its
// tree), any other item by its line. The leaves are read before that walk
// only for what needs them: the display, and the lowest line of the view's
// section in the current-line mode.
void ready_delete(zdoc_tag* doc, zdelete_state* st)
{
    const bool shown = displist_shown();
    // A leaf that several references name (DELete (:,2) (:,2), a range and a
    // line inside it) is set aside once for each: it leaves with the first,
    // and the others would note and free it again.
    std::set<const zitemtree*> taken;
    for (zpending& p : st->ready)
        p.leaves.erase(std::remove_if(p.leaves.begin(), p.leaves.end(),
                                      [&taken](const zitemtree* leaf) { return !taken.insert(leaf).second; }),
                       p.leaves.end());
    for (zpending& p : st->ready) {
        zitemref at;
        itemref_init(p.doc, p.section, &at);
        const bool wants_low = st->line_mode && st->first_line == 0 && p.section == st->view_section;
        int low = 0;
        for (zitemtree* leaf : p.leaves)
            change_note_old_leaf(doc, leaf);
        if (shown || wants_low) {
            for (const zitemtree* leaf : p.leaves) {
                item_display(&at, leaf->item);
                if (low == 0 || leaf->first < low)
                    low = leaf->first;
            }
        }
        st->count += section_leaves_delete(p.section, p.leaves);
        leaf_list_give(&p.leaves);
        for (zitem*& it : p.items) {
            item_display(&at, it);
            change_note_old_section_line(doc, p.section, it->line);
            if (section_delete_line(p.section, it->line)) {
                st->count++;
                if (low == 0 || it->line < low)
                    low = it->line;
            }
            item_free(&it);
        }
        if (low != 0 && st->line_mode && st->first_line == 0 && p.section == st->view_section)
            st->first_line = low;
    }
    st->ready.clear();
}

// The lowest line the command names: the line-range criteria of the filter,
// else the plain values.
int lowest_named_line(zdoc_tag* doc)
{
    int low = 0;
    for (const zcriterion* c = seldata_global.criteria; c; c = c->next) {
        if (c->key != CK_LINES)
            continue;
        for (const zcriterion* r = c; r; r = r->next_range) {
            int l = r->v.i.lo > 1 ? r->v.i.lo : std::min<int>(r->v.i.hi, doc->first_line > 0 ? doc->first_line : 100);
            if (low == 0 || l < low)
                low = l;
        }
        return low;
    }
    int n = plain_values();
    int first = opt_first_value(KW_NONE);
    for (int i = 0; i < n; i++) {
        if (optval(first + i) == 0.0f)
            continue;
        int l = optval_get_line(first + i);
        if (!msgcode_ok()) {
            msgcode_clear();
            continue;
        }
        if (low == 0 || l < low)
            low = l;
    }
    return low;
}

bool texts_carry_paths()
{
    int n = plain_texts();
    int first = opt_first_text(KW_NONE);
    for (int i = 0; i < n; i++) {
        int len = 0;
        optstr_ptr(first + i, &len);
        if (len > 0)
            return true;
    }
    return false;
}

}  // namespace

void delete_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (opt_given(edit_kw::EMBED))
        delete_embedded(doc);
    else if (opt_given(edit_kw::GROUP))
        layout_apply_edit(doc, current_view_get(), zstate->command);
    else
        delete_items(doc, zstate->command);
    // Tracked congruent copies lose the counterparts of deleted masters.
    if (msgcode_ok())
        cong_sync(doc);
}

void delete_items(zdoc_tag* doc, int command)
{
    opt_item_filter_level(doc, 1);
    zview_tag* view = current_view_get();
    bool restricts = false;
    int ranges = 0;
    filter_range_count(false, &restricts, &ranges);
    int plain = plain_values();
    zdelete_state st;
    st.line_mode = command == CMD_DL && seldata_global.depth_limit == 1 && !texts_carry_paths();
    if (!doc || !doc->open)
        msgcode_set("UWSCUR");
    else if (!view)
        msgcode_set("UWSWRT");
    else if (plain == 0 && ranges == 0 && !restricts && !opt_given(edit_kw::LEVEL) && !opt_given(edit_kw::ALL))
        msgcode_set("UIKMSL");
    zitemref ref{};
    if (msgcode_ok())
        opt_get_section(true, &ref);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    if (st.line_mode) {
        if (ref.section == view->cur.section && ref.placed_count == 0) {
            st.view_section = ref.section;
            st.first_line = lowest_named_line(doc);
        } else {
            st.line_mode = false;
        }
    }
    zscandata* s = nullptr;
    zrefset* refs = edit_refs_get(KW_NONE, &ref);
    if (msgcode_ok())
        proc_scan_setup(&ref, &seldata_global, refs, 1, identity, nullptr, 3, &s);
    // Items are only queued while the scan runs: the tree's own can be lent.
    if (ref.placed_count == 0 && edit_scan_may_lend(s, refs))
        s->copy_items = 0;
    int level = 0;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        int g = s->section_depth;
        if (g > EDIT_LEVELS) {
            msgcode_set("UWSLEV");
            edit_scanned_drop(s, &it);
            break;
        }
        if (g > level) {
            for (int l = level + 1; l <= g; l++)
                queue_drop(&st.queue[static_cast<size_t>(l)]);
        } else if (g < level) {
            for (int l = level; l > g; l--)
                queue_hold(&st, l);
        }
        level = g;
        if (it->kind == TSECTION) {
            if (item_as_section(it)->include) {
                if (plain > 0) {
                    msgcode_set("UISWRT");
                    item_free(&it);
                    break;
                }
                scan_skip_section(s);
            }
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL || !s->pos.section) {
            edit_scanned_drop(s, &it);
            continue;
        }
        zpending& p = queue_entry(&st, g, s->pos.doc ? s->pos.doc : doc, s->pos.section);
        if (zitemtree* leaf = edit_scanned_leaf(s, it)) {
            p.leaves.push_back(leaf);
            edit_scanned_drop(s, &it);
        } else {
            p.items.push_back(s->copy_items ? it : item_copy(it));
        }
        it = nullptr;
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    // What the scan left queued (it ends without climbing when a code stops
    // it); a code drops everything set aside, so nothing has changed.
    for (int l = level; l >= 0; l--)
        queue_hold(&st, l);
    if (msgcode_ok())
        ready_delete(doc, &st);
    else
        queue_drop(&st.ready);
    if (msgcode_ok()) {
        if (st.line_mode && st.first_line >= 1 && st.first_line <= LINE_LAST) {
            int L = st.first_line;
            zitemtree* section = view->cur.section;
            int next = LINE_NONE_AFTER;
            for (int l = L; l <= LINE_LAST; l++) {
                if (section_find_line(section, l)) {
                    next = l;
                    break;
                }
            }
            if (next != L) {
                view->cur_line = static_cast<int16_t>(L);
                view->line_step = view->default_step > 0 ? view->default_step : 100;
                int16_t step = 1;
                line_step_choose(L, next, 2, 0, &step);
                if (!msgcode_ok()) {
                    msgcode_clear();
                    step = 1;
                }
                view->line_step = step > 0 ? step : 1;
            }
            document_cp_update(view);
            cursor_position_print();
            change_flag_set(doc);
        } else if (zstate->depth == 0) {
            console_write_text("  ");
            console_write_number(static_cast<float>(st.count), 1, 0);
            console_write_text(st.count == 1 ? " item" : " items");
            console_write_line(" deleted.");
        }
    }
    filter_reset(&seldata_global);
}

void delete_embedded(zdoc_tag* doc)
{
    if (!doc)
        return;
    char path[OPT_PATH_LEN + 1] = {0};
    opt_get_path(edit_kw::EMBED, path);
    if (!msgcode_ok())
        return;
    zdoc_tag* design = doc_find_by_name(doc, path);
    if (!design || design == doc)
        return;
    // Every placement of the design, wherever it lies in the tree; each one
    // taken out drops one use of the design, and the last use frees it.
    for (;;) {
        zitemtree* found = nullptr;
        std::vector<zitemtree*> stack{doc->root};
        while (!stack.empty() && !found) {
            zitemtree* n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            if (n->kind == TREE_PLACED && n->header && n->header->placement) {
                if (n->header->placement->doc == design)
                    found = n;
                continue;
            }
            if (n->kind == TREE_LEAF)
                continue;
            stack.push_back(n->right);
            stack.push_back(n->left);
        }
        if (!found)
            break;
        bool last = design->use_count <= 1;
        itemtree_unlink(found);
        itemtree_free(&found);
        if (last)
            break;
    }
}

bool token_name10(int n, char* name10)
{
    std::memset(name10, ' ', 10);
    if (n < 1 || plain_texts() < n)
        return false;
    int len = 0;
    const char* p = optstr_ptr(opt_first_text(KW_NONE) + n - 1, &len);
    if (len > 10) {
        msgcode_set("USNLNG");
        return false;
    }
    for (int i = 0; i < len; i++)
        name10[i] = static_cast<char>(char_upper(static_cast<unsigned char>(p[i])));
    return len > 0;
}

namespace {

int name_len(const char* name10)
{
    int n = 10;
    while (n > 0 && name10[n - 1] == ' ')
        n--;
    return n;
}

// True when node is, or encloses, the section.
bool encloses(const zitemtree* node, const zitemtree* section)
{
    for (const zitemtree* s = section; s; s = s->header ? s->header->parent : nullptr)
        if (s == node)
            return true;
    return false;
}

// The section node a name leads to from the parent: the node itself, or
// (through a placement) the include node; null with the code set. An include
// that lies inside another placed design belongs to that design's file and is
// refused with "UISWRT", as every section inside a placed design is.
zitemtree* section_by_name(const char* name10, const zitemref* parent, bool* include)
{
    *include = false;
    zitemref found{};
    section_path_find(name10, name_len(name10), parent, &found);
    if (found.placed_count > parent->placed_count) {
        if (!found.section)
            msgcode_clear();
        if (!msgcode_ok())
            return nullptr;
        if (found.placed_count > parent->placed_count + 1) {
            msgcode_set("UISWRT");
            return nullptr;
        }
        *include = true;
        return found.placed[static_cast<size_t>(found.placed_count - 1)];
    }
    if (!msgcode_ok())
        return nullptr;
    if (!found.section || found.section == parent->section) {
        msgcode_set("USNNOT");
        return nullptr;
    }
    return found.section;
}

bool section_is_empty(const zitemtree* node)
{
    if (node->kind == TREE_PLACED && node->header && node->header->placement) {
        const zdoc_tag* d = node->header->placement->doc;
        return !d || !d->root;
    }
    return node->left == nullptr;
}

bool ask_delete(const zitemtree* node)
{
    console_write_text("Section ");
    console_write_name(node->header->name);
    if (node->kind == TREE_PLACED && node->header->placement && node->header->placement->doc) {
        console_write_text(" references file ");
        console_write_text(node->header->placement->doc->name);
        console_write_text(".");
    }
    console_end_line();
    console_write_text(" Delete this section (Y/N) ? ");
    return console_ask_yes_no();
}

}  // namespace

void ds_cmd()
{
    zdoc_tag* doc = current_doc_get();
    // The names stand in the command's first word: "name", "name1..name2",
    // each after an optional path ending in ":" or "^".
    std::string text(zstate->cmdtext.data() + 1, static_cast<size_t>(std::max<int>(0, std::min<int>(zstate->cmdlen, CMDTEXT_LEN))));
    std::vector<std::string> words;
    for (size_t p = 0; p < text.size();) {
        while (p < text.size() && text[p] == ' ')
            p++;
        size_t q = p;
        while (q < text.size() && text[q] != ' ')
            q++;
        if (q > p)
            words.push_back(text.substr(p, q - p));
        p = q;
    }
    std::string spec = words.size() >= 2 ? words[1] : std::string();
    std::string upper = spec;
    for (char& c : upper)
        c = static_cast<char>(char_upper(static_cast<unsigned char>(c)));
    if (upper == "ALL" || upper == "EMPTY")
        spec.clear();
    std::string prefix, name1, name2;
    size_t dots = spec.find("..");
    std::string one = dots == std::string::npos ? spec : spec.substr(0, dots);
    std::string two = dots == std::string::npos ? spec : spec.substr(dots + 2);
    size_t sep = one.find_last_of(":^");
    if (sep != std::string::npos) {
        prefix = one.substr(0, sep + 1);
        one = one.substr(sep + 1);
        // The ":" that ends the path only separates it from the name: a
        // path ending in ":" is no section path (":" alone is the root).
        if (prefix.size() > 1 && prefix.back() == ':')
            prefix.pop_back();
    }
    size_t sep2 = two.find_last_of(":^");
    if (sep2 != std::string::npos)
        two = two.substr(sep2 + 1);
    char first[10], second[10];
    bool has_first = name10_of(one, first);
    bool has_second = msgcode_ok() && name10_of(two, second);
    if (!msgcode_ok())
        return;
    bool empty = opt_given(edit_kw::EMPTY);
    bool from_start = empty || opt_given(edit_kw::ALL);
    bool range = from_start || (has_second && std::memcmp(first, second, 10) != 0);
    if (!doc || !doc->open) {
        msgcode_set("UWSCUR");
        return;
    }
    zview_tag* view = current_view_get();
    zitemref base{};
    if (view)
        itemref_copy(&view->cur, &base);
    else
        itemref_copy(&doc->pos, &base);
    zitemref parent = base;
    if (!prefix.empty())
        section_path_find(prefix.c_str(), static_cast<int>(prefix.size()), &base, &parent);
    if (!msgcode_ok())
        return;
    if (parent.placed_count > 0) {
        msgcode_set("UISWRT");
        return;
    }
    zitemtree* cur = view ? view->cur.section : doc->pos.section;
    if (!range) {
        bool include = false;
        zitemtree* node = nullptr;
        if (has_first) {
            node = section_by_name(first, &parent, &include);
        } else {
            zitemref found{};
            path_find_or_parent("", 0, &parent, &found);
            node = found.section;
        }
        if (!msgcode_ok() || !node)
            return;
        if (!include && encloses(node, cur)) {
            msgcode_set("UISABV");
            return;
        }
        // The include's entry is noted as a section's is, so UNDO gives the
        // placement back (deleted without a note, the placed design was lost
        // to UNDO; the range form notes its includes too).
        change_note_old_node(doc, node);
        itemtree_unlink(node);
        itemtree_free(&node);
        change_flag_set(doc);
        return;
    }
    bool inc1 = false, inc2 = false;
    zitemtree* a = has_first ? section_by_name(first, &parent, &inc1) : nullptr;
    zitemtree* b = msgcode_ok() && has_second ? section_by_name(second, &parent, &inc2) : nullptr;
    if (!msgcode_ok())
        return;
    if (a && b && a->first > b->first && std::memcmp(first, second, 10) != 0) {
        msgcode_set("UIRERR");
        return;
    }
    std::vector<zitemtree*> entries;
    section_entries(parent.section, true, &entries);
    bool asking = zstate->depth == 0;
    bool started = from_start || !a;
    std::vector<zitemtree*> doomed;
    for (zitemtree* e : entries) {
        if (!e->header)
            continue;
        if (!started && e == a)
            started = true;
        if (!started)
            continue;
        bool ok = !empty || section_is_empty(e);
        if (ok && encloses(e, cur))
            ok = false;
        if (ok && asking)
            ok = ask_delete(e);
        if (ok)
            doomed.push_back(e);
        if (!empty && b && e == b)
            break;
    }
    const bool group = opt_given(edit_kw::GROUP);
    for (zitemtree* e : doomed) {
        // With GROUP the caller redraws the collected box once at the end.
        if (group)
            extent_union(&e->extent, &zstate->cmdwork.redraw_box);
        zitemref at;
        itemref_init(doc, parent.section, &at);
        change_note_old_line(doc, &at, e->first);
        section_delete_line(parent.section, e->first);
    }
    if (!doomed.empty())
        change_flag_set(doc);
}
