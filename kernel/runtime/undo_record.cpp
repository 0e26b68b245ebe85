// Change recording for undo: the ranges of added and changed lines kept in the
// newest entry of a document's open undo step, the copies of old items, and
// the view state that an entry remembers.

#include "kernel/model/picture.h"
#include "kernel/runtime/undo_record.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/item_clip.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/model/upper_calls.h"

// Gathers what undo needs while a command changes a document. The line-noting functions turn a
// node, item or reference into a section and a line range, tell the congruent hooks, and, while
// the journal records, pass the range to record_changed_range, which files it in the newest entry
// of the open step. Old lines are copied, so they must be noted before the change; new lines are
// kept as ranges and noted once they stand in the tree. The journal remembers the last range, so
// that adjoining calls extend it. undo_step_open and then undo_step_marker must run before ranges
// can be filed.
zundo_congruent_hooks undo_congruent_hooks{};

namespace {

// Congruent tracking hears of every change: lines about to change are
// replayed and registered as masters, new lines may be adopted.
void cong_hook(zdoc_tag* doc, const zitemref* ref, zitemtree* section, int lo, int hi, bool old)
{
    // With a congruent count of zero neither hook is called, so a document without such tracking
    // pays just this test for a change.
    if (!doc || doc->congruent.count == 0 || !section)
        return;
    if (old) {
        undo_congruent_hooks.note_range(doc, section, lo, hi);
        return;
    }
    // The hook gets a local reference. The caller's is copied if it names this section; otherwise
    // a new one is set up from the section, as for callers that pass no reference.
    zitemref at{};
    if (ref && ref->section == section)
        itemref_copy(ref, &at);
    else
        itemref_init(doc, section, &at);
    undo_congruent_hooks.after_insert_range(doc, &at, lo, hi);
}


// Stored as the command of an entry that undo_set_section has prepared.
constexpr int32_t CMD_MARKER = 376;
// Silences the trace line in undo_set_section; the view state is still recorded under this
// command.
constexpr int32_t CMD_SAVE = 306;

// A leaf or a node with a section header stands for an entry. Other nodes merely divide the tree
// and are walked through.
bool is_entry(const zitemtree* node)
{
    return node->kind == TREE_LEAF || node->header != nullptr;
}

// Calls f for every entry of the section with a line in lo..hi, in line order.
template <typename F>
void entries_walk(const zitemtree* node, int lo, int hi, F& f)
{
    // A node spanning 10..20 is left out for lo 21 but entered for lo 20, as both bounds are
    // inclusive.
    if (!node || node->last < lo || node->first > hi)
        return;
    // The walk stops at an entry. A sub-section is handed over whole, and its own lines, which
    // have their own numbering, are not compared with lo and hi.
    if (is_entry(node)) {
        f(node);
        return;
    }
    entries_walk(node->left, lo, hi, f);
    entries_walk(node->right, lo, hi, f);
}

template <typename F>
void section_entries(const zitemtree* section, int lo, int hi, F& f)
{
    if (!section)
        return;
    // The walk starts at the children because the section node has a header itself: entries_walk
    // would take it for a single entry and go no deeper.
    entries_walk(section->left, lo, hi, f);
    entries_walk(section->right, lo, hi, f);
}

void stream_append(zitem** head, zitem** tail, zitem* item)
{
    // The old link is cut, so an item goes in alone. The head is set just when the tail is null; a
    // caller that extends an existing list must find its tail first.
    item->link = nullptr;
    if (*tail)
        (*tail)->link = item;
    else
        *head = item;
    *tail = item;
}

// Lines that an old-lines copy leaves out: those of the entry's new ranges.
// They did not stand before the entry, and its undo deletes them; a copy of
// one would put back a line that the entry added.
struct zcopyskip {
    // Needed to build the paths of nested sections, which are compared with the paths of the added
    // ranges.
    zdoc_tag* doc;
    const zundorange* added;   // the entry's new ranges; null copies everything
};

std::string path_text(const ztextstrblk_tag* path)
{
    // The text is cut at the reported length, with zero or less giving an empty string, so paths
    // can be compared as plain strings.
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(path, text.data(), &len);
    return std::string(text.data(), static_cast<size_t>(len > 0 ? len : 0));
}

std::string section_path_text(zdoc_tag* doc, zitemtree* section)
{
    zitemref ref{};
    itemref_init(doc, section, &ref);
    std::vector<char> path(ITEMREF_PATH_MAX);
    int len = 0;
    itemref_path_exact(&ref, path.data(), &len, ITEMREF_PATH_MAX);
    return std::string(path.data(), static_cast<size_t>(len > 0 ? len : 0));
}

// Line numbers repeat from section to section, so a hit needs both the line and the path. A range
// 10..12 covers 10, 11 and 12. The line is tested first, which saves fetching the path text for
// ranges that cannot match.
bool line_added(const zcopyskip* skip, const std::string& path, int line)
{
    if (!skip || !skip->added)
        return false;
    for (const zundorange* r = skip->added; r; r = r->next)
        if (line >= r->first && line <= r->last && path_text(r->path) == path)
            return true;
    return false;
}

// Copies one entry (and, for a sub-section, its contents as asked) onto the
// stream; `path` is the path of the section that holds the entry.
void entry_copy(const zitemtree* node, bool contents, const zcopyskip* skip,
                const std::string& path, zitem** head, zitem** tail)
{
    // Tested before anything is appended: an added sub-section is left out together with its
    // contents and its closing item.
    if (line_added(skip, path, node->first))
        return;
    if (node->kind == TREE_LEAF) {
        if (!node->item)
            return;
        zitem* c = item_copy(node->item);
        // The copy is one more item that refers to the picture, so its use is registered as well.
        if (c->kind == TIMAGE)
            picture_use(item_as_image(c));
        stream_append(head, tail, c);
        return;
    }
    stream_append(head, tail, section_item_from_node(node));
    // A placed sub-section is saved as its section item without its lines, even if contents are
    // asked for. The saved item still depends on the placed document, hence the extra use.
    const zplacement* placement = node->header ? node->header->placement : nullptr;
    if (placement && placement->doc)
        placement->doc->use_count++;
    if (contents && !placement) {
        // The nested entries are numbered within this sub-section, so they must be checked against
        // its path and not the outer one. Without added ranges the path is never read and stays
        // empty.
        std::string inner;
        if (skip && skip->added)
            inner = section_path_text(skip->doc, const_cast<zitemtree*>(node));
        auto sub = [&](const zitemtree* e) { entry_copy(e, true, skip, inner, head, tail); };
        section_entries(node, 0, 32767, sub);
    }
    // A TNULL item closes the sub-section even if no contents were copied, which keeps the nesting
    // readable in a flat list. Two leaves inside give: section item, leaf, leaf, TNULL.
    zitem* end = nullptr;
    item_new(&end, TNULL);
    stream_append(head, tail, end);
}

// saved_items_copy_range leaving out the lines that `skip` names.
void saved_items_copy_skip(zundorange* range, zitemtree* section, int lo, int hi, bool contents,
                           const zcopyskip* skip)
{
    if (!section)
        return;
    int end = line_find_from(section, hi);
    zitem* head = range->items;
    zitem* tail = nullptr;
    // A range may already hold items from an earlier call; the new copies go behind them.
    if (head)
        itemlist_tail(head, &tail);
    std::string path;
    if (skip && skip->added)
        path = path_text(range->path);
    auto copy = [&](const zitemtree* e) { entry_copy(e, contents, skip, path, &head, &tail); };
    section_entries(section, lo, end, copy);
    range->items = head;
}

// Null when no step is open or the step has no entries yet; record_changed_range then records
// nothing.
zundoline* newest_entry(zundojournal* j)
{
    return j->undo ? j->undo->entries : nullptr;
}

// Selects the log for one line and then goes back to the saved output. The length applies to b,
// which need not be terminated.
void log_text(const char* a, const char* b, int blen)
{
    console_select_log();
    console_write_text(a);
    console_write_bytes(b, blen);
    console_end_line();
    console_select_saved();
}

// A reference without a document of its own is taken to belong to the current one.
zdoc_tag* doc_of_ref(const zitemref* ref)
{
    return ref->doc ? ref->doc : current_doc_get();
}

}  // namespace

