// Item tree: the numbered lines of one section, held in a balanced tree of
// leaf and inner nodes; every inner node keeps the line range, the kind and
// the extent of its children. Inserts split locally instead of rebalancing,
// and the upward refresh stops as soon as nothing changes.

#include "kernel/model/item_tree.h"
#include "kernel/model/item_tree_append.h"

#include <algorithm>
#include <cstring>

#include "kernel/geom/intersect.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/core/record_memory.h"
#include "kernel/model/section.h"
#include "kernel/model/picture.h"

namespace {

bool has_first(const zitemtree* n) { return n->left != nullptr; }

bool is_entry(const zitemtree* n)
{
    return n->kind == TREE_LEAF || n->header != nullptr;
}

void set_children_parent(zitemtree* n)
{
    if (n->left) n->left->parent = n;
    if (n->right) n->right->parent = n;
}

// Header parents of the sections directly below `section` (entries of its
// content) point to it.
void header_parents_below(zitemtree* node, zitemtree* section)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (!c) continue;
        if (c->header) {
            c->header->parent = section;
        } else if (c->kind >= TREE_SECTIONS) {
            header_parents_below(c, section);
        }
    }
}

void ref_redirect(zitemref* ref, zitemtree* from, zitemtree* to)
{
    if (ref->section == from) ref->section = to;
    for (int i = 0; i < ref->placed_count && i < ITEMREF_MAX_PLACED; i++) {
        if (ref->placed[i] == from) ref->placed[i] = to;
    }
}

// Split of q: a new inner node k takes q's place in its parent, with q and
// the new node n as its children (n first when it goes before). The entries
// keep their nodes, so references to a section or a leaf stay good while
// the tree grows around them. Returns k.
zitemtree* split_node(zitemtree* q, zitemtree* n, bool before)
{
    zitemtree* k = itemtree_node_split(q, n, before);
    itemtree_update_up(q);
    return k;
}

}  // namespace

zitemtree* itemtree_node_split(zitemtree* q, zitemtree* n, bool before)
{
    zitemtree* k = itemtree_node_new();
    zitemtree* p = q->parent;
    k->parent = p;
    if (p) {
        if (p->left == q) p->left = k;
        else p->right = k;
    }
    k->left = before ? n : q;
    k->right = before ? q : n;
    q->parent = k;
    n->parent = k;
    k->kind = (q->kind >= TREE_SECTIONS || n->kind >= TREE_SECTIONS) ? TREE_SECTIONS : TREE_ITEMS;
    // k starts as q was, so that the walk up goes on exactly as far as the
    // new node changes range, box or flag.
    k->first = q->first;
    k->last = q->last;
    k->extent = q->extent;
    k->noextent = q->noextent;
    return k;
}

// ---- Node pool and making nodes

zitemtree* itemtree_node_new()
{
    zitemtree* n = static_cast<zitemtree*>(record_memory_take(sizeof(zitemtree)));
    if (n == nullptr)
        throw std::bad_alloc();
    std::memset(static_cast<void*>(n), 0, sizeof *n);
    extent_init(&n->extent);
    return n;
}

void itemtree_node_recycle(zitemtree** node)
{
    if (!*node) return;
    record_memory_give(*node, sizeof(zitemtree));
    *node = nullptr;
}

void itemtree_nodes_release()
{
    record_memory_trim();
}

zitemtree* itemtree_node_for_item(zdoc_tag* doc, zitem** item)
{
    zitem* it = *item;
    zitemtree* n = itemtree_node_new();
    n->first = n->last = it->line;
    if (it->kind == TSECTION) {
        zsectitem* s = item_as_section(it);
        zsection_header* h = section_header_new();
        n->header = h;
        n->extent = s->extent;
        std::memcpy(h->name, s->name, SECTION_NAME_LEN);
        h->sclass = s->sclass;
        if (s->include && s->path[0] != '\0') {
            n->kind = TREE_PLACED;
            char path[section_path_len + 1];
            std::memcpy(path, s->path, section_path_len);
            path[section_path_len] = '\0';
            section_place_design(doc, n, path, &s->placement);
        } else {
            n->kind = TREE_SECTIONS;
            h->stroke = s->stroke;
            h->stroke_width = s->stroke_width;
        }
        h->spare = 0;
        h->parent = nullptr;
        item_free(item);
        return n;
    }
    n->kind = TREE_LEAF;
    n->item = it;
    if (it->kind == TCONLINE || it->kind == TMASK) {
        n->noextent = 1;
    } else if (it->kind == TIMAGE) {
        picture_extent(item_as_image(it), &n->extent);
        picture_use(item_as_image(it));
    } else {
        item_extent(it, &n->extent);
    }
    *item = nullptr;
    return n;
}

