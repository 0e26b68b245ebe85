// The bridge and nick editor: one shared worker behind the six gap commands.
// It reads the picked line (or path) and its pattern into a work record,
// removes and inserts gaps there, and writes the result back onto the line,
// its congruent copies in the other one-ups, or the items of the path.

#include "kernel/tooling/bridge_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/bridge_split.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/nick_spacing.h"
#include "kernel/tooling/rubber_edit.h"
#include "kernel/tooling/tool_copies.h"

// Rule type left on a design's line once the layout has its own copies of it.
// line_localize_to_knife writes it to the line; bridge_nick_edit sets it to 99 before a take-over
// and does not put the earlier value back, so the change outlasts the command.
int16_t kept_line_type = kept_line_none;
// Set to 0 and then, on success, to 1 by handler_briadd. The other five handlers here leave it as
// they find it, so a value read after them belongs to an earlier command.
float tool_result = 0.0f;

namespace {

constexpr int KW_ALL = 2;
constexpr int KW_CORNER = 52;
constexpr int KW_CP = 54;
constexpr int KW_FROM = 119;
constexpr int KW_LEFT = 148;
constexpr int KW_NICKLEFT = 171;
constexpr int KW_NICKRIGHT = 172;
constexpr int KW_NICKWIDTH = 173;
constexpr int KW_OFFSET = 179;
constexpr int KW_OFFSET2 = 180;
constexpr int KW_ONEUP = 183;
constexpr int KW_POSITION = 204;
constexpr int KW_REPRINT = 215;
constexpr int KW_RIGHT = 218;
constexpr int KW_SPLIT = 238;
constexpr int KW_STEP = 240;
constexpr int KW_TACKTYPE = 250;
constexpr int KW_TIMES = 263;
constexpr int KW_TWOSIDED = 273;
constexpr int KW_WIDTH = 285;
// The option that carries the picked line itself. Both workers read its first text and first value
// to find the target and give "UIDMIS" when either is not there.
constexpr int KW_NONE = 290;

// Distances closer than this count as equal: two nicks of a path merge into one, a cut piece
// shorter than this is dropped, a width change within it does not freeze the old widths, and a
// nick may lie this far beyond an end.
constexpr float gap_tol = 0.005f;

// Lines of these two types go their own way in bridge_nick_edit: the position is clamped into the
// line instead of refused, the side is forced to 0, and copies receive the whole work record.
bool is_rubber(int16_t type) { return type == 220 || type == 221; }

// The lines of a path (or the one line), with their start distances.
struct target_line {
    // Entries stand in path order and start is the sum of the lengths before it: lines of 30 and
    // 20 get the starts 0 and 30. The helpers below depend on both facts; targets_length reads
    // just the last entry (30 + 20 = 50).
    zitemtree* leaf;
    float start;
    float length;
};

float targets_length(const std::vector<target_line>& t)
{
    return t.empty() ? 0.0f : t.back().start + t.back().length;
}

// Point at distance d along the target (in the line's own coordinates).
zcoord_tag point_along(const std::vector<target_line>& t, float d)
{
    zcoord_tag out{0, 0};
    for (size_t i = 0; i < t.size(); ++i) {
        if (d <= t[i].start + t[i].length || i + 1 == t.size()) {
            seg_point_at(&item_as_line(t[i].leaf->item)->seg, d - t[i].start, &out);
            return out;
        }
    }
    return out;
}

// Distance along the target of the point's projection: the foot point on the
// carrier of a single line, the nearest point of a path.
float distance_along(const std::vector<target_line>& t, const zcoord_tag& p)
{
    // The carrier reaches past the line's ends, so the result may be negative or greater than the
    // length. The range check in step 8 of bridge_nick_edit needs such values to refuse a point
    // beyond an end.
    if (t.size() == 1) {
        zcoord_tag foot;
        float along = 0, offset = 0;
        seg_project_point(&item_as_line(t[0].leaf->item)->seg, &p, &foot, &along, &offset);
        return along;
    }
    float best = 1e30f, at = 0;
    for (const target_line& l : t) {
        zcoord_tag foot;
        float along = 0, dist = 0;
        item_nearest_point(&p, l.leaf->item, &foot, &along, &dist);
        // On a tie the earlier line wins. At a joint that makes no difference, because the end of
        // one line and the start of the next are the same distance along the path.
        if (dist < best) {
            best = dist;
            at = l.start + along;
        }
    }
    return at;
}

// The gap arrays of one kind of a work record.
struct gap_kind {
    // The pointers lead into the work record, so a write through them changes the record itself,
    // which must outlive this struct. Count, pos and widths belong together: whoever removes or
    // inserts a gap has to update all three.
    int16_t* count;
    float* pos;
    float* widths;
    float* common;
    int capacity;
};

gap_kind kind_of(zbridgework* w, bool nick, bool path)
{
    // For a path the capacity is that of the path's own buffers and not of the record's nick
    // arrays. The caller therefore has to point pos and widths at buffers of that size before it
    // fills them, as bridge_nick_edit does.
    if (nick)
        return {&w->value_count, w->values, w->value_widths, &w->width2, path ? bridge_edit_path_nicks : nick_max};
    return {&w->count, w->pos, w->widths, &w->width, bridge_max};
}

bool depth_mirrored(const zitemref& ref)
{
    // Left and right are stored in the line's own coordinates, so a mirrored placement swaps them.
    // A reference without a placement counts as not mirrored.
    return ref.has_placement && xform_is_mirrored(&ref.placement);
}

// Options of one edit, read once.
struct edit_options {
    // The flags have no defaults of their own; options_read creates the struct with empty braces,
    // which makes them false. The numbers hold what applies when an option is given without its
    // value, such as mode 3 for ONEUP or one gap without TIMES.
    bool all, split, reprint, oneup, offset, offset2, corner, times, cp, step;
    float spacing = 0, group_spacing = 0;
    int count = 1, groups = 0;
    float corner_clear = 0, corner_radius = 0;
    float first_offset = 0, end_offset = 0;
    int oneup_mode = 3;
};

// A gap width below zero is out of range: "UIDVAL" before anything is
// taken over or written (taken as the common width it emptied the line's
// pattern).
void gap_widths_check(float unit)
{
    // Zero passes; a width below it is refused. msgcode_ok is asked after the length has been
    // read, so a message from an earlier step or from the reading itself is not overwritten by
    // "UIDVAL".
    for (int key : {KW_WIDTH, KW_NICKWIDTH})
        if (opt_given(key) && opt_get_length(key, unit) < 0.0f && msgcode_ok()) {
            msgcode_set("UIDVAL");
            return;
        }
}

edit_options options_read(float unit)
{
    edit_options o{};
    o.all = opt_given(KW_ALL);
    o.split = opt_given(KW_SPLIT);
    o.reprint = opt_given(KW_REPRINT);
    o.oneup = opt_given(KW_ONEUP);
    o.offset = opt_given(KW_OFFSET);
    o.offset2 = opt_given(KW_OFFSET2);
    o.corner = opt_given(KW_CORNER);
    o.times = opt_given(KW_TIMES);
    o.cp = opt_given(KW_CP);
    o.step = opt_given(KW_STEP);
    o.count = 1;
    if (o.oneup && opt_value_count(KW_ONEUP) >= 1)
        o.oneup_mode = static_cast<int>(optval(opt_first_value(KW_ONEUP)));
    // The first value is the distance between gaps, the optional second one the distance between
    // groups. The presence of the second is also what auto_spacing_on looks for.
    if (o.step) {
        const int v = opt_first_value(KW_STEP);
        o.spacing = optval_get_length(v, unit);
        if (opt_value_count(KW_STEP) >= 2)
            o.group_spacing = optval_get_length(v + 1, unit);
    }
    // Both numbers are signed and taken as typed. A negative count is refused later, by the
    // capacity check in step 11 of bridge_nick_edit.
    if (o.times) {
        const int v = opt_first_value(KW_TIMES);
        o.count = optval_get_signed_int(v);
        if (opt_value_count(KW_TIMES) >= 2)
            o.groups = optval_get_signed_int(v + 1);
    }
    // CORNER counts just with both of its values; with fewer, clearance and radius stay 0.
    if (o.corner && opt_value_count(KW_CORNER) >= 2) {
        const int v = opt_first_value(KW_CORNER);
        o.corner_clear = optval_get_length(v, unit);
        o.corner_radius = optval_get_length(v + 1, unit);
    }
    if (o.offset)
        o.first_offset = opt_get_length(KW_OFFSET, unit);
    // Without OFFSET2 the far end gets the same margin as the start, so automatic spacing with an
    // OFFSET of 10 on a line of 100 is given 10 at both ends.
    o.end_offset = o.offset2 ? opt_get_length(KW_OFFSET2, unit) : o.first_offset;
    if (msgcode_ok())
        gap_widths_check(unit);
    return o;
}

bool auto_spacing_on(const edit_options& o)
{
    // An offset alone places gaps around one point. It becomes a margin for automatic spacing when
    // STEP or TIMES also has its second, group value: OFFSET with "TIMES 4" is four gaps about a
    // point, with "TIMES 4 2" it is a spread.
    return (o.offset || o.offset2) && ((o.step && opt_value_count(KW_STEP) >= 2) ||
                                       (o.times && opt_value_count(KW_TIMES) >= 2));
}

// Writes the edited kind of the work record onto one copy, keeping the
// copy's other kind.
void copy_write(zdoc_tag* doc, const zrefitem* copy, const zbridgework& work, bool nick, const znickpathdata* spread)
{
    // The copy's own pattern is read first and one kind in it is replaced, so editing nicks keeps
    // the copy's bridges and the other way round. Starting from the work record instead would
    // overwrite both.
    zbridgework own;
    std::memset(&own, 0, sizeof own);
    bridge_pattern_of_item(copy->item, &own);
    // The flag is raised but not lowered, since the copy's other kind may have widths of its own.
    // For that reason the edited kind fills its width array below even when the work record has
    // one common width.
    if (work.per_width)
        own.per_width = 1;
    if (nick) {
        own.flip = work.flip;
        own.width2 = work.width2;
        if (spread != nullptr) {
            own.value_count = static_cast<int16_t>(std::min(spread->count, nick_max));
            for (int i = 0; i < own.value_count; ++i) {
                own.values[i] = spread->positions[i];
                own.value_widths[i] = work.width2;
            }
        } else {
            own.value_count = work.value_count;
            std::copy(work.values, work.values + work.value_count, own.values);
            for (int i = 0; i < work.value_count; ++i)
                own.value_widths[i] = work.per_width ? work.value_widths[i] : work.width2;
        }
    } else {
        if (own.kind != 3 && own.kind != 0) {
            const float len = item_length(copy->item);
            bridge_pattern_distribute(len, &own);
        }
        own.kind = work.kind;
        own.side = work.side;
        own.count = work.count;
        own.width = work.width;
        std::copy(work.pos, work.pos + work.count, own.pos);
        for (int i = 0; i < work.count; ++i)
            own.widths[i] = work.per_width ? work.widths[i] : work.width;
    }
    // The two notes must bracket the change: the item is handed over once with its old pattern and
    // once with the new one. A change made outside this pair would not be covered by them.
    change_note_old_item(doc, &copy->ref, copy->item);
    bridge_pattern_intern(&own, copy->item);
    change_note_new_item(doc, &copy->ref, copy->item);
}

// The edit of a rubber line repeated on a copy of its piece: the whole work
// record goes onto the copy, which is turned end for end around it when it
// runs against the moved line (a mirrored copy kept counter-clockwise).
// The direction is looked at rather than whether the copy's placement
// mirrors: a mirrored copy whose line still runs along the moved line would
// otherwise get every gap at the mirrored distance from its start.
void rubber_copy_write(zdoc_tag* doc, const zrefitem* copy, const zitem* line, const zbridgework& work)
{
    // The line is moved as a private copy, so the caller's line stays in place for the next copy
    // of the loop. The link is cleared because the copy stands alone and must not lead into the
    // list of the original.
    zitem* moved = item_copy(line);
    moved->link = nullptr;
    if (copy->ref.has_placement)
        xform_apply_item(&copy->ref.placement, moved);
    zcoord_tag ms{0, 0}, me{0, 0}, cs{0, 0}, ce{0, 0};
    item_end_points(moved, &ms, &me);
    item_end_points(copy->item, &cs, &ce);
    item_free(&moved);
    // Compares the moved line's start with both ends of the copy. With the moved line from (0,0)
    // to (100,0) and the copy from (100,0) to (0,0), the distance to the copy's end is 0 and to
    // its start 100, so the copy runs against it. A tie counts as the same direction.
    const bool against = std::hypot(ms.x - ce.x, ms.y - ce.y) < std::hypot(ms.x - cs.x, ms.y - cs.y);
    change_note_old_item(doc, &copy->ref, copy->item);
    if (against)
        item_reverse(copy->item);
    // A record per copy, because bridge_pattern_intern takes it by a writable pointer and the
    // caller's record is still needed for the copies that follow.
    zbridgework w = work;
    bridge_pattern_intern(&w, copy->item);
    // The second turn gives the copy its own direction back; the pattern was attached while the
    // item ran along the moved line. Both turns share one condition, and dropping one of them
    // would leave the line reversed.
    if (against)
        item_reverse(copy->item);
    change_note_new_item(doc, &copy->ref, copy->item);
}

void refitems_release(zrefitem** list)
{
    // The successor is read before the release, as the entry is gone afterwards. The caller's
    // pointer ends up null.
    while (*list != nullptr) {
        zrefitem* next = (*list)->next;
        refitem_release(list);
        *list = next;
    }
}

}  // namespace

