// Reference sets: the text form the option parser reads
// back, sorting, folding, toggling, deleting and gathering lines.

#include "kernel/draw/refset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// A sort key: the section lines from the root down, ended by 0.
struct zsortkey {
    // The extra slot leaves room for the closing 0 when all levels are used.
    int16_t lines[REFSET_SORT_LEVELS + 1];
    zrefset* node;
    zsortkey* next;
};
// Released keys wait here for the next sort; they are not given back to the heap.
zsortkey* key_free_list = nullptr;

constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};
constexpr int REFTEXT_PATH_STOP = 4095;

// The toggle, the base check and the text writer all turn these kinds away before touching a set.
bool kind_refused(int32_t kind)
{
    return kind >= 51 && kind <= 56;
}

// Takes a key from the free list before allocating one. Either way it is wiped, so no line or node
// of an earlier sort remains.
zsortkey* key_new()
{
    zsortkey* k = key_free_list;
    if (k)
        key_free_list = k->next;
    else
        k = new zsortkey;
    *k = zsortkey{};
    return k;
}

void key_release(zsortkey* k)
{
    k->next = key_free_list;
    key_free_list = k;
}

// Gives null for the root, for a null section and for one without a header, which is what ends the
// upward walks in this file.
const zitemtree* parent_of(const zitemtree* section)
{
    return section && section->header ? section->header->parent : nullptr;
}

// The lines of the sections from the design's root down to section.
void key_append_chain(const zitemtree* section, int16_t* lines, int* n)
{
    const zitemtree* chain[REFSET_SORT_LEVELS];
    int depth = 0;
    for (const zitemtree* s = section; s && parent_of(s); s = parent_of(s)) {
        if (depth == REFSET_SORT_LEVELS) {
            // Deeper than a key holds: keep the levels nearest the root.
            std::memmove(chain, chain + 1, sizeof(chain[0]) * (REFSET_SORT_LEVELS - 1));
            --depth;
        }
        chain[depth++] = s;
    }
    // The chain was collected deepest first, so it is read backwards. n carries on from earlier
    // calls, which lets several chains share one key up to its limit.
    for (int i = depth - 1; i >= 0 && *n < REFSET_SORT_LEVELS; --i) lines[(*n)++] = chain[i]->first;
}

// The placed sections come first and the node's own section last, so nodes reached through the
// same placement sort together. A node on the root with no placement gets the key 0 alone.
void key_build(const zrefset* node, zsortkey* key)
{
    int n = 0;
    for (int i = 0; i < node->ref.placed_count && i < ITEMREF_MAX_PLACED; ++i)
        key_append_chain(node->ref.placed[i], key->lines, &n);
    key_append_chain(node->ref.section, key->lines, &n);
    key->lines[n] = 0;
}

// At the first difference the lower line wins. A key that is the beginning of another ends in 0
// where the other has a line, so an enclosing section sorts before its sub-sections: 100,0 comes
// before 100,200,0. Equal keys give false both ways, as the sort requires.
bool key_less(const zsortkey* a, const zsortkey* b)
{
    for (int i = 0; i <= REFSET_SORT_LEVELS; ++i) {
        if (a->lines[i] != b->lines[i]) return a->lines[i] < b->lines[i];
        if (a->lines[i] == 0) return false;
    }
    return false;
}

}  // namespace