zitemtree* itemtree_node_for_item_cur(zitem** item)
{
    return itemtree_node_for_item(current_doc_get(), item);
}

// ---- Insert

void itemtree_insert_node(zitemtree** slot, zitemtree* n, zitemtree* s)
{
    zitemtree* q = *slot;
    const bool n_sections = n->kind >= TREE_SECTIONS;   // n may be recycled below
    while (true) {
        int lo, hi;
        if (q == s && has_first(q)) {
            lo = q->left->first;
            hi = q->right ? q->right->last : lo;
        } else {
            lo = q->first;
            hi = q->last;
        }
        bool before = n->last < lo;
        bool after = n->first > hi;
        zitemtree* next = nullptr;

        if (!has_first(q)) {
            if (q == s) {
                s->extent = n->extent;
                s->noextent = n->noextent;
                if (n->kind >= TREE_SECTIONS) s->kind = TREE_SECTIONS;
                if (n->kind != TREE_LEAF && !n->header && n->left && n->right) {
                    s->left = n->left;
                    s->right = n->right;
                    set_children_parent(s);
                    n->left = n->right = nullptr;
                    itemtree_node_recycle(&n);
                } else {
                    s->left = n;
                    n->parent = s;
                }
                itemtree_update_up(s);
            } else {
                q = split_node(q, n, before);
            }
        } else if (!q->right) {
            if (q == s) {
                if (before) {
                    q->right = q->left;
                    q->left = n;
                } else {
                    q->right = n;
                }
                n->parent = q;
                itemtree_update_up(n);
            } else {
                q = split_node(q, n, before);
            }
        } else {
            zitemtree* l = q->left;
            zitemtree* r = q->right;
            if (q != s && q->header) {
                q = split_node(q, n, before);
            } else if (before) {
                if (q == s || (!q->header && (l->last - lo) < (hi - r->first))) {
                    next = l;
                } else {
                    q = split_node(q, n, true);
                }
            } else if (after) {
                if (q == s || (!q->header && (hi - r->first) < (l->last - lo))) {
                    next = r;
                } else {
                    q = split_node(q, n, false);
                }
            } else if (q != s && !q->header && n->first == hi) {
                // A twin of the last line goes after the whole subtree, as a
                // line after it would: placed beside the run of twins, not at
                // its far end, so that many equal lines insert in constant
                // time instead of walking the run.
                if ((hi - r->first) < (l->last - lo))
                    next = r;
                else
                    q = split_node(q, n, false);
            } else {
                // Inside the range. An equal line goes after its twins, also
                // when the twins straddle both children.
                bool right = n->first > l->last || (n->first == l->last && n->first >= r->first);
                next = right ? r : l;
            }
        }
        if (n_sections) q->kind = TREE_SECTIONS;
        if (!next) return;
        q = next;
    }
}