// Does nothing with either argument, so a null placement may be passed.
void placement_change_note(const zitemtree* /*placement*/, int /*value*/) {}

// Gives each gap already in the record its own width, so that a new common width no longer reaches
// it. With two bridges of 2 and an added one of 3, the first two are pinned at 2; without this the
// common width of 3 would apply to all three.
void bridgework_freeze_widths(float bridge_width, float nick_width, zbridgework* work)
{
    if (work == nullptr)
        return;
    work->per_width = 1;
    for (int i = 0; i < work->count && i < bridge_max; ++i)
        work->widths[i] = bridge_width;
    for (int i = 0; i < work->value_count && i < nick_max; ++i)
        work->value_widths[i] = nick_width;
}

// Finds the line number first and then the section, and returns null with a message code set when
// either fails or the line does not exist. The line number is written as soon as it is read, so it
// may be set although the result is null.
zitemtree* picked_line_node(int t, int v, zitemref* ref, int* line)
{
    const int n = optval_get_line(v);
    if (!msgcode_ok())
        return nullptr;
    if (line) *line = n;
    opt_section_by_path_up(t, ref);
    if (!msgcode_ok())
        return nullptr;
    zitemtree* node = ref->section != nullptr ? section_find_line(ref->section, n) : nullptr;
    if (node == nullptr)
        msgcode_set("UILNEX");
    return node;
}