void undo_merge_reset(zundojournal* journal)
{
    journal->last_kind = 1;
    // With no last section, the next call for a real section counts as a change and starts a new
    // range.
    journal->last_section = nullptr;
    journal->next_line = 0;
    journal->last_old = journal->last_new = nullptr;
}

void undo_step_open(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    zundostep* s = undostep_new();
    // What was pending on the journal moves to the new step; clearing the journal's pointer leaves
    // it with one holder.
    s->pending = j.pending;
    j.pending = nullptr;
    s->level = zstate->depth;
    s->next = j.undo;
    j.undo = s;
    j.undo_count++;
    j.step_open = 1;
    // Recording stays off until undo_step_marker has put an entry into the step to receive the
    // ranges.
    j.recording = 0;
}

// Puts an empty entry at the head of the open step, where newest_entry finds it, and turns
// recording on. Returns 0 and changes nothing if there is no step.
int undo_step_marker(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.undo)
        return 0;
    j.step_open = 1;
    j.recording = 1;
    zundoline* marker = undoline_new();
    extent_init(&marker->box);
    marker->cur_line = LINE_NONE_AFTER;
    marker->next = j.undo->entries;
    j.undo->entries = marker;
    // The last ranges belong to the entry that was newest until now. Without the reset an
    // adjoining change would extend one of those instead of starting a range in the marker.
    undo_merge_reset(&j);
    return 1;
}

