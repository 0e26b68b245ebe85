// Sections, placements and section paths: headers and placements from their
// free lists, naming and placing section nodes, the boxes of placed designs,
// path resolution into item references (entering and leaving placed
// designs), finding sections by name and making section names unique.

#include "kernel/model/section.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/geom/xform.h"
#include "kernel/model/line_queries.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"

namespace {

// Records given back wait in these two lists for the next section. Their memory is returned only
// by section_pools_release().
zsection_header* header_free_list = nullptr;   // linked through `free_next`
zplacement* placement_free_list = nullptr;     // linked through `free_next`

// A zero-filled record from a free list linked through `free_next`, or a new one.
template <class T>
T* pool_take(T*& free_list)
{
    T* rec = free_list;
    if (rec) free_list = rec->free_next;
    else rec = new T;
    // Clears the link and whatever the last use left behind, so callers set only the fields they
    // need. The link has already been read above.
    std::memset(rec, 0, sizeof *rec);
    return rec;
}

// Deletes every record of a free list linked through `free_next`.
template <class T>
void pool_drain(T*& free_list)
{
    while (free_list) {
        T* rec = free_list;
        // The link is read before the record holding it is deleted.
        free_list = rec->free_next;
        delete rec;
    }
}

// Writes exactly ten characters with no terminator. The name ends at the first character below
// `limit_char`: with 1 only the terminator ends it, with '!' a blank does too, so "AB C" becomes
// "AB". The cast keeps characters above 127 from counting as negative.
void name_pad(char* dst, const char* src, int limit_char)
{
    int i = 0;
    for (; i < SECTION_NAME_LEN && src[i] != '\0' && static_cast<unsigned char>(src[i]) >= limit_char; i++) {
        dst[i] = src[i];
    }
    for (; i < SECTION_NAME_LEN; i++) dst[i] = ' ';
}

bool is_upper_or_digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A direct sub-section of `section` with the padded name: descends only
// through nodes holding sections and does not enter other sections.
zitemtree* child_named(zitemtree* node, const char* name10, const zitemtree* section)
{
    while (node) {
        if (node->header && node != section) {
            // Below a node with a header lies that section's own content, so the search ends here
            // with a match or without one.
            return std::memcmp(node->header->name, name10, SECTION_NAME_LEN) == 0 ? node : nullptr;
        }
        // Nodes of a lower kind hold no sections, so whole runs of plain items are passed over
        // without being entered.
        if (node->kind < TREE_SECTIONS) return nullptr;
        if (zitemtree* f = child_named(node->left, name10, section)) return f;
        if (node == section && !node->right) return nullptr;
        node = node->right;
    }
    return nullptr;
}

// One step up from the reference's section, leaving a placed design when
// its root is passed. False when no section remains.
bool ref_go_up(zitemref* ref)
{
    zitemtree* s = ref->section;
    zitemtree* up = (s && s->header) ? s->header->parent : nullptr;
    // The root of a placed design has no parent, so the way up leads through the node that placed
    // it. That node and the design's root count as one level: a step up from inside lands in the
    // section where the placement stands.
    if (!up && s && ref->placed_count > 0) {
        zitemtree* placing = ref->placed[ref->placed_count - 1];
        ref->placed[ref->placed_count - 1] = nullptr;
        ref->placed_count--;
        ref->doc = doc_of_node(ref->doc, placing);
        up = placing->header ? placing->header->parent : nullptr;
    }
    // Null once the top is passed. The reference's transform is not brought up to date here;
    // path_parse() does that at its end.
    ref->section = up;
    return up != nullptr;
}

// Documents hang in a chain, and each may point to its head. One without a head stands for itself.
zdoc_tag* top_doc(zdoc_tag* doc)
{
    return doc && doc->head ? doc->head : doc;
}

}  // namespace

// ---- Headers, nodes and placements

zsection_header* section_header_new()
{
    return pool_take(header_free_list);
}

zplacement* placement_new()
{
    return pool_take(placement_free_list);
}