void itemtree_update_up(zitemtree* node)
{
    bool mkind = true, mext = true, mrange = true, mflag = true;
    for (zitemtree* p = node ? node->parent : nullptr; p; p = p->parent) {
        if (!(mkind || mext || mrange || mflag)) break;
        zitemtree* l = p->left;
        zitemtree* r = p->right;
        if (!l) {
            // A section left empty: nothing below to take.
            continue;
        }
        if (!r) {
            p->extent = l->extent;
            p->noextent = l->noextent;
            p->kind = (l->kind < TREE_SECTIONS && !p->header) ? TREE_ITEMS : TREE_SECTIONS;
            mrange = false;
            continue;
        }
        if (mkind) {
            int32_t k = (l->kind >= TREE_SECTIONS || r->kind >= TREE_SECTIONS || p->header)
                            ? TREE_SECTIONS : TREE_ITEMS;
            if (k == p->kind) mkind = false; else p->kind = k;
        }
        if (mext) {
            const zsize_tag box = itemtree_children_box(l, r);
            if (extent_compare(&box, &p->extent)) mext = false; else p->extent = box;
        }
        if (mrange) {
            if (p->header) {
                mrange = false;
            } else if (p->first == l->first && p->last == r->last) {
                mrange = false;
            } else {
                p->first = l->first;
                p->last = r->last;
            }
        }
        if (mflag) {
            uint8_t f = (l->noextent || r->noextent) ? 1 : 0;
            if (f == p->noextent) mflag = false; else p->noextent = f;
        }
    }
}

zitemtree* itemtree_insert_item(zdoc_tag* doc, zitem** item, zitemtree* section)
{
    bool image = (*item)->kind == TIMAGE;
    zitemtree* n = itemtree_node_for_item(doc, item);
    if (image && section->header && section->header->sclass == 992) n->extent = section->extent;
    zitemtree* slot = section;
    itemtree_insert_node(&slot, n, section);
    itemtree_update_up(n);
    if (n->header) n->header->parent = section;
    if (doc) doc->flag1 = 0;
    return n;
}

zitemtree* itemtree_add_item_cur(zitem** item, zitemtree* section)
{
    return itemtree_insert_item(current_doc_get(), item, section);
}

void itemtree_insert(zitemtree* node, zitemtree* section)
{
    zitemtree* slot = section;
    bool moved_in = !has_first(section) && node->kind != TREE_LEAF && !node->header &&
                    node->left && node->right;
    zsection_header* h = node->header;
    itemtree_insert_node(&slot, node, section);
    if (moved_in) {
        // The subtree's children now hang below the section itself.
        header_parents_below(section, section);
        return;
    }
    itemtree_update_up(node);
    if (h) h->parent = section;
    else if (node->kind >= TREE_SECTIONS) header_parents_below(node, section);
}

// ---- Find, detach, free

namespace {

zitemtree* find_from(zitemtree* node, int n, const zitemtree* section)
{
    while (node) {
        if (node->first == node->last && node != section) break;
        if (node->right && n > node->left->last) node = node->right;
        else node = node->left;
    }
    if (!node || node->first != n) return nullptr;
    while (!is_entry(node) && node->left) node = node->left;
    return node;
}

}  // namespace

zitemtree* itemtree_find_line(zitemtree* start, int line)
{
    return find_from(start, line, nullptr);
}

zitemtree* section_find_line(zitemtree* section, int line)
{
    if (!section) return nullptr;
    zitemtree* found = find_from(section->left, line, section);
    if (!found && section->right) found = find_from(section->right, line, section);
    return found;
}

zsection_header* itemtree_unlink(zitemtree* x)
{
    zitemtree* p = x->parent;
    if (p) {
        zitemtree* y = p->left == x ? p->right : p->left;
        if (!y) {
            p->left = nullptr;
            extent_init(&p->extent);
            p->noextent = 0;
            itemtree_update_up(p);
        } else if (p->header) {
            p->extent = y->extent;
            p->noextent = y->noextent;
            if (is_entry(y)) {
                p->left = y;
                p->right = nullptr;
            } else {
                p->left = y->left;
                p->right = y->right;
                set_children_parent(p);
                y->left = y->right = nullptr;
                itemtree_node_recycle(&y);
            }
            itemtree_update_up(p);
        } else {
            // The sibling moves up into the inner node's place; the entries
            // keep their nodes.
            zitemtree* g = p->parent;
            if (g->left == p) g->left = y;
            else g->right = y;
            y->parent = g;
            std::memset(p, 0, sizeof *p);
            itemtree_node_recycle(&p);
            itemtree_update_up(y);
        }
    }
    x->parent = nullptr;
    if (x->header) x->header->parent = nullptr;
    return x->header;
}

