// Rebuild of parametric designs. The layers' contents are moved aside into
// detached tree nodes (never copied) and moved back on a restore; the old log
// is held by the record's reader while the replay builds a new one. The user
// font codes are renumbered from 41 in order of use so that a replayed FONT
// command finds the same codes as when the log was recorded.

#include "kernel/model/upper_calls.h"
#include "kernel/model/rebuild.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kernel/model/tree_moves.h"
#include "kernel/lang/command_reader.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/undo_pools.h"
#include "kernel/core/zstate.h"

namespace {

// Carries a design through a replay of its own command log and back. rebuild_begin saves the font
// variables, compacts the fonts, and moves the log and layer contents into the caller's zrebuild
// record; after the replay rebuild_end either frees that record's contents or moves them back.
// Variable groups serve as storage on the way: "TTYPS." keeps the original "TYPES.", and "FTMP."
// collects the renumbered fonts. Lookups report failure through the global message code, so steps
// that may fail harmlessly are followed by a clear or wrapped in a save and restore. cmd_pasteinit
// works apart from this and refills layers from ":REBUILD".
constexpr int USER_FONT_FIRST = 41;
constexpr int USER_FONT_LAST = 79;
constexpr int LAYER_CLASS_KEPT = 11;          // layers that keep their old contents
constexpr int PRINT_ITEM_LINE_FIRST = 29000;  // print-item sections of the root
constexpr int PRINT_ITEM_LINE_LAST = 30000;
constexpr int COLOUR_CLASS_FIRST = 1001;
constexpr int COLOUR_CLASS_LAST = 1999;
constexpr int OVERLAY_LINE_LIMIT = 10200;     // new overlay sections go below it

// These are the kinds whose type field is treated as a font code; the recoding and the restore
// must not touch type on any other kind.
bool font_item(const zitem* it)
{
    const int k = it->kind;
    return k == TPLOTTEXT || k == TDISTANCE || k == TANGLE || k == TRADIUS || k == TDIAMETER;
}

// Calls f on every item of the section and its sub-sections (placed designs
// belong to other documents and are not entered).
template <typename F>
void items_walk(zitemtree* node, F& f)
{
    if (node == nullptr || node->kind == TREE_PLACED)
        return;
    if (node->item != nullptr)
        f(node->item);
    // Left before right fixes the order in which items are met, and with it the order in which new
    // font codes are given out.
    items_walk(node->left, f);
    items_walk(node->right, f);
}

// Deletes a variable; false (and no code) when it could not be deleted.
bool delete_quiet(zdoc_tag* doc, const char* name)
{
    // The caller's code is put back at the end, so loops can delete numbered entries until one is
    // missing without leaving a trace.
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    bool ok = var_delete(doc, name) == 1 && msgcode_ok();
    zstate->msgcode = kept;
    return ok;
}

bool text_of(zdoc_tag* doc, const char* name, char* out)
{
    // Emptied first, because the callers here ignore the result and go on to compare the buffer.
    out[0] = '\0';
    return var_get_string(doc, name, out) == 1;
}

// Whether a section at lines 29000..30000 of the root (or a section below
// one) has a colour class.
bool colour_class_used(zitemtree* node, bool top)
{
    if (node == nullptr || node->kind == TREE_PLACED)
        return false;
    // top is true while the walk is still on the root's own level, so the root's own class is not
    // tested.
    if (node->header != nullptr && !top) {
        const int c = node->header->sclass;
        if (c >= COLOUR_CLASS_FIRST && c <= COLOUR_CLASS_LAST)
            return true;
    }
    if (node->kind < TREE_SECTIONS)
        return false;
    for (zitemtree* c : {node->left, node->right}) {
        if (c == nullptr)
            continue;
        if (top && c->header != nullptr && (c->first < PRINT_ITEM_LINE_FIRST || c->first > PRINT_ITEM_LINE_LAST))
            continue;
        // A node without a header spans a range of lines and is skipped only if that range misses
        // 29000..30000: 100..28000 is skipped, 28000..29500 is entered.
        if (top && c->header == nullptr && (c->last < PRINT_ITEM_LINE_FIRST || c->first > PRINT_ITEM_LINE_LAST))
            continue;
        // top is passed on only through nodes without a header. Once a section in the range is
        // entered, everything nested in it counts, whatever its line.
        if (colour_class_used(c, top && c->header == nullptr))
            return true;
    }
    return false;
}

// The section at the path from the document's root; null when missing (the
// code of the lookup stays).
zitemtree* section_at(zdoc_tag* doc, const char* path)
{
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    zitemref out{};
    section_path_find(path, static_cast<int>(std::strlen(path)), &root, &out);
    return msgcode_ok() ? out.section : nullptr;
}

// A new empty section named name under parent at the line, with the class.
zitemtree* section_make(zitemtree* parent, const char* name, int line, int sclass)
{
    zitemtree* n = itemtree_node_new();
    section_name_insert(n, name, line, parent);
    // The class can be set only after the insertion, which is when the node is expected to have
    // its header.
    if (n->header != nullptr)
        n->header->sclass = static_cast<int16_t>(sclass);
    return n;
}

zitemtree* child_or_make(zitemtree* parent, const char* name, int line)
{
    // The section is looked up by name; the line matters only when it has to be made.
    zitemtree* s = section_find_child_cur(parent, name);
    return s != nullptr ? s : section_make(parent, name, line, 0);
}

// The section of layer n, made again when the replay deleted it.
zitemtree* layer_section_restore(zdoc_tag* doc, int n, int sclass)
{
    char path[16];
    layout_calls.overlay_section_path(n, path);
    zitemtree* s = section_at(doc, path);
    if (s != nullptr)
        return s;
    // The failed lookup left a code, and section_at below judges success by that code.
    msgcode_clear();
    if (n > 0) {
        char name[12];
        std::snprintf(name, sizeof name, "O%d", n);
        const int line = line_find_before(doc->root, OVERLAY_LINE_LIMIT) + 100;
        section_make(doc->root, name, line, sclass);
    } else {
        // Layer 0 is nested two deep, so either level may be missing; the class is not applied to
        // it.
        zitemtree* sd = child_or_make(doc->root, "S", 100);
        child_or_make(sd, "U", 200);
    }
    // Looked up again by path, so both branches end the same way; the result is null if the
    // section could not be made, and the caller checks for that.
    s = section_at(doc, path);
    msgcode_clear();
    return s;
}

void steps_free(zdoc_tag* doc, zundostep* head)
{
    while (head != nullptr) {
        zundostep* s = head;
        // The next pointer is read before the step is freed.
        head = s->next;
        undostep_free(doc, s);
    }
}

// The journal no longer names the steps of its undo list.
void journal_marks_forget(zdoc_tag* doc)
{
    // Needed whenever the undo list is swapped, as these marks may point at steps that the log
    // reader now holds or that have been freed.
    doc->journal.remembered = nullptr;
    runtime_calls.undo_merge_reset(&doc->journal);
    doc->compact_mark = nullptr;
}

}  // namespace

