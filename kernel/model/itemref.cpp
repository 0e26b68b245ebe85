// Item references: initialising, copying and comparing references, the path
// texts of a reference (absolute and relative), the reference text of a scan
// position and its inverse, the extent of a referenced section, and the
// deletion of sub-sections by name pattern. References own nothing.

#include "kernel/model/itemref.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"

namespace {

// Works on a section together with the placements through which its design was entered: placed[i]
// is a node in the tree of level i, and placed_count is the level of the section itself. Upward
// walks follow header->parent, and the path writers jump to the next outer placement when they
// reach a root. These writers share one convention: text grows at dst[*len], is cut silently at
// the capacity and gets no terminator. Reading a reference text goes the other way, from text to
// path and line, then to a tree entry, then into the node stack of a scan. Extent and deletion
// instead run a scan of their own with a depth limit of 1.
constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};

// Drops the character once len reaches cap - 1, which leaves one byte free for a caller that adds
// a terminator.
void put_char(char* dst, int* len, int cap, char c)
{
    if (*len < cap - 1) dst[(*len)++] = c;
}

// The greatest line at or before `line` directly in the section; 0 when none.
void line_at_or_before(const zitemtree* n, bool is_section, int line, int* best)
{
    if (!n) return;
    if (!is_section && (n->kind == TREE_LEAF || n->header)) {
        if (n->first <= line && n->first > *best) *best = n->first;
        return;
    }
    if (!is_section) {
        if (n->first > line) return;
        if (n->last <= line) {
            if (n->last > *best) *best = n->last;
            return;
        }
    }
    line_at_or_before(n->left, false, line, best);
    line_at_or_before(n->right, false, line, best);
}

}  // namespace

// Leaves the entries of placed untouched; with placed_count at 0 none of them is read.
void itemref_init(zdoc_tag* doc, zitemtree* section, zitemref* ref)
{
    ref->doc = doc;
    ref->section = section;
    ref->placed_count = 0;
    ref->has_placement = 0;
    ref->flag2 = 0;
    ref->placement = identity_xform;
}

void itemref_init_cur(zitemtree* section, zitemref* ref)
{
    itemref_init(current_doc_get(), section, ref);
}

void itemref_copy(const zitemref* src, zitemref* dst)
{
    if (src == dst) return;
    dst->doc = src->doc;
    dst->section = src->section;
    dst->placed_count = src->placed_count;
    dst->has_placement = src->has_placement;
    dst->flag2 = src->flag2;
    dst->placement = src->placement;
    int n = src->placed_count;
    if (n > ITEMREF_MAX_PLACED) n = ITEMREF_MAX_PLACED;
    for (int i = 0; i < n; ++i) dst->placed[i] = src->placed[i];
}

// Compares the section and the placements leading to it by node identity. The document, the
// placement transform and the flags take no part, so references differing only in those are equal.
bool itemref_equal(const zitemref* a, const zitemref* b)
{
    if (a->placed_count != b->placed_count || a->section != b->section) return false;
    for (int i = 0; i < a->placed_count && i < ITEMREF_MAX_PLACED; ++i)
        if (a->placed[i] != b->placed[i]) return false;
    return true;
}

// True when b is the same section as a or lies beneath it, be it in the same design or through
// further placements. The climb has to start in the tree that holds a's section: if a has 1
// placement and b has 3, that is b->placed[1], the node through which b leaves a's level. The
// placements before that level must then agree one by one, since the same section can be reached
// by different routes.
bool itemref_contains(const zitemref* a, const zitemref* b)
{
    if (b->placed_count < a->placed_count) return false;
    const zitemtree* n = (b->placed_count == a->placed_count) ? b->section : b->placed[a->placed_count];
    bool found = false;
    for (int guard = 0; n && guard < 100000; ++guard) {
        if (n == a->section) {
            found = true;
            break;
        }
        n = n->header ? n->header->parent : nullptr;
    }
    if (!found) return false;
    for (int i = 0; i < a->placed_count; ++i)
        if (a->placed[i] != b->placed[i]) return false;
    return true;
}

// Gives the document only if the section has a header; a reference with no section yields null.
zdoc_tag* itemref_named_doc(const zitemref* ref)
{
    return (ref->section && ref->section->header) ? ref->doc : nullptr;
}

// Counts the section itself, so a top section gives 1 and a null section 0. Placements are not
// followed: the depth is that within the section's own tree.
int itemref_tree_depth(const zitemref* ref)
{
    int depth = 0;
    for (const zitemtree* n = ref->section; n && depth < 100000;
         n = n->header ? n->header->parent : nullptr)
        ++depth;
    return depth;
}

// ---- Path texts ---------------------------------------------------------------------------------