zitemtree* section_take_line(zitemtree* section, int line)
{
    zitemtree* n = section_find_line(section, line);
    if (n) itemtree_unlink(n);
    return n;
}

bool section_delete_line(zitemtree* section, int line)
{
    zitemtree* n = section_take_line(section, line);
    if (!n) return false;
    itemtree_free(&n);
    return true;
}

void itemtree_node_free(zitemtree** node)
{
    zitemtree* n = *node;
    if (!n) return;
    if (n->header) {
        section_header_release(n->header);
        n->header = nullptr;
    }
    if (n->item) {
        if (n->item->kind == TIMAGE) picture_release(item_as_image(n->item));
        item_free(&n->item);
    }
    itemtree_node_recycle(node);
}

namespace {

// Frees a subtree without recursion, so that no shape of tree can run out of
// stack: a node with a first child is rotated right until the node in hand
// has none, which is then freed and its second child taken next. With
// keep_items the items are left to whoever holds them.
void subtree_free(zitemtree* n, bool keep_items)
{
    while (n) {
        if (n->left) {
            zitemtree* l = n->left;
            n->left = l->right;
            l->right = n;
            n = l;
            continue;
        }
        zitemtree* next = n->right;
        n->left = n->right = nullptr;
        if (keep_items)
            n->item = nullptr;
        itemtree_node_free(&n);
        n = next;
    }
}

}  // namespace

void itemtree_free(zitemtree** node)
{
    subtree_free(*node, false);
    *node = nullptr;
}

void itemtree_free_nodes(zitemtree** node)
{
    subtree_free(*node, true);
    *node = nullptr;
}

void itemtree_clear(zitemtree* node)
{
    if (!node) return;
    if (node->kind == TREE_LEAF && node->item) {
        if (node->item->kind == TIMAGE) picture_release(item_as_image(node->item));
        item_free(&node->item);
        node->kind = TREE_ITEMS;
        return;
    }
    itemtree_free(&node->left);
    itemtree_free(&node->right);
}

void itemtree_move_content(zitemtree* from, zitemtree* to)
{
    if (from->kind == TREE_LEAF) {
        to->left = from;
        to->right = nullptr;
        from->parent = to;
    } else {
        to->left = from->left;
        to->right = from->right;
        set_children_parent(to);
        from->left = from->right = nullptr;
        itemtree_node_free(&from);
    }
    header_parents_below(to, to);
}

bool itemtree_is_empty(const zitemtree* node)
{
    return !node || node->extent.xmin >= extent_empty_limit || (!node->left && !node->item);
}

int itemtree_last_line(const zitemtree* section)
{
    if (section == nullptr) return 0;
    int last = 0;
    if (section->left != nullptr) last = section->left->last;
    if (section->right != nullptr && section->right->last > last) last = section->right->last;
    return last;
}

void itemtree_refs_redirect(zitemtree* from, zitemtree* to)
{
    if (zdoc_tag* doc = current_doc_get()) {
        ref_redirect(&doc->pos, from, to);
        ref_redirect(&doc->pos2, from, to);
    }
    if (zview_tag* view = current_view_get()) {
        ref_redirect(&view->cur, from, to);
        ref_redirect(&view->window, from, to);
    }
}

// ---- Walks

namespace {

void item_list_walk(zitemtree* n, zitem** tail)
{
    while (n) {
        if (n->item) {
            (*tail)->link = n->item;
            *tail = n->item;
            return;
        }
        item_list_walk(n->left, tail);
        n = n->right;
    }
}

// Copies the entries of `src` (a section or an inner node of one) into the
// section `dst`, in line order.
void copy_entries(const zitemtree* src, zitemtree* dst, const ztransform_tag* xform)
{
    while (src) {
        if (src->kind == TREE_LEAF) {
            if (src->item) {
                zitem* c = item_copy(src->item);
                if (xform) xform_apply_item(xform, c);
                itemtree_insert_item(current_doc_get(), &c, dst);
            }
            return;
        }
        if (src->header) {
            zitemtree* sub = itemtree_copy(src, xform);
            section_name_insert(sub, src->header->name, src->first, dst);
            sub->header->sclass = src->header->sclass;
            sub->header->stroke = src->header->stroke;
            sub->header->stroke_width = src->header->stroke_width;
            return;
        }
        copy_entries(src->left, dst, xform);
        src = src->right;
    }
}

}  // namespace