// Gives back the record alone and leaves the document's use count as it is; placement_release() is
// the one that also gives up the use.
void placement_free(zplacement* placement)
{
    if (!placement) return;
    placement->doc = nullptr;
    placement->free_next = placement_free_list;
    placement_free_list = placement;
}

void placement_release(zplacement* placement)
{
    if (!placement) return;
    zdoc_tag* doc = placement->doc;
    placement->doc = nullptr;
    if (doc) {
        doc->use_count--;
        // The document goes only when this was its last use, its `placed` is 2 and
        // doc_free_deferred() does not take it over. The record no longer points to it by then.
        if (doc->use_count < 1 && doc->placed == 2 && !doc_free_deferred(doc)) doc_free(doc);
    }
    placement->free_next = placement_free_list;
    placement_free_list = placement;
}

// Releases the placement too, so giving back a header can free a whole placed document.
void section_header_release(zsection_header* header)
{
    if (!header) return;
    placement_release(header->placement);
    header->placement = nullptr;
    header->parent = nullptr;
    header->free_next = header_free_list;
    header_free_list = header;
}

// Frees only records waiting in the lists; those still held by nodes are not touched.
void section_pools_release()
{
    pool_drain(header_free_list);
    pool_drain(placement_free_list);
}

zitemtree* section_node_new(const char* name)
{
    zitemtree* n = itemtree_node_new();
    n->kind = TREE_SECTIONS;
    n->header = section_header_new();
    // A missing name gives ten blanks. Blanks inside a name are kept, since only the terminator
    // ends it here.
    name_pad(n->header->name, name ? name : "", 1);
    return n;
}

// Turns a bare node into a section named after its line. The header and child links are
// overwritten and not released, so the node must not hold any.
void section_node_numbered(zitemtree* parent, zitemtree* node, int line, const char* prefix, int cls)
{
    char text[64];
    if (line % 100 == 0) std::snprintf(text, sizeof text, "%.9s%d", prefix, line / 100);
    else if (line > 299) std::snprintf(text, sizeof text, "%.9s%d", prefix, line);
    else std::snprintf(text, sizeof text, "%.9s0%d", prefix, line);
    zsection_header* h = section_header_new();
    name_pad(h->name, text, 1);
    h->sclass = static_cast<int16_t>(cls);
    h->parent = parent;
    node->header = h;
    node->left = node->right = nullptr;
}

void section_name_insert(zitemtree* node, const char* name, int line, zitemtree* parent)
{
    // A node that holds an item cannot also be a section, so the item moves into a new leaf below
    // it with its box and line span. The node's address stays the same for those who point to it.
    if (node->kind == TREE_LEAF && node->item) {
        zitemtree* leaf = itemtree_node_new();
        leaf->kind = TREE_LEAF;
        leaf->item = node->item;
        leaf->extent = node->extent;
        leaf->noextent = node->noextent;
        leaf->first = node->first;
        leaf->last = node->last;
        leaf->parent = node;
        node->item = nullptr;
        node->left = leaf;
        node->right = nullptr;
        node->kind = TREE_ITEMS;
    }
    if (!node->header) node->header = section_header_new();
    zsection_header* h = node->header;
    // With this limit the name ends at the first blank, unlike in section_node_new().
    name_pad(h->name, name, '!');
    h->placement = nullptr;
    h->spare = 0;
    h->parent = nullptr;
    node->first = node->last = static_cast<int16_t>(line);
    node->kind = TREE_SECTIONS;
    // The insertion takes the pointer by address, so it gets a copy; `parent` is still needed for
    // the header below.
    zitemtree* slot = parent;
    itemtree_insert_node(&slot, node, parent);
    itemtree_update_up(node);
    h->parent = parent;
}

