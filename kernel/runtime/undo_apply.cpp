// Applying undo entries: recorded new lines are deleted, saved old items put
// back, saved variable values swapped, and the view put back where the entry
// was made. The replay of a redone step hands its command lines to the
// command fetch one at a time.

#include "kernel/runtime/undo_apply.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/lang/command_reader.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/display_hooks.h"
#include "kernel/model/upper_calls.h"

namespace {

constexpr int32_t CMD_HIDELAYER = 135;
constexpr int32_t CMD_LDELETE = 158;
constexpr int32_t CMD_LMOVE = 162;
constexpr int32_t CMD_REORDER = 288;
constexpr int32_t CMD_REVERSE = 297;
constexpr int32_t CMD_SHOWLAYER = 329;

// Process-wide, as the undo keeps them: the host's undo box and the last
// placed design that an undone range passed through.
zsize_tag global_undo_box{};
zitemref last_undo_ref{};

void log_line(const char* a, const char* b, int blen, const char* c)
{
    console_select_log();
    console_write_text(a);
    console_write_bytes(b, blen);
    console_write_text(c);
    console_end_line();
    console_select_saved();
}

// Resolves a range's or entry's path from the document's current position.
bool path_resolve(zdoc_tag* doc, const ztextstrblk_tag* path, zitemref* out)
{
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(path, text.data(), &len);
    *out = zitemref{};
    section_path_find_exact(text.data(), len, &doc->pos, out);
    return msgcode_ok() && out->section != nullptr;
}

// A range that holds a root section's header swaps it with the section's:
// applied once it puts back the header it was recorded with, applied again
// (a raw entry turned round) the one that it replaced.
void range_header_swap(zundorange* range, zitemtree* section)
{
    if (!range->header_saved || !section || !section->header)
        return;
    zsection_header* h = section->header;
    std::swap(h->sclass, range->header_class);
    std::swap(h->stroke, range->header_stroke);
    std::swap(h->stroke_width, range->header_stroke_width);
}

bool is_entry(const zitemtree* node)
{
    return node->kind == TREE_LEAF || node->header != nullptr;
}

// The first entry of the section at or after line lo and at or before hi.
zitemtree* entry_from(zitemtree* node, int lo, int hi)
{
    if (!node || node->last < lo || node->first > hi)
        return nullptr;
    if (is_entry(node))
        return node;
    zitemtree* e = entry_from(node->left, lo, hi);
    return e ? e : entry_from(node->right, lo, hi);
}

zitemtree* section_entry_from(zitemtree* section, int lo, int hi)
{
    zitemtree* e = entry_from(section->left, lo, hi);
    return e ? e : entry_from(section->right, lo, hi);
}

// Lines of each section path that the old ranges of one raw entry have put
// back so far in this application.
using zwrittenlines = std::map<std::string, std::unordered_set<int>>;

void span_widen(int line, int* lo, int* hi)
{
    if (line < *lo)
        *lo = line;
    if (line > *hi)
        *hi = line;
}

// Before a raw entry puts an old range back: the entries that the range's
// saved items would replace are saved into a new range and deleted (a
// sub-section that only takes back its class keeps its contents and is saved
// without them), so that applying the entry again (REDO) brings them back.
// Lines already put back in this application are intermediate and not saved.
// The range's span becomes the lines it inserts, the new range's the lines it
// deleted (empty spans: first 1, last 0), so that each application deletes
// exactly what the one before put back. Returns the new range, or null when
// nothing stood there.
zundorange* raw_lines_take(zdoc_tag* doc, zundorange* range, zwrittenlines* written)
{
    zitemref ref{};
    if (!path_resolve(doc, range->path, &ref)) {
        msgcode_clear();
        return nullptr;
    }
    zitemtree* section = ref.section;
    if (ref.placed_count > 0)
        itemref_copy(&ref, &last_undo_ref);
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(range->path, text.data(), &len);
    std::unordered_set<int>& done = (*written)[std::string(text.data(), static_cast<size_t>(len))];
    zundorange* taken = nullptr;
    zitem* tail = nullptr;
    int lo = 30001, hi = 0, taken_lo = 30001, taken_hi = 0;
    int depth = 0;
    for (const zitem* it = range->items; it; it = it->link) {
        if (it->kind == TNULL) {
            depth--;
            continue;
        }
        bool top = depth == 0;
        bool is_section = it->kind == TSECTION;
        if (is_section)
            depth++;
        if (!top)
            continue;
        int line = it->line;
        bool header_only = is_section && it->link && it->link->kind == TNULL;
        zitemtree* now = section_find_line(section, line);
        bool inserts = !(is_section && now && now->header);
        if (now && done.insert(line).second) {
            if (!taken) {
                taken = undorange_new();
                taken->path = textblk_copy(range->path);
            }
            if (header_only && now->header) {
                // The class alone is put back: the section is saved without
                // its contents and stays.
                saved_entry_copy(now, false, &taken->items, &tail);
                inserts = false;
            } else {
                // Every entry standing at the line goes (twins share it), in
                // their order, since the saved items replace them all.
                while (now) {
                    saved_entry_copy(now, true, &taken->items, &tail);
                    extent_union(&now->extent, &zstate->cmdwork.redraw_box);
                    bool gone = section_delete_line(section, line);
                    msgcode_clear();
                    now = gone ? section_find_line(section, line) : nullptr;
                }
                span_widen(line, &taken_lo, &taken_hi);
                inserts = true;
            }
        } else {
            done.insert(line);
        }
        if (inserts)
            span_widen(line, &lo, &hi);
    }
    range->first = static_cast<int16_t>(hi > 0 ? lo : 1);
    range->last = static_cast<int16_t>(hi);
    if (taken) {
        taken->first = static_cast<int16_t>(taken_hi > 0 ? taken_lo : 1);
        taken->last = static_cast<int16_t>(taken_hi);
    }
    return taken;
}

// The last item of a saved entry: a section item's closing null item, with
// the copies of its contents between, any other item itself.
zitem* saved_entry_last(zitem* head)
{
    zitem* last = head;
    if (head->kind == TSECTION) {
        int open = 1;
        while (last->link && open > 0) {
            last = last->link;
            if (last->kind == TSECTION)
                open++;
            else if (last->kind == TNULL)
                open--;
        }
    }
    return last;
}

// Frees a saved section item and, from *rest, the copies of its contents
// through its closing null item.
void saved_section_drop(zitem* head, zitem** rest)
{
    head->link = *rest;
    zitem* last = saved_entry_last(head);
    *rest = last->link;
    last->link = nullptr;
    saved_items_free(&head);
}

// Cuts a saved stream into its entries: each keeps its first item, and a
// section item keeps the copies of its contents through its closing null
// item linked behind it.
std::vector<zitem*> saved_entries_split(zitem** stream)
{
    std::vector<zitem*> heads;
    zitem* it = *stream;
    *stream = nullptr;
    while (it) {
        heads.push_back(it);
        zitem* last = saved_entry_last(it);
        it = last->link;
        last->link = nullptr;
    }
    return heads;
}

// Puts the entry of a saved section back at the saved item's line, under
// its saved name when NAMED; the saved copy is dropped with, from *rest,
// the copies of its contents.
void section_entry_put_back(zitemtree* section, zitemtree* e, zitem* it, zitem** rest, bool named)
{
    e->first = e->last = it->line;
    if (named)
        std::memcpy(e->header->name, item_as_section(it)->name, SECTION_NAME_LEN);
    saved_section_drop(it, rest);
    itemtree_insert(e, section);
    extent_union(&e->extent, &zstate->cmdwork.redraw_box);
}

// Puts a saved plain item into the section.
void saved_item_put_back(zitemtree* section, zitem* it)
{
    saved_item_release(it);
    zitemtree* node = itemtree_add_item_cur(&it, section);
    if (node)
        extent_union(&node->extent, &zstate->cmdwork.redraw_box);
}

// Links the entries of saved_entries_split into one stream again.
zitem* saved_entries_join(const std::vector<zitem*>& heads)
{
    zitem* first = nullptr;
    zitem* tail = nullptr;
    for (zitem* h : heads) {
        if (tail)
            tail->link = h;
        else
            first = h;
        for (tail = h; tail->link;)
            tail = tail->link;
    }
    return first;
}

// Pairs the sub-section entries among the first n = min(work, saved) taken
// entries with the saved sections among the first n saved entries: a
// section standing outside moved_lo..moved_hi (the lines the command put
// its moved entries at) did not move and takes the saved section of its
// own line; the moved ones take the saved sections left, in order, since
// the move keeps their order. (*holder)[j] is the entry of saved section j.
// False when the sections do not pair up.
bool moved_sections_pair(const std::vector<zitemtree*>& work, const std::vector<zitem*>& heads,
                         int moved_lo, int moved_hi, std::vector<zitemtree*>* holder)
{
    const size_t n = work.size() < heads.size() ? work.size() : heads.size();
    holder->assign(heads.size(), nullptr);
    // The saved sections of each line, in their order.
    std::map<int, std::vector<size_t>> at_line;
    for (size_t j = 0; j < n; j++)
        if (heads[j]->kind == TSECTION)
            at_line[heads[j]->line].push_back(j);
    std::map<int, size_t> taken;
    std::vector<zitemtree*> moved;
    for (size_t i = 0; i < n; i++) {
        zitemtree* e = work[i];
        if (!e->header)
            continue;
        bool paired = false;
        if (e->first < moved_lo || e->first > moved_hi) {
            auto found = at_line.find(e->first);
            size_t& next = taken[e->first];
            if (found != at_line.end() && next < found->second.size()) {
                (*holder)[found->second[next++]] = e;
                paired = true;
            }
        }
        if (!paired)
            moved.push_back(e);
    }
    size_t next = 0;
    for (size_t j = 0; j < n; j++) {
        if (heads[j]->kind != TSECTION || (*holder)[j])
            continue;
        if (next == moved.size())
            return false;
        (*holder)[j] = moved[next++];
    }
    return next == moved.size();
}

// Puts back the saved entries of a range whose sub-sections are paired:
// of the first n, plain entries taken out are freed and the saved items go
// in, and each section entry goes back at its saved section's line with its
// saved name, its copy dropped; taken entries past n go back as they were,
// saved entries past n are dropped.
void saved_entries_put_back(zitemtree* section, std::vector<zitemtree*>& work, std::vector<zitem*>& heads,
                            const std::vector<zitemtree*>& holder)
{
    const size_t n = work.size() < heads.size() ? work.size() : heads.size();
    for (size_t i = 0; i < n; i++)
        if (!work[i]->header)
            itemtree_free(&work[i]);
    for (size_t j = 0; j < n; j++) {
        zitem* it = heads[j];
        zitem* rest = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION)
            section_entry_put_back(section, holder[j], it, &rest, true);
        else
            saved_item_put_back(section, it);
    }
    for (size_t i = n; i < work.size(); i++)
        itemtree_insert(work[i], section);
    for (size_t j = n; j < heads.size(); j++)
        saved_items_free(&heads[j]);
}