namespace {

constexpr int max_depth = 2048;

// The sections from node up to the top of the reference (through the
// placements from index down), innermost first; the count. Collected first so
// that a path is written outermost first without recursion.
int section_chain(const zitemref* ref, const zitemtree* node, int index, const zitemtree** chain)
{
    int count = 0;
    const zitemtree* n = node;
    while (n && n->header && count < max_depth) {
        // The outermost root is left out of the chain, so a reference to the top itself gives an
        // empty path. The root of a placed design has index > 0 here and is kept.
        if (index == 0 && !n->header->parent) break;
        chain[count++] = n;
        const zitemtree* p = n->header->parent;
        // At the root of a placed design the walk goes on from the node that placed it, one level
        // further out.
        if (!p && index > 0) {
            p = ref->placed[index - 1];
            --index;
        }
        n = p;
    }
    return count;
}

}  // namespace

// Appends ":NAME" per section, outermost first, starting at the current *len. Unnamed sections,
// whose name begins with a blank, are passed over, so different sections can give the same text;
// itemref_path_exact tells them apart.
void itemref_path_append(const zitemref* ref, const zitemtree* node, int index, char* dst, int* len, int cap)
{
    const zitemtree* chain[max_depth];
    const int count = section_chain(ref, node, index, chain);
    for (int i = count - 1; i >= 0; --i) {
        const char* name = chain[i]->header->name;
        if (name[0] == ' ') continue;
        put_char(dst, len, cap, ':');
        for (int k = 0; k < SECTION_NAME_LEN; ++k)
            if (name[k] != ' ') put_char(dst, len, cap, name[k]);
    }
}

namespace {

// Makes sure the text starts with a colon, so that the top, whose path is empty, is written as
// ":".
void path_with_colon(const zitemref* ref, char* dst, int* len, int cap)
{
    *len = 0;
    itemref_path_append(ref, ref->section, ref->placed_count, dst, len, cap);
    if (*len == 0 || dst[0] != ':') {
        if (*len >= cap - 1) *len = cap - 2;
        if (*len < 0) *len = 0;
        std::memmove(dst + 1, dst, *len);
        dst[0] = ':';
        (*len)++;
    }
}

}  // namespace

void itemref_path(const zitemref* ref, char* dst, int* len, int cap)
{
    path_with_colon(ref, dst, len, cap);
}

namespace {

// Whether a path element of the name finds the section in its parent.
bool name_finds(zitemtree* parent, const zitemtree* node)
{
    const char* name = node->header->name;
    if (name[0] == ' ' || name[0] == ':' || name[0] == '^' || name[0] == '#') return false;
    int end = SECTION_NAME_LEN;
    while (end > 1 && name[end - 1] == ' ') end--;
    for (int k = 1; k < end; ++k)
        if (!((name[k] >= 'A' && name[k] <= 'Z') || (name[k] >= '0' && name[k] <= '9'))) return false;
    return section_child_named(parent, name) == node;
}

void put_number(char* dst, int* len, int cap, int n)
{
    char digits[16];
    int count = std::snprintf(digits, sizeof digits, "%d", n);
    for (int k = 0; k < count; ++k) put_char(dst, len, cap, digits[k]);
}

}  // namespace

void itemref_path_exact(const zitemref* ref, char* dst, int* len, int cap)
{
    const zitemtree* chain[max_depth];
    const int count = section_chain(ref, ref->section, ref->placed_count, chain);
    *len = 0;
    put_char(dst, len, cap, ':');
    bool first = true;
    for (int i = count - 1; i >= 0; --i) {
        zitemtree* node = const_cast<zitemtree*>(chain[i]);
        zitemtree* parent = node->header->parent;
        // The root of a placed design is entered with the section placing it.
        if (!parent) continue;
        if (!first) put_char(dst, len, cap, ':');
        first = false;
        if (name_finds(parent, node)) {
            for (int k = 0; k < SECTION_NAME_LEN && node->header->name[k] != ' '; ++k)
                put_char(dst, len, cap, node->header->name[k]);
            continue;
        }
        put_char(dst, len, cap, '#');
        put_number(dst, len, cap, node->first);
        const int nth = section_child_ordinal(parent, node);
        if (nth > 1) {
            put_char(dst, len, cap, '.');
            put_number(dst, len, cap, nth);
        }
    }
}