void section_wrap_content(zitemtree* section, const char* name, zitemtree** out)
{
    zitemtree* n = itemtree_node_new();
    n->kind = TREE_SECTIONS;
    n->header = section_header_new();
    std::memcpy(n->header->name, name, SECTION_NAME_LEN);
    n->header->sclass = section->header ? section->header->sclass : 0;
    n->header->parent = section;
    n->first = n->last = 100;
    n->extent = section->extent;
    n->noextent = section->noextent;
    n->left = section->left;
    n->right = section->right;
    // Both kinds of parent link must follow the move: the node links of the two branches here,
    // then the header links of the sub-sections, which would otherwise still name the old section.
    if (n->left) n->left->parent = n;
    if (n->right) n->right->parent = n;
    section_header_parents_set(n);
    n->parent = section;
    section->left = n;
    section->right = nullptr;
    if (out) *out = n;
}

// Without a loaded design the node keeps the box it had.
void placement_extent_set(zitemtree* node)
{
    zplacement* p = node->header ? node->header->placement : nullptr;
    if (!p || !p->doc || !p->doc->root) return;
    const ztransform_tag& t = p->xform;
    // Both factors differ from zero when the turn is not a multiple of 90 degrees. Turning the
    // finished box would then make it too large: a circle of diameter 10 turned by 45 degrees
    // would get a box about 14.1 wide, so the box is gathered from the items instead. For a
    // quarter turn one factor is zero and the box alone is enough.
    if (std::fabs(t.a) > 1e-5f && std::fabs(t.b) > 1e-5f) {
        extent_init(&node->extent);
        itemtree_extent_transformed(p->doc->root, &t, &node->extent);
    } else {
        extent_transform(&t, &p->doc->root->extent, &node->extent);
    }
}

// Gives the node a placement of the named design in place of any it had. Only this node's box is
// set; the boxes above it are left as they are.
void section_place_design(zdoc_tag* doc, zitemtree* node, const char* path, const ztransform_tag* xform)
{
    zplacement* p = placement_new();
    p->doc = doc_open_named(doc, path);
    p->xform = *xform;
    // The new use is counted before the old placement lets go, so that placing
    // the same design again does not free it on the way.
    if (p->doc) p->doc->use_count++;
    if (node->header) {
        placement_release(node->header->placement);
        node->header->placement = p;
    }
    placement_extent_set(node);
}

// Builds the node from a section item, which stays the caller's. The new use of `placed` is not
// counted here, so the caller must add it, or releasing the placement takes off a use that was
// never added.
zitemtree* section_place_doc(const zitem* item, zitemtree* parent, zdoc_tag* placed)
{
    const zsectitem* s = item_as_section(item);
    zitemtree* n = itemtree_node_new();
    n->kind = TREE_PLACED;
    n->extent = s->extent;
    n->first = n->last = s->line;
    n->header = section_header_new();
    std::memcpy(n->header->name, s->name, SECTION_NAME_LEN);
    n->header->sclass = s->sclass;
    zplacement* p = placement_new();
    p->xform = s->placement;
    p->doc = placed;
    n->header->placement = p;
    placement_extent_set(n);
    zitemtree* slot = parent;
    itemtree_insert_node(&slot, n, parent);
    // Carries the new box up through the nodes above, which is possible only once the node is in
    // the tree.
    itemtree_update_up(n);
    n->header->parent = parent;
    return n;
}

// Takes the boxes of placed designs anew after those designs have changed, and passes each result
// upwards. The placed designs' own trees are not entered, so placements nested in them must be
// refreshed first.
void itemtree_refresh_embed_boxes(zitemtree* node)
{
    if (!node) return;
    if (node->kind == TREE_PLACED) {
        zplacement* p = node->header ? node->header->placement : nullptr;
        if (p && p->doc) {
            placement_extent_set(node);
            itemtree_update_up(node);
        }
        return;
    }
    if (node->kind < TREE_SECTIONS) return;
    itemtree_refresh_embed_boxes(node->left);
    itemtree_refresh_embed_boxes(node->right);
}

namespace {

// Sets two links that differ: a node's parent is the node right above it, a header's parent is the
// enclosing section, however many joining nodes lie between. Once a child has a header, it is the
// section for all that lies below it.
void parents_set(zitemtree* node, zitemtree* section)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (!c) continue;
        c->parent = node;
        if (c->header) {
            c->header->parent = section;
            parents_set(c, c);
        } else {
            parents_set(c, section);
        }
    }
}

}  // namespace

