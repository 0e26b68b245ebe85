// Edits of rubber pieces with copies.

#include "kernel/tooling/rubber_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/contour/congruent.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/refset_records.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/option_access.h"
#include "kernel/tooling/rubber_layout_names.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/rubber_separators.h"

namespace {

// Carries an edit of one rubber piece over to the equal pieces of its type.
// rubber_piece_edit_begin compares the pieces while they are still equal and keeps the placement
// of each copy in a list shared by the whole program; rubber_piece_update then rebuilds the edited
// piece, replaces the copies with its placed items and empties the list. The begin call must
// therefore come before the piece is changed, and a second one discards the list of the first. The
// other functions find the piece a command or its references name, or the items that match one
// item in the copies.
constexpr float COPY_BOX = 0.03f;
constexpr int APPEND_LIMIT = 29900;
constexpr float COPY_ITEM_TOL = 0.01f;
constexpr int KW_ONEUP = 183;

// Entries hold a placement and a line number, not a node, so each copy is looked up again when the
// update reaches it.
std::vector<zrubcopy>& pending()
{
    static std::vector<zrubcopy> list;
    return list;
}

// Both numbers must be read; whatever follows them is ignored, so "R1N2A" gives 1 and 2.
bool reads_piece(const zitemtree* node, int* r, int* n)
{
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(node, name);
    return node != nullptr && node->header != nullptr && std::sscanf(name, "R%dN%d", r, n) == 2;
}

// The items are copied so that they can be moved, or outlive a clearing of the section, without
// touching the tree. The caller frees the list or hands it on.
zitem* items_copy(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    return itemlist_copy(list);
}

}  // namespace

// The value c sets how many orientations are tried: 1 only shifts, 2 also mirrors x, 3 or more
// adds mirrored y and the half turn. With c zero, or a section that is not a numbered piece, the
// result is the section alone with the identity; a null piece gives an empty list.
std::vector<zrubcopy> rubber_piece_copies(zdoc_tag* doc, int c, zitemtree* piece)
{
    std::vector<zrubcopy> out;
    if (piece == nullptr)
        return out;
    int r = 0, n = 0;
    // A part of a piece: the piece itself stands in for it, for its name,
    // its box, its items and its line, since the other pieces of the type
    // are compared whole.
    bool two = reads_piece(piece, &r, &n);
    // Only one level is climbed. When the parent is not a piece either, it is still the parent's
    // line that the fallback at the end returns.
    if (!two && piece->header != nullptr && piece->header->parent != nullptr) {
        piece = piece->header->parent;
        two = reads_piece(piece, &r, &n);
    }
    zitemtree* named = piece;
    const zsize_tag box = piece->extent;
    const float w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    if (two && n > 0 && c != 0) {
        // Piece types count from 1, while the section lookup takes an index from 0. Without a type
        // number the parent's entries are compared.
        const int t = rubber_piece_type(named);
        zitemtree* type = t > 0 ? rubber_type_section(doc, t - 1) : (named->header ? named->header->parent : nullptr);
        zitem* items = items_copy(piece);
        const int orientations = c >= 3 ? 4 : c;
        const float sx[4] = {1, -1, 1, -1}, sy[4] = {1, 1, -1, -1};
        section_entries_each(type, [&](zitemtree* e) {
            int r2 = 0, n2 = 0;
            if (!reads_piece(e, &r2, &n2))
                return true;
            const zsize_tag b = e->extent;
            // Equal width and height are needed in every orientation, since mirroring and half
            // turns keep both; this spares the item comparison for pieces that cannot match.
            if (std::fabs(b.xmax - b.xmin - w) >= COPY_BOX || std::fabs(b.ymax - b.ymin - h) >= COPY_BOX)
                return true;
            zitem* other = items_copy(e);
            for (int o = 0; o < orientations; ++o) {
                // The box centre maps to sx cx, sy cy; move it onto the child's.
                const float cx = (box.xmin + box.xmax) / 2, cy = (box.ymin + box.ymax) / 2;
                // Example: with the box centre at x = 10, the other centre at 50 and x mirrored,
                // the shift is 50 + 10 = 60, and a point at 12 lands on 60 - 12 = 48, as far from
                // its centre on the other side.
                const ztransform_tag t{(b.xmin + b.xmax) / 2 - sx[o] * cx, (b.ymin + b.ymax) / 2 - sy[o] * cy, sx[o],
                                       0, 0, sy[o]};
                if (chain_same_items_xform(items, &t, other)) {
                    // Stopping at the first fit lists a symmetric piece once, and with the plain
                    // shift if that fits.
                    out.push_back(zrubcopy{t, e->first});
                    break;
                }
            }
            itemlist_free(&other);
            return true;
        });
        itemlist_free(&items);
        return out;
    }
    out.push_back(zrubcopy{xform_identity, piece->first});
    return out;
}