// Nothing is skipped here, so the path that entry_copy would compare can be empty.
void saved_entry_copy(const zitemtree* node, bool contents, zitem** head, zitem** tail)
{
    entry_copy(node, contents, nullptr, std::string(), head, tail);
}

void saved_items_copy_range(zundorange* range, zitemtree* section, int lo, int hi, bool contents)
{
    saved_items_copy_skip(range, section, lo, hi, contents, nullptr);
}

void record_changed_range(zdoc_tag* doc, const zitemref* ref, int lo, int hi, bool old, bool contents)
{
    if (!doc || !ref || !ref->section)
        return;
    zundojournal& j = doc->journal;
    zundoline* entry = newest_entry(&j);
    if (!entry)
        return;
    if (entry->text)
        entry->command = zstate->command;
    zitemtree* section = ref->section;
    uint8_t kind = old ? 1 : 0;
    bool changed = section != j.last_section || kind != j.last_kind;
    zundorange* range = nullptr;
    bool continued = false;
    std::vector<char> path(ITEMREF_PATH_MAX);
    int len = 0;
    if (!changed && lo == j.next_line) {
        range = old ? j.last_old : j.last_new;
        // Section nodes move when their parent's tree splits, and a freed node
        // may come back as another section: the range continues only in the
        // section its path names.
        if (range) {
            itemref_path_exact(ref, path.data(), &len, ITEMREF_PATH_MAX);
            if (path_text(range->path) != std::string(path.data(), static_cast<size_t>(len)))
                range = nullptr;
        }
        continued = range != nullptr;
    }
    j.last_kind = kind;
    if (!range) {
        range = undorange_new();
        range->first = static_cast<int16_t>(lo);
        range->last = static_cast<int16_t>(hi);
        // A nonzero length means the path was already fetched for the comparison above and can be
        // used again.
        if (len == 0)
            itemref_path_exact(ref, path.data(), &len, ITEMREF_PATH_MAX);
        textblk_new(path.data(), len, &range->path);
        // If no line precedes lo, the range starts at 0 instead, but just when the section or the
        // kind differs from the last call.
        if (changed && line_prev(section, lo) == 0)
            range->first = 0;
        // The root has no entry in a parent section, so no copied section item could carry its
        // header values. They are kept in the range itself.
        if (old && section->header && !section->header->parent) {
            range->header_saved = 1;
            range->header_class = section->header->sclass;
            range->header_stroke = section->header->stroke;
            range->header_stroke_width = section->header->stroke_width;
        }
        if (old) {
            // Old ranges go in front, newest first, while new ranges are appended in the order
            // they were noted.
            range->next = entry->old_ranges;
            entry->old_ranges = range;
            j.last_old = range;
        } else {
            zundorange** at = &entry->new_ranges;
            while (*at)
                at = &(*at)->next;
            *at = range;
            j.last_new = range;
        }
        j.last_section = section;
    }
    range->last = static_cast<int16_t>(hi);
    // Taken from the section as it stands now, so for old lines this must run while they are still
    // in the tree.
    j.next_line = line_next(section, hi);
    if (old) {
        // A copy runs through the first line at or after its end, where the
        // range may go on: the entries of a line already copied into the
        // range are not copied again (they would come back twice).
        int from = lo;
        const int copied_line = range->copied_through;
        const bool again = continued && copied_line != 0;
        if (again && copied_line >= lo)
            from = line_next(section, copied_line);
        int end = line_find_from(section, hi);
        // If no line stands at or after hi, hi itself is remembered as the end of the copy.
        int copied = end < LINE_NONE_AFTER ? end : hi;
        if (again && copied_line > copied)
            copied = copied_line;
        range->copied_through = copied;
        zcopyskip skip{doc, entry->new_ranges};
        // When the earlier copy already reached past this call's end, from lies beyond end and
        // there is nothing to add.
        if (from <= end)
            saved_items_copy_skip(range, section, from, hi, contents, &skip);
    }
}

