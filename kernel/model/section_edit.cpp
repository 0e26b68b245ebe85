// Section editing: the operations commands, readers and builders use to
// change sections through item references, built on the item tree and the
// section records; and the questions about section classes.

#include "kernel/model/section_edit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/item_tree_append.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/picture.h"

// Changes section trees by listing a section's direct entries, finding entries by line, and
// swapping, inserting or unlinking nodes. Lists and scans arrive flat: a section item opens a
// level and a null item closes it, and a stack or a current section turns that back into a tree.
// The walk here goes in order through plain inner nodes and stops at leaves and at nodes with a
// header, so is_section must be true for the starting section, whose own header would stop it.
// Code that alters leaves in place has to refresh the extents above them afterwards.
void section_entries(zitemtree* n, bool is_section, std::vector<zitemtree*>* out)
{
    if (!n) return;
    if (!is_section && (n->kind == TREE_LEAF || n->header)) {
        out->push_back(n);
        return;
    }
    section_entries(n->left, false, out);
    section_entries(n->right, false, out);
}

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
constexpr int PARSE_NUMBER_MAX = 255;  // characters of the line number of a reference text

// The lines of the entries directly in a section, in order (twins once).
void section_lines_of(zitemtree* section, std::vector<int>* lines)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries)
        if (lines->empty() || lines->back() != e->first) lines->push_back(e->first);
}

// Brings an item into the coordinates of the reference's section.
void to_section_coords(zitem* item, const zitemref* ref)
{
    // The placement maps section coordinates to outer ones, so an incoming item needs the inverse.
    // Reading an item in section_line_item_get applies the placement forwards, which makes the two
    // a matching pair.
    if (!ref->has_placement) return;
    if (item->kind == TLINE) {
        lineitem_unapply_xform(&ref->placement, item);
    } else {
        ztransform_tag inv;
        xform_invert(ref->placement, &inv);
        xform_apply_item(&inv, item);
    }
}

// Classes whose content section_prune_empty does not look into. Such a sub-section still
// disappears as a whole when its extent is empty or it has no children.
bool class_kept_whole(int c)
{
    return c == 903 || (c >= 907 && c <= 909) || c == 991 || c == 992 || (c >= 1001 && c <= 2000);
}

}  // namespace

// ---- Adding items ------------------------------------------------------------------------------

void itemref_add_item_doc(zdoc_tag* doc, zitem* item, const zitemref* ref)
{
    // Without an item or a section nothing is inserted or freed, so the item remains the caller's.
    if (!item || !ref->section) return;
    to_section_coords(item, ref);
    itemtree_insert_item(doc, &item, ref->section);
}

void itemref_add_item(zitem* item, const zitemref* ref)
{
    itemref_add_item_doc(current_doc_get(), item, ref);
}

void section_append_item(zdoc_tag* doc, zitem* item, zitemtree** tree, int16_t* counter)
{
    (*counter)++;
    item->line = *counter;
    if (*tree) itemtree_insert_item(doc, &item, *tree);
    else *tree = itemtree_node_for_item(doc, &item);
}

void section_append_item_cur(zitem* item, zitemtree** tree, int16_t* counter)
{
    section_append_item(current_doc_get(), item, tree, counter);
}

// Brackets the list as one section in the flat form that section_add_items reads: the section item
// goes in front and a null item at the end closes it. An empty list gives a section item directly
// followed by its closing item.
void itemlist_wrap_section(char letter, int number, int16_t line, zitem** list)
{
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    char name[32];
    std::snprintf(name, sizeof name, "%c%d", letter, number);
    // Section names are padded with blanks and carry no terminator, so 'B' and 12 give "B12"
    // followed by blanks, and a longer text is cut at the field length.
    std::memset(si->name, ' ', SECTION_NAME_LEN);
    std::memcpy(si->name, name, std::min<size_t>(std::strlen(name), SECTION_NAME_LEN));
    si->line = line;
    si->placement = identity_xform;
    zitem* null = nullptr;
    item_new(&null, TNULL);
    null->line = 0;
    itemlist_append(list, null);
    s->link = *list;
    *list = s;
}