void section_item_list(zitemtree* section, zitem** head)
{
    zitem anchor{};
    zitem* tail = &anchor;
    item_list_walk(section, &tail);
    tail->link = nullptr;
    *head = anchor.link;
}

zitemtree* itemtree_copy(const zitemtree* node, const ztransform_tag* xform)
{
    if (!node) return nullptr;
    if (node->kind == TREE_LEAF) {
        zitem* c = item_copy(node->item);
        if (xform) xform_apply_item(xform, c);
        c->line = node->first;
        return itemtree_node_for_item(current_doc_get(), &c);
    }
    zitemtree* copy = itemtree_node_new();
    copy->kind = node->kind == TREE_PLACED ? TREE_SECTIONS : node->kind;
    copy->first = node->first;
    copy->last = node->last;
    if (node->header) {
        copy->header = section_header_new();
        std::memcpy(copy->header->name, node->header->name, SECTION_NAME_LEN);
        copy->header->sclass = node->header->sclass;
        copy->header->stroke = node->header->stroke;
        copy->header->stroke_width = node->header->stroke_width;
        copy->kind = TREE_SECTIONS;
        copy_entries(node->left, copy, xform);
        copy_entries(node->right, copy, xform);
    } else {
        // An inner node: its entries become the content of a section-like
        // holder, returned as a plain subtree.
        zitemtree* holder = section_node_new("");
        copy_entries(node, holder, xform);
        copy->left = holder->left;
        copy->right = holder->right;
        copy->extent = holder->extent;
        copy->noextent = holder->noextent;
        copy->kind = holder->kind == TREE_SECTIONS && (holder->left && holder->left->kind >= 2)
                         ? TREE_SECTIONS : copy->kind;
        if (copy->left && !copy->right) {
            // a single entry: hand it back alone
            zitemtree* only = copy->left;
            copy->left = nullptr;
            itemtree_node_recycle(&copy);
            holder->left = nullptr;
            itemtree_node_free(&holder);
            only->parent = nullptr;
            return only;
        }
        set_children_parent(copy);
        holder->left = holder->right = nullptr;
        itemtree_node_free(&holder);
        itemtree_update_up(copy->left);
    }
    return copy;
}

void itemtree_extent_transformed(const zitemtree* node, const ztransform_tag* xform,
                                 zsize_tag* box)
{
    while (node) {
        if (node->kind == TREE_PLACED) {
            zsize_tag b;
            extent_transform(xform, &node->extent, &b);
            extent_union(&b, box);
            return;
        }
        if (node->kind == TREE_LEAF) {
            if (node->item && node->item->kind != TCONLINE && node->item->kind != TMASK) {
                zitem* c = item_copy(node->item);
                xform_apply_item(xform, c);
                zsize_tag b;
                extent_init(&b);
                item_extent(c, &b);
                extent_union(&b, box);
                item_free(&c);
            }
            return;
        }
        itemtree_extent_transformed(node->left, xform, box);
        node = node->right;
    }
}

namespace {

void refresh_extents(zdoc_tag* doc, zitemtree* n, bool dims)
{
    if (!n) return;
    if (n->kind == TREE_LEAF) {
        zitem* it = n->item;
        if (it && (it->kind == TPLOTTEXT || (dims && item_is_dimension(it)))) {
            extent_init(&n->extent);
            item_extent_ex(doc, it, true, &n->extent);
        }
        return;
    }
    if (n->kind == TREE_PLACED) return;
    refresh_extents(doc, n->left, dims);
    refresh_extents(doc, n->right, dims);
    if (n->left && n->right) {
        n->extent = itemtree_children_box(n->left, n->right);
    } else if (n->left) {
        n->extent = n->left->extent;
    }
}

}  // namespace

void itemtree_text_extents_refresh(zdoc_tag* doc, zitemtree* node)
{
    refresh_extents(doc, node, false);
}