void change_note_old_range_ref(const zitemref* ref, int lo, int hi)
{
    zdoc_tag* doc = doc_of_ref(ref);
    if (ref)
        cong_hook(doc, ref, ref->section, lo, hi, true);
    if (doc && doc->journal.recording)
        record_changed_range(doc, ref, lo, hi, true, true);
}

void change_note_new_range_ref(const zitemref* ref, int lo, int hi)
{
    zdoc_tag* doc = doc_of_ref(ref);
    if (ref)
        cong_hook(doc, ref, ref->section, lo, hi, false);
    if (doc && doc->journal.recording)
        record_changed_range(doc, ref, lo, hi, false, false);
}

// Prepares an entry for use: frees the saved variable value, both range lists and the path it
// held, then takes over the view's section, line, point, direction and size.
void undo_set_section(zdoc_tag* doc, zundoline* entry)
{
    zview_tag* view = current_view_get();
    if (entry->saved_value) {
        // Kinds 1 and 2 own separate storage that must be released by kind. Other kinds keep their
        // value inside the entry.
        if (entry->var.kind == 1) {
            textblk_free(&entry->value_text);
        } else if (entry->var.kind == 2 && entry->value_record) {
            zvarindex* index = static_cast<zvarindex*>(entry->value_record);
            varindex_free(doc, false, &index);
            entry->value_record = nullptr;
        }
        entry->saved_value = 0;
    }
    undorange_list_free(&entry->new_ranges);
    undorange_list_free(&entry->old_ranges);
    textblk_free(&entry->path);
    if (view) {
        // This writes to the view itself: a current section that is missing or has no header is
        // replaced by the document's position before the path is taken.
        if (!view->cur.section || !view->cur.section->header)
            itemref_copy(&doc->pos, &view->cur);
        std::vector<char> path(ITEMREF_PATH_MAX);
        int len = 0;
        if (view->cur.section)
            itemref_path_exact(&view->cur, path.data(), &len, ITEMREF_PATH_MAX);
        if (len > 0)
            textblk_new(path.data(), len, &entry->path);
        if (zstate->trace.command_trace && zstate->command != CMD_SAVE) {
            if (len > 0)
                log_text("!set undo section ", path.data(), len);
            else
                log_text("!set undo section :", "", 0);
        }
        entry->cur_line = view->cur_line;
        entry->line_step = view->line_step;
        entry->cur_point = view->cur_point;
        entry->cur_dir = view->cur_dir;
        entry->extra = view->cur_size;
    } else {
        // Marks an entry without a view line, as undo_step_marker does.
        entry->cur_line = LINE_NONE_AFTER;
    }
    entry->command = CMD_MARKER;
    extent_init(&entry->box);
}

// Hands out the live nodes, not copies, so the list must be used before the tree is changed.
void section_entries_collect(const zitemtree* section, int lo, int hi,
                             std::vector<zitemtree*>* out)
{
    auto add = [&](const zitemtree* e) { out->push_back(const_cast<zitemtree*>(e)); };
    section_entries(section, lo, hi, add);
}