// Moves the reference into the sub-section at the given line and creates it when that line is
// free. On an error the message code is set and the reference still points at the outer section,
// so callers have to check msgcode_ok before they insert.
void section_enter_or_make(zitemref* ref, const char* name10, int line)
{
    zitemtree* section = ref->section;
    if (section == nullptr) {
        msgcode_set("UILSEC");
        return;
    }
    if (line == 0)
        line = itemtree_last_line(section) / 100 * 100 + 100;
    zitemtree* node = section_find_line(section, line);
    if (node == nullptr) {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(line);
        std::memcpy(item_as_section(sec)->name, name10, SECTION_NAME_LEN);
        node = itemtree_insert_item(ref->doc, &sec, section);
        if (node == nullptr) {
            msgcode_set("UILSPA");
            return;
        }
        change_note_new_line(ref->doc, line);
    } else if (node->header == nullptr || node->kind == TREE_PLACED) {
        msgcode_set("UILSEC");
        return;
    }
    ref->section = node;
}

std::vector<zitemtree*> l1_oneups_of_design(zitemtree* l1, const zdoc_tag* placed)
{
    std::vector<zitemtree*> found;
    std::vector<zitemtree*> entries;
    section_entries_collect(l1, 0, LINE_LAST, &entries);
    // The list grows while it is walked: the entries of a nested section are appended and visited
    // later, so sections of any depth are reached without recursion. The loop has to use an index,
    // because the insertion may move the vector's storage and leave iterators dangling.
    for (size_t i = 0; i < entries.size(); ++i) {
        zitemtree* e = entries[i];
        if (e->kind == TREE_SECTIONS && e->header != nullptr) {
            std::vector<zitemtree*> inner;
            section_entries_collect(e, 0, LINE_LAST, &inner);
            entries.insert(entries.end(), inner.begin(), inner.end());
            continue;
        }
        if (e->kind == TREE_PLACED && e->header->placement != nullptr && e->header->placement->doc == placed)
            found.push_back(e);
    }
    return found;
}

bool line_localize_to_knife(zitemtree* l1, zdoc_tag* placed, zitemtree* line_leaf, int* first, int* last,
                            zitemref* target)
{
    // Works in two passes over the one-ups that place the design: the first checks the slot behind
    // each of them, the second makes the copies. On success first, last and target describe the
    // copy of the one-up the line was picked through, which is the one to be edited.
    zdoc_tag* layout = current_doc_get();
    if (l1 == nullptr || placed == nullptr || line_leaf == nullptr || layout == nullptr)
        return false;
    // The one-ups placing the design, each with the line just after it.
    struct slot {
        zitemtree* oneup;
        zitemtree* section;   // the section holding the one-up
        zitemtree* knife;     // existing knife section, or null
    };
    std::vector<slot> slots;
    for (zitemtree* e : l1_oneups_of_design(l1, placed)) {
        zitemtree* section = l1;
        // Tree nodes between a one-up and its section may have no header, so the walk goes up to
        // the nearest node that has one. The passed-in section serves when there is none.
        for (zitemtree* up = e->parent; up != nullptr; up = up->parent) {
            if (up->header != nullptr) {
                section = up;
                break;
            }
        }
        // The knife section of a one-up sits on the line number right behind it: a one-up at 100
        // uses 101, one at 200 uses 201. A section found there is reused; anything else blocks the
        // slot.
        zitemtree* next = section_find_line(section, e->first + 1);
        if (next != nullptr && (next->header == nullptr || next->kind == TREE_PLACED)) {
            // Checked for every one-up before any copy is made, so a bad slot
            // leaves no knife copies behind.
            msgcode_set("UILSEC");
            return false;
        }
        slots.push_back({e, section, next});
    }
    // Every one-up receives a copy, but just the copy of this one is reported back through target.
    // With no placement in the reference there is none to report and the function returns false.
    const zitemtree* picked_through = target->placed_count > 0 ? target->placed[0] : nullptr;
    zitemtree* kept_section = nullptr;
    for (slot& s : slots) {
        zitemref ref;
        itemref_init(layout, s.section, &ref);
        int start = 100;
        if (s.knife != nullptr) {
            // A knife section already in use takes the copy at its next full hundred, so a last
            // line of 100 leads to 200. A new one starts at 100.
            start = itemtree_last_line(s.knife) / 100 * 100 + 100;
            ref.section = s.knife;
        } else {
            char name[SECTION_NAME_LEN];
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, "KNIFE", 5);
            // The name is blank-padded and has no terminator: five letters plus the first five of
            // the one-up's name, so a one-up "N1" gives "KNIFEN1   ".
            std::memcpy(name + 5, s.oneup->header->name, 5);
            section_enter_or_make(&ref, name, s.oneup->first + 1);
            if (!msgcode_ok())
                return false;
        }
        // Has to come before the cast to 16 bits below, while the number is still a full int.
        if (start > LINE_LAST) {
            msgcode_set("UILSPA");
            return false;
        }
        zitem* copy = item_copy(line_leaf->item);
        copy->link = nullptr;
        copy->line = static_cast<int16_t>(start);
        // The design's rule type goes into the layout's table (a user code
        // of the design may name another rule, or none, in the layout).
        const ztransform_tag* xf = &s.oneup->header->placement->xform;
        items_copy_with_ruletypes(placed, layout, xform_is_mirrored(xf) ? 2 : 0, &copy);
        if (!msgcode_ok()) {
            // Until it is inserted the copy belongs to this function and must be freed on the way
            // out; after the insertion the tree holds it.
            itemlist_free(&copy);
            return false;
        }
        // Brings the copy from the design's coordinates to where this one-up shows the line, so
        // edits on it need no further placement.
        lineitem_apply_xform(xf, copy);
        itemtree_insert_item(layout, &copy, ref.section);
        change_note_new_range(layout, &ref, start, start);
        if (s.oneup == picked_through) {
            kept_section = ref.section;
            *first = start;
            *last = start;
        }
    }
    // The design's line is retyped last, because this shows in all placements of the design at
    // once; by then each one-up has its own copy to stand in for it. Its geometry is left as it
    // was.
    change_note_old_leaf(placed, line_leaf);
    line_leaf->item->type = kept_line_type;
    if (kept_section == nullptr)
        return false;
    itemref_init(layout, kept_section, target);
    return true;
}

