// REPLACE and EXPANDSP. Both find their items with a processed scan first
// and change the tree only after the scan has ended, so no scan walks a
// section while it changes.

#include "kernel/commands/section_replace.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

// Replaces selected lines by copies of a section, and user-typed chains by the items their rules
// draw. Both commands build a flat stream, made of a section entry, its content and an end item,
// and pass it to itemstream_to_sections, which stores it under the line number just freed. REPLACE
// collects its lines in a single scan; EXPANDSP scans again for each chain and remembers the
// sections it made. Lines are kept as section and number, because scanned items are freed during
// the scan.
constexpr int PREFIX_MAX = 131;
// Both bounds are inclusive: a line or bezier whose type lies in this range can start a chain in
// expandsp_cmd.
constexpr int USER_TYPE_FIRST = 41;
constexpr int USER_TYPE_LAST = 79;
constexpr int EXPAND_ROUNDS_MAX = 30000;   // every round removes at least one line

// The first two values are the shift, here zero; the other four are the unit matrix.
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// Cuts text longer than the field without a code, so callers check the length first where it
// matters.
void pad_name(char* name10, const std::string& text)
{
    std::memset(name10, ' ', SECTION_NAME_LEN);
    std::memcpy(name10, text.data(), text.size() < SECTION_NAME_LEN ? text.size() : SECTION_NAME_LEN);
}

// One selected line: where it is and where it starts.
struct zpickedline {
    zitemtree* section;
    int line;
    // Where the origin of the copied source is placed.
    zcoord_tag start;
};

// The lines the processed scan selects, grouped by section in the order the
// scan leaves the sections.
std::vector<zpickedline> lines_selected(zdoc_tag* doc, zview_tag* view)
{
    std::vector<zpickedline> done;
    // One list for each open depth, so the stack has level + 1 lists throughout. A list moves to
    // done when its section is left, so deeper lines come out first: lines at depths 0, 1, 0 give
    // the one at depth 1 and then the two at depth 0.
    std::vector<std::vector<zpickedline>> open(1);
    zitemref ref = view->cur;
    zrefset* refs = edit_refs_get(KW_NONE, &ref);
    edit_refs_writable(refs);
    if (!msgcode_ok()) {
        itemref_set_free(&refs);
        return done;
    }
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &seldata_global, refs, 1, identity, nullptr, 3, &s);
    int level = 0;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        const int g = s->section_depth;
        while (level > g) {
            done.insert(done.end(), open.back().begin(), open.back().end());
            open.pop_back();
            --level;
        }
        while (level < g) {
            open.emplace_back();
            ++level;
        }
        if (it->kind == TSECTION) {
            // Placed designs are not entered, so their lines are never picked for replacement.
            if (item_as_section(it)->include)
                scan_skip_section(s);
        } else if (it->kind == TLINE && s->pos.section) {
            zcoord_tag a{}, b{};
            item_end_points(it, &a, &b);
            open.back().push_back({s->pos.section, it->line, a});
        }
        item_free(&it);
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    // Sections still open when the scan ends are flushed here, deepest first. After a failed scan
    // this returns what was found so far, so the caller has to test the code before using it.
    while (!open.empty()) {
        done.insert(done.end(), open.back().begin(), open.back().end());
        open.pop_back();
    }
    (void)doc;
    return done;
}

// True when node is, or encloses, the section.
bool encloses(const zitemtree* node, const zitemtree* section)
{
    for (const zitemtree* s = section; s; s = s->header ? s->header->parent : nullptr)
        if (s == node)
            return true;
    return false;
}

}  // namespace

// Takes over the stream whatever the outcome: a stream without a leading section entry, or without
// a parent, is freed and gives null. The line must be free in parent beforehand, because the
// result is found again by that number; both callers delete the old line first.
zitemtree* itemstream_to_sections(zitem* stream, const char* name10, int line, zitemtree* parent)
{
    if (!stream || stream->kind != TSECTION || !parent) {
        itemlist_free(&stream);
        return nullptr;
    }
    zsectitem* top = item_as_section(stream);
    // memmove, because name10 may be this very field: expandsp_cmd passes the name of the stream's
    // own first entry.
    std::memmove(top->name, name10, SECTION_NAME_LEN);
    top->line = static_cast<int16_t>(line);
    if (top->include) {
        top->stroke = 0;
        top->stroke_width = 0.0f;
    }
    section_add_items(parent, stream);
    return section_find_line(parent, line);
}