std::string path_string(const ztextstrblk_tag* path)
{
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(path, text.data(), &len);
    return std::string(text.data(), static_cast<size_t>(len > 0 ? len : 0));
}

// The one new range of an entry in the old range's section: the lines the
// command put the entries at. Null when there is none or more than one.
const zundorange* moved_range(const zundorange* new_ranges, const zundorange* old)
{
    const zundorange* found = nullptr;
    for (const zundorange* r = new_ranges; r; r = r->next) {
        if (path_string(r->path) != path_string(old->path))
            continue;
        if (found)
            return nullptr;
        found = r;
    }
    return found;
}

void line_state_restore(zview_tag* view, const zundoline* e)
{
    view->cur_line = e->cur_line;
    view->line_step = e->line_step;
    view->cur_point = e->cur_point;
    view->cur_dir = e->cur_dir;
    view->cur_size = e->extra;
}

}  // namespace

zsize_tag* undo_global_box()
{
    return &global_undo_box;
}

zitemref* undo_last_reference()
{
    return &last_undo_ref;
}

void undo_range_delete(zdoc_tag* doc, int32_t command, zundorange* range, bool keep)
{
    zitemref ref{};
    if (!path_resolve(doc, range->path, &ref))
        return;
    if (ref.placed_count > 0)
        itemref_copy(&ref, &last_undo_ref);
    zitemtree* section = ref.section;
    range_header_swap(range, section);
    if (keep) {
        // Only the lines deleted here are saved: applied again, the range
        // puts back exactly what it took.
        saved_items_free(&range->items);
        int hi = line_find_before(section, range->last);
        if (hi >= range->first && line_find_from(section, range->first) <= hi)
            saved_items_copy_range(range, section, range->first, hi, true);
    }
    int lo = range->first;
    // Each pass deletes the first entry left in the range; a bounded loop,
    // since every pass removes one entry.
    for (;;) {
        zitemtree* e = section_entry_from(section, lo, range->last);
        if (!e)
            break;
        int line = e->first;
        extent_union(&e->extent, &zstate->cmdwork.redraw_box);
        extent_union(&e->extent, &global_undo_box);
        zdoc_tag* placed = nullptr;
        if ((command == CMD_LDELETE || command == CMD_LMOVE) && e->header && e->header->placement)
            placed = e->header->placement->doc;
        if (placed)
            placed->use_count++;
        bool gone = section_delete_line(section, line);
        if (placed)
            placed->use_count--;
        msgcode_clear();
        if (!gone)
            break;
        lo = line;
    }
}