// Runs in a fixed order: target, options, take-over, points, widths and sides, position, removal,
// insertion, write-back. The gaps are edited in a work record on the stack, and the line's pattern
// is replaced just at the end, so a refusal in steps 4 to 11 leaves that pattern as it was.
void bridge_nick_edit(int command)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc->unit;
    const bool nick = command == CMD_NICKADD || command == CMD_NICKDEL || command == CMD_NICKMOVE;

    // 1. Target.
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (!opt_given(KW_NONE) || t <= 0 || v <= 0) {
        msgcode_set("UIDMIS");
        return;
    }
    zitemref ref{};
    zitemtree* node = picked_line_node(t, v, &ref, nullptr);
    if (node == nullptr)
        return;
    // A section picked as a whole is a path: its entries together are the target and distances run
    // across their joints. A placed one-up also has a header but is not a path.
    const bool path = node->header != nullptr && node->kind != TREE_PLACED;
    std::vector<target_line> lines;
    if (path) {
        std::vector<zitemtree*> entries;
        section_entries_collect(node, 0, LINE_LAST, &entries);
        float g = 0;
        for (zitemtree* e : entries) {
            // One entry that is no straight line or arc refuses the whole path, as the start
            // distances of all later lines build on its length.
            if (e->kind != TREE_LEAF || e->item == nullptr || e->item->kind != TLINE) {
                msgcode_set("UILDAT");
                return;
            }
            const float len = item_length(e->item);
            lines.push_back({e, g, len});
            g += len;
        }
    } else {
        if (node->kind != TREE_LEAF || node->item == nullptr || node->item->kind != TLINE) {
            msgcode_set("UILDAT");
            return;
        }
        lines.push_back({node, 0, item_length(node->item)});
    }

    // 2. Options.
    edit_options o = options_read(unit);
    if (!msgcode_ok())
        return;
    // Decided from the item as picked, before step 3 may replace node by the layout's copy, whose
    // rule type can have another number in the layout's table.
    const bool rubber = !path && is_rubber(node->item->type);

    // 3. Placement: a line of a placed design edited without ONEUP is taken
    // over by the layout so that only this placement changes.
    const int depth = ref.placed_count;
    bool localized = false;
    if (depth > 0 && !o.oneup) {
        if (path) {
            msgcode_set("UILINC");
            return;
        }
        zitemtree* l1 = l1_section(current_doc_get());
        int first = 0, last = 0;
        zdoc_tag* placed = ref.doc;
        kept_line_type = 99;
        // The take-over works on a copy of the reference, so when it fails ref still describes the
        // line where it was picked.
        zitemref target = ref;
        if (l1 != nullptr && line_localize_to_knife(l1, placed, node, &first, &last, &target) && msgcode_ok()) {
            zitemtree* copy = section_find_line(target.section, first);
            if (copy != nullptr && copy->kind == TREE_LEAF) {
                ref = target;
                node = copy;
                // The target list holds leaf pointers and must follow node to the copy; otherwise
                // the distances would still be measured on the design's line.
                lines.assign(1, {node, 0, item_length(node->item)});
                localized = true;
            }
        }
        // A take-over that could not be made leaves the line to be edited
        // where it was found.
        msgcode_clear();
    }
    // Has to follow step 3, since a take-over replaces ref and the answer must fit the line that
    // is really edited.
    const bool mirrored = depth_mirrored(ref);
    const float L = targets_length(lines);

    // 4.-6. Operation, length, points.
    const bool add = command == CMD_BRIADD || command == CMD_NICKADD;
    const bool move = command == CMD_BRIMOVE || command == CMD_NICKMOVE;
    const bool need_pos = add || move;
    bool removal = !add;
    // SPLIT on an add empties the line before the new gap goes in. bridge_nick_split depends on
    // this: it reads the old pattern beforehand and deals the old gaps out to the pieces itself.
    if (add && o.split) {
        o.all = true;
        removal = true;
    }
    zcoord_tag from{0, 0};
    if (removal) {
        if (opt_given(KW_FROM)) {
            opt_get_point(KW_FROM, unit, &from);
            // The point is given in layout coordinates while gaps are measured in the line's own,
            // so the placement is undone first. The same holds for POSITION below.
            if (ref.has_placement)
                xform_unapply_point(from.x, from.y, &ref.placement, &from);
        } else if (!o.all) {
            msgcode_set("UIDMIS");
            return;
        }
    }
    zcoord_tag point{0, 0};
    if (need_pos) {
        // The first option given wins: POSITION, then OFFSET from the start, then OFFSET2 from the
        // end (10 on a line of 100 is the point at 90). Nicks fall back to the middle of the line,
        // bridges have no fallback. bridge_nick_split has to read the three in the same order.
        if (opt_given(KW_POSITION)) {
            opt_get_point(KW_POSITION, unit, &point);
            if (ref.has_placement)
                xform_unapply_point(point.x, point.y, &ref.placement, &point);
        } else if (o.offset) {
            point = point_along(lines, o.first_offset);
        } else if (o.offset2) {
            point = point_along(lines, L - o.end_offset);
        } else if (nick) {
            point = point_along(lines, L / 2);
        } else {
            msgcode_set("UIDMIS");
            return;
        }
    }
    if (!msgcode_ok())
        return;

    // 7. Widths and kinds.
    zbridgework work;
    std::memset(&work, 0, sizeof work);
    if (!path)
        bridge_pattern_of_item(node->item, &work);
    gap_kind k = kind_of(&work, nick, path);
    // A path spreads its nicks through a record of its own; the work record
    // holds at most one line's nicks.
    std::vector<float> path_pos, path_widths;
    if (nick && path) {
        path_pos.assign(bridge_edit_path_nicks, 0);
        path_widths.assign(bridge_edit_path_nicks, 0);
        k.pos = path_pos.data();
        k.widths = path_widths.data();
        // The nicks the path's items hold now, along the whole path (a nick
        // across a joint sits on both items and counts once).
        int n = 0;
        for (const target_line& l : lines) {
            zbridgework own;
            std::memset(&own, 0, sizeof own);
            bridge_pattern_of_item(l.leaf->item, &own);
            work.width2 = own.value_count > 0 ? own.width2 : work.width2;
            work.flip = own.value_count > 0 ? own.flip : work.flip;
            for (int i = 0; i < own.value_count && n < bridge_edit_path_nicks; ++i) {
                // With items of 30 and 20, a nick at 30 on the first and one at 0 on the second
                // both come out at 30, and the second is skipped.
                const float p = l.start + own.values[i];
                if (n > 0 && std::fabs(p - path_pos[n - 1]) <= gap_tol)
                    continue;
                path_widths[n] = own.per_width ? own.value_widths[i] : own.width2;
                path_pos[n++] = p;
            }
        }
        std::sort(path_pos.begin(), path_pos.begin() + n);
        work.value_count = static_cast<int16_t>(std::min(n, static_cast<int>(INT16_MAX)));
    }
    // Taken before any removal: step 7 asks whether the line had gaps whose width a new one can
    // take over, even if a move is about to take the last of them away.
    const int old_count = *k.count;
    // A pattern given by a rule is turned into explicit positions first, because the steps below
    // remove and insert single entries of the position array.
    if (!nick && work.kind != 3 && work.kind != 0)
        bridge_pattern_distribute(L, &work);
    float w = *k.common;
    bool widened = false;
    const bool per_gap_before = work.per_width != 0;
    if (opt_given(KW_WIDTH) || opt_given(KW_NICKWIDTH)) {
        const int key = opt_given(KW_WIDTH) ? KW_WIDTH : KW_NICKWIDTH;
        const float old = *k.common;
        const float neu = opt_get_length(key, unit);
        if (!msgcode_ok())
            return;
        *k.common = neu;
        // With ALL the new width is meant for the existing gaps too, and wider gaps may then stand
        // too close, which step 11 thins out. Without ALL the existing gaps are pinned at their
        // old width and just the new one gets the given width.
        if (o.all) {
            widened = key == KW_WIDTH ? neu > old : (old > 0 && neu > old);
        } else if (!per_gap_before && std::fabs(neu - old) > gap_tol &&
                   (key == KW_WIDTH ? work.count : work.value_count) > 0) {
            // The common width of the edited kind has already been overwritten, so its earlier
            // value must come from the saved one; the other kind's is still in the record.
            const float old_bridge = nick ? work.width : old;
            const float old_nick = nick ? old : work.width2;
            if (work.kind != 3 && work.kind != 0)
                bridge_pattern_distribute(L, &work);
            bridgework_freeze_widths(old_bridge, old_nick, &work);
        }
        w = neu;
        if (rubber && key == KW_WIDTH)
            work.width2 = opt_given(KW_NICKWIDTH) ? opt_get_length(KW_NICKWIDTH, unit) : 1.0f;
    } else if (need_pos && old_count == 0) {
        if (nick) {
            msgcode_set("UIDMIS");
            return;
        }
        w = bridge_size_by_length(doc, L);
        *k.common = w;
    }
    if (nick) {
        int side = work.flip;
        if (mirrored && side < 2)
            side = 1 - side;
        // Drops the nicks the line has before the new one goes in; the bridges are not touched.
        if (o.reprint)
            *k.count = 0;
        // Right and left are meant as seen in the layout. Right is stored as 1, but through a
        // mirrored placement as 0, and left the other way round.
        if (opt_given(KW_NICKRIGHT))
            side = mirrored ? 0 : 1;
        else if (opt_given(KW_NICKLEFT))
            side = mirrored ? 1 : 0;
        work.flip = static_cast<int16_t>(side);
    } else {
        // The side code packs two things below 30: the units are the shape, the tens the side (0
        // both, 1 left, 2 right). A stored 23 is shape 3 on the right; LEFT makes it 13, and
        // through a mirrored placement LEFT gives 23.
        int shape = opt_given(KW_TACKTYPE) ? opt_get_int(KW_TACKTYPE) : (work.side < 30 ? work.side % 10 : work.side);
        int side;
        if (rubber)
            side = 0;
        else if (opt_given(KW_LEFT))
            side = 1 + (mirrored ? 1 : 0);
        else if (opt_given(KW_RIGHT))
            side = 2 - (mirrored ? 1 : 0);
        else if (opt_given(KW_TWOSIDED))
            side = 0;
        else
            side = work.side / 10;
        // Codes of 30 and above (the rubber separators) carry no side: adding
        // ten times the side would turn them into codes nothing knows.
        work.side = static_cast<int16_t>(shape < 30 ? shape + 10 * side : shape);
        // Makes the record explicit even when the line has no bridges yet, so that one can be
        // inserted. If it stays empty, the kind goes back to 0 after step 11.
        if (work.kind != 3) {
            bridge_pattern_distribute(L, &work);
            work.kind = 3;
        }
    }
    if (!msgcode_ok())
        return;

    // 8. Position along.
    const bool autospace = auto_spacing_on(o);
    float d = 0;
    if (need_pos) {
        d = distance_along(lines, point);
        float m;
        // How far the centre may lie beyond an end. A bridge may hang over by half its width: 6
        // wide on a line of 100 allows -3 to 103. A nick has almost no play, and one placed by a
        // nonzero offset must fit inside: with a width of 1, an offset of 0.3 is refused and 0.6
        // accepted.
        if (nick)
            m = (!o.offset || o.first_offset == 0) ? gap_tol : -work.width2 / 2;
        else
            m = work.width / 2;
        // A rubber line moves the gap inside instead: a bridge of 6 asked for at 1 lands at 3.
        // Automatic spacing skips the check because its positions come from the margins and not
        // from this distance.
        if (rubber) {
            d = std::clamp(d, m, L - m);
        } else if (!autospace && (d < -m || d > L + m)) {
            msgcode_set("UIRERR");
            return;
        }
    }

    // 9. Removal.
    if (removal && *k.count > 0) {
        if (o.all) {
            *k.count = 0;
        } else {
            const float at = distance_along(lines, from);
            // The gap nearest to the FROM point goes, the earlier one on a tie: with gaps at 20,
            // 45 and 80 and a point at 44 the one at 45 is removed and 80 moves up into its place.
            // With widths per gap, a moved gap takes along the width it had.
            int best = 0;
            for (int i = 1; i < *k.count; ++i)
                if (std::fabs(k.pos[i] - at) < std::fabs(k.pos[best] - at))
                    best = i;
            if (work.per_width)
                w = k.widths[best];
            for (int i = best + 1; i < *k.count; ++i) {
                k.pos[i - 1] = k.pos[i];
                k.widths[i - 1] = k.widths[i];
            }
            --*k.count;
        }
    }
    // 10. "SPLIT" clears both kinds.
    if (o.split) {
        work.count = 0;
        work.value_count = 0;
        *k.count = 0;
    }

    // 11. Insertion.
    auto spread = std::make_unique<znickpathdata>();
    bool spread_used = false;
    if (need_pos) {
        // A gap with its centre closer than 1.25 widths to the new point is replaced by the new
        // one. For a width of 2 and a point at 50 the limit is 2.5: a gap at 48 goes, one at 47
        // stays.
        const float keep = 1.25f * w;
        std::vector<float> kp, kw;
        int prev = -1;  // the gap kept last, as an index of the line's gaps
        for (int i = 0; i < *k.count; ++i) {
            const float p = k.pos[i];
            if (std::fabs(p - d) < keep)
                continue;
            if (widened && p > d && prev > 0 && std::fabs(p - k.pos[prev]) < keep)
                continue;
            kp.push_back(p);
            kw.push_back(k.widths[i]);
            prev = i;
        }
        // The index of the first kept gap beyond the point. Inserting there keeps positions
        // ascending, which the thinning pass below needs, as it compares neighbours.
        size_t at = kp.size();
        for (size_t i = 0; i < kp.size(); ++i) {
            if (kp[i] > d) {
                at = i;
                break;
            }
        }
        const int n = o.count;
        // The large capacity of a path is open to automatic spacing alone; nicks placed around a
        // point are held to the limit of a single line. The check runs before anything is inserted
        // or written, so too many gaps leave the line as it was.
        const int capacity = (nick && path && autospace) ? k.capacity : (nick ? nick_max : k.capacity);
        if (n < 0 || static_cast<int>(kp.size()) + n > capacity) {
            msgcode_set("UIDVAL");
            return;
        }
        std::vector<float> np, nw;
        if (autospace) {
            zitem* chain = nullptr;
            for (const target_line& l : lines) {
                zitem* c = item_copy(l.leaf->item);
                c->link = nullptr;
                itemlist_append(&chain, c);
            }
            nick_path_distribute(chain, o.first_offset, o.end_offset, o.corner_clear, o.corner_radius,
                                 std::max(n, 1), w, o.cp, o.spacing, o.group_spacing, o.groups, spread.get());
            // The path pointer is cleared before the chain of copies is freed, so the spread
            // cannot keep pointing at released items when it is used in step 12.
            spread->path = nullptr;
            itemlist_free(&chain);
            spread_used = true;
        } else {
            for (int i = 0; i < n; ++i) {
                // The group is centred on the point. With a spacing of 10 about 50, three gaps
                // land at 40, 50 and 60, two at 45 and 55, and a single one on the point itself.
                np.push_back(d + (static_cast<float>(i) - static_cast<float>(n - 1) / 2) * o.spacing);
                nw.push_back(w);
            }
        }
        kp.insert(kp.begin() + static_cast<long>(at), np.begin(), np.end());
        kw.insert(kw.begin() + static_cast<long>(at), nw.begin(), nw.end());
        if (widened) {
            // One pass from the end: a gap too close to its successor goes.
            for (size_t i = kp.size(); i-- > 1;) {
                if (i >= kp.size())
                    continue;
                // 0.625 times the sum of two widths is 1.25 times their mean, so equal widths give
                // the same limit as keep. The earlier of two close gaps goes: with a limit of 2.5,
                // positions 10, 12, 14 lose the 12, and 10 and 14 are then far enough apart.
                const float need = work.per_width ? 0.625f * (kw[i] + kw[i - 1]) : keep;
                if (kp[i] - kp[i - 1] < need) {
                    kp.erase(kp.begin() + static_cast<long>(i - 1));
                    kw.erase(kw.begin() + static_cast<long>(i - 1));
                }
            }
        }
        *k.count = static_cast<int16_t>(kp.size());
        std::copy(kp.begin(), kp.end(), k.pos);
        std::copy(kw.begin(), kw.end(), k.widths);
    }
    if (!nick && work.count == 0)
        work.kind = 0;

    // 12. Write-back.
    if (path) {
        zbridgework side_work;
        std::memset(&side_work, 0, sizeof side_work);
        // Just the common nick width and side travel in this record; the positions go through
        // spread, measured along the whole path.
        side_work.width2 = work.width2;
        side_work.flip = work.flip;
        if (!spread_used) {
            // Positions inserted by hand go onto the items as they lie
            // along the path.
            spread->groups = *k.count;
            spread->count = std::min<int>(*k.count, nick_path_max);
            std::copy(k.pos, k.pos + spread->count, spread->positions.begin());
        }
        nick_path_apply(doc, node, &side_work, spread.get());
        return;
    }
    // A spread found on a single line is brought back into its work record, cut off at what a line
    // can hold, with the same width for each nick.
    if (nick && spread_used) {
        work.value_count = static_cast<int16_t>(std::min(spread->count, nick_max));
        for (int i = 0; i < work.value_count; ++i) {
            work.values[i] = spread->positions[i];
            work.value_widths[i] = work.width2;
        }
    }
    // With ONEUP on a line of the layout itself the edit goes to the congruent copies and returns.
    // The picked line gets no write of its own there, as the list found for it holds it as well.
    // Without a list the code falls through to the single write below.
    if (depth == 0 && o.oneup && !localized) {
        zrefitem* copies = rubber ? rubber_copy_items_of_item(doc, ref.section, node->item)
                                  : tool_line_copies_find(&ref, node->item, o.oneup_mode);
        if (copies != nullptr) {
            if (rubber) {
                // A snapshot is compared with the copies, because the loop rewrites and may turn
                // items while it runs and must measure each against the same line.
                zitem* line = item_copy(node->item);
                line->link = nullptr;
                for (const zrefitem* c = copies; c != nullptr; c = c->next)
                    rubber_copy_write(doc, c, line, work);
                item_free(&line);
                rubber_copy_items_free(&copies);
                rubber_layout_names_of_piece(doc, ref.section);
                return;
            }
            for (const zrefitem* c = copies; c != nullptr; c = c->next)
                copy_write(doc, c, work, nick, spread_used ? spread.get() : nullptr);
            refitems_release(&copies);
            return;
        }
        msgcode_clear();
    }
    // A taken-over copy was already noted as a new line when it was inserted, so it has no earlier
    // state to record.
    if (!localized)
        change_note_old_item(doc, &ref, node->item);
    bridge_pattern_intern(&work, node->item);
    change_note_new_item(doc, &ref, node->item);
    if (rubber)
        rubber_layout_names_of_piece(doc, ref.section);
}