namespace {

// A name the unique-name search would leave alone when no sibling holds it:
// upper-case letters and digits, blank-padded, not blank.
bool plain_name(const char* name10)
{
    int n = SECTION_NAME_LEN;
    while (n > 0 && name10[n - 1] == ' ') n--;
    if (n == 0) return false;
    // Only trailing blanks were stripped, so a blank inside, as in "A B", fails here and the name
    // goes through the full search.
    for (int i = 0; i < n; i++) {
        const char c = name10[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

// Reads the list as a stream with cur as the open section: a section item is inserted and becomes
// cur, a null item goes back to its parent, and other items go into cur. The items are taken over,
// and each is unthreaded before use because the insertion expects a single item.
void section_add_items(zitemtree* section, zitem* list)
{
    zdoc_tag* doc = current_doc_get();
    zitemtree* cur = section;
    // The names directly in `section`, gathered at the first section item:
    // a plain name found in none of them is unique as it stands, which saves
    // a search of the section for each one of many sections.
    std::unordered_set<std::string> names;
    bool gathered = false;
    while (list) {
        zitem* it = list;
        list = list->link;
        it->link = nullptr;
        if (it->kind == TSECTION) {
            char* name = item_as_section(it)->name;
            const bool top = cur == section;
            if (top && !gathered) {
                std::vector<zitemtree*> entries;
                section_entries(section, true, &entries);
                for (const zitemtree* e : entries)
                    if (e->header) names.emplace(e->header->name, SECTION_NAME_LEN);
                gathered = true;
            }
            // The set covers only the names directly in the target, so deeper levels go through
            // the search each time. If the target holds "A" and the list brings "B" twice, the
            // first "B" stays as it is and is noted; the second is found in the set and gets a
            // unique name.
            if (!top || !plain_name(name) || names.count(std::string(name, SECTION_NAME_LEN))) {
                zitemref ref;
                itemref_init(doc, cur, &ref);
                section_unique_name(2, &ref, name);
                // Whatever code the name search leaves must not reach the caller as a failure of
                // the whole insertion.
                msgcode_clear();
            }
            // The name is noted in its final form, and before the next line hands over the item
            // that it points into.
            if (top) names.emplace(name, SECTION_NAME_LEN);
            zitemtree* node = itemtree_node_for_item(doc, &it);
            if (node->kind != TREE_PLACED) extent_init(&node->extent);
            itemtree_insert(node, cur);
            cur = node;
        } else if (it->kind == TNULL) {
            item_free(&it);
            // A surplus closing item is ignored at the target itself, so an unbalanced list cannot
            // climb out of the section it was meant for.
            if (cur != section && cur->header && cur->header->parent) cur = cur->header->parent;
        } else {
            itemtree_insert_item(doc, &it, cur);
        }
    }
}

// ---- Items at a line ----------------------------------------------------------------------------

zitem* section_item_from_node(const zitemtree* node)
{
    zitem* it = item_new_section();
    zsectitem* si = item_as_section(it);
    const zsection_header* h = node->header;
    si->line = node->first;
    si->extent = node->extent;
    si->placement = identity_xform;
    if (h) {
        std::memcpy(si->name, h->name, SECTION_NAME_LEN);
        si->sclass = h->sclass;
        if (h->placement) {
            si->include = 1;
            si->placement = h->placement->xform;
            std::memset(si->path, 0, sizeof si->path);
            // The field was zeroed and one byte is held back, so a name that is too long is cut
            // but still terminated.
            if (h->placement->doc) std::strncpy(si->path, h->placement->doc->name, sizeof si->path - 1);
        } else {
            si->stroke = h->stroke;
            si->stroke_width = h->stroke_width;
        }
    }
    return it;
}

// Gives the caller a copy of its own, in the coordinates outside the reference's placement. A
// missing line sets "UILNEX".
void section_line_item_get(const zitemref* ref, int line, zitem** item)
{
    *item = nullptr;
    zitemtree* sec = ref->section;
    zitemtree* e = (sec && sec->left) ? section_find_line(sec, line) : nullptr;
    if (!e) {
        msgcode_set("UILNEX");
        return;
    }
    if (e->kind == TREE_LEAF) {
        if (!e->item) {
            msgcode_set("UILNEX");
            return;
        }
        *item = item_copy(e->item);
    } else if (e->header) {
        *item = section_item_from_node(e);
    } else {
        // No message code is set on this way out, so callers have to test the item as well as the
        // code, as itemref_parse does.
        return;  // an inner node of twin lines
    }
    if (ref->has_placement) xform_apply_item(&ref->placement, *item);
}

void path_line_item_get(const char* text, int length, int line, zitem** item, zitemref* ref)
{
    *item = nullptr;
    path_resolve_current(text, length, ref);
    if (msgcode_ok()) section_line_item_get(ref, line, item);
}

// Reads a text such as "(PATH,3.07)": the last comma separates the path from the number, and
// without a comma the path is empty and all of the rest is the number. Returns 1 with a copy of
// the item, or 0 with no item.
int itemref_parse(zdoc_tag* doc, zview_tag* view, const char* text, zitemref* ref, zitem** item)
{
    *item = nullptr;
    if (!text || text[0] != '(') return 0;
    const char* comma = std::strrchr(text, ',');
    const char* path = text + 1;
    int path_len = comma ? static_cast<int>(comma - path) : 0;
    const char* num = comma ? comma + 1 : text + 1;
    size_t num_len = std::strlen(num);
    if (num_len > PARSE_NUMBER_MAX) return 0;  // no line number is that long
    char buf[PARSE_NUMBER_MAX + 1];
    std::memcpy(buf, num, num_len);
    buf[num_len] = '\0';
    float x = 0;
    if (std::sscanf(buf, "%f", &x) != 1) return 0;
    // Lines are written in hundredths, and the small addition makes up for float rounding before
    // the cut to an integer: 3.07 is stored as about 3.0699999, giving 306.99999, which would be
    // cut to 306; with 0.1 added it becomes 307.
    double v = double(x) * 100.0 + 0.1;
    // Checked before the conversion, since converting a floating value outside the range of the
    // integer type is undefined.
    if (v > 32767.0 || v < -32768.0) return 0;
    int16_t line = static_cast<int16_t>(v);
    // The path starts from the view's current position when there is a view, and from the
    // document's position otherwise.
    const zitemref* from = view ? &view->cur : (doc ? &doc->pos : nullptr);
    if (!from) return 0;
    section_path_find(path, path_len, from, ref);
    if (msgcode_ok()) section_line_item_get(ref, line, item);
    // A text that names nothing is an ordinary answer here, so the message code is cleared and
    // only the 0 reports it.
    if (!msgcode_ok() || !*item) {
        msgcode_clear();
        if (*item) item_free(item);
        return 0;
    }
    return 1;
}

// Puts the item at its own line number in place of the entry there. If no entry stands at that
// line, nothing happens: this does not add items.
void itemref_replace_item(zitem* item, const zitemref* ref)
{
    if (!msgcode_ok() || !ref->section) return;
    zitemtree* sec = ref->section;
    zitemtree* old = section_find_line(sec, item->line);
    if (!old) return;
    zdoc_tag* held = nullptr;
    if (old->kind == TREE_PLACED && old->header && old->header->placement) {
        held = old->header->placement->doc;
        // The extra use keeps the placed document alive while its old node is freed, because the
        // new item may place the same document again. The use is given back at the end, and only
        // then can the document be freed.
        if (held) held->use_count++;
        itemtree_unlink(old);
        // The tests of old further down depend on this call leaving the pointer null.
        itemtree_free(&old);
    }
    // Must come before the node is made: the node's extent is copied into the tree below and has
    // to be in section coordinates.
    to_section_coords(item, ref);
    bool new_is_section = item->kind == TSECTION;
    zitemtree* node = itemtree_node_for_item(ref->doc, &item);
    // Only an item leaf takes the new item in place; a sub-section entry at
    // the line is replaced as a whole (its node holds children, not an item).
    if (old && !new_is_section && old->kind == TREE_LEAF) {
        // The old item leaves the tree with its use of a shared picture; the
        // new one keeps the use its node took, since it now sits in a leaf.
        zitem* gone = old->item;
        if (gone && gone->kind == TIMAGE) picture_release(item_as_image(gone));
        item_free(&gone);
        old->item = node->item;
        old->extent = node->extent;
        old->noextent = node->noextent;
        // The old leaf now owns the item, so the spare node must let go of it before it is
        // recycled.
        node->item = nullptr;
        itemtree_node_recycle(&node);
        itemtree_update_up(old);
    } else {
        if (old) {
            itemtree_unlink(old);
            itemtree_free(&old);
        }
        itemtree_insert(node, sec);
    }
    if (held) {
        held->use_count--;
        if (held->use_count < 1 && held->placed == 2) doc_free(held);
    }
}

// ---- Whole sections --------------------------------------------------------------------------------

zitemtree* doc_tree_copy_transformed(zdoc_tag* doc, const ztransform_tag& placement)
{
    // The copy is built from a scan that applies the placement, with the open sections on a stack.
    // Returns null when there is no tree to copy or no ordinary item was copied; the caller owns
    // the result.
    if (!doc || !doc->root) return nullptr;
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zseldata accept;
    filter_init(&accept);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, &accept, 0, placement, 1, &s);
    zitemtree* root = nullptr;
    std::vector<std::pair<zitemtree*, bool>> stack;  // section and whether it received an entry
    int added = 0;
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TNULL) {
            item_free(&it);
            if (stack.empty()) continue;
            auto closed = stack.back();
            stack.pop_back();
            // A section that closes without having received anything is taken out of its parent
            // again, found by its line.
            if (!closed.second && !stack.empty()) section_delete_line(stack.back().first, closed.first->first);
            continue;
        }
        if (it->kind == TSECTION) {
            bool include = item_as_section(it)->include != 0;
            // A placed design is copied as a node only, without its content. Its flag starts as
            // true on the stack, since otherwise its closing item would make it look empty and
            // delete it.
            if (include) scan_skip_section(s);
            zitemtree* node = itemtree_node_for_item(doc, &it);
            if (!root) {
                root = node;
            } else if (!stack.empty()) {
                itemtree_insert(node, stack.back().first);
                stack.back().second = true;
            } else {
                // The first section has become the root and is already closed, so a further one
                // has no parent to go into.
                itemtree_free(&node);
                continue;
            }
            stack.push_back({node, include});
            continue;
        }
        if (it->kind == TCONLINE || it->kind == TMASK || stack.empty()) {
            item_free(&it);
            continue;
        }
        itemtree_insert_item(doc, &it, stack.back().first);
        stack.back().second = true;
        ++added;
    }
    // Only ordinary items are counted, so a tree made up of nothing but sections and placed
    // designs is freed as well.
    if (added == 0) {
        itemtree_free(&root);
        return nullptr;
    }
    return root;
}

void section_rebuild_from_scan(zitemtree* source, zitemtree* target)
{
    zdoc_tag* doc = current_doc_get();
    // The target is emptied before the scan starts, so source must be another section and must not
    // lie inside target.
    itemtree_clear(target);
    extent_init(&target->extent);
    zitemref ref;
    itemref_init(doc, source, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, identity_xform, 1, &s);
    std::vector<zitemtree*> stack;
    bool first = true;
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        // The first section item stands for the source itself. It is dropped and target takes its
        // place, so the content does not end up one level too deep.
        if (first && it->kind == TSECTION) {
            first = false;
            item_free(&it);
            stack.push_back(target);
            continue;
        }
        first = false;
        if (stack.empty()) stack.push_back(target);
        if (it->kind == TNULL) {
            item_free(&it);
            // The target stays at the bottom of the stack, so later items still have somewhere to
            // go after a surplus closing item.
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        if (it->kind == TSECTION) {
            if (item_as_section(it)->include) scan_skip_section(s);
            zitemtree* node = itemtree_node_for_item(doc, &it);
            itemtree_insert(node, stack.back());
            stack.push_back(node);
            continue;
        }
        itemtree_insert_item(doc, &it, stack.back());
    }
}

zitemtree* section_scan_collect_xf(zitemtree* section, const ztransform_tag& transform)
{
    zitemref ref;
    itemref_init(current_doc_get(), section, &ref);
    zseldata accept;
    filter_init(&accept);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &accept, nullptr, 0, transform, nullptr, 0, &s);
    zitemtree* tree = nullptr;
    if (s) scan_collect_tree(3, &s, &tree, nullptr);
    return tree;
}