// Strips the base's path from the front of the reference's path. With base ":A:B", the path
// ":A:B:C" becomes "C" and ":A:B" itself becomes empty. If the base is the top, its path is empty
// and only the leading colon goes. A base without a section, or the absolute-path filter setting,
// leaves the full path.
void itemref_path_relative(const zitemref* ref, const zitemref* base, char* dst, int* len, int cap)
{
    int plen = 0;
    itemref_path_append(ref, ref->section, ref->placed_count, dst, &plen, cap);
    bool absolute = filter_path_absolute();
    int blen = 0;
    bool match = false;
    if (!absolute) {
        // A path is never longer than ITEMREF_PATH_MAX: the base's fits on
        // the stack (a heap block of this size per call is slow to find in a
        // heap full of small items).
        char b[ITEMREF_PATH_MAX];
        if (base->section)
            itemref_path_append(base, base->section, base->placed_count, b, &blen,
                                cap < ITEMREF_PATH_MAX ? cap : ITEMREF_PATH_MAX);
        match = base->section && blen <= plen && std::memcmp(b, dst, blen) == 0;
        // The shared prefix must end at an element boundary: ":A:BC" starts with ":A:B" but is not
        // inside it.
        if (match && plen > blen && dst[blen] != ':') match = false;
        if (match) {
            if (plen == blen) {
                *len = 0;
                return;
            }
            int cut = blen + 1;
            std::memmove(dst, dst + cut, plen - cut);
            *len = plen - cut;
            return;
        }
    }
    // The top has an empty path, which would read as "same as the base"; ":" keeps the two cases
    // apart.
    if (plen == 0 && (blen > 0 || absolute) && cap > 1) {
        dst[0] = ':';
        plen = 1;
    }
    *len = plen;
}

// The base is the current view's section, else the current document's position, else an empty
// reference, which leaves the path unshortened.
void scan_path_relative(const zscandata* scan, char* dst, int* len, int cap)
{
    zview_tag* view = current_view_get();
    if (view) {
        itemref_path_relative(&scan->pos, &view->cur, dst, len, cap);
        return;
    }
    zdoc_tag* doc = current_doc_get();
    if (doc) {
        itemref_path_relative(&scan->pos, &doc->pos, dst, len, cap);
        return;
    }
    zitemref none;
    itemref_init(nullptr, nullptr, &none);
    itemref_path_relative(&scan->pos, &none, dst, len, cap);
}

void scan_ref_text(const zscandata* scan, char* buf)
{
    char path[ITEMREF_PATH_MAX];
    int len = 0;
    path_with_colon(&scan->pos, path, &len, ITEMREF_PATH_MAX);
    path[len] = '\0';
    const zitemtree* n = scan->li > 0 ? scan->node[scan->li] : nullptr;
    double line = n ? n->first * 0.01 : 0.0;
    std::snprintf(buf, ITEMREF_REFTEXT_SIZE, "(%s,%4.2f)", path, line);
}

// path must have room for ITEMREF_PATH_MAX bytes. On a 0 return both path and line are cleared, so
// callers never see half a result.
int ref_text_split(const char* text, char* path, int16_t* line)
{
    path[0] = '\0';
    *line = 0;
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n <= 4 || text[0] != '(' || text[n - 1] != ')') return 0;
    // The last comma separates the number, so commas within the path do no harm. In "(:A,1.15)" it
    // is at index 3, giving a path of 2 characters and a number of 4.
    const char* comma = std::strrchr(text, ',');
    if (!comma) return 0;
    size_t ci = static_cast<size_t>(comma - text);
    if (ci < 2 || (n - 1) - ci < 2) return 0;
    size_t plen = ci - 1;
    if (plen > ITEMREF_PATH_MAX - 1) return 0;
    std::memcpy(path, text + 1, plen);
    path[plen] = '\0';
    char num[132];
    size_t nl = (n - 1) - (ci + 1);
    if (nl > sizeof num - 1) nl = sizeof num - 1;
    std::memcpy(num, comma + 1, nl);
    num[nl] = '\0';
    float x = 0;
    if (std::sscanf(num, "%f", &x) != 1) {
        path[0] = '\0';
        return 0;
    }
    // The number is taken to the nearest line, not truncated: a text written
    // as "%4.2f" of line / 100 reads back as that line (1.15 is 1.1499999 as
    // a float, which truncation would turn into line 114).
    double v = std::round(double(x) * 100.0);
    // Clamped before the cast, as the line is held in 16 bits.
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    *line = static_cast<int16_t>(v);
    return 1;
}

// Moves an existing scan to the entry named by the text, or to the nearest earlier one if that
// line is absent. The target section must already be on the scan's stack above the current entry;
// otherwise 0 is returned and the scan is left as it was.
int scan_goto_ref_text(zdoc_tag* holder, const char* text, zscandata* scan)
{
    char path[ITEMREF_PATH_MAX];
    int16_t line = 0;
    if (!holder || !ref_text_split(text, path, &line)) return 0;
    zitemref target;
    section_path_find(path, static_cast<int>(std::strlen(path)), &holder->pos, &target);
    if (!msgcode_ok() || !target.section) return 0;
    zitemtree* sec = target.section;
    int found = 0;
    line_at_or_before(sec, true, line, &found);
    if (found == 0) return 0;
    zitemtree* e = section_find_line(sec, found);
    if (!e) return 0;
    // The chain from the section down to the entry.
    int k = 0;
    for (zitemtree* n = e; n && n != sec; n = n->parent) ++k;
    int b = -1;
    for (int i = scan->li - 1; i >= 0; --i)
        if (scan->node[i] == sec) {
            b = i;
            break;
        }
    if (b < 0 || !scan->node.room(b + k)) return 0;
    // The parent links run upwards, so the stack is filled from its new top down. With the section
    // at level 2 and a chain of 3 nodes, levels 5, 4 and 3 are written and li becomes 5.
    int i = b + k;
    for (zitemtree* n = e; n && n != sec; n = n->parent) scan->node[i--] = n;
    scan->li = static_cast<int16_t>(b + k);
    return 1;
}