void itemtree_dim_extents_refresh(zdoc_tag* doc, zitemtree* node)
{
    refresh_extents(doc, node, true);
}

namespace {

// Walks the sections below node (down the right spine of nodes holding
// sections, into the left children); every section still without a box has
// its texts measured (with all below it) and is refreshed upward. Every such
// section is refreshed, not only the first: a restore leaves one unset box
// for each section that holds texts, and a box left unset hides the section
// from every box test.
void refresh_unset(zdoc_tag* doc, zitemtree* node)
{
    for (zitemtree* n = node; n && n->kind >= TREE_SECTIONS; n = n->right) {
        if (n->header && n->kind == TREE_SECTIONS && n->left && n->extent.xmin >= extent_empty_limit) {
            itemtree_text_extents_refresh(doc, n);
            itemtree_update_up(n);
            return;
        }
        if (n->left) refresh_unset(doc, n->left);
    }
}

}  // namespace

void itemtree_unset_extents_refresh(zdoc_tag* doc, zitemtree* node)
{
    refresh_unset(doc, node);
}

void doc_extents_refresh(zdoc_tag* doc)
{
    if (!doc) return;
    doc->in_use = 1;
    itemtree_unset_extents_refresh(doc, doc->root);
}

void itemtree_rightmost_item(const zitemtree* node, float* x, float* y, zgeomline_tag* geom)
{
    *x = -1e10f;
    const zitemtree* n = node;
    while (n && n->kind != TREE_LEAF) {
        if (n->left && n->right) {
            n = n->left->extent.xmax > n->right->extent.xmax ? n->left : n->right;
        } else {
            n = n->left;
        }
    }
    if (!n || !n->item || n->item->kind != TLINE) return;
    const zgeomline_tag& seg = item_as_line(n->item)->seg;
    zcoord_tag p = seg.end.x > seg.start.x ? seg.end : seg.start;
    if (seg.radius > 0 && p.x < n->extent.xmax - geom_tol) {
        p.x = seg.centre.x + seg.radius;
        p.y = seg.centre.y;
    }
    *x = p.x;
    *y = p.y;
    if (geom) *geom = seg;
}

bool itemtree_intersects(const zitemtree* a, const zitemtree* b)
{
    if (!a || !b) return false;
    const zsize_tag& ea = a->extent;
    const zsize_tag& eb = b->extent;
    if (ea.xmin > eb.xmax + geom_tol || eb.xmin > ea.xmax + geom_tol || ea.ymin > eb.ymax + geom_tol ||
        eb.ymin > ea.ymax + geom_tol)
        return false;
    const bool leaf_a = a->kind == TREE_LEAF;
    const bool leaf_b = b->kind == TREE_LEAF;
    if (leaf_a && leaf_b) {
        if (!a->item || !b->item || a->item->kind != TLINE || b->item->kind != TLINE) return false;
        int16_t count = 0;
        zcoord_tag p1, p2;
        seg_intersect(&item_as_line(a->item)->seg, &item_as_line(b->item)->seg, &count, &p1, &p2);
        return count >= 1;
    }
    if (!leaf_a) return itemtree_intersects(a->left, b) || itemtree_intersects(a->right, b);
    return itemtree_intersects(a, b->left) || itemtree_intersects(a, b->right);
}

// ---- Many leaves of one section at once