// Copies the source once into a stream, then puts a shifted copy of it in place of each selected
// line. The copies take names made of prefix and counter, such as H1, H2, H3.
void replace_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    std::string prefix = "H";
    if (opt_given(kwno::K_SNAMES)) {
        char text[OPT_TEXT132_MAX + 1] = {0};
        int len = 0;
        opt_get_text132(kwno::K_SNAMES, text, &len);
        if (!msgcode_ok())
            return;
        if (len > PREFIX_MAX) {
            msgcode_set("UITBUF");
            return;
        }
        prefix.assign(text, static_cast<size_t>(len));
        for (char& c : prefix)
            c = static_cast<char>(char_upper(static_cast<unsigned char>(c)));
    }
    // The filter goes into the shared seldata_global, so the exits after this point reset it.
    opt_item_filter_build(doc);
    zitemref source{};
    if (msgcode_ok())
        opt_get_section(false, &source);
    if (!msgcode_ok() || !source.section) {
        filter_reset(&seldata_global);
        return;
    }
    // The lines replaced lie in the view's section. A source that is that
    // section or encloses it (the default source, or ALL) would put a copy
    // of the whole section, the lines being replaced included, in place of
    // every one of its lines: it is refused before anything is copied.
    if (source.doc == doc && encloses(source.section, view->cur.section)) {
        itemref_release_doc(&source);
        filter_reset(&seldata_global);
        msgcode_set("UISABV");
        return;
    }
    // The source as a stream: its own entry, copies of its content, the end.
    zitem* pattern = nullptr;
    zitem* tail = nullptr;
    {
        zitem* top = item_new_section();
        zsectitem* st = item_as_section(top);
        // A source without a header, such as the root can be, keeps the values of a new section
        // item.
        if (source.section->header) {
            st->sclass = source.section->header->sclass;
            st->stroke = source.section->header->stroke;
            st->stroke_width = source.section->header->stroke_width;
        }
        st->placement = identity;
        itemlist_join_tail(top, &pattern, &tail);
        std::vector<zitemtree*> entries;
        section_entries(source.section, true, &entries);
        for (const zitemtree* e : entries) {
            zitem* h = nullptr;
            zitem* t = nullptr;
            saved_entry_copy(e, true, &h, &t);
            itemlist_join_tail(h, &pattern, &tail);
        }
        itemlist_join_tail(item_new_end(), &pattern, &tail);
    }
    // The stream holds copies, so the source can be released before the tree changes, and
    // replacing lines inside the source does not alter what later copies contain.
    itemref_release_doc(&source);
    std::vector<zpickedline> lines = lines_selected(doc, view);
    filter_reset(&seldata_global);
    int counter = 1;
    for (const zpickedline& L : lines) {
        if (!msgcode_ok())
            break;
        // A free name first: nothing is deleted for a name that cannot be made.
        std::string name;
        zitemref at{};
        itemref_init(doc, L.section, &at);
        // The counter runs on across lines. With H1 taken the first copy becomes H2 and the next
        // search starts at 3. A prefix too long to leave room for the number ends in USNLNG.
        for (;; ++counter) {
            name = prefix + std::to_string(counter);
            if (name.size() > SECTION_NAME_LEN) {
                msgcode_set("USNLNG");
                break;
            }
            zitemref found{};
            section_path_find(name.c_str(), static_cast<int>(name.size()), &at, &found);
            const bool used = msgcode_ok() && found.section;
            // A name that is not found may set a code, which here just means that it is free.
            msgcode_clear();
            if (!used)
                break;
        }
        if (!msgcode_ok())
            break;
        ++counter;
        // Noted before the deletion, while the old line can still be read. The code is then
        // cleared so that it does not end the loop.
        change_note_old_section_line(doc, L.section, L.line);
        msgcode_clear();
        section_delete_line(L.section, L.line);
        zitem* copy = nullptr;
        zitem* ct = nullptr;
        for (const zitem* it = pattern; it; it = it->link) {
            zitem* c = item_copy(it);
            // A plain section's own entry is not shifted, because its content follows in the
            // stream and is moved item by item. A placed design has just its entry here, so that
            // one is moved.
            const bool plain_section = c->kind == TSECTION && !item_as_section(c)->include;
            if (c->kind != TNULL && !plain_section) {
                // A shift without turning or scaling: with the replaced line starting at (5,3), a
                // source line from (0,0) to (1,0) becomes (5,3) to (6,3).
                const ztransform_tag move{L.start.x, L.start.y, 1, 0, 0, 1};
                xform_apply_item(&move, c);
            }
            itemlist_join_tail(c, &copy, &ct);
        }
        char name10[SECTION_NAME_LEN];
        pad_name(name10, name);
        zitemtree* made = itemstream_to_sections(copy, name10, L.line, L.section);
        if (made)
            change_note_new_node(doc, made);
        msgcode_clear();
    }
    itemlist_free(&pattern);
    if (!lines.empty())
        change_flag_set(doc);
}