// Returns 1 with the union of the item extents, or 0 with a box from -1 to 1 in both directions
// when nothing contributed, so the caller gets a usable box either way.
int itemref_extent(const zitemref* ref, const zseldata* filter, zsize_tag* box)
{
    extent_init(box);
    if (ref->section) {
        zseldata f;
        // Works on a copy, so setting the depth limit does not alter the caller's filter.
        if (filter) f = *filter;
        else filter_init(&f);
        f.depth_limit = 1;
        zscandata* s = nullptr;
        scan_start(ref, nullptr, 0.005, &f, 1, ref->has_placement ? ref->placement : identity_xform, 1, &s);
        zitem* it = nullptr;
        bool first = true;
        while (s && scan_next(&s, &it)) {
            if (!it) continue;
            // The first item the scan delivers is left out of the union, as are TNULL items.
            if (!first && it->kind != TNULL) {
                zsize_tag e;
                item_extent(it, &e);
                extent_union(&e, box);
            }
            first = false;
            item_free(&it);
        }
    }
    if (box->xmin < extent_empty_limit) return 1;
    *box = zsize_tag{-1, 1, -1, 1};
    return 0;
}

// Handles each blank-separated word on its own. The last colon divides path from pattern: ":A:X"
// looks for X in ":A", ":X" for X in ":", and plain "X" passes an empty path to
// path_resolve_current.
void sections_delete_matching(const char* text, int length)
{
    int i = 0;
    while (i < length) {
        while (i < length && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        int w0 = i;
        while (i < length && static_cast<unsigned char>(text[i]) > ' ') ++i;
        int wl = i - w0;
        if (wl == 0) continue;
        const char* word = text + w0;
        int colon = -1;
        for (int k = 0; k < wl; ++k)
            if (word[k] == ':') colon = k;
        int path_len = colon < 0 ? 0 : (colon == 0 ? 1 : colon);
        char pattern[ITEMREF_PATH_MAX];
        int pat_len = wl - (colon + 1);
        if (pat_len > ITEMREF_PATH_MAX - 1) pat_len = ITEMREF_PATH_MAX - 1;
        std::memcpy(pattern, word + colon + 1, pat_len);
        pattern[pat_len] = '\0';
        zitemref ref;
        path_resolve_current(word, path_len, &ref);
        if (!msgcode_ok() || !ref.section) {
            // A path that does not resolve costs only its own word; the message code is cleared so
            // that it does not make the following words fail too.
            msgcode_clear();
            continue;
        }
        zseldata f;
        filter_init(&f);
        f.depth_limit = 1;
        zscandata* s = nullptr;
        scan_start(&ref, nullptr, 0.005, &f, 1, identity_xform, 0, &s);
        zitem* collected = nullptr;
        zitem* tail = nullptr;
        zitem* it = nullptr;
        while (s && scan_next(&s, &it)) {
            if (!it) continue;
            if (it->kind == TSECTION) {
                bool keep = false;
                // Only direct sub-sections qualify. Names are compared with their blanks removed,
                // and unnamed sections never match.
                if (s->section_depth == 1) {
                    char name[SECTION_NAME_LEN + 1];
                    int nl = 0;
                    const zsectitem* si = item_as_section(it);
                    for (int k = 0; k < SECTION_NAME_LEN; ++k)
                        if (si->name[k] != ' ') name[nl++] = si->name[k];
                    name[nl] = '\0';
                    char pat[ITEMREF_PATH_MAX];
                    std::memcpy(pat, pattern, pat_len + 1);
                    keep = nl > 0 && text_match_patterns('=', pat, pat_len, name, nl);
                }
                if (keep) itemlist_append_tail(it, &collected, &tail);
                else item_free(&it);
            } else if (it->kind == TNULL) {
                item_free(&it);
            }
        }
        // Deletion waits until the scan has ended, because removing entries during it would change
        // the tree being walked. The collected items supply the line numbers and are freed
        // afterwards.
        for (zitem* c = collected; c; c = c->link) section_delete_line(ref.section, c->line);
        itemlist_free(&collected);
    }
}
