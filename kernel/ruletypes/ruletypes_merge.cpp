// Merging the tables of a source document into the destination of carried
// items: colours first (section classes renumbered in two passes so that no
// new class meets an old one), then fonts, then user rule types; the
// destination's tables are rebuilt at the end.

#include "kernel/ruletypes/ruletypes_merge.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/ruletypes/ruletype_names.h"
#include "kernel/model/document.h"
#include "kernel/ruletypes/font_codes.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Largest difference at which two sizes still count as the same: a width of 2.000 equals 2.004 but
// not 2.010.
constexpr float SAME_TOL = 0.005f;
// The source font walk stops at the first code above this, before the code is used as an index
// into the font map. The map must therefore hold at least 272 entries.
constexpr int FONT_CODE_LAST_WALKED = 271;
// Written to the map for a source font that has no equal in the destination and that no carried
// item uses, so no record is added for it.
constexpr int FONT_UNUSED_CODE = 41;
// A new font takes the highest code plus one, and items_renumber handles only codes 0 to 79. With
// a highest code of 78 the next font still gets 79; from 79 on the codes are compacted first.
constexpr int FONT_CODE_COMPACT_ABOVE = 78;

// Relies on the dimension kinds lying in one unbroken run from TDISTANCE to TDIAMETER. A kind
// inserted between them would be renumbered as a font user.
bool is_text_or_dim(const zitem* it)
{
    return it->kind == TPLOTTEXT || (it->kind >= TDISTANCE && it->kind <= TDIAMETER);
}

// Decides which members a summary reads: WIDTH for these generation codes, CUT, GAP and LAND for
// the others. ruletype_copy_def uses the same test before it writes a width.
bool width_kind(int gen)
{
    return gen == 1 || gen == 12 || gen == 13 || gen > 89;
}

// Marks the codes the source defines, so that uses_collect can ignore other codes and stop early.
// Duplicate codes set the same bit and count once: rule codes 41, 42 and 42 add 2 to left.
void uses_define(zdoc_tag* source, zmergeuses* u)
{
    for (int i = 1;; ++i) {
        zruletypesummary s{};
        // Definitions are numbered from 1 without gaps, so the first index that is not found ends
        // the list.
        if (!ruletype_summary_read(source, i, &s))
            break;
        if (s.code >= 0 && s.code < 80)
            u->lines_defined.set(static_cast<size_t>(s.code));
    }
    zfontentry* fonts = font_table_build(source);
    for (const zfontentry* e = fonts; e != nullptr; e = e->next)
        if (e->code >= 0 && e->code < MERGE_FONT_MAP_LEN)
            u->fonts_defined.set(static_cast<size_t>(e->code));
    // This font list was built for the scan alone and does not belong to the source document, so
    // it is freed here.
    font_list_free(fonts);
    // A message left by these reads would make the later msgcode_ok tests in ruletypes_merge skip
    // the fonts and rule types.
    msgcode_clear();
    u->left = u->lines_defined.count() + u->fonts_defined.count();
}

// False once every defined code was met (the walk ends there).
bool uses_collect(const zitemtree* node, zmergeuses* u)
{
    // Down the left children in a loop, so the recursion goes only as deep
    // as the right children; a left child is visited after the right
    // subtree, so it is asked for ahead.
    for (; node != nullptr; node = node->left) {
        __builtin_prefetch(node->left);
        if (const zitem* it = node->item) {
            // The detour through uint16_t turns a negative type into a large number, -1 into
            // 65535, so the upper bound alone rejects it before the bitset is indexed.
            const size_t c = static_cast<size_t>(static_cast<uint16_t>(it->type));
            if (it->kind == TLINE) {
                // A code already met is passed over, because left may go down only once for each
                // defined code; otherwise the walk would end before all of them were found.
                if (c < 80 && u->lines_defined.test(c) && !u->lines.test(c)) {
                    u->lines.set(c);
                    if (--u->left == 0)
                        return false;
                }
            } else if (c < MERGE_FONT_MAP_LEN && is_text_or_dim(it) && u->fonts_defined.test(c) && !u->fonts.test(c)) {
                u->fonts.set(c);
                if (--u->left == 0)
                    return false;
            }
        }
        // The node's own item has been looked at, but its children belong to the placed design.
        // Returning true lets the walk go on elsewhere in the tree.
        if (node->kind == TREE_PLACED)
            return true;
        if (node->right != nullptr && !uses_collect(node->right, u))
            return false;
    }
    return true;
}