void undo_saved_items_restore(zdoc_tag* doc, zundorange* range)
{
    zitemref ref{};
    if (!path_resolve(doc, range->path, &ref)) {
        msgcode_clear();
        return;
    }
    if (ref.placed_count > 0)
        itemref_copy(&ref, &last_undo_ref);
    range_header_swap(range, ref.section);
    zitem* items = range->items;
    range->items = nullptr;
    std::vector<zitemtree*> open;
    zitemtree* cur = ref.section;
    // The saved items of a line replace every entry standing there: the
    // first one put back at a line of a section clears the line, and its
    // twins that follow in the stream go in after it, in their order.
    std::set<std::pair<const zitemtree*, int>> put_back;
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        if (it->kind == TNULL) {
            if (!open.empty()) {
                cur = open.back();
                open.pop_back();
            }
            item_free(&it);
            continue;
        }
        const int line = it->line;
        if (it->kind == TSECTION) {
            // A section already put back at this line leaves its twin that
            // follows to a section of its own, after it.
            zitemtree* node = put_back.count({cur, line}) ? nullptr : section_find_line(cur, line);
            if (node && node->header) {
                // The section still stands: what a command may have changed
                // of its entry comes back, the placement of a placed design
                // (ORIgin, TRAnsform) and the stroke of a plain section.
                zsection_header* h = node->header;
                const zsectitem* si = item_as_section(it);
                h->sclass = it->sclass;
                if (si->include && h->placement) {
                    h->placement->xform = si->placement;
                    placement_extent_set(node);
                    itemtree_update_up(node);
                } else if (!si->include && !h->placement) {
                    h->stroke = si->stroke;
                    h->stroke_width = si->stroke_width;
                }
            } else {
                zitem* copy = item_copy(it);
                node = itemtree_node_for_item_cur(&copy);
                if (node)
                    itemtree_insert(node, cur);
            }
            put_back.insert({cur, line});
            saved_item_release(it);
            item_free(&it);
            // Without a section its items go to the enclosing one, which its
            // end then returns to.
            open.push_back(cur);
            if (node) {
                extent_union(&node->extent, &zstate->cmdwork.redraw_box);
                cur = node;
            }
            continue;
        }
        if (put_back.insert({cur, line}).second) {
            while (section_find_line(cur, line)) {
                bool gone = section_delete_line(cur, line);
                msgcode_clear();
                if (!gone)
                    break;
            }
        }
        saved_item_release(it);
        zitemtree* node = itemtree_add_item_cur(&it, cur);
        if (node) {
            extent_union(&node->extent, &zstate->cmdwork.redraw_box);
            if (ref.placed_count == 0)
                extent_union(&node->extent, &global_undo_box);
        }
    }
}