// Each round finds one chain, ends the scan, deletes the chain's lines and stores the drawn items
// as a section in their place. It returns when a scan finds no chain or a code is set.
void expandsp_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // Sections inserted by earlier rounds. Scans skip them, or drawn items of a user type would be
    // expanded again and again.
    std::set<const zitemtree*> made;
    for (int round = 0; round < EXPAND_ROUNDS_MAX && msgcode_ok(); ++round) {
        zrefset* refs = nullptr;
        zscandata* s = edit_scan_start(view, &refs);
        // The chain: lines of one user type in one section, each starting
        // where the one before ends.
        zitemtree* section = nullptr;
        std::vector<int> lines;
        int type = 0;
        zcoord_tag end{};
        zitem* it = nullptr;
        while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
            if (!it)
                continue;
            if (it->kind == TSECTION) {
                const bool placed = item_as_section(it)->include;
                // Taken before the item is freed and the section skipped, while the scan still
                // points at the section it is about to enter.
                zitemtree* node = s->descend_pending ? s->node[s->li] : nullptr;
                item_free(&it);
                if (placed || made.count(node))
                    scan_skip_section(s);
                // A section entry ends a chain already begun, so chains do not reach across one.
                if (!lines.empty())
                    break;
                continue;
            }
            const bool curve = it->kind == TLINE || it->kind == TBEZIER;
            zcoord_tag a{}, b{};
            if (curve)
                item_end_points(it, &a, &b);
            if (lines.empty()) {
                if (curve && it->type >= USER_TYPE_FIRST && it->type <= USER_TYPE_LAST && s->pos.section) {
                    section = s->pos.section;
                    type = it->type;
                    lines.push_back(it->line);
                    end = b;
                }
                item_free(&it);
                continue;
            }
            // Type, section and a shared end point must agree. With lines (0,0)-(1,0), (1,0)-(2,0)
            // and (5,5)-(6,5) of one type, the first two form the chain and the third is left for
            // the next round, which finds it because the others are gone by then.
            const bool joins = curve && it->type == type && s->pos.section == section && point_same(&a, &end);
            if (joins) {
                lines.push_back(it->line);
                end = b;
            }
            item_free(&it);
            if (!joins)
                break;
        }
        if (s)
            scan_end(&s);
        itemref_set_free(&refs);
        // No chain found is the normal end of the command.
        if (!msgcode_ok() || lines.empty())
            return;
        zitem* chain = nullptr;
        zitem* tail = nullptr;
        for (int line : lines) {
            // The scanned items are gone, so each line is looked up again by number and copied
            // before it is deleted.
            zitemtree* leaf = section_find_line(section, line);
            if (!leaf || !leaf->item)
                continue;
            itemlist_join_tail(item_copy(leaf->item), &chain, &tail);
            change_note_old_section_line(doc, section, line);
            msgcode_clear();
            section_delete_line(section, line);
        }
        zitem* drawn = special_rules_expand_doc(doc, chain);
        if (!msgcode_ok()) {
            itemlist_free(&drawn);
            return;
        }
        if (!drawn)
            continue;
        zitem* top = item_new_section();
        zsectitem* st = item_as_section(top);
        char name[16];
        std::snprintf(name, sizeof name, "SP%d", lines.front());
        pad_name(st->name, name);
        st->line = static_cast<int16_t>(lines.front());
        st->placement = identity;
        zitem* stream = nullptr;
        zitem* stail = nullptr;
        itemlist_join_tail(top, &stream, &stail);
        int count = 0;
        for (const zitem* d = drawn; d; d = d->link)
            ++count;
        // Each drawn item needs its own line number, so more items than numbers cannot be stored.
        // The test also keeps the products below within an int.
        if (count > LINE_LAST) {
            itemlist_free(&drawn);
            itemlist_free(&stream);
            msgcode_set("UILSPA");
            return;
        }
        // The widest step that still fits: 300 items end at 30000 with step 100, while 301 would
        // pass the last line and get step 10, ending at 3010.
        const int step = count * 100 <= LINE_LAST ? 100 : count * 10 <= LINE_LAST ? 10 : 1;
        int number = 0;
        for (zitem* d = drawn; d;) {
            // The successor is kept before the link is cut; without the cut, the rest of the drawn
            // list would be joined along with this item.
            zitem* next = d->link;
            d->link = nullptr;
            number += step;
            d->line = static_cast<int16_t>(number);
            itemlist_join_tail(d, &stream, &stail);
            d = next;
        }
        itemlist_join_tail(item_new_end(), &stream, &stail);
        // The first line's number was freed by the deletion above, so the new section takes the
        // chain's place in the order.
        zitemtree* node = itemstream_to_sections(stream, st->name, lines.front(), section);
        if (node) {
            made.insert(node);
            change_note_new_node(doc, node);
            msgcode_clear();
        }
        change_flag_set(doc);
    }
}