// Tries the known pairs first, then finds the entry in "TYPES." and compares it with the fonts
// already in "FTMP.", and only then makes a new pair. Pair index i belongs to entry "FTMP.F(i+1)."
// and to code 41 + i, so the third pair has index 2, entry F3 and code 43.
int font_map_user_code(zdoc_tag* doc, int code, zfontmap* map)
{
    for (int i = 0; i < map->count; ++i)
        if (map->old_codes[i] == code)
            return map->new_codes[i];
    char name[48];
    int font = 0;
    for (int n = 1;; ++n) {
        float v = 0.0f;
        std::snprintf(name, sizeof name, "TYPES.F%d.TCODE", n);
        // The search stops at the first number without a TCODE, so entries must be numbered from 1
        // without gaps.
        if (var_get_real(doc, name, &v) != 1)
            break;
        if (static_cast<int>(v) == code) {
            font = n;
            break;
        }
    }
    // A code with no font entry is kept as it is and gets no pair.
    if (font == 0)
        return code;
    // Static because three such buffers would put over 12 KB on the stack; the function is
    // therefore not reentrant.
    static char face[4097], file[4097], other[4097];
    std::snprintf(name, sizeof name, "TYPES.F%d.NAME$", font);
    text_of(doc, name, face);
    std::snprintf(name, sizeof name, "TYPES.F%d.WNAME$", font);
    text_of(doc, name, file);
    for (int i = 1; i <= map->count; ++i) {
        std::snprintf(name, sizeof name, "FTMP.F%d.NAME$", i);
        text_of(doc, name, other);
        if (std::strcmp(other, face) != 0)
            continue;
        std::snprintf(name, sizeof name, "FTMP.F%d.WNAME$", i);
        text_of(doc, name, other);
        if (std::strcmp(other, file) != 0)
            continue;
        float v = 0.0f;
        std::snprintf(name, sizeof name, "FTMP.F%d.TCODE", i);
        var_get_real(doc, name, &v);
        // An equal font shares the earlier code. No pair is added, so the next item with this old
        // code goes through the comparison again.
        return static_cast<int>(v);
    }
    if (map->count >= FONTMAP_MAX)
        return code;
    // Starting from an empty map, fonts_compact_user can bring at most the 39 codes 41..79, so the
    // highest new code is 41 + 38 = 79.
    const int fresh = map->count + USER_FONT_FIRST;
    map->old_codes[map->count] = code;
    map->new_codes[map->count] = fresh;
    map->count++;
    char from[32], to[32];
    std::snprintf(from, sizeof from, "TYPES.F%d.", font);
    // Uses the count after its increment, since entries are numbered from 1 and pairs from 0.
    std::snprintf(to, sizeof to, "FTMP.F%d.", map->count);
    var_group_copy(doc, from, to);
    std::snprintf(name, sizeof name, "FTMP.F%d.TCODE", map->count);
    // Must follow the copy, which brought the old TCODE along.
    var_set_real(doc, name, static_cast<float>(fresh));
    return fresh;
}