namespace {

bool recording(const zdoc_tag* doc)
{
    return doc && doc->journal.recording;
}

// The section node that holds a node as an entry (walking up for a leaf).
zitemtree* holder_of(zitemtree* node)
{
    // A section node names its holder in its header. A leaf climbs the tree to the nearest node
    // with a header. The result is null when there is none, as for the root.
    if (node->header)
        return node->header->parent;
    zitemtree* p = node->parent;
    while (p && !p->header)
        p = p->parent;
    return p;
}

// The hook comes first and does not depend on recording, so congruent tracking also hears of
// changes that leave no undo record. For callers that have a section but no reference.
void note(zdoc_tag* doc, zitemtree* section, int lo, int hi, bool old, bool contents)
{
    cong_hook(doc, nullptr, section, lo, hi, old);
    if (!recording(doc) || !section)
        return;
    zitemref ref{};
    itemref_init(doc, section, &ref);
    record_changed_range(doc, &ref, lo, hi, old, contents);
}

void note_ref(zdoc_tag* doc, const zitemref* ref, int lo, int hi, bool old, bool contents)
{
    if (ref)
        cong_hook(doc, ref, ref->section, lo, hi, old);
    if (recording(doc) && ref && ref->section)
        record_changed_range(doc, ref, lo, hi, old, contents);
}

zitemtree* view_section()
{
    zview_tag* v = current_view_get();
    return v ? v->cur.section : nullptr;
}

void note_view_line(zdoc_tag* doc, int line)
{
    zview_tag* v = current_view_get();
    if (!v || !v->cur.section)
        return;
    cong_hook(doc, &v->cur, v->cur.section, line, line, false);
    if (recording(doc)) {
        record_changed_range(doc, &v->cur, line, line, false, false);
        area_note_lines(doc, v->cur.section, line);
    }
}

bool same_var(const zvarname* a, const zvarname* b)
{
    return varname_equal(a, b);
}

}  // namespace

void change_note_new_node(zdoc_tag* doc, zitemtree* node)
{
    if (!node)
        return;
    zitemtree* parent = holder_of(node);
    // node->first is the node's line in the section that holds it, so the range is noted there and
    // not in the node.
    note(doc, parent, node->first, node->first, false, false);
    area_note_lines(doc, parent, node->first);
}

void change_note_new_view_line(zdoc_tag* doc, int line)
{
    note_view_line(doc, line);
}

void change_note_new_line(zdoc_tag* doc, int line)
{
    note_view_line(doc, line);
}

// Reads the last line of the view's section at the time of the call, so the new line must already
// be in place.
void change_note_new_last(zdoc_tag* doc)
{
    zitemtree* s = view_section();
    if (s)
        note_view_line(doc, line_last(s));
}

void change_note_new_item(zdoc_tag* doc, const zitemref* ref, const zitem* item)
{
    if (item)
        note_ref(doc, ref, item->line, item->line, false, false);
}

void change_note_new_item_host(zdoc_tag* doc, zitemtree* section, const zitem* item)
{
    if (!item)
        return;
    note(doc, section, item->line, item->line, false, false);
    if (recording(doc))
        area_note_item(item);
}

void change_note_new_ref_node(zdoc_tag* doc, const zitemref* ref)
{
    if (ref)
        change_note_new_node(doc, ref->section);
}

void change_note_new_leaf(zdoc_tag* doc, zitemtree* leaf)
{
    if (!leaf)
        return;
    note(doc, holder_of(leaf), leaf->first, leaf->first, false, false);
    if (recording(doc) && leaf->item)
        area_note_item(leaf->item);
}

void change_note_new_node_host(zdoc_tag* doc, zitemtree* node)
{
    change_note_new_node(doc, node);
    area_boxes_merge(area_record_active());
}

void change_note_new_range(zdoc_tag* doc, const zitemref* ref, int a, int b)
{
    // The ends may come in either order: 30 and 10 are noted as 10..30.
    int lo = a < b ? a : b, hi = a < b ? b : a;
    note_ref(doc, ref, lo, hi, false, false);
    if (recording(doc) && ref)
        area_note_range(doc, ref->section, lo, hi);
}