void section_header_parents_set(zitemtree* node)
{
    if (!node) return;
    parents_set(node, node->header ? node : nullptr);
}

// ---- Paths

zdoc_tag* doc_of_node(zdoc_tag* doc, zitemtree* node)
{
    // The climb goes by header parents, so a node without a header counts as its own root. The
    // root is then looked for along the chain of documents from its head; null means no document
    // there has it.
    zitemtree* root = node;
    while (root && root->header && root->header->parent) root = root->header->parent;
    for (zdoc_tag* d = top_doc(doc); d; d = d->next) {
        if (d->root == root) return d;
    }
    return nullptr;
}

void itemref_transform_update(int flag, zitemref* ref)
{
    // The transform is always worked out from scratch, so a changed list of placements leaves
    // nothing of the old one behind.
    ref->has_placement = 0;
    if (flag && zstate) {
        int depth = zstate->depth;
        if (depth >= 0 && depth < LEVEL_COUNT) {
            int pl = zstate->levels[depth].placement_level;
            // Level 0 stands for no placement. With a zero flag the interpreter's levels are left
            // out and only the placed designs count.
            if (pl > 0 && pl < LEVEL_COUNT) {
                ref->placement = zstate->level_xforms[pl];
                ref->has_placement = 1;
            }
        }
    }
    for (int i = 0; i < ref->placed_count && i < ITEMREF_MAX_PLACED; i++) {
        zitemtree* n = ref->placed[i];
        zplacement* p = (n && n->header) ? n->header->placement : nullptr;
        if (!p) continue;
        if (!ref->has_placement) {
            ref->placement = p->xform;
            ref->has_placement = 1;
        } else {
            ztransform_tag t;
            // Goes from the outermost placement inwards, and the inner one is applied to a point
            // first. With an outer shift of 100 and an inner one of 10, x 1 becomes 11 and then
            // 111. The result goes through `t` because the old placement is still an input.
            xform_compose(p->xform, ref->placement, &t);
            ref->placement = t;
        }
    }
}