namespace {

// The cell of the variable that a saved-value entry names, defined when it
// is missing; null when none is found. The message code is left clear.
zvarcell* saved_variable_cell(zdoc_tag* doc, zundoline* entry)
{
    var_define_packed(doc, &entry->var);
    msgcode_clear();
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    var_lookup(doc, &entry->var, false, &block, &pos, &slot);
    msgcode_clear();
    return slot ? var_slot_cell(doc, slot) : nullptr;
}

// Whether an entry of the list holds a command line.
bool list_has_command(const zundoline* list)
{
    for (; list; list = list->next)
        if (list->text && !list->saved_value)
            return true;
    return false;
}

}  // namespace

void undo_variable_swap(zdoc_tag* doc, zundoline* entry)
{
    char name[64];
    int end = 0;
    varname_format(&entry->var, 1, &end, name);
    int name_len = end > 0 ? end : 0;
    if (name_len >= 5 && std::strncmp(name + 1, "TYPES", 5) == 0 &&
        (name_len == 5 || name[6] == '.'))
        ruletype_calls.tables_free(doc);
    zvarcell* cell = saved_variable_cell(doc, entry);
    if (cell) {
        if (entry->var.kind == 1) {
            ztextstrblk_tag* t = cell->text;
            cell->text = entry->value_text;
            entry->value_text = t;
        } else if (entry->var.kind == 2) {
            zvarindex* x = cell->index;
            cell->index = static_cast<zvarindex*>(entry->value_record);
            entry->value_record = x;
        } else {
            float v = cell->real;
            cell->real = entry->value_real;
            entry->value_real = v;
        }
    }
    if (zstate->trace.command_trace)
        log_line(cell ? "!undo variable " : "!error undo variable ", name + 1, name_len, "");
}