// Here the node is the section whose lines lo..hi are meant, not an entry of another section.
void change_note_new_node_range(zdoc_tag* doc, zitemtree* node, int lo, int hi)
{
    note(doc, node, lo, hi, false, false);
    if (recording(doc))
        area_note_range(doc, node, lo, hi);
}

// Notes no range. It widens the newest entry's box to cover the changed item, so it has an effect
// on that box just while recording into an entry.
void change_note_entry_box(zdoc_tag* doc, const zitemref* ref, const zitem* item)
{
    if (!item || !ref || !ref->section)
        return;
    if (recording(doc) && doc->journal.undo && doc->journal.undo->entries) {
        zitemtree* node = section_find_line(ref->section, item->line);
        if (node)
            extent_union(&node->extent, &doc->journal.undo->entries->box);
        // A host that draws the view itself (run mode 0) needs only what
        // the view shows of the change.
        if (kernel_run_mode() == 0 && current_view_get() != nullptr) {
            zsize_tag shown{};
            draw_calls.view_extent_cache(&shown);
            zitem* kept = nullptr;
            // A copy is clipped, which leaves the caller's item as it is. Clipping may yield
            // several pieces; each adds its extent to the box, and the list of pieces is freed
            // here.
            item_clip_to_box(item_copy(item), &shown, &kept);
            for (zitem* k = kept; k != nullptr; k = k->link) {
                zsize_tag box{};
                item_extent(k, &box);
                extent_union(&box, &doc->journal.undo->entries->box);
            }
            itemlist_free(&kept);
        }
    }
    if (recording(doc))
        area_note_item(item);
}

void change_note_old_node(zdoc_tag* doc, zitemtree* node)
{
    if (!node)
        return;
    // A section without a holder (the root, which HOLEs and the group
    // commands take as their group when the view is there) is noted by all
    // its lines: noted by its own line it was noted in no section at all, and
    // UNDO could not give back what the command did to it.
    zitemtree* parent = holder_of(node);
    if (!parent)
        note(doc, node, LINE_FIRST, LINE_LAST, true, true);
    else
        note(doc, parent, node->first, node->first, true, true);
}

// Copies without contents: a sub-section is saved as its section item and closing TNULL, without
// its lines.
void change_note_old_entry(zdoc_tag* doc, zitemtree* node)
{
    if (node)
        note(doc, holder_of(node), node->first, node->first, true, false);
}

void change_note_old_line(zdoc_tag* doc, const zitemref* ref, int line)
{
    note_ref(doc, ref, line, line, true, true);
    if (recording(doc) && ref)
        area_note_lines(doc, ref->section, line);
}

void change_note_old_section_line(zdoc_tag* doc, zitemtree* section, int line)
{
    note(doc, section, line, line, true, true);
    if (recording(doc))
        area_note_lines(doc, section, line);
}

void change_note_old_item(zdoc_tag* doc, const zitemref* ref, const zitem* item)
{
    if (!item)
        return;
    note_ref(doc, ref, item->line, item->line, true, true);
    if (recording(doc))
        area_note_item(item);
}

void change_note_old_record(zdoc_tag* doc, zscandata* scan, const zitem* item)
{
    if (!item || item->kind == TNULL || !scan)
        return;
    int line = item->line;
    note_ref(doc, &scan->pos, line, line, true, true);
    if (recording(doc))
        area_note_item(item);
}

void change_note_old_leaf(zdoc_tag* doc, zitemtree* leaf)
{
    if (!leaf)
        return;
    zitemtree* section = holder_of(leaf);
    note(doc, section, leaf->first, leaf->first, true, true);
    if (recording(doc))
        area_note_lines(doc, section, leaf->first);
}

