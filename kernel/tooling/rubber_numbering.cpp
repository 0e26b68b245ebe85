// Label numbers of rubber pieces.

#include "kernel/tooling/rubber_numbering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/loop_build.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/strip_regions.h"
#include "kernel/tooling/waste_region.h"

namespace {

// Gives rubber pieces their label numbers, the 5 in "R1N5", so that pieces of the same shape
// within a section share one. Each section is done in two passes: equal pieces first get a common
// temporary "Z" mark, then the distinct shapes are sorted by size and the marks become final "N"
// numbers, the largest first. Numbers run on from one type to the next, and the cover takes the
// place of the type with profile 3 when it counts. rubber_numbering_ensure starts all this only
// when it meets a piece without a label.
constexpr float SAME_BOX = 0.02f;
constexpr float LOCATE_TOL = 0.005f;

float box_w(const zsize_tag& b)
{
    return b.xmax - b.xmin;
}
float box_h(const zsize_tag& b)
{
    return b.ymax - b.ymin;
}

// Length of the name without trailing blanks.
int name_len(const char* name10)
{
    int n = SECTION_NAME_LEN;
    while (n > 0 && (name10[n - 1] == ' ' || name10[n - 1] == '\0'))
        --n;
    return n;
}

bool capital(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Writes prefix + tail into the header's name, blank-padded to 10.
void name_write(zitemtree* node, const char* text)
{
    char padded[SECTION_NAME_LEN];
    std::memset(padded, ' ', SECTION_NAME_LEN);
    // Text longer than the name field is cut, and shorter text keeps the blanks set above.
    std::memcpy(padded, text, std::min<size_t>(std::strlen(text), SECTION_NAME_LEN));
    std::memcpy(node->header->name, padded, SECTION_NAME_LEN);
}

// A copy of the items of the whole subtree in line order.
zitem* items_copy(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    // The caller owns the copy and has to free it.
    return itemlist_copy(list);
}

zitemtree* child(zdoc_tag* doc, zitemtree* node, const char* name)
{
    // Taking null here lets lookups be nested: without "RCOVER" the search for "COVER" simply
    // gives null.
    if (node == nullptr)
        return nullptr;
    zitemtree* s = section_find_child(doc, node, name);
    msgcode_clear();
    return s;
}

zitemtree* cover_section(zdoc_tag* doc)
{
    return child(doc, child(doc, doc->root, "RCOVER"), "COVER");
}

bool holds_items(const zitemtree* node)
{
    return node != nullptr && node->header != nullptr && !itemtree_is_empty(node);
}

// One piece as it stood when the numbering of its section began. The items are an owned copy,
// freed by number_section once the shapes are compared.
struct entry {
    int line;
    zitemtree* node;
    zitem* items;
    zsize_tag box;
};

// Whether q carried by one of the transforms of its box onto r's has r's shape.
bool same_piece(const entry& q, const entry& r, bool reversible)
{
    const zsize_tag& a = q.box;
    const zsize_tag& b = r.box;
    // In order: a shift, a half turn, a mirror in x and a mirror in y, each laying box a on box b.
    // For a from 0 to 40 and b from 100 to 140, the half turn takes x to 140 - x, so 0 goes to 140
    // and 40 to 100. Quarter turns are not tried, so a 40 by 10 piece never equals a 10 by 40 one.
    const ztransform_tag tries[] = {
        {b.xmin - a.xmin, b.ymin - a.ymin, 1, 0, 0, 1},
        {b.xmax + a.xmin, b.ymax + a.ymin, -1, 0, 0, -1},
        {b.xmax + a.xmin, b.ymin - a.ymin, -1, 0, 0, 1},
        {b.xmin - a.xmin, b.ymax + a.ymin, 1, 0, 0, -1},
    };
    // The two mirrors count only for a type that may be turned over.
    const int n = reversible ? 4 : 2;
    for (int i = 0; i < n; ++i)
        if (chain_same_shape_xform(q.items, &tries[i], r.items))
            return true;
    return false;
}

// Numbers the pieces of one section; appends the records.
void number_section(zitemtree* e, int type_index, bool reversible, int running, std::vector<zrubpiecerec>* out)
{
    std::vector<entry> copy;
    section_entries_each(e, [&](zitemtree* node) {
        if (holds_items(node))
            copy.push_back(entry{node->first, node, items_copy(node), node->extent});
        return true;
    });
    std::vector<zrubpiecerec> recs;
    std::vector<bool> taken(copy.size(), false);
    for (size_t i = 0; i < copy.size(); ++i) {
        if (taken[i])
            continue;
        const entry& q = copy[i];
        // Marks go on from the numbers already given: with 3 in use, the first new shape here is
        // marked 4.
        const int k = running + static_cast<int>(recs.size()) + 1;
        // The first piece of a shape stands for all its equals, which get the same mark but no
        // record of their own.
        recs.push_back(zrubpiecerec{static_cast<int16_t>(type_index), q.node, box_w(q.box), box_h(q.box)});
        rubber_piece_mark(e, q.line, k);
        for (size_t j = i + 1; j < copy.size(); ++j) {
            if (taken[j])
                continue;
            const entry& r = copy[j];
            // The cheap comparison of box sizes comes first, so the shape test runs only for
            // pieces that could match.
            if (std::fabs(box_w(r.box) - box_w(q.box)) >= SAME_BOX ||
                std::fabs(box_h(r.box) - box_h(q.box)) >= SAME_BOX)
                continue;
            if (same_piece(q, r, reversible)) {
                taken[j] = true;
                rubber_piece_mark(e, r.line, k);
            }
        }
        taken[i] = true;
    }
    // The records hold only a section pointer and sizes, so the item copies can go before the
    // sort.
    for (entry& c : copy)
        itemlist_free(&c.items);
    // Largest first: the smallest of positions 0..i goes to i.
    auto size_of = [](const zrubpiecerec& r) { return std::max(r.width, r.height); };
    // Sizes 20, 40, 30 first become 30, 40, 20 and then 40, 30, 20. Size means the longer side of
    // the box.
    for (int i = static_cast<int>(recs.size()) - 1; i >= 1; --i) {
        int small = 0;
        for (int j = 1; j <= i; ++j)
            if (size_of(recs[static_cast<size_t>(j)]) < size_of(recs[static_cast<size_t>(small)]))
                small = j;
        if (size_of(recs[static_cast<size_t>(i)]) == size_of(recs[static_cast<size_t>(small)]))
            continue;
        std::swap(recs[static_cast<size_t>(i)], recs[static_cast<size_t>(small)]);
    }
    // Must follow the sort, as a record's position now decides its final number.
    rubber_piece_numbers_assign(e, running, recs.data(), static_cast<int>(recs.size()));
    out->insert(out->end(), recs.begin(), recs.end());
}

}  // namespace

int rubber_piece_label(const zitemtree* piece)
{
    if (piece == nullptr || piece->header == nullptr)
        return -1;
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(piece, name);
    int r = 0, n = 0;
    // Both numbers are needed: "R1N5A" gives 5, while "R1" and a name still marked "R1Z3" give -1.
    if (std::sscanf(name, "R%dN%d", &r, &n) != 2)
        return -1;
    return n;
}

void rubber_piece_mark(zitemtree* section, int line, int k)
{
    zitemtree* node = section_find_line(section, line);
    if (node == nullptr || node->header == nullptr)
        return;
    const char* name = node->header->name;
    const int len = name_len(name);
    int at = -1;
    // Everything from the first "N" or "Z" on is replaced, except one closing capital letter. With
    // k = 3, "R2N7A" becomes "R2Z3A" and "R1" becomes "R1Z3".
    for (int i = 0; i < len; ++i)
        if (name[i] == 'N' || name[i] == 'Z') {
            at = i;
            break;
        }
    // A name without a label number takes the mark after its own number.
    if (at < 0)
        at = len;
    char text[40];
    std::memcpy(text, name, static_cast<size_t>(at));
    if (at < len && capital(name[len - 1]))
        std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "Z%d%c", k, name[len - 1]);
    else
        std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "Z%d", k);
    name_write(node, text);
}