void fonts_compact_user(zdoc_tag* doc, zfontmap* map, bool drop_colours)
{
    if (doc == nullptr)
        return;
    const zmsgcode kept = zstate->msgcode;
    var_define(doc, "FTMP.");
    msgcode_clear();
    auto recode = [&](zitem* it) {
        if (font_item(it) && it->type >= USER_FONT_FIRST && it->type <= USER_FONT_LAST)
            it->type = static_cast<int16_t>(font_map_user_code(doc, it->type, map));
    };
    // The items are recoded before "TYPES." is rewritten, because each old code is still looked up
    // there.
    items_walk(doc->root, recode);
    char from[32], to[32];
    for (int i = 1;; ++i) {
        std::snprintf(to, sizeof to, "TYPES.F%d.", i);
        // With five old entries and two pairs, F1 and F2 are overwritten, F3 to F5 deleted, and
        // the failed delete of F6 ends the loop.
        if (i <= map->count) {
            std::snprintf(from, sizeof from, "FTMP.F%d.", i);
            var_group_copy(doc, from, to);
            if (!delete_quiet(doc, from))
                break;
        } else if (!delete_quiet(doc, to)) {
            break;
        }
    }
    delete_quiet(doc, "FTMP.");
    // Reloaded only now that "TYPES." has its final entries.
    ruletype_calls.font_table_reload(doc);
    msgcode_clear();
    if (drop_colours && !colour_class_used(doc->root, true)) {
        for (int i = 1;; ++i) {
            std::snprintf(to, sizeof to, "TYPES.C%d.", i);
            if (!delete_quiet(doc, to))
                break;
        }
    }
    zstate->msgcode = kept;
}

void fonts_renumber_user(zdoc_tag* doc)
{
    static zfontmap map;
    // The map is static and still holds the pairs of the previous call, so the count is reset.
    map.count = 0;
    fonts_compact_user(doc, &map, false);
}