void apply_undo_step(zdoc_tag* doc, zundoline* entry)
{
    if (doc->congruent.count != 0 && undo_congruent_hooks.hold_refs)
        undo_congruent_hooks.hold_refs(doc);
    // The ranges being continued may be among those freed or turned round here.
    undo_merge_reset(&doc->journal);
    zview_tag* view = current_view_get();
    zundorange* old_ranges = entry->old_ranges;
    entry->old_ranges = nullptr;
    bool raw = entry->text == nullptr;
    zundoline saved{};
    std::vector<char> saved_path;
    int saved_len = 0;
    if (raw && view) {
        saved_path.resize(ITEMREF_PATH_MAX);
        if (view->cur.section)
            itemref_path_exact(&view->cur, saved_path.data(), &saved_len, ITEMREF_PATH_MAX);
        saved.cur_line = view->cur_line;
        saved.line_step = view->line_step;
        saved.cur_point = view->cur_point;
        saved.cur_dir = view->cur_dir;
        saved.extra = view->cur_size;
    }
    if (entry->command == CMD_REORDER) {
        for (zundorange* r = old_ranges; r && msgcode_ok(); r = r->next)
            undo_range_restore(doc, entry->command, r, moved_range(entry->new_ranges, r));
        undorange_list_free(&old_ranges);
        old_ranges = nullptr;
        undorange_list_free(&entry->new_ranges);
    }
    extent_union(&entry->box, &zstate->cmdwork.redraw_box);
    zundorange* new_ranges = entry->new_ranges;
    entry->new_ranges = nullptr;
    for (zundorange* r = new_ranges; r; r = r->next) {
        if (!msgcode_ok())
            break;
        undo_range_delete(doc, entry->command, r, raw);
        msgcode_clear();
    }
    if (entry->command == CMD_HIDELAYER || entry->command == CMD_SHOWLAYER)
        undo_class_restore(doc, entry, old_ranges, entry->command == CMD_HIDELAYER);
    // Entries that a raw entry's old ranges replace go in front of its
    // deleted lines: applied again, they come back first, so that the lines
    // of sections among them find their sections.
    zwrittenlines written;
    for (zundorange* r = old_ranges; r; r = r->next) {
        if (!msgcode_ok())
            break;
        if (raw) {
            zundorange* taken = raw_lines_take(doc, r, &written);
            if (taken) {
                taken->next = new_ranges;
                new_ranges = taken;
            }
        }
        undo_saved_items_restore(doc, r);
    }
    if (raw) {
        // Turned round for the next application: the deleted lines are now
        // saved old lines, the restored lines new lines to delete.
        entry->old_ranges = new_ranges;
        entry->new_ranges = old_ranges;
    } else {
        undorange_list_free(&new_ranges);
        undorange_list_free(&old_ranges);
    }
    if (entry->path && view) {
        zitemref to{};
        std::vector<char> text(CMDTEXT_LEN + 1);
        int32_t len = 0;
        textblk_get_len(entry->path, text.data(), &len);
        section_path_find_exact(text.data(), len, &doc->pos, &to);
        bool found = msgcode_ok() && to.section;
        msgcode_clear();
        if (found)
            itemref_copy(&to, &view->cur);
        if (zstate->trace.command_trace)
            log_line("!undo section ", text.data(), len, found ? "" : "error");
    } else if (view) {
        itemref_copy(&doc->pos, &view->cur);
        if (zstate->trace.command_trace)
            log_line("!undo section :", "", 0, "");
    }
    if (view && entry->cur_line >= 1 && entry->cur_line <= 30000)
        line_state_restore(view, entry);
    textblk_free(&entry->path);
    if (raw) {
        // A current line of 0 would mark the entry as a logged line that
        // UNDO skips, and UNDO would then take the next older step as well:
        // a view without a current line (or no view) keeps 30001, no line
        // state to put back.
        if (saved_len > 0)
            textblk_new(saved_path.data(), saved_len, &entry->path);
        if (view) {
            entry->cur_line = saved.cur_line != 0 ? saved.cur_line : LINE_NONE_AFTER;
            entry->line_step = saved.line_step;
            entry->cur_point = saved.cur_point;
            entry->cur_dir = saved.cur_dir;
            entry->extra = saved.extra;
        } else {
            entry->cur_line = LINE_NONE_AFTER;
        }
    }
}