namespace {

// The nth (from 1) sub-section entry standing at `line` directly in the
// section, in line order; `node` walks the section's children.
zitemtree* child_at_line(zitemtree* node, int line, int* nth)
{
    // The line span of a joining node covers all below it, so branches that cannot hold the line
    // are dropped at once.
    if (!node || node->first > line || node->last < line) return nullptr;
    if (node->kind == TREE_LEAF) return nullptr;
    if (node->header) return --*nth == 0 ? node : nullptr;
    if (zitemtree* f = child_at_line(node->left, line, nth)) return f;
    return child_at_line(node->right, line, nth);
}

// Reads a line element "#line" or "#line.nth" of an exact path at text[*i]
// (the "#" included); false when it is not one.
bool line_element_read(const char* text, int length, int* i, int* line, int* nth)
{
    int k = *i + 1;
    long v = 0;
    int digits = 0;
    while (k < length && text[k] >= '0' && text[k] <= '9' && digits < 6) v = v * 10 + (text[k++] - '0'), digits++;
    // At most six digits are read, so the sum cannot overflow. `*i` is written only on success, so
    // a refused element leaves the position where it was.
    if (digits == 0 || v < 1 || v > LINE_LAST) return false;
    long n = 1;
    if (k < length && text[k] == '.') {
        k++;
        n = 0;
        digits = 0;
        while (k < length && text[k] >= '0' && text[k] <= '9' && digits < 6) n = n * 10 + (text[k++] - '0'), digits++;
        if (digits == 0 || n < 1) return false;
    }
    if (k < length && text[k] != ':') return false;
    *i = k;
    *line = static_cast<int>(v);
    *nth = static_cast<int>(n);
    return true;
}

// Reads a name element at text[*i] into the padded name: its first
// character and up to nine upper-case letters or digits. False with
// "UISNAM" or "USNLNG" in code when a character cannot follow it.
bool name_element_read(const char* text, int length, int* at, char* name, char* code)
{
    int i = *at;
    int n = 0;
    // The first character is taken as it stands; the test for letters and digits begins with the
    // second. The caller makes sure there is one.
    name[n++] = text[i++];
    while (i < length && n < SECTION_NAME_LEN && is_upper_or_digit(text[i])) name[n++] = text[i++];
    if (i < length) {
        char c = text[i];
        // A ":" with nothing after it is refused here, so "S1:" is not a path.
        if (i == length - 1) {
            std::memcpy(code, "UISNAM", MSGCODE_LEN);
            return false;
        }
        if (c != ':') {
            std::memcpy(code, is_upper_or_digit(c) ? "USNLNG" : "UISNAM", MSGCODE_LEN);
            return false;
        }
    }
    for (int k = n; k < SECTION_NAME_LEN; k++) name[k] = ' ';
    *at = i;
    return true;
}

// Section path resolution; with `exact` an element may also name a
// sub-section by its line ("#line", "#line.nth" for the nth section at that
// line), as the paths of itemref_path_exact do.
void path_parse(const char* text, int length, const zitemref* from, zitemref* out, char* code, bool exact)
{
    // A blank code means success throughout; the loop below does not even start once a code is
    // set.
    std::memset(code, ' ', MSGCODE_LEN);
    zdoc_tag* doc = from->doc ? from->doc : current_doc_get();
    int i = 0;
    if (length <= 0) {
        itemref_copy(from, out);
    } else if (text[0] == ':') {
        // A leading ":" means the root. From inside a placed design that is the root of the
        // document at the head of the chain, not of the placed one.
        zdoc_tag* d = from->placed_count > 0 ? top_doc(doc) : doc;
        itemref_init(d, d ? d->root : nullptr, out);
        i = 1;
    } else {
        itemref_copy(from, out);
        if (!from->doc) out->doc = doc;
        if (text[0] == '^') {
            // Each "^" is one step up, and the first that fails ends the climb. Names may follow
            // with or without a ":", so "^S1" and "^:S1" mean the same.
            bool ok = ref_go_up(out);
            i = 1;
            while (ok && i < length && text[i] == '^') {
                ok = ref_go_up(out);
                i++;
            }
            if (i < length && text[i] == ':') i++;
            if (!ok) std::memcpy(code, "USNNOT", MSGCODE_LEN);
        }
    }

    while (code[0] == ' ' && i < length) {
        if (text[i] == ':') i++;
        // Reached by ":" or "^:" alone, which stand for the section found so far.
        if (i >= length) break;
        zitemtree* cur = out->section;
        zitemtree* found = nullptr;
        if (exact && text[i] == '#') {
            int line = 0, nth = 0;
            if (!line_element_read(text, length, &i, &line, &nth) || i == length - 1) {
                std::memcpy(code, "UISNAM", MSGCODE_LEN);
                break;
            }
            // The search starts from the children, because the section's own header would count as
            // an entry. `nth` keeps its count from the left branch to the right.
            found = cur ? child_at_line(cur->left, line, &nth) : nullptr;
            if (!found && cur) found = child_at_line(cur->right, line, &nth);
        } else {
            char name[SECTION_NAME_LEN];
            if (!name_element_read(text, length, &i, name, code)) break;
            found = cur ? child_named(cur, name, cur) : nullptr;
        }
        if (!found) {
            std::memcpy(code, "USNNOT", MSGCODE_LEN);
            out->section = nullptr;
            break;
        }
        out->section = found;
        if (found->kind == TREE_PLACED) {
            zplacement* p = found->header->placement;
            if (!p || !p->doc || out->placed_count >= ITEMREF_MAX_PLACED) {
                // A design that is not loaded, or a sixteenth nested design,
                // cannot be entered.
                std::memcpy(code, "USNNOT", MSGCODE_LEN);
                out->section = nullptr;
                break;
            }
            // Remembers the placing node, which ref_go_up() needs for the way back. The reference
            // then stands on the design's root, so a path to a placed section never yields the
            // placing node itself.
            out->placed[out->placed_count++] = found;
            out->doc = p->doc;
            out->section = p->doc->root;
        }
    }
    // Covers the failed "^" as well. After a malformed name the reference keeps the last section
    // reached, so callers must go by the code and not by the section.
    if (std::memcmp(code, "USNNOT", MSGCODE_LEN) == 0) out->section = nullptr;
    out->has_placement = 0;
    itemref_transform_update(1, out);
}

}  // namespace