zitemtree* section_scan_collect(zitemtree* section)
{
    return section_scan_collect_xf(section, identity_xform);
}

// Scans the section with the placement applied and writes each transformed item back over its
// original. The scan tells which section the item came from, and the item's line number finds the
// entry there.
void section_apply_placement(zdoc_tag* doc, const ztransform_tag& placement, zitemtree* section)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, placement, 1, &s);
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);
            continue;
        }
        zitemtree* where = nullptr;
        scan_section(s, &where);
        zitemref at;
        itemref_init(doc, where, &at);
        itemref_replace_item(it, &at);
    }
}

namespace {

// The leaves below the section (and in its sub-sections) transformed, and
// the placements of placed designs composed with t; inner extents are left
// for extents_refresh.
void transform_below(const ztransform_tag& t, zitemtree* section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (e->kind == TREE_LEAF) {
            if (!e->item) continue;
            xform_apply_item(&t, e->item);
            // These two kinds get a freshly initialised extent instead of a measured one, so their
            // geometry does not count in the section's box.
            if (e->item->kind == TCONLINE || e->item->kind == TMASK) extent_init(&e->extent);
            else item_extent(e->item, &e->extent);
        } else if (e->header && e->header->placement) {
            zplacement* p = e->header->placement;
            ztransform_tag c;
            // Only the placement changes, not the items of the placed document. The result goes
            // through a separate variable because the old placement is an input of the
            // composition.
            xform_compose(p->xform, t, &c);
            p->xform = c;
            if (p->doc && p->doc->root) {
                zsize_tag b;
                extent_transform(&p->xform, &p->doc->root->extent, &b);
                e->extent = b;
            }
        } else if (e->header) {
            transform_below(t, e);
        }
    }
}