void change_note_old_refs(zdoc_tag* doc)
{
    // The references are resolved if either the journal or congruent tracking has a use for them.
    if (!recording(doc) && !(doc && doc->congruent.count != 0))
        return;
    int count = opt_item_ref_count(OPTARG_POSITIONAL);
    for (int n = 1; n <= count && msgcode_ok(); n++) {
        zitemref ref{};
        opt_section_by_path_up(opt_item_ref_text(OPTARG_POSITIONAL, n), &ref);
        // The first reference that fails ends the loop; the ranges noted before it stay recorded.
        if (!msgcode_ok() || !ref.section)
            break;
        int16_t first = 0, last = 0;
        optarg_line_range(n, &first, &last);
        cong_hook(doc, &ref, ref.section, first, last, true);
        if (recording(doc))
            record_changed_range(doc, &ref, first, last, true, true);
    }
}

// Copies sub-sections without their contents, and leaves the area boxes alone.
void change_note_old_quiet(zdoc_tag* doc, const zitemref* ref, int lo, int hi)
{
    note_ref(doc, ref, lo, hi, true, false);
}

void change_note_old_range_plain(zdoc_tag* doc, const zitemref* ref, int lo, int hi)
{
    note_ref(doc, ref, lo, hi, true, true);
}

void change_note_old_range(zdoc_tag* doc, const zitemref* ref, int lo, int hi)
{
    note_ref(doc, ref, lo, hi, true, true);
    // Unlike the variant above, this also marks the area, whether or not the journal records.
    if (ref)
        area_note_range(doc, ref->section, lo, hi);
}

void change_note_old_range_ref_host(const zitemref* ref, int lo, int hi)
{
    change_note_old_range_ref(ref, lo, hi);
    if (ref)
        area_note_range(doc_of_ref(ref), ref->section, lo, hi);
}

void change_note_old_node_range(zdoc_tag* doc, zitemtree* node, int lo, int hi)
{
    note(doc, node, lo, hi, true, true);
}

// Marks the view's area as changed even when nothing is recorded. Without a view the step is not
// marked either.
void change_flag_set(zdoc_tag* doc)
{
    zview_tag* v = current_view_get();
    if (!v)
        return;
    if (v->area)
        v->area->changed = 1;
    if (recording(doc) && doc->journal.undo)
        doc->journal.undo->changed = 1;
}

// Saves the value a variable has now, so it must run before the assignment. One step keeps the
// first value saved: if x goes from 1 to 2 to 3, the entry holds 1.
void undo_save_variable(zdoc_tag* doc, const zvarname* name)
{
    if (!doc || !name)
        return;
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    var_lookup(doc, name, false, &block, &pos, &slot);
    bool found = msgcode_ok() && slot != 0;
    // An error from the lookup itself is kept; the message is set just when the lookup ended
    // without one and found no slot.
    if (!found && msgcode_ok())
        msgcode_set("UIVUND");
    if (zstate->trace.command_trace) {
        char text[64];
        int end = 0;
        varname_format(name, 1, &end, text);
        log_text(found ? "!saveundovar " : "!saveundovar error ", text + 1, end > 0 ? end : 0);
    }
    zundojournal& j = doc->journal;
    if (!found || !j.undo)
        return;
    // One walk does two jobs: it looks for an earlier save of this variable and ends on the last
    // link, where the entry is added. Appending leaves an existing marker at the head, so ranges
    // still go to it.
    zundoline** tail = &j.undo->entries;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->saved_value && same_var(&(*tail)->var, name))
            return;
    zvarcell* cell = var_slot_cell(doc, slot);
    if (!cell)
        return;
    zundoline* e = undoline_new();
    e->saved_value = 1;
    e->command = zstate->command;
    // Must come before the value is copied, since undo_saved_value_copy chooses the field by the
    // kind in entry->var.
    e->var = *name;
    undo_saved_value_copy(doc, e, cell);
    *tail = e;
}