// Must run before the piece is changed, since copies are recognised by being equal to it.
// Afterwards rubber_piece_update or rubber_copies_clear has to be called, or the list stays
// pending.
void rubber_piece_edit_begin(zdoc_tag* doc, zitemtree* piece)
{
    const int t = rubber_piece_type(piece);
    rubber_type_section(doc, t - 1);
    rubber_types_note(doc, t - 1, false);
    // All four orientations are tried. The piece finds itself with the identity, which is left out
    // below because the update rebuilds it separately.
    std::vector<zrubcopy> copies = rubber_piece_copies(doc, 3, piece);
    pending().clear();
    for (const zrubcopy& c : copies)
        if (!xform_is_identity(&c.xform))
            pending().push_back(c);
}

bool rubber_copies_pending()
{
    return !pending().empty();
}

void rubber_copies_clear()
{
    pending().clear();
}

// Without a piece or document only the pending list is dropped, so that it cannot be applied to a
// later edit.
void rubber_piece_update(zdoc_tag* doc, zitemtree* piece)
{
    if (piece == nullptr || doc == nullptr) {
        rubber_copies_clear();
        return;
    }
    const int t = rubber_piece_type(piece);
    int r = 0, n = 0;
    reads_piece(piece, &r, &n);
    zrubparams params{};
    std::vector<zrubsel> sels;
    std::vector<zrubtype> types;
    rubber_params_read(doc, &params, &sels, &types);
    // The items have to be copied out before the section is cleared. The rebuild receives the
    // address of the list and so can replace its head before the items go back in.
    zitem* items = items_copy(piece);
    itemtree_clear(piece);
    itemtree_update_up(piece);
    rubber_piece_rebuild(doc, params, sels, types, t - 1, &items);
    section_append_items(doc, items, piece, APPEND_LIMIT);
    msgcode_clear();
    if (n > 0 && rubber_copies_pending()) {
        zitemtree* type = rubber_type_section(doc, t - 1);
        for (const zrubcopy& c : pending()) {
            zitemtree* e = section_find_line(type, c.line);
            // The copy may have gone since the edit began, and the piece itself already has its
            // new items.
            if (e == nullptr || e == piece)
                continue;
            // Taken from the rebuilt piece, so the copies receive the result of the rebuild and
            // not the items as edited.
            zitem* copy = items_copy(piece);
            itemlist_transform(&c.xform, copy);
            itemtree_clear(e);
            itemtree_update_up(e);
            // Mirroring one axis flips the direction in which a contour turns; reversing the chain
            // restores it. A half turn, with both axes negated, keeps the direction and needs no
            // reversal.
            if (xform_is_mirrored(&c.xform))
                chain_reverse(&copy);
            section_append_items(doc, copy, e, APPEND_LIMIT);
            msgcode_clear();
        }
    }
    rubber_copies_clear();
    rubber_layout_names_refresh(doc, t - 1, false);
    rubber_types_note(doc, t - 1, true);
}

// Reads the piece path from the first reference after the word, up to the comma:
// "(:RUBBER:RT1:R1N2,100)" gives ":RUBBER:RT1:R1N2". On failure path is left empty.
bool rubber_piece_path_of_text(const char* text, int length, const char* word, char* path, int path_size)
{
    path[0] = '\0';
    const std::string s(text, static_cast<size_t>(std::max(length, 0)));
    const std::string key = std::string(word) + " ";
    const size_t at = s.find(key);
    if (at == std::string::npos)
        return false;
    // The four characters passed over are a word of three letters and its blank.
    const size_t from = at + 4 < s.size() ? at + 4 : s.size();
    const std::string rest = s.substr(from);
    const size_t ref = rest.find("(:RUBBER:RT");
    const size_t comma = rest.find(',');
    // The bracket may not come directly after the word, and the first comma has to lie behind it,
    // so a comma earlier in the text makes the read fail.
    if (ref == std::string::npos || ref == 0 || comma == std::string::npos || comma <= ref)
        return false;
    std::string p = rest.substr(ref + 1, comma - ref - 1);
    if (static_cast<int>(p.size()) > RUBBER_PIECE_PATH_MAX || static_cast<int>(p.size()) >= path_size)
        return false;
    // A fourth colon means a section below the piece: ":RUBBER:RT1:R1N2:A" loses ":A" and names
    // the piece.
    if (std::count(p.begin(), p.end(), ':') >= 4)
        p.resize(p.rfind(':'));
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}