void undo_replay_next(zdoc_tag* doc, uint8_t* replay)
{
    *replay = 0;
    zundojournal& j = doc->journal;
    zstate_rec* z = zstate;
    while (j.replay_list && !*replay) {
        zundoline* e = j.replay_list;
        j.replay_list = e->next;
        e->next = nullptr;
        uint8_t more = j.replay_list ? 1 : 0;
        j.replay = more;
        j.step_open = more;
        if (e->saved_value && e->command == UNDO_CMD_OLDVAR && list_has_command(j.replay_list)) {
            // A value that OLDVAR kept for the command lines of its step:
            // they run again from the value the variable has now and give
            // it its new value themselves, so the entry keeps the value now
            // for the next UNDO, and the variable is left as it is.
            if (zvarcell* cell = saved_variable_cell(doc, e))
                undo_saved_value_copy(doc, e, cell);
        } else if (e->saved_value) {
            undo_variable_swap(doc, e);
        } else if (!e->text) {
            display_list_begin();
            extent_init(&z->cmdwork.redraw_box);
            apply_undo_step(doc, e);
            zview_tag* v = current_view_get();
            if (v && v->area && !extent_is_empty(&z->cmdwork.redraw_box))
                area_add_box(v->area, &z->cmdwork.redraw_box);
        } else {
            int32_t len = 0;
            std::vector<char> text(CMDTEXT_LEN + 1);
            textblk_get_len(e->text, text.data(), &len);
            if (len > CMDTEXT_LEN - 1)
                len = CMDTEXT_LEN - 1;
            std::memcpy(z->cmdtext.data() + 1, text.data(), static_cast<size_t>(len));
            std::memcpy(z->source_line.data() + 1, text.data(), static_cast<size_t>(len));
            z->cmdlen = static_cast<int16_t>(len);
            z->source_len = static_cast<int16_t>(len);
            cmdline_next_token();
            if (msgcode_ok())
                command_word_classify();
            undo_merge_reset(&j);
            j.recording = 1;
            undo_set_section(doc, e);
            e->command = z->command;
            *replay = 1;
        }
        if (j.undo) {
            e->next = j.undo->entries;
            j.undo->entries = e;
        } else {
            undoline_list_free(doc, &e);
        }
    }
    if (!j.replay_list) {
        j.replay = 0;
        j.step_open = 0;
    }
}