// Writes the line number without trailing zeros and returns its length; no closing null is
// written, so callers must use the length. 250 becomes "2.50" and then "2.5"; 300 becomes "3.00"
// and then "3".
int line_number_text(int16_t line, char* out)
{
    float v = static_cast<float>(line) / 100.0f;
    char buf[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    real_format(v, 'D', 0, 2, buf, 0, &len);
    // A failed or empty format must not leave a message code behind for the caller, so it is
    // cleared and the C library writes the number instead.
    if (!msgcode_ok() || len <= 0) {
        msgcode_clear();
        len = static_cast<int16_t>(std::snprintf(buf, sizeof buf, "%.2f", double(v)));
    }
    int s = 0;
    while (s < len && buf[s] == ' ') ++s;
    int e = len;
    // Zeros are cut just when there is a decimal point; otherwise "100" would shrink to "1".
    if (std::memchr(buf + s, '.', e - s)) {
        while (e > s && buf[e - 1] == '0') --e;
        if (e > s && buf[e - 1] == '.') --e;
    }
    // Nothing is left when the text was blank or held just a point and zeros, and a number must
    // still be written.
    if (e == s) {
        out[0] = '0';
        return 1;
    }
    std::memcpy(out, buf + s, e - s);
    return e - s;
}

namespace {

// Appends a number unless it would end at or beyond the limit; false when
// it was left out.
bool put_number(int16_t line, char* buffer, int* pos, int limit)
{
    char num[32];
    int n = line_number_text(line, num);
    // The test is strict so that a whole number never brings the position up to the limit; a
    // caller that sees the limit reached knows that something else filled the text.
    if (*pos + n >= limit) return false;
    std::memcpy(buffer + *pos, num, n);
    *pos += n;
    return true;
}

void put_char(char c, char* buffer, int* pos, int limit)
{
    // A character at the limit is dropped silently, so callers compare the position with the limit
    // afterwards.
    if (*pos < limit) buffer[(*pos)++] = c;
}

// A number left out at the limit cuts the text there (the node is closed
// and the result is "cut"), even when the position has not reached the
// limit yet: carrying on would report a complete text that names other
// lines than the set, "(:L1,1..)" (line 1 to the end) for lines 1 to 3, and
// the callers keep only complete texts.
int write_set(const zrefset* set, char* buffer, int limit)
{
    int pos = 0;
    char path[ITEMREF_PATH_MAX];
    for (const zrefset* node = set; node; node = node->next) {
        if (node != set) {
            put_char(' ', buffer, &pos, limit);
            if (pos >= limit) {
                buffer[pos] = '\0';
                return REFTEXT_CUT;
            }
        }
        // This write needs no check: the limit is at least 1 for the first node, and the separator
        // test above leaves room for later ones.
        buffer[pos++] = '(';
        int plen = 0;
        itemref_path(&node->ref, path, &plen, ITEMREF_PATH_MAX);
        // The path is cut at the caller's limit as well as at the text's own
        // bound: a handle text whose first path alone overruns its 1,600
        // characters is written as "(" plus the cut path and ")", result 4,
        // rather than running on past the limit the caller asked for.
        for (int i = 0; i < plen && pos < limit && pos < REFTEXT_PATH_STOP; ++i) buffer[pos++] = path[i];
        if (pos >= limit) {
            // The closing parenthesis may land at index limit and the null at limit + 1, so the
            // buffer must hold at least limit + 2 characters.
            buffer[pos++] = ')';
            buffer[pos] = '\0';
            return REFTEXT_CUT;
        }
        for (const zlinerange* r = node->ranges; r; r = r->next) {
            put_char(',', buffer, &pos, limit);
            bool whole = true;
            // An open end is written by leaving its number out. 100..300 gives ",1..3", 200..200
            // gives ",2", and 500 with a last line beyond LINE_LAST gives ",5..".
            if (r->first < LINE_NONE_AFTER) whole = put_number(r->first, buffer, &pos, limit);
            if (whole && r->last > r->first) {
                put_char('.', buffer, &pos, limit);
                put_char('.', buffer, &pos, limit);
                if (r->last <= LINE_LAST) whole = put_number(r->last, buffer, &pos, limit);
            }
            if (!whole || pos >= limit) {
                buffer[pos++] = ')';
                buffer[pos] = '\0';
                return REFTEXT_CUT;
            }
        }
        buffer[pos++] = ')';
        // Reaching the limit exactly is still a complete text when this was the last node; with
        // more nodes to come it is a cut.
        if (pos >= limit && node->next) {
            buffer[pos] = '\0';
            return REFTEXT_CUT;
        }
    }
    buffer[pos] = '\0';
    return REFTEXT_DONE;
}

zrefset* node_find(zrefset* set, const zitemref* ref)
{
    for (zrefset* n = set; n; n = n->next)
        if (itemref_equal(&n->ref, ref)) return n;
    return nullptr;
}

// Takes the node out of the chain without freeing it. Walking the links rather than the nodes lets
// the head be replaced like any other link.
void node_unlink(zrefset** set, zrefset* node)
{
    for (zrefset** link = set; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            return;
        }
    }
}

void node_free(zrefset** node)
{
    // The node's link is cut before the free so that just this node goes, not the rest of the
    // chain behind it.
    if (!*node) return;
    (*node)->next = nullptr;
    itemref_set_free(node);
}

bool range_holds(const zlinerange* r, int16_t line)
{
    return r->first <= line && line <= r->last;
}

// Kind 3: a node of an enclosing section whose ranges hold the line (in that
// section) of the sub-section on the path down to the line's section.
zrefset* enclosing_node(zrefset* set, const zitemref* ref)
{
    for (zrefset* n = set; n; n = n->next) {
        if (n->ref.doc != ref->doc || n->ref.placed_count != ref->placed_count) continue;
        const zitemtree* child = ref->section;
        for (const zitemtree* p = parent_of(child); p; child = p, p = parent_of(p)) {
            if (p != n->ref.section) continue;
            for (const zlinerange* r = n->ranges; r; r = r->next)
                if (range_holds(r, child->first)) return n;
            break;
        }
    }
    return nullptr;
}

// Toggles in, one by one, every item the node covers, each at its own line.
void node_explode(zrefset* node, zrefset** set)
{
    // The node must already be out of the set, since the items are toggled into that same set. Its
    // link is cleared during the scan so that no following node is scanned with it, and put back
    // at the end.
    zscandata* scan = nullptr;
    zrefset* next = node->next;
    node->next = nullptr;
    proc_scan_setup(&node->ref, nullptr, node, 1, kIdentity, nullptr, 1, &scan);
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (it && it->kind != TSECTION && it->kind != TNULL) {
            zitemtree* section = nullptr;
            scan_section(scan, &section);
            // An item may lie in a sub-section, so its reference takes the section the scan
            // reports while keeping the node's document and placements.
            zitemref ref = node->ref;
            if (section) ref.section = section;
            itemref_set_toggle(2, &ref, it->line, set);
        }
        if (it) item_free(&it);
    }
    if (it) item_free(&it);
    if (scan) scan_end(&scan);
    // A code left by the scan is cleared so that callers of the toggle do not take it for a
    // failure of their own.
    if (!msgcode_ok()) msgcode_clear();
    node->next = next;
}

}  // namespace