// On success the edit has begun and its copies are pending. When the path reads well but no such
// section exists, null is returned with path still filled.
zitemtree* rubber_piece_of_command(zdoc_tag* doc, const char* word, char* path, int path_size)
{
    if (doc == nullptr || doc->root == nullptr ||
        !rubber_piece_path_of_text(zstate->cmdtext.data() + 1, zstate->cmdlen, word, path, path_size))
        return nullptr;
    zitemtree* piece = section_find_child(doc, doc->root, path);
    msgcode_clear();
    if (piece != nullptr)
        rubber_piece_edit_begin(doc, piece);
    return piece;
}

namespace {

// The piece path of an item path ":RUBBER:RT%d:R%dN%d" with the letter that
// follows it; 0 when the path is outside the rubber tree, -1 when it does
// not read so, 1 with type and piece numbers.
int rubber_ref_read(const char* text, int* type, int* number, char* path, int path_size)
{
    if (std::strncmp(text, ":RUBBER:RT", 10) != 0)
        return 0;
    int t = 0, r = 0, n = 0, used = 0;
    if (std::sscanf(text, ":RUBBER:RT%d:R%dN%d%n", &t, &r, &n, &used) != 3)
        return -1;
    // The count of characters read is not part of the result of sscanf, so three means all numbers
    // were found and used points just behind the last digit.
    const char letter = text[used];
    if (letter >= 'A' && letter <= 'Z')
        std::snprintf(path, static_cast<size_t>(path_size), ":RUBBER:RT%d:R%dN%d%c", t, r, n, letter);
    else
        std::snprintf(path, static_cast<size_t>(path_size), ":RUBBER:RT%d:R%dN%d", t, r, n);
    *type = t;
    *number = r;
    return 1;
}

bool boxes_overlap(const zsize_tag& a, const zsize_tag& b)
{
    // The comparisons are strict, so boxes that only touch do not overlap.
    return a.xmin < b.xmax && a.xmax > b.xmin && a.ymin < b.ymax && a.ymax > b.ymin;
}

// The last item entry of the section that coincides with the item.
zitemtree* last_coinciding(zitemtree* section, const zitem* item)
{
    zitemtree* found = nullptr;
    // The walk goes on after a hit, so the last of several coinciding items wins.
    section_entries_each(section, [&](zitemtree* e) {
        if (e->item != nullptr && item_same_tol(e->item, item, COPY_ITEM_TOL))
            found = e;
        return true;
    });
    return found;
}

// The item of the child matching the item under one copy: in the first part
// of the shape when the child is made of parts, else in the child itself.
zitemtree* copy_match_in(zitemtree* child, const zitem* shape, const zitem* item, zitemtree** holder)
{
    zitemtree* first = nullptr;
    // The first entry alone decides whether the child holds items directly or is made of parts; an
    // empty child has no match.
    section_entries_each(child, [&](zitemtree* e) {
        first = e;
        return false;
    });
    if (first == nullptr)
        return nullptr;
    if (first->item != nullptr) {
        zitem* own = items_copy(child);
        const bool same = chain_same_shape(shape, own);
        itemlist_free(&own);
        *holder = child;
        return same ? last_coinciding(child, item) : nullptr;
    }
    zitemtree* match = nullptr;
    section_entries_each(child, [&](zitemtree* part) {
        if (part->header == nullptr)
            return true;
        zitem* own = items_copy(part);
        const bool same = chain_same_shape(shape, own);
        itemlist_free(&own);
        if (!same)
            return true;
        *holder = part;
        // The first part of equal shape settles the search, even when none of its items coincides
        // and the result is null. The holder therefore counts only with a non-null result.
        match = last_coinciding(part, item);
        return false;
    });
    return match;
}

}  // namespace