// Extents of the inner nodes below n rebuilt from their children, bottom
// up, in one pass (as itemtree_update_up would merge them).
void extents_refresh(zitemtree* n)
{
    // Leaves and placed designs already have their extents from transform_below and would lose
    // them if they were merged from children.
    if (!n || n->kind == TREE_LEAF || (n->header && n->header->placement)) return;
    zitemtree* l = n->left;
    zitemtree* r = n->right;
    extents_refresh(l);
    extents_refresh(r);
    // A section without children has nothing to merge and keeps the extent it has.
    if (!l) return;
    if (!r) {
        n->extent = l->extent;
        n->noextent = l->noextent;
        return;
    }
    n->extent = itemtree_children_box(l, r);
    n->noextent = (l->noextent || r->noextent) ? 1 : 0;
}

}  // namespace

void section_transform_items(const ztransform_tag& t, zitemtree* section)
{
    // The order matters: first the leaves and placements, then the inner nodes built from them,
    // and last the ancestors of the section, which take in its finished extent.
    transform_below(t, section);
    extents_refresh(section);
    itemtree_update_up(section);
}

// Deletes sub-sections that hold nothing, then folds a single remaining sub-section into the
// section when there are no items beside it. Items and placed designs directly in the section are
// kept.
void section_prune_empty(zitemtree* section)
{
    // Deleting an entry can move other nodes of the section, so entries are
    // found again by their lines.
    std::vector<int> lines;
    section_lines_of(section, &lines);
    int leaves = 0, kept = 0;
    for (int line : lines) {
        zitemtree* e = section_find_line(section, line);
        if (!e) continue;
        if (e->kind == TREE_LEAF) {
            ++leaves;
            continue;
        }
        if (!e->header) continue;
        if (e->header->placement) {
            ++kept;
            continue;
        }
        if (!extent_is_empty(&e->extent)) {
            if (!class_kept_whole(e->header->sclass)) section_prune_empty(e);
            // Pruning the inner section may have moved or emptied it, so it is looked up again and
            // kept only if it still has children.
            e = section_find_line(section, line);
            if (e && e->left) {
                ++kept;
                continue;
            }
        }
        section_delete_line(section, line);
    }
    if (leaves != 0 || kept != 1) return;
    // A second count confirms the single remaining sub-section.
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    if (entries.size() != 1 || !entries[0]->header || !section->header) return;
    zitemtree* only = entries[0];
    zsection_header* sh = section->header;
    zsection_header* oh = only->header;
    if (oh->placement) return;  // a placed design keeps its own node
    // Two sections of class 991 are folded together whatever their names. Otherwise the inner name
    // or class, or an outer class from 100 to 1999, can forbid it: an inner class 50 in an outer
    // class 0 is folded, an inner 903 is not.
    if (!(sh->sclass == 991 && oh->sclass == 991)) {
        if (std::strncmp(oh->name, "LYR", 3) == 0) return;
        if (oh->sclass == 903 || (oh->sclass >= 907 && oh->sclass <= 909) || oh->sclass == 991 ||
            oh->sclass == 992 || (oh->sclass >= 1001 && oh->sclass <= 1999))
            return;
        if (sh->sclass >= 100 && sh->sclass <= 1999) return;
    }
    // The section keeps its own name and line but takes over class and stroke. With an inner 991
    // both classes are already equal, and the outer stroke values stay.
    if (oh->sclass != 991) {
        sh->sclass = oh->sclass;
        sh->stroke = oh->stroke;
        sh->stroke_width = oh->stroke_width;
    }
    section->left = only->left;
    section->right = only->right;
    section->extent = only->extent;
    section->noextent = only->noextent;
    section->kind = only->kind;
    // The children now belong to the section, so the emptied node must not refer to them when it
    // is recycled.
    only->left = only->right = nullptr;
    section_header_release(only->header);
    only->header = nullptr;
    itemtree_node_recycle(&only);
    // Sub-sections that were moved up still name the recycled node's header owner as their parent
    // until this sets their parents to the section.
    section_header_parents_set(section);
}