void fonts_restore_user(zdoc_tag* doc, const zfontmap* map)
{
    if (doc == nullptr)
        return;
    auto restore = [&](zitem* it) {
        if (!font_item(it))
            return;
        for (int i = 0; i < map->count; ++i) {
            if (map->new_codes[i] == it->type) {
                it->type = static_cast<int16_t>(map->old_codes[i]);
                // Stops at the first match, or a code could be mapped twice: with pairs 42 to 41
                // and 41 to 42, a text with 41 becomes 42 and would then be turned back into 41.
                return;
            }
        }
    };
    items_walk(doc->root, restore);
    const zmsgcode kept = zstate->msgcode;
    ruletype_calls.font_table_reload(doc);
    zstate->msgcode = kept;
}

int rebuild_begin(zdoc_tag* doc, zview_tag* view, zrebuild* rb)
{
    // Zeroing leaves the layer pointers null, which is how rebuild_end tells that a layer was not
    // saved.
    std::memset(static_cast<void*>(rb), 0, sizeof *rb);
    doc->rebuild = 1;
    msgcode_clear();
    undo_redo_discard(doc, &doc->journal);
    var_define(doc, "TTYPS.");
    msgcode_clear();
    // Copied before the compaction, which rewrites "TYPES."; mode 1 of rebuild_end depends on the
    // untouched copy.
    var_group_copy(doc, "TYPES.", "TTYPS.");
    rb->fonts.count = 0;
    fonts_compact_user(doc, &rb->fonts, true);
    if (log_reader_start(doc, &rb->reader) == 0)
        return 0;
    // The steps now belong to the reader, so the journal lets go of them without freeing and the
    // replay starts an empty log.
    doc->journal.undo = nullptr;
    doc->journal.undo_count = 0;
    journal_marks_forget(doc);

    layout_calls.overlays_used_get(doc, view != nullptr ? &view->filter : nullptr, &rb->overlays);
    float curol = 0.0f;
    if (var_get_real(doc, "CUROL", &curol) == 1)
        rb->current_overlay = static_cast<int32_t>(curol);
    // A design without CUROL is fine, and its code must not make the section lookups below fail.
    msgcode_clear();
    const int layers = rb->overlays.count;
    // Both ends count: with 3 overlays, layers 0 to 3 are moved. The second condition keeps n
    // inside the record's array.
    for (int n = 0; n <= layers && n < REBUILD_LAYERS_MAX; ++n) {
        char path[16];
        layout_calls.overlay_section_path(n, path);
        zitemtree* s = section_at(doc, path);
        if (s == nullptr)
            return 2;
        rb->layers[n] = itemtree_node_new();
        // Only the children move; the section itself stays in place, empty, for the replay to
        // fill.
        itemtree_move_children(s, rb->layers[n]);
    }
    zitemtree* sd = section_at(doc, ":S:D");
    if (!msgcode_ok())
        return 2;
    if (sd != nullptr) {
        rb->layer_sd = itemtree_node_new();
        itemtree_move_children(sd, rb->layer_sd);
    }
    tokens_reset();
    if (view != nullptr) {
        // Saved before the view is sent to the origin and the root, so the replay does not start
        // from wherever the user last was.
        rb->cur_point = view->cur_point;
        rb->cur_section = view->cur.section;
        rb->cur_line = view->cur_line;
        view->cur_point = {0.0f, 0.0f};
        itemref_init(doc, doc->root, &view->cur);
    }
    return 1;
}