zitemtree* rubber_piece_of_refs(zdoc_tag* doc, const zrefset* whole, const zrefset* start, const zrefset* end,
                                char* path, int path_size)
{
    path[0] = '\0';
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    // One character more than the longest path, so that the end written at the clamped length
    // always fits.
    std::vector<char> text(ITEMREF_PATH_MAX + 1);
    std::vector<char> candidate(static_cast<size_t>(path_size));
    bool found = false;
    int type = 0, number = 0;
    for (const zrefset* set : {whole, start, end}) {
        for (const zrefset* n = set; n != nullptr; n = n->next) {
            int len = 0;
            itemref_path(&n->ref, text.data(), &len, ITEMREF_PATH_MAX);
            text[static_cast<size_t>(std::min(std::max(len, 0), ITEMREF_PATH_MAX))] = '\0';
            int t = 0, r = 0;
            const int read = rubber_ref_read(text.data(), &t, &r, candidate.data(), path_size);
            if (read == 0)
                continue;
            // One unreadable rubber reference, or one to a different piece, makes the whole choice
            // ambiguous, so nothing is returned. References outside the rubber tree were skipped
            // above.
            if (read < 0 || (found && (t != type || r != number))) {
                path[0] = '\0';
                return nullptr;
            }
            if (!found) {
                std::memcpy(path, candidate.data(), static_cast<size_t>(path_size));
                type = t;
                number = r;
                found = true;
            }
        }
    }
    if (!found)
        return nullptr;
    // The lookup may set a code when the section is missing; the one from before is put back, so
    // the caller still sees its own.
    const zmsgcode code = zstate->msgcode;
    zitemtree* piece = section_find_child(doc, doc->root, path);
    zstate->msgcode = code;
    if (piece == nullptr) {
        path[0] = '\0';
        return nullptr;
    }
    rubber_piece_edit_begin(doc, piece);
    return piece;
}

zrefitem* rubber_copy_items_of_item(zdoc_tag* doc, zitemtree* section, const zitem* item)
{
    if (doc == nullptr || section == nullptr || item == nullptr)
        return nullptr;
    // All orientations are searched unless the option gives a value, which is rounded to a whole
    // number.
    int count = 3;
    if (opt_given(KW_ONEUP) && opt_value_count(KW_ONEUP) > 0)
        count = static_cast<int>(std::lround(optval(opt_first_value(KW_ONEUP))));
    zitem* items = items_copy(section);
    const std::vector<zrubcopy> copies = rubber_piece_copies(doc, count, section);
    zitemtree* type = rubber_piece_type_section(section);
    zrefitem* head = nullptr;
    for (const zrubcopy& c : copies) {
        if (type == nullptr)
            break;
        zitem* shape = itemlist_copy(items);
        itemlist_transform(&c.xform, shape);
        zitem* one = item_copy(item);
        // A copied item could still lead to its neighbours; unlinked, it is moved and freed on its
        // own.
        one->link = nullptr;
        itemlist_transform(&c.xform, one);
        zsize_tag box{};
        itemlist_extent(shape, &box);
        section_entries_each(type, [&](zitemtree* child) {
            if (child->header == nullptr || !boxes_overlap(child->extent, box))
                return true;
            zitemtree* holder = nullptr;
            zitemtree* match = copy_match_in(child, shape, one, &holder);
            if (match == nullptr)
                return true;
            zitemref ref{};
            itemref_init(doc, holder, &ref);
            // The reference carries the placement that takes the given item to its match, flagged
            // only when it is not the identity. Ending the walk here yields at most one record for
            // each copy.
            ref.placement = c.xform;
            ref.has_placement = xform_is_identity(&c.xform) ? 0 : 1;
            refitem_append(&head, &ref, match->item, false);
            return false;
        });
        itemlist_free(&shape);
        itemlist_free(&one);
    }
    itemlist_free(&items);
    return head;
}

void rubber_copy_items_free(zrefitem** list)
{
    while (*list != nullptr) {
        zrefitem* rec = *list;
        *list = rec->next;
        // The item belongs to the tree, so it is detached before the record is released. The list
        // head has already moved on by then.
        rec->item = nullptr;
        refitem_release(&rec);
    }
}

// Only refreshes the names of the section's type; no edit is begun and pending copies stay as they
// are.
void rubber_layout_names_of_piece(zdoc_tag* doc, zitemtree* section)
{
    if (doc == nullptr || section == nullptr)
        return;
    rubber_layout_names_refresh(doc, rubber_piece_type(section) - 1, true);
}