// The headers of the named sections below the node (placed designs not entered).
void sections_collect(zitemtree* node, std::vector<zsection_header*>* out)
{
    // Kinds up to TREE_ITEMS end the descent, so headers are gathered only from the kinds above
    // it.
    if (node == nullptr || node->kind <= TREE_ITEMS)
        return;
    // Taken before the placed test, so a placed design's own header is included although nothing
    // below it is.
    if (node->header != nullptr)
        out->push_back(node->header);
    if (node->kind == TREE_PLACED)
        return;
    sections_collect(node->left, out);
    sections_collect(node->right, out);
}

}  // namespace

// Puts the destination's colours and then the source's into one array, lets colours_merge fill a
// map from source position to destination position, and rewrites the section classes of the
// carried tree from that map. Source colour i has class 1001 + i.
void colours_merge_docs(zdoc_tag* source, zdoc_tag* dest, zitemtree* tree)
{
    std::vector<zcolourentry> colours;
    zcolourentry* list = colour_list_read(dest);
    for (zcolourentry* c = list; c != nullptr; c = c->link)
        colours.push_back(*c);
    // The entries were copied by value, so the list can go. The copies still hold link pointers
    // into it until they are cleared below.
    colour_list_free(&list);
    const int old = static_cast<int>(colours.size());
    list = colour_list_read(source);
    for (zcolourentry* c = list; c != nullptr; c = c->link)
        colours.push_back(*c);
    colour_list_free(&list);
    const int k = static_cast<int>(colours.size()) - old;
    // Without source colours there is nothing to map, and the section classes stay as they are.
    if (k <= 0)
        return;
    for (zcolourentry& c : colours)
        c.link = nullptr;
    // A position left at -1 sends its class to 1000: 3001 - 1 is 3000, and the way back gives 1001
    // - 1.
    std::vector<int> map(static_cast<size_t>(k), -1);
    int count = 0;
    colours_merge(dest, tree, colours.data(), old, old + k, &count, map.data());
    // Each class moves once: through the band 3000.. (so that no new class
    // meets an old one) and back to 1001 + its destination position.
    std::vector<bool> mapped(static_cast<size_t>(old + k + 1), false);
    // Shifted by one so that position -1 has a slot too; slot b + 1 tells whether some source
    // colour went to position b.
    for (int b : map)
        if (b >= -1)
            mapped[static_cast<size_t>(b + 1)] = true;
    std::vector<zsection_header*> sections;
    sections_collect(tree, &sections);
    for (zsection_header* h : sections) {
        int c = h->sclass;
        // With map[1] equal to 4, class 1002 becomes 3005 here; below, b is 4 and the class ends
        // as 1005. Doing this once per header keeps a class that has just become 1005 from being
        // taken for source class 1005.
        if (c >= 1001 && c <= 1000 + k)
            c = 3001 + map[static_cast<size_t>(c - 1001)];
        // Also computed for classes that were not moved: class 5 gives b = -2996, fails the range
        // test and is kept.
        const int b = c - 3001;
        if (b >= -1 && b + 1 < static_cast<int>(mapped.size()) && mapped[static_cast<size_t>(b + 1)])
            c = 1001 + b;
        h->sclass = static_cast<int16_t>(c);
    }
}