// Reports only through `code` and leaves the message code alone, which suits callers that merely
// probe. "#200" has no special meaning here and is looked up as a name.
void section_path_parse(const char* text, int length, const zitemref* from, zitemref* out, char* code)
{
    path_parse(text, length, from, out, code, false);
}

void section_path_find_exact(const char* text, int length, const zitemref* from, zitemref* out)
{
    char code[MSGCODE_LEN];
    path_parse(text, length, from, out, code, true);
    if (code[0] != ' ') msgcode_set(code);
}

// The name must be ten characters padded with blanks, as all ten are compared.
zitemtree* section_child_named(zitemtree* section, const char* name10)
{
    return section ? child_named(section, name10, section) : nullptr;
}

int section_child_ordinal(zitemtree* section, const zitemtree* node)
{
    if (!section || !node || !node->header) return 0;
    for (int nth = 1; nth < 30000; nth++) {
        // child_at_line() counts its argument down, so each try gets a fresh copy.
        int k = nth;
        zitemtree* f = child_at_line(section->left, node->first, &k);
        if (!f) f = child_at_line(section->right, node->first, &k);
        if (!f) return 0;
        if (f == node) return nth;
    }
    return 0;
}

void section_path_find(const char* text, int length, const zitemref* from, zitemref* out)
{
    char code[MSGCODE_LEN];
    section_path_parse(text, length, from, out, code);
    // The message code is set on failure but not cleared on success. Callers that test it
    // afterwards need it clear beforehand, or an older code is taken for a failure of this path.
    if (code[0] != ' ') msgcode_set(code);
}

void path_resolve_current(const char* text, int length, zitemref* out)
{
    zview_tag* view = current_view_get();
    zdoc_tag* doc = current_doc_get();
    // The view's position goes before the document's. With neither, the result is an empty
    // reference with the identity transform, and no code is set.
    if (view) {
        section_path_find(text, length, &view->cur, out);
    } else if (doc) {
        section_path_find(text, length, &doc->pos, out);
    } else {
        std::memset(out, 0, sizeof *out);
        out->placement = xform_identity;
    }
}

// Looks in `from` and, if nothing is there, once more in its parent. There is no second try for
// paths starting with "^" or ":", for other errors, or when `from` is the document's own position.
void path_find_or_parent(const char* text, int length, const zitemref* from, zitemref* out)
{
    section_path_find(text, length, from, out);
    if (!msgcode_is("USNNOT")) return;
    if (length > 0 && (text[0] == '^' || text[0] == ':')) return;
    zdoc_tag* doc = current_doc_get();
    if (doc && itemref_equal(from, &doc->pos)) return;
    msgcode_clear();
    zitemref parent;
    section_path_find("^", 1, from, &parent);
    // At the top there is no parent, and the code set by "^" stays as the result.
    if (!msgcode_ok()) return;
    section_path_find(text, length, &parent, out);
}

// Leaves the message code alone. `out` is written even when the answer is false.
bool path_root_l1_exists(const zitemref* from, zitemref* out)
{
    char code[MSGCODE_LEN];
    section_path_parse(":L1", 3, from, out, code);
    return code[0] == ' ';
}

bool path_parse_doc(const char* text, int length, zdoc_tag* doc, zitemref* out)
{
    if (!doc) return false;
    section_path_find(text, length, &doc->pos, out);
    if (msgcode_ok()) return true;
    // The failure is told by the return value alone, so the code is cleared.
    msgcode_clear();
    return false;
}

bool doc_path_resolve(zdoc_tag* doc, const char* text, zitemref* out)
{
    return path_parse_doc(text, static_cast<int>(std::strlen(text)), doc, out);
}