// ---- Text form

bool itemref_holder_base_check(int32_t kind, const zitemref* current, zitemref* base)
{
    // Finds the position from which a holder of this kind is read. Layer holders take it from
    // path_root_l1_exists, rubber holders need a RUBBER:GEOM section under the current one, and
    // other kinds use the current position itself. False means there is no such position.
    if (kind_refused(kind)) return false;
    if (kind == REFKIND_LAYER) {
        if (!current || !path_root_l1_exists(current, base)) return false;
        return true;
    }
    if (kind == REFKIND_RUBBER) {
        if (!current || !current->section) return false;
        zitemtree* found = section_find_child(current->doc, current->section, "RUBBER:GEOM");
        if (!found) return false;
        itemref_copy(current, base);
        base->section = found;
        return true;
    }
    // Without a current position the base keeps what the caller put in it, and the result is still
    // true.
    if (current) itemref_copy(current, base);
    return true;
}

int item_ref_text(zrefholder* holder, int mode, char* buffer, int limit)
{
    // Emptied first, so a refused call leaves an empty text rather than old contents.
    buffer[0] = '\0';
    if (!holder || kind_refused(holder->kind) || limit < 1) return REFTEXT_REFUSED;
    zrefset* folded = nullptr;
    const zrefset* write = holder->set;
    if (mode != 0 && holder->kind != REFKIND_LAYER) {
        // Sorting relinks the holder's own set, so the caller sees the new order afterwards.
        // Folding works on a copy, which is why folded is freed on both ways out while the
        // holder's set is not.
        itemref_set_sort(holder);
        itemref_set_compact(holder, &folded);
        write = folded;
    }
    zdoc_tag* doc = current_doc_get();
    zitemref base{};
    // Just the outcome matters here: a holder whose base cannot be found gets no text.
    bool ok = itemref_holder_base_check(holder->kind, doc ? &doc->pos : nullptr, &base);
    if (!ok) {
        msgcode_clear();
        itemref_set_free(&folded);
        return REFTEXT_REFUSED;
    }
    int result = write_set(write, buffer, limit);
    itemref_set_free(&folded);
    return result;
}