namespace {

// Codes mapped for the carried items (MERGE_CODE_KEEP: unchanged).
struct zmergemaps {
    // Both maps are indexed by the source code and hold the destination code.
    std::array<int16_t, MERGE_FONT_MAP_LEN> fonts;
    std::array<int16_t, 80> lines;
};

// The items below a node (sub-sections included, placed designs not) in
// batches: the walk reads only tree nodes and asks for each leaf's item
// (and each left child) ahead, so that their loads overlap instead of
// following one another.
struct zitembatch {
    static constexpr int CAP = 64;
    std::array<zitem*, CAP> items;
    // Items waiting in the array; entries from count on are not set. It falls back to 0 whenever
    // the array fills, so it is below CAP between nodes.
    int count = 0;
};

// Calls fn only for full batches. Up to 63 items can remain in b afterwards, and the caller must
// handle them.
template <typename Fn>
void items_batch_walk(zitemtree* node, zitembatch* b, const Fn& fn)
{
    for (; node != nullptr; node = node->left) {
        // The left child comes after the right subtree: asked for now, it
        // is there by then.
        __builtin_prefetch(node->left);
        if (node->item != nullptr) {
            // The second argument asks for the item with intent to write, since the renumbering
            // may change its type.
            __builtin_prefetch(node->item, 1);
            b->items[static_cast<size_t>(b->count++)] = node->item;
            if (b->count == zitembatch::CAP) {
                for (zitem* it : b->items)
                    fn(it);
                b->count = 0;
            }
        }
        if (node->kind == TREE_PLACED)
            return;
        if (node->right != nullptr)
            items_batch_walk(node->right, b, fn);
    }
}

// Runs the batch walk and then handles what is left over. For 150 items the walk passes on two
// batches of 64 and this loop the last 22.
template <typename Fn>
void items_each(zitemtree* node, const Fn& fn)
{
    zitembatch b;
    items_batch_walk(node, &b, fn);
    for (int i = 0; i < b.count; ++i)
        fn(b.items[static_cast<size_t>(i)]);
}

// Gives every carried item its destination code in one walk, when any code changes.
void items_renumber(const zmergemaps& maps, zitemtree* tree)
{
    // Codes 0..79 to their new codes (unchanged where the map keeps them).
    std::array<int16_t, 80> line_to{};
    std::array<int16_t, 80> font_to{};
    bool changes = false;
    for (int c = 0; c < 80; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Line codes below RULETYPE_USER_FIRST keep their number whatever the map says, and so
        // does font code 0 on the next line.
        const bool line_mapped = c >= RULETYPE_USER_FIRST && maps.lines[i] != MERGE_CODE_KEEP;
        const bool font_mapped = c >= 1 && maps.fonts[i] != MERGE_CODE_KEEP;
        line_to[i] = line_mapped ? maps.lines[i] : static_cast<int16_t>(c);
        font_to[i] = font_mapped ? maps.fonts[i] : static_cast<int16_t>(c);
        changes = changes || line_to[i] != c || font_to[i] != c;
    }
    if (!changes)
        return;
    // Each item is looked up once, from its old code. With 41 going to 42 and 42 to 43, an item of
    // code 41 ends at 42; replacing code by code over the whole tree could carry it on to 43.
    items_each(tree, [&line_to, &font_to](zitem* it) {
        const int c = it->type;
        if (c < 0 || c > 79)
            return;
        const size_t i = static_cast<size_t>(c);
        int16_t to = static_cast<int16_t>(c);
        if (it->kind == TLINE)
            to = line_to[i];
        else if (is_text_or_dim(it))
            to = font_to[i];
        if (to != c)
            it->type = to;
    });
}

}  // namespace