bool doc_path_is_empty(zdoc_tag* doc, const char* text)
{
    zitemref ref;
    // A path that leads nowhere counts as empty, and so does a missing document.
    if (!doc_path_resolve(doc, text, &ref)) return true;
    return itemtree_is_empty(ref.section);
}

int path_line_number_cur(const char* text)
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) return -1;
    zitemref ref;
    if (!doc_path_resolve(doc, text, &ref) || !ref.section) return -1;
    // For a path to a placed design this is the value of the design's root, not the line where it
    // is placed.
    return ref.section->first;
}

zitemtree* section_find_child(zdoc_tag* doc, zitemtree* node, const char* name)
{
    zitemref from;
    itemref_init(doc, node, &from);
    zitemref out;
    char code[MSGCODE_LEN];
    section_path_parse(name, static_cast<int>(std::strlen(name)), &from, &out, code);
    return code[0] == ' ' ? out.section : nullptr;
}

zitemtree* section_find_child_cur(zitemtree* node, const char* name)
{
    zitemref from;
    itemref_init(current_doc_get(), node, &from);
    zitemref out;
    section_path_find(name, static_cast<int>(std::strlen(name)), &from, &out);
    if (!msgcode_ok()) {
        msgcode_clear();
        return nullptr;
    }
    return out.section;
}

namespace {

// Unlike child_named() this tests the start node too and goes down through sub-sections, so the
// first match in tree order may lie at any depth. It follows only the branches of this tree and
// does not enter placed designs.
zitemtree* find_named(const char* name10, zitemtree* node)
{
    while (node) {
        if (node->header && std::memcmp(node->header->name, name10, SECTION_NAME_LEN) == 0) return node;
        if (node->kind < TREE_SECTIONS) return nullptr;
        if (zitemtree* f = find_named(name10, node->left)) return f;
        node = node->right;
    }
    return nullptr;
}

}  // namespace

zitemtree* section_find_named(const char* name, int length, zitemtree* node)
{
    char name10[SECTION_NAME_LEN];
    // Longer names are cut to ten characters and a negative length counts as empty.
    int n = length < SECTION_NAME_LEN ? length : SECTION_NAME_LEN;
    if (n < 0) n = 0;
    std::memcpy(name10, name, static_cast<size_t>(n));
    for (int k = n; k < SECTION_NAME_LEN; k++) name10[k] = ' ';
    return find_named(name10, node);
}

// ---- Unique names

namespace {

// True when the candidate does not exist (the code cleared); false when it
// exists; on any other code *fail is set.
bool candidate_free(const zitemref* ref, const char* name, int len, bool* fail)
{
    zitemref out;
    section_path_find(name, len, ref, &out);
    // Only "not found" means the name is free. `*fail` is set but never cleared here, so the
    // caller starts it as false.
    if (msgcode_is("USNNOT")) {
        msgcode_clear();
        return true;
    }
    if (!msgcode_ok()) *fail = true;
    return false;
}

// Runs from 1 to 9 and then from A to Z, with a blank or 0 leading to 1. Z stays Z, so callers
// test for it before stepping on.
char next_in_sequence(char c)
{
    if (c == ' ' || c == '0') return '1';
    if (c == '9') return 'A';
    if (c >= 'Z') return 'Z';
    return static_cast<char>(c + 1);
}

}  // namespace