// Depth counts the sections of other classes passed on the way down. At depth 0 a class 99 section
// is kept with class 0, and its content is handled at the same depth, so a 99 directly inside it
// is reset too. Below a section of another class, a 99 is deleted with its content.
void section_drop_nested_class99(zitemtree* section, int depth)
{
    std::vector<int> lines;
    section_lines_of(section, &lines);
    for (int line : lines) {
        zitemtree* e = section_find_line(section, line);
        if (!e || e->kind == TREE_LEAF || !e->header || e->header->placement) continue;
        if (e->header->sclass == 99) {
            if (depth == 0) {
                e->header->sclass = 0;
                section_drop_nested_class99(e, depth);
            } else {
                section_delete_line(section, line);
            }
        } else {
            section_drop_nested_class99(e, depth + 1);
        }
    }
}

void doc_placed_reset(zdoc_tag* doc, const char* name)
{
    std::memset(doc->name, 0, sizeof doc->name);
    if (name) std::strncpy(doc->name, name, sizeof doc->name - 1);
    // The pointer is only overwritten and no tree is freed, so a tree still held here has to be
    // released or kept elsewhere beforehand.
    doc->root = nullptr;
    doc->use_count = 1;
    doc->next = nullptr;
}

// ---- Class questions -----------------------------------------------------------------------------------