// Maps each source font to a destination code. A font with the same file and face name gives its
// code, a used font without an equal is written as a new record, and an unused one gets the fixed
// code. Items are not touched here; items_renumber applies the map later.
void fonts_merge(zdoc_tag* source, zdoc_tag* dest, const zmergeuses& uses,
                 std::array<int16_t, MERGE_FONT_MAP_LEN>* out)
{
    font_table_reload(dest);
    // Starting at 40 makes 41 the lowest code a new font can get. The loop also leaves the number
    // of table entries in count, from which new records are numbered.
    int high = 40;
    int count = 0;
    for (zfontentry* e = dest->font_table; e != nullptr; e = e->next, ++count)
        if (e->code > high)
            high = e->code;
    if (high > FONT_CODE_COMPACT_ABOVE) {
        // New fonts must stay within the codes texts can carry.
        font_codes_compact(dest);
        // Compaction can change the codes, so the highest code and the count are taken again from
        // the table.
        high = 40;
        count = 0;
        for (zfontentry* e = dest->font_table; e != nullptr; e = e->next, ++count)
            if (e->code > high)
                high = e->code;
    }
    std::array<int16_t, MERGE_FONT_MAP_LEN>& map = *out;
    // Codes for which the source has no font stay at this mark, and items carrying them are not
    // renumbered.
    map.fill(MERGE_CODE_KEEP);
    zfontentry* src = font_table_build(source);
    bool seen = false;
    bool added = false;
    for (zfontentry* e = src; e != nullptr && msgcode_ok(); e = e->next) {
        const int c = e->code;
        if (c > FONT_CODE_LAST_WALKED)
            break;
        if (c < 0)
            continue;
        seen = true;
        const zfontentry* same = nullptr;
        // Both names must agree byte for byte, upper and lower case included; the first such entry
        // wins.
        for (zfontentry* d = dest->font_table; d != nullptr && same == nullptr; d = d->next)
            if (std::strcmp(d->file_name.data(), e->file_name.data()) == 0 &&
                std::strcmp(d->face_name.data(), e->face_name.data()) == 0)
                same = d;
        if (same != nullptr) {
            map[static_cast<size_t>(c)] = same->code;
        } else if (font_code_used(uses, c)) {
            ++high;
            map[static_cast<size_t>(c)] = static_cast<int16_t>(high);
            zfontentry copy = *e;
            copy.code = static_cast<int16_t>(high);
            // The copy must not carry pointers out of the source list, which is freed after the
            // loop.
            copy.data = nullptr;
            copy.next = nullptr;
            // The record is a member of the TYPES. group, so the group has to exist in the
            // destination before it is written.
            types_group_define(dest);
            font_entry_write(dest, ++count, &copy);
            added = true;
        } else {
            map[static_cast<size_t>(c)] = FONT_UNUSED_CODE;
        }
    }
    font_list_free(src);
    if (added)
        font_table_reload(dest);
    (void)seen;
}

namespace {

// Generation code and name must agree exactly, then the sizes within the tolerance: the width for
// codes 1 and 13, cut and gap for the others, and land as well for code 5. Widths are compared
// with their sign, so 2 and -2 differ.
bool summaries_equal(const zruletypesummary& a, const zruletypesummary& b)
{
    if (a.gen != b.gen || a.name_len != b.name_len || std::memcmp(a.name, b.name, static_cast<size_t>(a.name_len)) != 0)
        return false;
    if (a.gen == 13 || a.gen == 1)
        return std::fabs(a.width - b.width) <= SAME_TOL;
    if (std::fabs(a.cut - b.cut) > SAME_TOL || std::fabs(a.gap - b.gap) > SAME_TOL)
        return false;
    return a.gen != 5 || std::fabs(a.land - b.land) <= SAME_TOL;
}

}  // namespace

// The result points into list and is invalid once the vector grows. Read what is needed from it
// before adding an entry.
const zruletypesummary* ruletype_find_equal(const zruletypesummary& s, const std::vector<zruletypesummary>& list)
{
    for (const zruletypesummary& d : list)
        if (summaries_equal(s, d))
            return &d;
    return nullptr;
}

// The range is tested first because bitset::test throws for a position outside the set.
bool ruletype_code_used(const zmergeuses& uses, int code)
{
    return code >= 0 && code < 80 && uses.lines.test(static_cast<size_t>(code));
}

bool font_code_used(const zmergeuses& uses, int code)
{
    return code >= 0 && code < MERGE_FONT_MAP_LEN && uses.fonts.test(static_cast<size_t>(code));
}