void section_unique_name(int mode, const zitemref* ref, char* name)
{
    int b = SECTION_NAME_LEN;
    while (b > 0 && name[b - 1] == ' ') b--;
    bool fail = false;
    // A free name stays as it is. On any other error the name is also left alone, with the code
    // still set for the caller.
    if (candidate_free(ref, name, b, &fail) || fail) return;

    if (mode == 1) {
        char work[SECTION_NAME_LEN];
        std::memcpy(work, name, SECTION_NAME_LEN);
        // The first place after the name, or the last of the ten when the name is full, whose
        // character is then replaced.
        int cyc = b < SECTION_NAME_LEN ? b : SECTION_NAME_LEN - 1;   // 0-based cycling position
        int second = -1;
        work[cyc] = '1';
        // "AB" gives AB1 to AB9 and ABA to ABZ, then AB11 to ABZZ. That makes 35 names with one
        // character and 1225 with two, 1260 in all, so the guard is not what ends the search.
        for (int guard = 0; guard < 2000; guard++) {
            int len = SECTION_NAME_LEN;
            while (len > 0 && work[len - 1] == ' ') len--;
            if (candidate_free(ref, work, len, &fail)) {
                std::memcpy(name, work, SECTION_NAME_LEN);
                return;
            }
            if (fail) return;
            if (work[cyc] != 'Z') {
                work[cyc] = next_in_sequence(work[cyc]);
                continue;
            }
            if (second < 0) {
                if (cyc < SECTION_NAME_LEN - 1) {
                    second = cyc;
                    cyc++;
                } else {
                    // With no room for another character, the one before the last is given up as
                    // well.
                    second = SECTION_NAME_LEN - 2;
                }
                work[second] = '1';
            } else if (work[second] == 'Z') {
                break;
            } else {
                work[second] = next_in_sequence(work[second]);
            }
            work[cyc] = '1';
        }
        msgcode_set("USNDEF");
        return;
    }
    if (mode != 2) {
        msgcode_set("USNDEF");
        return;
    }

    // Mode 2: a number after the last letter.
    int a = -1;
    for (int k = 0; k < b; k++) {
        // Upper-case letters sort after '9', so this finds the last of them, and the number starts
        // right behind it.
        if (name[k] > '9') a = k;
    }
    if (a < 0) {
        msgcode_set("USNDEF");
        return;
    }
    // A name without a number counts as number 1, so the first try for "AB" is AB2; "S7" leads to
    // S8.
    long value = 1;
    if (a + 1 < b) {
        value = 0;
        for (int k = a + 1; k < b; k++) {
            if (name[k] >= '0' && name[k] <= '9') value = value * 10 + (name[k] - '0');
        }
    }
    zitemtree* section = ref->section;
    if (section && a + 1 <= 9) {
        int16_t last = 0;
        line_last_out(section, &last);
        zitemtree* entry = last > 0 ? section_find_line(section, last) : nullptr;
        // The section's last entry may already carry a higher number, and starting from it saves
        // trying those between. For "S3" with S12 as the last entry the first try is S13. Anything
        // but digits or blanks after the letters rules the entry out.
        if (entry && entry->header && entry->header->name[0] == name[0]) {
            long v2 = 0;
            bool any = false;
            for (int k = a + 1; k < SECTION_NAME_LEN; k++) {
                char c = entry->header->name[k];
                if (c == ' ') continue;
                if (c < '0' || c > '9') {
                    any = false;
                    break;
                }
                v2 = v2 * 10 + (c - '0');
                any = true;
            }
            if (any && v2 > value) value = v2;
        }
    }
    char work[SECTION_NAME_LEN + 1];
    for (int guard = 0; guard < 100000; guard++) {
        value++;
        char digits[64];
        int16_t dl = 0;
        real_format(static_cast<double>(value), 'D', 0, 0, digits, 0, &dl);
        if (!msgcode_ok()) return;
        // The number must fit behind the letters: nine letters leave room for one digit, so the
        // search ends once the value reaches 10.
        if (a + 1 + dl > SECTION_NAME_LEN) break;
        std::memcpy(work, name, SECTION_NAME_LEN);
        std::memcpy(work + a + 1, digits, static_cast<size_t>(dl));
        // Clears digits left over from the old name. "S007" leads to S8, which would otherwise
        // read "S807".
        for (int k = a + 1 + dl; k < SECTION_NAME_LEN; k++) work[k] = ' ';
        if (candidate_free(ref, work, a + 1 + dl, &fail)) {
            std::memcpy(name, work, SECTION_NAME_LEN);
            return;
        }
        if (fail) return;
    }
    msgcode_set("USNDEF");
}

// Tells the entries of a section from the nodes that only join branches. The section's own node
// has a header too and is therefore ruled out by address.
bool section_entry_is(const zitemtree* node, const zitemtree* section)
{
    return node != section && (node->kind == TREE_LEAF || node->header != nullptr);
}