int rebuild_end(zdoc_tag* doc, zview_tag* view, int mode, zrebuild* rb)
{
    doc->rebuild = 0;
    const int layers = rb->overlays.count;
    if (mode == 1) {
        for (int n = 0; n <= layers && n < REBUILD_LAYERS_MAX; ++n) {
            // Uses the class noted before the replay, as a deleted section can no longer supply
            // it.
            zitemtree* s = layer_section_restore(doc, n, rb->overlays.classes[n]);
            if (s != nullptr && rb->layers[n] != nullptr)
                itemtree_move_children(rb->layers[n], s);
        }
        zitemtree* sd = section_at(doc, ":S:D");
        msgcode_clear();
        if (sd == nullptr) {
            sd = child_or_make(child_or_make(doc->root, "S", 100), "D", 100);
        }
        if (sd != nullptr && rb->layer_sd != nullptr)
            itemtree_move_children(rb->layer_sd, sd);
        // The replay's log goes; the old one comes back.
        undo_redo_discard(doc, &doc->journal);
        // The replay's steps are freed before the journal's head is overwritten with the old log.
        steps_free(doc, doc->journal.undo);
        journal_marks_forget(doc);
        doc->journal.undo = rb->reader.head;
        doc->journal.undo_count = rb->reader.step_count;
        // Ownership goes back to the journal, so the record must no longer hold the list.
        rb->reader.head = nullptr;
        if (view != nullptr) {
            view->cur_point = rb->cur_point;
            view->cur.section = rb->cur_section;
            view->cur_line = rb->cur_line;
        }
        var_set_real(doc, "ZNOL", static_cast<float>(layers));
        // The whole group is deleted first, so font entries added by the replay do not survive
        // beside the restored ones.
        delete_quiet(doc, "TYPES.");
        var_define(doc, "TYPES.");
        msgcode_clear();
        var_group_copy(doc, "TTYPS.", "TYPES.");
        // Comes last because it walks the restored layers and reloads the font table from the
        // restored "TYPES.".
        fonts_restore_user(doc, &rb->fonts);
    } else {
        for (int n = 0; n <= layers && n < REBUILD_LAYERS_MAX; ++n) {
            char path[16];
            layout_calls.overlay_section_path(n, path);
            zitemtree* s = section_at(doc, path);
            msgcode_clear();
            // The class is read from the section as the replay left it, not from the saved table.
            if (s != nullptr && s->header != nullptr && s->header->sclass == LAYER_CLASS_KEPT &&
                rb->layers[n] != nullptr)
                itemtree_move_children(rb->layers[n], s);
        }
        steps_free(doc, rb->reader.head);
        rb->reader.head = nullptr;
    }
    // The reader's cursors pointed into a list that has been freed or given back.
    rb->reader.step = nullptr;
    rb->reader.entry = nullptr;
    // After mode 1 this releases the emptied holder nodes, after mode 0 also the old contents that
    // were not moved back.
    for (int n = 0; n <= layers && n < REBUILD_LAYERS_MAX; ++n)
        itemtree_free(&rb->layers[n]);
    itemtree_free(&rb->layer_sd);
    // A code left by the rebuild outlives the clean-up; the outcome of the deletion is reported
    // through the return value alone.
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    const int result = var_delete(doc, "TTYPS.");
    msgcode_clear();
    zstate->msgcode = kept;
    return result;
}

void cmd_pasteinit(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemtree* rebuild = section_at(doc, ":REBUILD");
    if (rebuild == nullptr) {
        msgcode_clear();
        return;
    }
    const int overlays = layout_calls.overlay_count(doc);
    msgcode_clear();
    for (int n = 0; n <= overlays; ++n) {
        char name[12];
        // Layer 0 here means the whole section "S", not the ":S:U" below it that rebuild_begin
        // saves.
        if (n == 0)
            std::snprintf(name, sizeof name, "S");
        else
            std::snprintf(name, sizeof name, "O%d", n);
        char path[24];
        std::snprintf(path, sizeof path, ":REBUILD:%s", name);
        zitemtree* from = section_at(doc, path);
        if (from == nullptr) {
            msgcode_clear();
            return;
        }
        std::snprintf(path, sizeof path, ":%s", name);
        zitemtree* to = section_at(doc, path);
        if (to == nullptr)
            return;
        // Layers are replaced one at a time, so those before a failure keep their new contents.
        section_rebuild_from_scan(from, to);
        if (!msgcode_ok())
            return;
    }
}