// Copies the whole record TP<index> of the source to TP<n> of the destination, then overwrites its
// code, and where present its width, from s. An existing record n is replaced. On false the caller
// must not count the definition.
bool ruletype_copy_def(zdoc_tag* source, int index, zdoc_tag* dest, int n, const zruletypesummary& s)
{
    char part[16];
    std::snprintf(part, sizeof part, "TP%d.", index);
    bool found = false;
    zvarindex* record = types_record_find(source, part, &found);
    if (!found)
        return false;
    // Copied before the destination's record is deleted, so a copy that fails leaves that record
    // in place.
    zvarindex* copy = record != nullptr ? varindex_copy_to_doc(source, dest, record) : nullptr;
    if (!msgcode_ok()) {
        msgcode_clear();
        return false;
    }
    std::snprintf(part, sizeof part, "TP%d.", n);
    zvarname rec = types_name(part, nullptr);
    var_delete_packed(dest, &rec);
    // Deleting a record that is not there is no error here, and its message must not make the next
    // msgcode_ok test fail.
    msgcode_clear();
    zvarslot slot = var_define_packed(dest, &rec);
    zvarcell* cell = msgcode_ok() && slot != 0 ? var_slot_cell(dest, slot) : nullptr;
    if (cell == nullptr) {
        // No cell has taken the copy yet, so it would leak without this.
        if (copy != nullptr)
            varindex_free(dest, false, &copy);
        msgcode_clear();
        return false;
    }
    // From here the record's cell holds the copied members, and the writes below go to them by
    // name.
    cell->index = copy;
    zvarname tcode = types_name(part, "TCODE");
    var_set_real_packed(dest, &tcode, true, static_cast<float>(s.code));
    // The width is written again because s may hold it negated for mode 2. A definition without
    // WIDTH does not gain one.
    if (width_kind(s.gen) && types_member_slot(copy, types_key("WIDTH")) != 0) {
        zvarname width = types_name(part, "WIDTH");
        var_set_real_packed(dest, &width, true, s.width);
    }
    msgcode_clear();
    return true;
}

namespace {

// Whether the user codes left after the destination's highest one hold the
// source definitions the items need copied (the same decisions as
// ruletypes_merge_types, nothing written).
bool ruletype_codes_suffice(zdoc_tag* source, int mode, zdoc_tag* dest, const zmergeuses& uses)
{
    std::vector<zruletypesummary> mine;
    int high = 40;
    for (int i = 1;; ++i) {
        zruletypesummary s{};
        if (!ruletype_summary_read(dest, i, &s))
            break;
        mine.push_back(s);
        if (s.code > high)
            high = s.code;
    }
    for (int i = 1;; ++i) {
        zruletypesummary s{};
        if (!ruletype_summary_read(source, i, &s))
            break;
        // The sign has to change before the comparison, just as in ruletypes_merge_types, or the
        // two would disagree on which definitions need a code.
        if (mode == 2 && (s.gen == 13 || s.gen == 1))
            s.width = -s.width;
        if (s.code < 0 || s.code > RULETYPE_USER_LAST)
            continue;
        const bool equal = ruletype_find_equal(s, mine) != nullptr;
        if (equal || !ruletype_code_used(uses, s.code))
            continue;
        // With a highest code of 77 and a last code of 79, two more definitions fit; the third
        // makes 80 and the merge is refused.
        if (++high > RULETYPE_USER_LAST)
            return false;
        s.code = static_cast<int16_t>(high);
        // Added as if it had been copied, so that a later equal source definition does not use up
        // another code.
        mine.push_back(s);
    }
    return true;
}

}  // namespace