namespace {

// The walks below go through the tree in line order and meet the leaves to
// visit through a cursor. `any_in` tells whether the next leaf to visit can
// lie in a node's line range, `take` whether the entry in hand is one (and
// moves past it), `fetch_ahead` fetches what the walk needs a few leaves on.
// A large section no longer lies in the cache when its walk comes: the leaves
// a few steps ahead are fetched while the walk works on this one, then their
// items and the nodes above them. Only leaves not yet reached are read.
constexpr size_t LEAF_AHEAD = 16, ITEM_AHEAD = 8, GRANDPARENT_AHEAD = 4;

inline void leaf_fetch(const zitemtree* far, const zitemtree* near, const zitemtree* nearest)
{
    if (far) __builtin_prefetch(far);
    if (near) {
        __builtin_prefetch(near->item);
        __builtin_prefetch(near->parent);
    }
    if (nearest && nearest->parent) __builtin_prefetch(nearest->parent->parent);
}

// Leaves in any order: their lines, ordered by line (then address, for
// twins), taken once before any leaf is freed. The cursor stands at the first
// leaf whose line is not below the node in hand.
struct zleafset {
    std::vector<std::pair<int, uintptr_t>> at;
    size_t cur = 0;
    template <typename It>
    zleafset(It from, It to)
    {
        at.reserve(static_cast<size_t>(to - from));
        for (It i = from; i != to; ++i) at.emplace_back((*i)->first, reinterpret_cast<uintptr_t>(*i));
        if (!std::is_sorted(at.begin(), at.end())) std::sort(at.begin(), at.end());
    }
    bool any_in(int first, int last)
    {
        while (cur < at.size() && at[cur].first < first) ++cur;
        return cur < at.size() && at[cur].first <= last;
    }
    // Twins share a line and may lie in any order: the run of the line is
    // searched. A leaf taken is struck off (its node may be freed next), and
    // the cursor moves past the leading run of struck-off leaves, so that the
    // fetch ahead never reads a freed node.
    bool take(const zitemtree* n)
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(n);
        for (size_t k = cur; k < at.size() && at[k].first == n->first; ++k) {
            if (at[k].second != p) continue;
            at[k].second = 0;
            while (cur < at.size() && at[cur].second == 0) ++cur;
            return true;
        }
        return false;
    }
    void fetch_ahead() const { leaf_fetch(leaf(cur + LEAF_AHEAD), leaf(cur + ITEM_AHEAD), leaf(cur + GRANDPARENT_AHEAD)); }
    const zitemtree* leaf(size_t k) const
    {
        return k < at.size() ? reinterpret_cast<const zitemtree*>(at[k].second) : nullptr;
    }
};

// Leaves listed in the order a walk of the tree meets them, as a scan of the
// section hands them out: the next one to visit is simply the next of the
// list, so no line is read before the walk reaches it. A leaf met out of that
// order stops the cursor; it and the rest of the list are left in the tree
// for a walk with a zleafset.
struct zleafrun {
    const std::vector<zitemtree*>& leaves;
    size_t cur = 0;
    explicit zleafrun(const std::vector<zitemtree*>& l) : leaves(l) {}
    bool any_in(int first, int last) const
    {
        if (cur >= leaves.size()) return false;
        const int line = leaves[cur]->first;
        return line >= first && line <= last;
    }
    bool take(const zitemtree* n)
    {
        if (cur >= leaves.size() || leaves[cur] != n) return false;
        ++cur;
        return true;
    }
    void fetch_ahead() const
    {
        // take has already moved past the leaf in hand.
        const size_t at = cur > 0 ? cur - 1 : 0;
        leaf_fetch(leaf(at + LEAF_AHEAD), leaf(at + ITEM_AHEAD), leaf(at + GRANDPARENT_AHEAD));
    }
    const zitemtree* leaf(size_t k) const { return k < leaves.size() ? leaves[k] : nullptr; }
    bool done() const { return cur == leaves.size(); }
};

// Kind, box, range and flag of a node from its children (as itemtree_update_up
// takes them, one node at a time).
void node_from_children(zitemtree* p)
{
    zitemtree* l = p->left;
    zitemtree* r = p->right;
    if (!l) {
        extent_init(&p->extent);
        p->noextent = 0;
        return;
    }
    if (!r) {
        p->extent = l->extent;
        p->noextent = l->noextent;
        p->kind = (l->kind < TREE_SECTIONS && !p->header) ? TREE_ITEMS : TREE_SECTIONS;
        return;
    }
    p->kind = (l->kind >= TREE_SECTIONS || r->kind >= TREE_SECTIONS || p->header) ? TREE_SECTIONS : TREE_ITEMS;
    p->extent = itemtree_children_box(l, r);
    if (!p->header) {
        p->first = l->first;
        p->last = r->last;
    }
    p->noextent = (l->noextent || r->noextent) ? 1 : 0;
}