namespace {

// The gaps of one kind of a pattern (explicit) that lie on [s, e), shifted to s.
void gaps_on_piece(const zbridgework& from, bool nick, float s, float e, bool last, zbridgework* to)
{
    // Appends to the counts in the target record, which must start at zero. Positions alone are
    // carried over; the caller sets the common width.
    const int n = nick ? from.value_count : from.count;
    const float* pos = nick ? from.values : from.pos;
    int16_t* count = nick ? &to->value_count : &to->count;
    float* out = nick ? to->values : to->pos;
    for (int i = 0; i < n; ++i) {
        // Half-open, so a gap right on a cut goes to one piece and not to both: with cuts at 0, 40
        // and 100, a gap at 40 lands on the second piece at 0. The last piece also takes gaps at
        // its end, with a small tolerance, since no piece follows.
        if (pos[i] >= s && (pos[i] < e || (last && pos[i] <= e + gap_tol)))
            out[(*count)++] = pos[i] - s;
    }
}

}  // namespace

// Adds the gap through bridge_nick_edit and then replaces the line by a section of its pieces. The
// cut points are worked out beforehand, so a place where the line cannot be cut is refused before
// anything changes.
void bridge_nick_split(int command)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    if (command != CMD_BRIADD && command != CMD_NICKADD) {
        msgcode_set("UICCON");
        return;
    }
    const bool nick = command == CMD_NICKADD;
    const float unit = doc->unit;
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (!opt_given(KW_NONE) || t <= 0 || v <= 0) {
        msgcode_set("UIDMIS");
        return;
    }
    int line_no = 0;
    zitemref ref{};
    zitemtree* node = picked_line_node(t, v, &ref, &line_no);
    if (node == nullptr)
        return;
    if (node->kind != TREE_LEAF || node->item == nullptr || node->item->kind != TLINE) {
        msgcode_set("UICCON");
        return;
    }
    // Held by value, because the line is deleted in replace while its geometry is still needed for
    // the pieces and the copies.
    const zgeomline_tag seg = item_as_line(node->item)->seg;
    const float L = seg.length;
    zcoord_tag p{0, 0};
    if (opt_given(KW_POSITION)) {
        opt_get_point(KW_POSITION, unit, &p);
        if (ref.has_placement)
            xform_unapply_point(p.x, p.y, &ref.placement, &p);
    } else if (opt_given(KW_OFFSET)) {
        seg_point_at(&seg, opt_get_length(KW_OFFSET, unit), &p);
    } else if (opt_given(KW_OFFSET2)) {
        seg_point_at(&seg, L - opt_get_length(KW_OFFSET2, unit), &p);
    } else {
        msgcode_set("UIDMIS");
        return;
    }
    float width = 0;
    if (opt_given(KW_WIDTH))
        width = opt_get_length(KW_WIDTH, unit);
    else if (nick && opt_given(KW_NICKWIDTH))
        width = opt_get_length(KW_NICKWIDTH, unit);
    else {
        // A split has no default width and does not take over the one of existing gaps, since the
        // cut points depend on it.
        msgcode_set("UICCON");
        return;
    }
    if (msgcode_ok())
        gap_widths_check(unit);
    if (!msgcode_ok())
        return;
    zcoord_tag foot;
    float along = 0, dist = 0;
    item_nearest_point(&p, node->item, &foot, &along, &dist);
    zcoord_tag a{0, 0}, b{0, 0};
    // The result is a set of bits: 1 means a cut at a before the gap, 2 a cut at b after it, 3
    // both. Zero and negative values are refusals with different messages.
    const int code = nick ? nick_split_points(node->item, &foot, width, &a, &b)
                          : bridge_split_points(node->item, &foot, width, &a, &b);
    if (code == 0) {
        msgcode_set("UICCON");
        return;
    }
    if (code < 0) {
        msgcode_set("UILCON");
        return;
    }
    zbridgework old;
    std::memset(&old, 0, sizeof old);
    // Must be read before the edit below, which empties both kinds of the line under SPLIT;
    // otherwise the gaps of the other pieces would be lost.
    bridge_work_explicit(node->item, &old);
    bridge_nick_edit(command);
    if (!msgcode_ok())
        return;
    node = section_find_line(ref.section, line_no);
    if (node == nullptr || node->item == nullptr)
        return;
    zbridgework neu;
    std::memset(&neu, 0, sizeof neu);
    bridge_work_explicit(node->item, &neu);

    // Cut distances: before the new gap, after it, or both.
    std::vector<float> cuts{0};
    float fa = 0, fb = 0, off = 0;
    zcoord_tag f;
    // With a at 39 and b at 41 on a line of 100, the cuts are 0, 39, 41 and 100 and make three
    // pieces; with just one of the two bits there are two.
    if (code & 1) {
        seg_project_point(&seg, &a, &f, &fa, &off);
        cuts.push_back(fa);
    }
    if (code & 2) {
        seg_project_point(&seg, &b, &f, &fb, &off);
        cuts.push_back(fb);
    }
    cuts.push_back(L);
    const float mid = along;
    const int first_line = line_no;
    // With ONEUP on a line of the layout itself every congruent copy is cut
    // the same way; the list holds the edited line too.
    zrefitem* copies = nullptr;
    if (opt_given(KW_ONEUP) && ref.placed_count == 0) {
        const int mode =
            opt_value_count(KW_ONEUP) >= 1 ? static_cast<int>(optval(opt_first_value(KW_ONEUP))) : 3;
        copies = tool_line_copies_find(&ref, node->item, mode);
        msgcode_clear();
    }
    // The pieces, along the picked line.
    std::vector<zitem*> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const float s0 = cuts[i], s1 = cuts[i + 1];
        if (s1 - s0 < gap_tol)
            continue;
        zitem* piece = item_copy(node->item);
        piece->link = nullptr;
        // Numbered by position in the cut list, so a piece left out for its length leaves its
        // hundred unused.
        piece->line = static_cast<int16_t>(100 * (i + 1));
        // Trimmed at its cuts, so that a piece of an arc stays an arc.
        zcoord_tag ps, pe;
        seg_point_at(&seg, s0, &ps);
        seg_point_at(&seg, s1, &pe);
        // The first piece keeps the line's own start and the last its own end; trimming is done at
        // inner cuts alone.
        if (i + 2 < cuts.size())
            item_trim_at_point(1, &pe, piece);
        if (i > 0)
            item_trim_at_point(2, &ps, piece);
        // The piece holding the new gap takes the edited kind from the new pattern, and everything
        // else comes from the old one. For a nick at 40 and cuts at 39 and 41, the middle piece
        // gets the nick at 1, and all pieces keep the old bridges that lie on them.
        const bool middle = mid >= s0 && mid <= s1;
        const bool last = i + 2 == cuts.size();
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = 3;
        w.side = middle && !nick ? neu.side : old.side;
        w.flip = middle && nick ? neu.flip : old.flip;
        w.width = middle && !nick ? neu.width : old.width;
        w.width2 = middle && nick ? neu.width2 : old.width2;
        gaps_on_piece(middle && !nick ? neu : old, false, s0, s1, last, &w);
        gaps_on_piece(middle && nick ? neu : old, true, s0, s1, last, &w);
        if (w.count == 0)
            w.kind = 0;
        bridge_pattern_intern(&w, piece);
        pieces.push_back(piece);
    }
    // Replaces the line at the line number of the section by a section
    // "S%d" of the pieces, turned from the picked line's direction onto the
    // target's and moved onto its start.
    const double from_angle = std::atan2(seg.end.y - seg.start.y, seg.end.x - seg.start.x);
    auto replace = [&](zitemref* at, int line, const zgeomline_tag target) {
        const double turn = std::atan2(target.end.y - target.start.y, target.end.x - target.start.x) - from_angle;
        ztransform_tag onto = xform_identity;
        // The pieces already lie on the picked line, so it gets no transformation. For a copy they
        // turn about the picked start and then shift: from (0,0)-(100,0) onto (200,50)-(200,150)
        // is a quarter turn and a shift by (200,50), which takes the end (100,0) over (0,100) to
        // (200,150).
        if (at->section != ref.section || line != first_line) {
            xform_rotation_about(static_cast<float>(turn), 1.0f, &seg.start, &onto);
            onto.tx += target.start.x - seg.start.x;
            onto.ty += target.start.y - seg.start.y;
        }
        // The order counts: the old line is noted while it still exists, then deleted to free its
        // number, and the section goes in under that same number before the range is noted as new.
        change_note_old_line(doc, at, line);
        zitem* section = item_new_section();
        section->line = static_cast<int16_t>(line);
        char name[SECTION_NAME_LEN + 8];
        std::snprintf(name, sizeof name, "S%-*d", SECTION_NAME_LEN - 1, line);
        std::memcpy(item_as_section(section)->name, name, SECTION_NAME_LEN);
        section_delete_line(at->section, line);
        zitemtree* holder = itemtree_insert_item(at->doc, &section, at->section);
        for (const zitem* model : pieces) {
            if (holder == nullptr)
                break;
            // Each target gets its own copies, because the tree holds what is inserted; the models
            // serve all targets and are freed at the end.
            zitem* piece = item_copy(model);
            piece->link = nullptr;
            xform_apply_item(&onto, piece);
            itemtree_insert_item(at->doc, &piece, holder);
        }
        change_note_new_range(doc, at, line, line);
    };
    bool picked_done = false;
    std::vector<std::pair<const zitemtree*, int>> done;
    for (const zrefitem* c = copies; c != nullptr; c = c->next) {
        if (c->item == nullptr || c->item->kind != TLINE || c->ref.section == nullptr)
            continue;
        const int line = c->item->line;
        const std::pair<const zitemtree*, int> key(c->ref.section, line);
        // A line listed twice is cut once. A second round would find the new section under that
        // number and delete it.
        if (std::find(done.begin(), done.end(), key) != done.end())
            continue;
        done.emplace_back(c->ref.section, line);
        picked_done = picked_done || (c->ref.section == ref.section && line == first_line);
        zitemref at;
        itemref_copy(&c->ref, &at);
        replace(&at, line, item_as_line(c->item)->seg);
    }
    refitems_release(&copies);
    // Covers a split without ONEUP, an empty list and a list that does not hold the picked line,
    // so the picked line is replaced exactly once in each case.
    if (!picked_done)
        replace(&ref, first_line, seg);
    for (zitem* piece : pieces)
        item_free(&piece);
}

void handler_briadd()
{
    // Cleared first, so that a refused command leaves 0 and not the result of an earlier one.
    tool_result = 0;
    if (opt_given(KW_SPLIT))
        bridge_nick_split(CMD_BRIADD);
    else
        bridge_nick_edit(CMD_BRIADD);
    if (msgcode_ok())
        tool_result = 1.0f;
}

void handler_bridel() { bridge_nick_edit(CMD_BRIDEL); }
void handler_brimove() { bridge_nick_edit(CMD_BRIMOVE); }
void handler_nickadd()
{
    // SPLIT has to be routed here, before the worker: bridge_nick_edit by itself would just empty
    // the line and add the gap, without cutting anything.
    if (opt_given(KW_SPLIT))
        bridge_nick_split(CMD_NICKADD);
    else
        bridge_nick_edit(CMD_NICKADD);
}
void handler_nickdel() { bridge_nick_edit(CMD_NICKDEL); }
void handler_nickmove() { bridge_nick_edit(CMD_NICKMOVE); }