// Maps each source definition to an equal destination one, or copies it under the next free code
// when a carried line uses it. Unused ones without an equal keep the mark in the map.
// ruletypes_merge first checks that the codes suffice; this function does not check it again.
void ruletypes_merge_types(zdoc_tag* source, int mode, zdoc_tag* dest, const zmergeuses& uses,
                           std::array<int16_t, 80>* out)
{
    const bool negate = mode == 2;
    std::array<int16_t, 80>& map = *out;
    map.fill(MERGE_CODE_KEEP);
    std::vector<zruletypesummary> mine;
    int high = 40;
    for (int i = 1;; ++i) {
        zruletypesummary s{};
        if (!ruletype_summary_read(dest, i, &s))
            break;
        mine.push_back(s);
        if (s.code > high)
            high = s.code;
    }
    int n = static_cast<int>(mine.size());
    bool seen = false;
    for (int i = 1; msgcode_ok(); ++i) {
        zruletypesummary s{};
        if (!ruletype_summary_read(source, i, &s))
            break;
        seen = true;
        if (negate && (s.gen == 13 || s.gen == 1))
            s.width = -s.width;
        if (s.code < 0 || s.code >= static_cast<int>(map.size()))
            continue;
        const zruletypesummary* equal = ruletype_find_equal(s, mine);
        if (equal != nullptr) {
            map[static_cast<size_t>(s.code)] = equal->code;
        } else if (ruletype_code_used(uses, s.code)) {
            zruletypesummary copy = s;
            copy.code = static_cast<int16_t>(high + 1);
            types_group_define(dest);
            // The number and the code advance only after a successful copy. A gap in the TP
            // numbers would hide every later definition, because reading stops at the first
            // missing index.
            if (ruletype_copy_def(source, i, dest, n + 1, copy)) {
                ++n;
                ++high;
                map[static_cast<size_t>(s.code)] = copy.code;
                mine.push_back(copy);
            }
        }
    }
    // A source without definitions leaves the destination's NTYPE unwritten.
    if (!seen)
        return;
    zvarname count = types_name("NTYPE", nullptr);
    count.count = 2;
    count.kind = VARKIND_REAL;
    var_set_real_packed(dest, &count, true, static_cast<float>(n));
    msgcode_clear();
}

// Reads the members needed for comparing and renumbering one definition. False means that no
// record of this index exists, which ends the callers' loops; an incomplete record still gives
// true.
bool ruletype_summary_read(zdoc_tag* doc, int index, zruletypesummary* out)
{
    *out = zruletypesummary{};
    char part[16];
    std::snprintf(part, sizeof part, "TP%d.", index);
    bool found = false;
    zvarindex* record = doc != nullptr ? types_record_find(doc, part, &found) : nullptr;
    if (!found)
        return false;
    // A member that cannot be read leaves width, cut and gap all 0, so that
    // an incomplete definition is compared by its name and kind alone.
    bool all_read = true;
    float v = 0.0f;
    // The call stands before && all_read so that each member is read even after an earlier one
    // failed.
    all_read = types_member_real(doc, record, types_key("GENTP"), &v) && all_read;
    out->gen = static_cast<int16_t>(v);
    // Reset so that a TCODE that cannot be read does not take over the GENTP value.
    v = 0.0f;
    all_read = types_member_real(doc, record, types_key("TCODE"), &v) && all_read;
    out->code = static_cast<int16_t>(v);
    if (width_kind(out->gen)) {
        all_read = types_member_real(doc, record, types_key("WIDTH"), &out->width) && all_read;
    } else {
        all_read = types_member_real(doc, record, types_key("CUT"), &out->cut) && all_read;
        all_read = types_member_real(doc, record, types_key("GAP"), &out->gap) && all_read;
        all_read = types_member_real(doc, record, types_key("LAND"), &out->land) && all_read;
    }
    if (!all_read)
        out->width = out->cut = out->gap = 0.0f;
    types_member_string(doc, record, types_key("NAME$"), out->name, sizeof out->name);
    out->name_len = static_cast<int>(std::strlen(out->name));
    // Missing members are allowed here, and their messages would otherwise stop the merge loops
    // that test msgcode_ok.
    msgcode_clear();
    return true;
}

// Changes one class over a whole section tree. A placed design's own header is changed too, but
// its contents are not entered.
void sections_replace_class(zitemtree* tree, int old_class, int new_class)
{
    if (tree == nullptr)
        return;
    if (tree->header != nullptr && tree->header->sclass == old_class)
        tree->header->sclass = static_cast<int16_t>(new_class);
    if (tree->kind == TREE_PLACED)
        return;
    sections_replace_class(tree->left, old_class, new_class);
    sections_replace_class(tree->right, old_class, new_class);
}