int itemref_handle_text(zrefholder* holder, int index, char* out)
{
    char set[ITEMREF_PATH_MAX];
    // The path setting is shared state, so it is switched to absolute for this one text and then
    // put back. The handle text therefore does not depend on the current position.
    const bool absolute = filter_path_absolute();
    filter_path_absolute_set(true);
    int r = item_ref_text(holder, 1, set, REFTEXT_HANDLE_LIMIT);
    filter_path_absolute_set(absolute);
    // The number written is the index less 17, so index 20 appears as 3. The output must hold
    // ITEMREF_PATH_MAX characters, and r tells the caller whether the set text inside is complete.
    std::snprintf(out, ITEMREF_PATH_MAX, holder->kind == REFKIND_LAYER ? "HANDLE1(`%s`,%d)" : "HANDLE(`%s`,%d)",
                  set, index - 17);
    return r;
}

// ---- Sorting and folding

zrefset* itemref_set_sort(zrefholder* holder)
{
    // With no node or a single one there is nothing to order, and keys[0] below relies on there
    // being some.
    if (!holder->set || !holder->set->next) return holder->set;
    std::vector<zsortkey*> keys;
    for (zrefset* n = holder->set; n; n = n->next) {
        zsortkey* k = key_new();
        k->node = n;
        key_build(n, k);
        keys.push_back(k);
    }
    // A stable sort keeps nodes with equal keys in the order they had.
    std::stable_sort(keys.begin(), keys.end(), key_less);
    holder->set = keys[0]->node;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The nodes are relinked in place, none copied, and the last one gets a null link. A key
        // can be released at once because the next step reads just the following keys.
        keys[i]->node->next = i + 1 < keys.size() ? keys[i + 1]->node : nullptr;
        key_release(keys[i]);
    }
    return holder->set;
}

// A protected section is not folded into a single line of its parent. The root and the two levels
// below it are protected in every document; deeper ones depend on the names of the sections above
// them.
bool itemref_section_protected(const zitemtree* node)
{
    if (!node || !node->header) return true;
    const zitemtree* parent = parent_of(node);
    if (!parent) return true;                        // the root
    const zitemtree* grand = parent_of(parent);
    if (!grand) return true;                         // a child of the root
    const zitemtree* great = parent_of(grand);
    if (!great) return true;                         // a grandchild of the root
    if (!parent_of(great) && grand->header && std::memcmp(grand->header->name, "S         ", 10) == 0)
        return true;                                 // :S:name:name
    const zdoc_tag* doc = current_doc_get();
    if (doc && doc->kind == DOC_LAYOUT && parent->header &&
        (std::memcmp(parent->header->name, "GEOM      ", 10) == 0 ||
         std::memcmp(parent->header->name, "FIXED     ", 10) == 0))
        return true;
    return false;
}

void itemref_set_compact(const zrefholder* holder, zrefset** out)
{
    *out = itemref_set_copy(holder->set);
    // Each pass folds one wholly covered section into its own line in the parent. That line may
    // complete the parent's range, so the search restarts from the front until nothing folds; the
    // guard bounds the passes.
    for (int guard = 0; guard < 100000; ++guard) {
        zrefset* found = nullptr;
        for (zrefset* n = *out; n && !found; n = n->next) {
            const zlinerange* r = n->ranges;
            if (!r || r->next || !n->ref.section) continue;
            if (itemref_line_before(&n->ref, r->first) != LINE_NONE_BEFORE) continue;
            if (itemref_line_after(&n->ref, r->last) < LINE_NONE_AFTER) continue;
            if (itemref_section_protected(n->ref.section)) continue;
            found = n;
        }
        if (!found) return;
        zitemtree* section = found->ref.section;
        zitemref parent{};
        // Placements have to survive the fold, so a placed reference is copied and moved up one
        // level. Without placements, and for layer holders, the parent is a fresh reference.
        if (found->ref.placed_count < 1 || holder->kind == REFKIND_LAYER)
            itemref_init_cur(const_cast<zitemtree*>(parent_of(section)), &parent);
        else {
            itemref_copy(&found->ref, &parent);
            parent.section = const_cast<zitemtree*>(parent_of(section));
        }
        // The section's line is read from the parent as a test before anything changes. If that
        // fails, folding stops and the copy stays valid as it is, merely less folded.
        zitem* item = nullptr;
        section_line_item_get(&parent, section->first, &item);
        if (!msgcode_ok()) {
            msgcode_clear();
            item_free(&item);
            return;
        }
        // section was taken from the node earlier and belongs to the tree, so it may still be used
        // after the node is freed.
        node_unlink(out, found);
        node_free(&found);
        itemref_set_toggle(holder->kind, &parent, section->first, out);
        item_free(&item);
    }
}