bool undo_saved_value_unchanged(zdoc_tag* doc, const zundoline* entry)
{
    // A failed lookup writes its message over the command text: what the
    // caller reports is kept.
    zmsgcode code = zstate->msgcode;
    std::vector<char> text(zstate->cmdtext.begin(), zstate->cmdtext.end());
    int16_t text_len = zstate->cmdlen;
    int32_t undefined = zstate->undefined_var;
    // Cleared so that the test after the lookup judges the lookup alone and not an earlier
    // message.
    msgcode_clear();
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    var_lookup(doc, &entry->var, false, &block, &pos, &slot);
    const zvarcell* cell = msgcode_ok() && slot != 0 ? var_slot_cell(doc, slot) : nullptr;
    zstate->msgcode = code;
    std::copy(text.begin(), text.end(), zstate->cmdtext.begin());
    zstate->cmdlen = text_len;
    zstate->undefined_var = undefined;
    if (!cell)
        return false;
    // Compares the bits, not the numbers: 0.0 and -0.0 count as changed, and a NaN with the same
    // bits as unchanged.
    if (entry->var.kind == 0)
        return std::memcmp(&cell->real, &entry->value_real, sizeof(float)) == 0;
    // Values of other kinds, such as index records, are not compared and are reported as changed.
    if (entry->var.kind != 1)
        return false;
    int len = textblk_length(cell->text);
    if (len != textblk_length(entry->value_text))
        return false;
    // The extra byte leaves room for a terminator. Two empty texts pass with a length of 0 and
    // compare as equal.
    std::vector<char> now(static_cast<size_t>(len) + 1);
    std::vector<char> then(static_cast<size_t>(len) + 1);
    int32_t n = 0;
    textblk_get_len(cell->text, now.data(), &n);
    textblk_get_len(entry->value_text, then.data(), &n);
    return std::memcmp(now.data(), then.data(), static_cast<size_t>(len)) == 0;
}

// Gives the entry its own copy of the value and frees the one it held before, so later changes to
// the cell do not reach it. A cell without an index leaves a null record.
void undo_saved_value_copy(zdoc_tag* doc, zundoline* entry, const zvarcell* cell)
{
    if (entry->var.kind == 1) {
        textblk_free(&entry->value_text);
        entry->value_text = textblk_copy(cell->text);
    } else if (entry->var.kind == 2) {
        zvarindex* old = static_cast<zvarindex*>(entry->value_record);
        if (old)
            varindex_free(doc, false, &old);
        entry->value_record = cell->index ? varindex_copy(doc, cell->index, doc, false) : nullptr;
    } else {
        entry->value_real = cell->real;
    }
}

void undo_save_variable_text(zdoc_tag* doc, const char* text)
{
    if (!doc || !text)
        return;
    // Parsing goes through the command text; the command's own text is kept.
    std::vector<char> saved(zstate->cmdtext.begin(), zstate->cmdtext.end());
    int16_t saved_len = zstate->cmdlen;
    int len = static_cast<int>(std::strlen(text));
    // An empty or overlong name is passed over silently. The name is placed from index 1, where
    // varname_parse is told to start.
    if (len > 0 && len < CMDTEXT_LEN) {
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(len));
        zvarname name{};
        varname_parse(1, len, &name);
        if (msgcode_ok())
            undo_save_variable(doc, &name);
    }
    std::copy(saved.begin(), saved.end(), zstate->cmdtext.begin());
    zstate->cmdlen = saved_len;
    // Clears the message, including the one undo_save_variable sets for an undefined variable, so
    // the caller sees no error from a failed save.
    msgcode_clear();
}

void change_note_new_itemref(zdoc_tag* doc)
{
    constexpr int KW_ITEMREF = 140;
    if (!doc || !opt_given(KW_ITEMREF))
        return;
    zitemref ref{};
    int16_t line = 0;
    itemref_option_resolve(doc, &ref, &line);
    // A reference that cannot be resolved is not noted, and its message stays set for the caller.
    if (!msgcode_ok() || !ref.section)
        return;
    note_ref(doc, &ref, line, line, false, false);
    if (recording(doc))
        area_note_lines(doc, ref.section, line);
}

zitemtree* line_insert_noted(const char* prefix, zitem* item, int cls, bool copy)
{
    zitemref at{};
    // Stays -1 if the insertion reports no line, and then nothing is noted.
    int16_t line = -1;
    zitemtree* into = line_insert_at(prefix, false, item, cls, copy, &at, &line);
    // Noted where the section was made: an ITEMREF may put it outside the
    // view's section, and UNDO then deletes just that line.
    if (into && line >= 0 && msgcode_ok_or_warning())
        change_note_new_range(doc_of_ref(&at), &at, line, line);
    return into;
}