// Brings the source's tables into the document of ref and renumbers the items below ref's section
// to match. Uses are collected first, because only used definitions are copied, and the items are
// renumbered only after all maps are filled.
void ruletypes_merge(zdoc_tag* source, int mode, const zitemref* ref)
{
    if (source == nullptr || ref == nullptr || ref->doc == nullptr || ref->doc == source)
        return;
    zdoc_tag* dest = ref->doc;
    zitemtree* tree = ref->section;
    zmergeuses uses{};
    uses_define(source, &uses);
    // When the source defines no codes in range, the tree need not be walked.
    if (uses.left > 0)
        uses_collect(tree, &uses);
    // User codes run out at 79: refused before anything is written.
    if (!ruletype_codes_suffice(source, mode, dest, uses)) {
        msgcode_set("UILSPA");
        return;
    }
    zmergemaps maps;
    // If a step below is skipped after a failure, its map still says keep, so those items are not
    // changed.
    maps.fonts.fill(MERGE_CODE_KEEP);
    maps.lines.fill(MERGE_CODE_KEEP);
    colours_merge_docs(source, dest, tree);
    if (msgcode_ok())
        fonts_merge(source, dest, uses, &maps.fonts);
    if (msgcode_ok())
        ruletypes_merge_types(source, mode, dest, uses, &maps.lines);
    // Runs even when a step has failed, so that items follow the fonts or rule types that were
    // already mapped.
    items_renumber(maps, tree);
    ruletypes_table_free(dest);
    rule_type_table_build(dest);
    font_table_reload(dest);
    // A copied definition can share its name with one whose sizes differ, since such a pair does
    // not count as equal.
    ruletype_names_unique(dest);
    const int run_mode = kernel_run_mode();
    if (run_mode == 0 || run_mode == 3)
        ui_noop();
}

// Renumbers the list's own items in place for dest; no item is duplicated. Items of kind TSECTION
// and TNULL are left out of the merge but return to their places in the list.
void items_copy_with_ruletypes(zdoc_tag* source, zdoc_tag* dest, int mode, zitem** list)
{
    if (source == nullptr || dest == nullptr || source == dest || list == nullptr || *list == nullptr)
        return;
    // The temporary section is built in dest, not in whichever document is
    // current: the tables are merged into the document the items go to even
    // when a caller (a tooling or output pass) has another one current.
    // The plain items go into a temporary section of their own, numbered
    // 1, 2, ... (markers stay out, twins of a line stay apart); their lines
    // and the list's order are put back afterwards.
    std::vector<zitem*> order;
    // Saved because the temporary section gives the items new line numbers.
    std::vector<int16_t> lines;
    zitem* plain = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = *list; it != nullptr; it = it->link) {
        order.push_back(it);
        lines.push_back(it->line);
    }
    for (zitem* it : order) {
        // Links can be cut only now that order holds every item; a remaining link would drag the
        // following items into the plain list.
        it->link = nullptr;
        if (it->kind != TSECTION && it->kind != TNULL)
            itemlist_append_tail(it, &plain, &tail);
    }
    zitemtree* temp = section_build_sequential(dest, plain);
    if (temp != nullptr) {
        zitemref ref{};
        itemref_init(dest, temp, &ref);
        ruletypes_merge(source, mode, &ref);
        // Frees the tree nodes only; the items are still needed to rebuild the list below.
        itemtree_free_nodes(&temp);
    }
    // Done even when no section could be built, because the links have been cut in either case.
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->line = lines[i];
        order[i]->link = i + 1 < order.size() ? order[i + 1] : nullptr;
    }
    *list = order.front();
}

// Works on whichever document is current; a caller handling another one must pass that to
// font_find_or_add itself.
bool font_find_or_add_cur(const char* file_name, const char* face_name, zfontentry** out)
{
    return font_find_or_add(current_doc_get(), file_name, face_name, out);
}