// ---- Toggling

int16_t itemref_line_after(const zitemref* ref, int16_t line)
{
    // Without a section the answer is the "no line" value, so callers need no separate null test.
    return ref && ref->section ? line_next(ref->section, line) : LINE_NONE_AFTER;
}

int16_t itemref_line_before(const zitemref* ref, int16_t line)
{
    return ref && ref->section ? line_prev(ref->section, line) : LINE_NONE_BEFORE;
}

// Returns 0 when nothing changed, 1 when the line was added and 2 when it was removed. Ranges are
// kept ascending and apart, and their ends move to neighbouring lines that exist in the section
// rather than by a fixed step.
int itemref_set_toggle(int32_t kind, const zitemref* section, int16_t line, zrefset** set)
{
    if (kind_refused(kind) || !section) return 0;
    zrefset* node = node_find(*set, section);
    if (!node && kind == REFKIND_FOLD_LINES) {
        if (zrefset* outer = enclosing_node(*set, section)) {
            // An enclosing node covers the line only as part of a whole sub-section, so it is
            // broken into single items first. The line can then be toggled alone, and the node for
            // its section, if the items produced one, is looked up again.
            node_unlink(set, outer);
            node_explode(outer, set);
            node_free(&outer);
            node = node_find(*set, section);
        }
    }
    if (!node) {
        zrefset* fresh = itemref_node_new_line(section, line);
        // New nodes go to the front, so a set is not in section order until it is sorted.
        fresh->next = *set;
        *set = fresh;
        return 1;
    }
    zlinerange* prev = nullptr;
    for (zlinerange* r = node->ranges; r; prev = r, r = r->next) {
        if (!range_holds(r, line)) continue;
        if (kind == REFKIND_ADD_ONLY) return 0;
        if (r->first == line && r->last == line) {
            if (prev)
                prev->next = r->next;
            else
                node->ranges = r->next;
            itemref_range_release(&r);
            // A node whose last range is gone leaves the set, since a reference without ranges
            // would still be written as a path.
            if (!node->ranges) {
                node_unlink(set, node);
                node_free(&node);
            }
        } else if (r->first == line) {
            r->first = itemref_line_after(section, line);
        } else if (r->last == line) {
            r->last = itemref_line_before(section, line);
        } else {
            zlinerange* tail = nullptr;
            itemref_range_new(&tail);
            tail->first = itemref_line_after(section, line);
            tail->last = r->last;
            tail->next = r->next;
            r->last = itemref_line_before(section, line);
            r->next = tail;
        }
        return 2;
    }
    // Not held: join the neighbours P (last range starting at or below the
    // line) and N (the one after P, or the first).
    zlinerange* p = nullptr;
    // This relies on ascending ranges: the last one starting at or below the line is its left
    // neighbour, and as it does not hold the line it ends below it.
    for (zlinerange* r = node->ranges; r; r = r->next)
        if (r->first <= line) p = r;
    zlinerange* n = p ? p->next : node->ranges;
    bool join_p = p && itemref_line_after(section, p->last) >= line;
    bool join_n = n && itemref_line_before(section, n->first) <= line;
    // The line fills the gap between two ranges: 100..100 and 300..300 with 200 added become
    // 100..300. The end and link of n are taken over before it is released.
    if (join_p && join_n) {
        p->last = n->last;
        p->next = n->next;
        itemref_range_release(&n);
    } else if (join_p) {
        p->last = line;
    } else if (join_n) {
        n->first = line;
    } else {
        zlinerange* fresh = nullptr;
        itemref_range_new(&fresh);
        fresh->first = fresh->last = line;
        // Inserting behind p, or at the front when no range starts lower, keeps the ranges
        // ascending.
        if (p) {
            fresh->next = p->next;
            p->next = fresh;
        } else {
            fresh->next = node->ranges;
            node->ranges = fresh;
        }
    }
    return 1;
}

// ---- Deleting and gathering