void rubber_piece_numbers_assign(zitemtree* section, int first, const zrubpiecerec* records, int count)
{
    // The change from "Z" to "N" keeps finished names apart from waiting ones. If marks 2 and 1
    // become numbers 1 and 2 in that order, the pieces just given 1 are not picked up again when
    // mark 1 has its turn.
    for (int k = 0; k < count; ++k) {
        char name[SECTION_NAME_LEN + 1];
        rubber_section_name(records[k].section, name);
        int r = 0, z = 0;
        if (std::sscanf(name, "R%dZ%d", &r, &z) != 2)
            continue;
        section_entries_each(section, [&](zitemtree* e) {
            if (e->header == nullptr)
                return true;
            const char* n = e->header->name;
            const int len = name_len(n);
            const char* zp = static_cast<const char*>(std::memchr(n, 'Z', static_cast<size_t>(len)));
            // A "Z" at the very end has no number behind it and is no mark.
            if (zp == nullptr || zp - n >= len - 1)
                return true;
            char own[SECTION_NAME_LEN + 1];
            rubber_section_name(e, own);
            int r2 = 0, z2 = 0;
            // Only the mark is compared. The number after "R" may differ between equal pieces and
            // stays as it is.
            if (std::sscanf(own, "R%dZ%d", &r2, &z2) != 2 || z2 != z)
                return true;
            const int at = static_cast<int>(zp - n);
            char text[40];
            std::memcpy(text, n, static_cast<size_t>(at));
            if (capital(n[len - 1]))
                std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "N%d%c", first + k + 1, n[len - 1]);
            else
                std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "N%d", first + k + 1);
            name_write(e, text);
            return true;
        });
    }
}