bool section_is_special(const zitemtree* node)
{
    if (!node || !node->header) return false;
    int c = node->header->sclass;
    if (c == 991 || c == 992 || (c >= 1001 && c <= 1999)) return true;
    return c == 1000 && node->header->stroke > 0;
}

// Climbs to the root and overwrites the result at each match, so the outermost matching section
// wins. For a node of class 1005 inside a 750 inside a root of class 0, outer is the 750 section,
// and the return value is the root's class 0.
int section_outer_class_find(zitemtree* node, zitemtree** outer, int* cls)
{
    *outer = nullptr;
    *cls = 0;
    zitemtree* n = node;
    zitemtree* root = node;
    for (int guard = 0; n && guard < 100000; ++guard) {
        int c = n->header ? n->header->sclass : 0;
        if ((c >= 700 && c <= 799) || (c >= 900 && c <= 1999)) {
            *outer = n;
            *cls = c;
        }
        root = n;
        n = n->header ? n->header->parent : nullptr;
    }
    return (root && root->header) ? root->header->sclass : 0;
}

bool section_print_item_info(const zitemref* ref, bool* item_flag, bool* sub_flag, int* item_number,
                             float* width, int* sub_number)
{
    *item_flag = *sub_flag = false;
    *item_number = *sub_number = 0;
    *width = 0;
    zitemtree* cur = ref->section;
    zitemtree* o = nullptr;
    zitemtree* inner = nullptr;
    // Climbs through the unbroken run of sections with class 1001 to 1999 and a positive stroke.
    // Afterwards o is the outermost of the run, inner the one just below it, and cur the section
    // where the run ended.
    for (int guard = 0; cur && cur->header && guard < 100000; ++guard) {
        const zsection_header* h = cur->header;
        if (!h->parent || h->sclass < 1001 || h->sclass > 1999 || h->stroke < 1) break;
        inner = o;
        o = cur;
        cur = h->parent;
    }
    zitemtree* p = cur;
    if (o && o->header->sclass >= 1001 && o->header->sclass <= 1999 && o->header->stroke > 0) {
        // The stroke serves as two decimal digits: units above 0 set the item flag, and values
        // above 9 set the sub flag. With class 1012 and stroke 11 around class 1003, the item
        // number is 12 and the sub number 3; with stroke 10 there is no item and the sub number is
        // 12.
        int c = o->header->stroke;
        *item_flag = c % 10 > 0;
        *sub_flag = c > 9;
        if (*item_flag) {
            *item_number = o->header->sclass - 1000;
            *width = o->header->stroke_width;
            if (*sub_flag && inner && inner->header->sclass >= 1001 && inner->header->sclass <= 1999)
                *sub_number = inner->header->sclass - 1000;
        } else if (*sub_flag) {
            *sub_number = o->header->sclass - 1000;
        }
    }
    // With neither flag set, the section where the climb stopped can still give a sub number by
    // its class alone, for instance one whose stroke is 0.
    if (!*item_flag && !*sub_flag && p && p->header && p->header->sclass >= 1001 && p->header->sclass <= 1999)
        *sub_number = p->header->sclass - 1000;
    return *item_number > 0 || *sub_number > 0;
}