void itemref_set_delete_lines(zdoc_tag* doc, const zrefset* set)
{
    if (!doc || !set) return;
    // Paths first: deleting frees tree nodes the later nodes may name. The
    // paths are absolute, not relative to the current position, because they
    // are looked up again from the root: a relative path read from the root
    // would miss the section, or name a same-named one at the root and
    // delete its lines instead.
    std::vector<std::vector<char>> paths;
    for (const zrefset* n = set; n; n = n->next) {
        std::vector<char> p(ITEMREF_PATH_MAX + 1, '\0');
        int len = 0;
        itemref_path(&n->ref, p.data(), &len, ITEMREF_PATH_MAX);
        p[len < ITEMREF_PATH_MAX ? len : ITEMREF_PATH_MAX] = '\0';
        paths.push_back(std::move(p));
    }
    size_t i = 0;
    for (const zrefset* n = set; n; n = n->next, ++i) {
        zitemtree* section = doc->root;
        // ":" names the root itself, which is not a child of the root and so is not looked up.
        if (std::strcmp(paths[i].data(), ":") != 0)
            section = section_find_child(doc, doc->root, paths[i].data());
        // A section that went away with an earlier node is no longer found, and its lines need no
        // further work.
        if (!section) continue;
        zitemref ref{};
        itemref_init(doc, section, &ref);
        for (const zlinerange* r = n->ranges; r; r = r->next) {
            // The range is noted while its lines are still in the tree; after the loop there would
            // be nothing left to record.
            change_note_old_range_ref(&ref, r->first, r->last);
            // The entry just found is gone by the next step, so searching again from the same line
            // number moves on to the next one. The loop ends past the range or when no line is
            // left.
            for (int16_t line = line_find_from(section, r->first); line > 0 && line <= r->last &&
                                                                   line < LINE_NONE_AFTER;
                 line = line_find_from(section, line)) {
                zitemtree* entry = section_find_line(section, line);
                if (!entry) break;
                // The entry is taken out of the tree before it is freed, so the tree does not keep
                // a link to released memory.
                itemtree_unlink(entry);
                itemtree_free(&entry);
            }
        }
    }
}

// Returns the items covered by the set as a linked list in scan order, which the caller then owns;
// null when there is no set or nothing passed the filter.
zitem* itemref_set_items(const zrefholder* holder, bool construction_lines, bool option)
{
    if (!holder || !holder->set) return nullptr;
    zseldata filter;
    filter_init(&filter);
    filter.kinds[FK_MASK] = 0;
    filter.kinds[FK_CONLINE] = construction_lines ? 1 : 0;
    // The first node's document stands for the whole set, both for the layer filter and for the
    // scan's starting position.
    zdoc_tag* doc = holder->set->ref.doc;
    if (holder->kind == REFKIND_LAYER) {
        if (doc && doc->kind == 6) {
            filter_key10_range(false, &filter);
            filter_exclude_104(&filter);
        } else {
            filter_key11_upto(option ? 199 : 1, false, &filter);
        }
    }
    zitemref pos{};
    if (doc) itemref_copy(&doc->pos, &pos);
    else itemref_copy(&holder->set->ref, &pos);
    zitem* list = nullptr;
    zitem* tail = nullptr;
    zscandata* scan = nullptr;
    proc_scan_setup(&pos, &filter, holder->set, 1, kIdentity, nullptr, 1, &scan);
    zitem* it = nullptr;
    // A section of class 992 causes the next image to be left out. The flag stays up over other
    // items and sections and falls when that one image is dropped.
    bool drop_picture = false;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it) continue;
        // Section entries serve just to set the flag; they are freed and do not enter the list.
        if (it->kind == TSECTION) {
            if (it->sclass == 992) drop_picture = true;
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL || (drop_picture && it->kind == TIMAGE)) {
            if (it->kind == TIMAGE) drop_picture = false;
            item_free(&it);
            continue;
        }
        // The old link is cleared before the item joins the list, so nothing it pointed to earlier
        // is dragged in.
        it->link = nullptr;
        itemlist_append_tail(it, &list, &tail);
        // The list owns the item now. Without this reset, the free after the loop could release an
        // item that is still listed.
        it = nullptr;
    }
    if (it) item_free(&it);
    if (scan) scan_end(&scan);
    filter_reset(&filter);
    return list;
}