// Returns 0 for a missing or empty cover, 1 when no piece lies in a one-up region, 2 when at least
// one does, and 3 when in addition the pieces fill more than 0.9 of the cover's box.
int rubber_cover_kind(zdoc_tag* doc, zwasteregion* oneups)
{
    zitemtree* cover = cover_section(doc);
    if (cover == nullptr || itemtree_is_empty(cover))
        return 0;
    int inside = 0, outside = 0;
    double area = 0.0;
    section_entries_each(cover, [&](zitemtree* e) {
        // A single interior point decides for the whole piece.
        zcoord_tag p{};
        itemtree_interior_point(e, &p);
        msgcode_clear();
        zitem* list = items_copy(e);
        area += path_signed_area(list);
        itemlist_free(&list);
        bool in = false;
        for (zwasteregion* r = oneups; r != nullptr && !in; r = r->next) {
            // Regions whose box misses the piece are passed over before the costlier point search.
            if (r->box.xmax < e->extent.xmin || r->box.xmin > e->extent.xmax || r->box.ymax < e->extent.ymin ||
                r->box.ymin > e->extent.ymax)
                continue;
            zitemtree* tree = r->tree;
            zitemtree* own = nullptr;
            // A region without a tree gets a temporary one from a copy of its outline. Only that
            // one is freed below, as the other belongs to the region.
            if (tree == nullptr)
                tree = own = loop_work_tree(itemlist_copy(r->outline));
            in = itemtree_locate_point_tol(&p, tree, LOCATE_TOL) == 1;
            if (own != nullptr)
                itemtree_free(&own);
        }
        (in ? inside : outside)++;
        return true;
    });
    msgcode_clear();
    if (inside == 0)
        return outside > 0 ? 1 : 0;
    const double box = static_cast<double>(box_w(cover->extent)) * box_h(cover->extent);
    // The first test keeps a box without area from being divided by. An area of 95 in a box of 100
    // gives 3, and 80 gives 2.
    return box > 0.0 && area / box > 0.9 ? 3 : 2;
}

int rubber_cover_context(zdoc_tag* doc)
{
    zitemref from{};
    itemref_init(doc, doc->root, &from);
    zitemref l1{};
    section_path_find(":L1", 3, &from, &l1);
    // Without ":L1" there are no regions to test against, so the result can only be 0 or 1.
    if (!msgcode_ok())
        return rubber_cover_kind(doc, nullptr);
    zwasteregion* holes = nullptr;
    zwasteregion* oneups = layout_oneup_regions(&l1, &holes, false);
    const int kind = rubber_cover_kind(doc, oneups);
    wasteregion_list_free(&oneups);
    wasteregion_list_free(&holes);
    return kind;
}

std::vector<zrubpiecerec> rubber_pieces_renumber(zdoc_tag* doc)
{
    std::vector<zrubpiecerec> out;
    if (doc == nullptr || doc->root == nullptr)
        return out;
    zitemtree* rubber = child(doc, doc->root, "RUBBER");
    int top = rubber_type_max(rubber);
    int c = -1;
    zitemtree* cover = cover_section(doc);
    if (cover != nullptr && rubber_cover_context(doc) > 0) {
        c = rubber_cover_type(doc);
        // The cover may have a higher index than the last type section. With "RT1" and "RT2" only
        // and cover index 3, top becomes 4 so that the loop reaches it.
        if (c >= top)
            top = c + 1;
    }
    int running = 0;
    for (int b = 0; b < top; ++b) {
        zitemtree* e = nullptr;
        // At this index the cover is numbered and an "RT" section of the same number is not.
        if (b == c) {
            e = cover;
        } else {
            char name[24];
            std::snprintf(name, sizeof name, "RT%d", b + 1);
            e = child(doc, rubber, name);
        }
        if (e == nullptr || itemtree_is_empty(e))
            continue;
        const bool reversible = b != c && rubber_var_real_n(doc, "RUBT.R%d.REVBL", b + 1, 0.0f) > 0.0f;
        const size_t before = out.size();
        number_section(e, b, reversible, running, &out);
        // Grows by the number of distinct shapes, not pieces: five pieces in three shapes let the
        // next type start at 4.
        running += static_cast<int>(out.size() - before);
    }
    return out;
}

void rubber_numbering_ensure(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemtree* rubber = child(doc, doc->root, "RUBBER");
    if (rubber == nullptr)
        return;
    bool missing = false;
    auto check = [&](zitemtree* e) {
        // A label of 0 counts as present, since only a name without a label gives -1.
        if (e->header != nullptr && rubber_piece_label(e) < 0)
            missing = true;
        return !missing;
    };
    section_entries_each(rubber, [&](zitemtree* t) {
        char name[SECTION_NAME_LEN + 1];
        rubber_section_name(t, name);
        int n = 0;
        if (t->header != nullptr && std::sscanf(name, "RT%d", &n) == 1)
            section_entries_each(t, check);
        return !missing;
    });
    zitemtree* cover = cover_section(doc);
    if (!missing && cover != nullptr && !itemtree_is_empty(cover))
        section_entries_each(cover, check);
    // One missing label renumbers everything, because a new shape in one type shifts the numbers
    // of the types after it.
    if (missing)
        rubber_pieces_renumber(doc);
}