void leaf_box(zitemtree* n)
{
    zitem* it = n->item;
    extent_init(&n->extent);
    n->noextent = 0;
    if (!it) return;
    if (it->kind == TCONLINE || it->kind == TMASK) n->noextent = 1;
    else if (it->kind == TIMAGE) picture_extent(item_as_image(it), &n->extent);
    else item_extent(it, &n->extent);
}

template <typename Set>
void refresh_below(zitemtree* n, Set& set)
{
    if (!n || !set.any_in(n->first, n->last)) return;
    if (is_entry(n)) {
        if (n->kind == TREE_LEAF && set.take(n)) {
            set.fetch_ahead();
            leaf_box(n);
        }
        return;
    }
    // The second child is met after the first one's subtree: it is fetched
    // while the walk goes down the first.
    __builtin_prefetch(n->right);
    refresh_below(n->left, set);
    refresh_below(n->right, set);
    node_from_children(n);
}

// The subtree without the set's leaves; null when nothing is left.
template <typename Set>
zitemtree* delete_below(zitemtree* n, Set& set, int* removed)
{
    if (!n || !set.any_in(n->first, n->last)) return n;
    if (is_entry(n)) {
        if (n->kind != TREE_LEAF || !set.take(n)) return n;
        set.fetch_ahead();
        n->parent = nullptr;
        itemtree_node_free(&n);
        ++*removed;
        return nullptr;
    }
    zitemtree* right = n->right;
    __builtin_prefetch(right);
    zitemtree* l = delete_below(n->left, set, removed);
    // The second child's children come next: fetched before the walk reads them.
    if (right && !is_entry(right)) {
        __builtin_prefetch(right->left);
        __builtin_prefetch(right->right);
    }
    zitemtree* r = delete_below(right, set, removed);
    if (l && r) {
        n->left = l;
        n->right = r;
        set_children_parent(n);
        node_from_children(n);
        return n;
    }
    zitemtree* y = l ? l : r;
    zitemtree* parent = n->parent;
    std::memset(n, 0, sizeof *n);
    itemtree_node_recycle(&n);
    if (y) y->parent = parent;
    return y;
}

// One walk of the section's tree for the set.
template <typename Set>
void leaves_refresh_walk(zitemtree* section, Set& set)
{
    refresh_below(section->left, set);
    refresh_below(section->right, set);
    node_from_children(section);
    itemtree_update_up(section);
}

template <typename Set>
int leaves_delete_walk(zitemtree* section, Set& set)
{
    int removed = 0;
    zitemtree* l = delete_below(section->left, set, &removed);
    zitemtree* r = delete_below(section->right, set, &removed);
    if (l && r) {
        section->left = l;
        section->right = r;
    } else if (zitemtree* y = l ? l : r) {
        if (is_entry(y)) {
            section->left = y;
            section->right = nullptr;
        } else {
            section->left = y->left;
            section->right = y->right;
            y->left = y->right = nullptr;
            itemtree_node_recycle(&y);
        }
    } else {
        section->left = section->right = nullptr;
    }
    set_children_parent(section);
    node_from_children(section);
    itemtree_update_up(section);
    return removed;
}

}  // namespace

// Both first walk with the leaves in the order given; when that is not the
// tree's order, the leaves the walk could not reach get a second walk in line
// order.
void section_leaves_refresh(zitemtree* section, const std::vector<zitemtree*>& leaves)
{
    if (!section || leaves.empty()) return;
    zleafrun run(leaves);
    leaves_refresh_walk(section, run);
    if (run.done()) return;
    zleafset set(leaves.begin() + static_cast<std::ptrdiff_t>(run.cur), leaves.end());
    leaves_refresh_walk(section, set);
}

int section_leaves_delete(zitemtree* section, const std::vector<zitemtree*>& leaves)
{
    if (!section || leaves.empty()) return 0;
    zleafrun run(leaves);
    int removed = leaves_delete_walk(section, run);
    if (run.done()) return removed;
    zleafset set(leaves.begin() + static_cast<std::ptrdiff_t>(run.cur), leaves.end());
    return removed + leaves_delete_walk(section, set);
}