void undo_range_restore(zdoc_tag* doc, int32_t command, zundorange* range, const zundorange* moved)
{
    if (!doc || !range || !range->path)
        return;
    bool reverse = command == CMD_REVERSE;
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(range->path, text.data(), &len);
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    zitemref ref{};
    section_path_find_exact(text.data(), len, &root, &ref);
    if (!msgcode_ok() || !ref.section)
        return;
    zitemtree* section = ref.section;
    range_header_swap(range, section);
    std::vector<zitemtree*> work;
    for (int line = range->first; line < LINE_NONE_AFTER;) {
        // Twins share the line: each is taken, in their order.
        while (zitemtree* e = section_find_line(section, line)) {
            itemtree_unlink(e);
            if (reverse)
                work.insert(work.begin(), e);
            else
                work.push_back(e);
        }
        if (line >= range->last)
            break;
        line = line_next(section, line);
    }
    zitem* saved = range->items;
    range->items = nullptr;
    if (moved) {
        std::vector<zitem*> heads = saved_entries_split(&saved);
        std::vector<zitemtree*> holder;
        if (moved_sections_pair(work, heads, moved->first, moved->last, &holder)) {
            saved_entries_put_back(section, work, heads, holder);
            return;
        }
        saved = saved_entries_join(heads);
    }
    for (zitemtree* e : work) {
        zitem* it = saved;
        if (!it) {
            // A saved list shorter than the range: the entry goes back as it was.
            itemtree_insert(e, section);
            continue;
        }
        saved = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION) {
            // The section entry itself goes back at the saved line; its saved
            // copy (with any contents through its closing null item) is dropped.
            section_entry_put_back(section, e, it, &saved, false);
        } else {
            itemtree_free(&e);
            saved_item_put_back(section, it);
        }
    }
    saved_items_free(&saved);
}

void undo_class_restore(zdoc_tag* doc, zundoline* entry, zundorange* old_ranges, bool hidelayer)
{
    int cls = 99;
    if (hidelayer) {
        std::vector<char> text(CMDTEXT_LEN + 1);
        int32_t len = 0;
        textblk_get_len(entry->text, text.data(), &len);
        std::string s(text.data(), static_cast<size_t>(len));
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        size_t at = s.find("CLASS");
        if (at == std::string::npos || std::sscanf(s.c_str() + at + 5, "%d", &cls) != 1 ||
            cls < 1 || cls > 99)
            return;
    }
    if (!old_ranges)
        return;
    zitemref ref{};
    if (!path_resolve(doc, old_ranges->path, &ref)) {
        msgcode_clear();
        return;
    }
    if (ref.section->header)
        ref.section->header->sclass = static_cast<int16_t>(cls);
    // A current overlay hidden again by the undo stops being current.
    layout_calls.overlay_current_check(doc);
}
